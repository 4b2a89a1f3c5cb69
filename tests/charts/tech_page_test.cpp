// The K-line page in the running frame against the simulated station: opened by a typed code,
// its bars as the station holds them, cursor, zoom, period changes with a late answer injected,
// older blocks until the history ends, the live bar from pushes, and the local day files (torn,
// undated, out of order, a day twice, a date past 2038) mended on load and written back whole.
#include "platform/core/Clock.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "charts/TechAnalisysPageView.h"
#include "market/MarketLink.h"
#include "program/ProgramLookups.h"
#include "platform/core/Profile.h"
#include "platform/ui/Dialog.h"
#include "platform/core/MsgBox.h"
#include "sim/station/Station.h"
#include "support/ChartFrame.h"
#include "support/KLineAnswer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

using bvtest::WaitFor;

class TechPage : public ChartFrame {
protected:
    CTechAnalisysPageView* Page(CMainFrame* f) { return dynamic_cast<CTechAnalisysPageView*>(f->GetActiveView()); }
    bool WaitBars(CTechAnalisysPageView* v, int atLeast = 1)
    {
        return WaitFor([&] { return v->m_pChart && v->m_pChart->BarCount() >= atLeast; });
    }
};

} // namespace

TEST_F(TechPage, TypedCodeOpensTheDailyChartWithCursorAndZoom)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    const int si = PlainStock();
    ASSERT_GE(si, 0);
    const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(si)].abRec;
    // code + Enter on the frame
    for (int i = 1; i <= 6; ++i)
        f->SendMessage(WM_CHAR, key[i], 0);
    f->SendMessage(WM_CHAR, 13, 0);
    CTechAnalisysPageView* v = Page(f);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(WaitBars(v));
    EXPECT_EQ(std::memcmp(v->CurrentKey(), key, 7), 0);
    // the information-mark request goes just before the first day request
    const auto& rx = station->Received();
    auto it = std::find(rx.begin(), rx.end(), 0x0993);
    ASSERT_NE(it, rx.end());
    ASSERT_NE(it, rx.begin());
    EXPECT_EQ(*(it - 1), 0x0B20);
    ASSERT_TRUE(WaitFor([&] { return v->m_pChart->m_nInfoMarks == 3; }));
    const auto days = station->KLineSeries(false, si, 0x90, 0);
    ExpectStationDays(*v->m_pChart, days);
    // the window is filled and a volume region is there
    CKLineChartObj& c = *v->m_pChart;
    ASSERT_EQ(c.m_aPanels.size(), 3u);
    EXPECT_EQ(c.m_aPanels[1]->m_kind, PanelKind::Volume);
    EXPECT_GE(c.BarCount(), c.m_aPanels[0]->m_nVisible);
    Render(v, "kline_daily.png");
    QImage img(bvtest::screenFile("kline_daily"));
    ASSERT_FALSE(img.isNull());

    // Insert shows the cursor on the newest bar, Left walks it back; its data are the station's bar
    Key(v, VK_INSERT);
    // the cursor's first showing is painted; later moves are XOR only
    bvtest::Settle();
    v->UpdateWindow();
    Key(v, VK_LEFT);
    Key(v, VK_LEFT);
    const int n = c.BarCount();
    ASSERT_EQ(c.m_nCursor, n - 3);
    auto vals = c.CursorValues();
    const sim::SimBar& want = days[days.size() - 3];
    EXPECT_EQ(vals[0], TimeToDate(want.nTime));
    EXPECT_EQ(vals[1], want.nOpen);
    EXPECT_EQ(vals[2], want.nHigh);
    EXPECT_EQ(vals[3], want.nLow);
    EXPECT_EQ(vals[4], want.nClose);
    EXPECT_EQ(vals[6], want.nVolume);
    EXPECT_EQ(vals[8], days[days.size() - 4].nClose);
    Key(v, VK_RIGHT);
    EXPECT_EQ(c.m_nCursor, n - 2);
    {
        // the cross-hair moved in XOR on the back image: its line crosses the empty region at the new bar only
        ASSERT_NE(v->GetBackImage(), nullptr);
        const QImage& back = *v->GetBackImage();
        const CDrawChart& empty = *c.m_aPanels[2];
        const int y = empty.m_rcInner.top + empty.m_rcInner.Height() / 2;
        const QRgb bg = back.pixel(empty.m_rcInner.left + 3, y);
        const int xNew = c.m_aPanels[0]->GetBarX(n - 2);
        EXPECT_NE(back.pixel(xNew, y), bg);
        for (int bar : {n - 3, n - 4, n - 1})
            EXPECT_EQ(back.pixel(c.m_aPanels[0]->GetBarX(bar), y), bg) << bar;
    }
    Render(v, "kline_daily_cursor.png");

    // Up widens the bars up to the cap; Down narrows them but never past every bar in view
    for (int i = 0; i < 40; ++i)
        Key(v, VK_UP);
    Render(v, "kline_daily_zoomed_in.png");
    EXPECT_LE(c.m_fBarWidth, kMaxPitch);
    EXPECT_GT(c.m_fBarWidth, kMaxPitch / 1.25f);
    for (int i = 0; i < 80; ++i) {
        Key(v, VK_DOWN);
        QCoreApplication::processEvents();
    }
    WaitFor([&] { return v->m_nReqState == REQ_STOPPED; }, 3000);
    const CDrawChart& main = *c.m_aPanels[0];
    EXPECT_GE(c.m_fBarWidth, kMinPitch);
    EXPECT_LE(main.m_nVisible, std::max(main.m_nBarCount + main.GetMaxCurveWidth(), 0) + main.m_nVisible / 4 + 1);
    EXPECT_GT(c.BarCount(), n); // narrowing asked for older bars
    ExpectStationDays(c, days);
    // the newest bar stays at the right edge
    EXPECT_EQ(main.m_nFirst + main.VisibleSpan(), c.BarCount());
    EXPECT_EQ(main.VisibleSpan(), std::min(main.m_nVisible, c.BarCount()));
    Render(v, "kline_daily_zoomed_out.png");
}

TEST_F(TechPage, PeriodChangeDropsTheLateAnswerAndOlderBlocksRunToTheEnd)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    const int si = PlainStock();
    const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(si)].abRec;
    ASSERT_TRUE(f->OpenTechPage(key, 12));
    CTechAnalisysPageView* v = Page(f);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(WaitBars(v));
    const WORD daySerial = v->m_wReqSeq;

    // to one-minute bars through the frame's period command; the day answer arriving late is dropped:
    // it goes out before the station has read the new request, so it comes ahead of that one's answer
    f->SendMessage(WM_COMMAND, ID_PERIOD_1MIN, 0);
    EXPECT_EQ(v->m_nPeriod, 5);
    std::vector<sim::SimBar> junk(3, sim::SimBar{20240101, 1, 99999999, 1, 5, 7, 7});
    station->SendPacket(KLinePacket(0x0991, daySerial, v->m_hWnd, junk));
    ASSERT_TRUE(WaitFor([&] { return station->KLineAsks().back().wAskType == 0x0911; }));
    const auto mins = station->KLineSeries(false, si, 0x10, 0);
    ASSERT_TRUE(WaitFor([&] {
        const CKLineChartObj& k = *v->m_pChart;
        return k.BarCount() > 0 && k.Bars()[k.BarCount() - 1].nTime == mins.back().nTime;
    }));
    CKLineChartObj& c = *v->m_pChart;
    ASSERT_GT(c.BarCount(), 0);
    for (int i = 0; i < c.BarCount(); ++i)
        ASSERT_NE(c.Bars()[i].nHigh, 99999999);
    const std::size_t off = mins.size() - static_cast<std::size_t>(c.BarCount());
    for (int i = 0; i < c.BarCount(); ++i) {
        ASSERT_EQ(c.Bars()[i].nTime, mins[off + static_cast<std::size_t>(i)].nTime) << i;
        ASSERT_EQ(c.Bars()[i].nClose, mins[off + static_cast<std::size_t>(i)].nClose) << i;
    }
    Render(v, "kline_1min.png");

    // with the cross-hair hidden Left scrolls back; at the first bar it asks for the next older block,
    // until the station says there is no more
    int blocks = 0;
    ASSERT_FALSE(c.m_bCursorShown);
    while (v->m_nReqState != REQ_STOPPED && blocks < 40) {
        const int before = c.BarCount();
        for (int i = 0; i < 100 && c.m_aPanels[0]->m_nFirst > 0; ++i)
            Key(v, VK_LEFT);
        ASSERT_EQ(c.m_aPanels[0]->m_nFirst, 0);
        Key(v, VK_LEFT);
        ASSERT_TRUE(WaitFor([&] { return c.BarCount() > before || v->m_nReqState == REQ_STOPPED; }));
        ++blocks;
    }

    EXPECT_EQ(v->m_nReqState, REQ_STOPPED);
    EXPECT_GT(blocks, 1);
    ASSERT_EQ(static_cast<std::size_t>(c.BarCount()), mins.size());
    EXPECT_EQ(c.Bars()[0].nTime, mins.front().nTime);
    // follow-up blocks went out as plain requests (no first bit)
    EXPECT_EQ(station->KLineAsks().back().wAskType & 3, 0);

    // weekly bars are the station's weekly aggregation
    f->SendMessage(WM_COMMAND, ID_PERIOD_WEEK, 0);
    ASSERT_TRUE(WaitBars(v));
    const auto weeks = station->KLineSeries(false, si, 0xA0, 0);
    ExpectStationDays(c, weeks);
    Render(v, "kline_weekly.png");
}

TEST_F(TechPage, CustomPeriodsF8AndFuturesAreTheStationsBars)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    const int si = PlainStock();
    const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(si)].abRec;
    // custom minutes and custom days: N goes with the request, the station aggregates; the page keeps its
    // request, so the last N stays in it, except in a day request (the custom days' code)
    struct Case {
        int period, code, n;
        WORD ask, sent;
    } cases[] = {{4, 0x30, 10, 0x0933, 10},
                 {8, 0x50, 0, 0x0953, 10},
                 {15, 0x90, 2, 0x0993, 2},
                 {12, 0x90, 0, 0x0993, 0},
                 {14, 0xB0, 0, 0x09B3, 0}};
    for (const Case& cs : cases) {
        const std::size_t asks = station->KLineAsks().size();
        ASSERT_TRUE(f->OpenTechPage(key, cs.period));
        CTechAnalisysPageView* v = Page(f);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(WaitFor([&] { return station->KLineAsks().size() > asks && v->m_pChart->BarCount() > 0; }));
        const sim::KLineAsk& a = station->KLineAsks().back();
        EXPECT_EQ(a.wAskType, cs.ask) << cs.period;
        EXPECT_EQ(a.wCustomN, cs.sent) << cs.period;
        const auto want = station->KLineSeries(false, si, cs.code, cs.n);
        CKLineChartObj& c = *v->m_pChart;
        WaitFor([&] { return ShowsNewest(c, want); });
        ASSERT_LE(static_cast<std::size_t>(c.BarCount()), want.size());
        const std::size_t off = want.size() - static_cast<std::size_t>(c.BarCount());
        for (int i = 0; i < c.BarCount(); ++i) {
            const sim::SimBar& w = want[off + static_cast<std::size_t>(i)];
            ASSERT_EQ(c.Bars()[i].nClose, w.nClose) << cs.period << " bar " << i;
            ASSERT_EQ(c.Bars()[i].nVolume, w.nVolume) << cs.period << " bar " << i;
        }
        if (cs.period == 4)
            Render(v, "kline_10min.png");
    }
    // F8 runs through the periods and wraps from 月线 to 1分钟
    CTechAnalisysPageView* v = Page(f);
    ASSERT_EQ(v->m_nPeriod, 14);
    v->SendMessage(WM_KEYDOWN, 119, 0);
    EXPECT_EQ(v->m_nPeriod, 5);
    v->SendMessage(WM_KEYDOWN, 119, 0);
    EXPECT_EQ(v->m_nPeriod, 6);

    // a futures contract: its day bars by contract index, times as the station keeps them
    ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0; }));
    const std::size_t asks = station->KLineAsks().size();
    ASSERT_TRUE(f->OpenTechPage(Securities().pQhCode[0].abKey, 12));
    ASSERT_TRUE(WaitFor([&] { return station->KLineAsks().size() > asks && v->m_pChart->BarCount() > 0; }));
    EXPECT_EQ(station->KLineAsks().back().wAskType, 0x8993);
    const auto want = station->KLineSeries(true, 0, 0x90, 0);
    CKLineChartObj& c = *v->m_pChart;
    WaitFor([&] { return ShowsNewest(c, want); });
    ASSERT_GT(c.BarCount(), 0);
    ASSERT_LE(static_cast<std::size_t>(c.BarCount()), want.size());
    const std::size_t off = want.size() - static_cast<std::size_t>(c.BarCount());
    // a day bar of a night-session contract is dated on by its group's day offset
    const DWORD offset = Securities().pQhSeries[Securities().pQhInfo[0].chSeries].dwTimeOffset;
    for (int i = 0; i < c.BarCount(); ++i) {
        // the newest bar is live: the contract's record, sent with the bars, moves its time to the last deal's
        if (i + 1 < c.BarCount())
            ASSERT_EQ(c.Bars()[i].nTime, want[off + static_cast<std::size_t>(i)].nTime + static_cast<int>(offset)) << i;
        else
            ASSERT_EQ(TimeToDate(c.Bars()[i].nTime), TimeToDate(want[off + static_cast<std::size_t>(i)].nTime)) << i;
        ASSERT_EQ(c.Bars()[i].nClose, want[off + static_cast<std::size_t>(i)].nClose) << i;
    }
    // a security the tables do not know changes nothing and asks nothing
    const BYTE unknown[7] = {0x11, '9', '9', '9', '9', '9', '9'};
    const std::size_t asked = station->KLineAsks().size();
    const int held = c.BarCount();
    ASSERT_TRUE(f->OpenTechPage(unknown, 12));
    ASSERT_TRUE(StationCaughtUp());
    EXPECT_EQ(std::memcmp(v->CurrentKey(), Securities().pQhCode[0].abKey, 7), 0);
    EXPECT_EQ(c.BarCount(), held);
    EXPECT_EQ(station->KLineAsks().size(), asked);
    // a market whose contracts have no volume region shows none
    const bool noVolume = (Securities().pQhInfo[0].bFlags & 0x10) != 0;
    EXPECT_EQ(c.m_aPanels.size(), noVolume ? 2u : 3u);
    Render(v, "kline_futures_daily.png");
}

TEST_F(TechPage, TheLiveBarIsTheTradingDaysBarInTheHistorysUnits)
{
    // the station's trading day lies more than a week back: its history ends on that day and its
    // session tables name it, whatever this machine's clock says
    std::time_t t = ClockNow() - 8 * 86400;
    for (std::tm tm{}; localtime_r(&t, &tm) && (tm.tm_wday == 0 || tm.tm_wday == 6);)
        t -= 86400;
    const int tradingDay = TimeToDate(t);
    sim::StationConfig cfg;
    cfg.nPushMs = 0;
    cfg.market.dwDate = static_cast<DWORD>(tradingDay);
    StartStation(cfg);
    station->KLine() = sim::CSimKLine(cfg.market.nSeed, DateToTime(tradingDay) + 16 * 3600);
    const int si = PlainStock();
    // this stock trades in lots of ten shares: its code record says so
    const_cast<sim::SimStock&>(station->Market().Stocks()[static_cast<std::size_t>(si)]).abRec[15] = 10;
    const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(si)].abRec;
    const auto days = station->KLineSeries(false, si, 0x90, 0);
    ASSERT_EQ(TimeToDate(days.back().nTime), tradingDay);
    // the local day history holds all but the last five days
    const std::string his = dir.file("hq");
    WritePrivateProfileString("System", "DataDir", his + "/", "bvterm.ini");
    std::filesystem::create_directories(his + "/data/shase/day");
    const std::string rel = "hq/data/shase/day/" + std::string(reinterpret_cast<const char*>(key + 1), 6) + ".day";
    {
        std::string file;
        for (std::size_t i = 0; i + 5 < days.size(); ++i) {
            const sim::SimBar& b = days[i];
            int r[10] = {TimeToDate(b.nTime), b.nOpen, b.nHigh, b.nLow, b.nClose, b.nExtra, b.nVolume, 0, 0, 0};
            file.append(reinterpret_cast<const char*>(r), sizeof r);
        }
        dir.write(rel, file);
    }

    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->OpenTechPage(key, 12));
    CTechAnalisysPageView* v = Page(f);
    ASSERT_TRUE(v && WaitBars(v));
    CKLineChartObj& c = *v->m_pChart;
    // the missing days merged in from the answer, which starts the live bar
    ASSERT_TRUE(WaitFor([&] { return c.m_series.m_bLiveReady && v->m_nReqState == REQ_STOPPED; }));
    const int held = c.BarCount();
    ASSERT_EQ(static_cast<std::size_t>(held), days.size());
    ASSERT_EQ(TimeToDate(c.Bars()[held - 1].nTime), tradingDay);
    BYTE k9[9];
    std::memcpy(k9, key, 7);
    k9[7] = k9[8] = 0xFF;
    ASSERT_NE(FindStockRecord(k9, false), nullptr);
    const STOCKHQ& hq = Securities().pStockHq[KeyCachedIndex(k9)];
    // the page subscribed its security: the pushes carry it
    ASSERT_TRUE(StocksSubscribed({si}));
    for (int push = 0; push < 3; ++push) {
        const WORD stamp = hq.wStamp;
        station->PushOnce();
        ASSERT_TRUE(WaitFor([&] { return hq.wStamp != stamp; })) << push;
        QCoreApplication::processEvents();
        // the trading day's bar follows the quote: no bar of another day is opened
        ASSERT_EQ(c.BarCount(), held) << push;
        const Bar& live = c.Bars()[held - 1];
        EXPECT_EQ(TimeToDate(live.nTime), tradingDay) << push;
        EXPECT_EQ(live.nClose, static_cast<std::int32_t>(hq.Slot(8))) << push;
        EXPECT_EQ(live.nHigh, std::max<std::int32_t>(days.back().nHigh, static_cast<std::int32_t>(hq.Slot(6))));
        EXPECT_EQ(live.nLow, std::min<std::int32_t>(days.back().nLow, static_cast<std::int32_t>(hq.Slot(7))));
        // the day's volume in lots of the stock's size, the amount as the record carries it; the first
        // push only takes the cumulative words when the answer's were still those of the day's start
        if (push == 0)
            continue;
        EXPECT_EQ(live.nVolume, static_cast<std::int32_t>(hq.Slot(9) / 10)) << push;
        EXPECT_EQ(live.nExtra, static_cast<std::int32_t>(hq.Slot(10))) << push;
    }
    Render(v, "kline_live.png");
    // another security writes the history back: one record a day, the trading day's last
    const std::size_t asks = station->KLineAsks().size();
    v->SetSecurity(station->Market().Stocks()[static_cast<std::size_t>(si + 1)].abRec);
    ASSERT_TRUE(WaitFor([&] { return station->KLineAsks().size() > asks; }));
    const std::string back = dir.read(rel);
    ASSERT_EQ(back.size(), days.size() * 40);
    int lastDate = 0;
    std::memcpy(&lastDate, back.data() + back.size() - 40, 4);
    EXPECT_EQ(lastDate, tradingDay);
}

namespace {

// the VOLUME the volume region titles at a bar
double ShownVolume(const CKLineChartObj& c, int bar)
{
    const CDrawChart& p = *c.m_aPanels[1];
    if (!p.CurrentIndicator() || std::string(p.CurrentIndicator()->m_szName) != "VOL")
        return -1;
    auto items = p.CurrentIndicator()->TitleItems(bar, 0, 0, 0,
                                                  [](const std::string& t) { return static_cast<int>(t.size()) * 7; });
    for (const auto& it : items)
        if (it.text.rfind("VOLUME:", 0) == 0)
            return std::stod(it.text.substr(7));
    return -1;
}

} // namespace

// What the user reads on the volume region agrees between periods: a week's VOLUME is the sum of its
// days', and a day's the sum of its 5-minute bars', for a day of the station's history as for today.
TEST_F(TechPage, AWeeksVolumeIsItsDaysAndADaysIsItsFiveMinuteBars)
{
    // after the close: today's 48 five-minute bars are all there
    RunAt(bvtest::moment::kAfterClose);
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    ASSERT_EQ(PanelNames(c)[1], "VOL");
    std::map<int, double> days; // date -> the day's VOLUME
    for (int i = c.BarCount() - 12; i < c.BarCount(); ++i)
        days[TimeToDate(c.Bars()[i].nTime)] = ShownVolume(c, i);
    const int today = days.rbegin()->first;

    // the period's newest bars in, as the station holds them
    auto switchTo = [&](UINT id, int code) {
        frame->SendMessage(WM_COMMAND, id, 0);
        const auto want = station->KLineSeries(false, PlainStock(), code, 0);
        return WaitFor([&] {
            return c.BarCount() > 2 && c.BarCount() < static_cast<int>(want.size()) + 1 && ShowsNewest(c, want) &&
                   TimeToDate(c.Bars()[c.BarCount() - 1].nTime) == today;
        });
    };
    ASSERT_TRUE(switchTo(ID_PERIOD_WEEK, 0xA0));
    Render(v, "kline_weekly_volumes");
    // this week (Monday to today) and the whole week before it
    for (int w = c.BarCount() - 2; w < c.BarCount(); ++w) {
        const int from = TimeToDate(c.Bars()[w - 1].nTime), to = TimeToDate(c.Bars()[w].nTime);
        double sum = 0;
        int counted = 0;
        for (const auto& [date, vol] : days)
            if (date > from && date <= to) {
                sum += vol;
                ++counted;
            }
        ASSERT_GE(counted, 3) << to;
        // a share's weeks show tens of hands
        EXPECT_NEAR(ShownVolume(c, w), sum / 10, 1.0) << "week to " << to;
    }

    ASSERT_TRUE(switchTo(ID_PERIOD_5MIN, 0x40));
    Render(v, "kline_5min_volumes");
    std::map<int, double> fives;
    std::map<int, int> bars;
    for (int i = 0; i < c.BarCount(); ++i) {
        const int date = TimeToDate(c.Bars()[i].nTime);
        fives[date] += ShownVolume(c, i);
        ++bars[date];
    }
    // today and the whole day before it: 48 five-minute bars each
    int checked = 0;
    for (auto it = fives.rbegin(); it != fives.rend() && checked < 2; ++it, ++checked) {
        ASSERT_EQ(bars[it->first], 48) << it->first;
        EXPECT_EQ(it->second, days[it->first]) << "day " << it->first;
    }
    EXPECT_EQ(checked, 2);
}

TEST_F(TechPage, DayFilesAskOnlyTheMissingDaysAndAreRepaired)
{
    const std::string hq = dir.file("hq");
    WritePrivateProfileString("System", "DataDir", hq + "/", "bvterm.ini");
    std::filesystem::create_directories(hq + "/data/shase/day");
    const int si = PlainStock();
    const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(si)].abRec;
    const std::string code(reinterpret_cast<const char*>(key + 1), 6);
    const auto days = station->KLineSeries(false, si, 0x90, 0);
    ASSERT_GT(days.size(), 100u);
    auto fileOf = [&](std::size_t count) {
        std::string s;
        for (std::size_t i = 0; i < count; ++i) {
            const sim::SimBar& b = days[i];
            int rec[10] = {TimeToDate(b.nTime), b.nOpen, b.nHigh, b.nLow, b.nClose, b.nExtra, b.nVolume, 0, 0, 0};
            s.append(reinterpret_cast<const char*>(rec), sizeof rec);
        }
        return s;
    };
    const std::string rel = "hq/data/shase/day/" + code + ".day";
    auto record = [](const std::string& file, std::size_t i) { return file.substr(i * 40, 40); };
    struct Case {
        const char* what;
        std::size_t held; // days in the file
        int tear;         // bytes cut from its end
        bool zeroLast;    // last record without a date
        bool weekly;
        std::function<void(std::string&)> damage; // what else is wrong with the file
    } cases[] = {
        {"present", days.size() - 5, 0, false, false, {}},
        {"torn", days.size() - 3, 17, false, false, {}},
        {"undated last record", days.size() - 4, 0, true, false, {}},
        {"weekly chart", days.size() - 6, 0, false, true, {}},
        {"days out of order", days.size() - 5, 0, false, false,
         [&](std::string& f) {
             const std::string a = record(f, 20), b = record(f, 21);
             f.replace(20 * 40, 40, b);
             f.replace(21 * 40, 40, a);
         }},
        // the same day twice: the later record is the one kept
        {"a day held twice", days.size() - 5, 0, false, false,
         [&](std::string& f) {
             std::string stale = record(f, 30);
             const int wrongClose = 1;
             std::memcpy(&stale[16], &wrongClose, 4);
             f.insert(10 * 40, stale);
         }},
        // a date no bar time can hold, in the middle of the file
        {"a day in 2099", days.size() - 5, 0, false, false,
         [&](std::string& f) {
             std::string late = record(f, 40);
             const int date = 20990105;
             std::memcpy(&late[0], &date, 4);
             f.insert(50 * 40, late);
         }},
    };
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    for (const Case& cs : cases) {
        std::string file = fileOf(cs.held);
        if (cs.zeroLast)
            std::memset(&file[file.size() - 40], 0, 4);
        file.resize(file.size() - static_cast<std::size_t>(cs.tear));
        if (cs.damage)
            cs.damage(file);
        dir.write(rel, file);
        const std::size_t valid = cs.zeroLast ? cs.held - 1 : (cs.tear ? cs.held - 1 : cs.held);
        const std::time_t last = days[valid - 1].nTime;
        const std::size_t asks = station->KLineAsks().size();
        ASSERT_TRUE(f->OpenTechPage(key, cs.weekly ? 13 : 12)) << cs.what;
        CTechAnalisysPageView* v = Page(f);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(WaitFor([&] { return station->KLineAsks().size() > asks && v->m_nReqState == REQ_STOPPED; }))
            << cs.what;
        const sim::KLineAsk& a = station->KLineAsks()[asks];
        EXPECT_EQ(a.wAskType, 0x0993) << cs.what; // a weekly chart asks for days too
        EXPECT_EQ(a.nCount, static_cast<int>((ClockNow() - last) * 5 / 604800 + 10)) << cs.what;
        EXPECT_EQ(station->KLineAsks().size(), asks + 1) << cs.what;
        CKLineChartObj& c = *v->m_pChart;
        if (cs.weekly) {
            ExpectStationDays(c, station->KLineSeries(false, si, 0xA0, 0));
            EXPECT_EQ(static_cast<std::size_t>(c.BarCount()), station->KLineSeries(false, si, 0xA0, 0).size());
        } else {
            EXPECT_EQ(static_cast<std::size_t>(c.BarCount()), days.size()) << cs.what;
            ExpectStationDays(c, days);
        }
        // another security writes the history back: the file is whole again
        const BYTE* other = station->Market().Stocks()[static_cast<std::size_t>(si + 1)].abRec;
        const std::size_t before = station->KLineAsks().size();
        v->SetSecurity(other);
        ASSERT_TRUE(WaitFor([&] { return station->KLineAsks().size() > before; }));
        const std::string back = dir.read(rel);
        ASSERT_EQ(back.size(), days.size() * 40) << cs.what;
        EXPECT_EQ(back, fileOf(days.size())) << cs.what;
        if (cs.weekly)
            Render(v, "kline_weekly_from_days.png");
    }
}
