// The re-price question of the order list: the new price of an order or a batch, with the option
// to cancel only; and the two order numbers of a batch-number assignment.
#pragma once
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "trading/Reprice.h"

constexpr UINT IDD_REPRICE = 1140;
constexpr UINT IDC_RP_LABEL = 1278, IDC_RP_HINT = 1279, IDC_RP_LABEL2 = 1280, IDC_RP_NUMBER = 1394, IDC_RP_PRICE = 1395,
               IDC_RP_NUMBER2 = 1396, IDC_RP_CANCELONLY = 1008;

class CRepriceDlg : public CDialog {
public:
    // the price question
    CRepriceDlg(const REPRICEASK& ask, CWnd* parent = nullptr);
    // the batch range ("补批号"): first and last order number
    CRepriceDlg(DWORD first, DWORD last, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    REPRICEANSWER m_answer;
    DWORD m_dwFirst = 0, m_dwLast = 0;

private:
    bool m_bRange;
    REPRICEASK m_ask;
};
