// Fills and positions: floating profit, closable volumes, stop records from fills, position stops,
// re-priced and reverse-open orders, arbitrage and trigger records advanced by their orders.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"

#include <gtest/gtest.h>

using namespace tfake;

namespace {

// Drives the trading core's position and order bookkeeping through a fake desk with two contracts,
// rb and hc, and account 7. Each test seeds positions, fills, orders or trigger records straight
// into the core's tables under their locks. It then calls one of the core's hooks: OnTradeRecord,
// OnOrderRecordUpdate, OnTradeDataChanged, OnQuotePush or a position query. Last, it checks what
// the core derived in those tables. Set edits an order record in place, as a gateway report would,
// before the hook that reacts to it runs.
struct Positions : ::testing::Test {
    Desk d;
    int rb = d.market.Add('0', "rb2405", 1.0, 10);
    int hc = d.market.Add('0', "hc2405", 1.0, 10);
    // Account 7 is the id every record below carries in acc.wId; acc is the handle the position
    // queries take.
    WORD acc = d.AddAccount(7, false);

    // Appends a position row under the positions lock and returns its index, which tests use to
    // read or remove that row later.
    std::size_t AddPos(const TRADEPOSITION& p)
    {
        auto tPos = TablesOf(d.core).LockPositions();
        return tPos->m_arrPosition.Add(p);
    }
    // Builds a long-only rb position for account 7 from a zeroed record: nLong lots, longToday of
    // them today's, with open and hold price both at price.
    TRADEPOSITION Pos(LONG nLong, LONG longToday, double price)
    {
        TRADEPOSITION p = ZeroRecord<TRADEPOSITION>();
        // The first 7 key bytes are copied from the rb contract, so the core matches this row to
        // that contract.
        std::memcpy(p.key, d.market.c[static_cast<std::size_t>(rb)].key, 7);
        p.acc.wId = 7;
        p.cExchange = '0';
        SetField(p.szCode, "rb2405");
        p.nLong = nLong;
        p.nLongToday = longToday;
        p.dLongOpen = p.dLongHold = price;
        return p;
    }
    // Returns a copy of trigger record i taken under the orders lock, so later core calls don't
    // change what the test holds.
    TRIGGERORDER Trig(std::size_t i)
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        return tOrd->m_arrTrigger[i];
    }
    std::size_t Triggers()
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        return tOrd->m_arrTrigger.GetSize();
    }
    // Overwrites the status, the filled and working lots and the fill price of order i before a
    // test calls the hook that reacts to it.
    void Set(std::size_t i, char status, LONG filled, LONG working, double fill)
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        TRADEORDER& o = tOrd->m_arrOrder[i];
        o.cStatus = status;
        o.nFilled = filled;
        o.nWorking = working;
        o.dFillPrice = fill;
        // An order still without a number gets 100 plus its index, so each edited order carries a
        // distinct nonzero number.
        if (!o.dwOrderNo)
            o.dwOrderNo = 100 + static_cast<DWORD>(i);
    }
};

TEST_F(Positions, FloatingProfit)
{
    TRADEVARIETY v;
    v.nMultiplier = 10;
    TRADEPOSITION p = Pos(3, 0, 3500);
    p.dLast = 3510;
    // With multiplier 10 the long float is (3510 - 3500) × 3 × 10 = 300; open and hold prices are
    // equal here, so the profit is also 300.
    EXPECT_TRUE(CTradeCore::UpdatePositionProfit(p, v));
    EXPECT_EQ(+p.dLongFloat, 300);
    EXPECT_EQ(+p.dLongProfit, 300);
    EXPECT_EQ(+p.dProfit, 300);
    // A second call with nothing changed reports no change.
    EXPECT_FALSE(CTradeCore::UpdatePositionProfit(p, v));

    TRADEPOSITION s = ZeroRecord<TRADEPOSITION>();
    s.nShort = 2;
    s.dShortOpen = 3500;
    s.dShortHold = 3520;
    s.dLast = 3510;
    EXPECT_TRUE(CTradeCore::UpdatePositionProfit(s, v));
    // The short's float runs from its open price, (3500 - 3510) × 2 × 10 = -200, while its profit
    // runs from its hold price, (3520 - 3510) × 2 × 10 = 200.
    EXPECT_EQ(+s.dShortFloat, -200);
    EXPECT_EQ(+s.dShortProfit, 200);
    // With a last price of zero nothing is recomputed and the call returns false.
    s.dLast = 0;
    EXPECT_FALSE(CTradeCore::UpdatePositionProfit(s, v));
}

TEST_F(Positions, WorkingClosesFreezeTheirVolume)
{
    AddPos(Pos(8, 0, 3500));
    TRADEORDER a = d.Order(rb, 7, OF_SELL | OF_CLOSE, 3500, 5);
    a.cStatus = 'p';
    a.nFilled = 2;
    a.nWorking = 3;
    d.Put(a);
    TRADEORDER b = d.Order(rb, 7, OF_SELL | OF_CLOSE, 3500, 2);
    b.cStatus = 'a'; // its working volume is taken from volume less filled
    d.Put(b);
    TRADEORDER c = d.Order(rb, 7, OF_SELL | OF_CLOSE, 3500, 4);
    c.cStatus = 'd'; // finished: freezes nothing
    d.Put(c);
    LONG l, s, lt, st;
    // Of the 8 long lots, a's 3 working lots and b's 2 (volume 2 less 0 filled) are frozen, 5 in
    // all, so 8 - 5 = 3 remain closable.
    ASSERT_TRUE(d.core.GetPositionVolumes(acc, d.market.c[0].key, l, s, lt, st));
    EXPECT_EQ(l, 3);
    EXPECT_EQ(s, 0);
    auto tPos = TablesOf(d.core).LockPositions();
    EXPECT_EQ(+tPos->m_arrPosition[0].nLongFrozen, 5);
}

TEST_F(Positions, GatewayFillsCarryIntoThePositionOnce)
{
    // The position starts at 4 long lots, none of them today's.
    AddPos(Pos(4, 0, 3500));
    auto deal = [&](DWORD no, BYTE flags, double price, LONG vol) {
        TRADEDEAL x = ZeroRecord<TRADEDEAL>();
        std::memcpy(x.key, d.market.c[0].key, 7);
        x.acc.wId = 7;
        x.cExchange = '0';
        SetField(x.szCode, "rb2405");
        x.bFlags = flags;
        x.dPrice = price;
        x.nVolume = vol;
        x.dwFillNo = no;
        auto tFill = TablesOf(d.core).LockFills();
        tFill->m_arrDeal.Add(x);
    };
    deal(11, 0, 3520, 2);                       // open 2 today
    deal(12, OF_SELL | OF_CLOSETODAY, 3530, 1); // close one of today's
    deal(13, OF_SELL | OF_CLOSE, 3530, 1);      // close one of yesterday's
    LONG l, s, lt, st;
    // Fills 11 to 13 give 4 + 2 - 1 - 1 = 4 long lots, of which 2 - 1 = 1 is today's; the second
    // pass shows the same fills are not applied again.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(d.core.GetPositionVolumes(acc, d.market.c[0].key, l, s, lt, st));
        EXPECT_EQ(l, 4) << pass;
        EXPECT_EQ(lt, 1) << pass;
    }
    auto tPos = TablesOf(d.core).LockPositions();
    const TRADEPOSITION& p = tPos->m_arrPosition[0];
    // The row keeps the last fill number it took in, 13, and today's open price from fill 11.
    EXPECT_EQ(+p.dwFillNo, 13u);
    EXPECT_EQ(+p.dLongTodayOpen, 3520);

    // a contract without a position gets one from its first fill; closed out it goes again
    deal(14, 0, 4000, 3);
    {
        auto tFill = TablesOf(d.core).LockFills();
        // The fourth fill's key and code are rewritten to name hc, which has no position row yet.
        tFill->m_arrDeal[3].key[1] = 'h';
        tFill->m_arrDeal[3].key[2] = 'c';
        SetField(tFill->m_arrDeal[3].szCode, "hc2405");
    }
    // Querying hc builds its row from that fill, 3 long lots, so the table now holds 2 rows.
    ASSERT_TRUE(d.core.GetPositionVolumes(acc, d.market.c[1].key, l, s, lt, st));
    EXPECT_EQ(l, 3);
    EXPECT_EQ(tPos->m_arrPosition.GetSize(), 2u);
}

TEST_F(Positions, FilledOrderWithStopDistancesMakesAStopRecord)
{
    TRADEORDER o = d.Order(rb, 7, 0, 3500, 2);
    o.bCond = CF_DISTANCE | CF_STOPLOSS | CF_TAKEPROFIT;
    // Distances are signed and measured from the fill price: 10 below for the stop loss, 20 above
    // for the take profit.
    o.dStopLossDist = -10;
    o.dTakeProfitDist = 20;
    std::size_t i = d.Put(o);
    Set(i, 'p', 1, 1, 3501);
    d.core.OnTradeRecord(i); // still working: nothing yet
    EXPECT_EQ(Triggers(), 0u);
    Set(i, 'c', 2, 0, 3502);
    d.core.OnTradeRecord(i);
    ASSERT_EQ(Triggers(), 1u);
    TRIGGERORDER t = Trig(0);
    EXPECT_EQ(+t.bState, TS_WATCHING);
    // Filled in full at 3502, the record gets 3502 - 10 = 3492 and 3502 + 20 = 3522 for all 2
    // lots, with CF_DISTANCE dropped from its conditions.
    EXPECT_EQ(+t.o.dStopLoss, 3492);
    EXPECT_EQ(+t.o.dTakeProfit, 3522);
    EXPECT_EQ(+t.o.bCond, CF_STOPLOSS | CF_TAKEPROFIT);
    EXPECT_EQ(+t.o.nVolume, 2);
    // The order's nRelated holds the new trigger's index 0, and LK_STOPMADE is set in its link
    // kind.
    EXPECT_EQ(+d.At(i).nRelated, 0);
    EXPECT_TRUE(d.At(i).bLinkKind & LK_STOPMADE);
    // With LK_STOPMADE set, another call adds no second record.
    d.core.OnTradeRecord(i);
    EXPECT_EQ(Triggers(), 1u);
}

TEST_F(Positions, PositionStopWaitsTenSecondsForItsPosition)
{
    TRIGGERORDER t = NewTriggerOrder();
    t.o = d.Order(rb, 7, 0, 0, 1);
    t.o.bCond = CF_STOPLOSS;
    t.bMode = 2;
    t.bState = TS_WATCHING;
    // Stored 5 seconds ago, for 1 lot, in mode 2.
    t.dwStoreTime = d.host.now - 5;
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrTrigger.Add(t);
    }
    // An answer with no rb position, under ten seconds after storing, leaves the stop watching.
    d.core.Book().EndPositionsAnswer(7); // the peer's answer: no position
    d.core.OnTradeDataChanged(0, 7, false);
    EXPECT_FALSE(Trig(0).IsDone());

    std::size_t pi = AddPos(Pos(5, 3, 3500));
    d.core.OnTradeDataChanged(0, 7, false);
    // With the position there, the stop takes its long lots, 5, into dwSendTime and its today
    // lots, 3, into nCancelTime, and the row counts one stop in nLongStop.
    EXPECT_EQ(+Trig(0).o.dwSendTime, 5u);
    EXPECT_EQ(+Trig(0).o.nCancelTime, 3);
    {
        auto tPos = TablesOf(d.core).LockPositions();
        EXPECT_EQ(+tPos->m_arrPosition[pi].nLongStop, 1);
        tPos->m_arrPosition.RemoveAt(pi);
    }
    d.host.now += 5; // ten seconds after it was stored
    d.core.OnTradeDataChanged(0, 7, false);
    // Ten seconds after storing, and still with no position, the stop is finished.
    EXPECT_TRUE(Trig(0).IsDone());
}

// A stop follows only rows that are the peer's whole answer: while an answer comes in, or after a
// day file put its own rows in, a missing or smaller position finishes or shrinks no stop; the
// answer's end ties it to what is held.
TEST_F(Positions, APositionStopFollowsOnlyAWholeAnswer)
{
    TRIGGERORDER t = NewTriggerOrder();
    t.o = d.Order(rb, 7, 0, 0, 5);
    t.o.bCond = CF_STOPLOSS;
    t.bMode = 2;
    t.bState = TS_WATCHING;
    // Stored a minute ago, so the ten-second wait is long past in every step below.
    t.dwStoreTime = d.host.now - 60;
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrTrigger.Add(t);
    }
    AddPos(Pos(5, 5, 3500));
    d.core.Book().EndPositionsAnswer(7);
    d.core.OnTradeDataChanged(0, 7, false);
    // A whole answer with 5 long lots ties the stop to 5.
    ASSERT_EQ(+Trig(0).o.dwSendTime, 5u);

    // the next answer's first row clears the rows: a fill's tie meanwhile leaves the stop be
    d.core.Book().ClearAccountPositions(7);
    // With the rows cleared and no answer end yet, the missing position does not finish the stop.
    d.core.OnTradeDataChanged(0, 7, false);
    EXPECT_FALSE(Trig(0).IsDone());
    const std::size_t pi = AddPos(Pos(3, 1, 3500)); // part of the answer
    d.core.OnTradeDataChanged(0, 7, false);
    // A row that arrives before the answer's end leaves the stop at 5.
    EXPECT_EQ(+Trig(0).o.dwSendTime, 5u);
    d.core.Book().EndPositionsAnswer(7);
    d.core.OnTradeDataChanged(0, 7, false);
    // At the answer's end the stop shrinks to the 3 lots held: dwSendTime and nVolume 3,
    // nCancelTime 1 for the today lot, and the new row counts it in nLongStop.
    EXPECT_EQ(+Trig(0).o.dwSendTime, 3u);
    EXPECT_EQ(+Trig(0).o.nVolume, 3);
    EXPECT_EQ(+Trig(0).o.nCancelTime, 1);
    EXPECT_EQ(+TablesOf(d.core).LockPositions()->m_arrPosition[pi].nLongStop, 1);

    // the account's rows replaced by the front's answer at a login keep it answered only when whole
    d.core.ReplaceAccountPositions(7, {}, false);
    // Rows replaced by an empty set not marked whole leave the stop unfinished; the same empty set
    // marked whole finishes it.
    d.core.OnTradeDataChanged(0, 7, false);
    EXPECT_FALSE(Trig(0).IsDone());
    d.core.ReplaceAccountPositions(7, {}, true);
    d.core.OnTradeDataChanged(0, 7, false);
    EXPECT_TRUE(Trig(0).IsDone()) << "the whole answer holds no position: the stop is finished";
}

TEST_F(Positions, RepricedOrderIsReplacedOnce)
{
    TRADEORDER o = d.Order(rb, 7, OF_SELL, 3500, 5);
    // The order carries bMisc 0x10 and a new price of 3490.
    o.bMisc = 0x10;
    o.dNewPrice = 3490;
    o.dwBatch = 6;
    std::size_t i = d.Put(o);
    // Reported as 'd' with 1 of its 5 lots filled.
    Set(i, 'd', 1, 0, 3500);
    d.core.OnOrderRecordUpdate(i);
    ASSERT_EQ(d.Orders(), 2u);
    TRADEORDER n = d.At(1);
    // The replacement covers the 5 - 1 = 4 unfilled lots at the new price, keeps batch 6 and the
    // sell side, and starts in status 'g'.
    EXPECT_EQ(+n.dPrice, 3490);
    EXPECT_EQ(+n.nVolume, 4);
    EXPECT_EQ(+n.dwBatch, 6u);
    EXPECT_TRUE(n.IsSell());
    EXPECT_EQ(n.cStatus, 'g');
    // The original's nRelated points at the replacement, index 1, and a second update adds no
    // third order.
    EXPECT_EQ(+d.At(i).nRelated, 1);
    d.core.OnOrderRecordUpdate(i);
    EXPECT_EQ(d.Orders(), 2u);
}

TEST_F(Positions, ReverseOpenAfterTheCloseIsDone)
{
    TRADEORDER o = d.Order(rb, 7, OF_SELL | OF_CLOSETODAY, 3500, 3);
    // With bLinkState 128, a close that is fully filled is followed by an opening order.
    o.bLinkState = 128;
    std::size_t i = d.Put(o);
    // Partly filled: no new order yet.
    Set(i, 'p', 1, 2, 3500);
    d.core.OnTradeRecord(i);
    EXPECT_EQ(d.Orders(), 1u);
    Set(i, 'c', 3, 0, 3500);
    d.core.OnTradeRecord(i);
    ASSERT_EQ(d.Orders(), 2u);
    // The new order opens on the same sell side for all 3 closed lots, and only once.
    TRADEORDER r = d.At(1);
    EXPECT_TRUE(r.IsSell());
    EXPECT_FALSE(r.IsClose());
    EXPECT_EQ(+r.nVolume, 3);
    d.core.OnTradeRecord(i);
    EXPECT_EQ(d.Orders(), 2u);
}

TEST_F(Positions, RollOpensTheSameSideInTheTargetContract)
{
    TRADEORDER o = d.Order(rb, 7, OF_SELL | OF_CLOSE, 3500, 2); // closes a long
    // With bLinkState 192 and a roll target, the completed close makes a trigger record for hc
    // rather than an order.
    o.bLinkState = 192;
    o.nRollTarget = static_cast<SHORT>(hc);
    std::size_t i = d.Put(o);
    Set(i, 'c', 2, 0, 3500);
    d.core.OnTradeRecord(i);
    ASSERT_EQ(Triggers(), 1u);
    TRIGGERORDER t = Trig(0);
    // Mode 1, buying to open in hc: the long side that the sell close had held.
    EXPECT_EQ(+t.bMode, 1);
    EXPECT_EQ(FieldText(t.o.szCode), "hc2405");
    EXPECT_FALSE(t.o.IsSell());
    EXPECT_FALSE(t.o.IsClose());
    // sent at the next usable quote
    d.market.Quote(hc, 4000, 3999, 4001, 3800, 4200);
    // The quote push sends the record's order in hc, priced at 4011 from that quote.
    d.core.OnQuotePush();
    ASSERT_EQ(d.Orders(), 2u);
    EXPECT_EQ(FieldText(d.At(1).szCode), "hc2405");
    EXPECT_EQ(+d.At(1).dPrice, 4011);
}

TEST_F(Positions, LinkedRecordsAdvanceWithTheirOrders)
{
    // a trigger's own order: accepted, then filled -> watching its stops
    TRIGGERORDER t = NewTriggerOrder();
    t.o = d.Order(rb, 7, 0, 3500, 1);
    t.o.bCond = CF_TRIGGER | CF_STOPLOSS;
    t.bState = TS_OWNSENT;
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrTrigger.Add(t);
    }
    TRADEORDER o = t.o;
    o.bLinkKind = LK_TRIGGER;
    o.nLinkIndex = 0;
    o.bLinkState = TS_OWNSENT;
    std::size_t i = d.Put(o);
    // Accepted with 1 working lot, the order moves its trigger, found through nLinkIndex, from
    // TS_OWNSENT to TS_OWNACCEPTED.
    Set(i, 'a', 0, 1, 0);
    d.core.OnOrderRecordUpdate(i);
    EXPECT_EQ(+Trig(0).bState, TS_OWNACCEPTED);
    Set(i, 'c', 1, 0, 3501);
    d.core.OnTradeRecord(i);
    // Filled at 3501, the trigger watches its stop loss and keeps the fill price.
    EXPECT_EQ(+Trig(0).bState, TS_WATCHING);
    EXPECT_EQ(+Trig(0).o.dFillPrice, 3501);

    // an arbitrage record: both legs accepted, then both filled; no stops -> finished
    ARBORDER a = ZeroRecord<ARBORDER>();
    a.acc.wId = 7;
    // The arbitrage record starts in state 2, the same state each leg carries in bLinkState.
    a.bState = 2;
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrArb.Add(a);
    }
    std::size_t leg[2];
    for (int k = 0; k < 2; ++k) {
        TRADEORDER l = d.Order(k ? hc : rb, 7, k ? OF_SELL : 0, 3500, 1);
        l.bLinkKind = LK_ARB;
        l.bLeg = static_cast<BYTE>(k);
        l.bLinkState = 2;
        leg[k] = d.Put(l);
        Set(leg[k], 'a', 0, 1, 0);
        d.core.OnOrderRecordUpdate(leg[k]);
    }
    ARBORDER r;
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        r = tOrd->m_arrArb[0];
    }
    // Both legs accepted move the record to state 3.
    EXPECT_EQ(+r.bState, 3);
    Set(leg[0], 'c', 1, 0, 3510);
    d.core.OnTradeRecord(leg[0]);
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        EXPECT_EQ(+tOrd->m_arrArb[0].bState, 3); // leg 1 has no fill price yet
    }
    Set(leg[1], 'c', 1, 0, 3490);
    d.core.OnTradeRecord(leg[1]);
    auto tOrd = TablesOf(d.core).LockOrders();
    // Once both legs are filled the record reaches 0x84, and dOpenDiff is leg 0's fill less leg
    // 1's: 3510 - 3490 = 20.
    EXPECT_EQ(+tOrd->m_arrArb[0].bState, 0x84);
    EXPECT_EQ(+tOrd->m_arrArb[0].dOpenDiff, 20);
}

} // namespace
