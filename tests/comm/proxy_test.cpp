// The library's link through the proxy of [ProxySet]: real SOCKS4/SOCKS5 (danted) and HTTP CONNECT
// (tinyproxy) servers on loopback, and where a proxy's reply ends when it comes in pieces.
#include "comm/BvComm.h"
#include "comm/BvWire.h"
#include "platform/core/ProxyHandshake.h"
#include "sim/station/Station.h"
#include "tests/support/ProxyServers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Each int is cut to its low 8 bits, so byte replies can be written as plain number lists.
std::vector<uint8_t> B(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int x : v)
        out.push_back(static_cast<uint8_t>(x));
    return out;
}

// ReplySize reports 0 until one whole reply has arrived, then that reply's length alone, so bytes
// sent after it by the far end are never counted. A SOCKS4 reply is 8 bytes: 7 gives 0, and all 10
// give 8.
TEST(ProxyReplySize, WholeRepliesOnlyAndNothingOfWhatFollows)
{
    gw::ProxySettings s4;
    s4.nType = gw::kProxySocks4;
    gw::CProxyHandshake h4(s4, "127.0.0.1", 80);
    h4.Start();
    auto r4 = B({0, 0x5A, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB});
    EXPECT_EQ(h4.ReplySize(r4.data(), 7), 0u);
    EXPECT_EQ(h4.ReplySize(r4.data(), r4.size()), 8u);

    gw::ProxySettings s5;
    s5.nType = gw::kProxySocks5;
    gw::CProxyHandshake h5(s5, "127.0.0.1", 80);
    h5.Start();
    // The SOCKS5 method reply is 2 bytes, with 0xAA as a trailing extra byte; 1 byte gives 0 and 3
    // give 2.
    auto m = B({5, 0, 0xAA});
    EXPECT_EQ(h5.ReplySize(m.data(), 1), 0u);
    EXPECT_EQ(h5.ReplySize(m.data(), 3), 2u);
    std::vector<uint8_t> send;
    // Passing the method reply to OnReply moves the handshake to its connect step, so the
    // ReplySize calls below measure CONNECT replies.
    ASSERT_EQ(h5.OnReply(m.data(), 2, send), gw::CProxyHandshake::Result::Continue);
    struct Case {
        std::vector<uint8_t> reply;
        size_t whole;
    };
    // The CONNECT reply length follows the address type in the fourth byte. Type 1 (IPv4) is
    // 4+4+2=10; type 3 (name with length byte 4) is 4+1+4+2=11; type 4 (IPv6) is 4+16+2=22.
    const std::vector<Case> connects = {
        {B({5, 0, 0, 1, 127, 0, 0, 1, 0, 80}), 10},
        {B({5, 0, 0, 3, 4, 'h', 'o', 's', 't', 0, 80}), 11},
        {B({5, 0, 0, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 80}), 22},
    };
    for (const auto& c : connects) {
        for (size_t n = 1; n < c.whole; ++n)
            EXPECT_EQ(h5.ReplySize(c.reply.data(), n), 0u) << c.whole << " " << n;
        // The extra 0xEE byte checks that nothing past the whole reply is taken.
        auto more = c.reply;
        more.push_back(0xEE);
        EXPECT_EQ(h5.ReplySize(more.data(), more.size()), c.whole);
    }

    gw::ProxySettings sh;
    sh.nType = gw::kProxyHttp;
    gw::CProxyHandshake hh(sh, "127.0.0.1", 80);
    hh.Start();
    std::string ok = "HTTP/1.0 200 Connection established\r\nProxy-agent: x\r\n\r\nSTATION";
    auto* p = reinterpret_cast<const uint8_t*>(ok.data());
    // Dropping 9 bytes removes "STATION" and the final CRLF, so the blank line ending the headers
    // is not yet seen; with all of it, only the 7 bytes of "STATION" are left out.
    EXPECT_EQ(hh.ReplySize(p, ok.size() - 9), 0u);
    EXPECT_EQ(hh.ReplySize(p, ok.size()), ok.size() - 7);
    // a reply that never ends is cut off rather than waited for
    std::string endless(9000, 'x');
    EXPECT_EQ(hh.ReplySize(reinterpret_cast<const uint8_t*>(endless.data()), endless.size()), endless.size());
}

using bvtest::WaitFor;

// Each test gets a fresh simulated station with user u1, and every event the library posts is kept
// in events for the checks.
class ProxyLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::StationConfig c;
        c.nPushMs = 0;
        station = std::make_unique<sim::CSimStation>(c);
        station->AddUser("u1", "secret");
        ASSERT_TRUE(station->Start());
        BVSetPoster([this](DWORD, WPARAM, std::shared_ptr<CBvEvent> ev) { events.push_back(ev); });
    }
    void TearDown() override
    {
        // The poster stays set until BVE_CLOSEALL is seen, so the close-all event can be waited
        // for.
        BVCloseAll(9);
        WaitFor([this] { return Has(BVE_CLOSEALL); }, 1000);
        BVSetPoster(nullptr);
    }
    void UseProxy(int kind)
    {
        // The ini names the station as the only address and points [ProxySet] at the proxy, with
        // Used set to kind (the tests use 1, 2, 3 and 4).
        dir.write("t.ini", "[行情主站]\n可选站数=1\n当前站=0\nAddress0=127.0.0.1\nPort0=" +
                               std::to_string(station->Port()) + "\n[ProxySet]\nUsed=" + std::to_string(kind) +
                               "\nAddress=127.0.0.1\nport=" + std::to_string(proxy.Port()) + "\n");
        ASSERT_EQ(BVDllInit("t.ini"), 1);
    }
    bool Has(DWORD code) const
    {
        for (auto& e : events)
            if (e->Code() == code)
                return true;
        return false;
    }
    std::string FailText() const
    {
        for (auto& e : events)
            if (e->Code() == BVE_FAILED)
                return e->strText;
        return "(none)";
    }
    int Connect()
    {
        BV_CONNECT_PARAM p{};
        // The tokens are released after BVConnect returns, whatever its result.
        p.tSection = BVMakeToken(&section);
        p.tUserId = BVMakeToken(&user);
        p.tPassword = BVMakeToken(&pwd);
        p.wKind = 11;
        p.hWnd = 9;
        p.tHandle = BVMakeToken(&handle);
        p.dwVersion = BV_CLIENT_VERSION;
        int r = BVConnect(&p);
        for (auto t : {p.tSection, p.tUserId, p.tPassword, p.tHandle})
            BVReleaseToken(t);
        return r;
    }
    // logs in through the proxy, then an init request is answered through it
    void ExpectLinkWorks()
    {
        ASSERT_NE(Connect(), 0);
        ASSERT_TRUE(WaitFor([&] { return Has(BVE_CONNECTED) || Has(BVE_FAILED); })) << "no answer";
        ASSERT_TRUE(Has(BVE_CONNECTED)) << FailText();
        // The request is 19 zero bytes carrying code 0x0101; the link counts as working once a
        // complete packet with code 0x0102 comes back.
        std::string req(19, '\0');
        bvwire::PutU16(req.data(), 0x0101);
        ASSERT_EQ(BVSendData(handle, req.data(), 19), 1);
        EXPECT_TRUE(WaitFor([&] {
            for (auto& e : events)
                if (e->Code() == BVE_DATA && e->State() == BV_PACKET_COMPLETE &&
                    bvwire::GetU16(e->strPacket.data()) == 0x0102)
                    return true;
            return false;
        }));
    }

    bvtest::TempProgramDir dir;
    bvtest::ProxyServer proxy;
    std::unique_ptr<sim::CSimStation> station;
    std::vector<std::shared_ptr<CBvEvent>> events;
    std::string section = "行情主站", user = "u1", pwd = "secret";
    DWORD handle = 0;
};

TEST_F(ProxyLink, Socks4ThroughDante)
{
    std::string why = proxy.StartDante("none");
    ASSERT_TRUE(why.empty()) << why;
    UseProxy(1);
    ExpectLinkWorks();
}

TEST_F(ProxyLink, Socks5ThroughDante)
{
    std::string why = proxy.StartDante("none");
    ASSERT_TRUE(why.empty()) << why;
    UseProxy(2);
    ExpectLinkWorks();
}

TEST_F(ProxyLink, HttpConnectThroughTinyproxy)
{
    std::string why = proxy.StartTinyproxy(station->Port());
    ASSERT_TRUE(why.empty()) << why;
    // HTTP/1.0 and HTTP/1.1 both tunnel with CONNECT
    for (int kind : {3, 4}) {
        SCOPED_TRACE(kind);
        // Clearing events lets the second pass judge only its own events. Disconnecting and
        // waiting for BVE_DROPPED lets the next init start without a live link.
        events.clear();
        UseProxy(kind);
        ExpectLinkWorks();
        ASSERT_EQ(BVDisconnect(handle), 1);
        handle = 0;
        ASSERT_TRUE(WaitFor([&] { return Has(BVE_DROPPED); }));
    }
}

TEST_F(ProxyLink, Socks4RefusedByTheProxyFailsTheConnect)
{
    // a proxy that wants a SOCKS5 user name turns SOCKS4 requests away
    std::string why = proxy.StartDante("username");
    ASSERT_TRUE(why.empty()) << why;
    UseProxy(1);
    ASSERT_NE(Connect(), 0);
    ASSERT_TRUE(WaitFor([&] { return Has(BVE_FAILED); }));
    EXPECT_EQ(FailText(), "代理服务器拒绝连接");
    EXPECT_FALSE(Has(BVE_CONNECTED));
    // A login count of 0 shows the request never reached the station.
    EXPECT_EQ(station->LoginCount(), 0);
}

} // namespace
