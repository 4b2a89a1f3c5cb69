// Indicator objects: ranges, bar counts, titles, parameters, and the volume, MIKE and tower calculations.
#include "formula/Indicator.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test gets a fresh temporary folder whose settings file the indicators read. TearDown points
// them back to the plain file name, so later tests see no temporary path.
class Indicators : public ::testing::Test {
protected:
    void SetUp() override { SetIndicatorSettingsFile(dir.file("duZezera.cfg")); }
    void TearDown() override { SetIndicatorSettingsFile("duZezera.cfg"); }
    bvtest::TempProgramDir dir;
};

// Deterministic bars in field order time, open, high, low, close, volume. For bar 1 the base is
// 1000 + 37 - 50 = 987, the high is 987 + 15 + 1 = 1003, the low is 987 - 12 - 1 = 974, the close
// is 987 and the volume is 113. Volumes stay within 100..156.
std::vector<BARRECORD> Bars(int n)
{
    std::vector<BARRECORD> v(n);
    for (int i = 0; i < n; ++i) {
        const int base = 1000 + (i * 37) % 101 - 50;
        v[i] = {i * 86400, base, base + 15 + i % 7, base - 12 - i % 5, base + (i % 3) * 4 - 4, 100 + (i * 13) % 57, 0};
    }
    return v;
}

// a plain indicator with two lines, to drive the base class
struct TwoLines : CTechAnalysisObj {
    // Three lines, of which only the first two get names in m_szLineNames; the title test relies
    // on this.
    TwoLines()
    {
        Init("T", 2, 3, 0);
        std::snprintf(m_szLineNames, sizeof m_szLineNames, "5PMA;10PMA");
    }
};

TEST_F(Indicators, RangeOfTheVisibleValues)
{
    // A flat line is widened downwards: 5 gives 2.5..5, 0 gives 0..1, and -4 gives -2 as the
    // minimum and -4 as the maximum. kNoValue entries are skipped, and an all-missing line leaves
    // the FLT_MAX, -FLT_MAX starting pair.
    const struct {
        std::vector<float> values;
        float min, max;
    } cases[] = {
        {{5, 5, 5}, 2.5F, 5},         {{0, 0, 0}, 0, 1},
        {{-4, -4, kNoValue}, -2, -4}, {{kNoValue, kNoValue, kNoValue}, FLT_MAX, -FLT_MAX},
        {{1, 7, -3}, -3, 7},
    };
    for (const auto& c : cases) {
        TwoLines t;
        t.SetBarCount(3);
        for (auto& l : t.m_aLines)
            l.assign(3, kNoValue);
        t.m_aLines[1] = c.values;
        t.CalcRange(nullptr, 0, 3, 1);
        float mn, mx;
        t.GetMinMax(&mn, &mx);
        EXPECT_EQ(mn, c.min);
        EXPECT_EQ(mx, c.max);
    }
    TwoLines t;
    t.CalcRange(nullptr, 0, 3, 1); // no bars: no range
    float mn, mx;
    t.GetMinMax(&mn, &mx);
    EXPECT_EQ(mx, -FLT_MAX);
}

TEST_F(Indicators, BarCountKeepsValuesAndReleasesLines)
{
    TwoLines t;
    t.SetBarCount(100);
    for (int b = 0; b < 100; ++b)
        t.m_aLines[0][b] = static_cast<float>(b);
    // Growing from 100 to 120 bars keeps the first 100 values and fills the new bars with
    // kNoValue.
    t.SetBarCount(120);
    EXPECT_EQ(t.Line(0, 99), 99.0F);
    EXPECT_EQ(t.Line(0, 110), kNoValue);
    t.m_aParams[0] = 7;
    // Zero bars empties the line vectors but leaves parameters, line count and names as they were,
    // so MaxParam still sees 7.
    t.SetBarCount(0);
    EXPECT_EQ(t.m_nBarCount, 0);
    EXPECT_TRUE(t.m_aLines[0].empty());
    EXPECT_EQ(t.m_aParams[0], 7);
    EXPECT_EQ(t.m_nLineCount, 3);
    EXPECT_EQ(std::string(t.m_szLineNames), "5PMA;10PMA");
    EXPECT_EQ(t.MaxParam(), 7);
}

TEST_F(Indicators, TitleNamesOnlyNamedLinesAndKeepsPlaceForMissingValues)
{
    TwoLines t;
    t.SetBarCount(4);
    t.m_aLines[0][2] = 1234.5F;
    t.m_aLines[1][2] = kNoValue;
    t.m_aLines[2][2] = 9.0F;
    auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 6; };
    // With the arguments 100 and 2, the value 1234.5 appears as 12.35. A named line with a missing
    // value keeps its name item but gets no value item.
    const auto items = t.TitleItems(2, 100, 2, 4, width);
    ASSERT_EQ(items.size(), 4u); // name, 5PMA, its value, 10PMA; no value; the third line has no name
    EXPECT_EQ(items[0].text, "T");
    EXPECT_EQ(items[1].text, "5PMA");
    EXPECT_EQ(items[2].text, "12.35");
    EXPECT_EQ(items[3].text, "10PMA");
    // Each item advances x by its width plus 10. After "T" at 4 comes 4 + 6 + 10 = 20, and the
    // value follows 5PMA at 20 + 24 + 10 = 54.
    EXPECT_EQ(items[1].x, 4 + 6 + 10);
    EXPECT_EQ(items[2].x, items[1].x + 4 * 6 + 10);
    EXPECT_TRUE(t.TitleItems(4, 100, 2, 0, width).empty());
    EXPECT_TRUE(t.TitleItems(-1, 100, 2, 0, width).empty());
}

TEST_F(Indicators, ParametersFromTheSettingsFile)
{
    TwoLines t;
    t.m_aParams = {3, 4};
    t.LoadParams("日线"); // missing entry: nothing changes
    EXPECT_EQ(t.m_aParams, (std::vector<int>{3, 4}));
    // Three values are written, but only the first two are taken, and the period key is
    // remembered.
    ASSERT_TRUE(WriteIndicatorParams("T", "5分钟", {8, 9, 10}));
    t.LoadParams("5分钟");
    EXPECT_EQ(t.m_aParams, (std::vector<int>{8, 9}));
    EXPECT_EQ(std::string(t.m_szPeriodKey), "5分钟");
    // A section named after the indicator that holds only one value replaces the first parameter
    // and leaves the second at 9.
    dir.write("duZezera.cfg", "[T]\n日线=6;\n");
    t.LoadParams("日线");
    EXPECT_EQ(t.m_aParams, (std::vector<int>{6, 9}));
}

TEST_F(Indicators, VolumeAveragesAndTheirCount)
{
    const auto bars = Bars(30);
    CTechAnalysisVolume v;
    v.Init(0, 0);
    EXPECT_EQ(std::string(v.m_szLineNames), "5PMA;10PMA");
    v.SetBarCount(30);
    v.Calc(bars.data(), 0, 30);
    // The 5-bar average has no value before bar 4, and the 10-bar one none before bar 9.
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(v.Line(0, b), kNoValue);
    for (int b = 0; b < 9; ++b)
        EXPECT_EQ(v.Line(1, b), kNoValue);
    // The 10-bar average at bar 20 covers bars 11..20: the bar itself and the nine before it.
    double sum = 0;
    for (int k = 11; k <= 20; ++k)
        sum += bars[k].nVolume;
    EXPECT_FLOAT_EQ(v.Line(1, 20), static_cast<float>(sum / 10));
    v.CalcRange(bars.data(), 0, 30, 1);
    float mn, mx;
    v.GetMinMax(&mn, &mx);
    EXPECT_EQ(mn, 0); // the volume range starts at 0
    int top = 0;
    for (const auto& b : bars)
        top = std::max(top, b.nVolume);
    EXPECT_EQ(mx, static_cast<float>(top));

    // Each list is a period setting. Reading stops at the first 0, so "7;0;9;" gives only 7PMA and
    // "0;5;" gives no line. Names loaded this way end with ';', unlike the default.
    const struct {
        const char* list;
        int lines;
        const char* names;
    } cases[] = {{"0;5;", 0, ""}, {"7;0;9;", 1, "7PMA;"}, {"3;6;12;", 3, "3PMA;6PMA;12PMA;"}, {"20;", 1, "20PMA;"}};
    for (const auto& c : cases) {
        CTechAnalysisVolume w;
        w.Init(0, 0);
        w.SetBarCount(30);
        dir.write("duZezera.cfg", std::string("[VOL]\n日线=") + c.list + "\n");
        w.LoadParams("日线");
        EXPECT_EQ(w.m_nLineCount, c.lines) << c.list;
        EXPECT_EQ(std::string(w.m_szLineNames), c.names) << c.list;
        w.Calc(bars.data(), 0, 30); // every line has room for the bars
        if (c.lines == 3) {
            EXPECT_NE(w.Line(2, 29), kNoValue);
        }
    }
    CTechAnalysisVolume tick;
    tick.Init(0, 1);
    EXPECT_EQ(std::string(tick.m_szName), "VOLTICK");
    EXPECT_EQ(tick.m_nLineCount, 0);
    CTechAnalysisVolume hidden;
    hidden.Init(0x04, 0);
    EXPECT_EQ(hidden.m_dwStyle, 65535u);
}

TEST_F(Indicators, MikeLevelsFromThePreviousBars)
{
    const auto bars = Bars(40);
    CTechAnalysisMIKE m;
    m.SetBarCount(40);
    m.Calc(bars.data(), 0, 40);
    // MIKE fills bars 0..24 of all seven lines with 0, not kNoValue.
    for (int b = 0; b < 25; ++b)
        for (int l = 0; l < 7; ++l)
            EXPECT_EQ(m.Line(l, b), 0.0F);
    const int i = 31, n = 25;
    int hh = INT32_MIN, ll = INT32_MAX;
    double s = 0;
    for (int k = i - n; k < i; ++k) {
        hh = std::max(hh, bars[k].nHigh);
        ll = std::min(ll, bars[k].nLow);
        s += (bars[k].nHigh + bars[k].nLow + bars[k].nClose) * static_cast<double>(0.33333334F);
    }
    EXPECT_NEAR(m.Line(0, i), (2 * s - n * ll) / n, 1e-3);
    EXPECT_NEAR(m.Line(1, i), ((hh - ll) * n + s) / n, 1e-3);
    EXPECT_EQ(m.Line(2, i), static_cast<float>(2 * hh - ll));
    EXPECT_NEAR(m.Line(3, i), (s - (n * hh - s)) / n, 1e-3);
    EXPECT_NEAR(m.Line(4, i), (s - (hh - ll) * n) / n, 1e-3);
    EXPECT_EQ(m.Line(5, i), static_cast<float>(2 * ll - hh));
    EXPECT_EQ(m.Line(6, i), static_cast<float>(bars[i].nClose));
}

TEST_F(Indicators, TowerBlocks)
{
    // opens and closes chosen to rise, extend, fall back inside, break down (a reversal) and break up
    std::vector<BARRECORD> bars = {
        {0, 10, 0, 0, 12, 0, 0}, {0, 0, 0, 0, 14, 0, 0}, {0, 0, 0, 0, 13, 0, 0},
        {0, 0, 0, 0, 9, 0, 0},   {0, 0, 0, 0, 16, 0, 0},
    };
    CTechAnalysisTow t;
    t.SetBarCount(5);
    t.Calc(bars.data(), 0, 5);
    EXPECT_TRUE(t.m_strError.empty());
    const auto& r = t.m_aTow;
    EXPECT_EQ(int(r[0].nBottom), 10);
    EXPECT_EQ(int(r[0].nTop), 12);
    EXPECT_EQ(r[0].byFlags, 3);
    // bar 1 breaks above the reference block 10..12: rising from the near end 12 to 14
    EXPECT_EQ(int(r[1].nTop), 14);
    EXPECT_EQ(int(r[1].nBottom), 12);
    EXPECT_EQ(r[1].byFlags, 3);
    EXPECT_EQ(int(r[1].nRef), 1);
    // bar 2 falls back inside the reference block 12..14: top 14 kept (the block has bit 1), bottom 13
    EXPECT_EQ(int(r[2].nTop), 14);
    EXPECT_EQ(int(r[2].nBottom), 13);
    // bar 3 breaks below the rising reference: a reversal block whose other end is 12
    EXPECT_EQ(int(r[3].nBottom), 9);
    EXPECT_EQ(r[3].byFlags & 0x80, 0x80);
    EXPECT_EQ(int(r[3].nRef), 12);
    // bar 4 breaks above the reversal's range 12..9 upwards
    EXPECT_EQ(int(r[4].nTop), 16);
    EXPECT_EQ(r[4].byFlags & 1, 1);
    // The range spans the block ends over all bars: the lowest, 9, comes from bar 3 and the
    // highest, 16, from bar 4.
    t.CalcRange(bars.data(), 0, 5, 1);
    float mn, mx;
    t.GetMinMax(&mn, &mx);
    EXPECT_EQ(mn, 9);
    EXPECT_EQ(mx, 16);

    CTechAnalysisTow falling;
    falling.SetBarCount(1);
    BARRECORD down{0, 12, 0, 0, 10, 0, 0};
    falling.Calc(&down, 0, 1);
    EXPECT_EQ(int(falling.m_aTow[0].nTop), 12);
    EXPECT_EQ(int(falling.m_aTow[0].nBottom), 10);
    EXPECT_EQ(falling.m_aTow[0].byFlags, 0);

    // a stored reference outside the bars stops the calculation with the message
    CTechAnalysisTow broken;
    broken.SetBarCount(3);
    // Computing bar 0 alone and then resuming from bar 1 makes the second run read the stored
    // block of bar 0, whose reference is set to 77 between the calls.
    broken.Calc(bars.data(), 0, 1);
    broken.m_aTow[0].nRef = 77;
    broken.Calc(bars.data(), 1, 3);
    EXPECT_EQ(broken.m_strError, "CTechAnalysisTow TOW_Rev Error!");
}

TEST_F(Indicators, CreatedByClassName)
{
    // Each class is found by name, created through its runtime class and owned by unique_ptr, and
    // must derive from CTechAnalysisObj.
    for (const char* name : {"CTechAnalysisVolume", "CTechAnalysisMIKE", "CTechAnalysisTow"}) {
        const CRuntimeClass* rc = CRuntimeClass::FromName(name);
        ASSERT_NE(rc, nullptr) << name;
        std::unique_ptr<CObject> o(rc->CreateObject());
        EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CTechAnalysisObj))) << name;
    }
}

} // namespace
