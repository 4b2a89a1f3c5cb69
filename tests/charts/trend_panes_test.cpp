// The intraday trend panes and what every trend composite shares: the minute axis of the panel base,
// each pane's scale rules (ranges that only widen, whole percents for an index, one price step a row for
// a stock), the minute series an answer gives, the gap a push leaves, the cursor keys and the time labels.
#include "charts/KLineChartObj.h"
#include "charts/TrendComposite.h"
#include "charts/TrendChartMini.h"
#include "charts/TrendChartStock.h"
#include "charts/TrendPanes.h"
#include "charts/core/TrendCore.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "tests/support/TestSupport.h"
#include "tests/support/market/InitPackets.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <vector>

namespace {

using Series = std::vector<std::int32_t>;

TrendSeriesArgs Args(int count, int first, int ref, int high, int low, const std::vector<const std::int32_t*>& s)
{
    TrendSeriesArgs a;
    a.nCount = count;
    a.nFirstChanged = first;
    a.nRef = ref;
    a.nHigh = high;
    a.nLow = low;
    a.nSeries = static_cast<int>(s.size());
    a.ppSeries = s.data();
    return a;
}

TEST(TrendMinuteAxis, MinutesGridAndRowsFollowThePlot)
{
    // 241 minutes over 482 pixels: two pixels a minute, the last one kept inside the plot
    CTrendVolumePane p(CRect(0, 0, 482, 100), CRect(0, 0, 0, 0));
    p.ServeFrom(bvtest::ProgramBundle());
    EXPECT_EQ(p.MinuteToX(0), 1);
    EXPECT_EQ(p.MinuteToX(1), 3);
    EXPECT_EQ(p.MinuteToX(240), 481);
    EXPECT_EQ(p.MinuteToX(241), -1);
    EXPECT_EQ(p.m_nGridCount, 8);
    EXPECT_EQ(p.GridToX(0), 0);
    EXPECT_EQ(p.GridToX(1), 61);
    EXPECT_EQ(p.GridToX(8), 482);
    EXPECT_EQ(p.GridToX(9), -1);
    EXPECT_EQ(p.m_nRows, 4); // 100 / 22
    // a click between two minutes finds the nearer column's minute; outside the plot none
    EXPECT_EQ(p.HitTestMinute(3, 50), 2);
    EXPECT_EQ(p.HitTestMinute(3, 150), 0);
    // the strip of minutes 10..12 that a change repaints
    const CRect strip = p.GetMinuteSpanRect(12, 10);
    EXPECT_EQ(strip.left, 20);
    EXPECT_EQ(strip.right, 26);
    struct Case {
        int minutes, grids;
    } cases[] = {{240, 8}, {29, 0}, {271, 9}};
    for (const Case& c : cases) {
        p.SetMinuteCount(c.minutes);
        EXPECT_EQ(p.m_nGridCount, c.grids) << c.minutes;
        EXPECT_EQ(p.GridToX(c.grids), c.grids ? 482 : 0) << c.minutes;
    }
    // price panes keep an even row count, so that the reference has its middle line
    CTrendStockPricePane price(CRect(0, 0, 482, 110), CRect(0, 0, 0, 0), true);
    price.ServeFrom(bvtest::ProgramBundle());
    EXPECT_EQ(price.m_nRows, 4); // 110 / 22 = 5, made even
    EXPECT_EQ(price.m_aRowY.front(), 110);
    EXPECT_EQ(price.m_aRowY.back(), 0);
}

TEST(TrendPanes, IndexHalfRangeIsAWholePercentOfTheReference)
{
    struct Case {
        int ref, high, half;
    } cases[] = {
        {10000, 10200, 200}, // exactly 2 % stays
        {10000, 10210, 300}, // 2.1 % becomes 3 %
        {10000, 9950, 100},  // half a percent below: 1 %
        {0, 50, 50},         // no reference: the deviation itself, no division by 0
    };
    for (const Case& c : cases) {
        CTrendPricePane p(CRect(0, 0, 300, 200), CRect(64, 20, 45, 10), true);
        p.ServeFrom(bvtest::ProgramBundle());
        Series price{c.ref, c.high, c.ref};
        p.SetData(Args(3, 0, c.ref, 0, 0, {price.data()}), nullptr);
        EXPECT_EQ(p.HalfRange(), c.half) << c.ref << " " << c.high;
    }
    // the range only grows: a smaller move later keeps it
    CTrendPricePane p(CRect(0, 0, 300, 200), CRect(64, 20, 45, 10), true);
    p.ServeFrom(bvtest::ProgramBundle());
    Series price{10000, 10250, 10010};
    p.SetData(Args(3, 0, 10000, 0, 0, {price.data()}), nullptr);
    price[2] = 10020;
    p.SetData(Args(3, 2, 10000, 0, 0, {price.data()}), nullptr);
    EXPECT_EQ(p.HalfRange(), 300);
    EXPECT_LT(p.m_rcLastInvalid.Width(), p.m_rcPos.Width()); // only the changed minutes repaint
}

TEST(TrendPanes, StockPriceShowsAtLeastOnePriceStepARowFromItsFirstTrade)
{
    CTrendStockPricePane p(CRect(0, 0, 400, 20 + 8 * 22 + 10), CRect(64, 20, 45, 10), true);
    p.ServeFrom(bvtest::ProgramBundle());
    p.m_nAxisDivisor = 1000;
    p.m_nAxisDecimals = 2; // one step is 10 units
    ASSERT_EQ(p.m_nRows, 8);
    Series price(5, 0), avg(5, 0);
    // before the first trade (high = low = 0) nothing is scaled, the whole pane repaints
    p.SetData(Args(5, 0, 5000, 0, 0, {price.data(), avg.data()}), nullptr);
    EXPECT_EQ(p.HalfRange(), 0);
    EXPECT_EQ(p.m_rcLastInvalid, p.m_rcPos);
    // a flat first trade: four rows each side, one step each
    price.assign(5, 5000);
    avg.assign(5, 5000);
    p.SetData(Args(5, 0, 5000, 5000, 5000, {price.data(), avg.data()}), nullptr);
    EXPECT_EQ(p.HalfRange(), 40);
    // the high moves it out
    price[4] = 5120;
    p.SetData(Args(5, 4, 5000, 5120, 5000, {price.data(), avg.data()}), nullptr);
    EXPECT_GE(p.HalfRange(), 120);
    EXPECT_LE(p.PriceToY(5120), p.m_rcInner.bottom);
    EXPECT_GE(p.PriceToY(5120), p.m_rcInner.top);
}

TEST(TrendPanes, SeriesRangesOnlyWidenUntilTheDayIsCleared)
{
    CTrendAdlPane adl(CRect(0, 0, 400, 120), CRect(64, 0, 45, 0));
    adl.ServeFrom(bvtest::ProgramBundle());
    EXPECT_EQ(adl.m_rcInner.top, 15); // its label line above the plot
    Series s{-50, 20, 80};
    adl.SetData(Args(3, 0, 0, 0, 0, {s.data()}), nullptr);
    EXPECT_FLOAT_EQ(adl.m_fMin, -50);
    EXPECT_GE(adl.m_fMax, 80);
    EXPECT_EQ(adl.CursorMinute(), 2);
    s[2] = 10; // a smaller value later: the range stays
    adl.SetData(Args(3, 2, 0, 0, 0, {s.data()}), nullptr);
    EXPECT_FLOAT_EQ(adl.m_fMin, -50);
    EXPECT_GE(adl.m_fMax, 80);
    // count 0: back to the start, no cursor
    adl.SetData(Args(0, 0, 0, 0, 0, {}), nullptr);
    EXPECT_EQ(adl.m_fMax, -FLT_MAX);
    EXPECT_EQ(adl.m_fMin, FLT_MAX);
    EXPECT_EQ(adl.CursorMinute(), -1);
    // -1 hides the ADL label; the volume ratio shows its last value instead
    adl.SetData(Args(3, 0, 0, 0, 0, {s.data()}), nullptr);
    adl.SetCursor(-1, nullptr, nullptr);
    EXPECT_EQ(adl.CursorMinute(), -1);
    CTrendVolRatioPane ratio(CRect(0, 0, 400, 120), CRect(64, 0, 45, 0));
    ratio.ServeFrom(bvtest::ProgramBundle());
    ratio.SetData(Args(3, 0, 0, 0, 0, {s.data()}), nullptr);
    ratio.SetCursor(-1, nullptr, nullptr);
    EXPECT_EQ(ratio.CursorMinute(), 2);
    EXPECT_EQ(ratio.m_rcInner.top, 17);
}

class TrendPaneLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.copyResource("InitColor.cfg");
        dir.copyResource("default.clr");
        SysControl().Load(bvtest::ProgramBundle());
        LoadColorScheme("default.clr", bvtest::ProgramBundle());
    }
    void TearDown() override { SysControl().RemoveAll(); }
    // how many pixels of a colour the pane leaves in its plot
    static int Count(const QImage& img, const CRect& r, COLORREF c)
    {
        const QRgb want = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += img.pixel(x, y) == want;
        return n;
    }
    QImage Render(CTrendPane& p)
    {
        QImage img(p.m_rcPos.right, p.m_rcPos.bottom, QImage::Format_RGB32);
        img.fill(Qt::black);
        CDC dc;
        EXPECT_TRUE(dc.AttachImage(&img));
        p.Draw(&dc, p.m_rcPos);
        dc.ReleaseDevice();
        return img;
    }
    bvtest::TempProgramDir dir;
};

TEST_F(TrendPaneLook, FlatSeriesDrawNeitherLinesNorBars)
{
    const CRect pos(0, 0, 400, 140);
    // buy equal to sell at every minute: frame, axis and label, no lines
    CTrendBuySellPane bs(pos, CRect(64, 0, 45, 0));
    bs.ServeFrom(bvtest::ProgramBundle());
    Series buy{100, 200, 300, 300}, sell = buy;
    bs.SetData(Args(4, 0, 0, 0, 0, {buy.data(), sell.data()}), nullptr);
    QImage img = Render(bs);
    CRect plot = bs.m_rcInner;
    plot.DeflateRect(2, 2);
    plot.top = bs.LabelRect().bottom + 1;
    EXPECT_EQ(Count(img, plot, SysCtrlGetColor(49)), 0);
    EXPECT_EQ(Count(img, plot, SysCtrlGetColor(50)), 0);
    sell = {50, 250, 100, 300};
    bs.SetData(Args(4, 0, 0, 0, 0, {buy.data(), sell.data()}), nullptr);
    img = Render(bs);
    EXPECT_GT(Count(img, plot, SysCtrlGetColor(49)), 0);
    // a flat long/short series: no zero line, no series
    CTrendLongShortPane ls(pos, CRect(64, 0, 45, 0));
    ls.ServeFrom(bvtest::ProgramBundle());
    Series flat{7, 7, 7};
    ls.SetData(Args(3, 0, 0, 0, 0, {flat.data()}), nullptr);
    img = Render(ls);
    EXPECT_EQ(Count(img, plot, SysCtrlGetColor(65)), 0);
    EXPECT_EQ(Count(img, plot, SysCtrlGetColor(51)), 0);
}

// Minute answers of a share whose figures pass what the series hold: a price near the top of the range,
// a cumulative volume that falls (the amount over the volume passes every i32), prices far below zero,
// a volume at the top of the range and buy and sell volumes at both ends. The averages stay near the
// range's end rather than becoming the placeholder of a minute without a value, and both trends draw
// inside their panes.
TEST_F(TrendPaneLook, MinuteAnswersOfExtremeFiguresKeepDefinedAveragesAndDraw)
{
    bvtest::InstallStockPacket(bvtest::StockInitPacket({{0x11, "600000", "浦发银行", 1, 1000}}, 20, 10));
    const BYTE key[7] = {0x11, '6', '0', '0', '0', '0', '0'};
    // price, cumulative volume, and for the share's buy/sell pane the buy and sell volumes
    const std::int32_t minutes[][4] = {{2000000000, 1000, 2000000000, -2000000000},
                                       {1, 500, -2000000000, 2000000000},
                                       {-2000000000, 600, 5, 5},
                                       {2000000000, 2147483647, 2147483647, -2147483647}};
    const int n = 4;
    // 0x0403: head, count at 10, the ticks, then the 16-byte minutes
    std::string stockAnswer(12 + kAnswerTicks * sizeof(TICKRECORD), '\0');
    stockAnswer[0] = 0x03;
    stockAnswer[1] = 0x04;
    stockAnswer[10] = static_cast<char>(n);
    for (const auto& m : minutes)
        stockAnswer.append(reinterpret_cast<const char*>(m), 16);
    // the small trend's K-line answer: no bars, the minute count at bar end + 8, the minutes from + 208
    std::string klineAnswer(12 + 208, '\0');
    klineAnswer[0] = 0x13;
    klineAnswer[1] = 0x09;
    klineAnswer[12 + 8] = static_cast<char>(n);
    for (const auto& m : minutes)
        klineAnswer.append(reinterpret_cast<const char*>(m), 8);

    CTrendChartStock stock(CRect(0, 0, 480, 360), bvtest::ProgramBundle(), nullptr, key);
    stock.SetLayout('1', -1, -1); // the buy/sell pane below the volume
    ASSERT_TRUE(stock.OnAnswer(reinterpret_cast<const BYTE*>(stockAnswer.data()), stockAnswer.size(), nullptr));
    CTrendChartMini mini(CRect(0, 0, 240, 200), bvtest::ProgramBundle(), key);
    ASSERT_TRUE(mini.OnAnswer(klineAnswer));
    for (const std::vector<std::int32_t>* avg : {&stock.Averages(), &mini.Averages()}) {
        ASSERT_GE(avg->size(), 3u);
        EXPECT_EQ((*avg)[1], 2000000000); // 2e12 over 500
        EXPECT_EQ((*avg)[2], 2000000000); // 1.8e12 over 600
    }
    for (CTrendComposite* c : {static_cast<CTrendComposite*>(&stock), static_cast<CTrendComposite*>(&mini)}) {
        QImage img(c->m_position.right, c->m_position.bottom, QImage::Format_RGB32);
        img.fill(Qt::black);
        CDC dc;
        ASSERT_TRUE(dc.AttachImage(&img));
        c->Draw(&dc, c->m_position);
        dc.ReleaseDevice();
        // the price line is there, inside the composite
        EXPECT_GT(Count(img, c->m_position, SysCtrlGetColor(49)), 0);
    }
}

// A series spanning more than an i32 between its lowest and highest value still draws inside its pane.
TEST_F(TrendPaneLook, ASeriesWiderThanTheRangeDrawsInsideItsPane)
{
    const CRect pos(0, 0, 400, 140);
    CTrendLongShortPane ls(pos, CRect(64, 0, 45, 0));
    ls.ServeFrom(bvtest::ProgramBundle());
    Series wide{1500000000, -1900000000, 0, 1200000000};
    ls.SetData(Args(4, 0, 0, 0, 0, {wide.data()}), nullptr);
    const QImage img = Render(ls);
    EXPECT_GT(Count(img, ls.m_rcInner, SysCtrlGetColor(51)), 0);
}

TEST(TrendMinutes, AnswerRecordsBecomePricesAndVolumes)
{
    // cumulative 0 leaves the running volume; price 0 without volume repeats the minute before (the
    // reference at minute 0); records past the day are not taken
    const Series price{0, 1010, 0, 1020, 1030};
    const Series cum{0, 300, 0, 700, 700};
    Series outP(4), outV(4);
    std::int32_t running = 0;
    EXPECT_EQ(FillMinuteSeries(price.data(), cum.data(), 5, 1000, outP.data(), outV.data(), 4, running), 4);
    EXPECT_EQ(outP, (Series{1000, 1010, 1010, 1020}));
    EXPECT_EQ(outV, (Series{0, 300, 0, 400}));
    EXPECT_EQ(running, 700);
}

TEST(TrendMinutes, SessionsTimesAndTheirLabels)
{
    // a stock day: 09:30-11:30 and 13:00-15:00, 241 minutes, the first 121 in the morning
    const TrendSessions s = MakeTrendSessions(570, 690, 780, 240, 20261211);
    EXPECT_EQ(s.nMinutes, 241);
    EXPECT_EQ(s.nFirstMinutes, 121);
    struct Case {
        int minute;
        int hhmm;
    } cases[] = {{0, 930}, {1, 931}, {120, 1130}, {121, 1301}, {240, 1500}};
    for (const Case& c : cases) {
        std::tm tm{};
        const time_t t = TrendMinuteTime(s, c.minute);
        localtime_r(&t, &tm);
        EXPECT_EQ(tm.tm_hour * 100 + tm.tm_min, c.hhmm) << c.minute;
        EXPECT_EQ(TrendMinuteOfTime(s, t), c.minute);
    }
    EXPECT_EQ(TrendMinuteOfTime(s, TrendMinuteTime(s, 0) - 60), -1);
    EXPECT_EQ(TrendMinuteOfTime(s, TrendMinuteTime(s, 240) + 60), -2);
    // futures labels move to the half or quarter hour near them
    struct Label {
        int t, stock, futures;
    } labels[] = {{0, 0, 0}, {29, 0, 30}, {33, 30, 30}, {44, 30, 45}, {52, 30, 52}};
    for (const Label& l : labels) {
        EXPECT_EQ(TrendLabelMinute(l.t, false), l.stock) << l.t;
        EXPECT_EQ(TrendLabelMinute(l.t, true), l.futures) << l.t;
    }
}

TEST(TrendMinutes, AContractsSpansRunFromTheNightBeforeThroughTheDaysBreaks)
{
    // a metal's trading day of Monday 2026-12-14: the night session from 21:00 on Friday for 330
    // minutes, then 09:00-10:15, 10:30-11:30 and 13:30-15:00
    const std::vector<std::pair<int, int>> breaks = {{690, 120}, {615, 15}, {0, 0}};
    const TrendSessions s = MakeSpanSessions(1260, 330, 540, 225, breaks, 20261214);
    ASSERT_EQ(s.aSpans.size(), 4u);
    EXPECT_EQ(s.nMinutes, 330 + 225 + 1);
    struct Case {
        int minute;
        int mday, hhmm;
    } cases[] = {{0, 11, 2100},   {179, 11, 2359}, {180, 12, 0},    {329, 12, 229},  {330, 14, 900},
                 {404, 14, 1014}, {405, 14, 1030}, {465, 14, 1330}, {554, 14, 1459}, {555, 14, 1500}};
    for (const Case& c : cases) {
        std::tm tm{};
        const time_t t = TrendMinuteTime(s, c.minute);
        localtime_r(&t, &tm);
        EXPECT_EQ(tm.tm_mday * 10000 + tm.tm_hour * 100 + tm.tm_min, c.mday * 10000 + c.hhmm) << c.minute;
        EXPECT_EQ(TrendMinuteOfTime(s, t), c.minute) << c.minute;
    }
    // before the night, in a break, after the close
    EXPECT_EQ(TrendMinuteOfTime(s, TrendMinuteTime(s, 0) - 1), -1);
    EXPECT_EQ(TrendMinuteOfTime(s, TrendMinuteTime(s, 404) + 5 * 60), 404) << "10:19 in the break";
    EXPECT_EQ(TrendMinuteOfTime(s, TrendMinuteTime(s, 329) + 3 * 3600), 329) << "the night's close";
    EXPECT_EQ(TrendMinuteOfTime(s, TrendMinuteTime(s, 555) + 60), -2);
    // a Tuesday's night is Monday evening's; a day without a night starts at its open
    EXPECT_EQ(MakeSpanSessions(1260, 120, 540, 225, breaks, 20261215).tStart1, TrendMinuteTime(s, 555) + 6 * 3600);
    const TrendSessions day = MakeSpanSessions(0, 0, 540, 225, breaks, 20261214);
    EXPECT_EQ(day.nMinutes, 226);
    EXPECT_EQ(day.tStart1, TrendMinuteTime(s, 330));
}

// the composite rules on a bare composite of a price and a volume pane
class BareTrend : public CTrendComposite {
public:
    BareTrend() : CTrendComposite(CRect(0, 0, 600, 400))
    {
        ServeFrom(bvtest::ProgramBundle());
        AddPane(std::make_unique<CTrendStockPricePane>(CRect(), CRect(64, 20, 45, 10), true));
        AddPane(std::make_unique<CTrendVolumePane>(CRect(), CRect(64, 0, 45, 0)));
        ApplySessions(MakeTrendSessions(570, 690, 780, 240, 20261211));
        LayoutPanes();
        m_nRef = 1000;
    }
    void LayoutPanes() override
    {
        const CRect& r = m_position;
        m_apPanes[1]->MoveTo(CRect(r.left, r.bottom - 20 - 120, r.right, r.bottom - 20));
        m_apPanes[0]->MoveTo(CRect(r.left, r.top, r.right, r.bottom - 20 - 120 + 10));
    }
    void Load(const Series& price, const Series& cum)
    {
        FillFromRecords(price.data(), cum.data(), static_cast<int>(price.size()));
    }
    int Gap(int m) { return FillGapTo(m); }
};

TEST(TrendComposite, KeysMoveTheCursorWithinTheFilledMinutes)
{
    BareTrend t;
    t.Load({1000, 1001, 1002, 1003, 1004}, {100, 200, 300, 400, 500});
    struct Step {
        UINT key;
        int cursor;
        bool mode;
    } steps[] = {
        {VK_LEFT, 4, true}, // outside cursor mode Left enters at the last filled minute
        {VK_LEFT, 3, true},  {VK_HOME, 0, true},  {VK_LEFT, 0, true}, // stays at minute 0
        {VK_END, 4, true},   {VK_RIGHT, 4, true}, {VK_ESCAPE, -1, false},
        {VK_RIGHT, 0, true}, // outside cursor mode Right enters at minute 0
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(t.OnKeyDown(s.key, 1, 0, nullptr)) << s.key;
        EXPECT_EQ(t.CursorMinute(), s.cursor) << s.key;
        EXPECT_EQ(t.InCursorMode(), s.mode) << s.key;
    }
    // outside cursor mode Home and End are the page's
    t.SetCursor(-1, nullptr);
    EXPECT_FALSE(t.OnKeyDown(VK_HOME, 1, 0, nullptr));
    // a click on a minute's column puts the cursor there; a click left of the plot leaves cursor mode
    const CTrendPane& price = *t.Panes()[0];
    t.HitTest(price.MinuteToX(2), price.m_rcInner.CenterPoint().y, nullptr, HIT_DOWN);
    EXPECT_EQ(t.CursorMinute(), 2);
    EXPECT_EQ(t.MinuteStamp(2), 12110932);
    t.HitTest(price.m_rcInner.left - 10, price.m_rcInner.CenterPoint().y, nullptr, HIT_DOWN);
    EXPECT_FALSE(t.InCursorMode());
    // a click past the filled minutes does not move it
    t.HitTest(price.MinuteToX(100), price.m_rcInner.CenterPoint().y, nullptr, HIT_DOWN);
    EXPECT_FALSE(t.InCursorMode());
}

TEST(TrendComposite, AGapRepeatsTheLastPriceWithNoVolume)
{
    BareTrend t;
    t.Load({1000, 1010, 1020}, {100, 200, 300});
    EXPECT_EQ(t.Gap(5), 3);
    ASSERT_EQ(t.Filled(), 5);
    EXPECT_EQ(t.Prices()[3], 1020);
    EXPECT_EQ(t.Prices()[4], 1020);
    EXPECT_EQ(t.Volumes()[3], 0);
    EXPECT_EQ(t.Volumes()[4], 0);
    // the time labels under the chart: every hour from the open, the morning's end, the close
    EXPECT_EQ(t.TimeLabels(), (std::vector<std::string>{"09:30", "10:30", "11:30", "14:00", "15:00"}));
}

} // namespace
