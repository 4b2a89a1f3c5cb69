// The trading engine against the simulated gateway on loopback: an order placed while the
// exchange takes none is held, goes out when the gateway says the exchange opened, fills, and the
// position follows; a cancel the gateway refuses is shown refused and the order keeps working.
#include "sim/gateway/GatewaySim.h"
#include "support/TradeFakes.h"
#include "tests/support/TestSupport.h"
#include "trading/GatewayDispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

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
    void PostGatewayMessage(UINT, DWORD, CGatewayConn*) override {}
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
            auto tAcc = core.m_t.LockAccounts();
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
        ASSERT_TRUE(
            WaitFor([&] { return core.m_t.LockPositions()->m_arrPosition.GetSize() == 1 && sim.Connections() == 1; }));
        ASSERT_TRUE(WaitFor([&] { return core.GetTradingDay() == 20231115; }));
    }

    LONG Long()
    {
        auto tPos = core.m_t.LockPositions();
        return tPos->m_arrPosition.GetSize() ? tPos->m_arrPosition[0].nLong : 0;
    }
    TRADEORDER At(std::size_t i)
    {
        auto tOrd = core.m_t.LockOrders();
        return tOrd->m_arrOrder[i];
    }
    std::size_t Place(double price, LONG volume)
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
            auto tOrd = core.m_t.LockOrders();
            i = core.NewOrderRecord();
            tOrd->m_arrOrder[i] = o;
        }
        core.SendOrder(i);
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
    core.CancelOrder(i, true);
    EXPECT_EQ(At(i).cStatus, OrderStatus::CancelSent);
    ASSERT_TRUE(WaitFor([&] { return Said("撤单被拒绝"); }));
    EXPECT_TRUE(Said("已闭市,不能撤单"));
    EXPECT_EQ(At(i).cStatus, OrderStatus::Queued);
    EXPECT_EQ(sim.Cancels(), 1);
}

} // namespace
