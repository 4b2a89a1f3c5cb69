// The simulated market-data station: logins checked against its own user list, init answers,
// pushes at a set rate for the subscribed keys, server text, the speed-test echo on port + 1,
// and switches that drop, stall or garble the link. Runs on the thread that owns it (its event loop).
#pragma once
#include "sim/station/LiveMarket.h"
#include "sim/station/News.h"
#include "sim/station/SimKLine.h"
#include "sim/station/SimMarket.h"

#include <QObject>

#include <functional>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class QTimer;

namespace sim {

// a K-line request as the station read it
struct KLineAsk {
    WORD wAskType = 0;
    WORD wSerial = 0;
    int nCount = 0; // bars asked for
    WORD wCustomN = 0;
    int nAnswered = 0; // bars sent back
    WORD wPage = 0;    // page id of the request: the asking pane's code
};

struct StationConfig {
    quint16 nPort = 0;  // 0: an ephemeral loopback port
    std::string strDir; // where "Station.ini" ([Users] name=password, [Operators] name=1) lives
    MarketConfig market;
    int nPushMs = 1000; // the push timer's tick; 0: pushes only on PushOnce()
    int nNewsMs = 5000; // a news title pushed this often; 0: only on PushNews()
    DWORD dwServerVersion = 415;
    DWORD dwMinVersion = 415;
    // the installer a newer version offers: its SHA-256 follows the login answer's text
    std::string strUpgradeFile;
    LONG nLimit = 0, nLoad = 10; // speed-test reply figures
    // the shared-memory name the listed futures' live prices go under for a CTP front in another
    // process; empty: they stay in this one
    std::string strLiveShm;
};

class CSimStation : public QObject {
public:
    explicit CSimStation(const StationConfig& cfg = {});
    ~CSimStation() override;

    bool Start();
    quint16 Port() const { return m_nPort; }
    CSimMarket& Market() { return m_market; }
    // the listed futures' prices as the market moves them, for a CTP front to trade at (nullptr when
    // the shared table could not be made)
    std::shared_ptr<const CLiveMarket> LiveMarket() const { return m_pLive; }
    CSimKLine& KLine() { return m_kline; }
    // K-line bars of a security as the station answers them: stocks by table index, futures by
    // contract index (code: the request's period code; n: its custom count)
    std::vector<SimBar> KLineSeries(bool futures, int index, int code, int n);

    void AddUser(const std::string& id, const std::string& password, bool isOperator = false);

    // switches
    void DropAll();                                             // closes every session
    void SetStall(bool on) { m_bStall = on; }                   // reads and discards, answers nothing
    std::size_t SwallowedBytes() const { return m_nSwallowed; } // what a stall has read and discarded
    void SetAnswerInit(bool on) { m_bAnswerInit = on; }         // off: init requests get no answer
    void SendPacket(const std::string& packet);                 // framed, to every logged-in session
    void SendBytes(const std::string& bytes);                   // unframed (lying lengths, cut frames)
    void SendServerText(const std::string& utf8);
    // the after-hours transfer: the pause between the stream's slices, and a stream a test puts in
    // place of the one the station builds from the request
    void SetTransferPause(int ms) { m_nTransferPauseMs = ms; }
    void SetTransferStream(std::function<std::vector<std::string>(const std::string& request)> fn)
    {
        m_fnTransfer = std::move(fn);
    }
    // every subscribed security moves one deal and is pushed
    void PushOnce();
    // a contract's record before the first deal of a new trading day (no open, high or low, no volume,
    // dated now), pushed to the sessions that subscribed it
    void PushPreOpen(int contract);
    CSimNews& News() { return m_news; }
    void PushNews(int n = 1); // the next n titles of the corpus to every session
    // the timer's push: the securities whose next deal falls due now, as a market trades
    void PushDue();
    // a market's new trading day, before the pushes of the second it starts in: the new day's stock
    // tables (their session tables dated by it) to every session, then the records of the securities
    // that turned, to the sessions that follow them, before their first deal (each push does it first;
    // alone, the new day starts before any deal of it)
    void TurnDay();

    // what the station saw
    int SessionCount() const;
    int LoginCount() const { return m_nLogins; }
    int ConnectionCount() const { return m_nConnections; } // every connection accepted, logged in or not
    int AliveCount() const { return m_nAlive; }
    int UdpCount() const { return m_nUdp; }
    const std::vector<WORD>& Received() const { return m_aReceived; }
    // the bytes of the last packet of a type (empty when none came)
    std::string LastPacket(WORD type) const
    {
        auto it = m_aLastPacket.find(type);
        return it == m_aLastPacket.end() ? std::string() : it->second;
    }
    const std::vector<KLineAsk>& KLineAsks() const { return m_aKLineAsks; }
    std::vector<int> SubscribedStocks() const;
    std::vector<int> SubscribedContracts() const;
    int SubscriptionCount() const { return m_nSubscriptions; }
    std::vector<std::string> Notices() const { return m_aNotices; }
    // pane codes released by the client, in order (333 stands for a whole screen replaced)
    const std::vector<WORD>& ReleasedPanes() const { return m_aReleasedPanes; }
    int BigOrderLevel() const { return m_nBigOrderLevel; }

private:
    struct Session;
    void OnNewConnection();
    void OnRead(Session* s);
    // a packet of a session: the login first, then the request table (sim/station/StationRequests.cpp)
    void OnPacket(Session* s, const std::string& p);
    void OnLogin(Session* s, const std::string& p);
    // the request handlers of OnPacket, one a request kind
    void OnAliveRequest(Session* s, const std::string& p);
    void OnStockInitRequest(Session* s, const std::string& p);
    void OnFuturesInitRequest(Session* s, const std::string& p);
    void OnSubscriptionRequest(Session* s, const std::string& p);
    void OnPanesReleased(Session* s, const std::string& p);
    void OnBigOrderLevel(Session* s, const std::string& p);
    void OnNoticeRequest(Session* s, const std::string& p);
    void OnInsertionRequest(Session* s, const std::string& p);
    void OnStockAnalysisRequest(Session* s, const std::string& p);
    void OnContractAnalysisRequest(Session* s, const std::string& p);
    void OnTransferRequest(Session* s, const std::string& p);
    void OnDealRequest(Session* s, const std::string& p);
    void OnTickOrPastDayRequest(Session* s, const std::string& p);
    void OnPlainKLineRequest(Session* s, const std::string& p);
    void OnTrendMarkRequest(Session* s, const std::string& p);
    void OnNewsRequest(Session* s, const std::string& p);
    void OnOtherPageRequest(Session* s, const std::string& p);
    void Send(Session* s, const std::string& packet);
    void OnUdp();
    // legType: an arbitrage leg's request answered as this K-line request, under the leg's type
    void OnKLineRequest(Session* s, const std::string& p, WORD legType = 0);
    // an arbitrage leg (0x49x8 / 0xC9x8): the plain K-line's bars (sim/station/ArbAnswers.cpp)
    void OnArbLegRequest(Session* s, const std::string& p);
    void OnInfoMarkRequest(Session* s, const std::string& p);
    // the stock analysis answers 0x0401-0x0403: 11 ticks and the day's minutes from the tape
    void OnMinuteRequest(Session* s, const std::string& p);
    // 0x8913: a contract's minutes of the trading day and its newest ticks
    void OnMinuteTickRequest(Session* s, const std::string& p);
    // the index pages: minutes with the exchange's figures (0x0600-0x0603, 0x0700), two indices (0x0D00)
    void OnIndexRequest(Session* s, const std::string& p);
    // the members of the indices among the securities that trade: they trade too
    void AddIndexMembers(std::set<int>& stocks) const;
    // the security a page asks minutes or bars of joins the session's pushes
    void SubscribeAsked(Session* s, const std::string& p);
    // the asked share's whole record, at once, when this session has never had it
    void SendAskedRecord(Session* s, const std::string& p);
    // the tail of a contract's 0x8913 answer after the day's volume: amount, tick count, ticks
    void AppendTickTail(std::string& a, LONG index);
    // stock information (0x0B10): the whole seeded set when the client holds none, else the newer items
    void OnStockInfoRequest(Session* s, const std::string& p);
    // the report list: quote requests (subscribe and push), the insertion echo, sorted lists
    void OnReportQuoteRequest(Session* s, const std::string& p);
    void OnSortedListRequest(Session* s, const std::string& p);
    void LoadUsers();
    // answers 0xDFFF (DownloadAnswers.cpp); while its stream goes out in slices every other packet for
    // that socket waits behind it, so that no frame lands inside one of the stream's frames
    void SendTransfer(QTcpSocket* sock, const std::string& request);
    bool HoldDuringTransfer(QTcpSocket* sock, const std::string& frame);
    void WriteNextSlice(QTcpSocket* sock);

    StationConfig m_cfg;
    CSimMarket m_market;
    std::shared_ptr<CLiveMarket> m_pLive;
    CSimKLine m_kline;
    CSimNews m_news{m_cfg.market.nSeed};
    std::vector<KLineAsk> m_aKLineAsks;
    QTcpServer* m_pServer = nullptr;
    QUdpSocket* m_pUdp = nullptr;
    QTimer* m_pPushTimer = nullptr;
    quint16 m_nPort = 0;
    std::map<QTcpSocket*, std::unique_ptr<Session>> m_sessions;
    struct User {
        std::string strPassword;
        bool bOperator = false;
    };
    std::map<std::string, User> m_users;
    bool m_bStall = false;
    std::size_t m_nSwallowed = 0;
    bool m_bAnswerInit = true;
    int m_nLogins = 0, m_nConnections = 0, m_nAlive = 0, m_nUdp = 0, m_nSubscriptions = 0;
    std::vector<WORD> m_aReceived;
    std::map<WORD, std::string> m_aLastPacket;
    std::vector<std::string> m_aNotices;
    std::vector<WORD> m_aReleasedPanes;
    int m_nBigOrderLevel = -1;
    int m_nTransferPauseMs = 40;
    std::function<std::vector<std::string>(const std::string&)> m_fnTransfer;
    struct TransferFeed {
        std::string bytes; // the stream, then what was held behind it
        std::size_t pos = 0;
    };
    std::map<QTcpSocket*, TransferFeed> m_transfers;
};

} // namespace sim
