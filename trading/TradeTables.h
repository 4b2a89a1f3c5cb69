// The trading desk's tables and their locks.
// Tables that the CTP thread writes are read and changed under their lock on every thread;
// records are addressed by index under the lock, never by a pointer kept across an unlock,
// because an append may move the table and a removal shifts the records behind it.
#pragma once
#include "trading/TradeRecords.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ITradeSession;

// Day-file tables, in the order they are written.
enum TradeTable : int { TT_ORDER = 0, TT_POSITION, TT_DEAL, TT_TRIGGER, TT_PARKED, TT_ARB, TT_EXEC, TT_COUNT };

// A growable array of fixed-size records with a reserve step and a dirty flag.
//
// It keeps a log of the records it may have changed, so that a reader that keeps what it made of the
// records (the orders page) redoes only those: every non-const access to a record (operator[], Add)
// notes its index, since the caller may write through it. A change the log cannot name record by
// record (the raw array handed out, a removal that shifts records, a reload, an assignment) starts a
// new epoch: readers of an older epoch start over. So does a log grown past the table's size, where
// reading every record costs no more than reading the log. Loops that only read every record go
// through const access (std::as_const) so that they note nothing. The log is read and written under
// the table's lock, as the records are.
template <class T>
class CRecordArray {
public:
    explicit CRecordArray(std::size_t nGrow) : m_nGrow(nGrow) {}
    CRecordArray(const CRecordArray& o) : m_bDirty(o.m_bDirty), m_a(o.m_a), m_nGrow(o.m_nGrow) {}
    CRecordArray& operator=(const CRecordArray& o)
    {
        if (this != &o) {
            m_a = o.m_a;
            m_nGrow = o.m_nGrow;
            m_bDirty = o.m_bDirty;
            NewEpoch();
        }
        return *this;
    }

    std::size_t GetSize() const { return m_a.size(); }
    bool IsEmpty() const { return m_a.empty(); }
    bool IsValid(long i) const { return i >= 0 && static_cast<std::size_t>(i) < m_a.size(); }
    T& operator[](std::size_t i)
    {
        Note(i);
        return m_a[i];
    }
    const T& operator[](std::size_t i) const { return m_a[i]; }
    // The raw array to write: the log cannot follow what is written through it, so readers start over.
    T* GetData()
    {
        NewEpoch();
        return m_a.data();
    }
    const T* GetData() const { return m_a.data(); }

    // Appends a copy and returns its index; grows by the table's step so that a busy day
    // does not reallocate at each record.
    std::size_t Add(const T& r)
    {
        if (m_a.size() == m_a.capacity())
            m_a.reserve(m_a.capacity() + m_nGrow);
        m_a.push_back(r);
        Note(m_a.size() - 1);
        return m_a.size() - 1;
    }
    void RemoveAt(std::size_t i)
    {
        if (i < m_a.size()) {
            m_a.erase(m_a.begin() + static_cast<std::ptrdiff_t>(i));
            NewEpoch();
        }
    }
    void RemoveAll()
    {
        m_a.clear();
        NewEpoch();
    }
    void SetGrowBy(std::size_t n)
    {
        if (n > 0)
            m_nGrow = n;
    }
    void Reserve(std::size_t n) { m_a.reserve(n); }

    // The raw array as stored in a day file.
    std::string ToBytes() const
    {
        return std::string(reinterpret_cast<const char*>(m_a.data()), m_a.size() * sizeof(T));
    }
    // Replaces the table by the whole records in bytes; a trailing part record is ignored.
    // Returns the count of records taken.
    std::size_t FromBytes(std::string_view bytes)
    {
        std::size_t n = bytes.size() / sizeof(T);
        m_a.clear();
        m_a.reserve(n > m_nGrow ? n + m_nGrow : m_nGrow);
        m_a.resize(n);
        if (n)
            std::memcpy(static_cast<void*>(m_a.data()), bytes.data(), n * sizeof(T));
        NewEpoch();
        return n;
    }

    // Where a reader stands in the change log: the epoch (never 0, and never one another table of its
    // record type had in this process) and how many of its notes the reader has read.
    struct LOGPLACE {
        std::uint64_t nEpoch = 0;
        std::size_t nAt = 0;
    };
    // The place of a reader that has read every record as it is now. Taking it ends the skip of a
    // repeated index, so that a record written again after the read is noted again.
    LOGPLACE LogPlace() const
    {
        m_nLast = kNoIndex;
        return {m_nEpoch, m_log.size()};
    }
    std::uint64_t LogEpoch() const { return m_nEpoch; }
    // The indexes noted since the reader's place, in the order noted (repeats possible, each below
    // GetSize()); false when the place is of another epoch: the reader reads every record again.
    bool NotedSince(const LOGPLACE& place, std::span<const std::uint32_t>& noted) const
    {
        if (place.nEpoch != m_nEpoch || place.nAt > m_log.size())
            return false;
        noted = std::span<const std::uint32_t>(m_log).subspan(place.nAt);
        return true;
    }

    bool m_bDirty = false;

private:
    static constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;
    static std::uint64_t NextEpoch()
    {
        static std::atomic<std::uint64_t> s_next{1};
        return s_next.fetch_add(1, std::memory_order_relaxed);
    }
    void NewEpoch()
    {
        m_nEpoch = NextEpoch();
        m_log.clear();
        m_nLast = kNoIndex;
    }
    void Note(std::size_t i)
    {
        const auto at = static_cast<std::uint32_t>(i);
        if (at == m_nLast)
            return;
        // past the table's size the log costs a reader more than the records do
        if (m_log.size() >= m_a.size() + kLogSlack)
            NewEpoch();
        m_log.push_back(at);
        m_nLast = at;
    }
    static constexpr std::size_t kLogSlack = 256;

    std::vector<T> m_a;
    std::size_t m_nGrow;
    std::uint64_t m_nEpoch = NextEpoch();
    std::vector<std::uint32_t> m_log;
    mutable std::uint32_t m_nLast = kNoIndex; // the index noted last, not noted again until read
};

// Whose an account key is: the broker and investor of the account it was given to, with its remembered
// number where it has one. Records read back from a day file that names no investor for their word
// are known only by the remembered number the word is (wId); those a file stored under 0 without
// saying whose are nobody's (no investor, wId 0): no account ever owns them.
struct ACCOUNTOWNER {
    WORD wKey;
    WORD wId;
    BYTE bBroker;
    char szInvestor[18];
};

// One account with what it owns: the record and its link (gateway connection or CTP session).
struct TradeAccountEntry {
    TRADEACCOUNT rec;
    ITradeSession* pSession = nullptr; // not owned here; the connection code owns it
};

// An account index that names no account (what the searches give when none matches).
constexpr WORD kNoAccount = 0xFFFF;

// The account table. Entries stay at their address while the table grows (the CTP thread
// writes funds rows in place); it is grown and shrunk on the GUI thread while CTP threads write,
// under the account lock.
class CTradeAccountTable {
public:
    std::size_t GetSize() const { return m_a.size(); }
    TRADEACCOUNT& operator[](std::size_t i) { return m_a[i]->rec; }
    const TRADEACCOUNT& operator[](std::size_t i) const { return m_a[i]->rec; }
    ITradeSession* Session(std::size_t i) const { return i < m_a.size() ? m_a[i]->pSession : nullptr; }
    void SetSession(std::size_t i, ITradeSession* p)
    {
        if (i < m_a.size())
            m_a[i]->pSession = p;
    }
    // Appends a record; its slot word becomes its index and it gets its key. Returns the index.
    std::size_t Add(const TRADEACCOUNT& r, ITradeSession* pSession = nullptr)
    {
        auto e = std::make_unique<TradeAccountEntry>();
        e->rec = r;
        e->rec.wSlot = static_cast<WORD>(m_a.size());
        e->rec.wKey = NewKey(r);
        e->pSession = pSession;
        m_a.push_back(std::move(e));
        return m_a.size() - 1;
    }
    // The account leaves; its key stays its own (see NewKey): the records it leaves behind carry it.
    void RemoveAt(std::size_t i)
    {
        if (i >= m_a.size())
            return;
        m_arrLeft.push_back(OwnerOf(m_a[i]->rec));
        m_a.erase(m_a.begin() + static_cast<std::ptrdiff_t>(i));
    }
    void RemoveAll()
    {
        while (!m_a.empty())
            RemoveAt(m_a.size() - 1);
    }

    // The account's index, or 0xFFFF. Tries the hint first, then searches from 0, writing each
    // visited record's own index into its slot word and the found index into the reference.
    WORD FindAccountById(ACCOUNTREF& ref)
    {
        if (ref.wHint < m_a.size() && m_a[ref.wHint]->rec.wKey == ref.wId)
            return ref.wHint;
        for (std::size_t i = 0; i < m_a.size(); ++i) {
            m_a[i]->rec.wSlot = static_cast<WORD>(i);
            if (m_a[i]->rec.wKey == ref.wId) {
                ref.wHint = static_cast<WORD>(i);
                return static_cast<WORD>(i);
            }
        }
        return 0xFFFF;
    }
    // The index of the account with this key, or 0xFFFF.
    WORD FindAccountByKey(WORD key)
    {
        ACCOUNTREF ref{0, key};
        return FindAccountById(ref);
    }
    // The same search for a reader, leaving the slot words as they are.
    WORD FindAccountByKey(WORD key) const
    {
        for (std::size_t i = 0; i < m_a.size(); ++i)
            if (m_a[i]->rec.wKey == key)
                return static_cast<WORD>(i);
        return 0xFFFF;
    }
    static constexpr WORD kNoKey = 0xFFFF;

    // How the day files name the records of each account known this run. A record stores the word
    // its account's key maps to: an account's remembered number; 0 for records of nobody; for an
    // account without a number a word no other account's records are stored under (its key where
    // that is free). owners names the broker and investor of every word whose account is known by
    // them, so that a restart gives the records back to their own investor whatever the login order.
    struct StoredNames {
        std::vector<std::pair<WORD, WORD>> words; // key, the word stored for it (where they differ)
        std::vector<ACCOUNTOWNER> owners;         // the stored word (as wKey) with its broker and investor
    };
    // reserved: words the day's files keep for records of others; no account without a number takes
    // one, but an owner that lines (the owners lines the files were read with) name for a word keeps
    // it, so that its records stay under one word whichever files are written again.
    StoredNames NamesForDayFiles(const std::vector<WORD>& reserved = {},
                                 const std::vector<ACCOUNTOWNER>& lines = {}) const
    {
        std::vector<ACCOUNTOWNER> all;
        for (const auto& e : m_a)
            all.push_back(OwnerOf(e->rec));
        all.insert(all.end(), m_arrLeft.begin(), m_arrLeft.end());
        StoredNames n;
        std::vector<bool> used(0x10000, false), kept(0x10000, false);
        for (WORD w : reserved)
            kept[w] = true;
        const auto name = [&n](const ACCOUNTOWNER& o, WORD word) {
            if (word != o.wKey)
                n.words.emplace_back(o.wKey, word);
            if (o.szInvestor[0]) {
                ACCOUNTOWNER line = o;
                line.wKey = word;
                n.owners.push_back(line);
            }
        };
        // remembered numbers and the records of nobody keep their words
        for (const ACCOUNTOWNER& o : all)
            if (o.wId != 0 || !o.szInvestor[0]) {
                used[o.wId] = true;
                name(o, o.wId);
            }
        // accounts without a number take words no one else's records are stored under
        WORD next = kNoKey;
        for (const ACCOUNTOWNER& o : all) {
            if (o.wId != 0 || !o.szInvestor[0])
                continue;
            WORD word = o.wKey;
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const ACCOUNTOWNER& l) { return !used[l.wKey] && SameOwner(l, o); });
            if (line != lines.end()) {
                word = line->wKey;
            } else if (used[word] || kept[word] || word == kNoKey) {
                while (next > 0 && (used[--next] || kept[next]))
                    ;
                if (used[next] || kept[next])
                    continue; // every word taken: records a damaged file could hold, never a real day
                word = next;
            }
            used[word] = true;
            name(o, word);
        }
        return n;
    }

    // The key that the records a day file stored under word take: the key of the account that owns
    // them (owner: the broker and investor the file names for the word, or none), logged in or not;
    // an owner not met before this run keeps the word as its key while no other account holds that
    // key. Records of a word the file names no owner for are the remembered account's of that
    // number, and those of word 0 nobody's: they go to no account, whoever logs in.
    WORD KeyForStored(WORD word, const ACCOUNTOWNER* owner)
    {
        const ACCOUNTOWNER o = StoredOwner(word, owner);
        if (const WORD key = PresentKeyOf(o); key != kNoKey)
            return key;
        return KeptKeyFor(o);
    }
    // Whether the records stored under word (with the owner the file names for it, or none) are an
    // account's that is logged in now.
    bool OwnedByPresent(WORD word, const ACCOUNTOWNER* owner) const
    {
        return PresentKeyOf(StoredOwner(word, owner)) != kNoKey;
    }

private:
    static ACCOUNTOWNER StoredOwner(WORD word, const ACCOUNTOWNER* owner)
    {
        ACCOUNTOWNER o{word, word, 0, {}};
        if (owner) {
            o = *owner;
            o.wKey = word;
            o.wId = 0;
        }
        return o;
    }
    WORD PresentKeyOf(const ACCOUNTOWNER& o) const
    {
        for (const auto& e : m_a)
            if (Owns(o, e->rec))
                return e->rec.wKey;
        return kNoKey;
    }
    WORD KeptKeyFor(ACCOUNTOWNER o)
    {
        for (const auto& e : m_a)
            if (Owns(o, e->rec))
                return e->rec.wKey;
        for (const ACCOUNTOWNER& l : m_arrLeft)
            if (SameOwner(l, o))
                return l.wKey;
        o.wKey = Taken(o.wKey) ? NextFreeKey() : o.wKey;
        m_arrLeft.push_back(o);
        return o.wKey;
    }

public:
    // Keys whose records an account took over when it was added (it owned more than one set of
    // records, e.g. of a login with its number and one without): each with the key they now take.
    std::vector<std::pair<WORD, WORD>> TakeMergedKeys() { return std::exchange(m_arrMerged, {}); }

private:
    static ACCOUNTOWNER OwnerOf(const TRADEACCOUNT& r)
    {
        ACCOUNTOWNER o{r.wKey, r.wId, r.bBroker, {}};
        std::memcpy(o.szInvestor, r.szInvestor, sizeof o.szInvestor);
        o.szInvestor[sizeof o.szInvestor - 1] = 0;
        return o;
    }
    // An account is the owner's when it has the owner's broker and investor, or, for an owner known
    // only by its remembered number, that number. Nobody's records have no owner.
    static bool Owns(const ACCOUNTOWNER& o, const TRADEACCOUNT& r)
    {
        if (o.szInvestor[0])
            return o.bBroker == r.bBroker && std::strncmp(o.szInvestor, r.szInvestor, sizeof o.szInvestor) == 0;
        return o.wId != 0 && o.wId == r.wId;
    }
    static bool IsNobody(const ACCOUNTOWNER& o) { return !o.szInvestor[0] && o.wId == 0; }
    static bool SameOwner(const ACCOUNTOWNER& a, const ACCOUNTOWNER& b)
    {
        if (a.szInvestor[0] && b.szInvestor[0])
            return a.bBroker == b.bBroker && std::strncmp(a.szInvestor, b.szInvestor, sizeof a.szInvestor) == 0;
        // nobody's records of every file share one key: they are stored under 0 again
        return (a.wId != 0 && a.wId == b.wId) || (IsNobody(a) && IsNobody(b));
    }
    bool Taken(WORD k) const
    {
        for (const auto& e : m_a)
            if (e->rec.wKey == k)
                return true;
        for (const auto& s : m_arrStandIn)
            if (s == k)
                return true;
        for (const ACCOUNTOWNER& l : m_arrLeft)
            if (l.wKey == k)
                return true;
        return k == kNoKey;
    }
    // A key never given before in this run, counted down from the top; kNoKey (no account's) once
    // every key is given, which only a damaged day file's records could make happen.
    WORD NextFreeKey()
    {
        for (unsigned n = 0; n < kNoKey; ++n) {
            if (--m_wNextKey == kNoKey)
                --m_wNextKey;
            if (!Taken(m_wNextKey)) {
                m_arrStandIn.push_back(m_wNextKey);
                return m_wNextKey;
            }
        }
        return kNoKey;
    }
    // An account's key: the key its broker and investor (or its number) had before in this run (an
    // account that left, or records read back from the day's files), so its records and trigger
    // orders are its own again; where it owns more than one such key, the first, and the others are
    // noted to be merged into it (TakeMergedKeys). Else its id while no account, present or gone,
    // holds that key; otherwise a key never given before in this run. A key some account's records
    // carry is thus never given to another account.
    WORD NewKey(const TRADEACCOUNT& r)
    {
        WORD key = kNoKey;
        for (auto it = m_arrLeft.begin(); it != m_arrLeft.end();) {
            if (!Owns(*it, r)) {
                ++it;
                continue;
            }
            if (key == kNoKey)
                key = it->wKey;
            else {
                m_arrMerged.emplace_back(it->wKey, key);
                m_arrStandIn.push_back(it->wKey); // never given again: records may carry it a moment more
            }
            it = m_arrLeft.erase(it);
        }
        if (key != kNoKey)
            return key;
        return Taken(r.wId) ? NextFreeKey() : r.wId;
    }

    std::vector<std::unique_ptr<TradeAccountEntry>> m_a;
    std::vector<WORD> m_arrStandIn;                 // keys given in place of an id another account held
    std::vector<ACCOUNTOWNER> m_arrLeft;            // keys no logged-in account holds, with their owners
    std::vector<std::pair<WORD, WORD>> m_arrMerged; // see TakeMergedKeys
    WORD m_wNextKey = kNoKey;
};

// The message ring: at most 100 entries, the oldest overwritten.
class CTradeMsgRing {
public:
    static constexpr std::size_t kMax = 100;
    void Add(TRADEMSG m)
    {
        if (m_a.size() < kMax)
            m_a.push_back(std::move(m));
        else
            m_a[m_nNext] = std::move(m);
        m_nLatest = m_a.size() < kMax ? m_a.size() - 1 : m_nNext;
        m_nNext = (m_nLatest + 1) % kMax;
        ++m_nSerial;
    }
    // Counts every entry added, so a reader knows whether the latest is one it has shown.
    std::size_t Serial() const { return m_nSerial; }
    std::size_t GetSize() const { return m_a.size(); }
    // i-th oldest entry
    const TRADEMSG& Oldest(std::size_t i) const { return m_a.size() < kMax ? m_a[i] : m_a[(m_nNext + i) % kMax]; }
    const TRADEMSG* Latest() const { return m_a.empty() ? nullptr : &m_a[m_nLatest]; }
    void RemoveAll()
    {
        m_a.clear();
        m_nNext = m_nLatest = 0;
    }

private:
    std::vector<TRADEMSG> m_a;
    std::size_t m_nNext = 0;
    std::size_t m_nLatest = 0;
    std::size_t m_nSerial = 0;
};

// The lock ranks of the trade tables, in the order they are taken when nested: positions, then
// fills, then orders; the exercise orders and the message ring after them, the account table last
// (nothing else is taken while holding it). Taking a lock again that the thread already holds is
// always allowed: the engine re-enters its own locked sections.
enum class TableRank : int { Positions, Fills, Orders, Exec, Messages, Accounts, Count };

// One table's recursive lock with its rank. In a debug build a thread that takes a lock of a lower
// rank than one it holds stops at once, so a wrong order shows in the first test that reaches it
// rather than as a rare deadlock.
class CTableLock {
public:
    explicit CTableLock(TableRank r) : m_rank(r) {}
    CTableLock(const CTableLock&) = delete;
    CTableLock& operator=(const CTableLock&) = delete;
    void lock();
    void unlock();

private:
    std::recursive_mutex m_mtx;
    const TableRank m_rank;
};

// A table reached under its lock: the lock is held for the handle's life, and the table is only
// reachable through the handle.
template <class T>
class CLocked {
public:
    CLocked(CTableLock& lock, T& table) : m_lk(lock), m_pTable(&table) {}
    T* operator->() const { return m_pTable; }
    T& operator*() const { return *m_pTable; }
    // Lets the lock go before the handle's end (the table is out of reach from here on).
    void Unlock()
    {
        m_pTable = nullptr;
        m_lk.unlock();
    }

private:
    std::unique_lock<CTableLock> m_lk;
    T* m_pTable;
};

// A table read under its lock: the same hold as CLocked, with the table's rows read-only. Windows and
// the bar model read the engine's tables through these; only the engine's commands change them.
template <class T>
class CReadLocked {
public:
    CReadLocked(CLocked<T>&& handle) : m_h(std::move(handle)) {}
    const T* operator->() const { return &*m_h; }
    const T& operator*() const { return *m_h; }
    void Unlock() { m_h.Unlock(); }

private:
    CLocked<T> m_h;
};

// Orders link to trigger and arbitrage records, and positions to their stop records, by 16-bit
// index: those tables hold no more records than such an index can name.
constexpr std::size_t kMaxLinkedRecords = 0x7FFF;

// The tables guarded by one lock each.
struct COrderTables { // orders, parked, trigger and arbitrage orders
    CRecordArray<TRADEORDER> m_arrOrder{3000};
    CRecordArray<TRADEORDER> m_arrParked{200};
    CRecordArray<TRIGGERORDER> m_arrTrigger{200};
    CRecordArray<ARBORDER> m_arrArb{200};
};
// A trigger or arbitrage table that holds all a link can name.
template <class T>
bool LinkedTableFull(const CRecordArray<T>& table)
{
    return table.GetSize() >= kMaxLinkedRecords;
}
struct CPositionTable {
    CRecordArray<TRADEPOSITION> m_arrPosition{800};
    // The accounts whose rows are their peer's last positions answer, whole: not while an answer is
    // coming in, nor after a day file put rows of its own in their place. Only these rows say
    // whether a stop's position is still held.
    std::set<WORD> m_setAnswered;
    // Where each account's rows stood when its peer's last answer took them away: the rows that
    // answer brings back take their places again, so a held position's row stays where it was.
    struct PLACE {
        char cExchange;
        char szCode[31];
        BYTE bHedge;
        BYTE bSides; // 1 long, 2 short; 0 not yet known
    };
    std::map<WORD, std::vector<PLACE>> m_mapPlaces;

    // Removes the account's rows, remembering their order for the rows that come back.
    void TakeAccountRows(WORD accountId);
    // A new row in its place: among its account's rows where the account's last answer had it (a
    // row it did not have after them), and the account's rows after those of accounts listed
    // before it. Returns the row's index.
    std::size_t InsertInPlace(const TRADEPOSITION& p);
};
struct CFillTable {
    CRecordArray<TRADEDEAL> m_arrDeal{64};
};
struct CExecTable {
    CRecordArray<EXECORDER> m_arrExec{100};
};
struct CMessageTable {
    CTradeMsgRing m_arrMessage;
};
struct CAccountTables {
    CTradeAccountTable m_arrAccount;
};

// Positions, fills and orders locked together, in their order.
struct CTradingTables {
    CLocked<CPositionTable> pos;
    CLocked<CFillTable> fills;
    CLocked<COrderTables> orders;
};

// Every table of the trading side. The CTP thread writes rows and the GUI thread reads and changes
// them, so each table is reached only through a handle that holds its lock.
class CTradeTables {
public:
    CLocked<CPositionTable> LockPositions() { return {m_lkPos, m_pos}; }
    CLocked<CFillTable> LockFills() { return {m_lkFill, m_fills}; }
    CLocked<COrderTables> LockOrders() { return {m_lkOrder, m_orders}; }
    CLocked<CExecTable> LockExec() { return {m_lkExec, m_exec}; }
    CLocked<CMessageTable> LockMessages() { return {m_lkMsg, m_msg}; }
    CLocked<CAccountTables> LockAccounts() { return {m_lkAccount, m_accounts}; }
    // the three of a fill's bookkeeping, taken in the documented order
    CTradingTables LockTrading() { return {LockPositions(), LockFills(), LockOrders()}; }

    // Account lookup under the account lock.
    WORD FindAccountById(ACCOUNTREF& ref) { return LockAccounts()->m_arrAccount.FindAccountById(ref); }
    // The account ref names (its index refreshed), copied out under the same hold of the lock that found
    // it; 0xFFFF when it is gone.
    WORD CopyAccount(ACCOUNTREF& ref, TRADEACCOUNT& out)
    {
        auto t = LockAccounts();
        const WORD ai = t->m_arrAccount.FindAccountById(ref);
        if (ai != kNoAccount)
            out = t->m_arrAccount[ai];
        return ai;
    }

private:
    CTableLock m_lkPos{TableRank::Positions};
    CTableLock m_lkFill{TableRank::Fills};
    CTableLock m_lkOrder{TableRank::Orders};
    CTableLock m_lkExec{TableRank::Exec};
    CTableLock m_lkMsg{TableRank::Messages};
    CTableLock m_lkAccount{TableRank::Accounts};
    CPositionTable m_pos;
    CFillTable m_fills;
    COrderTables m_orders;
    CExecTable m_exec;
    CMessageTable m_msg;
    CAccountTables m_accounts;
};
