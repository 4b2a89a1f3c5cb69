/*
 * Keeps one scheme's colour rows and display options in the dialog's members between Open and
 * Apply. Open reads "InitColor.cfg" from the home directory together with the current table
 * colours. OnInitDialog shows the rows in a grid and the options in check boxes and radio groups.
 * A double-click on a grid row goes through OnNotify to EditRow and then ShowRow. OnOK reads the
 * controls back, and Apply writes the colour table, the scheme file and the option globals. The
 * cross-hair row (id 39) is held XORed with the background row (id 1) from Open until Apply turns
 * it back.
 */
#include "app/ColorSetDlg.h"

#include "app/App.h"
#include "pages/SysControl.h"
#include "platform/ui/DialogCommon.h"

#include <algorithm>
#include <cstdio>

void RegisterColorSetDlgTemplate()
{
    // Only the first call registers the template; later calls, one per dialog constructed, find it
    // and return.
    if (FindDialogTemplate(IDD_COLOR_SET_DLG))
        return;
    const UINT kLabel = 0xFFFF;
    RegisterDialogTemplate(
        IDD_COLOR_SET_DLG,
        DialogTemplate{"颜色设置",
                       WS_POPUP | WS_CAPTION | WS_SYSMENU,
                       330,
                       230,
                       {{IDC_COLOR_PLAIN, "check", "报价表为简洁风格", WS_TABSTOP, 195, 7, 130, 12},
                        {IDC_COLOR_ODD_EVEN, "check", "报价表奇偶行背景不同色", WS_TABSTOP, 195, 22, 130, 12},
                        {kLabel, "group", "行情变化字段显示", 0, 195, 40, 130, 58},
                        {IDC_COLOR_REFRESH_FIRST, "radio", "高亮字串", WS_TABSTOP | WS_GROUP, 203, 52, 110, 12},
                        {IDC_COLOR_REFRESH_FIRST + 1, "radio", "高亮背景", 0, 203, 66, 110, 12},
                        {IDC_COLOR_REFRESH_FIRST + 2, "radio", "不区分", 0, 203, 80, 110, 12},
                        {kLabel, "group", "光栅设置", WS_GROUP, 195, 104, 130, 72},
                        {IDC_COLOR_GRID_FIRST, "radio", "无光栅", WS_TABSTOP | WS_GROUP, 203, 116, 110, 12},
                        {IDC_COLOR_GRID_FIRST + 1, "radio", "横向光栅", 0, 203, 130, 110, 12},
                        {IDC_COLOR_GRID_FIRST + 2, "radio", "纵向光栅", 0, 203, 144, 110, 12},
                        {IDC_COLOR_GRID_FIRST + 3, "radio", "网格光栅", 0, 203, 158, 110, 12},
                        {IDOK, "defbutton", "确认", WS_TABSTOP | WS_GROUP, 200, 209, 56, 14},
                        {IDCANCEL, "button", "取消", WS_TABSTOP, 264, 209, 56, 14}}});
}

CColorSetDlg::CColorSetDlg(std::string schemePath, CWnd* pParent)
    : CDialog(IDD_COLOR_SET_DLG, pParent), m_strScheme(std::move(schemePath))
{
    RegisterColorSetDlgTemplate();
}

BOOL CColorSetDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    Open();
    // Open runs again here, so rows or options set on the object before DoModal are reloaded from
    // the file and the globals.
    SetWindowText(Title().c_str());
    // the colour list: each row's key is its colour, which the grid paints in the first column
    m_grid.m_bMode = 2;
    m_grid.m_nNoHighlightCols = 1;
    m_grid.SetColumnCount(2);
    m_grid.Create(DialogUnitsToPixels(CRect(7, 7, 187, 223)), this, IDC_COLOR_GRID,
                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER);
    m_grid.SetGridLines(3);
    // The number and name columns get fixed widths, and the last column then takes the rest of the
    // grid's width.
    m_grid.SetColumnWidth(0, 50, FALSE);
    m_grid.SetColumnWidth(1, 40, FALSE);
    m_grid.StretchLastColumn();
    for (std::size_t i = 0; i < m_aRows.size(); ++i)
        m_grid.AppendKeyedRow(m_aRows[i].clrEdit, {std::to_string(i + 1), m_aRows[i].strName}, 0, 0);
    m_grid.ResetScrollBarsNow();
    CheckDlgButton(IDC_COLOR_PLAIN, m_bPlain ? 1 : 0);
    CheckDlgButton(IDC_COLOR_ODD_EVEN, m_bOddEven ? 1 : 0);
    // a stored value outside a group's range checks none of its buttons and is kept on OK
    if (m_nRefreshWay <= 2)
        CheckRadioButton(IDC_COLOR_REFRESH_FIRST, IDC_COLOR_REFRESH_FIRST + 2, IDC_COLOR_REFRESH_FIRST + m_nRefreshWay);
    if (m_nGrid <= 3)
        CheckRadioButton(IDC_COLOR_GRID_FIRST, IDC_COLOR_GRID_FIRST + 3, IDC_COLOR_GRID_FIRST + m_nGrid);
    return TRUE;
}

void CColorSetDlg::ShowRow(int nRow)
{
    // Out-of-range rows are ignored. The grid row and m_aRows share the same index.
    if (nRow < 0 || static_cast<std::size_t>(nRow) >= m_aRows.size())
        return;
    m_grid.SetRowKey(nRow, m_aRows[static_cast<std::size_t>(nRow)].clrEdit);
    m_grid.Invalidate();
}

void CColorSetDlg::EditRow(int nRow)
{
    if (nRow < 0 || static_cast<std::size_t>(nRow) >= m_aRows.size())
        return;
    ColorSetRow& r = m_aRows[static_cast<std::size_t>(nRow)];
    CColorDialog dlg(r.clrEdit, CC_FULLOPEN, this);
    if (dlg.DoModal() != IDOK)
        return;
    // The top byte is dropped so the value compares with the 24-bit colours the rows hold. An
    // unchanged pick leaves the row and the grid alone.
    const COLORREF c = dlg.GetColor() & 0xFFFFFF;
    if (c == r.clrEdit)
        return;
    r.clrEdit = c;
    ShowRow(nRow);
}

BOOL CColorSetDlg::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
    // Only double-clicks from the colour grid are handled; anything else returns FALSE.
    if (!nm || nm->hdr.idFrom != static_cast<UINT_PTR>(IDC_COLOR_GRID) || nm->hdr.code != static_cast<UINT>(GVN_DBLCLK))
        return FALSE;
    EditRow(nm->iRow);
    *pResult = 0;
    return TRUE;
}

void CColorSetDlg::Open()
{
    m_aRows.clear();
    // Both marks are reset so that a file without those ids leaves no stale row index.
    m_nRow1 = m_nRow39 = -1;
    const std::string init = std::string(ProgramPaths().strHomeDir.c_str()) + "InitColor.cfg";
    // Keys and values are paired by position, and the shorter list bounds the loop.
    std::vector<std::string> names = IniSectionKeys("颜色", init), values = IniSectionValues("颜色", init);
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        ColorSetRow r{names[i], 0, 0, 0, 0};
        // A line that does not parse gives no row, so row indexes can differ from line positions
        // in the file.
        if (!ParseInitColorLine(values[i], r.dwId, r.clrFile))
            continue;
        r.clrOpened = r.clrEdit = SysCtrlGetColor(r.dwId);
        const int row = static_cast<int>(m_aRows.size());
        if (r.dwId == 1)
            m_nRow1 = row;
        // The XOR applies only when the id 1 row came earlier in the file. Example: background
        // 0x102030 and stored cross-hair 0xFFFFFF show as 0xEFDFCF.
        if (r.dwId == 39) {
            m_nRow39 = row;
            // the cross-hair is drawn by XOR: show the colour it gives on the background
            if (m_nRow1 >= 0)
                r.clrOpened = r.clrEdit = (m_aRows[static_cast<std::size_t>(m_nRow1)].clrEdit ^ r.clrEdit) & 0xFFFFFF;
        }
        m_aRows.push_back(r);
    }
    // The options are taken from the globals, not from the file.
    m_bPlain = PageDisplay().bPlainStyle;
    m_bOddEven = PageDisplay().bOddEvenBackDiff;
    m_nRefreshWay = PageDisplay().nRefreshWay;
    m_nGrid = PageDisplay().nGridStyle;
}

int CColorSetDlg::RowOf(DWORD id) const
{
    // Linear search; the first row with the id wins.
    for (std::size_t i = 0; i < m_aRows.size(); ++i)
        if (m_aRows[i].dwId == id)
            return static_cast<int>(i);
    return -1;
}

void CColorSetDlg::OnOK()
{
    // Without a window, for example when OnOK is called on a dialog never shown, the members are
    // applied as they stand.
    if (GetSafeHwnd()) {
        m_bPlain = IsDlgButtonChecked(IDC_COLOR_PLAIN) ? 1 : 0;
        m_bOddEven = IsDlgButtonChecked(IDC_COLOR_ODD_EVEN) ? 1 : 0;
        // Returns 0 when no button of the group is checked, which keeps the stored value.
        // Otherwise the offset is the index: the third refresh button gives 2.
        const int way = GetCheckedRadioButton(IDC_COLOR_REFRESH_FIRST, IDC_COLOR_REFRESH_FIRST + 2);
        if (way)
            m_nRefreshWay = static_cast<BYTE>(way - IDC_COLOR_REFRESH_FIRST);
        const int grid = GetCheckedRadioButton(IDC_COLOR_GRID_FIRST, IDC_COLOR_GRID_FIRST + 3);
        if (grid)
            m_nGrid = static_cast<BYTE>(grid - IDC_COLOR_GRID_FIRST);
    }
    Apply();
    EndDialog(IDOK);
}

void CColorSetDlg::Apply()
{
    bool changed = false;
    for (const ColorSetRow& r : m_aRows)
        changed = changed || r.clrEdit != r.clrOpened;
    if (changed) {
        if (m_nRow39 >= 0 && m_nRow1 >= 0) {
            ColorSetRow& x = m_aRows[static_cast<std::size_t>(m_nRow39)];
            // each in stored form against its own background: a new background alone changes
            // the stored cross-hair, and the table must follow the file
            const ColorSetRow& back = m_aRows[static_cast<std::size_t>(m_nRow1)];
            // Back to stored form: shown 0xEFDFCF against background 0x102030 gives 0xFFFFFF
            // again. clrOpened is converted too, so the comparisons below stay in one form.
            x.clrEdit = (back.clrEdit ^ x.clrEdit) & 0xFFFFFF;
            x.clrOpened = (back.clrOpened ^ x.clrOpened) & 0xFFFFFF;
        }
        // The section is written with no key and no value before the rows. After that, only rows
        // that differ from "InitColor.cfg" are written, as id and colour in hex.
        WriteIniString("颜色", nullptr, nullptr, m_strScheme.c_str());
        for (const ColorSetRow& r : m_aRows) {
            if (r.clrEdit != r.clrOpened)
                SysControl().SetColor(r.dwId, r.clrEdit, false);
            if (r.clrEdit != r.clrFile) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%x %x", static_cast<unsigned>(r.dwId),
                              static_cast<unsigned>(r.clrEdit));
                WriteIniString("颜色", r.strName.c_str(), buf, m_strScheme.c_str());
            }
        }
    }
    // Each option is written to [Setup], and its global updated, only when the dialog's value
    // differs from the global.
    auto opt = [&](const char* key, BYTE now, BYTE& global) {
        if (now == global)
            return;
        global = now;
        WriteIniString("Setup", key, std::to_string(now).c_str(), m_strScheme.c_str());
    };
    opt("简洁风格", m_bPlain, PageDisplay().bPlainStyle);
    opt("OddEvenBackDiff", m_bOddEven, PageDisplay().bOddEvenBackDiff);
    opt("RefreshWay", m_nRefreshWay, PageDisplay().nRefreshWay);
    opt("Grid", m_nGrid, PageDisplay().nGridStyle);
    // Runs on every Apply, even when nothing changed.
    CacheColors();
}
