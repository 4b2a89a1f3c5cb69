#include "ctpapi/CtpWire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace ctpwire {

int RowSize(uint16_t type)
{
    switch (type) {
#define CTP_SZ_REQ(name, field, kind)                                                                                  \
    case T_##name:                                                                                                     \
        return static_cast<int>(sizeof(field));
        CTP_REQUESTS(CTP_SZ_REQ)
#undef CTP_SZ_REQ
#define CTP_SZ_RSP(name, field)                                                                                        \
    case T_##name:                                                                                                     \
        return static_cast<int>(sizeof(field));
        CTP_RESPONSES(CTP_SZ_RSP)
#undef CTP_SZ_RSP
#define CTP_SZ_RTN(name, field, stream)                                                                                \
    case T_##name:                                                                                                     \
        return static_cast<int>(sizeof(field));
        CTP_RETURNS(CTP_SZ_RTN)
#undef CTP_SZ_RTN
#define CTP_SZ_ERR(name, field)                                                                                        \
    case T_##name:                                                                                                     \
        return static_cast<int>(sizeof(field));
        CTP_ERRRETURNS(CTP_SZ_ERR)
#undef CTP_SZ_ERR
    case T_FRONTHELLO:
        return static_cast<int>(sizeof(FRONTHELLO));
    case T_RESUME:
        return static_cast<int>(sizeof(RESUME));
    case T_RSPERROR:
    case T_HEARTBEAT:
        return 0;
    default:
        return -1;
    }
}

bool IsQuery(uint16_t type)
{
    switch (type) {
#define CTP_Q_Q true
#define CTP_Q_O false
#define CTP_ISQ(name, field, kind)                                                                                     \
    case T_##name:                                                                                                     \
        return CTP_Q_##kind;
        CTP_REQUESTS(CTP_ISQ)
#undef CTP_ISQ
#undef CTP_Q_Q
#undef CTP_Q_O
    default:
        return false;
    }
}

bool IsPrivateReturn(uint16_t type)
{
    switch (type) {
#define CTP_S_P true
#define CTP_S_U false
#define CTP_ISP(name, field, stream)                                                                                   \
    case T_##name:                                                                                                     \
        return CTP_S_##stream;
        CTP_RETURNS(CTP_ISP)
#undef CTP_ISP
#undef CTP_S_P
#undef CTP_S_U
    default:
        return false;
    }
}

std::string Encode(uint16_t type, int32_t reqId, uint8_t flags, uint32_t seq, const CThostFtdcRspInfoField* info,
                   const void* row, std::size_t rowSize)
{
    FRAMEHDR h{};
    h.type = type;
    h.reqId = reqId;
    h.flags = static_cast<uint8_t>((flags & F_LAST) | (info ? F_RSPINFO : 0));
    h.seq = seq;
    std::size_t n = sizeof h + (info ? sizeof *info : 0) + (row ? rowSize : 0);
    h.len = static_cast<uint32_t>(n - sizeof(uint32_t));
    std::string out;
    out.reserve(n);
    out.append(reinterpret_cast<const char*>(&h), sizeof h);
    if (info)
        out.append(reinterpret_cast<const char*>(info), sizeof *info);
    if (row)
        out.append(static_cast<const char*>(row), rowSize);
    return out;
}

bool Decode(std::string_view body, Frame& f)
{
    constexpr std::size_t kHead = sizeof(FRAMEHDR) - sizeof(uint32_t);
    if (body.size() < kHead)
        return false;
    f.h.len = static_cast<uint32_t>(body.size());
    std::memcpy(reinterpret_cast<char*>(&f.h) + sizeof(uint32_t), body.data(), kHead);
    body.remove_prefix(kHead);
    f.bInfo = (f.h.flags & F_RSPINFO) != 0;
    if (f.bInfo) {
        if (body.size() < sizeof f.info)
            return false;
        std::memcpy(&f.info, body.data(), sizeof f.info);
        f.info.ErrorMsg[sizeof f.info.ErrorMsg - 1] = 0;
        body.remove_prefix(sizeof f.info);
    }
    int want = RowSize(f.h.type);
    if (want < 0 || (!body.empty() && body.size() != static_cast<std::size_t>(want)))
        return false;
    f.row.assign(body.data(), body.size());
    return true;
}

int ConnectTcp(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res)
        return -1;
    int fd = ::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, res->ai_addr, res->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd >= 0) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

bool SendAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

static bool ReadExact(int fd, char* p, std::size_t n)
{
    while (n) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool ReadFrame(int fd, Frame& f)
{
    uint32_t len = 0;
    if (!ReadExact(fd, reinterpret_cast<char*>(&len), sizeof len))
        return false;
    if (len > kMaxFrame)
        return false;
    std::string body(len, '\0');
    if (len && !ReadExact(fd, body.data(), len))
        return false;
    return Decode(body, f);
}

int CFrameReader::Read(int fd, Frame& f, int waitMs)
{
    if (const int r = Take(f))
        return r;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, waitMs);
    if (r == 0 || (r < 0 && errno == EINTR))
        return 0;
    if (r < 0)
        return -1;
    // what has come: at least the rest of the frame begun, so that a large one takes few reads
    m_buf.erase(0, m_at);
    m_at = 0;
    std::size_t want = sizeof(uint32_t);
    if (m_buf.size() >= sizeof(uint32_t)) {
        uint32_t len = 0;
        std::memcpy(&len, m_buf.data(), sizeof len);
        want += len;
    }
    want = std::max<std::size_t>(want - std::min(want, m_buf.size()), kReadChunk);
    const std::size_t had = m_buf.size();
    m_buf.resize(had + want);
    ssize_t n = ::recv(fd, m_buf.data() + had, want, MSG_DONTWAIT);
    m_buf.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n == 0)
        return -1;
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    return Take(f);
}

int CFrameReader::Take(Frame& f)
{
    const std::size_t held = m_buf.size() - m_at;
    if (held < sizeof(uint32_t))
        return 0;
    uint32_t len = 0;
    std::memcpy(&len, m_buf.data() + m_at, sizeof len);
    if (len > kMaxFrame)
        return -1;
    if (held < sizeof len + len)
        return 0;
    const bool ok = Decode(std::string_view(m_buf).substr(m_at + sizeof len, len), f);
    m_at += sizeof len + len;
    if (m_at == m_buf.size()) {
        m_buf.clear();
        m_at = 0;
    }
    return ok ? 1 : -1;
}

int ReadFrameBy(CFrameReader& reader, int fd, Frame& f, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return 0;
        if (const int r = reader.Read(fd, f, static_cast<int>(std::min<long long>(left, 1000))))
            return r;
    }
}

namespace {

std::atomic<int> s_nBeatInterval{HEARTBEAT{}.nIntervalMs};
std::atomic<int> s_nBeatWarn{HEARTBEAT{}.nWarnMs};
std::atomic<int> s_nBeatTimeout{HEARTBEAT{}.nTimeoutMs};

} // namespace

HEARTBEAT Heartbeat() { return {s_nBeatInterval.load(), s_nBeatWarn.load(), s_nBeatTimeout.load()}; }

void SetHeartbeat(const HEARTBEAT& h)
{
    s_nBeatInterval = std::max(1, h.nIntervalMs);
    s_nBeatWarn = std::max(1, h.nWarnMs);
    s_nBeatTimeout = std::max(1, h.nTimeoutMs);
}

namespace {

bool ParseHostPort(const std::string& a, std::string& host, int& port)
{
    std::size_t c = a.rfind(':');
    if (c == std::string::npos || c == 0)
        return false;
    host = a.substr(0, c);
    char* end = nullptr;
    long v = std::strtol(a.c_str() + c + 1, &end, 10);
    if (!end || *end || v <= 0 || v > 65535)
        return false;
    port = static_cast<int>(v);
    return true;
}

// A SOCKS4 (4a for a name) CONNECT; the user name travels as the user id.
bool Socks4Connect(int fd, const FRONTPROXY& p, const std::string& host, int port)
{
    std::string m = {4, 1, static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
    in_addr ip{};
    const bool dotted = ::inet_pton(AF_INET, host.c_str(), &ip) == 1;
    if (dotted)
        m.append(reinterpret_cast<const char*>(&ip), 4);
    else
        m.append({0, 0, 0, 1});
    m += p.strUser;
    m.push_back(0);
    if (!dotted) {
        m += host;
        m.push_back(0);
    }
    char r[8];
    return SendAll(fd, m) && ReadExact(fd, r, sizeof r) && r[0] == 0 && r[1] == 0x5A;
}

// SOCKS5 with no authentication or with user and password, then CONNECT to the front.
bool Socks5Connect(int fd, const FRONTPROXY& p, const std::string& host, int port)
{
    const bool auth = !p.strUser.empty();
    if (p.strUser.size() > 255 || p.strPassword.size() > 255 || host.size() > 255)
        return false;
    char r[4];
    if (!SendAll(fd, auth ? std::string{5, 2, 0, 2} : std::string{5, 1, 0}) || !ReadExact(fd, r, 2) || r[0] != 5)
        return false;
    if (r[1] == 2 && auth) {
        std::string m = {1, static_cast<char>(p.strUser.size())};
        m += p.strUser;
        m.push_back(static_cast<char>(p.strPassword.size()));
        m += p.strPassword;
        const bool sent = SendAll(fd, m);
        std::fill(m.begin(), m.end(), '\0');
        // the user/password reply is of version 1
        if (!sent || !ReadExact(fd, r, 2) || r[0] != 1 || r[1] != 0)
            return false;
    } else if (r[1] != 0) {
        return false;
    }
    std::string m = {5, 1, 0};
    in_addr ip{};
    if (::inet_pton(AF_INET, host.c_str(), &ip) == 1) {
        m.push_back(1);
        m.append(reinterpret_cast<const char*>(&ip), 4);
    } else {
        m.push_back(3);
        m.push_back(static_cast<char>(host.size()));
        m += host;
    }
    m.push_back(static_cast<char>(port >> 8));
    m.push_back(static_cast<char>(port & 0xFF));
    if (!SendAll(fd, m) || !ReadExact(fd, r, 4) || r[0] != 5 || r[1] != 0)
        return false;
    // the bound address that ends the reply
    std::size_t rest = r[3] == 1 ? 4 : r[3] == 4 ? 16 : 0;
    if (r[3] == 3) {
        unsigned char len = 0;
        if (!ReadExact(fd, reinterpret_cast<char*>(&len), 1))
            return false;
        rest = len;
    } else if (rest == 0) {
        return false;
    }
    char bound[258];
    return ReadExact(fd, bound, rest + 2);
}

} // namespace

bool ParseFrontProxy(const std::string& addr, FRONTPROXY& proxy)
{
    proxy = FRONTPROXY{};
    const std::size_t blank = addr.find(' ');
    const std::size_t from = blank == std::string::npos ? std::string::npos : addr.find_first_not_of(' ', blank);
    if (from == std::string::npos)
        return true;
    std::string a = addr.substr(from);
    for (const auto& [scheme, version] :
         {std::pair<const char*, int>{"sock4://", 4}, {"sock5://", 5}, {"socks4://", 4}, {"socks5://", 5}})
        if (a.rfind(scheme, 0) == 0) {
            proxy.nVersion = version;
            a.erase(0, std::strlen(scheme));
            break;
        }
    if (proxy.nVersion == 0)
        return false;
    // the password may hold '@' or ':': the host follows the last '@', the user ends at the first ':'
    const std::size_t at = a.rfind('@');
    if (at != std::string::npos) {
        const std::string cred = a.substr(0, at);
        const std::size_t colon = cred.find(':');
        proxy.strUser = cred.substr(0, colon);
        if (colon != std::string::npos)
            proxy.strPassword = cred.substr(colon + 1);
        a.erase(0, at + 1);
    }
    return ParseHostPort(a, proxy.strHost, proxy.nPort);
}

int ConnectFront(const std::string& addr)
{
    std::string host;
    int port = 0;
    FRONTPROXY proxy;
    if (!ParseFrontAddress(addr, host, port) || !ParseFrontProxy(addr, proxy))
        return -1;
    if (proxy.nVersion == 0)
        return ConnectTcp(host, port);
    const int fd = ConnectTcp(proxy.strHost, proxy.nPort);
    if (fd < 0)
        return -1;
    // a proxy that stops answering does not hold the session's thread for long
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const bool ok = proxy.nVersion == 4 ? Socks4Connect(fd, proxy, host, port) : Socks5Connect(fd, proxy, host, port);
    std::fill(proxy.strPassword.begin(), proxy.strPassword.end(), '\0');
    if (!ok) {
        ::close(fd);
        return -1;
    }
    wait = timeval{0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

bool ParseFrontAddress(const std::string& addr, std::string& host, int& port)
{
    std::string a = addr.substr(0, addr.find(' ')); // a proxy part follows after a blank
    std::size_t p = a.find("://");
    if (p != std::string::npos)
        a = a.substr(p + 3);
    return ParseHostPort(a, host, port);
}

} // namespace ctpwire
