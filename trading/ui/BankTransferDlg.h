// The bank-futures transfer of a CTP account: the registered bank accounts (numbers masked), the
// currency they hold, the funds and bank passwords, the amount, and four requests: the bank's
// balance, the day's transfers, and a transfer either way. The dialog sends nothing itself: each
// press hands the entries to the bar, which sends the request and shows the answer.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "trading/CtpTrader.h"
#include "trading/TradeLogin.h"

#include <string>
#include <vector>

class CTradeBarModel;

void RegisterBankTransferTemplate();

class CBankTransferDlg : public CDialog {
public:
    CBankTransferDlg(CTradeBarModel& model, const std::string& investor, std::vector<BANKACCOUNT> accounts,
                     CWnd* parent = nullptr);
    ~CBankTransferDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // A request button (1430-1433): the entries go to the bar with the request; the password
    // boxes are emptied. Nothing without a bank account.
    void OnRequest(UINT id);

private:
    void OnAccountChosen();
    CTradeBarModel& m_model;
    std::string m_strInvestor;
    std::vector<BANKACCOUNT> m_accounts;
    CWnd* m_pKeypadTarget = nullptr;
    CTradeLoginTables m_keypad;
};
