// Chart pages of a night-session contract left open across 21:00 in the running frame against the
// simulated station: the night opens the next trading day, so a chart of days or longer opens that
// day's bar (or follows the week or month it lies in) and keeps the day before's bar and day file as
// they were, and the tick list of a chart page shows the new day's deals from its first one.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "charts/DrawTickTable.h"
#include "charts/StockAnalisysPageView.h"
#include "charts/TechZoushiView.h"
#include "charts/TrendChartStock.h"
#include "charts/core/ChartChoices.h"
#include "platform/core/Resource.h"
#include "charts/TechAnalisysPageView.h"
#include "charts/core/KLineCore.h"
#include "market/StockTables.h"
#include "platform/core/Profile.h"
#include "program/ProgramLookups.h"
#include "sim/station/Station.h"
#include "sim/station/Tape.h"
#include "support/ChartFrame.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;

class NightOpen : public ChartFrame {
protected:
    // the station again, its clock standing at t
    void StationAt(std::time_t t)
    {
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.tNow = t;
        StartStation(c);
    }
    CTechAnalisysPageView* Page() { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()); }
    // the day file of the contract as the station holds its days (the file keeps the station's times:
    // the chart's times less the day offset), all but the newest `missing` of them
    static std::string DayFile(const std::vector<sim::SimBar>& days, std::size_t missing)
    {
        std::string s;
        for (std::size_t i = 0; i + missing < days.size(); ++i)
            s.append(reinterpret_cast<const char*>(&days[i]), sizeof(Bar));
        return s;
    }
    static Bar RecordAt(const std::string& file, std::size_t i)
    {
        Bar b{};
        if ((i + 1) * sizeof b <= file.size())
            std::memcpy(&b, file.data() + i * sizeof b, sizeof b);
        return b;
    }
};

void ExpectSameBar(const Bar& got, const Bar& want, const std::string& what)
{
    EXPECT_EQ(got.nTime, want.nTime) << what;
    EXPECT_EQ(got.nOpen, want.nOpen) << what;
    EXPECT_EQ(got.nHigh, want.nHigh) << what;
    EXPECT_EQ(got.nLow, want.nLow) << what;
    EXPECT_EQ(got.nClose, want.nClose) << what;
    EXPECT_EQ(got.nVolume, want.nVolume) << what;
    EXPECT_EQ(got.nExtra, want.nExtra) << what;
}

} // namespace

// A daily, weekly, monthly or custom-days chart of a night-session contract open since 20:57: the
// night's first pushes open the next trading day. On a Thursday that is Friday (a new day and a new
// custom-days bar; the same week and month); on Friday 31 July it is Monday 3 August (a new day, week
// and month). The bar before stays as it was, the new day's figures are the contract's record, and
// the day file written back holds the day before as the station has it.
TEST_F(NightOpen, ChartsOfDaysAndLongerOpenTheNightsTradingDay)
{
    struct Case {
        const char* name;
        long long before, open; // yyyymmddhhmm
        int period;
        bool newBar;
    };
    const Case cases[] = {
        {"day_thursday", 202612102057, 202612102100, PERIOD_DAY, true},
        {"week_thursday", 202612102057, 202612102100, PERIOD_WEEK, false},
        {"month_thursday", 202612102057, 202612102100, PERIOD_MONTH, false},
        {"days2_thursday", 202612102057, 202612102100, PERIOD_CUSTOM_DAYS, true},
        {"day_friday", 202607312057, 202607312100, PERIOD_DAY, true},
        {"week_friday", 202607312057, 202607312100, PERIOD_WEEK, true},
        {"month_friday", 202607312057, 202607312100, PERIOD_MONTH, true},
    };
    // the futures data directory, there when the program starts
    const std::string qh = dir.file("qh");
    std::filesystem::create_directories(qh);
    WritePrivateProfileString("System", "QhDataDir", qh + "/", "bvterm.ini");
    // one case: an assertion that fails ends it, and the next starts the program again
    auto run = [&](const Case& k) {
        std::optional<bvtest::PinnedClock> clock;
        clock.emplace(k.before);
        StationAt(clock->At());
        ASSERT_NE(Start(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0; }, 60000));
        const int contract = NightContract();
        ASSERT_GE(contract, 0);
        // the key copied: the tables are made again when the station's answers replace the cached ones
        BYTE key[7];
        std::memcpy(key, Securities().pQhCode[contract].abKey, sizeof key);
        const DWORD offset = Securities().pQhSeries[Securities().pQhInfo[contract].chSeries].dwTimeOffset;
        ASSERT_EQ(offset, 10800u) << "the metals' trading day starts at 21:00 the evening before";
        // the day file lacks the newest three days, which the chart asks for
        const std::vector<sim::SimBar> days = station->KLineSeries(true, contract, 0x90, 0);
        ASSERT_GT(days.size(), 10u);
        std::string rel = GetHisPath(std::string(), "qh/", key, PERIOD_DAY, 0, Securities().pQhInfo[contract].bFlags);
        ASSERT_FALSE(rel.empty());
        std::replace(rel.begin(), rel.end(), '\\', '/');
        std::filesystem::create_directories(std::filesystem::path(dir.file(rel)).parent_path());
        const std::string file = DayFile(days, 3);
        dir.write(rel, file);

        ASSERT_TRUE(frame->OpenTechPage(key, k.period));
        CTechAnalisysPageView* v = Page();
        ASSERT_NE(v, nullptr);
        CKLineChartObj& c = *v->m_pChart;
        // every answer asked for is in (a chart of days or longer from the day file stops asking)
        ASSERT_TRUE(WaitFor(
            [&] { return c.BarCount() > 2 && c.m_series.m_bLiveReady && c.m_series.m_aSerials.empty(); }, 60000))
            << c.BarCount() << " bars, live " << c.m_series.m_bLiveReady;
        ASSERT_TRUE(ContractsSubscribed({contract}));
        const int held = c.BarCount();
        const Bar before = c.Bars()[held - 1], earlier = c.Bars()[held - 2];
        Render(v, std::string("night_open_") + k.name + "_before");

        // the night opens; its first deals come with the pushes
        clock.emplace(k.open);
        const std::time_t open = clock->At();
        const sim::SimQuote& q = station->Market().Contracts()[static_cast<std::size_t>(contract)].q;
        const int tradingDay = sim::CSimTape::TradingDay(key[0], open);
        for (const int at : {20, 40, 60}) {
            station->Market().SetNow(open + at);
            station->PushOnce();
        }
        ASSERT_TRUE(WaitFor(
            [&] {
                const Bar& b = c.Bars()[c.BarCount() - 1];
                return q.nVolume > 0 && b.nClose == q.nLast && TimeToDate(b.nTime) >= TimeToDate(before.nTime) &&
                       (k.newBar ? b.nVolume == q.nVolume : b.nVolume == before.nVolume + q.nVolume);
            },
            60000))
            << "the newest bar: close " << c.Bars()[c.BarCount() - 1].nClose << " of " << q.nLast << ", volume "
            << c.Bars()[c.BarCount() - 1].nVolume << " with the night's " << q.nVolume;
        Render(v, std::string("night_open_") + k.name + "_after");
        const Bar now = c.Bars()[c.BarCount() - 1];
        if (k.newBar) {
            ASSERT_EQ(c.BarCount(), held + 1);
            ExpectSameBar(c.Bars()[held - 1], before, "the bar before the night");
            EXPECT_EQ(TimeToDate(now.nTime), tradingDay);
            EXPECT_EQ(now.nOpen, q.nOpen);
            EXPECT_EQ(now.nHigh, q.nHigh);
            EXPECT_EQ(now.nLow, q.nLow);
        } else {
            ASSERT_EQ(c.BarCount(), held);
            ExpectSameBar(c.Bars()[held - 2], earlier, "the bar before the one the night goes into");
            EXPECT_EQ(now.nOpen, before.nOpen);
            EXPECT_EQ(now.nHigh, std::max<std::int32_t>(before.nHigh, q.nHigh));
            EXPECT_EQ(now.nLow, std::min<std::int32_t>(before.nLow, q.nLow));
        }

        // another contract writes the day history back: the station's days up to the one before the
        // night, and for a daily chart the night's day behind them
        const std::size_t asks = station->KLineAsks().size();
        BYTE other[7];
        std::memcpy(other, Securities().pQhCode[contract + 1].abKey, sizeof other);
        v->SetSecurity(other);
        ASSERT_TRUE(WaitFor([&] { return station->KLineAsks().size() > asks; }, 60000));
        const std::string back = dir.read(rel);
        if (k.period == PERIOD_CUSTOM_DAYS) {
            EXPECT_EQ(back, file) << "a chart of several days keeps off the day file";
        } else {
            // a week's or month's chart keeps its live day in the daily history it is built from
            ASSERT_EQ(back.size(), (days.size() + 1) * sizeof(Bar));
            for (std::size_t i = 0; i < days.size(); ++i) {
                // the day's bar, its time of day perhaps its last deal's
                const sim::SimBar& d = days[i];
                Bar r = RecordAt(back, i);
                ASSERT_EQ(TimeToDate(r.nTime), TimeToDate(d.nTime)) << "day file record " << i;
                r.nTime = d.nTime;
                ExpectSameBar(r, Bar{d.nTime, d.nOpen, d.nHigh, d.nLow, d.nClose, d.nVolume, d.nExtra},
                              "day file record " + std::to_string(i));
            }
            const Bar night = RecordAt(back, days.size());
            EXPECT_EQ(TimeToDate(night.nTime + static_cast<std::time_t>(offset)), tradingDay);
            EXPECT_EQ(night.nClose, q.nLast);
            EXPECT_EQ(night.nVolume, q.nVolume);
        }
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        run(k);
        bvtest::CloseFrame(hFrame, 3000);
    }
}

// The tick list of every chart page that shows one, for a share and a night-session contract, opened
// before the open with no push till then, before the open with pushes, or during trading: after each
// push the listed volumes add up to what the day dealt since the page's first answer (its answer's own
// rows aside), and from the open on to the new day's total alone, none of the day before's rows left.
TEST_F(NightOpen, EveryChartPagesTickListListsEachDealFromTheFirstAndStartsTheNewDay)
{
    enum Kind { Minute, Day, Week, Trend, Trend3, StockPage };
    const char* const kindNames[] = {"1min", "day", "week", "trend", "trend3", "stock_page"};
    enum When { BeforeQuiet, BeforePushed, Trading };
    const char* const whenNames[] = {"before_quiet", "before_pushed", "trading"};
    // the clock before the open and the open (Thursday 10 December): the share's 09:27 and 09:30, the
    // contract's 20:57 and 21:00; trading: 10:00 for both (the contract's day session)
    struct Security {
        const char* name;
        bool contract;
        long long before, open;
    };
    const Security securities[] = {{"share", false, 202612100927, 202612100930},
                                   {"contract", true, 202612102057, 202612102100}};
    RegisterPageView(PAGE_TREND, &CreateTechZoushiPage);
    RegisterPageView(PAGE_TICK, &CreateTechZoushiPage); // as the program registers them
    RegisterStockTickPage(&CreateStockAnalysisPage);
    auto run = [&](const Security& sec, When when, Kind kind) {
        std::optional<bvtest::PinnedClock> clock;
        clock.emplace(when == Trading ? 202612101000 : sec.before);
        StationAt(clock->At());
        ChartChoices().nTrendDays = kind == Trend3 ? 3 : 1;
        ASSERT_NE(Start(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0; }, 60000));
        const int index = sec.contract ? NightContract() : PlainStock();
        ASSERT_GE(index, 0);
        BYTE key[7];
        std::memcpy(key,
                    sec.contract ? Securities().pQhCode[index].abKey
                                 : station->Market().Stocks()[static_cast<std::size_t>(index)].abRec,
                    sizeof key);
        // the page as the user reaches it from another chart of the security, whose quotes the program
        // has by then: the K-line page of the period from the monthly chart, 分析 › 分时走势 or a share's
        // Tick (its stock analysis page) from the daily chart
        const int period = kind == Minute ? PERIOD_MIN1 : (kind == Week ? PERIOD_WEEK : PERIOD_DAY);
        ASSERT_TRUE(frame->OpenTechPage(key, kind <= Week ? PERIOD_MONTH : PERIOD_DAY));
        ASSERT_TRUE(sec.contract ? ContractsSubscribed({index}) : StocksSubscribed({index}));
        ASSERT_TRUE(StationCaughtUp());
        if (kind <= Week) {
            ASSERT_TRUE(frame->OpenTechPage(key, period));
        }
        if (kind == Trend || kind == Trend3)
            frame->SendMessage(WM_COMMAND, ID_PERIOD_TREND, 0);
        if (kind == StockPage)
            frame->SendMessage(WM_COMMAND, ID_PERIOD_TICK, 0);
        const CDrawTickTable* list = nullptr;
        CWnd* page = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                page = frame->GetActiveView();
                if (kind == StockPage) {
                    auto* v = dynamic_cast<CStockAnalisysPageView*>(page);
                    list = v ? v->m_pTickTable : nullptr;
                    return v && v->m_pTrend && v->m_pTrend->Loaded();
                }
                auto* v = dynamic_cast<CTechAnalisysPageView*>(page);
                if (!v || (kind >= Trend) != (dynamic_cast<CTechZoushiView*>(v) != nullptr) || !v->m_pChart ||
                    (kind <= Week && v->m_nPeriod != period))
                    return false;
                list = v->m_pTickTable;
                return v->m_pChart->m_series.m_bLiveReady && v->m_pChart->m_series.m_aSerials.empty();
            },
            60000));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(sec.contract ? ContractsSubscribed({index}) : StocksSubscribed({index}));
        ASSERT_TRUE(StationCaughtUp());
        const sim::SimQuote& q = sec.contract ? station->Market().Contracts()[static_cast<std::size_t>(index)].q
                                              : station->Market().Stocks()[static_cast<std::size_t>(index)].q;
        auto listed = [&] {
            long long sum = 0;
            for (const CDrawTickTable::Row& r : list->Rows())
                sum += r.rec.nVolume;
            return sum;
        };
        // what the page's first answer listed, and the day's total then
        const long long answered = listed(), dealtBefore = q.nVolume;
        const std::string name = std::string("tick_list_") + sec.name + "_" + whenNames[when] + "_" + kindNames[kind];
        auto push = [&](std::time_t at, long long from, long long aside) {
            station->Market().SetNow(at);
            station->PushOnce();
            if (WaitFor([&] { return listed() - aside == q.nVolume - from; }, 60000))
                return true;
            ADD_FAILURE() << at - clock->At() << " s: the list's deals add up to " << listed() - aside << " in "
                          << list->Rows().size() << " rows, the day dealt " << q.nVolume - from;
            return false;
        };
        if (when == Trading) {
            for (const int at : {10, 20, 30})
                ASSERT_TRUE(push(clock->At() + at, dealtBefore, answered));
            Render(page, name);
            return;
        }
        if (when == BeforePushed) {
            for (const int at : {10, 40})
                ASSERT_TRUE(push(clock->At() + at, dealtBefore, answered));
        }
        Render(page, name + "_before");
        clock.emplace(sec.open);
        const std::time_t open = clock->At();
        for (const int at : {5, 20, 40}) {
            ASSERT_TRUE(push(open + at, 0, 0));
            for (const CDrawTickTable::Row& r : list->Rows()) {
                const std::time_t t = r.rec.nTime; // the record is packed
                ASSERT_TRUE(!sec.contract || t >= open) << r.strTime;
            }
        }
        EXPECT_FALSE(list->Rows().empty());
        Render(page, name + "_after");
    };
    for (const Security& sec : securities)
        for (const When when : {BeforeQuiet, BeforePushed, Trading})
            for (const Kind kind : {Minute, Day, Week, Trend, Trend3, StockPage}) {
                if (kind == StockPage && sec.contract)
                    continue; // a contract's Tick is its deal chart, which has no list
                SCOPED_TRACE(std::string(sec.name) + " " + whenNames[when] + " " + kindNames[kind]);
                run(sec, when, kind);
                bvtest::CloseFrame(hFrame, 3000);
            }
    ChartChoices().nTrendDays = 1;
    RegisterPageView(PAGE_TICK, nullptr);
    RegisterStockTickPage(nullptr);
}
