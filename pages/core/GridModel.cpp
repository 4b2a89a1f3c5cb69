/*
 * Keeps a grid's data model: per-row records (key, colours, state bits, match flags), per-column
 * records, a display order that maps display positions to column ids, widths indexed by column id,
 * and cells stored column by column, with no cells at all in owner-data mode. Row and column edits
 * keep focus, selection, anchor and key-cache indexes in step, and they mark the index of
 * height-taking rows stale, so VisibleRows rebuilds it only when the scroll geometry next asks.
 * FilterRows and the ShowRowsBy methods hide rows through state bits, packed per-row hints let the
 * filter skip most full text compares, and sorting swaps cells and records together. Saved column
 * order and widths are adopted from caller-owned vectors and written back to them.
 */
#include "pages/core/GridModel.h"

#include "platform/core/Codec.h"
#include "platform/core/Resource.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include "platform/core/RowSearch.h"

namespace {
// Every column that SetColumnCount adds gets this format; SetColumnInfo replaces it only when
// given a nonzero format.
constexpr UINT kDefaultFormat = 0x0004 | 0x0020 | 0x0800; // DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX
// Width of each newly added column, and the width ShowColumn gives back to every zero-width column
// when asked to show all.
constexpr int kDefaultWidth = 80;
// widths come from a file too: keep sums far from overflowing
constexpr int kMaxWidth = 32767;

// Virtual-key codes compared by OnKey.
constexpr UINT VK_TAB_ = 0x09, VK_PRIOR_ = 0x21, VK_NEXT_ = 0x22, VK_END_ = 0x23, VK_HOME_ = 0x24, VK_LEFT_ = 0x25,
               VK_UP_ = 0x26, VK_RIGHT_ = 0x27, VK_DOWN_ = 0x28;

// A row takes no height when FilterRows has filtered it or a ShowRowsBy method has excluded it;
// the selected, focused and fixed bits play no part.
bool Hidden(BYTE state) { return (state & (GRS_FILTERED | GRS_EXCLUDED)) != 0; }
} // namespace

// The fields form a block of count fixed 50-byte slots. Each slot is read up to its first NUL and
// at most 49 bytes, so a slot with no terminator never runs into the next one. For example, count
// 4 reads 200 bytes. A null block gives an empty vector, which callers treat as no texts.
std::vector<std::string> SplitFields50(const char* fields, int count)
{
    std::vector<std::string> v;
    if (!fields)
        return v;
    for (int i = 0; i < count; ++i) {
        const char* f = fields + static_cast<std::size_t>(i) * 50;
        v.emplace_back(f, strnlen(f, 49));
    }
    return v;
}

// Rows are sized first so that SetColumnCount creates each new cell column with the right length.
// The fixed counts come last because each one can grow its count and sets the fixed bits on rows
// or columns that already exist.
CGridModel::CGridModel(int nRows, int nCols, int nFixedRows, int nFixedCols)
{
    SetRowCount(nRows);
    SetColumnCount(nCols);
    SetFixedRowCount(nFixedRows);
    SetFixedColumnCount(nFixedCols);
}

// ---------------------------------------------------------------- counts and columns

BOOL CGridModel::SetRowCount(int n)
{
    // The hints are marked stale before any check, so the next FilterRows rebuilds them even when
    // this call changes nothing.
    m_bHintsDirty = true;
    if (n < 0)
        return FALSE;
    const int old = GetRowCount();
    if (n == old)
        return TRUE;
    // The row records are resized in a copy and swapped in only after the cell columns are
    // resized, so a bad_alloc returns FALSE with m_aRowRec still at its old size. New rows start
    // with an all-zero record: key 0 and no state bits.
    try {
        std::vector<GridRowRec> recs = m_aRowRec;
        recs.resize(static_cast<std::size_t>(n), GridRowRec{0, 0, 0, 0, 0});
        if (!m_bOwnerData)
            for (auto& col : m_cols)
                col.resize(CellRows(static_cast<std::size_t>(n)));
        m_aRowRec.swap(recs);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    // When shrinking, indexes that now point past the end are dropped, and the focus column goes
    // with the focus row. The fixed count is clamped so that it never exceeds the row count.
    if (n < old) {
        if (m_nFocusRow >= n)
            m_nFocusRow = m_nFocusCol = -1;
        if (m_nSelectedRow >= n)
            m_nSelectedRow = -1;
        if (m_nKeyCache >= n)
            m_nKeyCache = -1;
        if (m_nFixedRows > n)
            m_nFixedRows = n;
    }
    // New rows that fall inside the fixed count get the fixed bit. For example, with old 2, fixed
    // 3 and n 5, only row 2 is marked.
    for (int r = old; r < std::min(n, m_nFixedRows); ++r)
        m_aRowRec[static_cast<std::size_t>(r)].bState |= GRS_FIXED;
    MarkRowsChanged();
    ResetScrollBars();
    return TRUE;
}

BOOL CGridModel::SetColumnCount(int n)
{
    // Hints are marked stale here as well, because FilterRows reads column ids 0 to 2 and cannot
    // use them until at least three columns exist.
    m_bHintsDirty = true;
    if (n < 0)
        return FALSE;
    const int old = GetColumnCount();
    if (n == old)
        return TRUE;
    try {
        std::vector<GridColRec> recs = m_aColRec;
        std::vector<int> order = m_aOrder, widths = m_aWidths;
        // Order and widths are built in copies next to the records and swapped in together, so on
        // bad_alloc all three keep their old sizes.
        recs.resize(static_cast<std::size_t>(n), GridColRec{kDefaultFormat, 0, 0});
        widths.resize(static_cast<std::size_t>(n), kDefaultWidth);
        // Added ids go to the end of the display order. Shrinking removes ids at or above n
        // wherever they sit, and the rest keep their relative places. For example, order {2,0,3,1}
        // with n 2 becomes {0,1}.
        if (n > old) {
            for (int id = old; id < n; ++id)
                order.push_back(id);
        } else {
            order.erase(std::remove_if(order.begin(), order.end(), [n](int id) { return id >= n; }), order.end());
        }
        // Each new cell column starts with CellRows of the current row count, the same length the
        // existing columns keep.
        if (!m_bOwnerData)
            m_cols.resize(static_cast<std::size_t>(n), CellColumn(CellRows(m_aRowRec.size())));
        m_aColRec.swap(recs);
        m_aOrder.swap(order);
        m_aWidths.swap(widths);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    // Fixed columns are counted by display position. The fixed style goes on the column id shown
    // at each newly added position that lies inside the fixed count.
    if (m_nFixedCols > n)
        m_nFixedCols = n;
    for (int c = old; c < std::min(n, m_nFixedCols); ++c)
        m_aColRec[static_cast<std::size_t>(m_aOrder[static_cast<std::size_t>(c)])].bState |= GCS_FIXED_STYLE;
    // Losing the focus column clears the whole focus cell. The sort column is an id, so it is
    // forgotten only when that id itself was removed.
    if (m_nFocusCol >= n)
        m_nFocusRow = m_nFocusCol = -1;
    if (m_nSortCol >= n)
        m_nSortCol = -1;
    // A saved order or width list that has the wrong size is rejected, so the layout is re-adopted
    // now that the count may match it.
    AdoptLayout();
    ResetScrollBars();
    return TRUE;
}

BOOL CGridModel::SetFixedRowCount(int n)
{
    // A count above the row count first grows the rows; if that fails, nothing is changed.
    if (n < 0)
        return FALSE;
    if (n > GetRowCount() && !SetRowCount(n))
        return FALSE;
    // Rows below n gain the fixed bit, rows between n and the old fixed count lose it, and the
    // other rows keep their bits. For example, going from 3 to 1 clears the bit on rows 1 and 2
    // only.
    for (int r = 0; r < GetRowCount(); ++r) {
        BYTE& s = m_aRowRec[static_cast<std::size_t>(r)].bState;
        s = r < n ? (s | GRS_FIXED) : (r < m_nFixedRows ? static_cast<BYTE>(s & ~GRS_FIXED) : s);
    }
    m_nFixedRows = n;
    // With a row source, the length of a cell column is taken from CellRows of the row count, so
    // it is resized after the fixed count changes.
    if (m_pRowSource && !m_bOwnerData)
        for (auto& col : m_cols)
            col.resize(CellRows(m_aRowRec.size()));
    MarkRowsChanged();
    ResetScrollBars();
    return TRUE;
}

BOOL CGridModel::SetFixedColumnCount(int n)
{
    if (n < 0)
        return FALSE;
    if (n > GetColumnCount() && !SetColumnCount(n))
        return FALSE;
    // The style bit is set by display position on the id found there, just as in SetColumnCount.
    // Widths and the visible-row index are not affected.
    for (int c = 0; c < GetColumnCount(); ++c) {
        BYTE& s = m_aColRec[static_cast<std::size_t>(m_aOrder[static_cast<std::size_t>(c)])].bState;
        if (c < n)
            s |= GCS_FIXED_STYLE;
        else if (c < m_nFixedCols)
            s &= static_cast<BYTE>(~GCS_FIXED_STYLE);
    }
    m_nFixedCols = n;
    ResetScrollBars();
    return TRUE;
}

BOOL CGridModel::SetColumnInfo(int col, UINT format, BYTE kind, const char* title)
{
    // Here col indexes the column records and cells directly as a column id, not as a display
    // position. A zero format or kind keeps the existing value, and the title goes into the row-0
    // cell of that id.
    if (col < 0 || col >= GetColumnCount())
        return FALSE;
    GridColRec& r = m_aColRec[static_cast<std::size_t>(col)];
    if (format)
        r.dwFormat = format;
    if (kind)
        r.bKind = kind;
    if (title && GetRowCount() > 0 && !m_bOwnerData)
        Cell(0, col).SetText(title);
    return TRUE;
}

const GridColRec* CGridModel::GetColumnRec(int colId) const
{
    // The returned pointer points into m_aColRec, and SetColumnCount swaps that vector out, so the
    // pointer cannot be kept across a column-count change.
    return colId >= 0 && colId < GetColumnCount() ? &m_aColRec[static_cast<std::size_t>(colId)] : nullptr;
}

void CGridModel::SetColumnState(int colId, BYTE state)
{
    // Replaces the whole state byte, including the fixed-style bit that SetFixedColumnCount
    // manages.
    if (colId >= 0 && colId < GetColumnCount())
        m_aColRec[static_cast<std::size_t>(colId)].bState = state;
}

int CGridModel::GetColumnId(int displayCol) const
{
    // Returns -1 for any out-of-range position, which every caller in this file treats as failure.
    return displayCol >= 0 && displayCol < GetColumnCount() ? m_aOrder[static_cast<std::size_t>(displayCol)] : -1;
}

BOOL CGridModel::MoveColumn(int from, int to)
{
    const int n = GetColumnCount();
    // Fixed columns can neither move nor be displaced.
    if (from < m_nFixedCols || to < m_nFixedCols || from >= n || to >= n)
        return FALSE;
    if (from == to)
        return TRUE;
    // The id is erased first and then inserted into the shortened vector, so it ends up exactly at
    // display position to. For example, {0,1,2,3} with fixed 1, from 1 and to 3 gives {0,2,3,1}.
    // Widths are indexed by id, so they travel with the column.
    const int id = m_aOrder[static_cast<std::size_t>(from)];
    m_aOrder.erase(m_aOrder.begin() + from);
    m_aOrder.insert(m_aOrder.begin() + to, id);
    Repaint();
    return TRUE;
}

void CGridModel::SetDefaultRowHeight(int h)
{
    // A negative height becomes 0. A zero height makes the virtual height zero, and the scroll
    // code then skips its rounding to whole rows.
    m_nRowHeight = std::max(0, h);
    ResetScrollBars();
}

BOOL CGridModel::SetColumnWidth(int displayCol, int w, BOOL bResize)
{
    // The width is stored under the column id, so it follows the column when the column moves.
    // Passing bResize as FALSE leaves the scroll limits as they were until some later reset.
    const int id = GetColumnId(displayCol);
    if (id < 0)
        return FALSE;
    m_aWidths[static_cast<std::size_t>(id)] = std::clamp(w, 0, kMaxWidth);
    if (bResize)
        ResetScrollBars();
    return TRUE;
}

int CGridModel::GetColumnWidth(int displayCol) const
{
    const int id = GetColumnId(displayCol);
    return id < 0 ? 0 : m_aWidths[static_cast<std::size_t>(id)];
}

BOOL CGridModel::ShowColumn(int colId, BOOL bShowAll)
{
    // A hidden column is one of width 0, and colId here is a column id, not a display position.
    // Showing all gives every zero-width column the default width, so the widths they had before
    // they were hidden are not restored. The return value tells whether any width changed.
    bool changed = false;
    if (bShowAll) {
        for (int& w : m_aWidths)
            if (w == 0) {
                w = kDefaultWidth;
                changed = true;
            }
    } else if (colId >= 0 && colId < GetColumnCount() && m_aWidths[static_cast<std::size_t>(colId)] != 0) {
        m_aWidths[static_cast<std::size_t>(colId)] = 0;
        changed = true;
    }
    if (changed) {
        ResetScrollBars();
        Repaint();
    }
    return changed;
}

void CGridModel::SetGridLines(int mode)
{
    // Any mode outside 0 to 3 is clamped to the nearer end.
    m_nGridLines = std::clamp(mode, 0, 3);
    Repaint();
}

int CGridModel::GetRowHeight(int row) const
{
    // Every row that is not hidden has the same height, m_nRowHeight, so the geometry code can
    // compute offsets by multiplication.
    if (row < 0 || row >= GetRowCount())
        return 0;
    return Hidden(m_aRowRec[static_cast<std::size_t>(row)].bState) ? 0 : m_nRowHeight;
}

void CGridModel::SetColumnOrder(BYTE* pDirty, std::vector<DWORD>* pOrder, std::vector<DWORD>* pWidths)
{
    // Only the pointers are kept. HandBackLayout writes through them later, so the vectors must
    // stay valid until then or be replaced by another call.
    m_pLayoutDirty = pDirty;
    m_pLayoutOrder = pOrder;
    m_pLayoutWidths = pWidths;
    AdoptLayout();
}

void CGridModel::AdoptLayout()
{
    // Empty saved vectors mean that nothing was saved, and the current layout stays.
    const std::size_t n = m_aOrder.size();
    if (n == 0)
        return;
    if (m_pLayoutOrder && !m_pLayoutOrder->empty()) {
        // the saved order comes from a file: take it only when it names every column once
        bool valid = m_pLayoutOrder->size() == n;
        std::vector<bool> seen(n, false);
        for (std::size_t i = 0; valid && i < n; ++i) {
            const DWORD id = (*m_pLayoutOrder)[i];
            valid = id < n && !seen[id];
            if (valid)
                seen[id] = true;
        }
        if (valid) {
            for (std::size_t i = 0; i < n; ++i)
                m_aOrder[i] = static_cast<int>((*m_pLayoutOrder)[i]);
        } else {
            m_pLayoutOrder->clear();
        }
    }
    if (m_pLayoutWidths && !m_pLayoutWidths->empty()) {
        // Saved widths are indexed by column id like m_aWidths. They are taken only when there is
        // one per column, and each one is capped at kMaxWidth.
        if (m_pLayoutWidths->size() == n) {
            for (std::size_t i = 0; i < n; ++i)
                m_aWidths[i] = static_cast<int>(std::min<DWORD>((*m_pLayoutWidths)[i], kMaxWidth));
        } else {
            m_pLayoutWidths->clear();
        }
    }
}

void CGridModel::HandBackLayout()
{
    // With fewer than three columns, nothing is written back.
    if (m_aOrder.size() < 3)
        return;
    // The dirty flag is raised only when the order or the widths actually differ from what is
    // saved, so an unchanged layout causes no write.
    bool changed = false;
    if (m_pLayoutOrder) {
        std::vector<DWORD> o(m_aOrder.begin(), m_aOrder.end());
        if (o != *m_pLayoutOrder) {
            *m_pLayoutOrder = std::move(o);
            changed = true;
        }
    }
    if (m_pLayoutWidths) {
        std::vector<DWORD> w(m_aWidths.begin(), m_aWidths.end());
        if (w != *m_pLayoutWidths) {
            *m_pLayoutWidths = std::move(w);
            changed = true;
        }
    }
    if (changed && m_pLayoutDirty)
        *m_pLayoutDirty = 1;
}

// ---------------------------------------------------------------- cells

CGridCell* CGridModel::GetCell(int row, int displayCol)
{
    // a row of the row source has no cell to write to
    if (m_pRowSource && row >= m_nFixedRows)
        return nullptr;
    // Goes through the const version for the owner-data and range checks, then drops const. This
    // is allowed because the object itself is not const here.
    return const_cast<CGridCell*>(std::as_const(*this).GetCell(row, displayCol));
}

const CGridCell* CGridModel::GetCell(int row, int displayCol) const
{
    // Looks the cell up by the column id shown at displayCol. Owner-data grids have no cells, so
    // they always get null.
    if (m_bOwnerData || row < 0 || row >= GetRowCount())
        return nullptr;
    const int id = GetColumnId(displayCol);
    return id < 0 ? nullptr : &Cell(row, id);
}

int CGridModel::GetItemText(int row, int displayCol, char* buffer, int size) const
{
    const CGridCell* c = GetCell(row, displayCol);
    // Copies at most size - 1 bytes and always terminates the buffer. For example, size 4 and text
    // ABCDEF give ABC with a return of 3. A missing cell or an unusable buffer gives -1.
    if (!c || !buffer || size <= 0)
        return -1;
    const int n = static_cast<int>(std::min<std::size_t>(c->GetText().size(), static_cast<std::size_t>(size - 1)));
    std::memcpy(buffer, c->GetText().data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

std::string CGridModel::GetItemText(int row, int displayCol) const
{
    // A missing cell reads as an empty string, so the caller cannot tell it apart from an empty
    // cell.
    const CGridCell* c = GetCell(row, displayCol);
    return c ? c->GetText() : std::string();
}

BOOL CGridModel::SetItemText(int row, int displayCol, std::string_view text)
{
    // Fails in the cases where the non-const GetCell returns null: owner data, out-of-range
    // positions, and rows fed by a row source.
    CGridCell* c = GetCell(row, displayCol);
    if (!c)
        return FALSE;
    c->SetText(text);
    return TRUE;
}

BOOL CGridModel::SetItem(const Item& item)
{
    // item.colId is used as a column id, not as a display position. Only mask bit 1, the text, is
    // handled, and a null text writes an empty string.
    if (m_bOwnerData || item.row < 0 || item.row >= GetRowCount() || item.colId < 0 || item.colId >= GetColumnCount() ||
        (m_pRowSource && item.row >= m_nFixedRows))
        return FALSE;
    if (item.mask & 1)
        Cell(item.row, item.colId).SetText(item.text ? item.text : "");
    return TRUE;
}

int CGridModel::InsertRowRaw(int pos)
{
    // pos -1 appends. Any other pos must name an existing non-fixed row, so fixed rows cannot be
    // inserted this way, and neither can the end position n.
    m_bHintsDirty = true;
    const int n = GetRowCount();
    if (pos == -1)
        pos = n;
    else if (pos < m_nFixedRows || pos >= n)
        return -1;
    // Each row needs at least one column, so an empty grid first gets a single column.
    if (GetColumnCount() == 0 && !SetColumnCount(1))
        return -1;
    try {
        m_aRowRec.insert(m_aRowRec.begin() + pos, GridRowRec{0, 0, 0, 0, 0});
        // Cells are inserted only when pos lies within the rows that have cells. If a column runs
        // out of memory, the columns already done and the new record are rolled back, and the
        // rethrow reaches the outer catch, which returns -1.
        if (!m_bOwnerData && static_cast<std::size_t>(pos) < CellRows(m_aRowRec.size())) {
            std::size_t done = 0;
            try {
                for (auto& col : m_cols) {
                    col.insert(col.begin() + pos, CGridCell());
                    ++done;
                }
            } catch (const std::bad_alloc&) {
                for (std::size_t c = 0; c < done; ++c)
                    m_cols[c].erase(m_cols[c].begin() + pos);
                m_aRowRec.erase(m_aRowRec.begin() + pos);
                throw;
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Every index at or after pos moves down one, so it keeps naming the same row. For example,
    // focus on 5 with an insert at 5 becomes 6.
    if (m_nFocusRow >= pos)
        ++m_nFocusRow;
    if (m_nSelectedRow >= pos)
        ++m_nSelectedRow;
    if (m_nKeyCache >= pos)
        ++m_nKeyCache;
    if (m_nSelStartRow >= pos)
        ++m_nSelStartRow;
    MarkRowsChanged();
    return pos;
}

int CGridModel::InsertRow(std::string_view text, int pos)
{
    // The text goes to the column shown first (m_aOrder[0]), not necessarily to id 0. Rows of a
    // row source and owner-data grids get no text.
    const int row = InsertRowRaw(pos);
    if (row >= 0 && !m_bOwnerData && !m_pRowSource)
        Cell(row, m_aOrder[0]).SetText(text);
    return row;
}

BOOL CGridModel::DeleteRow(int row)
{
    m_bHintsDirty = true;
    // Fixed rows can be deleted too, and deleting one lowers the fixed count. A cell is erased
    // only in columns that are long enough to hold that row.
    if (row < 0 || row >= GetRowCount())
        return FALSE;
    if (!m_bOwnerData)
        for (auto& col : m_cols)
            if (static_cast<std::size_t>(row) < col.size())
                col.erase(col.begin() + row);
    m_aRowRec.erase(m_aRowRec.begin() + row);
    if (row < m_nFixedRows)
        --m_nFixedRows;
    // An index that pointed at the deleted row becomes -1, and any later index moves up one.
    // Losing the focus row clears the focus column as well.
    auto fix = [row](int& r) {
        if (r == row)
            r = -1;
        else if (r > row)
            --r;
    };
    fix(m_nFocusRow);
    if (m_nFocusRow < 0)
        m_nFocusCol = -1;
    fix(m_nSelectedRow);
    fix(m_nKeyCache);
    fix(m_nSelStartRow);
    MarkRowsChanged();
    return TRUE;
}

void CGridModel::DeleteNonFixedRows()
{
    // Deletes from the end so that the indexes still to be visited never shift.
    for (int r = GetRowCount() - 1; r >= m_nFixedRows; --r)
        DeleteRow(r);
    ResetScrollBars();
}

void CGridModel::DeleteAllItems()
{
    // The layout is handed back first, while order and widths still hold it, because the next
    // lines clear them.
    HandBackLayout();
    m_nSortCol = -1;
    m_bAscending = TRUE;
    m_nSelectedRow = -1;
    m_cols.clear();
    m_aRowRec.clear();
    m_aColRec.clear();
    m_aOrder.clear();
    m_aWidths.clear();
    m_nFixedRows = m_nFixedCols = 0;
    m_nFocusRow = m_nFocusCol = m_nSelStartRow = m_nSelStartCol = -1;
    m_nKeyCache = -1;
    m_nVScroll = m_nHScroll = 0;
    MarkRowsChanged();
    ResetScrollBars();
}

void CGridModel::SetRowSource(const IGridRowSource* source)
{
    // CellRows takes the row source into account, so the cell columns are resized whenever the
    // source changes.
    m_bHintsDirty = true;
    m_pRowSource = source;
    if (!m_bOwnerData)
        for (auto& col : m_cols)
            col.resize(CellRows(m_aRowRec.size()));
}

BOOL CGridModel::SetCheck(int row, int displayCol, BOOL on)
{
    const int id = GetColumnId(displayCol);
    // Only non-fixed rows in a column of kind GCK_CHECK qualify. The state is stored as the cell
    // text 1 or 0.
    if (row < m_nFixedRows || id < 0 || m_aColRec[static_cast<std::size_t>(id)].bKind != GCK_CHECK)
        return FALSE;
    CGridCell* c = GetCell(row, displayCol);
    if (!c)
        return FALSE;
    c->SetText(on ? "1" : "0");
    RedrawRow(row);
    return TRUE;
}

BOOL CGridModel::GetCheck(int row, int displayCol) const
{
    const int id = GetColumnId(displayCol);
    // Reads as checked only when the text starts with 1, so any other text, or an empty one, reads
    // as unchecked.
    if (row < m_nFixedRows || id < 0 || m_aColRec[static_cast<std::size_t>(id)].bKind != GCK_CHECK)
        return FALSE;
    const CGridCell* c = GetCell(row, displayCol);
    return c && !c->GetText().empty() && c->GetText()[0] == '1';
}

// ---------------------------------------------------------------- row records

int CGridModel::SetRowKey(int row, DWORD key)
{
    // Returns 0 on success and -1 for an out-of-range row.
    if (row < 0 || row >= GetRowCount())
        return -1;
    m_aRowRec[static_cast<std::size_t>(row)].dwKey = key;
    return 0;
}

DWORD CGridModel::GetRowKey(int row) const
{
    // An out-of-range row yields all ones.
    return row < 0 || row >= GetRowCount() ? 0xFFFFFFFF : m_aRowRec[static_cast<std::size_t>(row)].dwKey;
}

const GridRowRec* CGridModel::GetRowRec(int row) const
{
    return row < 0 || row >= GetRowCount() ? nullptr : &m_aRowRec[static_cast<std::size_t>(row)];
}

BOOL CGridModel::SetItemState(int row, int, BYTE state)
{
    // The column argument is ignored, since state is kept per row. The new byte replaces every
    // bit, including the fixed and focused bits.
    if (m_bOwnerData || row < 0 || row >= GetRowCount())
        return FALSE;
    BYTE& s = m_aRowRec[static_cast<std::size_t>(row)].bState;
    // Selecting through this path sets m_bOthersSelected, so the next single-row SelectRows falls
    // back to its full pass and clears any row selected here.
    if (state & GRS_SELECTED)
        m_bOthersSelected = true;
    if ((state & GRS_SELECTED) && !(s & GRS_SELECTED))
        m_nSelectedRow = row;
    else if (!(state & GRS_SELECTED) && (s & GRS_SELECTED) && m_nSelectedRow == row)
        m_nSelectedRow = -1;
    // Only a change in hidden status makes the visible-row index stale.
    if (Hidden(s) != Hidden(state))
        MarkRowsChanged();
    s = state;
    return TRUE;
}

BYTE CGridModel::GetItemState(int row, int) const
{
    return row < 0 || row >= GetRowCount() ? 0 : m_aRowRec[static_cast<std::size_t>(row)].bState;
}

int CGridModel::GetFirstSelectableRow() const
{
    // The remembered selected row is checked first in constant time. Otherwise the scan starts at
    // row 0, so selected fixed rows are found too.
    auto ok = [this](int r) {
        const BYTE s = m_aRowRec[static_cast<std::size_t>(r)].bState;
        return (s & GRS_SELECTED) && !Hidden(s);
    };
    if (m_nSelectedRow >= 0 && m_nSelectedRow < GetRowCount() && ok(m_nSelectedRow))
        return m_nSelectedRow;
    for (int r = 0; r < GetRowCount(); ++r)
        if (ok(r))
            return r;
    return -1;
}

int CGridModel::FindRowByKey(DWORD key) const
{
    // A linear scan over the non-fixed rows, returning the first row that has the key.
    for (int r = m_nFixedRows; r < GetRowCount(); ++r)
        if (m_aRowRec[static_cast<std::size_t>(r)].dwKey == key)
            return r;
    return -1;
}

int CGridModel::AppendKeyedRow(DWORD key, const std::vector<std::string>& texts, BYTE textColor, BYTE backColor)
{
    // texts[0] reaches display position 0 through InsertRow, and texts[i] goes to display position
    // i. Texts beyond the column count are dropped.
    const int row = InsertRow(texts.empty() ? std::string_view() : std::string_view(texts[0]), -1);
    if (row < 0)
        return -1;
    GridRowRec& r = m_aRowRec[static_cast<std::size_t>(row)];
    r.dwKey = key;
    r.bTextColor = textColor;
    r.bBackColor = backColor;
    for (std::size_t i = 1; i < texts.size() && static_cast<int>(i) < GetColumnCount(); ++i)
        SetItemText(row, static_cast<int>(i), texts[i]);
    return row;
}

int CGridModel::InsertRowAt(int pos, DWORD key, const char* fields, BYTE textColor, BYTE backColor)
{
    // Reads one 50-byte slot per column, and at least one, because InsertRow adds a column to an
    // empty grid. For example, 4 columns read 200 bytes.
    const std::vector<std::string> t = SplitFields50(fields, std::max(1, GetColumnCount()));
    const int row = InsertRow(t.empty() ? std::string_view() : std::string_view(t[0]), pos);
    if (row < 0)
        return -1;
    GridRowRec& r = m_aRowRec[static_cast<std::size_t>(row)];
    r.dwKey = key;
    r.bTextColor = textColor;
    r.bBackColor = backColor;
    for (std::size_t i = 1; i < t.size() && static_cast<int>(i) < GetColumnCount(); ++i)
        SetItemText(row, static_cast<int>(i), t[i]);
    return row;
}

int CGridModel::SetKeyedRow(int row, DWORD key, const std::vector<std::string>& texts, BYTE textColor, BYTE backColor,
                            BYTE extraMatch)
{
    if (row < 0 || row >= GetRowCount())
        return -1;
    GridRowRec& r = m_aRowRec[static_cast<std::size_t>(row)];
    r.dwKey = key;
    r.bTextColor = textColor;
    r.bBackColor = backColor;
    // The texts change, so the hints for the filter are marked stale.
    m_bHintsDirty = true;
    // When m_bMode is 16, an empty first text marks the row as having no initials, and extraMatch
    // is ORed in. Bits already in bMatch are never cleared here. Texts are written from display
    // position 0 on.
    if (m_bMode == 16) {
        if (texts.empty() || texts[0].empty())
            r.bMatch |= GRM_NO_INITIALS;
        r.bMatch |= extraMatch;
    }
    for (std::size_t i = 0; i < texts.size() && static_cast<int>(i) < GetColumnCount(); ++i)
        SetItemText(row, static_cast<int>(i), texts[i]);
    return row;
}

int CGridModel::SetRowTexts(int row, DWORD key, const char* fields, BYTE textColor, BYTE backColor)
{
    if (row < 0 || row >= GetRowCount())
        return -1;
    GridRowRec& r = m_aRowRec[static_cast<std::size_t>(row)];
    r.dwKey = key;
    r.bTextColor = textColor;
    r.bBackColor = backColor;
    // One slot is read per column, so with zero columns no slot is read and only the record is
    // updated.
    const std::vector<std::string> t = SplitFields50(fields, GetColumnCount());
    for (std::size_t i = 0; i < t.size(); ++i)
        SetItemText(row, static_cast<int>(i), t[i]);
    return row;
}

int CGridModel::UpdateRowByKey(int displayCol, DWORD key, std::string_view text, BYTE textColor, BYTE backColor)
{
    // Only the first row with the key, found by the linear FindRowByKey, is updated.
    const int row = FindRowByKey(key);
    if (row < 0)
        return -1;
    GridRowRec& r = m_aRowRec[static_cast<std::size_t>(row)];
    r.dwKey = key;
    r.bTextColor = textColor;
    r.bBackColor = backColor;
    SetItemText(row, displayCol, text);
    return row;
}

int CGridModel::FindKeyedRowPos(DWORD k)
{
    // Finds the non-fixed row holding key k, with rows kept in descending key order. If none holds
    // it, an empty keyed row is inserted where it keeps that order. m_nKeyCache remembers the last
    // row found or inserted, so keys that arrive in order are usually settled at the cached row or
    // its neighbour without a binary search.
    const int first = m_nFixedRows, last = GetRowCount() - 1;
    auto key = [this](int r) { return m_aRowRec[static_cast<std::size_t>(r)].dwKey; };
    auto insertAt = [&](int pos) {
        // A position past the last row becomes -1, meaning append, because InsertRowRaw refuses
        // the end position itself.
        const int row = InsertRow("", pos > last ? -1 : pos);
        if (row < 0)
            return -1;
        m_aRowRec[static_cast<std::size_t>(row)].dwKey = k;
        m_nKeyCache = row;
        return row;
    };
    // rows lo..hi hold keys in descending order: the first row whose key is not above k
    auto search = [&](int lo, int hi) {
        const int a = LowerBoundRow(lo, hi + 1, k, key, std::greater<>());
        // If a is past hi or holds a smaller key, inserting at a keeps the order. For example,
        // keys {90,70,50} and k 60 give a at the row of 50, and the new row goes in before it.
        if (a <= hi && key(a) == k) {
            m_nKeyCache = a;
            return a;
        }
        return insertAt(a);
    };
    const int c = m_nKeyCache;
    // A cache outside the non-fixed rows, which includes -1 after a sort or deletion, forces a
    // full binary search.
    if (c < first || c > last)
        return search(first, last);
    const DWORD kc = key(c);
    if (k == kc)
        return c;
    // A smaller key belongs after c. For example, keys {90,70,50} with the cache on 70 and k 60:
    // 60 is above 50, so the row is inserted at c + 1.
    if (k < kc) {
        if (c + 1 > last)
            return insertAt(last + 1);
        if (k == key(c + 1)) {
            m_nKeyCache = c + 1;
            return c + 1;
        }
        if (k > key(c + 1))
            return insertAt(c + 1);
        return c + 2 > last ? insertAt(last + 1) : search(c + 2, last);
    }
    // A larger key belongs before c. With nothing before c, it becomes the first non-fixed row.
    if (c == first)
        return insertAt(first);
    if (k == key(c - 1)) {
        m_nKeyCache = c - 1;
        return c - 1;
    }
    // If even the row above holds a smaller key, k belongs higher still, so the rows before c - 1
    // are searched. Otherwise k lies between them. For example, with 90 above the cached 70 and k
    // 80, the row is inserted at c.
    if (key(c - 1) < k)
        return search(first, c - 1);
    return insertAt(c);
}

int CGridModel::DeleteRowsByKeyRange(DWORD lo, DWORD hi)
{
    m_bHintsDirty = true;
    // one compaction pass: the lists hold tens of thousands of rows
    const int n = GetRowCount();
    // Rows with keys in the half-open range [lo, hi) are removed, fixed rows included. newIndex
    // maps each old row to its new index, or -1 if the row is removed. For example, keys
    // {5,10,15,20} with lo 10 and hi 20 keep 5 and 20, and newIndex becomes {0,-1,-1,1}.
    std::vector<int> newIndex(static_cast<std::size_t>(n), -1);
    int kept = 0, fixedKept = 0;
    for (int r = 0; r < n; ++r) {
        const DWORD k = m_aRowRec[static_cast<std::size_t>(r)].dwKey;
        if (k >= lo && k < hi)
            continue;
        newIndex[static_cast<std::size_t>(r)] = kept;
        // Kept rows slide down into place. Cells are swapped rather than copied, so the cells of
        // removed rows end up past the kept ones and are dropped by the resize below.
        if (kept != r) {
            m_aRowRec[static_cast<std::size_t>(kept)] = m_aRowRec[static_cast<std::size_t>(r)];
            if (!m_bOwnerData)
                for (auto& col : m_cols)
                    if (static_cast<std::size_t>(r) < col.size())
                        std::swap(col[static_cast<std::size_t>(kept)], col[static_cast<std::size_t>(r)]);
        }
        if (r < m_nFixedRows)
            ++fixedKept;
        ++kept;
    }
    const int deleted = n - kept;
    // When nothing matched, nothing is resized or marked, and no repaint is requested.
    if (deleted == 0)
        return 0;
    m_aRowRec.resize(static_cast<std::size_t>(kept));
    m_nFixedRows = fixedKept;
    if (!m_bOwnerData)
        for (auto& col : m_cols)
            col.resize(CellRows(static_cast<std::size_t>(kept)));
    // Every saved index goes through the map. A removed row, or an index that was already out of
    // range, becomes -1.
    auto fix = [&](int& r) { r = r >= 0 && r < n ? newIndex[static_cast<std::size_t>(r)] : -1; };
    fix(m_nFocusRow);
    if (m_nFocusRow < 0)
        m_nFocusCol = -1;
    fix(m_nSelectedRow);
    fix(m_nKeyCache);
    fix(m_nSelStartRow);
    MarkRowsChanged();
    ResetScrollBars();
    return deleted;
}

void CGridModel::SetTopRow(int row, BOOL bRedraw)
{
    if (row < m_nFixedRows || row >= GetRowCount())
        return;
    // The row is placed one row below the top when possible, so the row above it stays in view.
    // For example, with height 20 and offset 100, the scroll is 80. At offset 20 the row goes to
    // the top. ClampScroll then rounds the value to whole rows.
    int sum = RowOffset(row);
    if (sum > m_nRowHeight)
        sum -= m_nRowHeight;
    m_nVScroll = sum;
    ClampScroll();
    // The row is selected alone, or from the selection anchor in multi-row mode, and its column 0
    // gets the focus.
    if (m_bSingleRowSelection || m_nSelStartRow < 0)
        SelectRows(row, row);
    else
        SelectRows(m_nSelStartRow, row);
    SetFocusCell(row, 0);
    if (bRedraw)
        Repaint();
}

namespace {
// the filter calls this once per row of lists of tens of thousands: kept inline in its loop
[[gnu::always_inline]] inline int MatchRow(const GridRowRec& rec, const CGridCell& code, const CGridCell& initials,
                                           const CGridCell& name, std::string_view typed, const ISecurityLookup* lookup)
{
    // Returns the length of the matched text, code or initials, or -1 if nothing matches.
    // FilterRows prefers the shortest match. The compared text is the name when GRM_CODE_ON_NAME
    // is set, and otherwise the code. Only the text is upper-cased: the typed text is compared as
    // it is, so typed lower case matches no lower-case code.
    const std::size_t n = typed.size();
    const std::string& t = ((rec.bMatch & GRM_CODE_ON_NAME) ? name : code).GetText();
    if (n == 0)
        return static_cast<int>(t.size());
    const std::size_t tn = t.size();
    if (tn >= n) {
        const char* tp = t.data();
        const char* ty = typed.data();
        // a code that starts with a lower-case letter is compared in upper case
        const bool upper = tp[0] >= 'a' && tp[0] <= 'z';
        auto up = [upper](char a) { return upper && a >= 'a' && a <= 'z' ? static_cast<char>(a - 32) : a; };
        // most rows differ in the first character: test it before the rest
        if (up(tp[0]) == ty[0]) {
            std::size_t i = 1;
            while (i < n && up(tp[i]) == ty[i])
                ++i;
            if (i == n)
                return static_cast<int>(tn);
        }
        if (n > 1) {
            // The tail check runs only for keys below 0x20000 and compares the last n characters
            // of the text with the typed text. The first test, on the last character, lets most
            // rows fail after one compare.
            if (rec.dwKey < 0x20000) {
                // the text is at least n long here, so the tail lies inside it
                const char* tail = tp + (tn - n);
                if (up(tail[n - 1]) == ty[n - 1]) {
                    std::size_t i = 0;
                    while (i < n && up(tail[i]) == ty[i])
                        ++i;
                    if (i == n)
                        return static_cast<int>(tn);
                }
            } else if (rec.dwKey < 0x10000000 && n <= 4 && lookup) {
                // The second typed character decides the split. For A05 the digit means the rest
                // is 05; for AB05, B must also equal the code's second character and the rest is
                // 05. The rest must end the looked-up szCode, read as at most 6 characters.
                const char c0 = ty[0], c1 = ty[1];
                const bool digit = c1 >= '0' && c1 <= '9';
                SecurityFacts f;
                if (c0 >= 'A' && c0 <= 'z' && up(tp[0]) == c0 && (digit || up(tp[1]) == c1) &&
                    lookup->Lookup(rec.dwKey, f) && f.bMarket >= 48 && f.bMarket <= 63) {
                    const std::string_view rest = typed.substr(digit ? 1 : 2);
                    const std::size_t len = strnlen(f.szCode, 6);
                    if (!rest.empty() && rest.size() <= len &&
                        std::memcmp(f.szCode + len - rest.size(), rest.data(), rest.size()) == 0)
                        return static_cast<int>(tn);
                }
            }
        }
    }
    // Initials are compared with exact case, first character first. Rows marked GRM_NO_INITIALS
    // never match through them.
    if (rec.bMatch & GRM_NO_INITIALS)
        return -1;
    const std::string& s = initials.GetText();
    if (s.size() >= n && s[0] == typed[0]) {
        std::size_t i = 1;
        while (i < n && s[i] == typed[i])
            ++i;
        if (i == n)
            return static_cast<int>(s.size());
    }
    return -1;
}
} // namespace

int CodeMatchLength(const GridRowRec& rec, const CGridCell& code, const CGridCell& initials, const CGridCell& name,
                    std::string_view typed, const ISecurityLookup* lookup)
{
    // Makes the inlined match available outside this file, while FilterRows keeps its own inlined
    // copy.
    return MatchRow(rec, code, initials, name, typed, lookup);
}

namespace {
// what a row's texts start and end with, packed: upper-cased first and last character of the
// compared code text, first character of the initials, both lengths (capped at 255) and the code
// text's second to fourth characters, upper-cased (0 past its end); apart, its last four characters,
// upper-cased, the last in the highest byte (0 before its start)
GridCodeHint RowHint(const GridRowRec& rec, const CGridCell& code, const CGridCell& initials, const CGridCell& name)
{
    // The same text choice and up-casing as MatchRow, so a hint agrees with what a full match
    // would compare. For example, abc gives A and C as first and last, length 3, B and C in the
    // next head bytes with 0 after them, and a tail with C in the top byte, then B, then A.
    const std::string& t = ((rec.bMatch & GRM_CODE_ON_NAME) ? name : code).GetText();
    const std::string& s = initials.GetText();
    const bool upper = !t.empty() && t[0] >= 'a' && t[0] <= 'z';
    auto up = [upper](char a) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(upper && a >= 'a' && a <= 'z' ? a - 32 : a));
    };
    std::uint64_t h = 0;
    // A length of 255 also stands for any longer text, which FilterRows then sends to a full
    // MatchRow.
    if (!t.empty())
        h |= up(t[0]) | (up(t.back()) << 8);
    if (!s.empty())
        h |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[0])) << 16;
    h |= static_cast<std::uint64_t>(std::min<std::size_t>(t.size(), 255)) << 24;
    h |= static_cast<std::uint64_t>(std::min<std::size_t>(s.size(), 255)) << 32;
    std::uint32_t tail = 0;
    for (std::size_t i = 1; i < 4 && i < t.size(); ++i)
        h |= up(t[i]) << (32 + 8 * i);
    for (std::size_t i = 0; i < 4 && i < t.size(); ++i)
        tail |= static_cast<std::uint32_t>(up(t[t.size() - 1 - i])) << (24 - 8 * i);
    return {h, tail};
}

// the code text's first four characters as the hint holds them, the first in the lowest byte (0 past
// the text's end)
std::uint32_t HintHead(std::uint64_t h) { return static_cast<std::uint32_t>((h & 0xFF) | ((h >> 32) & 0xFFFFFF00u)); }
} // namespace

int CGridModel::FilterRows(const char* text, int flags)
{
    // Hides the non-fixed rows that do not match the typed code text, and returns the best match.
    // With empty text, that is the first row looked at. Otherwise it is the row whose matched text
    // is shortest, with the earliest such row winning a tie.
    const std::string_view typed(text ? text : "");
    const std::size_t n = typed.size();
    int best = -1, bestLen = 0x7FFFFFFF, matches = 0;
    // Matching reads code, initials and name from cell columns 0 to 2 by column id. Without those
    // cells, any non-empty text leaves every row it looks at filtered.
    const bool cells3 = !m_bOwnerData && !m_pRowSource && GetColumnCount() >= 3;
    static const CellColumn kNone;
    const CellColumn& codes = cells3 ? m_cols[0] : kNone;
    const CellColumn& initials = cells3 ? m_cols[1] : kNone;
    const CellColumn& names = cells3 ? m_cols[2] : kNone;
    // the hints let most rows be passed by two byte compares; they change only with the texts
    const bool rebuild = cells3 && (m_bHintsDirty || m_aHint.size() != m_aRowRec.size());
    if (rebuild)
        m_aHint.assign(m_aRowRec.size(), GridCodeHint{});
    const std::uint64_t ty0 = n ? static_cast<unsigned char>(typed[0]) : 0,
                        tyLast = n ? static_cast<unsigned char>(typed[n - 1]) : 0;
    // up to four typed characters decide a code's start and a stock code's end from the hints alone
    std::uint32_t tyHead = 0, headMask = 0, tyTail = 0, tailMask = 0;
    // For example, typed 60 gives a head with 6 in the low byte and 0 above it under mask 0xFFFF,
    // and a tail with 0 in the top byte and 6 below it under mask 0xFFFF0000. Code 600060 then
    // matches the tail, because it ends with 60.
    for (std::size_t i = 0; i < n && i < 4; ++i) {
        tyHead |= static_cast<std::uint32_t>(static_cast<unsigned char>(typed[i])) << (8 * i);
        headMask |= 0xFFu << (8 * i);
        tyTail |= static_cast<std::uint32_t>(static_cast<unsigned char>(typed[n - 1 - i])) << (24 - 8 * i);
        tailMask |= 0xFFu << (24 - 8 * i);
    }
    // the pass also rebuilds the index of the rows that take height
    m_aVisible.clear();
    for (int r = m_nFixedRows; r < GetRowCount(); ++r) {
        GridRowRec& rec = m_aRowRec[static_cast<std::size_t>(r)];
        const std::size_t ri = static_cast<std::size_t>(r);
        if (rebuild)
            m_aHint[ri] = RowHint(rec, codes[ri], initials[ri], names[ri]);
        // Excluded rows are not looked at and keep their filtered bit, but they stay hidden either
        // way. Nonzero flags further require a looked-up market from 48 to 53. Flag 0x02 also
        // needs info bit 0x01 and, for a single typed character, a digit in chName2.
        bool look = !(rec.bState & GRS_EXCLUDED);
        if (look && flags) {
            SecurityFacts f;
            look = m_pLookup && m_pLookup->Lookup(rec.dwKey, f) && f.bMarket >= 48 && f.bMarket <= 53 &&
                   (!(flags & 0x02) || ((f.bInfoKind & 0x01) && (n != 1 || (f.chName2 >= '0' && f.chName2 <= '9'))));
        }
        if (look) {
            int len = -1;
            if (n == 0) {
                len = 0;
            } else if (cells3) {
                const std::uint64_t h = m_aHint[ri].packed;
                const std::size_t tn = (h >> 24) & 0xFF, sn = (h >> 32) & 0xFF;
                const bool first = (h & 0xFF) == ty0, last = ((h >> 8) & 0xFF) == tyLast;
                bool maybe;
                // With more than four typed characters, or a text whose length may exceed 255, the
                // hint can only rule a row out by its first and last characters, so any row that
                // might match goes to a full MatchRow.
                if (n > 4 || tn == 255) {
                    maybe = (tn >= n && (first || last)) || (sn >= n && ((h >> 16) & 0xFF) == ty0);
                } else if (tn >= n && (HintHead(h) & headMask) == tyHead) {
                    // the code text starts with what was typed: the match is its length
                    len = static_cast<int>(tn);
                    maybe = false;
                } else if (tn >= n && n > 1 && rec.dwKey < 0x20000 && (m_aHint[ri].tail & tailMask) == tyTail) {
                    // a stock code that ends with it
                    len = static_cast<int>(tn);
                    maybe = false;
                } else {
                    // not the start or a stock code's end: a product and month, or the initials
                    maybe =
                        (tn >= n && n > 1 && rec.dwKey >= 0x20000 && rec.dwKey < 0x10000000 && first && m_pLookup) ||
                        (!(rec.bMatch & GRM_NO_INITIALS) && sn >= n && ((h >> 16) & 0xFF) == ty0);
                }
                // Only the rows the hint could not settle pay for the full compare.
                if (maybe)
                    len = MatchRow(rec, codes[ri], initials[ri], names[ri], typed, m_pLookup);
            }
            // Rows that match lose the filtered bit, and the rest gain it. Excluded rows were
            // skipped above, so neither case applies to them.
            if (len < 0) {
                rec.bState |= GRS_FILTERED;
            } else {
                rec.bState &= static_cast<BYTE>(~GRS_FILTERED);
                if (n == 0) {
                    if (best < 0)
                        best = r;
                } else {
                    ++matches;
                    if (len < bestLen) {
                        bestLen = len;
                        best = r;
                    }
                }
            }
        }
        // The visible index is rebuilt here in the same pass, so VisibleRows does not have to scan
        // again.
        if (!Hidden(rec.bState))
            m_aVisible.push_back(r);
    }
    // When the hints could not be built for lack of cells, they stay marked stale.
    if (rebuild)
        m_bHintsDirty = false;
    m_bVisibleDirty = false;
    ResetScrollBars();
    // With empty text, matches stays 0, so the view does not move to best.
    if (matches > 0)
        SetTopRow(best, FALSE);
    Repaint();
    return best;
}

int CGridModel::ShowRowsByKeyRange(DWORD lo, DWORD hi, DWORD limit)
{
    // In securities-only mode, lo becomes 0x10000, and all-ones values of hi or limit become
    // 0x10000000. For example, with both all ones, every row with a key below 0x10000000 is shown.
    if (m_bSecuritiesOnly) {
        lo = 0x10000;
        if (hi == 0xFFFFFFFF)
            hi = 0x10000000;
        if (limit == 0xFFFFFFFF)
            limit = 0x10000000;
    }
    int first = -1;
    for (int r = m_nFixedRows; r < GetRowCount(); ++r) {
        GridRowRec& rec = m_aRowRec[static_cast<std::size_t>(r)];
        // A row is shown if its key is below limit or lies in [lo, hi). The filtered bit is not
        // touched, so rows hidden by a filter stay hidden.
        const bool show = rec.dwKey < limit || (rec.dwKey >= lo && rec.dwKey < hi);
        if (show) {
            rec.bState &= static_cast<BYTE>(~GRS_EXCLUDED);
            // The returned row is the first one shown whose key is at least 0x10000, or -1 if
            // there is none.
            if (first < 0 && rec.dwKey >= 0x10000)
                first = r;
        } else {
            rec.bState |= GRS_EXCLUDED;
        }
    }
    MarkRowsChanged();
    ResetScrollBars();
    return first;
}

int CGridModel::ShowRowsByMarkets(const BYTE* markets, int count)
{
    int first = -1;
    for (int r = m_nFixedRows; r < GetRowCount(); ++r) {
        GridRowRec& rec = m_aRowRec[static_cast<std::size_t>(r)];
        SecurityFacts f;
        // 0x10000 is the first stock: a security like the others
        if (rec.dwKey >= 0x10000 && rec.dwKey < 0x10000000 && m_pLookup && m_pLookup->Lookup(rec.dwKey, f)) {
            // A null or empty market list hides every such row.
            const bool in = markets && count > 0 && std::find(markets, markets + count, f.bMarket) != markets + count;
            if (in) {
                rec.bState &= static_cast<BYTE>(~GRS_EXCLUDED);
                if (first < 0)
                    first = r;
            } else {
                rec.bState |= GRS_EXCLUDED;
            }
        } else if (m_bSecuritiesOnly) {
            rec.bState |= GRS_EXCLUDED;
        }
    }
    MarkRowsChanged();
    ResetScrollBars();
    return first;
}

// ---------------------------------------------------------------- selection, focus, keys

void CGridModel::SetFocusCell(int row, int col)
{
    // Moves the focus bit from the old row to the new one and redraws both. An out-of-range row,
    // such as -1, is stored only as the focus index.
    if (row == m_nFocusRow && col == m_nFocusCol)
        return;
    if (m_nFocusRow >= 0 && m_nFocusRow < GetRowCount()) {
        m_aRowRec[static_cast<std::size_t>(m_nFocusRow)].bState &= static_cast<BYTE>(~GRS_FOCUSED);
        RedrawRow(m_nFocusRow);
    }
    m_nFocusRow = row;
    m_nFocusCol = col;
    if (row >= 0 && row < GetRowCount()) {
        m_aRowRec[static_cast<std::size_t>(row)].bState |= GRS_FOCUSED;
        RedrawRow(row);
    }
}

void CGridModel::SelectRows(int from, int to)
{
    if (!m_bEnableSelection)
        return;
    if (from > to)
        std::swap(from, to);
    // In single-row mode the range collapses to its end, to.
    const int before = m_nSelectedRow;
    if (m_bSingleRowSelection)
        from = to;
    auto mark = [this](int r, bool sel) {
        BYTE& s = m_aRowRec[static_cast<std::size_t>(r)].bState;
        if (sel != ((s & GRS_SELECTED) != 0)) {
            s = sel ? static_cast<BYTE>(s | GRS_SELECTED) : static_cast<BYTE>(s & ~GRS_SELECTED);
            RedrawRow(r);
        }
    };
    // While no other path has set selection bits, only the remembered row can hold one, so only
    // two rows are touched. Otherwise every row is visited, and exactly the non-fixed rows in
    // [from, to] end up selected.
    if (m_bSingleRowSelection && !m_bOthersSelected) {
        // only the remembered row can hold the bit: no pass over long lists
        if (before >= 0 && before < GetRowCount() && before != to)
            mark(before, false);
        if (to >= m_nFixedRows && to < GetRowCount())
            mark(to, true);
    } else {
        for (int r = 0; r < GetRowCount(); ++r)
            mark(r, r >= from && r <= to && r >= m_nFixedRows);
    }
    // After a multi-row selection, the next single-row call must take the full pass to clear the
    // other rows.
    m_bOthersSelected = !m_bSingleRowSelection;
    m_nSelectedRow = to >= m_nFixedRows && to < GetRowCount() ? to : -1;
    // In list mode, the owner is told only when a different row has become selected.
    if (m_bListMode && m_nSelectedRow != before && m_nSelectedRow >= 0)
        Notify(GVN_ROWCHANGED, m_nSelectedRow, 0);
}

void CGridModel::ClearSelection()
{
    // Clears the bits without redrawing or notifying, and forgets both the focus cell and the
    // remembered row.
    for (auto& r : m_aRowRec)
        r.bState &= static_cast<BYTE>(~(GRS_SELECTED | GRS_FOCUSED));
    m_nSelectedRow = -1;
    m_nFocusRow = m_nFocusCol = -1;
    m_bOthersSelected = false;
}

void CGridModel::SelectAll()
{
    if (!m_bEnableSelection)
        return;
    Notify(GVN_SELCHANGING, m_nFocusRow, m_nFocusCol);
    // Single-row mode is turned off for the call so that every non-fixed row gets marked, and is
    // then restored.
    const bool single = m_bSingleRowSelection;
    m_bSingleRowSelection = false;
    SelectRows(m_nFixedRows, GetRowCount() - 1);
    m_bSingleRowSelection = single;
    Notify(GVN_SELCHANGED, m_nFocusRow, m_nFocusCol);
    Repaint();
}

int CGridModel::NextVisibleRow(int row, int step) const
{
    // Never lands on a fixed row. Starting at m_nFixedRows - 1 with step 1 gives the first visible
    // row, and starting at the row count with step -1 gives the last. Returns -1 when none is
    // left.
    for (int r = row + step; r >= m_nFixedRows && r < GetRowCount(); r += step)
        if (!Hidden(m_aRowRec[static_cast<std::size_t>(r)].bState))
            return r;
    return -1;
}

int CGridModel::NextVisibleCol(int col, int step) const
{
    // Counts display positions, and treats a zero-width column as hidden.
    for (int c = col + step; c >= m_nFixedCols && c < GetColumnCount(); c += step)
        if (GetColumnWidth(c) > 0)
            return c;
    return -1;
}

BOOL CGridModel::OnKey(UINT vk, bool shift, bool ctrl)
{
    // Keys act only while there is a focus cell. The return value tells whether the focus moved.
    if (m_nFocusRow < 0 || m_nFocusCol < 0)
        return FALSE;
    // Ctrl+A selects all but reports no focus move.
    if (ctrl && vk == 'A') {
        SelectAll();
        return FALSE;
    }
    struct KeyMove {
        UINT vk;
        Move move;
    };
    static constexpr KeyMove kKeyMoves[] = {
        {VK_UP_, Move::RowUp},      {VK_DOWN_, Move::RowDown}, {VK_PRIOR_, Move::PageUp},
        {VK_NEXT_, Move::PageDown}, {VK_HOME_, Move::Home},    {VK_END_, Move::End},
    };
    for (const KeyMove& k : kKeyMoves)
        if (k.vk == vk)
            return MoveFocus(k.move, shift, ctrl);
    // At an edge, left and right keep the column, so FocusOn sees the same cell and returns FALSE.
    int row = m_nFocusRow, col = m_nFocusCol;
    switch (vk) {
    case VK_RIGHT_:
        if (int c = NextVisibleCol(col, 1); c >= 0)
            col = c;
        break;
    case VK_LEFT_:
        if (int c = NextVisibleCol(col, -1); c >= 0)
            col = c;
        break;
    case VK_TAB_: {
        // Tab moves to the next visible column and wraps to the first column of the next visible
        // row, or, with shift, to the last column of the previous row. It passes tab as true, so
        // shift does not extend the selection.
        if (!m_bHandleTab)
            return FALSE;
        const int firstCol = NextVisibleCol(m_nFixedCols - 1, 1), lastCol = NextVisibleCol(GetColumnCount(), -1);
        if (!shift) {
            if (int c = NextVisibleCol(col, 1); c >= 0)
                col = c;
            else if (int r = NextVisibleRow(row, 1); r >= 0 && firstCol >= 0) {
                row = r;
                col = firstCol;
            }
        } else {
            if (int c = NextVisibleCol(col, -1); c >= 0)
                col = c;
            else if (int r = NextVisibleRow(row, -1); r >= 0 && lastCol >= 0) {
                row = r;
                col = lastCol;
            }
        }
        return FocusOn(row, col, shift, true);
    }
    default:
        return FALSE;
    }
    return FocusOn(row, col, shift, false);
}

BOOL CGridModel::MoveFocus(Move m, bool shift, bool ctrl)
{
    if (m_nFocusRow < 0 || m_nFocusCol < 0)
        return FALSE;
    int row = m_nFocusRow, col = m_nFocusCol;
    // These are -1 when no row or column is visible, and each case below keeps the current value
    // in that case.
    const int firstRow = NextVisibleRow(m_nFixedRows - 1, 1), lastRow = NextVisibleRow(GetRowCount(), -1);
    const int firstCol = NextVisibleCol(m_nFixedCols - 1, 1), lastCol = NextVisibleCol(GetColumnCount(), -1);
    switch (m) {
    case Move::RowDown:
        if (int r = NextVisibleRow(row, 1); r >= 0)
            row = r;
        break;
    case Move::RowUp:
        if (int r = NextVisibleRow(row, -1); r >= 0)
            row = r;
        break;
    case Move::PageDown:
    case Move::PageUp: {
        // The page is scrolled first, and the focus then moves by as many visible rows as the view
        // scrolled. For example, with height 20 and a scroll from 0 to 200, it moves 10 rows. If
        // the view could not scroll, the focus jumps to the first or last visible row.
        const int before = m_nVScroll;
        ScrollPage(m == Move::PageDown ? 1 : -1);
        const int moved = (m_nVScroll - before) / std::max(1, m_nRowHeight);
        if (moved == 0) {
            row = m == Move::PageDown ? lastRow : firstRow;
        } else {
            for (int i = 0, step = moved > 0 ? 1 : -1; i != moved; i += step) {
                const int r = NextVisibleRow(row, step);
                if (r < 0)
                    break;
                row = r;
            }
        }
        if (row < 0)
            row = m_nFocusRow;
        break;
    }
    case Move::Home:
        // Home goes to the left edge and the first column, and with ctrl also to the top and the
        // first row.
        m_nHScroll = 0;
        if (firstCol >= 0)
            col = firstCol;
        if (ctrl) {
            m_nVScroll = 0;
            if (firstRow >= 0)
                row = firstRow;
        }
        break;
    case Move::End:
        // End asks for the largest scroll values, and ClampScroll below cuts them back to the real
        // limits.
        m_nHScroll = GetVirtualWidth();
        if (lastCol >= 0)
            col = lastCol;
        if (ctrl) {
            m_nVScroll = GetVirtualHeight();
            if (lastRow >= 0)
                row = lastRow;
        }
        ClampScroll();
        break;
    }
    return FocusOn(row, col, shift, false);
}

BOOL CGridModel::FocusOn(int row, int col, bool shift, bool tab)
{
    // Returns FALSE when the cell does not change, so no notification is sent.
    if (row == m_nFocusRow && col == m_nFocusCol)
        return FALSE;
    // A plain move, or a tab, resets the selection anchor. Shift with the arrow and page keys
    // keeps the anchor, so the range grows from it.
    if (!shift || tab) {
        m_nSelStartRow = row;
        m_nSelStartCol = col;
    }
    // The owner is notified around the selection change. The focus is then set and the cell
    // scrolled into view.
    Notify(GVN_SELCHANGING, row, col);
    if (m_bSingleRowSelection || m_nSelStartRow < 0)
        SelectRows(row, row);
    else
        SelectRows(m_nSelStartRow, row);
    Notify(GVN_SELCHANGED, row, col);
    SetFocusCell(row, col);
    EnsureVisible(row, col);
    Repaint();
    return TRUE;
}

// ---------------------------------------------------------------- sorting

int CGridModel::CompareRows(int colId, int a, int b, LPARAM data, const std::vector<std::string>* gbk) const
{
    // A custom comparer receives the two cells of column id colId, null for owner data, together
    // with the caller's data. Without it, the GBK strings are compared byte by byte. With no
    // strings, all rows compare equal and the order stays as it is.
    if (m_fnCompare) {
        const CGridCell* ca = m_bOwnerData ? nullptr : &Cell(a, colId);
        const CGridCell* cb = m_bOwnerData ? nullptr : &Cell(b, colId);
        return m_fnCompare(ca, cb, data);
    }
    if (!gbk)
        return 0;
    return std::strcmp((*gbk)[static_cast<std::size_t>(a)].c_str(), (*gbk)[static_cast<std::size_t>(b)].c_str());
}

void CGridModel::SwapRows(int a, int b)
{
    // Hints are marked stale because they are stored by row index. Cells are swapped only where a
    // column holds both rows.
    m_bHintsDirty = true;
    if (a == b)
        return;
    if (!m_bOwnerData)
        for (auto& col : m_cols)
            if (static_cast<std::size_t>(std::max(a, b)) < col.size())
                std::swap(col[static_cast<std::size_t>(a)], col[static_cast<std::size_t>(b)]);
    std::swap(m_aRowRec[static_cast<std::size_t>(a)], m_aRowRec[static_cast<std::size_t>(b)]);
}

void CGridModel::QuickSort(int colId, int lo, int hi, bool asc, LPARAM data, std::vector<std::string>* gbk)
{
    // A quicksort over rows lo..hi. Because CompareRows reads the gbk strings by row, each row
    // swap is matched by the same swap in gbk. Descending order just negates each comparison, so
    // rows equal to the pivot stay on its right, and equal rows can change their relative order.
    while (lo < hi) {
        // the pivot moves with the swaps: keep it in a spare slot at the end of the arrays
        const int mid = lo + (hi - lo) / 2;
        SwapRows(mid, hi);
        if (gbk)
            std::swap((*gbk)[static_cast<std::size_t>(mid)], (*gbk)[static_cast<std::size_t>(hi)]);
        int store = lo;
        for (int i = lo; i < hi; ++i) {
            int c = CompareRows(colId, i, hi, data, gbk);
            if (!asc)
                c = -c;
            if (c < 0) {
                SwapRows(i, store);
                if (gbk)
                    std::swap((*gbk)[static_cast<std::size_t>(i)], (*gbk)[static_cast<std::size_t>(store)]);
                ++store;
            }
        }
        SwapRows(store, hi);
        if (gbk)
            std::swap((*gbk)[static_cast<std::size_t>(store)], (*gbk)[static_cast<std::size_t>(hi)]);
        // recurse into the smaller part, loop over the larger: the depth stays logarithmic
        if (store - lo < hi - store) {
            QuickSort(colId, lo, store - 1, asc, data, gbk);
            lo = store + 1;
        } else {
            QuickSort(colId, store + 1, hi, asc, data, gbk);
            hi = store - 1;
        }
    }
}

BOOL CGridModel::SortItems(int displayCol, BOOL bAscending, LPARAM data)
{
    // The sort column is stored as an id, so Resort can still find it after the columns move.
    const int colId = GetColumnId(displayCol);
    // the rows of a row source are put in order by their owner
    if (colId < 0 || m_pRowSource)
        return FALSE;
    // Rows are about to move, so the selection, focus and remembered indexes are dropped rather
    // than left pointing at other rows.
    ClearSelection();
    m_nSortCol = colId;
    m_bAscending = bAscending;
    std::vector<std::string> gbk;
    if (!m_fnCompare && !m_bOwnerData) {
        // the names are Chinese: they order by their GBK bytes, as the users know them
        gbk.resize(m_aRowRec.size());
        for (int r = m_nFixedRows; r < GetRowCount(); ++r)
            gbk[static_cast<std::size_t>(r)] = Utf8ToGbk(Cell(r, colId).GetText());
    }
    OnWaitCursor(true);
    QuickSort(colId, m_nFixedRows, GetRowCount() - 1, bAscending != FALSE, data, gbk.empty() ? nullptr : &gbk);
    OnWaitCursor(false);
    // The key cache is reset because sorting can break the descending key order that
    // FindKeyedRowPos relies on. Hidden rows may have moved, so the visible index is rebuilt too.
    m_nKeyCache = -1;
    MarkRowsChanged();
    Repaint();
    return TRUE;
}

void CGridModel::OnHeaderSortClick(int displayCol)
{
    // Clicks cycle through ascending, descending and unsorted. Going back to unsorted only forgets
    // the sort column: the rows keep their current order, and the owner is told by a posted
    // message.
    const int colId = GetColumnId(displayCol);
    if (colId < 0)
        return;
    if (m_nSortCol != colId) {
        SortItems(displayCol, TRUE);
    } else if (m_bAscending) {
        SortItems(displayCol, FALSE);
    } else {
        m_nSortCol = -1;
        m_bAscending = TRUE;
        Repaint();
        PostToOwner(WM_STARTUP_STEP, STEP_GRID_SORT_CANCELLED, 0);
    }
}

void CGridModel::Resort()
{
    // SortItems takes a display position, so the stored id is looked up in the current order
    // first.
    if (m_nSortCol < 0)
        return;
    const auto it = std::find(m_aOrder.begin(), m_aOrder.end(), m_nSortCol);
    if (it != m_aOrder.end())
        SortItems(static_cast<int>(it - m_aOrder.begin()), m_bAscending);
}

// ---------------------------------------------------------------- geometry

void CGridModel::MarkRowsChanged() { m_bVisibleDirty = true; }

const std::vector<int>& CGridModel::VisibleRows() const
{
    // The list holds the non-fixed rows that take height, in ascending row order. It is rebuilt
    // only after MarkRowsChanged, and the ascending order is what lets RowOffset use lower_bound.
    if (m_bVisibleDirty) {
        m_aVisible.clear();
        for (int r = m_nFixedRows; r < GetRowCount(); ++r)
            if (!Hidden(m_aRowRec[static_cast<std::size_t>(r)].bState))
                m_aVisible.push_back(r);
        m_bVisibleDirty = false;
    }
    return m_aVisible;
}

void CGridModel::SetClientSize(int cx, int cy)
{
    // Negative sizes become 0, and the scroll is clamped against the new view at once.
    m_cxClient = std::max(0, cx);
    m_cyClient = std::max(0, cy);
    ClampScroll();
}

int CGridModel::GetFixedRowHeight() const
{
    // Sums the heights of the fixed rows, so hidden fixed rows add nothing.
    int h = 0;
    for (int r = 0; r < m_nFixedRows; ++r)
        h += GetRowHeight(r);
    return h;
}

int CGridModel::GetFixedColumnWidth() const
{
    int w = 0;
    for (int c = 0; c < m_nFixedCols; ++c)
        w += GetColumnWidth(c);
    return w;
}

// Counts only the non-fixed rows that take height, because all of them share one height.
int CGridModel::GetVirtualHeight() const { return static_cast<int>(VisibleRows().size()) * m_nRowHeight; }

int CGridModel::GetVirtualWidth() const
{
    int w = 0;
    for (int c = m_nFixedCols; c < GetColumnCount(); ++c)
        w += GetColumnWidth(c);
    return w;
}

// The rows scroll by whole rows, so the top row never sits half under the header; at the end the
// last row shows whole with room below it.
int CGridModel::GetMaxVScroll() const
{
    // For example, with height 20, 25 visible rows (500), client height 230 and fixed height 20,
    // the view is 210 and the overflow 290, which rounds up to 300. At the end, the last row then
    // shows whole with 10 pixels below it.
    const int over = std::max(0, GetVirtualHeight() - std::max(0, m_cyClient - GetFixedRowHeight()));
    return m_nRowHeight > 0 ? (over + m_nRowHeight - 1) / m_nRowHeight * m_nRowHeight : over;
}

void CGridModel::ClampScroll()
{
    const int maxV = GetMaxVScroll();
    const int maxH = std::max(0, GetVirtualWidth() - std::max(0, m_cxClient - GetFixedColumnWidth()));
    m_nVScroll = std::max(0, m_nVScroll);
    // The scroll is rounded up to whole rows before clamping to a maximum that is itself a whole
    // multiple. For example, 45 becomes 60.
    if (m_nRowHeight > 0)
        m_nVScroll = (m_nVScroll + m_nRowHeight - 1) / m_nRowHeight * m_nRowHeight;
    m_nVScroll = std::clamp(m_nVScroll, 0, maxV);
    m_nHScroll = std::clamp(m_nHScroll, 0, maxH);
}

int CGridModel::RowOffset(int row) const
{
    // A hidden row gets the offset of the next visible row after it. For example, with visible
    // rows {2,5,9} and height 20, row 5 gives 20.
    const std::vector<int>& v = VisibleRows();
    return static_cast<int>(std::lower_bound(v.begin(), v.end(), row) - v.begin()) * m_nRowHeight;
}

GridRange CGridModel::GetVisibleNonFixedRange() const
{
    GridRange g;
    const std::vector<int>& v = VisibleRows();
    if (m_nRowHeight > 0 && !v.empty()) {
        // The remainder is 0 once ClampScroll has run. The count rounds up, so a partly shown
        // bottom row is included. For example, with height 20, scroll 40, client 230 and fixed 20,
        // the first index is 2 and the count 11.
        const std::size_t first = static_cast<std::size_t>(m_nVScroll / m_nRowHeight);
        const int avail = m_cyClient - GetFixedRowHeight() + (m_nVScroll % m_nRowHeight);
        const std::size_t count = static_cast<std::size_t>(std::max(0, (avail + m_nRowHeight - 1) / m_nRowHeight));
        if (first < v.size() && count > 0) {
            g.nMinRow = v[first];
            g.nMaxRow = v[std::min(v.size() - 1, first + count - 1)];
        }
    }
    int x = GetFixedColumnWidth() - m_nHScroll;
    for (int c = m_nFixedCols; c < GetColumnCount(); ++c) {
        const int w = GetColumnWidth(c);
        // The first column whose right edge passes the fixed area becomes nMinCol, which is set
        // only while still negative. The last column that starts left of the client's right edge
        // becomes nMaxCol. Zero-width columns are never chosen.
        if (x + w > GetFixedColumnWidth() && g.nMinCol < 0 && w > 0)
            g.nMinCol = c;
        if (x < m_cxClient && w > 0)
            g.nMaxCol = c;
        x += w;
    }
    return g;
}

BOOL CGridModel::EnsureVisible(int row, int col)
{
    const int before = m_nVScroll, beforeH = m_nHScroll;
    if (row >= m_nFixedRows && row < GetRowCount() && GetRowHeight(row) > 0) {
        // A row above the view goes to the top, and a row below it is brought up to the bottom
        // edge. ClampScroll then rounds up to whole rows, which can move the view a little
        // further.
        const int top = RowOffset(row), view = std::max(0, m_cyClient - GetFixedRowHeight());
        if (top < m_nVScroll)
            m_nVScroll = top;
        else if (top + m_nRowHeight > m_nVScroll + view)
            m_nVScroll = top + m_nRowHeight - view;
    }
    if (col >= m_nFixedCols && col < GetColumnCount()) {
        int left = 0;
        for (int c = m_nFixedCols; c < col; ++c)
            left += GetColumnWidth(c);
        const int w = GetColumnWidth(col), view = std::max(0, m_cxClient - GetFixedColumnWidth());
        // Taking the smaller of the two values means a column wider than the view shows its left
        // edge.
        if (left < m_nHScroll)
            m_nHScroll = left;
        else if (left + w > m_nHScroll + view)
            m_nHScroll = std::min(left, left + w - view);
    }
    ClampScroll();
    // The return value tells whether either scroll position changed.
    return before != m_nVScroll || beforeH != m_nHScroll;
}

void CGridModel::ScrollLines(int lines)
{
    // Scrolls by whole rows. The result is clamped, so scrolling past either end stops there.
    m_nVScroll += lines * m_nRowHeight;
    ClampScroll();
}

void CGridModel::ScrollPage(int pages)
{
    // A page is the height of the view without the fixed rows, but never less than one row, so a
    // very short client still moves.
    m_nVScroll += pages * std::max(m_nRowHeight, m_cyClient - GetFixedRowHeight());
    ClampScroll();
}
