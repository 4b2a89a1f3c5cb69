// The small trend of a share's daily chart against the station: the first answer's minutes are the
// station's, pushes move it; a double click on a bar shows that day's minutes with its date and pushes
// no longer reach it; a malformed past-day answer changes nothing.
#include "charts/TrendChartMini.h"
#include "support/ChartStandIn.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using bvtest::WaitFor;

class MiniTrend : public ChartStandIn {
protected:
    void SetUp() override
    {
        ChartStandIn::SetUp();
        // Friday 10:30:20: sixty-one minutes of the session
        t0 = DateToTime(20261211) + 10 * 3600 + 30 * 60 + 20;
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.tNow = t0;
        StartStation(c);
    }
    std::time_t t0 = 0;
};

TEST_F(MiniTrend, TodayFromTheFirstAnswerThenADayOfABar)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->m_pMini, nullptr);
    CTrendChartMini& m = *v->m_pMini;
    const int stock = PlainStock();
    const int id = sim::CSimMarket::StockId(stock);
    ASSERT_TRUE(WaitFor([&] { return m.Loaded(); }));
    const std::vector<sim::SimMinute> today = station->Market().Tape().Minutes(id, station->Market().Now());
    ASSERT_EQ(m.Filled(), static_cast<int>(today.size()));
    for (int i = 0; i < m.Filled(); ++i)
        ASSERT_EQ(m.Prices()[static_cast<std::size_t>(i)], today[static_cast<std::size_t>(i)].nClose) << i;
    EXPECT_EQ(m.ShownDate(), 20261211);
    Render(v, "mini_trend_today");
    // it stands below the quote lines, never over them
    EXPECT_GE(m.m_position.top, v->m_panes.m_rcQuote.bottom);

    // a double click on a bar before the last (no cross-hair up) asks for its day
    CKLineChartObj& c = *v->m_pChart;
    ASSERT_FALSE(c.m_bCursorShown);
    const int bar = c.BarCount() - 5;
    const CDrawChart& main = *c.m_aPanels.front();
    Mouse(v, WM_LBUTTONDBLCLK, main.GetBarX(bar), main.m_rcInner.top + main.m_rcInner.Height() / 2);
    ASSERT_EQ(c.m_nCursor, bar);
    const int day = TimeToDate(c.Bars()[bar].nTime);
    ASSERT_TRUE(WaitFor([&] { return m.ShownDate() == day; }));
    const std::vector<sim::SimMinute> past = station->Market().Tape().DayMinutes(id, day);
    ASSERT_EQ(m.Filled(), static_cast<int>(past.size()));
    EXPECT_EQ(m.Filled(), 240); // the whole day
    for (int i = 0; i < m.Filled(); ++i)
        ASSERT_EQ(m.Prices()[static_cast<std::size_t>(i)], past[static_cast<std::size_t>(i)].nClose) << i;
    Render(v, "mini_trend_past_day");

    // a push no longer reaches the past day
    const std::vector<std::int32_t> before = m.Prices();
    ASSERT_TRUE(WaitFor([&] {
        const auto s = station->SubscribedStocks();
        return std::find(s.begin(), s.end(), stock) != s.end();
    }));
    station->Market().SetNow(t0 + 60);
    station->PushOnce();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(m.Prices(), before);
    EXPECT_EQ(m.ShownDate(), day);

    // a past-day answer whose count runs past the packet is cut to what it holds
    const std::string req = station->LastPacket(0x0F00);
    ASSERT_EQ(req.size(), 26u);
    std::string a(20, '\0');
    std::memcpy(&a[0], req.data(), 10);
    const std::int32_t date = 20261201, ref = 1000;
    const SHORT n = 30000;
    std::memcpy(&a[10], &date, 4);
    std::memcpy(&a[14], &ref, 4);
    std::memcpy(&a[18], &n, 2);
    for (int i = 0; i < 3; ++i) {
        std::int32_t rec[5] = {1000 + i, 100 * (i + 1), 0, 0, 0};
        a.append(reinterpret_cast<const char*>(rec), sizeof rec);
    }
    station->SendPacket(a);
    ASSERT_TRUE(WaitFor([&] { return m.ShownDate() == 20261201; }));
    EXPECT_EQ(m.Filled(), 3);
    EXPECT_EQ(m.Prices()[2], 1002);
}

} // namespace
