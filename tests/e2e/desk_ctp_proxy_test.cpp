// A CTP account with the program's SOCKS proxy set goes to the front through that proxy, as the
// gateway's accounts do: logged in through the dialog with danted between the desk and the front.
// (Here rather than beside the other desk tests, which also run under the thread sanitizer: there a
// frame test that has started any child process gets reports inside the market cache writer's
// locked queue, which the same test without the process does not.)
#include "tests/tradeui/support/TradeFrame.h"
#include "tests/support/ProxyServers.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;

class DeskCtpProxy : public tradeui::TradeFrame {
protected:
    // used: the proxy dialog's kind (1 SOCKS4, 2 SOCKS5)
    void LoginThroughDante(int used, const std::string& png)
    {
        const std::string why = proxy.StartDante("none");
        ASSERT_TRUE(why.empty()) << why;
        // the proxy as its dialog stores it; the market link takes it too
        WritePrivateProfileString("ProxySet", "Used", std::to_string(used), "bvterm.ini");
        WritePrivateProfileString("ProxySet", "Address", "127.0.0.1", "bvterm.ini");
        WritePrivateProfileString("ProxySet", "port", std::to_string(proxy.Port()), "bvterm.ini");
        CTradeBar* bar = LoggedInBar(0);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(front.Sessions("10001"), 1);
        // the front was reached through the proxy, not around it
        // (its lines end with the address reached)
        const std::string to = " 127.0.0.1." + std::to_string(front.Port()) + "\n";
        ASSERT_TRUE(WaitFor([&] { return proxy.Log().find(to) != std::string::npos; }, 5000)) << proxy.Log();
        tradeui::Shot(bar->GetWidget(), png);
    }
    bvtest::ProxyServer proxy;
};

TEST_F(DeskCtpProxy, Socks5) { LoginThroughDante(2, "desk_ctp_through_socks5"); }

TEST_F(DeskCtpProxy, Socks4) { LoginThroughDante(1, "desk_ctp_through_socks4"); }

// The trader library speaks no HTTP proxy: with one chosen the market link goes through it, and the
// CTP account, which connects directly, says so in the bar's messages.
TEST_F(DeskCtpProxy, HttpLeavesTheCtpAccountDirectAndSaysSo)
{
    BarSetup s;
    s.pushMs = 0;
    s.stationPort = bvtest::FreePort();
    const std::string why = proxy.StartTinyproxy(s.stationPort);
    ASSERT_TRUE(why.empty()) << why;
    WritePrivateProfileString("ProxySet", "Used", "3", "bvterm.ini");
    WritePrivateProfileString("ProxySet", "Address", "127.0.0.1", "bvterm.ini");
    WritePrivateProfileString("ProxySet", "port", std::to_string(proxy.Port()), "bvterm.ini");
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(front.Sessions("10001"), 1);
    std::vector<std::string> said;
    {
        auto tMsg = bar->Model().Core().ReadMessages();
        for (std::size_t i = 0; i < tMsg->m_arrMessage.GetSize(); ++i)
            said.push_back(tMsg->m_arrMessage.Oldest(i).strText);
    }
    const bool told = std::any_of(said.begin(), said.end(), [](const std::string& t) {
        return t.find("CTP帐户10001不支持HTTP代理, 直接连接交易前置") != std::string::npos;
    });
    EXPECT_TRUE(told);
    tradeui::Shot(bar->GetWidget(), "desk_ctp_beside_http_proxy");
}

} // namespace
