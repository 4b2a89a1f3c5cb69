// The evaluator over compiled formulas: value rules, warm-ups, read-back of drawn lines, time
// words, drawing statements, incremental recalculation, and the standard indicators against
// plain loops written from their published definitions.
#include "formula/FormulaEval.h"
#include "support/FormulaTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double F = kFormulaNoValue;
using V = std::vector<double>;

struct Param {
    const char* name;
    float value;
};

// A compiled formula bound to an evaluator over the given bars (price divisor 100).
struct Fixture {
    ftest::Compiled c;
    CFormulaEval e;
    std::vector<BARRECORD> bars;

    bool Build(const std::string& text, std::vector<BARRECORD> b, std::vector<Param> params = {}, int nCalc = -1)
    {
        FORMULAHEADER h;
        InitFormulaHeader(h);
        for (std::size_t i = 0; i < params.size(); ++i)
            ftest::SetParam(h, static_cast<int>(i), params[i].name, 1000, 0, params[i].value);
        ftest::Compile(c, text, 0, &h);
        if (c.nResult != 0 || !c.view.IsAttached())
            return false;
        if (!e.Init(c.blob.data(), c.blob.size()))
            return false;
        CFormulaLegData d;
        d.dDivisor = 100;
        e.SetLegData(0, d);
        e.SetupLines("T", 0);
        bars = std::move(b);
        const int n = nCalc < 0 ? static_cast<int>(bars.size()) : nCalc;
        e.SetBarCount(n);
        if (n > 0)
            e.Calc(bars.data(), 0, n);
        return true;
    }
    const CFormulaEval::CLine* LineNamed(const std::string& name) const
    {
        for (int i = 0; i < e.LineCount(); ++i)
            if (c.view.StmtNameUtf8(e.Line(i).nStmt) == name)
                return &e.Line(i);
        return nullptr;
    }
    float At(const std::string& name, int bar) const
    {
        const CFormulaEval::CLine* l = LineNamed(name);
        return l && bar < static_cast<int>(l->aValues.size()) ? l->aValues[bar] : -12345.f;
    }
};

BARRECORD MakeBar(int t, int o, int h, int l, int c, int v) { return BARRECORD{t, o, h, l, c, v, 0}; }

std::vector<BARRECORD> Closes(const std::vector<int>& closes)
{
    std::vector<BARRECORD> b;
    for (std::size_t i = 0; i < closes.size(); ++i)
        b.push_back(MakeBar(1142352000 + static_cast<int>(i) * 86400, closes[i], closes[i] + 50, closes[i] - 50,
                            closes[i], 1000));
    return b;
}

// 300 deterministic bars: a random walk with ranges that are never empty.
std::vector<BARRECORD> Walk(int n)
{
    std::vector<BARRECORD> b;
    unsigned s = 12345;
    auto rnd = [&]() {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 16) & 0x7FFF);
    };
    int close = 150000;
    for (int i = 0; i < n; ++i) {
        const int open = close + rnd() % 801 - 400;
        close = std::max(1000, open + rnd() % 2001 - 1000);
        const int hi = std::max(open, close) + 1 + rnd() % 500;
        const int lo = std::min(open, close) - 1 - rnd() % 500;
        b.push_back(MakeBar(1142352000 + i * 86400, open, hi, lo, close, 100 + rnd() % 5000));
    }
    return b;
}

TEST(EvalValues, OperatorsAndNoValueRule)
{
    struct Case {
        const char* expr;
        double expect;
    };
    const std::vector<Case> cases{
        {"5/0", 0},
        {"DRAWNULL+1", F},
        {"1+DRAWNULL", F},
        {"NOT(DRAWNULL)", F},
        {"-DRAWNULL", F},
        {"2 AND 1", 0},
        {"1 AND 1", 1},
        {"0.5 OR 0", 0},
        {"1 OR 0 AND 0", 0},
        {"NOT(0)", 1},
        {"NOT(2)", 0},
        {"3>=3", 1},
        {"3<3", 0},
        {"2=2", 1},
        {"-(7-2)*2", -10},
        // DRAWNULL is 0 as an argument, so IF gives 0 where the condition fails
        {"IF(CLOSE>100,1,DRAWNULL)", 0},
        {"MAX(DRAWNULL,1)", 1},
        // beyond the float range a line holds the largest float, of either sign
        {"CLOSE*10000000000*10000000000*10000000000*10000000000", F},
        {"-CLOSE*10000000000*10000000000*10000000000*10000000000", -F},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.Build(std::string("X:") + c.expr + ";", Closes({1000, 2000}))) << c.expr << f.c.owner.m_strResult;
        EXPECT_EQ(f.At("X", 1), static_cast<float>(c.expect)) << c.expr;
    }
}

TEST(EvalValues, WarmUpReadBackAndTimeWords)
{
    Fixture f;
    ASSERT_TRUE(f.Build("M:MA(CLOSE,5);A:CLOSE/3;B:A*3-CLOSE;P:=CLOSE/3;Q:P*3-CLOSE;D:DATE;W:WEEKDAY;T:TIME;",
                        Closes({1000, 1000, 1000, 1000, 1500, 1000})));
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(f.At("M", j), FLT_MAX) << j;
    EXPECT_FLOAT_EQ(f.At("M", 4), 11); // (4 * 10 + 15) / 5
    // a drawn line is read back as float; a variable that is not drawn keeps full precision
    EXPECT_EQ(f.At("B", 0), static_cast<float>(static_cast<double>(static_cast<float>(10.0 / 3)) * 3 - 10));
    EXPECT_NE(f.At("B", 0), 0.0f);
    EXPECT_EQ(f.At("Q", 0), 0.0f);
    // 2006-03-15 00:00 in Asia/Shanghai, a Wednesday
    EXPECT_EQ(f.At("D", 0), 1060315.0f);
    EXPECT_EQ(f.At("W", 0), 4.0f);
    EXPECT_EQ(f.At("T", 0), 0.0f);
    EXPECT_EQ(f.At("D", 4), 1060319.0f);
}

TEST(EvalValues, AHugePeriodOnALongWarmUpLeavesTheLineEmpty)
{
    // the warm-ups add up beyond the int range: the line has no value at any bar, never from bar 0
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"A:=MA(C,1500000000);X:MA(A,3000000000);", "X"},
        {"A:=REF(C,2100000000);X:SUM(A,2100000000);", "X"},
        {"A:=MA(C,2147483000);B:=MA(A,2147483000);X:CROSS(B,A);", "X"},
        {"A:=EMA(C,N);X:HHV(A,3E9);", "X"},
    };
    for (const auto& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.Build(c.text, Closes({1000, 1010, 1020, 1030, 1040, 1050}), {{"N", 1.9e9f}})) << c.text;
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(f.At(c.line, j), FLT_MAX) << c.text << " bar " << j;
    }
}

TEST(EvalDrawing, StickAndPartLines)
{
    Fixture f;
    ASSERT_TRUE(f.Build("STICKLINE(CLOSE>15,HIGH,LOW,1,0);"
                        "PARTLINE(CLOSE,0,1,0,2,0,3,0,4,0,5,0,6,0,7,1,8);"
                        "PARTLINE(CLOSE,CLOSE>15,255,1,65280);",
                        Closes({1000, 2000})));
    ASSERT_EQ(f.e.LineCount(), 3);
    const CFormulaEval::CLine& stick = f.e.Line(0);
    ASSERT_TRUE(stick.byKind & CFormulaEval::LK_DRAW);
    EXPECT_EQ(stick.aDraw[0].byFlag, 0);
    EXPECT_EQ(stick.aDraw[1].byFlag, 17);
    EXPECT_FLOAT_EQ(stick.aDraw[1].fValue1, 20.5f);
    EXPECT_FLOAT_EQ(stick.aDraw[1].fValue2, 19.5f);
    // only seven pairs are looked at: the eighth (true) pair is ignored
    EXPECT_EQ(f.e.Line(1).aDraw[1].byFlag, 0);
    const FORMULADRAWREC& p = f.e.Line(2).aDraw[0];
    EXPECT_EQ(p.byFlag, 2);
    EXPECT_FLOAT_EQ(p.fValue1, 10);
    std::int32_t colour;
    std::memcpy(&colour, &p.fValue2, sizeof colour);
    EXPECT_EQ(colour, 65280);
    EXPECT_EQ(f.e.Line(2).aDraw[1].byFlag, 1);
}

TEST(EvalCalc, RefusesBadRangesAndAppendsIncrementally)
{
    const char* macd = "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);DEA:EMA(DIF,MID);MACD:(DIF-DEA)*2,COLORSTICK;"
                       "K:SMA(CLOSE,3,1);S:SUM(CLOSE,0);HH:HHV(HIGH,0);";
    const std::vector<Param> params{{"SHORT", 12}, {"LONG", 26}, {"MID", 9}};
    std::vector<BARRECORD> bars = Walk(300);

    Fixture full;
    ASSERT_TRUE(full.Build(macd, bars, params));
    Fixture inc;
    ASSERT_TRUE(inc.Build(macd, bars, params, 299));
    inc.e.Calc(bars.data(), 299, 301); // past the bar count: refused
    inc.e.Calc(bars.data(), 5, 5);
    inc.e.SetBarCount(300);
    inc.e.Calc(bars.data(), 299, 300);
    for (const char* name : {"DIF", "DEA", "MACD", "K", "S", "HH"})
        for (int j : {0, 40, 298, 299})
            EXPECT_EQ(inc.At(name, j), full.At(name, j)) << name << " " << j;

    // the live bar changes: recomputing only that bar gives what a full calculation gives
    bars[299].nClose += 777;
    bars[299].nHigh += 777;
    inc.e.Calc(bars.data(), 299, 300);
    Fixture fresh;
    ASSERT_TRUE(fresh.Build(macd, bars, params));
    for (const char* name : {"DIF", "DEA", "MACD", "K", "S", "HH"})
        EXPECT_EQ(inc.At(name, 299), fresh.At(name, 299)) << name;
}

TEST(EvalCalc, RecalculatingFromAnyBarMatchesAFreshCalculation)
{
    // The recurrences of shown lines keep only their newest values: recalculating from a bar
    // further back must still give the full calculation's bits. Y is not shown and read by two
    // lines, so its recurrence keeps every value.
    const char* text = "LA:EMA(CLOSE,12)-EMA(CLOSE,26);LB:EMA(LA,9);LC:SMA(CLOSE,6,2);LD:MEMA(CLOSE,5);"
                       "Y:=EMA(HIGH,7);LE:Y-LA;LF:Y*2;";
    std::vector<BARRECORD> bars = Walk(2600);
    const int n = static_cast<int>(bars.size());
    Fixture f;
    ASSERT_TRUE(f.Build(text, bars));
    const char* names[] = {"LA", "LB", "LC", "LD", "LE", "LF"};
    // these lines go a block of bars at a time, all lines together; a function that is not taken a
    // block at a time (CROSS) makes each line run over all bars in turn: both orders give the same bits
    Fixture lineByLine;
    ASSERT_TRUE(lineByLine.Build(std::string(text) + "W:CROSS(HIGH,LOW);", bars));
    for (const char* name : names)
        for (int j = 0; j < n; ++j)
            ASSERT_EQ(f.At(name, j), lineByLine.At(name, j)) << name << " bar " << j;
    for (int begin : {n - 1, n - 8, n - 9, n - 10, 1500, 1, 0}) {
        bars[begin].nClose += 333;
        bars[begin].nHigh += 333;
        f.e.Calc(bars.data(), begin, n);
        Fixture fresh;
        ASSERT_TRUE(fresh.Build(text, bars));
        for (const char* name : names)
            for (int j : {0, 30, begin > 0 ? begin - 1 : 0, begin, n - 1})
                ASSERT_EQ(f.At(name, j), fresh.At(name, j)) << name << " bar " << j << " from " << begin;
    }
    // a recurrence read back at an earlier bar from outside the calculation, then the newest bar
    // computed again
    const int s = f.LineNamed("LC")->nStmt;
    EXPECT_EQ(static_cast<float>(f.e.Evaluate(f.e.RootNode(s), 700)), f.At("LC", 700));
    EXPECT_EQ(static_cast<float>(f.e.Evaluate(f.e.RootNode(s), n - 2)), f.At("LC", n - 2));
    const float last = f.At("LC", n - 1);
    f.e.Calc(bars.data(), n - 1, n);
    EXPECT_EQ(f.At("LC", n - 1), last);
}

// Prices and volumes are read a range at a time: the quotients must be the division's bits for
// every 32-bit field value, with the usual divisors and others.
TEST(EvalCalc, RangeReadsOfFieldsAreTheDivisionsBits)
{
    std::vector<BARRECORD> bars;
    for (int v : {INT32_MIN, INT32_MIN + 1, -100000001, -1, 0, 1, 7, 99, 100, 101, 2147483, 123456789, INT32_MAX - 1,
                  INT32_MAX})
        bars.push_back(MakeBar(0, v, v, v, v, v));
    unsigned s = 99;
    for (int i = 0; i < 5000; ++i) {
        s = s * 1103515245u + 12345u;
        const int v = static_cast<int>(s ^ (s >> 13));
        bars.push_back(MakeBar(0, v, v / 3, v / 77, v % 1000003, v / 100000));
    }
    const int n = static_cast<int>(bars.size());
    std::vector<double> got(bars.size());
    for (double d : {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 3.0, 0.25, 1e-3})
        for (BarFieldPtr f :
             {&BARRECORD::nOpen, &BARRECORD::nHigh, &BARRECORD::nLow, &BARRECORD::nClose, &BARRECORD::nVolume}) {
            DivideBarField(bars.data(), n, f, d, got.data());
            for (int i = 0; i < n; ++i) {
                const double want = bars[i].*f / d;
                ASSERT_EQ(std::memcmp(&got[i], &want, sizeof want), 0) << bars[i].*f << " / " << d;
            }
        }
}

// An average or sum over a window is the window re-summed from its first value: after a large value
// leaves the window, the sum of the small ones left must not keep a trace of it (as subtracting it
// from a running sum would), down to the last bit of the drawn float.
TEST(EvalCalc, WindowSumsAreTheWindowsReSummed)
{
    std::vector<BARRECORD> bars;
    for (int i = 0; i < 3000; ++i) {
        const int c = i % 617 == 300 ? 2000000000 - i : 1 + (i * 7919) % 9; // cents, a spike now and then
        bars.push_back(MakeBar(i, c, c, c, c, c));
    }
    Fixture whole;
    ASSERT_TRUE(whole.Build("A:MA(CLOSE,5);B:MA(CLOSE,37);S:SUM(CLOSE,7);", bars));
    Fixture step;
    ASSERT_TRUE(step.Build("A:MA(CLOSE,5);B:MA(CLOSE,37);S:SUM(CLOSE,7);", bars, {}, 1));
    const int n = static_cast<int>(bars.size());
    for (int j = 1; j < n; ++j) {
        step.e.SetBarCount(j + 1);
        step.e.Calc(bars.data(), j, j + 1);
    }
    const struct {
        const char* name;
        int N;
        bool average;
    } lines[] = {{"A", 5, true}, {"B", 37, true}, {"S", 7, false}};
    for (const auto& l : lines)
        for (int i = l.N - 1; i < n; ++i) {
            // the lines start at bar N - 1; a sum adds from its first drawn bar on
            const int s = std::max(i - l.N + 1, l.average ? 0 : l.N - 1);
            double sum = 0;
            for (int j = s; j <= i; ++j)
                sum += bars[j].nClose / 100.0;
            const float want = static_cast<float>(l.average ? sum / (i - s + 1) : sum);
            ASSERT_EQ(whole.At(l.name, i), want) << l.name << " bar " << i;
            ASSERT_EQ(step.At(l.name, i), want) << l.name << " bar " << i << ", bar by bar";
        }
}

TEST(EvalCalc, BlocksAndSingleBarsAgree)
{
    // longer than one block of the range evaluation, so block edges fall inside the recurrences
    const char* text = "LA:EXPMA(CLOSE,5);LB:MEMA(CLOSE,4);X:=CLOSE-REF(CLOSE,2);LC:SMA(X,6,2);LD:MA(X,7);"
                       "LE:SUM(X,5)+SUM(VOL,0)/1000;LG:EMA(LC,3)-REF(LD,N);LH:CROSS(LA,LB);";
    const std::vector<BARRECORD> bars = Walk(2600);
    const int n = static_cast<int>(bars.size());
    Fixture whole;
    ASSERT_TRUE(whole.Build(text, bars, {{"N", 3}}));
    Fixture step;
    ASSERT_TRUE(step.Build(text, bars, {{"N", 3}}, 1));
    for (int j = 1; j < n; ++j) {
        step.e.SetBarCount(j + 1);
        step.e.Calc(bars.data(), j, j + 1);
    }
    for (const char* name : {"LA", "LB", "LC", "LD", "LE", "LG"})
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(step.At(name, j), whole.At(name, j)) << name << " bar " << j;
        }
    const CFormulaEval::CLine* hw = whole.LineNamed("LH");
    const CFormulaEval::CLine* hs = step.LineNamed("LH");
    ASSERT_TRUE(hw && hs);
    EXPECT_EQ(hw->aValues, hs->aValues);
}

TEST(EvalCalc, AverageOfALineOfTwoAveragesMatchesLineByLine)
{
    // a line of two exponential averages and the next line averaging it again step together over
    // a block: the bits must be those of one line after the other, whole and bar by bar
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"P:EMA(HIGH,5)+EMA(LOW,8);Q:EMA(P,M);", "P", "Q"}, // two prices, a parameter count
        {"A:CLOSE;P:EMA(CLOSE,26)-EMA(CLOSE,12);Q:EMA(P,M);R:(P-Q)*2;", "P", "Q"},
        {"P:EMA(OPEN,M)-EMA(OPEN,M);Q:EMA(P,2);", "P", "Q"}, // the same average twice
        // the line averaging it again further on, another line between
        {"P:EMA(CLOSE,12)-EMA(CLOSE,26);HL1:HIGH-LOW;Q:EMA(P,M);R:(P-Q)*2;", "P", "Q"},
        {"K:SMA(CLOSE,M,1);D:SMA(K,3,1);J:3*K-2*D;", "K", "D"}, // simple averages of one
        {"P:SMA(HIGH,5,1)-SMA(LOW,6,2);Q:EMA(P,M);", "P", "Q"},
        {"P:MEMA(CLOSE,M);Q:SMA(P,4,1);", "P", "Q"},
        // statements and window calls written twice are computed once: the same bits as each alone
        {"M1:MA(CLOSE,M);UB:M1+2*STD(CLOSE,M);LB:M1-2*STD(CLOSE,M);", "UB", "LB"},
        {"X:=CLOSE-REF(CLOSE,1);Y:=CLOSE-REF(CLOSE,1);E1:SMA(MAX(X,0),6,1)/SMA(ABS(Y),6,1)*100;"
         "E2:SMA(MAX(X,0),6,1)/SMA(ABS(Y),6,1)*100;",
         "E1", "E2"},
        {"R:=(CLOSE-LLV(LOW,M))/(HHV(HIGH,M)-LLV(LOW,M))*100;K:SMA(R,3,1);D:SMA(K,3,1);", "K", "D"},
    };
    const std::vector<BARRECORD> bars = Walk(2600);
    const int n = static_cast<int>(bars.size());
    for (const Case& c : cases) {
        Fixture whole;
        ASSERT_TRUE(whole.Build(c.text, bars, {{"M", 9}})) << c.text;
        Fixture lineByLine;
        ASSERT_TRUE(lineByLine.Build(std::string(c.text) + "W:CROSS(HIGH,LOW);", bars, {{"M", 9}})) << c.text;
        Fixture step;
        ASSERT_TRUE(step.Build(c.text, bars, {{"M", 9}}, 1)) << c.text;
        for (int j = 1; j < n; ++j) {
            step.e.SetBarCount(j + 1);
            step.e.Calc(bars.data(), j, j + 1);
        }
        for (const char* name : {c.first, c.second})
            for (int j = 0; j < n; ++j) {
                ASSERT_EQ(whole.At(name, j), lineByLine.At(name, j)) << c.text << " " << name << " bar " << j;
                ASSERT_EQ(step.At(name, j), whole.At(name, j)) << c.text << " " << name << " bar " << j;
            }
        EXPECT_NE(whole.At(c.second, n - 1), FLT_MAX) << c.text;
    }
}

TEST(EvalCalc, RepeatedStatementsAndCallsGiveTheBitsOfEachAlone)
{
    // a statement or a window call equal to an earlier one takes its values: every line must be what
    // it is in a formula of its own, whole and bar by bar
    const char* text = "X:=CLOSE-REF(CLOSE,1);Y:=CLOSE-REF(CLOSE,1);UB:MA(CLOSE,9)+2*STD(CLOSE,9);"
                       "LB:MA(CLOSE,9)-2*STD(CLOSE,9);E1:SMA(MAX(X,0),6,1)/SMA(ABS(Y),6,1)*100;"
                       "RV:(CLOSE-LLV(LOW,5))/(HHV(HIGH,5)-LLV(LOW,5));W1:HIGH-LOW;W2:HIGH-LOW;";
    const struct {
        const char* name;
        const char* alone;
    } lines[] = {
        {"UB", "UB:MA(CLOSE,9)+2*STD(CLOSE,9);"},
        {"LB", "LB:MA(CLOSE,9)-2*STD(CLOSE,9);"},
        {"E1", "X:=CLOSE-REF(CLOSE,1);E1:SMA(MAX(X,0),6,1)/SMA(ABS(X),6,1)*100;"},
        {"RV", "RV:(CLOSE-LLV(LOW,5))/(HHV(HIGH,5)-LLV(LOW,5));"},
        {"W2", "W2:HIGH-LOW;"},
    };
    const std::vector<BARRECORD> bars = Walk(2600);
    const int n = static_cast<int>(bars.size());
    Fixture whole;
    ASSERT_TRUE(whole.Build(text, bars));
    Fixture step;
    ASSERT_TRUE(step.Build(text, bars, {}, 1));
    for (int j = 1; j < n; ++j) {
        step.e.SetBarCount(j + 1);
        step.e.Calc(bars.data(), j, j + 1);
    }
    for (const auto& l : lines) {
        Fixture alone;
        ASSERT_TRUE(alone.Build(l.alone, bars)) << l.alone;
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(whole.At(l.name, j), alone.At(l.name, j)) << l.name << " bar " << j;
            ASSERT_EQ(step.At(l.name, j), alone.At(l.name, j)) << l.name << " bar " << j;
        }
    }
}

TEST(EvalCalc, WindowsRecalculatedFromAnyBarMatchAFreshCalculation)
{
    // windows over prices and over a drawn line, shorter and longer than a block of bars, several
    // over one price: after a bar changes, recalculating from it must give a fresh calculation's bits
    const char* text = "M5:MA(CLOSE,5);M60:MA(CLOSE,60);SC:SUM(CLOSE,1500);HL:HHV(HIGH,9)-LLV(LOW,9);"
                       "RC:REF(CLOSE,3);MM:MA(M5,7);SD:STD(M5,20);";
    const char* names[] = {"M5", "M60", "SC", "HL", "RC", "MM", "SD"};
    std::vector<BARRECORD> bars = Walk(4000);
    const int n = static_cast<int>(bars.size());
    Fixture f;
    ASSERT_TRUE(f.Build(text, bars));
    // from the newest bar back, so the bars before each start are those the lines were computed with
    for (int begin : {n - 1, n - 5, 3000, 1030, 1024, 1023, 0}) {
        bars[begin].nClose += 777;
        bars[begin].nHigh += 777;
        bars[begin].nLow -= 777;
        f.e.Calc(bars.data(), begin, n);
        Fixture fresh;
        ASSERT_TRUE(fresh.Build(text, bars));
        for (const char* name : names)
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(f.At(name, j), fresh.At(name, j)) << name << " bar " << j << " from " << begin;
    }
    EXPECT_NE(f.At("SC", n - 1), FLT_MAX);
}

// ---- standard indicators against plain loops -------------------------------------------------

V Field(const std::vector<BARRECORD>& b, int which)
{
    V v;
    for (const BARRECORD& r : b) {
        const int x[] = {r.nOpen, r.nHigh, r.nLow, r.nClose};
        v.push_back(which == 4 ? r.nVolume : x[which] / 100.0);
    }
    return v;
}
double Fl(double v) { return static_cast<float>(v); } // a drawn line read back

// EMA whose first value is the mean of the first n valid bars (from bar `first`).
V EmaMeanSeeded(const V& x, int n, int first)
{
    V out(x.size(), F);
    double l = 0;
    for (int j = first; j < static_cast<int>(x.size()); ++j) {
        if (j < first + n - 1) {
            l += x[j];
            continue;
        }
        if (j == first + n - 1)
            l = (l + x[j]) / n;
        else
            l = l + (x[j] - l) * 2 / (n + 1);
        out[j] = l;
    }
    return out;
}
// SMA(x, n, m) started with x itself at bar `seed`.
V SmaFrom(const V& x, int n, double m, int seed)
{
    V out(x.size(), F);
    double l = 0;
    for (int j = seed; j < static_cast<int>(x.size()); ++j) {
        l = j == seed ? x[j] : (m * x[j] + (n - m) * l) / n;
        out[j] = l;
    }
    return out;
}

void ExpectLine(const Fixture& f, const std::string& name, const V& ref, std::size_t from = 0)
{
    for (std::size_t j = from; j < ref.size(); ++j) {
        const float got = f.At(name, static_cast<int>(j));
        if (ref[j] == F) {
            EXPECT_EQ(got, FLT_MAX) << name << " bar " << j;
        } else {
            EXPECT_NEAR(got, ref[j], 1e-4 * std::max(1.0, std::fabs(ref[j]))) << name << " bar " << j;
            if (std::fabs(got - ref[j]) > 1e-4 * std::max(1.0, std::fabs(ref[j])))
                return;
        }
    }
}

class StandardIndicators : public ::testing::Test {
protected:
    std::vector<BARRECORD> bars = Walk(300);
    V o = Field(bars, 0), h = Field(bars, 1), l = Field(bars, 2), c = Field(bars, 3), vol = Field(bars, 4);
    int n = 300;
};

TEST_F(StandardIndicators, Macd)
{
    Fixture f;
    ASSERT_TRUE(f.Build("DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);DEA:EMA(DIF,MID);MACD:(DIF-DEA)*2,COLORSTICK;", bars,
                        {{"SHORT", 12}, {"LONG", 26}, {"MID", 9}}));
    const V e12 = EmaMeanSeeded(c, 12, 0), e26 = EmaMeanSeeded(c, 26, 0);
    V dif(n, F);
    for (int j = 25; j < n; ++j)
        dif[j] = Fl(e12[j] - e26[j]);
    const V dea = EmaMeanSeeded(dif, 9, 25);
    V macd(n, F);
    for (int j = 33; j < n; ++j)
        macd[j] = (dif[j] - Fl(dea[j])) * 2;
    ExpectLine(f, "DIF", dif);
    ExpectLine(f, "DEA", dea);
    ExpectLine(f, "MACD", macd);
}

TEST_F(StandardIndicators, Kdj)
{
    Fixture f;
    ASSERT_TRUE(f.Build("RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;K:SMA(RSV,M1,1);D:SMA(K,M2,1);J:3*K-2*D;",
                        bars, {{"N", 9}, {"M1", 3}, {"M2", 3}}));
    V rsv(n, F);
    for (int j = 8; j < n; ++j) {
        const double hh = *std::max_element(h.begin() + j - 8, h.begin() + j + 1);
        const double ll = *std::min_element(l.begin() + j - 8, l.begin() + j + 1);
        rsv[j] = Fl((c[j] - ll) / (hh - ll) * 100);
    }
    // the first K is the RSV of the bar after the first full window, the first D that K's next
    const V k = SmaFrom(rsv, 3, 1, 9);
    V kf(n, F);
    for (int j = 9; j < n; ++j)
        kf[j] = Fl(k[j]);
    const V d = SmaFrom(kf, 3, 1, 10);
    V jl(n, F);
    for (int j = 10; j < n; ++j)
        jl[j] = 3 * kf[j] - 2 * Fl(d[j]);
    ExpectLine(f, "K", k);
    ExpectLine(f, "D", d);
    ExpectLine(f, "J", jl);
}

TEST_F(StandardIndicators, Rsi)
{
    Fixture f;
    ASSERT_TRUE(
        f.Build("LC:=REF(CLOSE,1);RSI1:SMA(MAX(CLOSE-LC,0),N1,1)/SMA(ABS(CLOSE-LC),N1,1)*100;", bars, {{"N1", 6}}));
    V up(n, 0), all(n, 0);
    for (int j = 1; j < n; ++j) {
        up[j] = std::max(c[j] - c[j - 1], 0.0);
        all[j] = std::fabs(c[j] - c[j - 1]);
    }
    const V su = SmaFrom(up, 6, 1, 2), sa = SmaFrom(all, 6, 1, 2);
    V rsi(n, F);
    for (int j = 2; j < n; ++j)
        rsi[j] = sa[j] == 0 ? 0 : su[j] / sa[j] * 100;
    ExpectLine(f, "RSI1", rsi);
}

TEST_F(StandardIndicators, BollWrBiasCci)
{
    Fixture f;
    ASSERT_TRUE(f.Build("BOLL:MA(CLOSE,M);UB:BOLL+2*STD(CLOSE,M);LB:BOLL-2*STD(CLOSE,M);"
                        "WR:100*(HHV(HIGH,N)-CLOSE)/(HHV(HIGH,N)-LLV(LOW,N));"
                        "BIAS:(CLOSE-MA(CLOSE,B))/MA(CLOSE,B)*100;"
                        "TYP:=(HIGH+LOW+CLOSE)/3;CCI:(TYP-MA(TYP,CN))/(0.015*AVEDEV(TYP,CN));",
                        bars, {{"M", 20}, {"N", 10}, {"B", 6}, {"CN", 14}}));
    auto mean = [&](const V& x, int j, int len) {
        double s = 0;
        for (int k = j - len + 1; k <= j; ++k)
            s += x[k];
        return s / len;
    };
    V boll(n, F), ub(n, F), lb(n, F), wr(n, F), bias(n, F), cci(n, F), typ(n);
    for (int j = 0; j < n; ++j)
        typ[j] = (h[j] + l[j] + c[j]) / 3;
    for (int j = 0; j < n; ++j) {
        if (j >= 19) {
            const double m = mean(c, j, 20);
            double ss = 0;
            for (int k = j - 19; k <= j; ++k)
                ss += (c[k] - m) * (c[k] - m);
            const double sd = std::sqrt(ss / 19);
            boll[j] = m;
            ub[j] = Fl(m) + 2 * sd;
            lb[j] = Fl(m) - 2 * sd;
        }
        if (j >= 9) {
            const double hh = *std::max_element(h.begin() + j - 9, h.begin() + j + 1);
            const double ll = *std::min_element(l.begin() + j - 9, l.begin() + j + 1);
            wr[j] = 100 * (hh - c[j]) / (hh - ll);
        }
        if (j >= 5)
            bias[j] = (c[j] - mean(c, j, 6)) / mean(c, j, 6) * 100;
        if (j >= 13) {
            const double m = mean(typ, j, 14);
            double ad = 0;
            for (int k = j - 13; k <= j; ++k)
                ad += std::fabs(typ[k] - m);
            cci[j] = (typ[j] - m) / (0.015 * ad / 14);
        }
    }
    ExpectLine(f, "BOLL", boll);
    ExpectLine(f, "UB", ub);
    ExpectLine(f, "LB", lb);
    ExpectLine(f, "WR", wr);
    ExpectLine(f, "BIAS", bias);
    ExpectLine(f, "CCI", cci);
}

TEST_F(StandardIndicators, Dmi)
{
    Fixture f;
    ASSERT_TRUE(f.Build("MTR:=SUM(MAX(MAX(HIGH-LOW,ABS(HIGH-REF(CLOSE,1))),ABS(REF(CLOSE,1)-LOW)),N);"
                        "HD:=HIGH-REF(HIGH,1);LD:=REF(LOW,1)-LOW;"
                        "DMP:=SUM(IF(HD>0 AND HD>LD,HD,0),N);DMM:=SUM(IF(LD>0 AND LD>HD,LD,0),N);"
                        "PDI:DMP*100/MTR;MDI:DMM*100/MTR;"
                        "ADX:MA(ABS(MDI-PDI)/(MDI+PDI)*100,M);ADXR:(ADX+REF(ADX,M))/2;",
                        bars, {{"N", 14}, {"M", 6}}));
    // the sums only reach back to the first bar their argument has a value (bar 14 here), so
    // bars from 27 on hold full 14-bar windows; ADX needs 6 of those, ADXR 6 more
    V tr(n, 0), dmp(n, 0), dmm(n, 0);
    for (int j = 1; j < n; ++j) {
        tr[j] = std::max({h[j] - l[j], std::fabs(h[j] - c[j - 1]), std::fabs(c[j - 1] - l[j])});
        const double hd = h[j] - h[j - 1], ld = l[j - 1] - l[j];
        dmp[j] = hd > 0 && hd > ld ? hd : 0;
        dmm[j] = ld > 0 && ld > hd ? ld : 0;
    }
    V pdi(n, F), mdi(n, F), adx(n, F), adxr(n, F);
    for (int j = 27; j < n; ++j) {
        double sTr = 0, sP = 0, sM = 0;
        for (int k = j - 13; k <= j; ++k)
            sTr += tr[k], sP += dmp[k], sM += dmm[k];
        pdi[j] = sP * 100 / sTr;
        mdi[j] = sM * 100 / sTr;
    }
    for (int j = 32; j < n; ++j) {
        double s = 0;
        for (int k = j - 5; k <= j; ++k)
            s += std::fabs(Fl(mdi[k]) - Fl(pdi[k])) / (Fl(mdi[k]) + Fl(pdi[k])) * 100;
        adx[j] = s / 6;
    }
    for (int j = 38; j < n; ++j)
        adxr[j] = (Fl(adx[j]) + Fl(adx[j - 6])) / 2;
    for (int j = 0; j < 13; ++j)
        EXPECT_EQ(f.At("PDI", j), FLT_MAX) << j;
    ExpectLine(f, "PDI", pdi, 27);
    ExpectLine(f, "MDI", mdi, 27);
    ExpectLine(f, "ADX", adx, 32);
    ExpectLine(f, "ADXR", adxr, 38);
}

TEST_F(StandardIndicators, Obv)
{
    Fixture f;
    ASSERT_TRUE(f.Build("OBV:SUM(IF(CLOSE>REF(CLOSE,1),VOL,IF(CLOSE<REF(CLOSE,1),-VOL,0)),0);", bars));
    V obv(n, F);
    double run = 0;
    for (int j = 1; j < n; ++j) {
        run += c[j] > c[j - 1] ? vol[j] : (c[j] < c[j - 1] ? -vol[j] : 0);
        obv[j] = run;
    }
    ExpectLine(f, "OBV", obv);
}

} // namespace
