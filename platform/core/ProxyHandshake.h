// The client side of the proxy handshakes the program's links can go through: SOCKS4 (4a for names),
// SOCKS5 without or with user and password, HTTP CONNECT. Pure byte dialogue, no socket.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gw {

enum ProxyType { kProxyNone = 0, kProxySocks4 = 1, kProxySocks5 = 2, kProxyHttp = 3 };

// Settings of the application's proxy (type 0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTP).
struct ProxySettings {
    int nType = kProxyNone;
    std::string strHost;
    uint16_t nPort = 0;
    std::string strUser;
    std::string strPassword;
};

bool IsDottedIpv4(const std::string& host, uint8_t out[4] = nullptr);

class CProxyHandshake {
public:
    enum class Result { Continue, Done, Failed };

    CProxyHandshake(const ProxySettings& proxy, std::string targetHost, uint16_t targetPort);

    // The first message, sent as soon as the proxy accepts the TCP connection; empty (and Failed())
    // when the settings cannot be sent (a SOCKS5 name or password over 255 bytes, an unknown type).
    std::vector<uint8_t> Start();
    // One reply as read from the proxy; what to send next goes into send.
    Result OnReply(const uint8_t* p, size_t n, std::vector<uint8_t>& send);
    // For a reader that takes the stream as it comes: how many of the n bytes at p make the reply
    // now awaited (what follows it belongs to the tunnelled peer); 0 while more must arrive. An HTTP
    // reply is awaited up to kMaxHttpReply bytes with its blank line; one without is all n bytes then
    // (OnReply refuses it).
    size_t ReplySize(const uint8_t* p, size_t n) const;
    // The proxy's bytes as they come, however the network cuts them: in collects them, every
    // complete reply is taken, and what to send next goes into send. Continue while more must come;
    // Done once the tunnel stands, in then holds what came after the last reply (the peer's first bytes).
    Result Feed(std::string& in, std::vector<uint8_t>& send);

    bool Failed() const { return m_bFailed; }
    // the longest HTTP proxy reply waited for (its blank line included)
    static constexpr size_t kMaxHttpReply = 8192;
    // What went wrong, for the user ("proxy refused the user name or password", ...)
    const std::string& FailReason() const { return m_strReason; }
    // True when the proxy refused our credentials (as opposed to a broken or unexpected reply).
    bool AuthRefused() const { return m_bAuthRefused; }

private:
    std::vector<uint8_t> Socks5Connect() const;
    Result Fail(const char* why, bool auth = false);

    ProxySettings m_proxy;
    std::string m_strTarget;
    uint16_t m_nTargetPort;
    int m_nStep = 0;
    bool m_bFailed = false;
    bool m_bAuthRefused = false;
    std::string m_strReason;
};

} // namespace gw
