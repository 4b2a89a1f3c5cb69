// One account's link to the trading gateway: connect (directly or through a proxy), hello, framed and
// queued sending, reassembly, envelope check and decipher, idle watch. Runs on the GUI thread except
// Send, SendEncrypted, SendPacket, State, State2 and CheckLink, which any thread may call: the link
// states are atomic, and a link goes idle under the queue's lock, which a send checks the state under.
#pragma once
#include "platform/core/AsyncSocket.h"
#include "platform/core/Resource.h"
#include "platform/core/WinTypes.h"
#include "trading/GatewayFrame.h"
#include "platform/core/ProxyHandshake.h"
#include "trading/TradeSession.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QObject;
class CGatewayConn;

// The receive holder handed to the owner with every packet; the deferral fields belong to the packet layer.
struct GWHOLDER {
    std::vector<uint8_t> packet;
    DWORD dwDeferTime = 0; // 0 while the packet is on its first delivery
    DWORD dwKey = 0;
    BYTE bMarket = 0;
    DWORD dwOrderNo = 0;
};

class IGatewayOwner {
public:
    virtual ~IGatewayOwner() = default;
    // a packet of the link, called at once: true when the owner took it (moved it out of the holder).
    virtual bool OnGatewayPacket(DWORD key, GWHOLDER& holder) = 0;
    // WM_GW_CONNECTED and WM_GW_CLOSED: must be posted (handled later), never handled inside the call,
    // since the handler of WM_GW_CLOSED may delete the connection.
    virtual void PostGatewayMessage(UINT msg, DWORD key, CGatewayConn* conn) = 0;
    // The proxy refused the login or the connection: the user is told why (no secret in the text).
    virtual void OnGatewayProxyRefused(DWORD key, const std::string& reason) {}
    // Queued packets that will never go out (the link closed under them, or one was cut off half
    // sent): the user is told that many did not reach the gateway.
    virtual void OnGatewayPacketsLost(DWORD key, size_t count) {}
    // Orders and queries that waited for the link's login longer than the bound: they are not sent
    // (an order typed minutes ago must not reach the market unseen), and the user is told.
    virtual void OnGatewayHeldExpired(DWORD key, size_t count) {}
};

// How long a link may hear nothing (no packet, no heartbeat) before it is given up as lost, and how
// long a packet may wait for the link's login before it is dropped unsent; seconds.
struct GatewayTimeouts {
    DWORD dwIdle = 90;
    DWORD dwLoginWait = 10;
};

// The socket of a connection: its four events go to the owning connection (GUI thread); nothing
// happens once the owner is gone.
class CProxySocket : public CAsyncSocket {
public:
    explicit CProxySocket(CGatewayConn* owner) : m_pOwner(owner) {}
    CGatewayConn* m_pOwner;

protected:
    void OnReceive(int errorCode) override;
    void OnSend(int errorCode) override;
    void OnConnect(int errorCode) override;
    void OnClose(int errorCode) override;
};

class CGatewayConn : public ITradeSession {
public:
    CGatewayConn();
    ~CGatewayConn() override;
    CGatewayConn(const CGatewayConn&) = delete;
    CGatewayConn& operator=(const CGatewayConn&) = delete;

    enum : DWORD { kIdle = 1, kProxyConnecting = 2, kProxyHandshake = 3, kConnecting = 4, kConnected = 5 };
    static constexpr int kMaxQueued = 8000;
    static constexpr int kChunk = 1024;

    // 1 when an attempt was started (or completed at once), 0 otherwise.
    int Connect(const std::string& host, uint16_t port, const std::string& localAddr = {});
    // 1 queued, 0 refused (idle link, full queue). Any thread.
    int Send(const uint8_t* packet, int len);
    int SendEncrypted(const uint8_t* packet, int len);

    void OnReceive();
    void FlushSendQueue();
    void OnConnect(bool success);
    void OnClose();
    // The link heard nothing for more than the idle time-out over two checks: it is closed as a
    // lost link is (the owner is told), since a peer that stopped answering may have taken orders.
    void CheckIdle();
    // Drops what waited for the login past its bound; the owner is told. Returns how many.
    size_t ExpireHeld();
    // How many packets wait for the link's login. Any thread.
    size_t HeldCount();
    void Reset();
    void ClearSendQueue();
    // Drops a frame cut off half sent and, unless keepWhole, every queued frame; the owner is told
    // how many were lost. Whole frames kept go out on the next link, after its hello.
    size_t DropQueued(bool keepWhole);

    // ITradeSession
    Kind GetKind() const override { return Kind::Gateway; }
    int CheckLink() const override;
    // Orders, cancels and queries: until the link's login is answered they wait, in their order,
    // since the gateway refuses them before it; a closed link loses them as it loses its queue.
    bool SendPacket(std::string_view packet) override;
    // The gateway took the link's login: what waited for it goes out now, ahead of later packets.
    void OnLoggedIn();

    // Set by the account-connection code before Connect.
    IGatewayOwner* m_pOwner = nullptr;
    WORD m_wHint = 0;
    WORD m_wAccountId = 0;
    std::string m_strText1, m_strText2;
    WORD m_wStation = 0xFFFF;
    BYTE m_bRetired = 0;
    BYTE m_bAcct1 = 0, m_bAcct2 = 10; // the account-connection code's own bytes
    gw::ProxySettings m_proxy;        // the application's proxy settings at connect time
    std::string m_strMac;             // adapter MAC as hex digits (empty when unknown)
    uint8_t m_abEnvelopeKey[8];       // GetGatewayEnvelopeKey's value; the gateway's default until set
    GatewayTimeouts m_timeouts;       // GetGatewayTimeouts' values

    DWORD Key() const { return DWORD(m_wHint) | DWORD(m_wAccountId) << 16; }
    DWORD State() const { return m_nState; }
    DWORD State2() const { return m_nState2; }
    void SetState2(DWORD s) { m_nState2 = s; }
    const char* ConnKey() const { return m_szKey; }
    DWORD Attempts() const { return m_nAttempts; }
    DWORD PacketsReceived() const { return m_decoder.PacketsReceived(); }
    DWORD BytesReceived() const { return m_decoder.BytesReceived(); }
    DWORD LastAttempt() const { return m_tLastAttempt; }
    size_t QueuedFrames();
    bool ProxyAuthUsed() const { return m_bProxyAuth; }

    // The application clock in seconds (tests move it).
    std::function<DWORD()> m_fnNow;

private:
    friend class CProxySocket;
    struct QueueEntry {
        std::vector<uint8_t> frame;
        size_t sent = 0;
    };

    DWORD Now() const;
    void SendHello();
    int Enqueue(const uint8_t* packet, int len, bool first);
    void OnPacket(std::vector<uint8_t>&& payload);
    void OnProxyReply();
    // Received bytes into the frame decoder; a packet handler that reset the link closes it.
    void FeedReceived(const uint8_t* p, size_t n);
    void QueueFlush();
    uint32_t LocalIpv4() const;
    void SendRaw(const std::vector<uint8_t>& bytes);

    DWORD m_nFlushPosts = 0;
    DWORD m_tLastAttempt = 0;
    DWORD m_nAttempts = 0;
    std::atomic<DWORD> m_nState{kIdle};
    DWORD m_tCreated = 0;
    DWORD m_tActivity = 0;
    std::atomic<DWORD> m_nState2{1};
    CProxySocket* m_pSocket = nullptr;
    DWORD m_bFlushPending = 0;
    std::recursive_mutex m_mtxQueue;
    std::deque<QueueEntry> m_queue;
    // under m_mtxQueue: the gateway answered this link's login; SendPacket's frames held until then
    bool m_bLoggedIn = false;
    struct HeldFrame {
        std::vector<uint8_t> frame;
        DWORD tHeld = 0; // when SendPacket took it
    };
    std::deque<HeldFrame> m_held;
    gw::CFrameDecoder m_decoder;
    GWHOLDER m_holder;
    bool m_bInReceive = false;
    DWORD m_nIdlePackets = 0;
    std::string m_strTargetHost;
    uint16_t m_nTargetPort = 0;
    std::unique_ptr<gw::CProxyHandshake> m_pHandshake;
    std::string m_strProxyIn; // the proxy's reply so far
    bool m_bProxyAuth = false;
    DWORD m_tLastIdle = 0;
    char m_szKey[9] = {};
    QObject* m_pContext = nullptr; // lives on the GUI thread; flushes posted to it die with it
};

// The key under which enciphered packets carry their own key: the trade settings file's ("VuZoved.ini",
// by its full path) [TradeGateway] "EnvelopeKey", 8 characters; the gateway's value by default. A value
// of another length is ignored.
void GetGatewayEnvelopeKey(const std::string& tradeIni, uint8_t kek[8]);
// The link's time-outs from the trade settings file's [TradeGateway] "IdleSeconds" and
// "LoginWaitSeconds"; the defaults for a value missing or below 1.
GatewayTimeouts GetGatewayTimeouts(const std::string& tradeIni);
