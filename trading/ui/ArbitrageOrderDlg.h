// The arbitrage order ticket: two legs in fixed lot ratios, the spreads from their quotes, the
// units, the trigger on the spread and the stops on it. Opened from the bar with two contracts,
// or from the panel on an arbitrage order to change it.
#pragma once
#include "pages/ContractEntryDlg.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "trading/ArbitrageTicket.h"
#include "trading/TradeBarModel.h"
#include "trading/ui/OrderDlg.h"

#include <functional>

class CArbitrageOrderDlg : public CContractEntryDlg {
public:
    // legs: two 10-byte keys of a new order (nullptr when modifying).
    CArbitrageOrderDlg(CTradeBarModel& model, int accountIndex, const BYTE* keyA, const BYTE* keyB,
                       std::function<bool(const ORDERDLGVALUES&)> ok, CWnd* parent = nullptr);
    // Before DoModal: the ticket changes the live record index instead of placing an order.
    void ModifyArb(std::size_t index, const ARBORDER& a);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Spreads after a quote push.
    void RefreshQuote();
    bool Submit();
    CArbTicket& Ticket() { return m_t; }
    // The ticket was closed (an order collected or cancelled) and its modal loop is ending.
    bool Ended() const { return m_bEnded; }

private:
    void ShowAll();
    void ReadBoxes();
    void ShowUnits();
    CTradeBarModel& m_model;
    CArbTicket m_t;
    int m_nAccount;
    std::vector<TRADEACCOUNTKEY> m_arrAccountKeys; // the account of each item of the account box
    std::function<bool(const ORDERDLGVALUES&)> m_fnOk;
    bool m_bShowing = false;
    bool m_bLinked = true;
    BYTE m_bySavedComparison = 0;
};
