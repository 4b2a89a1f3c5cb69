/*
 * Lays out, fills, paints and handles input for a grid of quote fields on a page. CDrawColumn
 * records describe both columns (width, field key, alignment, grid line) and row lines (height,
 * label), and cell texts sit in one flat store indexed row × column count + column, next to a
 * change time per cell. SetColumns measures headers and row heights, then MoveTo, SetPosition and
 * RecalcLayout fit them to the rect, and SetRows loads 10-byte security keys and fills names.
 * OnQuoteUpdate compares per-row stamps, rewrites only cells whose text differs and gives the view
 * the joined rects of changed cells, or lays the table out again when a column must widen. Draw
 * walks only rows meeting the clip through a ClipTest, and DrawCell and ExpireHighlights end
 * highlights older than the display's highlight seconds.
 */
#include "pages/DrawTable.h"
#include "platform/core/Clock.h"

#include "pages/TradeBarWindow.h"

#include "market/MarketData.h"
#include "market/StockTables.h"
#include "pages/PageStyle.h"
#include "pages/BasePageView.h"
#include "pages/SysControl.h"
#include "pages/core/ProgramPaths.h"
#include "pages/core/Formatters.h"
#include "pages/core/PageInfo.h"
#include "platform/ui/DC.h"
#include "platform/ui/Gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

IMPLEMENT_DYNCREATE(CDrawTable, CDrawObj)

namespace {

// Colour numbers handed to Services().Color; the up, equal and down numbers are what a cell's
// leading '+', other or '-' mark selects when its column colour is 0xFFFFFFFF.
constexpr DWORD COLOR_UP = 16;
constexpr DWORD COLOR_EQUAL = 17;
constexpr DWORD COLOR_DOWN = 18;
constexpr DWORD COLOR_HIGHLIGHT_TEXT = 40;
constexpr DWORD COLOR_HIGHLIGHT_BACK = 42;
constexpr DWORD COLOR_ALT_ROW = 82;
constexpr DWORD COLOR_PLAIN = 86;
constexpr DWORD COLOR_REPORT_BACK = 87;
constexpr DWORD COLOR_GRID_LINE = 97;
constexpr DWORD COLOR_CURRENT_ROW = 129;
// The field key that marks the name column: NameColumn looks for it, OnQuoteUpdate leaves that
// column to FillNameCell, and StoreCellText measures its texts through the kept-extent cache.
constexpr int NAME_KEY_INDEX = 40;

// Copies at most 30 bytes and always terminates; a null source gives an empty name.
void CopyName(char (&dst)[31], const char* src) { std::snprintf(dst, sizeof dst, "%s", src ? src : ""); }

// Any mark other than '+' or '-', such as a space or a digit, takes the equal colour.
DWORD ColorOfMark(char mark) { return mark == '+' ? COLOR_UP : (mark == '-' ? COLOR_DOWN : COLOR_EQUAL); }

// the DC's RectVisible for the many rectangles of a table: the clip's pieces taken once
class ClipTest {
public:
    // m_all is declared before m_nMode, so it exists when ClipPieces fills it here. A negative
    // mode sends every test to the DC's RectVisible, zero makes every non-empty rect visible, and
    // a positive one tests against the pieces.
    explicit ClipTest(CDC* pDC) : m_pDC(pDC), m_nMode(pDC->ClipPieces(m_all))
    {
        // a region's pieces come in bands from the top: a rect is looked for among the bands
        // across it only
        m_bBanded = std::is_sorted(m_all.begin(), m_all.end(),
                                   [](const CRect& a, const CRect& b) {
                                       // Both orders must hold: by top then bottom, so a scan can
                                       // stop at the first piece starting below a rect, and by
                                       // bottom, so Across can binary-search; otherwise m_bBanded
                                       // stays false and every test scans all pieces.
                                       return a.top < b.top || (a.top == b.top && a.bottom < b.bottom);
                                   }) &&
                    std::is_sorted(m_all.begin(), m_all.end(),
                                   [](const CRect& a, const CRect& b) { return a.bottom < b.bottom; });
    }
    // Tests against every piece of the clip; used for rects with no row band set, such as frame
    // lines and headers.
    bool Visible(const CRect& rect) const { return Test(rect, m_all); }
    // the pieces across rows top..bottom, for testing rectangles within them
    void Rows(int top, int bottom)
    {
        // Keeps only the pieces overlapping the band top..bottom, so the many cells of one row are
        // each tested against a handful of rects.
        m_nTop = top, m_nBottom = bottom;
        m_row.clear();
        // With banded pieces the scan starts at Across and stops at the first piece starting at or
        // below bottom.
        for (auto it = Across(m_all, top); it != m_all.end() && (!m_bBanded || it->top < bottom); ++it)
            if (it->top < bottom && it->bottom > top)
                m_row.push_back(*it);
    }
    bool VisibleInRows(const CRect& rect) const
    {
        // A rect reaching outside the band set by Rows may meet pieces m_row dropped, so it is
        // tested against the whole clip.
        return rect.top >= m_nTop && rect.bottom <= m_nBottom ? Test(rect, m_row) : Visible(rect);
    }

private:
    // Overlap is strict: a rect only touching a piece's edge is not visible, e.g. piece
    // (0,0,100,20) and rect (100,5,120,10) give max(left) 100, not below min(right) 100.
    bool Test(const CRect& rect, const std::vector<CRect>& pieces) const
    {
        if (m_nMode < 0)
            return m_pDC->RectVisible(&rect) != FALSE;
        // An inverted rect is tested by the area it covers; an empty one is never visible.
        CRect r(rect);
        r.NormalizeRect();
        if (r.IsRectEmpty())
            return false;
        if (m_nMode == 0)
            return true;
        for (auto it = Across(pieces, r.top); it != pieces.end() && (!m_bBanded || it->top < r.bottom); ++it)
            if (std::max(it->left, r.left) < std::min(it->right, r.right) &&
                std::max(it->top, r.top) < std::min(it->bottom, r.bottom))
                return true;
        return false;
    }
    // the first piece that can reach below y
    std::vector<CRect>::const_iterator Across(const std::vector<CRect>& pieces, int y) const
    {
        if (!m_bBanded)
            return pieces.begin();
        // The first piece whose bottom is greater than y: with bottoms 10, 20 and 30 and y 20 it
        // is the piece ending at 30, since one ending at 20 lies wholly above y.
        return std::upper_bound(pieces.begin(), pieces.end(), y, [](int v, const CRect& p) { return v < p.bottom; });
    }
    CDC* m_pDC;
    std::vector<CRect> m_all, m_row;
    int m_nMode;
    bool m_bBanded = false;
    // The band last passed to Rows; zero until then.
    int m_nTop = 0, m_nBottom = 0;
};

// Whether a one-pixel solid line along an axis sets the pixels a fill of the logical pixels it
// crosses sets: with no mapping and a copying raster operation, at a ratio of 1 or a whole ratio on
// an image, such a line covers whole logical pixels. A table draws dozens of grid lines per paint,
// each far cheaper filled than stroked.
bool FillsAsLines(const CDC* pDC)
{
    return pDC->GetMapMode() == MM_TEXT && !pDC->IsPrinting() && pDC->GetROP2() == R2_COPYPEN &&
           (!pDC->ThinPenOnHalves() || pDC->OutlinesIntoRows());
}

void Line(CDC* pDC, const ClipTest& clip, DWORD style, int width, COLORREF color, int x1, int y1, int x2, int y2)
{
    // ApplyGridStyle gives switched-off grid lines style 5, and such a line draws nothing.
    if (style == 5)
        return;
    // lines outside the part being painted cost a pen each for nothing
    const int w = std::max(width, 1) + 1;
    const CRect span(std::min(x1, x2) - w, std::min(y1, y2) - w, std::max(x1, x2) + w, std::max(y1, y2) + w);
    if (!clip.Visible(span))
        return;
    // Only lines running right or down qualify, because the fill starts at the first point;
    // diagonal, reversed or wider lines are stroked with a pen.
    if (style == PS_SOLID && width <= 1 && ((x1 == x2 && y1 < y2) || (y1 == y2 && x1 < x2)) && FillsAsLines(pDC)) {
        // the grid line covers the pixels from its first point up to its last, left out
        const COLORREF bk = pDC->SetBkColor(0);
        // As with LineTo, the last point is left out: (5,3)-(25,3) fills 20 pixels at x 5..24 on
        // row 3.
        pDC->FillSolidRect(x1, y1, x1 == x2 ? 1 : x2 - x1, y1 == y2 ? 1 : y2 - y1, color);
        pDC->SetBkColor(bk);
        return;
    }
    // Widths below 1 are drawn as 1.
    CPen pen(static_cast<int>(style), width < 1 ? 1 : width, color);
    CPen* old = pDC->SelectObject(&pen);
    pDC->MoveTo(x1, y1);
    pDC->LineTo(x2, y2);
    // The previous pen is selected back before the local CPen is destroyed at the end of scope.
    pDC->SelectObject(old);
}

// a filled triangle of size h around (x, y), pointing up or down
void Triangle(CDC* pDC, int x, int y, int h, bool bUp, COLORREF c)
{
    const int d = bUp ? 1 : -1;
    // For bUp with h 6 at (x,y) the apex is (x, y-6) and the base runs from (x-6, y+1) to (x+6,
    // y+1); pointing down mirrors the y offsets.
    POINT pts[3] = {{x, y - d * h}, {x + h, y + d * (h / 2 - 2)}, {x - h, y + d * (h / 2 - 2)}};
    pDC->SolidPolygon(pts, 3, c);
}

void Arrow(CDC* pDC, int x, int cy, bool bUp, COLORREF c)
{
    // a 3-unit shaft under (or over) a head of size 4
    const int dir = bUp ? -1 : 1;
    // Up: shaft over y cy..cy+2, head base at cy with its apex at cy-4. Down: shaft over
    // cy-3..cy-1, head base at cy-3 with its apex at cy+1.
    pDC->FillSolidRect(x - 1, bUp ? cy : cy - 3, 2, 3, c);
    POINT pts[3] = {{x - 4, cy + (bUp ? 0 : -3)}, {x + 4, cy + (bUp ? 0 : -3)}, {x, cy + (bUp ? 0 : -3) + 4 * dir}};
    pDC->SolidPolygon(pts, 3, c);
}

// Hooks set through SetFormulaColumnSource and SetCompoundRefsSource; while null, formula columns
// are not filled and ComponentsChanged reports nothing.
FormulaColumnFn s_fnFormulaColumn = nullptr;
CompoundRefsFn s_fnCompoundRefs = nullptr;

// Names come back on every refill of a list and on every page that shows them: their extents are
// kept per font description and text, which spares the platform's layout of the whole glyph run
// each time (windows live on the GUI thread, as this does).
CSize KeptNameExtent(CDC* dc, const CFont* font, const std::string& text)
{
    // One map for the process, shared by every table and page.
    static std::unordered_map<std::string, CSize> s_kept;
    LOGFONT lf{};
    // The first key byte tells a readable font (1) from a null or unreadable one (0, with lf left
    // zeroed); the LOGFONT's raw bytes follow, then the text, so one text in two fonts is kept
    // twice.
    const char created = font && font->GetLogFont(&lf) ? 1 : 0;
    std::string key(1, created);
    key.append(reinterpret_cast<const char*>(&lf), sizeof lf);
    key += text;
    const auto it = s_kept.find(key);
    if (it != s_kept.end())
        return it->second;
    // a bounded memory: the names of a few markets
    if (s_kept.size() >= 16384)
        s_kept.clear();
    // On a miss the map has been emptied whole if it reached its bound. The extent comes from the
    // font selected in dc; Measure passes MeasureFont(), which MeasureDC selected, so key and
    // measurement agree.
    const CSize ext = dc->GetTextExtent(text.c_str(), static_cast<int>(text.size()));
    s_kept.emplace(std::move(key), ext);
    return ext;
}

// by value: the column records are packed, and a reference into them may be misaligned
int MaxOf(int a, int b) { return a > b ? a : b; }

} // namespace

// Each hook is shared by every table; null switches its feature off.
void SetFormulaColumnSource(FormulaColumnFn fn) { s_fnFormulaColumn = fn; }
void SetCompoundRefsSource(CompoundRefsFn fn) { s_fnCompoundRefs = fn; }

// Resets every field first, so what the caller does not pass (wanted width, line style, kind, list
// flags) does not carry over from the record's earlier use.
void CDrawColumn::Init(int width, const char* name, WORD layout, WORD extra, DWORD color, DWORD headerColor)
{
    *this = CDrawColumn{};
    nWidth = width;
    CopyName(szName, name);
    wLayout = layout;
    wExtra = extra;
    dwColor = color;
    dwHeaderColor = headerColor;
    // -1 marks a column with no field, which OnQuoteUpdate skips.
    nKeyIndex = -1;
}

void CDrawColumn::InitEx(int keyIndex, DWORD headerColor, int width, const char* name, WORD layout, WORD extra,
                         DWORD color)
{
    // Init sets nKeyIndex to -1, so the key can only be set after it.
    Init(width, name, layout, extra, color, headerColor);
    nKeyIndex = keyIndex;
}

CDrawTable::CDrawTable() = default;
CDrawTable::CDrawTable(const CRect& rect) : CDrawObj(rect) {}
CDrawTable::~CDrawTable() = default;

// ---- geometry ----

void CDrawTable::GetContentRect(CRect& rect) const
{
    rect = m_position;
    // The high byte of m_wFlags picks the margins: 0x01 left, 0x02 right, 0x04 top, 0x08 bottom,
    // 0x40 header room and 0x80 row-label room.
    const int hb = m_wFlags >> 8;
    if (hb & 0x01)
        rect.left += m_nMarginX;
    if (hb & 0x04)
        rect.top += m_nMarginY;
    if (hb & 0x02)
        rect.right -= m_nMarginX;
    if (hb & 0x08)
        rect.bottom -= m_nMarginY;
    if (hb & 0x40)
        rect.top += m_nMarginY + m_nHeaderHeight;
    const int groups = std::max(m_nColumnGroups, 1);
    // The content rect is the first column group only: width 600, two groups and margin 4, with no
    // side margins, end it at left + 296. Label room is taken after the split, so it comes out of
    // that group's width.
    rect.right = rect.left + rect.Width() / groups - m_nMarginX;
    if (hb & 0x80)
        rect.left += m_nRowNumberWidth + m_nMarginX;
}

// Before any SetPosition m_rcSaved is empty and the position's own right stands in; a right margin
// is then taken off.
int CDrawTable::ShownRight() const
{
    // the room it was given: its position may have grown past it with its columns
    int right = m_rcSaved.IsRectEmpty() ? m_position.right : m_rcSaved.right;
    if ((m_wFlags >> 8) & 0x02)
        right -= m_nMarginX;
    return right;
}

BOOL CDrawTable::GetCellRect(int column, int row, CRect& rect) const
{
    // Rows are absolute; only the groups × visible rows from m_nFirstRow have a rect.
    const int vr = row - m_nFirstRow;
    const int groups = std::max(m_nColumnGroups, 1);
    const int visible = std::max(m_nVisibleRows, 1);
    if (column < 0 || column >= ColumnCount() || vr < 0 || vr >= groups * visible || m_aRowLines.empty()) {
        rect.SetRectEmpty();
        return FALSE;
    }
    CRect c;
    GetContentRect(c);
    // A group's full width, with the margin and label room GetContentRect took off added back.
    const int groupWidth =
        c.Width() + m_nMarginX + ((m_wFlags & TABLE_ROW_LABELS) ? m_nRowNumberWidth + m_nMarginX : 0);
    const int group = vr / visible, line = vr % visible;
    int left = c.left + group * groupWidth;
    // Hidden columns take no x; every shown column before this one does.
    for (int i = 0; i < column; ++i)
        if (m_aColumns[static_cast<std::size_t>(i)].wLayout & COL_SHOWN)
            left += m_aColumns[static_cast<std::size_t>(i)].nWidth;
    int top = c.top, height;
    if (m_aRowLines.size() > 1) {
        for (int i = 0; i < line && i < static_cast<int>(m_aRowLines.size()); ++i)
            top += m_aRowLines[static_cast<std::size_t>(i)].nWidth;
        height = line < static_cast<int>(m_aRowLines.size()) ? m_aRowLines[static_cast<std::size_t>(line)].nWidth : 0;
    } else {
        height = m_aRowLines[0].nWidth;
        top += line * height;
    }
    rect = CRect(left, top, left + m_aColumns[static_cast<std::size_t>(column)].nWidth, top + height);
    return TRUE;
}

BOOL CDrawTable::RecalcLayout(CSize& size)
{
    // size comes in as the content room and goes out as the room the rows and columns need; with
    // no row lines it is left as given.
    if (m_aRowLines.empty())
        return TRUE;
    int& cx = size.cx;
    int& cy = size.cy;
    if (m_aRowLines.size() == 1) {
        CDrawColumn& line = m_aRowLines[0];
        if ((m_wFlags & TABLE_ROW_LINES) && (line.wLayout & COL_PERCENT)) {
            // In percent mode the height is shared evenly across the visible rows, never below the
            // wanted height.
            line.nWidth = MaxOf(cy / std::max(m_nVisibleRows, 1), line.nWanted);
        } else if (line.nWidth > 0) {
            // Otherwise more rows are shown when they fit; ResizeCellStore then empties every cell
            // text.
            const int rows = std::max(cy / line.nWidth, 1);
            if (rows > m_nVisibleRows) {
                m_nVisibleRows = rows;
                ResizeCellStore();
            }
        }
        // The height returned is at least what the visible rows take.
        cy = std::max(cy, line.nWidth * m_nVisibleRows);
    } else {
        int sum = 0;
        int rest = -1;
        for (std::size_t i = 0; i < m_aRowLines.size(); ++i) {
            CDrawColumn& l = m_aRowLines[i];
            // A share line takes an even part of the height when that beats its wanted height.
            if ((l.wLayout & COL_SHARE) && cy / std::max(m_nVisibleRows, 1) > l.nWanted)
                l.nWidth = cy / std::max(m_nVisibleRows, 1);
            // Only the last rest line counts; it is left out of the sum and takes what is left.
            if (l.wLayout & COL_REST)
                rest = static_cast<int>(i);
            else
                sum += l.nWidth;
        }
        if (rest >= 0) {
            CDrawColumn& l = m_aRowLines[static_cast<std::size_t>(rest)];
            l.nWidth = MaxOf(cy - sum, l.nWanted);
            sum += l.nWidth;
        }
        cy = sum;
    }
    // the share that columns taking part in the extra room get
    const int n = ColumnCount();
    int share = 0;
    // Extra width is shared only when the last column grows; columns before the first growing one
    // count their wanted width even when hidden, the others only when shown.
    if (n > 1 && (m_aColumns.back().wLayout & COL_GROW)) {
        int firstGrow = 0;
        while (firstGrow < n && !(m_aColumns[static_cast<std::size_t>(firstGrow)].wLayout & COL_GROW))
            ++firstGrow;
        long sum = 0;
        int count = 0;
        for (int i = 0; i < n; ++i) {
            const CDrawColumn& c = m_aColumns[static_cast<std::size_t>(i)];
            if (i < firstGrow) {
                sum += c.nWanted;
            } else if (c.wLayout & COL_SHOWN) {
                sum += c.nWanted;
                ++count;
            }
        }
        // e.g. cx 500, counted wanted width 380 and three counted columns: share 40, never more
        // than four row heights.
        if (count > 0 && sum < cx)
            share = std::min(static_cast<int>((cx - sum) / count), 4 * m_aRowLines[0].nWidth);
    }
    long sum = 0;
    int rest = -1;
    for (int i = 0; i < n; ++i) {
        CDrawColumn& c = m_aColumns[static_cast<std::size_t>(i)];
        c.nWidth = c.nWanted;
        if (c.wLayout & COL_PERCENT) {
            // The low byte of wLayout is a percent of the width, above 100 read as 0: 25 on cx 400
            // gives at least 100.
            DWORD pct = c.wLayout & 0xFF;
            if (pct > 100)
                pct = 0;
            c.nWidth = MaxOf(c.nWidth, static_cast<int>(cx * static_cast<long>(pct) / 100));
        }
        // A share column that does not grow gets at least an even part of the width; a growing one
        // other than column 0 gets its wanted width plus the share.
        if ((c.wLayout & COL_SHARE) && !(c.wLayout & COL_GROW))
            c.nWidth = MaxOf(c.nWidth, cx / n);
        else if ((c.wLayout & COL_SHARE) && (c.wLayout & COL_GROW) && i != 0)
            c.nWidth = c.nWanted + share;
        // As with rows, only the last rest column counts, and hidden columns are left out of the
        // sum.
        if (c.wLayout & COL_REST)
            rest = i;
        else if (c.wLayout & COL_SHOWN)
            sum += c.nWidth;
    }
    int free = std::max(0, static_cast<int>(cx - sum));
    int newCx;
    if (rest < 0) {
        // With no rest column, a header-bar table spreads a leftover below four row heights over
        // every column, hidden ones too: free 7 over 3 columns gives 3, 2 and 2.
        if ((m_wFlags & TABLE_HEADER) && (m_wFlags & TABLE_HEADER_BAR) && free > 0 &&
            free < 4 * m_aRowLines[0].nWidth) {
            for (int i = 0; i < n; ++i)
                m_aColumns[static_cast<std::size_t>(i)].nWidth += free / n + (i < free % n ? 1 : 0);
            newCx = static_cast<int>(sum) + free;
        } else {
            newCx = static_cast<int>(sum);
        }
    } else {
        CDrawColumn& r = m_aColumns[static_cast<std::size_t>(rest)];
        // The rest column takes all the free width, never below its wanted width.
        r.nWidth = MaxOf(free, r.nWanted);
        newCx = static_cast<int>(sum) + r.nWidth;
    }
    // With m_bKeepWidth the width given is kept whatever the columns need.
    if (!m_bKeepWidth)
        cx = newCx;
    return TRUE;
}

void CDrawTable::SetPosition(const CRect& rect, CBasePageView* pView)
{
    // m_rcSaved keeps the rect asked for; m_position becomes the rect the table fills.
    m_rcSaved = rect;
    const CRect old = m_position;
    m_position = rect;
    CRect c;
    GetContentRect(c);
    CSize size(c.Width(), c.Height());
    RecalcLayout(size);
    // the table can end smaller (or larger) than the rect: each group by the room its columns left
    const int groups = std::max(m_nColumnGroups, 1);
    // Each group changes by the room its columns left: content width 300, needed 280 and two
    // groups move the right edge 40 in; a table needing more grows instead.
    m_position =
        CRect(rect.left, rect.top, rect.right - groups * (c.Width() - size.cx), rect.bottom - (c.Height() - size.cy));
    if (pView) {
        // m_rcRedraw is set before each InvalidateObject: first the old position, then the new
        // one.
        m_rcRedraw = old;
        pView->InvalidateObject(this);
        m_rcRedraw = m_position;
        pView->InvalidateObject(this);
    }
}

BOOL CDrawTable::MoveTo(const CRect& rect, CBasePageView* pView)
{
    // A rect below the minimum size is refused and nothing changes.
    if (rect.Width() < m_sizeMin.cx || rect.Height() < m_sizeMin.cy)
        return FALSE;
    // In drag mode every row line and column gains the drag mark width on its wanted size, on each
    // call.
    if (m_bColumnDrag && m_nDragMarkWidth) {
        for (CDrawColumn& l : m_aRowLines)
            l.nWanted += m_nDragMarkWidth;
        for (CDrawColumn& c : m_aColumns)
            c.nWanted += m_nDragMarkWidth;
    }
    // The header is as high as the first row line wants.
    if ((m_wFlags & TABLE_HEADER) && !m_aRowLines.empty())
        m_nHeaderHeight = m_aRowLines[0].nWanted;
    SetPosition(rect, pView);
    return TRUE;
}

// ---- cells ----

void CDrawTable::CellFromIndex(int index, int& column, int& row) const
{
    const int cols = ColumnCount();
    if (cols <= 0 || index < 0 || index >= CellCount()) {
        column = row = -1;
        return;
    }
    // e.g. with five columns index 17 is column 2 of row 3; out of range gives -1 for both.
    column = index % cols;
    row = index / cols;
}

int CDrawTable::IndexFromCell(int column, int row) const
{
    const int cols = ColumnCount();
    if (column < 0 || row < 0 || column >= cols)
        return -1;
    // Computed in 64 bits so a large row cannot wrap into a valid index; one past the store gives
    // -1.
    const long long idx = static_cast<long long>(row) * cols + column;
    return idx < CellCount() ? static_cast<int>(idx) : -1;
}

const std::string& CDrawTable::GetCellString(int column, int row) const
{
    // Cells outside the store get a reference to this static, so callers always receive a live
    // string.
    static const std::string s_empty;
    const int idx = IndexFromCell(column, row);
    return idx < 0 ? s_empty : m_aCellText[static_cast<std::size_t>(idx)];
}

void CDrawTable::ResizeCellStore()
{
    // One row per visible row of each group: texts are kept by absolute row, so only rows
    // 0..visible × groups − 1 have cells. Every text is emptied and every time set to 0, the mark
    // of a cell never filled.
    const std::size_t n = static_cast<std::size_t>(std::max(m_nVisibleRows, 1)) *
                          static_cast<std::size_t>(std::max(m_nColumnGroups, 1)) * m_aColumns.size();
    m_aCellText.assign(n, std::string());
    m_aCellTimes.assign(n, 0);
}

void CDrawTable::SetVisibleRows(int rows, CBasePageView* pView)
{
    rows = std::max(rows, 1);
    if (rows == m_nVisibleRows)
        return;
    // the rows the store keeps are kept; every row is filled again at the next push
    std::vector<std::string> texts = std::move(m_aCellText);
    std::vector<DWORD> times = std::move(m_aCellTimes);
    m_nVisibleRows = rows;
    ResizeCellStore();
    // Texts move back by flat index; the column count is unchanged, so each kept row keeps its
    // place and rows past the new size are dropped.
    for (std::size_t i = 0; i < m_aCellText.size() && i < texts.size(); ++i) {
        m_aCellText[i] = std::move(texts[i]);
        m_aCellTimes[i] = times[i];
    }
    // Zeroed row stamps make the next OnQuoteUpdate read every row again.
    std::fill(m_aRowFlags.begin(), m_aRowFlags.end(), 0);
    // Name cells left empty by the resize are filled again at once.
    for (int r = 0; r < std::min(RowCount(), rows * m_nColumnGroups); ++r)
        if (GetCellString(0, r).empty())
            FillNameCell(r);
    OnQuoteUpdate(pView, Services().Securities());
}

CDC* CDrawTable::MeasureDC()
{
    if (!m_pMeasure) {
        // extents and metrics come from the selected font alone: no surface to paint on is needed
        m_pMeasure = std::make_unique<CDC>();
    }
    // Selected on every call, since m_pFont can change between calls.
    m_pMeasure->SelectObject(MeasureFont());
    return m_pMeasure.get();
}

// A table with no font of its own measures in page font 18.
CFont* CDrawTable::MeasureFont() const { return m_pFont ? m_pFont : PageFont(18); }

int CDrawTable::Measure(const std::string& text, WORD layout, bool bName) const
{
    CDC* dc = const_cast<CDrawTable*>(this)->MeasureDC();
    const CSize ext = bName ? KeptNameExtent(dc, MeasureFont(), text)
                            : dc->GetTextExtent(text.c_str(), static_cast<int>(text.size()));
    // The text's width plus 2, then room for what the column draws beside it; COL_WIDE adds one
    // average character, so "ABCD" 40 wide needs 52.
    int w = ext.cx + 2;
    if ((layout & COL_WIDE) && !text.empty())
        w += ext.cx / static_cast<int>(text.size());
    // 9 matches the room DrawCell keeps for the arrow in right-aligned arrow columns.
    if (layout & COL_ARROW)
        w += 9;
    // The triangle is as wide as the text is high.
    if (layout & COL_TRIANGLE)
        w += ext.cy;
    if (m_bColumnDrag)
        w += m_nDragMarkWidth;
    return w;
}

BOOL CDrawTable::SetCellText(int column, int row, const std::string& text, bool bNoHighlight)
{
    return StoreCellText(column, row, text, bNoHighlight, nullptr);
}

BOOL CDrawTable::StoreCellText(int column, int row, const std::string& text, bool bNoHighlight, CRect* pCell)
{
    // the cell's rect for the caller, found once; empty where the cell has none
    auto cellRect = [&] {
        if (pCell && !GetCellRect(column, row, *pCell))
            pCell->SetRectEmpty();
    };
    const int idx = IndexFromCell(column, row);
    if (idx < 0) {
        cellRect();
        return FALSE;
    }
    // The text is stored before any check, so a hidden column's cell still holds its text.
    m_aCellText[static_cast<std::size_t>(idx)] = text;
    CDrawColumn& col = m_aColumns[static_cast<std::size_t>(column)];
    BOOL grew = FALSE;
    // Only name tables and growing columns measure; the result says whether the column's wanted
    // width grew, not whether the text changed.
    if (ShowsNames() || (col.wLayout & COL_GROW)) {
        const int wanted = Measure(text, col.wLayout, col.nKeyIndex == NAME_KEY_INDEX);
        if (wanted > col.nWanted) {
            col.nWanted = wanted;
            grew = TRUE;
        }
    }
    // With m_bShownOnly a hidden column's cell gets no highlight time and no redraw rect.
    if (m_bShownOnly && !(col.wLayout & COL_SHOWN)) {
        cellRect();
        return FALSE;
    }
    if (m_bHighlight) {
        // Times: 0 never set, 1 set without highlight, else the Now() of the last highlighted
        // change. 0 always becomes 1; otherwise bNoHighlight keeps the time and a normal change
        // stamps Now().
        DWORD& t = m_aCellTimes[static_cast<std::size_t>(idx)];
        // a first fill only marks the cell as set; a later change is highlighted
        t = (bNoHighlight || t == 0) ? (t == 0 ? 1 : (bNoHighlight ? t : static_cast<DWORD>(Services().Market().Now())))
                                     : static_cast<DWORD>(Services().Market().Now());
    }
    CRect r;
    if (GetCellRect(column, row, r)) {
        m_rcRedraw = r;
        // m_rcFilled gathers the rects of all cells stored since OnQuoteUpdate last cleared it.
        if (m_rcFilled.IsRectEmpty())
            m_rcFilled = r;
        else
            m_rcFilled.UnionRect(&m_rcFilled, &r);
    } else {
        r.SetRectEmpty();
    }
    if (pCell)
        *pCell = r;
    return grew;
}

int CDrawTable::NameColumn() const
{
    // The first column keyed NAME_KEY_INDEX is the name column; -1 when there is none.
    for (int i = 0; i < ColumnCount(); ++i)
        if (m_aColumns[static_cast<std::size_t>(i)].nKeyIndex == NAME_KEY_INDEX)
            return i;
    return -1;
}

void CDrawTable::FillNameCell(int row)
{
    const int col = NameColumn();
    if (col < 0 || row < 0 || row >= RowCount())
        return;
    // The lookup is given a copy of the row's key.
    RowKey key = m_aRows[static_cast<std::size_t>(row)];
    SecurityTableViews& views = Services().Securities();
    const STOCKCODE* rec = FindStockRecord(views, key.data(), false);
    std::string name = rec ? GetStockDisplayName(views, rec) : "";
    // Names are cut to 90 bytes.
    if (name.size() > 90)
        name.resize(90);
    char prefix[16] = " ";
    // With a sort key each name carries its row number in four places, so row 2 with offset 0
    // gives "   3 "; without one the prefix is a single space.
    if (m_dwSortKey)
        std::snprintf(prefix, sizeof prefix, "%4d ", row + 1 + m_nRowOffset);
    // Stored with bNoHighlight, so a name never shows as a change; a key with no record leaves the
    // prefix alone.
    SetCellText(col, row, std::string(prefix) + name, true);
}

void CDrawTable::FormatCellDouble(double value, int16_t decimals, char* out) const
{
    // amount columns (200, 201) count in units of 10 000 on tables with row labels
    bool tenThousands = false;
    if (m_wFlags & TABLE_ROW_LABELS)
        tenThousands = true;
    FormatCellDoubleText(value, decimals, tenThousands, out);
}

// ---- columns and rows ----

std::string CDrawTable::HeaderText(const CDrawColumn& c) const
{
    std::string s;
    // The sort arrow goes before the name when the column's key is the sort key; bit 0x02 of the
    // sort flags picks the up arrow.
    if (m_dwSortKey && static_cast<DWORD>(c.nKeyIndex) == m_dwSortKey)
        s = (m_bSortFlags & 0x02) ? "↑" : "↓";
    return s + c.szName;
}

void CDrawTable::SetColumns(WORD flags, int columns, int visibleRows, int groups, CFont* pFont, DWORD penStyle,
                            int marginX, int marginY, DWORD frameColor, const std::vector<CDrawColumn>& columnSet,
                            const std::vector<CDrawColumn>& rowLineSet, CBasePageView* pView)
{
    // Flags are added to those already set; nothing here clears one.
    m_wFlags |= flags;
    m_nVisibleRows = std::max(visibleRows, 1);
    m_nColumnGroups = std::max(groups, 1);
    // An explicit font, else the view's page setting, else page font 18.
    m_pFont = pFont ? pFont : (pView ? pView->GetPageSetting() : PageFont(18));
    m_dwPenStyle = penStyle;
    m_nMarginX = marginX;
    m_nMarginY = marginY;
    m_dwFrameColor = frameColor;
    CDC* dc = MeasureDC();
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    // One text line is the font's height plus its external leading.
    const int lineHeight = tm.tmHeight + tm.tmExternalLeading;
    m_nRowSpaceMeasured = Services().Display().nRowSpace;
    m_aRowLines.clear();
    for (const CDrawColumn& l : rowLineSet) {
        CDrawColumn c = l;
        // Drag tables give each row line the display's row space above a text line; others only
        // lift lines shorter than the font to one text line.
        if (m_bColumnDrag) {
            c.nWanted = Services().Display().nRowSpace + lineHeight;
            c.nWidth = MaxOf(c.nWidth, c.nWanted);
        } else if (c.nWidth < tm.tmHeight) {
            c.nWidth = c.nWanted = lineHeight;
        }
        // With row labels the label column is as wide as the widest wanted label line, taken from
        // the row line as passed.
        if (m_wFlags & TABLE_ROW_LABELS)
            m_nRowNumberWidth = std::max(m_nRowNumberWidth, static_cast<int>(l.nWanted));
        m_aRowLines.push_back(c);
    }
    // A table always has at least one row line.
    if (m_aRowLines.empty()) {
        CDrawColumn c;
        c.nWidth = c.nWanted = lineHeight + (m_bColumnDrag ? Services().Display().nRowSpace : 0);
        m_aRowLines.push_back(c);
    }
    // Two or more row lines make a fixed row layout spread over the groups: five lines in two
    // groups show three rows each.
    if (m_aRowLines.size() >= 2) {
        m_wFlags |= TABLE_ROW_LINES;
        m_nVisibleRows = (m_nColumnGroups + static_cast<int>(m_aRowLines.size()) - 1) / m_nColumnGroups;
    }
    m_aColumns.clear();
    // Only the first columns entries are taken; a column narrower than its header is widened to
    // the header plus one.
    for (int i = 0; i < columns && i < static_cast<int>(columnSet.size()); ++i) {
        CDrawColumn c = columnSet[static_cast<std::size_t>(i)];
        const std::string head = HeaderText(c);
        int w = dc->GetTextExtent(head.c_str(), static_cast<int>(head.size())).cx;
        if (m_bColumnDrag)
            w += tm.tmAveCharWidth + m_nDragMarkWidth;
        if (c.nWidth < w) {
            c.nWidth = w + 1;
            c.nWanted = w + 1;
        }
        m_aColumns.push_back(c);
    }
    // With one row line the visible rows are as many as the position's height holds, at least one.
    if (!(m_wFlags & TABLE_ROW_LINES))
        m_nVisibleRows = MaxOf(m_position.Height() / MaxOf(m_aRowLines[0].nWidth, 1), 1);
    m_nHeaderHeight = (m_wFlags & TABLE_HEADER) ? m_aRowLines[0].nWidth : 0;
    if (m_wFlags & TABLE_HEADER) // the header line takes one row of the rect
        m_nVisibleRows = std::max(m_nVisibleRows - 1, 1);
    // The store is sized for the new columns before MoveTo lays them out.
    ResizeCellStore();
    MoveTo(m_position, pView);
}

void CDrawTable::SetColumnsFixed(CBasePageView* pView)
{
    CDC* dc = MeasureDC();
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    m_nRowSpaceMeasured = Services().Display().nRowSpace;
    // Heights and widths go back to the font and headers alone: each row line becomes one text
    // line, plus the measured row space in drag mode.
    for (CDrawColumn& l : m_aRowLines)
        l.nWidth = l.nWanted = tm.tmHeight + tm.tmExternalLeading + (m_bColumnDrag ? m_nRowSpaceMeasured : 0);
    if ((m_wFlags & TABLE_HEADER) && !m_aRowLines.empty())
        m_nHeaderHeight = m_aRowLines[0].nWidth;
    for (CDrawColumn& c : m_aColumns) {
        const std::string head = HeaderText(c);
        int w = dc->GetTextExtent(head.c_str(), static_cast<int>(head.size())).cx + 2;
        if (m_bColumnDrag)
            w += tm.tmAveCharWidth + m_nDragMarkWidth;
        c.nWidth = c.nWanted = w;
    }
    const int cols = ColumnCount();
    // Wanted widths then grow to every stored text, cell i belonging to column i % cols; nothing
    // here repositions or invalidates the table.
    for (int i = 0; i < CellCount() && cols > 0; ++i) {
        const std::string& t = m_aCellText[static_cast<std::size_t>(i)];
        if (t.empty())
            continue;
        CDrawColumn& c = m_aColumns[static_cast<std::size_t>(i % cols)];
        c.nWanted = MaxOf(c.nWanted, Measure(t, c.wLayout));
    }
}

bool CDrawTable::FollowRowSpace()
{
    const int space = Services().Display().nRowSpace;
    // Only drag tables follow the display's row space, and only when it changed since last
    // measured.
    if (!m_bColumnDrag || space == m_nRowSpaceMeasured)
        return false;
    // Every row line moves by the change, never below 1: measured 4 and now 6 add 2 to each; true
    // tells the caller the heights moved.
    const int delta = space - m_nRowSpaceMeasured;
    m_nRowSpaceMeasured = space;
    for (CDrawColumn& l : m_aRowLines) {
        l.nWidth = MaxOf(l.nWidth + delta, 1);
        l.nWanted = MaxOf(l.nWanted + delta, 1);
    }
    if ((m_wFlags & TABLE_HEADER) && !m_aRowLines.empty())
        m_nHeaderHeight = m_aRowLines[0].nWidth;
    return true;
}

void CDrawTable::BuildColumns(std::vector<CDrawColumn>& out, const HeaderSetEntry* entries, int count,
                              const BYTE* lineWords, DWORD headerColor) const
{
    out.clear();
    for (int i = 0; i < count; ++i) {
        const HeaderSetEntry& e = entries[i];
        char name[21];
        // The entry's name is copied as 20 bytes and terminated here, since it need not end in a
        // zero.
        std::memcpy(name, e.szName, 20);
        name[20] = 0;
        // 33 is the colour used when the column file has no key for the entry.
        DWORD color = 33;
        BYTE base = 0, kind = 0;
        if (const COLUMNKEY* k = ColumnKeyAt(Services().Columns(), e.wKeyIndex)) {
            color = static_cast<DWORD>(k->nColor);
            base = k->byAlign;
            kind = k->byFlag;
        }
        // Alignments 0..4 pick high layout bits added to the base 0xA80; any other alignment adds
        // none.
        static const WORD bits[5] = {0, 0x4000, 0x6000, 0x8000, 0x5000};
        CDrawColumn c;
        c.InitEx(e.wKeyIndex, headerColor, 0, name, static_cast<WORD>(0xA80 | (base <= 4 ? bits[base] : 0)), 2, color);
        c.bKind = kind;
        // The low seven flag bits are the list flags; the top bit says the entry has its own grid
        // line, read from lineWords as four 32-bit words copied byte by byte.
        c.bListFlags = e.bFlags & 127;
        if ((e.bFlags & 0x80) && lineWords) {
            std::memcpy(&c.dwLineStyle, lineWords, 4);
            std::memcpy(&c.dwLineWidth, lineWords + 4, 4);
            std::memcpy(&c.dwLineFlag, lineWords + 8, 4);
            std::memcpy(&c.dwLineColor, lineWords + 12, 4);
        }
        out.push_back(c);
    }
}

void CDrawTable::ApplyGridStyle(int style)
{
    // Bit 0 of style sets the row grid lines, bit 1 the column ones; off sets style 5, which Line
    // draws as nothing, and the colour is set either way.
    auto apply = [](CDrawColumn& c, bool on) {
        if (on) {
            c.dwLineStyle = 0;
            c.dwLineWidth = 1;
            c.dwLineFlag = 1;
        } else {
            c.dwLineStyle = 5;
        }
        c.dwLineColor = COLOR_GRID_LINE;
    };
    for (CDrawColumn& l : m_aRowLines)
        apply(l, style & 1);
    for (CDrawColumn& c : m_aColumns)
        apply(c, style & 2);
}

void CDrawTable::SetRows(const BYTE* keys, int count, CBasePageView* pView)
{
    // A negative count loads no rows.
    count = std::max(count, 0);
    m_aRows.assign(static_cast<std::size_t>(count), RowKey{});
    m_aRowFlags.assign(static_cast<std::size_t>(count), 0);
    if (keys)
        for (int i = 0; i < count; ++i)
            std::memcpy(m_aRows[static_cast<std::size_t>(i)].data(), keys + 10 * i, 10);
    // Every cell is emptied and every row stamp is zero, so the fill below reads every row in
    // view.
    ResizeCellStore();
    m_nAppendPos = 0;
    if (ShowsNames() && NameColumn() >= 0) {
        // Names are filled only for rows that have cells.
        const int shown = std::min(m_nVisibleRows * m_nColumnGroups, count);
        for (int i = 0; i < shown; ++i)
            FillNameCell(i);
    }
    OnQuoteUpdate(pView, Services().Securities());
    // Laid out again in the rect last asked for, then invalidated whole.
    SetPosition(m_rcSaved, pView);
    InvalidateIn(pView);
}

int CDrawTable::SetRowKey(const BYTE* key10, int row, CBasePageView* pView, BYTE flag)
{
    // A non-zero flag leaves the row untouched and reports 0.
    if (flag)
        return 0;
    if (row < 0 || row >= RowCount())
        return -1;
    // Tables without a name column keep the old key and report 0.
    if (!ShowsNames() || NameColumn() < 0)
        return 0;
    std::memcpy(m_aRows[static_cast<std::size_t>(row)].data(), key10, 10);
    m_aRowFlags[static_cast<std::size_t>(row)] = 0;
    RowKey probe = m_aRows[static_cast<std::size_t>(row)];
    // The new key stays stored even when no record is found and -1 is returned.
    if (!FindStockRecord(Services().Securities(), probe.data(), false))
        return -1;
    FillNameCell(row);
    OnQuoteUpdate(pView, Services().Securities());
    InvalidateIn(pView);
    return 0;
}

void CDrawTable::AppendRow(CBasePageView*)
{
    // An empty key row with a zero stamp; the cell store and the view are left as they are.
    m_aRows.push_back(RowKey{});
    m_aRowFlags.push_back(0);
}

// ---- the fill from the quote tables ----

void CDrawTable::OnQuotesChanged(CBasePageView* pView, SecurityTableViews& views, const CQuoteChanges& changes)
{
    // through the virtual fill, so that a table that fills otherwise keeps its own way
    m_pChanges = &changes;
    OnQuoteUpdate(pView, views);
    // m_pChanges lives only for this call; RowChanged reads it only when the fill was given a
    // change set.
    m_pChanges = nullptr;
}

bool CDrawTable::RowChanged(const SecurityTableViews& views, const RowKey& key) const
{
    // A first key byte below 48 indexes the stock change set, any other the contract set.
    const int idx = KeyCachedIndex(key.data());
    if (key[0] < 48)
        return m_pChanges->Stock(idx);
    if (m_pChanges->Contract(idx))
        return true;
    // an option's columns read its underlying's record too
    if (!views.pQhInfo || idx < 0 || idx >= views.nQhCount)
        return false;
    const QHINFO& qi = views.pQhInfo[idx];
    // A row whose QHINFO kind has bit 0x02 also reports when its product's contract changed.
    return (qi.bKind & 0x02) && m_pChanges->Contract(qi.nProduct);
}

bool CDrawTable::ComponentsChanged(const RowKey& key)
{
    // The hook fills a 46-byte block; with no hook or a false return nothing changed.
    BYTE block[46] = {};
    if (!s_fnCompoundRefs || !s_fnCompoundRefs(key.data(), block))
        return false;
    std::array<BYTE, 7> self;
    std::memcpy(self.data(), key.data(), 7);
    // One kept block per first 7 key bytes, zeroed on first use.
    std::array<BYTE, 46>& kept = m_mapRowRefs[self];
    // other components than last time: their stamps start afresh
    if (std::memcmp(kept.data() + 10, block + 10, 30) != 0) {
        kept.fill(0);
        std::memcpy(kept.data(), block, 40);
    }
    QuoteRefHolder h;
    h.pBlock = kept.data();
    BindQuoteRefs(Services().Securities(), &h);
    // True when any of the three bound entries has a record and a quote, is not marked unchanged
    // and has a non-zero first quote word.
    for (int k = 0; k < 3; ++k)
        if (h.apRecord[k] && h.apHq[k] && !h.abUnchanged[k] && ReadLe<WORD>(static_cast<const BYTE*>(h.apHq[k])) != 0)
            return true;
    return false;
}

void CDrawTable::OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views)
{
    // An empty table or one with no columns has nothing to fill.
    if (m_aRows.empty() || m_aColumns.empty())
        return;
    // a push names the securities it changed: a row filled before whose security is not among them
    // is passed over without a look at its records
    const bool labels = (m_wFlags & TABLE_ROW_LABELS) != 0;
    // Row-label tables read every row; others only the rows in view across all groups.
    const int shownFrom = labels ? 0 : m_nFirstRow;
    const int shownTo = labels ? RowCount() : std::min(RowCount(), m_nVisibleRows * m_nColumnGroups + m_nFirstRow);
    // rows that came into view since the last fill may have been filled long ago: read them all
    const bool bChangedOnly = m_pChanges && !m_pChanges->All() && shownFrom == m_nFilledFrom && shownTo == m_nFilledTo;
    // The range is kept so the next push can tell whether rows came into view.
    m_nFilledFrom = shownFrom;
    m_nFilledTo = shownTo;
    m_rcFilled.SetRectEmpty();
    int changed = 0;
    bool grew = false;
    const bool bSigned = (m_bFormat & 0x08) != 0;
    const bool bTenThousands = (m_wFlags & TABLE_ROW_LABELS) != 0;
    // -1 when the table shows no names, so no column is passed over as the name column.
    const int nameCol = ShowsNames() ? NameColumn() : -1;
    const bool formulaColumns = std::any_of(m_aColumns.begin(), m_aColumns.end(), [](const CDrawColumn& c) {
        const int key = c.nKeyIndex;
        return key >= 0 && (key & KEY_FORMULA);
    });
    // fill reads one row's records and calls each with them and whether this is the row's first
    // fill, returning early when nothing the row shows can have moved.
    auto fill = [&](int rowIdx, auto&& each) {
        if (rowIdx < 0 || rowIdx >= RowCount())
            return;
        RowKey& key = m_aRows[static_cast<std::size_t>(rowIdx)];
        WORD& seen = m_aRowFlags[static_cast<std::size_t>(rowIdx)];
        // a formula column over other contracts moves when any of them does
        const bool components = formulaColumns && ComponentsChanged(key);
        // A filled row is skipped when the push names neither its security nor, where RowChanged
        // looks, its product, and no component moved.
        if (bChangedOnly && seen != 0 && !RowChanged(views, key) && !components)
            return;
        FieldContext ctx;
        // A key with no records leaves the row's cells as they are.
        if (!FindFieldRecords(views, key.data(), ctx))
            return;
        const WORD stamp = ctx.Stamp();
        bool underChanged = false;
        // With both pUnderHq and pQhHq, the row is read again when their stamps differ and
        // pUnderHq's slot 1 is not below pQhHq's.
        if (ctx.pUnderHq && ctx.pQhHq)
            underChanged = ctx.pUnderHq->wStamp != ctx.pQhHq->wStamp &&
                           static_cast<int32_t>(ctx.pUnderHq->Slot(1)) >= static_cast<int32_t>(ctx.pQhHq->Slot(1));
        // The same stamp as last time: nothing the row shows moved.
        if (seen != 0 && seen == stamp && !underChanged && !components)
            return;
        // A row's first fill stores its texts without highlighting them.
        const bool first = seen == 0;
        seen = stamp;
        // Completed only now, after the row has passed every check.
        CompleteFieldContext(views, ctx);
        each(ctx, first);
    };
    // what the changed cells paint over: neighbours in a row run together into one rect, which
    // covers exactly the pixels of the cells in it, so the view takes one invalidation for them
    std::vector<CRect>& cells = m_aFillRects;
    cells.clear();
    // An unchanged text is neither stored nor counted; a changed one is stored, marks growth when
    // its column widened, and joins the paint rects.
    auto put = [&](int column, int row, const std::string& text, bool first) {
        if (text == GetCellString(column, row))
            return;
        CRect r; // empty when the cell has no rect
        if (StoreCellText(column, row, text, first, &r))
            grew = true;
        ++changed;
        AddJoinedRect(m_aFillRects, CellPaintRect(column, r));
    };
    if (m_wFlags & TABLE_ROW_LABELS) {
        // each row line shows one field of the row its list flags name
        const int lines = static_cast<int>(m_aRowLines.size());
        for (int r = 0; r < RowCount(); ++r) {
            fill(r, [&](const FieldContext& ctx, bool first) {
                for (int l = 0; l < lines; ++l) {
                    const CDrawColumn& line = m_aRowLines[static_cast<std::size_t>(l)];
                    // Line l shows row bListFlags, clamped to the last row: a line with list flags
                    // 2 shows row 2's field in cell (0, l).
                    if (std::min<int>(line.bListFlags, RowCount() - 1) != r)
                        continue;
                    if (const COLUMNKEY* k = ColumnKeyAt(Services().Columns(), line.nKeyIndex))
                        put(0, l, FormatFieldText(ctx, *k, bSigned, bTenThousands), first);
                }
            });
        }
    } else {
        for (int r = shownFrom; r < shownTo; ++r) {
            fill(r, [&](const FieldContext& ctx, bool first) {
                // Columns before m_nFirstFilled are not filled; the name column and columns
                // without a key are passed over.
                for (int c = std::max<int>(m_nFirstFilled, 0); c < ColumnCount(); ++c) {
                    const CDrawColumn& col = m_aColumns[static_cast<std::size_t>(c)];
                    if (c == nameCol || col.nKeyIndex < 0)
                        continue;
                    if (col.nKeyIndex & KEY_FORMULA) {
                        std::string text;
                        // Formula columns go to the hook with the key's low 12 bits; a false
                        // return leaves the cell as it is.
                        if (s_fnFormulaColumn &&
                            s_fnFormulaColumn(m_aRows[static_cast<std::size_t>(r)].data(), col.nKeyIndex & 0xFFF, text))
                            put(c, r, text, first);
                        continue;
                    }
                    const COLUMNKEY* k = ColumnKeyAt(Services().Columns(), col.nKeyIndex);
                    if (!k)
                        continue;
                    put(c, r, FormatFieldText(ctx, *k, bSigned, bTenThousands), first);
                }
            });
        }
    }
    if (!changed)
        return;
    // A widened column moves every column after it, so the table is laid out again and invalidated
    // whole.
    if (grew) {
        SetPosition(m_rcSaved, pView);
        InvalidateIn(pView);
        return;
    }
    // only the cells that changed are painted again: rows changed here and there leave the cells
    // between them alone
    if (pView)
        pView->RedrawObjectRects(cells);
    // m_rcRedraw is left as the union of the stored cells.
    m_rcRedraw = m_rcFilled;
}

void CDrawTable::AddJoinedRect(std::vector<CRect>& rects, CRect r)
{
    // the view normalizes each rect it is given; one with nothing inside invalidates nothing
    r.NormalizeRect();
    if (r.IsRectEmpty())
        return;
    if (!rects.empty()) {
        CRect& last = rects.back();
        // Only the last rect is looked at: one on the same rows that touches or overlaps it widens
        // it, so (0,20,50,38) then (50,20,90,38) give (0,20,90,38), and cells added left to right
        // make one rect per run.
        if (last.top == r.top && last.bottom == r.bottom && r.left <= last.right && r.right >= last.left) {
            last.left = std::min(last.left, r.left);
            last.right = std::max(last.right, r.right);
            return;
        }
    }
    rects.push_back(r);
}

void CDrawTable::ExpireHighlights(std::time_t now, CBasePageView* pView)
{
    if (!m_bHighlight)
        return;
    // only the cells whose highlight is over are painted again: while the market is busy most of
    // a list is still highlighted, and the list is not painted whole every second
    std::vector<CRect>& cells = m_aExpiredRects;
    cells.clear();
    for (int i = 0; i < CellCount(); ++i) {
        const DWORD t = m_aCellTimes[static_cast<std::size_t>(i)];
        // Times 0 and 1 carry no highlight, and one within nHighlightSecs of now is still lit.
        // Times are not reset here: DrawCell sets an expired one to 1 when it paints it.
        if (t <= 1 || now <= static_cast<std::time_t>(t) + Services().Display().nHighlightSecs)
            continue;
        int column, row;
        CellFromIndex(i, column, row);
        CRect r;
        if (GetCellRect(column, row, r))
            AddJoinedRect(cells, CellPaintRect(column, r));
    }
    if (pView)
        pView->RedrawObjectRects(cells);
}

// ---- drawing ----

void CDrawTable::DrawFrame(CDC* pDC)
{
    const ClipTest clipTest(pDC);
    CRect r = m_position;
    // Drag tables fill with the report background, others with colour 1.
    if (m_wFlags & DRAWOBJ_FILL)
        pDC->FillSolidRect(&r, Services().Color(m_bColumnDrag ? COLOR_REPORT_BACK : 1));
    const COLORREF frame = Services().Color(m_dwFrameColor);
    const int hb = m_wFlags >> 8;
    // Each margin side is a frame line as wide as the margin, and the rect shrinks by it, in the
    // order left, top, right, bottom.
    if (hb & 0x01) {
        Line(pDC, clipTest, m_dwPenStyle, m_nMarginX, frame, r.left, r.top, r.left, r.bottom);
        r.left += m_nMarginX;
    }
    if (hb & 0x04) {
        Line(pDC, clipTest, m_dwPenStyle, m_nMarginY, frame, r.left, r.top, r.right, r.top);
        r.top += m_nMarginY;
    }
    if (hb & 0x02) {
        Line(pDC, clipTest, m_dwPenStyle, m_nMarginX, frame, r.right - 1, r.top, r.right - 1, r.bottom);
        r.right -= m_nMarginX;
    }
    if (hb & 0x08) {
        Line(pDC, clipTest, m_dwPenStyle, m_nMarginY, frame, r.left, r.bottom - 1, r.right, r.bottom - 1);
        r.bottom -= m_nMarginY;
    }
    const int groups = std::max(m_nColumnGroups, 1);
    // Every group gets an equal part of the inner width.
    const int gw = r.Width() / groups;
    const int visible = std::max(m_nVisibleRows, 1);
    const int lineH = m_aRowLines.empty() ? 0 : m_aRowLines[0].nWidth;
    const int shownRight = ShownRight();
    // A header bar adds a margin below the header before the body starts.
    const int bodyTop = (m_wFlags & TABLE_HEADER) && (m_wFlags & TABLE_HEADER_BAR)
                            ? r.top + m_nHeaderHeight + m_nMarginY
                            : r.top + m_nHeaderHeight;
    for (int g = 0; g < groups; ++g) {
        const int gl = r.left + g * gw;
        // Bars between groups are margin-wide frame fills left of each group after the first.
        if (g > 0 && (m_wFlags & TABLE_GROUP_BARS))
            pDC->FillSolidRect(gl - m_nMarginX, r.top, m_nMarginX, r.Height(), frame);
        int x = gl + ((m_wFlags & TABLE_ROW_LABELS) ? m_nRowNumberWidth + m_nMarginX : 0);
        // The rows this group shows: 25 rows, first row 0 and visible 10 give group 2 five rows,
        // so its column lines stop at its last row.
        const int rowsInGroup = std::clamp(RowCount() - m_nFirstRow - g * visible, 0, visible);
        const int bodyBottom = std::min<int>(bodyTop + rowsInGroup * lineH, r.bottom);
        for (int c = 0; c < ColumnCount(); ++c) {
            const CDrawColumn& col = m_aColumns[static_cast<std::size_t>(c)];
            // Scrolled-off columns after column 0 take no room; column 0 stays.
            if (c >= 1 && c < m_nFirstCol)
                continue;
            if (!(col.wLayout & COL_SHOWN))
                continue;
            CRect h(x, r.top, x + col.nWidth, r.top + m_nHeaderHeight);
            x = h.right;
            if (h.right > shownRight)
                continue; // left out whole, with its grid line
            if (m_nHeaderHeight > 0 && clipTest.Visible(h)) {
                UINT extra = col.wExtra;
                // Header tables centre headers that have no alignment of their own.
                if ((m_wFlags & TABLE_HEADER) && extra == 0)
                    extra = DT_CENTER;
                pDC->SetTextColor(Services().Color(col.dwHeaderColor));
                const std::string text = HeaderText(col);
                pDC->DrawText(text.c_str(), static_cast<int>(text.size()), &h, extra | DT_SINGLELINE | DT_VCENTER);
            }
            // The last column draws no line on its right.
            if (c + 1 < ColumnCount())
                Line(pDC, clipTest, col.dwLineStyle, static_cast<int>(col.dwLineWidth),
                     Services().Color(col.dwLineColor), h.right, r.top, h.right, bodyBottom);
        }
    }
    // The header bar is a margin-high frame fill under the headers.
    if ((m_wFlags & TABLE_HEADER) && (m_wFlags & TABLE_HEADER_BAR))
        pDC->FillSolidRect(r.left, r.top + m_nHeaderHeight, r.Width(), m_nMarginY, frame);
    // row lines: labels, grid lines and the current-row band
    for (int g = 0; g < groups; ++g) {
        const int gl = r.left + g * gw;
        const int gr = gl + gw;
        int y = bodyTop;
        for (int line = 0; line < visible; ++line) {
            const int row = m_nFirstRow + g * visible + line;
            // Past the last row the lines stop, except on row-label tables, whose lines show
            // labels whatever the rows.
            if (row >= RowCount() && !(m_wFlags & TABLE_ROW_LABELS))
                break;
            // Lines past the last row line reuse it.
            const CDrawColumn& rl =
                m_aRowLines[std::min<std::size_t>(static_cast<std::size_t>(line), m_aRowLines.size() - 1)];
            const int h = rl.nWidth;
            if ((m_wFlags & TABLE_ROW_LABELS) && rl.szName[0]) {
                // Labels in groups after the first are set in by 4.
                CRect lr(gl + (g > 0 ? 4 : 0), y, gl + m_nRowNumberWidth, y + h);
                pDC->SetTextColor(Services().Color(rl.dwHeaderColor));
                pDC->DrawText(rl.szName, -1, &lr, DT_SINGLELINE | DT_VCENTER);
            }
            // A grid line under every line but the last.
            if (line + 1 < visible)
                Line(pDC, clipTest, rl.dwLineStyle, static_cast<int>(rl.dwLineWidth), Services().Color(rl.dwLineColor),
                     gl, y + h - 1, gr, y + h - 1);
            // The cursor is a 2-pixel band on the current row's bottom edge, from 4 in at the left
            // to 4 short of the group's right or the saved rect's right, whichever is nearer.
            if ((m_wFlags & TABLE_CURSOR) && row == m_nCurRow)
                pDC->FillSolidRect(gl + 4, y + h - 1, std::min(gr, static_cast<int>(m_rcSaved.right)) - 4 - (gl + 4), 2,
                                   Services().Color(COLOR_CURRENT_ROW));
            y += h;
        }
    }
}

void CDrawTable::DrawCell(CDC* pDC, int index, int column, int row, const CRect& rc, std::time_t now)
{
    // Row-label tables take a cell's look from its row line, clamped to the last; others from its
    // column.
    const CDrawColumn& attr =
        (m_wFlags & TABLE_ROW_LABELS) && !m_aRowLines.empty()
            ? m_aRowLines[std::min<std::size_t>(static_cast<std::size_t>(row), m_aRowLines.size() - 1)]
            : m_aColumns[static_cast<std::size_t>(column)];
    const std::string& stored = m_aCellText[static_cast<std::size_t>(index)];
    CRect text = rc;
    // Right-aligned arrow columns keep 9 pixels on the right for the arrow, as Measure allowed
    // for.
    if ((attr.wExtra & DT_RIGHT) && (attr.wLayout & COL_ARROW) && !(m_wFlags & TABLE_ROW_LABELS))
        text.right -= 9;
    // Counted per Draw pass, which sets it to 0.
    ++m_nDrawnCells;
    // the text as drawn: the mark byte taken off below; cell texts are short
    char buf[64];
    std::string big;
    const char* s = stored.c_str();
    std::size_t n = stored.size();
    char* w = nullptr;
    // The mark byte may change below, so the text is copied, a short one into buf and a long one
    // into big; the stored text is left as it is.
    if (n < sizeof buf) {
        std::memcpy(buf, s, n + 1);
        w = buf;
    } else {
        big = stored;
        w = big.data();
    }
    int forced = 0; // 1 up, -1 down, 2 none
    // only the fill's tick-arrow columns carry arrow bits in their mark byte; other texts (UTF-8
    // names, codes) keep their first byte
    if (attr.bKind & 0x01) {
        const BYTE b = static_cast<BYTE>(w[0]);
        // Bit 0x80 forces an up arrow, 0x40 a down one and both together none; the low six bits
        // are put back as the mark.
        const bool up = (b & 0x80) != 0, down = (b & 0x40) != 0;
        if (up || down) {
            forced = (up && down) ? 2 : (down ? -1 : 1);
            w[0] = static_cast<char>(b % 64);
        }
    }
    const char mark = w[0];
    // a change's highlight background goes under the cell's arrow or triangle, not over it
    bool highlit = false;
    // Kind bit 0x02 keeps a column from highlighting. Within the highlight time mode 1 fills the
    // highlight background and modes 0 and 1 take the highlight text colour; other modes show
    // nothing.
    if (m_bHighlight && !(attr.bKind & 0x02)) {
        DWORD& t = m_aCellTimes[static_cast<std::size_t>(index)];
        if (t > 1 && now < static_cast<std::time_t>(t) + Services().Display().nHighlightSecs) {
            const int mode = HighlightMode();
            highlit = mode == 0 || mode == 1;
            if (mode == 1)
                pDC->FillSolidRect(&rc, Services().Color(COLOR_HIGHLIGHT_BACK));
        } else if (t > 1) {
            // An expired time is set to 1, so later passes and ExpireHighlights no longer look at
            // it.
            t = 1;
        }
    }
    if (attr.wLayout & COL_ARROW) {
        // A forced direction overrides the mark; without one '+' shows up and '-' down.
        const bool showUp = forced == 1 || (forced == 0 && mark == '+');
        const bool showDown = forced == -1 || (forced == 0 && mark == '-');
        // Row-label tables draw the arrow 5 pixels left of the cell's left edge, others 5 in from
        // its right edge.
        const int ax = (m_wFlags & TABLE_ROW_LABELS) ? rc.left - 5 : rc.right - 5;
        if (showUp || showDown)
            Arrow(pDC, ax, rc.top + rc.Height() / 2, showUp, Services().Color(showUp ? COLOR_UP : COLOR_DOWN));
    }
    // Empty cells hold EMPTY_MARK and show no triangle.
    if ((attr.wLayout & COL_TRIANGLE) && stored != EMPTY_MARK) {
        const int h = text.Height() / 2;
        DWORD tc = attr.dwColor == 0xFFFFFFFF ? (mark == '+'   ? COLOR_UP
                                                 : mark == '-' ? COLOR_DOWN
                                                               : COLOR_EQUAL)
                                              : attr.dwColor;
        // The triangle sits left of the text, h−2 in size; up triangles sit h/2 lower than down
        // ones.
        Triangle(pDC, text.left - h, text.top + h + (mark == '-' ? 0 : h / 2), h - 2, mark != '-',
                 Services().Color(tc));
    }
    // Wide columns drop a leading '+' only with kind bit 0x04; other columns drop a leading '+',
    // '-' or space, the mark already read.
    if (attr.wLayout & COL_WIDE) {
        if ((attr.bKind & 0x04) && n > 0 && w[0] == '+')
            ++w, --n;
    } else if (n > 0 && (w[0] == '+' || w[0] == '-' || w[0] == ' ')) {
        ++w, --n;
    }
    // 0xFFFFFFFF colours by the mark; drag tables with plain colour on use the plain colour unless
    // kind bit 0x08 is set, and a live highlight wins over both.
    DWORD colorId = attr.dwColor == 0xFFFFFFFF ? ColorOfMark(mark) : attr.dwColor;
    if (m_bColumnDrag && PlainTableColour() && !(attr.bKind & 0x08))
        colorId = COLOR_PLAIN;
    if (highlit)
        colorId = COLOR_HIGHLIGHT_TEXT;
    pDC->SetTextColor(Services().Color(colorId));
    // With a decimal font made for this pass, decimal columns are drawn through it.
    if (m_pCellDecimalFont && (attr.wLayout & COL_DECIMALS))
        DrawTextClipped(pDC, w, static_cast<int>(n), &text, attr.wExtra | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
                        m_pCellDecimalFont);
    else
        pDC->DrawText(w, static_cast<int>(n), &text, attr.wExtra | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void CDrawTable::Draw(CDC* pDC, const CRect& clip)
{
    m_nDrawnCells = 0;
    if (m_position.IsRectEmpty())
        return;
    // The table's font is selected only when it has one, and put back at the end.
    CFont* oldFont = m_pFont ? pDC->SelectObject(m_pFont) : nullptr;
    LOGFONT lf{};
    const CFont* tableFont = m_pFont ? m_pFont : PageFont(18);
    // made once per pass from the table's font: the decimals of price columns drawn small and underlined
    m_pCellDecimalFont = Services().Display().bPriceUnderline && tableFont && tableFont->GetLogFont(&lf)
                             ? SysCtrlSetBaseFont(&lf)
                             : nullptr;
    // Transparent text, so cell texts do not paint over highlight and alternate-row fills.
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = pDC->GetTextColor();
    // the cells' texts are drawn a few glyph runs at a time
    pDC->BeginTextBatch();
    // Drag tables draw the frame after the cells, over them; others before.
    if (!m_bColumnDrag)
        DrawFrame(pDC);
    // Cells are drawn only when the first shown row has one.
    if (!m_aRows.empty() && IndexFromCell(0, m_nFirstRow) >= 0) {
        // A drag table's cursor past the rows is pulled back to the last row.
        if (m_bColumnDrag && (m_wFlags & TABLE_CURSOR) && RowCount() < m_nVisibleRows && m_nCurRow >= RowCount())
            m_nCurRow = RowCount() - 1;
        const COLORREF back = Services().Color(m_bColumnDrag ? COLOR_REPORT_BACK : 1);
        // Alternate rows are coloured only when that colour differs from the background.
        const bool alt = m_bColumnDrag && AltRowColour() && Services().Color(COLOR_ALT_ROW) != back;
        const std::time_t now = Services().Market().Now();
        int lastAltRow = -1;
        // a row's cells are tested against the few pieces of the clip across it
        ClipTest clipTest(pDC);
        const int cols = ColumnCount();
        const int shownRight = ShownRight();
        // a column spans the same x in every row of a column group and a row the same y in every
        // column: the cells' x are taken once per group, their y from the row's first cell
        std::vector<CRect>& across = m_aDrawColumns;
        int acrossGroup = -1;
        const int visible = std::max(m_nVisibleRows, 1);
        // rows of one height in one group lie one under the other from the first: those above the
        // part being painted are not looked at, the others' rects are counted down
        int from = m_nFirstRow;
        CRect first;
        const int lineH = m_aRowLines.empty() ? 0 : m_aRowLines[0].nWidth;
        const bool oneBand =
            m_aRowLines.size() == 1 && m_nColumnGroups <= 1 && lineH > 0 && GetCellRect(0, m_nFirstRow, first);
        // Rows above the clip are skipped by arithmetic: clip top 100, first row top 40 and row
        // height 18 skip 3 rows.
        if (oneBand && clip.top > first.top)
            from += (clip.top - first.top) / lineH;
        for (int r = from; r < CellRowLimit(); ++r) {
            const int rowStart = r * cols;
            if (rowStart >= CellCount())
                break;
            CRect row0;
            if (oneBand) {
                // One-band rows end the pass past the visible rows or below the clip; other
                // layouts ask GetCellRect and end where it finds no cell.
                if (r - m_nFirstRow >= visible)
                    break;
                row0 = first;
                row0.OffsetRect(0, (r - m_nFirstRow) * lineH);
                if (row0.top >= clip.bottom)
                    break;
            } else if (!GetCellRect(0, r, row0)) {
                break;
            }
            // a row outside the part being painted is passed over whole
            CRect meet;
            const CRect band(m_position.left, row0.top, m_position.right, row0.bottom);
            // A row band missing the clip or every clip piece is passed over; otherwise the pieces
            // across it are kept for its cells.
            if (!meet.IntersectRect(&band, &clip) || !clipTest.Visible(band))
                continue;
            clipTest.Rows(band.top, band.bottom);
            // Even rows get the alternate fill, once per row.
            if (alt && r % 2 == 0 && r != lastAltRow) {
                pDC->FillSolidRect(m_position.left, row0.top, m_position.Width(), row0.Height(),
                                   Services().Color(COLOR_ALT_ROW));
                lastAltRow = r;
            }
            const int group = (r - m_nFirstRow) / visible;
            // Column x are taken again when the row enters a new group; column 0 takes row0's.
            if (group != acrossGroup) {
                across.assign(static_cast<std::size_t>(cols), CRect());
                for (int c = 1; c < cols; ++c)
                    GetCellRect(c, r, across[static_cast<std::size_t>(c)]);
                acrossGroup = group;
            }
            for (int c = 0; c < cols && rowStart + c < CellCount(); ++c) {
                if (!(m_aColumns[static_cast<std::size_t>(c)].wLayout & COL_SHOWN))
                    continue;
                const int i = rowStart + c;
                CRect rc = row0;
                if (c > 0) {
                    const CRect& x = across[static_cast<std::size_t>(c)];
                    // A column GetCellRect found no rect for gets an empty rect.
                    if (x.IsRectEmpty())
                        rc.SetRectEmpty();
                    else
                        rc = CRect(x.left, row0.top, x.right, row0.bottom);
                }
                if (rc.right > shownRight)
                    continue; // a column the table's room would cut is left out
                std::string& stored = m_aCellText[static_cast<std::size_t>(i)];
                // An empty cell is stored as EMPTY_MARK the first time it is drawn.
                if (stored.empty())
                    stored = EMPTY_MARK;
                // A cell is drawn only when its paint rect meets the clip and a clip piece.
                const CRect paint = CellPaintRect(c, rc);
                if (!meet.IntersectRect(&paint, &clip) || !clipTest.VisibleInRows(paint))
                    continue;
                DrawCell(pDC, i, c, r, rc, now);
            }
        }
    }
    if (m_bColumnDrag)
        DrawFrame(pDC);
    pDC->EndTextBatch();
    pDC->SetTextColor(oldColor);
    pDC->SetBkMode(oldMode);
    if (oldFont)
        pDC->SelectObject(oldFont);
    // The decimal font lives for this pass only.
    m_pCellDecimalFont = nullptr;
}

// ---- input ----

HCURSOR CDrawTable::GetHandleCursor(int n) const { return LoadStandardCursor(IDC_ARROW); }

int CDrawTable::HitTest(int x, int y, CBasePageView* pView, int flags)
{
    const int f = flags & 0xFF;
    // Only cursor tables take hits, apart from tag 0x40 tables asked with flag bit 0x80.
    if (!(m_wFlags & TABLE_CURSOR) && !(m_bTag == 0x40 && (f & 0x80)))
        return 0;
    const CPoint p(x, y);
    // Drag tables test only cells of rows that exist.
    int limit = CellCount();
    if (m_bColumnDrag)
        limit = std::min(limit, RowCount() * ColumnCount());
    for (int i = 0; i < limit; ++i) {
        int c, r;
        CellFromIndex(i, c, r);
        CRect rc;
        // Cells are tried in store order; the first whose rect holds the point wins.
        if (!GetCellRect(c, r, rc) || !rc.PtInRect(p))
            continue;
        if (r >= CellRowLimit())
            return 0;
        // A non-zero low flag byte moves the cursor: the old row's band and the new one are both
        // invalidated.
        if (f && r != m_nCurRow) {
            ShowCell(0, m_nCurRow, pView, FALSE);
            m_nCurRow = r;
            m_nCurCol = c;
            ShowCell(0, m_nCurRow, pView, FALSE);
        }
        // A bid or ask cell returns its index with HIT_QUICK_ORDER; any other returns index + 1,
        // so 0 stays a miss.
        return QuickOrderSide(c) >= 0 ? (i | HIT_QUICK_ORDER) : i + 1;
    }
    if (m_bColumnDrag && m_nHeaderHeight > 0) {
        CRect content;
        GetContentRect(content);
        // Drag tables with a header also hit on the header line just above the body, above the bar
        // when there is one.
        const int bottom = content.top - ((m_wFlags & TABLE_HEADER_BAR) ? m_nMarginY : 0);
        for (int c = 0; c < ColumnCount(); ++c) {
            CRect rc;
            if (!GetCellRect(c, m_nFirstRow, rc))
                continue;
            // Column 0 returns HIT_HEADER alone, column c returns c with HIT_HEADER.
            if (x >= rc.left && x < rc.right && y >= bottom - m_nHeaderHeight && y < bottom)
                return c == 0 ? HIT_HEADER : (c | HIT_HEADER);
        }
    }
    return 0;
}

void CDrawTable::ShowCell(int column, int row, CBasePageView* pView, BOOL bScroll)
{
    CRect rc;
    if (!GetCellRect(std::max(column, 0), row, rc))
        return;
    CRect content;
    GetContentRect(content);
    // A 2-pixel band over the cell's bottom edge, from the content's left to the table's right,
    // covering the cursor band DrawFrame draws.
    m_rcRedraw = CRect(content.left, rc.bottom - 1, m_position.right, rc.bottom + 1);
    if (pView) {
        pView->InvalidateObject(this);
        if (bScroll)
            pView->ScrollToShow(m_rcRedraw.left, m_rcRedraw.top, m_rcRedraw.right, m_rcRedraw.bottom);
    }
}

int CDrawTable::SetCurrentCell(int index, CBasePageView* pView)
{
    // The old cursor row is invalidated before the cursor moves.
    if (m_wFlags & TABLE_CURSOR)
        ShowCell(m_nCurCol, m_nCurRow, pView, FALSE);
    int c, r;
    CellFromIndex(index, c, r);
    // An index with no cell clears the cursor and returns -1.
    if (c < 0) {
        m_nCurCol = m_nCurRow = -1;
        return -1;
    }
    m_nCurCol = c;
    m_nCurRow = r;
    ShowCell(c, r, pView, FALSE);
    return index;
}

void CDrawTable::SetScrollPos(CBasePageView* pView, int firstColumn, int firstRow)
{
    // Either may equal the count, leaving no column or row after it.
    m_nFirstCol = std::clamp(firstColumn, 0, ColumnCount());
    m_nFirstRow = std::clamp(firstRow, 0, RowCount());
    InvalidateIn(pView);
}

void CDrawTable::MoveCursorRow(int row, CBasePageView* pView)
{
    // The old row's band is invalidated, the new one invalidated and scrolled into view.
    ShowCell(0, m_nCurRow, pView, FALSE);
    m_nCurRow = row;
    ShowCell(0, m_nCurRow, pView, TRUE);
}

bool CDrawTable::HasCursorRow() const
{
    // The cursor moves only on cursor tables with rows, cells and a current row.
    return CellCount() != 0 && !m_aRows.empty() && (m_wFlags & TABLE_CURSOR) && m_nCurRow >= 0;
}

BOOL CDrawTable::OnPageCommand(PageCommand c, UINT, CBasePageView* pView)
{
    if (!HasCursorRow())
        return FALSE;
    const int rows = RowCount();
    int row = m_nCurRow;
    // the cursor row moves one row, round the ends
    switch (c) {
    case PageCommand::RowsUp:
        // e.g. with 8 rows, up from row 0 goes to row 7 and down from row 7 to row 0.
        row = row > 0 ? row - 1 : rows - 1;
        break;
    case PageCommand::RowsDown:
        row = row + 1 < rows ? row + 1 : 0;
        break;
    default:
        return FALSE;
    }
    MoveCursorRow(row, pView);
    return TRUE;
}

BOOL CDrawTable::OnKeyDown(UINT nChar, UINT, UINT, CBasePageView* pView)
{
    if (!HasCursorRow())
        return FALSE;
    const int rows = RowCount();
    const int visible = std::max(m_nVisibleRows, 1);
    int row = m_nCurRow;
    switch (nChar) {
    case VK_LEFT:
        // Left and right move between column groups, so single-group tables pass them on.
        if (m_nColumnGroups < 2)
            return FALSE;
        // Left moves one group back and stays put in the first group.
        if (row - visible >= 0)
            row -= visible;
        break;
    case VK_RIGHT:
        if (m_nColumnGroups < 2)
            return FALSE;
        // Right moves one group on; past the last row it wraps to the same line of the first
        // group: visible 10, 25 rows and row 17 give 7.
        row = row + visible < rows ? row + visible : (row + visible) % visible;
        break;
    default:
        return FALSE;
    }
    MoveCursorRow(row, pView);
    return TRUE;
}

void CDrawTable::OnDoubleClick(int hit, CBasePageView* pView)
{
    // Any non-zero hit opens the selection.
    if (hit && pView)
        pView->RunPageCommand(PageCommand::OpenSelection);
}

int CDrawTable::QuickOrderSide(int column) const
{
    // the bid and ask columns by the field they show: their column numbers depend on the column file
    if (column < 0 || column >= ColumnCount())
        return -1;
    const int key = m_aColumns[static_cast<std::size_t>(column)].nKeyIndex;
    const COLUMNKEY* k = (key & KEY_FORMULA) ? nullptr : ColumnKeyAt(Services().Columns(), key);
    if (!k)
        return -1;
    // Bid returns 1, ask 0, any other field or a formula column -1.
    return k->wField == FIELD_BID1 ? 1 : k->wField == FIELD_ASK1 ? 0 : -1;
}

void CDrawTable::OnCellDoubleClick(int code, CBasePageView*)
{
    int c, r;
    // The code is read as a cell index.
    CellFromIndex(code, c, r);
    const int side = QuickOrderSide(c);
    // Only bid and ask cells of existing rows place a quick order from that row's key.
    if (side >= 0 && r >= 0 && r < RowCount())
        QuickOrderFromQuote(Services().Frame(), side, m_aRows[static_cast<std::size_t>(r)].data(), 0);
}
