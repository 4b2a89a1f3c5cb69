/*
 * Client side of the quote-station link, built on Qt TCP sockets. A process-wide Lib keeps the
 * poster callback, the profile path and a table of Link objects keyed by handle. Each Link owns a
 * socket and a single-shot login timer. A Link may first speak a SOCKS4 handshake, then sends the
 * login, splits incoming bytes into packets with a frame reader, and hands each packet to the
 * window as a CBvEvent. Events and link removal both go through the Qt event loop, so BVSetPoster
 * and BVDllInit (which needs an application instance) must come before BVConnect, and BVSendData
 * only works after the login answer.
 */
#include "comm/BvComm.h"

#include "comm/BvWire.h"
#include "platform/core/Codec.h"
#include "platform/core/Profile.h"
#include "platform/core/Secret.h"
#include "platform/core/ProxyHandshake.h"
#include "platform/core/Token.h"

#include <QCoreApplication>

#include <algorithm>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// ---- tokens ----

// the library's slots share the program's one token registry, under a kind of their own so that a
// window's or a view's token never reads as one of them
TOKEN32 BVMakeToken(void* p) { return p ? TokenRegister(p, TokenKind::Tag) : 0; }

// Returns the registered pointer of the Tag kind for t.
void* BVTokenGet(TOKEN32 t) { return TokenLookup(t, TokenKind::Tag); }

void BVReleaseToken(TOKEN32 t) { TokenRelease(t, TokenKind::Tag); }

// ---- events ----

CBvEvent::CBvEvent() = default;

CBvEvent::~CBvEvent()
{
    // The tokens point at this event's own strings, so they are released together with it.
    BVReleaseToken(m_tPacket);
    BVReleaseToken(m_tText);
}

void CBvEvent::Bind()
{
    // Binding happens after make_shared, where the object stays put, so the member addresses the
    // tokens hold remain valid for the event's lifetime.
    m_tPacket = BVMakeToken(&strPacket);
    m_tText = BVMakeToken(&strText);
}

// The data and connected layouts share abData bytes, so each accessor is meaningful only for the
// event code that wrote its offset.
DWORD CBvEvent::State() const { return bvwire::GetU32(rec.abData + 0); }
DWORD CBvEvent::Total() const { return bvwire::GetU32(rec.abData + 5); }
DWORD CBvEvent::Received() const { return bvwire::GetU32(rec.abData + 9); }
WORD CBvEvent::ConnWord() const { return bvwire::GetU16(rec.abData + 4); }
DWORD CBvEvent::ServerVersion() const { return bvwire::GetU32(rec.abData + 6); }
DWORD CBvEvent::MinVersion() const { return bvwire::GetU32(rec.abData + 10); }

std::shared_ptr<CBvEvent> CBvEvent::MakeData(DWORD handle, std::string packet, DWORD state, DWORD total, DWORD received)
{
    auto ev = std::make_shared<CBvEvent>();
    ev->Bind();
    ev->strPacket = std::move(packet);
    ev->rec.dwCode = BVE_DATA;
    ev->rec.dwHandle = handle;
    bvwire::PutU32(ev->rec.abData + 0, state);          // +12
    bvwire::PutU32(ev->rec.abData + 5, total);          // +17
    bvwire::PutU32(ev->rec.abData + 9, received);       // +21
    bvwire::PutU32(ev->rec.abData + 13, ev->m_tPacket); // +25
    return ev;
}

std::shared_ptr<CBvEvent> CBvEvent::MakeSimple(DWORD code, DWORD handle, std::string text)
{
    auto ev = std::make_shared<CBvEvent>();
    ev->Bind();
    ev->strText = std::move(text);
    ev->rec.dwCode = code;
    ev->rec.dwHandle = handle;
    // An empty text sends token 0 rather than a pointer to an empty string.
    DWORD t = ev->strText.empty() ? 0 : ev->m_tText;
    // Only FAILED and PROGRESS carry a text token, at different offsets. Other codes carry none.
    if (code == BVE_FAILED)
        bvwire::PutU32(ev->rec.abData + 1, t); // +13
    else if (code == BVE_PROGRESS)
        bvwire::PutU32(ev->rec.abData + 0, t); // +12
    return ev;
}

std::shared_ptr<CBvEvent> CBvEvent::MakeConnected(DWORD handle, WORD w, DWORD server, DWORD minimum)
{
    auto ev = std::make_shared<CBvEvent>();
    ev->Bind();
    ev->rec.dwCode = BVE_CONNECTED;
    ev->rec.dwHandle = handle;
    bvwire::PutU16(ev->rec.abData + 4, w);        // +16
    bvwire::PutU32(ev->rec.abData + 6, server);   // +18
    bvwire::PutU32(ev->rec.abData + 10, minimum); // +22
    return ev;
}

// ---- connections ----

namespace {

struct Link;

struct Lib {
    bool bInit = false;
    std::string strProfile;
    BvPostFn post;
    std::function<int(const char*, DWORD)> options;
    int nLoginTimeoutMs = 30000;
    // 0 is never handed out, because a zero handle slot means no link in BVConnect and is refused
    // by the send calls.
    DWORD nextHandle = 1;
    std::map<DWORD, std::unique_ptr<Link>> links;
};

Lib& L()
{
    static Lib lib;
    return lib;
}

// No application instance means the event is dropped.
void Post(DWORD hWnd, std::shared_ptr<CBvEvent> ev, WPARAM wParam = 0)
{
    // events reach the window through the event loop, never from inside the call that caused them
    QObject* ctx = QCoreApplication::instance();
    if (!ctx)
        return;
    // The lambda holds the shared_ptr, so the event lives until delivery. The poster is looked up
    // at delivery time, not when queued.
    QMetaObject::invokeMethod(
        ctx,
        [hWnd, ev, wParam] {
            if (L().post)
                L().post(hWnd, wParam, ev);
        },
        Qt::QueuedConnection);
}

void RemoveLinkLater(DWORD handle);

struct Link {
    DWORD handle = 0;
    DWORD hWnd = 0;
    bool bLoggedIn = false;
    bool bClosing = false;
    QTcpSocket* sock = nullptr;
    QTimer* loginTimer = nullptr;
    bvwire::CFrameReader reader;
    DWORD lastPartial = 0;
    std::string strUser, strPassword;
    // a SOCKS4 proxy (Qt has no client for it) is spoken to before the login
    std::unique_ptr<gw::CProxyHandshake> proxy;
    std::string strProxyIn;

    Link() { reader.CheckAnswerTypes(); }
    // Destruction runs from a queued erase. deleteLater lets the socket and timer go once control
    // returns to the loop, and disconnect() stops their signals reaching a freed Link.
    ~Link()
    {
        if (loginTimer) {
            loginTimer->stop();
            loginTimer->deleteLater();
        }
        if (sock) {
            sock->disconnect();
            sock->abort();
            sock->deleteLater();
        }
    }

    // a link ends once: before the login it failed, after it it dropped
    void End(const std::string& text)
    {
        if (bClosing)
            return;
        bClosing = true;
        if (bLoggedIn)
            Post(hWnd, CBvEvent::MakeSimple(BVE_DROPPED, handle));
        else
            Post(hWnd, CBvEvent::MakeSimple(BVE_FAILED, handle, text));
        if (sock) {
            // The socket's signals are cut before the abort, so the abort's own disconnected or
            // error signal cannot call End again.
            sock->disconnect();
            sock->abort();
        }
        // Removal is deferred because End runs inside this Link's own signal handlers, and erasing
        // now would destroy the Link mid-call.
        RemoveLinkLater(handle);
    }

    void SendLogin()
    {
        // Layout: type word at 0, client version at 8, a fixed word 11 at 12, and two 32-byte user
        // and password fields at 14 and 46.
        std::string pkt(bvwire::kLoginSize, '\0');
        bvwire::PutU16(&pkt[0], bvwire::kLogin);
        bvwire::PutU32(&pkt[8], BV_CLIENT_VERSION);
        bvwire::PutU16(&pkt[12], 11);
        Utf8ToField(strUser, &pkt[14], 32);
        Utf8ToField(strPassword, &pkt[46], 32);
        std::string f = bvwire::Frame(pkt);
        sock->write(f.data(), static_cast<qint64>(f.size()));
        Post(hWnd, CBvEvent::MakeSimple(BVE_PROGRESS, handle, "正在验证用户..."));
    }

    void OnLoginAnswer(const std::string& p)
    {
        if (p.size() < bvwire::kLoginAnswerHead) {
            End("主站应答错误");
            return;
        }
        DWORD result = bvwire::GetU32(&p[8]);
        WORD w = bvwire::GetU16(&p[12]);
        DWORD server = bvwire::GetU32(&p[14]);
        DWORD minimum = bvwire::GetU32(&p[18]);
        // The text length is clipped to the bytes actually present.
        std::size_t n = bvwire::GetU16(&p[22]);
        n = std::min(n, p.size() - bvwire::kLoginAnswerHead);
        std::string text = GbkToUtf8(std::string_view(p).substr(bvwire::kLoginAnswerHead, n));
        // The answer arrived, so the login timer no longer applies whether the login succeeded or
        // not.
        if (loginTimer)
            loginTimer->stop();
        if (result != 0) {
            End(text.empty() ? "用户名或密码错误!" : text);
            return;
        }
        bLoggedIn = true;
        auto ev = CBvEvent::MakeConnected(handle, w, server, minimum);
        // what follows the text: the upgrade file's digest and length when the station offers a newer version
        ev->strPacket = p.substr(bvwire::kLoginAnswerHead + n);
        Post(hWnd, std::move(ev));
    }

    void OnConnected()
    {
        if (!proxy) {
            SendLogin();
            return;
        }
        std::vector<uint8_t> first = proxy->Start();
        // An empty first message means the handshake could not form a request from the settings.
        if (first.empty()) {
            End("代理服务器设置错误");
            return;
        }
        sock->write(reinterpret_cast<const char*>(first.data()), static_cast<qint64>(first.size()));
    }

    // The proxy's replies; true once the tunnel stands (rest holds what came after them).
    bool OnProxyBytes(const QByteArray& b, std::string& rest)
    {
        strProxyIn.append(b.constData(), static_cast<std::size_t>(b.size()));
        std::vector<uint8_t> send;
        // After Failed, End has run and the link is closing, so the caller stops.
        const auto r = proxy->Feed(strProxyIn, send);
        if (r == gw::CProxyHandshake::Result::Failed) {
            End(proxy->AuthRefused() ? "代理服务器拒绝了用户名或密码" : "代理服务器拒绝连接");
            return false;
        }
        if (!send.empty())
            sock->write(reinterpret_cast<const char*>(send.data()), static_cast<qint64>(send.size()));
        if (r == gw::CProxyHandshake::Result::Continue)
            return false;
        // Dropping the handshake sends later reads straight to the frame reader. The login goes
        // only once the tunnel stands.
        proxy.reset();
        rest.swap(strProxyIn);
        strProxyIn.clear();
        SendLogin();
        return true;
    }

    // The station's pushes are small packets a few milliseconds apart. A station that holds a small
    // packet back until what it sent before is acknowledged (the usual coalescing of small sends)
    // would wait for the system's delayed acknowledgement, up to 40 ms, before each next push: what
    // was read is acknowledged at once instead. The setting holds until the system's next choice,
    // so it is made again after every read.
    void AcknowledgeAtOnce()
    {
        const qintptr fd = sock->socketDescriptor();
        // There is no descriptor yet, so there is nothing to set.
        if (fd < 0)
            return;
        const int one = 1;
        ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }

    void OnReadyRead()
    {
        if (proxy) {
            QByteArray b = sock->readAll();
            std::string rest;
            if (!OnProxyBytes(b, rest))
                return;
            // Bytes that followed the proxy's reply already belong to the station's frames.
            reader.Feed(rest.data(), rest.size());
        } else if (const qint64 n = sock->bytesAvailable(); n > 0) {
            // straight into the reader's buffer: a large answer is copied once on its way in
            const qint64 got = sock->read(reader.Space(static_cast<std::size_t>(n)), n);
            reader.Commit(got > 0 ? static_cast<std::size_t>(got) : 0);
            AcknowledgeAtOnce();
        }
        std::string pkt;
        for (;;) {
            auto r = reader.Next(pkt);
            if (r == bvwire::CFrameReader::Broken) {
                End("主站数据错误");
                return;
            }
            if (r == bvwire::CFrameReader::NeedMore)
                break;
            // Each finished packet restarts the progress count for the next one.
            lastPartial = 0;
            WORD t = bvwire::GetU16(pkt.data());
            // Before login, only the login answer is acted on and other packets are dropped. The
            // bClosing check stops processing of bytes after a failed login.
            if (!bLoggedIn) {
                if (t == bvwire::kLoginAnswer)
                    OnLoginAnswer(pkt);
                if (bClosing)
                    return;
                continue;
            }
            // Types from 0xFF00 up belong to the library and never reach the window as packets.
            if (t >= 0xFF00) {
                // library-level: the keep-alive's answer only tells the window the link lives
                if (t == bvwire::kAliveAnswer)
                    Post(hWnd, CBvEvent::MakeSimple(BVE_DATA, handle), 0xa8);
                continue;
            }
            DWORD n = static_cast<DWORD>(pkt.size());
            Post(hWnd, CBvEvent::MakeData(handle, std::move(pkt), BV_PACKET_COMPLETE, n, n));
            // pkt was moved into the event, so it is cleared for reuse.
            pkt.clear();
        }
        // progress of a large packet still arriving: its first bytes name its AskType
        DWORD total = reader.PendingTotal();
        auto have = reader.PendingBytes();
        // Needs at least the 2-byte type. Progress is posted each time 16384 more bytes have come
        // in: a 50000-byte packet reports at 16384, 32768 and 49152.
        if (bLoggedIn && total > 0 && have.size() > 1 && have.size() - lastPartial >= 16384) {
            lastPartial = static_cast<DWORD>(have.size());
            Post(hWnd, CBvEvent::MakeData(handle, std::string(have.substr(0, 8)), BV_PACKET_PARTIAL, total,
                                          static_cast<DWORD>(have.size())));
        }
    }
};

void RemoveLinkLater(DWORD handle)
{
    QObject* ctx = QCoreApplication::instance();
    if (!ctx)
        return;
    QMetaObject::invokeMethod(
        ctx, [handle] { L().links.erase(handle); }, Qt::QueuedConnection);
}

// Null when the token is unknown.
std::string* TokenString(TOKEN32 t) { return static_cast<std::string*>(BVTokenGet(t)); }

// The [ProxySet] of the profile: kind 1 SOCKS4 (through our own handshake), 2 SOCKS5,
// 3 HTTP/1.0 and 4 HTTP/1.1 (CONNECT; both through Qt). Incomplete settings mean no proxy.
QNetworkProxy ProxyFromProfile(gw::ProxySettings* socks4)
{
    const std::string& f = L().strProfile;
    int kind = static_cast<int>(GetPrivateProfileInt("ProxySet", "Used", 0, f));
    std::string addr = GetPrivateProfileString("ProxySet", "Address", "", f);
    int port = static_cast<int>(GetPrivateProfileInt("ProxySet", "port", 0, f));
    std::string user = GetPrivateProfileString("ProxySet", "ID", "", f);
    std::string pwd = GetPrivateProfileString("ProxySet", "PWD", "", f);
    // the password is kept protected; an older profile may still hold it as typed
    if (std::string plain; IsProtectedSecret(pwd) && UnprotectSecret(pwd, plain))
        pwd = plain;
    else if (IsProtectedSecret(pwd))
        pwd.clear();
    QNetworkProxy p(QNetworkProxy::NoProxy);
    // A missing address or a port outside 1..65535 means no proxy of any kind.
    if (addr.empty() || port <= 0 || port > 65535)
        return p;
    if (kind == 1) {
        socks4->nType = gw::kProxySocks4;
        socks4->strHost = addr;
        socks4->nPort = static_cast<uint16_t>(port);
        socks4->strUser = user;
        // SOCKS4 takes the user only. Qt connects without a proxy, straight to the proxy host,
        // where the handshake is spoken.
        return p;
    }
    if (kind == 2)
        p.setType(QNetworkProxy::Socks5Proxy);
    else if (kind == 3 || kind == 4)
        p.setType(QNetworkProxy::HttpProxy);
    else
        return p;
    p.setHostName(QString::fromStdString(addr));
    p.setPort(static_cast<quint16>(port));
    if (!user.empty()) {
        p.setUser(QString::fromStdString(user));
        p.setPassword(QString::fromStdString(pwd));
    }
    return p;
}

} // namespace

void BVSetPoster(BvPostFn fn) { L().post = std::move(fn); }

int BVDllInit(const char* profilePath)
{
    // Posting and removal both queue on the application object, so init refuses without one.
    if (!profilePath || !QCoreApplication::instance())
        return 0;
    L().strProfile = profilePath;
    L().bInit = true;
    return 1;
}

int BVConnect(BV_CONNECT_PARAM* param)
{
    Lib& lib = L();
    if (!lib.bInit || !param)
        return 0;
    // The caller's handle slot must be registered and hold 0, so a slot already holding a link is
    // refused.
    auto* pHandle = static_cast<DWORD*>(BVTokenGet(param->tHandle));
    if (!pHandle || *pHandle != 0)
        return 0;
    std::string section = TokenString(param->tSection) ? *TokenString(param->tSection) : std::string("行情主站");
    const std::string& f = lib.strProfile;
    int cur = static_cast<int>(GetPrivateProfileInt(section, "当前站", -1, f));
    int count = BVStationCount(f, section);
    // The default of -1 for a missing key also lands here. Example: a current station of 3 with 2
    // stations configured falls back to station 0.
    if (cur < 0 || cur >= count)
        cur = 0;
    std::string addr = GetPrivateProfileString(section, "Address" + std::to_string(cur), "", f);
    int port = static_cast<int>(GetPrivateProfileInt(section, "Port" + std::to_string(cur), 0, f));
    if (addr.empty() || port <= 0 || port > 65535)
        return 0;

    auto link = std::make_unique<Link>();
    Link* l = link.get();
    l->handle = lib.nextHandle++;
    if (lib.nextHandle == 0)
        lib.nextHandle = 1;
    l->hWnd = param->hWnd;
    if (auto* s = TokenString(param->tUserId))
        l->strUser = *s;
    if (auto* s = TokenString(param->tPassword))
        l->strPassword = *s;
    // The socket and timer have no parent. The Link's destructor frees both.
    l->sock = new QTcpSocket();
    gw::ProxySettings socks4;
    l->sock->setProxy(ProxyFromProfile(&socks4));
    if (socks4.nType == gw::kProxySocks4)
        l->proxy = std::make_unique<gw::CProxyHandshake>(socks4, addr, static_cast<uint16_t>(port));
    l->loginTimer = new QTimer();
    l->loginTimer->setSingleShot(true);
    DWORD h = l->handle;
    // Handlers capture the handle, not the Link, and look it up at each signal. A signal after
    // removal then finds nothing instead of a freed object.
    auto find = [h]() -> Link* {
        auto it = L().links.find(h);
        return it == L().links.end() ? nullptr : it->second.get();
    };
    QObject::connect(l->loginTimer, &QTimer::timeout, [find] {
        if (Link* k = find())
            k->End("连接主站超时");
    });
    QObject::connect(l->sock, &QTcpSocket::connected, [find] {
        if (Link* k = find())
            k->OnConnected();
    });
    QObject::connect(l->sock, &QTcpSocket::readyRead, [find] {
        if (Link* k = find())
            k->OnReadyRead();
    });
    QObject::connect(l->sock, &QTcpSocket::disconnected, [find] {
        if (Link* k = find())
            k->End({});
    });
    QObject::connect(l->sock, &QTcpSocket::errorOccurred, [find](QAbstractSocket::SocketError) {
        if (Link* k = find())
            k->End({});
    });
    *pHandle = h;
    // The link goes into the table before the connect starts, so every handler's lookup finds it.
    lib.links[h] = std::move(link);
    Post(l->hWnd, CBvEvent::MakeSimple(BVE_CONNECTING, h));
    // The timer covers the connect, any proxy handshake and the login together.
    l->loginTimer->start(lib.nLoginTimeoutMs);
    if (l->proxy)
        l->sock->connectToHost(QString::fromStdString(socks4.strHost), socks4.nPort);
    else
        l->sock->connectToHost(QString::fromStdString(addr), static_cast<quint16>(port));
    return 1;
}

int BVSendData(DWORD handle, const void* packet, int length)
{
    auto it = L().links.find(handle);
    // At least the 2-byte type word is required.
    if (handle == 0 || it == L().links.end() || !packet || length < 2)
        return 0;
    Link* l = it->second.get();
    if (!l->bLoggedIn || l->bClosing)
        return 0;
    std::string f = bvwire::Frame(std::string_view(static_cast<const char*>(packet), static_cast<std::size_t>(length)));
    // 1 only when the socket accepted the whole frame into its buffer.
    return l->sock->write(f.data(), static_cast<qint64>(f.size())) == static_cast<qint64>(f.size()) ? 1 : 0;
}

int BVSendAliveSign()
{
    int n = 0;
    for (auto& [h, l] : L().links) {
        if (!l->bLoggedIn || l->bClosing)
            continue;
        // An 8-byte packet carrying just the keep-alive type.
        std::string pkt(8, '\0');
        bvwire::PutU16(&pkt[0], bvwire::kAlive);
        std::string f = bvwire::Frame(pkt);
        l->sock->write(f.data(), static_cast<qint64>(f.size()));
        ++n;
    }
    // 1 when at least one logged-in link was sent a keep-alive.
    return n > 0 ? 1 : 0;
}

int BVDisconnect(DWORD handle)
{
    auto it = L().links.find(handle);
    if (handle == 0 || it == L().links.end())
        return 0;
    Link* l = it->second.get();
    // Calling again on a closing link still returns 1.
    if (l->bClosing)
        return 1;
    l->bClosing = true;
    Post(l->hWnd, CBvEvent::MakeSimple(l->bLoggedIn ? BVE_DROPPED : BVE_FAILED, handle));
    l->sock->disconnect();
    l->sock->abort();
    RemoveLinkLater(handle);
    return 1;
}

int BVCloseAll(DWORD hWnd)
{
    for (auto& [h, l] : L().links) {
        // Links are closed without their own events. One CLOSEALL with handle 0 follows, even when
        // no link matched.
        if (l->hWnd != hWnd || l->bClosing)
            continue;
        l->bClosing = true;
        l->sock->disconnect();
        l->sock->abort();
        RemoveLinkLater(h);
    }
    Post(hWnd, CBvEvent::MakeSimple(BVE_CLOSEALL, 0));
    return 1;
}

int BVSetCommOptions(const char* section, DWORD hDlg)
{
    if (!L().options)
        return 0;
    return L().options(section, hDlg);
}

void BVSetOptionsDialog(std::function<int(const char*, DWORD)> fn) { L().options = std::move(fn); }

// Applies to links connected afterwards, since each timer takes the value when BVConnect starts
// it. A value of zero or below restores 30000.
void BVSetLoginTimeout(int ms) { L().nLoginTimeoutMs = ms > 0 ? ms : 30000; }

int BVStationCount(const std::string& profile, const std::string& section)
{
    const int n = static_cast<int>(GetPrivateProfileInt(section, "可选站数", 0, profile));
    // A negative count gives 0, and the count is capped at kMaxStations.
    return n < 0 ? 0 : std::min(n, kMaxStations);
}
