// Proxy replies the gateway link must not take: an HTTP reply whose blank line does not come within the
// bound, a SOCKS5 success naming an unknown kind of address, a user/password reply of another version.
// Each is refused however the network cuts it, and nothing of it reaches the gateway.
#include "sim/gateway/GatewaySim.h"
#include "tests/support/TestSupport.h"
#include "tests/trading/support/ScriptedProxy.h"
#include "trading/GatewayConn.h"

#include <gtest/gtest.h>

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
