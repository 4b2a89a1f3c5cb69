// The engine's booking of what the peers answer. The CTP session's rows and the gateway's replies
// change the trade tables only through these commands: the peer reads its row into the engine's
// records, the command finds the record the row belongs to under the tables' handles and books it,
// and the peer gets back what happened, to tell the user in its own words.
//
// Threads: the CTP thread and the GUI thread (gateway replies) call in; each command takes the locks
// it needs in the tables' order and never keeps an index past them.
#pragma once
#include "trading/TradeHost.h"
#include "trading/TradeTables.h"

#include <functional>
#include <string>
#include <vector>

// What the booking needs of the engine it books for: the order status's one transition table, the
// day files' dirty marks, the follow-ups of a changed order record and of a new fill, the fill
// line's words, a position's profit at its last price, the market and the host's clock. The
// engine (CTradeCore) is the one implementation; the book never sees the rest of it.
class ITradeBookEngine {
public:
    virtual bool SetOrderStatus(TRADEORDER& order, char status, const char* by) = 0;
    virtual void MarkDirty(TradeTable t) = 0;
    virtual void OnOrderRecordUpdate(std::size_t orderIndex) = 0;
    virtual void OnTradeRecord(std::size_t orderIndex) = 0;
    virtual std::string FormatFillText(const TRADEORDER& order, const std::string& prefix, LONG filled,
                                       const std::string& extra) const = 0;
    virtual bool PositionProfit(TRADEPOSITION& pos, const TRADEVARIETY& v) const = 0;
    virtual ITradeMarket& Market() = 0;
    virtual ITradeHost& Host() = 0;

protected:
    ~ITradeBookEngine() = default;
};

// One side of a position row of a CTP position answer, its figures as the front gives them.
struct POSITIONSIDE {
    bool bLong = true;
    LONG nPosition = 0, nToday = 0, nYesterday = 0;
    LONG nFrozen = 0; // the lots the other side's closing orders hold of this side
    double dProfit = 0, dOpenCost = 0, dPositionCost = 0, dMargin = 0;
    LONG nExecFrozen = 0, nAbandonFrozen = 0;
};

class CTradeBook {
public:
    CTradeBook(ITradeBookEngine& core, CTradeTables& tables) : m_core(core), m_t(tables) {}
    CTradeBook(const CTradeBook&) = delete;
    CTradeBook& operator=(const CTradeBook&) = delete;

    // ---- accounts ----
    // The account an account command changes: the row at an index, or the account of a broker
    // index and investor id (the last such row with fromLast, as a login's answer takes it).
    struct ACCOUNTAT {
        long nIndex = -1;
        BYTE bBroker = 0;
        const char* szInvestor = nullptr; // compared over the id's 12 characters
        bool bFromLast = false;
        static ACCOUNTAT Row(std::size_t index);
        static ACCOUNTAT Investor(BYTE broker, const char* investor, bool fromLast = false);
    };
    // What an account command did: the account's row (-1: none such, nothing changed), its record
    // before and after, and whether the command's change took (each command says what that means).
    struct ACCOUNTDONE {
        long nIndex = -1;
        bool bChanged = false;
        TRADEACCOUNT before{}, after{};
        bool Found() const { return nIndex >= 0; }
    };
    // The marks of an account's login and link.
    enum class AccountMark {
        LoggedIn,          // the login bit, active
        LoginRefused,      // the refusal bit
        LoginFailed,       // failed, the refusal bit, stamped now
        LoginError,        // failed (the front's error answer to the login), stamped now
        SettlementRefused, // failed
        LinkLost,          // the link dropped: refused, not logged in
        LinkBack,          // the link dropped but its session is logged in again
        LinkClosed,        // as LinkLost when it was logged in (bChanged: it was)
    };
    ACCOUNTDONE MarkAccount(const ACCOUNTAT& at, AccountMark mark, DWORD now = 0);
    // A CTP login's answer: the account's trading day, active, logged in at a reconnection. An
    // account whose login failed meanwhile stays as it is (bChanged false).
    ACCOUNTDONE RecordCtpLogin(const ACCOUNTAT& at, DWORD tradingDay, bool reconnect);
    // A gateway login's answer: refused, the refusal bit; else the name (8 bytes), the trading day,
    // the login bit and the keep-alive time (bChanged: a keep-alive is due, the last one being
    // older than 600 seconds; the time is then now).
    ACCOUNTDONE RecordGatewayLogin(std::size_t index, bool ok, const char* name8, DWORD tradingDay, DWORD now);
    // The trading day an account's stored state names.
    ACCOUNTDONE SetTradingDay(std::size_t index, DWORD tradingDay);
    // The funds of a gateway answer: the block of figures from the pre-balance on, the time it
    // came and the risk by the chosen formula.
    ACCOUNTDONE SetGatewayFunds(std::size_t index, const void* figures, std::size_t size, DWORD now,
                                bool equityOverMargin);
    // The funds of a CTP answer, or its US-dollar figures (bUsd; adUsd only).
    struct CTPFUNDS {
        bool bUsd = false;
        double adUsd[11] = {};
        double dPreBalance = 0, dAvailable = 0, dCloseProfit = 0, dPositionProfit = 0, dMargin1 = 0, dMargin2 = 0;
        double dFrozen1 = 0, dDepositWithdraw = 0, dCommission = 0, dDifference = 0, dCurrencyIn = 0, dEquity = 0;
    };
    ACCOUNTDONE SetCtpFunds(const ACCOUNTAT& at, const CTPFUNDS& funds, bool equityOverMargin);
    // The account's name (its field's width), its trading code on an exchange, its password.
    ACCOUNTDONE SetAccountName(const ACCOUNTAT& at, const char* name);
    ACCOUNTDONE SetExchangeCode(const ACCOUNTAT& at, BYTE exchange, BYTE code);
    ACCOUNTDONE SetPassword(std::size_t index, const char* password);
    // What a group file gives its first account: name (UTF-8), markets, the weight's bits, group
    // and station.
    ACCOUNTDONE SetGroupLeader(std::size_t index, const std::string& name, const BYTE (&markets)[8], DWORD weightBits,
                               SHORT group, SHORT station);
    // The account's group (before.nGroup: the one it had); its weight (bChanged: it differed).
    ACCOUNTDONE SetGroup(std::size_t index, SHORT group);
    ACCOUNTDONE SetWeight(std::size_t index, float weight);
    // The position refresh the order and fill returns ask for: bits into its flags with the time;
    // bits 0 clears the flags.
    ACCOUNTDONE NotePositionRefresh(std::size_t index, BYTE bits, DWORD now);
    // The highest fill number the account's fills reached.
    ACCOUNTDONE NoteFillNumber(std::size_t index, DWORD fillNo);
    // A margin-query slot of the account: its contract (-1 keeps it) and its state.
    ACCOUNTDONE SetMarginSlot(std::size_t index, int slot, long contract, DWORD state);
    // The lots of a batch the order question lists: each account takes the lots of its entry (by
    // its broker and investor when given, else by its row), 0 without one.
    struct BATCHLOTS {
        BYTE bBroker = 0;
        std::string strInvestor; // empty: by row
        long nRow = -1;
        LONG nLots = 0;
    };
    void SetBatchVolumes(const std::vector<BATCHLOTS>& lots);

    // ---- CTP rows ----
    // An order row: the account's order of the row's reference, front and session takes the row's
    // status (through the status table), numbers, times and volumes, or the row is appended as an
    // order of its own. A return (isReturn) older than the order's status by rank changes nothing.
    struct ORDERROW {
        bool bStale = false; // nothing changed: older than the record, or a move back in its life
        bool bStatusChanged = false, bTradedChanged = false;
        std::string strText; // the fill line to show with the front's status text, or empty
    };
    ORDERROW BookCtpOrder(const TRADEORDER& row, bool isReturn, int (*rank)(char), const std::string& statusText);
    // A fill row (its sequence number in nSeqNo): kept once per fill number and order, its order
    // given the fill price; a finished order is handled as filled. ref is the order's reference.
    struct FILLROW {
        bool bRepeated = false; // a return the table already holds
        bool bLinked = false;   // its order is in the table
        bool bLeftToFill = false;
        LONG nFrontId = 0, nSessionId = 0; // the order's
    };
    FILLROW BookCtpFill(const TRADEDEAL& row, bool isReturn, DWORD ref);
    // The local bookkeeping of funds, frozen volumes and positions between queries for the order of
    // the account (by key, reference, front and session): filled 0 a status change, else a fill of
    // that many lots at the order's latest fill price. rates gives the order's contract multiplier
    // and margin rate (false: none, so the front's funds must tell). A fill that moves the margin
    // moves the account's 风险度 with it, by the formula the setting chose (AccountRisk).
    struct ORDERCHANGE {
        bool bAnnounce = false;   // funds and positions moved: tell the windows
        bool bQueryFunds = false; // the front's funds are needed
    };
    ORDERCHANGE BookCtpOrderChange(WORD accountId, LONG ref, int frontId, int sessionId, LONG filled,
                                   bool equityOverMargin,
                                   const std::function<bool(std::size_t accountIndex, const TRADEORDER& order,
                                                            double& multiplier, double& rate)>& rates);
    // An answer's first position row: the account's rows go, and are the answer's only once it ended.
    void ClearAccountPositions(WORD accountId);
    // The account's positions answer (CTP rows or gateway pages) has come in whole: its rows are
    // the peer's word on what the account holds (CTradeCore::OnTradeDataChanged ties stops to them).
    void EndPositionsAnswer(WORD accountId);
    // One side of a position row added into the account's row of the contract and hedge of shape
    // (a new row when there is none or merge is off); the row's contract is contract. False when the
    // lots would grow past the peer's bound (nothing changes then).
    bool BookCtpPositionSide(const TRADEPOSITION& shape, std::size_t accountIndex, int contract, const TRADEVARIETY& v,
                             const POSITIONSIDE& side, bool merge);
    // An exercise declaration's return: the record of its account, reference, front and session
    // takes its result, numbers and times, or it is appended. True when it is new or its result changed.
    bool BookExecOrder(const EXECORDER& row);

    // ---- gateway replies ----
    // The gateway took (ok) or refused an order it was sent under serial; copy gets the record as booked.
    enum class Confirm { NotFound, Refused, Taken };
    Confirm BookOrderConfirm(WORD accountId, WORD serial, bool ok, DWORD orderNo, char status, DWORD time, BYTE flags,
                             TRADEORDER& copy);
    // The answer to a cancel sent under serial (orderNoLow: the low 16 bits of the order's number).
    enum class Cancel { NotFound, Refused, Confirmed, Other };
    Cancel BookCancelConfirm(WORD accountId, WORD serial, bool ok, WORD orderNoLow, TRADEORDER& copy);
    // An order return, cancel return or order page: rec is the gateway's record laid into an order
    // (the contract's key and index resolved, known false when it is unknown). An order the
    // gateway names that is not in the table is taken up by adopt (the index of an order sent while
    // the link was down, or -1), kept for later by defer while an order of the account waits for its
    // confirmation, or else appended.
    enum class ReturnKind { Order, Cancel, Page };
    struct ORDERRETURN {
        bool bDeferred = false;
        bool bMismatch = false;     // the record with the gateway's number is another order
        bool bAddedUnknown = false; // appended, its contract unknown
    };
    ORDERRETURN BookOrderReturn(WORD accountIndex, WORD accountId, const TRADEORDER& rec, bool known, ReturnKind kind,
                                const std::function<long(const CRecordArray<TRADEORDER>&)>& adopt,
                                const std::function<bool()>& defer);
    // A fill return or fill page applied to its order (the account's order of the fill's number and
    // exchange): rec the gateway's fill record, status the status it gives.
    struct FILLORDER {
        bool bDeferred = false, bFound = false, bApplied = false;
        LONG nOrderLeft = -1;
        TRADEORDER order{}; // as booked
    };
    FILLORDER BookFillOnOrder(WORD accountId, const TRADEDEAL& rec, char status, bool isReturn,
                              const std::function<bool()>& defer);
    // The fill record replaces the one of its account, number and exchange, or is appended.
    void BookFillRecord(const TRADEDEAL& rec);
    // A position page: the first (first) clears the account's rows and stamps the fill number they
    // hold; row, when given, goes in after the rows of accounts before its own. The answer ends
    // with EndPositionsAnswer.
    void BookPositionPage(WORD accountIndex, WORD accountId, bool first, const TRADEPOSITION* row);

    // ---- both ----
    // The first order pick chooses is handled as filled (its link, stops and reverse).
    void FinishFilledOrder(const std::function<bool(const TRADEORDER&)>& pick);

private:
    // The row of the account at, -1 when there is none; taken under the lock held.
    static long FindAccount(const CTradeAccountTable& table, const ACCOUNTAT& at);
    // the account at changed by change(record) (true when it changed something), under one hold of the lock
    template <class Fn>
    ACCOUNTDONE ChangeAccount(const ACCOUNTAT& at, Fn&& change);

    ITradeBookEngine& m_core;
    CTradeTables& m_t;
};
