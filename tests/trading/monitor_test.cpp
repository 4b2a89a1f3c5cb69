// Local order monitor: each kind fires once per crossing, take-profit before stop-loss, the
// trailing stop follows the price, position stops split today's lots, arbitrage legs in order.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"

#include <gtest/gtest.h>

using namespace tfake;

namespace {

// Each test gets a fresh Desk. dl and rb are the market indices that Add returns, and acc keeps
// the key that AddAccount returns for account 7. The helpers below reach the core's tables only
// through TablesOf.
struct Monitor : ::testing::Test {
    Desk d;
    int dl = d.market.Add('1', "m2405");           // market orders at price 0
    int rb = d.market.Add('0', "rb2405", 1.0, 10); // over-price ticks, step 1
    WORD acc = d.AddAccount(7, false);

    // A stop record watching a position opened on the given side.
    TRIGGERORDER Stop(int c, bool shortPos, BYTE cond, double fill)
    {
        // Stop builds the watched order as a 2-lot order on account 7. A short position carries
        // OF_SELL, so the stop that fires closes it on the opposite side. The fill price is set on
        // the order and on dFillPrice, and the host clock stamps the store time.
        TRIGGERORDER t = NewTriggerOrder();
        t.o = d.Order(c, 7, shortPos ? OF_SELL : 0, fill, 2);
        t.o.dFillPrice = fill;
        t.o.bCond = cond;
        t.bState = TS_WATCHING;
        t.dwStoreTime = d.host.now;
        return t;
    }
    std::size_t Add(const TRIGGERORDER& t)
    {
        // Add appends through the locked orders view and returns the slot index, which later calls
        // hand to Trig to read the record back.
        auto tOrd = TablesOf(d.core).LockOrders();
        return tOrd->m_arrTrigger.Add(t);
    }
    TRIGGERORDER Trig(std::size_t i)
    {
        // Trig returns a copy, so assertions read a record's state after the lock is released.
        auto tOrd = TablesOf(d.core).LockOrders();
        return tOrd->m_arrTrigger[i];
    }
    void Push(int c, double last, double bid = 0, double ask = 0, double lower = 0, double upper = 0)
    {
        // A zero bid or ask falls back to the last price, while the lower and upper limits pass
        // through as given. OnQuotePush then runs the monitor once over every record.
        d.market.Quote(c, last, bid ? bid : last, ask ? ask : last, lower, upper);
        d.core.OnQuotePush();
    }
};

TEST_F(Monitor, TrailingStopFollowsThePriceAndFiresOnce)
{
    // Worked trail with fill 100 and trail 2. At 101 the stop becomes 99. At 103 it rises to 101.
    // At 102 it stays at 101, because the stop of a long position only moves up.
    TRIGGERORDER t = Stop(dl, false, CF_TRAIL, 100.0);
    t.o.dTrail = 2.0;
    std::size_t i = Add(t);
    const double prices[] = {101, 103, 102};
    const double stops[] = {99, 101, 101};
    for (int k = 0; k < 3; ++k) {
        Push(dl, prices[k]);
        EXPECT_EQ(+Trig(i).o.dTrailStop, stops[k]) << k;
        EXPECT_EQ(d.Orders(), 0u);
    }
    // A last price of 101 touches the trailing stop. A sell close goes out at price 0, which is
    // how dl sends market orders.
    Push(dl, 101);
    ASSERT_EQ(d.Orders(), 1u);
    TRADEORDER o = d.At(0);
    EXPECT_TRUE(o.IsSell());
    // The close uses OF_CLOSE without OF_CLOSETODAY.
    EXPECT_EQ(o.bFlags & (OF_CLOSE | OF_CLOSETODAY), OF_CLOSE);
    EXPECT_EQ(+o.dPrice, 0);
    EXPECT_EQ(+o.bLinkKind, LK_TRIGGER);
    // nLinkIndex is the record's slot in the trigger table. bReason 1 marks the trailing stop,
    // while the cases below use 2 for stop-loss and 4 for take-profit.
    EXPECT_EQ(+o.nLinkIndex, 0);
    EXPECT_EQ(+o.bLinkState, TS_STOPSENT);
    EXPECT_EQ(+Trig(i).bState, TS_STOPSENT);
    EXPECT_EQ(+Trig(i).bReason, 1);
    // 95 is even further past the stop, but the record is already TS_STOPSENT, so no second order
    // is sent.
    Push(dl, 95);
    EXPECT_EQ(d.Orders(), 1u);
    // At least three log lines are required, so the front and back checks read different entries.
    ASSERT_GE(d.host.log.size(), 3u);
    EXPECT_EQ(d.host.log.front().rfind("ZzMonitorBegin: Num=0", 0), 0u);
    EXPECT_NE(d.host.log.back().find("cHowdo=1"), std::string::npos);
}

TEST_F(Monitor, StopsAndTriggersOnOnePush)
{
    // In this table, a long position with a stop-loss of 90 and a take-profit of 110 fires
    // take-profit at 110, stop-loss at 90 and nothing at 100. A short position reverses the two
    // prices. For the trigger rows with direction 1, 99.9 on the long row sends nothing and 100.5
    // on the short row fires.
    struct Case {
        bool shortPos;
        BYTE cond;
        double sl, tp, trigger;
        BYTE direction;
        double last;
        int reason; // 0 none, 8 own order, else the stop's reason
    } cases[] = {
        {false, CF_STOPLOSS | CF_TAKEPROFIT, 90, 110, 0, 0, 110, 4},
        {false, CF_STOPLOSS | CF_TAKEPROFIT, 90, 110, 0, 0, 90, 2}, // exactly the stop price
        {false, CF_STOPLOSS | CF_TAKEPROFIT, 90, 110, 0, 0, 100, 0},
        {false, CF_STOPLOSS | CF_TAKEPROFIT, 105, 95, 0, 0, 100, 4}, // both hold: take-profit
        {true, CF_STOPLOSS | CF_TAKEPROFIT, 110, 90, 0, 0, 90, 4},
        {true, CF_STOPLOSS | CF_TAKEPROFIT, 110, 90, 0, 0, 110, 2},
        {true, CF_STOPLOSS | CF_TAKEPROFIT, 110, 90, 0, 0, 100, 0},
        {false, CF_TRIGGER, 0, 0, 100, 0, 100, 8},
        {false, CF_TRIGGER, 0, 0, 100, 1, 99.9, 0},
        {true, CF_TRIGGER, 0, 0, 100, 1, 100.5, 8},
    };
    for (const Case& k : cases) {
        // Each row runs on its own Desk, so orders and records never carry over from one row to
        // the next.
        Desk dd;
        int c = dd.market.Add('1', "m2405");
        dd.AddAccount(7, false);
        TRIGGERORDER t = NewTriggerOrder();
        t.o = dd.Order(c, 7, k.shortPos ? OF_SELL : 0, 0, 2);
        t.o.bCond = k.cond;
        t.o.dStopLoss = k.sl;
        t.o.dTakeProfit = k.tp;
        t.dTrigger = k.trigger;
        t.bDirection = k.direction;
        // Trigger records start in state 0, and stop records start in TS_WATCHING.
        t.bState = (k.cond & CF_TRIGGER) ? 0 : TS_WATCHING;
        {
            auto tOrd = TablesOf(dd.core).LockOrders();
            tOrd->m_arrTrigger.Add(t);
        }
        // The bid is last−1 and the ask last+1, so an own order's price shows its side. A buy
        // takes the ask at last+1, and a sell takes the bid at last−1.
        dd.market.Quote(c, k.last, k.last - 1, k.last + 1);
        dd.core.OnQuotePush();
        SCOPED_TRACE(testing::Message() << "last " << k.last << " reason " << k.reason);
        if (k.reason == 0) {
            EXPECT_EQ(dd.Orders(), 0u);
            continue;
        }
        ASSERT_EQ(dd.Orders(), 1u);
        TRADEORDER o = dd.At(0);
        TRIGGERORDER r;
        {
            auto tOrd = TablesOf(dd.core).LockOrders();
            r = tOrd->m_arrTrigger[0];
        }
        // Reason 8 is the table's own marker, not a bReason value. An own order opens on the
        // record's side and moves the record to TS_OWNSENT.
        if (k.reason == 8) {
            EXPECT_EQ(+r.bState, TS_OWNSENT);
            EXPECT_EQ(o.IsSell(), k.shortPos);
            EXPECT_FALSE(o.IsClose());
            // no limit price: the opposite best price
            EXPECT_EQ(+o.dPrice, k.shortPos ? k.last - 1 : k.last + 1);
        } else {
            // A stop closes on the side opposite the position, and its reason is kept in bReason.
            EXPECT_EQ(+r.bState, TS_STOPSENT);
            EXPECT_EQ(+r.bReason, k.reason);
            EXPECT_EQ(o.IsSell(), !k.shortPos);
            EXPECT_TRUE(o.IsClose());
        }
        // a second push does not fire the same record again
        dd.core.OnQuotePush();
        EXPECT_EQ(dd.Orders(), 1u);
    }
}

// Three gateway accounts logged in without a number all have id 0: a stop of the third fires on
// the third account's link, and its packet names the account by the id the gateway knows.
TEST(MonitorAccounts, AStopOfTheThirdAccountWithoutANumberGoesOutOnItsOwnLink)
{
    // Investors 10001 to 10003 are each added with their own Session, so each gets a distinct
    // wKey. third keeps the key of the last one.
    Desk dd;
    const int c = dd.market.Add('1', "m2405");
    Session links[3] = {Session(ITradeSession::Kind::Gateway), Session(ITradeSession::Kind::Gateway),
                        Session(ITradeSession::Kind::Gateway)};
    WORD third = 0;
    {
        auto tAcc = TablesOf(dd.core).LockAccounts();
        for (int k = 0; k < 3; ++k) {
            TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
            SetField(a.szInvestor, ("1000" + std::to_string(k + 1)).c_str());
            const std::size_t i = tAcc->m_arrAccount.Add(a, &links[k]);
            third = tAcc->m_arrAccount[i].wKey;
        }
    }
    TRIGGERORDER t = NewTriggerOrder();
    t.o = dd.Order(c, third, 0, 100, 2);
    t.o.acc.wHint = 0; // a stale hint: the record is found by its key
    t.o.bCond = CF_STOPLOSS;
    t.o.dStopLoss = 95;
    t.bState = TS_WATCHING;
    {
        auto tOrd = TablesOf(dd.core).LockOrders();
        tOrd->m_arrTrigger.Add(t);
    }
    // A last price of 94 is below the stop-loss of 95, so this long stop fires.
    dd.market.Quote(c, 94, 93, 95);
    dd.core.OnQuotePush();
    ASSERT_EQ(dd.Orders(), 1u);
    EXPECT_TRUE(links[0].packets.empty());
    EXPECT_TRUE(links[1].packets.empty());
    ASSERT_EQ(links[2].packets.size(), 1u);
    const std::string& p = links[2].packets[0];
    ASSERT_GE(p.size(), 16u);
    // Bytes 14 and 15 of the packet are read low byte first.
    EXPECT_EQ(static_cast<BYTE>(p[14]) | static_cast<BYTE>(p[15]) << 8, 0) << "the account's id on the wire";
    EXPECT_EQ(+dd.At(0).acc.wId, +third);
}

TEST_F(Monitor, PositionStopSplitsTodaysLotsOnTheCloseTodayExchange)
{
    // Mode 2 reuses dwSendTime and nCancelTime as the whole and today's lots. With 5 lots of which
    // 3 are today's, the stop sends 3 lots close-today and 2 lots close.
    TRIGGERORDER t = Stop(rb, false, CF_STOPLOSS, 3500);
    t.bMode = 2;
    t.o.dStopLoss = 3490;
    t.o.dwSendTime = 5;  // whole position
    t.o.nCancelTime = 3; // of it today's
    std::size_t i = Add(t);
    // 3489 is below the stop of 3490. The first order's price is the bid of 3488 less ten ticks of
    // 1, which gives 3478.
    Push(rb, 3489, 3488, 3490, 3400, 3600);
    ASSERT_EQ(d.Orders(), 2u);
    TRADEORDER a = d.At(0), b = d.At(1);
    EXPECT_EQ(+a.nVolume, 3);
    EXPECT_EQ(a.bFlags, OF_SELL | OF_CLOSETODAY);
    EXPECT_EQ(+b.nVolume, 2);
    EXPECT_EQ(b.bFlags, OF_SELL | OF_CLOSE);
    // sell at the bid less ten ticks
    EXPECT_EQ(+a.dPrice, 3478);
    // The record moves to TS_POSSTOP, and the lower push that follows adds no orders.
    EXPECT_EQ(+Trig(i).bState, TS_POSSTOP);
    Push(rb, 3480, 3479, 3481, 3400, 3600);
    EXPECT_EQ(d.Orders(), 2u);
}

TEST_F(Monitor, MarketPriceOfABuyIsCappedAtTheUpperLimit)
{
    // The short stop at 500 fires at a last price of 500 and sends a buy. With an ask of 0, the
    // price is last plus ten ticks, and the upper limit of 505 caps it.
    int sc = d.market.Add('3', "sc2405", 1.0, 1000);
    TRIGGERORDER t = Stop(sc, true, CF_STOPLOSS, 500);
    t.o.dStopLoss = 500;
    Add(t);
    // ask 1 at 0: the last price plus ten ticks, but never above 505
    d.market.Quote(sc, 500, 499, 0, 450, 505);
    d.core.OnQuotePush();
    ASSERT_EQ(d.Orders(), 1u);
    EXPECT_FALSE(d.At(0).IsSell());
    EXPECT_EQ(+d.At(0).dPrice, 505);

    // without a variety record a close-today exchange's stop waits
    Desk dd;
    int nv = dd.market.Add('0', "xx2405", 0);
    dd.AddAccount(7, false);
    TRIGGERORDER s = NewTriggerOrder();
    s.o = dd.Order(nv, 7, 0, 0, 1);
    s.o.bCond = CF_STOPLOSS;
    s.o.dStopLoss = 100;
    s.bState = TS_WATCHING;
    {
        auto tOrd = TablesOf(dd.core).LockOrders();
        tOrd->m_arrTrigger.Add(s);
    }
    // 90 is below the stop-loss of 100, yet no order goes out for xx2405.
    dd.market.Quote(nv, 90, 89, 91);
    dd.core.OnQuotePush();
    EXPECT_EQ(dd.Orders(), 0u);
}

TEST_F(Monitor, SeveralRecordsFireOnOnePushInTableOrder)
{
    // Three long stops sit at 95, 96 and 97 with volumes 1, 2 and 3. A push at 90 passes all
    // three, and each order's volume shows which record sent it.
    for (int k = 0; k < 3; ++k) {
        TRIGGERORDER t = Stop(dl, false, CF_STOPLOSS, 100);
        t.o.dStopLoss = 95 + k;
        t.o.nVolume = k + 1;
        Add(t);
    }
    Push(dl, 90);
    ASSERT_EQ(d.Orders(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(+d.At(k).nLinkIndex, static_cast<int>(k));
        EXPECT_EQ(+d.At(k).nVolume, static_cast<int>(k) + 1);
    }
}

TEST_F(Monitor, LinkDownWaitsForTheNextQuote)
{
    TRIGGERORDER t = Stop(dl, false, CF_STOPLOSS, 100);
    t.o.dStopLoss = 95;
    std::size_t i = Add(t);
    // With link −2 the send does not happen, and the record stays TS_WATCHING instead of being
    // marked sent, so the push with link 0 sends it.
    d.gateway.link = -2;
    Push(dl, 90);
    EXPECT_EQ(d.Orders(), 0u);
    EXPECT_EQ(+Trig(i).bState, TS_WATCHING);
    d.gateway.link = 0;
    Push(dl, 90);
    EXPECT_EQ(d.Orders(), 1u);
}

TEST_F(Monitor, NegativeTriggerPriceSendsNothing)
{
    TRIGGERORDER t = Stop(dl, false, CF_TRIGGER, 0);
    t.bState = 0;
    // A trigger price of −1 makes the check report an error to the host and send no order.
    t.dTrigger = -1;
    t.bDirection = 1;
    Add(t);
    Push(dl, 90);
    EXPECT_EQ(d.Orders(), 0u);
    ASSERT_FALSE(d.host.messages.empty());
    EXPECT_EQ(d.host.messages.back(), "Error: TriggerCheck pos 123!");
}

// Arb adds two ru contracts with a tick of 5. Its Add takes an ARBORDER and hides Monitor::Add.
struct Arb : Monitor {
    int ru = d.market.Add('0', "ru2405", 5.0, 10);
    int ru2 = d.market.Add('0', "ru2409", 5.0, 10);

    ARBORDER Make(BYTE kind, BYTE dir)
    {
        // Make gives leg 0 one lot and leg 1 two lots over 2 units, so the leg volumes come out as
        // 2 and 4. Each leg key is copied as 7 bytes from the market table.
        ARBORDER a = ZeroRecord<ARBORDER>();
        a.acc.wId = 7;
        const int legs[2] = {ru, ru2};
        for (int k = 0; k < 2; ++k) {
            std::memcpy(a.leg[k].key, d.market.c[static_cast<std::size_t>(legs[k])].key, 7);
            SetField(a.leg[k].szCode, d.market.c[static_cast<std::size_t>(legs[k])].code.c_str());
            a.leg[k].nLots = static_cast<SHORT>(k + 1);
        }
        a.bOffsetKind = kind;
        a.bDirection = dir;
        a.nUnits = 2;
        return a;
    }
    std::size_t Add(const ARBORDER& a)
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        return tOrd->m_arrArb.Add(a);
    }
};

TEST_F(Arb, OpensAtTheFirstPushWithQuotesForBothLegs)
{
    // On the first push only leg 0 has a quote.
    std::size_t i = Add(Make(0, 0));
    d.market.Quote(ru, 12000, 11995, 12005, 11000, 13000);
    d.core.OnQuotePush();
    EXPECT_EQ(d.Orders(), 0u); // leg 1 has no quote yet
    d.market.Quote(ru2, 12100, 12095, 12105, 11000, 13000);
    d.core.OnQuotePush();
    ASSERT_EQ(d.Orders(), 2u);
    TRADEORDER a = d.At(0), b = d.At(1);
    EXPECT_FALSE(a.IsSell()); // buy the spread: buy leg 0
    EXPECT_TRUE(b.IsSell());
    EXPECT_EQ(+a.nVolume, 2);
    EXPECT_EQ(+b.nVolume, 4);
    EXPECT_EQ(+a.bLinkKind, LK_ARB);
    EXPECT_EQ(+b.bLeg, 1);
    // Ten ticks of 5 are added over the ask for the buy leg and taken from the bid for the sell
    // leg. The record ends in state 2, and a further push sends nothing.
    EXPECT_EQ(+a.dPrice, 12005 + 10 * 5);
    EXPECT_EQ(+b.dPrice, 12095 - 10 * 5);
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        EXPECT_EQ(+tOrd->m_arrArb[i].bState, 2);
    }
    d.core.OnQuotePush();
    EXPECT_EQ(d.Orders(), 2u);
}

TEST_F(Arb, OffsetKindsOfTheOpeningLegs)
{
    // Rows follow offset kinds 0 to 6. Kinds 5 and 6 set a close flag on leg 0 only.
    const BYTE expect[7][2] = {{0, 0},
                               {OF_CLOSE, OF_CLOSE},
                               {OF_CLOSETODAY, OF_CLOSETODAY},
                               {OF_CLOSE, OF_CLOSETODAY},
                               {OF_CLOSETODAY, OF_CLOSE},
                               {OF_CLOSE, 0},
                               {OF_CLOSETODAY, 0}};
    // Both legs are quoted before the records are added, so one push sends all seven records' legs
    // in table order.
    d.market.Quote(ru, 12000, 11995, 12005);
    d.market.Quote(ru2, 12100, 12095, 12105);
    for (BYTE kind = 0; kind < 7; ++kind)
        Add(Make(kind, 1));
    d.core.OnQuotePush();
    ASSERT_EQ(d.Orders(), 14u);
    for (std::size_t kind = 0; kind < 7; ++kind)
        for (std::size_t leg = 0; leg < 2; ++leg) {
            TRADEORDER o = d.At(kind * 2 + leg);
            EXPECT_EQ(o.bFlags & (OF_CLOSE | OF_CLOSETODAY), expect[kind][leg]) << kind << "/" << leg;
            EXPECT_EQ(o.IsSell(), leg == 0); // sell the spread: sell leg 0
        }
}

TEST_F(Arb, OpeningConditionAndClosingTakeProfit)
{
    ARBORDER a = Make(0, 0);
    a.bFlags = CF_TRIGGER | CF_TAKEPROFIT;
    // Opening to buy the spread compares leg 0's ask less leg 1's bid.
    a.dLimit = -100; // buy the spread at or below -100
    a.dTakeProfit = -50;
    std::size_t i = Add(a);
    d.market.Quote(ru, 12000, 11995, 12005);
    d.market.Quote(ru2, 12100, 12095, 12105);
    d.core.OnQuotePush(); // 12005 - 12095 = -90: not yet
    EXPECT_EQ(d.Orders(), 0u);
    d.market.Quote(ru, 11990, 11985, 11995);
    d.core.OnQuotePush(); // 11995 - 12095 = -100: opens
    ASSERT_EQ(d.Orders(), 2u);
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        // The record is put into state 4 with an open difference of −100, so the next push checks
        // the closing side.
        tOrd->m_arrArb[i].bState = 4;
        tOrd->m_arrArb[i].dOpenDiff = -100;
    }
    d.market.Quote(ru, 12060, 12055, 12065);
    d.core.OnQuotePush(); // closing difference 12055 - 12105 = -50: take-profit
    // The take-profit close reverses the opening sides, and its leg 0 carries OF_CLOSETODAY.
    ASSERT_EQ(d.Orders(), 4u);
    EXPECT_TRUE(d.At(2).IsSell());
    EXPECT_FALSE(d.At(3).IsSell());
    EXPECT_EQ(d.At(2).bFlags & OF_CLOSETODAY, OF_CLOSETODAY);
    auto tOrd = TablesOf(d.core).LockOrders();
    // After the take-profit close the record is in state 5 with close reason 4.
    EXPECT_EQ(+tOrd->m_arrArb[i].bState, 5);
    EXPECT_EQ(+tOrd->m_arrArb[i].bCloseReason, 4);
}

} // namespace
