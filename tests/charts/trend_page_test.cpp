// The multi-day trend page in the running frame against the simulated station: reached from the daily
// chart by Enter (F5), its one-minute bars laid out day by day, more or fewer days by the keys and the
// day commands (asking only for what is missing), the day count kept for the next trend page.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "charts/core/ChartChoices.h"
#include "charts/TechZoushiView.h"
#include "charts/TrendDraw.h"
#include "market/PageRecords.h"
#include "market/StockTables.h"
#include "pages/DrawListTable.h"
#include "pages/MainFrameFiles.h"
#include "pages/SysControl.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Menu.h"
#include "sim/station/Station.h"
#include "sim/station/Tape.h"
#include "support/ChartFrame.h"
#include "support/MouseEvents.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

using bvtest::WaitFor;

class TrendPage : public ChartFrame {
protected:
    void SetUp() override
    {
        ChartFrame::SetUp();
        UseTrendPage();
    }
    CTechAnalisysPageView* OpenDailyChart()
    {
        if (!Start())
            return nullptr;
        stock = PlainStock();
        return TypePlainStock(0);
    }
    // the trend page once its chart has laid out the days it shows
    CTechZoushiView* Trend()
    {
        CTechZoushiView* t = nullptr;
        WaitFor([&] { return (t = dynamic_cast<CTechZoushiView*>(frame->GetActiveView())) != nullptr; });
        // the days shown are laid out, with one more day held before them
        if (!t || !WaitFor([&] {
                const CKLineChartObj* c = t->m_pChart;
                return c && c->m_nDayIndex == c->m_series.m_nDays &&
                       static_cast<int>(c->m_aDayStarts.size()) > c->m_series.m_nDays;
            }))
            return nullptr;
        return t;
    }
    // the days the chart shows are the station's newest one-minute days, each from its first minute
    void ExpectDays(const CKLineChartObj& c, int days)
    {
        const auto mins = station->KLineSeries(false, stock, 0x10, 0);
        ASSERT_LE(static_cast<std::size_t>(c.BarCount()), mins.size());
        const std::size_t off = mins.size() - static_cast<std::size_t>(c.BarCount());
        for (int i = 0; i < c.BarCount(); ++i)
            ASSERT_EQ(c.Bars()[i].nTime, mins[off + static_cast<std::size_t>(i)].nTime) << i;
        std::set<LONG> shown;
        for (int i = c.m_nBaseSlot; i < c.BarCount(); ++i)
            shown.insert(TimeToDate(c.Bars()[i].nTime));
        EXPECT_EQ(static_cast<int>(shown.size()), days);
        // the window starts at the oldest day's first minute, which the station has too
        ASSERT_GT(c.m_nBaseSlot, 0);
        EXPECT_NE(TimeToDate(c.Bars()[c.m_nBaseSlot - 1].nTime), TimeToDate(c.Bars()[c.m_nBaseSlot].nTime));
        for (auto& p : c.m_aPanels)
            EXPECT_EQ(p->m_nFirst, c.m_nBaseSlot);
        // days x slots fill the main region
        const CDrawChart& main = *c.m_aPanels[0];
        EXPECT_NEAR(c.m_fBarWidth * static_cast<float>(days * c.m_nSlotsPerDay),
                    static_cast<float>(main.m_rcInner.Width() - 2), 1.0f);
    }
    // At a moment of the market's week: the daily chart opened, then Enter with the cross-hair hidden
    // (F5), the trend page of the same security.
    CTechZoushiView* EnterTrendAt(long long moment)
    {
        RunAt(moment);
        CTechAnalisysPageView* k = OpenDailyChart();
        if (!k)
            return nullptr;
        Press(k, Qt::Key_Return);
        return Trend();
    }
    // At a moment of the market's week: the daily chart of the first fund (the station's funds trade
    // thinly), then Enter: its trend page.
    CTechZoushiView* EnterFundTrendAt(long long moment)
    {
        RunAt(moment);
        if (!Start())
            return nullptr;
        const auto& st = station->Market().Stocks();
        for (std::size_t i = 0; i < st.size() && stock < 0; ++i)
            if (st[i].abRec[0] == 0x13)
                stock = static_cast<int>(i);
        if (stock < 0)
            return nullptr;
        for (int k = 1; k <= 6; ++k)
            frame->SendMessage(WM_CHAR, st[static_cast<std::size_t>(stock)].abRec[k], 0);
        frame->SendMessage(WM_CHAR, 13, 0);
        auto* k = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        if (!k || !WaitFor([&] { return k->m_pChart && k->m_pChart->BarCount() > 100; }))
            return nullptr;
        Press(k, Qt::Key_Return);
        return Trend();
    }
    // a share's minute slot as a time: 9:31 the first, 13:01 the first after the lunch break
    static std::time_t SlotTime(std::time_t day, int slot)
    {
        return day + (slot < 120 ? 9 * 3600 + 31 * 60 + slot * 60 : 13 * 3600 + 60 + (slot - 120) * 60);
    }
    // every minute of the days shown stands in its time's column: the station's minutes where it has
    // one, a flat minute at the close before (no volume) where it has none
    void ExpectMinutesInTheirColumns(const CKLineChartObj& c, int days, bool gaps = true)
    {
        ASSERT_EQ(c.m_nSlotsPerDay, 240);
        const auto mins = station->KLineSeries(false, stock, 0x10, 0);
        int flat = 0;
        for (int d = 0; d < days; ++d) {
            const int dayBase = c.m_nBaseSlot + d * 240;
            ASSERT_LT(dayBase, c.BarCount());
            const std::time_t day = DayStart(c.Bars()[dayBase].nTime);
            std::map<std::time_t, const sim::SimBar*> station;
            for (const sim::SimBar& m : mins)
                if (DayStart(m.nTime - 60) == day)
                    station[m.nTime] = &m;
            const int shown = std::min(240, c.BarCount() - dayBase);
            for (int slot = 0; slot < shown; ++slot) {
                const Bar& b = c.Bars()[dayBase + slot];
                const std::time_t t = SlotTime(day, slot);
                ASSERT_EQ(b.nTime, t) << d << " " << slot;
                auto it = station.find(t);
                if (it != station.end()) {
                    EXPECT_EQ(b.nClose, it->second->nClose) << d << " " << slot;
                    EXPECT_EQ(b.nVolume, it->second->nVolume) << d << " " << slot;
                } else {
                    ++flat;
                    EXPECT_EQ(b.nVolume, 0) << d << " " << slot;
                    ASSERT_GT(dayBase + slot, 0);
                    EXPECT_EQ(b.nClose, c.Bars()[dayBase + slot - 1].nClose) << d << " " << slot;
                }
            }
        }
        if (gaps) {
            EXPECT_GT(flat, 0); // the fund does leave minutes without a deal
        }
    }
    int stock = -1;
};

} // namespace

TEST_F(TrendPage, EnterOpensTheTrendAndTheDaysFollowKeysAndCommands)
{
    // after the close: the minutes first held are today's whole day and the day before
    CTechZoushiView* t = EnterTrendAt(bvtest::moment::kAfterClose);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(GetViewRecord(t).wKind, PAGE_TREND);
    EXPECT_EQ(std::memcmp(t->CurrentKey(), station->Market().Stocks()[static_cast<std::size_t>(stock)].abRec, 7), 0);
    CKLineChartObj& c = *t->m_pChart;
    EXPECT_TRUE(c.IsTrendMode());
    EXPECT_EQ(c.m_strPeriod, " 分时图");
    EXPECT_EQ(station->KLineAsks().back().wAskType & 0xFFF0, 0x0910); // one-minute bars
    ExpectDays(c, 1);
    ASSERT_EQ(c.m_aPanels.size(), 3u);
    EXPECT_EQ(c.m_aPanels[1]->m_kind, PanelKind::Volume);
    Render(t, "trend_1day");

    // Down: one more day, its minutes asked for
    std::size_t asks = station->KLineAsks().size();
    Press(t, Qt::Key_Down);
    EXPECT_EQ(c.m_series.m_nDays, 2);
    ASSERT_NE(Trend(), nullptr);
    EXPECT_GT(station->KLineAsks().size(), asks);
    EXPECT_EQ(c.m_strPeriod, "2天分时");
    ExpectDays(c, 2);
    EXPECT_EQ(t, frame->GetActiveView()); // the frame never saw the key

    // the day commands of the page's menu: four days, checked in the menu
    PushMenuAnswer(35345);
    t->SendMessage(WM_RBUTTONUP, 0, MAKELONG(100, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(ChartChoices().nTrendDays, 4);
    ASSERT_NE(Trend(), nullptr);
    ExpectDays(c, 4);
    {
        CCmdUI ui;
        ui.m_nID = 35345;
        t->OnUpdateCmdUI(&ui);
        EXPECT_EQ(ui.m_nCheck, 1);
        ui.m_nID = 35343;
        t->OnUpdateCmdUI(&ui);
        EXPECT_EQ(ui.m_nCheck, 0);
    }
    Render(t, "trend_4days");

    // fewer days, and the same count again, ask for nothing
    asks = station->KLineAsks().size();
    Press(t, Qt::Key_Up);
    EXPECT_EQ(c.m_series.m_nDays, 3);
    ExpectDays(c, 3);
    t->SendMessage(WM_COMMAND, ID_SHOW_DAYS_BASE + 3, 0);
    t->SendMessage(WM_COMMAND, ID_SHOW_DAYS_BASE + 3, 0);
    EXPECT_EQ(c.m_series.m_nDays, 3);
    for (int i = 0; i < 3; ++i) // one day is the least
        Press(t, Qt::Key_Up);
    EXPECT_EQ(c.m_series.m_nDays, 1);
    ExpectDays(c, 1);
    t->SendMessage(WM_COMMAND, ID_SHOW_DAYS_BASE + 3, 0);
    ExpectDays(c, 3);
    ASSERT_TRUE(StationCaughtUp());
    EXPECT_EQ(station->KLineAsks().size(), asks);

    // the cursor stays on the days shown: Home with the cross-hair goes to the oldest day's first minute
    Press(t, Qt::Key_Insert);
    ASSERT_TRUE(c.m_bCursorShown);
    EXPECT_EQ(c.m_nCursor, c.BarCount() - 1);
    Press(t, Qt::Key_Home);
    EXPECT_EQ(c.m_nCursor, c.m_nBaseSlot);
    Press(t, Qt::Key_Left);
    EXPECT_EQ(c.m_nCursor, c.m_nBaseSlot);
    Render(t, "trend_3days_cursor");

    // F5 back to the K-line chart, and F5 again: the new trend page starts with three days
    frame->SendMessage(WM_KEYDOWN, 0x74, 0);
    ASSERT_TRUE(WaitFor([&] {
        auto* v = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return v && !dynamic_cast<CTechZoushiView*>(v) && v->m_pChart && v->m_pChart->BarCount() > 0;
    }));
    frame->SendMessage(WM_KEYDOWN, 0x74, 0);
    t = Trend();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_pChart->m_series.m_nDays, 3);
    ExpectDays(*t->m_pChart, 3);
}

// The change labels of the trend's price region stand in a strip of their own left of the plot, as the
// price labels stand in theirs right of it: no label is drawn in the plot, over the price line (the
// "0.00" of the previous close sat on it), and every region's plot starts at the same x.
TEST_F(TrendPage, TheChangeLabelsStandInAStripLeftOfThePlot)
{
    CTechZoushiView* t = EnterTrendAt(bvtest::moment::kAfterClose);
    ASSERT_NE(t, nullptr);
    const CKLineChartObj& c = *t->m_pChart;
    const CDrawChart& main = *c.m_aPanels[0];
    t->Invalidate(FALSE);
    t->UpdateWindow();
    const QImage img = t->GetBackImage()->copy();
    const double ratio = img.devicePixelRatio();
    // the labels' colours (above, at and below the previous close), which nothing else in the plot has
    std::set<QRgb> label;
    for (DWORD id : {16u, 17u, 18u}) {
        const COLORREF col = SysCtrlGetColor(id);
        label.insert(qRgb(GetRValue(col), GetGValue(col), GetBValue(col)));
    }
    auto labelPixels = [&](const CRect& r) {
        int n = 0;
        for (int y = static_cast<int>(r.top * ratio); y < static_cast<int>(r.bottom * ratio); ++y)
            for (int x = static_cast<int>(r.left * ratio); x < static_cast<int>(r.right * ratio); ++x)
                n += label.count(img.pixel(x, y) | 0xFF000000) != 0;
        return n;
    };
    EXPECT_EQ(labelPixels(main.m_rcInner), 0) << "label text inside the plot";
    EXPECT_GT(labelPixels(CRect(main.m_rcPos.left, main.m_rcInner.top, main.m_rcInner.left, main.m_rcInner.bottom)), 0)
        << "no change labels left of the plot";
    for (const auto& p : c.m_aPanels)
        EXPECT_EQ(p->m_rcInner.left, main.m_rcInner.left);
    Render(t, "trend_change_labels");
}

// In the morning session the first answer holds this morning, the whole day before and part of the day
// before that: a second day needs no ask, a third one does.
TEST_F(TrendPage, InTheMorningTheFirstAnswerAlreadyHoldsTheDayBefore)
{
    CTechZoushiView* t = EnterTrendAt(bvtest::moment::kMorning);
    ASSERT_NE(t, nullptr);
    CKLineChartObj& c = *t->m_pChart;
    ExpectDays(c, 1);
    // today's minutes from 9:30 to the one in progress, 10:15
    EXPECT_EQ(c.BarCount() - c.m_nBaseSlot, 46);
    const std::size_t asks = station->KLineAsks().size();
    Press(t, Qt::Key_Down);
    ASSERT_NE(Trend(), nullptr);
    EXPECT_EQ(c.m_series.m_nDays, 2);
    ExpectDays(c, 2);
    EXPECT_EQ(station->KLineAsks().size(), asks);
    Press(t, Qt::Key_Down);
    ASSERT_NE(Trend(), nullptr);
    EXPECT_EQ(c.m_series.m_nDays, 3);
    EXPECT_GT(station->KLineAsks().size(), asks);
    ExpectDays(c, 3);
    Render(t, "trend_3days_morning");
}

// With the cross-hair hidden, End and Home step the clicked region's indicator, but the trend's price
// line stays: a click on the price region and then either key only says so.
TEST_F(TrendPage, EndAndHomeNeverReplaceThePriceLine)
{
    CTechZoushiView* t = EnterTrendAt(bvtest::moment::kAfterClose);
    ASSERT_NE(t, nullptr);
    CKLineChartObj& c = *t->m_pChart;
    ASSERT_EQ(c.m_aPanels.size(), 3u);
    auto click = [&](const CDrawChart& p) {
        const CPoint at((p.m_rcInner.left + p.m_rcInner.right) / 2, (p.m_rcInner.top + p.m_rcInner.bottom) / 2);
        MPress(t, at);
        MRelease(t, at);
        // the click shows the cross-hair, where End and Home move it; Esc hides it again
        Press(t, Qt::Key_Escape);
    };
    CDrawChart& main = *c.m_aPanels[0];
    const CTechAnalysisObj* price = main.CurrentIndicator();
    const std::string name = main.m_strName;
    click(main);
    ASSERT_EQ(c.m_nActivePanel, 0);
    ASSERT_FALSE(c.m_bCursorShown);
    for (int key : {Qt::Key_End, Qt::Key_Home}) {
        ClearPrompts();
        Press(t, static_cast<Qt::Key>(key));
        ASSERT_EQ(GetPromptLog().size(), 1u) << key;
        EXPECT_EQ(GetPromptLog()[0].text, "分时走势主图不能更换指标!");
        EXPECT_EQ(main.CurrentIndicator(), price);
        EXPECT_EQ(main.m_strName, name);
        EXPECT_EQ(main.m_kind, PanelKind::Price);
    }
    Render(t, "trend_price_kept");

    // the volume region below still steps through its list, silently
    ClearPrompts();
    CDrawChart& vol = *c.m_aPanels[1];
    const std::string volName = vol.m_strName;
    click(vol);
    ASSERT_EQ(c.m_nActivePanel, 1);
    Press(t, Qt::Key_End);
    EXPECT_TRUE(GetPromptLog().empty());
    EXPECT_NE(vol.m_strName, volName);
}

// A thinly traded fund: the station's answers leave out its minutes without a deal, as real answers do.
// Each minute keeps its time's column over two days, the gaps flat at the close before, and the lunch
// break's separator stands between 11:30 and 13:01.
TEST_F(TrendPage, AMinuteWithoutADealKeepsItsColumn)
{
    CTechZoushiView* t = EnterFundTrendAt(bvtest::moment::kAfterClose);
    ASSERT_NE(t, nullptr);
    CKLineChartObj& c = *t->m_pChart;
    Press(t, Qt::Key_Down);
    ASSERT_NE(Trend(), nullptr);
    ASSERT_EQ(c.m_series.m_nDays, 2);
    // both days are over: each fills its 240 columns
    EXPECT_EQ(c.BarCount() - c.m_nBaseSlot, 2 * 240);
    ExpectMinutesInTheirColumns(c, 2);
    const auto marks = c.m_aPanels.front()->SessionSeparators();
    std::set<int> at;
    for (const auto& m : marks)
        at.insert(m.nBar);
    EXPECT_EQ(at, (std::set<int>{c.m_nBaseSlot + 120, c.m_nBaseSlot + 240, c.m_nBaseSlot + 360}));
    Render(t, "trend_fund_2days_gaps");
}

// In the session, a minute that comes after minutes without a deal goes to its own column, the
// minutes between filled flat.
TEST_F(TrendPage, ALiveMinuteAfterAGapGoesToItsColumn)
{
    CTechZoushiView* t = EnterFundTrendAt(bvtest::moment::kMorning);
    ASSERT_NE(t, nullptr);
    CKLineChartObj& c = *t->m_pChart;
    ExpectMinutesInTheirColumns(c, 1, false);
    ASSERT_TRUE(StocksSubscribed({stock}));
    // ten minutes on, a deal: 10:25 is its minute's column (9:31 is the first)
    const std::time_t now = station->Market().Now();
    const int before = c.BarCount();
    station->Market().SetNow(now + 10 * 60);
    station->Market().Step({stock}, {});
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return c.BarCount() > before; }));
    const Bar& last = c.Bars()[c.BarCount() - 1];
    const std::time_t day = DayStart(last.nTime);
    EXPECT_EQ(c.BarCount() - 1 - c.m_nBaseSlot, static_cast<int>((last.nTime - SlotTime(day, 0)) / 60));
    for (int i = before; i < c.BarCount() - 1; ++i) {
        EXPECT_EQ(c.Bars()[i].nVolume, 0) << i;
        EXPECT_EQ(c.Bars()[i].nTime, c.Bars()[i - 1].nTime + 60) << i;
    }
    Render(t, "trend_fund_live_after_gap");
}

// During a futures exchange's morning break (10:15-10:30) a contract's trend holds the day's minutes
// up to the break and its quote column the last trade, as the list does.
TEST_F(TrendPage, AContractsTrendAndQuotesDrawDuringTheMorningBreak)
{
    RunAt(202612091020);
    ASSERT_NE(Start(760), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0 && Securities().pQhInfo; }));
    int k = -1;
    // a contract of the market without night sessions
    for (int c = 0; c < Securities().nQhCount && k < 0; ++c)
        if (Securities().pQhCode[c].abKey[0] == 50 && Securities().pQhInfo[c].bFlags != 0)
            k = c;
    ASSERT_GE(k, 0);
    // its daily chart (a contract's digits are also a share's code: the wizard would offer both), then
    // Enter: its trend
    ASSERT_TRUE(frame->OpenTechPage(Securities().pQhCode[k].abKey, 12));
    auto* daily = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
    ASSERT_TRUE(daily && WaitFor([&] { return daily->m_pChart && daily->m_pChart->BarCount() > 0; }));
    Press(daily, Qt::Key_Return);
    CTechZoushiView* t = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (t = dynamic_cast<CTechZoushiView*>(frame->GetActiveView())) != nullptr; }));
    const auto minutes = station->Market().Tape().Minutes(sim::CSimMarket::ContractId(k), station->Market().Now());
    ASSERT_FALSE(minutes.empty());
    // the last minute before the break closes the price line
    auto closesOnTheBreak = [&] {
        const CKLineChartObj* c = t->m_pChart;
        return c && c->BarCount() > c->m_nBaseSlot && c->Bars()[c->BarCount() - 1].nClose == minutes.back().nClose;
    };
    ASSERT_TRUE(WaitFor(closesOnTheBreak));
    EXPECT_EQ(PanelNames(*t->m_pChart).front(), "FenShiTu");
    // a push: the quote column shows the last trade and its change, the chart ends on it
    ASSERT_TRUE(ContractsSubscribed({k}));
    station->PushOnce();
    // a figure of the quote column by its label, without its leading up/down mark
    auto cell = [&](const char* label) {
        const CDrawListTable* list = t->m_pListTable;
        if (!list)
            return std::string();
        const auto& entries = list->Entries();
        for (std::size_t e = 0; e < entries.size(); ++e)
            if (entries[e].szLabel && std::string(entries[e].szLabel) == label) {
                std::string text = list->ValueText(static_cast<int>(e));
                if (!text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == ' '))
                    text.erase(0, 1);
                return GbkToUtf8(text);
            }
        return std::string();
    };
    EXPECT_TRUE(WaitFor([&] { return cell("最新") == std::to_string(Securities().pQhHq[k].Slot(8)); })) << cell("最新");
    EXPECT_NE(cell("涨跌"), "－");
    EXPECT_NE(cell("涨跌"), "");
    EXPECT_EQ(t->m_pChart->Bars()[t->m_pChart->BarCount() - 1].nClose,
              static_cast<LONG>(Securities().pQhHq[k].Slot(8)));
    Render(t, "trend_contract_in_the_break");
}

// Every contract the station lists finds the trading-time record of its sessions: the minutes a day of
// its trend lays out are the station's session minutes, a night session starting where the station's does.
TEST_F(TrendPage, EveryContractFindsTheSessionsItTrades)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0 && Securities().pQhCode; }));
    ASSERT_EQ(Securities().nQhCount, static_cast<int>(station->Market().Contracts().size()));
    for (int c = 0; c < Securities().nQhCount; ++c) {
        const BYTE* key = Securities().pQhCode[c].abKey;
        const std::string code(reinterpret_cast<const char*>(key + 1), 6);
        const TradeTimeRec* r = FindJyTimeRecord(FrameTables(), key);
        ASSERT_NE(r, nullptr) << code;
        const std::vector<sim::SessionSpan> spans = sim::MarketSessions(key[0]);
        int minutes = 0;
        for (const sim::SessionSpan& s : spans)
            minutes += s.nClose - s.nOpen;
        EXPECT_EQ(TradeTimeSlots(r), minutes) << code;
        const bool night = spans.front().nOpen < 0;
        EXPECT_EQ((*r)[0] == 'N', night) << code;
        if (night) {
            EXPECT_EQ(RecU16(*r, 107), 1440 + spans.front().nOpen) << code;
        }
    }
}
