// The quote report list without its window: the row records, which rows a market or a block
// letter gives, paging, the default header set, and the packets the list sends and reads. Every
// answer is checked against its received length before a byte of it is read.
#pragma once
#include "market/MarketData.h"
#include "platform/core/WinTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
// one row of the list, and one record of a block file (which stores the stock's number within its
// exchange in place of the table index)
struct ReportRowKey {
    BYTE abKey[7];
    WORD wIndex;
    BYTE bMark; // 0 plain, 1..24 n-th delivery month, 240 main contract, 255 every contract of the variety
};
#pragma pack(pop)
static_assert(sizeof(ReportRowKey) == 10);

struct STOCKCODE;
// the row of a list showing the security of a code record at its table index
ReportRowKey RowOf(const STOCKCODE& rec, int index);

constexpr BYTE MARK_MAIN = 240;
constexpr BYTE MARK_ALL = 255;

// sort-mode bits of the page
constexpr BYTE SORT_DESC = 0x01;
constexpr BYTE SORT_ASC = 0x02;
constexpr BYTE SORT_LOCAL = 0x10;
constexpr BYTE SORT_SERVER = 0x20;
constexpr BYTE SORT_SENT = 0x40;
constexpr BYTE SORT_WHOLE = 0x80;

// list kinds of the page record's sub-kind word (bits 8..11)
constexpr int LIST_MARKET = 1;
constexpr int LIST_CATEGORY = 4;
constexpr int LIST_ONE = 5;

inline bool IsStockRow(const ReportRowKey& r) { return r.abKey[0] < 48; }

// ---- rows from the installed security tables ----

// A market list: for a type below 0x10 every stock of 0x20|m then of 0x10|m, else the run of market m.
std::vector<ReportRowKey> LoadMarketRows(const SecurityTableViews& views, BYTE market);
// The rows of one category letter (see CategoryRows.h), without member keys.
std::vector<ReportRowKey> LoadLetterRows(const SecurityTableViews& views, char letter, const std::string& parameter);
// The row of a stock or futures key found in the tables; false when it is not there.
bool MakeRow(const SecurityTableViews& views, const BYTE* key7, ReportRowKey& out);

// ---- paging ----

// Rows shown from top (pulled back so that a full page shows when the list ends early).
int VisibleRowCount(int rows, int pageRows, int& top);
// First row after Page Up / Page Down (both wrap).
int PageUpTop(int rows, int pageRows, int top);
int PageDownTop(int rows, int pageRows, int top);

// The range a quote request covers after scrolling: dir 0 none, 1 up, 2 down. reqFirst/reqLast the
// last range asked (-1 none). False when nothing needs asking; the range to ask otherwise.
bool QuoteRequestRange(int rows, int first, int count, int& scrollDir, int reqFirst, int reqLast, int& from, int& to);

// Default header set from the market bytes of the rows; a list without rows takes it from the market
// byte it lists (0: none known), so that an empty share list keeps the share headers.
int DefaultHeaderSet(const std::vector<ReportRowKey>& rows, BYTE listMarket = 0);

// ---- requests ----

// 0x0300 / 0x03A0 (|8 with big orders): 12 + 7n bytes for rows [from, to).
std::vector<BYTE> BuildQuoteRequest(const std::vector<ReportRowKey>& rows, int from, int to, bool whole, bool bigOrders,
                                    WORD serial);
// 0x7000 / 0x7100 | key (|0x0200 with big orders): 19 + 7m bytes.
std::vector<BYTE> BuildSortedListRequest(BYTE sortKey, BYTE mode, bool bigOrders, WORD serial, int firstRow, int rows,
                                         const std::vector<std::array<BYTE, 7>>& members);
// 0x0310 / 0x0311: 19 bytes inserting the security at a row (position code as the wire wants it).
std::vector<BYTE> BuildInsertRequest(const SecurityTableViews& views, bool append, const ReportRowKey& at,
                                     int currentRow, const ReportRowKey& sec);
// The wire's position code of a row: a contract's index + 10000, a second-exchange stock's index
// within its exchange + 5000, a first-exchange stock's table index.
int InsertPositionCode(const SecurityTableViews& views, const ReportRowKey& row);
// 0x0020 / 0x0021: the big-order level request.
std::vector<BYTE> BuildBigOrderLevelRequest(bool on, BYTE level, WORD serial);

// ---- answers ----

// The sorted list (type & 0xF800 == 0x7000): count keys from 12. False (rows untouched, reason set)
// when the packet is short, the count is below 1 or beyond what arrived, or a futures index lies
// outside the table; stock keys not found give a zeroed row.
bool ParseSortedListAnswer(const SecurityTableViews& views, const BYTE* p, std::size_t len,
                           std::vector<ReportRowKey>& rows, std::string* why);
// The insertion echo: position code at 8, -(current row) at 10. False when short.
bool ParseInsertEcho(const BYTE* p, std::size_t len, int& position, int& row);
