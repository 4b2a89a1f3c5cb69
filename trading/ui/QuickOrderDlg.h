// The keypad order form of the trade bar's quick mode: a contract by short code (or name, or the
// page's security on a blank Enter), the lots, the price, and Enter in the price box sends through
// the bar's confirm-and-send. The numbered varieties beside it are the key to the short codes.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "trading/TradeTables.h"

#include <string>

class CTradeBar;

void RegisterQuickOrderTemplate();

class CQuickOrderDlg : public CDialog {
public:
    explicit CQuickOrderDlg(CTradeBar& bar);
    BOOL Create(CWnd* parent);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;

    // Starts a buy (0) or sell (1) for the current account; false without a logged-in account.
    bool SetDirection(int direction);
    // Enter in the contract box: the short code, a name, or blank for the page's security.
    bool EnterContract();
    // Enter in the price box: the order through the bar; false when nothing was sent.
    bool SendOrder();
    // The quote of the contract (after a quote push).
    void RefreshQuote();
    // The account's margin rates arrived: what the funds open.
    void OnMarginsArrived() { ShowAvailableLots(1); }

    int m_nDirection = 0;
    // The form's account by its key (its row moves when an account before it leaves).
    WORD m_wAccountKey = CTradeAccountTable::kNoKey;
    // The account's row now, or -1 when it has left.
    long AccountIndex();
    BYTE m_abKey[9] = {};
    std::string m_strCode;
    BYTE m_bDecimals = 2;
    bool m_bSpeculation = true;
    BYTE m_abDefaultVariety[4] = {}; // "VaritySmlKbdDefault": market byte and three key characters

    LONG m_nOpenable = -1; // lots the account's funds open, -1 unknown
    int m_nMaskDigits = 2; // "PriceMaskDigtals"

private:
    bool SetContract(const BYTE* key9);
    void ShowLots();
    // "可平" from the position volumes; "可开手数" (mode 1 from the rate known, 2 asking for it, 0 as
    // stored from the bar's message).
    void ShowAvailableLots(int mode);
    // The price box's tail, the other boxes all selected (on focus).
    void SelectOnFocus(int id);
    CTradeBar& m_bar;
    bool m_bFirstPrice = true;
};
