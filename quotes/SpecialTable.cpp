/*
 * Builds and drives the report list's table panel. BuildColumns assembles the column list from the
 * loaded catalogue and a header set. The name column leads when the catalogue reaches it, and when
 * the flag byte asks, big-order and compound-field columns go in after the fourth column.
 * SetColumns hands that list to the base table, and RebuildColumns does the same while keeping the
 * row keys. Sideways scrolling lives in m_nScrolled: GetCellRect empties the scrolled-away columns
 * and shifts later ones left, and both scroll methods redraw the panel right of the name column.
 * Arrow keys and row commands go through MoveCursor, and OnCommData checks an insertion answer
 * before handing it to the report page.
 */
#include "quotes/SpecialTable.h"

#include "comm/BvComm.h"
#include "market/ColumnDefs.h"
#include "market/Log.h"
#include "pages/BasePageView.h"
#include "pages/PageStyle.h"
#include "pages/core/FieldValues.h"
#include "platform/ui/DC.h"
#include "quotes/ReportPageView.h"
#include "platform/core/Codec.h"
#include "quotes/core/CompoundFields.h"
#include "quotes/core/HeaderSets.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int COLUMN_NAME = 40;
constexpr int COLUMN_CODE = 64;

} // namespace

// Reads the definition and the key at the same index n, and neither vector is checked, so n must
// be inside both. The name column is left-aligned and every other column is right-aligned.
CDrawColumn CatalogueColumn(const ColumnDefList& defs, int n)
{
    const ColumnDef& d = defs.aDefs[static_cast<std::size_t>(n)];
    const COLUMNKEY& k = defs.aKeys[static_cast<std::size_t>(n)];
    CDrawColumn c;
    // without a colour of its own a column compared with the reference, or whose value has a sign of
    // its own, takes the colour of its mark
    const bool marked = (k.byAttr1 & 1) || FieldHasOwnSign(k.wField);
    // A catalogue colour other than -1 wins even for a marked column, so nColor 5 gives 5.
    // Otherwise a marked column gets 0xFFFFFFFF and any other column gets 33.
    const DWORD color = k.nColor != -1 ? static_cast<DWORD>(k.nColor) : (marked ? 0xFFFFFFFF : 33);
    c.InitEx(n, 33, 0, d.strHeader.c_str(), d.wKind, n == COLUMN_NAME ? 0 : DT_RIGHT, color);
    c.bKind = k.byFlag;
    return c;
}

namespace {

// the fields of the rows' compound-field associations, each field id once, titled by its name
void AppendCompoundColumns(const ColumnDefList& defs, const std::vector<ReportRowKey>& rows,
                           std::vector<CDrawColumn>& out)
{
    // An empty catalogue would make CatalogueColumn(defs, 0) below index past its end, so nothing
    // is appended.
    if (defs.aDefs.empty())
        return;
    for (const ReportRowKey& r : rows) {
        const CompoundFieldAssoc* a = FindCompoundFieldRecord(r.abKey);
        if (!a)
            continue;
        for (const CompoundField& f : a->aFields) {
            // An empty formula ends the record's field list, and the entries after it are not
            // read.
            if (!f.szFormula[0])
                break;
            // Only the low 12 bits of the id go into the key, so ids 0x1005 and 0x0005 share one
            // column.
            const int key = KEY_FORMULA | (f.wFieldId & 0xFFF);
            if (std::any_of(out.begin(), out.end(), [&](const CDrawColumn& c) { return c.nKeyIndex == key; }))
                continue;
            // Catalogue column 0 supplies the look of the column, and only its key and its title
            // are replaced.
            CDrawColumn c = CatalogueColumn(defs, 0);
            c.nKeyIndex = key;
            const std::string title = FieldToUtf8(f.szField, sizeof f.szField);
            std::snprintf(c.szName, sizeof c.szName, "%s", title.c_str());
            out.push_back(c);
        }
    }
}

} // namespace

CSpecialTable::CSpecialTable()
{
    // With one column group, the group moves in MoveCursor return FALSE until m_nColumnGroups is
    // raised.
    m_wFlags |= TABLE_HEADER | TABLE_CURSOR | TABLE_HEADER_BAR | TABLE_GROUP_BARS;
    m_bHighlight = 1;
    m_bColumnDrag = 1;
    m_nColumnGroups = 1;
}

std::vector<CDrawColumn> CSpecialTable::BuildColumns(const std::vector<ReportRowKey>* rows) const
{
    std::vector<CDrawColumn> out;
    const int nDefs = static_cast<int>(Services().Columns().aDefs.size());
    // The name column leads only when the catalogue reaches index 40. With 30 definitions, the
    // list starts with the header set's first column.
    if (nDefs > COLUMN_NAME) {
        CDrawColumn name = CatalogueColumn(Services().Columns(), COLUMN_NAME);
        // Both layout bits are cleared only when both are set. A column with just one of them
        // keeps it.
        if ((name.wLayout & 0x080) && (name.wLayout & 0x800))
            name.wLayout = static_cast<WORD>(name.wLayout & ~0x880);
        out.push_back(name);
    }
    // Falls back to set 0, and with neither set the result holds at most the name column.
    const HeaderSet* set = HeaderSets().At(m_nHeaderSet);
    if (!set)
        set = HeaderSets().At(0);
    if (!set)
        return out;
    const std::vector<int> numbers = ParseHeaderSet(set->strValue, nDefs);
    // the big-order list is the big-order page's whole row (code, name, last, change first): the list
    // takes only its columns that show something the list does not show already
    auto shown = [&](WORD b) {
        // The code column, the name column and any number outside the key table count as shown, so
        // they are never added again. Any other big-order column is skipped when a non-code column
        // of the header set shows the same field.
        if (b == COLUMN_CODE || b == COLUMN_NAME || b >= Services().Columns().aKeys.size())
            return true;
        const WORD field = Services().Columns().aKeys[b].wField;
        return std::any_of(numbers.begin(), numbers.end(), [&](int n) {
            return n != COLUMN_CODE && static_cast<std::size_t>(n) < Services().Columns().aKeys.size() &&
                   Services().Columns().aKeys[static_cast<std::size_t>(n)].wField == field;
        });
    };
    for (int n : numbers) {
        if (m_bFlags & (SPECIAL_BIG_ORDERS | SPECIAL_COMPOUND)) {
            if (n == COLUMN_CODE)
                continue;
            // after the fourth column: the big-order columns, then the compound columns
            if (out.size() == 4) {
                if (m_bFlags & SPECIAL_BIG_ORDERS)
                    for (WORD b : Services().Columns().aBigOrder)
                        if (b < nDefs && !shown(b))
                            out.push_back(CatalogueColumn(Services().Columns(), b));
                if ((m_bFlags & SPECIAL_COMPOUND) && rows)
                    AppendCompoundColumns(Services().Columns(), *rows, out);
            }
        }
        if (n == COLUMN_NAME)
            continue; // it leads already
        out.push_back(CatalogueColumn(Services().Columns(), n));
    }
    return out;
}

void CSpecialTable::SetColumns(CBasePageView* pView, int rowsPerPage, const std::vector<ReportRowKey>* rows)
{
    const std::vector<CDrawColumn> cols = BuildColumns(rows);
    m_dwSortKey = m_dwSortKey; // kept: the header marks the sorted column
    CDrawTable::SetColumns(TABLE_HEADER | TABLE_CURSOR | TABLE_HEADER_BAR, static_cast<int>(cols.size()),
                           std::max(rowsPerPage, 1), 1, pView ? pView->GetPageSetting() : nullptr, 0, 0, 2, 97, cols,
                           {}, pView);
    ApplyGridStyle(PageGridStyle());
    m_nScrolled = 0;
    m_nFirstCol = 0;
}

void CSpecialTable::RebuildColumns(CBasePageView* pView, int rowsPerPage, const std::vector<ReportRowKey>* rows)
{
    m_aColumns.clear();
    m_aRowLines.clear();
    // The row keys are copied before SetColumns and put back after it, so the table keeps its rows
    // across the new column list. The row flags and the cell store are then sized to those rows
    // and refilled from the security tables.
    std::vector<RowKey> keep = m_aRows;
    SetColumns(pView, rowsPerPage, rows);
    m_aRows = keep;
    m_aRowFlags.assign(m_aRows.size(), 0);
    ResizeCellStore();
    OnQuoteUpdate(pView, Services().Securities());
}

void CSpecialTable::SetPageRows(int n) { m_nPageRows = std::max(n, 1); }

int CSpecialTable::GetColumnKind(int i) const
{
    // Returns the low byte of the column's key index, or 0 for an index outside the columns.
    return i >= 0 && i < ColumnCount() ? m_aColumns[static_cast<std::size_t>(i)].nKeyIndex & 0xFF : 0;
}

int CSpecialTable::RowsForHeight(int height) const
{
    const int line = m_aRowLines.empty() ? 0 : m_aRowLines[0].nWidth;
    if (line <= 0)
        return 1;
    return std::max((height - m_nHeaderHeight - m_nMarginY) / line, 1);
}

BOOL CSpecialTable::GetCellRect(int column, int row, CRect& rect) const
{
    // Columns 1 to m_nScrolled are scrolled away and get an empty rectangle, while column 0, the
    // name, never hides. The result is TRUE only for rows at or after the first shown row.
    if (column >= 1 && column <= static_cast<int>(m_nScrolled) && column < ColumnCount()) {
        rect.SetRectEmpty();
        return row - m_nFirstRow >= 0;
    }
    if (!CDrawTable::GetCellRect(column, row, rect))
        return FALSE;
    // Later columns move left by the widths of the hidden columns marked COL_SHOWN. With two
    // columns scrolled, 60 and 70 wide, column 3 moves left by 130.
    if (column > static_cast<int>(m_nScrolled) && m_nScrolled > 0) {
        int hidden = 0;
        for (int i = 1; i <= static_cast<int>(m_nScrolled) && i < ColumnCount(); ++i)
            if (m_aColumns[static_cast<std::size_t>(i)].wLayout & COL_SHOWN)
                hidden += m_aColumns[static_cast<std::size_t>(i)].nWidth;
        rect.OffsetRect(-hidden, 0);
    }
    return TRUE;
}

void CSpecialTable::ScrollRight(CBasePageView* pView)
{
    if (ColumnCount() < 2)
        return;
    CRect last;
    if (!GetCellRect(ColumnCount() - 1, m_nFirstRow, last))
        return;
    // the table's position grows with its columns: what shows ends at the room it was given
    if (last.right <= ShownRight() || static_cast<int>(m_nScrolled) + 2 >= ColumnCount())
        return;
    ++m_nScrolled;
    // m_nFirstCol names the first column still shown after the name column, and ScrollLeft sets it
    // back to 0 once nothing is scrolled.
    m_nFirstCol = static_cast<int>(m_nScrolled) + 1;
    RedrawScrolledColumns(pView);
}

void CSpecialTable::ScrollLeft(CBasePageView* pView)
{
    if (m_nScrolled == 0)
        return;
    --m_nScrolled;
    m_nFirstCol = m_nScrolled ? static_cast<int>(m_nScrolled) + 1 : 0;
    RedrawScrolledColumns(pView);
}

void CSpecialTable::RedrawScrolledColumns(CBasePageView* pView)
{
    if (!pView)
        return;
    // from the name column's right edge, less a row's height for the mark a column draws left of
    // its text
    CRect name;
    // If the name cell's right edge is 120 and its height is 20, the redraw starts at 100, but
    // never left of the panel. The right edge takes the wider of the current and the saved
    // rectangle.
    const int left = GetCellRect(0, m_nFirstRow, name) ? name.right - name.Height() : m_position.left;
    m_rcRedraw = CRect(std::max(left, static_cast<int>(m_position.left)), m_position.top,
                       std::max(m_position.right, m_rcSaved.right), m_position.bottom);
    pView->InvalidateObject(this);
}

int CSpecialTable::IsLastRowBlank() const
{
    const int rows = RowCount();
    // Uses column 0 when m_nCurCol is negative. The input row is recognised by a cell holding
    // exactly one space.
    if (rows > 0 && GetCellString(std::max(m_nCurCol, 0), rows - 1) == " ")
        return 1;
    return -rows;
}

BOOL CSpecialTable::MoveCursor(CursorMove move, UINT nRepCnt, CBasePageView* pView)
{
    if (RowCount() == 0 || CellCount() == 0 || !(m_wFlags & TABLE_CURSOR) || m_nCurRow < 0)
        return FALSE;
    const int rows = RowCount();
    // A group is the visible row count. With 10 visible rows, 25 rows in all and the cursor on row
    // 18, GroupOn gives 28, which wraps to 28 % 10 = 8. GroupBack from row 4 keeps row 4 but still
    // redraws and returns TRUE.
    const int per = std::max(m_nVisibleRows, 1);
    const int step = nRepCnt ? static_cast<int>(nRepCnt) : 1;
    int row = m_nCurRow;
    switch (move) {
    case CursorMove::GroupBack:
        if (m_nColumnGroups < 2)
            return FALSE;
        if (row - per >= 0)
            row -= per;
        break;
    case CursorMove::RowsBack:
        row -= step;
        if (row < 0)
            return FALSE;
        break;
    case CursorMove::GroupOn:
        if (m_nColumnGroups < 2)
            return FALSE;
        row += per;
        if (row >= rows)
            row %= per;
        break;
    case CursorMove::RowsOn:
        row += step;
        if (row >= rows)
            return rows < per ? (IsLastRowBlank() > 0) : FALSE;
        break;
    }
    // The old cursor row is shown with FALSE before m_nCurRow changes, and then the new one with
    // TRUE.
    ShowCell(0, m_nCurRow, pView, FALSE);
    m_nCurRow = row;
    ShowCell(0, m_nCurRow, pView, TRUE);
    return TRUE;
}

BOOL CSpecialTable::OnKeyDown(UINT nChar, UINT, UINT, CBasePageView* pView)
{
    // Left and Right: a column group of rows; Up and Down come as the commands of their keys
    if (nChar != VK_LEFT && nChar != VK_RIGHT)
        return FALSE;
    return MoveCursor(nChar == VK_LEFT ? CursorMove::GroupBack : CursorMove::GroupOn, 1, pView);
}

BOOL CSpecialTable::OnPageCommand(PageCommand c, UINT nCount, CBasePageView* pView)
{
    if (c != PageCommand::RowsUp && c != PageCommand::RowsDown)
        return FALSE;
    return MoveCursor(c == PageCommand::RowsUp ? CursorMove::RowsBack : CursorMove::RowsOn, nCount, pView);
}

void CSpecialTable::MoveColumn(int from, int to, CBasePageView* pView)
{
    const int n = ColumnCount();
    if (from < 0 || to < 0 || from >= n || to >= n || from == to)
        return;
    // Moving a to b shifts the columns between them by one. On [A,B,C,D], moving 1 to 3 gives
    // [A,C,D,B], and moving 3 to 1 gives [A,D,B,C].
    auto rotate = [&](auto first, int a, int b) {
        if (a < b)
            std::rotate(first + a, first + a + 1, first + b + 1);
        else
            std::rotate(first + b, first + a, first + a + 1);
    };
    rotate(m_aColumns.begin(), from, to);
    // the cell texts of every row move with their column
    for (int r = 0; r * n < CellCount(); ++r) {
        rotate(m_aCellText.begin() + r * n, from, to);
        rotate(m_aCellTimes.begin() + r * n, from, to);
    }
    if (pView)
        pView->InvalidateObject(this);
}

void CSpecialTable::OnCommData(LPARAM lParam, CBasePageView* pView)
{
    const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
    auto* page = dynamic_cast<CReportPageView*>(pView);
    if (!ev || !page || ev->State() != 4 || ev->strPacket.size() < 2)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(ev->strPacket.data());
    // The low four bits of the type word are masked off, so 0x0312 passes. The low byte of that
    // word goes on to OnInsertAnswer.
    if ((ReadLe<WORD>(p) & 0xFFF0) != 0x0310)
        return;
    int position = 0, row = 0;
    if (!ParseInsertEcho(p, ev->strPacket.size(), position, row)) {
        WriteLog("insertion answer shorter than its header, dropped");
        return;
    }
    // the echoed row must be one the table shows
    if (row < 0 || row > std::max(RowCount(), 0)) {
        char line[80];
        std::snprintf(line, sizeof line, "insertion answer names row %d outside the table, dropped", row);
        WriteLog(line);
        return;
    }
    page->OnInsertAnswer(static_cast<BYTE>(ReadLe<WORD>(p) & 0xFF), position, row);
}
