/*
 * Shows one dialog in two modes, chosen by the constructor: a price question driven by a
 * REPRICEASK, or a range of two order numbers. OnInitDialog labels the controls of the chosen mode
 * and hides the rest. OnOK reads the answer back into public members, which the caller reads after
 * the dialog closes. The cancel-only button sets a flag and then finishes like confirm.
 */
#include "trading/ui/RepriceDlg.h"

#include <cstdlib>

namespace {

void RegisterRepriceTemplate()
{
    if (FindDialogTemplate(IDD_REPRICE))
        return;
    RegisterDialogTemplate(IDD_REPRICE,
                           DialogTemplate{"",
                                          WS_POPUP | WS_CAPTION,
                                          220,
                                          92,
                                          {{IDC_RP_LABEL, "static", "", 0, 8, 10, 60, 10},
                                           {IDC_RP_NUMBER, "edit", "", WS_TABSTOP, 70, 8, 80, 13},
                                           {IDC_RP_PRICE, "edit", "", WS_TABSTOP, 70, 8, 80, 13},
                                           {IDC_RP_LABEL2, "static", "", 0, 8, 28, 60, 10},
                                           {IDC_RP_NUMBER2, "edit", "", WS_TABSTOP, 70, 26, 80, 13},
                                           {IDC_RP_HINT, "static", "", 0, 8, 46, 204, 20},
                                           {IDOK, "defbutton", "确 认", WS_TABSTOP, 8, 70, 60, 16},
                                           {IDC_RP_CANCELONLY, "button", "撤单", WS_TABSTOP, 80, 70, 60, 16},
                                           {IDCANCEL, "button", "取 消", WS_TABSTOP, 152, 70, 60, 16}}});
}

} // namespace

CRepriceDlg::CRepriceDlg(const REPRICEASK& ask, CWnd* parent)
    : CDialog(IDD_REPRICE, parent), m_bRange(false), m_ask(ask)
{
    RegisterRepriceTemplate();
    // Seeded so that m_answer carries the asked price even when OnOK never reads the box.
    m_answer.strPrice = ask.strPrice;
}

CRepriceDlg::CRepriceDlg(DWORD first, DWORD last, CWnd* parent)
    : CDialog(IDD_REPRICE, parent), m_dwFirst(first), m_dwLast(last), m_bRange(true)
{
    RegisterRepriceTemplate();
}

BOOL CRepriceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_bRange) {
        SetWindowText("补批号");
        SetDlgItemText(IDC_RP_LABEL, "起始委托号");
        SetDlgItemText(IDC_RP_LABEL2, "最末委托号");
        SetDlgItemText(IDC_RP_NUMBER, std::to_string(m_dwFirst).c_str());
        SetDlgItemText(IDC_RP_NUMBER2, std::to_string(m_dwLast).c_str());
        for (UINT id : {IDC_RP_PRICE, IDC_RP_HINT, IDC_RP_CANCELONLY})
            GetDlgItem(static_cast<int>(id))->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_RP_NUMBER)->SetFocus();
        return FALSE;
    }
    SetWindowText(m_ask.strCaption.c_str());
    SetDlgItemText(IDC_RP_LABEL, m_ask.strLabel.c_str());
    SetDlgItemText(IDC_RP_HINT, m_ask.strHint.c_str());
    SetDlgItemText(IDC_RP_PRICE, m_ask.strPrice.c_str());
    for (UINT id : {IDC_RP_NUMBER, IDC_RP_LABEL2, IDC_RP_NUMBER2})
        GetDlgItem(static_cast<int>(id))->ShowWindow(SW_HIDE);
    // The cancel-only choice appears only when the ask allows it.
    GetDlgItem(IDC_RP_CANCELONLY)->ShowWindow(m_ask.bShowCancel ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_RP_PRICE)->SetFocus();
    return FALSE;
}

void CRepriceDlg::OnOK()
{
    if (m_bRange) {
        auto number = [this](UINT id) {
            const std::string t = GetDlgItemText(static_cast<int>(id)).c_str();
            char* end = nullptr;
            const unsigned long v = std::strtoul(t.c_str(), &end, 10);
            // Anything but a complete decimal number gives 0: "12" gives 12, while "12a", an empty
            // box or a value beyond 32 bits gives 0.
            return end && end != t.c_str() && *end == 0 && v <= 0xFFFFFFFFul ? static_cast<DWORD>(v) : 0u;
        };
        m_dwFirst = number(IDC_RP_NUMBER);
        m_dwLast = number(IDC_RP_NUMBER2);
    } else {
        m_answer.strPrice = GetDlgItemText(IDC_RP_PRICE).c_str();
    }
    CDialog::OnOK();
}

BOOL CRepriceDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The flag is set before OnOK, so the closing dialog reports both the flag and the typed
    // price.
    if (LOWORD(wParam) == IDC_RP_CANCELONLY) {
        m_answer.bCancelOnly = true;
        OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
