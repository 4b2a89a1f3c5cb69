// The trade information panel's list window: one page of funds, positions, orders, fills,
// trigger, parked or arbitrage orders on the grid control, filled from the page's row builder.
// The user's column arrangement per page lives in the bar's column memory for the whole run;
// refills within 200 ms of the last one are folded into the bar's timer.
#pragma once
#include "pages/GridCtrl.h"
#include "trading/TradeBarModel.h"
#include "trading/TradeInfoActions.h"
#include "trading/TradeInfoRows.h"

#include <string>
#include <string_view>

// A list window of the bar, as the bar fills and reads it.
class ITradeList {
public:
    virtual ~ITradeList() = default;
    virtual void Fill(const INFOPAGE& page) = 0;
    virtual void Place(const CRect& rc, bool show) = 0;
    virtual CWnd* Window() = 0;
    virtual int RowCount() const = 0;
    virtual std::string Cell(int row, int col) const = 0;
};

// The grid keeps no texts of its rows: it reads each row's cells from the list's rows when it draws
// or reads them, so a day of tens of thousands of orders is shown without a second copy of its texts.
class CTradeInfoDlg : public ITradeList, public ITradeListView, private IGridRowSource {
public:
    CTradeInfoDlg(CWnd* parent, UINT id, CInfoColumnMemory& memory);

    // Shows the page's rows in the user's sort order: columns are set up again when the page
    // changes; rows new at the top are inserted there, and only the rows that changed are written.
    void Fill(const INFOPAGE& page) override;
    // Fills the list with the page's rows from the tables, as the bar does: the orders page formats
    // only the orders that changed since the last refill.
    void Refill(CTradeCore& t, ITradeMarket& market, int page, const INFOCONTEXT& ctx) override;
    // Whether an unforced refill may run now; otherwise the timer refills later.
    bool AllowRefill(DWORD now, bool forced) override { return forced || m_limit.Allow(now, true); }
    bool TimerDue(DWORD now) { return m_limit.TimerDue(now); }

    void Place(const CRect& rc, bool show) override;
    CWnd* Window() override { return &m_grid; }
    CGridCtrl& Grid() { return m_grid; }
    int RowCount() const override { return m_grid.GetRowCount() - 1; }
    // The row's cell as the user reads it (colour code stripped); rows count from 0 below the header.
    std::string Cell(int row, int col) const override;
    // The column of a header text, -1 when the page has none.
    int Column(const std::string& header) const;
    int Page() const { return m_nPage; }
    // The record key of a row (-1 outside).
    long Key(int row) const;
    // The selected row (0-based below the header), -1 when none.
    int SelectedRow() const;
    void SelectRow(int row);
    // The row as the actions name it: key and the account, number (or contract) and batch cells.
    INFOROWREF RowRef(int row) const;
    // The rows whose check box is set (parked orders).
    std::vector<long> CheckedKeys() const;
    void Sort(int column, bool ascending);
    // "交易管理窗列表字号(0-2)": the list's font (font 22, 26 or 8); a change makes the rows as high
    // as the font's text and sets the columns up again at the next fill, measured in the new font.
    void SetFontSize(int size);
    int FontSize() const { return m_nFontSize; }

private:
    // Fill, taking the rows of a page given away (owned) rather than copying them
    void Show(const INFOPAGE& page, INFOPAGE* owned);
    void SetupColumns(const INFOPAGE& page);
    // the grid's cell of a row below the header, from the list's rows
    void GetRowCellText(int row, int colId, std::string& text) const override;
    // Widens a column whose text would be cut, unless the user set the page's widths.
    void FitColumn(std::size_t col, std::string_view text);

    CGridCtrl m_grid;
    CInfoColumnMemory& m_memory;
    CInfoList m_list;
    INFOREUSE m_reuse;           // what the orders page's builder kept for this list
    bool m_bRowsMissing = false; // the last fill lacked a kept row: the next is built in full
    CInfoRefreshLimit m_limit;
    INFOCOLUMNPOS m_pos;
    std::vector<INFOCOLUMN> m_columns;
    int m_nPage = -1;
    std::vector<std::size_t> m_widest; // longest text per column measured so far
    BYTE m_bLayoutDirty = 0;
    int m_nFontSize = 0;
};
