#include "trading/ui/TradeInfoDlg.h"

#include "pages/SysControl.h"

CTradeInfoDlg::CTradeInfoDlg(CWnd* parent, UINT id, CInfoColumnMemory& memory) : m_memory(memory)
{
    m_grid.m_bMode = 8;
    m_grid.m_bListMode = true;
    m_grid.m_bSingleRowSelection = true;
    m_grid.SetFixedRowCount(1);
    m_grid.SetRowSource(this);
    m_grid.Create(CRect(0, 0, 100, 100), parent, id, WS_CHILD | WS_TABSTOP | WS_BORDER);
    m_grid.SetGridLines(3);
}

void CTradeInfoDlg::SetFontSize(int size)
{
    if (size < 0 || size > 2 || size == m_nFontSize)
        return;
    m_nFontSize = size;
    static const DWORD kFontIds[] = {22, 26, 8};
    LOGFONT lf{};
    if (CFont* f = SysCtrlGetFont(kFontIds[size]); f && f->GetLogFont(&lf)) {
        m_grid.SetGridFont(lf);
        // the rows as high as the new font's text
        m_grid.AutoSizeTimeColumn(10);
    }
    m_nPage = -1;
}

void CTradeInfoDlg::GetRowCellText(int row, int colId, std::string& text) const
{
    text.clear();
    const std::size_t r = static_cast<std::size_t>(row - 1), c = static_cast<std::size_t>(colId);
    if (row < 1 || r >= m_list.GetRowCount() || colId < 0)
        return;
    const INFOROW& cells = m_list.Row(r);
    if (c >= cells.size() || c >= m_columns.size())
        return;
    // a colour-coded column carries its colour as the cell's first character
    if (m_columns[c].bKind == 3)
        text.push_back(static_cast<char>('0' + (cells.Color(c) ? cells.Color(c) : 4)));
    text += cells.Text(c);
}

void CTradeInfoDlg::SetupColumns(const INFOPAGE& page)
{
    m_columns = page.columns;
    m_pos = page.pos;
    m_nPage = page.nPage;
    m_grid.DeleteNonFixedRows();
    // the column records start afresh: a kind left over from another page would change the drawing
    m_grid.SetColumnCount(0);
    m_grid.SetColumnCount(static_cast<int>(m_columns.size()));
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const INFOCOLUMN& col = m_columns[c];
        const UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                         (col.cAlign == 'R'   ? DT_RIGHT
                          : col.cAlign == 'C' ? DT_CENTER
                                              : DT_LEFT);
        m_grid.SetColumnInfo(static_cast<int>(c), fmt, col.bKind, col.strHeader.c_str());
        m_grid.SetItemText(0, static_cast<int>(c), col.strHeader);
        m_grid.SetColumnWidth(static_cast<int>(c), col.nWidth, FALSE);
    }
    // the user's arrangement of this page, kept while the program runs
    CInfoColumnMemory::LAYOUT& l = m_memory.For(page.nPage, m_columns.size());
    m_grid.SetColumnOrder(&m_bLayoutDirty, &l.order, &l.widths);
    for (std::size_t c = 0; c < l.hidden.size() && c < m_columns.size(); ++c)
        if (l.hidden[c])
            m_grid.ShowColumn(static_cast<int>(c), FALSE);
    m_list = CInfoList();
    m_widest.assign(m_columns.size(), 0);
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        FitColumn(c, m_columns[c].strHeader + "  "); // room for the sort mark
    // the rows are measured on their own, the widest first seen per column
    m_widest.assign(m_columns.size(), 0);
}

void CTradeInfoDlg::FitColumn(std::size_t col, std::string_view text)
{
    // only a text longer than any measured before can need more room: few extents are taken
    // the text's width in half-width units: a multi-byte character counts as two
    std::size_t units = 0;
    for (unsigned char ch : text)
        units += ch < 0x80 ? 1 : (ch & 0xC0) == 0xC0 ? 2 : 0;
    if (col >= m_widest.size() || units <= m_widest[col])
        return;
    m_widest[col] = units;
    const CInfoColumnMemory::LAYOUT& l = m_memory.For(m_nPage, m_columns.size());
    if (!l.widths.empty() || (col < l.hidden.size() && l.hidden[col]))
        return;
    const std::vector<int>& order = m_grid.GetColumnOrder();
    for (std::size_t d = 0; d < order.size(); ++d)
        if (order[d] == static_cast<int>(col)) {
            const int need = m_grid.GetTextExtent(std::string(text).c_str()).cx + 4;
            if (need > m_grid.GetColumnWidth(static_cast<int>(d)))
                m_grid.SetColumnWidth(static_cast<int>(d), need, FALSE);
            return;
        }
}

void CTradeInfoDlg::Fill(const INFOPAGE& page) { Show(page, nullptr); }

void CTradeInfoDlg::Show(const INFOPAGE& page, INFOPAGE* owned)
{
    // a page with every row built replaces what the orders builder kept for this list
    if (page.stamps.empty())
        m_reuse.Clear();
    if (page.nPage != m_nPage || page.columns.size() != m_columns.size())
        SetupColumns(page);
    // a header that follows the accounts ("今仓" / "今可用") is renamed in place
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].strHeader != page.columns[c].strHeader) {
            m_columns[c].strHeader = page.columns[c].strHeader;
            m_grid.SetItemText(0, static_cast<int>(c), m_columns[c].strHeader);
            FitColumn(c, m_columns[c].strHeader + "  ");
        }
    const DWORD selKey = SelectedRow() >= 0 ? static_cast<DWORD>(Key(SelectedRow())) : 0xFFFFFFFF;
    const CInfoList::FILLRESULT changes = owned ? m_list.Fill(std::move(*owned)) : m_list.Fill(page);
    m_bRowsMissing = changes.bMissing;
    // only the rows that changed are written: a new order goes in at the top, a changed one is
    // rewritten where it stands
    for (std::size_t k = 0; k < changes.nInsertedTop; ++k)
        m_grid.InsertRow("", 1);
    const int rows = static_cast<int>(m_list.GetRowCount());
    m_grid.SetRowCount(rows + 1);
    int select = -1;
    for (int r = 0; r < rows; ++r) {
        if (static_cast<DWORD>(m_list.Key(static_cast<std::size_t>(r))) == selKey)
            select = r;
        if (!changes.aChanged[static_cast<std::size_t>(r)])
            continue;
        // the grid reads the row's texts from the list (by column id, so a column the user moved
        // keeps its texts); a changed row may need a wider column
        const INFOROW& row = m_list.Row(static_cast<std::size_t>(r));
        for (std::size_t c = 0; c < row.size() && c < m_columns.size(); ++c)
            FitColumn(c, row.Text(c));
        m_grid.SetRowKey(r + 1, static_cast<DWORD>(m_list.Key(static_cast<std::size_t>(r))));
    }
    if (page.nTopKey >= 0) {
        const long at = m_list.FindKey(page.nTopKey);
        if (at >= 0)
            m_grid.SetTopRow(static_cast<int>(at) + 1, FALSE);
    }
    if (select >= 0)
        SelectRow(select);
    m_grid.ResetScrollBarsNow();
    m_grid.Invalidate();
}

void CTradeInfoDlg::Refill(CTradeCore& t, ITradeMarket& market, int page, const INFOCONTEXT& ctx)
{
    const int shown = page == IP_TWOLIST ? IP_POSITIONS : page;
    if (shown != IP_ORDERS) {
        INFOPAGE rows = BuildInfoPage(t, market, page, ctx);
        Show(rows, &rows);
        return;
    }
    // the kept rows belong to the rows this list shows now
    if (m_nPage != IP_ORDERS)
        m_reuse.Clear();
    INFOPAGE rows = BuildInfoPage(t, market, page, ctx, &m_reuse);
    Show(rows, &rows);
    if (m_bRowsMissing) {
        m_reuse.Clear();
        rows = BuildInfoPage(t, market, page, ctx, &m_reuse);
        Show(rows, &rows);
    }
}

void CTradeInfoDlg::Sort(int column, bool ascending)
{
    m_list.Sort(column, ascending);
    const int rows = static_cast<int>(m_list.GetRowCount());
    for (int r = 0; r < rows; ++r)
        m_grid.SetRowKey(r + 1, static_cast<DWORD>(m_list.Key(static_cast<std::size_t>(r))));
    m_grid.Invalidate();
}

void CTradeInfoDlg::Place(const CRect& rc, bool show)
{
    m_grid.MoveWindow(&rc);
    m_grid.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

std::string CTradeInfoDlg::Cell(int row, int col) const
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= static_cast<int>(m_columns.size()))
        return {};
    const INFOROW& r = m_list.Row(static_cast<std::size_t>(row));
    return static_cast<std::size_t>(col) < r.size() ? std::string(r.Text(static_cast<std::size_t>(col)))
                                                    : std::string();
}

int CTradeInfoDlg::Column(const std::string& header) const
{
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].strHeader == header)
            return static_cast<int>(c);
    return -1;
}

long CTradeInfoDlg::Key(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_list.GetRowCount()))
        return -1;
    return m_list.Key(static_cast<std::size_t>(row));
}

int CTradeInfoDlg::SelectedRow() const
{
    const int r = m_grid.GetFocusRow();
    return r >= 1 && r <= RowCount() ? r - 1 : -1;
}

void CTradeInfoDlg::SelectRow(int row)
{
    if (row >= 0 && row < RowCount())
        m_grid.SetFocusCell(row + 1, 0);
}

INFOROWREF CTradeInfoDlg::RowRef(int row) const
{
    INFOROWREF ref;
    ref.nKey = Key(row);
    auto cell = [&](WORD col) { return col == kNoColumn ? std::string() : Cell(row, col); };
    ref.strAccount = cell(m_pos.wAccount);
    ref.strNumber = m_nPage == IP_ORDERS ? cell(m_pos.wOrderNo) : cell(m_pos.wContract);
    ref.strBatch = cell(m_pos.wBatch);
    return ref;
}

std::vector<long> CTradeInfoDlg::CheckedKeys() const
{
    std::vector<long> keys;
    for (int r = 0; r < RowCount(); ++r)
        if (Cell(r, 0) == "1")
            keys.push_back(Key(r));
    return keys;
}
