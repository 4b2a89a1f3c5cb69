// The order ticket without its window, and the stop settings' values.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"
#include "trading/OrderTicket.h"
#include "trading/StopSettings.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tfake;

namespace {

// Each test builds its own desk, so quotes and variety edits made in one never carry into another.
// The members are initialised in declaration order before the constructor body runs, so the three
// contract indexes exist when the body quotes them. Going by the worked numbers below, cu steps by
// 10 and a lot of it counts 5 times its price, while m steps by 1.
struct TicketDesk : Desk {
    int cu = market.Add('0', "cu2405", 10, 5);
    int m = market.Add('1', "m2409", 1, 10);
    // With no variety record, its step comes from its decimals alone: these are set to 1 below,
    // and the stop cases expect steps of 0.1. No quote is set for it, so the tests use it as a
    // contract whose first quote has not yet come.
    int bare = market.Add('1', "x2409", 0); // no variety record
    TicketDesk()
    {
        market.c[static_cast<std::size_t>(bare)].decimals = 1;
        // The linked-price cases read m's quote as 99 bid and 100 ask, with 90 and 102 as its
        // limit-down and limit-up. cu's limits sit 6800 either side of 68000.
        market.Quote(cu, 68000, 67990, 68010, 61200, 74800);
        market.Quote(m, 100, 99, 100, 90, 102);
    }
    // Returns a 9-byte key made of the contract's first 7 bytes and two zero bytes. The buffer is
    // static, so each call overwrites what the previous call returned; every caller here passes it
    // straight to ChangeContract.
    BYTE* Key(int c)
    {
        static BYTE k[9];
        std::memset(k, 0, 9);
        std::memcpy(k, market.c[static_cast<std::size_t>(c)].key, 7);
        return k;
    }
};

} // namespace

// Worked: mode 4 buy with 3 dots gives ask 100 + 3 = 103, which is held at the limit-up 102. Mode
// 4 sell with 20 dots gives bid 99 − 20 = 79, which is held at the limit-down 90. Mode 5 buy with
// 2 dots gives bid 99 + 2 = 101.
TEST(OrderTicket, LinkedPriceByModeWithOverPriceAndClamps)
{
    struct Case {
        int mode;
        int direction;
        int dots;
        double expect;
    } cases[] = {
        {1, 0, 0, 100},                 // opposite: ask for a buy
        {1, 1, 0, 99},                  // bid for a sell
        {2, 0, 0, 99},                  // same side
        {2, 1, 0, 100}, {3, 0, 0, 100}, // last
        {4, 0, 1, 101},                 // ask + 1 step
        {4, 0, 3, 102},                 // never above the limit-up price
        {4, 1, 20, 90},                 // never below the limit-down price
        {5, 0, 2, 101},                 // bid + 2 steps
    };
    // A fresh desk and ticket per case, so no price or setting from one case is left in the next.
    for (const Case& c : cases) {
        TicketDesk d;
        ORDERTICKETSETTINGS s;
        s.nPriceMoreDots = c.dots;
        // Both settings take the same dots, so a case's result does not depend on which of the two
        // a mode reads.
        s.nGuajiaMoreDots = c.dots;
        COrderTicket t(d.market, OK_SINGLE, s);
        std::string err;
        ASSERT_TRUE(t.ChangeContract(d.Key(d.m), err));
        t.m_byDirection = static_cast<BYTE>(c.direction);
        // The direction is set before Init because the linked price Init picks depends on the
        // side.
        t.Init(c.mode);
        EXPECT_DOUBLE_EQ(t.m_dPrice, c.expect) << c.mode << "/" << c.direction << "/" << c.dots;
    }
}

// Mode 0 fills the price from the quote only on the first pass after a contract change. After
// that, refreshes leave the price box alone until a link mode is set.
TEST(OrderTicket, ModeZeroTakesTheQuoteOnceThenKeepsTheTypedPrice)
{
    TicketDesk d;
    COrderTicket t(d.market, OK_SINGLE);
    std::string err;
    t.ChangeContract(d.Key(d.m), err);
    t.Init(0);
    EXPECT_DOUBLE_EQ(t.m_dPrice, 100); // first pass after the contract change
    t.m_strPrice = "95";
    t.m_dPrice = 95;
    TICKETQUOTE q;
    q.dAsk = 101;
    q.dBid = 100;
    // Unlinked, the new ask of 101 does not replace the 95 in the box.
    t.RefreshQuote(q);
    EXPECT_DOUBLE_EQ(t.m_dPrice, 95);
    t.SetLinkMode(1);
    t.RefreshQuote(q);
    // Linked to the opposite side, a buy takes the ask of 101 on the next refresh.
    EXPECT_DOUBLE_EQ(t.m_dPrice, 101);
    t.ClickQuote(1); // the bid clicked: linkage off
    EXPECT_EQ(t.m_byLinkMode, 0);
    // The clicked bid is written out with m's two decimals.
    EXPECT_EQ(t.m_strPrice, "100.00");
}

// PriceTyped turns linkage off in each of the looped modes, and the typed 70000 then outlives two
// quotes and a CollectOrder.
TEST(OrderTicket, APriceTypedBeforeTheFirstQuoteIsNeverReplaced)
{
    // linked to the opposite price (the saved mode 1) and unlinked: the first quote fills an
    // untouched price box only
    for (int mode : {0, 1, 4}) {
        TicketDesk d;
        COrderTicket t(d.market, OK_SINGLE);
        std::string err;
        ASSERT_TRUE(t.ChangeContract(d.Key(d.bare), err)); // no quote yet
        t.Init(mode);
        t.PriceTyped("70000");
        EXPECT_EQ(t.m_byLinkMode, 0) << mode;
        TICKETQUOTE q;
        q.dAsk = 72320;
        q.dBid = 72310;
        q.dLast = 72315;
        t.RefreshQuote(q);
        // A second identical refresh checks that a later quote does not replace the typed price
        // either.
        t.RefreshQuote(q);
        EXPECT_DOUBLE_EQ(t.m_dPrice, 70000) << mode;
        std::string error;
        int focus = 0;
        t.m_strLots = "1";
        ASSERT_EQ(t.CollectOrder(IDC_OT_ORDER, error, focus), 0);
        EXPECT_DOUBLE_EQ(t.m_dPrice, 70000) << mode;
        // a contract chosen afterwards starts from its own first quote again
        ASSERT_TRUE(t.ChangeContract(d.Key(d.m), err));
        // Switching contracts drops the typed-price state, so m's quote gives 100 at once.
        EXPECT_DOUBLE_EQ(t.m_dPrice, 100) << mode;
    }
}

// Unlike PriceTyped in the test above, writing the price text directly does not stop the next
// contract's first quote from replacing it.
TEST(OrderTicket, AContractChosenBeforeItsFirstQuoteTakesThatQuote)
{
    TicketDesk d;
    COrderTicket t(d.market, OK_SINGLE);
    std::string err;
    t.ChangeContract(d.Key(d.m), err);
    t.Init(0);
    t.m_strPrice = "100";
    // the new contract has no quote yet: the price of the previous one must not stay for it
    ASSERT_TRUE(t.ChangeContract(d.Key(d.bare), err));
    // Until that first quote arrives, the value carried over from m is still shown.
    EXPECT_DOUBLE_EQ(t.m_dPrice, 100);
    TICKETQUOTE q;
    q.dAsk = 5.2;
    q.dBid = 5.1;
    t.RefreshQuote(q);
    EXPECT_DOUBLE_EQ(t.m_dPrice, 5.2);
    q.dAsk = 5.4;
    t.RefreshQuote(q); // then, unlinked, the price stays
    EXPECT_DOUBLE_EQ(t.m_dPrice, 5.2);
}

// Worked for cu, a buy from 68010: stop-loss is 68010 − 5 × 10 = 67960; take-profit is 68010 + 20
// × 10 = 68210, since no take-profit ticks are set; trail is 3 × 10 = 30. A sell mirrors these to
// 68060 and 67810.
TEST(OrderTicket, DefaultStopsFromTheVarietyTicksOrTwentySteps)
{
    TicketDesk d;
    // Only cu's variety gets ticks. m keeps none, which is why its stops fall back to 20 steps and
    // its trail stays empty.
    d.market.v[static_cast<std::size_t>(d.market.c[static_cast<std::size_t>(d.cu)].variety)].nStopLossTicks = 5;
    d.market.v[static_cast<std::size_t>(d.market.c[static_cast<std::size_t>(d.cu)].variety)].nTrailTicks = 3;
    struct Case {
        int contract;
        int direction;
        const char* sl;
        const char* tp;
        const char* trail;
    } cases[] = {
        {0, 0, "67960.00", "68210.00", "30.00"}, // 5 ticks of 10 below / 20 steps above
        {0, 1, "68060.00", "67810.00", "30.00"},
        {1, 0, "80.00", "120.00", ""}, // no ticks: 20 steps of 1, no trailing
        {2, 1, "102.0", "98.0", ""},   // no variety: 20 steps of 0.1
    };
    for (const Case& c : cases) {
        COrderTicket t(d.market, OK_SINGLE);
        std::string err;
        const int contract = c.contract == 0 ? d.cu : c.contract == 1 ? d.m : d.bare;
        ASSERT_TRUE(t.ChangeContract(d.Key(contract), err));
        t.m_byDirection = static_cast<BYTE>(c.direction);
        // The value is set before Init and the text after it, so the stops are measured from 68010
        // or 100 whatever Init left in the box, as the expected values show.
        t.m_dPrice = c.contract == 0 ? 68010 : 100;
        t.Init(0);
        t.m_strPrice = c.contract == 0 ? "68010" : "100";
        t.Check(COrderTicket::C_STOPLOSS, true);
        t.Check(COrderTicket::C_TAKEPROFIT, true);
        t.Check(COrderTicket::C_TRAIL, true);
        EXPECT_EQ(t.m_astrCond[COrderTicket::C_STOPLOSS], c.sl) << c.contract;
        EXPECT_EQ(t.m_astrCond[COrderTicket::C_TAKEPROFIT], c.tp) << c.contract;
        EXPECT_EQ(t.m_astrCond[COrderTicket::C_TRAIL], c.trail) << c.contract;
    }
    // a stock key: decimals code 3, no variety read
    COrderTicket s(d.market, OK_SINGLE);
    BYTE stock[9] = {0x11, '6', '0', '0', '0', '0', '0', 0, 0};
    std::string err;
    ASSERT_TRUE(s.ChangeContract(stock, err));
    // Three decimals give a step of 0.001, just as one decimal gave 0.1 for the bare contract.
    EXPECT_EQ(s.Contract().bDecimals, 3);
    EXPECT_FALSE(s.Contract().variety.has_value());
    EXPECT_DOUBLE_EQ(s.Contract().dStep, 0.001);
}

TEST(OrderTicket, AvailableLotsForCloseTodayAndCloseYesterday)
{
    TicketDesk d;
    d.AddAccount(9, true);
    // Builds a zeroed position carrying the contract's key and index under account 9, then appends
    // it while holding the positions lock. The lock is released when tPos goes out of scope at the
    // lambda's end.
    auto putPos = [&d](int c, LONG l, LONG lt, LONG s, LONG st, LONG lf = 0) {
        TRADEPOSITION p = ZeroRecord<TRADEPOSITION>();
        std::memcpy(p.key, d.market.c[static_cast<std::size_t>(c)].key, 7);
        p.wIndex = static_cast<WORD>(c);
        p.acc.wId = 9;
        p.cExchange = static_cast<char>(p.key[0]);
        p.nLong = l;
        p.nLongToday = lt;
        p.nShort = s;
        p.nShortToday = st;
        p.nLongFrozen = lf;
        auto tPos = TablesOf(d.core).LockPositions();
        tPos->m_arrPosition.Add(p);
    };
    // cu holds 5 long, 2 of them today and 1 frozen, plus 3 short with none today. m holds 4 long,
    // all of them today.
    putPos(d.cu, 5, 2, 3, 0, 1);
    putPos(d.m, 4, 4, 0, 0);
    // Worked: selling cu closes the long side, leaving 5 − 1 frozen = 4 closable, 2 of them today,
    // so the ticket picks close-today with 2 lots. A zero in lots means the ticket's lots are
    // expected to be 1.
    struct Case {
        int contract;
        int direction;
        BYTE autoLots;
        std::string closable;
        LONG offset, lots;
    } cases[] = {
        {0, 1, 1, "可平/今:4/2", 2, 2}, // selling closes the long side, today's first on '0'
        {0, 0, 1, "可平:3", 1, 3},      // buying closes the short side, none of today
        {1, 1, 1, "可平:4", 1, 4},      // '1' tells no close today
        {1, 1, 2, "可平:4", 1, 0},      // lots cleared: the variety's default lots follow
        {0, 0, 0, "可平:3", 0, 0},
    };
    for (const Case& c : cases) {
        COrderTicket t(d.market, OK_SINGLE);
        std::string err;
        t.ChangeContract(d.Key(c.contract == 0 ? d.cu : d.m), err);
        t.m_nAccountSel = 0;
        t.m_byDirection = static_cast<BYTE>(c.direction);
        t.m_nAutoLots = c.autoLots;
        // Positions are loaded before Init so that Init can choose the offset and lots from them.
        ASSERT_TRUE(t.LoadPositions(d.core, 0));
        t.Init(1);
        EXPECT_EQ(t.ClosableText(), c.closable);
        EXPECT_EQ(t.m_nOffset, c.offset);
        EXPECT_EQ(t.m_nLots, c.lots ? c.lots : 1);
        // Only a closing offset changes the button caption and shows the reverse control.
        if (c.offset) {
            EXPECT_EQ(t.OrderButtonCaption(), c.offset == 2 ? "平今仓" : "平仓");
            EXPECT_TRUE(t.ReverseShown());
        }
    }
    // a click on the closable text takes the offset's volume
    COrderTicket t(d.market, OK_SINGLE);
    std::string err;
    t.ChangeContract(d.Key(d.cu), err);
    t.m_byDirection = 1;
    t.LoadPositions(d.core, 0);
    // Close-today takes today's 2 lots; plain close then takes all 4 closable lots.
    t.SetOffset(2);
    t.ClickClosable();
    EXPECT_EQ(t.m_strLots, "2");
    t.SetOffset(1);
    t.ClickClosable();
    EXPECT_EQ(t.m_strLots, "4");
}

// Worked: with no reference price, the limit-up is used, giving 74800 × 5 × 0.1 = 37400 a lot, so
// 100000 buys 2 whole lots. 20000 against 34000 gives 0, which is shown. Negative funds show
// nothing, and a zero ratio leaves the count at -1.
TEST(OrderTicket, OpenableLotsFromFundsAndMargin)
{
    TicketDesk d;
    COrderTicket t(d.market, OK_SINGLE);
    std::string err;
    t.ChangeContract(d.Key(d.cu), err);
    TICKETQUOTE q;
    q.dRef = 68000;
    q.dUpper = 74800;
    t.RefreshQuote(q);
    t.ComputeOpenable(0.1, 100000); // 68000 x 5 x 0.1 = 34000 a lot
    EXPECT_EQ(t.OpenableText(), "可开手数:2");
    t.ComputeOpenable(0.1, -50000); // funds below zero open nothing
    EXPECT_EQ(t.OpenableText(), "");
    t.ComputeOpenable(0.1, 20000);
    EXPECT_EQ(t.OpenableText(), "可开手数:0");
    t.ComputeOpenable(0, 100000); // no ratio: unknown
    EXPECT_EQ(t.m_nOpenable, -1);
    q.dRef = 0; // no reference price: the limit-up price
    t.RefreshQuote(q);
    t.ComputeOpenable(0.1, 100000);
    EXPECT_EQ(t.m_nOpenable, 2);
    t.ClickOpenable();
    EXPECT_EQ(t.m_strLots, "2");
}

// Lots stop at 1 going down. Price steps of 1 stop at 0.00 on a single-contract ticket, while the
// spread ticket below goes on to -0.50. Stepping field 2 up takes the lots from 1 to 21, and
// stepping field 6 up takes the stop-loss from 3 to 4.00 in m's two decimals.
TEST(OrderTicket, SteppingStopsAtItsFloors)
{
    TicketDesk d;
    COrderTicket t(d.market, OK_SINGLE);
    std::string err;
    t.ChangeContract(d.Key(d.m), err);
    t.Init(0);
    t.m_strLots = "2";
    t.Step(0, false);
    t.Step(0, false);
    EXPECT_EQ(t.m_strLots, "1");
    t.Step(2, true);
    EXPECT_EQ(t.m_strLots, "21");
    t.SetLinkMode(1);
    t.m_strPrice = "0.50";
    t.Step(4, false);
    EXPECT_EQ(t.m_strPrice, "0.00");
    EXPECT_EQ(t.m_byLinkMode, 0); // stepping the price ends the linkage
    t.m_astrCond[COrderTicket::C_STOPLOSS] = "3";
    t.Step(6, true);
    EXPECT_EQ(t.m_astrCond[COrderTicket::C_STOPLOSS], "4.00");

    COrderTicket arb(d.market, OK_ARB);
    arb.ChangeContract(d.Key(d.m), err);
    arb.m_strPrice = "0.50";
    arb.Step(4, false);
    EXPECT_EQ(arb.m_strPrice, "-0.50"); // spreads may go below 0
}

// The cases fix these rules. The order button gives source 1 and the park button source 100, and a
// trigger can't be parked. A trigger price of 0 sets no flag on a single ticket but does on a
// spread. A checked take-profit with an empty box adds no flag, so the stops case gets only
// stop-loss and trail.
TEST(OrderTicket, CollectOrderChecksAndFlags)
{
    struct Case {
        const char* name;
        BYTE kind;
        std::string lots;
        bool trigger, sl, tp, trail;
        std::string trig, slv, tpv, trv;
        int button;
        int result;
        std::string error;
        BYTE flags;
        DWORD source;
    } cases[] = {
        {"plain", OK_SINGLE, "2", false, false, false, false, "", "", "", "", IDC_OT_ORDER, 0, "", 0, 1},
        {"no lots", OK_SINGLE, "0", false, false, false, false, "", "", "", "", IDC_OT_ORDER, -1, "数量不能为0!", 0, 1},
        {"empty lots", OK_SINGLE, "", false, false, false, false, "", "", "", "", IDC_OT_ORDER, -1, "数量不能为0!", 0,
         1},
        {"trigger parked", OK_SINGLE, "1", true, false, false, false, "99", "", "", "", IDC_OT_PARK, -1,
         "触发单不能作为预埋单!", 0, 100},
        {"parked", OK_SINGLE, "1", false, false, false, false, "", "", "", "", IDC_OT_PARK, 0, "", 0, 100},
        {"trigger price 0 is no trigger", OK_SINGLE, "1", true, false, false, false, "0", "", "", "", IDC_OT_ORDER, 0,
         "", 0, 1},
        {"spread trigger at 0 counts", OK_ARB, "1", true, true, false, false, "0", "0", "", "", IDC_OT_ORDER, 0, "",
         CF_TRIGGER | CF_STOPLOSS, 1},
        {"stops", OK_SINGLE, "1", false, true, true, true, "", "95", "", "2", IDC_OT_ORDER, 0, "",
         CF_STOPLOSS | CF_TRAIL, 1},
        {"reverse", OK_SINGLE, "1", true, false, false, false, "98", "", "", "", IDC_OT_REVERSE, 0, "", CF_TRIGGER, 1},
    };
    for (const Case& c : cases) {
        TicketDesk d;
        COrderTicket t(d.market, c.kind);
        std::string err;
        t.ChangeContract(d.Key(d.m), err);
        t.m_strLots = c.lots;
        t.m_strPrice = "100";
        t.m_abChecked[COrderTicket::C_TRIGGER] = c.trigger;
        t.m_abChecked[COrderTicket::C_STOPLOSS] = c.sl;
        t.m_abChecked[COrderTicket::C_TAKEPROFIT] = c.tp;
        t.m_abChecked[COrderTicket::C_TRAIL] = c.trail;
        t.m_astrCond[COrderTicket::C_TRIGGER] = c.trig;
        t.m_astrCond[COrderTicket::C_STOPLOSS] = c.slv;
        t.m_astrCond[COrderTicket::C_TAKEPROFIT] = c.tpv;
        t.m_astrCond[COrderTicket::C_TRAIL] = c.trv;
        std::string error;
        int focus = 0;
        EXPECT_EQ(t.CollectOrder(c.button, error, focus), c.result) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // Flags, source and reverse are checked only for accepted orders, and each time the price
        // text "100" must have been read into the value.
        if (c.result == 0) {
            EXPECT_EQ(t.m_byStopFlags, c.flags) << c.name;
            EXPECT_EQ(t.m_nSource, c.source) << c.name;
            EXPECT_EQ(t.m_bReverse, c.button == IDC_OT_REVERSE) << c.name;
            EXPECT_DOUBLE_EQ(t.m_dPrice, 100);
        }
    }
    // modifying a trigger order needs no lots, and keeps its contract
    TicketDesk d;
    COrderTicket t(d.market, OK_SINGLE);
    std::string err;
    t.ChangeContract(d.Key(d.m), err);
    // Setting m_nModifyTrigger to 0 puts the ticket into trigger-modify mode. Lots of 0 then pass,
    // the contract is locked with the message below, and the button shows the modify caption.
    t.m_nModifyTrigger = 0;
    t.m_strLots = "0";
    int focus = 0;
    EXPECT_EQ(t.CollectOrder(IDC_OT_ORDER, err, focus), 0);
    EXPECT_FALSE(t.ChangeContract(d.Key(d.cu), err));
    EXPECT_EQ(err, "当前状态不适合更换合约!");
    EXPECT_EQ(t.OrderButtonCaption(), "修改");
}

// ResetLastAcceptedFlags clears any choice kept from earlier accepts; the second block shows that
// a new model starts from the last accepted boxes.
TEST(StopSettings, DefaultsLastChoiceAndChecks)
{
    TicketDesk d;
    d.market.v[static_cast<std::size_t>(d.market.c[static_cast<std::size_t>(d.cu)].variety)].nTakeProfitTicks = 4;
    CStopSettingsModel::ResetLastAcceptedFlags();
    TRADEORDER o = d.Order(d.cu, 9, OF_SELL, 68000, 2);
    o.dFillPrice = 68000;
    {
        CStopSettingsModel m(d.market, o, false);
        m.Init();
        EXPECT_FALSE(m.m_abChecked[CStopSettingsModel::BOX_STOPLOSS]);
        m.Check(CStopSettingsModel::BOX_STOPLOSS, true);
        m.Check(CStopSettingsModel::BOX_TAKEPROFIT, true);
        m.Check(CStopSettingsModel::BOX_TRAIL, true);
        EXPECT_EQ(m.m_astrBox[CStopSettingsModel::BOX_STOPLOSS], "68200.00");   // a sell: 20 steps above
        EXPECT_EQ(m.m_astrBox[CStopSettingsModel::BOX_TAKEPROFIT], "67960.00"); // 4 ticks below
        // cu's variety has no trail ticks in this desk, so the trail starts at 0.00, and stepping
        // it down below stays there.
        EXPECT_EQ(m.m_astrBox[CStopSettingsModel::BOX_TRAIL], "0.00");
        m.m_astrBox[CStopSettingsModel::BOX_TAKEPROFIT] = ""; // checked but empty: no take-profit
        std::string e;
        ASSERT_TRUE(m.Accept(e));
        EXPECT_EQ(m.m_byStopFlags, CF_STOPLOSS);
        EXPECT_DOUBLE_EQ(m.m_dStopLoss, 68200);
        EXPECT_DOUBLE_EQ(m.m_dTakeProfit, 0);
        m.Step(CStopSettingsModel::BOX_TRAIL, false);
        EXPECT_EQ(m.m_astrBox[CStopSettingsModel::BOX_TRAIL], "0.00");
    }
    {
        // the next setting starts from the last accepted choice
        CStopSettingsModel m(d.market, o, false);
        m.Init();
        EXPECT_TRUE(m.m_abChecked[CStopSettingsModel::BOX_STOPLOSS]);
        EXPECT_FALSE(m.m_abChecked[CStopSettingsModel::BOX_TAKEPROFIT]);
        m.m_dTrigger = 1;
        // Remove reports its own result code and leaves the trigger value as it was.
        m.Remove();
        EXPECT_EQ(m.m_nResult, 16u);
        EXPECT_DOUBLE_EQ(m.m_dTrigger, 1); // untouched
    }
    {
        // without an order the lots are asked for
        CStopSettingsModel m(d.market, ZeroRecord<TRADEORDER>(), false);
        m.m_astrBox[CStopSettingsModel::BOX_LOTS] = "0";
        std::string e;
        EXPECT_FALSE(m.Accept(e));
        EXPECT_EQ(e, "数量不能为0!");
        // Stepping down from 0 stops at 1, and that lot count is then accepted.
        m.Step(CStopSettingsModel::BOX_LOTS, false);
        EXPECT_EQ(m.m_astrBox[CStopSettingsModel::BOX_LOTS], "1");
        EXPECT_TRUE(m.Accept(e));
        EXPECT_EQ(m.m_nLots, 1);
    }
}

// Return codes as checked: 0 after an accepted edit, and -1 when the callback refuses or the order
// at that index no longer has the given order number. -100 comes back when the account is unknown.
// A second edit for the same order changes its one trigger record instead of adding another.
TEST(StopSettings, EditStopsNeedsTheAccountAndKeepsOneRecordPerOrder)
{
    TicketDesk d;
    d.AddAccount(9, true);
    TRADEORDER o = d.Order(d.cu, 9, 0, 68000, 2);
    o.cStatus = 'c';
    o.nFilled = 2;
    o.dFillPrice = 68000;
    o.dwOrderNo = 7;
    const std::size_t i = d.Put(o);
    // Returns a callback that checks the stop-loss box, writes the price and reports whether
    // Accept took it. The captured pointer is a string literal, so it stays valid for as long as
    // the callback lives.
    auto setStop = [](const char* price) {
        return [price](CStopSettingsModel& m) {
            m.m_abChecked[CStopSettingsModel::BOX_STOPLOSS] = true;
            m.m_astrBox[CStopSettingsModel::BOX_STOPLOSS] = price;
            std::string e;
            return m.Accept(e);
        };
    };
    EXPECT_EQ(d.core.EditStops(static_cast<long>(i), o, false, setStop("67000")), 0);
    EXPECT_EQ(d.core.EditStops(static_cast<long>(i), o, false, setStop("67500")), 0); // the same record changed
    ASSERT_EQ(TablesOf(d.core).LockOrders()->m_arrTrigger.GetSize(), 1u);
    EXPECT_DOUBLE_EQ(TablesOf(d.core).LockOrders()->m_arrTrigger[0].o.dStopLoss, 67500);
    EXPECT_EQ(d.core.EditStops(static_cast<long>(i), o, false, [](CStopSettingsModel&) { return false; }), -1);
    TRADEORDER other = o;
    other.dwOrderNo = 8; // not the order at that index any more
    EXPECT_EQ(d.core.EditStops(static_cast<long>(i), other, false, setStop("1")), -1);
    TRADEORDER gone = o;
    gone.acc.wId = 99;
    EXPECT_EQ(d.core.EditStops(static_cast<long>(i), gone, false, setStop("1")), -100);
    // After the refused edits, the table still holds its single record.
    EXPECT_EQ(TablesOf(d.core).LockOrders()->m_arrTrigger.GetSize(), 1u);
}

// WPARAM carries the account id in its high 16 bits. The openable-lots LPARAM carries the lots (7)
// in the high part and the contract index in the low part, so a message for cu is ignored by a
// ticket on m. No account change is wanted before a contract is set, for another account, when the
// last argument is false, or while modifying a trigger.
TEST(OrderTicket, BarMessagesCountOnlyForItsAccountAndContract)
{
    TicketDesk d;
    COrderTicket t(d.market, OK_SINGLE);
    const WPARAM acc9 = WPARAM(9) << 16;
    EXPECT_FALSE(t.WantsAccountChange(acc9, 9, true)); // no contract yet
    std::string err;
    t.ChangeContract(d.Key(d.m), err);
    EXPECT_TRUE(t.WantsAccountChange(acc9, 9, true));
    EXPECT_FALSE(t.WantsAccountChange(acc9, 8, true));
    EXPECT_FALSE(t.WantsAccountChange(acc9, 9, false));
    const LPARAM lotsForM = (LPARAM(7) << 16) | LPARAM(d.m);
    EXPECT_FALSE(t.OnOpenableLots(acc9, (LPARAM(7) << 16) | LPARAM(d.cu), 9)); // another contract
    EXPECT_TRUE(t.OnOpenableLots(acc9, lotsForM, 9));
    EXPECT_EQ(t.OpenableText(), "可开手数:7");
    t.m_nModifyTrigger = 0;
    EXPECT_FALSE(t.WantsAccountChange(acc9, 9, true));
}

// Each link mode from 0 to 7 has its own first focus on a single-contract ticket, while a spread
// ticket always starts at the same box. LinkModeToSave returns the mode given to Init, and -1 once
// the ticket is modifying a trigger.
TEST(OrderTicket, HintsFocusAndArrowFields)
{
    EXPECT_STREQ(OrderTicketHint(1038, true), "委托价为0时,取触发时买/卖价为委托价");
    EXPECT_STREQ(OrderTicketHint(1038, false), "←→键调整,或点击买价/卖价/涨停/跌停");
    EXPECT_STREQ(OrderTicketHint(1039, false), "");
    const int focus[] = {1037, 1038, 1036, 1044, 1037, 1037, 1028, 1029};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(OrderTicketInitialFocus(f, OK_SINGLE), focus[f]) << f;
        EXPECT_EQ(OrderTicketInitialFocus(f, OK_ARB), 1037);
    }
    EXPECT_EQ(OrderTicketFieldOfBox(1037), 0);
    EXPECT_EQ(OrderTicketFieldOfBox(1042), 8);
    EXPECT_EQ(OrderTicketFieldOfBox(1036), -1);

    TicketDesk d;
    COrderTicket t(d.market, OK_SINGLE);
    t.Init(3);
    EXPECT_EQ(t.LinkModeToSave(), 3);
    t.m_nModifyTrigger = 2;
    EXPECT_EQ(t.LinkModeToSave(), -1);
}

// Values past any integer are held in range. Lots stop at 99999999 going up and at 1 going down.
// With a step of 5, the price reaches ±100000000000004 when the last flag allows values below
// zero, and stops at 0 when it does not.
TEST(OrderTicket, SteppingBoxesOfManyDigitsStaysInRange)
{
    STOPCONTRACT c;
    c.bDecimals = 0;
    c.dStep = 5;
    const std::string huge = "99999999999999999999999"; // past what any integer holds
    struct Case {
        std::string got, expect;
    } cases[] = {
        {StepLotsText(huge, 1, true), "99999999"},
        {StepLotsText("-" + huge, 50, false), "1"},
        {StepPriceText(huge, c, true, false), "100000000000004"},
        {StepPriceText("-" + huge, c, false, true), "-100000000000004"},
        {StepPriceText("-" + huge, c, false, false), "0"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.got, k.expect);
}

// The range always ends at the end of the text and starts count characters back, not counting the
// decimal point. With 2 decimals, 2 digits of "3500.80" start at 5, and 3 digits start at 3 so
// that "0.80" is selected. A count longer than the text, or an empty text, starts at 0.
TEST(OrderTicket, AFocusedBoxSelectsItsTailWithTheDecimalPoint)
{
    struct Case {
        const char* text;
        int count, decimals, start;
    } cases[] = {
        {"72000", 2, 0, 3},   // the last two digits
        {"3500.80", 2, 2, 5}, // the decimals only
        {"3500.80", 3, 2, 3}, // one more: the point goes with the digit before it
        {"3500.8", 9, 1, 0},  // never before the start
        {"12", 240, 0, 0},    // lots: all
        {"", 2, 2, 0},
    };
    for (const Case& c : cases) {
        int start = -1, end = -1;
        EditTailRange(c.text, c.count, c.decimals, start, end);
        EXPECT_EQ(start, c.start) << c.text << " " << c.count;
        EXPECT_EQ(end, static_cast<int>(std::strlen(c.text))) << c.text;
    }
}
