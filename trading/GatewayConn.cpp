#include "trading/GatewayConn.h"

#include "app/Log.h"
#include "platform/Profile.h"
#include "trading/Des.h"
#include "trading/GatewayPackets.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QTcpSocket>
#include <QThread>

#include <cstring>
#include <ctime>

namespace {

// Beyond this much unsent data in the socket's own buffer a send counts as "would block".
constexpr qint64 kSocketBacklog = 256 * 1024;

bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

std::string MacOfAddress(uint32_t ip)
{
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& e : nif.addressEntries()) {
            bool ok = false;
            if (e.ip().toIPv4Address(&ok) == ip && ok) {
                QString mac = nif.hardwareAddress();
                mac.remove(':');
                return mac.toUpper().toStdString();
            }
        }
    }
    return {};
}

} // namespace

void GetGatewayEnvelopeKey(uint8_t kek[8])
{
    static const char kDefault[] = "Wd4%Hs7m";
    std::string v = GetPrivateProfileString("TradeGateway", "EnvelopeKey", kDefault, "VuZoved.ini");
    if (v.size() != 8) v = kDefault;
    std::memcpy(kek, v.data(), 8);
}

// ---------------------------------------------------------------- CProxySocket

CProxySocket::CProxySocket(CGatewayConn* owner) : m_pOwner(owner), m_pSock(new QTcpSocket)
{
    // Each handler touches nothing of this object after calling into the connection: the connection
    // may delete its socket from inside.
    QObject::connect(m_pSock, &QTcpSocket::connected, m_pSock, [this] {
        m_bConnecting = false;
        if (CGatewayConn* o = m_pOwner) o->OnConnect(true);
    });
    QObject::connect(m_pSock, &QTcpSocket::errorOccurred, m_pSock, [this](QAbstractSocket::SocketError) {
        if (!m_bConnecting) return; // errors after the connection stood end in disconnected
        m_bConnecting = false;
        if (CGatewayConn* o = m_pOwner) o->OnConnect(false);
    });
    QObject::connect(m_pSock, &QTcpSocket::readyRead, m_pSock, [this] {
        if (CGatewayConn* o = m_pOwner) o->OnReceive();
    });
    QObject::connect(m_pSock, &QTcpSocket::bytesWritten, m_pSock, [this](qint64) {
        if (CGatewayConn* o = m_pOwner) o->FlushSendQueue();
    });
    QObject::connect(m_pSock, &QTcpSocket::disconnected, m_pSock, [this] {
        if (m_bConnecting) return;
        CGatewayConn* o = m_pOwner;
        if (!o) return;
        // data that arrived before the close is still delivered, as with Winsock's FD_CLOSE
        while (o->m_pSocket == this && HasPendingInput() && !o->m_bInReceive) o->OnReceive();
        if (o->m_pSocket == this) o->OnClose();
    });
}

CProxySocket::~CProxySocket() { Close(); }

void CProxySocket::Detach()
{
    m_pOwner = nullptr;
    if (m_pSock) {
        QObject::disconnect(m_pSock, nullptr, nullptr, nullptr);
        m_pSock->abort();
        m_pSock->deleteLater(); // we may be inside one of its signals
        m_pSock = nullptr;
    }
}

void CProxySocket::Close() { Detach(); }

void CProxySocket::Connect(const std::string& host, uint16_t port)
{
    m_bConnecting = true;
    m_pSock->connectToHost(QString::fromStdString(host), port);
}

int CProxySocket::Receive(uint8_t* buf, int n)
{
    if (!m_pSock) return -1;
    qint64 r = m_pSock->read(reinterpret_cast<char*>(buf), n);
    return r < 0 ? -1 : int(r);
}

int CProxySocket::Send(const uint8_t* p, int n)
{
    if (!m_pSock || m_pSock->state() != QAbstractSocket::ConnectedState) return -1;
    if (m_pSock->bytesToWrite() >= kSocketBacklog) return 0;
    qint64 r = m_pSock->write(reinterpret_cast<const char*>(p), n);
    return r < 0 ? -1 : int(r);
}

void CProxySocket::RequestSendNotify()
{
    // While the socket's buffer is short the next chunk may go at once; otherwise bytesWritten calls back.
    if (!m_pSock || m_pSock->bytesToWrite() >= kSocketBacklog || !m_pOwner) return;
    CGatewayConn* o = m_pOwner;
    QMetaObject::invokeMethod(
        o->m_pContext, [o, self = this] { if (o->m_pSocket == self) o->FlushSendQueue(); }, Qt::QueuedConnection);
}

uint32_t CProxySocket::LocalIpv4() const
{
    if (!m_pSock) return 0;
    bool ok = false;
    uint32_t ip = m_pSock->localAddress().toIPv4Address(&ok);
    return ok ? ip : 0;
}

bool CProxySocket::HasPendingInput() const { return m_pSock && m_pSock->bytesAvailable() > 0; }

// ---------------------------------------------------------------- CGatewayConn

CGatewayConn::CGatewayConn() : m_pContext(new QObject)
{
    m_tCreated = m_tActivity = Now();
    MakeRandomToken(m_szKey);
    m_decoder.onPacket = [this](std::vector<uint8_t>&& p) { OnPacket(std::move(p)); };
}

CGatewayConn::~CGatewayConn()
{
    if (m_pSocket) Reset();
    ClearSendQueue();
    delete m_pContext; // pending queued calls for this object die with it
}

DWORD CGatewayConn::Now() const { return m_fnNow ? m_fnNow() : DWORD(std::time(nullptr)); }

size_t CGatewayConn::QueuedFrames()
{
    std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
    return m_queue.size();
}

int CGatewayConn::Connect(const std::string& host, uint16_t port, const std::string&)
{
    DWORD now = Now();
    if (m_tLastAttempt > now) m_tLastAttempt = now;
    if (m_tLastAttempt != 0 && now - m_tLastAttempt < 60) return 0;
    m_tLastAttempt = now;
    m_tActivity = now;
    if (host.empty() || port == 0) return 0;

    delete m_pSocket; // only the socket: the attempt time just recorded stays
    m_pSocket = nullptr;
    m_pHandshake.reset();
    m_decoder.Reset();
    // frames of the link that is gone must not precede the hello of the new one
    ClearSendQueue();
    m_nAttempts++;
    m_pSocket = new CProxySocket(this);

    if (m_proxy.nType != gw::kProxyNone) {
        m_strTargetHost = host;
        m_nTargetPort = port;
        m_bProxyAuth = m_proxy.nType == gw::kProxySocks5 && !m_proxy.strUser.empty();
        m_pHandshake = std::make_unique<gw::CProxyHandshake>(m_proxy, host, port);
        m_nState = kProxyConnecting;
        m_pSocket->Connect(m_proxy.strHost, m_proxy.nPort);
    } else {
        m_nState = kConnecting;
        m_pSocket->Connect(host, port);
    }
    return 1;
}

void CGatewayConn::OnConnect(bool success)
{
    if (m_proxy.nType == gw::kProxyNone) {
        m_tLastAttempt = 0;
        if (!success) {
            Reset();
            return;
        }
        if (m_nState != kConnecting) return;
        m_nState = kConnected;
        m_nState2 = 5;
        if (m_pOwner) m_pOwner->PostGatewayMessage(WM_GW_CONNECTED, Key(), this);
        SendHello();
        m_tLastIdle = Now();
        return;
    }
    if (!success) {
        m_nState = kIdle;
        m_nState2 = 1;
        return;
    }
    if (m_nState != kProxyConnecting || !m_pHandshake) return;
    m_nState = kProxyHandshake;
    std::vector<uint8_t> first = m_pHandshake->Start();
    if (first.empty()) {
        if (m_pOwner) m_pOwner->OnGatewayProxyRefused(Key(), m_pHandshake->FailReason());
        Reset();
        return;
    }
    SendRaw(first);
}

void CGatewayConn::SendRaw(const std::vector<uint8_t>& bytes)
{
    if (m_pSocket) m_pSocket->Send(bytes.data(), int(bytes.size()));
}

void CGatewayConn::OnProxyReply()
{
    uint8_t buf[1039];
    int total = 0;
    int r = m_pSocket->Receive(buf, sizeof buf);
    if (r < 1) {
        Reset();
        return;
    }
    total = r;
    while (total < int(sizeof buf)) {
        r = m_pSocket->Receive(buf + total, int(sizeof buf) - total);
        if (r < 1) break;
        total += r;
    }
    if (total < 2) {
        Reset();
        return;
    }
    std::vector<uint8_t> send;
    switch (m_pHandshake->OnReply(buf, size_t(total), send)) {
    case gw::CProxyHandshake::Result::Failed:
        if (m_pOwner) m_pOwner->OnGatewayProxyRefused(Key(), m_pHandshake->FailReason());
        Reset();
        return;
    case gw::CProxyHandshake::Result::Continue:
        SendRaw(send);
        return;
    case gw::CProxyHandshake::Result::Done:
        m_pHandshake.reset();
        m_nState = kConnected; // before the hello, which goes through the queue
        SendHello();
        m_tLastIdle = Now();
        if (m_pOwner) m_pOwner->PostGatewayMessage(WM_GW_CONNECTED, Key(), this);
        return;
    }
}

void CGatewayConn::SendHello()
{
    m_nAttempts = 0;
    uint32_t ip = m_pSocket ? m_pSocket->LocalIpv4() : 0;
    std::string mac = m_strMac;
    if (mac.empty() && ip) mac = MacOfAddress(ip);
    std::vector<uint8_t> hello = gw::BuildHello(m_strText1, m_strText2, gw::HelloAddressText(ip, ip ? mac : ""));
    Send(hello.data(), int(hello.size()));
}

int CGatewayConn::Send(const uint8_t* packet, int len)
{
    if (m_nState == kIdle || len < 0 || uint32_t(len) > gw::kMaxPayload) return 0;
    bool wasPending;
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
        if (m_queue.size() > size_t(kMaxQueued)) return 0;
        m_queue.push_back({gw::BuildFrame(packet, size_t(len)), 0});
        wasPending = m_bFlushPending != 0;
        m_bFlushPending = 1;
    }
    if (!wasPending) {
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
                if (m_nFlushPosts) m_nFlushPosts--;
            }
            FlushSendQueue();
        },
        Qt::QueuedConnection);
}

int CGatewayConn::SendEncrypted(const uint8_t* packet, int len)
{
    if (len < 1) return 0;
    uint8_t kek[8];
    GetGatewayEnvelopeKey(kek);
    std::vector<uint8_t> env = gw::SealEnvelope(packet, size_t(len), m_szKey, kek);
    if (env.empty()) return 0;
    return Send(env.data(), int(env.size()));
}

bool CGatewayConn::SendPacket(std::string_view packet)
{
    return Send(reinterpret_cast<const uint8_t*>(packet.data()), int(packet.size())) == 1;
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
        int chunk = int(std::min<size_t>(kChunk, e.frame.size() - e.sent));
        int r = m_pSocket->Send(e.frame.data() + e.sent, chunk);
        if (r >= 1) {
            e.sent += size_t(r);
            if (e.sent >= e.frame.size()) m_queue.pop_front();
            m_pSocket->RequestSendNotify();
        } else if (r < 0) {
            failed = true;
        }
        // r == 0: the socket is full; its writable notification flushes again, the queue stays
    }
    if (failed) {
        ClearSendQueue();
        OnClose();
    }
}

void CGatewayConn::ClearSendQueue()
{
    std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
    m_queue.clear();
    m_bFlushPending = 0;
}

void CGatewayConn::OnReceive()
{
    if (!m_pSocket) return;
    if (m_nState == kProxyHandshake && m_proxy.nType != gw::kProxyNone && m_pHandshake) {
        OnProxyReply();
        return;
    }
    if (m_bInReceive) return;
    m_bInReceive = true;
    const DWORD before = m_nState;
    uint8_t buf[kChunk];
    int r = m_pSocket->Receive(buf, sizeof buf);
    if (r >= 1) m_decoder.Feed(buf, size_t(r));
    if (before != kIdle && m_nState == kIdle) {
        m_bInReceive = false;
        OnClose();
        return;
    }
    m_bInReceive = false;
    // like Winsock, unread data raises the notification again
    if (m_pSocket && m_pSocket->HasPendingInput()) {
        CProxySocket* s = m_pSocket;
        QMetaObject::invokeMethod(
            m_pContext, [this, s] { if (m_pSocket == s) OnReceive(); }, Qt::QueuedConnection);
    }
}

void CGatewayConn::OnPacket(std::vector<uint8_t>&& payload)
{
    m_tActivity = Now();
    uint8_t kek[8];
    GetGatewayEnvelopeKey(kek);
    if (gw::OpenEnvelope(payload, kek) == gw::EnvelopeResult::Dropped) return;
    m_holder = GWHOLDER{};
    m_holder.packet = std::move(payload);
    if (m_pOwner) m_pOwner->OnGatewayPacket(Key(), m_holder);
    m_holder = GWHOLDER{};
}

void CGatewayConn::CheckIdle()
{
    DWORD now = Now();
    if (now < m_tLastIdle) m_tLastIdle = now;
    if (now - m_tLastIdle <= 90) return;
    m_tLastIdle = now;
    DWORD packets = m_decoder.PacketsReceived();
    if (packets == m_nIdlePackets)
        Reset(); // no message: the owner's timer reconnects
    else
        m_nIdlePackets = packets;
}

void CGatewayConn::OnClose()
{
    ClearSendQueue();
    Reset();
    if (m_pOwner) m_pOwner->PostGatewayMessage(WM_GW_CLOSED, Key(), this);
}

void CGatewayConn::Reset()
{
    m_tLastAttempt = 0;
    delete m_pSocket;
    m_pSocket = nullptr;
    m_pHandshake.reset();
    m_nState = kIdle;
    m_nState2 = 1;
    std::lock_guard<std::recursive_mutex> lk(m_mtxQueue);
    m_bFlushPending = 0;
}

int CGatewayConn::CheckLink() const
{
    if (m_nState != kConnected) return -2;
    if (m_nState2 != 5) return -10;
    return 0;
}
