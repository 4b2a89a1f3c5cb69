// The grid of columns and rows a page divides its draw rect into, the cells that place its panels,
// the split lines the user drags, and the chart-area layouts of the technical-analysis pages.
// Pure geometry: the page view gives the draw rect and its own relayout, and hears which rects to
// repaint.
#pragma once
#include "pages/core/DisplaySettings.h"
#include "platform/core/Geometry.h"
#include "platform/core/WinTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

#pragma pack(push, 1)
struct LayoutSpec {
    DWORD
    dwFlags; // bits 0..7 percentage (above 100 counts as 0), 0x100 rest, 0x200 dotted line before, 0x400 percent of the rect
    int32_t nSize;
    int32_t nMin;
    float fFraction; // rows: non-zero gives this fraction of the rect's bottom
};
struct LayoutCell {
    DWORD dwId;
    DWORD dwFlags; // 1 by default; bit 1 chart-area cells
    int32_t nCol;
    int32_t nRow;
    int32_t nColSpan;
    int32_t nRowSpan;
};
#pragma pack(pop)
static_assert(sizeof(LayoutSpec) == 16);
static_assert(sizeof(LayoutCell) == 24);

constexpr DWORD LAYOUT_REST = 0x100;
constexpr DWORD LAYOUT_LINE = 0x200;
constexpr DWORD LAYOUT_PERCENT = 0x400;
constexpr int SPLIT_ROW_BASE = 1000;
// right quote column of chart pages (the page record's state word)
constexpr WORD RIGHT_COLUMN_HIDDEN = 65533;
constexpr WORD RIGHT_COLUMN_SHOWN = 65534;
constexpr WORD RIGHT_COLUMN_UNDECIDED = 0xFFFF;

class CCellLayout {
public:
    // the client rect in logical units
    std::function<CRect()> fnDrawRect;
    // the page places its panels; FALSE when the sizes cannot be used
    std::function<BOOL()> fnRecalcLayout;
    // a rect to repaint (with erase) while a split line moves
    std::function<void(const CRect&)> fnInvalidate;
    // tells the right-column panel whether that column is hidden
    std::function<void(bool bHidden)> fnRightColumn;
    // the page's display setting that shows the chart pages' right quote column (none: shown)
    std::function<bool()> fnRightQuoteOn;
    // the page record's right-column state word (none: always undecided)
    std::function<WORD()> fnGetRightState;
    std::function<void(WORD)> fnSetRightState;
    // the state held in a plain word
    void BindRightState(WORD* p)
    {
        fnGetRightState = [p] { return *p; };
        fnSetRightState = [p](WORD w) { *p = w; };
    }
    // the saved chart-area sizes (area i at [i])
    const std::vector<int>* pSavedSizes = nullptr;

    BOOL SetLayout(int columns, int rows, const LayoutSpec* colSpecs, const LayoutSpec* rowSpecs,
                   const LayoutCell* cells);
    void ClearLayout();
    void RecalcCellRects();
    CRect GetLayoutCellRect(int col, int row) const;
    const LayoutCell* FindLayoutCell(int col, int row) const;
    CPoint GetLayoutLinePos(int c, int r) const;
    // the 4-unit band of a split line (empty when no cell starts at it)
    CRect GetSplitLineRect(int code) const;
    int HitTestSplitLine(CPoint point);
    void MoveSplitLine(int code, int delta);
    // the parts of the dotted split lines inside clip
    std::vector<CRect> LayoutFrameRects(const CRect& clip) const;

    BOOL SetChartLayout(int rows, int width, BOOL bRightColumn);
    BOOL SetupChartRows(BOOL bSavedSizes);
    BOOL ChangeChartRows(int delta);
    void FitLayoutToWidth(LayoutSpec& spec, BOOL bRightColumn);
    // the right quote column command: hides a shown column or shows a hidden one
    BOOL ToggleRightColumn();

    int Columns() const { return m_nColumns; }
    int Rows() const { return m_nRows; }
    int CellCount() const { return m_nCells; }
    const std::vector<LayoutSpec>& ColumnSpecs() const { return m_aCols; }
    const std::vector<LayoutSpec>& RowSpecs() const { return m_aRows; }
    const std::vector<LayoutCell>& Cells() const { return m_aCells; }
    const CRect& SplitRect() const { return m_rcSplit; }
    int SavedRightWidth() const { return m_nSavedRightWidth; }
    void SetSavedRightWidth(int w) { m_nSavedRightWidth = w; }
    // the cell-rect cache of the view: emptied whenever sizes are recomputed
    std::vector<CRect> m_aCellRects;

private:
    static bool RestOk(int count, const LayoutSpec* specs);
    void InvalidateLines();

    int m_nColumns = 0, m_nRows = 0, m_nCells = 0;
    std::vector<LayoutSpec> m_aCols, m_aRows;
    std::vector<LayoutCell> m_aCells;
    CRect m_rcSplit;
    int m_nSavedRightWidth = 0;
};
