// The headless engine of the trading desk: the trade tables, their day files, order sending and
// cancelling, the local order monitor, and fills and positions. The trade bar's model sits on it
// and forwards to it; the CTP session and the gateway link book their rows through its commands
// (CTradeBook, trading/TradeBook.h).
//
// Threads: the GUI thread runs everything here; CTP callbacks change the tables on the CTP thread
// through the booking commands, which take the tables' lock handles (m_t.LockOrders() and the others). The tables are private: other
// code reads them through the Read... views and changes them through the engine's commands. Every order, trigger and
// arbitrage record is visited and changed only under the order lock (recursive), addressed by index,
// so a concurrent append or removal never leaves a dangling record.
#pragma once
#include "trading/TradeBook.h"
#include "trading/TradeHost.h"
#include "trading/TradeRecords.h"
#include "trading/TradeSession.h"
#include "trading/TradeTables.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct TRADESETTINGS {
    int nShfeDots = 10;               // over-price ticks of a market order on exchanges '0' and '3'
    bool bOrderConfirm = false;       // "普通下单和快速平仓需确认"
    bool bCancelConfirm = false;      // "撤单需确认"
    std::size_t nOrderReserve = 3000; // order-table reserve and grow step
    std::string strTradeDir;          // trade directory with a trailing separator
};

// What names one order when a step crosses an unlock or a thread (an index names a record only
// while the order lock it was found under is held): the account, the exchange and the peer's own
// numbers for the order. A CTP order is its reference with the front and session that sent it; a
// gateway order is the gateway's order number, or the serial of its insert until the gateway
// confirmed it (the exchange counts only there). An order that never went out has no key of its
// own.
struct ORDERKEY {
    WORD wAccountId = 0;
    char cExchange = 0;
    LONG nFrontId = 0;
    DWORD dwSessionId = 0;
    DWORD dwRef = 0;
    DWORD dwOrderNo = 0;
};

class CStopSettingsModel;

class CTradeCore final : private ITradeBookEngine {
public:
    CTradeCore(ITradeMarket& market, ITradeHost& host);
    CTradeCore(const CTradeCore&) = delete;
    CTradeCore& operator=(const CTradeCore&) = delete;

    TRADESETTINGS m_set;

    // ---- reading the tables ----
    // Each view holds its table's lock for its life (the nesting order of TradeTables.h applies) and
    // gives the rows read-only: the tables change only through the commands below.
    CReadLocked<CPositionTable> ReadPositions() { return m_t.LockPositions(); }
    CReadLocked<CFillTable> ReadFills() { return m_t.LockFills(); }
    CReadLocked<COrderTables> ReadOrders() { return m_t.LockOrders(); }
    CReadLocked<CExecTable> ReadExec() { return m_t.LockExec(); }
    CReadLocked<CMessageTable> ReadMessages() { return m_t.LockMessages(); }
    CReadLocked<CAccountTables> ReadAccounts() { return m_t.LockAccounts(); }

    // ---- accounts ----
    std::size_t AccountCount() { return ReadAccounts()->m_arrAccount.GetSize(); }
    // a copy of row i, taken under the lock; a zeroed record past the last row
    TRADEACCOUNT AccountAt(std::size_t i)
    {
        auto tAcc = ReadAccounts();
        return i < tAcc->m_arrAccount.GetSize() ? tAcc->m_arrAccount[i] : ZeroRecord<TRADEACCOUNT>();
    }
    WORD FindAccountById(ACCOUNTREF& ref) { return m_t.FindAccountById(ref); }
    // The account ref names copied out under one hold of the lock; 0xFFFF when it is gone.
    WORD CopyAccount(ACCOUNTREF& ref, TRADEACCOUNT& out) { return m_t.CopyAccount(ref, out); }
    // 0 when the account's link is up; otherwise shows the link text and gives -1, -2 or -10.
    int CheckLink(WORD accountIndex);

    // The account table's commands (the bar's logins and links): an account added with its link,
    // taken away, given its link. The fields of an account change through the book's account
    // commands (Book().MarkAccount and the others).
    std::size_t AddAccount(const TRADEACCOUNT& account, ITradeSession* session = nullptr);
    void RemoveAccount(std::size_t index);
    ITradeSession* SetAccountSession(std::size_t index, ITradeSession* session); // the link it had

    // ---- messages ----
    // Appends to the message ring (any thread); the message log's entries replace the ring.
    void AddMessage(TRADEMSG message);
    void LoadMessages(std::vector<TRADEMSG> messages);

    // ---- process-wide counters ----
    // Orders, cancels and queries draw from one serial, saved as "TaIndex" and carried past the
    // references of the day's stored orders, so a reply never matches a record of an earlier run.
    WORD NextPacketSerial() { return m_wPacketSerial.fetch_add(1); }
    WORD PeekPacketSerial() const { return m_wPacketSerial.load(); }
    void SetTradeSerial(WORD w) { m_wPacketSerial = w; }
    WORD GetTradeSerial() const { return m_wPacketSerial.load(); }
    DWORD GetBatchNo() const { return m_nBatchNo; }
    DWORD NextBatchNo();

    // Exchange states by exchange index (0-4). SetExchangeState stores a state as the gateway's link
    // report gives it and resumes held orders when the exchange takes orders again.
    void SetExchangeState(BYTE index, BYTE state);
    BYTE GetExchangeState(BYTE index) const { return index < 5 ? m_abExchState[index].load() : 0; }
    // Where a change of an exchange's state comes from.
    enum : int { ESS_TRADING = 0 /* the gateway or CTP */, ESS_QUOTES = 1 /* the quote side */ };
    // A change of an exchange's state, from source (ESS_*). Filters night
    // states and repeats, tells the user, resumes held orders and cancels on 4 and 8, and starts a
    // new trading day's lists for the states before the session opens. False when ignored.
    bool ShowExchangeStatus(BYTE index, BYTE state, int source);
    // Clears the lists when the trading day differs from the day last cleared.
    void CheckTradingDay();
    static char ExchangeMarket(BYTE index);

    // Table change: increments the change counter and posts the code with it.
    void PostTableChange(WPARAM code);
    // The funds (TN_FUNDS) or positions (TN_POSITIONS) of one account changed: noted by the
    // account's key, so that the open tickets of that account, and only those, reload.
    void PostTableChange(WPARAM code, WORD accountKey);
    // The keys of the accounts whose funds or positions changed since the last call.
    std::vector<WORD> TakeChangedAccounts(WPARAM code);
    void MarkDirty(TradeTable t) override;

    // ---- day files ----
    DWORD GetTradingDay() const { return m_dwTradingDay; }
    void SetTradingDay(DWORD yyyymmdd) { m_dwTradingDay = yyyymmdd; }
    std::string DayFilePath(TradeTable t) const;
    static const char* DayFileSuffix(TradeTable t);
    // The file beside the day's tables that says by broker and investor whose the records are.
    std::string DayAccountsPath() const;
    // A copy of that file, written with it: a damaged one still finds each record's investor.
    std::string DayAccountsCopyPath() const;
    // Writes every table when something of today is in memory; always writes the gateway serial.
    bool SaveDayFiles();
    // Clears the tables and loads the trading day's files. Damaged files load their sound records
    // and are named in the result (empty when every file was whole).
    // notes: where the notes of the damage go to be told later (a login tells them after its own line)
    std::vector<std::string> LoadDayFiles(std::vector<std::string>* notes = nullptr);
    // Rewrites one table's file when it is dirty (orders, triggers, arbitrage and parked orders). A
    // table whose write failed stays dirty, so the next rewrite tries again.
    void RewriteDayFile(TradeTable t);
    // A local order's change that decides what goes to the exchange (fired, cancelled, modified,
    // sent) is on disk at once, before any order it sends leaves: a restart never fires it again nor
    // brings back what was cancelled. Called on the thread that saves the day files.
    void StoreLocalOrders(TradeTable t);
    // Orders that left (a ticket's batch, what a local order sent) are on disk at once, not at the
    // next minute's save: after a crash they are matched with the peer's list again and keep their
    // link to what sent them and the stops they carry.
    void StoreSentOrders();
    // A login reported another trading day: saves the old day's files, takes the new day and loads
    // its files. False when the day did not change.
    bool SwitchTradingDay(DWORD yyyymmdd);
    // Empties orders, triggers, fills, arbitrage and parked orders; true when anything was cleared.
    bool ClearLists();
    // Before the tables give way to another trading day's: notes, for the message line, how many
    // local orders (trigger and stop orders and arbitrage orders not finished, parked orders) of
    // which logged-in accounts go with the old day; they come back with its files when it returns.
    void NoteLocalOrdersSetAside(DWORD newDay);
    // Every list of the day's tables changed (another day's files were loaded, records renamed).
    void PostDayTablesChanged();
    // The note the last day switches left, once (empty when they set nothing aside).
    std::string TakeSetAsideNote() { return std::exchange(m_strSetAside, {}); }
    // The records of every table that name an account by the first key of a pair name it by the second.
    void RenameAccountRecords(const std::vector<std::pair<WORD, WORD>>& keys);
    DWORD GetDayWritten() const { return m_dwDayWritten; }

    // ---- order records: keys and status ----
    static ORDERKEY OrderKey(const TRADEORDER& order);
    static bool IsOrder(const TRADEORDER& order, const ORDERKEY& key);
    // The index of the order the key names, or -1; the caller holds the order lock.
    static long FindOrder(const CRecordArray<TRADEORDER>& orders, const ORDERKEY& key);
    // The one way a record of the order table changes its status (the caller holds the order lock
    // it found the record under). The moves follow the order's life: not sent or held -> sent ->
    // being entered -> accepted -> partly filled -> filled, cancelled or refused; a cancel in flight
    // goes back to working when it is refused; an order the peer never received ends as not sent.
    // Any other move is refused and written to the error log with the caller's name, and the record
    // keeps its status. True when the record has the status afterwards.
    bool SetOrderStatus(TRADEORDER& order, char status, const char* by) override;
    static bool OrderStatusMoveAllowed(char from, char to);

    // ---- order sending and cancelling ----
    // Appends an empty order (zero, related index -1) and returns its index; the caller holds the order lock (LockOrders) to keep the index.
    std::size_t NewOrderRecord();
    // Sends one order of the order table; the outcome is its status. Returns false when the order
    // left the table (failed and removed), so later indices have moved down by one.
    bool SendOrder(std::size_t index);
    // Sends several orders of the table in turn, re-locating each after a removal.
    void SendOrders(std::vector<std::size_t> indices);
    // Appends a copy of a prepared record and sends it; the record's index, or -1 when it failed.
    long AppendAndSendOrder(const TRADEORDER& order);
    // An order that could not go out or that the peer refused on entry leaves the table, shown with
    // "报单失败" and the reason. By index only while the caller holds the order lock it found the
    // index under (the send path); from another thread by the order's key, found and removed under
    // one hold of the lock. False when no such order (still waiting for its entry) was there.
    bool RemoveFailedOrder(std::size_t index, const std::string& reason);
    bool RemoveFailedOrder(const ORDERKEY& key, const std::string& reason);
    // Orders the peer never received: each order that pick chooses among those still waiting for
    // their first answer is marked as not sent ('C', final) and the user told with the reason; all
    // under one hold of the order lock. The number of orders marked.
    int MarkOrdersNotSent(const std::function<bool(const TRADEORDER&)>& pick, const std::string& reason);
    void ResumeExchangeOrders(char market);
    // Cancels the order the key names. The order is found again by its key after every question
    // (the lock is never held across one), so the cancel reaches that order or none.
    void CancelOrder(const ORDERKEY& key, bool quiet);
    // Registers the contracts of the tables for quote pushes: 5 triggers, 7 arbitrage, 1 positions,
    // 2 orders, 6 parked, -1 all.
    void WatchTableContracts(int table);
    // After each quote push: both monitors.
    void OnQuotePush();

    static std::string BuildOrderPacket(const TRADEORDER& order, WORD serial);
    // The order as the gateway's packets carry it: the account named by its id, not its key.
    TRADEORDER OnWire(const TRADEORDER& order, WORD accountIndex);
    static std::string BuildCancelPacket(const TRADEORDER& order, WORD serial, BYTE decimals);

    // ---- reprice ----
    // Whether a record is still the order a window showed (its number, account, contract, lots and
    // flags).
    static bool IsShownOrder(const TRADEORDER& order, const TRADEORDER& shown);
    // Reprices the shown order at index (batch 0) or every open order of its batch: an erroneous
    // order (errorMode) is sent again at the price at once; an open one takes the new price for
    // its replacement (none with cancelOnly) and its key goes to cancels, for the caller to cancel
    // outside the lock. False when the record at index is no longer the shown order.
    bool RepriceOrders(DWORD batch, std::size_t index, const TRADEORDER& shown, bool errorMode, bool cancelOnly,
                       double price, std::vector<ORDERKEY>& cancels);
    // The orders numbered first..last become one new batch.
    void AssignBatch(DWORD first, DWORD last);

    // ---- placing orders ----
    // A ticket's order kept to be sent later by hand.
    void ParkOrder(const TRADEORDER& order);
    // A trigger order for the local monitor.
    // false, said to the trader, when the table holds all a link can name
    bool AddTrigger(const TRIGGERORDER& trigger);
    // An arbitrage order for the local monitor.
    bool AddArbOrder(const ARBORDER& arb);
    // "触发单已达32767条, " (or another kind of linked record) and what could not be done
    static std::string LinkedFullNote(const char* kind, const char* what);
    // Appends the orders (a ticket's order and its reverse) and, with send, sends them under the
    // same hold of the order lock.
    void PlaceOrders(const std::vector<TRADEORDER>& orders, bool send);
    // A trigger closed by hand must not fire again; false when no such trigger.
    bool MarkTriggerHandSent(std::size_t index);
    // Changes a live trigger or arbitrage order (not done) as a ticket's modify asks; false when it
    // is done or gone.
    bool ModifyTrigger(std::size_t index, const std::function<void(TRIGGERORDER&)>& change);
    bool ModifyArbOrder(std::size_t index, const std::function<void(ARBORDER&)>& change);
    // Orders sent more than 10 s before now without a number become unconfirmed; keys of the
    // one-key orders older than autoCancelSecs (0 none) since their acceptance go to cancel. The
    // number marked unconfirmed.
    int CheckUnconfirmedOrders(DWORD now, DWORD autoCancelSecs, std::vector<ORDERKEY>& cancel);
    // Every open order (of a batch, of an account group by pick) is cancelled: held ones here,
    // unsent; keys of the others go to cancel. True when a held one was cancelled.
    bool CancelAllOrders(DWORD batch, const std::function<bool(const TRADEORDER&)>& pick,
                         std::vector<ORDERKEY>& cancel);
    // Position prices from the quotes; true when any changed.
    bool UpdatePositionPrices();
    // The rows of one account answered by the front replace those the day files kept of it; answered:
    // they were its last answer, whole.
    void ReplaceAccountPositions(WORD accountId, const std::vector<TRADEPOSITION>& rows, bool answered);
    // The account's rows are its peer's last positions answer, whole.
    bool PositionsAnswered(WORD accountId);

    // ---- list marks ----
    // A cancel waiting for the opening is forgotten once its order can no longer be cancelled.
    void ForgetStaleCancelHolds();

    // ---- commands of the lists ----
    // Each names its record by index and by what the list showed (same): the record must still be
    // that one, or nothing changes (false).
    // A held order that never reached the exchange is cancelled here, unsent.
    bool CancelHeldOrder(std::size_t index, const std::function<bool(const TRADEORDER&)>& same);
    // The stop record linked to a position side (link = stop index + 1, 0 none).
    void LinkPositionStop(long positionIndex, const TRADEPOSITION& shown, bool shortSide, SHORT link);
    // Cancels (on) or restores an unfinished trigger order.
    bool SetTriggerCancelled(std::size_t index, const std::function<bool(const TRIGGERORDER&)>& same, bool on);
    // Parked orders: removal of the record the list showed (byte for byte), the send of a copy
    // (the parked order stays; the sent order's index or -1), and the list's check marks.
    bool RemoveParkedOrder(std::size_t index, const TRADEORDER& shown);
    long SendParkedOrder(std::size_t index, const std::function<bool(const TRADEORDER&)>& same);
    void MarkParkedOrders(const std::vector<long>& checked);
    // An unfinished arbitrage order is cancelled (its monitor stops).
    bool CancelArbOrder(std::size_t index, const std::function<bool(const ARBORDER&)>& same);

    // ---- option exercise ----
    // Declarations of an option position through its account's session: code '1' exercise, '2'
    // abandon, 100 cancel the declaration. Only for a CTP account that is still logged in. The
    // number of requests sent.
    int SendExecOrder(const TRADEPOSITION& position, int code);

    // ---- local order monitor ----
    void MonitorTriggers();
    void MonitorArbOrders();
    // Price of a monitor order that must fill at once: the opposite best price moved by the
    // over-price ticks and clamped into the limits on '0' and '3', else 0. false when the price
    // cannot be made (no variety record on '0' / '3' and no fallback allowed).
    bool MarketPrice(char exchange, bool sell, const TRADEQUOTE& q, const TRADEVARIETY* v, bool limitFallback,
                     double& price) const;

    // ---- fills and positions ----
    void OnOrderRecordUpdate(std::size_t orderIndex) override;
    void OnTradeRecord(std::size_t orderIndex) override;
    void SendReplacementOrder(std::size_t orderIndex);
    // The account's positions changed (an answer, a fill): the positions page is told and, unless
    // quiet, each of the account's position stops is tied to its position again (the position's
    // link, the position's volumes) or, with its position gone, finished. Only rows of a whole
    // answer count (PositionsAnswered): while one comes in, the stops wait for its end.
    void OnTradeDataChanged(WORD value, WORD accountId, bool quiet);
    long FindOpenPosition(WORD accountId, const BYTE* key7, bool shortSide);
    bool GetPositionVolumes(WORD accountIndex, const BYTE* key7, LONG& nLong, LONG& nShort, LONG& nLongToday,
                            LONG& nShortToday, long positionIndex = -1);
    static bool UpdatePositionProfit(TRADEPOSITION& pos, const TRADEVARIETY& v);
    std::string FormatFillText(const TRADEORDER& order, const std::string& prefix, LONG filled,
                               const std::string& extra) const override;
    // The stop settings of a filled opening order (orderIndex its place in the order table) or of a
    // position side (orderIndex -1; the record prepared from the position). runDialog shows the
    // settings and gives false when they were cancelled. Result: the stop record's index, -1
    // cancelled or nothing to do, -100 the account is gone, -200 the stops were removed.
    int EditStops(long orderIndex, const TRADEORDER& record, bool position,
                  const std::function<bool(CStopSettingsModel&)>& runDialog);

    ITradeMarket& Market() override { return m_market; }
    ITradeHost& Host() override { return m_host; }
    // The commands that book the peers' answers (the CTP session's rows, the gateway's replies).
    CTradeBook& Book() { return m_book; }

private:
    bool PositionProfit(TRADEPOSITION& pos, const TRADEVARIETY& v) const override
    {
        return UpdatePositionProfit(pos, v);
    }

    // Adds a trigger or arbitrage record unless its table holds all a link can name (then says so).
    template <class T>
    bool AddLinkedRecord(CRecordArray<T> COrderTables::*table, const T& rec, TradeTable t, WPARAM notice,
                         const char* kind);

    // Tests and fuzzers lay out a table as a peer's answers would have left it.
    friend struct CTradeCoreTestAccess;

    CTradeTables m_t;
    CTradeBook m_book{*this, m_t};

    bool SendOrderLocked(std::size_t index);
    void LogRefusedMove(const TRADEORDER& order, char status, const char* by);
    ITradeSession* SessionOf(WORD accountIndex);
    void TriggerLog(const char* tag, std::size_t index, const TRIGGERORDER& t, double last, int reason);
    bool FireTrigger(std::size_t index, int reason, const TRADEQUOTE& q, const TRADEVARIETY* v);
    void FireArb(std::size_t index, bool opening, const TRADEQUOTE* q, const TRADEVARIETY** v);
    void ApplyGatewayFills(WORD accountIndex, const BYTE* key7, long positionIndex);

    // The monitor's compact list of armed trigger records, grouped by contract (GUI thread; built
    // under the order lock). Rebuilt when the table's size or its change count moved.
    struct ARMED {
        BYTE key9[9];
        std::size_t nIndex;
        WORD wAccount;
        BYTE bMode, bState, bCond, bSell, bDirection;
        double dTrigger, dStopLoss, dTakeProfit;
    };
    void RebuildArmed();
    std::vector<ARMED> m_vecArmed;
    std::vector<std::pair<std::size_t, std::size_t>> m_vecArmedGroups; // one contract each
    std::size_t m_nArmedSize = SIZE_MAX;
    DWORD m_nArmedGen = 0;
    std::atomic<DWORD> m_nTriggerGen{0}; // every change of the trigger table

    ITradeMarket& m_market;
    ITradeHost& m_host;
    std::atomic<BYTE> m_abExchState[5] = {};
    DWORD m_adwExchStateTime[5] = {};
    std::mutex m_mtxExch; // state changes come from the GUI and the CTP thread
    std::atomic<WORD> m_wPacketSerial{0};
    DWORD m_nBatchNo = 1;
    // Where ForgetStaleCancelHolds stands in the order table's change log (under the order lock): a
    // hold goes stale only by a write to its order, so only the orders written since are looked at.
    CRecordArray<TRADEORDER>::LOGPLACE m_holdsPlace;
    std::atomic<DWORD> m_dwTradingDay{0};
    DWORD m_dwDayWritten = 0;
    std::string m_strSetAside;      // see TakeSetAsideNote (GUI thread)
    std::string m_strOwnersWritten; // the day's owners file as last written (its path, then its bytes)
    // What the day's load left out of each table (records of accounts past the cap, past what an
    // index can name, or out of range), as the file stored them, under the lock of the table: each
    // save writes them back behind the table's records, so that no record of the day's files is lost.
    std::string m_aHeld[TT_COUNT];
    std::vector<std::size_t> m_aHeldAt[TT_COUNT]; // the index of each in its file
    // Where each record of the trigger and arbitrage files stands in its table (-1 not there), by its
    // index in the file (under the order lock): orders and positions link to them by that index.
    std::vector<long> m_aPlace[2];
    std::atomic<DWORD> m_dwHeldDay{0}; // the trading day whose files they came from
    const std::string& HeldOf(TradeTable t) const;
    // The words those records store (sorted), and the owners lines the day's files were read with: a
    // file not written again since names its records by them, so every owners file written names them.
    std::vector<WORD> m_vecHeldWords;
    std::vector<ACCOUNTOWNER> m_vecDayOwners;
    std::mutex m_mtxHeld; // the words and owners above; taken after any table's lock
    // The owners lines to store beside tables saved under names: theirs, then the day's files' own.
    std::vector<ACCOUNTOWNER> OwnersToStore(const CTradeAccountTable::StoredNames& names);
    CTradeAccountTable::StoredNames StoredNamesNow();
    // Records the load held back that an account logged in now owns join the tables.
    void AdoptHeldRecords();
    std::atomic<DWORD> m_dwDayCleared{0};
    std::atomic<LONG> m_nChangeCounter{0};
    std::atomic<LONG> m_anChangeLatest[8] = {};
    std::mutex m_mtxChanged; // the CTP thread notes changes, the window thread takes them
    std::vector<WORD> m_arrChanged[2];
    bool m_bPosDirty = false;
};

// Local midnight of a time value; 0 for values below 22118401.
DWORD TradeDayStart(DWORD t);
