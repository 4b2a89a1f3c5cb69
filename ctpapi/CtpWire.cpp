#include "ctpapi/CtpWire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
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

bool ParseFrontAddress(const std::string& addr, std::string& host, int& port)
{
    std::string a = addr.substr(0, addr.find(' ')); // a proxy part follows after a blank
    std::size_t p = a.find("://");
    if (p != std::string::npos)
        a = a.substr(p + 3);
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

} // namespace ctpwire
