// The report list's table panel: columns from a column-header set (the name column always first
// and never scrolled), the big-order and compound-field columns when the page shows them, sideways
// scrolling, row keys with groups, column moves, and the answer to an insertion request.
#pragma once
#include "pages/DrawTable.h"
#include "quotes/core/ReportRows.h"

#include <vector>

class CReportPageView;

// the table's flag byte
constexpr BYTE SPECIAL_BIG_ORDERS = 0x01;
constexpr BYTE SPECIAL_COMPOUND = 0x02;

// the column of a column number of the loaded catalogue, titled and coloured as the catalogue says
CDrawColumn CatalogueColumn(const ColumnDefList& defs, int n);

class CSpecialTable : public CDrawTable {
public:
    CSpecialTable();

    // the column list for the header set and flags (compound columns from the page's rows)
    std::vector<CDrawColumn> BuildColumns(const std::vector<ReportRowKey>* rows) const;
    void SetColumns(CBasePageView* pView, int rowsPerPage, const std::vector<ReportRowKey>* rows);
    void RebuildColumns(CBasePageView* pView, int rowsPerPage, const std::vector<ReportRowKey>* rows);
    void SetPageRows(int n);
    int GetColumnKind(int i) const;
    // rows of the visible part that fit into a rectangle of this height
    int RowsForHeight(int height) const;

    BOOL GetCellRect(int column, int row, CRect& rect) const override;
    BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags, CBasePageView* pView) override;
    BOOL OnPageCommand(PageCommand c, UINT nCount, CBasePageView* pView) override;
    void MoveColumn(int from, int to, CBasePageView* pView) override;
    void OnCommData(LPARAM lParam, CBasePageView* pView) override;
    void ScrollRight(CBasePageView* pView);
    void ScrollLeft(CBasePageView* pView);
    // 1 when the current column's cell of the last row is a single blank (the input row), else -rows
    int IsLastRowBlank() const;

    int16_t m_nHeaderSet = 0;
    BYTE m_bFlags = 0;
    DWORD m_nScrolled = 0;
    int m_nPageRows = 1;

private:
    // how the cursor row moves: a column group of rows back or on, or rows back or on
    enum class CursorMove { GroupBack, GroupOn, RowsBack, RowsOn };
    BOOL MoveCursor(CursorMove move, UINT nRepCnt, CBasePageView* pView);
    // the columns moved sideways: the panel is drawn again right of the name column
    void RedrawScrolledColumns(CBasePageView* pView);
};
