// The K-line page as a user drives it in the running frame against the simulated station: bursts of
// period and security switches, the bars the indicators need before the first column, the axis
// labels of large values, the time axis of a one-day chart and the tower line of the chart menu.
#include "app/App.h"
#include "app/MainFrame.h"
#include "charts/TechAnalisysPageView.h"
#include "formula/TechObjFormer.h"
#include "market/StockTables.h"
#include "pages/SysControl.h"
#include "platform/core/Resource.h"
#include "platform/ui/Menu.h"
#include "sim/station/Station.h"
#include "support/ChartFrame.h"
#include "support/KLineAnswer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using bvtest::WaitFor;

class KLineView : public ChartFrame {
protected:
    CTechAnalisysPageView* Page() { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()); }
    // the station's bars of the stock for the chart's period, newest last
    std::vector<sim::SimBar> StationBars(int si, const CTechAnalisysPageView& v)
    {
        WORD plain = 0, first = 0, follow = 0;
        MakeAskTypes(0x0900, v.m_nPeriod, plain, first, follow);
        const int code = plain & 0xF0;
        return station->KLineSeries(false, si, code, (code == 0x30 || code == 0x90) ? v.m_nCustomN : 0);
    }
    // the chart ends on the newest closes of the station for its period
    bool ShowsNewest(int si, const CTechAnalisysPageView& v)
    {
        return ChartFrame::ShowsNewest(*v.m_pChart, StationBars(si, v));
    }
    // a daily chart with more bars than it shows, each region holding the bars its indicator needs
    // before the first one shown; null when it never got there
    CTechAnalisysPageView* OpenWarmDailyChart()
    {
        CTechAnalisysPageView* v = OpenDailyChart();
        if (!v)
            return nullptr;
        const CKLineChartObj& c = *v->m_pChart;
        if (!WaitFor([&] { return v->m_nReqState == REQ_RUNNING && c.BarCount() > c.m_aPanels[0]->m_nVisible; }))
            return nullptr;
        WaitFor([&] { return WarmedUp(c); });
        return v;
    }
    // every region holds the bars its indicator needs before the first one shown
    static bool WarmedUp(const CKLineChartObj& c)
    {
        for (const auto& p : c.m_aPanels)
            if (p->m_nFirst < p->GetMaxCurveWidth() - 1)
                return false;
        return c.BarCount() > 0;
    }
    // the chart holds the newest bars of the station for its period
    void ExpectNewest(int si, const CTechAnalisysPageView& v, const char* what)
    {
        const CKLineChartObj& c = *v.m_pChart;
        const auto want = StationBars(si, v);
        ASSERT_GT(c.BarCount(), 0) << what;
        ASSERT_LE(static_cast<std::size_t>(c.BarCount()), want.size()) << what;
        const std::size_t off = want.size() - static_cast<std::size_t>(c.BarCount());
        EXPECT_EQ(off + static_cast<std::size_t>(c.BarCount()), want.size()) << what;
        for (int i = 0; i < c.BarCount(); ++i)
            ASSERT_EQ(c.Bars()[i].nClose, want[off + static_cast<std::size_t>(i)].nClose) << what << " bar " << i;
    }
};

} // namespace

TEST_F(KLineView, BurstsOfPeriodAndSecuritySwitchesEndOnTheNewestBars)
{
    ASSERT_NE(Start(), nullptr);
    const int si = PlainStock();
    const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(si)].abRec;
    ASSERT_TRUE(frame->OpenTechPage(key, 12));
    CTechAnalisysPageView* v = Page();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(WaitFor([&] { return v->m_pChart->BarCount() > 0; }));
    // two rounds of F8 through every period, the keys faster than the answers
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 10; ++i)
            v->SendMessage(WM_KEYDOWN, 119, 0);
        for (int p = 0; p < 10; ++p) {
            v->SendMessage(WM_KEYDOWN, 119, 0);
            ASSERT_TRUE(WaitFor([&] { return v->m_pChart->BarCount() > 0 && v->m_nReqState != REQ_FIRST; }))
                << "period " << int(v->m_nPeriod);
            WaitFor([&] { return ShowsNewest(si, *v); });
            ExpectNewest(si, *v, ("period " + std::to_string(v->m_nPeriod)).c_str());
        }
    }

    // securities switched faster than the answers come, back and forth: the chart ends on the last
    // one's newest bars, and an answer to a request of a security switched away from is dropped
    ASSERT_TRUE(frame->OpenTechPage(key, 12));
    ASSERT_TRUE(WaitFor([&] { return v->m_pChart->BarCount() > 0; }));
    const WORD oldSerial = v->m_wReqSeq;
    const int others[] = {si + 1, si + 2, si, si + 1, si + 2};
    for (int o : others)
        ASSERT_TRUE(frame->OpenTechPage(station->Market().Stocks()[static_cast<std::size_t>(o)].abRec, 12));
    std::vector<sim::SimBar> junk(3, sim::SimBar{20240101, 1, 99999999, 1, 5, 7, 7});
    // sent before the station has read the requests: it comes ahead of their answers
    station->SendPacket(KLinePacket(0x0993, oldSerial, v->m_hWnd, junk));
    WaitFor([&] { return ShowsNewest(si + 2, *v); });
    ExpectNewest(si + 2, *v, "last security");
    for (int i = 0; i < v->m_pChart->BarCount(); ++i)
        ASSERT_NE(v->m_pChart->Bars()[i].nHigh, 99999999);
    Render(v, "kline_after_switches.png");
}

TEST_F(KLineView, IndicatorsAreDrawnFromTheFirstVisibleColumn)
{
    CTechAnalisysPageView* v = OpenWarmDailyChart();
    ASSERT_NE(v, nullptr);
    const CKLineChartObj& c = *v->m_pChart;
    // MA60 needs 59 bars before its first value, MACD's signal line 33: the chart asked for them
    const CDrawChart& main = *c.m_aPanels[0];
    EXPECT_GE(main.GetMaxCurveWidth(), 60);
    EXPECT_GE(c.m_aPanels[2]->GetMaxCurveWidth(), 34);
    EXPECT_GE(c.BarCount(), main.m_nVisible + 60);
    const int first = main.m_nFirst;
    EXPECT_EQ(first + main.m_nVisible, c.BarCount());
    for (const auto& p : c.m_aPanels) {
        const auto* f = dynamic_cast<const CTechObjFormer*>(p->CurrentIndicator());
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(p->m_nFirst, first);
        for (int l = 0; l < f->m_nLineCount; ++l) {
            if (f->Eval().Line(l).byKind == 0) {
                EXPECT_NE(f->LineValue(l, first), kNoValue) << f->m_szName << " line " << l;
            }
        }
    }
    Render(v, "kline_warmup.png");
}

TEST_F(KLineView, AxisLabelsOfManyDigitsKeepTheirDigits)
{
    ASSERT_NE(Start(), nullptr);
    const int si = PlainStock();
    const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(si)].abRec;
    // the station holds back its answer; the day bars of a heavily traded stock come instead
    station->SetStall(true);
    ASSERT_TRUE(frame->OpenTechPage(key, 12));
    CTechAnalisysPageView* v = Page();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->m_wReqSeq, 0);
    std::vector<sim::SimBar> bars;
    for (int i = 0; i < 150; ++i) {
        const std::int32_t day = 20240102 + (i / 20) * 100 + i % 20;
        const std::int32_t c = 1000 + (i * 37) % 200;
        bars.push_back({day, c, c + 20, c - 20, c + 5, 700'000'000 + (i * 7919) % 50'000'000, 123456789});
    }
    station->SendPacket(KLinePacket(0x0995, v->m_wReqSeq, v->m_hWnd, bars));
    ASSERT_TRUE(WaitFor([&] { return v->m_pChart->BarCount() == 150; }));
    Render(v, "kline_axis_large_volume.png");
    const CKLineChartObj& c = *v->m_pChart;
    const QFontMetrics& fm = SysCtrlGetFont(20)->GetMetrics();
    const CDrawChart& vol = *c.m_aPanels[1];
    const auto labels = vol.AxisLabels();
    ASSERT_FALSE(labels.empty());
    bool nineDigits = false;
    for (const auto& p : c.m_aPanels) {
        // every region keeps the same plot: the columns stay aligned, the values left of them
        EXPECT_EQ(p->m_rcInner.left, vol.m_rcInner.left);
        EXPECT_EQ(p->m_rcInner.right, vol.m_rcInner.right);
        EXPECT_EQ(p->m_rcPos.right - p->m_rcInner.right, kRightEdge);
        for (const auto& l : p->AxisLabels()) {
            const std::string t = CDrawChart::ShortestAxisText(l.text);
            nineDigits = nineDigits || t.size() >= 9;
            EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(t)), p->m_rcInner.left - 2 - (p->m_rcPos.left + 1))
                << t;
        }
    }
    EXPECT_TRUE(nineDigits);
    const int wide = vol.m_rcInner.left - vol.m_rcPos.left;
    // a chart of small values keeps a strip no wider
    station->SetStall(false);
    ASSERT_TRUE(frame->OpenTechPage(station->Market().Stocks()[static_cast<std::size_t>(si + 1)].abRec, 12));
    ASSERT_TRUE(WaitFor([&] { return c.BarCount() > 0 && c.Bars()[0].nVolume < 1'000'000; }));
    Render(v, "kline_axis_small_volume.png");
    EXPECT_LE(vol.m_rcInner.left - vol.m_rcPos.left, wide);
    EXPECT_GE(vol.m_rcInner.left - vol.m_rcPos.left, kAxisStrip);
}

TEST_F(KLineView, AOneDayMinuteChartLabelsItsTimeAxis)
{
    ASSERT_NE(Start(), nullptr);
    const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(PlainStock())].abRec;
    // one morning of one-minute bars, the first of them at the plot's left edge
    station->SetStall(true);
    ASSERT_TRUE(frame->OpenTechPage(key, 5));
    CTechAnalisysPageView* v = Page();
    ASSERT_NE(v, nullptr);
    std::vector<sim::SimBar> bars;
    for (int m = 0; m < 60; ++m) {
        const std::int32_t hhmm = 931 + m % 29 + (m / 29) * 100;
        bars.push_back({12100000 + hhmm, 1000 + m, 1010 + m, 990 + m, 1005 + m, 500 + m, 50000});
    }
    station->SendPacket(KLinePacket(0x0915, v->m_wReqSeq, v->m_hWnd, bars));
    const CKLineChartObj& c = *v->m_pChart;
    ASSERT_TRUE(WaitFor([&] { return c.BarCount() == 60; }));
    ASSERT_EQ(c.m_aPanels[0]->m_nFirst, 0);
    Render(v, "kline_one_day_minutes.png");
    // text in the time axis band: the day's full date at the first bar
    QImage img(bvtest::screenFile("kline_one_day_minutes"));
    ASSERT_FALSE(img.isNull());
    const COLORREF tc = SysCtrlGetColor(80);
    const QRgb text = qRgb(GetRValue(tc), GetGValue(tc), GetBValue(tc));
    const CRect band(c.m_rcPos.left, c.m_aPanels.back()->m_rcPos.bottom + 3, c.m_rcPos.left + 120, c.m_rcPos.bottom);
    int pixels = 0;
    for (int y = band.top; y < band.bottom; ++y)
        for (int x = band.left; x < band.right; ++x)
            pixels += (img.pixel(x, y) | 0xFF000000) == text;
    EXPECT_GT(pixels, 20);
}

TEST_F(KLineView, TheTowerLineKeepsThePriceScale)
{
    CTechAnalisysPageView* v = OpenWarmDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const CDrawChart& main = *c.m_aPanels[0];
    // the visible bars' prices span the plot before and after
    auto visibleRange = [&](float& hi, float& lo) {
        hi = -1e30f;
        lo = 1e30f;
        for (int i = main.m_nFirst; i < main.m_nFirst + main.VisibleSpan(); ++i) {
            hi = std::max(hi, static_cast<float>(c.Bars()[i].nHigh));
            lo = std::min(lo, static_cast<float>(c.Bars()[i].nLow));
        }
    };
    float hi, lo;
    visibleRange(hi, lo);
    const float maxBefore = main.m_fMax, minBefore = main.m_fMin;
    ASSERT_GE(maxBefore, hi);
    ASSERT_LE(minBefore, lo);
    Click(v, 0);
    v->SendMessage(WM_COMMAND, ID_TOWER_LINE, 0);
    ASSERT_NE(main.CurrentIndicator(), nullptr);
    EXPECT_EQ(main.CurrentIndicator()->m_nId, 5000);
    Render(v, "kline_tower.png");
    EXPECT_GE(main.m_fMax, hi);
    EXPECT_LE(main.m_fMin, lo);
    // no wider than the bars and the tower need, with the region's margin
    EXPECT_LT(main.m_fMax - main.m_fMin, (hi - lo) * 2);
    // the tower's blocks are drawn over the plot: the region shows the rise and fall colours
    QImage img(bvtest::screenFile("kline_tower"));
    ASSERT_FALSE(img.isNull());
    const COLORREF rise = SysCtrlGetColor(55), fall = SysCtrlGetColor(56);
    int risePx = 0, fallPx = 0;
    for (int y = main.m_rcInner.top + 1; y < main.m_rcInner.bottom; ++y)
        for (int x = main.m_rcInner.left + 1; x < main.m_rcInner.right; ++x) {
            const QRgb px = img.pixel(x, y) | 0xFF000000;
            risePx += px == qRgb(GetRValue(rise), GetGValue(rise), GetBValue(rise));
            fallPx += px == qRgb(GetRValue(fall), GetGValue(fall), GetBValue(fall));
        }
    EXPECT_GT(risePx, 200);
    EXPECT_GT(fallPx, 200);
    // in place of the candlesticks: no wick stands out above a bar's tower block
    const auto* tow = dynamic_cast<const CTechAnalysisTow*>(main.CurrentIndicator());
    ASSERT_NE(tow, nullptr);
    int wicks = 0;
    for (int i = main.m_nFirst; i < main.m_nFirst + main.VisibleSpan(); ++i) {
        const int yHigh = main.ValueToYClamped(static_cast<float>(c.Bars()[i].nHigh));
        const int yTop = main.ValueToYClamped(static_cast<float>(tow->m_aTow[static_cast<std::size_t>(i)].nTop));
        if (yTop - yHigh >= 3) {
            const QRgb px = img.pixel(main.GetBarX(i), (yHigh + yTop) / 2) | 0xFF000000;
            wicks += px == qRgb(GetRValue(rise), GetGValue(rise), GetBValue(rise)) ||
                     px == qRgb(GetRValue(fall), GetGValue(fall), GetBValue(fall));
        }
    }
    EXPECT_EQ(wicks, 0);

    // 主图类型 › 蜡烛线 from the region's menu leaves the tower: the moving averages over candles again
    PushMenuAnswer(ID_BAR_CANDLE);
    Mouse(v, WM_RBUTTONUP, main.m_rcInner.left + 30, main.m_rcInner.top + main.m_rcInner.Height() / 2);
    QCoreApplication::processEvents(); // the choice arrives as a posted command
    ASSERT_NE(main.CurrentIndicator(), nullptr);
    EXPECT_NE(main.CurrentIndicator()->m_nId, 5000);
    EXPECT_STREQ(main.CurrentIndicator()->m_szName, "MA");
    EXPECT_EQ(main.m_byUserBarStyle, 1);
}

// 主图类型 › ＯＸ图 from the region's menu: each bar a column of X boxes (rising, rise colour) or O boxes
// (falling, fall colour), with no candle body filled in; 蜡烛线 brings the candles back.
TEST_F(KLineView, PointAndFigureDrawsXAndOColumnsInPlaceOfCandles)
{
    CTechAnalisysPageView* v = OpenWarmDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const CDrawChart& main = *c.m_aPanels[0];
    const CPoint inPlot(main.m_rcInner.left + 30, main.m_rcInner.top + main.m_rcInner.Height() / 2);
    PushMenuAnswer(ID_BAR_POINT_FIGURE);
    Mouse(v, WM_RBUTTONUP, inPlot.x, inPlot.y);
    QCoreApplication::processEvents(); // the choice arrives as a posted command
    ASSERT_EQ(main.m_byUserBarStyle, 4);
    Render(v, "kline_point_figure.png");
    QImage img(bvtest::screenFile("kline_point_figure"));
    ASSERT_FALSE(img.isNull());
    const COLORREF rise = SysCtrlGetColor(55), fall = SysCtrlGetColor(56);
    auto is = [&](int x, int y, COLORREF col) {
        return (img.pixel(x, y) | 0xFF000000) == qRgb(GetRValue(col), GetGValue(col), GetBValue(col));
    };
    // a falling bar's candle would be a solid block: its column's middle row is open inside the O
    int risePx = 0, fallPx = 0, solidFalls = 0, tallFalls = 0;
    for (int i = main.m_nFirst; i < main.m_nFirst + main.VisibleSpan(); ++i) {
        const Bar& b = c.Bars()[i];
        const int x = main.GetBarX(i);
        const int yTop = main.ValueToYClamped(static_cast<float>(b.nHigh));
        const int yBottom = main.ValueToYClamped(static_cast<float>(b.nLow));
        for (int y = yTop; y <= yBottom; ++y) {
            risePx += is(x, y, rise);
            fallPx += is(x, y, fall);
        }
        if (b.nClose < b.nOpen && yBottom - yTop > 12) {
            ++tallFalls;
            int filled = 0;
            for (int y = yTop + 2; y < yBottom - 2; ++y)
                filled += is(x, y, fall);
            solidFalls += filled >= yBottom - yTop - 4;
        }
    }
    EXPECT_GT(risePx, 50);
    EXPECT_GT(fallPx, 50);
    ASSERT_GT(tallFalls, 0);
    EXPECT_EQ(solidFalls, 0);

    PushMenuAnswer(ID_BAR_CANDLE);
    Mouse(v, WM_RBUTTONUP, inPlot.x, inPlot.y);
    QCoreApplication::processEvents();
    EXPECT_EQ(main.m_byUserBarStyle, 1);
}

// The region's pop-up menu as the user opens it: right-click where the chart is, then 主图类型. Its
// items carry the check the page gives the current bar style, in the submenu as in the menu itself;
// 美国线 chosen there is the one checked when the menu opens again.
TEST_F(KLineView, TheBarStyleSubmenuChecksTheCurrentStyle)
{
    CTechAnalisysPageView* v = OpenWarmDailyChart();
    ASSERT_NE(v, nullptr);
    const CDrawChart& main = *v->m_pChart->m_aPanels[0];
    const CPoint inPlot(main.m_rcInner.left + 30, main.m_rcInner.top + main.m_rcInner.Height() / 2);
    // the checked items of 主图类型 as the menu shows them, and the item of that name to choose
    std::vector<std::string> checked;
    std::string choose;
    SetMenuTrackHook([&](QMenu* m) -> QAction* {
        checked.clear();
        for (QAction* a : m->actions()) {
            if (!a->menu() || a->text() != QString::fromUtf8("主图类型"))
                continue;
            emit a->menu()->aboutToShow(); // the submenu opens
            QAction* pick = nullptr;
            for (QAction* s : a->menu()->actions()) {
                if (s->isChecked())
                    checked.push_back(s->text().toStdString());
                if (s->text().toStdString() == choose)
                    pick = s;
            }
            return pick;
        }
        ADD_FAILURE() << "no 主图类型 in the region's menu";
        return nullptr;
    });
    struct Unhook {
        ~Unhook() { SetMenuTrackHook({}); }
    } unhook;
    auto open = [&](const std::string& item) {
        choose = item;
        Mouse(v, WM_RBUTTONDOWN, inPlot.x, inPlot.y);
        Mouse(v, WM_RBUTTONUP, inPlot.x, inPlot.y);
        QCoreApplication::processEvents(); // a choice arrives as a posted command
    };
    open("");
    EXPECT_EQ(checked, std::vector<std::string>{"蜡烛线"});
    open("美国线");
    EXPECT_EQ(main.m_byUserBarStyle, 2);
    open("");
    EXPECT_EQ(checked, std::vector<std::string>{"美国线"});
}
