// The intraday trend in the running frame against the simulated station with its clock fixed inside a
// session: one point per elapsed session minute, the last price and the average price those of the
// station's own deals, pushes moving the current minute and opening the next, and a contract's night
// session dated by the trading day it opens.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "app/PageKinds.h"
#include "charts/core/ChartChoices.h"
#include "charts/DrawTickTable.h"
#include "charts/TechZoushiView.h"
#include "charts/TrendDraw.h"
#include "charts/core/TrendCore.h"
#include "market/ColumnDefs.h"
#include "market/PageRecords.h"
#include "program/ProgramLookups.h"
#include "pages/DrawIndexTable.h"
#include "pages/DrawListTable.h"
#include "pages/DrawQuoteTable.h"
#include "pages/SysControl.h"
#include "pages/core/FieldValues.h"
#include "pages/core/Formatters.h"
#include "platform/core/Profile.h"
#include "sim/station/Station.h"
#include "sim/station/TickAnswers.h"
#include "support/ChartFrame.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

namespace {

using bvtest::WaitFor;

class TrendView : public ChartFrame {
protected:
    void SetUp() override
    {
        ChartFrame::SetUp();
        RegisterPageView(PAGE_TREND, &CreateTechZoushiPage);
        RegisterPageView(PAGE_TICK, &CreateTechZoushiPage); // as the program registers it
        ChartChoices().nTrendDays = 1;
        Securities().nDefaultPeriod = 0;
    }
    void TearDown() override
    {
        ChartFrame::TearDown();
        RegisterPageView(PAGE_TICK, nullptr);
    }
    // the station again, its clock standing at t
    void ClockAt(std::time_t t)
    {
        t0 = t;
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.tNow = t;
        station = std::make_unique<sim::CSimStation>(c);
        station->AddUser("demo", "demo");
        ASSERT_TRUE(station->Start());
        WritePrivateProfileString("行情主站", "Port0", std::to_string(station->Port()), "bvterm.ini");
    }
    // a contract's intraday page of the given kind, switched to as the frame switches to a page record
    void OpenContractPage(WORD kind, int contract)
    {
        PvInfo rec = FreshPvInfo();
        rec.wKind = kind;
        rec.dwSubKind = SUBKIND_INTRADAY;
        std::memcpy(rec.abKey, Securities().pQhCode[contract].abKey, 7);
        rec.nIndex = static_cast<SHORT>(contract);
        frame->SwitchPage(&rec);
    }
    // the trend page once its chart holds the minutes of the trading day
    CTechZoushiView* Trend(int tradingDay, bool futures)
    {
        CTechZoushiView* t = nullptr;
        if (!WaitFor([&] {
                t = dynamic_cast<CTechZoushiView*>(frame->GetActiveView());
                const CKLineChartObj* c = t ? t->m_pChart : nullptr;
                return c && c->BarCount() > 0 && c->m_nDayIndex == c->m_series.m_nDays &&
                       static_cast<int>(c->m_aDayStarts.size()) > c->m_series.m_nDays &&
                       TradingDateOf(c->Bars()[c->BarCount() - 1].nTime, futures) == tradingDay;
            })) {
            ADD_FAILURE() << "no trend of " << tradingDay;
            return nullptr;
        }
        return t;
    }
    // the bars of one trading day
    static std::vector<Bar> DayBars(const CKLineChartObj& c, int day, bool futures)
    {
        std::vector<Bar> out;
        for (int i = 0; i < c.BarCount(); ++i)
            if (TradingDateOf(c.Bars()[i].nTime, futures) == day)
                out.push_back(c.Bars()[i]);
        return out;
    }
    // the station's average price of the day: its deals' value over their volume, in price units
    double TapeAverage(int id)
    {
        double value = 0, volume = 0;
        for (const sim::SimDeal& d : station->Market().Tape().Deals(id, station->Market().Now())) {
            value += static_cast<double>(d.nValue);
            volume += d.nVolume;
        }
        return volume > 0 ? value / volume : 0;
    }
    std::time_t t0 = 0;
};

TEST_F(TrendView, ShareMinutesLastAndAverageAreTheTapesAndPushesMoveTheMinute)
{
    // Friday 10:30:20: sixty whole minutes and the one in progress
    ClockAt(DateToTime(20261211) + 10 * 3600 + 30 * 60 + 20);
    ASSERT_NE(Start(), nullptr);
    const int stock = PlainStock();
    const sim::SimStock& st = station->Market().Stocks()[static_cast<std::size_t>(stock)];
    // the share's K-line page, then 分析 › 分时走势
    ASSERT_NE(TypePlainStock(0), nullptr);
    frame->SendMessage(WM_COMMAND, ID_PERIOD_TREND, 0);
    CTechZoushiView* t = Trend(20261211, false);
    ASSERT_NE(t, nullptr);
    CKLineChartObj& c = *t->m_pChart;
    EXPECT_EQ(std::memcmp(t->CurrentKey(), st.abRec, 7), 0);
    EXPECT_EQ(c.m_strPeriod, " 分时图");
    // the session table the station reports is dated by the day its bars belong to
    EXPECT_EQ(Securities().SessionTableSh.dwDate, 20261211u);

    std::vector<Bar> day = DayBars(c, 20261211, false);
    ASSERT_EQ(day.size(), 61u);
    for (std::size_t i = 0; i < day.size(); ++i)
        ASSERT_EQ(day[i].nTime, DateToTime(20261211) + (9 * 60 + 31 + static_cast<int>(i)) * 60) << i;

    const int id = sim::CSimMarket::StockId(stock);
    EXPECT_EQ(day.back().nClose, station->Market().Tape().Deals(id, station->Market().Now()).back().nPrice);
    Render(t, "trend_share_1day");
    {
        // a minute under the cross-hair: its price against the previous close, in the price-level layout
        CDrawQuoteTable& q = *t->m_pQuoteTable;
        EXPECT_EQ(q.Layout(), QUOTE_LEVEL);
        const CDrawChart& main = *c.m_aPanels[0];
        const int bar = c.BarCount() - 10;
        t->SendMessage(WM_LBUTTONDOWN, 0,
                       MAKELONG(static_cast<WORD>(main.GetBarX(bar)),
                                static_cast<WORD>(main.m_rcInner.top + main.m_rcInner.Height() / 2)));
        ASSERT_TRUE(c.m_bCursorShown);
        Render(t, "trend_share_cursor");
        ASSERT_TRUE(q.IsSelectable());
        BYTE key[10]{};
        std::memcpy(key, t->CurrentKey(), 9);
        const double div = c.m_nPriceDivisor;
        char want[FORMAT_BUFFER];
        FormatDoubleVsRef2(c.Bars()[c.m_nCursor].nClose / div, GetStockRefValue(key) / div, c.m_nDecimals, want);
        EXPECT_EQ(q.QuoteCellText(3), want);
        EXPECT_EQ(q.QuoteCellText(9).substr(1), std::to_string(c.Bars()[c.m_nCursor].nVolume));
        t->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    }

    // a push in the minute in progress moves its point; the chart, the list and the station's last deal
    // agree on the price
    ASSERT_TRUE(StocksSubscribed({stock}));
    const int held = c.BarCount();
    const Bar before = c.Bars()[held - 1];
    station->Market().SetNow(t0 + 25);
    station->PushOnce();
    BYTE row[10]{};
    std::memcpy(row, st.abRec, 7);
    FieldContext ctx;
    ASSERT_TRUE(WaitFor([&] {
        return BuildFieldContext(Securities(), row, ctx) && FieldSlot(ctx, 8) != 0 &&
               c.Bars()[c.BarCount() - 1].nVolume > before.nVolume;
    }));
    const LONG last = station->Market().Tape().Deals(id, station->Market().Now()).back().nPrice;
    {
        // the column beside the chart: the share's name and code, its last price as the list shows it,
        // the push's deal at the bottom of the deals
        const CDrawTickTable& deals = *t->m_pTickTable;
        ASSERT_TRUE(WaitFor([&] { return !deals.Rows().empty(); }));
        const std::string code(reinterpret_cast<const char*>(st.abRec + 1), 6);
        EXPECT_EQ(t->m_pIndexTable->Line(1), code);
        EXPECT_FALSE(t->m_pIndexTable->Line(0).empty());
        const std::string lastText = FormatFieldText(ctx, COLUMNKEY{8, 0x11, 0, 1, 0, -1}, false, false).substr(1);
        const CDrawListTable& list = *t->m_pListTable;
        char mark = 0;
        EXPECT_EQ(ShownFieldText(list.ValueText(list.EntryOfField(8)), &mark), lastText);
        EXPECT_EQ(deals.Rows().back().strPrice.substr(1), lastText);
        EXPECT_EQ(list.Entries().size(), 38u);
    }
    EXPECT_EQ(c.BarCount(), held);
    EXPECT_EQ(c.Bars()[held - 1].nTime, before.nTime);
    EXPECT_EQ(c.Bars()[held - 1].nClose, last);
    EXPECT_EQ(static_cast<LONG>(FieldSlot(ctx, 8)), last);
    {
        // the day's minute bars add up to its 总手: the hands of the station's deals
        long long hands = 0, bars = 0;
        for (const sim::SimDeal& d : station->Market().Tape().Deals(id, station->Market().Now()))
            hands += d.nVolume / 100;
        for (const Bar& b : DayBars(c, 20261211, false))
            bars += b.nVolume;
        EXPECT_EQ(bars, hands);
    }
    {
        // the push repaints the minute's columns and the title lines, not the chart
        const std::vector<CRect>& parts = c.m_aRepaint;
        ASSERT_FALSE(parts.empty());
        long area = 0;
        for (const CRect& r : parts) {
            area += static_cast<long>(r.Width()) * r.Height();
            EXPECT_TRUE(CRect().IntersectRect(&r, &c.m_rcPos) && (r & c.m_rcPos) == r);
        }
        EXPECT_LT(area, static_cast<long>(c.m_rcPos.Width()) * c.m_rcPos.Height() / 4);
        const CDrawChart& main = *c.m_aPanels[0];
        const int x = main.GetBarX(held - 1), y = main.ValueToYClamped(static_cast<float>(last));
        EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const CRect& r) { return r.PtInRect(CPoint(x, y)); }))
            << "the current minute's point";
        EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const CRect& r) { return r == main.m_rcTitle; }));
        // what the window shows after painting those parts alone is what a whole repaint draws
        QCoreApplication::processEvents();
        t->UpdateWindow();
        ASSERT_NE(t->GetBackImage(), nullptr);
        const QImage partial = t->GetBackImage()->copy();
        t->Invalidate(FALSE);
        t->UpdateWindow();
        const QImage whole = t->GetBackImage()->copy();
        ASSERT_EQ(partial.size(), whole.size());
        int differ = 0;
        for (int yy = 0; yy < whole.height(); ++yy)
            for (int xx = 0; xx < whole.width(); ++xx)
                differ += partial.pixel(xx, yy) != whole.pixel(xx, yy);
        EXPECT_EQ(differ, 0);
    }

    // the average line and the list's 均价 are the deals' amount over their volume
    const double avg = TapeAverage(id);
    EXPECT_NEAR(TrendAverages(*c.m_aPanels[0]).back(), avg, 1.0);
    COLUMNKEY col{246, 0, 0, 0, 0, -1};
    double dv = 0;
    EXPECT_NEAR(GetFieldValue(ctx, col, dv), avg, 1.0);

    // the next minute's deal appends a point
    station->Market().SetNow(t0 + 60);
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return c.BarCount() == held + 1; }));
    EXPECT_EQ(c.Bars()[held].nTime, before.nTime + 60);
    EXPECT_EQ(c.Bars()[held].nClose, station->Market().Stocks()[static_cast<std::size_t>(stock)].q.nLast);
    EXPECT_NEAR(TrendAverages(*c.m_aPanels[0]).back(), TapeAverage(id), 1.0);

    // three days: the two trading days before, each from its first minute
    t->SendMessage(WM_COMMAND, ID_SHOW_DAYS_BASE + 3, 0);
    ASSERT_NE(Trend(20261211, false), nullptr);
    std::set<int> shown;
    for (int i = c.m_nBaseSlot; i < c.BarCount(); ++i)
        shown.insert(TradingDateOf(c.Bars()[i].nTime, false));
    EXPECT_EQ(shown, (std::set<int>{20261209, 20261210, 20261211}));
    EXPECT_EQ(c.m_strPeriod, "3天分时");
    {
        // the session separators: solid where a day begins, dotted at the lunch break inside a day;
        // Friday has its morning only so far
        const CDrawChart& main = *c.m_aPanels[0];
        std::vector<std::pair<std::time_t, bool>> marks;
        for (const CDrawChart::SessionMark& m : main.SessionSeparators()) {
            marks.emplace_back(c.Bars()[m.nBar].nTime, m.bSolid);
            EXPECT_EQ(m.x, (main.GetBarX(m.nBar - 1) + main.GetBarX(m.nBar)) / 2);
        }
        const std::vector<std::pair<std::time_t, bool>> want = {
            {DateToTime(20261209) + 13 * 3600 + 60, false},
            {DateToTime(20261210) + 9 * 3600 + 31 * 60, true},
            {DateToTime(20261210) + 13 * 3600 + 60, false},
            {DateToTime(20261211) + 9 * 3600 + 31 * 60, true},
        };
        EXPECT_EQ(marks, want);
        // the volume and MACD regions: a fixed-row axis with round steps, the same separators
        const CDrawChart& vol = *c.m_aPanels[1];
        EXPECT_EQ(vol.Axis(), CDrawChart::AxisKind::FixedRows);
        EXPECT_EQ(vol.SessionSeparators().size(), want.size());
        const auto labels = vol.AxisLabels();
        ASSERT_EQ(static_cast<int>(labels.size()), vol.m_nRows - 1);
        for (std::size_t k = 0; k < labels.size(); ++k)
            EXPECT_EQ(labels[k].y, vol.m_aRowY[k + 1]) << k;
        EXPECT_FLOAT_EQ(vol.m_fMin, 0);
    }
    Render(t, "trend_share_3days");
}

// The time axis under a one-day trend names the session's opening, each break and the close where
// those minutes have their columns, a share's and a day contract's alike.
// A thin share's first deal: the amount counts whole ten thousands of yuan, which over a few hands is
// mostly rounding (6 hands at 27.16 are 2 ten thousands, 33.33 a share). The list's 均价 and the trend's
// average line, on one day and over three, stay at the deal's price: the day's traded range.
TEST_F(TrendView, AThinSharesFirstDealAveragesAtItsPrice)
{
    // Friday's open: the shares of the first exchange that have not traded yet
    ClockAt(DateToTime(20261211) + 9 * 3600 + 30 * 60);
    int stock = -1;
    const auto& st = station->Market().Stocks();
    for (std::size_t i = 0; i < st.size() && stock < 0; ++i)
        if (st[i].abRec[0] == 0x11 &&
            station->Market().Tape().Summary(sim::CSimMarket::StockId(static_cast<int>(i)), t0).nDeals == 0)
            stock = static_cast<int>(i);
    ASSERT_GE(stock, 0);
    const sim::SimStock& s = st[static_cast<std::size_t>(stock)];
    const LONG price = s.q.nPrevClose;
    // the fewest hands whose amount, rounded to whole ten thousands of yuan, is one or more of them and far
    // off the price over the hands (the fault shows)
    const LONG unit = sim::CSimMarket::StockUnit(s);
    auto amount = [&](LONG h) { return sim::TenThousandYuan(price * h * 100LL, unit); };
    auto rounded = [&](LONG h) { return 100.0 * unit * amount(h) * 100 / (h * 100); };
    LONG hands = 1;
    while (hands < 20 && (amount(hands) < 1 || std::fabs(rounded(hands) - price) < price / 10.0))
        ++hands;
    ASSERT_GE(amount(hands), 1);
    ASSERT_GE(std::fabs(rounded(hands) - price), price / 10.0);

    ASSERT_NE(Start(), nullptr);
    for (int k = 1; k <= 6; ++k)
        frame->SendMessage(WM_CHAR, s.abRec[k], 0);
    frame->SendMessage(WM_CHAR, 13, 0);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()) != nullptr; }));
    frame->SendMessage(WM_COMMAND, ID_PERIOD_TREND, 0);
    CTechZoushiView* t = Trend(20261211, false);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(StocksSubscribed({stock}));

    // the deal, pushed as the station pushes it
    station->Market().SetNow(t0 + 20);
    station->Market().DealStock(stock, price, hands * 100);
    station->SendPacket(station->Market().BuildPush({stock}, {false}, {}, {}, static_cast<DWORD>(t0 + 20)));
    const CKLineChartObj& c = *t->m_pChart;
    ASSERT_TRUE(WaitFor([&] { return c.Bars()[c.BarCount() - 1].nVolume == hands; }));
    ASSERT_EQ(static_cast<LONG>(c.Bars()[c.BarCount() - 1].nExtra),
              sim::TenThousandYuan(price * hands * 100LL, unit)); // the minute carries the day's amount

    auto expectAtPrice = [&](const char* what) {
        SCOPED_TRACE(what);
        BYTE row[10]{};
        std::memcpy(row, s.abRec, 7);
        FieldContext ctx;
        ASSERT_TRUE(BuildFieldContext(Securities(), row, ctx));
        double d = 0;
        EXPECT_EQ(GetFieldValue(ctx, COLUMNKEY{246, 0, 0, 0, 0, -1}, d), price);
        const CDrawListTable& list = *t->m_pListTable;
        ASSERT_TRUE(WaitFor([&] { return !list.ValueText(list.EntryOfField(246)).empty(); }));
        char mark = 0;
        EXPECT_EQ(ShownFieldText(list.ValueText(list.EntryOfField(246)), &mark),
                  ShownFieldText(list.ValueText(list.EntryOfField(8)), &mark));
        // the average line over the day's minutes: the price from the deal on
        const std::vector<float> avg = TrendAverages(*t->m_pChart->m_aPanels[0]);
        ASSERT_EQ(static_cast<int>(avg.size()), t->m_pChart->BarCount());
        const CKLineChartObj& k = *t->m_pChart;
        for (int i = k.m_nBaseSlot; i < k.BarCount(); ++i)
            if (TradingDateOf(k.Bars()[i].nTime, false) == 20261211 && k.Bars()[i].nVolume > 0) {
                EXPECT_FLOAT_EQ(avg[static_cast<std::size_t>(i)], static_cast<float>(price)) << i;
            }
        EXPECT_FLOAT_EQ(avg.back(), static_cast<float>(price));
    };
    expectAtPrice("one day, the deal pushed");
    Render(t, "trend_thin_first_deal");
    // three days: the minutes asked again, the deal's among them
    t->SendMessage(WM_COMMAND, ID_SHOW_DAYS_BASE + 3, 0);
    t = Trend(20261211, false);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(WaitFor([&] { return t->m_pChart->Bars()[t->m_pChart->BarCount() - 1].nVolume == hands; }));
    expectAtPrice("three days, the minutes answered");
    Render(t, "trend_thin_first_deal_3days");
}

TEST_F(TrendView, TheTimeAxisNamesTheOpeningEachBreakAndTheClose)
{
    // Friday 10:30:20, inside both markets' morning sessions
    ClockAt(DateToTime(20261211) + 10 * 3600 + 30 * 60 + 20);
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0; }));
    int contract = -1;
    for (int k = 0; k < Securities().nQhCount && contract < 0; ++k)
        if (Securities().pQhCode[k].abKey[0] == 50 && Securities().pQhInfo && Securities().pQhInfo[k].bFlags != 0)
            contract = k;
    ASSERT_GE(contract, 0);
    struct Case {
        const char* name;
        bool futures;
        std::vector<std::pair<int, const char*>> breaks; // slot after the break, its time
        const char* close;
    };
    const Case cases[] = {
        {"trend_axis_share", false, {{120, "11:30"}}, "15:00"},
        {"trend_axis_contract", true, {{75, "10:15"}, {135, "11:30"}}, "15:00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.futures) {
            OpenContractPage(PAGE_TREND, contract);
        } else {
            ASSERT_NE(TypePlainStock(0), nullptr);
            frame->SendMessage(WM_COMMAND, ID_PERIOD_TREND, 0);
        }
        CTechZoushiView* t = Trend(20261211, k.futures);
        ASSERT_NE(t, nullptr);
        const CKLineChartObj& c = *t->m_pChart;
        const CDrawChart& main = *c.m_aPanels[0];
        Render(t, k.name);
        QImage img(bvtest::screenFile(k.name));
        ASSERT_FALSE(img.isNull());
        const COLORREF tc = SysCtrlGetColor(80);
        const QRgb text = qRgb(GetRValue(tc), GetGValue(tc), GetBValue(tc));
        // text pixels of the time band between two x positions
        auto inked = [&](int from, int to) {
            int pixels = 0;
            for (int y = c.m_rcTimeAxis.top + 2; y < c.m_rcTimeAxis.bottom; ++y)
                for (int x = std::max(from, 0); x < std::min(to, img.width()); ++x)
                    pixels += (img.pixel(x, y) | 0xFF000000) == text;
            return pixels;
        };
        const int open = main.GetBarX(c.m_nBaseSlot);
        ASSERT_GE(open, 0);
        EXPECT_GT(inked(open - 52, open + 20), 20) << "the day and its opening time";
        for (const auto& [slot, time] : k.breaks) {
            const int x = main.GetBarX(c.m_nBaseSlot + slot);
            ASSERT_GE(x, 0) << time;
            EXPECT_GT(inked(x - 14, x + 20), 20) << time;
        }
        const int end = main.GetBarX(c.m_nBaseSlot + c.m_nSlotsPerDay - 1);
        ASSERT_GE(end, 0);
        EXPECT_GT(inked(end - 34, end + 2), 20) << k.close;
    }
}

TEST_F(TrendView, ANightSessionOpensTheNextTradingDay)
{
    // Thursday 22:15:20: the night session of Friday's trading day
    ClockAt(DateToTime(20261210) + 22 * 3600 + 15 * 60 + 20);
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0; }));
    ASSERT_EQ(Securities().pQhCode[0].abKey[0], 48); // a metal: night session 21:00-02:30
    // kind 32864 (Enter with the default period 0) shows the trend until the tick page exists
    OpenContractPage(PAGE_TICK, 0);
    CTechZoushiView* t = Trend(20261211, true);
    ASSERT_NE(t, nullptr);
    CKLineChartObj& c = *t->m_pChart;

    // the night so far: 21:00 to the minute in progress, labelled by their starts
    const std::vector<Bar> night = DayBars(c, 20261211, true);
    ASSERT_EQ(night.size(), 76u);
    EXPECT_EQ(night.front().nTime, DateToTime(20261210) + 21 * 3600);
    EXPECT_EQ(night.back().nTime, DateToTime(20261210) + 22 * 3600 + 15 * 60);
    EXPECT_EQ(c.m_aDayStarts.back(), c.BarCount() - 76);
    // the day's slots are its trading-time record's: 330 night and 225 day minutes
    EXPECT_EQ(c.m_nSlotsPerDay, 555);
    EXPECT_EQ(night.back().nClose, station->Market().Contracts()[0].q.nLast);
    EXPECT_TRUE(c.m_aPanels[0]->SessionSeparators().empty()) << "the night session so far is one session";
    // the answer's last deals in the column beside the chart, the newest the contract's last price
    const CDrawTickTable& deals = *t->m_pTickTable;
    ASSERT_FALSE(deals.Rows().empty());
    {
        BYTE row[10]{};
        std::memcpy(row, Securities().pQhCode[0].abKey, 7);
        FieldContext ctx;
        ASSERT_TRUE(BuildFieldContext(Securities(), row, ctx));
        char text[FORMAT_BUFFER];
        FormatPriceVsRef(station->Market().Contracts()[0].q.nLast, ctx.nRefPrice, ctx.nDivisor, ctx.nDecimals, text);
        EXPECT_EQ(deals.Rows().back().strPrice.substr(1), std::string(text + 1));
        EXPECT_EQ(t->m_pListTable->Entries().size(), CDrawListTable::EntriesFor(2).size());
    }
    Render(t, "trend_future_1day");

    // pushes: the minute in progress, then the next
    ASSERT_TRUE(ContractsSubscribed({0}));
    const int held = c.BarCount();
    const Bar before = c.Bars()[held - 1];
    station->Market().SetNow(t0 + 30);
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return c.Bars()[c.BarCount() - 1].nVolume > before.nVolume; }));
    EXPECT_EQ(c.BarCount(), held);
    EXPECT_EQ(c.Bars()[held - 1].nClose, station->Market().Contracts()[0].q.nLast);
    station->Market().SetNow(t0 + 60);
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return c.BarCount() == held + 1; }));
    EXPECT_EQ(c.Bars()[held].nTime, before.nTime + 60);

    t->SendMessage(WM_COMMAND, ID_SHOW_DAYS_BASE + 3, 0);
    ASSERT_NE(Trend(20261211, true), nullptr);
    std::set<int> shown;
    for (int i = c.m_nBaseSlot; i < c.BarCount(); ++i)
        shown.insert(TradingDateOf(c.Bars()[i].nTime, true));
    EXPECT_EQ(shown, (std::set<int>{20261209, 20261210, 20261211}));
    // Thursday's trading day: Wednesday's night and Thursday's day sessions
    const std::vector<Bar> thursday = DayBars(c, 20261210, true);
    ASSERT_EQ(thursday.size(), 330u + 225u);
    EXPECT_EQ(thursday.front().nTime, DateToTime(20261209) + 21 * 3600);
    EXPECT_EQ(thursday.back().nTime, DateToTime(20261210) + 14 * 3600 + 59 * 60);
    Render(t, "trend_future_3days");
    {
        // each day is named on the axis by its own date, not only by the night's opening time: the
        // labels of two following days differ, and the first day's reaches left of its opening
        QImage img(bvtest::screenFile("trend_future_3days"));
        ASSERT_FALSE(img.isNull());
        const CDrawChart& main = *c.m_aPanels[0];
        const COLORREF tc = SysCtrlGetColor(80);
        const QRgb text = qRgb(GetRValue(tc), GetGValue(tc), GetBValue(tc));
        auto band = [&](int from, int to) {
            std::vector<bool> ink;
            for (int y = c.m_rcTimeAxis.top + 2; y < c.m_rcTimeAxis.bottom; ++y)
                for (int x = from; x < to; ++x)
                    ink.push_back(x >= 0 && x < img.width() && (img.pixel(x, y) | 0xFF000000) == text);
            return ink;
        };
        auto inked = [](const std::vector<bool>& v) { return std::count(v.begin(), v.end(), true); };
        std::vector<int> opens;
        for (int d = 0; d < 3; ++d)
            opens.push_back(main.GetBarX(c.m_nBaseSlot + d * c.m_nSlotsPerDay));
        ASSERT_GE(opens[0], 0);
        EXPECT_GT(inked(band(opens[0] - 52, opens[0] - 20)), 20) << "the first day has no date";
        const auto second = band(opens[1] - 14, opens[1] + 30), third = band(opens[2] - 14, opens[2] + 30);
        EXPECT_GT(inked(second), 20);
        EXPECT_NE(second, third) << "the second and third days carry the same label";
    }

    // the relative pair: the product keeps relative months; its first month (C1, this contract today) shown on this page,
    // titled so, its minutes asked as a follow-up
    ASSERT_TRUE(t->CanSelectRelativeContract());
    BYTE want[10];
    std::memcpy(want, c.m_key.data(), 9);
    want[9] = 1;
    ASSERT_TRUE(ResolveRelativeContract(want));
    const std::size_t asked = station->KLineAsks().size();
    t->SendMessage(WM_COMMAND, ID_RELATIVE_BASE + 1, 0);
    EXPECT_EQ(t->m_bySelector, 1);
    EXPECT_EQ(std::memcmp(t->CurrentKey(), want, 7), 0);
    EXPECT_NE(c.m_strTitleCode.find(" C1"), std::string::npos) << c.m_strTitleCode;
    const std::string& shortName = t->m_pIndexTable->Line(1);
    EXPECT_EQ(shortName.substr(shortName.size() - 3), " C1");
    ASSERT_TRUE(WaitFor([&] { return station->KLineAsks().size() > asked; }));
    EXPECT_EQ(station->KLineAsks()[asked].wAskType, 0x8911);
    ASSERT_NE(Trend(20261211, true), nullptr);
    {
        CCmdUI ui;
        ui.m_nID = ID_RELATIVE_BASE + 1;
        t->OnUpdateCmdUI(&ui);
        EXPECT_TRUE(ui.m_bEnabled);
        EXPECT_EQ(ui.m_nCheck, 1);
    }
    Render(t, "trend_future_relative_c1");
}

// At a contract's open, before its first deal, the trend rolls to the new trading day: an empty plot
// under the new day's date, nothing of the day before at its left edge, and the same axis once the
// first minute comes.
TEST_F(TrendView, TheTrendRollsToTheNewDayAtItsOpenBeforeItsFirstDeal)
{
    struct Case {
        const char* name;
        bool night;     // a metal with a night session, else a day contract
        long long call; // the call before the new day's first deal
        std::time_t firstDeal;
        std::time_t firstMinute;
    };
    const Case cases[] = {
        // 20:59, the night's call: Friday's trading day opens with Thursday's night session
        {"trend_future_rolled_empty_day", true, 202612102059, DateToTime(20261210) + 21 * 3600 + 10,
         DateToTime(20261210) + 21 * 3600},
        // 08:59 on Friday, a day contract's call
        {"trend_day_contract_rolled_empty_day", false, 202612110859, DateToTime(20261211) + 9 * 3600 + 10,
         DateToTime(20261211) + 9 * 3600},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Thursday 14:30: the day session of Thursday's trading day
        ClockAt(DateToTime(20261210) + 14 * 3600 + 30 * 60);
        ASSERT_NE(Start(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0; }));
        int contract = -1;
        for (int i = 0; i < Securities().nQhCount && contract < 0; ++i) {
            const bool night = Securities().pQhCode[i].abKey[0] == 48;
            if (night == k.night && (night || (Securities().pQhCode[i].abKey[0] == 50 && Securities().pQhInfo &&
                                               Securities().pQhInfo[i].bFlags != 0)))
                contract = i;
        }
        ASSERT_GE(contract, 0);
        OpenContractPage(PAGE_TICK, contract);
        CTechZoushiView* t = Trend(20261210, true);
        ASSERT_NE(t, nullptr);
        CKLineChartObj& c = *t->m_pChart;
        ASSERT_TRUE(ContractsSubscribed({contract}));
        const int held = c.BarCount();
        ASSERT_LT(c.m_nBaseSlot, held);

        const bvtest::PinnedClock call(k.call);
        station->Market().SetNow(call.At());
        station->PushPreOpen(contract);
        ASSERT_TRUE(WaitFor([&] { return c.m_nBaseSlot == held; })) << c.m_nBaseSlot << " of " << held;
        EXPECT_EQ(c.BarCount(), held);
        EXPECT_EQ(c.m_aDayStarts.back(), held);
        Render(t, k.name);
        const QImage empty(bvtest::screenFile(k.name));
        ASSERT_FALSE(empty.isNull());
        // the volume and MACD regions hold nothing of Thursday: their first columns are as bare as
        // their middle, row by row
        for (std::size_t p = 1; p < c.m_aPanels.size(); ++p) {
            const CRect& r = c.m_aPanels[p]->m_rcInner;
            const int bare = r.left + r.Width() / 2;
            int drawn = 0;
            for (int y = r.top + 1; y < r.bottom - 1; ++y)
                for (int x = r.left + 1; x < r.left + 3; ++x)
                    drawn += empty.pixel(x, y) != empty.pixel(bare, y);
            EXPECT_EQ(drawn, 0) << "region " << p;
        }

        // the first deal: the new day's first minute opens the day shown, Thursday stays before it
        station->Market().SetNow(k.firstDeal);
        station->PushOnce();
        ASSERT_TRUE(WaitFor([&] { return c.BarCount() > held; }));
        EXPECT_EQ(c.m_nBaseSlot, held);
        EXPECT_EQ(TradingDateOf(c.Bars()[c.m_nBaseSlot].nTime, true), 20261211);
        EXPECT_EQ(c.Bars()[c.m_nBaseSlot].nTime, k.firstMinute);
        // its volume the day's deals so far, not taken against Thursday's total
        EXPECT_GT(c.Bars()[c.m_nBaseSlot].nVolume, 0);
        EXPECT_LE(c.Bars()[c.m_nBaseSlot].nVolume,
                  static_cast<int>(station->Market().Contracts()[static_cast<std::size_t>(contract)].q.nVolume));
        EXPECT_EQ(TradingDateOf(c.Bars()[held - 1].nTime, true), 20261210);
        // the axis named the new day before its first deal as it does now
        const std::string dealt = std::string(k.name) + "_dealt";
        Render(t, dealt);
        const QImage after(bvtest::screenFile(dealt));
        ASSERT_FALSE(after.isNull());
        const int open = c.m_aPanels[0]->GetBarX(c.m_nBaseSlot);
        ASSERT_GE(open, 0);
        int differ = 0;
        for (int y = c.m_rcTimeAxis.top + 2; y < c.m_rcTimeAxis.bottom; ++y)
            for (int x = c.m_rcTimeAxis.left; x < open + 80; ++x)
                differ += empty.pixel(x, y) != after.pixel(x, y);
        EXPECT_EQ(differ, 0) << "the opening's label";
        bvtest::CloseFrame(hFrame, 3000); // the next case starts the program again
    }
}

// A contract's trend open since before the night's open: at 21:00 the station starts the new trading
// day, the trend rolls to it, and the new day's first minute holds that minute's deals, never a
// difference taken against the day before's total.
TEST_F(TrendView, AContractsTrendOpenAcrossTheNightsOpenFollowsTheNewDay)
{
    std::optional<bvtest::PinnedClock> clock;
    clock.emplace(202612102057); // Thursday, before the night session of Friday's trading day
    ClockAt(clock->At());
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0; }));
    const int contract = NightContract();
    ASSERT_GE(contract, 0);
    OpenContractPage(PAGE_TICK, contract);
    CTechZoushiView* t = Trend(20261210, true);
    ASSERT_NE(t, nullptr);
    CKLineChartObj& c = *t->m_pChart;
    ASSERT_TRUE(ContractsSubscribed({contract}));
    const int held = c.BarCount();
    Render(t, "trend_future_before_night_open");

    // the night opens: the station's pushes of its first seconds
    const int id = sim::CSimMarket::ContractId(contract);
    auto minuteVolume = [&](std::time_t from) {
        LONG v = 0;
        for (const sim::SimDeal& d : station->Market().Tape().Deals(id, station->Market().Now()))
            v += d.tTime >= from && d.tTime < from + 60 ? d.nVolume : 0;
        return v;
    };
    clock.emplace(202612102100);
    const std::time_t open = clock->At();
    for (const int at : {0, 20, 40}) {
        station->Market().SetNow(open + at);
        station->PushOnce();
        ASSERT_TRUE(WaitFor([&] {
            return c.BarCount() > held && c.Bars()[c.BarCount() - 1].nVolume == minuteVolume(open);
        })) << at
            << ": " << c.Bars()[c.BarCount() - 1].nVolume << " of " << minuteVolume(open);
    }
    EXPECT_EQ(c.m_nBaseSlot, held);
    EXPECT_EQ(c.BarCount(), held + 1);
    EXPECT_EQ(c.Bars()[held].nTime, open);
    EXPECT_EQ(TradingDateOf(c.Bars()[held].nTime, true), 20261211);
    EXPECT_EQ(c.Bars()[held].nClose, station->Market().Contracts()[static_cast<std::size_t>(contract)].q.nLast);
    Render(t, "trend_future_after_night_open");
}

// A contract's trend lists the answer's last deals with the open-interest change each one made (the 仓
// column): the station's, signed, as the pushed deals show theirs.
TEST_F(TrendView, AContractsAnsweredDealsShowTheirOpenInterestChange)
{
    ClockAt(DateToTime(20261211) + 10 * 3600 + 15 * 60 + 20); // Friday 10:15:20, the day session
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0; }));
    OpenContractPage(PAGE_TREND, 0);
    CTechZoushiView* t = Trend(20261211, true);
    ASSERT_NE(t, nullptr);
    const CDrawTickTable& deals = *t->m_pTickTable;
    ASSERT_TRUE(WaitFor([&] { return !deals.Rows().empty(); }));
    const int id = sim::CSimMarket::ContractId(0);
    const sim::CSimTape::Security* sec = station->Market().Tape().Find(id);
    ASSERT_NE(sec, nullptr);
    const std::vector<sim::SimDeal> ticks = station->Market().Tape().Ticks(id, station->Market().Now(), 11);
    ASSERT_GE(ticks.size(), deals.Rows().size());
    // the rows are the newest deals, oldest first: each one's change is the station's
    int moved = 0;
    const std::size_t skip = ticks.size() - deals.Rows().size();
    for (std::size_t k = 0; k < deals.Rows().size(); ++k) {
        const sim::SimDeal& d = ticks[skip + k];
        const LONG change = sim::DealOiChange(d, sec->nLot);
        char want[16];
        std::snprintf(want, sizeof want, "%+d", static_cast<int>(change));
        const std::int64_t at = deals.Rows()[k].rec.nTime;
        EXPECT_EQ(at, d.tTime) << k;
        EXPECT_EQ(deals.Rows()[k].strOi, want) << k;
        moved += change != 0;
    }
    EXPECT_GT(moved, 0) << "no answered deal changed the open interest";
    Render(t, "trend_future_deal_open_interest");
}

// A share's trend and daily chart open in a program started before 09:30: at the open the station
// dates its tables by the new trading day, and each page moves on to it and follows the day's deals.
TEST_F(TrendView, ASharesPagesOpenAcrossTheOpenFollowTheNewDay)
{
    struct Case {
        const char* name;
        bool trend; // else the daily chart
    };
    for (const Case& k : {Case{"share_trend", true}, Case{"share_daily", false}}) {
        SCOPED_TRACE(k.name);
        std::optional<bvtest::PinnedClock> clock;
        clock.emplace(202612100927); // Thursday before the open: Wednesday is the trading day
        ClockAt(clock->At());
        ASSERT_NE(Start(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return Securities().SessionTableSh.dwDate == 20261209u; }));
        const int stock = PlainStock();
        const int id = sim::CSimMarket::StockId(stock);
        CTechAnalisysPageView* v = TypePlainStock(0);
        ASSERT_NE(v, nullptr);
        if (k.trend) {
            frame->SendMessage(WM_COMMAND, ID_PERIOD_TREND, 0);
            v = Trend(20261209, false);
            ASSERT_NE(v, nullptr);
        }
        CKLineChartObj& c = *v->m_pChart;
        ASSERT_EQ(c.m_series.m_nPeriod, k.trend ? PERIOD_MIN1 : PERIOD_DAY);
        ASSERT_TRUE(StocksSubscribed({stock}));
        const Bar wednesday = c.Bars()[c.BarCount() - 1];
        Render(v, std::string(k.name) + "_before_open");

        // the open, and deals in its first two minutes
        clock.emplace(202612100930);
        const std::time_t open = clock->At();
        for (const int at : {0, 30, 70}) {
            station->Market().SetNow(open + at);
            station->PushOnce();
        }
        const sim::SimDaySummary day = station->Market().Tape().Summary(id, station->Market().Now());
        ASSERT_GT(day.nDeals, 0);
        auto follows = [&] {
            const int n = c.BarCount();
            if (n < 2 || TradingDateOf(c.Bars()[n - 1].nTime, false) != 20261210 || c.Bars()[n - 1].nClose != day.nLast)
                return false;
            // the day's hands: the daily bar's, or the new day's minutes added up
            int hands = 0;
            for (int i = n; i-- > 0 && TradingDateOf(c.Bars()[i].nTime, false) == 20261210;)
                hands += c.Bars()[i].nVolume;
            return hands == day.nVolume / 100;
        };
        ASSERT_TRUE(WaitFor(follows)) << c.Bars()[c.BarCount() - 1].nTime << " " << c.Bars()[c.BarCount() - 1].nVolume
                                      << " of " << day.nVolume / 100;
        EXPECT_EQ(Securities().SessionTableSh.dwDate, 20261210u);
        if (k.trend) {
            // the new day's minutes in their own slots from 09:31, Wednesday's before them
            const std::vector<Bar> thursday = DayBars(c, 20261210, false);
            ASSERT_EQ(thursday.size(), 2u);
            EXPECT_EQ(thursday.front().nTime, DateToTime(20261210) + (9 * 60 + 31) * 60);
            EXPECT_EQ(c.m_aDayStarts.back(), c.BarCount() - 2);
        } else {
            // Wednesday's bar as it was, Thursday's behind it
            const Bar& before = c.Bars()[c.BarCount() - 2];
            EXPECT_EQ(before.nTime, wednesday.nTime);
            EXPECT_EQ(before.nVolume, wednesday.nVolume);
            EXPECT_EQ(before.nClose, wednesday.nClose);
        }
        Render(v, std::string(k.name) + "_after_open");
        bvtest::CloseFrame(hFrame, 3000); // the next case starts the program again
    }
}

TEST_F(TrendView, AShareHasNoRelativeContracts)
{
    ClockAt(DateToTime(20261211) + 10 * 3600 + 30 * 60 + 20);
    ASSERT_NE(Start(), nullptr);
    ASSERT_NE(TypePlainStock(0), nullptr);
    frame->SendMessage(WM_COMMAND, ID_PERIOD_TREND, 0);
    CTechZoushiView* t = Trend(20261211, false);
    ASSERT_NE(t, nullptr);
    const std::string title = t->m_pChart->m_strTitleCode;
    EXPECT_FALSE(t->CanSelectRelativeContract());
    t->SendMessage(WM_COMMAND, ID_RELATIVE_BASE + 7, 0);
    EXPECT_EQ(t->m_bySelector, 0);
    EXPECT_EQ(t->m_pChart->m_strTitleCode, title);
    // the toolbar's period buttons show the trend, not the one-minute chart its bars are
    for (UINT id : {ID_PERIOD_TREND, ID_PERIOD_FIRST + 5u}) {
        CCmdUI ui;
        ui.m_nID = id;
        frame->OnUpdateCmdUI(&ui);
        EXPECT_EQ(ui.m_nCheck, id == ID_PERIOD_TREND ? 1 : 0) << id;
    }
}

} // namespace
