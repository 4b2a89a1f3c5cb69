// Built-in formula functions over small series; every expected value is worked out by hand from
// the function's definition (warm-up W, window, seed), including the first bars.
#include "formula/Builtin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double F = kFormulaNoValue;
using V = std::vector<double>;

V Const(std::size_t n, double v) { return V(n, v); }

struct Case {
    std::string name;
    int id;
    std::vector<V> args; // a single-value argument is widened to a constant series
    int warm;
    V expect;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        CBuiltinSeriesInput in;
        in.nWarm = c.warm;
        const std::size_t n = c.args.empty() ? 0 : c.args[0].size();
        for (const V& a : c.args)
            in.args.push_back(a.size() == 1 && n > 1 ? Const(n, a[0]) : a);
        const V got = EvalBuiltinOverSeries(c.id, in);
        ASSERT_EQ(got.size(), c.expect.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (c.expect[i] == F || c.expect[i] == -F)
                EXPECT_EQ(got[i], c.expect[i]) << c.name << " bar " << i;
            else
                EXPECT_NEAR(got[i], c.expect[i], 1e-9) << c.name << " bar " << i;
        }
    }
}

const V X6{1, 2, 3, 4, 5, 6};

TEST(BuiltinAverages, FirstBarsAndRecurrences)
{
    RunCases({
        {"MA(X,3)", BF_MA, {X6, {3}}, 3, {0, 0, 2, 3, 4, 5}},
        // EMA seeds with the mean of the first N bars at W-1, then adds (X-L)*2/(N+1)
        {"EMA(X,3)", BF_EMA, {X6, {3}}, 3, {0, 0, 2, 3, 4, 5}},
        {"EMA(X,2) late start", BF_EMA, {V{4, 2, 6, 0}, {2}}, 3, {0, 0, 4, 4.0 / 3}},
        // SMA seeds with X at W-1 (bar 1 for a plain series)
        {"SMA(X,3,1)",
         BF_SMA,
         {X6, {3}, {1}},
         2,
         {0, 2, 7.0 / 3, 26.0 / 9, (5 + 2 * 26.0 / 9) / 3, (6 + 2 * (5 + 2 * 26.0 / 9) / 3) / 3}},
        {"MEMA(X,3)",
         BF_MEMA,
         {X6, {3}},
         3,
         {0, 0, 2, 8.0 / 3, (5 + 2 * 8.0 / 3) / 3, (6 + 2 * (5 + 2 * 8.0 / 3) / 3) / 3}},
        {"EXPMA(X,3)", BF_EXPMA, {X6, {3}}, 1, {1, 2, 2.5, 3.25, 4.125, 5.0625}},
        {"DMA(X,0.5)", BF_DMA, {X6, {0.5}}, 1, {1, 1.5, 2.25, 3.125, 4.0625, 5.03125}},
        {"DMA(X,1) keeps X[0]", BF_DMA, {X6, {1}}, 1, {1, 1, 1, 1, 1, 1}},
        {"REF(X,2)", BF_REF, {X6, {2}}, 3, {0, 0, 1, 2, 3, 4}},
        {"REF before bar 0", BF_REF, {X6, {2}}, 1, {1, 1, 1, 2, 3, 4}},
        // the sum never reaches back before bar W - 1
        {"EXPMEMA is SUM", BF_EXPMEMA, {X6, {2}}, 2, {0, 2, 5, 7, 9, 11}},
    });
}

TEST(BuiltinWindows, SumCountExtremes)
{
    const V x{3, 1, 4, 1, 5};
    const V y{0, 1, 0, 2, 0};
    RunCases({
        {"SUM(X,2)", BF_SUM, {x, {2}}, 2, {0, 1, 5, 5, 6}},
        {"SUM(X,0) running", BF_SUM, {x, {0}}, 1, {3, 4, 8, 9, 14}},
        {"SUM(X,0) from W-1", BF_SUM, {x, {0}}, 3, {0, 0, 4, 5, 10}},
        {"COUNT(Y,2)", BF_COUNT, {y, {2}}, 2, {0, 1, 1, 1, 1}},
        {"COUNT(Y,0)", BF_COUNT, {y, {0}}, 1, {0, 1, 1, 2, 2}},
        {"HHV(X,3)", BF_HHV, {x, {3}}, 3, {0, 0, 4, 4, 5}},
        {"HHV(X,0)", BF_HHV, {x, {0}}, 1, {3, 3, 4, 4, 5}},
        {"LLV(X,3)", BF_LLV, {x, {3}}, 3, {0, 0, 1, 1, 1}},
        {"HHVBARS(X,3)", BF_HHVBARS, {x, {3}}, 3, {0, 0, 0, 1, 0}},
        // ties keep the earliest bar
        {"LLVBARS(X,3)", BF_LLVBARS, {x, {3}}, 3, {0, 0, 1, 2, 1}},
        {"LLVBARS(X,0)", BF_LLVBARS, {x, {0}}, 1, {0, 0, 1, 2, 3}},
        // a leading no-value is skipped by HHV, a trailing one wins; LLV ignores it
        {"HHV lead F", BF_HHV, {V{F, 2, 1}, {3}}, 1, {F, 2, 2}},
        {"HHV last F", BF_HHV, {V{1, 2, F}, {3}}, 1, {1, 2, F}},
        {"LLV F", BF_LLV, {V{F, 3, 2}, {3}}, 1, {F, 3, 2}},
    });
}

TEST(BuiltinStatistics, DeviationsAndRegression)
{
    const V x{2, 4, 4, 4, 5, 5, 7, 9}; // mean 5, squared deviations sum 32, absolute 12
    auto at7 = [&](double v) { return V{0, 0, 0, 0, 0, 0, 0, v}; };
    RunCases({
        {"AVEDEV", BF_AVEDEV, {x, {8}}, 8, at7(1.5)},
        {"DEVSQ", BF_DEVSQ, {x, {8}}, 8, at7(32)},
        {"VARP", BF_VARP, {x, {8}}, 8, at7(4)},
        {"VAR", BF_VAR, {x, {8}}, 8, at7(32.0 / 7)},
        {"STDP", BF_STDP, {x, {8}}, 8, at7(2)},
        {"STD", BF_STD, {x, {8}}, 8, at7(std::sqrt(32.0 / 7))},
        // bars 0..2 of 1,3,5: Sx 9, Sjj 5, Sjx 13, m 1, d 2, slope 2; FORCAST = mean + slope * (i + 1)
        {"SLOPE", BF_SLOPE, {V{1, 3, 5}, {3}}, 3, {0, 0, 2}},
        {"FORCAST", BF_FORCAST, {V{1, 3, 5}, {3}}, 3, {0, 0, 9}},
    });
}

TEST(BuiltinLogic, CrossFamilyAndBarCounters)
{
    const V a{1, 2, 3, 3, 2}, b{2, 2, 2, 3, 3};
    const V y{0, 1, 0, 0, 1};
    RunCases({
        // from below to equal counts as a cross
        {"CROSS", BF_CROSS, {a, b}, 1, {0, 1, 0, 0, 0}},
        {"LONGCROSS(A,B,1)", BF_LONGCROSS, {a, b, {1}}, 1, {0, 1, 0, 0, 0}},
        {"LONGCROSS(A,B,2) needs two bars below", BF_LONGCROSS, {V{1, 1, 3}, V{2, 2, 2}, {2}}, 1, {0, 0, 1}},
        {"EXIST(Y,2)", BF_EXIST, {y, {2}}, 1, {0, 1, 1, 0, 1}},
        {"EVERY(Y,1)", BF_EVERY, {y, {1}}, 1, {0, 1, 0, 0, 1}},
        {"LAST(X,3,1)", BF_LAST, {V{1, 1, 1, 0, 1}, {3}, {1}}, 1, {0, 0, 1, 0, 0}},
        {"UPNDAY(C,3) rising", BF_UPNDAY, {V{10, 10, 11, 12}, {3}}, 1, {0, 0, 0, 1}},
        {"UPNDAY(C,3) broken", BF_UPNDAY, {V{10, 11, 10, 12}, {3}}, 1, {0, 0, 0, 0}},
        {"DOWNNDAY(C,2)", BF_DOWNNDAY, {V{5, 4, 4, 6}, {2}}, 1, {0, 0, 1, 0}},
        {"BARSLAST", BF_BARSLAST, {y}, 1, {0, 1, 2, 3, 1}},
        {"BARSSINCE", BF_BARSSINCE, {y}, 1, {0, 1, 2, 3, 4}},
        {"BARSCOUNT", BF_BARSCOUNT, {V{F, F, 5, 6}}, 1, {0, 0, 1, 2}},
        {"SUMBARS(X,5)", BF_SUMBARS, {V{1, 2, 3, 4}, {5}}, 1, {0, 0, 2, 2}},
        {"FILTER(X,2)", BF_FILTER, {V{1, 1, 1, 0, 1}, {2}}, 1, {1, 0, 0, 0, 1}},
        {"REFDATE", BF_REFDATE, {V{7, 8}, {1060315}}, 1, {7, 8}},
    });
}

TEST(BuiltinLogic, ChoicesAndMaths)
{
    RunCases({
        {"IF(0.5,A,B) takes B", BF_IF, {V{0.5, 1}, V{10, 10}, V{20, 20}}, 1, {20, 10}},
        {"IFN", BF_IFN, {V{0.5, 1}, V{10, 10}, V{20, 20}}, 1, {10, 20}},
        {"MAX(F,1)", BF_MAX, {V{F, 1}, V{1, 3}}, 1, {F, 3}},
        {"MIN", BF_MIN, {V{2, 1}, V{1, 3}}, 1, {1, 1}},
        {"POW", BF_POW, {V{2}, V{3}}, 1, {8}},
        {"RETRUN", BF_RETRUN, {V{1}}, 1, {-F}},
        {"ABS", BF_ABS, {V{-2.5}}, 1, {2.5}},
        {"LOG", BF_LOG, {V{1000}}, 1, {3}},
        {"SQRT", BF_SQRT, {V{9}}, 1, {3}},
    });
}

TEST(BuiltinZigZag, PivotsAndTheirQueries)
{
    // P 10: trough at bar 0, peak at bar 2, trough at bar 4, unconfirmed peak at bar 7
    const V s{1, 2, 3, 2, 1, 2, 3, 4};
    RunCases({
        {"ZIG", BF_ZIG, {s, {10}}, 1, {1, 2, 3, 2, 1, 2, 3, 4}},
        {"PEAK(,1)", BF_PEAK, {s, {10}, {1}}, 1, {F, F, 3, 3, 3, 3, 3, 3}},
        {"PEAKBARS(,1)", BF_PEAKBARS, {s, {10}, {1}}, 1, {F, F, 0, 1, 2, 3, 4, 5}},
        {"TROUGH(,1)", BF_TROUGH, {s, {10}, {1}}, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"TROUGHBARS(,2)", BF_TROUGHBARS, {s, {10}, {2}}, 1, {F, F, F, F, 4, 5, 6, 7}},
        {"PEAK(,0)", BF_PEAK, {s, {10}, {0}}, 1, {F, F, F, F, F, F, F, F}},
    });
    // P = 0 and P = 100 both mean 50 percent: 1 -> 1.4 is no reversal then
    RunCases({
        {"ZIG P10", BF_ZIG, {V{1, 1.4, 1}, {10}}, 1, {1, 1.4, 1}},
        {"ZIG P0", BF_ZIG, {V{1, 1.4, 1}, {0}}, 1, {1, 1, 1}},
        {"ZIG P100", BF_ZIG, {V{1, 1.4, 1}, {100}}, 1, {1, 1, 1}},
    });
}

BARRECORD Bar(int h, int l, int c = 0, int v = 0) { return BARRECORD{0, c, h, l, c, v, 0}; }

TEST(BuiltinBars, SarWinnerCost)
{
    const std::vector<BARRECORD> bars{Bar(10, 8), Bar(11, 9), Bar(12, 10), Bar(13, 11), Bar(14, 12), Bar(15, 13)};
    CBuiltinSeriesInput in;
    in.pBars = bars.data();
    in.args = {Const(6, 0.02), Const(6, 4), Const(6, 0.2)};
    in.nWarm = 4;
    V sar = EvalBuiltinOverSeries(BF_SAR, in);
    // opening window of 4 bars, rising from the lowest low 8; af 0.02 then 0.04 on a new high
    EXPECT_EQ(sar[0], 0); // bars before W - 1 give 0 inside an expression
    EXPECT_EQ(sar[2], 0);
    EXPECT_NEAR(sar[3], 8, 1e-6);
    EXPECT_NEAR(sar[4], 8.12, 1e-4);
    EXPECT_NEAR(sar[5], 8.12 + 0.04 * (15 - 8.12), 1e-4);

    // WINNER: r = VOL * 130 / capital = 0.1; bar 1 is a one-price bar at 11
    const std::vector<BARRECORD> wb{Bar(12, 8, 10, 0), Bar(11, 11, 11, 1)};
    CBuiltinSeriesInput w;
    w.pBars = wb.data();
    w.dCapital = 1300;
    w.args = {V{10, 11}};
    const V win = EvalBuiltinOverSeries(BF_WINNER, w);
    EXPECT_NEAR(win[0], 0.5, 1e-12);
    EXPECT_NEAR(win[1], 0.9 * 0.75 + 0.1 * 0.5, 1e-12);
    w.dCapital = 0;
    EXPECT_EQ(EvalBuiltinOverSeries(BF_WINNER, w), (V{0, 0}));

    // COST(50) of one bar at 10: all volume in the cell of 10
    const std::vector<BARRECORD> cb{Bar(10, 10, 10, 100)};
    CBuiltinSeriesInput c;
    c.pBars = cb.data();
    c.dCapital = 100000;
    c.args = {V{50}};
    EXPECT_NEAR(EvalBuiltinOverSeries(BF_COST, c)[0], 10, 0.011);
}

// Bad arguments give the function's defined value or no value, never a read outside an array.
TEST(BuiltinFaults, BadCountsWindowsAndArguments)
{
    const V x{1, 2, 3};
    RunCases({
        {"MA(X,-1)", BF_MA, {x, {-1}}, 1, {0, 0, 0}},
        {"MA(X,0)", BF_MA, {x, {0}}, 1, {0, 0, 0}},
        {"STD(X,0)", BF_STD, {x, {0}}, 1, {0, 0, 0}},
        {"VAR(X,1)", BF_VAR, {x, {1}}, 1, {0, 0, 0}},
        {"AVEDEV(X,0)", BF_AVEDEV, {x, {0}}, 1, {0, 0, 0}},
        {"EMA(X,0)", BF_EMA, {x, {0}}, 1, {0, 0, 0}},
        {"SLOPE(X,0)", BF_SLOPE, {x, {0}}, 1, {0, 0, 0}},
        // a period longer than the data (W smaller than N): the window starts at bar 0
        {"MA(X,10) W=1", BF_MA, {x, {10}}, 1, {1, 1.5, 2}},
        {"STDP(X,10) W=1", BF_STDP, {x, {10}}, 1, {0, 0.5, std::sqrt(2.0 / 3)}},
        {"EMA(X,4) W=1", BF_EMA, {x, {4}}, 1, {1, 1.4, 1.4 + 1.6 * 0.4}},
        {"HHV(X,99)", BF_HHV, {x, {99}}, 1, {1, 2, 3}},
        {"EXIST(X,0)", BF_EXIST, {V{1, 1}, {0}}, 1, {0, 0}},
        {"LONGCROSS N=0", BF_LONGCROSS, {V{1, 3}, V{2, 2}, {0}}, 1, {0, 0}},
        {"UPNDAY N<0", BF_UPNDAY, {V{1, 2}, {-1}}, 1, {0, 0}},
    });

    // arguments past the call's last one: error 133 and 0, or the function's own count error
    struct Bad {
        int id;
        std::vector<V> args;
        int error;
        V expect;
    };
    const std::vector<Bad> bad{
        {BF_REF, {x}, 113, {0, 0, 0}}, {BF_SMA, {x, {2}}, 116, {0, 0, 0}}, {BF_PEAK, {x, {10}}, 133, {F, F, F}},
        {BF_DMA, {x}, 120, {0, 0, 0}}, {BF_COST, {x, x}, 123, {0, 0, 0}},  {BF_MAX, {x}, 130, {0, 0, 0}},
        {BF_ZIG, {x}, 112, {0, 0, 0}}, {BF_IF, {x, x}, 128, {0, 0, 0}},    {2102, {x, {1}}, 119, {0, 0, 0}},
    };
    for (const Bad& b : bad) {
        CBuiltinSeriesInput in;
        for (const V& a : b.args)
            in.args.push_back(a.size() == 1 ? Const(3, a[0]) : a);
        std::vector<int> errors;
        EXPECT_EQ(EvalBuiltinOverSeries(b.id, in, &errors), b.expect) << b.id;
        ASSERT_FALSE(errors.empty()) << b.id;
        EXPECT_EQ(errors.front(), b.error) << b.id;
    }

    // SAR with a period of 0 or less has no opening window: no value anywhere
    const std::vector<BARRECORD> bars{Bar(10, 8), Bar(11, 9), Bar(12, 10)};
    for (double period : {0.0, -3.0}) {
        CBuiltinSeriesInput in;
        in.pBars = bars.data();
        in.args = {Const(3, 0.02), Const(3, period), Const(3, 0.2)};
        const V sar = EvalBuiltinOverSeries(BF_SAR, in);
        EXPECT_EQ(sar, period < 0 ? (V{0, 0, 0}) : (V{F, F, F})) << period;
    }

    // COST: prices beyond the 4000-cell grid (H / 4010 steps), negative lows, capital 0
    const std::vector<BARRECORD> cb{Bar(5000, -5, 100, 10), Bar(1000000, 900000, 950000, 10)};
    CBuiltinSeriesInput c;
    c.pBars = cb.data();
    c.dCapital = 100000;
    c.args = {V{90, 90}};
    const V cost = EvalBuiltinOverSeries(BF_COST, c);
    ASSERT_EQ(cost.size(), 2u);
    EXPECT_TRUE(cost[1] == F || (cost[1] >= 0 && cost[1] <= 1000000));
    c.dCapital = 0;
    EXPECT_EQ(EvalBuiltinOverSeries(BF_COST, c), (V{0, 0}));
}

} // namespace
