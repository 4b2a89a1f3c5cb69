// The futures tick page in the running frame against the station with its clock inside a session:
// kind 32864 of a contract opens it, its deals are the station's tape, a push appends the deal it
// brings, malformed answers leave it as it was, F1 lists the deals.
#include "platform/core/Clock.h"
#include "app/PageKinds.h"
#include "charts/ChartDataDlg.h"
#include "charts/QhTickPageView.h"
#include "charts/TechZoushiView.h"
#include "market/ContractLookups.h"
#include "market/PageRecords.h"
#include "market/StockTables.h"
#include "pages/core/FieldValues.h"
#include "sim/station/TickAnswers.h"
#include "platform/core/Resource.h"
#include "platform/ui/Menu.h"
#include "support/ChartFrame.h"
#include "support/MouseEvents.h"
#include "tests/support/TestSupport.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using bvtest::WaitFor;

class TickPage : public ChartFrame {
protected:
    void SetUp() override
    {
        ChartFrame::SetUp();
        // as the program registers them
        RegisterPageView(PAGE_TICK, &CreateTechZoushiPage);
        RegisterContractPageView(PAGE_TICK, &CreateQhTickPage);
    }
    void TearDown() override
    {
        ChartFrame::TearDown();
        RegisterPageView(PAGE_TICK, nullptr);
        RegisterContractPageView(PAGE_TICK, nullptr);
    }
    void ClockAt(std::time_t t)
    {
        t0 = t;
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.tNow = t;
        StartStation(c);
    }
    // kind 32864 of contract i, once its first block of deals is in
    CQhTickPageView* OpenTick(int i)
    {
        PvInfo rec = FreshPvInfo();
        rec.wKind = PAGE_TICK;
        rec.dwSubKind = SUBKIND_INTRADAY;
        std::memcpy(rec.abKey, Securities().pQhCode[i].abKey, 7);
        rec.nIndex = static_cast<SHORT>(i);
        frame->SwitchPage(&rec);
        CQhTickPageView* v = nullptr;
        if (!WaitFor([&] {
                v = dynamic_cast<CQhTickPageView*>(frame->GetActiveView());
                return v && v->m_pChart && v->m_pChart->DealCount() > 0;
            }))
            return nullptr;
        return v;
    }
    const std::vector<sim::SimDeal>& Tape(int contract)
    {
        return station->Market().Tape().Deals(sim::CSimMarket::ContractId(contract), station->Market().Now());
    }
    // a deal the page holds against the tape's: time, price, lots, side (at the bid a sale) and day volume
    static void ExpectSame(const Bar& b, const sim::SimDeal& d, LONG dayVolume, const std::string& at)
    {
        const DEALRECORD& r = AsDeal(b);
        EXPECT_EQ(r.nTime, d.tTime) << at;
        EXPECT_EQ(r.nPrice, d.nPrice) << at;
        EXPECT_EQ(r.nVolume, d.nVolume) << at;
        EXPECT_EQ(r.chSide, d.chSide == 'S' ? 'B' : 'S') << at;
        EXPECT_EQ(r.nDayVolume, dayVolume) << at;
    }
    // the frame logged in to a station whose clock stands on Friday 10:00:20, in the contract's day
    // session, with the futures tables in
    bool StartInSession()
    {
        ClockAt(DateToTime(20261211) + 10 * 3600 + 20);
        return Start() && WaitFor([&] { return Securities().nQhCount > 0; });
    }
    std::time_t t0 = 0;
};

TEST_F(TickPage, DealsAreTheTapesAndAPushAppendsOne)
{
    ASSERT_TRUE(StartInSession());
    CQhTickPageView* v = OpenTick(0);
    ASSERT_NE(v, nullptr);
    CQhTickTu& c = *v->m_pChart;
    EXPECT_EQ(std::memcmp(v->CurrentKey(), Securities().pQhCode[0].abKey, 7), 0);
    // the first request: a first tick request of the contract, its bytes past the index zero
    const std::string req = station->LastPacket(0x89D3);
    ASSERT_EQ(req.size(), 21u);
    EXPECT_EQ(static_cast<BYTE>(req[12]), Securities().pQhCode[0].abKey[0]);
    EXPECT_EQ(req.substr(17), std::string(4, '\0'));

    // the newest deals of the tape, in order, each with the day's volume up to it
    const std::vector<sim::SimDeal>& tape = Tape(0);
    const int n = c.DealCount();
    ASSERT_GE(static_cast<int>(tape.size()), n);
    ASSERT_GT(n, 20);
    LONG cum = 0;
    const std::size_t from = tape.size() - static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < tape.size(); ++i) {
        cum += tape[i].nVolume;
        if (i >= from)
            ExpectSame(c.Deals()[i - from], tape[i], cum, "deal " + std::to_string(i));
    }
    // the newest deal carries the contract's open interest, the day's change from its first
    const sim::SimQuote& q0 = station->Market().Contracts()[0].q;
    EXPECT_EQ(AsDeal(c.Deals().back()).nOpenInterest, q0.nOpenInterest);
    EXPECT_EQ(AsDeal(c.Deals().back()).nOiChange, q0.nOpenInterest - q0.nPrevOpenInterest);
    Render(v, "tick_page_contract");
    // the newest deal's values in the tick table right of the chart
    {
        ASSERT_NE(v->m_pDealTable, nullptr);
        const CDrawQuoteTable& t = *v->m_pDealTable;
        EXPECT_EQ(t.Layout(), QUOTE_TICK);
        EXPECT_EQ(t.m_wSource, 1);
        auto value = [&](const char* label) {
            for (int i = 0; i + 1 < t.QuoteCellCount(); ++i)
                if (t.QuoteCellText(i) == label) {
                    std::string s = t.QuoteCellText(i + 1);
                    s.erase(0, s.find_first_not_of("+- "));
                    return s;
                }
            return std::string("(no ") + label + ")";
        };
        BYTE row[10]{};
        std::memcpy(row, Securities().pQhCode[0].abKey, 7);
        FieldContext ctx;
        ASSERT_TRUE(BuildFieldContext(Securities(), row, ctx));
        const DEALRECORD& d = AsDeal(c.Deals().back());
        char price[32];
        std::snprintf(price, sizeof price, "%.*f", static_cast<int>(ctx.nDecimals),
                      static_cast<double>(tape.back().nPrice) / std::max(1, static_cast<int>(ctx.nDivisor)));
        EXPECT_EQ(value("最 新 价"), price);
        EXPECT_EQ(value("总 成 交"), std::to_string(cum));
        EXPECT_EQ(value("成 交 量"), std::to_string(tape.back().nVolume));
        EXPECT_EQ(value("持 仓 量"), std::to_string(q0.nOpenInterest));
        // no change shows the empty mark
        EXPECT_EQ(value("增    仓"), d.nOiChange ? std::to_string(std::abs(d.nOiChange)) : std::string("－"));
        const CRect cell = t.QuoteCellRect(0);
        EXPECT_GE(cell.left, v->m_pChart->m_rcPos.right);
    }

    ASSERT_TRUE(ContractsSubscribed({0}));
    // the first push brings the contract's whole record; its deal is appended as well
    station->Market().SetNow(t0 + 10);
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return c.DealCount() == n + 1; }));
    EXPECT_EQ(AsDeal(c.Deals().back()).nPrice, Tape(0).back().nPrice);

    // a later push: exactly one deal more, the tape's newest, at the side it dealt
    station->Market().SetNow(t0 + 20);
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return c.DealCount() == n + 2; }));
    const sim::SimDeal& last = Tape(0).back();
    ExpectSame(c.Deals().back(), last, station->Market().Contracts()[0].q.nVolume, "pushed deal");
    const sim::SimQuote& q = station->Market().Contracts()[0].q;
    EXPECT_EQ(AsDeal(c.Deals().back()).nOpenInterest, q.nOpenInterest);
    EXPECT_EQ(AsDeal(c.Deals().back()).nOiChange, q.nOpenInterest - q.nPrevOpenInterest);
    EXPECT_EQ(AsDeal(c.Deals().back()).nTickOi, q.nTickOi);
    // the two pushed deals as the station's deal records tell them to a page opened now: the same
    // day's and deal's open-interest changes as the pushes brought
    const std::string recs = sim::DealRecords(station->Market(), true, 0);
    ASSERT_GE(recs.size(), 56u);
    for (int k = 1; k <= 2; ++k) {
        std::int32_t dayChange = 0;
        std::int16_t dealChange = 0;
        std::memcpy(&dayChange, recs.data() + recs.size() - 28 * k + 4, 4);
        std::memcpy(&dealChange, recs.data() + recs.size() - 28 * k + 12, 2);
        const DEALRECORD& d = AsDeal(c.Deals()[static_cast<std::size_t>(c.DealCount() - k)]);
        EXPECT_EQ(d.nOiChange, dayChange) << k;
        EXPECT_EQ(d.nTickOi, dealChange) << k;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(c.DealCount(), n + 2);
    Render(v, "tick_page_after_push");
}

// A contract's tick page open since before the night's open: at 21:00 the station starts the new
// trading day, whose totals start below the day before's; the page then holds that day's deals alone,
// from its first, each push's deal appended (never one line running on from the day before's).
TEST_F(TickPage, APageOpenAcrossTheNightsOpenFollowsTheNewDaysDeals)
{
    std::optional<bvtest::PinnedClock> clock;
    clock.emplace(202612102057); // Thursday, before the night session of Friday's trading day
    ClockAt(clock->At());
    ASSERT_TRUE(Start() && WaitFor([&] { return Securities().nQhCount > 0; }));
    const int contract = NightContract();
    ASSERT_GE(contract, 0);
    CQhTickPageView* v = OpenTick(contract);
    ASSERT_NE(v, nullptr);
    CQhTickTu& c = *v->m_pChart;
    ASSERT_TRUE(ContractsSubscribed({contract}));
    const int n = c.DealCount();
    const LONG thursday = AsDeal(c.Deals().back()).nDayVolume;
    Render(v, "tick_page_before_night_open");

    clock.emplace(202612102100);
    const std::time_t open = clock->At();
    const sim::SimQuote& q = station->Market().Contracts()[static_cast<std::size_t>(contract)].q;
    for (int k = 1; k <= 3; ++k) {
        station->Market().SetNow(open + 20 * k);
        station->PushOnce();
        const sim::SimDeal last = Tape(contract).back();
        ASSERT_TRUE(WaitFor([&] {
            return AsDeal(c.Deals().back()).nTime == last.tTime && AsDeal(c.Deals().back()).nDayVolume == q.nVolume;
        })) << k
            << ": the newest deal at " << AsDeal(c.Deals().back()).nTime << " of " << last.tTime;
        ASSERT_LT(q.nVolume, thursday);
        ExpectSame(c.Deals().back(), last, q.nVolume, "push " + std::to_string(k));
    }
    // every deal held is the new day's, its day volume rising from the open (the station's first push of
    // the night brings its first seconds' deals as one record)
    ASSERT_GT(n, 3);
    ASSERT_GE(c.DealCount(), 3);
    LONG before = 0;
    for (int j = 0; j < c.DealCount(); ++j) {
        const DEALRECORD& d = AsDeal(c.Deals()[static_cast<std::size_t>(j)]);
        EXPECT_GE(d.nTime, open) << j;
        EXPECT_GT(d.nDayVolume, before) << j;
        before = d.nDayVolume;
    }
    Render(v, "tick_page_after_night_open");
}

TEST_F(TickPage, MalformedAnswersLeaveThePageAsItWas)
{
    ASSERT_TRUE(StartInSession());
    CQhTickPageView* v = OpenTick(0);
    ASSERT_NE(v, nullptr);
    CQhTickTu& c = *v->m_pChart;
    const std::string first = station->LastPacket(0x89D3);
    ASSERT_EQ(first.size(), 21u);
    // a wider window asks for more deals: that request is held back, its serial stays pending
    std::string held;
    v->m_fnSend = [&](BYTE* p, int len) { held.assign(reinterpret_cast<char*>(p), static_cast<std::size_t>(len)); };
    Key(v, VK_DOWN);
    v->m_fnSend = nullptr;
    ASSERT_EQ(held.size(), 21u);
    const int n = c.DealCount();
    const std::vector<Bar> before(c.Deals().begin(), c.Deals().end());

    auto answer = [&](WORD type, int count, int records, bool total) {
        std::string a = first.substr(0, 12);
        std::memcpy(&a[0], &type, 2);
        std::memcpy(&a[8], &held[8], 2); // the pending serial
        const SHORT k = static_cast<SHORT>(count);
        std::memcpy(&a[10], &k, 2);
        for (int i = 0; i < records; ++i) {
            Bar b{};
            AsDeal(b).nTime = static_cast<std::int32_t>(t0 - 7200 + i);
            AsDeal(b).nPrice = 1000 + i;
            AsDeal(b).nVolume = 1;
            a.append(reinterpret_cast<const char*>(&b), sizeof b);
        }
        if (total)
            a.append(4, '\x01');
        return a;
    };
    struct Case {
        const char* what;
        std::string packet;
    };
    const Case cases[] = {
        {"count past the end", answer(0x89D0, 5, 3, false)},
        {"negative count", answer(0x89D0, -2, 3, false)},
        {"total word missing", answer(0x89D1, 3, 3, false)},
        {"head only", answer(0x89D0, 3, 0, false).substr(0, 10)},
    };
    for (const Case& k : cases) {
        c.m_strLastDrop.clear();
        station->SendPacket(k.packet);
        ASSERT_TRUE(WaitFor([&] { return !c.m_strLastDrop.empty(); })) << k.what;
        EXPECT_EQ(c.DealCount(), n) << k.what;
        EXPECT_EQ(std::memcmp(c.Deals().data(), before.data(), before.size() * sizeof(Bar)), 0) << k.what;
    }
    // the same serial with a whole answer is taken: three older deals in front
    station->SendPacket(answer(0x89D0, 3, 3, false));
    ASSERT_TRUE(WaitFor([&] { return c.DealCount() == n + 3; }));
    EXPECT_EQ(AsDeal(c.Deals()[0]).nPrice, 1000);
    EXPECT_EQ(std::memcmp(c.Deals().data() + 3, before.data(), before.size() * sizeof(Bar)), 0);
    // and a repeat of it (its serial answered) is not
    c.m_strLastDrop.clear();
    station->SendPacket(answer(0x89D0, 3, 3, false));
    ASSERT_TRUE(WaitFor([&] { return !c.m_strLastDrop.empty(); }));
    EXPECT_EQ(c.DealCount(), n + 3);
}

TEST_F(TickPage, F1ListsTheDealsAndFollowsThePushes)
{
    ASSERT_TRUE(StartInSession());
    CQhTickPageView* v = OpenTick(0);
    ASSERT_NE(v, nullptr);
    CQhTickTu& c = *v->m_pChart;
    ASSERT_TRUE(ContractsSubscribed({0}));
    int rows = -1, rowsAfter = -1;
    std::vector<std::string> lastRow;
    std::string title;
    PushDialogHandler([&](CDialog& d) {
        auto& dlg = static_cast<CChartDataDlg&>(d);
        rows = dlg.List().GetItemCount();
        title = std::string(dlg.GetWindowText());
        // a push while the list is open adds its row
        station->Market().SetNow(t0 + 10);
        station->PushOnce();
        WaitFor([&] { return dlg.List().GetItemCount() > rows; });
        rowsAfter = dlg.List().GetItemCount();
        for (int k = 0; k < dlg.List().GetColumnCount(); ++k)
            lastRow.push_back(std::string(dlg.List().GetItemText(rowsAfter - 1, k)));
        QCoreApplication::processEvents();
        ASSERT_TRUE(bvtest::renderToPng(dlg.GetWidget(), bvtest::screenFile("tick_data_list")));
        dlg.EndDialog(IDCANCEL);
    });
    const int n = c.DealCount();
    Key(v, VK_F1);
    EXPECT_EQ(rows, n);
    EXPECT_EQ(title, "成交、持仓变化、开平仓明细列表");
    EXPECT_EQ(rowsAfter, n + 1);
    ASSERT_EQ(lastRow.size(), 11u); // a contract with open interest: the open/close columns
    const DEALRECORD& d = AsDeal(c.Deals().back());
    EXPECT_EQ(lastRow[2], std::to_string(d.nVolume));
    EXPECT_EQ(lastRow[6], std::to_string(d.nOpenInterest));
    EXPECT_EQ(OpenChartDataDlg(), nullptr);
}

TEST_F(TickPage, ARightClickOnTheChartOpensTheDealChartsMenu)
{
    ASSERT_TRUE(StartInSession());
    CQhTickPageView* v = OpenTick(0);
    ASSERT_NE(v, nullptr);
    ASSERT_FALSE(v->m_pChart->m_aPanels.empty());
    bool listed = false;
    PushDialogHandler([&](CDialog& d) {
        listed = dynamic_cast<CChartDataDlg*>(&d) != nullptr;
        d.EndDialog(IDCANCEL);
    });
    // an item the menu does not hold is refused, so the choice shows the menu was there
    PushMenuAnswer(ID_CHART_DATA);
    const CRect& r = v->m_pChart->m_aPanels[0]->m_rcInner;
    const CPoint at(r.CenterPoint());
    MPress(v, at, Qt::RightButton);
    MRelease(v, at, Qt::RightButton);
    EXPECT_TRUE(WaitFor([&] { return listed; }));
}

TEST_F(TickPage, TheMainContractIsTheBusiestOpenMonth)
{
    ASSERT_TRUE(StartInSession());
    // by hand: the contracts of contract 0's product whose month is not past, by open interest
    const BYTE* k0 = Securities().pQhCode[0].abKey;
    int best = -1;
    for (int i = 0; i < Securities().nQhCount; ++i) {
        const BYTE* k = Securities().pQhCode[i].abKey;
        if (std::memcmp(k, k0, 4) != 0)
            continue;
        const int m = (k[4] - '0') * 12 + (k[5] - '0') * 10 + (k[6] - '0');
        if (m < 5 * 12 + 5) // May 2025 and later
            continue;
        if (best < 0 || Securities().pQhHq[i].Slot(23) > Securities().pQhHq[best].Slot(23))
            best = i;
    }
    BYTE key[9];
    std::memcpy(key, k0, 7);
    key[7] = key[8] = 0;
    ASSERT_GE(best, 0);
    ASSERT_TRUE(ChooseMainContract(Securities(), key, 202505));
    EXPECT_EQ(std::memcmp(key, Securities().pQhCode[best].abKey, 7), 0);
    EXPECT_NE(best, 0); // not simply the first month
    // months all past: nothing to choose, the key stays
    std::memcpy(key, k0, 7);
    EXPECT_FALSE(ChooseMainContract(Securities(), key, 202912));
    EXPECT_EQ(std::memcmp(key, k0, 7), 0);
    std::string name;
    EXPECT_EQ(GetContractName(Securities(), 0, name), 1);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(GetContractName(Securities(), Securities().nQhCount, name), 0);
}

} // namespace

namespace {

TEST_F(TickPage, ARelativeContractsChartCyclesDaysWeeksAndMonths)
{
    ASSERT_TRUE(StartInSession());
    // the main contract of contract 0's product, as a relative page asks for it (selector 7)
    PvInfo rec = FreshPvInfo();
    rec.wKind = PAGE_FUTURES_KLINE;
    rec.dwSubKind = 12 | 7 << 8;
    std::memcpy(rec.abKey, Securities().pQhCode[0].abKey, 7);
    rec.nIndex = 0;
    frame->SwitchPage(&rec);
    CTechAnalisysPageView* v = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        v = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return v && v->m_pChart && v->m_pChart->BarCount() > 0;
    }));
    EXPECT_EQ(v->m_bSelector, 7);
    // the main contract of the month now (the station's months are all past: the contract stays)
    BYTE main[9];
    std::memcpy(main, Securities().pQhCode[0].abKey, 7);
    main[7] = main[8] = 0xFF;
    const std::time_t now = ClockNow();
    std::tm tm{};
    localtime_r(&now, &tm);
    ChooseMainContract(Securities(), main, (tm.tm_year + 1900) * 100 + tm.tm_mon + 1);
    EXPECT_EQ(std::memcmp(v->CurrentKey(), main, 7), 0);
    // the request names the contract and carries the selector
    const std::string req = station->LastPacket(0x8993);
    ASSERT_EQ(req.size(), 21u);
    EXPECT_EQ(static_cast<BYTE>(req[17]), 7);
    // F8 over days, weeks and months only
    std::vector<int> periods;
    for (int i = 0; i < 4; ++i) {
        Key(v, 119); // F8
        periods.push_back(v->m_nPeriod);
    }
    EXPECT_EQ(periods, (std::vector<int>{PERIOD_WEEK, PERIOD_MONTH, PERIOD_DAY, PERIOD_WEEK}));
}

// 日线 from the 分析 menu and from the toolbar, on a contract's deals: the contract's daily chart
TEST_F(TickPage, TheDayCommandsLeaveTheDealsForTheDailyChart)
{
    ASSERT_TRUE(StartInSession());
    auto* mw = qobject_cast<QMainWindow*>(frame->GetWidget()->window());
    ASSERT_NE(mw, nullptr);
    auto onDailyChart = [&] {
        auto* k = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return k && !dynamic_cast<CQhTickPageView*>(k) && k->m_nPeriod == PERIOD_DAY &&
               std::memcmp(k->CurrentKey(), Securities().pQhCode[0].abKey, 7) == 0;
    };

    ASSERT_NE(OpenTick(0), nullptr);
    QMenu* analysis = nullptr;
    for (QAction* a : mw->menuBar()->actions())
        if (a->menu() && a->text() == QStringLiteral("分析"))
            analysis = a->menu();
    ASSERT_NE(analysis, nullptr);
    emit analysis->aboutToShow();
    QAction* day = nullptr;
    for (QAction* a : analysis->actions())
        if (a->text() == QStringLiteral("日线"))
            day = a;
    ASSERT_NE(day, nullptr);
    day->trigger();
    EXPECT_TRUE(WaitFor(onDailyChart)) << GetViewRecord(frame->GetActiveView()).wKind;
    auto* chart = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(WaitFor([&] { return chart->m_pChart && chart->m_pChart->BarCount() > 0; }));
    EXPECT_TRUE(bvtest::renderToPng(mw, bvtest::screenFile("tick_to_daily_by_menu")));

    ASSERT_NE(OpenTick(0), nullptr);
    QToolBar* bar = nullptr;
    QAction* button = nullptr;
    for (QToolBar* t : mw->findChildren<QToolBar*>())
        for (QAction* a : t->actions())
            if (a->text() == QStringLiteral("日线") && t->widgetForAction(a)) {
                bar = t;
                button = a;
            }
    ASSERT_NE(button, nullptr);
    QWidget* w = bar->widgetForAction(button);
    bvtest::clickAt(w, w->width() / 2, w->height() / 2);
    EXPECT_TRUE(WaitFor(onDailyChart)) << GetViewRecord(frame->GetActiveView()).wKind;
}

} // namespace
