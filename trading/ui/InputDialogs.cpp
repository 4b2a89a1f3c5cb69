/*
 * Builds and runs two small modal input dialogs of the trading side: a single value (a whole
 * number or a text) and up to four numbers. RegisterInputDialogTemplates registers both window
 * layouts in one call, and each constructor calls it so the layout exists before CDialog creates
 * the window from it. Callers set the public members before DoModal and read them back after an
 * IDOK result. OnOK copies the boxes into those members only when every shown number parses, so a
 * refused OK leaves them as they were.
 */
#include "trading/ui/InputDialogs.h"

#include "platform/core/MsgBox.h"
#include "trading/SmallDialogs.h"

namespace {
// Gives a control's text as a std::string, so the parse and compare calls below work on standard
// strings.
std::string Text(const CWnd& w, UINT id) { return w.GetDlgItemText(static_cast<int>(id)).c_str(); }
} // namespace

void RegisterInputDialogTemplates()
{
    // Both templates are registered in the same call, so finding the first one means the second is
    // there too, and repeated calls return at once.
    if (FindDialogTemplate(IDD_TRADECONFIRM))
        return;
    // The number and text boxes share one rectangle at x 70, y 42; OnInitDialog shows exactly one
    // of them, so they never overlap on screen.
    RegisterDialogTemplate(IDD_TRADECONFIRM,
                           DialogTemplate{"",
                                          WS_POPUP | WS_CAPTION,
                                          220,
                                          92,
                                          {{IDC_TC_HINT, "static", "", 0, 8, 6, 204, 30},
                                           {IDC_TC_LABEL, "static", "", 0, 8, 44, 60, 10},
                                           {IDC_TC_NUMBER, "edit", "", WS_TABSTOP, 70, 42, 90, 13},
                                           {IDC_TC_TEXT, "edit", "", WS_TABSTOP, 70, 42, 90, 13},
                                           {IDOK, "defbutton", "确 认", WS_TABSTOP, 8, 68, 60, 16},
                                           {IDC_TC_CANCELORDER, "button", "撤单", WS_TABSTOP, 80, 68, 60, 16},
                                           {IDCANCEL, "button", "取 消", WS_TABSTOP, 152, 68, 60, 16}}});
    std::vector<DialogItem> in;
    for (UINT r = 0; r < 4; ++r) {
        // Rows are 18 units apart from y 10, with the label 2 lower than its edit; for example row
        // 3 has its edit at y 64 and its label at y 66. IDs run on from the FIRST ids, the offsets
        // OnInitDialog and OnOK index by r.
        const short y = static_cast<short>(10 + r * 18);
        in.push_back({IDC_TI_LABEL_FIRST + r, "static", "", 0, 8, static_cast<short>(y + 2), 70, 10});
        in.push_back({IDC_TI_EDIT_FIRST + r, "edit", "", WS_TABSTOP, 80, y, 90, 13});
    }
    in.push_back({IDOK, "defbutton", "确 认", WS_TABSTOP, 20, 86, 60, 16});
    in.push_back({IDCANCEL, "button", "取 消", WS_TABSTOP, 100, 86, 60, 16});
    RegisterDialogTemplate(IDD_TRADEINPUT, DialogTemplate{"", WS_POPUP | WS_CAPTION, 180, 110, in});
}

// ---------------------------------------------------------------- confirmation and input

CTradeConfirmDlg::CTradeConfirmDlg(const std::string& caption, const std::string& label, long number, CWnd* parent)
    : CDialog(IDD_TRADECONFIRM, parent), m_nNumber(number), m_strCaption(caption), m_strLabel(label)
{
    // The template must exist before DoModal creates the window; a second dialog's call returns
    // early.
    RegisterInputDialogTemplates();
}

BOOL CTradeConfirmDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption.c_str());
    SetDlgItemText(IDC_TC_LABEL, m_strLabel.c_str());
    SetDlgItemText(IDC_TC_HINT, m_strHint.c_str());
    // The hidden box still gets its text below, so m_strText and m_nNumber both survive a switch
    // of mode.
    GetDlgItem(IDC_TC_NUMBER)->ShowWindow(m_bTextMode ? SW_HIDE : SW_SHOW);
    GetDlgItem(IDC_TC_TEXT)->ShowWindow(m_bTextMode ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_TC_CANCELORDER)->ShowWindow(m_bShowCancelOrder ? SW_SHOW : SW_HIDE);
    SetDlgItemText(IDC_TC_TEXT, m_strText.c_str());
    SetDlgItemText(IDC_TC_NUMBER, std::to_string(m_nNumber).c_str());
    // The visible box takes the focus with all its text selected, so typing replaces the value;
    // returning FALSE tells the framework the focus was set here.
    auto* box = static_cast<CEdit*>(GetDlgItem(m_bTextMode ? IDC_TC_TEXT : IDC_TC_NUMBER));
    box->SetFocus();
    box->SetSel(0, -1);
    return FALSE;
}

void CTradeConfirmDlg::OnOK()
{
    // The text box is read in both modes, so m_strText holds what it showed even when the number
    // box was the one in use.
    m_strText = Text(*this, IDC_TC_TEXT);
    if (!m_bTextMode) {
        long v = 0;
        // A number that ParseWholeNumber rejects keeps the dialog open, leaves m_nNumber unchanged
        // and puts the focus back on the box.
        if (!ParseWholeNumber(Text(*this, IDC_TC_NUMBER), v)) {
            AfxMessageBox("请输入一个整数。");
            GetDlgItem(IDC_TC_NUMBER)->SetFocus();
            return;
        }
        m_nNumber = v;
    }
    EndDialog(IDOK);
}

BOOL CTradeConfirmDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The cancel-order button ends the dialog through the same path as OK, with m_bCancelPressed
    // set so the caller can tell the two apart after IDOK.
    if (LOWORD(wParam) == IDC_TC_CANCELORDER) {
        m_bCancelPressed = true;
        OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

CTradeInputDlg::CTradeInputDlg(CWnd* parent) : CDialog(IDD_TRADEINPUT, parent) { RegisterInputDialogTemplates(); }

BOOL CTradeInputDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption.c_str());
    for (UINT r = 0; r < 4; ++r) {
        // Rows 0 and 1 always show; rows 2 and 3 only with a non-empty label. For example labels
        // "a", "b", "", "d" show rows 0, 1 and 3.
        const bool shown = r < 2 || !m_astrLabel[r].empty();
        SetDlgItemText(IDC_TI_LABEL_FIRST + r, m_astrLabel[r].c_str());
        SetDlgItemText(IDC_TI_EDIT_FIRST + r, std::to_string(m_anValue[r]).c_str());
        GetDlgItem(IDC_TI_LABEL_FIRST + r)->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        GetDlgItem(IDC_TI_EDIT_FIRST + r)->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    }
    return TRUE;
}

void CTradeInputDlg::OnOK()
{
    long v[4] = {};
    for (UINT r = 0; r < 4; ++r) {
        // A hidden row is not read: the caller's preset value for an unused row passes through
        // unchanged.
        if (!GetDlgItem(IDC_TI_EDIT_FIRST + r)->IsWindowVisible()) {
            v[r] = m_anValue[r];
            continue;
        }
        // Values parse into the local array first, so one bad row returns with m_anValue untouched
        // rather than half updated.
        if (!ParseWholeNumber(Text(*this, IDC_TI_EDIT_FIRST + r), v[r])) {
            AfxMessageBox("请输入一个整数。");
            GetDlgItem(IDC_TI_EDIT_FIRST + r)->SetFocus();
            return;
        }
    }
    for (int r = 0; r < 4; ++r)
        m_anValue[r] = v[r];
    EndDialog(IDOK);
}
