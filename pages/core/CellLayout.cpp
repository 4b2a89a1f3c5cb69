/*
 * Holds a grid of column and row specs and the cells that cover it. It sizes the specs against the
 * rect from fnDrawRect and answers cell rects, split-line bands and hit tests by summing sizes
 * from the origin. SetLayout checks and copies a whole grid. RecalcCellRects turns percent and
 * fraction specs into sizes and gives the rest spec what remains. MoveSplitLine shifts space
 * between two neighbouring specs. The chart layout is two columns: a rest column of stacked areas,
 * and a right column spanning every row. After each size change, fnRecalcLayout may reject the
 * sizes; the changed specs then return to their old sizes, and m_aCellRects is always emptied.
 */
#include "pages/core/CellLayout.h"

#include <algorithm>

// Only the first or the last spec may carry LAYOUT_REST, and not both; a single spec passes
// whatever its flags. For example, three specs with the rest flag on index 1 fail.
bool CCellLayout::RestOk(int count, const LayoutSpec* specs)
{
    if (count <= 1)
        return true;
    if ((specs[0].dwFlags & LAYOUT_REST) && (specs[count - 1].dwFlags & LAYOUT_REST))
        return false;
    for (int i = 1; i < count - 1; ++i)
        if (specs[i].dwFlags & LAYOUT_REST)
            return false;
    return true;
}

BOOL CCellLayout::SetLayout(int columns, int rows, const LayoutSpec* colSpecs, const LayoutSpec* rowSpecs,
                            const LayoutCell* cells)
{
    if (columns < 0 || rows < 0)
        return FALSE;
    // An empty grid is a valid layout: the old one is dropped and the call succeeds without
    // reading any array.
    if (columns == 0 || rows == 0) {
        ClearLayout();
        return TRUE;
    }
    if (!colSpecs || !rowSpecs || !cells)
        return FALSE;
    if (!RestOk(columns, colSpecs) || !RestOk(rows, rowSpecs))
        return FALSE;
    // The area is kept in 64 bits so a large column count times row count cannot overflow.
    const long long area = static_cast<long long>(columns) * rows;
    long long sum = 0;
    int count = -1;
    // Cells are read in order until their span areas add up to exactly the grid's area, and only
    // those cells are kept. In a 2x2 grid, two cells spanning 1x2 stop the loop at sum 4 with
    // count 2. A sum that jumps past the area never matches, so all area entries are read and the
    // layout is refused.
    for (long long i = 0; i < area; ++i) {
        const LayoutCell& c = cells[i];
        if (c.nCol < 0 || c.nCol >= columns || c.nRow < 0 || c.nRow >= rows || c.nColSpan < 1 || c.nColSpan > columns ||
            c.nRowSpan < 1 || c.nRowSpan > rows)
            return FALSE;
        sum += static_cast<long long>(c.nColSpan) * c.nRowSpan;
        if (sum == area) {
            count = static_cast<int>(i) + 1;
            break;
        }
    }
    if (count < 0)
        return FALSE;
    // The old layout is replaced only after every check has passed; a refused call leaves it
    // untouched.
    ClearLayout();
    m_nColumns = columns;
    m_nRows = rows;
    m_nCells = count;
    m_aCols.assign(colSpecs, colSpecs + columns);
    m_aRows.assign(rowSpecs, rowSpecs + rows);
    m_aCells.assign(cells, cells + count);
    RecalcCellRects();
    return TRUE;
}

void CCellLayout::ClearLayout()
{
    m_aCols.clear();
    m_aRows.clear();
    m_aCells.clear();
    m_nColumns = m_nRows = m_nCells = 0;
    m_aCellRects.clear();
}

void CCellLayout::RecalcCellRects()
{
    // Without specs or with an empty draw rect, the previous sizes stay as they are.
    if (m_aCols.empty() || m_aRows.empty())
        return;
    const CRect draw = fnDrawRect ? fnDrawRect() : CRect();
    if (draw.IsRectEmpty())
        return;
    // one pass per axis; the rest spec takes what the others leave, at least its minimum
    auto size = [](std::vector<LayoutSpec>& specs, long extent, long span, bool bRows, int& restIdx, int& restPrev) {
        long sum = 0;
        restIdx = -1;
        for (std::size_t i = 0; i < specs.size(); ++i) {
            LayoutSpec& s = specs[i];
            if (bRows && s.fFraction != 0.0f) {
                const int v = static_cast<int>(extent * s.fFraction);
                if (v >= s.nMin)
                    s.nSize = v;
            } else if (s.dwFlags & LAYOUT_PERCENT) {
                // With right edge 800, LAYOUT_PERCENT|25 gives 200. A value above 100 becomes 0,
                // which is used only when nMin is 0 or less.
                DWORD pct = s.dwFlags & 0xFF;
                if (pct > 100)
                    pct = 0;
                const int v = static_cast<int>(extent * static_cast<long>(pct) / 100);
                if (v >= s.nMin)
                    s.nSize = v;
            }
            if (s.dwFlags & LAYOUT_REST)
                restIdx = static_cast<int>(i);
            else
                sum += s.nSize;
        }
        // The rest spec's old size is kept so that a rejected relayout can put it back.
        restPrev = 0;
        if (restIdx >= 0) {
            LayoutSpec& r = specs[static_cast<std::size_t>(restIdx)];
            restPrev = r.nSize;
            // With a width of 800 and other columns of 200 and 150, the rest column gets 450. If
            // the others already fill more than the span, the rest column gets its nMin.
            r.nSize = std::max<long>(span - sum, r.nMin);
        }
    };
    int restCol = -1, restColPrev = 0, restRow = -1, restRowPrev = 0;
    size(m_aCols, draw.right, draw.Width(), false, restCol, restColPrev);
    size(m_aRows, draw.bottom, draw.Height(), true, restRow, restRowPrev);
    // When the page rejects the sizes, only the rest specs are restored; the percent and fraction
    // sizes computed above stay.
    if (fnRecalcLayout && !fnRecalcLayout()) {
        if (restCol >= 0)
            m_aCols[static_cast<std::size_t>(restCol)].nSize = restColPrev;
        if (restRow >= 0)
            m_aRows[static_cast<std::size_t>(restRow)].nSize = restRowPrev;
    }
    m_aCellRects.clear();
}

// Returns the first stored cell whose span covers the position, or null when none does.
const LayoutCell* CCellLayout::FindLayoutCell(int col, int row) const
{
    for (const LayoutCell& c : m_aCells)
        if (c.nCol <= col && col < c.nCol + c.nColSpan && c.nRow <= row && row < c.nRow + c.nRowSpan)
            return &c;
    return nullptr;
}

CPoint CCellLayout::GetLayoutLinePos(int c, int r) const
{
    CPoint p(0, 0);
    for (int i = 0; i < c && i < m_nColumns; ++i)
        p.x += m_aCols[static_cast<std::size_t>(i)].nSize;
    for (int i = 0; i < r && i < m_nRows; ++i)
        p.y += m_aRows[static_cast<std::size_t>(i)].nSize;
    return p;
}

CRect CCellLayout::GetLayoutCellRect(int col, int row) const
{
    const LayoutCell* c = FindLayoutCell(col, row);
    if (!c)
        return CRect(0, 0, 0, 0);
    const CPoint tl = GetLayoutLinePos(c->nCol, c->nRow);
    const CPoint br = GetLayoutLinePos(c->nCol + c->nColSpan, c->nRow + c->nRowSpan);
    return CRect(tl.x, tl.y, br.x, br.y);
}

CRect CCellLayout::GetSplitLineRect(int code) const
{
    const bool bRow = code >= SPLIT_ROW_BASE;
    const int n = bRow ? code - SPLIT_ROW_BASE : code;
    const int lines = bRow ? m_nRows : m_nColumns;
    const int across = bRow ? m_nColumns : m_nRows;
    if (n < 1 || n >= lines)
        return CRect(0, 0, 0, 0);
    // the first unbroken run of rows (columns) whose covering cell starts at the line
    int first = -1, last = -1;
    for (int j = 0; j < across; ++j) {
        const LayoutCell* c = bRow ? FindLayoutCell(j, n) : FindLayoutCell(n, j);
        const bool starts = c && (bRow ? c->nRow == n : c->nCol == n);
        if (starts) {
            if (first < 0)
                first = j;
            last = j;
        } else if (first >= 0) {
            break;
        }
    }
    if (first < 0)
        return CRect(0, 0, 0, 0);
    // The band reaches 2 units to each side of the line, so it is 4 units across.
    if (bRow) {
        const int y = GetLayoutLinePos(0, n).y;
        return CRect(GetLayoutLinePos(first, 0).x, y - 2, GetLayoutLinePos(last + 1, 0).x, y + 2);
    }
    const int x = GetLayoutLinePos(n, 0).x;
    return CRect(x - 2, GetLayoutLinePos(0, first).y, x + 2, GetLayoutLinePos(0, last + 1).y);
}

// Column lines are tried before row lines, and the hit band is kept in m_rcSplit. A miss returns
// 0, which is never a valid code because lines start at 1.
int CCellLayout::HitTestSplitLine(CPoint point)
{
    if (m_aCols.empty() || m_aRows.empty())
        return 0;
    for (int n = 1; n < m_nColumns; ++n) {
        const CRect r = GetSplitLineRect(n);
        if (r.PtInRect(point)) {
            m_rcSplit = r;
            return n;
        }
    }
    for (int n = 1; n < m_nRows; ++n) {
        const CRect r = GetSplitLineRect(SPLIT_ROW_BASE + n);
        if (r.PtInRect(point)) {
            m_rcSplit = r;
            return SPLIT_ROW_BASE + n;
        }
    }
    return 0;
}

// Only lines whose following spec carries LAYOUT_LINE are repainted, the same lines
// LayoutFrameRects draws.
void CCellLayout::InvalidateLines()
{
    if (!fnInvalidate)
        return;
    for (int n = 1; n < m_nColumns; ++n)
        if (m_aCols[static_cast<std::size_t>(n)].dwFlags & LAYOUT_LINE)
            fnInvalidate(GetSplitLineRect(n));
    for (int n = 1; n < m_nRows; ++n)
        if (m_aRows[static_cast<std::size_t>(n)].dwFlags & LAYOUT_LINE)
            fnInvalidate(GetSplitLineRect(SPLIT_ROW_BASE + n));
}

// A positive delta grows spec n-1 and shrinks spec n. When a size would drop below its minimum,
// delta is cut to fit, and the cut for the growing side wins if both apply. With prev 100 (min
// 20), next 60 (min 20) and delta 50, the correction is 40, giving 140 and 20.
void CCellLayout::MoveSplitLine(int code, int delta)
{
    const bool bRow = code >= SPLIT_ROW_BASE;
    const int n = bRow ? code - SPLIT_ROW_BASE : code;
    std::vector<LayoutSpec>& specs = bRow ? m_aRows : m_aCols;
    if (n < 1 || n >= static_cast<int>(specs.size()))
        return;
    LayoutSpec& prev = specs[static_cast<std::size_t>(n - 1)];
    LayoutSpec& next = specs[static_cast<std::size_t>(n)];
    int correction = 0;
    if (next.nSize - delta < next.nMin)
        correction = next.nSize - next.nMin;
    if (prev.nSize + delta < prev.nMin)
        correction = prev.nMin - prev.nSize;
    if (correction != 0)
        delta = correction;
    const int newPrev = prev.nSize + delta, newNext = next.nSize - delta;
    // If the specs already sit below their minimums, the corrected delta can still break them, and
    // then nothing moves.
    if (newPrev < prev.nMin || newNext < next.nMin)
        return;
    // Repainting both before and after the change clears the lines at their old places and draws
    // them at their new ones.
    InvalidateLines();
    const int oldPrev = prev.nSize, oldNext = next.nSize;
    prev.nSize = newPrev;
    next.nSize = newNext;
    if (fnRecalcLayout && !fnRecalcLayout()) {
        prev.nSize = oldPrev;
        next.nSize = oldNext;
    }
    m_aCellRects.clear();
    InvalidateLines();
}

// Intersects each dotted line's band with clip and keeps only the non-empty parts.
std::vector<CRect> CCellLayout::LayoutFrameRects(const CRect& clip) const
{
    std::vector<CRect> out;
    auto add = [&](int code) {
        CRect r;
        const CRect line = GetSplitLineRect(code);
        if (r.IntersectRect(&line, &clip))
            out.push_back(r);
    };
    for (int n = 1; n < m_nColumns; ++n)
        if (m_aCols[static_cast<std::size_t>(n)].dwFlags & LAYOUT_LINE)
            add(n);
    for (int n = 1; n < m_nRows; ++n)
        if (m_aRows[static_cast<std::size_t>(n)].dwFlags & LAYOUT_LINE)
            add(SPLIT_ROW_BASE + n);
    return out;
}

// Builds rows plus one cells. Cell 0 is the top chart, cell 1 is the right column spanning every
// row, and cells 2 onward are the lower areas. The width argument is not read. Rows must be 1..12,
// but the old layout is cleared before that check.
BOOL CCellLayout::SetChartLayout(int rows, int /*width*/, BOOL bRightColumn)
{
    ClearLayout();
    if (rows < 1 || rows > 12)
        return FALSE;
    m_nColumns = 2;
    m_nRows = rows;
    m_nCells = rows + 1;
    m_aCols.assign(2, LayoutSpec{0, 0, 0, 0.0f});
    m_aRows.assign(static_cast<std::size_t>(rows), LayoutSpec{0, 0, 0, 0.0f});
    m_aCells.assign(static_cast<std::size_t>(m_nCells), LayoutCell{0, 1, 0, 0, 1, 1});
    m_aCols[0].dwFlags = LAYOUT_REST;
    FitLayoutToWidth(m_aCols[1], bRightColumn);
    SetupChartRows(TRUE);
    RecalcCellRects();
    // The panel hears hidden from the state word when there is one, otherwise from a right-column
    // width of 0.
    if (fnRightColumn)
        fnRightColumn(fnGetRightState ? fnGetRightState() == RIGHT_COLUMN_HIDDEN : m_aCols[1].nSize == 0);
    return TRUE;
}

// Needs two columns and at least two cells. Row 0 is the rest row for the main chart. Each lower
// row takes pct of the rect's bottom: with 3 rows, 100/4.65 is 21.5, truncated to 21, so each
// lower area gets 21 % and the main chart the rest. Bit value 2 marks every cell as a chart area.
BOOL CCellLayout::SetupChartRows(BOOL bSavedSizes)
{
    if (m_nCells < 2 || m_nRows < 1 || m_nColumns != 2)
        return FALSE;
    m_aCols[0].dwFlags = LAYOUT_REST;
    m_aRows[0].dwFlags = LAYOUT_REST;
    m_aCells[0] = LayoutCell{m_aCells[0].dwId, m_aCells[0].dwFlags | 2, 0, 0, 1, 1};
    m_aCells[1] = LayoutCell{m_aCells[1].dwId, m_aCells[1].dwFlags | 2, 1, 0, 1, m_nRows};
    const DWORD pct = static_cast<DWORD>(100.0 / ((m_nRows - 1) + 2.65));
    for (int i = 1; i < m_nRows; ++i) {
        LayoutCell& c = m_aCells[static_cast<std::size_t>(i + 1)];
        c = LayoutCell{c.dwId, c.dwFlags | 2, 0, i, 1, 1};
        LayoutSpec& r = m_aRows[static_cast<std::size_t>(i)];
        r.dwFlags = LAYOUT_PERCENT | pct;
        int saved = 0;
        // The saved size of area i sits at index i. It is only the starting size, which the next
        // RecalcCellRects replaces with the percent size when that is at least nMin.
        if (bSavedSizes && pSavedSizes && i < static_cast<int>(pSavedSizes->size()))
            saved = (*pSavedSizes)[static_cast<std::size_t>(i)];
        r.nSize = saved;
    }
    return TRUE;
}

// Added rows and cells start blank. SetupChartRows(FALSE) then rebuilds every row and cell, so
// saved sizes are ignored and the lower rows start at 0 until the recalculation.
BOOL CCellLayout::ChangeChartRows(int delta)
{
    const int rows = m_nRows + delta;
    if (rows < 1 || rows > 12 || m_nColumns != 2)
        return FALSE;
    m_aRows.resize(static_cast<std::size_t>(rows), LayoutSpec{0, 0, 0, 0.0f});
    m_aCells.resize(static_cast<std::size_t>(rows + 1), LayoutCell{0, 1, 0, 0, 1, 1});
    m_nRows = rows;
    m_nCells = rows + 1;
    if (!SetupChartRows(FALSE))
        return FALSE;
    RecalcCellRects();
    return TRUE;
}

// The right column is shown when bRightColumn is set, the display setting is on or absent, and the
// state word is shown, or undecided with a draw width of at least 600. A shown column takes
// m_nSavedRightWidth. A hidden one first saves its current width if positive. The decided state is
// written back, so undecided does not last.
void CCellLayout::FitLayoutToWidth(LayoutSpec& spec, BOOL bRightColumn)
{
    WORD state = fnGetRightState ? fnGetRightState() : RIGHT_COLUMN_UNDECIDED;
    const CRect draw = fnDrawRect ? fnDrawRect() : CRect();
    if (bRightColumn && (!fnRightQuoteOn || fnRightQuoteOn()) &&
        (state == RIGHT_COLUMN_SHOWN || (state == RIGHT_COLUMN_UNDECIDED && draw.Width() >= 600))) {
        spec.nSize = m_nSavedRightWidth;
        state = RIGHT_COLUMN_SHOWN;
    } else {
        if (spec.nSize > 0)
            m_nSavedRightWidth = spec.nSize;
        spec.nSize = 0;
        state = RIGHT_COLUMN_HIDDEN;
    }
    if (fnSetRightState)
        fnSetRightState(state);
}

BOOL CCellLayout::ToggleRightColumn()
{
    if (m_nColumns != 2)
        return FALSE;
    const int w = m_aCols[1].nSize;
    WORD state;
    if (w > 0) {
        m_nSavedRightWidth = w;
        MoveSplitLine(1, w);
        state = RIGHT_COLUMN_HIDDEN;
    } else {
        MoveSplitLine(1, -m_nSavedRightWidth);
        state = RIGHT_COLUMN_SHOWN;
    }
    if (fnSetRightState)
        fnSetRightState(state);
    if (fnRightColumn)
        fnRightColumn(state == RIGHT_COLUMN_HIDDEN);
    return TRUE;
}
