// Rows of the trade information panel, one builder per page: funds, positions, orders, fills,
// trigger orders, parked orders and arbitrage orders.
//
// A builder copies the records it needs while it holds their table's lock and formats the copies
// after letting go, so the CTP thread may append, change or remove records at any moment. The one
// change a list makes to a record, clearing the cancel-at-open mark of an order that can no longer
// be cancelled, happens under the order lock. Every cell is bounded to what a list cell holds.
//
// The list window sits on CInfoList (rows rewritten in place, cut, resorted), CInfoColumnMemory (the
// user's column arrangement per page for the whole run) and CInfoRefreshLimit (bursts folded into
// the bar's 200 ms timer).
#pragma once
#include "trading/TradeCells.h"
#include "trading/TradeHost.h"
#include "trading/TradeCore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Pages: 0 funds, 1 positions, 2 orders, 3 fills, 4 the bar's two-list mode (shown as 1), 5 trigger
// orders, 6 parked orders, 7 arbitrage orders.
enum : int {
    IP_FUNDS = 0,
    IP_POSITIONS = 1,
    IP_ORDERS = 2,
    IP_FILLS = 3,
    IP_TWOLIST = 4,
    IP_TRIGGERS = 5,
    IP_PARKED = 6,
    IP_ARBS = 7,
};

struct INFOCOLUMN {
    std::string strHeader;
    int nWidth = 60;
    char cAlign = 'L'; // 'L', 'R', 'C'
    BYTE bKind = 0;    // 3 colour-coded, 2 check box
};

struct INFOCELL {
    BYTE bColor = 0; // colour code of a colour-coded cell, 0 otherwise
    std::string strText;
    bool operator==(const INFOCELL& o) const { return bColor == o.bColor && strText == o.strText; }
};
// A row of a page: its cells packed in one block, so that a list of tens of thousands of rows keeps
// each row in one allocation about the size of its texts, not a string per cell of which most are
// short or empty. The block: a form byte and the cell count; the cells' colour codes (one byte per
// cell, or for a row of few coloured cells the coloured cells' positions and codes only); where
// each cell's text ends (one byte each while the texts take at most 255 bytes, else two or four);
// then the texts one after another. A cell is read in constant time. A cell holds at most 65,535
// bytes (a list cell holds 50), a row at most 65,535 cells. Cells are read by value; a row is
// written whole, and the same cells always pack into the same bytes.
class INFOROW {
public:
    using value_type = INFOCELL;
    INFOROW() = default;
    INFOROW(std::initializer_list<INFOCELL> cells) { Assign(cells.begin(), cells.size()); }
    explicit INFOROW(const std::vector<INFOCELL>& cells) { Assign(cells.data(), cells.size()); }
    // Packs the cells, writing over what the row held (its block's room is kept).
    void Assign(const INFOCELL* cells, std::size_t n);
    std::size_t size() const { return m_data.empty() ? 0 : Load(1, 2); }
    bool empty() const { return m_data.empty(); }
    std::string_view Text(std::size_t i) const;
    BYTE Color(std::size_t i) const;
    INFOCELL operator[](std::size_t i) const { return INFOCELL{Color(i), std::string(Text(i))}; }
    bool operator==(const INFOROW& o) const { return m_data == o.m_data; }
    void swap(INFOROW& o) noexcept { m_data.swap(o.m_data); }

    class const_iterator {
    public:
        using value_type = INFOCELL;
        using difference_type = std::ptrdiff_t;
        const_iterator(const INFOROW* row, std::size_t i) : m_row(row), m_i(i) {}
        INFOCELL operator*() const { return (*m_row)[m_i]; }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }

    private:
        const INFOROW* m_row;
        std::size_t m_i;
    };
    using iterator = const_iterator;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    // the form byte: how wide the ends are (1, 2 or 4 bytes), whether only coloured cells are listed
    static constexpr BYTE kEnds2 = 1, kEnds4 = 2, kSparseColors = 4;
    // an unsigned number of width bytes at a position of the block, low byte first
    std::size_t Load(std::size_t at, std::size_t width) const
    {
        std::size_t v = 0;
        for (std::size_t k = width; k-- > 0;)
            v = v << 8 | static_cast<unsigned char>(m_data[at + k]);
        return v;
    }
    std::size_t EndsWidth() const
    {
        const BYTE form = static_cast<BYTE>(m_data[0]);
        return form & kEnds4 ? 4 : form & kEnds2 ? 2 : 1;
    }
    // where the ends start: after the form, the count and the colours
    std::size_t EndsAt() const
    {
        const std::size_t n = size();
        return static_cast<BYTE>(m_data[0]) & kSparseColors ? 4 + 2 * Load(3, 1) : 3 + n;
    }
    std::string m_data;
};

// Column positions of a page; kNoColumn when the page has no such column.
constexpr WORD kNoColumn = 0xFFFF;
struct INFOCOLUMNPOS {
    WORD wAccount = kNoColumn;      // account id (positions, orders)
    WORD wContract = kNoColumn;     // contract (positions)
    WORD wOrderNo = kNoColumn;      // order number (orders)
    WORD wBatch = kNoColumn;        // batch number (orders)
    WORD wOrderStop = kNoColumn;    // stop price (orders)
    WORD wWeight = kNoColumn;       // weight (funds)
    WORD wPositionStop = kNoColumn; // stop price (positions)
    WORD wFloat = kNoColumn;        // floating profit (positions)
    WORD wOptionFirst = kNoColumn;  // first option column (positions)
    WORD wOptionEnd = kNoColumn;    // end of the option columns (positions)
};

struct INFOPAGE {
    int nPage = 0;
    std::vector<INFOCOLUMN> columns;
    INFOCOLUMNPOS pos;
    std::vector<INFOROW> rows;
    std::vector<long> keys; // record index of each row (positions: 2 x index, + 1 for the sell row)
    long nTopKey = -1;      // funds: the current account's row is scrolled to the top
    // Per row, a stamp that changes whenever its texts may have changed (empty when the builder kept
    // none). A stamped row left without cells is one the list was given before under the same key
    // and stamp: the list keeps its own texts.
    std::vector<std::uint64_t> stamps;
};

// What the orders page's builder keeps between the refills of one list: a fingerprint and a stamp
// per record, so that a refill formats only the records that changed since the last one and leaves
// the list the rows it has. No copy of the records is kept. A refill learns from the order table's
// change log which records may have changed since the last one and fingerprints only those and the
// new ones; on a new epoch of the table it reads every record again, a run of records at a time
// under its lock. It copies only the records whose rows it writes. One list consumes every page
// built with it.
struct INFOREUSE {
    CRecordArray<TRADEORDER>::LOGPLACE place; // where the last refill stood in the table's change log
    std::vector<std::uint64_t> prints;        // per record: the fingerprint of its bytes when last stamped
    std::vector<std::uint64_t> stamps;        // per record: renewed when its bytes change
    std::vector<std::uint64_t> given;         // per record: the stamp whose row the list was given, 0 none
    // per record, what decides whether its row shows, taken when its stamp is renewed
    struct FACTS {
        std::int32_t nContract = -1; // into contracts
        std::int32_t nAccount = -1;  // into the accounts as copied, -1 none
        bool bCancellable = false;
    };
    std::vector<FACTS> facts;
    std::vector<std::array<BYTE, 9>> contracts; // the records' distinct contract keys
    std::map<std::array<BYTE, 9>, std::int32_t> contractIndex;
    std::string strAccounts; // what the rows show of the accounts (keys, investors, names, brokers)
    std::vector<std::string> brokerNames;
    std::uint64_t nNext = 1;
    void Clear() { *this = INFOREUSE(); }
};

// What an option position shows: raw prices at the contract's own scales.
struct TRADEOPTIONINFO {
    bool bPut = false;
    long long nStrike = 0; // at the option's scale
    int nExpiry = 0;       // yyyymmdd
    bool bHasUnderlying = false;
    long long nUnderAvg = 0;  // underlying's average price at its own scale
    long long nUnderLast = 0; // underlying's last price at its own scale
    BYTE bOptionDecimals = 0;
    BYTE bUnderDecimals = 0;
};

struct INFOCONTEXT {
    std::vector<std::string> brokerNames; // broker platform names of the trade login, UTF-8
    int nOrderFilter = 0;                 // 0 all, 1 cancellable, 2 not cancellable
    WORD wCurAccount = 0xFFFF;            // current account index
    // The option series of a contract; false for a future. Optional.
    std::function<bool(int contract, TRADEOPTIONINFO&)> fnOption;
};

// The columns of a page (page 4 as page 1). brokerVolumes: the first account shows the broker's
// available volumes, which changes the positions page's fourth header.
std::vector<INFOCOLUMN> InfoPageColumns(int page, bool brokerVolumes = false);
INFOCOLUMNPOS InfoColumnPositions(int page);

// The page's rows from the tables.
INFOPAGE BuildInfoPage(CTradeCore& t, ITradeMarket& market, int page, const INFOCONTEXT& ctx);
// The same, keeping what the orders page formatted in reuse for the next refill of the same list
// (other pages build every row).
INFOPAGE BuildInfoPage(CTradeCore& t, ITradeMarket& market, int page, const INFOCONTEXT& ctx, INFOREUSE* reuse);

// Whether a row of a contract is shown: a futures market byte (48..63) whose contract is still in
// the code table (found by its key; the cached index is only a hint).
bool InfoContractVisible(ITradeMarket& market, const BYTE* key9, int* contract = nullptr);

// Intrinsic value cell of an option at the underlying's price (raw at the underlying's scale);
// empty with code 3 when it cannot be given.
INFOCELL IntrinsicValueCell(const TRADEOPTIONINFO& o, long long underRaw);

// The grid's rows of one page: a refill puts the page's rows in the order of the last sort column,
// takes rows new at the top in front of the rows shown, rewrites in place only the rows that changed,
// appends the extra ones and cuts the rest.
class CInfoList {
public:
    struct FILLRESULT {
        std::size_t nRewritten = 0, nAppended = 0, nCut = 0;
        std::size_t nInsertedTop = 0; // rows put in front of the rows shown (counted in nAppended)
        std::vector<char> aChanged;   // per row as now shown: its texts or record changed
        bool bMissing = false;        // a stamped row without cells named a key the list lacked
    };
    FILLRESULT Fill(const INFOPAGE& page);
    // The same, taking the page's rows over rather than copying them.
    FILLRESULT Fill(INFOPAGE&& page);
    // Sorts by a column (numbers as numbers, texts as texts); remembered for later refills.
    void Sort(int column, bool ascending);
    std::size_t GetRowCount() const { return m_rows.size(); }
    const INFOROW& Row(std::size_t i) const { return m_rows[i]; }
    long Key(std::size_t i) const { return m_keys[i]; }
    // Row of a record key, or -1.
    long FindKey(long key) const;
    int DrawnPage() const { return m_nDrawnPage; }

private:
    FILLRESULT Take(const INFOPAGE& page, INFOPAGE* owned);
    void Resort();
    template <class RowAt>
    void SortOrder(std::vector<std::size_t>& idx, RowAt rowAt) const;
    std::vector<INFOROW> m_rows;
    std::vector<long> m_keys;
    int m_nSortColumn = -1;
    bool m_bAscending = true;
    int m_nDrawnPage = -1;
};

// The user's column arrangement per page, kept for the whole run: order, widths, a flag byte and
// the columns hidden by hand.
class CInfoColumnMemory {
public:
    struct LAYOUT {
        std::vector<UINT> order;
        std::vector<UINT> widths;
        BYTE bFlag = 0;
        std::vector<bool> hidden;
    };
    // The page's layout for a grid of that many columns; arrays of another length are emptied.
    LAYOUT& For(int page, std::size_t columns);
    void HideColumn(int page, std::size_t columns, int column);
    void ShowAllColumns(int page, std::size_t columns);

private:
    LAYOUT m_a[8];
};

// The refresh limit: an unforced refill within 200 ms of the last one is skipped and left to the
// bar's timer, which refills once the list has been quiet for 200 ms. Tick arithmetic is unsigned,
// so it holds across the tick counter's wrap.
class CInfoRefreshLimit {
public:
    static constexpr DWORD kInterval = 200;
    // Whether an unforced refill at tick now runs (always true when the limit is off).
    bool Allow(DWORD now, bool enabled);
    // Called by the bar's timer: true when a refill is due.
    bool TimerDue(DWORD now);

private:
    DWORD m_dwMark = 0;
    DWORD m_dwLastTimer = 0;
    bool m_bPending = false;
};
