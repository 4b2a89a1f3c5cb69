// The trading engine against the simulated gateway on loopback: an order placed while the
// exchange takes none is held, goes out when the gateway says the exchange opened, fills, and the
// position follows; a cancel the gateway refuses is shown refused and the order keeps working.
#include "tests/trading/support/TradeCoreAccess.h"
#include "platform/core/Clock.h"
#include "sim/gateway/GatewaySim.h"
#include "support/TradeFakes.h"
#include "tests/support/TestSupport.h"
#include "trading/GatewayDispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <map>
#include <thread>

using namespace tfake;
using bvtest::WaitFor;

namespace {

// Stands in for the trade bar: hands every packet to the dispatcher and asks for the tables once
// the account is logged in, as the bar's query command does.
class Bar : public IGatewayOwner {
public:
    CGatewayDispatch* disp = nullptr;
    CGatewayConn* conn = nullptr;
    WORD serial = 30000;

    bool OnGatewayPacket(DWORD key, GWHOLDER& h) override
    {
        const bool kept = disp->OnTradePacket(key, h);
        gw::GwReply r;
        if (gw::ParseReply(h.packet.data(), h.packet.size(), r) == gw::ParseError::None && r.hdr.wType == 0x8101)
            for (WORD t : {0x4000, 0x4100, 0x4200, 0x4300}) {
                auto q = gw::BuildRequest16(t, serial++, 0, r.hdr.w16);
                conn->Send(q.data(), int(q.size()));
            }
        return kept;
    }
    // as the bar does: the closed link's unconfirmed orders wait for the pages, the link comes back
    void PostGatewayMessage(UINT msg, DWORD, CGatewayConn*) override
    {
        if (msg != WM_GW_CLOSED || !reconnect)
            return;
        disp->OnLinkClosed(conn->m_wAccountId);
        QTimer::singleShot(20, [this] { conn->Connect("127.0.0.1", port); });
    }
    // as the bar does: what the dropped packets were is settled by the order pages after the login
    void OnGatewayHeldExpired(DWORD, size_t count) override
    {
        expired += count;
        disp->OnLinkClosed(conn->m_wAccountId);
    }
    bool reconnect = false;
    uint16_t port = 0;
    size_t expired = 0;
};

struct GatewayE2e : ::testing::Test {
    bvtest::TempProgramDir dir;
    Market market;
    Host host;
    CTradeCore core{market, host};
    CGatewayDispatch disp{core};
    CGatewaySim sim;
    CGatewayConn conn;
    Bar bar;
    int rb = market.Add('0', "rb2605", 1.0, 10);

    void SetUp() override
    {
        core.m_set.strTradeDir = dir.path().string() + "/";
        ASSERT_TRUE(sim.Listen());
        sim.AddAccount("10001", "111111", "模拟一", 20231115, 1000000.0,
                       {{"rb2605", '0', false, 3, 1, 3490.0, 3500.0}});
        sim.SetPrice("rb2605", 3500.0);
        TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
        a.wId = 9;
        SetField(a.szInvestor, "10001");
        SetField(a.szPassword, "111111");
        {
            auto tAcc = TablesOf(core).LockAccounts();
            tAcc->m_arrAccount.Add(a, &conn);
        }
        bar.disp = &disp;
        bar.conn = &conn;
        conn.m_pOwner = &bar;
        conn.m_wAccountId = 9;
        conn.m_strText1 = "station";
        conn.m_strText2 = "text2";
        ASSERT_EQ(conn.Connect("127.0.0.1", sim.Port()), 1);
        // logged in, the position pages arrived
        ASSERT_TRUE(WaitFor(
            [&] { return TablesOf(core).LockPositions()->m_arrPosition.GetSize() == 1 && sim.Connections() == 1; }));
        ASSERT_TRUE(WaitFor([&] { return core.GetTradingDay() == 20231115; }));
    }

    LONG Long()
    {
        auto tPos = TablesOf(core).LockPositions();
        return tPos->m_arrPosition.GetSize() ? tPos->m_arrPosition[0].nLong : 0;
    }
    TRADEORDER At(std::size_t i)
    {
        auto tOrd = TablesOf(core).LockOrders();
        return tOrd->m_arrOrder[i];
    }
    std::size_t Place(double price, LONG volume)
    {
        std::size_t i = NewOrder(price, volume);
        core.SendOrder(i);
        return i;
    }
    // a buy order of rb2605 in the table, not yet sent
    std::size_t NewOrder(double price, LONG volume)
    {
        TRADEORDER o = NewTradeOrder();
        const Contract& k = market.c[static_cast<std::size_t>(rb)];
        std::memcpy(o.key, k.key, 7);
        o.acc.wId = 9;
        o.cExchange = '0';
        SetField(o.szCode, "rb2605");
        o.dPrice = price;
        o.nVolume = volume;
        o.bDecimals = 2;
        std::size_t i;
        {
            auto tOrd = TablesOf(core).LockOrders();
            i = core.NewOrderRecord();
            tOrd->m_arrOrder[i] = o;
        }
        return i;
    }
    bool Said(const char* part)
    {
        std::lock_guard<std::mutex> lk(host.mtx);
        for (const std::string& s : host.messages)
            if (s.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(GatewayE2e, OrderHeldWhileClosedIsSentWhenTheExchangeOpensFillsAndMovesThePosition)
{
    EXPECT_EQ(Long(), 3);
    host.now += 60;
    sim.SendExchangeStatus(0, 5); // call-auction entry closed
    ASSERT_TRUE(WaitFor([&] { return core.GetExchangeState(0) == 5; }));

    std::size_t i = Place(3501.0, 2); // through the market: fills once it is out
    EXPECT_EQ(At(i).cStatus, OrderStatus::Held);
    QCoreApplication::processEvents();
    EXPECT_EQ(sim.Orders(), 0);

    host.now += 60;
    sim.SendExchangeStatus(0, 8); // the session opens
    ASSERT_TRUE(WaitFor([&] { return At(i).nFilled == 2; }));
    EXPECT_EQ(sim.Orders(), 1);
    EXPECT_EQ(At(i).cStatus, OrderStatus::Filled);
    EXPECT_NE(+At(i).dwOrderNo, 0u);
    EXPECT_EQ(Long(), 5);
    EXPECT_TRUE(Said("上期所 节开盘"));
    EXPECT_TRUE(Said("成交回报"));
}

TEST_F(GatewayE2e, CancelRefusedByTheGatewayIsShownRefused)
{
    std::size_t i = Place(3400.0, 2); // below the market: waits
    ASSERT_TRUE(WaitFor([&] { return At(i).dwOrderNo != 0; }));
    EXPECT_EQ(At(i).cStatus, OrderStatus::Queued);
    sim.SetCancelRefusal("已闭市,不能撤单");
    core.CancelOrder(CTradeCore::OrderKey(At(i)), true);
    EXPECT_EQ(At(i).cStatus, OrderStatus::CancelSent);
    ASSERT_TRUE(WaitFor([&] { return Said("撤单被拒绝"); }));
    EXPECT_TRUE(Said("已闭市,不能撤单"));
    EXPECT_EQ(At(i).cStatus, OrderStatus::Queued);
    EXPECT_EQ(sim.Cancels(), 1);
}

// An order placed after the link came back but before the gateway answered its login waits for
// that answer and then goes out once: the gateway takes it instead of refusing an account it has
// not logged in yet.
TEST_F(GatewayE2e, OrderPlacedBeforeTheReloginIsAnsweredGoesOutOnceAfterIt)
{
    bar.reconnect = true;
    bar.port = sim.Port();
    sim.SetHoldLogins(true);
    const int lists = sim.LoginLists(), orders = sim.Orders();
    sim.DropAll();
    ASSERT_TRUE(WaitFor([&] { return sim.LoginLists() > lists; })); // the new link's login is on its way
    const std::size_t i = Place(3400.0, 1);                         // rests: the price is 3500
    EXPECT_EQ(+At(i).cStatus, OrderStatus::Sent);
    EXPECT_EQ(conn.HeldCount(), 1u); // kept back by the link, not sent
    EXPECT_EQ(sim.Orders(), orders);
    sim.SetHoldLogins(false);
    ASSERT_TRUE(WaitFor([&] { return At(i).dwOrderNo != 0; }));
    EXPECT_EQ(+At(i).cStatus, +char(sim.OrdersOf("10001").back().bStatus));
    EXPECT_EQ(sim.Orders(), orders + 1);
    EXPECT_FALSE(Said("账户未登录"));
}

// A login that comes long after an order was typed does not send it: the order waited past the
// bound, the owner is told, and the gateway's order pages after the login mark it not sent; an order
// typed just before the login goes out.
TEST_F(GatewayE2e, OrderHeldPastTheLoginWaitIsNotSentAndIsMarkedSoAfterTheLogin)
{
    bar.reconnect = true;
    bar.port = sim.Port();
    DWORD now = DWORD(ClockNow());
    conn.m_fnNow = [&now] { return now; };
    sim.SetHoldLogins(true);
    const int lists = sim.LoginLists(), orders = sim.Orders();
    sim.DropAll();
    ASSERT_TRUE(WaitFor([&] { return sim.LoginLists() > lists; })); // the new link's login is on its way
    const std::size_t stale = Place(3400.0, 1);
    now += conn.m_timeouts.dwLoginWait;
    const std::size_t fresh = Place(3401.0, 1);
    sim.SetHoldLogins(false);
    ASSERT_TRUE(WaitFor([&] { return At(fresh).dwOrderNo != 0; }));
    ASSERT_TRUE(WaitFor([&] { return At(stale).cStatus == OrderStatus::NotSendable; }));
    EXPECT_EQ(+At(stale).dwOrderNo, 0u);
    EXPECT_EQ(sim.Orders(), orders + 1);
    EXPECT_EQ(bar.expired, 1u);
    conn.m_fnNow = nullptr;
}

// Bursts of orders while the gateway cuts every link every half second: an order the link took
// either reached the gateway (its confirmation perhaps lost with the link, then found on the order
// pages after the re-login) or never did and is marked not sent. At the end every order has one
// record in the gateway's state, none "sent" for ever, none listed twice, and every fill counts once.
TEST_F(GatewayE2e, OrdersAcrossLinkCutsEachEndOnceInTheGatewaysState)
{
    bar.reconnect = true;
    bar.port = sim.Port();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextCut = start + std::chrono::milliseconds(500);
    std::size_t accepted = 0, tried = 0;
    int cuts = 0;
    while (Clock::now() - start < std::chrono::seconds(4)) {
        for (int k = 0; k < 8; ++k, ++tried)
            accepted += core.SendOrder(NewOrder(tried % 3 == 0 ? 3501.0 : 3499.0, 1)); // 3501 fills at once
        QCoreApplication::processEvents();
        if (Clock::now() >= nextCut) {
            sim.DropAll();
            ++cuts;
            nextCut = Clock::now() + std::chrono::milliseconds(500);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(cuts, 6);
    ASSERT_GT(accepted, 100u);
    auto settled = [&] {
        if (conn.State() != CGatewayConn::kConnected || disp.ReconcilePending(9) || disp.PendingCount() != 0 ||
            TablesOf(core).LockFills()->m_arrDeal.GetSize() != sim.FillsOf("10001"))
            return false;
        auto tOrd = TablesOf(core).LockOrders();
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i)
            if (tOrd->m_arrOrder[i].cStatus == OrderStatus::Sent ||
                tOrd->m_arrOrder[i].cStatus == OrderStatus::Unconfirmed)
                return false;
        return true;
    };
    ASSERT_TRUE(WaitFor(settled, 30000));

    std::map<DWORD, GWORDERREC> atGateway;
    for (const GWORDERREC& r : sim.OrdersOf("10001")) {
        const DWORD no = r.dwOrderNo; // packed records: fields by value
        atGateway[no] = r;
    }
    std::vector<TRADEORDER> table;
    {
        auto tOrd = TablesOf(core).LockOrders();
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i)
            table.push_back(tOrd->m_arrOrder[i]);
    }
    EXPECT_EQ(table.size(), accepted); // none lost
    std::map<DWORD, int> listed;
    std::size_t notSent = 0;
    for (const TRADEORDER& o : table) {
        const DWORD no = o.dwOrderNo;
        if (no == 0) {
            // never reached the gateway: said so, not "sent" (none goes before the link's login)
            EXPECT_EQ(+o.cStatus, OrderStatus::NotSendable);
            ++notSent;
            continue;
        }
        EXPECT_EQ(++listed[no], 1) << "doubled " << no;
        auto it = atGateway.find(no);
        ASSERT_NE(it, atGateway.end()) << no;
        const GWORDERREC g = it->second;
        EXPECT_EQ(+o.cStatus, +char(g.bStatus)) << no;
        EXPECT_EQ(+o.nFilled, +g.nFilled) << no;
        EXPECT_EQ(+o.dPrice, +g.dPrice) << no;
    }
    EXPECT_EQ(listed.size(), atGateway.size()); // every order the gateway holds is listed
    EXPECT_EQ(listed.size() + notSent, accepted);
}

} // namespace
