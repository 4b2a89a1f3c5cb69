/*
 * Turns the code-table answers into installed security tables. ProcInitData dispatches on the
 * packet's first u16. The stock and futures handlers build a fresh table set, carry unchanged
 * real-time records over from the installed set under SecurityTablesMutex, install it and post
 * steps to the frame through postStep. Live answers are also handed to a background cache writer.
 * LoadInitDataFile replays a file with the replayed mark set, so it is not written back. The
 * stamps and wanted flags kept in CInitData decide the next connection's requests. Options are
 * also linked here to their underlying contracts.
 */
#include "market/InitData.h"

#include "market/FutVariety.h"

#include "market/Log.h"
#include "market/MarketData.h"
#include "market/StockTables.h"
#include "comm/BvWire.h"
#include "platform/core/FileIO.h"
#include "platform/core/Resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

using bvwire::GetU16;
using bvwire::GetU32;
using bvwire::PutU16;
using bvwire::PutU32;

namespace {

void LogRefused(const char* what, const std::string& why)
{
    std::string s = std::string("初始化数据错误(") + what + "): " + why;
    WriteLog(s.c_str());
}

// The local calendar date of a seconds stamp, as year*10000 + month*100 + day, the form compared
// with the sessions' dwDate.
int DateOfStamp(DWORD stamp)
{
    std::time_t t = static_cast<std::time_t>(stamp);
    std::tm tm{};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

} // namespace

std::string CInitData::MakeRequest(WORD type, DWORD stamp)
{
    // 19 zero bytes, with the type at offset 0 and the stamp at offset 13; every other byte stays
    // 0.
    std::string r(19, '\0');
    PutU16(&r[0], type);
    PutU32(&r[13], stamp);
    return r;
}

std::string CInitData::BuildStockRequest(bool& full)
{
    // A full request is needed when one is forced or no stamp was kept. It is also needed when
    // there are no tables, when either session date is 0, when the two dates differ, or when they
    // are not the local date of the kept stamp.
    full = m_bFullRequest || m_dwStockStamp == 0;
    if (!full) {
        const StockTableSet* s = m_service.StockTables();
        if (!s || s->sessionSh.dwDate == 0 || s->sessionSz.dwDate == 0 || s->sessionSh.dwDate != s->sessionSz.dwDate ||
            static_cast<int>(s->sessionSh.dwDate) != DateOfStamp(m_dwStockStamp))
            full = true;
    }
    // The cache flag overrides all of that and asks for changes since the kept stamp, which is 0
    // when none was kept.
    if (m_bCacheFlag)
        full = false;
    // ProcFutures reads this flag: if it is still set when the futures answer arrives, the stock
    // cache is replayed.
    m_bWantStock = true;
    return MakeRequest(full ? INIT_STOCK_ASK : INIT_STOCK_CHANGED_ASK, full ? 0 : m_dwStockStamp);
}

std::string CInitData::BuildFuturesRequest()
{
    m_bWantFutures = true;
    return MakeRequest(INIT_FUTURES_TABLES, m_dwFuturesStamp);
}

bool CInitData::ProcInitData(const BYTE* p, std::size_t len)
{
    if (!p || len < 8)
        return false;
    WORD type = GetU16(p);
    // Offset 2 holds 0xFFFF in packets LoadInitDataFile marks as replayed; the stock and futures
    // handlers then skip the cache write.
    bool replayed = GetU16(p + 2) == 0xFFFF;
    switch (type) {
    case INIT_STOCK_TABLES:
        return ProcStock(p, len, replayed);
    case INIT_FUTURES_TABLES:
        return ProcFutures(p, len, replayed);
    case INIT_FUTURES_ADDED:
        return ProcAdded(p, len);
    // Other types are not refusals, so they return true.
    default:
        return true;
    }
}

int CInitData::LoadInitDataFile(const char* name)
{
    CReadFile file(name);
    if (!file.IsOpen())
        return -1;
    BYTE head[kStockTablesHead] = {};
    // At most the head size is read; a file under 8 bytes is refused as -2, not -1.
    const std::size_t got = std::min(file.Size(), sizeof head);
    if (got < 8 || !file.Read(head, got)) {
        LogRefused(name, "file too short");
        return -2;
    }
    // The first u16 chooses between building the stock tables straight from the open file and
    // reading the whole file into memory.
    if (GetU16(head) == INIT_STOCK_TABLES) {
        // the stock tables are the large answer: read into their tables as they come off the file, so
        // start-up touches their memory once (no whole copy of the file first)
        auto set = std::make_unique<StockTableSet>();
        std::string err;
        if (!BuildStockTables(head, file, *set, &err)) {
            LogRefused("0x0102", err);
            return -2;
        }
        // An empty packet with replayed true, so nothing is written back to the stock cache.
        return TakeStock(std::move(set), {}, true) ? 0 : -2;
    }
    std::string bytes;
    if (!ReadFileBytes(name, bytes))
        return -1;
    if (bytes.size() < 8) {
        LogRefused(name, "file too short");
        return -2;
    }
    // Marks the copy as replayed, so the handler does not write it back to the cache file it came
    // from.
    PutU16(&bytes[2], 0xFFFF);
    return ProcInitData(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()) ? 0 : -2;
}

bool CInitData::ProcStock(const BYTE* p, std::size_t len, bool replayed)
{
    auto set = std::make_unique<StockTableSet>();
    std::string err;
    // Builds into a fresh set, so a refused packet leaves the installed tables untouched.
    if (!BuildStockTables(p, len, *set, &err)) {
        LogRefused("0x0102", err);
        return false;
    }
    return TakeStock(std::move(set), std::string_view(reinterpret_cast<const char*>(p), len), replayed);
}

bool CInitData::TakeStock(std::unique_ptr<StockTableSet> set, std::string_view packet, bool replayed)
{
    // only a packet that was taken is cached, so a bad one never replaces a good cache
    if (!replayed)
        m_cacheWriter.Write(kStockCache, std::string(packet));
    // The carry-over and the install run under the tables mutex; the cache write above does not.
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    // Carry-over needs the same code count and, for each code in order, the same 7 key bytes, 2
    // reserved bytes, nPrevClose and nVolBase; a single difference keeps the whole new set.
    if (StockTableSet* old = m_service.StockTables(); old && old->codes.size() == set->codes.size()) {
        bool same = true;
        for (std::size_t i = 0; i < old->codes.size() && same; ++i) {
            const STOCKCODE &a = old->codes[i], &b = set->codes[i];
            same = !std::memcmp(a.abKey, b.abKey, 7) && !std::memcmp(a.abReserved, b.abReserved, 2) &&
                   a.nPrevClose == b.nPrevClose && a.nVolBase == b.nVolBase;
        }
        if (same) {
            // unchanged: handles and the real-time records stay as they are
            set->codes = std::move(old->codes);
            set->hq = std::move(old->hq);
        }
    }
    // Captured before installing: the renewed step is posted only when a stamp existed, so the
    // first tables ever taken post none.
    bool hadStamp = m_dwStockStamp != 0;
    DWORD oldA = m_dwVersionA, oldB = m_dwVersionB;
    InstallStockTables(m_service, std::move(set));
    const StockTableSet* now = m_service.StockTables();
    if (hadStamp)
        postStep(STEP_TABLES_RENEWED);
    m_bWantStock = false;
    m_dwStockStamp = now->dwStamp;
    m_bFullRequest = false;
    m_dwVersionA = now->dwVersionA;
    m_dwVersionB = now->dwVersionB;
    // A version step needs a known earlier version (not 0) and a strictly larger new one: 0 -> 5
    // posts nothing, 5 -> 6 posts.
    if (now->dwVersionA > oldA && oldA != 0)
        postStep(STEP_VERSION_A_NEWER);
    if (now->dwVersionB > oldB && oldB != 0)
        postStep(STEP_VERSION_B_NEWER);
    return true;
}

bool CInitData::ProcFutures(const BYTE* p, std::size_t len, bool replayed)
{
    // The stock answer is still wanted while a live futures answer arrives. Pending cache writes
    // are flushed first so the stock cache on disk is complete, and then that cache is replayed.
    if (m_bWantStock && !replayed) {
        m_cacheWriter.Flush();
        LoadInitDataFile(kStockCache);
    }
    auto set = std::make_unique<FuturesTableSet>();
    std::string err;
    // The build comes before any caching or install; a refused packet changes no futures table.
    if (!BuildFuturesTables(p, len, *set, &err)) {
        LogRefused("0x8101", err);
        return false;
    }
    if (!replayed)
        m_cacheWriter.Write(kFuturesCache, std::string(reinterpret_cast<const char*>(p), len));
    m_bWantFutures = false;
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    // Per-index carry-over needs only equal counts; each index keeps its real-time record when its
    // 7 key bytes and nPrevClose match.
    if (FuturesTableSet* old = m_service.FuturesTables(); old && old->codes.size() == set->codes.size()) {
        // same contracts: keep the real-time records of those whose key and previous close are unchanged
        for (std::size_t i = 0; i < old->codes.size(); ++i) {
            if (!std::memcmp(old->codes[i].abKey, set->codes[i].abKey, 7) &&
                old->codes[i].nPrevClose == set->codes[i].nPrevClose)
                set->hq[i] = old->hq[i];
        }
    }
    // Option links and variety indexes are made against the tables just installed, still under the
    // mutex.
    InstallFuturesTables(m_service, std::move(set));
    LinkOptionsToUnderlying(m_service);
    // every listed contract finds its trading defaults; new varieties extend "FutVarityCli.dat"
    SaveFutureVarieties(m_service);
    m_dwFuturesStamp = m_service.FuturesTables()->dwStamp;
    // The first futures answer taken posts STEP_START_SCREEN, and each later one posts
    // STEP_TABLES_RENEWED.
    postStep(m_bFuturesInitDone ? STEP_TABLES_RENEWED : STEP_START_SCREEN);
    m_bFuturesInitDone = true;
    return true;
}

bool CInitData::ProcAdded(const BYTE* p, std::size_t len)
{
    if (len < 22) {
        LogRefused("0x8106", "packet shorter than its head");
        return false;
    }
    // The count is a signed 16-bit value at offset 14, so 0x8000 and above read as negative and
    // are refused. Records are 49 bytes each from offset 22, so 2 records need at least 120 bytes.
    int n = static_cast<SHORT>(GetU16(p + 14));
    if (n < 0 || 22 + static_cast<std::size_t>(n) * 49 > len) {
        LogRefused("0x8106", "count beyond the packet");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    FuturesTableSet* set = m_service.FuturesTables();
    if (!set)
        return false;
    // the table keeps its size: a record is taken only at an index the table has
    for (int i = 0; i < n; ++i) {
        QHCONTRACTREC rec;
        std::memcpy(rec.ab, p + 22 + 49 * i, 49);
        // A record that fails is logged and skipped; the rest are still applied.
        if (!SplitQhContract(*set, rec))
            LogRefused("0x8106", "contract index outside the table");
    }
    // The stamp at offset 10 is taken even when some records were refused; this packet is not
    // cached.
    m_dwFuturesStamp = GetU32(p + 10);
    return true;
}

// text must be non-null, and key7[0] must already hold the market byte. Example: "m2509" on market
// '1' maps its one letter to "282", and the last three characters give "509", so bytes 1..6 become
// "282509".
bool BuildFuturesKeyCode(BYTE* key7, const char* text)
{
    static const struct {
        char market;
        const char* variety;
        const char* code;
    } kMap[] = {{'0', "cu", "117"}, {'0', "ru", "217"}, {'0', "al", "317"}, {'0', "fu", "517"},
                {'0', "zn", "ZN0"}, {'1', "a", "322"},  {'1', "m", "282"},  {'2', "CF", "771"}};
    std::size_t len = std::strlen(text);
    std::size_t letters = 0;
    while (letters < len && letters < 3 && !(text[letters] >= '0' && text[letters] <= '9'))
        ++letters;
    // Refused: no leading letter, three or more letters, or fewer than three characters in all
    // ("a1" fails on length).
    if (letters == 0 || letters > 2 || len < 3)
        return false;
    char mc = static_cast<char>(key7[0]);
    char code[3] = {'0', '0', '0'};
    bool hit = false;
    for (auto& m : kMap) {
        // The length check keeps a one-letter entry such as "a" from matching the text "al".
        if (m.market == mc && std::strlen(m.variety) == letters && !std::strncmp(m.variety, text, letters)) {
            std::memcpy(code, m.code, 3);
            hit = true;
            break;
        }
    }
    if (!hit)
        std::memcpy(code, text, letters);
    std::memcpy(key7 + 1, code, 3);
    std::memcpy(key7 + 4, text + len - 3, 3);
    return true;
}

void LinkOptionsToUnderlying(CMarketData& service)
{
    FuturesTableSet* set = service.FuturesTables();
    if (!set)
        return;
    int n = static_cast<int>(set->codes.size());
    // the contracts that can be underlyings, by key (markets below 54, listed futures)
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        if (set->codes[i].abKey[0] < 54 && (set->info[i].bKind & 1))
            order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return std::memcmp(set->codes[a].abKey, set->codes[b].abKey, 7) < 0; });
    // Every option loses its link first, so when varieties were not taken, all options end
    // unlinked (-1).
    for (int i = 0; i < n; ++i)
        if (set->info[i].bKind & 2)
            set->info[i].nProduct = -1;
    if (!set->bVarietiesTaken)
        return;
    int remembered = -1;
    // Options are searched only from nPartA on, with a negative value counted as 0.
    for (int i = std::max<int>(0, set->nPartA); i < n; ++i) {
        QHINFO& info = set->info[i];
        if (!(info.bKind & 2))
            continue;
        int L = 0;
        // L is the first non-digit among name positions 5..7, and an option whose three positions
        // are all digits is skipped. For example, "m2509-C-..." gives L 5 and the prefix "m2509".
        for (int pos = 5; pos <= 7; ++pos) {
            unsigned char c = static_cast<unsigned char>(info.szName[pos]);
            if (c < '0' || c > '9') {
                L = pos;
                break;
            }
        }
        if (L == 0)
            continue;
        char prefix[8] = {};
        std::memcpy(prefix, info.szName, static_cast<std::size_t>(L));
        auto matches = [&](int k) { return !std::memcmp(set->info[k].szName, prefix, static_cast<std::size_t>(L)); };
        // Consecutive options of one underlying reuse the last match when the market byte and the
        // name prefix agree, skipping the key build and the search.
        if (remembered >= 0 && set->codes[remembered].abKey[0] == set->codes[i].abKey[0] && matches(remembered)) {
            info.nProduct = static_cast<int16_t>(remembered);
            continue;
        }
        BYTE key[7] = {};
        key[0] = set->codes[i].abKey[0];
        if (!BuildFuturesKeyCode(key, prefix))
            continue; // a failed build links nothing
        auto it = std::lower_bound(order.begin(), order.end(), key, [&](int k, const BYTE* want) {
            return std::memcmp(set->codes[k].abKey, want, 7) < 0;
        });
        // A link needs an exact key match and an underlying whose name starts with the same
        // prefix; otherwise nProduct stays -1.
        if (it != order.end() && !std::memcmp(set->codes[*it].abKey, key, 7) && matches(*it)) {
            info.nProduct = static_cast<int16_t>(*it);
            remembered = *it;
        }
    }
}
