/*
 * Publishes the stock and futures tables held by the market data service as raw pointer-and-count
 * views. It also answers every lookup made against those views: by handle, number, key, code or
 * name, plus session minute arithmetic, price scales, display names and the resolution of relative
 * futures keys. InstallStockTables and InstallFuturesTables hand a new set to the service and
 * repoint the views under SecurityTablesMutex. They also clear pLinkStock when it pointed into the
 * table being replaced. Keys carry a cached table index that FindStockRecord checks against the
 * record's 7-byte key and refreshes after a search, so callers must pass keys that may be
 * rewritten.
 */
#include "market/StockTables.h"
#include "platform/core/Clock.h"

#include "market/MarketData.h"
#include "market/PageRecords.h"
#include "market/Utils.h"
#include "platform/core/Codec.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include "platform/core/RowSearch.h"
#include <string_view>

namespace {

template <class V>
auto DataOrNull(V& v) -> decltype(v.data())
{
    // Null for an empty vector, so a view never holds data() of an empty container; the count
    // stored beside it is then 0.
    return v.empty() ? nullptr : v.data();
}

bool HaveStocks(const SecurityTableViews& s) { return s.pStockCode && s.nStockCount > 0; }

bool IsStockRecord(const STOCKCODE* p, const SecurityTableViews& s)
{
    // True only for a non-null pointer inside the current table's range; the futures variant below
    // works the same way.
    return p && s.pStockCode && p >= s.pStockCode && p < s.pStockCode + s.nStockCount;
}
bool IsQhRecord(const STOCKCODE* p, const SecurityTableViews& s)
{
    return p && s.pQhCode && p >= s.pQhCode && p < s.pQhCode + s.nQhCount;
}

const SESSIONTABLE& TableOf(BYTE market, const SecurityTableViews& s)
{
    // High nibble 1 selects the Sh session table; every other market uses the Sz one.
    return (market & 0xF0) == 0x10 ? s.SessionTableSh : s.SessionTableSz;
}

const SESSIONENTRY& EntryOf(BYTE market, const SecurityTableViews& s)
{
    int type = market & 0x0F;
    // Types 6 and above fall back to entry 0.
    return TableOf(market, s).aEntry[type < 6 ? type : 0];
}

bool IsStockExchange(BYTE market) { return (market & 0xF0) == 0x10 || (market & 0xF0) == 0x20; }

const QHVARIETY* VarietyOf(const SecurityTableViews& s, int qhIndex)
{
    if (qhIndex < 0 || qhIndex >= s.nQhCount || !s.pQhInfo)
        return nullptr;
    const QHINFO& qi = s.pQhInfo[qhIndex];
    // Kind bit 0x40 selects the second variety list; a variety number outside its list gives null,
    // and VarietyKind then reports kind 0.
    if (qi.bKind & 0x40)
        return (s.pQhVariety2 && qi.wVariety < s.nQhVariety2) ? &s.pQhVariety2[qi.wVariety] : nullptr;
    return (s.pQhVariety && qi.wVariety < s.nQhVariety) ? &s.pQhVariety[qi.wVariety] : nullptr;
}

int VarietyKind(const SecurityTableViews& s, int qhIndex)
{
    const QHVARIETY* v = VarietyOf(s, qhIndex);
    return v ? v->bKind : 0;
}

// Slot 23 of the contract's real-time record; callers check qhIndex against nQhCount beforehand.
DWORD OpenInterest(const SecurityTableViews& s, int qhIndex) { return s.pQhHq[qhIndex].Slot(23); }

void LocalDate(int nToday, int& year, int& month, int& day)
{
    // A positive nToday is read as yyyymmdd; otherwise the local clock gives the date.
    if (nToday > 0) {
        year = nToday / 10000;
        month = nToday / 100 % 100;
        day = nToday % 100;
        return;
    }
    time_t now = ClockNow();
    struct tm t {};
    localtime_r(&now, &t);
    year = t.tm_year + 1900;
    month = t.tm_mon + 1;
    day = t.tm_mday;
}

// Floor modulo and division that stay correct for negative a: FloorMod(-1, 12) = 11 and
// FloorDiv(-1, 12) = -1.
int FloorMod(int a, int m) { return ((a % m) + m) % m; }
int FloorDiv(int a, int m) { return (a - FloorMod(a, m)) / m; }

// The year a contract's one-digit year stands for: the one in [year - 1, year + 8] ending in the
// digit, so that the contracts of the coming years keep resolving in every decade.
int YearOfDigit(int digit, int year)
{
    // For year 2029 the base is 2028, so digit 0 gives 2028 + FloorMod(0 - 8, 10) = 2030, digit 8
    // gives 2028 and digit 7 gives 2037.
    int base = year - 1;
    return base + FloorMod(digit - base % 10, 10);
}

void WriteChosen(const SecurityTableViews& s, BYTE* key10, int idx, BYTE sel)
{
    // The key takes the chosen contract's 7-byte key and cached index. Byte 9 keeps the selector
    // used (255 is written back as 1), so the key stays relative and can be resolved again.
    std::memcpy(key10, s.pQhCode[idx].abKey, 7);
    SetKeyCachedIndex(key10, static_cast<int16_t>(idx));
    key10[9] = sel;
}

} // namespace

std::recursive_mutex& SecurityTablesMutex()
{
    // One mutex guards both kinds of table; it is recursive, so a holder may call code that locks
    // it again.
    static std::recursive_mutex m;
    return m;
}

void InstallStockTables(CMarketData& service, std::unique_ptr<StockTableSet> set)
{
    SecurityTableViews& views = service.Views();
    std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
    // rows shown from the old set are all stale: the next push repaints every one
    service.MarkAllChanged();
    // A pLinkStock inside the stock table would point into the set being replaced; a pLinkStock
    // into futures is left alone.
    if (IsStockRecord(views.pLinkStock, views))
        views.pLinkStock = nullptr;
    StockTableSet* s = service.KeepTables(std::move(set));
    // When no set is kept, every stock view is zeroed and all lookups see an empty stock table.
    if (!s) {
        views.pStockCode = nullptr;
        views.nStockCount = 0;
        views.nShCount = views.nSzCount = 0;
        views.pStockHq = views.pSzHq = nullptr;
        views.aShNumToIndex = views.aSzNumToIndex = nullptr;
        views.nShNumCount = views.nSzNumCount = 0;
        views.pIndexMacd = nullptr;
        views.nIndexMacd = 0;
        views.aShCapital = views.aSzCapital = nullptr;
        views.nShCapital = views.nSzCapital = 0;
        views.SessionTableSh = SESSIONTABLE{};
        views.SessionTableSz = SESSIONTABLE{};
        return;
    }
    // The real-time table is sized to the code table, and the rows the resize adds are zeroed
    // explicitly.
    const std::size_t had = s->hq.size();
    s->hq.resize(s->codes.size());
    if (had < s->hq.size()) // records added here are zero whatever storage they land in
        std::memset(static_cast<void*>(s->hq.data() + had), 0, (s->hq.size() - had) * sizeof(STOCKHQ));
    views.pStockCode = DataOrNull(s->codes);
    views.nStockCount = static_cast<int>(s->codes.size());
    views.nShCount = s->nShCount;
    views.nSzCount = s->nSzCount;
    views.pStockHq = DataOrNull(s->hq);
    // The Sz real-time rows follow the nShCount Sh rows in the same array.
    views.pSzHq = views.pStockHq ? views.pStockHq + s->nShCount : nullptr;
    views.aShNumToIndex = DataOrNull(s->shNumToIndex);
    views.nShNumCount = static_cast<int>(s->shNumToIndex.size());
    views.aSzNumToIndex = DataOrNull(s->szNumToIndex);
    views.nSzNumCount = static_cast<int>(s->szNumToIndex.size());
    views.pIndexMacd = DataOrNull(s->indexMacd);
    views.nIndexMacd = static_cast<int16_t>(s->indexMacd.size());
    views.aShCapital = DataOrNull(s->shCapital);
    views.nShCapital = static_cast<int>(s->shCapital.size());
    views.aSzCapital = DataOrNull(s->szCapital);
    views.nSzCapital = static_cast<int>(s->szCapital.size());
    views.SessionTableSh = s->sessionSh;
    views.SessionTableSz = s->sessionSz;
}

void InstallFuturesTables(CMarketData& service, std::unique_ptr<FuturesTableSet> set)
{
    SecurityTableViews& views = service.Views();
    std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
    service.MarkAllChanged();
    if (IsQhRecord(views.pLinkStock, views))
        views.pLinkStock = nullptr;
    // The display pointer points into the old contract information and is cleared before the set
    // changes.
    views.pDisplayQhInfo = nullptr;
    FuturesTableSet* s = service.KeepTables(std::move(set));
    if (!s) {
        views.pQhCode = nullptr;
        views.nQhCount = 0;
        views.pQhInfo = nullptr;
        views.pQhHq = nullptr;
        views.pQhSeries = nullptr;
        views.nQhSeries = 0;
        views.pQhProduct = nullptr;
        views.nQhProduct = 0;
        views.pQhProductRows = nullptr;
        views.pQhVariety = views.pQhVariety2 = nullptr;
        views.nQhVariety = views.nQhVariety2 = 0;
        views.nQhPartA = 0;
        return;
    }
    std::size_t n = s->codes.size();
    // info and hq follow the code count and productRows the product count, so an index valid in
    // codes is valid in all three.
    s->info.resize(n);
    s->hq.resize(n);
    s->productRows.resize(s->products.size());
    views.pQhCode = DataOrNull(s->codes);
    views.nQhCount = static_cast<int>(n);
    views.pQhInfo = DataOrNull(s->info);
    views.pQhHq = DataOrNull(s->hq);
    views.pQhSeries = DataOrNull(s->series);
    views.nQhSeries = static_cast<int>(s->series.size());
    views.pQhProduct = DataOrNull(s->products);
    views.nQhProduct = static_cast<int16_t>(s->products.size());
    views.pQhProductRows = DataOrNull(s->productRows);
    int nv = static_cast<int>(s->varieties.size());
    // The varieties split at nVariety2First, clamped to 0..nv. With 10 varieties and a split at 7
    // the lists hold 7 and 3; a split of 12 gives 10 and 0.
    int first2 = s->nVariety2First < 0 ? 0 : (s->nVariety2First > nv ? nv : s->nVariety2First);
    views.pQhVariety = nv > 0 ? s->varieties.data() : nullptr;
    views.nQhVariety = first2;
    views.pQhVariety2 = nv > first2 ? s->varieties.data() + first2 : nullptr;
    views.nQhVariety2 = nv - first2;
    views.nQhPartA = s->nPartA;
}

void FreeSecurityTables(CMarketData& service)
{
    InstallStockTables(service, nullptr);
    InstallFuturesTables(service, nullptr);
    // pLinkStock is cleared last, whichever table it pointed into.
    service.Views().pLinkStock = nullptr;
}

// ---- lookups ----

const STOCKCODE* GetStockByHandle(const SecurityTableViews& s, DWORD handle)
{
    if (handle == HANDLE_NONE || handle < HANDLE_STOCK_BASE)
        return nullptr;
    // The high 16 bits name the table and the low 16 bits the row; any base other than the stock
    // or futures one gives null.
    DWORD kind = handle & 0xFFFF0000u;
    DWORD i = handle & 0xFFFF;
    if (kind == HANDLE_STOCK_BASE)
        return (HaveStocks(s) && i < static_cast<DWORD>(s.nStockCount)) ? &s.pStockCode[i] : nullptr;
    if (kind == HANDLE_QH_BASE)
        return (s.pQhCode && i < static_cast<DWORD>(s.nQhCount)) ? &s.pQhCode[i] : nullptr;
    return nullptr;
}

const STOCKCODE* GetStockByNumber(const SecurityTableViews& s, int16_t number)
{
    if (!HaveStocks(s) || number < 0)
        return nullptr;
    const WORD* map = s.aShNumToIndex;
    int size = s.nShNumCount;
    // Numbers from 10000 use the Sz map after subtracting 10000, so 10025 reads aSzNumToIndex[25].
    // The record found must carry the number back, otherwise the result is null.
    int n = number;
    if (n >= 10000) {
        map = s.aSzNumToIndex;
        size = s.nSzNumCount;
        n -= 10000;
    }
    if (!map || n >= size)
        return nullptr;
    WORD idx = map[n];
    if (idx >= s.nStockCount)
        return nullptr;
    const STOCKCODE* rec = &s.pStockCode[idx];
    return rec->wNumber == n ? rec : nullptr;
}

int SearchStockKey(const SecurityTableViews& s, const BYTE* key7, const STOCKCODE** ppRec)
{
    if (ppRec)
        *ppRec = nullptr;
    if (!key7)
        return -1;
    BYTE market = key7[0];
    // Futures keys are searched linearly; stock keys by binary search within their type's block of
    // the code table.
    if (market >= 48) {
        for (int i = 0; i < s.nQhCount; ++i) {
            if (std::memcmp(s.pQhCode[i].abKey, key7, 7) == 0) {
                if (ppRec)
                    *ppRec = &s.pQhCode[i];
                return i;
            }
        }
        return -1;
    }
    if (!HaveStocks(s))
        return -1;
    int type = market & 0x0F;
    if (type >= 6)
        return -1;
    // The session entry gives the first row and row count of the type's block; the block is cut at
    // the end of the table.
    const SESSIONENTRY& e = TableOf(market, s).aEntry[type];
    int lo = e.wFirst;
    int hi = e.wFirst + e.wCount - 1;
    if (hi >= s.nStockCount)
        hi = s.nStockCount - 1;
    // byte order, as memcmp: the order the code table is sorted in
    auto keyOf = [](const BYTE* k) { return std::string_view(reinterpret_cast<const char*>(k), 7); };
    // LowerBoundRow gives the first row in [lo, hi + 1) whose key is not below key7; it counts as
    // a hit only with an exact 7-byte match.
    const int row = LowerBoundRow(lo, hi + 1, keyOf(key7), [&](int r) { return keyOf(s.pStockCode[r].abKey); });
    if (row > hi || keyOf(s.pStockCode[row].abKey) != keyOf(key7))
        return -1;
    if (ppRec)
        *ppRec = &s.pStockCode[row];
    return row;
}

const STOCKCODE* FindStockRecord(const SecurityTableViews& s, BYTE* key9, bool bFollow)
{
    if (!key9 || key9[0] == 0)
        return nullptr;
    bool stock = key9[0] < 48;
    STOCKCODE* table = stock ? s.pStockCode : s.pQhCode;
    int count = stock ? s.nStockCount : s.nQhCount;
    if (!table || count <= 0)
        return nullptr;
    // A cached index whose record still has the same key is returned without a search. With
    // bFollow, a different key at that index is taken over and key9 is rewritten to it.
    int i = KeyCachedIndex(key9);
    if (i >= 0 && i < count) {
        if (std::memcmp(table[i].abKey, key9, 7) == 0)
            return &table[i];
        if (bFollow) {
            std::memcpy(key9, table[i].abKey, 7);
            return &table[i];
        }
    }
    const STOCKCODE* rec = nullptr;
    // Otherwise a full search runs, and its result (-1 when not found) becomes the key's new
    // cached index.
    int found = SearchStockKey(s, key9, &rec);
    SetKeyCachedIndex(key9, static_cast<int16_t>(found));
    return rec;
}

int GetStockIndex(const SecurityTableViews& s, const STOCKCODE* rec)
{
    if (!rec)
        return -1;
    // A pointer inside either table gives its row directly; any other record is searched by its
    // key.
    if (IsStockRecord(rec, s))
        return static_cast<int>(rec - s.pStockCode);
    if (IsQhRecord(rec, s))
        return static_cast<int>(rec - s.pQhCode);
    return SearchStockKey(s, rec->abKey);
}

int GetStockIndex(const SecurityTableViews& s, const BYTE* key7) { return SearchStockKey(s, key7); }

bool IsStockKeyStale(const SecurityTableViews& s, const BYTE* key9)
{
    if (!key9 || key9[0] == 0)
        return true;
    bool stock = key9[0] < 48;
    const STOCKCODE* table = stock ? s.pStockCode : s.pQhCode;
    int count = stock ? s.nStockCount : s.nQhCount;
    int i = KeyCachedIndex(key9);
    if (!table || i < 0 || i >= count)
        return true;
    // A key is stale when it is empty, when its cached index is outside the table, or when the
    // record at that index has another key.
    return std::memcmp(table[i].abKey, key9, 7) != 0;
}

int32_t GetStockRefValue(const SecurityTableViews& s, BYTE* key9)
{
    const STOCKCODE* rec = FindStockRecord(s, key9, false);
    if (!rec)
        return 0;
    BYTE market = key9[0];
    // The same reference rule as the status-bar quotes: markets 48 to 63 read slot 26 of the
    // contract's real-time record, and everything else reads the previous close.
    if (market >= 48 && market <= 63 && IsQhRecord(rec, s) && s.pQhHq)
        return static_cast<int32_t>(s.pQhHq[rec - s.pQhCode].Slot(26));
    return rec->nPrevClose;
}

const QHPRODUCT* FindQhProduct(const SecurityTableViews& s, const BYTE* key)
{
    if (!key || !s.pQhProduct)
        return nullptr;
    for (int i = 0; i < s.nQhProduct; ++i) {
        // Products match on the first 4 key bytes and are searched linearly.
        if (std::memcmp(s.pQhProduct[i].abCode, key, 4) == 0)
            return &s.pQhProduct[i];
    }
    return nullptr;
}

void RefreshStockKeys(const SecurityTableViews& s, BYTE* keys, int n)
{
    for (int i = 0; keys && i < n; ++i) {
        // Keys are 10 bytes apart and empty codes are skipped; a futures key is resolved first,
        // then FindStockRecord refreshes its cached index.
        BYTE* k = keys + 10 * i;
        if (k[1] == 0)
            continue;
        if (k[0] >= 48)
            ResolveRelativeContract(s, k);
        FindStockRecord(s, k, false);
    }
}

int ResolveRelativeContract(const SecurityTableViews& s, BYTE* key10, int nToday)
{
    if (!key10)
        return 0;
    BYTE sel = key10[9];
    // Selector 0 marks a fixed key, which has nothing to resolve.
    if (sel == 0)
        return 1;
    const QHPRODUCT* prod = FindQhProduct(s, key10);
    if (!prod || !s.pQhCode || !s.pQhHq || !s.pQhInfo)
        return 0;
    if (sel == 255)
        sel = 1;
    const QHPRODUCTROW* row = s.pQhProductRows ? &s.pQhProductRows[prod - s.pQhProduct] : nullptr;
    int year, month, day;
    LocalDate(nToday, year, month, day);
    BYTE market = key10[0];

    // Markets above 53 resolve by calendar from the product's month mask; the main contract and
    // all markets up to 53 use the product's row of contracts.
    if (market > 53) {
        if (sel != RELATIVE_MAIN) {
            // c is a month count: two-digit year times 12, minus the product's year offset, plus
            // month - 1. For example, year 2024 with offset 0 in month 3 gives 24 * 12 + 2 = 290.
            int c = (year % 100) * 12 - prod->chYearOffset + month - 1;
            int counted = 0;
            for (int m = c; m <= c + 23; ++m) {
                int mi = FloorMod(m, 12);
                // Month index mi is listed when bit 0x4000 >> mi is set; the current month is
                // skipped after the roll day, and the sel-th listed month within 24 is taken.
                if (!(prod->nMonthMask & (0x4000 >> mi)))
                    continue;
                if (m == c && day > prod->chRollDay)
                    continue;
                if (++counted < sel)
                    continue;
                BYTE copy[10];
                std::memcpy(copy, key10, 10);
                int mon = mi + 1;
                // Bytes 4 to 6 become the year digit and the two-digit month: m 290 gives FloorDiv
                // 24, so '4', then mi 2, so "03".
                copy[4] = static_cast<BYTE>('0' + FloorMod(FloorDiv(m, 12), 10));
                copy[5] = mon >= 10 ? '1' : '0';
                copy[6] = static_cast<BYTE>('0' + mon % 10);
                SetKeyCachedIndex(copy, -1);
                // The built contract must exist in the table; otherwise resolution fails and key10
                // keeps its old contents.
                if (!FindStockRecord(s, copy, false))
                    return 0;
                std::memcpy(key10, copy, 10);
                return 1;
            }
            return 0;
        }
        if (!row)
            return 0;
        // The main contract is the not yet expired contract in the row (year * 12 + month at or
        // after today's) with the most open interest; a zero entry ends the row.
        int today = year * 12 + month;
        DWORD best = 0;
        int chosen = -1;
        for (int j = 0; j < 24; ++j) {
            int idx = row->awIndex[j];
            if (idx == 0)
                break;
            if (idx >= s.nQhCount)
                continue;
            const BYTE* code = s.pQhCode[idx].abKey;
            // Contracts whose bytes 4 to 6 are not three digits are skipped.
            if (code[4] < '0' || code[4] > '9' || code[5] < '0' || code[5] > '9' || code[6] < '0' || code[6] > '9')
                continue;
            int mm = (code[5] - '0') * 10 + (code[6] - '0');
            int value = YearOfDigit(code[4] - '0', year) * 12 + mm;
            if (value < today)
                continue;
            if (OpenInterest(s, idx) > best) {
                best = OpenInterest(s, idx);
                chosen = idx;
            }
        }
        if (chosen < 0)
            return 0;
        WriteChosen(s, key10, chosen, sel);
        return 1;
    }

    // markets up to 53: by the variety kind of the product's contracts
    if (!row)
        return 0;
    int chosen = -1;
    DWORD best = 0;
    int stop = 24; // where the walk stopped (index of the ending 0 entry, or 24)
    bool endedAtZero = false;
    // one candidate: the first of the wanted kind ends the search; for the main contract the one with
    // the most open interest so far is kept
    auto consider = [&](int idx) {
        const int kind = VarietyKind(s, idx);
        if (sel != RELATIVE_MAIN) {
            if (kind != sel)
                return false;
            chosen = idx;
            return true;
        }
        if (kind != 0 && OpenInterest(s, idx) > best) {
            best = OpenInterest(s, idx);
            chosen = idx;
        }
        return false;
    };
    for (int j = 0; j < 24; ++j) {
        int idx = row->awIndex[j];
        // Here a zero ends the row only after the first place, so an index 0 in the first place is
        // still a candidate.
        if (idx == 0 && j > 0) {
            stop = j;
            endedAtZero = true;
            break;
        }
        if (idx >= s.nQhCount)
            continue;
        if (consider(idx))
            break;
    }
    if (sel != RELATIVE_MAIN) {
        if (chosen >= 0) {
            WriteChosen(s, key10, chosen, sel);
            return 1;
        }
        // For a given kind, a row that ended at a zero without a match fails, while a full row of
        // 24 goes on to the range search below.
        if (endedAtZero)
            return 0;
    }
    // Products with flag 0x10 also scan the contracts after the row's second-to-last entry up to
    // and including its last entry, keeping those that share the key's first 4 bytes.
    if ((prod->bFlags & 0x10) && stop >= 2) {
        int from = row->awIndex[stop - 2];
        int e = row->awIndex[stop - 1];
        if (from < 1 || e >= s.nQhCount) {
            if (sel != RELATIVE_MAIN)
                return 0;
        } else {
            for (int idx = from + 1; idx <= e; ++idx) {
                if (std::memcmp(s.pQhCode[idx].abKey, key10, 4) != 0)
                    continue;
                if (consider(idx))
                    break;
            }
        }
    }
    if (chosen < 0)
        return 0;
    WriteChosen(s, key10, chosen, sel);
    return 1;
}

const STOCKCODE* FindSecurityByCode(const SecurityTableViews& s, const BYTE* key7, int* pIndex)
{
    if (pIndex)
        *pIndex = -1;
    if (!key7)
        return nullptr;
    // The linked record is tried first when it lies in either current table and carries the key.
    if ((IsStockRecord(s.pLinkStock, s) || IsQhRecord(s.pLinkStock, s)) &&
        std::memcmp(s.pLinkStock->abKey, key7, 7) == 0) {
        if (pIndex)
            *pIndex = GetStockIndex(s, s.pLinkStock);
        return s.pLinkStock;
    }
    const STOCKCODE* rec = nullptr;
    int i = SearchStockKey(s, key7, &rec);
    if (pIndex)
        *pIndex = i;
    return rec;
}

int FindSecurityIndex(const SecurityTableViews& s, const char* code, BYTE market, int mode)
{
    if (!HaveStocks(s))
        return -1;
    if (mode == 1 && code && IsStockRecord(s.pLinkStock, s) &&
        std::strncmp(reinterpret_cast<const char*>(s.pLinkStock->abKey + 1), code, 6) == 0)
        return static_cast<int>(s.pLinkStock - s.pStockCode);
    // An empty code returns the first row of the market's type block, whatever the mode.
    int first = GetTypeFirstIndex(s, market);
    if (!code || !*code)
        return first;
    // Stock exchanges search only their type's block; other markets search from row 0 to the end
    // of the table.
    int count = IsStockExchange(market) ? GetSessionWordA(s, market) : s.nStockCount;
    char buf[17];
    std::memset(buf, ' ', 16);
    buf[16] = 0;
    std::memcpy(buf, code, strnlen(code, 16));
    int width, offset;
    // Mode 1 compares 6 bytes at record offset 1 (the code in the key), mode 2 compares 8 bytes at
    // offset 7; the code is first padded with spaces to 16 bytes.
    if (mode == 1) {
        width = 6;
        offset = 1;
    } else if (mode == 2) {
        width = 8;
        offset = 7;
    } else {
        return -1;
    }
    for (int i = first; i < first + count && i < s.nStockCount; ++i) {
        const BYTE* rec = reinterpret_cast<const BYTE*>(&s.pStockCode[i]);
        if (CompareKey(buf, rec + offset, width) == 0)
            return i;
    }
    return -1;
}

const STOCKCODE* FindSecurityRecord(const SecurityTableViews& s, const char* code, BYTE market, int mode)
{
    int i = FindSecurityIndex(s, code, market, mode);
    return (i >= 0 && i < s.nStockCount) ? &s.pStockCode[i] : nullptr;
}

int GetTypeFirstIndex(const SecurityTableViews& s, BYTE market)
{
    if (!HaveStocks(s) || !IsStockExchange(market))
        return 0;
    return EntryOf(market, s).wFirst;
}

int GetSessionWordA(const SecurityTableViews& s, BYTE market)
{
    if (!HaveStocks(s) || !IsStockExchange(market))
        return 0;
    return EntryOf(market, s).wCount;
}

int GetSessionWordB(const SecurityTableViews& s, BYTE market)
{
    if (!HaveStocks(s) || market >= 48)
        return 1;
    int unit = EntryOf(market, s).wPriceUnit;
    return unit > 0 ? unit : 1; // a zero unit from the station must not become a divisor
}

const SESSIONTABLE* GetMarketSessionTable(const SecurityTableViews& s, BYTE market)
{
    if (!HaveStocks(s))
        return nullptr;
    return &TableOf(market, s);
}

const STOCKCODE* GetMarketIndexRecord(const SecurityTableViews& s, BYTE market)
{
    if (!HaveStocks(s))
        return nullptr;
    bool sh = (market & 0xF0) == 0x10;
    const SESSIONENTRY& e = (sh ? s.SessionTableSh : s.SessionTableSz).aEntry[0];
    int off = sh ? s.nShIndexOffset : s.nSzIndexOffset;
    // The index record lies nShIndexOffset or nSzIndexOffset rows into the type 0 block; an offset
    // outside the block gives null.
    if (off < 0 || off >= e.wCount || e.wFirst + off >= s.nStockCount)
        return nullptr;
    return &s.pStockCode[e.wFirst + off];
}

// Type 18, or any type whose low nibble is 3, has 3 decimals; all others have 2.
int GetTypeDecimals(BYTE type) { return (type == 18 || (type & 0x0F) == 3) ? 3 : 2; }

int GetPriceDecimals(const STOCKCODE* rec) { return rec ? GetTypeDecimals(rec->abKey[0]) : 2; }

int GetCodeExchangeInfoEx(const SecurityTableViews& s, const BYTE* key7, int16_t* pDecimals, BYTE* pFlags,
                          DWORD* pIndex)
{
    if (!key7)
        return 1;
    // The return value is the price scale: the session unit for stocks, or PriceDecimalsToScale of
    // the contract's decimals, and 1 for an unknown contract. A stock that is not found reports
    // index -1 cast to DWORD, a contract 0.
    if (key7[0] < 48) {
        if (pDecimals)
            *pDecimals = static_cast<int16_t>(GetTypeDecimals(key7[0]));
        if (pFlags)
            *pFlags = 0;
        if (pIndex)
            *pIndex = static_cast<DWORD>(SearchStockKey(s, key7));
        return GetSessionWordB(s, key7[0]);
    }
    int i = SearchStockKey(s, key7);
    if (i < 0 || !s.pQhInfo) {
        if (pDecimals)
            *pDecimals = 0;
        if (pFlags)
            *pFlags = 0;
        if (pIndex)
            *pIndex = 0;
        return 1;
    }
    const QHINFO& qi = s.pQhInfo[i];
    if (pDecimals)
        *pDecimals = qi.bDecimals;
    if (pFlags)
        *pFlags = qi.bFlags;
    if (pIndex)
        *pIndex = static_cast<DWORD>(i);
    return PriceDecimalsToScale(qi.bDecimals);
}

int GetCodeExchangeInfo(const SecurityTableViews& s, const BYTE* key7, int16_t* pDecimals, BYTE* pFlags)
{
    return GetCodeExchangeInfoEx(s, key7, pDecimals, pFlags, nullptr);
}

int GetKeyExchangeInfo(const SecurityTableViews& s, const BYTE* key9, int16_t* pDecimals, BYTE* pFlags)
{
    if (!key9)
        return 1;
    if (key9[0] < 48)
        return GetCodeExchangeInfoEx(s, key9, pDecimals, pFlags, nullptr);
    // The lookup works on a copy, so the caller's key and cached index stay untouched; after the
    // lookup the copy's cached index is the contract's row.
    BYTE copy[9];
    std::memcpy(copy, key9, 9);
    if (!FindStockRecord(s, copy, false)) {
        if (pDecimals)
            *pDecimals = 0;
        if (pFlags)
            *pFlags = 0;
        return 1;
    }
    int i = KeyCachedIndex(copy);
    if (pFlags)
        *pFlags = s.pQhInfo[i].bFlags;
    return GetContractExchangeInfo(s, i, pDecimals);
}

int GetContractExchangeInfo(const SecurityTableViews& s, int index, int16_t* pDecimals)
{
    if (index < 0 || index >= s.nQhCount || !s.pQhInfo) {
        if (pDecimals)
            *pDecimals = 0;
        return 1;
    }
    if (pDecimals)
        *pDecimals = s.pQhInfo[index].bDecimals;
    return PriceDecimalsToScale(s.pQhInfo[index].bDecimals);
}

int MinuteToBarIndex(const SecurityTableViews& s, BYTE market, int t)
{
    if (!HaveStocks(s))
        return 0;
    const SESSIONENTRY& e = EntryOf(market, s);
    int open1 = e.wOpen1, close1 = e.wClose1, open2 = e.wOpen2, close2 = e.wClose2;
    // Before open1 gives 0, the midday break holds the morning's count, and after close2 gives
    // wTotalBars. With open1 570, close1 690, open2 780 and close2 900, t 600 gives 30, t 700
    // gives 120 and t 800 gives 140.
    if (t <= open1)
        return 0;
    if (t <= close1)
        return t - open1;
    if (t <= open2)
        return close1 - open1;
    if (t > close2)
        return e.wTotalBars;
    return (close1 - open1) + (t - open2);
}

int BarIndexToMinute(const SecurityTableViews& s, BYTE market, int index)
{
    if (!HaveStocks(s))
        return 0;
    const SESSIONENTRY& e = EntryOf(market, s);
    // The inverse of MinuteToBarIndex, capped at close2; with the same sessions, index 140 gives
    // 710, which is past 690 and so becomes 800.
    int m = e.wOpen1 + index;
    if (m <= e.wClose1)
        return m;
    m += e.wOpen2 - e.wClose1;
    return m > e.wClose2 ? e.wClose2 : m;
}

int GetSecurityPageKind(const SecurityTableViews& s, const STOCKCODE* rec)
{
    if (!rec)
        return 0;
    BYTE market = rec->abKey[0];
    if (market < 48) {
        // k is the record's row within its type's block; markets 16 and 32 choose fixed values by
        // k, and other markets choose by nDefaultPeriod.
        int idx = GetStockIndex(s, rec);
        int k = idx - GetTypeFirstIndex(s, market);
        if (market == 16) {
            switch (k) {
            case 8:
                return 16;
            case 0:
                return 20;
            case 1:
                return 17;
            case 2:
                return 18;
            default:
                return 17;
            }
        }
        if (market == 32) {
            if (k < 0)
                return 30;
            switch (k) {
            case 9:
                return 29;
            case 0:
                return 33;
            case 1:
                return 30;
            case 2:
                return 31;
            default:
                return 29;
            }
        }
        return s.nDefaultPeriod <= 0 ? 32864 : (s.nDefaultPeriod == 1 ? 96 : 99);
    }
    return s.nDefaultPeriod <= 0 ? 32864 : (s.nDefaultPeriod == 1 ? 96 : 32867);
}

int GetSecurityPageKindByCode(const SecurityTableViews& s, const BYTE* key7)
{
    const STOCKCODE* rec = FindSecurityByCode(s, key7);
    return rec ? GetSecurityPageKind(s, rec) : 0;
}

const STOCKCODE* GetIndexSecurityForBoard(const SecurityTableViews& s, int kind)
{
    if (!HaveStocks(s))
        return nullptr;
    BYTE market;
    int offset;
    // These two boards look up an index by its GBK name in mode 2; the Sh board falls back to row
    // 9 of its block, and the Sz board gives null.
    if (kind == PAGE_SH_30 || kind == PAGE_SZ_COMPOSITE) {
        market = kind == PAGE_SH_30 ? 16 : 32;
        std::string name = Utf8ToGbk(kind == PAGE_SH_30 ? "上证180" : "深证综指");
        if (const STOCKCODE* rec = FindSecurityRecord(s, name.c_str(), market, 2))
            return rec;
        if (kind == PAGE_SZ_COMPOSITE)
            return nullptr;
        offset = 9;
    } else if (kind >= PAGE_SH_A && kind <= PAGE_SH_OVERVIEW_LAST) {
        market = 16;
        // The board ranges map A to row 1, B to row 2 and the rest to row 0 of the type 0 block.
        offset = kind == PAGE_SH_A ? 1 : (kind == PAGE_SH_B ? 2 : 0);
    } else if (kind >= PAGE_SZ_A && kind <= PAGE_SZ_OVERVIEW_LAST) {
        market = 32;
        offset = kind == PAGE_SZ_A ? 1 : (kind == PAGE_SZ_B ? 2 : 0);
    } else if (kind == PAGE_SH_SZ) {
        market = 16;
        offset = s.nShIndexOffset;
    } else {
        return nullptr;
    }
    const SESSIONENTRY& e = EntryOf(market, s);
    if (offset < 0 || offset >= e.wCount || e.wFirst + offset >= s.nStockCount)
        return nullptr;
    return &s.pStockCode[e.wFirst + offset];
}

namespace {
// the contract information a contract's display name is read from; null for a share
const QHINFO* DisplayInfoOf(const SecurityTableViews& s, const STOCKCODE* rec)
{
    const BYTE market = rec->abKey[0];
    // The record's number serves as its futures row, and only for markets 48 to 53 with the row
    // inside the table.
    return market >= 48 && market <= 53 && s.pQhInfo && rec->wNumber < s.nQhCount ? &s.pQhInfo[rec->wNumber] : nullptr;
}
} // namespace

std::string StockDisplayName(const SecurityTableViews& s, const STOCKCODE* rec)
{
    if (!rec)
        return {};
    const char* src = rec->szName;
    int n = 8;
    // The contract's 30-byte name replaces the 8-byte short name unless kind bit 0x01 is set
    // without bit 0x40.
    if (const QHINFO* qi = DisplayInfoOf(s, rec); qi && !((qi->bKind & 0x01) && !(qi->bKind & 0x40))) {
        src = qi->szName;
        n = 30;
    }
    char buf[31];
    CopyTrimRight(buf, src, n);
    return GbkToUtf8(buf);
}

const char* GetStockDisplayName(SecurityTableViews& s, const STOCKCODE* rec)
{
    // The result points into one static string that the next call overwrites; each call also sets
    // pDisplayQhInfo.
    static std::string s_name;
    s.pDisplayQhInfo = rec ? DisplayInfoOf(s, rec) : nullptr;
    s_name = StockDisplayName(s, rec);
    return s_name.c_str();
}

void BindQuoteRefs(const SecurityTableViews& s, QuoteRefHolder* h)
{
    if (!h || !h->pBlock)
        return;
    // The block holds up to three 10-byte keys from byte 10 and their 2-byte stamps from byte 40;
    // every reference is cleared first.
    for (int k = 0; k < 3; ++k) {
        h->abUnchanged[k] = false;
        h->apRecord[k] = nullptr;
        h->apHq[k] = nullptr;
    }
    for (int k = 0; k < 3; ++k) {
        BYTE* key = h->pBlock + 10 + 10 * k;
        if (key[0] == 0)
            break;
        const STOCKCODE* rec = FindStockRecord(s, key, false);
        if (!rec) {
            // Clearing the first record, whichever k failed, makes the check at the end drop the
            // whole block; an empty first key drops it too.
            h->apRecord[0] = nullptr;
            break;
        }
        WORD stamp;
        if (IsQhRecord(rec, s)) {
            int i = static_cast<int>(rec - s.pQhCode);
            h->apHq[k] = &s.pQhHq[i];
            h->anScale[k] = PriceDecimalsToScale(s.pQhInfo[i].bDecimals);
            h->abFlags[k] = s.pQhInfo[i].bFlags;
            stamp = s.pQhHq[i].wStamp;
        } else {
            int i = static_cast<int>(rec - s.pStockCode);
            h->apHq[k] = &s.pStockHq[i];
            h->anScale[k] = GetSessionWordB(s, rec->abKey[0]);
            h->abFlags[k] = 0;
            stamp = s.pStockHq[i].wStamp;
        }
        h->apRecord[k] = rec;
        BYTE* pStamp = h->pBlock + 40 + 2 * k;
        WORD stored = ReadLe<WORD>(pStamp);
        // A non-zero stored stamp equal to the current one marks the quote as unchanged; otherwise
        // the current stamp is stored for the next bind.
        if (stored != 0 && stored == stamp)
            h->abUnchanged[k] = true;
        else
            WriteLe<WORD>(pStamp, stamp);
    }
    if (!h->apRecord[0])
        h->pBlock = nullptr;
}
