// Day files of the trade directory: trading day + suffix, each the raw array of one table's records.
#include "trading/TradeCore.h"

#include "trading/TradeLimits.h"

#include "platform/core/FileIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Text fields of a stored record may lack their terminator: force one at each field's end.
template <std::size_t N>
void Terminate(char (&f)[N])
{
    f[N - 1] = 0;
}
void Sound(TRADEORDER& o) { Terminate(o.szCode); }
void Sound(TRIGGERORDER& t) { Terminate(t.o.szCode); }
void Sound(TRADEPOSITION& p) { Terminate(p.szCode); }
void Sound(TRADEDEAL& d) { Terminate(d.szCode); }
void Sound(EXECORDER& e) { Terminate(e.szCode); }
void Sound(ARBORDER& a)
{
    for (ARBLEG& l : a.leg) {
        Terminate(l.szCode);
        // index slots mean nothing once stored; they are refreshed before use
        l.dwVariety = 0;
        l.dwQuote = 0;
    }
}

// Values the engine does arithmetic on or shows must lie in range; a record with any other is left
// out of the table, as a torn one is.
bool InRange(const TRADEORDER& o)
{
    return LotsInRange(o.nVolume) && LotsInRange(o.nFilled) && LotsInRange(o.nWorking) && PriceInRange(o.dPrice) &&
           PriceInRange(o.dFillPrice) && PriceInRange(o.dStopLoss) && PriceInRange(o.dTakeProfit) &&
           PriceInRange(o.dTrail) && PriceInRange(o.dStopLossDist) && PriceInRange(o.dTakeProfitDist) &&
           PriceInRange(o.dTrailStop) && PriceInRange(o.dNewPrice) && AllFinite({o.dMarginFrozen});
}
bool InRange(const TRIGGERORDER& t)
{
    // a position stop keeps its position's volume and today volume in two slots of the order
    const bool volumes =
        t.bMode != 2 || (LotsInRange(static_cast<LONG>(t.o.dwSendTime)) && LotsInRange(t.o.nCancelTime));
    return InRange(t.o) && volumes && PriceInRange(t.dTrigger) && PriceInRange(t.dClosePrice);
}
bool InRange(const TRADEPOSITION& p)
{
    return LotsInRange(p.nLong) && LotsInRange(p.nLongToday) && LotsInRange(p.nShort) && LotsInRange(p.nShortToday) &&
           LotsInRange(p.nLongFrozen) && LotsInRange(p.nShortFrozen) && LotsInRange(p.nLongTodayFrozen) &&
           LotsInRange(p.nShortTodayFrozen) && LotsInRange(p.nLongAvail) && LotsInRange(p.nShortAvail) &&
           LotsInRange(p.nExecFrozen) && LotsInRange(p.nAbandonFrozen) &&
           AllFinite({p.dLongHold,          p.dLongOpen,           p.dLongProfit,     p.dShortHold,
                      p.dShortOpen,         p.dShortProfit,        p.dLast,           p.dProfit,
                      p.dLongYdPrice,       p.dShortYdPrice,       p.dLongTodayOpen,  p.dShortTodayOpen,
                      p.dLongYdPosCost,     p.dShortYdPosCost,     p.dLongYdOpenCost, p.dShortYdOpenCost,
                      p.dLongTodayOpenCost, p.dShortTodayOpenCost, p.dLongMargin,     p.dShortMargin,
                      p.dLongFloat,         p.dShortFloat});
}
bool InRange(const TRADEDEAL& d)
{
    return LotsInRange(d.nVolume) && LotsInRange(d.nOrderLeft) && PriceInRange(d.dPrice);
}
bool InRange(const ARBORDER& a)
{
    const LONG units = a.nUnits;
    if (units < 0 || units > kMaxLots)
        return false;
    for (const ARBLEG& l : a.leg) {
        // a leg's order is lots per unit times units
        const long long lots = l.nLots;
        if (lots < 0 || lots * units > kMaxLots || !AllFinite({l.dBid, l.dAsk}))
            return false;
    }
    return LotsInRange(a.anLegWorking[0]) && LotsInRange(a.anLegWorking[1]) && PriceInRange(a.adOpenFill[0]) &&
           PriceInRange(a.adOpenFill[1]) && PriceInRange(a.adCloseFill[0]) && PriceInRange(a.adCloseFill[1]) &&
           AllFinite({a.dLimit, a.dOpenDiff, a.dTrail, a.dStopLoss, a.dTakeProfit, a.dTrailStop});
}
bool InRange(const EXECORDER& e) { return LotsInRange(e.nPosVolume) && LotsInRange(e.nVolume); }

struct LoadResult {
    bool torn = false; // a part record at the end
    std::size_t outOfRange = 0;
    std::string bytes;              // the file's whole records, as stored
    std::vector<std::size_t> taken; // the file index of each record the table holds, in table order
};

// A linked table the load had to cut keeps this many places free for the run's own new records.
constexpr std::size_t kRunRoom = 1000;
constexpr std::size_t kNoLimit = ~std::size_t{0};

// Reads a table's file: whole records only, each made sound and checked; the table keeps the order
// of the records it takes.
template <class T>
LoadResult LoadTable(CRecordArray<T>& a, const std::string& path)
{
    LoadResult r;
    if (!ReadFileBytes(path, r.bytes))
        return r;
    r.torn = r.bytes.size() % sizeof(T) != 0;
    r.bytes.resize(r.bytes.size() - r.bytes.size() % sizeof(T));
    std::string kept;
    kept.reserve(r.bytes.size());
    T rec;
    for (std::size_t i = 0; i < r.bytes.size() / sizeof(T); ++i) {
        std::memcpy(static_cast<void*>(&rec), r.bytes.data() + i * sizeof(T), sizeof(T));
        Sound(rec);
        if (!InRange(rec)) {
            ++r.outOfRange;
            continue;
        }
        kept.append(reinterpret_cast<const char*>(&rec), sizeof(T));
        r.taken.push_back(i);
    }
    a.FromBytes(kept);
    return r;
}

// Keeps the records of the table that keep(index) takes, in their order. Returns the count left out.
template <class T, class Keep>
std::size_t KeepRecords(CRecordArray<T>& a, LoadResult& r, Keep keep)
{
    std::string kept;
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < a.GetSize(); ++i)
        if (keep(i)) {
            kept.append(reinterpret_cast<const char*>(&std::as_const(a)[i]), sizeof(T));
            taken.push_back(r.taken[i]);
        }
    const std::size_t left = a.GetSize() - taken.size();
    if (left) {
        a.FromBytes(kept);
        r.taken = std::move(taken);
    }
    return left;
}

// The records of the file the table does not hold, as stored, and the index of each in the file.
std::string LeftOut(const LoadResult& r, std::size_t size, std::vector<std::size_t>& at)
{
    std::vector<bool> in(r.bytes.size() / size, false);
    for (std::size_t i : r.taken)
        in[i] = true;
    std::string left;
    at.clear();
    for (std::size_t i = 0; i < in.size(); ++i)
        if (!in[i]) {
            left.append(r.bytes, i * size, size);
            at.push_back(i);
        }
    return left;
}

// Where each record of a file stands in its table (-1 not there), by its index in the file.
std::vector<long> PlacesOf(const LoadResult& r, std::size_t size)
{
    std::vector<long> at(r.bytes.size() / size, -1);
    for (std::size_t i = 0; i < r.taken.size(); ++i)
        at[r.taken[i]] = static_cast<long>(i);
    return at;
}

// Where the records of the day's files stand in the order, trigger and arbitrage tables.
struct Places {
    const std::vector<long>& order;
    const std::vector<long>& trigger;
    const std::vector<long>& arb;
};

// A link by index named a record of the file: it names that record in its table, or none.
SHORT Follow(const std::vector<long>& at, SHORT link)
{
    if (link < 0)
        return link;
    return static_cast<std::size_t>(link) < at.size() ? static_cast<SHORT>(at[static_cast<std::size_t>(link)]) : -1;
}
void Relink(TRADEORDER& o, const Places& p)
{
    if (o.bLinkKind & LK_TRIGGER)
        o.nLinkIndex = Follow(p.trigger, o.nLinkIndex);
    else if (o.bLinkKind & LK_ARB)
        o.nLinkIndex = Follow(p.arb, o.nLinkIndex);
    o.nRelated = Follow((o.bLinkKind & LK_STOPMADE) ? p.trigger : p.order, o.nRelated);
}
void Relink(TRADEPOSITION& r, const Places& p)
{
    // a position names its stop record by index + 1 (0 none)
    const auto stop = [&p](SHORT s) { return s > 0 ? static_cast<SHORT>(Follow(p.trigger, SHORT(s - 1)) + 1) : s; };
    r.nLongStop = stop(r.nLongStop);
    r.nShortStop = stop(r.nShortStop);
}
template <class T>
void Relink(T&, const Places&)
{}

// The loaded tables' links name the records they named in the files.
template <class T>
void RelinkTable(CRecordArray<T>& a, const Places& p)
{
    for (std::size_t i = 0; i < a.GetSize(); ++i) {
        T r = std::as_const(a)[i];
        Relink(r, p);
        if (std::memcmp(static_cast<const void*>(&r), &std::as_const(a)[i], sizeof r) != 0)
            a[i] = r;
    }
}

// The account a record names: in memory its key, on file the account's id.
WORD AccountWord(const TRADEORDER& r) { return r.acc.wId; }
WORD AccountWord(const TRIGGERORDER& r) { return r.o.acc.wId; }
WORD AccountWord(const TRADEPOSITION& r) { return r.acc.wId; }
WORD AccountWord(const TRADEDEAL& r) { return r.acc.wId; }
WORD AccountWord(const ARBORDER& r) { return r.acc.wId; }
WORD AccountWord(const EXECORDER& r) { return r.wId; }
void SetAccountWord(TRADEORDER& r, WORD w) { r.acc.wId = w; }
void SetAccountWord(TRIGGERORDER& r, WORD w) { r.o.acc.wId = w; }
void SetAccountWord(TRADEPOSITION& r, WORD w) { r.acc.wId = w; }
void SetAccountWord(TRADEDEAL& r, WORD w) { r.acc.wId = w; }
void SetAccountWord(ARBORDER& r, WORD w) { r.acc.wId = w; }
void SetAccountWord(EXECORDER& r, WORD w) { r.wId = w; }

using StoredWords = std::vector<std::pair<WORD, WORD>>;

// The table as stored: each record names its account by the word the file keeps for its key.
template <class T>
std::string StoredBytes(const CRecordArray<T>& a, const StoredWords& words)
{
    std::string bytes = a.ToBytes();
    if (words.empty())
        return bytes;
    for (std::size_t at = 0; at + sizeof(T) <= bytes.size(); at += sizeof(T)) {
        T rec;
        std::memcpy(static_cast<void*>(&rec), bytes.data() + at, sizeof(T));
        for (const auto& [key, word] : words)
            if (AccountWord(rec) == key) {
                SetAccountWord(rec, word);
                std::memcpy(bytes.data() + at, &rec, sizeof(T));
                break;
            }
    }
    return bytes;
}

// The table is clean only once its file is written: a failed write keeps it dirty for the next try.
// held: the records the load left out of the table, written back behind it as they were stored.
template <class T>
bool StoreTable(CRecordArray<T>& a, const std::string& path, const StoredWords& words, const std::string& held)
{
    bool ok = true;
    if (a.IsEmpty() && held.empty()) {
        if (FileExists(path))
            ok = RemoveFile(path);
    } else {
        ok = WriteFileAtomic(path, StoredBytes(a, words) + held);
    }
    if (ok)
        a.m_bDirty = false;
    return ok;
}

#pragma pack(push, 1)
// One line of the accounts file beside the tables: a word the tables store for an account, and the
// broker and investor whose it is (a word without a line is a remembered number, and 0 nobody's).
struct DAYACCOUNT {
    WORD wWord;
    BYTE bBroker;
    char szInvestor[18];
};
#pragma pack(pop)
static_assert(sizeof(DAYACCOUNT) == 21);

// Writes the owners file and its copy unless they already hold these owners (written, the last time,
// to this path): the tables are saved one by one, each with the owners of its words.
bool StoreOwners(const std::vector<ACCOUNTOWNER>& owners, const std::string& path, const std::string& copy,
                 std::string& written)
{
    std::string bytes = path + '\0';
    for (const ACCOUNTOWNER& o : owners) {
        DAYACCOUNT d{};
        d.wWord = o.wKey;
        d.bBroker = o.bBroker;
        std::memcpy(d.szInvestor, o.szInvestor, sizeof d.szInvestor);
        bytes.append(reinterpret_cast<const char*>(&d), sizeof d);
    }
    if (bytes == written)
        return true;
    bool ok = true;
    for (const std::string& p : {path, copy})
        ok = (owners.empty() ? !FileExists(p) || RemoveFile(p) : WriteFileAtomic(p, bytes.substr(path.size() + 1))) &&
             ok;
    written = ok ? std::move(bytes) : std::string();
    return ok;
}

// A line an owners file holds: an investor id of printable characters, ended within its field.
bool SoundLine(const DAYACCOUNT& d)
{
    const void* end = std::memchr(d.szInvestor, 0, sizeof d.szInvestor);
    if (!end || end == d.szInvestor)
        return false;
    for (const char* c = d.szInvestor; c != end; ++c)
        if (*c < 0x21 || *c > 0x7E)
            return false;
    return true;
}

// Reads the owners of an owners file into owners, where they name a word it does not hold yet (of
// two lines for one word the first holds). False when the file is not there; damaged is set when it is
// cut, empty or holds a line that is not an owner's.
bool ReadOwners(const std::string& path, std::map<WORD, ACCOUNTOWNER>& owners, bool& damaged)
{
    std::string bytes;
    damaged = false;
    if (!ReadFileBytes(path, bytes))
        return false;
    damaged = bytes.empty() || bytes.size() % sizeof(DAYACCOUNT) != 0;
    for (std::size_t at = 0; at + sizeof(DAYACCOUNT) <= bytes.size(); at += sizeof(DAYACCOUNT)) {
        DAYACCOUNT d;
        std::memcpy(&d, bytes.data() + at, sizeof d);
        if (!SoundLine(d)) {
            damaged = true;
            continue;
        }
        ACCOUNTOWNER o{d.wWord, 0, d.bBroker, {}};
        std::memcpy(o.szInvestor, d.szInvestor, sizeof o.szInvestor);
        owners.emplace(d.wWord, o);
    }
    return true;
}

// The owners the day's owners file names, by stored word; where that file is damaged or gone, its copy
// names them first. note: what the trader is told of a damaged file (empty when it is sound).
std::map<WORD, ACCOUNTOWNER> LoadOwners(const std::string& path, const std::string& copy, std::string& note)
{
    std::map<WORD, ACCOUNTOWNER> owners, second;
    bool damaged = false, copyDamaged = false;
    const bool there = ReadOwners(path, owners, damaged);
    if (there && !damaged)
        return owners;
    const bool copied = ReadOwners(copy, second, copyDamaged) && !second.empty();
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    if (copied) {
        // the copy first: the damaged file's sound lines only name what the copy does not
        second.insert(owners.begin(), owners.end());
        owners = std::move(second);
        note = "交易日文件" + name + (there ? "已损坏" : "不见了") + ", 已按其副本认定各记录的帐户";
    } else if (there) {
        note = "交易日文件" + name + "已损坏, 其中读不出的帐户的记录可能不在其帐户下显示";
    }
    return owners;
}

// The accounts one day's files can name: a sound day has a handful, a group login a few hundred.
// Records of further accounts, which only a damaged file holds, are left out of the run.
constexpr std::size_t kMaxDayAccounts = 1000;

// A key or word for each of the 65536 words: what the records that name the first now name.
struct WordMap {
    std::vector<WORD> to = std::vector<WORD>(0x10000);
    std::vector<bool> set = std::vector<bool>(0x10000, false);
};

// The records of a table name their accounts by the mapped words.
template <class T>
void RenameRecords(CRecordArray<T>& a, const WordMap& map)
{
    for (std::size_t i = 0; i < a.GetSize(); ++i)
        if (const WORD w = AccountWord(std::as_const(a)[i]); map.set[w])
            SetAccountWord(a[i], map.to[w]);
}
// Each word the table's records store, once, in the order met.
template <class T>
void CollectWords(const CRecordArray<T>& a, std::vector<WORD>& words, std::vector<bool>& seen)
{
    for (std::size_t i = 0; i < a.GetSize(); ++i) {
        const WORD w = AccountWord(a[i]);
        if (!seen[w]) {
            seen[w] = true;
            words.push_back(w);
        }
    }
}

// Each table of the day's files with its kind, in the order of their suffixes; their locks are held.
template <class Pos, class Fill, class Ord, class Exec, class Fn>
void EachDayTable(Pos& tPos, Fill& tFill, Ord& tOrd, Exec& tExec, const Fn& fn)
{
    fn(tOrd->m_arrOrder, TT_ORDER);
    fn(tPos->m_arrPosition, TT_POSITION);
    fn(tFill->m_arrDeal, TT_DEAL);
    fn(tOrd->m_arrTrigger, TT_TRIGGER);
    fn(tOrd->m_arrParked, TT_PARKED);
    fn(tOrd->m_arrArb, TT_ARB);
    fn(tExec->m_arrExec, TT_EXEC);
}

// The most records a table holds: linked tables no more than an index names.
std::size_t MaxRecords(TradeTable t) { return t == TT_TRIGGER || t == TT_ARB ? kMaxLinkedRecords : kNoLimit; }

} // namespace

const char* CTradeCore::DayFileSuffix(TradeTable t)
{
    static const char* const kSuffix[TT_COUNT] = {"Wt", "Cc", "Cj", "Cf", "Ymd", "Taoli", "Exec"};
    return t >= 0 && t < TT_COUNT ? kSuffix[t] : "";
}

std::string CTradeCore::DayFilePath(TradeTable t) const
{
    return m_set.strTradeDir + std::to_string(m_dwTradingDay) + DayFileSuffix(t);
}

std::string CTradeCore::DayAccountsPath() const { return m_set.strTradeDir + std::to_string(m_dwTradingDay) + "Zh"; }

std::string CTradeCore::DayAccountsCopyPath() const { return DayAccountsPath() + "2"; }

const std::string& CTradeCore::HeldOf(TradeTable t) const
{
    static const std::string kNone;
    return m_dwHeldDay == m_dwTradingDay ? m_aHeld[t] : kNone;
}

CTradeAccountTable::StoredNames CTradeCore::StoredNamesNow()
{
    // no account without a number takes a word the files keep for records of others
    std::vector<WORD> held;
    std::vector<ACCOUNTOWNER> lines;
    if (m_dwHeldDay == m_dwTradingDay) {
        std::lock_guard<std::mutex> g(m_mtxHeld);
        held = m_vecHeldWords;
        lines = m_vecDayOwners;
        for (const ACCOUNTOWNER& o : lines)
            held.push_back(o.wKey);
    }
    return m_t.LockAccounts()->m_arrAccount.NamesForDayFiles(held, lines);
}

std::vector<ACCOUNTOWNER> CTradeCore::OwnersToStore(const CTradeAccountTable::StoredNames& names)
{
    std::vector<ACCOUNTOWNER> owners = names.owners;
    std::vector<bool> named(0x10000, false);
    for (const ACCOUNTOWNER& o : owners)
        named[o.wKey] = true;
    for (const auto& [key, word] : names.words)
        named[word] = true;
    std::lock_guard<std::mutex> g(m_mtxHeld);
    for (const ACCOUNTOWNER& o : m_vecDayOwners)
        if (!named[o.wKey] && m_dwHeldDay == m_dwTradingDay)
            owners.push_back(o);
    return owners;
}

bool CTradeCore::SaveDayFiles()
{
    if (m_dwTradingDay != 0) {
        // Anything of the current trading day in memory? A night session opens the evening before,
        // so records since 18:00 of the day before count as today's; the newest record of each
        // table is looked at as well as the first, so that a day that began before midnight is kept.
        DWORD now = m_host.Now();
        DWORD dayStart = TradeDayStart(now);
        DWORD since = dayStart > 6 * 3600 ? dayStart - 6 * 3600 : 0;
        auto recent = [since](DWORD t) { return t > 0 && t > since; };
        bool today = false;
        {
            auto tOrd = m_t.LockOrders();
            const auto& o = std::as_const(tOrd->m_arrOrder);
            for (std::size_t i : {std::size_t{0}, o.GetSize() - 1})
                if (i < o.GetSize() && (recent(o[i].dwTime) || recent(o[i].dwSendTime)))
                    today = true;
            auto& p = tOrd->m_arrParked;
            for (std::size_t i : {std::size_t{0}, p.GetSize() - 1})
                if (i < p.GetSize() && recent(p[i].dwSendTime))
                    today = true;
            auto& tr = tOrd->m_arrTrigger;
            for (std::size_t i : {std::size_t{0}, tr.GetSize() - 1})
                if (i < tr.GetSize() && recent(tr[i].dwStoreTime))
                    today = true;
            auto& a = tOrd->m_arrArb;
            for (std::size_t i : {std::size_t{0}, a.GetSize() - 1})
                if (i < a.GetSize() && recent(a[i].dwStoreTime))
                    today = true;
        }
        if (today) {
            const auto names = StoredNamesNow();
            const StoredWords& words = names.words;
            // what the load left out of a table goes back into its file with it
            const auto store = [&](auto& table, TradeTable t) {
                return StoreTable(table, DayFilePath(t), words, HeldOf(t));
            };
            bool ok = StoreOwners(OwnersToStore(names), DayAccountsPath(), DayAccountsCopyPath(), m_strOwnersWritten);
            {
                auto tOrd = m_t.LockOrders();
                ok = store(tOrd->m_arrOrder, TT_ORDER) && ok;
            }
            {
                auto tPos = m_t.LockPositions();
                ok = store(tPos->m_arrPosition, TT_POSITION) && ok;
            }
            {
                auto tFill = m_t.LockFills();
                ok = store(tFill->m_arrDeal, TT_DEAL) && ok;
            }
            {
                auto tOrd = m_t.LockOrders();
                ok = store(tOrd->m_arrTrigger, TT_TRIGGER) && ok;
                ok = store(tOrd->m_arrParked, TT_PARKED) && ok;
                ok = store(tOrd->m_arrArb, TT_ARB) && ok;
            }
            {
                auto tExec = m_t.LockExec();
                ok = store(tExec->m_arrExec, TT_EXEC) && ok;
            }
            if (!ok) {
                m_host.ShowTradeMessage("交易日文件写入失败, 将在下次保存时重试");
                m_host.WriteTaIndex(GetTradeSerial());
                return false;
            }
            m_dwDayWritten = m_dwTradingDay;
        }
    }
    return m_host.WriteTaIndex(GetTradeSerial());
}

bool CTradeCore::SwitchTradingDay(DWORD day)
{
    if (day == 0 || day == m_dwTradingDay)
        return false;
    if (m_dwTradingDay != 0) {
        NoteLocalOrdersSetAside(day);
        SaveDayFiles();
    }
    m_dwTradingDay = day;
    LoadDayFiles();
    PostDayTablesChanged();
    return true;
}

void CTradeCore::RewriteDayFile(TradeTable t)
{
    if (m_dwTradingDay == 0)
        return;
    const auto names = StoredNamesNow();
    auto tOrd = m_t.LockOrders();
    const auto rewrite = [&](auto& table) {
        if (!table.m_bDirty)
            return;
        // the owners of the words the table stores are written with it
        const bool owners =
            StoreOwners(OwnersToStore(names), DayAccountsPath(), DayAccountsCopyPath(), m_strOwnersWritten);
        if (StoreTable(table, DayFilePath(t), names.words, HeldOf(t)) && owners)
            m_dwDayWritten = m_dwTradingDay;
    };
    switch (t) {
    case TT_ORDER:
        rewrite(tOrd->m_arrOrder);
        break;
    case TT_TRIGGER:
        rewrite(tOrd->m_arrTrigger);
        break;
    case TT_ARB:
        rewrite(tOrd->m_arrArb);
        break;
    case TT_PARKED:
        rewrite(tOrd->m_arrParked);
        break;
    default:
        break;
    }
}

bool CTradeCore::ClearLists()
{
    m_dwDayCleared = m_dwTradingDay.load();
    bool any = false;
    {
        auto tOrd = m_t.LockOrders();
        any = !tOrd->m_arrOrder.IsEmpty() || !tOrd->m_arrTrigger.IsEmpty();
        tOrd->m_arrOrder.RemoveAll();
        tOrd->m_arrTrigger.RemoveAll();
        ++m_nTriggerGen;
    }
    {
        auto tFill = m_t.LockFills();
        any = any || !tFill->m_arrDeal.IsEmpty();
        tFill->m_arrDeal.RemoveAll();
    }
    {
        auto tOrd = m_t.LockOrders();
        any = any || !tOrd->m_arrArb.IsEmpty() || !tOrd->m_arrParked.IsEmpty();
        tOrd->m_arrArb.RemoveAll();
        tOrd->m_arrParked.RemoveAll();
    }
    return any;
}

void CTradeCore::RenameAccountRecords(const std::vector<std::pair<WORD, WORD>>& keys)
{
    WordMap map;
    for (const auto& [from, to] : keys) {
        map.to[from] = to;
        map.set[from] = true;
    }
    {
        auto tPos = m_t.LockPositions();
        auto tFill = m_t.LockFills();
        auto tOrd = m_t.LockOrders();
        auto tExec = m_t.LockExec();
        EachDayTable(tPos, tFill, tOrd, tExec, [&map](auto& table, TradeTable) { RenameRecords(table, map); });
    }
    for (TradeTable t : {TT_ORDER, TT_TRIGGER, TT_ARB})
        MarkDirty(t);
    PostDayTablesChanged();
}

std::vector<std::string> CTradeCore::LoadDayFiles(std::vector<std::string>* told)
{
    std::vector<std::string> damaged;
    if (m_dwTradingDay == 0)
        return damaged;
    ClearLists();
    // a new day starts clean: positions and exercise orders of another day go too
    auto tPos = m_t.LockPositions();
    auto tFill = m_t.LockFills();
    auto tOrd = m_t.LockOrders();
    auto tExec = m_t.LockExec();
    tPos->m_arrPosition.RemoveAll();
    tPos->m_setAnswered.clear(); // the file's rows are no peer's answer
    tExec->m_arrExec.RemoveAll();
    m_strOwnersWritten.clear(); // the files on disk are what the next save compares with

    // each table loads what is sound; a damaged file is named in the report
    std::vector<std::string> notes;
    LoadResult files[TT_COUNT];
    const auto fileName = [this](TradeTable t) {
        const std::string path = DayFilePath(t);
        return path.substr(path.find_last_of("\\/") + 1);
    };
    const auto load = [&](auto& table, TradeTable t) {
        LoadResult& r = files[t] = LoadTable(table, DayFilePath(t));
        if (!r.torn && r.outOfRange == 0)
            return;
        damaged.push_back(DayFilePath(t));
        if (r.torn)
            notes.push_back("交易日文件" + fileName(t) + "不完整, 已读入其中完整的记录");
        if (r.outOfRange)
            notes.push_back("交易日文件" + fileName(t) + "有" + std::to_string(r.outOfRange) +
                            "条记录数值越界, 已略去");
    };
    const auto eachTable = [&](const auto& fn) { EachDayTable(tPos, tFill, tOrd, tExec, fn); };
    eachTable(load);

    // records name their accounts by key again: each stored word goes to its owner's key, so that
    // records never show under, nor act for, an account that is not theirs
    std::string ownersNote;
    const std::map<WORD, ACCOUNTOWNER> owners = LoadOwners(DayAccountsPath(), DayAccountsCopyPath(), ownersNote);
    if (!ownersNote.empty()) {
        damaged.push_back(DayAccountsPath());
        notes.push_back(ownersNote);
    }
    const auto ownerOf = [&owners](WORD w) {
        const auto it = owners.find(w);
        return it == owners.end() ? nullptr : &it->second;
    };
    std::vector<WORD> words;
    {
        std::vector<bool> seen(0x10000, false);
        eachTable([&](auto& table, TradeTable) { CollectWords(table, words, seen); });
    }
    const bool tooMany = words.size() > kMaxDayAccounts;
    WordMap keys;
    {
        auto tAcc = m_t.LockAccounts();
        if (tooMany) {
            // past the cap go only words of nobody known: the accounts logged in now come first, then
            // the words the owners file names and the numbers of accounts this run knew, wherever they
            // stand; the rest keep the file's order
            std::vector<BYTE> rank(0x10000, 2);
            for (const auto& [w, o] : owners)
                rank[w] = 1;
            for (const ACCOUNTOWNER& o : tAcc->m_arrAccount.NamesForDayFiles().owners)
                if (o.wId != 0)
                    rank[o.wKey] = 1;
            for (WORD w : words)
                if (tAcc->m_arrAccount.OwnedByPresent(w, ownerOf(w)))
                    rank[w] = 0;
            std::stable_sort(words.begin(), words.end(), [&rank](WORD a, WORD b) { return rank[a] < rank[b]; });
            words.resize(kMaxDayAccounts);
        }
        for (WORD w : words) {
            keys.to[w] = tAcc->m_arrAccount.KeyForStored(w, ownerOf(w));
            keys.set[w] = true;
        }
    }
    std::size_t left = 0;
    eachTable([&](auto& table, TradeTable t) {
        left +=
            KeepRecords(table, files[t], [&](std::size_t i) { return keys.set[AccountWord(std::as_const(table)[i])]; });
        RenameRecords(table, keys);
    });
    if (left)
        notes.push_back("交易日文件记有超过" + std::to_string(kMaxDayAccounts) + "个帐户, 其余帐户的" +
                        std::to_string(left) + "条记录本次略去, 文件中照旧保留");

    // linked tables hold what an index can name: the records of the accounts logged in come first,
    // the rest in the file's order, leaving room for the records the run adds
    const auto cap = [&](auto& table, TradeTable t) {
        if (table.GetSize() <= kMaxLinkedRecords)
            return;
        std::vector<bool> own(table.GetSize());
        std::size_t owned = 0;
        {
            auto tAcc = m_t.LockAccounts();
            for (std::size_t i = 0; i < table.GetSize(); ++i) {
                own[i] = std::as_const(tAcc->m_arrAccount).FindAccountByKey(AccountWord(std::as_const(table)[i])) !=
                         CTradeAccountTable::kNoKey;
                owned += own[i];
            }
        }
        const std::size_t shared = kMaxLinkedRecords - kRunRoom;
        std::size_t room[2] = {shared - std::min(owned, shared), kMaxLinkedRecords};
        const std::size_t n = KeepRecords(table, files[t], [&](std::size_t i) {
            std::size_t& free = room[own[i] ? 1 : 0];
            return free > 0 && free-- > 0;
        });
        damaged.push_back(DayFilePath(t));
        notes.push_back("交易日文件" + fileName(t) + "超过" + std::to_string(kMaxLinkedRecords) + "条记录, 其余" +
                        std::to_string(n) + "条本次略去, 文件中照旧保留");
    };
    cap(tOrd->m_arrTrigger, TT_TRIGGER);
    cap(tOrd->m_arrArb, TT_ARB);
    {
        const std::vector<long> orderAt = PlacesOf(files[TT_ORDER], sizeof(TRADEORDER));
        m_aPlace[0] = PlacesOf(files[TT_TRIGGER], sizeof(TRIGGERORDER));
        m_aPlace[1] = PlacesOf(files[TT_ARB], sizeof(ARBORDER));
        const Places places{orderAt, m_aPlace[0], m_aPlace[1]};
        RelinkTable(tOrd->m_arrOrder, places);
        RelinkTable(tPos->m_arrPosition, places);
    }

    // what the tables do not hold stays in their files, and the owners of the files' words stay named
    {
        std::vector<bool> seen(0x10000, false);
        std::lock_guard<std::mutex> g(m_mtxHeld);
        m_vecHeldWords.clear();
        m_vecDayOwners.clear();
        m_dwHeldDay = m_dwTradingDay.load();
        eachTable([&](auto& table, TradeTable t) {
            using T = std::decay_t<decltype(std::as_const(table)[0])>;
            m_aHeld[t] = LeftOut(files[t], sizeof(T), m_aHeldAt[t]);
            for (std::size_t at = 0; at < m_aHeld[t].size(); at += sizeof(T)) {
                T rec;
                std::memcpy(static_cast<void*>(&rec), m_aHeld[t].data() + at, sizeof(T));
                seen[AccountWord(rec)] = true;
            }
        });
        for (unsigned w = 0; w < 0x10000; ++w)
            if (seen[w])
                m_vecHeldWords.push_back(static_cast<WORD>(w));
        for (const auto& [w, o] : owners)
            m_vecDayOwners.push_back(o);
    }

    // batch numbers continue after the highest stored one and never become 0
    if (m_nBatchNo == 1)
        m_nBatchNo = static_cast<DWORD>(tOrd->m_arrOrder.GetSize()) + 1;
    for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
        DWORD b = std::as_const(tOrd->m_arrOrder)[i].dwBatch;
        if (b >= m_nBatchNo && b != 0xFFFFFFFF)
            m_nBatchNo = b + 1;
    }
    if (m_nBatchNo == 0)
        m_nBatchNo = 1;

    // the serial continues after the newest reference stored today (wrapping only past 65535), so a
    // confirmation never finds a record of an earlier run
    WORD serial = m_wPacketSerial.load();
    for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
        const TRADEORDER& o = std::as_const(tOrd->m_arrOrder)[i];
        const DWORD next = (o.dwRef & 0xFFFF) + 1;
        if (o.dwRef <= 0xFFFF && next <= 0xFFFF && WORD(next) > serial)
            serial = WORD(next);
    }
    m_wPacketSerial = serial;

    if (told)
        *told = notes;
    else
        for (const std::string& n : notes)
            m_host.ShowTradeMessage(n);
    // what the desk holds and watches needs quotes
    WatchTableContracts(-1);
    return damaged;
}

void CTradeCore::AdoptHeldRecords()
{
    bool any = false;
    {
        auto tPos = m_t.LockPositions();
        auto tFill = m_t.LockFills();
        auto tOrd = m_t.LockOrders();
        auto tExec = m_t.LockExec();
        auto tAcc = m_t.LockAccounts();
        std::lock_guard<std::mutex> g(m_mtxHeld);
        if (m_dwHeldDay != m_dwTradingDay)
            return;
        std::map<WORD, const ACCOUNTOWNER*> lines;
        for (const ACCOUNTOWNER& o : m_vecDayOwners)
            lines.emplace(o.wKey, &o);
        WordMap keys;
        for (WORD w : m_vecHeldWords) {
            const auto line = lines.find(w);
            const ACCOUNTOWNER* owner = line == lines.end() ? nullptr : line->second;
            if (tAcc->m_arrAccount.OwnedByPresent(w, owner)) {
                keys.to[w] = tAcc->m_arrAccount.KeyForStored(w, owner);
                keys.set[w] = true;
            }
        }
        std::vector<bool> still(0x10000, false);
        // the linked tables first: the records taken in link to their new places; an order's link to
        // another order names none (the order table does not keep its places)
        const std::vector<long> noOrders;
        const Places places{noOrders, m_aPlace[0], m_aPlace[1]};
        const auto adopt = [&](auto& table, TradeTable t) {
            using T = std::decay_t<decltype(std::as_const(table)[0])>;
            std::vector<long>* place = t == TT_TRIGGER ? &m_aPlace[0] : t == TT_ARB ? &m_aPlace[1] : nullptr;
            std::string rest;
            std::vector<std::size_t> restAt;
            for (std::size_t k = 0; k < m_aHeldAt[t].size(); ++k) {
                T rec;
                std::memcpy(static_cast<void*>(&rec), m_aHeld[t].data() + k * sizeof(T), sizeof(T));
                const WORD w = AccountWord(rec);
                Sound(rec);
                if (keys.set[w] && table.GetSize() < MaxRecords(t) && InRange(rec)) {
                    SetAccountWord(rec, keys.to[w]);
                    Relink(rec, places);
                    const std::size_t i = table.Add(rec);
                    if (place && m_aHeldAt[t][k] < place->size())
                        (*place)[m_aHeldAt[t][k]] = static_cast<long>(i);
                    any = true;
                    continue;
                }
                still[w] = true;
                rest.append(m_aHeld[t], k * sizeof(T), sizeof(T));
                restAt.push_back(m_aHeldAt[t][k]);
            }
            m_aHeld[t] = std::move(rest);
            m_aHeldAt[t] = std::move(restAt);
        };
        adopt(tOrd->m_arrTrigger, TT_TRIGGER);
        adopt(tOrd->m_arrArb, TT_ARB);
        EachDayTable(tPos, tFill, tOrd, tExec, [&](auto& table, TradeTable t) {
            if (t != TT_TRIGGER && t != TT_ARB)
                adopt(table, t);
        });
        std::erase_if(m_vecHeldWords, [&still](WORD w) { return !still[w]; });
        if (any)
            ++m_nTriggerGen;
    }
    if (any) {
        WatchTableContracts(-1);
        PostDayTablesChanged();
    }
}
