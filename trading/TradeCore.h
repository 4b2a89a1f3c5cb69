// The headless engine of the trading desk: the trade tables, their day files, order sending and
// cancelling, the local order monitor, and fills and positions. The trade bar window sits on it
// and forwards to it; the CTP session and the gateway link write rows into its tables.
//
// Threads: the GUI thread runs everything here; CTP callbacks change the tables on the CTP thread
// through the tables' lock handles (m_t.LockOrders() and the others). Every order, trigger and
// arbitrage record is visited and changed only under the order lock (recursive), addressed by index,
// so a concurrent append or removal never leaves a dangling record.
#pragma once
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

// Day-file tables, in the order they are written.
enum TradeTable : int { TT_ORDER = 0, TT_POSITION, TT_DEAL, TT_TRIGGER, TT_PARKED, TT_ARB, TT_EXEC, TT_COUNT };

class CStopSettingsModel;

class CTradeCore {
public:
    CTradeCore(ITradeMarket& market, ITradeHost& host);
    CTradeCore(const CTradeCore&) = delete;
    CTradeCore& operator=(const CTradeCore&) = delete;

    CTradeTables m_t;
    TRADESETTINGS m_set;

    // ---- accounts ----
    WORD FindAccountById(ACCOUNTREF& ref) { return m_t.FindAccountById(ref); }
    // 0 when the account's link is up; otherwise shows the link text and gives -1, -2 or -10.
    int CheckLink(WORD accountIndex);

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
    // A change of an exchange's state: source 0 the gateway or CTP, 1 the quote side. Filters night
    // states and repeats, tells the user, resumes held orders and cancels on 4 and 8, and starts a
    // new trading day's lists for the states before the session opens. False when ignored.
    bool ShowExchangeStatus(BYTE index, BYTE state, int source);
    // Clears the lists when the trading day differs from the day last cleared.
    void CheckTradingDay();
    static char ExchangeMarket(BYTE index);

    // Table change: increments the change counter and posts the code with it.
    void PostTableChange(WPARAM code);
    void MarkDirty(TradeTable t);

    // ---- day files ----
    DWORD GetTradingDay() const { return m_dwTradingDay; }
    void SetTradingDay(DWORD yyyymmdd) { m_dwTradingDay = yyyymmdd; }
    std::string DayFilePath(TradeTable t) const;
    static const char* DayFileSuffix(TradeTable t);
    // Writes every table when something of today is in memory; always writes the gateway serial.
    bool SaveDayFiles();
    // Clears the tables and loads the trading day's files. Damaged files load their sound records
    // and are named in the result (empty when every file was whole).
    std::vector<std::string> LoadDayFiles();
    // Rewrites one table's file when it is dirty (orders, triggers, arbitrage orders). A table whose
    // write failed stays dirty, so the next rewrite tries again.
    void RewriteDayFile(TradeTable t);
    // A login reported another trading day: saves the old day's files, takes the new day and loads
    // its files. False when the day did not change.
    bool SwitchTradingDay(DWORD yyyymmdd);
    // Empties orders, triggers, fills, arbitrage and parked orders; true when anything was cleared.
    bool ClearLists();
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
    bool SetOrderStatus(TRADEORDER& order, char status, const char* by);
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
    int ConfirmOrderDialog(const TRADEORDER& order, const TRADEACCOUNT* account, int kind, bool reverse);
    std::string FormatConfirmText(const TRADEORDER& order, const TRADEACCOUNT* account, bool reverse);
    // Registers the contracts of the tables for quote pushes: 5 triggers, 7 arbitrage, 1 positions,
    // 2 orders, 6 parked, -1 all.
    void WatchTableContracts(int table);
    // After each quote push: both monitors.
    void OnQuotePush();

    static std::string BuildOrderPacket(const TRADEORDER& order, WORD serial);
    static std::string BuildCancelPacket(const TRADEORDER& order, WORD serial, BYTE decimals);

    // ---- local order monitor ----
    void MonitorTriggers();
    void MonitorArbOrders();
    // Price of a monitor order that must fill at once: the opposite best price moved by the
    // over-price ticks and clamped into the limits on '0' and '3', else 0. false when the price
    // cannot be made (no variety record on '0' / '3' and no fallback allowed).
    bool MarketPrice(char exchange, bool sell, const TRADEQUOTE& q, const TRADEVARIETY* v, bool limitFallback,
                     double& price) const;

    // ---- fills and positions ----
    void OnOrderRecordUpdate(std::size_t orderIndex);
    void OnTradeRecord(std::size_t orderIndex);
    void SendReplacementOrder(std::size_t orderIndex);
    void OnTradeDataChanged(WORD value, WORD accountId, bool quiet);
    long FindOpenPosition(WORD accountId, const BYTE* key7, bool shortSide);
    bool GetPositionVolumes(WORD accountIndex, const BYTE* key7, LONG& nLong, LONG& nShort, LONG& nLongToday,
                            LONG& nShortToday, long positionIndex = -1);
    static bool UpdatePositionProfit(TRADEPOSITION& pos, const TRADEVARIETY& v);
    std::string FormatFillText(const TRADEORDER& order, const std::string& prefix, LONG filled,
                               const std::string& extra) const;
    // The stop settings of a filled opening order (orderIndex its place in the order table) or of a
    // position side (orderIndex -1; the record prepared from the position). runDialog shows the
    // settings and gives false when they were cancelled. Result: the stop record's index, -1
    // cancelled or nothing to do, -100 the account is gone, -200 the stops were removed.
    int EditStops(long orderIndex, const TRADEORDER& record, bool position,
                  const std::function<bool(CStopSettingsModel&)>& runDialog);
    // The description of a position side in the stop settings.
    static std::string PositionStopText(const TRADEACCOUNT& account, const TRADEORDER& record);

    ITradeMarket& Market() { return m_market; }
    ITradeHost& Host() { return m_host; }

private:
    bool SendOrderLocked(std::size_t index);
    void LogRefusedMove(const TRADEORDER& order, char status, const char* by);
    ITradeSession* SessionOf(WORD accountIndex);
    void TriggerLog(const char* tag, std::size_t index, const TRIGGERORDER& t, double last, int reason);
    bool FireTrigger(std::size_t index, int reason, const TRADEQUOTE& q, const TRADEVARIETY* v);
    void FireArb(std::size_t index, bool opening, const TRADEQUOTE* q, const TRADEVARIETY** v);
    void ApplyGatewayFills(WORD accountIndex, const BYTE* key7, long positionIndex);
    std::string FormatPrice(double price, BYTE decimals) const;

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
    std::atomic<DWORD> m_dwTradingDay{0};
    DWORD m_dwDayWritten = 0;
    std::atomic<DWORD> m_dwDayCleared{0};
    std::atomic<LONG> m_nChangeCounter{0};
    std::atomic<LONG> m_anChangeLatest[8] = {};
    bool m_bPosDirty = false;
};

// Local midnight of a time value; 0 for values below 22118401.
DWORD TradeDayStart(DWORD t);
