/*
 * Gives Winsock-style asynchronous sockets on top of Qt. Each CAsyncSocket owns a CSocketBridge
 * that holds a Qt TCP socket, TCP server or UDP socket and turns its signals into FD_READ,
 * FD_WRITE, FD_CONNECT, FD_ACCEPT and FD_CLOSE callbacks, queued through the event loop. Stream
 * bytes are drained into the bridge's buffer, which Receive, IOCtl and the read notices all
 * consult. Failures set a thread-local WSA-style code that WSAGetLastError returns, with Qt errors
 * mapped onto WSA values. Create comes first; Close or destruction hands the Qt objects to
 * destroyBridge, which lets queued output flush.
 */
#include "platform/core/AsyncSocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Each thread sees the code set by its own last failing call. Successful calls mostly leave the
// old value in place.
thread_local int t_lastError = 0;
constexpr int g_connectTimeoutMs = 20000; // a connect that takes longer fails
// Handles are counters, not OS descriptors. The counter is atomic so sockets created on different
// threads get distinct values.
std::atomic<SOCKET> g_nextSocketToken{1};

// Qt errors that are not listed become WSAECONNABORTED.
int mapError(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return WSAECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return WSAECONNRESET;
    case QAbstractSocket::HostNotFoundError:
        return WSAHOST_NOT_FOUND;
    case QAbstractSocket::SocketAccessError:
        return WSAEINVAL;
    case QAbstractSocket::SocketResourceError:
        return WSAENOBUFS;
    case QAbstractSocket::SocketTimeoutError:
        return WSAETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return WSAEMSGSIZE;
    case QAbstractSocket::NetworkError:
        return WSAENETDOWN;
    case QAbstractSocket::AddressInUseError:
        return WSAEADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return WSAEADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return WSAEINVAL;
    default:
        return WSAECONNABORTED;
    }
}

// A literal address, or the first IPv4 (else any) address of a name; null when unknown.
QHostAddress resolve(const char* host)
{
    // A host name is resolved with QHostInfo::fromName, which blocks the calling thread until the
    // lookup ends.
    if (!host || !*host)
        return QHostAddress();
    QString h = QString::fromUtf8(host);
    QHostAddress a;
    if (a.setAddress(h))
        return a;
    QHostInfo info = QHostInfo::fromName(h);
    for (const QHostAddress& x : info.addresses())
        if (x.protocol() == QAbstractSocket::IPv4Protocol)
            return x;
    return info.addresses().isEmpty() ? QHostAddress() : info.addresses().first();
}

// An IPv4 address carried as IPv4-mapped IPv6 is printed in dotted IPv4 form.
CString addressText(const QHostAddress& a)
{
    bool ok = false;
    quint32 v4 = a.toIPv4Address(&ok);
    if (ok)
        return CString(QHostAddress(v4).toString().toStdString());
    return CString(a.toString().toStdString());
}

// Lets int-returning calls set the code and return SOCKET_ERROR in one statement.
int fail(int err)
{
    t_lastError = err;
    return SOCKET_ERROR;
}

} // namespace

int WSAGetLastError() { return t_lastError; }

// The Qt side of one socket: holds the Qt socket, buffers what arrived and turns Qt's signals into
// the owner's notifications, always posted through the event loop (never inside a Qt signal).
class CSocketBridge : public QObject {
public:
    // Datagram marks a UDP socket. PeerClosed means the peer ended its side in order; sending may
    // still be possible.
    enum class State { Created, Connecting, Connected, Listening, PeerClosed, Failed, Datagram };

    explicit CSocketBridge(CAsyncSocket* owner) : m_pOwner(owner) {}

    CAsyncSocket* m_pOwner;
    State m_state = State::Created;
    QPointer<QTcpSocket> m_tcp;
    QPointer<QUdpSocket> m_udp;
    QPointer<QTcpServer> m_server;
    QTimer* m_connectTimer = nullptr;

    std::string m_rx; // stream bytes not yet read by the owner
    // Read cursor into m_rx. The consumed prefix is dropped only in drain or when Receive empties
    // the buffer.
    std::size_t m_rxPos = 0;
    // The WSA code that ended the connection, or 0 for an orderly close.
    int m_closeError = 0;

    // These flags allow one pending post per event type, so a burst of Qt signals yields one
    // notice. FD_CONNECT and FD_ACCEPT are not coalesced.
    bool m_readQueued = false;
    bool m_writeQueued = false;
    bool m_closeQueued = false;
    // OnClose is called at most once per bridge.
    bool m_closeDelivered = false;
    bool m_readSinceNotice = true; // the owner read after the last receive notice
    bool m_wantWrite = false;      // a send would have blocked; tell the owner when there is room

    QHostAddress m_udpPeer;
    quint16 m_udpPeerPort = 0;

    std::size_t rxAvailable() const { return m_rx.size() - m_rxPos; }

    // Events the owner has not selected are dropped, not saved for later.
    bool selected(long ev) const { return m_pOwner && (m_pOwner->m_lEvents & ev); }

    // ---- notifications

    void post(long ev, int err = 0)
    {
        // The queued call runs later from the event loop, so a notice never re-enters the code
        // that caused it.
        bool* queued = ev == FD_READ    ? &m_readQueued
                       : ev == FD_WRITE ? &m_writeQueued
                       : ev == FD_CLOSE ? &m_closeQueued
                                        : nullptr;
        if (queued) {
            if (*queued)
                return;
            *queued = true;
        }
        QMetaObject::invokeMethod(
            this, [this, ev, err] { deliver(ev, err); }, Qt::QueuedConnection);
    }

    void deliver(long ev, int err)
    {
        // The flag is cleared before the handler runs, so anything the handler triggers can queue
        // a fresh notice.
        if (ev == FD_READ)
            m_readQueued = false;
        else if (ev == FD_WRITE)
            m_writeQueued = false;
        else if (ev == FD_CLOSE)
            m_closeQueued = false;
        CAsyncSocket* owner = m_pOwner;
        if (!owner || !selected(ev))
            return;
        // the owner may delete itself inside its handler
        std::shared_ptr<bool> alive = owner->m_alive;
        switch (ev) {
        case FD_READ:
            // Another handler may already have consumed the data, so an empty notice is skipped.
            if (!hasIncoming())
                return;
            m_readSinceNotice = false;
            owner->OnReceive(err);
            // A notice is posted again only if the owner read during the handler and data remains.
            // A handler that does not read gets no further FD_READ until Receive or AsyncSelect
            // runs, or until new bytes arrive.
            if (*alive && m_pOwner && m_readSinceNotice && hasIncoming())
                post(FD_READ);
            break;
        case FD_WRITE:
            owner->OnSend(err);
            break;
        case FD_CONNECT:
            owner->OnConnect(err);
            break;
        case FD_ACCEPT:
            owner->OnAccept(err);
            // Posts once more for each connection still pending.
            if (*alive && m_pOwner && m_server && m_server->hasPendingConnections())
                post(FD_ACCEPT);
            break;
        case FD_CLOSE:
            if (m_closeDelivered)
                return;
            // data that came before the close is announced first
            if (hasIncoming() && m_readSinceNotice && !m_readQueued && selected(FD_READ)) {
                post(FD_READ);
                post(FD_CLOSE, err);
                return;
            }
            m_closeDelivered = true;
            owner->OnClose(err);
            break;
        default:
            break;
        }
    }

    bool hasIncoming() const
    {
        if (m_udp)
            return m_udp->hasPendingDatagrams();
        return rxAvailable() > 0;
    }

    // ---- Qt wiring

    void attachTcp(QTcpSocket* s)
    {
        // Making the bridge the socket's parent ties the socket's lifetime to the bridge, and the
        // QPointer becomes null if Qt deletes the socket.
        m_tcp = s;
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(s, &QTcpSocket::bytesWritten, this, [this](qint64) { onBytesWritten(); });
        connect(s, &QTcpSocket::connected, this, [this] { onConnected(); });
        connect(s, &QTcpSocket::disconnected, this, [this] { onDisconnected(0); });
        connect(s, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { onError(e); });
    }

    // Moves everything Qt has buffered into m_rx.
    void drain()
    {
        if (!m_tcp || !m_tcp->isOpen())
            return;
        QByteArray b = m_tcp->readAll();
        if (b.isEmpty())
            return;
        // The consumed prefix is erased once it is at least half the buffer. With size 100, a
        // cursor at 60 erases 60 bytes, while a cursor at 40 keeps them.
        if (m_rxPos > 0 && m_rxPos * 2 >= m_rx.size()) {
            m_rx.erase(0, m_rxPos);
            m_rxPos = 0;
        }
        m_rx.append(b.constData(), static_cast<std::size_t>(b.size()));
    }

    void onReadyRead()
    {
        drain();
        if (rxAvailable() > 0)
            post(FD_READ);
    }

    void onBytesWritten()
    {
        if (!m_tcp)
            return;
        // FD_WRITE comes only after a Send was refused or cut short and the queue has dropped
        // below kSendBufferLimit.
        if (m_wantWrite && m_tcp->bytesToWrite() < CAsyncSocket::kSendBufferLimit) {
            m_wantWrite = false;
            post(FD_WRITE);
        }
    }

    void onConnected()
    {
        stopTimer();
        m_state = State::Connected;
        // A connect that succeeds is followed at once by a writable notice.
        post(FD_CONNECT, 0);
        post(FD_WRITE);
    }

    void onDisconnected(int err)
    {
        // Drains first, so bytes that arrived with the close are kept for Receive.
        drain();
        if (m_state == State::Connecting) {
            m_state = State::Failed;
            post(FD_CONNECT, err ? err : WSAECONNREFUSED);
            return;
        }
        // Failed, PeerClosed, Created and Listening ignore the signal, so each connection reports
        // its end only once.
        if (m_state != State::Connected)
            return;
        m_state = err ? State::Failed : State::PeerClosed;
        m_closeError = err;
        if (rxAvailable() > 0)
            post(FD_READ);
        post(FD_CLOSE, err);
    }

    void onError(QAbstractSocket::SocketError e)
    {
        // While connecting, any error fails the connect, and the timer is stopped so it cannot
        // report a second time.
        if (m_state == State::Connecting) {
            stopTimer();
            m_state = State::Failed;
            post(FD_CONNECT, mapError(e));
            return;
        }
        // an orderly close comes through disconnected(); anything else is an abortive one
        if (e == QAbstractSocket::RemoteHostClosedError || m_state != State::Connected)
            return;
        onDisconnected(mapError(e));
    }

    void startTimer(int ms)
    {
        stopTimer();
        m_connectTimer = new QTimer(this);
        m_connectTimer->setSingleShot(true);
        connect(m_connectTimer, &QTimer::timeout, this, [this] {
            // If connect succeeded or failed before the timeout, the timer does nothing. After
            // abort, the state is Failed, so the signals abort may raise are ignored.
            if (m_state != State::Connecting)
                return;
            m_state = State::Failed;
            if (m_tcp)
                m_tcp->abort();
            post(FD_CONNECT, WSAETIMEDOUT);
        });
        m_connectTimer->start(ms);
    }

    void stopTimer()
    {
        if (m_connectTimer) {
            m_connectTimer->stop();
            // Deletion is deferred rather than immediate.
            m_connectTimer->deleteLater();
            m_connectTimer = nullptr;
        }
    }
};

namespace {

// Used as the unique_ptr deleter for m_bridge, so Close, a second Create and destruction all pass
// through here.
void destroyBridge(CSocketBridge* b)
{
    if (!b)
        return;
    // Notices still queued see a null owner and are dropped.
    b->m_pOwner = nullptr;
    b->disconnect();
    // unsent bytes still go out: an orderly close, then the Qt side goes away
    if (b->m_tcp && b->m_tcp->state() == QAbstractSocket::ConnectedState && b->m_tcp->bytesToWrite() > 0) {
        QTcpSocket* s = b->m_tcp;
        // The socket is detached from the bridge so it outlives it, and it deletes itself when the
        // orderly close ends or fails.
        QObject::disconnect(s, nullptr, b, nullptr);
        s->setParent(nullptr);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QAbstractSocket::errorOccurred, s, &QObject::deleteLater);
        s->disconnectFromHost();
    } else if (b->m_tcp) {
        // Aborting discards any output still queued.
        b->m_tcp->abort();
    }
    // ports are given back now, not when the event loop gets round to it
    if (b->m_server)
        b->m_server->close();
    if (b->m_udp)
        b->m_udp->close();
    // never deleted inside one of its own signals
    b->deleteLater();
}

} // namespace

// No bridge exists until Create. m_alive is shared with deliver so it can tell whether the owner
// died inside a callback.
CAsyncSocket::CAsyncSocket() : m_bridge(nullptr, destroyBridge), m_alive(std::make_shared<bool>(true)) {}

CAsyncSocket::~CAsyncSocket()
{
    *m_alive = false;
    releaseQt();
}

void CAsyncSocket::releaseQt()
{
    m_bridge.reset();
    // Leaves the object ready for another Create.
    m_hSocket = INVALID_SOCKET;
}

// For a stream socket this only records the bind settings and events; the Qt socket is made by
// Connect or Listen, so bind errors show up there. A datagram socket is bound here, and a failed
// bind leaves the object without a bridge or handle.
BOOL CAsyncSocket::Create(UINT port, int type, long events, const char* address)
{
    if (m_hSocket != INVALID_SOCKET) {
        t_lastError = WSAEINVAL;
        return FALSE;
    }
    if (type != SOCK_STREAM && type != SOCK_DGRAM) {
        t_lastError = WSAEINVAL;
        return FALSE;
    }
    m_nType = type;
    m_nBindPort = port;
    m_strBindAddress = address ? address : "";
    m_lEvents = events;
    m_bridge.reset(new CSocketBridge(this));
    if (type == SOCK_DGRAM) {
        auto* u = new QUdpSocket(m_bridge.get());
        // An empty bind address means any IPv4 address.
        QHostAddress bindAddr = m_strBindAddress.empty() ? QHostAddress(QHostAddress::AnyIPv4) : resolve(address);
        if (bindAddr.isNull() || !u->bind(bindAddr, static_cast<quint16>(port))) {
            t_lastError = bindAddr.isNull() ? WSAEADDRNOTAVAIL : mapError(u->error());
            releaseQt();
            return FALSE;
        }
        CSocketBridge* b = m_bridge.get();
        b->m_udp = u;
        b->m_state = CSocketBridge::State::Datagram;
        QObject::connect(u, &QUdpSocket::readyRead, b, [b] { b->post(FD_READ); });
        // A bound UDP socket is writable at once.
        b->post(FD_WRITE);
    }
    m_hSocket = g_nextSocketToken++;
    return TRUE;
}

BOOL CAsyncSocket::Connect(const char* host, UINT port)
{
    CSocketBridge* b = m_bridge.get();
    if (!b) {
        t_lastError = WSAENOTSOCK;
        return FALSE;
    }
    QHostAddress addr = resolve(host);
    // Ports above 0xFFFF are rejected before the 16-bit cast.
    if (addr.isNull() || port == 0 || port > 0xFFFF) {
        t_lastError = WSAEINVAL;
        return FALSE;
    }
    // On UDP this only sets the default peer for Send, and it returns TRUE.
    if (m_nType == SOCK_DGRAM) {
        b->m_udpPeer = addr;
        b->m_udpPeerPort = static_cast<quint16>(port);
        return TRUE;
    }
    if (b->m_state != CSocketBridge::State::Created) {
        t_lastError = b->m_state == CSocketBridge::State::Connecting ? WSAEALREADY : WSAEISCONN;
        return FALSE;
    }
    auto* s = new QTcpSocket();
    b->attachTcp(s);
    // A local bind is done only when Create was given an address or a port.
    if (!m_strBindAddress.empty() || m_nBindPort) {
        QHostAddress local =
            m_strBindAddress.empty() ? QHostAddress(QHostAddress::AnyIPv4) : resolve(m_strBindAddress.c_str());
        if (!s->bind(local, static_cast<quint16>(m_nBindPort))) {
            t_lastError = mapError(s->error());
            return FALSE;
        }
    }
    b->m_state = CSocketBridge::State::Connecting;
    b->startTimer(g_connectTimeoutMs);
    s->connectToHost(addr, static_cast<quint16>(port));
    // Returning FALSE with WSAEWOULDBLOCK is the normal start; the outcome arrives as FD_CONNECT.
    t_lastError = WSAEWOULDBLOCK;
    return FALSE;
}

// The backlog is ignored. Listening is allowed only from the Created state on a stream socket.
BOOL CAsyncSocket::Listen(int)
{
    CSocketBridge* b = m_bridge.get();
    if (!b || m_nType != SOCK_STREAM || b->m_state != CSocketBridge::State::Created) {
        t_lastError = b ? WSAEINVAL : WSAENOTSOCK;
        return FALSE;
    }
    auto* srv = new QTcpServer(b);
    QHostAddress local =
        m_strBindAddress.empty() ? QHostAddress(QHostAddress::AnyIPv4) : resolve(m_strBindAddress.c_str());
    if (local.isNull() || !srv->listen(local, static_cast<quint16>(m_nBindPort))) {
        t_lastError = local.isNull() ? WSAEADDRNOTAVAIL : mapError(srv->serverError());
        delete srv;
        return FALSE;
    }
    b->m_server = srv;
    b->m_state = CSocketBridge::State::Listening;
    QObject::connect(srv, &QTcpServer::newConnection, b, [b] { b->post(FD_ACCEPT); });
    return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& connected)
{
    CSocketBridge* b = m_bridge.get();
    // The target must have no handle yet, meaning not created or already closed.
    if (!b || !b->m_server || connected.m_hSocket != INVALID_SOCKET) {
        t_lastError = WSAEINVAL;
        return FALSE;
    }
    QTcpSocket* s = b->m_server->nextPendingConnection();
    if (!s) {
        t_lastError = WSAEWOULDBLOCK;
        return FALSE;
    }
    connected.m_nType = SOCK_STREAM;
    // The new socket inherits this socket's event mask.
    connected.m_lEvents = m_lEvents;
    connected.m_bridge.reset(new CSocketBridge(&connected));
    CSocketBridge* nb = connected.m_bridge.get();
    nb->attachTcp(s);
    nb->m_state = CSocketBridge::State::Connected;
    connected.m_hSocket = g_nextSocketToken++;
    // Data or a close that came before Accept is announced through the usual notices.
    nb->drain();
    if (nb->rxAvailable() > 0)
        nb->post(FD_READ);
    nb->post(FD_WRITE);
    if (s->state() != QAbstractSocket::ConnectedState)
        nb->onDisconnected(0);
    return TRUE;
}

// A mask of 0 stops all notices, because selected() then fails for every event.
BOOL CAsyncSocket::AsyncSelect(long events)
{
    CSocketBridge* b = m_bridge.get();
    if (!b) {
        t_lastError = WSAENOTSOCK;
        return FALSE;
    }
    m_lEvents = events;
    // re-arming announces what is already there, as Winsock does
    if ((events & FD_READ) && b->hasIncoming())
        b->post(FD_READ);
    // Writable is announced only when a connected socket has room in its send queue, or for UDP.
    if ((events & FD_WRITE) &&
        ((b->m_state == CSocketBridge::State::Connected && b->m_tcp && b->m_tcp->bytesToWrite() < kSendBufferLimit) ||
         b->m_state == CSocketBridge::State::Datagram))
        b->post(FD_WRITE);
    return TRUE;
}

int CAsyncSocket::Send(const void* buf, int len, int)
{
    CSocketBridge* b = m_bridge.get();
    if (!b)
        return fail(WSAENOTSOCK);
    if (len < 0 || (!buf && len > 0))
        return fail(WSAEFAULT);
    if (m_nType == SOCK_DGRAM) {
        // Send on UDP needs a peer set by Connect.
        if (b->m_udpPeer.isNull())
            return fail(WSAENOTCONN);
        qint64 n = b->m_udp->writeDatagram(static_cast<const char*>(buf), len, b->m_udpPeer, b->m_udpPeerPort);
        return n < 0 ? fail(mapError(b->m_udp->error())) : static_cast<int>(n);
    }
    // After an orderly close by the peer, sending goes on while the Qt socket is still connected.
    if (b->m_state == CSocketBridge::State::PeerClosed && b->m_tcp &&
        b->m_tcp->state() == QAbstractSocket::ConnectedState) {
        // the peer only stopped sending; we may still talk
    } else if (b->m_state != CSocketBridge::State::Connected || !b->m_tcp) {
        return fail(b->m_state == CSocketBridge::State::Failed ? (b->m_closeError ? b->m_closeError : WSAECONNRESET)
                                                               : WSAENOTCONN);
    }
    // The queued bytes are capped at kSendBufferLimit. With 100 bytes of room, Send of 500 writes
    // 100 and returns 100, and FD_WRITE follows once the queue drains.
    qint64 room = kSendBufferLimit - b->m_tcp->bytesToWrite();
    if (room <= 0) {
        b->m_wantWrite = true;
        return fail(WSAEWOULDBLOCK);
    }
    qint64 n = b->m_tcp->write(static_cast<const char*>(buf), std::min<qint64>(len, room));
    if (n < 0)
        return fail(mapError(b->m_tcp->error()));
    if (n < len)
        b->m_wantWrite = true;
    return static_cast<int>(n);
}

int CAsyncSocket::Receive(void* buf, int len, int)
{
    CSocketBridge* b = m_bridge.get();
    if (!b)
        return fail(WSAENOTSOCK);
    if (len < 0 || (!buf && len > 0))
        return fail(WSAEFAULT);
    if (m_nType == SOCK_DGRAM) {
        CString addr;
        UINT port = 0;
        return ReceiveFrom(buf, len, addr, port);
    }
    // Reading counts even when nothing is there, so later FD_READ notices resume.
    b->m_readSinceNotice = true;
    b->drain();
    std::size_t avail = b->rxAvailable();
    if (avail > 0) {
        std::size_t n = std::min<std::size_t>(avail, static_cast<std::size_t>(len));
        std::memcpy(buf, b->m_rx.data() + b->m_rxPos, n);
        b->m_rxPos += n;
        if (b->m_rxPos == b->m_rx.size()) {
            b->m_rx.clear();
            b->m_rxPos = 0;
        }
        return static_cast<int>(n);
    }
    // With the buffer empty, 0 means an orderly close, Connected gives WSAEWOULDBLOCK, and a
    // failed connection gives its stored code.
    switch (b->m_state) {
    case CSocketBridge::State::PeerClosed:
        return 0;
    case CSocketBridge::State::Connected:
        return fail(WSAEWOULDBLOCK);
    case CSocketBridge::State::Failed:
        return fail(b->m_closeError ? b->m_closeError : WSAECONNRESET);
    default:
        return fail(WSAENOTCONN);
    }
}

int CAsyncSocket::SendTo(const void* buf, int len, UINT port, const char* host, int flags)
{
    CSocketBridge* b = m_bridge.get();
    if (!b)
        return fail(WSAENOTSOCK);
    // A stream socket ignores host and port and sends to its peer.
    if (m_nType != SOCK_DGRAM)
        return Send(buf, len, flags);
    if (len < 0 || (!buf && len > 0))
        return fail(WSAEFAULT);
    QHostAddress addr = resolve(host);
    if (addr.isNull() || port == 0 || port > 0xFFFF)
        return fail(WSAEINVAL);
    qint64 n = b->m_udp->writeDatagram(static_cast<const char*>(buf), len, addr, static_cast<quint16>(port));
    return n < 0 ? fail(mapError(b->m_udp->error())) : static_cast<int>(n);
}

int CAsyncSocket::ReceiveFrom(void* buf, int len, CString& address, UINT& port, int flags)
{
    CSocketBridge* b = m_bridge.get();
    if (!b)
        return fail(WSAENOTSOCK);
    if (m_nType != SOCK_DGRAM) {
        // The result of GetPeerName is ignored; address and port stay unchanged if it fails.
        GetPeerName(address, port);
        return Receive(buf, len, flags);
    }
    if (len < 0 || (!buf && len > 0))
        return fail(WSAEFAULT);
    b->m_readSinceNotice = true;
    // Each call takes one whole datagram.
    if (!b->m_udp->hasPendingDatagrams())
        return fail(WSAEWOULDBLOCK);
    QNetworkDatagram d = b->m_udp->receiveDatagram();
    if (!d.isValid())
        return fail(WSAEWOULDBLOCK);
    address = addressText(d.senderAddress());
    port = static_cast<UINT>(d.senderPort());
    QByteArray data = d.data();
    int n = std::min(len, static_cast<int>(data.size()));
    if (n > 0)
        std::memcpy(buf, data.constData(), static_cast<std::size_t>(n));
    // A datagram longer than len is cut to len bytes, the rest is lost, and the call fails with
    // WSAEMSGSIZE after copying.
    if (data.size() > len)
        return fail(WSAEMSGSIZE);
    return n;
}

// No OnClose is sent for a socket closed locally, since the bridge is released without a notice.
void CAsyncSocket::Close() { releaseQt(); }

BOOL CAsyncSocket::GetPeerName(CString& address, UINT& port) const
{
    CSocketBridge* b = m_bridge.get();
    // TCP is tried first, then the UDP default peer set by Connect.
    if (b && b->m_tcp && b->m_tcp->state() == QAbstractSocket::ConnectedState) {
        address = addressText(b->m_tcp->peerAddress());
        port = b->m_tcp->peerPort();
        return TRUE;
    }
    if (b && b->m_udp && !b->m_udpPeer.isNull()) {
        address = addressText(b->m_udpPeer);
        port = b->m_udpPeerPort;
        return TRUE;
    }
    t_lastError = b ? WSAENOTCONN : WSAENOTSOCK;
    return FALSE;
}

BOOL CAsyncSocket::GetSockName(CString& address, UINT& port) const
{
    CSocketBridge* b = m_bridge.get();
    const QAbstractSocket* s =
        b ? (b->m_tcp ? static_cast<QAbstractSocket*>(b->m_tcp.data()) : static_cast<QAbstractSocket*>(b->m_udp.data()))
          : nullptr;
    // A bound or connected socket reports its own end. Otherwise a listening server reports its
    // address.
    if (s && s->state() != QAbstractSocket::UnconnectedState) {
        address = addressText(s->localAddress());
        port = s->localPort();
        return TRUE;
    }
    if (b && b->m_server) {
        address = addressText(b->m_server->serverAddress());
        port = b->m_server->serverPort();
        return TRUE;
    }
    t_lastError = b ? WSAEINVAL : WSAENOTSOCK;
    return FALSE;
}

BOOL CAsyncSocket::IOCtl(long command, DWORD* argument)
{
    CSocketBridge* b = m_bridge.get();
    if (!b || !argument) {
        t_lastError = b ? WSAEFAULT : WSAENOTSOCK;
        return FALSE;
    }
    // FIONREAD is the only command handled.
    if (command != static_cast<long>(FIONREAD)) {
        t_lastError = WSAEINVAL;
        return FALSE;
    }
    if (b->m_udp) {
        // For UDP only the size of the next datagram is counted. For a stream, the Qt buffer is
        // drained first so the count is complete.
        qint64 n = b->m_udp->hasPendingDatagrams() ? b->m_udp->pendingDatagramSize() : 0;
        *argument = static_cast<DWORD>(std::max<qint64>(n, 0));
    } else {
        b->drain();
        *argument = static_cast<DWORD>(b->rxAvailable());
    }
    return TRUE;
}
