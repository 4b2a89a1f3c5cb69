/*
 * Builds the report list's rows from the installed tables, does its paging arithmetic, picks a
 * default header set from the rows' market bytes, and writes and reads the list's packets. Each
 * request starts with a 16-bit type at 0, a serial or position at 8 and a count or row at 10;
 * 7-byte keys follow where a request names rows, and PutRowKey picks the key form for each row.
 * The sorted-list answer is read back into rows against the same tables, so a change to the key
 * layout must match on both sides.
 */
#include "quotes/core/ReportRows.h"

#include "quotes/core/CategoryRows.h"

#include "market/Records.h"
#include "market/StockTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

ReportRowKey RowOf(const STOCKCODE& rec, int index)
{
    ReportRowKey r{};
    std::memcpy(r.abKey, rec.abKey, 7);
    r.wIndex = static_cast<WORD>(index);
    return r;
}

namespace {

void AppendRun(const SecurityTableViews& views, std::vector<ReportRowKey>& out, BYTE market)
{
    // A market's stocks form a run from its first index. Each entry is still checked for the
    // market byte, and the loop stops at the table's end, so a count that runs past the table
    // yields fewer rows.
    const int first = GetTypeFirstIndex(views, market);
    const int count = GetSessionWordA(views, market);
    if (first < 0 || count <= 0)
        return;
    for (int i = first; i < first + count && i < views.nStockCount; ++i)
        if (views.pStockCode[i].abKey[0] == market)
            out.push_back(RowOf(views.pStockCode[i], i));
}

void Put16(std::vector<BYTE>& p, int off, int v)
{
    // Only the low 16 bits of v are kept, low byte first, so -2 is written as FE FF.
    p[static_cast<std::size_t>(off)] = static_cast<BYTE>(v & 0xFF);
    p[static_cast<std::size_t>(off) + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

// the 7 bytes a request names a row by: a stock's key, else the market byte and the table index
void PutRowKey(BYTE* at, const ReportRowKey& r)
{
    if (IsStockRow(r)) {
        std::memcpy(at, r.abKey, 7);
        return;
    }
    // Non-stock rows carry the market byte, then the index as an int32 from byte 1, then zeros in
    // bytes 5 and 6.
    at[0] = r.abKey[0];
    WriteLe<int32_t>(at + 1, static_cast<int32_t>(r.wIndex));
    at[5] = at[6] = 0;
}

} // namespace

bool MakeRow(const SecurityTableViews& views, const BYTE* key7, ReportRowKey& out)
{
    int index = -1;
    // A key that is not found, or is found with a negative index, leaves out untouched.
    if (!FindSecurityByCode(views, key7, &index) || index < 0)
        return false;
    out = ReportRowKey{};
    std::memcpy(out.abKey, key7, 7);
    out.wIndex = static_cast<WORD>(index);
    return true;
}

std::vector<ReportRowKey> LoadMarketRows(const SecurityTableViews& views, BYTE market)
{
    std::vector<ReportRowKey> out;
    if (!views.pStockCode)
        return out;
    // A type below 0x10 stands for both of its exchange runs: market 3 lists 0x23 and then 0x13.
    if (market < 0x10) {
        AppendRun(views, out, static_cast<BYTE>(0x20 | market));
        AppendRun(views, out, static_cast<BYTE>(0x10 | market));
    } else {
        AppendRun(views, out, market);
    }
    return out;
}

std::vector<ReportRowKey> LoadLetterRows(const SecurityTableViews& views, char letter, const std::string& parameter)
{
    std::vector<ReportRowKey> out;
    std::vector<MemberKey> members;
    LoadCategoryRows(views, letter, parameter, false, CategoryOptions{}, out, members);
    return out;
}

int VisibleRowCount(int rows, int pageRows, int& top)
{
    if (rows <= 0 || pageRows <= 0) {
        top = std::max(top, 0);
        return 0;
    }
    // A top that is out of range is pulled back so the last page ends at the list's end. With 25
    // rows, pages of 10 and top 30, the result is min(25,40) - min(25,10) = 15, which shows rows
    // 15 to 24. A negative top becomes 0 through the same formula.
    if (top >= rows || top < 0) {
        top = std::min(rows, pageRows + std::max(top, 0)) - std::min(rows, pageRows);
        if (top < 0) {
            top = 0;
            return 0;
        }
    }
    return std::min(rows - top, pageRows);
}

int PageUpTop(int rows, int pageRows, int top)
{
    if (rows <= 0 || pageRows <= 0)
        return 0;
    // Page Up from the first page wraps to the start of the last page: 25 rows in pages of 10 give
    // 20.
    if (top <= 0)
        return ((rows - 1) / pageRows) * pageRows;
    return std::max(0, top - pageRows);
}

int PageDownTop(int rows, int pageRows, int top)
{
    if (rows <= 0 || pageRows <= 0)
        return 0;
    const int next = top + pageRows;
    // Page Down wraps to 0 once past the last row: top 20 of 25 rows gives 30, which becomes 0.
    return next >= rows ? 0 : next;
}

bool QuoteRequestRange(int rows, int first, int count, int& scrollDir, int reqFirst, int reqLast, int& from, int& to)
{
    if (rows <= 0 || count <= 0)
        return false;
    from = first;
    to = std::min(first + count, rows);
    // After a scroll, the range widens by 16 rows in the scroll direction, and the direction is
    // cleared even when nothing is sent. Scrolling up to first 40 with 20 rows shown asks for rows
    // 24 to 59, unless the last request already began at 40 or earlier.
    if (scrollDir && reqFirst >= 0 && reqLast >= 0) {
        const int dir = scrollDir;
        scrollDir = 0;
        if (dir == 1) {
            if (reqFirst <= first)
                return false;
            from = std::max(0, first - 16);
            to = std::min(first + count, rows);
        } else {
            if (reqLast >= first + count)
                return false;
            from = first;
            to = std::min(first + count + 16, rows);
        }
    }
    return to > from;
}

int DefaultHeaderSet(const std::vector<ReportRowKey>& rows, BYTE listMarket)
{
    static const int table[6] = {0, 1, 2, 3, 4, 0};
    int cand = 5;
    ReportRowKey listed{};
    listed.abKey[0] = listMarket;
    // With no rows, the listed market byte stands in as a single row. A zero byte gives no rows,
    // so cand stays 5, which maps to set 0.
    const std::vector<ReportRowKey> none = listMarket ? std::vector<ReportRowKey>{listed} : std::vector<ReportRowKey>{};
    for (const ReportRowKey& r : rows.empty() ? none : rows) {
        const BYTE m = r.abKey[0];
        // A byte from 48 to 63 returns set 0 at once. Otherwise the lowest candidate wins: rows of
        // markets 96 and 71 give min(2,3), which is set 2.
        if (m >= 48 && m <= 63)
            return 0;
        if (m < 48 || (m >= 80 && m <= 83))
            cand = std::min(cand, 1);
        else if (m >= 96 && m <= 100)
            cand = std::min(cand, 2);
        else if (m == 71)
            cand = std::min(cand, 3);
        else if (m == 117)
            cand = std::min(cand, 4);
    }
    return table[cand];
}

std::vector<BYTE> BuildQuoteRequest(const std::vector<ReportRowKey>& rows, int from, int to, bool whole, bool bigOrders,
                                    WORD serial)
{
    from = std::max(from, 0);
    to = std::min<int>(to, static_cast<int>(rows.size()));
    const int n = std::max(to - from, 0);
    std::vector<BYTE> p(12 + 7 * static_cast<std::size_t>(n), 0);
    // The count is clamped to the rows that exist: from 5 to 30 over 20 rows sends 15 keys in 12 +
    // 105 bytes.
    Put16(p, 0, (whole ? 0x03A0 : 0x0300) | (bigOrders ? 8 : 0));
    Put16(p, 8, serial);
    Put16(p, 10, n);
    for (int i = 0; i < n; ++i)
        PutRowKey(p.data() + 12 + 7 * i, rows[static_cast<std::size_t>(from + i)]);
    return p;
}

std::vector<BYTE> BuildSortedListRequest(BYTE sortKey, BYTE mode, bool bigOrders, WORD serial, int firstRow, int rows,
                                         const std::vector<std::array<BYTE, 7>>& members)
{
    std::vector<BYTE> p(19 + 7 * members.size(), 0);
    // The sort key sits in the low byte, 0x0200 marks big orders, and 0x7100 replaces 0x7000 for
    // ascending. The count at 10 is the member count plus one, and bytes 12, 17 and 18 stay zero.
    Put16(p, 0, ((mode & SORT_ASC) ? 0x7100 : 0x7000) | sortKey | (bigOrders ? 0x0200 : 0));
    Put16(p, 8, serial);
    Put16(p, 10, static_cast<int>(members.size()) + 1);
    Put16(p, 13, firstRow);
    Put16(p, 15, rows);
    for (std::size_t i = 0; i < members.size(); ++i)
        std::memcpy(p.data() + 19 + 7 * i, members[i].data(), 7);
    return p;
}

int InsertPositionCode(const SecurityTableViews& views, const ReportRowKey& row)
{
    if (!IsStockRow(row))
        return row.wIndex + 10000;
    // With nShCount 1200, a stock at table index 1500 that is not in a 0x1x market gives 5300.
    if ((row.abKey[0] & 0xF0) != 0x10)
        return row.wIndex - views.nShCount + 5000;
    return row.wIndex;
}

std::vector<BYTE> BuildInsertRequest(const SecurityTableViews& views, bool append, const ReportRowKey& at,
                                     int currentRow, const ReportRowKey& sec)
{
    std::vector<BYTE> p(19, 0);
    Put16(p, 0, append ? 0x0311 : 0x0310);
    // Appending sends -2 in place of a position, written as FE FF. The current row goes out
    // negated, and ParseInsertEcho negates it back.
    Put16(p, 8, append ? -2 : InsertPositionCode(views, at));
    Put16(p, 10, -currentRow);
    PutRowKey(p.data() + 12, sec);
    return p;
}

std::vector<BYTE> BuildBigOrderLevelRequest(bool on, BYTE level, WORD serial)
{
    std::vector<BYTE> p(19, 0);
    Put16(p, 0, on ? 0x0020 : 0x0021);
    Put16(p, 8, serial);
    Put16(p, 10, 1);
    // The level is a single byte at 13, after a count of 1 at 10.
    p[13] = level;
    return p;
}

bool ParseSortedListAnswer(const SecurityTableViews& views, const BYTE* p, std::size_t len,
                           std::vector<ReportRowKey>& rows, std::string* why)
{
    auto fail = [&](const char* w) {
        if (why)
            *why = w;
        return false;
    };
    if (!p || len < 12)
        return fail("sorted list shorter than its header");
    // The mask lets both 0x70xx and 0x71xx pass, with the big-order bit set or not. The count
    // check bounds every key read below.
    if ((ReadLe<WORD>(p) & 0xF800) != 0x7000)
        return fail("not a sorted list");
    const int count = ReadLe<int16_t>(p + 10);
    if (count < 1)
        return fail("sorted list with no rows");
    if (12 + 7 * static_cast<std::size_t>(count) > len)
        return fail("sorted list count beyond the received bytes");
    std::vector<ReportRowKey> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const BYTE* k = p + 12 + 7 * i;
        ReportRowKey r{};
        // A stock key that is not found leaves a zeroed row. Any other key carries an int16 index
        // at byte 1 that must lie inside the futures table; otherwise the whole answer is refused
        // and rows keeps its old content.
        if (k[0] < 48) {
            if (!MakeRow(views, k, r))
                r = ReportRowKey{};
        } else {
            const int idx = ReadLe<int16_t>(k + 1);
            if (idx < 0 || idx >= views.nQhCount)
                return fail("sorted list names a contract outside the table");
            std::memcpy(r.abKey, views.pQhCode[idx].abKey, 7);
            r.wIndex = static_cast<WORD>(idx);
        }
        out.push_back(r);
    }
    rows = std::move(out);
    return true;
}

bool ParseInsertEcho(const BYTE* p, std::size_t len, int& position, int& row)
{
    if (!p || len < 12)
        return false;
    position = ReadLe<WORD>(p + 8);
    row = -ReadLe<int16_t>(p + 10);
    return true;
}
