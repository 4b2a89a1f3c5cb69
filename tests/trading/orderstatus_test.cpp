// An order's status moves only along its life: the table of allowed moves, a refused move that
// leaves the record as it was and is logged, and the roads that would have made such a move.
#include "support/TradeFakes.h"
#include "trading/CtpRows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace tfake;

namespace {

struct Move {
    char from, to;
    bool allowed;
};

// a few of each kind: the order's life forwards, a refused cancel going back to working, and moves
// out of a finished order, backwards, or to a character that is no status
const Move kMoves[] = {
    {OrderStatus::NotSent, OrderStatus::Sent, true},
    {OrderStatus::NotSent, OrderStatus::Held, true},
    {OrderStatus::Held, OrderStatus::Sent, true},
    {OrderStatus::Held, OrderStatus::CancelledUnsent, true},
    {OrderStatus::Sent, OrderStatus::Unconfirmed, true},
    {OrderStatus::Unconfirmed, OrderStatus::Entering, true},
    {OrderStatus::Entering, OrderStatus::Queued, true},
    {OrderStatus::Queued, OrderStatus::Partial, true},
    {OrderStatus::Partial, OrderStatus::Filled, true},
    {OrderStatus::Partial, OrderStatus::PartCancelled, true},
    {OrderStatus::Queued, OrderStatus::CancelSent, true},
    {OrderStatus::CancelSent, OrderStatus::Queued, true},
    {OrderStatus::CancelSent, OrderStatus::Cancelled, true},
    {OrderStatus::Sent, OrderStatus::Refused, true},
    {OrderStatus::Unconfirmed, OrderStatus::NotSendable, true},
    {OrderStatus::Sent, OrderStatus::Erroneous, true},
    {OrderStatus::Filled, OrderStatus::Filled, true},
    {OrderStatus::Filled, OrderStatus::Queued, false},
    {OrderStatus::Filled, OrderStatus::Partial, false},
    {OrderStatus::Cancelled, OrderStatus::Queued, false},
    {OrderStatus::NotSendable, OrderStatus::Queued, false},
    {OrderStatus::NotSendable, OrderStatus::Sent, false},
    {OrderStatus::Refused, OrderStatus::Queued, false},
    {OrderStatus::CancelledUnsent, OrderStatus::Sent, false},
    {OrderStatus::Partial, OrderStatus::Queued, false},
    {OrderStatus::Queued, OrderStatus::Sent, false},
    {OrderStatus::Queued, OrderStatus::NotSendable, false},
    {OrderStatus::Queued, OrderStatus::Refused, false},
    {OrderStatus::Sent, OrderStatus::NotSent, false},
    {OrderStatus::Queued, 'Z', false},
    {'Z', OrderStatus::Queued, false},
};

TEST(OrderStatus, OnlyTheMovesOfAnOrdersLifeAreTakenAndTheOthersLogged)
{
    Desk d;
    int c = d.market.Add('1', "m2405");
    for (const Move& m : kMoves) {
        SCOPED_TRACE(std::string("move ") + (m.from ? m.from : '0') + " -> " + (m.to ? m.to : '0'));
        EXPECT_EQ(CTradeCore::OrderStatusMoveAllowed(m.from, m.to), m.allowed);
        TRADEORDER o = d.Order(c, 9, 0, 3000, 1);
        o.cStatus = m.from;
        o.dwRef = 41;
        d.host.errors.clear();
        EXPECT_EQ(d.core.SetOrderStatus(o, m.to, "test"), m.allowed);
        EXPECT_EQ(o.cStatus, m.allowed ? m.to : m.from);
        ASSERT_EQ(d.host.errors.size(), m.allowed ? 0u : 1u);
        if (!m.allowed) {
            EXPECT_NE(d.host.errors[0].find("(test)"), std::string::npos) << d.host.errors[0];
        }
    }
}

struct OrderStatusRoads : ::testing::Test {
    Desk d;
    int m = d.market.Add('1', "m2405");
    WORD acc = d.AddAccount(9, true, "10001");
    CCtpRows rows{d.core};

    CThostFtdcOrderField Row(DWORD ref, char status, int traded)
    {
        CThostFtdcOrderField f{};
        std::strcpy(f.InstrumentID, "m2405");
        std::strcpy(f.ExchangeID, "DCE");
        std::snprintf(f.OrderRef, sizeof f.OrderRef, "%u", static_cast<unsigned>(ref));
        std::strcpy(f.OrderLocalID, "88");
        f.FrontID = 1;
        f.SessionID = 100;
        f.OrderStatus = status;
        f.VolumeTotalOriginal = 4;
        f.VolumeTraded = traded;
        f.VolumeTotal = 4 - traded;
        f.SequenceNo = 1;
        return f;
    }
};

// A query row older than the return that filled the order would move it back to queued: the order
// stays filled with all its lots, and the stale row is logged.
TEST_F(OrderStatusRoads, StaleQueryRowLeavesAFilledOrderFilled)
{
    TRADEORDER o = d.Order(m, 9, 0, 3000, 4);
    o.dwRef = 5;
    o.nFrontId = 1;
    o.dwSessionId = 100;
    o.cStatus = OrderStatus::Sent;
    std::size_t i = d.Put(o);
    rows.OnCtpOrder(0, "10001", Row(5, '0', 4), 0xFFFF);
    ASSERT_EQ(d.At(i).cStatus, OrderStatus::Filled);
    rows.OnCtpOrder(0, "10001", Row(5, '3', 1), 3); // a query row
    EXPECT_EQ(d.At(i).cStatus, OrderStatus::Filled);
    EXPECT_EQ(+d.At(i).nFilled, 4);
    EXPECT_EQ(+d.At(i).nWorking, 0);
    EXPECT_EQ(d.host.errors.size(), 1u);
}

// A record that went out is never sent a second time.
TEST_F(OrderStatusRoads, RecordThatWentOutIsNotSentAgain)
{
    std::size_t i = d.Put(d.Order(m, 9, 0, 3000, 1));
    ASSERT_TRUE(d.core.SendOrder(i));
    ASSERT_EQ(d.ctp.inserted.size(), 1u);
    EXPECT_TRUE(d.core.SendOrder(i));
    EXPECT_EQ(d.ctp.inserted.size(), 1u);
    EXPECT_EQ(d.At(i).cStatus, OrderStatus::Sent);
    EXPECT_EQ(d.host.errors.size(), 1u);
}

} // namespace
