// Proxy replies the gateway link must not take: an HTTP reply whose blank line does not come within the
// bound, a SOCKS5 success naming an unknown kind of address, a user/password reply of another version.
// Each is refused however the network cuts it, and nothing of it reaches the gateway.
#include "sim/gateway/GatewaySim.h"
#include "tests/support/TestSupport.h"
#include "trading/GatewayConn.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <string>
#include <vector>

namespace {

class Owner : public IGatewayOwner {
public:
    std::vector<std::string> proxyRefusals;
    int connected = 0;

    bool OnGatewayPacket(DWORD, GWHOLDER&) override { return false; }
    void PostGatewayMessage(UINT msg, DWORD, CGatewayConn*) override { connected += msg == WM_GW_CONNECTED; }
    void OnGatewayProxyRefused(DWORD, const std::string& reason) override { proxyRefusals.push_back(reason); }
};

// A proxy that answers from a script: each step waits for the client's message (need bytes, 0 for up to
// its blank line), then writes its answer in the pieces given, 20 ms apart; after the last step it
// tunnels to the target.
class ScriptedProxy {
public:
    struct Step {
        std::size_t need;
        std::vector<std::string> pieces;
    };
    ScriptedProxy(std::vector<Step> script, uint16_t target) : m_aScript(std::move(script)), m_nTarget(target)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_pClient = m_server.nextPendingConnection();
            QObject::connect(m_pClient, &QTcpSocket::readyRead, [this] { OnRead(); });
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    uint16_t Port() const { return m_server.serverPort(); }

private:
    void OnRead()
    {
        m_strIn += m_pClient->readAll().toStdString();
        if (m_pUp) {
            m_pUp->write(m_strIn.data(), qint64(m_strIn.size()));
            m_strIn.clear();
            return;
        }
        if (m_nStep >= m_aScript.size())
            return;
        const Step& s = m_aScript[m_nStep];
        const std::size_t blank = m_strIn.find("\r\n\r\n");
        const std::size_t need = s.need ? s.need : blank == std::string::npos ? m_strIn.size() + 1 : blank + 4;
        if (m_strIn.size() < need)
            return;
        m_strIn.erase(0, need);
        ++m_nStep;
        Write(s.pieces, 0);
    }
    void Write(std::vector<std::string> pieces, std::size_t i)
    {
        if (i == pieces.size()) {
            if (m_nStep == m_aScript.size()) {
                m_pUp = new QTcpSocket(m_pClient);
                QObject::connect(m_pUp, &QTcpSocket::readyRead, [this] { m_pClient->write(m_pUp->readAll()); });
                m_pUp->connectToHost(QHostAddress::LocalHost, m_nTarget);
                // what the client sent meanwhile goes on once the tunnel stands
                m_pUp->write(m_strIn.data(), qint64(m_strIn.size()));
                m_strIn.clear();
            }
            return;
        }
        m_pClient->write(pieces[i].data(), qint64(pieces[i].size()));
        m_pClient->flush();
        QTimer::singleShot(20, m_pClient, [this, pieces, i] { Write(pieces, i + 1); });
    }

    QTcpServer m_server;
    QTcpSocket* m_pClient = nullptr;
    QTcpSocket* m_pUp = nullptr;
    std::vector<Step> m_aScript;
    std::size_t m_nStep = 0;
    uint16_t m_nTarget;
    std::string m_strIn;
};

std::vector<std::string> Cut(const std::string& s, std::vector<std::size_t> at)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    at.push_back(s.size());
    for (std::size_t to : at) {
        out.push_back(s.substr(from, to - from));
        from = to;
    }
    return out;
}

TEST(GatewayProxyReplies, AnUnsoundReplyIsRefusedAndNothingReachesTheGateway)
{
    CGatewaySim sim;
    ASSERT_TRUE(sim.Listen());
    // a success whose header runs past the bound before its blank line
    const std::string longHttp = "HTTP/1.0 200 Connection established\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n";
    const std::string connectOk("\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x00", 10);
    struct Case {
        const char* what;
        int type;
        std::string user, password;
        std::vector<ScriptedProxy::Step> script;
    } cases[] = {
        {"HTTP reply too long, in one piece", gw::kProxyHttp, {}, {}, {{0, {longHttp}}}},
        {"HTTP reply too long, cut before the bound", gw::kProxyHttp, {}, {}, {{0, Cut(longHttp, {4000})}}},
        {"HTTP reply too long, cut at the bound", gw::kProxyHttp, {}, {}, {{0, Cut(longHttp, {8192})}}},
        {"HTTP reply too long, in small pieces",
         gw::kProxyHttp,
         {},
         {},
         {{0, Cut(longHttp, {1000, 3000, 6000, 9000})}}},
        {"SOCKS5 success of an unknown address type",
         gw::kProxySocks5,
         {},
         {},
         {{3, {std::string("\x05\x00", 2)}}, {10, {std::string("\x05\x00\x00\x09\x01\x02\x03\x04\x05\x06", 10)}}}},
        {"SOCKS5 user/password reply of another version",
         gw::kProxySocks5,
         "bob",
         "pw1",
         {{4, {std::string("\x05\x02", 2)}}, {9, {std::string("\x05\x00", 2)}}, {10, {connectOk}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProxy proxy(c.script, sim.Port());
        Owner o;
        CGatewayConn conn;
        conn.m_pOwner = &o;
        conn.m_wAccountId = 9;
        conn.m_proxy = gw::ProxySettings{c.type, "127.0.0.1", proxy.Port(), c.user, c.password};
        const int hellos = sim.Hellos();
        ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
        EXPECT_TRUE(bvtest::WaitFor([&] { return !o.proxyRefusals.empty() || sim.Hellos() > hellos; }, 10000));
        EXPECT_EQ(o.proxyRefusals.size(), 1u);
        EXPECT_EQ(conn.State(), CGatewayConn::kIdle);
        EXPECT_EQ(sim.Hellos(), hellos);
        EXPECT_EQ(o.connected, 0);
        conn.Reset();
    }
}

} // namespace
