// The formula indicator over the standard formulas a first start saves: lines and titles equal to the
// evaluator's values, parameters and their settings record, ranges, drawing statements, and the
// quote-column value.
#include "formula/FormulaFiles.h"
#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "support/FormulaTestUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<BARRECORD> Bars(int n)
{
    std::vector<BARRECORD> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int base = 10000 + static_cast<int>(800 * std::sin(i * 0.11)) + (i * 37) % 101;
        v[i] = {1600000000 + i * 86400,
                base,
                base + 150 + (i % 7) * 10,
                base - 120 - (i % 5) * 10,
                base + (i % 3) * 40 - 40,
                1000 + (i * 13) % 570,
                50 + i % 9};
    }
    return v;
}

class Former : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormulaProgressSink([this](int, int, int p, const std::string& t) { log.push_back(std::to_string(p) + t); });
        ASSERT_EQ(SeedStandardFormulas(store), 10) << ::testing::PrintToString(log);
        bars = Bars(300);
    }
    void TearDown() override { SetFormulaProgressSink(nullptr); }

    // a fresh evaluator over the same formula and parameters, as the reference for the object's lines
    std::vector<float> Reference(const char* name, int line, const std::vector<float>& params = {})
    {
        const CFormulaBlob* f = store.GetFormula(store.FindFormulaByName(name));
        CFormulaEval e;
        EXPECT_TRUE(e.Init(f->Data(), f->Size()));
        if (!params.empty())
            e.SetParams(params.data(), static_cast<int>(params.size()));
        CFormulaLegData leg;
        leg.dDivisor = sec.dDivisor;
        e.SetLegData(0, leg);
        e.SetupLines(name, 0);
        e.SetBarCount(static_cast<int>(bars.size()));
        e.Calc(bars.data(), 0, static_cast<int>(bars.size()));
        return e.Line(line).aValues;
    }
    std::unique_ptr<CTechObjFormer> Make(const char* name, const FORMERSETTINGS* settings = nullptr)
    {
        auto o = std::make_unique<CTechObjFormer>();
        EXPECT_TRUE(o->Init(store, store.FindFormulaByName(name), settings, false, sec));
        o->SetBarCount(static_cast<int>(bars.size()));
        o->Calc(bars.data(), 0, static_cast<int>(bars.size()));
        return o;
    }

    bvtest::TempProgramDir dir;
    CFormulaStore store;
    std::vector<std::string> log;
    std::vector<BARRECORD> bars;
    FormerSecurity sec;
};

int Width(const std::string& s) { return static_cast<int>(s.size()) * 6; }

TEST_F(Former, StandardFormulasTitleTheEvaluatorsValues)
{
    EXPECT_EQ(store.GetName(0), "MA");
    EXPECT_EQ(store.GetName(1), "VOL");
    EXPECT_EQ(store.GetName(2), "MACD");
    struct Case {
        const char* name;
        std::vector<std::string> titles; // the value lines' titles
        int decimals;
    };
    const Case cases[] = {
        {"MA", {"MA5", "MA10", "MA20", "MA60"}, 2}, {"MACD", {"DIF", "DEA", "MACD"}, 3}, {"KDJ", {"K", "D", "J"}, 2},
        {"VOL", {"VOLUME", "MA5", "MA10"}, 0},      {"BOLL", {"BOLL", "UB", "LB"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = Make(c.name);
        const int bar = 250;
        auto items = o->TitleItems(bar, 0, 0, 10, Width);
        ASSERT_EQ(items.size(), c.titles.size() + 1);
        EXPECT_EQ(items[0].text.rfind(c.name, 0), 0u);
        int k = 0;
        for (int i = 0; i < o->m_nLineCount; ++i) {
            if (!o->IsValueLine(i))
                continue;
            const float want = Reference(c.name, i)[bar];
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*f", c.decimals, static_cast<double>(want));
            EXPECT_EQ(items[static_cast<std::size_t>(k + 1)].text, c.titles[static_cast<std::size_t>(k)] + ":" + buf);
            EXPECT_GT(items[static_cast<std::size_t>(k + 1)].x, items[static_cast<std::size_t>(k)].x);
            ++k;
        }
    }
}

// A day that closes one tick lower after a flat stretch leaves MACD's lines a hair below zero: with
// three decimals they read zero, with no minus sign before it.
TEST_F(Former, ValueThatRoundsToZeroIsTitledWithoutSign)
{
    for (BARRECORD& b : bars)
        b.nOpen = b.nHigh = b.nLow = b.nClose = 10000;
    bars.back().nClose = bars.back().nLow = 9999;
    auto o = Make("MACD");
    const int last = static_cast<int>(bars.size()) - 1;
    int k = 0;
    for (int i = 0; i < o->m_nLineCount; ++i) {
        if (!o->IsValueLine(i))
            continue;
        ASSERT_LT(o->LineValue(i, last), 0.0f) << i; // the lines are below zero
        ASSERT_GT(o->LineValue(i, last), -0.0005f) << i;
        ++k;
    }
    ASSERT_EQ(k, 3);
    const auto items = o->TitleItems(last, 0, 0, 10, Width);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].text, "DIF:0.000");
    EXPECT_EQ(items[2].text, "DEA:0.000");
    EXPECT_EQ(items[3].text, "MACD:0.000");
}

TEST_F(Former, ChangedParametersRecomputeAndTravelInTheSettingsRecord)
{
    auto o = Make("KDJ");
    FORMERSETTINGS s{};
    o->GetChangedParams(s);
    EXPECT_EQ(s.byParams, 0); // the formula's own values are not recorded
    EXPECT_EQ(s.byColors, 0);
    const float p[3] = {14, 5, 4};
    o->SetParamsAndRecalc(p, 3);
    const auto want = Reference("KDJ", 0, {14, 5, 4});
    for (int b : {20, 150, 299})
        EXPECT_EQ(o->LineValue(0, b), want[static_cast<std::size_t>(b)]) << b;
    const DWORD red = 0x0000FF;
    o->ApplyColors(&red, 1); // the first coloured line: K (RSV is a variable)
    EXPECT_EQ(o->GetLineColor(1), red);
    o->GetChangedParams(s);
    ASSERT_EQ(s.byParams, 3);
    const float p0 = s.afParams[0];
    EXPECT_EQ(p0, 14);
    ASSERT_EQ(s.byColors, 3);
    const DWORD c0 = s.adwColors[0];
    EXPECT_EQ(c0, red);
    // a new object built from the record has the same parameters, colour and values
    auto again = Make("KDJ", &s);
    EXPECT_EQ(again->m_aParamValues[0], 14);
    EXPECT_EQ(again->m_aParamValues[2], 4);
    EXPECT_EQ(again->GetLineColor(1), red);
    EXPECT_EQ(again->LineValue(2, 200), o->LineValue(2, 200));
    // a record for another parameter count is not applied
    s.byParams = 2;
    auto other = Make("KDJ", &s);
    EXPECT_EQ(other->m_aParamValues[0], 9);
}

TEST_F(Former, RangesFollowTheLineStyles)
{
    auto macd = Make("MACD");
    macd->CalcRange(bars.data(), 0, 40, 1); // rising start: a positive window still includes zero
    float lo, hi;
    macd->GetMinMax(&lo, &hi);
    EXPECT_LE(lo, 0);
    EXPECT_GE(hi, 0);
    auto vol = Make("VOL");
    vol->CalcRange(bars.data(), 100, 200, 1);
    vol->GetMinMax(&lo, &hi);
    EXPECT_EQ(lo, 0); // the volume sticks stand on zero
    EXPECT_GE(hi, 1000);
    // the price averages are overlaid: the range covers the bars
    auto ma = Make("MA");
    ma->CalcRange(bars.data(), 100, 200, 1);
    ma->GetMinMax(&lo, &hi);
    for (int b = 100; b < 200; ++b) {
        EXPECT_LE(lo, bars[b].nLow / 1000.0f + 1e-3f);
        EXPECT_GE(hi, bars[b].nHigh / 1000.0f - 1e-3f);
    }
    // a bad window changes nothing; no bars empties the range
    ma->CalcRange(bars.data(), 200, 100, 1);
    float lo2, hi2;
    ma->GetMinMax(&lo2, &hi2);
    EXPECT_EQ(lo2, lo);
    ma->SetBarCount(0);
    ma->CalcRange(bars.data(), 0, 1, 1);
    ma->GetMinMax(&lo2, &hi2);
    EXPECT_GT(lo2, hi2);
}

TEST_F(Former, DrawingStatementsAndFlatLines)
{
    FORMULAEDIT e;
    e.strName = "SIGN";
    e.strSource = "Z:0;\nDRAWTEXT(CLOSE>OPEN,HIGH,'UP');\nSTICKLINE(CLOSE<OPEN,OPEN,CLOSE,3,0);";
    InitFormulaHeader(e.header);
    ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0) << ::testing::PrintToString(log);
    auto o = Make("SIGN");
    ASSERT_EQ(o->m_nLineCount, 3);
    EXPECT_EQ(o->Eval().DrawCallId(1), 2500);
    EXPECT_EQ(o->Eval().DrawTextOf(1), "UP");
    EXPECT_EQ(o->Eval().DrawCallId(2), 2502);
    for (int b = 0; b < 10; ++b) {
        const auto& t = o->Eval().Line(1).aDraw[b];
        const auto& s = o->Eval().Line(2).aDraw[b];
        EXPECT_EQ(t.byFlag != 0, bars[b].nClose > bars[b].nOpen) << b;
        EXPECT_EQ(s.byFlag != 0, bars[b].nClose < bars[b].nOpen) << b;
    }
    // the constant zero line alone would give 0..1; the drawing values widen the range
    o->CalcRange(bars.data(), 0, 50, 1);
    float lo, hi;
    o->GetMinMax(&lo, &hi);
    EXPECT_LE(lo, 0);
    EXPECT_GT(hi, 10);
}

TEST_F(Former, TickLinesAreTitledBidAndAskForBidAskTicks)
{
    FORMULAEDIT e;
    e.strName = "TICK";
    e.strSource = "Price:CLOSE;\nAverage:CLOSE;";
    InitFormulaHeader(e.header);
    e.header.chPrecision = '2';
    ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0) << ::testing::PrintToString(log);
    // ticks: the deal price in the close field, the deal's volume; bid/ask ticks carry the bid in the
    // second field and the ask in the seventh
    std::vector<BARRECORD> ticks;
    for (int i = 0; i < 6; ++i)
        ticks.push_back({1600000000 + i * 3, 9990 + i * 20, 0, 0, 10000 + i * 20, 1 + i, 10010 + i * 20});
    auto titles = [&](BYTE kind) {
        FormerSecurity s = sec;
        s.byDataKind = kind;
        CTechObjFormer o;
        EXPECT_TRUE(o.Init(store, store.FindFormulaByName("TICK"), nullptr, false, s));
        o.SetBarCount(static_cast<int>(ticks.size()));
        o.Calc(ticks.data(), 0, static_cast<int>(ticks.size()));
        std::vector<std::string> v;
        for (const TitleItem& t : o.TitleItems(5, 1000, 2, 0, &Width))
            v.push_back(t.text);
        return v;
    };
    // plain ticks: the price and its volume-weighted average of the day (sum p*v / sum v = 10.07)
    EXPECT_EQ(titles(0), (std::vector<std::string>{"TICK", "Price:10.10", "Average:10.07"}));
    // bid/ask ticks: the bid and the ask of each record, titled as such
    EXPECT_EQ(titles(0x10), (std::vector<std::string>{"TICK", "Bid:10.09", "Ask:10.11"}));
}

// the live quotes of the legs B and E as the frame's source gives them
bool LegQuotes(const BYTE* key7, CFormulaLegData& leg)
{
    std::fill(std::begin(leg.aQuote), std::end(leg.aQuote), 0.0);
    if (key7[1] == 'B')
        leg.aQuote[QF_NEW] = 7.5;
    else if (key7[1] == 'E')
        leg.aQuote[QF_PRECLOSE] = 12.5;
    else
        return false;
    return true;
}

// On an arbitrage pair an ordinary formula reads the leg chosen for it and says so in its name; a
// pair formula reads the legs A and B by their prefixes, the auxiliary legs D and E by time (no
// bars of E: its previous close), and the live quote of each leg.
TEST_F(Former, PairLegsByTheirPrefixesAndAuxiliaryLegsByTime)
{
    g_pfnFormerQuoteSource = &LegQuotes;
    const int n = static_cast<int>(bars.size());
    std::vector<BARRECORD> legB = Bars(n);
    for (BARRECORD& b : legB)
        b.nClose += 500;
    // D: one bar to every three of the pair, from the pair's third bar on
    std::vector<BARRECORD> legD;
    for (int i = 2; i < n; i += 3)
        legD.push_back({bars[static_cast<std::size_t>(i)].nTime, 0, 0, 0, 1000 * i, 0, 0});
    const BYTE keyB[7] = {0x30, 'B', 'B', '0', '0', '0', '1'}, keyE[7] = {0x30, 'E', 'E', '0', '0', '0', '1'};
    for (const auto& [name, source, kind] :
         {std::tuple{"CL", "CL:CLOSE;", 0},
          std::tuple{"PAIR", "SPR:A.CLOSE-B.CLOSE;\nDD:D.CLOSE;\nEE:E.CLOSE;\nRB:B.REAL_NEW;", 5}}) {
        FORMULAEDIT e;
        e.strName = name;
        e.strSource = source;
        e.byKind = static_cast<BYTE>(kind);
        InitFormulaHeader(e.header);
        ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0)
            << name << ::testing::PrintToString(log);
    }
    FormerSecurity pair = sec;
    pair.byChartKind = 6;
    auto make = [&](const char* name, BYTE selected) {
        FormerChoices().nLeg = selected;
        auto o = std::make_unique<CTechObjFormer>();
        EXPECT_TRUE(o->Init(store, store.FindFormulaByName(name), nullptr, false, pair));
        o->SetLeg(1, bars.data(), n, 1000, 1, nullptr);
        o->SetLeg(2, legB.data(), n, 100, 1, keyB);
        o->SetLeg(4, legD.data(), static_cast<int>(legD.size()), 1000, 1, nullptr);
        o->SetLeg(5, nullptr, 0, 1000, 1, keyE);
        o->SetBarCount(n);
        o->Calc(bars.data(), 0, n);
        return o;
    };
    // leg B chosen: "B.CL" over B's closes at B's divisor; a choice past C is leg A
    auto b = make("CL", 1);
    EXPECT_STREQ(b->m_szName, "B.CL");
    EXPECT_FLOAT_EQ(b->LineValue(0, 40), legB[40].nClose / 100.0f);
    EXPECT_STREQ(make("CL", 3)->m_szName, "A.CL");
    // bound again after the store changed, it stays on its leg whatever the chart chooses now
    FormerChoices().nLeg = 0;
    ASSERT_TRUE(b->ResolveFormula(store));
    EXPECT_STREQ(b->m_szName, "B.CL");
    EXPECT_FLOAT_EQ(b->LineValue(0, 41), legB[41].nClose / 100.0f);

    log.clear();
    auto p = make("PAIR", 1);
    EXPECT_STREQ(p->m_szName, "PAIR");
    for (int i : {2, 3, 4, 5, 100, n - 1}) {
        const std::size_t k = static_cast<std::size_t>(i);
        EXPECT_NEAR(p->LineValue(0, i), bars[k].nClose / 1000.0 - legB[k].nClose / 100.0, 1e-3) << i;
        EXPECT_FLOAT_EQ(p->LineValue(1, i), static_cast<float>(i - (i - 2) % 3)) << i;
        EXPECT_FLOAT_EQ(p->LineValue(2, i), 12.5f) << i;
        EXPECT_FLOAT_EQ(p->LineValue(3, i), 7.5f) << i;
    }
    // before D's first bar nothing of D is there: reported, no figure of its own
    EXPECT_EQ(p->LineValue(1, 0), 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "303"), log.end()) << ::testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "0套利分析中缺辅助合约数据,可能是您未安装加强包"), log.end());
    g_pfnFormerQuoteSource = nullptr;
    FormerChoices().nLeg = 0;
}

// Looking up the legs' live quotes costs on every new bar: done for a formula that reads them
// (REAL_..., FINANCE, WINNER's capital), skipped for one that reads bars only, whose lines are the same.
TEST_F(Former, LiveQuotesAreLookedUpOnlyForFormulasThatReadThem)
{
    static int lookups = 0;
    g_pfnFormerQuoteSource = [](const BYTE*, CFormulaLegData& leg) {
        ++lookups;
        leg.aQuote[QF_NEW] = 9.25;
        return true;
    };
    FormerSecurity own = sec;
    const BYTE key[7] = {0x30, 'S', 'H', '6', '0', '0', '1'};
    std::memcpy(own.abKey, key, sizeof key);
    for (const auto& [name, source, reads] :
         {std::tuple{"BARSONLY", "A:MA(CLOSE,5);\nB:CLOSE-REF(CLOSE,1);", false},
          std::tuple{"LIVENEW", "A:REAL_NEW;", true}, std::tuple{"LIVECAP", "A:FINANCE(7);", true},
          std::tuple{"LIVEWIN", "A:WINNER(CLOSE);", true}}) {
        FORMULAEDIT e;
        e.strName = name;
        e.strSource = source;
        InitFormulaHeader(e.header);
        ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0)
            << name << ::testing::PrintToString(log);
        CTechObjFormer o;
        ASSERT_TRUE(o.Init(store, store.FindFormulaByName(name), nullptr, false, own)) << name;
        o.SetBarCount(static_cast<int>(bars.size()));
        lookups = 0;
        o.Calc(bars.data(), 0, static_cast<int>(bars.size()));
        EXPECT_EQ(lookups > 0, reads) << name;
        if (std::string(name) == "LIVENEW") {
            EXPECT_FLOAT_EQ(o.LineValue(0, 10), 9.25f);
        }
    }
    g_pfnFormerQuoteSource = nullptr;
}

// A quote-table row's formula columns, each the formula's first statement over the live quotes of
// the row's contracts: what has no value without bars stays empty, the column's own parameters,
// the legs of the association, and another column of the row read by name.
TEST_F(Former, QuoteColumnsFollowTheRowsQuotesLegsParametersAndColumns)
{
    struct Case {
        const char* name;
        const char* source;
        BYTE kind;
        BYTE decimals;
        float param; // stored with the column over the default 2 (0: none stored)
        const char* text;
    };
    const Case cases[] = {
        {"ZF", "ZF:(HIGH-LOW)/CLOSE*100;", 0, 2, 0, "6.86"},
        // averages and references need bars: no value, not the quote's own figure
        {"MA1", "M:MA(CLOSE,5);", 0, 2, 0, " －"},
        {"REF1", "R:REF(CLOSE,1)+1;", 0, 2, 0, " －"},
        {"SUM1", "S:SUM(VOL,0);", 0, 2, 0, " －"},
        {"FNS", "F:MAX(CLOSE,OPEN)+POW(2,3)+SQRT(ABS(-16));", 0, 2, 0, "22.20"},
        {"RN", "X:REAL_NEW*2+REAL_AMOUNT/1000000;", 0, 2, 0, "25.40"},
        {"CAP", "CP:CAPITAL;", 0, 0, 0, "30000000"},
        {"PAR", "Q:CLOSE*N;", 0, 2, 3, "30.60"},
        {"PARD", "Q:CLOSE*N;", 0, 2, 0, "20.40"},
        // A is the row's own contract, B the association's next one; it has no D
        {"LEGS", "LG:B.CLOSE-A.CLOSE;", 7, 2, 0, "9.80"},
        {"LEGD", "LG:D.CLOSE;", 7, 2, 0, " －"},
        {"COMP", "K:COMPOSITE(\"ZF\")+1;", 0, 3, 0, "7.863"},
        {"TIME", "T:DATE;", 0, 2, 0, " －"},
        // the first statement as written, here a variable before the line
        {"VAR1", "W:=CLOSE*2;\nX:W+1;", 0, 2, 0, "20.40"},
        // a variable of the user's is a statement of its own, even one that only feeds an argument;
        // a compound argument's statement belongs to the line that calls
        {"ARGV", "A:=REAL_NEW*2;\nX:MAX(A,100);", 0, 2, 0, "20.40"},
        // a hair below zero is zero, not "-0.00"
        {"NEGZ", "Z:REAL_NEW-10.2001;", 0, 2, 0, "0.00"},
        {"ARGC", "X:MAX(REAL_NEW*2,100);\nY:=CLOSE;", 0, 2, 0, "100.00"},
    };
    FormerQuoteRow row;
    for (const Case& c : cases) {
        FORMULAEDIT e;
        e.strName = c.name;
        e.strSource = c.source;
        e.byKind = c.kind;
        InitFormulaHeader(e.header);
        std::strcpy(e.header.aParams[0].szName, "N");
        e.header.aParams[0].fMax = 100;
        e.header.aParams[0].fDefault = e.header.aParams[0].fCurrent = 2;
        ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0)
            << c.name << ::testing::PrintToString(log);
    }
    // the own quote: open 10, high 10.5, low 9.8, last 10.2, 5 million yuan, 3000 x 10000 shares
    CFormulaLegData own;
    own.aQuote[QF_OPEN] = 10, own.aQuote[QF_HIGH] = 10.5, own.aQuote[QF_LOW] = 9.8, own.aQuote[QF_NEW] = 10.2;
    own.aQuote[QF_VOL] = 1234, own.aQuote[QF_AMOUNT] = 5e6;
    own.aFinance[FF_CAPITAL] = 3000;
    row.aLegs[0] = row.aLegs[1] = own;
    row.aLegs[2].aQuote[QF_NEW] = 20;
    row.abLeg[0] = row.abLeg[1] = row.abLeg[2] = true;
    const std::size_t per = 5; // a row has five columns: the cases in rows of five, ZF first in each
    for (std::size_t first = 0; first < std::size(cases); first += per - 1) {
        row.nColumns = 0;
        std::vector<const Case*> shown{&cases[0]};
        for (std::size_t i = std::max<std::size_t>(first, 1); i < std::size(cases) && shown.size() < per; ++i)
            shown.push_back(&cases[i]);
        for (const Case* c : shown) {
            FormerColumn& col = row.aColumns[row.nColumns];
            std::memset(col.szFormula, 0, sizeof col.szFormula);
            std::strcpy(col.szFormula, c->name);
            col.nId = 100 + row.nColumns;
            col.byDecimals = c->decimals;
            col.nParams = c->param ? 1 : 0;
            col.afParams[0] = c->param;
            col.dValue = FLT_MAX;
            ++row.nColumns;
        }
        for (int i = 0; i < row.nColumns; ++i) {
            std::string text;
            ASSERT_TRUE(EvalForQuote(store, row, 100 + i, text));
            EXPECT_EQ(text, shown[static_cast<std::size_t>(i)]->text) << shown[static_cast<std::size_t>(i)]->name;
            EXPECT_EQ(row.aColumns[i].dValue < FLT_MAX, text != " －") << shown[static_cast<std::size_t>(i)]->name;
        }
    }
    // a time function has nothing to read in one quote: reported with its code
    EXPECT_NE(std::find(log.begin(), log.end(), "150"), log.end()) << ::testing::PrintToString(log);
    // no column of the id: nothing computed; a formula the store lacks shows the empty mark
    std::string text = "kept";
    EXPECT_FALSE(EvalForQuote(store, row, 999, text));
    EXPECT_EQ(text, "kept");
    std::strcpy(row.aColumns[0].szFormula, "NOSUCH");
    row.aColumns[0].dValue = 1;
    ASSERT_TRUE(EvalForQuote(store, row, 100, text));
    EXPECT_EQ(text, " －");
    EXPECT_EQ(row.aColumns[0].dValue, FLT_MAX);
}

} // namespace

namespace {

TEST_F(Former, AppendedBarContinuesTheLinesAsAFullCalculationWould)
{
    for (const char* name : {"MACD", "KDJ", "VOL", "RSI", "BOLL"}) {
        SCOPED_TRACE(name);
        const int n = static_cast<int>(bars.size());
        auto o = std::make_unique<CTechObjFormer>();
        ASSERT_TRUE(o->Init(store, store.FindFormulaByName(name), nullptr, false, sec));
        o->SetBarCount(n - 2);
        o->Calc(bars.data(), 0, n - 2);
        // the newest bar changes once, then a new bar arrives: only the last bars are computed
        o->SetBarCount(n - 1);
        o->Calc(bars.data(), n - 3, n - 1);
        o->SetBarCount(n);
        o->Calc(bars.data(), n - 2, n);
        for (int i = 0; i < o->m_nLineCount; ++i) {
            if (!o->IsValueLine(i))
                continue;
            const auto want = Reference(name, i);
            for (int b = n - 5; b < n; ++b)
                EXPECT_FLOAT_EQ(o->LineValue(i, b), want[static_cast<std::size_t>(b)]) << i << " " << b;
        }
    }
}

} // namespace

namespace {

// The multi-day trend's "FenShiTu" indicator: its price line and the day's volume-weighted average, or,
// with the program's average-line switch taken, the moving average of its first parameter's length.
TEST_F(Former, TrendAverageLineSwitch)
{
    ASSERT_TRUE(EnsureTrendFormula(store));
    ASSERT_TRUE(EnsureTrendFormula(store)); // once only
    EXPECT_EQ(store.GetCount(), 11);
    // minute records of two calendar days: the average starts again with the second
    std::vector<BARRECORD> mins;
    for (int i = 0; i < 40; ++i) {
        const int price = 10000 + static_cast<int>(300 * std::sin(i * 0.3)) + i * 7;
        mins.push_back({1600000000 + (i < 20 ? i * 60 : 86400 + i * 60), price, price + 20, price - 20, price,
                        i % 9 == 4 ? 0 : 100 + (i * 37) % 400, 0});
    }
    const int n = static_cast<int>(mins.size());
    auto make = [&] {
        auto o = std::make_unique<CTechObjFormer>();
        EXPECT_TRUE(o->Init(store, store.FindFormulaByName("FenShiTu"), nullptr, false, sec));
        o->SetBarCount(n);
        o->Calc(mins.data(), 0, n);
        return o;
    };
    auto line = [&](const CTechObjFormer& o, int l) {
        std::vector<float> v;
        for (int b = 0; b < n; ++b)
            v.push_back(o.LineValue(l, b));
        return v;
    };
    auto titles = [&](const CTechObjFormer& o) {
        std::vector<std::string> v;
        for (const TitleItem& t : o.TitleItems(n - 1, 1000, 2, 0, &Width))
            v.push_back(t.text);
        return v;
    };

    FormerChoices().nFenShiTuMa = 0;
    auto o = make();
    ASSERT_TRUE(o->HasAverageLineSwitch());
    EXPECT_FALSE(o->ShowsMovingAverage());
    const std::vector<float> price = line(*o, 0), dayAverage = line(*o, 1);
    {
        // the day's average: price times volume over volume since the day's first record
        double sv = 0, spv = 0;
        for (int b = 0; b < n; ++b) {
            const double p = mins[b].nClose / sec.dDivisor;
            if (b == 0 || b == 20) {
                sv = 0;
                spv = 0;
            }
            sv += mins[b].nVolume;
            spv += p * mins[b].nVolume;
            const double want = b == 0 || b == 20 || sv == 0 ? p : spv / sv;
            ASSERT_EQ(dayAverage[b], static_cast<float>(want)) << b;
            ASSERT_EQ(price[b], static_cast<float>(p)) << b;
        }
    }
    // the parameter is of no use for the day's average: the title leaves it out
    EXPECT_EQ(titles(*o)[0], "FenShiTu");

    // the switch is copied when the parameters are applied, not read while it changes
    FormerChoices().nFenShiTuMa = 1;
    o->Calc(mins.data(), 0, n);
    EXPECT_EQ(line(*o, 1), dayAverage);
    const float len[1] = {5};
    o->SetParamsAndRecalc(len, 1);
    ASSERT_TRUE(o->ShowsMovingAverage());
    const std::vector<float> ma = line(*o, 1);
    EXPECT_EQ(line(*o, 0), price);
    for (int b = 0; b < n; ++b) {
        if (b < 4) {
            EXPECT_EQ(ma[b], FLT_MAX) << b; // no value before a whole window
            continue;
        }
        double sum = 0;
        for (int k = b - 4; k <= b; ++k)
            sum += mins[k].nClose / sec.dDivisor;
        EXPECT_EQ(ma[b], static_cast<float>(sum / 5)) << b;
    }
    char p[32], m[32];
    std::snprintf(p, sizeof p, "Price:%.2f", static_cast<double>(price[n - 1]));
    std::snprintf(m, sizeof m, "MA5:%.2f", static_cast<double>(ma[n - 1]));
    EXPECT_EQ(titles(*o), (std::vector<std::string>{"FenShiTu(5)", p, m}));
    // a push's Calc of the newest record alone gives what the whole Calc gives
    mins[n - 1].nClose += 250;
    o->Calc(mins.data(), n - 1, n);
    const float pushed = o->LineValue(1, n - 1);
    EXPECT_NE(pushed, ma[n - 1]);
    o->Calc(mins.data(), 0, n);
    EXPECT_EQ(o->LineValue(1, n - 1), pushed);
    mins[n - 1].nClose -= 250;
    o->Calc(mins.data(), 0, n);
    EXPECT_TRUE(make()->ShowsMovingAverage()); // a new indicator takes the switch as it is set up

    // off again: the day's average bit for bit
    FormerChoices().nFenShiTuMa = 0;
    o->SetParamsAndRecalc(len, 1);
    EXPECT_FALSE(o->ShowsMovingAverage());
    EXPECT_EQ(std::memcmp(line(*o, 1).data(), dayAverage.data(), sizeof(float) * dayAverage.size()), 0);
}

} // namespace
