// A simulated futures front for the trader API stand-in: accounts with passwords and optional
// authentication codes, settlement statements and their confirmation, funds, positions, orders
// and fills with a simple matching rule against the station's live prices (or prices it is given),
// margin rates, notices, bank
// accounts and transfers, password changes, option requests; a per-account private stream that
// it replays when a link resumes, and a drop of every link on request. Listens on loopback.
#pragma once
#include "ctpapi/CtpWire.h"
#include "sim/station/LiveMarket.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CCtpFront {
public:
    struct Account {
        std::string broker, user, password, fundsPassword, authCode, name = "模拟客户";
        std::vector<std::string> settlement; // statement text; empty = none
        std::string confirmedDay;            // trading day last confirmed
        int loginError = 0;                  // scripted login refusal (131, 140, 141, ...)
        std::string loginErrorMsg;
        double preBalance = 1000000, available = 1000000, currMargin = 0, frozenMargin = 0, closeProfit = 0;
        double deposit = 0, withdraw = 0; // the day's bank transfers in and out
        std::vector<CThostFtdcInvestorPositionField> positions;
        std::vector<CThostFtdcTransferSerialField> transfers; // the day's bank transfers
        std::map<std::string, std::string> settlementByDay;   // earlier days' statements (yyyymmdd)
        int passwordState = 0; // 1 weak password expired, 2 first login, 4 expired: a new one is due
        double usdPreDeposit = 0, usdAvailable = 0; // US-dollar funds (none when both are 0)
    };
    struct Instrument {
        std::string exchange;
        int multiple = 10;
        double marginRate = 0.1;
        double market = 0; // 0 = no price: orders rest (the live market's price, when it lists the instrument)
    };

    CCtpFront();
    ~CCtpFront();
    CCtpFront(const CCtpFront&) = delete;
    CCtpFront& operator=(const CCtpFront&) = delete;

    // Listens on 127.0.0.1 (port 0 = ephemeral); the port, or -1.
    int Start(int port = 0);
    void Stop();
    int Port() const { return m_nPort; }
    std::string Address() const { return "tcp://127.0.0.1:" + std::to_string(m_nPort); }

    // ---- set-up (before or while clients are linked) ----
    void AddAccount(const Account& a);
    void AddInstrument(const std::string& id, const Instrument& ins);
    void SetTradingDay(const std::string& yyyymmdd);
    void SetFlowControl(int queriesPerSecond, int maxOutstanding);
    // On a resume, replay the whole private stream of the day instead of what followed the
    // client's last message (as a front that lost the client's resume point does).
    void SetReplayAll(bool b);
    void SetNotice(const std::string& text);
    void SetLoginError(const std::string& user, int errorId, const std::string& msg);
    // Order inserts that arrive are dropped unanswered, as when the link goes down under them after
    // the client's library took them: the front never books them.
    void SetLoseOrders(bool b);
    // While on, position queries are read (and counted) but not answered, as a slow front's; turned
    // off, the held ones are answered as the books then stand.
    void SetHoldPositions(bool b);

    // ---- market and operator actions ----
    // Trades at a market's live prices: an order that reaches the best price on the other side fills
    // there at once, a resting one fills at its own price when the market comes to it. Instruments the
    // market does not list keep the price they were added with.
    void FollowMarket(std::shared_ptr<const sim::CLiveMarket> market);
    // Trades at the prices of the station's shared table under a name (a station started beside the
    // front), once there is one, and follows a station started again there to its new table.
    void FollowNamedMarket(const std::string& shmName);
    // Sets the price of an instrument the live market does not list (bid, ask and last at once).
    void SetMarketPrice(const std::string& instrument, double price);
    // Fills part of a resting order of the user (by OrderRef number); false when none works.
    bool Fill(const std::string& user, int orderRef, int volume, double price);
    void SendInstrumentStatus(const std::string& exchange, char status, const std::string& enterTime);
    // Closes every client link (orders stay as they are).
    void DropLinks();
    // The front restarts on the day's books: every link closes, sessions count again from the one
    // given (1 as a fresh front) and a login's MaxOrderRef counts only orders entered from now on,
    // while the day's orders and fills stay listed.
    void RestartSessions(int firstSession = 1);

    // ---- inspection ----
    std::string Password(const std::string& user);
    std::string ConfirmedDay(const std::string& user);
    int LinkCount();
    int LoginCount(const std::string& user);
    // The type of every request read so far, in the order the front read them.
    std::vector<uint16_t> Requests();
    // The user's orders and fills as the front holds them.
    std::vector<CThostFtdcOrderField> Orders(const std::string& user);
    std::vector<CThostFtdcTradeField> Trades(const std::string& user);
    std::vector<CThostFtdcInvestorPositionField> Positions(const std::string& user);
    // The instruments the user asked quotes for, in order.
    std::vector<std::string> ForQuotes(const std::string& user);
    // Links on which the user is logged in now.
    int Sessions(const std::string& user);
    double Available(const std::string& user);
    std::string FundsPassword(const std::string& user);

private:
    struct Conn {
        int fd = -1;
        std::mutex mtxSend;
        std::string user;
        bool authed = false;
        bool loggedIn = false;
        bool mustChangePassword = false; // the login was refused until the password changes
        int frontId = 1;
        int sessionId = 0;
        ctpwire::RESUME resume{};
        std::atomic<std::int64_t> heardMs{0}; // steady clock: the client's last frame
    };
    struct Order {
        std::string user;
        CThostFtdcOrderField f{};
    };
    void AcceptLoop();
    void ConnLoop(std::shared_ptr<Conn> c);
    void Handle(Conn& c, const ctpwire::Frame& f);
    // the request handlers of Handle, one a request type
    void OnReqAuthenticate(Conn& c, const ctpwire::Frame& f);
    void OnReqUserLogin(Conn& c, const ctpwire::Frame& f);
    void OnReqUserPasswordUpdate(Conn& c, const ctpwire::Frame& f);
    void OnReqTradingAccountPasswordUpdate(Conn& c, const ctpwire::Frame& f);
    void OnReqSettlementInfoConfirm(Conn& c, const ctpwire::Frame& f);
    void OnReqQrySettlementInfo(Conn& c, const ctpwire::Frame& f);
    void OnReqQryInvestor(Conn& c, const ctpwire::Frame& f);
    void OnReqQryTradingCode(Conn& c, const ctpwire::Frame& f);
    void OnReqQryTradingAccount(Conn& c, const ctpwire::Frame& f);
    void OnReqQryInvestorPosition(Conn& c, const ctpwire::Frame& f);
    void OnReqQryOrder(Conn& c, const ctpwire::Frame& f);
    void OnReqQryTrade(Conn& c, const ctpwire::Frame& f);
    void OnReqQryInstrumentMarginRate(Conn& c, const ctpwire::Frame& f);
    void OnReqQryNotice(Conn& c, const ctpwire::Frame& f);
    void OnReqQryTradingNotice(Conn& c, const ctpwire::Frame& f);
    void OnReqQryContractBank(Conn& c, const ctpwire::Frame& f);
    void OnReqQryAccountregister(Conn& c, const ctpwire::Frame& f);
    void OnReqQryTransferSerial(Conn& c, const ctpwire::Frame& f);
    void OnReqQryOptionSelfClose(Conn& c, const ctpwire::Frame& f);
    void OnReqQueryCFMMCTradingAccountToken(Conn& c, const ctpwire::Frame& f);
    void OnReqQueryBankAccountMoneyByFuture(Conn& c, const ctpwire::Frame& f);
    void OnReqBankFutureTransfer(Conn& c, const ctpwire::Frame& f);
    void OnReqOrderInsert(Conn& c, const ctpwire::Frame& f);
    void OnReqOrderAction(Conn& c, const ctpwire::Frame& f);
    void OnReqExecOrderInsert(Conn& c, const ctpwire::Frame& f);
    void OnReqExecOrderAction(Conn& c, const ctpwire::Frame& f);
    void OnReqForQuoteInsert(Conn& c, const ctpwire::Frame& f);
    void OnReqOptionSelfCloseInsert(Conn& c, const ctpwire::Frame& f);
    void OnReqOptionSelfCloseAction(Conn& c, const ctpwire::Frame& f);
    void Reply(Conn& c, uint16_t type, int reqId, bool last, const CThostFtdcRspInfoField* info, const void* row,
               std::size_t size);
    template <class T>
    void Rows(Conn& c, uint16_t type, int reqId, const std::vector<T>& rows)
    {
        if (rows.empty())
            Reply(c, type, reqId, true, nullptr, nullptr, 0);
        for (std::size_t i = 0; i < rows.size(); ++i)
            Reply(c, type, reqId, i + 1 == rows.size(), nullptr, &rows[i], sizeof(T));
    }
    void Error(Conn& c, uint16_t type, int reqId, int id, const char* msg, const void* row, std::size_t size);
    void Publish(const std::string& user, uint16_t type, const void* row, std::size_t size);
    void FillLocked(Order& o, int volume, double price);
    // the instrument's best prices now: the live market's, else its own price
    sim::LIVEQUOTE QuoteLocked(const std::string& instrument);
    // fills the working orders the prices reach: the one just entered at the price it met, the
    // resting ones at their own
    void MatchLocked(const std::string& instrument, const Order* entered = nullptr);
    // resting orders meet the live market as it moves; the links' heartbeats go out, and a client
    // silent past the heartbeat's time-out is dropped
    void WatchLoop();
    void BeatLocked();
    std::int64_t m_nBeatMs = 0;
    // the named table followed: looked for again now and then (watch thread)
    void LookForNamedMarket();
    std::string m_strMarketName; // under m_mtx
    std::atomic<std::int64_t> m_nLookedMs{0};
    Account* FindAccount(const std::string& user);
    void StampTimes(char* date, char* time);

    std::recursive_mutex m_mtx;
    int m_fdListen = -1;
    int m_nPort = -1;
    std::atomic<bool> m_bStop{false};
    std::thread m_thAccept;
    std::thread m_thWatch;
    std::shared_ptr<const sim::CLiveMarket> m_pLive;
    std::uint64_t m_nMovesSeen = 0;
    std::vector<std::shared_ptr<Conn>> m_arrConn;
    std::vector<std::thread> m_arrThreads;
    std::map<std::string, Account> m_mapAccount;
    std::map<std::string, Instrument> m_mapInstrument;
    std::map<std::string, std::vector<std::string>> m_mapStream; // user -> private frames (seq = index + 1)
    std::map<std::string, int> m_mapLogins;
    std::vector<Order> m_arrOrder;
    std::vector<CThostFtdcTradeField> m_arrTrade;
    std::string m_strDay = "20240105";
    std::string m_strNotice;
    ctpwire::FRONTHELLO m_hello{0, 0}; // no limits unless a test sets them
    bool m_bReplayAll = false;
    bool m_bLoseOrders = false;
    bool m_bHoldPositions = false;
    std::vector<std::pair<std::weak_ptr<Conn>, ctpwire::Frame>> m_arrHeld; // position queries held unanswered
    std::vector<uint16_t> m_arrRequests;
    int m_nSession = 0;
    std::size_t m_nRefsFrom = 0; // the first order a login's MaxOrderRef counts (since a restart)
    int m_nSysId = 0;
    std::vector<CThostFtdcExecOrderField> m_arrExec;                // exercise declarations, for their cancels
    std::vector<CThostFtdcOptionSelfCloseField> m_arrSelfClose;     // self-close requests, for the query and cancels
    std::vector<std::pair<std::string, std::string>> m_arrForQuote; // (user, instrument)
    // a login refused until the password changes: the error for the account's password state
    bool RefuseForPasswordState(Conn& c, const Account& a, int reqId, const void* row, std::size_t size);
    // the statement rows of a day ("" or the trading day: the current one)
    std::vector<CThostFtdcSettlementInfoField> SettlementRows(const Account& a, const std::string& day);
    int m_nLocalId = 0;
    int m_nSeq = 0;
    int m_nTradeId = 0;
};
