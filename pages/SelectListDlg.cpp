/*
 * Shows the caller's lines in a list box and reports which one was picked. The constructor
 * registers the dialog template once per process. OnInitDialog fills the list and preselects the
 * line at the process-wide DialogChoices index. OnOK stores the pick in m_nSelected and writes it
 * back to that index, so the next list opens on the same line. A double-click on a line works like
 * OK.
 */
#include "pages/SelectListDlg.h"

#include "pages/core/DialogChoices.h"
#include "platform/ui/DialogCommon.h"

namespace {
void RegisterSelectListTemplate()
{
    if (FindDialogTemplate(IDD_SELECTLIST))
        return;
    RegisterDialogTemplate(IDD_SELECTLIST, DialogTemplate{"请选择",
                                                          WS_POPUP | WS_CAPTION,
                                                          180,
                                                          150,
                                                          {{IDC_SL_LIST, "list", "", WS_TABSTOP, 6, 6, 168, 114},
                                                           {IDOK, "defbutton", "确定", WS_TABSTOP, 30, 128, 56, 16},
                                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 94, 128, 56, 16}}});
}
} // namespace

CSelectListDlg::CSelectListDlg(const std::string& title, const std::vector<std::string>& items, CWnd* parent)
    : CDialog(IDD_SELECTLIST, parent), m_strTitle(title), m_items(items)
{
    RegisterSelectListTemplate();
}

BOOL CSelectListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strTitle.empty())
        SetWindowText(m_strTitle.c_str());
    auto* l = static_cast<CListBox*>(GetDlgItem(IDC_SL_LIST));
    for (const std::string& s : m_items)
        l->AddString(s.c_str());
    const int n = static_cast<int>(m_items.size());
    // A stored index outside the list resets to 0, unless it is the SELECT_LIST_FIRST marker,
    // which is kept as it is; with 3 lines a stored 5 becomes 0.
    if (DialogChoices().nSelectListIndex != SELECT_LIST_FIRST &&
        (DialogChoices().nSelectListIndex < 0 || DialogChoices().nSelectListIndex >= n))
        DialogChoices().nSelectListIndex = 0;
    const int first = DialogChoices().nSelectListIndex == SELECT_LIST_FIRST ? 0 : DialogChoices().nSelectListIndex;
    // With an empty list n is 0, so first (0) is not below n and no line is selected.
    l->SetCurSel(first < n ? first : -1);
    l->SetFocus();
    // FALSE keeps the dialog's default focus from replacing the focus just given to the list.
    return FALSE;
}

void CSelectListDlg::OnOK()
{
    const int sel = static_cast<CListBox*>(GetDlgItem(IDC_SL_LIST))->GetCurSel();
    // GetCurSel gives a negative value when no line is selected, which leaves m_nSelected at -1.
    const bool chosen = sel >= 0 && static_cast<std::size_t>(sel) < m_items.size();
    m_nSelected = chosen ? sel : -1;
    if (chosen)
        DialogChoices().nSelectListIndex = sel;
    else if (DialogChoices().nSelectListIndex != SELECT_LIST_FIRST)
        DialogChoices().nSelectListIndex = 0;
    EndDialog(IDOK);
}

BOOL CSelectListDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SL_LIST && HIWORD(wParam) == LBN_DBLCLK) {
        OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
