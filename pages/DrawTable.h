// The table panel: securities as rows, quote fields as columns. It keeps the rows (10-byte keys),
// the column descriptors, the cell texts with their change times, the current cell and the
// scroll position, fills on a quote push the cells of the rows it changed from the table views the
// push hands down, and draws them with their marks, arrows and change highlights.
#pragma once
#include "pages/DrawObj.h"
#include "pages/core/FieldValues.h"

#include <array>
#include <map>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class CDC;

// table flags (the panel's flags word)
constexpr WORD TABLE_GROUP_BARS = 0x20;
constexpr WORD TABLE_HEADER_BAR = 0x10;
constexpr WORD TABLE_APPEND = 0x80;
constexpr WORD TABLE_MARGIN_LEFT = 0x100;
constexpr WORD TABLE_MARGIN_RIGHT = 0x200;
constexpr WORD TABLE_MARGIN_TOP = 0x400;
constexpr WORD TABLE_MARGIN_BOTTOM = 0x800;
constexpr WORD TABLE_ROW_LINES = 0x1000; // several row lines per row
constexpr WORD TABLE_CURSOR = 0x2000;
constexpr WORD TABLE_HEADER = 0x4000;
constexpr WORD TABLE_ROW_LABELS = 0x8000;

// column layout bits
constexpr WORD COL_GROW = 0x80;
constexpr WORD COL_REST = 0x100;
constexpr WORD COL_SHOWN = 0x200;
constexpr WORD COL_PERCENT = 0x400;
constexpr WORD COL_SHARE = 0x800;
constexpr WORD COL_ARROW = 0x1000;
constexpr WORD COL_TRIANGLE = 0x2000;
constexpr WORD COL_DECIMALS = 0x4000;
constexpr WORD COL_WIDE = 0x8000;
constexpr int KEY_FORMULA = 0x1000;

#pragma pack(push, 1)
struct CDrawColumn {
    WORD wLayout = 1024;
    int32_t nWidth = 0; // for a row line: its height
    int32_t nWanted = 0;
    char szName[31] = {};  // header text (UTF-8)
    DWORD dwLineStyle = 0; // 0 solid, 5 none
    DWORD dwLineWidth = 0;
    DWORD dwLineFlag = 0;
    DWORD dwLineColor = 0;
    DWORD dwHeaderColor = 1;
    DWORD dwColor = 33;     // 0xFFFFFFFF: the colour follows the mark
    WORD wExtra = 0;        // DT_CENTER / DT_RIGHT of cells and header
    int32_t nKeyIndex = -1; // column number in the column-key catalogue
    BYTE bListFlags = 0;
    BYTE bSpare = 0;
    BYTE bKind = 0;

    void Init(int width, const char* name, WORD layout, WORD extra, DWORD color, DWORD headerColor);
    void InitEx(int keyIndex, DWORD headerColor, int width, const char* name, WORD layout, WORD extra, DWORD color);
};
// one entry of a header set
struct HeaderSetEntry {
    WORD wKeyIndex;
    char szName[20];
    BYTE bFlags;
};
#pragma pack(pop)
static_assert(sizeof(CDrawColumn) == 74);
static_assert(sizeof(HeaderSetEntry) == 23);

using RowKey = std::array<BYTE, 10>;

// the text of a formula column (key index with 0x1000) for a row: the formula evaluator's quote
// entry plugs in here; false leaves the cell as it is
using FormulaColumnFn = bool (*)(const BYTE* rowKey, int columnId, std::string& text);
void SetFormulaColumnSource(FormulaColumnFn fn);
// the other contracts a row's formula columns read (its compound-field record: keys B..D at +10,
// +20, +30, resolved); false when the row has none
using CompoundRefsFn = bool (*)(const BYTE* rowKey, BYTE* block46);
void SetCompoundRefsSource(CompoundRefsFn fn);

class CDrawTable : public CDrawObj {
    DECLARE_DYNCREATE(CDrawTable)
public:
    // out of line, like the destructor: the measuring DC is an incomplete type here
    CDrawTable();
    explicit CDrawTable(const CRect& rect);
    ~CDrawTable() override;

    // ---- panel operations ----
    HCURSOR GetHandleCursor(int n) const override;
    // fills the rows shown from the quote tables (all of them, or those a push changed) and repaints
    // the cells whose text changed
    void OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views) override;
    void OnQuotesChanged(CBasePageView* pView, SecurityTableViews& views, const CQuoteChanges& changes) override;
    void SetRows(const BYTE* keys, int count, CBasePageView* pView) override;
    void Draw(CDC* pDC, const CRect& clip) override;
    BOOL MoveTo(const CRect& rect, CBasePageView* pView) override;
    int HitTest(int x, int y, CBasePageView* pView, int flags) override;
    void OnDoubleClick(int hit, CBasePageView* pView) override;
    BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags, CBasePageView* pView) override;
    BOOL OnPageCommand(PageCommand c, UINT nCount, CBasePageView* pView) override;
    // a double click on a bid or ask price: the trade bar's ticket at that price
    void OnCellDoubleClick(int code, CBasePageView* pView) override;
    // 1 for a column of bid prices, 0 for ask prices, -1 for the others
    int QuickOrderSide(int column) const;

    // ---- the table's own ----
    virtual void SetColumns(WORD flags, int columns, int visibleRows, int groups, CFont* pFont, DWORD penStyle,
                            int marginX, int marginY, DWORD frameColor, const std::vector<CDrawColumn>& columnSet,
                            const std::vector<CDrawColumn>& rowLineSet, CBasePageView* pView);
    virtual BOOL GetCellRect(int column, int row, CRect& rect) const;
    virtual BOOL RecalcLayout(CSize& size);

    void GetContentRect(CRect& rect) const;
    // the right edge of the room the table was given: a column reaching past it is not drawn at all
    // (its place stays background) until scrolling the columns brings it in whole
    int ShownRight() const;
    void SetPosition(const CRect& rect, CBasePageView* pView);
    BOOL SetCellText(int column, int row, const std::string& text, bool bNoHighlight);
    const std::string& GetCellString(int column, int row) const;
    // (column, row) of a cell index; (-1, -1) unless 0 <= index < cell count
    void CellFromIndex(int index, int& column, int& row) const;
    int IndexFromCell(int column, int row) const;
    int CellCount() const { return static_cast<int>(m_aCellText.size()); }
    void ExpireHighlights(std::time_t now, CBasePageView* pView);
    void ApplyGridStyle(int style);
    void SetFont(CFont* pFont) { m_pFont = pFont; }
    void ResizeCellStore();
    // a new number of visible rows; the texts of the rows that stay are kept
    void SetVisibleRows(int rows, CBasePageView* pView);
    void SetColumnsFixed(CBasePageView* pView);
    // the row spacing setting changed since the row lines were measured: each line (and the header)
    // moves by the difference, so an open list takes it as one opened afterwards; true when it did
    bool FollowRowSpace();
    void BuildColumns(std::vector<CDrawColumn>& out, const HeaderSetEntry* entries, int count, const BYTE* lineWords,
                      DWORD headerColor) const;
    int SetCurrentCell(int index, CBasePageView* pView);
    void SetCurrentCellAt(int column, int row, CBasePageView* pView)
    {
        SetCurrentCell(IndexFromCell(column, row), pView);
    }
    void ShowCell(int column, int row, CBasePageView* pView, BOOL bScroll);
    // the table shows a cursor row: keys and commands move it
    bool HasCursorRow() const;
    // the cursor row moved there, the old and new rows repainted and the new one scrolled into view
    void MoveCursorRow(int row, CBasePageView* pView);
    void SetScrollPos(CBasePageView* pView, int firstColumn, int firstRow);
    int SetRowKey(const BYTE* key10, int row, CBasePageView* pView, BYTE flag);
    void AppendRow(CBasePageView* pView);
    void FormatCellDouble(double value, int16_t decimals, char* out) const;
    // the rect of the cells changed by the last fill (empty when nothing changed)
    const CRect& LastFillRect() const { return m_rcFilled; }
    // what the last fill handed the view to paint again: the changed cells, neighbours in a row as one
    const std::vector<CRect>& LastFillRects() const { return m_aFillRects; }
    // cells the last Draw painted
    int LastDrawnCells() const { return m_nDrawnCells; }

    int ColumnCount() const { return static_cast<int>(m_aColumns.size()); }
    int RowCount() const { return static_cast<int>(m_aRows.size()); }
    int CurrentRow() const { return m_nCurRow; }
    const std::vector<CDrawColumn>& Columns() const { return m_aColumns; }
    std::vector<CDrawColumn>& RowLines() { return m_aRowLines; }
    const RowKey& Row(int i) const { return m_aRows[static_cast<std::size_t>(i)]; }
    DWORD CellTime(int index) const
    {
        return index >= 0 && index < static_cast<int>(m_aCellTimes.size())
                   ? m_aCellTimes[static_cast<std::size_t>(index)]
                   : 0;
    }

    int m_nRefPrice = 0;
    int m_nColumnGroups = 1;
    int m_nVisibleRows = 1;
    int m_nHeaderHeight = 0;
    int m_nFirstCol = 0, m_nFirstRow = 0;
    int m_nCurRow = -1, m_nCurCol = -1;
    CFont* m_pFont = nullptr;
    DWORD m_dwPenStyle = 0;
    int m_nMarginX = 0, m_nMarginY = 0;
    DWORD m_dwFrameColor = 0;
    BYTE m_bKeepWidth = 0;
    BYTE m_bShownOnly = 0;
    BYTE m_bHighlight = 1;
    BYTE m_bShowNames = 0; // the kind's name switch
    BYTE m_bTriangleMarker = 1;
    DWORD m_dwSortKey = 0;
    BYTE m_bSortFlags = 0;
    int m_nRowNumberWidth = 0;
    int16_t m_nFirstFilled = 0;
    int m_nAppendPos = 0;
    int m_nRowOffset = 0; // row numbers of a sorted list start after it
    int m_nDragMarkWidth = 0;

protected:
    CDC* MeasureDC();
    // bName: a name, whose extent is kept for the next time it is shown
    int Measure(const std::string& text, WORD layout, bool bName = false) const;
    CFont* MeasureFont() const;
    void DrawFrame(CDC* pDC);
    // a shown cell of the part being painted, at its rectangle
    void DrawCell(CDC* pDC, int index, int column, int row, const CRect& rc, std::time_t now);
    // what a cell's drawing covers: its rectangle and the marks drawn beside it
    CRect CellPaintRect(int column, const CRect& cell) const
    {
        CRect r = cell;
        // the triangle mark sits left of its cell's text
        if (column >= 0 && column < ColumnCount() &&
            (m_aColumns[static_cast<std::size_t>(column)].wLayout & COL_TRIANGLE))
            r.left -= cell.Height();
        return r;
    }
    // adds a cell's paint rect to rects, joined with the one before where their union is a rect
    static void AddJoinedRect(std::vector<CRect>& rects, CRect r);
    void FillNameCell(int row);
    // SetCellText, giving the cell's rect (empty where it has none) to a caller that needs it too
    BOOL StoreCellText(int column, int row, const std::string& text, bool bNoHighlight, CRect* pCell);
    std::string HeaderText(const CDrawColumn& c) const;
    // cell rows that hold something: the rows, or the lines of a table that shows one field per line
    int CellRowLimit() const
    {
        return (m_wFlags & TABLE_ROW_LABELS) ? static_cast<int>(m_aRowLines.size()) : RowCount();
    }
    bool ShowsNames() const { return (m_wFlags & TABLE_HEADER) || m_bShowNames; }
    int NameColumn() const;

    std::vector<std::string> m_aCellText;
    std::vector<DWORD> m_aCellTimes;
    std::vector<RowKey> m_aRows;
    std::vector<WORD> m_aRowFlags;
    std::vector<CDrawColumn> m_aColumns;
    std::vector<CDrawColumn> m_aRowLines;
    std::unique_ptr<CDC> m_pMeasure;
    CRect m_rcFilled;
    std::vector<CRect> m_aFillRects;    // kept: a push fills it again
    std::vector<CRect> m_aExpiredRects; // cells whose highlight ended, kept likewise
    std::vector<CRect> m_aDrawColumns;  // the cells across a column group while drawing, kept likewise
    int m_nDrawnCells = 0;
    // while the table draws with "价格小数带下画线" on: the small underlined font of the decimals
    CFont* m_pCellDecimalFont = nullptr;
    // the row spacing the row lines of a column-drag table were measured with
    int m_nRowSpaceMeasured = 0;

private:
    // whether a push's changes reach the row (its security, or an option's underlying)
    bool RowChanged(const SecurityTableViews& views, const RowKey& key) const;
    // whether one of the other contracts the row's formula columns read changed since its last fill
    bool ComponentsChanged(const RowKey& key);
    // per row security: its components and the stamps seen of them
    std::map<std::array<BYTE, 7>, std::array<BYTE, 46>> m_mapRowRefs;

    const CQuoteChanges* m_pChanges = nullptr; // the push being filled in; null: every row
    // the rows the last fill read (shown then): rows coming into view are read whatever a push changed
    int m_nFilledFrom = 0, m_nFilledTo = 0;
};
