// Day files of the trade directory: trading day + suffix, each the raw array of one table's records.
#include "trading/TradeCore.h"

#include "trading/TradeLimits.h"

#include "platform/core/FileIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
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
};

// Orders link to trigger and arbitrage records, and positions to their stop records, by 16-bit
// index: those tables hold no more records than such an index can name.
constexpr std::size_t kMaxLinked = 0x7FFF;
constexpr std::size_t kNoLimit = ~std::size_t{0};

// Reads a table's file: whole records only, each made sound and checked, at most max of them; the
// table keeps the order of the records it takes.
template <class T>
LoadResult LoadTable(CRecordArray<T>& a, const std::string& path, std::size_t max)
{
    LoadResult r;
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return r;
    r.torn = bytes.size() % sizeof(T) != 0;
    std::string kept;
    kept.reserve(bytes.size() - bytes.size() % sizeof(T));
    T rec;
    for (std::size_t at = 0; at + sizeof(T) <= bytes.size(); at += sizeof(T)) {
        std::memcpy(static_cast<void*>(&rec), bytes.data() + at, sizeof(T));
        Sound(rec);
        if (!InRange(rec) || kept.size() / sizeof(T) >= max) {
            ++r.outOfRange;
            continue;
        }
        kept.append(reinterpret_cast<const char*>(&rec), sizeof(T));
    }
    a.FromBytes(kept);
    return r;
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
template <class T>
bool StoreTable(CRecordArray<T>& a, const std::string& path, const StoredWords& words)
{
    bool ok = true;
    if (a.IsEmpty()) {
        if (FileExists(path))
            ok = RemoveFile(path);
    } else {
        ok = WriteFileAtomic(path, StoredBytes(a, words));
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

// Writes the owners file unless it already holds these owners (written, the last time, to this path):
// the tables are saved one by one, each with the owners of its words.
bool StoreOwners(const std::vector<ACCOUNTOWNER>& owners, const std::string& path, std::string& written)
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
    const bool ok =
        owners.empty() ? !FileExists(path) || RemoveFile(path) : WriteFileAtomic(path, bytes.substr(path.size() + 1));
    written = ok ? std::move(bytes) : std::string();
    return ok;
}

// The owners the accounts file names, by stored word; lines without an investor are left out, and of
// two lines for one word the first holds.
std::map<WORD, ACCOUNTOWNER> LoadOwners(const std::string& path)
{
    std::map<WORD, ACCOUNTOWNER> owners;
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return owners;
    for (std::size_t at = 0; at + sizeof(DAYACCOUNT) <= bytes.size(); at += sizeof(DAYACCOUNT)) {
        DAYACCOUNT d;
        std::memcpy(&d, bytes.data() + at, sizeof d);
        Terminate(d.szInvestor);
        if (!d.szInvestor[0])
            continue;
        ACCOUNTOWNER o{d.wWord, 0, d.bBroker, {}};
        std::memcpy(o.szInvestor, d.szInvestor, sizeof o.szInvestor);
        owners.emplace(d.wWord, o);
    }
    return owners;
}

// The accounts one day's files can name: a sound day has a handful, a group login a few hundred.
// Records of further accounts, which only a damaged file holds, are left out.
constexpr std::size_t kMaxDayAccounts = 1000;

// A key or word for each of the 65536 words: what the records that name the first now name.
struct WordMap {
    std::vector<WORD> to = std::vector<WORD>(0x10000);
    std::vector<bool> set = std::vector<bool>(0x10000, false);
};

// The records of a table name their accounts by the mapped words; records of an unmapped word are
// left out when drop is set. Returns the count left out.
template <class T>
std::size_t RenameRecords(CRecordArray<T>& a, const WordMap& map, bool drop)
{
    if (!drop) {
        for (std::size_t i = 0; i < a.GetSize(); ++i)
            if (const WORD w = AccountWord(std::as_const(a)[i]); map.set[w])
                SetAccountWord(a[i], map.to[w]);
        return 0;
    }
    std::string kept;
    std::size_t left = 0;
    for (std::size_t i = 0; i < a.GetSize(); ++i) {
        T rec = std::as_const(a)[i];
        const WORD w = AccountWord(rec);
        if (!map.set[w]) {
            ++left;
            continue;
        }
        SetAccountWord(rec, map.to[w]);
        kept.append(reinterpret_cast<const char*>(&rec), sizeof(T));
    }
    a.FromBytes(kept);
    return left;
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
            const auto names = m_t.LockAccounts()->m_arrAccount.NamesForDayFiles();
            const StoredWords& words = names.words;
            // a file the load left records of a known account out of stays as it is
            const auto store = [&](auto& table, TradeTable t) {
                return Withheld(t, names) || StoreTable(table, DayFilePath(t), words);
            };
            bool ok = m_bDroppedNamedOwner || StoreOwners(names.owners, DayAccountsPath(), m_strOwnersWritten);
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
    const auto names = m_t.LockAccounts()->m_arrAccount.NamesForDayFiles();
    auto tOrd = m_t.LockOrders();
    const auto rewrite = [&](auto& table) {
        if (!table.m_bDirty || Withheld(t, names))
            return;
        // the owners of the words the table stores are written with it
        const bool owners = StoreOwners(names.owners, DayAccountsPath(), m_strOwnersWritten);
        if (StoreTable(table, DayFilePath(t), names.words) && owners)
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

bool CTradeCore::Withheld(TradeTable t, const CTradeAccountTable::StoredNames& names)
{
    const std::vector<WORD>& dropped = m_aDroppedWords[t];
    if (dropped.empty())
        return false;
    // an account with a number stores its records under it: the file left some of them out
    bool known = m_bDroppedNamedOwner;
    for (const ACCOUNTOWNER& o : names.owners)
        known = known || (o.wId != 0 && std::binary_search(dropped.begin(), dropped.end(), o.wKey));
    if (known && !m_abWithheldSaid[t]) {
        m_abWithheldSaid[t] = true;
        m_host.ShowTradeMessage("交易日文件" + std::to_string(m_dwTradingDay) + DayFileSuffix(t) +
                                "读入时略去了已知帐户的记录, 本次运行不再改写该文件");
    }
    return known;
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
        RenameRecords(tPos->m_arrPosition, map, false);
        RenameRecords(tFill->m_arrDeal, map, false);
        RenameRecords(tOrd->m_arrOrder, map, false);
        RenameRecords(tOrd->m_arrTrigger, map, false);
        RenameRecords(tOrd->m_arrParked, map, false);
        RenameRecords(tOrd->m_arrArb, map, false);
        RenameRecords(tExec->m_arrExec, map, false);
    }
    for (TradeTable t : {TT_ORDER, TT_TRIGGER, TT_ARB})
        MarkDirty(t);
    PostDayTablesChanged();
}

std::vector<std::string> CTradeCore::LoadDayFiles()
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

    // each table loads what is sound; a damaged file is named in the report
    std::vector<std::string> notes;
    auto load = [&](auto& table, TradeTable t, std::size_t max = kNoLimit) {
        const std::string path = DayFilePath(t);
        const LoadResult r = LoadTable(table, path, max);
        if (!r.torn && r.outOfRange == 0)
            return;
        damaged.push_back(path);
        const std::string name = path.substr(path.find_last_of("\\/") + 1);
        if (r.torn)
            notes.push_back("交易日文件" + name + "不完整, 已读入其中完整的记录");
        if (r.outOfRange)
            notes.push_back("交易日文件" + name + "有" + std::to_string(r.outOfRange) + "条记录数值越界, 已略去");
    };
    load(tOrd->m_arrOrder, TT_ORDER);
    load(tPos->m_arrPosition, TT_POSITION);
    load(tFill->m_arrDeal, TT_DEAL);
    load(tOrd->m_arrTrigger, TT_TRIGGER, kMaxLinked);
    load(tOrd->m_arrParked, TT_PARKED);
    load(tOrd->m_arrArb, TT_ARB, kMaxLinked);
    load(tExec->m_arrExec, TT_EXEC);

    // records name their accounts by key again: each stored word goes to its owner's key, so that
    // records never show under, nor act for, an account that is not theirs
    {
        const std::map<WORD, ACCOUNTOWNER> owners = LoadOwners(DayAccountsPath());
        const auto eachTable = [&](const auto& fn) {
            fn(tOrd->m_arrOrder);
            fn(tPos->m_arrPosition);
            fn(tFill->m_arrDeal);
            fn(tOrd->m_arrTrigger);
            fn(tOrd->m_arrParked);
            fn(tOrd->m_arrArb);
            fn(tExec->m_arrExec);
        };
        std::vector<WORD> words;
        std::vector<bool> seen(0x10000, false);
        eachTable([&](auto& table) { CollectWords(table, words, seen); });
        const bool tooMany = words.size() > kMaxDayAccounts;
        for (std::vector<WORD>& d : m_aDroppedWords)
            d.clear();
        m_bDroppedNamedOwner = false;
        std::fill_n(m_abWithheldSaid, TT_COUNT, false);
        WordMap keys;
        {
            auto tAcc = m_t.LockAccounts();
            if (tooMany) {
                // past the cap go only words nobody is known by: those the owners file names and
                // those of the accounts this run knows (their numbers) come first, wherever they stand
                std::vector<bool> known(0x10000, false);
                for (const auto& [w, o] : owners)
                    known[w] = true;
                for (const ACCOUNTOWNER& o : tAcc->m_arrAccount.NamesForDayFiles().owners)
                    if (o.wId != 0)
                        known[o.wKey] = true;
                std::stable_partition(words.begin(), words.end(), [&known](WORD w) { return known[w]; });
                m_bDroppedNamedOwner = known[words[kMaxDayAccounts]];
                words.resize(kMaxDayAccounts);
            }
            for (WORD w : words) {
                const auto owner = owners.find(w);
                keys.to[w] = tAcc->m_arrAccount.KeyForStored(w, owner == owners.end() ? nullptr : &owner->second);
                keys.set[w] = true;
            }
        }
        if (tooMany) {
            // the words each table leaves out: its file is kept whole while one of them is known
            const auto note = [&](const auto& table, TradeTable t) {
                std::vector<bool> met(0x10000, false);
                for (std::size_t i = 0; i < table.GetSize(); ++i) {
                    const WORD w = AccountWord(table[i]);
                    if (!keys.set[w] && !met[w]) {
                        met[w] = true;
                        m_aDroppedWords[t].push_back(w);
                    }
                }
                std::sort(m_aDroppedWords[t].begin(), m_aDroppedWords[t].end());
            };
            note(tOrd->m_arrOrder, TT_ORDER);
            note(tPos->m_arrPosition, TT_POSITION);
            note(tFill->m_arrDeal, TT_DEAL);
            note(tOrd->m_arrTrigger, TT_TRIGGER);
            note(tOrd->m_arrParked, TT_PARKED);
            note(tOrd->m_arrArb, TT_ARB);
            note(tExec->m_arrExec, TT_EXEC);
        }
        std::size_t left = 0;
        eachTable([&](auto& table) { left += RenameRecords(table, keys, tooMany); });
        if (left)
            notes.push_back("交易日文件记有超过" + std::to_string(kMaxDayAccounts) + "个帐户, 其余帐户的" +
                            std::to_string(left) + "条记录已略去");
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

    for (const std::string& n : notes)
        m_host.ShowTradeMessage(n);
    // what the desk holds and watches needs quotes
    WatchTableContracts(-1);
    return damaged;
}
