// The small trend of a share's daily chart against the station: the first answer's minutes are the
// station's, pushes move it; a double click on a bar shows that day's minutes with its date and pushes
// no longer reach it; a malformed past-day answer changes nothing.
#include "charts/core/ChartChoices.h"
#include "charts/DrawTickTable.h"
#include "charts/TrendChartMini.h"
#include "market/ColumnDefs.h"
#include "program/ProgramLookups.h"
#include "pages/DrawIndexTable.h"
#include "pages/DrawListTable.h"
#include "pages/DrawQuoteTable.h"
#include "pages/DrawReportTable.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/core/ProgramPaths.h"
#include "pages/core/Formatters.h"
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
        ChartChoices().nTechLowerPane = 1; // every technical page shares it: the program starts with the deals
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
    // the tape's minutes, then at most the minute in progress that the security's record brings
    ASSERT_GE(m.Filled(), static_cast<int>(today.size()));
    ASSERT_LE(m.Filled(), static_cast<int>(today.size()) + 1);
    for (std::size_t i = 0; i < today.size(); ++i)
        ASSERT_EQ(m.Prices()[i], today[i].nClose) << i;
    EXPECT_EQ(m.ShownDate(), 20261211);
    v->SendMessage(WM_COMMAND, ID_TOGGLE_MINI_TREND, 0); // the deals make room for it
    Render(v, "mini_trend_today");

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
    ASSERT_TRUE(StocksSubscribed({stock}));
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

// The column's panes lie one under the other, the lower one either the deals or the small trend: a day
// of deals never runs over the small trend, on a tall page or on one the trade bar made short.
TEST_F(MiniTrend, TheDealsAndTheSmallTrendTakeTurnsBelowTheQuote)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CTrendChartMini& m = *v->m_pMini;
    CDrawTickTable& deals = *v->m_pTickTable;
    const int stock = PlainStock();
    ASSERT_TRUE(WaitFor([&] { return m.Loaded() && !deals.Rows().empty(); }));
    ASSERT_TRUE(StocksSubscribed({stock}));
    // a few minutes of trading: more deals than the list keeps
    const int row = GetStockIndex(v->CurrentKey());
    ASSERT_GE(row, 0);
    for (int k = 1; deals.Rows().size() < CDrawTickTable::kMaxRows && k < 400; ++k) {
        const WORD stamp = Securities().pStockHq[row].wStamp;
        station->Market().SetNow(t0 + 5 * k);
        station->PushOnce();
        ASSERT_TRUE(WaitFor([&] { return Securities().pStockHq[row].wStamp != stamp; }));
    }
    ASSERT_EQ(deals.Rows().size(), static_cast<std::size_t>(CDrawTickTable::kMaxRows));

    auto expectApart = [&](const char* what) {
        SCOPED_TRACE(what);
        const CRect& column = v->m_rcData;
        ASSERT_GT(column.Width(), 0);
        std::vector<const CDrawObj*> shown;
        for (const CDrawObj* o : v->m_aPanes)
            if (!o->m_position.IsRectEmpty())
                shown.push_back(o);
        // the name header, the quote list and one lower pane
        ASSERT_EQ(shown.size(), 3u);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            CRect inside;
            inside.IntersectRect(&shown[i]->m_position, &column);
            EXPECT_EQ(inside, shown[i]->m_position) << i;
            for (std::size_t k = i + 1; k < shown.size(); ++k) {
                CRect both;
                EXPECT_FALSE(both.IntersectRect(&shown[i]->m_position, &shown[k]->m_position)) << i << " " << k;
            }
        }
        // the deals' rows end inside their own pane: the header line and the newest rows that fit
        if (!deals.m_position.IsRectEmpty()) {
            EXPECT_LE(deals.m_position.top + 18 * (1 + deals.VisibleRows()), deals.m_position.bottom);
        }
    };
    // the program starts with the deals below the quote
    EXPECT_TRUE(m.m_position.IsRectEmpty());
    EXPECT_GE(deals.m_position.top, v->m_pListTable->m_position.bottom);
    expectApart("deals");
    Render(v, "kline_right_column_deals");
    // a click on the deals brings the small trend in their place
    const CPoint at = deals.m_position.CenterPoint();
    Mouse(v, WM_LBUTTONDOWN, at.x, at.y);
    ASSERT_TRUE(WaitFor([&] { return !m.m_position.IsRectEmpty(); }));
    EXPECT_TRUE(deals.m_position.IsRectEmpty());
    expectApart("small trend");
    Render(v, "kline_right_column_trend");
    // the trade bar takes the lower part of the frame: the page is shorter
    host.MoveWindow(0, 0, 1000, 460);
    ASSERT_TRUE(WaitFor([&] { return v->m_rcData.bottom <= 460; }));
    expectApart("short page, small trend");
    v->SendMessage(WM_COMMAND, ID_TOGGLE_MINI_TREND, 0);
    EXPECT_TRUE(m.m_position.IsRectEmpty());
    expectApart("short page, deals");
    Render(v, "kline_right_column_short");
}

// With the cross-hair up the quote list gives its place to the bar under it (the K-line layout of the
// quote table); without it the list is back.
TEST_F(MiniTrend, TheCrossHairsBarStandsInTheQuoteTable)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    CDrawQuoteTable& q = *v->m_pQuoteTable;
    // the list shows the share's last price at once, not only after a push tick
    {
        const CDrawListTable& list = *v->m_pListTable;
        BYTE key[10]{};
        std::memcpy(key, v->CurrentKey(), 9);
        char want[FORMAT_BUFFER];
        FormatPriceVsRef(station->Market().Stocks()[static_cast<std::size_t>(PlainStock())].q.nLast,
                         GetStockRefValue(key), c.m_nPriceDivisor, c.m_nDecimals, want);
        EXPECT_TRUE(WaitFor([&] { return list.ValueText(list.EntryOfField(8)) == want; }))
            << list.ValueText(list.EntryOfField(8)) << " against " << want;
    }
    EXPECT_EQ(q.Layout(), QUOTE_KLINE);
    EXPECT_FALSE(q.IsSelectable());
    // a press on a bar shows the cross-hair there
    const CDrawChart& main = *c.m_aPanels[0];
    Mouse(v, WM_LBUTTONDOWN, main.GetBarX(c.BarCount() - 3), main.m_rcInner.top + main.m_rcInner.Height() / 2);
    ASSERT_TRUE(c.m_bCursorShown);
    Render(v, "kline_right_column_cursor");
    ASSERT_TRUE(q.IsSelectable());
    EXPECT_EQ(q.m_position, v->m_pListTable->m_position);
    const int at = c.m_nCursor;
    ASSERT_GT(at, 0);
    const Bar& b = c.Bars()[at];
    const LONG ref = c.Bars()[at - 1].nClose;
    auto price = [&](LONG value) {
        char buf[FORMAT_BUFFER];
        FormatPriceVsRef(value, ref, c.m_nPriceDivisor, c.m_nDecimals, buf);
        return std::string(buf);
    };
    // time, then open, high, low and close against the bar before, then the volume
    EXPECT_EQ(q.QuoteCellText(1), " " + std::to_string(TimeToDate(b.nTime)));
    EXPECT_EQ(q.QuoteCellText(3), price(b.nOpen));
    EXPECT_EQ(q.QuoteCellText(5), price(b.nHigh));
    EXPECT_EQ(q.QuoteCellText(7), price(b.nLow));
    EXPECT_EQ(q.QuoteCellText(9), price(b.nClose));
    EXPECT_EQ(q.QuoteCellText(11).substr(1), std::to_string(b.nVolume));
    Press(v, Qt::Key_Escape);
    ASSERT_FALSE(c.m_bCursorShown);
    Render(v, "kline_right_column_live");
    EXPECT_FALSE(q.IsSelectable());
}

// 右栏行情 as the pages opened afterwards take it: 取消 leaves the chart the whole page, 突出买卖价 puts the
// "RightHq" quote line over the short list, 显示 the name header over the whole list.
struct RightSettingCase {
    int setting;
    bool column, quoteLine;
    std::size_t entries;
};
class RightSetting : public MiniTrend, public ::testing::WithParamInterface<RightSettingCase> {
protected:
    // the quote line takes its columns from the program's column catalogue
    void SetUp() override
    {
        MiniTrend::SetUp();
        dir.copyResource("TblCol.cfg");
        ColumnDefs() = LoadColumnDefs(dir.file("TblCol.cfg"), dir.file("duZezera.cfg"));
        m_strCfg = ProgramPaths().strCfgFile;
        ProgramPaths().strCfgFile = dir.file("duZezera.cfg").c_str(); // its column-header sets
    }
    void TearDown() override
    {
        ColumnDefs() = ColumnDefList();
        ProgramPaths().strCfgFile = m_strCfg;
        MiniTrend::TearDown();
    }
    decltype(ProgramPaths().strCfgFile) m_strCfg;
};

TEST_P(RightSetting, ShapesTheColumn)
{
    const RightSettingCase k = GetParam();
    ASSERT_TRUE(LogIn("demo", "demo"));
    FrameServices()->Settings().nRightQuote = k.setting;
    const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(PlainStock())].abRec;
    host.MoveWindow(0, 0, 1000, 760);
    auto* v = new CTechAnalisysPageView(key, PERIOD_DAY);
    HostPage(v);
    ASSERT_TRUE(WaitFor([&] { return v->m_pChart && v->m_pChart->BarCount() > 0; }));
    CRect client;
    v->GetClientRect(&client);
    EXPECT_EQ(v->m_rcData.Width() > 0, k.column);
    EXPECT_EQ(v->m_pChart->m_rcPos.right, k.column ? client.right - v->m_pListTable->Width() : client.right);
    EXPECT_EQ(v->m_pRightHq != nullptr, k.quoteLine);
    EXPECT_EQ(v->m_pIndexTable == nullptr, k.quoteLine);
    EXPECT_EQ(v->m_pListTable->Entries().size(), k.entries);
    if (k.quoteLine) {
        EXPECT_EQ(v->m_aPanes[0], v->m_pRightHq);
        EXPECT_EQ(v->m_pRightHq->m_nMode, 2);
    }
    Render(v, "kline_right_setting_" + std::to_string(k.setting));
}

INSTANTIATE_TEST_SUITE_P(MiniTrend, RightSetting,
                         ::testing::Values(RightSettingCase{0, false, false, CDrawListTable::EntriesFor(0).size()},
                                           RightSettingCase{2, true, true, CDrawListTable::EntriesFor(0, 2).size()},
                                           RightSettingCase{1, true, false, CDrawListTable::EntriesFor(0).size()}));

} // namespace
