// The grid's data without its window: cells, row records, column records and order, widths,
// fixed rows and columns, selection and focus kept in the row states, sorting, keyboard moves,
// the keyed-row operations and the code filter. The window (pages/GridCtrl) draws it and turns
// input into these calls; the hooks below are where the model asks the window to repaint,
// scroll or tell its owner.
#pragma once
#include "platform/core/WinTypes.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#pragma pack(push, 1)
// one per row, beside its cells; travels with the row when rows are sorted
struct GridRowRec {
    DWORD dwKey;     // security handle, news id, colour, ...
    BYTE bTextColor; // 0 default, n: colour id 287 + n
    BYTE bBackColor; // 0 default, n: colour id 543 + n
    BYTE bState;     // GRS_*
    BYTE bMatch;     // GRM_* (code-input lists)
};
// one per column id
struct GridColRec {
    DWORD dwFormat; // DrawText format
    BYTE bState;    // 0x40: drawn in the fixed-cell style
    BYTE bKind;     // 0 text, 1 signed value colouring, 2 check box, 3 colour-coded text
};
#pragma pack(pop)
static_assert(sizeof(GridRowRec) == 8);
static_assert(sizeof(GridColRec) == 6);

constexpr BYTE GRS_FOCUSED = 0x01;
constexpr BYTE GRS_SELECTED = 0x02;
constexpr BYTE GRS_FILTERED = 0x04;
constexpr BYTE GRS_READONLY = 0x08;
constexpr BYTE GRS_FIXED = 0x20;
constexpr BYTE GRS_EXCLUDED = 0x40;
constexpr BYTE GRM_NO_INITIALS = 0x01;  // column 1 is not searched
constexpr BYTE GRM_CODE_ON_NAME = 0x02; // the code is matched on column 2

constexpr BYTE GCS_FIXED_STYLE = 0x40;
constexpr BYTE GCK_TEXT = 0, GCK_SIGNED = 1, GCK_CHECK = 2, GCK_COLOR_CODE = 3;

// grid notification codes (WM_NOTIFY to the owner)
constexpr int GVN_SELCHANGING = -100;
constexpr int GVN_SELCHANGED = -101;
constexpr int GVN_ROWCHANGED = -174;
constexpr int GVN_CLICK = -2;
constexpr int GVN_DBLCLK = -3;
constexpr int GVN_RCLICK = -5;
constexpr int GVN_ODRANGE = -113;

// the cell: one text (UTF-8; compared as GBK when sorting)
class CGridCell {
public:
    void SetText(std::string_view s) { m_strText.assign(s); }
    const std::string& GetText() const { return m_strText; }
    void Empty() { m_strText.clear(); }
    std::string m_strText;
};

// What the code filter and the market filter need to know of a security handle; the program
// answers from its security tables, tests from a fixture.
struct SecurityFacts {
    BYTE bMarket = 0;
    BYTE bInfoKind = 0;  // futures: information flags (bit 0 a futures contract)
    char chName2 = 0;    // futures: the second character of the contract name
    char szCode[7] = {}; // the 6 code characters of the key, NUL-padded
};
class ISecurityLookup {
public:
    virtual ~ISecurityLookup() = default;
    // false when the handle names no security
    virtual bool Lookup(DWORD dwHandle, SecurityFacts& facts) const = 0;
};

// Where the texts of a grid's non-fixed rows live when its owner keeps them: the grid then holds cells
// for its fixed rows only and asks the source for a cell of another row whenever it draws, measures,
// compares or reads it, so a list of tens of thousands of rows costs the grid a row record each.
class IGridRowSource {
public:
    virtual ~IGridRowSource() = default;
    // The text of a non-fixed row's cell (column id), as the grid's cell would hold it.
    virtual void GetRowCellText(int row, int colId, std::string& text) const = 0;
};

// the cell range a grid draws (owner-data notifications, painting)
struct GridRange {
    int nMinRow = -1, nMinCol = -1, nMaxRow = -1, nMaxCol = -1;
};

// a row's code text as the code filter tests it first: its packed start, initials and lengths, and its
// last four characters
struct GridCodeHint {
    std::uint64_t packed = 0;
    std::uint32_t tail = 0;
};

class CGridModel {
public:
    using CompareFn = std::function<int(const CGridCell* a, const CGridCell* b, LPARAM data)>;

    CGridModel(int nRows = 0, int nCols = 0, int nFixedRows = 0, int nFixedCols = 0);
    virtual ~CGridModel() = default;

    // ---- counts and columns
    int GetRowCount() const { return static_cast<int>(m_aRowRec.size()); }
    int GetColumnCount() const { return static_cast<int>(m_aOrder.size()); }
    int GetFixedRowCount() const { return m_nFixedRows; }
    int GetFixedColumnCount() const { return m_nFixedCols; }
    BOOL SetRowCount(int n);
    BOOL SetColumnCount(int n);
    BOOL SetFixedRowCount(int n);
    BOOL SetFixedColumnCount(int n);
    // format and kind when non-zero, the header text when given; col is a column id
    BOOL SetColumnInfo(int col, UINT format, BYTE kind, const char* title);
    const GridColRec* GetColumnRec(int colId) const;
    void SetColumnState(int colId, BYTE state);
    int GetColumnId(int displayCol) const;
    const std::vector<int>& GetColumnOrder() const { return m_aOrder; }
    // moves the column at display index from to display index to (header drag)
    BOOL MoveColumn(int from, int to);
    void SetDefaultRowHeight(int h);
    int GetDefaultRowHeight() const { return m_nRowHeight; }
    BOOL SetColumnWidth(int displayCol, int w, BOOL bResize = TRUE);
    int GetColumnWidth(int displayCol) const;
    // hides the column of that id (width 0), or with showAll gives every hidden column 80 again
    BOOL ShowColumn(int colId, BOOL bShowAll);
    void SetGridLines(int mode);
    int GetGridLines() const { return m_nGridLines; }
    int GetRowHeight(int row) const;
    // The saved layout: the owner's arrays, adopted when they hold a valid permutation of this
    // grid's column ids (and widths) of the right size, emptied when of another non-zero size.
    void SetColumnOrder(BYTE* pDirty, std::vector<DWORD>* pOrder, std::vector<DWORD>* pWidths);

    // ---- cells
    CGridCell* GetCell(int row, int displayCol);
    const CGridCell* GetCell(int row, int displayCol) const;
    // copies at most size-1 characters and a NUL; returns the length copied (-1 no cell)
    int GetItemText(int row, int displayCol, char* buffer, int size) const;
    std::string GetItemText(int row, int displayCol) const;
    BOOL SetItemText(int row, int displayCol, std::string_view text);
    struct Item {
        int row, colId;
        UINT mask; // 1 text
        const char* text;
    };
    BOOL SetItem(const Item& item);
    int InsertRow(std::string_view text, int pos = -1);
    BOOL DeleteRow(int row);
    void DeleteNonFixedRows();
    void DeleteAllItems();
    BOOL SetCheck(int row, int displayCol, BOOL on);
    BOOL GetCheck(int row, int displayCol) const;
    // The owner keeps the texts of the non-fixed rows (nullptr: the grid keeps them again, empty);
    // writes to those rows' cells are then dropped: the owner changes its texts and repaints.
    void SetRowSource(const IGridRowSource* source);
    void SetUserData(DWORD w) { m_dwUserData = w; }
    DWORD GetUserData() const { return m_dwUserData; }

    // ---- row records (keys, states) and keyed operations
    int SetRowKey(int row, DWORD key);
    DWORD GetRowKey(int row) const;
    const GridRowRec* GetRowRec(int row) const;
    BOOL SetItemState(int row, int col, BYTE state);
    BYTE GetItemState(int row, int col = 0) const;
    int GetFirstSelectableRow() const;
    int FindRowByKey(DWORD key) const;
    int AppendKeyedRow(DWORD key, const std::vector<std::string>& texts, BYTE textColor, BYTE backColor);
    // texts as consecutive 50-byte NUL-terminated fields, one per column
    int InsertRowAt(int pos, DWORD key, const char* fields, BYTE textColor, BYTE backColor);
    int SetKeyedRow(int row, DWORD key, const std::vector<std::string>& texts, BYTE textColor, BYTE backColor,
                    BYTE extraMatch);
    int SetRowTexts(int row, DWORD key, const char* fields, BYTE textColor, BYTE backColor);
    int UpdateRowByKey(int displayCol, DWORD key, std::string_view text, BYTE textColor, BYTE backColor);
    int FindKeyedRowPos(DWORD key);
    int DeleteRowsByKeyRange(DWORD lo, DWORD hi);
    void SetTopRow(int row, BOOL bRedraw);
    // the code filter over the rows; text in upper case; returns the best row or -1
    int FilterRows(const char* text, int flags);
    int ShowRowsByKeyRange(DWORD lo, DWORD hi, DWORD limit);
    int ShowRowsByMarkets(const BYTE* markets, int count);
    void SetSecurityLookup(const ISecurityLookup* p) { m_pLookup = p; }
    BYTE m_bSecuritiesOnly = 0;

    // ---- selection, focus and keys
    int GetFocusRow() const { return m_nFocusRow; }
    int GetFocusCol() const { return m_nFocusCol; }
    // moves the focus (and selection in list mode) to a cell, notifying the owner
    void SetFocusCell(int row, int col);
    void SelectRows(int from, int to);
    void SelectAll();
    void ClearSelection();
    // one key press (VK_* code); shift/ctrl state given; TRUE when the focus moved
    BOOL OnKey(UINT vk, bool shift, bool ctrl);
    // the focus moves the arrows, PageUp, PageDown, Home and End make, also asked for without a key
    enum class Move { RowUp, RowDown, PageUp, PageDown, Home, End };
    BOOL MoveFocus(Move m, bool shift = false, bool ctrl = false);
    int NextVisibleRow(int row, int step) const;
    int NextVisibleCol(int col, int step) const;
    // row at display position; -1 outside
    int GetSelectedRow() const { return m_nSelectedRow; }

    // ---- sorting
    void SetCompareFunction(CompareFn fn) { m_fnCompare = std::move(fn); }
    BOOL SortItems(int displayCol, BOOL bAscending, LPARAM data = 0);
    // the header-click cycle: ascending, descending, cleared (posts 300 to the owner)
    void OnHeaderSortClick(int displayCol);
    void Resort();
    int GetSortColumn() const { return m_nSortCol; }
    BOOL GetSortAscending() const { return m_bAscending; }

    // ---- geometry (client size set by the window; scroll offsets in pixels)
    void SetClientSize(int cx, int cy);
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    int GetVirtualHeight() const;
    int GetVirtualWidth() const;
    int m_nVScroll = 0, m_nHScroll = 0;
    int m_cxClient = 0, m_cyClient = 0;
    // the largest row offset: whole rows, the last one in view
    int GetMaxVScroll() const;
    // clamps the scroll offsets into range
    void ClampScroll();
    // the visible non-fixed range for the current scroll offsets
    GridRange GetVisibleNonFixedRange() const;
    // top of a non-fixed row relative to the start of the non-fixed area, ignoring scrolling
    int RowOffset(int row) const;
    // scrolls so that a cell is fully visible; TRUE when it moved
    BOOL EnsureVisible(int row, int col);
    // scrolls by lines (rows of non-zero height) or pages
    void ScrollLines(int lines);
    void ScrollPage(int pages);

    // ---- settings (public as the owners set them)
    BYTE m_bMode = 0;
    int m_nMargin = 2;
    int m_nNoHighlightCols = 0;
    bool m_bOwnerData = false;
    bool m_bListMode = true;
    bool m_bSingleRowSelection = true;
    bool m_bEnableSelection = true;
    bool m_bFixedColumnSelection = true;
    bool m_bSortOnHeaderClick = false;
    bool m_bHandleTab = true;
    bool m_bAllowDraw = true;
    bool m_bFixedCellHighlight = true;
    bool m_bAllowColumnResize = true;
    bool m_bHiddenColUnhide = true; // columns may be dragged to width 0

protected:
    // the window's side; the model alone does nothing
    virtual void ResetScrollBars() {}
    virtual void RedrawRow(int row) {}
    virtual void Repaint() {}
    virtual void Notify(int code, int row, int col) {}
    virtual void PostToOwner(UINT msg, WPARAM w, LPARAM l) {}
    virtual void OnWaitCursor(bool on) {}

    // the cells column by column (indexed by column id, then row; none in owner-data mode): a search
    // over tens of thousands of rows reads only the columns it compares. A column is a deque, so that
    // a row put in near the top (the newest first) moves the few cells above it, not every cell below.
    using CellColumn = std::deque<CGridCell>;
    std::vector<CellColumn> m_cols;
    // every write to a cell goes through here: the filter's per-row hints are then built again
    CGridCell& Cell(int row, int colId)
    {
        m_bHintsDirty = true;
        return const_cast<CGridCell&>(std::as_const(*this).Cell(row, colId));
    }
    // a row of the row source is read into one of two spare cells (two, so that two rows can be
    // compared): the cell holds until the next but one such read
    const CGridCell& Cell(int row, int colId) const
    {
        if (m_pRowSource && row >= m_nFixedRows) {
            CGridCell& c = m_aSourced[m_nSourcedNext ^= 1];
            m_pRowSource->GetRowCellText(row, colId, c.m_strText);
            return c;
        }
        return m_cols[static_cast<std::size_t>(colId)][static_cast<std::size_t>(row)];
    }
    std::vector<GridRowRec> m_aRowRec;
    std::vector<GridColRec> m_aColRec;
    std::vector<int> m_aOrder;  // display index -> column id
    std::vector<int> m_aWidths; // by column id
    int m_nFixedRows = 0, m_nFixedCols = 0;
    int m_nRowHeight = 20;
    int m_nGridLines = 3;
    int m_nFocusRow = -1, m_nFocusCol = -1;
    int m_nSelStartRow = -1, m_nSelStartCol = -1;
    int m_nSelectedRow = -1;
    int m_nKeyCache = -1; // last row found or inserted by FindKeyedRowPos
    DWORD m_dwUserData = 0;
    int m_nSortCol = -1; // column id
    BOOL m_bAscending = TRUE;
    CompareFn m_fnCompare;
    const ISecurityLookup* m_pLookup = nullptr;
    BYTE* m_pLayoutDirty = nullptr;
    std::vector<DWORD>* m_pLayoutOrder = nullptr;
    std::vector<DWORD>* m_pLayoutWidths = nullptr;

    // rows changed in number, order or height: the visible-row index is rebuilt when next asked
    void MarkRowsChanged();
    // the non-fixed rows of non-zero height, in order
    const std::vector<int>& VisibleRows() const;

private:
    // the focus (and the selection) to a cell, the owner told; FALSE when it is there already
    BOOL FocusOn(int row, int col, bool shift, bool tab);
    const IGridRowSource* m_pRowSource = nullptr;
    mutable CGridCell m_aSourced[2];
    mutable unsigned m_nSourcedNext = 0;
    // how many rows of that many have cells of their own
    std::size_t CellRows(std::size_t rows) const
    {
        return m_pRowSource ? std::min(rows, static_cast<std::size_t>(m_nFixedRows)) : rows;
    }
    // per row, the few characters the code filter tests first (see FilterRows)
    std::vector<GridCodeHint> m_aHint;
    bool m_bHintsDirty = true;
    // false while at most the remembered selected row has the selected bit (single-row selection)
    bool m_bOthersSelected = true;
    mutable std::vector<int> m_aVisible;
    mutable bool m_bVisibleDirty = true;
    void AdoptLayout();
    void HandBackLayout();
    int InsertRowRaw(int pos);
    void SwapRows(int a, int b);
    void QuickSort(int colId, int lo, int hi, bool asc, LPARAM data, std::vector<std::string>* gbk);
    int CompareRows(int colId, int a, int b, LPARAM data, const std::vector<std::string>* gbk) const;
};

// The code test of the code filter for one row (its code, initials and name cells): the length
// of the text it matched on, or -1. typed is upper case.
int CodeMatchLength(const GridRowRec& rec, const CGridCell& code, const CGridCell& initials, const CGridCell& name,
                    std::string_view typed, const ISecurityLookup* lookup);

// Texts of one row of a 50-byte field block (InsertRowAt, SetRowTexts); never reads past a field.
std::vector<std::string> SplitFields50(const char* fields, int count);
