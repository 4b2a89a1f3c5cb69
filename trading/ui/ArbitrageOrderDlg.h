// The arbitrage order ticket: two legs in fixed lot ratios, the spreads from their quotes, the
// units, the trigger on the spread and the stops on it. Opened from the bar with two contracts,
// or from the panel on an arbitrage order to change it.
#pragma once
#include "pages/ContractEntryDlg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "trading/ArbitrageTicket.h"
#include "trading/TradeBarModel.h"
#include "trading/ui/OrderDlg.h"

#include <functional>

constexpr UINT IDD_ARBORDERDLG = 1101;
constexpr UINT IDC_AO_ACCOUNT = 1027, IDC_AO_LEG_A = 1051, IDC_AO_LEG_B = 1052, IDC_AO_RATIO_A = 1061,
               IDC_AO_RATIO_B = 1062, IDC_AO_BUYSPREAD = 1067, IDC_AO_SELLSPREAD = 1066, IDC_AO_DIRECTION = 1028,
               IDC_AO_OFFSET = 1029, IDC_AO_LINK = 1032, IDC_AO_UNITS = 1037, IDC_AO_SPREAD = 1038,
               IDC_AO_TRIGGER_SIDE = 1388, IDC_AO_COMPARE = 1030, IDC_AO_CHECK_FIRST = 1132, // four: 1132..1135
    IDC_AO_BOX_FIRST = 1039,                                                                 // four: 1039..1042
    IDC_AO_UNITS_TEXT = 1391, IDC_AO_ORDER = 1044;

class CArbitrageOrderDlg : public CContractEntryDlg {
public:
    // legs: two 10-byte keys of a new order (nullptr when modifying).
    CArbitrageOrderDlg(CTradeBarModel& model, int accountIndex, const BYTE* keyA, const BYTE* keyB,
                       std::function<bool(const ORDERDLGVALUES&)> ok, CWnd* parent = nullptr);
    // Before DoModal: the ticket changes the live record index instead of placing an order.
    void ModifyArb(std::size_t index, const ARBORDER& a);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Spreads after a quote push.
    void RefreshQuote();
    bool Submit();
    CArbTicket& Ticket() { return m_t; }

private:
    void ShowAll();
    void ReadBoxes();
    void ShowUnits();
    CTradeBarModel& m_model;
    CArbTicket m_t;
    int m_nAccount;
    std::function<bool(const ORDERDLGVALUES&)> m_fnOk;
    bool m_bShowing = false;
    bool m_bLinked = true;
};
