/*
 * Builds and fills the list-picking dialog and reports a pick. The dialog template is registered
 * the first time a dialog is made. Fill names the columns only while the list has none, then
 * replaces every row. A double click on a row posts the index that row had in the caller's vector
 * to the owner window.
 */
#include "pages/ListPickDlg.h"

#include "platform/ui/DialogCommon.h"

void RegisterListPickTemplate()
{
    // A second dialog finds the template already registered and leaves it as it is.
    if (FindDialogTemplate(IDD_LISTPICK))
        return;
    RegisterDialogTemplate(IDD_LISTPICK,
                           DialogTemplate{"",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          500,
                                          150,
                                          {{IDC_LISTPICK_LIST, "listctrl", "", WS_TABSTOP, 4, 4, 492, 122},
                                           {IDCANCEL, "button", "关闭", WS_TABSTOP, 440, 130, 56, 16}}});
}

CListPickDlg::CListPickDlg(CWnd* parent) : CDialog(IDD_LISTPICK, parent) { RegisterListPickTemplate(); }

void CListPickDlg::Fill(const std::string& title, const std::vector<Column>& columns,
                        const std::vector<std::vector<std::string>>& rows)
{
    SetWindowText(title.c_str());
    CListCtrl& l = List();
    // Columns are set on the first fill only; a later fill with other columns keeps the first
    // ones.
    if (l.GetColumnCount() == 0) {
        l.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        int i = 0;
        for (const Column& c : columns)
            l.InsertColumn(i++, c.name, c.format, c.width);
    }
    l.DeleteAllItems();
    // The item data is the row's index in rows, not its place in the list. So when an empty row is
    // skipped, a pick still names the caller's own row.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].empty())
            continue;
        const int row = l.InsertItem(static_cast<int>(r), rows[r][0].c_str());
        l.SetItemData(row, r);
        for (std::size_t c = 1; c < rows[r].size(); ++c)
            l.SetItemText(row, static_cast<int>(c), rows[r][c].c_str());
    }
}

BOOL CListPickDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == IDC_LISTPICK_LIST && hdr->code == NM_DBLCLK) {
        // a double click beside the rows reports nothing
        const int item = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
        if (m_hOwner && item >= 0 && item < List().GetItemCount())
            ::PostMessage(m_hOwner, WM_TRADE_NOTIFY, TN_LIST_PICKED, static_cast<LPARAM>(List().GetItemData(item)));
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}
