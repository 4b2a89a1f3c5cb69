/*
 * Runs the client side of the SOCKS4/4a, SOCKS5 and HTTP CONNECT handshakes as plain byte
 * messages. Start builds the first message and sets the step to 1. Feed uses ReplySize to cut the
 * incoming stream into replies and passes each one to OnReply, which checks it and produces the
 * next message. For SOCKS5, m_nStep records the stage (1 method choice, 2 user and password, 3
 * connect), and ReplySize reads it, so Start must run before any reply is fed. Fail stores the
 * reason and the credential flag, and after that OnReply returns Failed for every reply.
 */
#include "platform/core/ProxyHandshake.h"

#include <cstring>
#include <string_view>

namespace gw {

bool IsDottedIpv4(const std::string& host, uint8_t out[4])
{
    uint8_t b[4];
    int part = 0;
    size_t i = 0;
    while (part < 4) {
        if (i >= host.size() || host[i] < '0' || host[i] > '9')
            return false;
        unsigned v = 0;
        size_t digits = 0;
        // The cap of four digits keeps v from overflowing on a long digit run; a fourth digit
        // makes the check below fail.
        while (i < host.size() && host[i] >= '0' && host[i] <= '9' && digits < 4) {
            v = v * 10 + unsigned(host[i] - '0');
            i++;
            digits++;
        }
        if (v > 255 || digits > 3)
            return false;
        b[part++] = uint8_t(v);
        if (part < 4) {
            if (i >= host.size() || host[i] != '.')
                return false;
            i++;
        }
    }
    if (i != host.size())
        return false;
    if (out)
        std::memcpy(out, b, 4);
    return true;
}

CProxyHandshake::CProxyHandshake(const ProxySettings& proxy, std::string targetHost, uint16_t targetPort)
    : m_proxy(proxy), m_strTarget(std::move(targetHost)), m_nTargetPort(targetPort)
{}

CProxyHandshake::Result CProxyHandshake::Fail(const char* why, bool auth)
{
    m_bFailed = true;
    m_bAuthRefused = auth;
    m_strReason = why;
    return Result::Failed;
}

std::vector<uint8_t> CProxyHandshake::Start()
{
    std::vector<uint8_t> m;
    m_nStep = 1;
    switch (m_proxy.nType) {
    case kProxySocks4: {
        uint8_t ip[4];
        // Version 4, command 1 (connect), then the port high byte first: port 443 gives 0x01,
        // 0xBB.
        m = {0x04, 0x01, uint8_t(m_nTargetPort >> 8), uint8_t(m_nTargetPort)};
        if (IsDottedIpv4(m_strTarget, ip)) {
            m.insert(m.end(), ip, ip + 4);
            m.push_back(0);
        } else {
            // 4a: the proxy resolves the name
            m.insert(m.end(), {0, 0, 0, 1, 0});
            m.insert(m.end(), m_strTarget.begin(), m_strTarget.end());
            m.push_back(0);
        }
        break;
    }
    case kProxySocks5:
        // lengths on the wire are single bytes; a longer value would be cut and sent wrong
        if (m_proxy.strUser.size() > 255 || m_proxy.strPassword.size() > 255 || m_strTarget.size() > 255) {
            Fail("proxy user name, password or host name longer than 255 bytes");
            return {};
        }
        // The greeting offers method 0 (none), or methods 2 (user/password) and 0 when a user name
        // is set.
        if (m_proxy.strUser.empty())
            m = {0x05, 0x01, 0x00};
        else
            m = {0x05, 0x02, 0x02, 0x00};
        break;
    case kProxyHttp: {
        std::string host = m_strTarget;
        std::string req =
            "CONNECT " + host + ":" + std::to_string(m_nTargetPort) + " HTTP/1.0\r\nHost:" + host + "\r\n\r\n";
        m.assign(req.begin(), req.end());
        break;
    }
    default:
        Fail("unknown proxy type");
        return {};
    }
    return m;
}

std::vector<uint8_t> CProxyHandshake::Socks5Connect() const
{
    // Version 5, connect, reserved 0; then address type 1 with four bytes or type 3 with a
    // one-byte length and the name (Start refused names over 255 bytes); then the port high byte
    // first.
    std::vector<uint8_t> m = {0x05, 0x01, 0x00};
    uint8_t ip[4];
    if (IsDottedIpv4(m_strTarget, ip)) {
        m.push_back(0x01);
        m.insert(m.end(), ip, ip + 4);
    } else {
        m.push_back(0x03);
        m.push_back(uint8_t(m_strTarget.size()));
        m.insert(m.end(), m_strTarget.begin(), m_strTarget.end());
    }
    m.push_back(uint8_t(m_nTargetPort >> 8));
    m.push_back(uint8_t(m_nTargetPort));
    return m;
}

// SOCKS4 replies are always 8 bytes, and SOCKS5 replies before step 3 are 2 bytes. The step-3
// reply is a 4-byte header, then the address by its type, then a 2-byte port: a type 3 name of 9
// bytes needs 5 + 9 + 2 = 16 bytes.
size_t CProxyHandshake::ReplySize(const uint8_t* p, size_t n) const
{
    if (!p || n == 0)
        return 0;
    switch (m_proxy.nType) {
    case kProxySocks4:
        return n >= 8 ? 8 : 0;
    case kProxySocks5: {
        if (m_nStep != 3)
            return n >= 2 ? 2 : 0;
        if (n < 4)
            return 0;
        if (p[1] != 0)
            return n; // refused: what the address holds does not matter
        size_t need;
        if (p[3] == 0x01)
            need = 4 + 4 + 2;
        else if (p[3] == 0x04)
            need = 4 + 16 + 2;
        else if (p[3] == 0x03) {
            if (n < 5)
                return 0;
            need = 5 + size_t(p[4]) + 2;
        } else
            return 4;
        return n >= need ? need : 0;
    }
    case kProxyHttp: {
        // a reply whose blank line is not within the bound is taken whole as it stands and refused,
        // however the network cut it: what lies behind the bound never reaches the peer
        std::string_view s(reinterpret_cast<const char*>(p), n);
        size_t end = s.substr(0, kMaxHttpReply).find("\r\n\r\n");
        if (end != std::string_view::npos && end + 4 <= kMaxHttpReply)
            return end + 4;
        return n >= kMaxHttpReply ? n : 0;
    }
    default:
        return n;
    }
}

CProxyHandshake::Result CProxyHandshake::Feed(std::string& in, std::vector<uint8_t>& send)
{
    send.clear();
    for (;;) {
        const auto* p = reinterpret_cast<const uint8_t*>(in.data());
        // The loop continues after Continue because the next reply may already be in the buffer.
        const size_t n = ReplySize(p, in.size());
        if (n == 0)
            return m_bFailed ? Result::Failed : Result::Continue;
        std::vector<uint8_t> next;
        const Result r = OnReply(p, n, next);
        // The bytes are erased only after OnReply, since p points into in's storage.
        in.erase(0, n);
        send.insert(send.end(), next.begin(), next.end());
        if (r != Result::Continue)
            return r;
    }
}

CProxyHandshake::Result CProxyHandshake::OnReply(const uint8_t* p, size_t n, std::vector<uint8_t>& send)
{
    send.clear();
    if (m_bFailed)
        return Result::Failed;
    if (!p || n < 2)
        return Fail("proxy reply too short");
    switch (m_proxy.nType) {
    case kProxySocks4:
        if (p[0] != 0 || p[1] != 0x5A)
            return Fail("SOCKS4 proxy refused the connection");
        return Result::Done;
    case kProxyHttp: {
        static const char kOk[] = "HTTP/1.0 200 Connection established";
        std::string reply(reinterpret_cast<const char*>(p), n);
        // find gives the first blank line, so it must sit at the very end: the reply runs exactly
        // through it, as ReplySize cut it.
        if (n < 4 || n > kMaxHttpReply || reply.find("\r\n\r\n") != n - 4)
            return Fail("HTTP proxy reply too long");
        // The reply is accepted only if it contains this exact status text somewhere.
        if (reply.find(kOk) == std::string::npos)
            return Fail("HTTP proxy refused the connection");
        return Result::Done;
    }
    case kProxySocks5:
        if (m_nStep == 1) {
            if (p[0] != 5)
                return Fail("SOCKS5 proxy reply malformed");
            if (p[1] == 0) {
                send = Socks5Connect();
                m_nStep = 3;
                return Result::Continue;
            }
            if (p[1] == 2) {
                if (m_proxy.strUser.empty())
                    return Fail("SOCKS5 proxy demands a user name", true);
                // User/password subnegotiation: version 1, then the user and the password, each
                // preceded by a one-byte length.
                send = {0x01, uint8_t(m_proxy.strUser.size())};
                send.insert(send.end(), m_proxy.strUser.begin(), m_proxy.strUser.end());
                send.push_back(uint8_t(m_proxy.strPassword.size()));
                send.insert(send.end(), m_proxy.strPassword.begin(), m_proxy.strPassword.end());
                m_nStep = 2;
                return Result::Continue;
            }
            // Counted as a credential refusal when a user was offered or when the proxy answered
            // 0xFF.
            return Fail("SOCKS5 proxy accepts none of our methods", !m_proxy.strUser.empty() || p[1] == 0xFF);
        }
        if (m_nStep == 2) {
            if (p[0] != 1)
                return Fail("SOCKS5 proxy reply malformed");
            if (p[1] != 0)
                return Fail("SOCKS5 proxy refused the user name or password", true);
            send = Socks5Connect();
            m_nStep = 3;
            return Result::Continue;
        }
        // At step 3 the reply must have version 5 and status 0 (succeeded).
        if (p[0] != 5 || p[1] != 0)
            return Fail("SOCKS5 proxy refused the connection");
        // the bound address must be of a known type, or where the tunnel starts is unknown
        if (n < 4 || (p[3] != 0x01 && p[3] != 0x03 && p[3] != 0x04))
            return Fail("SOCKS5 proxy reply malformed");
        return Result::Done;
    default:
        return Fail("unknown proxy type");
    }
}

} // namespace gw
