/*
 * Helpers for page records and the split-pane layout that hold no state besides the pane-code
 * counter. Some move a PvInfo record to a neighbouring or related page: cycling rankings and
 * overviews, choosing deal or price pages, toggling chart and K-line, building a list page from a
 * menu entry. Others build page titles and fixed binary request packets. The rest hit-test split
 * bars and size a new split. The Decide functions write out only when they return true; on false,
 * out is left as it was.
 */
#include "market/PageCommands.h"

#include <cstdlib>
#include <cstring>

// The next pane code to hand out; TakePaneCode advances it and ResetPaneCodes puts it back to 16.
WORD g_wNextPaneCode = 16;

namespace {
bool IsOverviewKind(WORD k) { return IsExchangeOverview(k) || k == PAGE_MAIN_INDEX; }
// Replaces only bits 0 to 7 of dwSubKind; for example 0x8121 with 12 gives 0x810C.
void SetLowByte(PvInfo& r, DWORD low) { r.dwSubKind = (r.dwSubKind & ~0xFFu) | (low & 0xFF); }
// Appends the two bytes as they lie in memory, so the packet takes the host's byte order.
void PutU16(std::string& s, WORD v) { s.append(reinterpret_cast<const char*>(&v), 2); }
// The ranking page steps through these low bytes in order, wrapping at both ends.
constexpr BYTE kRankingCycle[] = {64, 65, 66, 67, 72, 73, 74};
} // namespace

bool CyclePageRecord(PvInfo& r, bool bForward)
{
    const WORD k = r.wKind;
    if (k == PAGE_RANKING) {
        const BYTE low = static_cast<BYTE>(r.dwSubKind & 0xFF);
        const int n = static_cast<int>(sizeof kRankingCycle);
        for (int i = 0; i < n; ++i) {
            if (kRankingCycle[i] != low)
                continue;
            // Adding n - 1 steps back one without going negative: from 64 backward, (0 + 6) % 7 =
            // 6 gives 74, and from 74 forward, 7 % 7 = 0 gives 64.
            SetLowByte(r, kRankingCycle[(i + (bForward ? 1 : n - 1)) % n]);
            return true;
        }
        // A low byte not in the cycle leaves the record unchanged.
        return false;
    }
    if (k < PAGE_SH_OVERVIEW_FIRST || k > PAGE_MAIN_INDEX)
        return false;
    // A key whose first byte has high nibble 0x20 cycles through the SZ trend-to-force range; any
    // other key cycles through the SH one.
    const bool second = (r.abKey[0] & 0xF0) == 0x20;
    const WORD first = second ? PAGE_SZ_TREND : PAGE_SH_TREND, last = second ? PAGE_SZ_FORCE : PAGE_SH_FORCE;
    if (k < first || k > last)
        return false;
    if (bForward) {
        r.wKind = k == last ? first : static_cast<WORD>(k + 1);
        return true;
    }
    // Backward does not wrap: the first page of the range stays and the call reports false.
    if (k == first)
        return false;
    r.wKind = static_cast<WORD>(k - 1);
    return true;
}

bool DecideDealPage(const PvInfo& shown, bool bPrice, int linkMode, const BYTE* linked, PvInfo& out, bool& linkedUsed)
{
    linkedUsed = false;
    PvInfo r = shown;
    const WORD k = shown.wKind;
    if (k == PAGE_REPORT) {
        // The report page moves only in link mode 4 and with a linked entry, whose first 9 bytes
        // are read: 7 key bytes and 2 index bytes.
        if (linkMode != 4 || !linked)
            return false;
        std::memcpy(r.abKey, linked, 7);
        std::memcpy(&r.nIndex, linked + 7, 2);
        r.dwSubKind = 0;
        // An index key goes to the market-wide deal pages; any other key goes to the per-security
        // ones.
        r.wKind = IsIndexKey(r.abKey) ? (bPrice ? PAGE_MARKET_DEALS_5MIN : PAGE_MARKET_DEALS)
                                      : (bPrice ? PAGE_PRICES : PAGE_DEALS);
        linkedUsed = true;
        out = r;
        return true;
    }
    if (!bPrice) {
        if (k == PAGE_INDEX_KLINE || IsOverviewKind(k) || k == PAGE_MARKET_DEALS_5MIN)
            r.wKind = PAGE_MARKET_DEALS;
        else if (k == PAGE_TREND || k == PAGE_PRICES || k == PAGE_KLINE)
            r.wKind = PAGE_DEALS;
        else
            return false;
    } else {
        if (IsOverviewKind(k) || k == PAGE_MARKET_DEALS)
            r.wKind = PAGE_MARKET_DEALS_5MIN;
        else if (k == PAGE_TREND || k == PAGE_DEALS || k == PAGE_KLINE)
            r.wKind = PAGE_PRICES;
        else
            return false;
    }
    out = r;
    return true;
}

bool DecideChartToggle(const PvInfo& shown, WORD overviewKind, PvInfo& out)
{
    PvInfo r = shown;
    const WORD k = shown.wKind;
    // Every kind from the first SH overview to the main index goes to the index K-line.
    if (k >= PAGE_SH_OVERVIEW_FIRST && k <= PAGE_MAIN_INDEX) {
        r.wKind = PAGE_INDEX_KLINE;
        SetLowByte(r, 12);
    } else if (k == PAGE_INDEX_KLINE) {
        if (!overviewKind)
            return false;
        r.wKind = overviewKind;
        r.dwSubKind = SUBKIND_INTRADAY;
    } else if (k == PAGE_KLINE) {
        r.wKind = PAGE_TREND;
        r.dwSubKind = SUBKIND_INTRADAY;
    } else if (k == PAGE_TREND) {
        if (IsFuturesKey(r.abKey)) {
            r.wKind = PAGE_FUTURES_KLINE;
            // Clears bits 8 to 15 as well as setting the low byte, so a futures K-line opened from
            // a trend never starts on a relative contract.
            r.dwSubKind &= ~0xFF00u; // no relative contract
        } else {
            r.wKind = PAGE_KLINE;
        }
        SetLowByte(r, 12);
    } else if (k == PAGE_TICK) {
        r.wKind = IsFuturesKey(r.abKey) ? PAGE_FUTURES_KLINE : PAGE_KLINE;
        // The tick page replaces the whole sub-kind, not just its low byte.
        r.dwSubKind = 12;
    } else if (k == PAGE_FUTURES_KLINE) {
        if (r.dwSubKind & 0xFF00)
            return false; // a relative contract has no trend page
        r.wKind = PAGE_TREND;
        r.dwSubKind = SUBKIND_INTRADAY;
    } else {
        return false;
    }
    out = r;
    return true;
}

WORD OtherExchangeKind(WORD k)
{
    // SH and SZ overview kinds lie at the same offsets in their ranges, so one constant difference
    // maps each to its counterpart.
    constexpr WORD step = PAGE_SZ_OVERVIEW_FIRST - PAGE_SH_OVERVIEW_FIRST;
    if (k >= PAGE_SH_OVERVIEW_FIRST && k <= PAGE_SH_OVERVIEW_LAST)
        return static_cast<WORD>(k + step);
    if (k >= PAGE_SZ_OVERVIEW_FIRST && k <= PAGE_SZ_OVERVIEW_LAST)
        return static_cast<WORD>(k - step);
    return 0;
}

bool DecideMenuPage(const MenuPageEntry& e, const std::function<int(DWORD)>& sortTable, PvInfo& out, int& sortColumn)
{
    // the ranked lists: sorted by the server, descending, by the key the letter gives
    struct Ranked {
        char cLetter;
        BYTE bKey;
        int nColumn;
    };
    static constexpr Ranked kRanked[] = {{'r', '+', -1}, {'s', '5', 9}, {'t', 8, -1},
                                         {'u', '1', 11}, {'v', 9, 10},  {'w', '/', 12}};
    PvInfo r = FreshPvInfo();
    r.wKind = PAGE_REPORT;
    int sort = -1;
    const char c = e.cKind;
    // The entry text's leading number is the market, truncated to a byte; text that is not a
    // number gives 0.
    const BYTE market = static_cast<BYTE>(std::atoi(e.strText.c_str()));
    const Ranked* ranked = nullptr;
    for (const Ranked& k : kRanked)
        if (k.cLetter == c)
            ranked = &k;
    // Letters b to f and any non-lowercase kind open the list 0x8400; lowercase letters not
    // handled here are refused.
    if (c >= 'b' && c <= 'f') {
        r.dwSubKind = 0x8400;
    } else if (c == 'm') {
        r.dwSubKind = 0x8100;
        r.abKey[0] = market;
    } else if (ranked) {
        // Bits 16 to 23 hold the ranked list's sort key; for example 's' gives 0x8121 with '5'
        // above it.
        r.dwSubKind = 0x8100 | 0x21 | (static_cast<DWORD>(ranked->bKey) << 16);
        r.abKey[0] = market;
        sort = ranked->nColumn;
    } else if (c == 'x') {
        r.wKind = PAGE_RANKING;
        r.dwSubKind = SUBKIND_NINE_RANKINGS;
        r.abKey[0] = market;
    } else if (c >= 'a' && c <= 'z') {
        return false;
    } else {
        r.dwSubKind = 0x8400;
    }
    std::memcpy(r.abKey + 1, &e.dwParam, 4);
    // A column from sortTable that is 0 or more overrides the ranked default, and it is also what
    // sortColumn reports, which can be -1.
    if (sortTable) {
        const int col = sortTable(e.dwParam);
        if (col >= 0)
            sort = col;
    }
    // a list sorts by a column's key number, which is its number in this program's column file:
    // a known sort column is the key the list is sorted by
    if (ranked && sort >= 0 && sort <= 0xFF)
        r.dwSubKind = (r.dwSubKind & 0xFF00FFFFu) | (static_cast<DWORD>(sort) << 16);
    out = r;
    sortColumn = sort;
    return true;
}

std::string RankingName(DWORD subKind)
{
    // Each value listed here is 0x100 plus a byte of the ranking cycle, so 320 is 0x140 with low
    // byte 64; any other value has no name.
    switch (subKind) {
    case 320:
        return "涨跌幅排名";
    case 321:
        return "成交价震幅排名";
    case 322:
        return "成交量排名";
    case 323:
        return "成交量变化(量比)排名";
    case 328:
        return "资金流向排名";
    case 329:
        return "买卖量差(委比)排名";
    case 330:
        return "综合指标排名";
    default:
        return "";
    }
}

std::string BuildPageTitle(const PvInfo& rec, const std::function<std::string(BYTE)>& marketName,
                           const std::function<std::string(DWORD)>& menuText)
{
    if (rec.wKind == PAGE_REPORT) {
        // Bits 8 to 11 pick the title: 0x8100 gives 0x100, the market name; 0x8400 gives 0x400,
        // the menu text.
        const DWORD list = rec.dwSubKind & 0x0F00;
        if (list == 0x100)
            return marketName ? marketName(rec.abKey[0]) : std::string();
        if (list == 0x200)
            return "沪深全部证券";
        DWORD param;
        std::memcpy(&param, rec.abKey + 1, 4);
        std::string text = menuText ? menuText(param) : std::string();
        const std::size_t tab = text.find('\t');
        // Only the text before the first tab is the title.
        return tab == std::string::npos ? text : text.substr(0, tab);
    }
    if (rec.wKind == PAGE_RANKING)
        return (marketName ? marketName(rec.abKey[0]) : std::string()) + RankingName(rec.dwSubKind);
    return "";
}

std::string BuildBigOrderLevelRequest(WORD serial, BYTE level)
{
    // 19 bytes, zero but for byte 0, the serial at bytes 8 and 9, byte 10 and the level at byte
    // 13.
    std::string s(19, '\0');
    s[0] = 0x01;
    std::memcpy(s.data() + 8, &serial, 2);
    s[10] = 1;
    s[13] = static_cast<char>(level);
    return s;
}

std::string BuildPaneReleasePacket(const std::vector<WORD>& codes)
{
    std::string s;
    // Six 16-bit words come before the codes, the sixth being their count, so n codes make 12 + 2n
    // bytes.
    PutU16(s, 0x5000);
    PutU16(s, 0);
    PutU16(s, 0);
    PutU16(s, 0);
    PutU16(s, 0);
    PutU16(s, static_cast<WORD>(codes.size()));
    for (WORD c : codes)
        PutU16(s, c);
    return s;
}

std::string BuildAllPanesReleasedPacket()
{
    std::string s = BuildPaneReleasePacket({});
    const WORD all = 333;
    // Offset 8 is the fifth word, one of the four zero words of the header; the count stays 0.
    std::memcpy(s.data() + 8, &all, 2);
    return s;
}

WORD TakePaneCode()
{
    const WORD c = g_wNextPaneCode;
    g_wNextPaneCode = c == 0xFFFF ? 16 : static_cast<WORD>(c + 1);
    return c;
}

void ResetPaneCodes() { g_wNextPaneCode = 16; }

namespace {
// the bar after each cell but the last: its index, or -1
int BarAt(const std::vector<int>& sizes, int gap, int v)
{
    int at = 0;
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        // The bar after cell i covers [at, at + gap); for sizes {100, 200, 50} and gap 4 the bars
        // are 100 to 103 and 304 to 307, and 302 is no bar.
        at += sizes[i];
        if (v >= at && v < at + gap)
            return static_cast<int>(i);
        at += gap;
    }
    return -1;
}
} // namespace

int SplitHitTest(const SplitGeometry& g, int x, int y)
{
    // An enlarged pane or a point outside the area hits nothing.
    if (g.bEnlarged || x < 0 || y < 0 || x >= g.nWidth || y >= g.nHeight)
        return 0;
    const int c = BarAt(g.aColWidths, g.nGap, x);
    const int r = BarAt(g.aRowHeights, g.nGap, y);
    bool colStrip = false, rowStrip = false;
    if (c < 0)
        colStrip = g.nAreaRight - x <= 5 && static_cast<int>(g.aColWidths.size()) < g.nMaxCols && x >= g.nWidth - 4;
    if (r < 0)
        rowStrip = g.nAreaBottom - y <= 5 && static_cast<int>(g.aRowHeights.size()) < g.nMaxRows && y >= g.nHeight - 4;
    // A crossing of bars is coded as 301 + c + 15r; column bar 1 on row bar 2 gives 332.
    if (r >= 0 && c >= 0)
        return 301 + c + 15 * r;
    if (r >= 0)
        return 101 + r;
    if (c >= 0)
        return 201 + c;
    // Away from any bar, bit 1 flags the new-row strip and bit 2 the new-column strip.
    return (rowStrip ? 1 : 0) | (colStrip ? 2 : 0);
}

int NewSplitSize(int before, int clientSize, int lastSize, int gap)
{
    // The space left after the cells before it and one gap; for client 500, gap 4, before 200 it
    // is 296.
    const int size = clientSize - gap - before;
    if (size < 1)
        return -1;
    // A size under 10, or within 10 of the last size, halves the last size instead: 296 beside a
    // last size of 300 gives 150.
    if (size < 10 || (size > lastSize - 10 && size < lastSize + 10))
        return lastSize / 2;
    return size;
}
