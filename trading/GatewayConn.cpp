/*
 * Keeps one account's gateway link: CProxySocket forwards socket events to its CGatewayConn, which
 * connects directly or through a proxy handshake and then puts a hello at the front of m_queue.
 * Outgoing frames leave that queue a chunk at a time on the GUI thread, and writable notifications
 * keep the sending going. SendPacket's frames wait in m_held until OnLoggedIn queues them.
 * Received bytes go through the frame decoder to OnPacket and on to the owner. OnClose drops the
 * queue, resets, then posts WM_GW_CLOSED.
 */
#include "trading/GatewayConn.h"
#include "platform/core/Clock.h"

#include "market/Log.h"
#include "market/Utils.h"
#include "platform/core/Profile.h"
#include "trading/Des.h"
#include "trading/GatewayPackets.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QObject>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr long kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE; // 63

bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object yet, the caller counts as the GUI thread and flushes directly.
    return !app || QThread::currentThread() == app->thread();
}

// the adapter's MAC as hex digits, empty when no adapter holds the address
std::string MacOfAddress(uint32_t ip)
{
    std::string mac = GetMacAddress(QHostAddress(ip).toString().toStdString());
    // GetMacAddress's single-space result means no adapter holds the address; it becomes an empty
    // string.
    return mac == " " ? std::string() : mac;
}

} // namespace

namespace {
constexpr char kDefaultEnvelopeKey[] = "Wd4%Hs7m";
}

void GetGatewayEnvelopeKey(const std::string& tradeIni, uint8_t kek[8])
{
    // A missing setting yields the default, and any value not exactly 8 characters is replaced by
    // it; exactly 8 bytes are copied, with no terminator.
    std::string v = GetPrivateProfileString("TradeGateway", "EnvelopeKey", kDefaultEnvelopeKey, tradeIni);
    if (v.size() != 8)
        v = kDefaultEnvelopeKey;
    std::memcpy(kek, v.data(), 8);
}

GatewayTimeouts GetGatewayTimeouts(const std::string& tradeIni)
{
    GatewayTimeouts t;
    const int idle = GetPrivateProfileInt("TradeGateway", "IdleSeconds", int(t.dwIdle), tradeIni);
    const int wait = GetPrivateProfileInt("TradeGateway", "LoginWaitSeconds", int(t.dwLoginWait), tradeIni);
    // Values below 1 keep the struct defaults: IdleSeconds 0 leaves dwIdle at 90, while
    // LoginWaitSeconds 30 sets dwLoginWait to 30.
    if (idle >= 1)
        t.dwIdle = DWORD(idle);
    if (wait >= 1)
        t.dwLoginWait = DWORD(wait);
    return t;
}

// ---------------------------------------------------------------- CProxySocket

void CProxySocket::OnReceive(int)
{
    // Reset and Connect clear m_pOwner before deleting the socket, so an event arriving for a
    // detached socket does nothing.
    if (m_pOwner)
        m_pOwner->OnReceive();
}

void CProxySocket::OnSend(int)
{
    if (m_pOwner)
        m_pOwner->FlushSendQueue();
}

void CProxySocket::OnConnect(int errorCode)
{
    if (m_pOwner)
        m_pOwner->OnConnect(errorCode == 0);
}

void CProxySocket::OnClose(int)
{
    if (m_pOwner)
        m_pOwner->OnClose();
}

// ---------------------------------------------------------------- CGatewayConn

CGatewayConn::CGatewayConn() : m_pContext(new QObject)
{
    m_tCreated = m_tActivity = Now();
    std::memcpy(m_abEnvelopeKey, kDefaultEnvelopeKey, sizeof m_abEnvelopeKey);
    // The connection key is drawn once and kept for the object's life; SendEncrypted builds every
    // envelope with it.
    MakeRandomToken(m_szKey);
    m_decoder.onPacket = [this](std::vector<uint8_t>&& p) { OnPacket(std::move(p)); };
}

CGatewayConn::~CGatewayConn()
{
    if (m_pSocket)
        Reset();
    ClearSendQueue();
    delete m_pContext; // pending queued calls for this object die with it
}

DWORD CGatewayConn::Now() const { return m_fnNow ? m_fnNow() : DWORD(ClockNow()); }

size_t CGatewayConn::QueuedFrames()
{
    std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
    return m_queue.size();
}

int CGatewayConn::Connect(const std::string& host, uint16_t port, const std::string&)
{
    DWORD now = Now();
    if (m_tLastAttempt > now)
        m_tLastAttempt = now;
    // Allows at most one attempt per 60 seconds. A clock that went back pulls m_tLastAttempt down
    // to now, and 0 (set by Reset and by a direct connect's result) lets the next try through.
    // Example: last attempt at 100, Connect at 130 returns 0, at 160 it proceeds.
    if (m_tLastAttempt != 0 && now - m_tLastAttempt < 60)
        return 0;
    m_tLastAttempt = now;
    m_tActivity = now;
    // An empty host or zero port still records the attempt, so the next try waits the 60 seconds.
    if (host.empty() || port == 0)
        return 0;

    if (m_pSocket) { // only the socket: the attempt time just recorded stays
        m_pSocket->m_pOwner = nullptr;
        delete m_pSocket;
        m_pSocket = nullptr;
    }
    // The old handshake and any partly reassembled frame are discarded, so bytes from the previous
    // link never reach the new link's decoder.
    m_pHandshake.reset();
    m_decoder.Reset();
    // what was queued for the link and never went out is kept: it follows the new link's hello
    DropQueued(true);
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
        m_bLoggedIn = false; // what is held waits for the new link's login
    }
    m_nAttempts++;
    m_pSocket = new CProxySocket(this);
    if (!m_pSocket->Create(0, SOCK_STREAM, kAllEvents)) {
        char line[48];
        std::snprintf(line, sizeof line, "GetLastError:%d", WSAGetLastError());
        WriteLog(line);
    }
    m_pSocket->AsyncSelect(kAllEvents);

    DWORD newState;
    BOOL done;
    if (m_proxy.nType != gw::kProxyNone) {
        m_strTargetHost = host;
        m_nTargetPort = port;
        m_bProxyAuth = m_proxy.nType == gw::kProxySocks5 && !m_proxy.strUser.empty();
        m_pHandshake = std::make_unique<gw::CProxyHandshake>(m_proxy, host, port);
        newState = kProxyConnecting;
        done = m_pSocket->Connect(m_proxy.strHost.c_str(), m_proxy.nPort);
    } else {
        newState = kConnecting;
        done = m_pSocket->Connect(host.c_str(), port);
    }
    // A pending connect (WSAEWOULDBLOCK) counts as started and finishes through
    // CProxySocket::OnConnect; any other error returns 0 without touching m_nState.
    if (!done && CAsyncSocket::GetLastError() != WSAEWOULDBLOCK)
        return 0;
    m_nState = newState;
    if (done)
        OnConnect(true);
    return 1;
}

void CGatewayConn::OnConnect(bool success)
{
    if (m_proxy.nType == gw::kProxyNone) {
        // Cleared on success and on failure, so the next Connect after a direct attempt is not
        // held back.
        m_tLastAttempt = 0;
        if (!success) {
            Reset();
            return;
        }
        if (m_nState != kConnecting)
            return;
        m_nState = kConnected;
        // CheckLink reports 0 only when both m_nState and m_nState2 are 5; the dispatcher lowers
        // m_nState2 to 1 when the gateway reports an exchange down.
        m_nState2 = 5;
        if (m_pOwner)
            m_pOwner->PostGatewayMessage(WM_GW_CONNECTED, Key(), this);
        SendHello();
        m_tLastIdle = Now();
        return;
    }
    if (!success) {
        // A failed proxy connect goes idle under the queue lock, so a sender checking the state
        // under that lock is refused. The socket stays until the next Connect deletes it, and
        // m_tLastAttempt is kept.
        std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
        m_nState = kIdle;
        m_nState2 = 1;
        return;
    }
    if (m_nState != kProxyConnecting || !m_pHandshake)
        return;
    m_nState = kProxyHandshake;
    std::vector<uint8_t> first = m_pHandshake->Start();
    // An empty opening message means the handshake cannot start; the owner gets the reason and the
    // link is reset.
    if (first.empty()) {
        if (m_pOwner)
            m_pOwner->OnGatewayProxyRefused(Key(), m_pHandshake->FailReason());
        Reset();
        return;
    }
    SendRaw(first);
}

void CGatewayConn::SendRaw(const std::vector<uint8_t>& bytes)
{
    if (m_pSocket)
        m_pSocket->Send(bytes.data(), int(bytes.size()));
}

void CGatewayConn::OnProxyReply()
{
    // a reply may come in pieces: what has come waits in m_strProxyIn for the rest
    uint8_t buf[kChunk];
    const int r = m_pSocket->Receive(buf, sizeof buf);
    // A negative result waits for the next read event; 0 means the proxy closed the connection.
    if (r < 1) {
        if (r == 0)
            Reset(); // the proxy hung up
        return;
    }
    m_strProxyIn.append(reinterpret_cast<const char*>(buf), size_t(r));
    std::vector<uint8_t> send;
    switch (m_pHandshake->Feed(m_strProxyIn, send)) {
    case gw::CProxyHandshake::Result::Failed:
        if (m_pOwner)
            m_pOwner->OnGatewayProxyRefused(Key(), m_pHandshake->FailReason());
        Reset();
        return;
    case gw::CProxyHandshake::Result::Continue:
        if (!send.empty())
            SendRaw(send);
        return;
    case gw::CProxyHandshake::Result::Done: {
        m_pHandshake.reset();
        m_nState = kConnected; // before the hello, which goes through the queue
        SendHello();
        m_tLastIdle = Now();
        if (m_pOwner)
            m_pOwner->PostGatewayMessage(WM_GW_CONNECTED, Key(), this);
        // what the gateway sent behind the proxy's last reply
        std::string rest;
        rest.swap(m_strProxyIn);
        if (!rest.empty())
            FeedReceived(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
        return;
    }
    }
}

void CGatewayConn::SendHello()
{
    m_nAttempts = 0;
    // The MAC falls back to the adapter of the socket's local address when m_strMac is empty; with
    // no local IPv4 address the hello carries an empty MAC.
    uint32_t ip = LocalIpv4();
    std::string mac = m_strMac;
    if (mac.empty() && ip)
        mac = MacOfAddress(ip);
    std::vector<uint8_t> hello = gw::BuildHello(m_strText1, m_strText2, gw::HelloAddressText(ip, ip ? mac : ""));
    Enqueue(hello.data(), int(hello.size()), true);
}

uint32_t CGatewayConn::LocalIpv4() const
{
    CString addr;
    UINT port = 0;
    if (!m_pSocket || !m_pSocket->GetSockName(addr, port))
        return 0;
    bool ok = false;
    uint32_t ip = QHostAddress(QString::fromStdString(addr.str())).toIPv4Address(&ok);
    return ok ? ip : 0;
}

int CGatewayConn::Send(const uint8_t* packet, int len) { return Enqueue(packet, len, false); }

int CGatewayConn::Enqueue(const uint8_t* packet, int len, bool first)
{
    if (len < 0 || uint32_t(len) > gw::kMaxPayload)
        return 0;
    bool wasPending;
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
        // The size check uses >, so a queue of exactly kMaxQueued frames still takes one more. A
        // hello goes to the back when the front frame is partly sent, since putting it ahead would
        // split that frame on the wire.
        if (m_nState == kIdle || m_queue.size() > size_t(kMaxQueued))
            return 0;
        // the hello leads the link: before anything queued while it was being set up
        if (first && (m_queue.empty() || m_queue.front().sent == 0))
            m_queue.push_front({gw::BuildFrame(packet, size_t(len)), 0});
        else
            m_queue.push_back({gw::BuildFrame(packet, size_t(len)), 0});
        // Only the enqueue that finds no flush pending starts one; later frames ride on the chain
        // of writable notifications that FlushSendQueue keeps going.
        wasPending = m_bFlushPending != 0;
        m_bFlushPending = 1;
    }
    if (!wasPending) {
        // The socket is touched only on the GUI thread: other threads post the flush to
        // m_pContext, and m_nFlushPosts counts such posts in flight.
        if (OnGuiThread()) {
            FlushSendQueue();
        } else {
            std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
            m_nFlushPosts++;
            QueueFlush();
        }
    }
    return 1;
}

void CGatewayConn::QueueFlush()
{
    QMetaObject::invokeMethod(
        m_pContext,
        [this] {
            {
                std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
                if (m_nFlushPosts)
                    m_nFlushPosts--;
            }
            FlushSendQueue();
        },
        Qt::QueuedConnection);
}

int CGatewayConn::SendEncrypted(const uint8_t* packet, int len)
{
    if (len < 1)
        return 0;
    // The envelope is built from the connection key m_szKey and m_abEnvelopeKey; an empty result
    // is refused with 0.
    std::vector<uint8_t> env = gw::SealEnvelope(packet, size_t(len), m_szKey, m_abEnvelopeKey);
    if (env.empty())
        return 0;
    return Send(env.data(), int(env.size()));
}

bool CGatewayConn::SendPacket(std::string_view packet)
{
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
        // Before the login's answer, frames go to m_held, stamped with Now(). The cap counts
        // queued and held frames together, and an idle link refuses. After login the packet takes
        // the ordinary queue, and the result is true only when it was queued.
        if (!m_bLoggedIn) {
            if (m_nState == kIdle || packet.size() > gw::kMaxPayload ||
                m_queue.size() + m_held.size() > size_t(kMaxQueued))
                return false;
            m_held.push_back({gw::BuildFrame(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()), Now()});
            return true;
        }
    }
    return Send(reinterpret_cast<const uint8_t*>(packet.data()), int(packet.size())) == 1;
}

size_t CGatewayConn::HeldCount()
{
    std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
    return m_held.size();
}

size_t CGatewayConn::ExpireHeld()
{
    size_t expired = 0;
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
        // Example with dwLoginWait 10: a frame held at 100 is dropped by a call at 110 and kept by
        // one at 109. The log and the owner's notice come after the lock is released.
        const DWORD now = Now();
        for (HeldFrame& f : m_held)
            if (now < f.tHeld)
                f.tHeld = now; // the clock went back: the wait starts again
        // held in their order: the oldest first
        while (!m_held.empty() && now - m_held.front().tHeld >= m_timeouts.dwLoginWait) {
            m_held.pop_front();
            ++expired;
        }
    }
    if (expired) {
        char line[80];
        std::snprintf(line, sizeof line, "gateway link: %u packet(s) waited too long for the login", unsigned(expired));
        WriteLog(line);
        if (m_pOwner)
            m_pOwner->OnGatewayHeldExpired(Key(), expired);
    }
    return expired;
}

void CGatewayConn::OnLoggedIn()
{
    // Expiring first keeps frames that waited past the bound from going out with the login.
    ExpireHeld();
    bool wasPending;
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
        if (m_bLoggedIn || m_nState == kIdle)
            return;
        m_bLoggedIn = true;
        if (m_held.empty())
            return;
        for (HeldFrame& f : m_held)
            m_queue.push_back({std::move(f.frame), 0});
        m_held.clear();
        wasPending = m_bFlushPending != 0;
        m_bFlushPending = 1;
    }
    if (!wasPending)
        FlushSendQueue(); // the login's answer is handled on the GUI thread
}

void CGatewayConn::FlushSendQueue()
{
    bool failed = false;
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
        if (m_queue.empty()) {
            m_bFlushPending = 0;
            return;
        }
        if (!m_pSocket || m_nState != kConnected) {
            // nothing can go yet; the hello of the next link starts the queue again
            m_bFlushPending = 0;
            return;
        }
        QueueEntry& e = m_queue.front();
        // Sends at most kChunk bytes of the front frame per call and tracks progress in sent.
        // Example: a 2500-byte frame leaves as 1024, 1024 and 452 bytes over three calls before it
        // is popped.
        int chunk = int(std::min<size_t>(kChunk, e.frame.size() - e.sent));
        int r = m_pSocket->Send(e.frame.data() + e.sent, chunk);
        if (r >= 1) {
            e.sent += size_t(r);
            if (e.sent >= e.frame.size())
                m_queue.pop_front();
            m_pSocket->AsyncSelect(kAllEvents); // one more writable notification: the next chunk
        } else if (CAsyncSocket::GetLastError() != WSAEWOULDBLOCK) {
            failed = true;
        }
        // would block: the queue stays; the socket's writable notification flushes again
    }
    // A real send error closes the link only after the lock is released, since OnClose drops the
    // queue and posts to the owner.
    if (failed) {
        OnClose();
    }
}

void CGatewayConn::ClearSendQueue()
{
    std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
    m_queue.clear();
    m_held.clear();
    m_bFlushPending = 0;
}

size_t CGatewayConn::DropQueued(bool keepWhole)
{
    size_t lost = 0;
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
        // keepWhole false drops everything, held frames included. keepWhole true drops only a
        // front frame already partly sent, and counts it as 1.
        if (!keepWhole) {
            lost = m_queue.size() + m_held.size();
            m_queue.clear();
            m_held.clear();
        } else if (!m_queue.empty() && m_queue.front().sent != 0) {
            // its start went out on the old link: the rest would garble the new one
            m_queue.pop_front();
            lost = 1;
        }
        m_bFlushPending = 0;
    }
    if (lost) {
        char line[80];
        std::snprintf(line, sizeof line, "gateway link: %u queued packet(s) not sent", unsigned(lost));
        WriteLog(line);
        if (m_pOwner)
            m_pOwner->OnGatewayPacketsLost(Key(), lost);
    }
    return lost;
}

void CGatewayConn::OnReceive()
{
    if (!m_pSocket)
        return;
    // While the proxy handshake runs, received bytes belong to the proxy's reply and go to
    // OnProxyReply.
    if (m_nState == kProxyHandshake && m_proxy.nType != gw::kProxyNone && m_pHandshake) {
        OnProxyReply();
        return;
    }
    // A read event arriving while an earlier read's packets are still being delivered is skipped,
    // and its bytes stay in the socket.
    if (m_bInReceive)
        return;
    uint8_t buf[kChunk];
    int r = m_pSocket->Receive(buf, sizeof buf);
    if (r >= 1)
        FeedReceived(buf, size_t(r));
}

void CGatewayConn::FeedReceived(const uint8_t* p, size_t n)
{
    m_bInReceive = true;
    // Comparing the state before and after the feed means only a reset during this feed's packet
    // handling closes the link, and only once decoding has finished.
    const DWORD before = m_nState;
    m_decoder.Feed(p, n);
    m_bInReceive = false;
    if (before != kIdle && m_nState == kIdle)
        OnClose();
}

void CGatewayConn::OnPacket(std::vector<uint8_t>&& payload)
{
    m_tActivity = Now();
    if (gw::OpenEnvelope(payload, m_abEnvelopeKey) == gw::EnvelopeResult::Dropped)
        return;
    // The holder is cleared before and after delivery, so the owner never sees deferral fields
    // from an earlier packet.
    m_holder = GWHOLDER{};
    m_holder.packet = std::move(payload);
    if (m_pOwner)
        m_pOwner->OnGatewayPacket(Key(), m_holder);
    m_holder = GWHOLDER{};
}

void CGatewayConn::CheckIdle()
{
    if (m_nState != kConnected)
        return; // a link that is not up is the reconnect's business
    DWORD now = Now();
    if (now < m_tLastIdle)
        m_tLastIdle = now;
    if (now - m_tLastIdle <= m_timeouts.dwIdle)
        return;
    m_tLastIdle = now;
    DWORD packets = m_decoder.PacketsReceived();
    // Example with dwIdle 90: a window started at 1000 is checked at 1091. If the decoder's packet
    // count equals the count saved at the previous check, the link closes; otherwise the new count
    // is saved and a new window starts.
    if (packets == m_nIdlePackets)
        OnClose(); // a link that stays up but says nothing is lost all the same: told, reconnected, reconciled
    else
        m_nIdlePackets = packets;
}

void CGatewayConn::OnClose()
{
    // the link is gone: nothing queued for it goes out later unseen, the user is told
    DropQueued(false);
    // The queue is dropped before Reset, so the owner learns of the lost frames before it learns
    // the link closed.
    Reset();
    if (m_pOwner)
        m_pOwner->PostGatewayMessage(WM_GW_CLOSED, Key(), this);
}

void CGatewayConn::Reset()
{
    m_tLastAttempt = 0;
    if (m_pSocket) {
        m_pSocket->m_pOwner = nullptr;
        if (m_pSocket->m_hSocket != INVALID_SOCKET)
            m_pSocket->Close();
        delete m_pSocket;
        m_pSocket = nullptr;
    }
    m_pHandshake.reset();
    m_strProxyIn.clear();
    // The states change under the queue lock, so Enqueue and SendPacket, which check the state
    // under it, never queue onto a link that is already idle.
    std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
    m_nState = kIdle;
    m_nState2 = 1;
    m_bFlushPending = 0;
    m_bLoggedIn = false; // the next link logs in again
}

int CGatewayConn::CheckLink() const
{
    // Returns -2 when the link is not connected, and -10 when it is connected with m_nState2 other
    // than 5, as after the gateway reports an exchange down.
    if (m_nState != kConnected)
        return -2;
    if (m_nState2 != 5)
        return -10;
    return 0;
}
