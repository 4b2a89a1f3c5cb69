// The gateway link end to end on loopback: the connection against the in-process gateway peer,
// directly and through real SOCKS4/SOCKS5 (danted) and HTTP CONNECT (tinyproxy) servers.
#include "platform/core/Codec.h"
#include "sim/gateway/GatewaySim.h"
#include "tests/support/ProxyServers.h"
#include "tests/support/TestSupport.h"
#include "tests/trading/support/ScriptedProxy.h"
#include "trading/GatewayConn.h"
#include "trading/GatewayPackets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using gw::GwReply;

using bvtest::WaitFor;

// Stands in for the trade bar: logs in on the link report, queries after the login reply, and keeps
// every parsed reply.
class Owner : public IGatewayOwner {
public:
    CGatewayConn* conn = nullptr;
    std::vector<GWLOGINENTRY> accounts;
    std::vector<GwReply> replies;
    int connected = 0, closed = 0, badPackets = 0;
    std::vector<std::string> proxyRefusals;
    WORD serial = 1;

    bool OnGatewayPacket(DWORD key, GWHOLDER& h) override
    {
        GwReply r;
        if (gw::ParseReply(h.packet.data(), h.packet.size(), r) != gw::ParseError::None) {
            badPackets++;
            return false;
        }
        replies.push_back(r);
        if (r.hdr.wType == 0x8200) {
            conn->SetState2(5);
            auto l = gw::BuildLoginList(serial++, accounts);
            conn->SendEncrypted(l.data(), int(l.size()));
        } else if (r.hdr.wType == 0x8101) {
            for (WORD t : {0x4000, 0x4100, 0x4200, 0x4300}) {
                auto q = gw::BuildRequest16(t, serial++, 0, r.hdr.w16);
                conn->Send(q.data(), int(q.size()));
            }
        }
        return false;
    }
    void PostGatewayMessage(UINT msg, DWORD key, CGatewayConn* c) override
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this, msg] { (msg == WM_GW_CONNECTED ? connected : closed)++; },
            Qt::QueuedConnection);
    }
    void OnGatewayProxyRefused(DWORD, const std::string& reason) override { proxyRefusals.push_back(reason); }

    int Count(WORD type) const
    {
        int n = 0;
        for (auto& r : replies)
            n += r.hdr.wType == type;
        return n;
    }
    const GwReply* Last(WORD type) const
    {
        for (auto it = replies.rbegin(); it != replies.rend(); ++it)
            if (it->hdr.wType == type)
                return &*it;
        return nullptr;
    }
};

GWLOGINENTRY Entry(WORD id, const char* investor, const char* pwd)
{
    GWLOGINENTRY e{};
    e.wAccountId = id;
    std::strncpy(e.szInvestorId, investor, sizeof e.szInvestorId - 1);
    std::strncpy(e.szPassword, pwd, sizeof e.szPassword - 1);
    return e;
}

// The link's owner logs account 9 (investor 10001) in on it.
void Wire(Owner& owner, CGatewayConn& conn)
{
    owner.conn = &conn;
    owner.accounts = {Entry(9, "10001", "111111")};
    conn.m_pOwner = &owner;
    conn.m_wAccountId = 9;
}

class GatewayLink : public ::testing::Test {
protected:
    CGatewaySim sim;
    Owner owner;
    CGatewayConn conn;
    DWORD clock = 1000000;

    void SetUp() override
    {
        ASSERT_TRUE(sim.Listen());
        sim.AddAccount("10001", "111111", "模拟一", 20260105, 1000000.0,
                       {{"rb2605", '0', false, 3, 1, 3490.0, 3500.0}});
        sim.SetPrice("rb2605", 3500.0);
        Wire(owner, conn);
        conn.m_strText1 = "station";
        conn.m_strText2 = "text2";
        conn.m_fnNow = [this] { return clock; };
    }

    bool LoggedIn() { return owner.Count(0xC301) + owner.Count(0xC305) > 0 || owner.Last(0xC301); }
};

TEST_F(GatewayLink, LoginFundsPositionsAndEmptyPages)
{
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return owner.Last(0xC301) != nullptr; }));
    EXPECT_EQ(conn.State(), CGatewayConn::kConnected);
    EXPECT_EQ(conn.CheckLink(), 0);
    EXPECT_EQ(owner.connected, 1);

    // the hello carried the station texts and an address text
    const auto& hello = sim.LastHello();
    ASSERT_GT(hello.size(), 20u);
    EXPECT_EQ(std::string(hello.begin() + 3, hello.begin() + 10), "station");
    // the login list went enciphered under this connection's own key
    EXPECT_EQ(sim.LastClientKey(), std::string(conn.ConnKey(), 8));

    const GwReply* login = owner.Last(0x8101);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(GbkToUtf8(login->szName), "模拟一");
    EXPECT_EQ(+login->dwTradingDay, 20260105u);
    EXPECT_EQ(+login->hdr.w16, 9);

    const GwReply* funds = owner.Last(0xC001);
    ASSERT_NE(funds, nullptr);
    EXPECT_DOUBLE_EQ(+funds->funds.dAvailable, 1000000.0);
    const GwReply* pos = owner.Last(0xC105);
    ASSERT_NE(pos, nullptr);
    ASSERT_TRUE(pos->bHasRecord);
    EXPECT_STREQ(pos->pos.szCode, "rb2605");
    EXPECT_EQ(+pos->pos.dwVolume, 3u);
    EXPECT_TRUE(owner.Last(0xC201)->bNoRecords);
    EXPECT_TRUE(owner.Last(0xC301)->bNoRecords);
    EXPECT_EQ(owner.badPackets, 0);
}

TEST_F(GatewayLink, WrongPasswordIsRefusedWithItsText)
{
    owner.accounts = {Entry(9, "10001", "bad")};
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return owner.Last(0x8100) != nullptr; }));
    EXPECT_EQ(GbkToUtf8(owner.Last(0x8100)->error), "资金账号或密码错误");
    EXPECT_EQ(owner.Count(0x8101), 0);
}

TEST_F(GatewayLink, OrderFillAndCancel)
{
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return owner.Last(0xC301) != nullptr; }));

    GWORDERBODY b{};
    b.wAccountId = 9;
    b.bExchange = '0';
    std::strcpy(b.szCode, "rb2605");
    b.dPrice = 3501.0; // buy through the market: fills
    b.nVolume = 2;
    auto o = gw::BuildOrderInsert(41, 0, b);
    ASSERT_EQ(conn.Send(o.data(), int(o.size())), 1);
    ASSERT_TRUE(WaitFor([&] { return owner.Last(0x8701) && owner.Last(0x8501); }));
    ASSERT_NE(owner.Last(0x8801), nullptr);
    // copies: later replies grow the list the pointers point into
    const GwReply confirm = *owner.Last(0x8801);
    EXPECT_EQ(+confirm.hdr.wSerial, 41);
    const GwReply* fill = owner.Last(0x8701);
    EXPECT_EQ(+fill->fill.dwOrderNo, +confirm.dwOrderNo);
    EXPECT_EQ(+fill->fill.nVolume, 2);
    EXPECT_EQ(+fill->fill.nRemaining, 0);
    EXPECT_EQ(+owner.Last(0x8501)->order.bStatus, 'c');

    b.dPrice = 3400.0; // below the market: waits
    auto o2 = gw::BuildOrderInsert(42, 0, b);
    conn.Send(o2.data(), int(o2.size()));
    ASSERT_TRUE(WaitFor([&] { return owner.Count(0x8801) == 2; }));
    DWORD waiting = owner.Last(0x8801)->dwOrderNo;
    auto c = gw::BuildCancel(43, 0, b, 2, waiting, 0);
    conn.Send(c.data(), int(c.size()));
    ASSERT_TRUE(WaitFor([&] { return owner.Last(0x8601) != nullptr; }));
    EXPECT_EQ(+owner.Last(0x8901)->hdr.w8, int(WORD(waiting)));
    EXPECT_EQ(+owner.Last(0x8601)->order.bStatus, 'd');

    // cancelling the filled order is refused with a text
    auto c2 = gw::BuildCancel(44, 0, b, 2, confirm.dwOrderNo, 0);
    conn.Send(c2.data(), int(c2.size()));
    ASSERT_TRUE(WaitFor([&] { return owner.Last(0x8900) != nullptr; }));
    EXPECT_FALSE(owner.Last(0x8900)->error.empty());
}

TEST_F(GatewayLink, KeepAliveHeartbeatsAndIdleReset)
{
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return owner.Last(0xC301) != nullptr; }));
    EXPECT_EQ(sim.KeepAlives(), 1);

    // heartbeats count as traffic: the idle check keeps the link
    sim.SetHeartbeatMs(20);
    DWORD before = conn.PacketsReceived();
    ASSERT_TRUE(WaitFor([&] { return conn.PacketsReceived() >= before + 3; }));
    clock += 91;
    conn.CheckIdle();
    EXPECT_EQ(conn.State(), CGatewayConn::kConnected);
    ASSERT_TRUE(WaitFor([&] { return conn.PacketsReceived() >= before + 6; }));
    clock += 91;
    conn.CheckIdle();
    EXPECT_EQ(conn.State(), CGatewayConn::kConnected);

    // silence for more than 90 seconds closes the link as a lost one: the owner is told; the next
    // attempt may start at once
    sim.SetHeartbeatMs(0);
    QCoreApplication::processEvents();
    clock += 91;
    conn.CheckIdle(); // remembers the last count
    clock += 91;
    conn.CheckIdle();
    EXPECT_EQ(conn.State(), CGatewayConn::kIdle);
    EXPECT_EQ(conn.LastAttempt(), 0u);
    EXPECT_TRUE(WaitFor([&] { return owner.closed == 1; })) << owner.closed;
    EXPECT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return sim.Hellos() == 2; }));
}

TEST_F(GatewayLink, DropAndReconnect)
{
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return owner.Count(0x8101) == 1; }));
    sim.DropAll();
    ASSERT_TRUE(WaitFor([&] { return owner.closed == 1; }));
    EXPECT_EQ(conn.State(), CGatewayConn::kIdle);
    EXPECT_EQ(conn.CheckLink(), -2);
    EXPECT_EQ(conn.Send(reinterpret_cast<const uint8_t*>("x"), 1), 0); // idle: refused

    clock += 1;
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return owner.Count(0x8101) == 2; }));
    EXPECT_EQ(sim.Hellos(), 2);
}

// An order queued while the link is still being set up goes out after the link's hello, and a new
// connect after a failed one keeps it: the gateway gets it as an order, never as a garbled hello.
TEST_F(GatewayLink, PacketQueuedWhileConnectingFollowsTheHelloAndSurvivesAReconnect)
{
    GWORDERBODY b{};
    b.wAccountId = 9;
    b.bExchange = '0';
    std::strcpy(b.szCode, "rb2605");
    b.dPrice = 3400.0;
    b.nVolume = 1;
    auto o = gw::BuildOrderInsert(41, 0, b);

    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_EQ(conn.Send(o.data(), int(o.size())), 1); // the link is not up yet
    ASSERT_TRUE(WaitFor([&] { return sim.Orders() == 1; }));
    EXPECT_EQ(sim.Hellos(), 1);
    EXPECT_EQ(sim.BadPackets(), 0);

    // nothing listens here: the attempt fails with the order still queued, the next one sends it
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    uint16_t dead = probe.serverPort();
    probe.close();
    CGatewayConn second;
    Owner other;
    other.conn = &second;
    second.m_pOwner = &other;
    second.m_wAccountId = 9;
    second.m_strText1 = "station";
    second.m_fnNow = [this] { return clock; };
    ASSERT_EQ(second.Connect("127.0.0.1", dead), 1);
    ASSERT_EQ(second.Send(o.data(), int(o.size())), 1);
    ASSERT_TRUE(WaitFor([&] { return second.State() == CGatewayConn::kIdle; }));
    ASSERT_EQ(second.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return sim.Orders() == 2; }));
    EXPECT_EQ(sim.Hellos(), 2);
    EXPECT_EQ(sim.BadPackets(), 0);
}

TEST_F(GatewayLink, ConnectIsSpacedByAMinute)
{
    // nothing listens on this port: the direct connect fails, and the failure clears the spacing
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    uint16_t dead = probe.serverPort();
    probe.close();
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    EXPECT_EQ(conn.Connect("127.0.0.1", sim.Port()), 0); // within 60 s
    clock += 59;
    EXPECT_EQ(conn.Connect("127.0.0.1", sim.Port()), 0);
    clock += 1;
    EXPECT_EQ(conn.Connect("127.0.0.1", dead), 1);
    ASSERT_TRUE(WaitFor([&] { return conn.State() == CGatewayConn::kIdle; }));
    EXPECT_EQ(conn.LastAttempt(), 0u);
    EXPECT_EQ(conn.Connect("", sim.Port()), 0);
    EXPECT_EQ(conn.Connect("127.0.0.1", 0), 0);
}

TEST_F(GatewayLink, MalformedFramesAndEncipheredRepliesFromThePeer)
{
    sim.SetEncipherReplies(true);
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return owner.Last(0xC301) != nullptr; }));
    EXPECT_EQ(owner.Count(0x8101), 1);
    sim.SetEncipherReplies(false);

    // garbage, a frame whose envelope lies about its length, a truncated funds reply, then a good one
    std::vector<uint8_t> lying = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    lying.resize(40, 0);
    auto bad = gw::BuildFrame(lying.data(), lying.size());
    std::vector<uint8_t> shortFunds(60, 0);
    shortFunds[0] = 0x01;
    shortFunds[1] = 0xC0;
    shortFunds[2] = 119; // claims more than it carries
    auto trunc = gw::BuildFrame(shortFunds.data(), shortFunds.size());
    const uint8_t junk[] = {0x00, 0xFD, 0x13, 0x37, 0xFD};
    std::vector<uint8_t> raw(sizeof junk + bad.size() + trunc.size());
    std::memcpy(raw.data(), junk, sizeof junk);
    std::memcpy(raw.data() + sizeof junk, bad.data(), bad.size());
    std::memcpy(raw.data() + sizeof junk + bad.size(), trunc.data(), trunc.size());
    sim.SendRawToAll(raw);
    std::vector<uint8_t> good(18, 0);
    good[0] = 0x80;
    good[1] = 0x82;
    good[2] = 18;
    good[6] = 0;
    good[7] = 8;
    good.resize(18);
    good[0] = 0x80; // 0x8280: exchange status
    sim.SendPacketToAll(good);
    ASSERT_TRUE(WaitFor([&] { return owner.Last(0x8280) != nullptr; }));
    EXPECT_EQ(owner.badPackets, 1); // the truncated funds reply reached the parser and was refused
    EXPECT_EQ(conn.State(), CGatewayConn::kConnected);
}

TEST_F(GatewayLink, QueueLimitAndSendFromAnotherThread)
{
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return owner.Last(0xC301) != nullptr; }));
    int before = sim.KeepAlives();

    // from a worker thread the flush is handed to this (the GUI) thread
    std::thread t([&] {
        auto k = gw::BuildRequest16(0x4000, 99, 0, 9);
        EXPECT_EQ(conn.Send(k.data(), int(k.size())), 1);
    });
    t.join();
    ASSERT_TRUE(WaitFor([&] { return sim.KeepAlives() == before + 1; }));

    // without the event loop running nothing drains: 8000 queued frames take one more, then refuse
    auto k = gw::BuildRequest16(0x4000, 100, 0, 9);
    int accepted = 0;
    while (conn.Send(k.data(), int(k.size())) == 1 && accepted < 9000)
        accepted++;
    EXPECT_EQ(conn.QueuedFrames(), size_t(CGatewayConn::kMaxQueued) + 1);
    // everything queued reaches the peer in order once the loop runs again
    ASSERT_TRUE(WaitFor([&] { return conn.QueuedFrames() == 0; }, 90000));
    ASSERT_TRUE(WaitFor([&] { return sim.KeepAlives() == before + 1 + accepted; }, 90000));

    // a frame far larger than one chunk (and than the socket's buffer) leaves in pieces and arrives whole
    std::vector<uint8_t> big(600000, 0x5A);
    std::memcpy(big.data(), k.data(), k.size());
    ASSERT_EQ(conn.Send(big.data(), int(big.size())), 1);
    ASSERT_TRUE(WaitFor([&] { return sim.KeepAlives() == before + 2 + accepted; }, 90000));
    EXPECT_EQ(conn.State(), CGatewayConn::kConnected);
}

// Send is for any thread: a worker keeps sending while this thread sees the link drop and connects
// again. The new link starts with its hello, and what the worker sends on it reaches the gateway.
TEST_F(GatewayLink, SendFromAnotherThreadDuringAReconnect)
{
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return owner.Count(0x8101) == 1; }));
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        auto k = gw::BuildRequest16(0x4000, 99, 0, 9);
        while (!stop) {
            conn.Send(k.data(), int(k.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    sim.DropAll();
    EXPECT_TRUE(WaitFor([&] { return owner.closed == 1; }));
    clock += 1;
    EXPECT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    EXPECT_TRUE(WaitFor([&] { return owner.Count(0x8101) == 2; }));
    const int before = sim.KeepAlives();
    EXPECT_TRUE(WaitFor([&] { return sim.KeepAlives() > before + 3; }));
    stop = true;
    worker.join();
    EXPECT_EQ(sim.Hellos(), 2);
    EXPECT_EQ(sim.BadPackets(), 0);
    EXPECT_EQ(conn.State(), CGatewayConn::kConnected);
}

TEST(GatewayEnvelopeKey, IsASettingWithTheGatewayDefault)
{
    bvtest::TempProgramDir dir;
    uint8_t kek[8];
    GetGatewayEnvelopeKey(dir.file("VuZoved.ini"), kek);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(kek), 8), "Wd4%Hs7m");
    dir.write("VuZoved.ini", "[TradeGateway]\r\nEnvelopeKey=K3y-8chr\r\n");
    GetGatewayEnvelopeKey(dir.file("VuZoved.ini"), kek);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(kek), 8), "K3y-8chr");
    dir.write("VuZoved.ini", "[TradeGateway]\r\nEnvelopeKey=short\r\n");
    GetGatewayEnvelopeKey(dir.file("VuZoved.ini"), kek);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(kek), 8), "Wd4%Hs7m");

    // a gateway on another key cannot read the login list; one on the configured key can
    for (bool configured : {false, true}) {
        dir.write("VuZoved.ini", configured ? "[TradeGateway]\r\nEnvelopeKey=K3y-8chr\r\n" : "");
        CGatewaySim sim("K3y-8chr");
        ASSERT_TRUE(sim.Listen());
        sim.AddAccount("10001", "111111", "A", 20260105, 1.0);
        Owner owner;
        CGatewayConn conn;
        Wire(owner, conn);
        GetGatewayEnvelopeKey(dir.file("VuZoved.ini"), conn.m_abEnvelopeKey);
        ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
        ASSERT_TRUE(WaitFor([&] { return sim.LoginLists() + sim.BadPackets() > 0; }));
        if (configured) {
            EXPECT_TRUE(WaitFor([&] { return owner.Count(0x8101) == 1; }));
        } else {
            // a keep-alive sent after the list is answered: an answer to the list would have come first
            const std::size_t answers = owner.replies.size() + std::size_t(owner.badPackets);
            auto k = gw::BuildRequest16(0x4000, 99, 0, 9);
            ASSERT_EQ(conn.Send(k.data(), int(k.size())), 1);
            ASSERT_TRUE(WaitFor([&] { return owner.replies.size() + std::size_t(owner.badPackets) > answers; }));
            EXPECT_EQ(owner.Count(0x8101), 0);
        }
    }
}

// ---------------------------------------------------------------- real proxies

class GatewayProxy : public GatewayLink {
protected:
    bvtest::ProxyServer proxy;
    uint16_t proxyPort = proxy.Port();

    std::string StartDante(const char* method) { return proxy.StartDante(method); }
    std::string StartTinyproxy() { return proxy.StartTinyproxy(sim.Port()); }

    void UseProxy(int type, std::string user = {}, std::string pwd = {})
    {
        conn.m_proxy.nType = type;
        conn.m_proxy.strHost = "127.0.0.1";
        conn.m_proxy.nPort = proxyPort;
        conn.m_proxy.strUser = std::move(user);
        conn.m_proxy.strPassword = std::move(pwd);
    }

    void ExpectLogin()
    {
        ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
        ASSERT_TRUE(WaitFor([&] { return owner.Last(0xC301) != nullptr; }, 15000))
            << "state " << conn.State() << (owner.proxyRefusals.empty() ? "" : " " + owner.proxyRefusals[0]);
        EXPECT_EQ(owner.Count(0x8101), 1);
        EXPECT_TRUE(owner.proxyRefusals.empty());
    }
};

TEST_F(GatewayProxy, Socks4ThroughDante)
{
    std::string why = StartDante("none");
    ASSERT_TRUE(why.empty()) << why;
    UseProxy(gw::kProxySocks4);
    ExpectLogin();
}

TEST_F(GatewayProxy, Socks5ThroughDante)
{
    std::string why = StartDante("none");
    ASSERT_TRUE(why.empty()) << why;
    UseProxy(gw::kProxySocks5);
    ExpectLogin();
    EXPECT_FALSE(conn.ProxyAuthUsed());
}

TEST_F(GatewayProxy, Socks5LoginRefusedByDanteIsReported)
{
    // danted checks user names against the system's accounts: an unknown user is refused
    std::string why = StartDante("username");
    ASSERT_TRUE(why.empty()) << why;
    UseProxy(gw::kProxySocks5, "no-such-user-gw", "wrong-password");
    ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return !owner.proxyRefusals.empty(); }, 15000));
    EXPECT_TRUE(conn.ProxyAuthUsed());
    EXPECT_NE(owner.proxyRefusals[0].find("user name or password"), std::string::npos) << owner.proxyRefusals[0];
    EXPECT_EQ(owner.proxyRefusals[0].find("wrong-password"), std::string::npos);
    EXPECT_EQ(conn.State(), CGatewayConn::kIdle);
    EXPECT_EQ(sim.Hellos(), 0);
}

TEST_F(GatewayProxy, HttpConnectThroughTinyproxy)
{
    std::string why = StartTinyproxy();
    ASSERT_TRUE(why.empty()) << why;
    UseProxy(gw::kProxyHttp);
    ExpectLogin();
}

// ---------------------------------------------------------------- replies in pieces

// A proxy that answers every step of the handshake rightly but cuts what it answers in two at one
// byte of all its answers, the second piece a moment later, as a real network may hand a reply over;
// then it tunnels.
std::vector<ScriptedProxy::Step> CutAnswers(int type, size_t cut, size_t* total = nullptr)
{
    std::vector<std::pair<size_t, std::string>> steps; // the client's bytes each answer waits for
    if (type == gw::kProxySocks4)
        steps = {{9, std::string("\x00\x5A\x00\x00\x00\x00\x00\x00", 8)}};
    else if (type == gw::kProxySocks5)
        steps = {{3, std::string("\x05\x00", 2)}, {10, std::string("\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x00", 10)}};
    else
        steps = {{0, "HTTP/1.0 200 Connection established\r\nProxy-agent: cut\r\n\r\n"}};
    std::vector<ScriptedProxy::Step> script;
    size_t from = 0;
    for (const auto& [need, answer] : steps) {
        std::vector<size_t> at;
        if (cut > from && cut < from + answer.size())
            at.push_back(cut - from);
        script.push_back({need, Cut(answer, at)});
        from += answer.size();
    }
    if (total)
        *total = from;
    return script;
}

TEST_F(GatewayLink, AProxyReplyCutAtAnyByteStillOpensTheTunnel)
{
    for (int type : {gw::kProxySocks4, gw::kProxySocks5, gw::kProxyHttp}) {
        size_t total = 0;
        CutAnswers(type, 0, &total);
        for (size_t cut = 1; cut < total; ++cut) {
            SCOPED_TRACE("type " + std::to_string(type) + " cut at " + std::to_string(cut));
            ScriptedProxy proxy(CutAnswers(type, cut), sim.Port());
            ASSERT_NE(proxy.Port(), 0);
            Owner o;
            CGatewayConn c;
            Wire(o, c);
            c.m_fnNow = [this] { return clock; };
            c.m_proxy = gw::ProxySettings{type, "127.0.0.1", proxy.Port(), {}, {}};
            const int hellos = sim.Hellos();
            ASSERT_EQ(c.Connect("127.0.0.1", sim.Port()), 1);
            ASSERT_TRUE(WaitFor([&] { return sim.Hellos() > hellos || c.State() == CGatewayConn::kIdle; }, 10000));
            EXPECT_EQ(c.State(), CGatewayConn::kConnected);
            EXPECT_EQ(sim.Hellos(), hellos + 1);
            EXPECT_TRUE(o.proxyRefusals.empty());
            c.Reset();
        }
    }
}

} // namespace
