// Test peer: the trading gateway's side of the link, as the client expects it. Accounts, orders
// and fills of its own; a simple matching rule against a fixed price per contract. It can send
// heartbeats, malformed frames, and drop every link. Runs on the thread's Qt event loop.
#pragma once
#include "trading/GatewayFrame.h"
#include "trading/GatewayPackets.h"

#include <QHostAddress>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTcpServer;
class QTimer;

class CGatewaySim {
public:
    // kek: the key-encryption key of the envelope (the client's setting must match)
    explicit CGatewaySim(const std::string& kek = "Wd4%Hs7m");
    ~CGatewaySim();
    CGatewaySim(const CGatewaySim&) = delete;
    CGatewaySim& operator=(const CGatewaySim&) = delete;

    bool Listen(uint16_t port = 0, const QHostAddress& addr = QHostAddress::LocalHost);
    uint16_t Port() const;

    struct Position {
        std::string code;
        BYTE market = '0';
        bool shortSide = false;
        DWORD volume = 0, today = 0;
        double openPrice = 0, last = 0; // the average opening price; the last fill's, when no price is set
    };
    void AddAccount(const std::string& investorId, const std::string& password, const std::string& name,
                    DWORD tradingDay, double available, std::vector<Position> positions = {});
    // Orders at or through this price fill at once; others wait in the book. It is also the last price
    // the position pages report.
    void SetPrice(const std::string& code, double price);
    // The units of one lot of a contract (1 unless told): the position pages' profits are money.
    void SetMultiplier(const std::string& code, int units) { m_multipliers[code] = units; }
    void SetHeartbeatMs(int ms);
    // Replies go out inside the envelope (the client must accept both forms).
    void SetEncipherReplies(bool on) { m_bEncipher = on; }
    // Bytes sent as they are on every link (garbage, broken frames).
    void SendRawToAll(const std::vector<uint8_t>& bytes);
    void SendPacketToAll(const std::vector<uint8_t>& packet);
    void DropAll();
    // Pushes a fill for a waiting order as if the market had moved.
    bool FillWaitingOrder(DWORD orderNo);
    // An order of the account entered elsewhere (another terminal) and filled at once at its price:
    // its order return, fill return and position follow on the account's link, its records naming
    // the contract by code as given: up to 31 bytes sent as they are, a terminator only when shorter
    // (as a gateway that leaves bytes of its own after the code). False when the account is not
    // logged in.
    bool OrderFromElsewhere(const std::string& investorId, const std::string& code, BYTE market, bool sell,
                            double price, int32_t volume);
    // Tells every link that an exchange (index 0-4) changed its trading state (0x8280).
    void SendExchangeStatus(BYTE exchangeIndex, BYTE state);
    // Every cancel is refused with this text while it is not empty (as an exchange that takes none).
    void SetCancelRefusal(const std::string& text) { m_strCancelRefusal = text; }
    // While on, login lists are taken (and counted) but not answered, as a slow gateway's; turned
    // off, the held ones are answered in their order.
    void SetHoldLogins(bool on);
    // The same for position queries: counted, answered only once turned off, as the books then stand.
    void SetHoldPositions(bool on);

    int Connections() const;
    int Hellos() const { return m_nHellos; }
    int LoginLists() const { return m_nLoginLists; }
    int KeepAlives() const { return m_nKeepAlives; }
    int Orders() const { return m_nOrders; }
    int Cancels() const { return m_nCancels; }
    // The queries of a type (0x4000 funds, 0x4100 positions, ...) read so far.
    int Queries(WORD type) const
    {
        auto it = m_mapQueries.find(type);
        return it == m_mapQueries.end() ? 0 : it->second;
    }
    int BadPackets() const { return m_nBad; }
    // What the gateway holds for an account: its orders as their pages report them, its fill count.
    std::vector<GWORDERREC> OrdersOf(const std::string& investorId) const;
    std::size_t FillsOf(const std::string& investorId) const;
    // What it holds for an account.
    std::vector<Position> PositionsOf(const std::string& investorId) const;
    int Logouts() const { return m_nLogouts; }
    // The investor is logged in on some link.
    bool LoggedIn(const std::string& investorId) const;
    const std::vector<uint8_t>& LastHello() const { return m_lastHello; }
    // Connection key the client used in its last enciphered packet.
    const std::string& LastClientKey() const { return m_strClientKey; }

    struct Session;

private:
    struct Account {
        std::string investorId, password, name;
        DWORD tradingDay = 0;
        GWFUNDS funds{};
        std::vector<Position> positions;
        WORD clientId = 0; // the id the client gave it in the login list
    };
    struct Order {
        WORD accountClientId = 0;
        std::string investorId;
        GWORDERREC rec{};
        bool done = false;
    };

    void OnNewConnection();
    void OnPacket(Session& s, std::vector<uint8_t>&& p);
    void Reply(Session& s, std::vector<uint8_t> packet);
    void HandleLoginList(Session& s, const uint8_t* p, size_t n);
    void AnswerLoginList(Session& s, const uint8_t* p, size_t n);
    void HandleQuery(Session& s, WORD type, WORD accountId, bool counted = true);
    void HandleOrder(Session& s, const uint8_t* p, size_t n);
    void HandleCancel(Session& s, const uint8_t* p, size_t n);
    // 0x3F00: the account leaves; a link without accounts is closed (no reply is awaited)
    void HandleLogout(Session& s, WORD accountId);
    Account* FindByClientId(Session& s, WORD id);
    void SendFill(Session& s, Order& o);
    // the account's position pages follow its own fills
    void ApplyFill(const Order& o, double price);
    std::vector<uint8_t> OrderPacket(WORD type, WORD serial, const Order& o, WORD page = 0, WORD pages = 1);

    uint8_t m_abKek[8];
    QTcpServer* m_pServer;
    QTimer* m_pHeartbeat;
    std::vector<std::unique_ptr<Session>> m_sessions;
    std::map<std::string, Account> m_accounts;
    std::map<WORD, int> m_mapQueries;
    std::map<std::string, double> m_prices;
    std::map<std::string, int> m_multipliers;
    struct Fill {
        std::string investorId;
        GWFILLREC rec{};
    };
    std::deque<Order> m_orders;
    std::vector<Fill> m_fills;
    DWORD m_dwNextOrderNo = 1001;
    DWORD m_dwNextFillNo = 5001;
    bool m_bEncipher = false;
    std::string m_strCancelRefusal;
    bool m_bHoldLogins = false;
    bool m_bHoldPositions = false;
    int m_nLogouts = 0;
    int m_nHellos = 0, m_nLoginLists = 0, m_nKeepAlives = 0, m_nOrders = 0, m_nCancels = 0, m_nBad = 0;
    std::vector<uint8_t> m_lastHello;
    std::string m_strClientKey;
};
