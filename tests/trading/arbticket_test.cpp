// The arbitrage ticket's logic: leg ratios, the spreads by direction, the units the funds allow,
// and the collection of what was entered, for a new order and for a record being changed.
#include "tests/trading/support/TradeFakes.h"
#include "platform/core/Resource.h"
#include "trading/ArbitrageTicket.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Legs {
    tfake::Market market;
    BYTE a[10] = {}, b[10] = {};
    Legs()
    {
        const int ia = market.Add('0', "rb2405", 1.0, 10), ib = market.Add('0', "rb2410", 1.0, 10);
        market.Quote(ia, 3500, 3499, 3501, 3300, 3700);
        market.Quote(ib, 3450, 3448, 3452, 3200, 3600);
        std::memcpy(a, market.c[0].key, 7);
        std::memcpy(b, market.c[1].key, 7);
    }
};

TEST(ArbTicket, RatiosSpreadsAndDirection)
{
    Legs l;
    CArbTicket t(l.market);
    ASSERT_TRUE(t.SetLeg(0, l.a));
    EXPECT_FALSE(t.RefreshQuotes()) << "one leg: no spread";
    ASSERT_TRUE(t.SetLeg(1, l.b));
    for (const auto& [typed, kept] : {std::pair{0L, 1}, {1001L, 1}, {-3L, 1}, {500L, 500}, {1000L, 1000}}) {
        t.SetRatio(1, typed);
        EXPECT_EQ(+t.Leg(1).nLots, kept) << typed;
    }
    ASSERT_TRUE(t.RefreshQuotes());
    EXPECT_DOUBLE_EQ(t.BuySpread(), 3501 - 3448);  // ask A - bid B
    EXPECT_DOUBLE_EQ(t.SellSpread(), 3499 - 3452); // bid A - ask B
    EXPECT_DOUBLE_EQ(t.OrderSpread(), t.BuySpread());
    t.m_byDirection = 1;
    EXPECT_DOUBLE_EQ(t.OrderSpread(), t.SellSpread());
    BYTE unknown[10] = {'0', 'x', 'x'};
    EXPECT_FALSE(t.SetLeg(0, unknown));
    EXPECT_EQ(FieldText(t.Leg(0).szCode), "rb2405") << "an unknown contract leaves the leg as it was";
}

TEST(ArbTicket, UnitsFromFundsAndBothMargins)
{
    Legs l;
    CArbTicket t(l.market);
    EXPECT_EQ(t.OpenableUnits(1e6, 0.1, 0.1), -1) << "no legs";
    t.SetLeg(0, l.a);
    t.SetLeg(1, l.b);
    t.SetRatio(1, 2);
    // one unit: 10 x 1 x 0.1 x 3500 + 10 x 2 x 0.1 x 3450 = 3500 + 6900
    EXPECT_EQ(t.OpenableUnits(104000, 0.1, 0.1), 10);
    EXPECT_EQ(t.OpenableUnits(104000, 0, 0.1), -1) << "a margin not known yet";
    EXPECT_EQ(t.OpenableUnits(-5, 0.1, 0.1), 0);
}

TEST(ArbTicket, CollectNewAndChangedOrders)
{
    Legs l;
    CArbTicket t(l.market);
    t.SetLeg(0, l.a);
    ARBORDER out{};
    std::string error;
    int focus = 0;
    EXPECT_EQ(t.Collect(out, error, focus), -1);
    EXPECT_EQ(error, "请先指定套利合约(通过行情报价窗口弹出菜单选定)");
    // one contract for both legs, on a new order and on a record read back: refused, nothing collected
    t.SetLeg(1, l.a);
    EXPECT_EQ(t.Collect(out, error, focus), -1);
    EXPECT_EQ(error, kArbSameLegs);
    ARBORDER same{};
    std::memcpy(same.leg, &t.Leg(0), sizeof same.leg[0]);
    std::memcpy(&same.leg[1], &t.Leg(0), sizeof same.leg[1]);
    same.nUnits = 1;
    CArbTicket r(l.market);
    r.FromRecord(same);
    EXPECT_EQ(r.Collect(out, error, focus), -1);
    EXPECT_EQ(error, kArbSameLegs);
    t.SetLeg(1, l.b);
    struct Case {
        const char* units;
        bool trig, stop, trail;
        const char *trigger, *stopLoss, *trailing;
        int result;
        UINT focus; // the box refused
        BYTE flags;
    };
    const Case cases[] = {
        {"2", true, true, false, "-5", "-12", "", 0, 0, CF_TRIGGER | CF_STOPLOSS}, // spreads of any sign
        {"0", true, false, false, "5", "", "", -1, IDC_AO_UNITS, 0},
        {"2x", false, false, false, "", "", "", -1, IDC_AO_UNITS, 0},
        {"1", true, false, false, "", "", "", -1, IDC_AO_BOX_FIRST, 0},      // a checked trigger needs a spread
        {"1", false, false, true, "", "", "0", -1, IDC_AO_BOX_FIRST + 3, 0}, // a trailing distance above 0
        {"3", false, false, false, "", "", "", 0, 0, 0},                     // at the market
    };
    for (const Case& c : cases) {
        t.m_strUnits = c.units;
        t.m_abChecked[CArbTicket::C_TRIGGER] = c.trig;
        t.m_abChecked[CArbTicket::C_STOPLOSS] = c.stop;
        t.m_abChecked[CArbTicket::C_TRAIL] = c.trail;
        t.m_astrCond[CArbTicket::C_TRIGGER] = c.trigger;
        t.m_astrCond[CArbTicket::C_STOPLOSS] = c.stopLoss;
        t.m_astrCond[CArbTicket::C_TRAIL] = c.trailing;
        focus = 0;
        ASSERT_EQ(t.Collect(out, error, focus), c.result) << c.units << c.trigger;
        if (c.result != 0) {
            EXPECT_EQ(focus, static_cast<int>(c.focus)) << c.units;
            continue;
        }
        EXPECT_EQ(+out.bFlags, c.flags);
        EXPECT_EQ(+out.nUnits, std::atol(c.units));
        EXPECT_EQ(std::memcmp(out.leg[1].key, l.b, 7), 0);
    }
    EXPECT_DOUBLE_EQ(+out.dLimit, 0);
    // a stored record read back and collected again keeps its values
    ARBORDER rec{};
    std::memcpy(rec.leg, out.leg, sizeof rec.leg);
    rec.bFlags = CF_TRIGGER | CF_TAKEPROFIT | CF_TRAIL;
    rec.dLimit = -7;
    rec.bLimitMode = 1;
    rec.dTakeProfit = 20;
    rec.dTrail = 4;
    rec.nUnits = 6;
    rec.bDirection = 1;
    rec.bOffsetKind = 3;
    rec.bDecimals = 2;
    CArbTicket m(l.market);
    m.FromRecord(rec);
    ASSERT_EQ(m.Collect(out, error, focus), 0);
    EXPECT_EQ(+out.bFlags, rec.bFlags);
    EXPECT_DOUBLE_EQ(+out.dLimit, -7);
    EXPECT_EQ(+out.bLimitMode, 1);
    EXPECT_DOUBLE_EQ(+out.dTakeProfit, 20);
    EXPECT_DOUBLE_EQ(+out.dTrail, 4);
    EXPECT_EQ(+out.nUnits, 6);
    EXPECT_EQ(+out.bDirection, 1);
    EXPECT_EQ(+out.bOffsetKind, 3);
}

} // namespace
