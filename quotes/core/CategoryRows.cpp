/*
 * Builds report-list rows for menu categories from the futures tables and the stock table held in
 * a SecurityTableViews. LoadCategoryRows parses the parameter once into a hex market byte and a
 * following word, then dispatches on the category letter. Uppercase letters read the futures
 * tables and return before the stock table is looked at; lowercase letters read pStockCode. The
 * helpers filter by code pattern, delivery month (IsLiveContract), open interest (MainContracts)
 * or name prefix (OptionChain), and letters B, P, J, b and d add a MemberKey when addMembers is
 * set. LoadListOfLists sends each "letter parameter" value through the same dispatcher, and
 * WriteOptionMenu stores a parameter in the profile section that OptionMenuSection picks.
 */
#include "quotes/core/CategoryRows.h"
#include "platform/core/Clock.h"

#include "market/Records.h"
#include "market/StockTables.h"
#include "platform/core/Codec.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The key is the market byte followed by at most six bytes of text, with the rest zero. For
// example, market 0x31 with "IF" gives 31 'I' 'F' 0 0 0 0, and longer text is cut after six bytes.
MemberKey Member(BYTE market, const std::string& text)
{
    MemberKey k{};
    k[0] = market;
    std::memcpy(k.data() + 1, text.data(), std::min<std::size_t>(text.size(), 6));
    return k;
}

// The six key bytes after the market byte are taken as they are, with any zero bytes inside the
// string, so strtol in case 'c' stops at the first of them.
std::string CodeText(const STOCKCODE& rec) { return std::string(reinterpret_cast<const char*>(rec.abKey + 1), 6); }

// "%x" then "%s": the market byte in hex and the first word after it
bool MarketAndText(const std::string& parameter, BYTE& market, std::string& text)
{
    // With one conversion the text stays empty, so "31" alone gives market 0x31 with no pattern. A
    // parameter that starts with no hex digit fails.
    unsigned m = 0;
    char word[64] = {};
    const int n = std::sscanf(parameter.c_str(), "%x%63s", &m, word);
    if (n < 1)
        return false;
    market = static_cast<BYTE>(m);
    text = word;
    return true;
}

// Bit 0x40 of the contract's kind picks the second variety table. The result is null when the
// chosen table is absent or wVariety is at or past that table's count.
const QHVARIETY* VarietyOf(const SecurityTableViews& s, int i)
{
    const QHINFO& info = s.pQhInfo[i];
    if (info.bKind & 0x40)
        return s.pQhVariety2 && info.wVariety < s.nQhVariety2 ? &s.pQhVariety2[info.wVariety] : nullptr;
    return s.pQhVariety && info.wVariety < s.nQhVariety ? &s.pQhVariety[info.wVariety] : nullptr;
}

// A contract counts as active only when its variety is found and that variety's own bKind is
// nonzero.
bool ActiveVariety(const SecurityTableViews& s, int i)
{
    const QHVARIETY* v = VarietyOf(s, i);
    return v && v->bKind != 0;
}

// With no quote table the value is 0, which MainContracts treats the same as no open interest.
DWORD OpenInterest(const SecurityTableViews& s, int i) { return s.pQhHq ? s.pQhHq[i].Slot(23) : 0; }

// The uppercase letters, IsLiveContract and NightMainContractRows check this before they index
// pQhCode or pQhInfo. SortedContracts relies on its callers having checked it.
bool FuturesReady(const SecurityTableViews& s) { return s.pQhCode && s.pQhInfo && s.nQhCount > 0; }

} // namespace

std::vector<int> SortedContracts(const SecurityTableViews& s, BYTE market)
{
    std::vector<int> order;
    for (int i = 0; i < s.nQhCount; ++i)
        if (s.pQhCode[i].abKey[0] == market)
            order.push_back(i);
    const std::size_t n = market >= 80 && market <= 83 ? 4 : 6;
    // The sort is stable, so codes whose compared bytes are equal keep their table order. For
    // markets 80..83, which are 0x50..0x53 and the same range that case 'J' keeps without a
    // liveness test, two codes that differ only after their fourth byte stay in table order.
    std::stable_sort(order.begin(), order.end(), [n, &s](int a, int b) {
        return std::memcmp(s.pQhCode[a].abKey + 1, s.pQhCode[b].abKey + 1, n) < 0;
    });
    return order;
}

namespace {

// the second part of the futures table (options, combinations), by key
std::vector<int> SecondPart(const SecurityTableViews& s, BYTE market)
{
    // The scan starts at nQhPartA only when that value lies in 1..nQhCount; otherwise the whole
    // table is scanned.
    const int first = s.nQhPartA > 0 && s.nQhPartA <= s.nQhCount ? s.nQhPartA : 0;
    std::vector<int> out;
    for (int i = first; i < s.nQhCount; ++i)
        if (s.pQhCode[i].abKey[0] == market)
            out.push_back(i);
    std::stable_sort(out.begin(), out.end(),
                     [&s](int a, int b) { return std::memcmp(s.pQhCode[a].abKey, s.pQhCode[b].abKey, 7) < 0; });
    return out;
}

// A name that fills the whole field without a terminator measures as the field's size, so no read
// goes past it.
std::size_t NameLength(const QHINFO& info) { return strnlen(info.szName, sizeof info.szName); }

// the name order: series, then name length, then the name's bytes
bool NameBefore(const SecurityTableViews& s, int a, int b)
{
    const QHINFO& x = s.pQhInfo[a];
    const QHINFO& y = s.pQhInfo[b];
    if (x.chSeries != y.chSeries)
        return x.chSeries < y.chSeries;
    // For example, in one series "ab" comes before "abc" by length; names of equal length compare
    // bytewise.
    const std::size_t lx = NameLength(x), ly = NameLength(y);
    if (lx != ly)
        return lx < ly;
    return std::memcmp(x.szName, y.szName, lx) < 0;
}

// Pattern characters are matched against key bytes 1 onward, and '?' matches any byte. A shorter
// pattern acts as a prefix, an empty pattern matches every code, and one longer than six matches
// none. For example, "A?1" matches the code text "AB1xyz".
bool CodeMatches(const BYTE* key, const std::string& pattern)
{
    if (pattern.size() > 6)
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && static_cast<BYTE>(pattern[i]) != key[1 + i])
            return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// the month count the live rule compares: y x 12 + m, plus 120 for year digits 5..9 and 240 below
int MonthValue(int y, int m) { return y * 12 + m + (y >= 5 ? 120 : 240); }

// Finds each product's highest and, for 'D', second-highest open-interest contracts among the
// first 24 indexes of its row. Comparisons are strict, so on a tie the earlier index is kept. For
// example, interests 5, 9, 7 give best 5, then best 9 with second 5, then second 7.
void MainContracts(const SecurityTableViews& s, BYTE market, bool two, std::vector<ReportRowKey>& rows)
{
    if (!s.pQhProduct || !s.pQhProductRows)
        return;
    for (int p = 0; p < s.nQhProduct; ++p) {
        const BYTE pm = s.pQhProduct[p].abCode[0];
        // Market 0x3F stands for every product whose market byte lies in 0x30..0x3F.
        if (market == 0x3F ? (pm < 48 || pm >= 0x40) : pm != market)
            continue;
        const QHPRODUCTROW& row = s.pQhProductRows[p];
        int best = -1, second = -1;
        for (int k = 0; k < std::min<int>(row.bCount, 24); ++k) {
            const int i = row.awIndex[k];
            if (i < 0 || i >= s.nQhCount)
                continue;
            // Contracts in markets at or above 0x40, ones with kind bit 0x40, ones whose variety
            // is inactive and ones with zero interest never rank.
            if (s.pQhCode[i].abKey[0] >= 0x40 || (s.pQhInfo[i].bKind & 0x40) || !ActiveVariety(s, i) ||
                OpenInterest(s, i) == 0)
                continue;
            if (best < 0 || OpenInterest(s, i) > OpenInterest(s, best)) {
                second = best;
                best = i;
            } else if (second < 0 || OpenInterest(s, i) > OpenInterest(s, second)) {
                second = i;
            }
        }
        // When two are asked for, a product with only one qualifying contract adds no row at all.
        if (best < 0 || (two && second < 0))
            continue;
        rows.push_back(RowOf(s.pQhCode[best], best));
        if (two)
            rows.push_back(RowOf(s.pQhCode[second], second));
    }
}

void OptionChain(const SecurityTableViews& s, BYTE market, const std::string& textUtf8, const CategoryOptions& options,
                 std::vector<ReportRowKey>& rows)
{
    // Names are compared bytewise against the GBK form of the text. An empty text matches nothing.
    const std::string text = Utf8ToGbk(textUtf8);
    std::vector<int> matches;
    for (int i : SecondPart(s, market))
        if (!text.empty() && NameLength(s.pQhInfo[i]) >= text.size() &&
            !std::memcmp(s.pQhInfo[i].szName, text.data(), text.size()))
            matches.push_back(i);
    if (matches.empty())
        return;
    // Sorting by NameBefore puts the underlying's row first, taken from the first match's nProduct
    // when that index lies within the table.
    std::stable_sort(matches.begin(), matches.end(), [&s](int a, int b) { return NameBefore(s, a, b); });
    const int first = matches.front();
    const int underlying = s.pQhInfo[first].nProduct;
    if (underlying >= 0 && underlying < s.nQhCount)
        rows.push_back(RowOf(s.pQhCode[underlying], underlying));
    const std::size_t n = matches.size();
    // Here text is not empty, because no match means an earlier return. The side-by-side layout
    // needs the option set, a text ending in a digit, kind bit 0x40 on the first match, an even
    // count and one shared variety.
    bool tLayout = options.bOptionTLayout && IsDigit(text.back()) && (s.pQhInfo[first].bKind & 0x40) && n % 2 == 0;
    for (std::size_t k = 0; tLayout && k < n; ++k)
        tLayout = s.pQhInfo[matches[k]].wVariety == s.pQhInfo[first].wVariety;
    if (tLayout) {
        // calls and puts of one strike side by side
        for (std::size_t k = 0; k < n / 2; ++k) {
            rows.push_back(RowOf(s.pQhCode[matches[k]], matches[k]));
            rows.push_back(RowOf(s.pQhCode[matches[k + n / 2]], matches[k + n / 2]));
        }
        return;
    }
    for (int i : matches)
        rows.push_back(RowOf(s.pQhCode[i], i));
}

} // namespace

bool IsLiveContract(const SecurityTableViews& s, int index, std::time_t now)
{
    if (!FuturesReady(s) || index < 0 || index >= s.nQhCount)
        return false;
    const BYTE* key = s.pQhCode[index].abKey;
    const QHINFO& info = s.pQhInfo[index];
    // Below market 0x36 no dates are read: kind bit 0x40 or an active variety decides.
    if (key[0] < 0x36)
        return (info.bKind & 0x40) || ActiveVariety(s, index);
    // Key bytes 4, 5 and 6 are read as a year digit and a two-digit month, so any non-digit there
    // rejects the contract.
    if (!IsDigit(static_cast<char>(key[4])) || !IsDigit(static_cast<char>(key[5])) ||
        !IsDigit(static_cast<char>(key[6])))
        return false;
    if (now == 0)
        now = ClockNow();
    // The series index is range-checked against nQhSeries before its offset is read. An offset
    // above 10800 seconds moves the clock forward one day.
    if (s.pQhSeries && info.chSeries >= 0 && info.chSeries < s.nQhSeries &&
        s.pQhSeries[info.chSeries].dwTimeOffset > 10800)
        now += 86400; // the trading day starts the evening before
    std::tm tm{};
    localtime_r(&now, &tm);
    // Months are compared through MonthValue on the year's last digit. With digit 9 and month 12
    // the current value is 108+12+120 = 240, and a key "001" gives 0+1+240 = 241, so it is still
    // live. Digits 0..4 therefore rank after 5..9, and the current month itself stays live.
    const int current = MonthValue((tm.tm_year + 1900) % 10, tm.tm_mon + 1);
    const int month = (key[5] - '0') * 10 + (key[6] - '0');
    return MonthValue(key[4] - '0', month) >= current;
}

void LoadCategoryRows(const SecurityTableViews& s, char letter, const std::string& parameter, bool addMembers,
                      const CategoryOptions& options, std::vector<ReportRowKey>& rows, std::vector<MemberKey>& members)
{
    // One clock reading is shared by every IsLiveContract call of this load.
    const std::time_t now = options.now ? options.now : ClockNow();
    BYTE market = 0;
    std::string text;
    const bool haveMarket = MarketAndText(parameter, market, text);
    switch (letter) {
    case 'A':
    case 'D':
        if (haveMarket && FuturesReady(s))
            MainContracts(s, market, letter == 'D', rows);
        return;
    case 'B':
    case 'P':
        if (!haveMarket || !FuturesReady(s))
            return;
        for (int i : SortedContracts(s, market)) {
            if (!CodeMatches(s.pQhCode[i].abKey, text))
                continue;
            // For 'P', markets from 0x36 keep every code that matches the pattern; otherwise only
            // live contracts are kept.
            if ((letter == 'P' && market >= 0x36) || IsLiveContract(s, i, now))
                rows.push_back(RowOf(s.pQhCode[i], i));
        }
        if (addMembers)
            members.push_back(Member(market, text));
        return;
    case 'J':
        if (!haveMarket || !FuturesReady(s))
            return;
        for (int i : SortedContracts(s, market)) {
            // Flag 0x02 marks a contract that is filtered by liveness. Unflagged contracts, and
            // all of markets 0x50..0x53, are kept.
            const bool relative = (s.pQhInfo[i].bFlags & 0x02) != 0;
            if ((market >= 0x50 && market <= 0x53) || !relative || IsLiveContract(s, i, now))
                rows.push_back(RowOf(s.pQhCode[i], i));
        }
        if (addMembers)
            members.push_back(Member(market, std::string()));
        return;
    case 'K':
        if (haveMarket && FuturesReady(s))
            for (int i : SecondPart(s, market))
                rows.push_back(RowOf(s.pQhCode[i], i));
        return;
    case 'L':
        if (haveMarket && FuturesReady(s))
            OptionChain(s, market, text, options, rows);
        return;
    case 'M': {
        if (!haveMarket || !FuturesReady(s))
            return;
        const std::string gbk = Utf8ToGbk(text);
        for (int i : SecondPart(s, market)) {
            // The substring search runs over the whole fixed-size name field, not just up to its
            // terminator.
            const std::string name(s.pQhInfo[i].szName, sizeof s.pQhInfo[i].szName);
            if (!gbk.empty() && name.find(gbk) != std::string::npos)
                rows.push_back(RowOf(s.pQhCode[i], i));
        }
        return;
    }
    default:
        break;
    }
    // Only the lowercase letters reach this point; the uppercase ones have returned.
    if (!s.pStockCode)
        return;
    switch (letter) {
    case 'b':
        if (!haveMarket)
            return;
        for (int i = 0; i < s.nStockCount; ++i)
            if (s.pStockCode[i].abKey[0] == market)
                rows.push_back(RowOf(s.pStockCode[i], i));
        if (addMembers)
            members.push_back(Member(market, std::string()));
        return;
    case 'c': {
        // A parameter of one number matches that value exactly, and two numbers give an inclusive
        // range. Codes are read with strtol, so the code text "000150" counts as 150, and a code
        // that starts with no digit counts as 0.
        char lo[32] = {}, hi[32] = {};
        if (std::sscanf(parameter.c_str(), "%31s%31s", lo, hi) < 1)
            return;
        const long from = std::strtol(lo, nullptr, 10);
        const long to = hi[0] ? std::strtol(hi, nullptr, 10) : from;
        for (int i = 0; i < s.nStockCount; ++i) {
            const long v = std::strtol(CodeText(s.pStockCode[i]).c_str(), nullptr, 10);
            if (v >= from && v <= to)
                rows.push_back(RowOf(s.pStockCode[i], i));
        }
        return;
    }
    case 'd':
    case 'e':
    case 'f': {
        char word[64] = {};
        int direction = 0, limit = 0;
        const int n = std::sscanf(parameter.c_str(), "%63s%d%d", word, &direction, &limit);
        // 'f' needs a word, a direction and a limit. Direction 0 keeps previous closes below the
        // limit, and any other direction keeps those at or above it.
        if (n < 1 || (letter == 'f' && n < 3))
            return;
        std::string w = letter == 'e' ? Utf8ToGbk(word) : std::string(word);
        // "d <market> <text>": the prefix within one market (a bare prefix spans both exchanges,
        // where a Shanghai index shares its code with a Shenzhen share)
        BYTE only = 0;
        // A bare code such as "600" also parses as hex, but it leaves text empty, so the prefix
        // still spans every market. Only "market text" narrows the search.
        if (letter == 'd' && haveMarket && !text.empty()) {
            only = market;
            w = text;
        }
        for (int i = 0; i < s.nStockCount; ++i) {
            const STOCKCODE& rec = s.pStockCode[i];
            if (only && rec.abKey[0] != only)
                continue;
            if (letter == 'e') {
                if (strnlen(rec.szName, sizeof rec.szName) < w.size() || std::memcmp(rec.szName, w.data(), w.size()))
                    continue;
            } else if (CodeText(rec).compare(0, w.size(), w) != 0) {
                continue;
            }
            if (letter == 'f' && (direction == 0 ? rec.nPrevClose >= limit : rec.nPrevClose < limit))
                continue;
            rows.push_back(RowOf(rec, i));
        }
        // The member key holds market 0 when the prefix spanned every market.
        if (letter == 'd' && addMembers)
            members.push_back(Member(only, w));
        return;
    }
    default:
        return;
    }
}

void LoadListOfLists(const SecurityTableViews& s, const std::vector<std::string>& values,
                     const CategoryOptions& options, std::vector<ReportRowKey>& rows, std::vector<MemberKey>& members)
{
    for (const std::string& v : values)
        if (v.size() >= 3)
            LoadCategoryRows(s, v[0], v.substr(2), true, options, rows, members);
}

std::vector<ReportRowKey> NightMainContractRows(const SecurityTableViews& views,
                                                const std::vector<std::array<BYTE, 4>>& varieties)
{
    std::vector<ReportRowKey> rows;
    if (varieties.empty() || varieties.size() >= 200 || !FuturesReady(views))
        return rows;
    for (const auto& v : varieties) {
        // The key carries the variety's four bytes, a cached index of -1 so the resolver looks the
        // contract up, and the main-contract mark in byte 9.
        BYTE key[10] = {};
        std::memcpy(key, v.data(), 4);
        SetKeyCachedIndex(key, -1);
        key[9] = MARK_MAIN;
        if (!ResolveRelativeContract(views, key))
            continue;
        const int16_t i = KeyCachedIndex(key);
        // The resolved index is accepted only if the table entry at it carries the same first
        // seven key bytes as the resolved key.
        if (i < 0 || i >= views.nQhCount || std::memcmp(views.pQhCode[i].abKey, key, 7) != 0)
            continue;
        ReportRowKey r = RowOf(views.pQhCode[i], i);
        r.bMark = MARK_MAIN;
        rows.push_back(r);
    }
    return rows;
}

std::string OptionMenuSection(BYTE market, bool combinations)
{
    const char* name = nullptr;
    switch (market) {
    case 0x30:
        name = "_Sh";
        break;
    case 0x31:
        name = "_Dce";
        break;
    case 0x32:
        name = "_Zz";
        break;
    case 0x33:
        name = "_Ine";
        break;
    case 0x35:
        name = "_Cffex";
        break;
    default:
        return std::string();
    }
    // For example, market 0x31 with combinations gives "_DceComb". Market 0x34 and every unlisted
    // market get "".
    return std::string(name) + (combinations ? "Comb" : "Opt");
}

bool WriteOptionMenu(const std::string& blkAttrFile, DWORD categoryId, const std::string& parameter, bool combinations,
                     std::string* why)
{
    // The reason is stored only when why is non-null, and every failure returns false.
    auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (categoryId != (combinations ? CATEGORY_COMBINATIONS : CATEGORY_OPTIONS))
        return fail(combinations ? "只有组合列表可选为组合菜单" : "只有期权列表可选为期权菜单");
    unsigned market = 0;
    if (std::sscanf(parameter.c_str(), "%x", &market) != 1 || market > 0xFF)
        return fail("列表参数没有市场");
    const std::string section = OptionMenuSection(static_cast<BYTE>(market), combinations);
    if (section.empty())
        return fail("该市场没有期权或组合菜单");
    // For example, parameter "31 X" for options writes "L 31 X" under key "Opt" in section
    // "_DceOpt".
    const std::string value = std::string(combinations ? "M " : "L ") + parameter;
    if (!WritePrivateProfileString(section, combinations ? "Comb" : "Opt", value, blkAttrFile))
        return fail("板块属性文件写入失败");
    return true;
}
