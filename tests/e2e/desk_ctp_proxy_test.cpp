// A CTP account with the program's SOCKS proxy set goes to the front through that proxy, as the
// gateway's accounts do: logged in through the dialog with danted between the desk and the front.
// (Here rather than beside the other desk tests, which also run under the thread sanitizer: there a
// frame test that has started any child process gets reports inside the market cache writer's
// locked queue, which the same test without the process does not.)
#include "tests/tradeui/support/TradeFrame.h"
#include "tests/support/ProxyServers.h"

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

} // namespace
