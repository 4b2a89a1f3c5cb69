// Real proxy servers for link tests on loopback: danted (SOCKS4/SOCKS5) and tinyproxy (HTTP CONNECT),
// each started with a config in a temporary folder on a free port and stopped with the object.
#pragma once
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace bvtest {

// a loopback port nothing listens on just now
uint16_t FreePort();
bool PortOpen(uint16_t port);

class ProxyServer {
public:
    ProxyServer();
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    uint16_t Port() const { return m_nPort; }
    // Each returns "" once the server listens, else why it could not be started.
    // method: danted's socksmethod ("none", or "username" to check users against the system's accounts)
    std::string StartDante(const char* method);
    // connectPort: the one port CONNECT may reach
    std::string StartTinyproxy(uint16_t connectPort);
    // The server's log so far; danted names each connection it passes ("... -> 127.0.0.1.<port>").
    std::string Log() const;

private:
    bool Start(const QString& binary, const QStringList& args, std::string& why);
    QTemporaryDir m_dir;
    QProcess m_proc;
    uint16_t m_nPort;
};

} // namespace bvtest
