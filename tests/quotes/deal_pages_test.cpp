// The deal tables, the big-order list and the ranking pages in the running frame against the station:
// a share's deal list is the tape's deals of the day, its volume by price sums to the day's volume and
// follows a push; an index's minute tables carry the tape's minutes and the exchange's advancing and
// declining counts; the big-order list holds the deals at the level set and none below, follows the
// end, and takes a new level; each ranking's order is the one the test computes from the station's
// market; malformed answers leave every page as it was.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "comm/BvWire.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Menu.h"
#include "quotes/DadanView.h"
#include "quotes/DealPageMakers.h"
#include "quotes/ReportPageView.h"
#include "quotes/SpecialReportPageView.h"
#include "quotes/StockDealTablePageView.h"
#include "quotes/core/Blocks.h"
#include "pages/core/FieldValues.h"
#include "pages/core/ProgramPaths.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "StationFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

CView* CreateReportPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;
using sim::SimDeal;
using sim::SimStock;

class DealPages : public StationFrame {
protected:
    DealPages() : StationFrame(StationAt(9, 14, 30)) {}
    explicit DealPages(const sim::StationConfig& c) : StationFrame(c) {}
    // the station's clock at a time of a day of December 2026 (the 9th at 14:30, a Wednesday: the
    // day's deals so far, and deals in the last minutes)
    static sim::StationConfig StationAt(int day, int hour, int minute)
    {
        sim::StationConfig c = DefaultConfig();
        std::tm tm{};
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        c.market.tNow = std::mktime(&tm);
        return c;
    }
    void SetUp() override
    {
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        for (const DealPageMaker& m : DealPageMakers())
            RegisterPageView(m.wKind, m.pfnMake);
        StationFrame::SetUp();
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        for (const DealPageMaker& m : DealPageMakers())
            RegisterPageView(m.wKind, nullptr);
        RegisterPageView(PAGE_REPORT, nullptr);
    }
    template <class T>
    T* Active() const
    {
        return dynamic_cast<T*>(frame->GetActiveView());
    }
    void Shot(const char* name)
    {
        frame->GetActiveView()->Invalidate();
        PumpWaitingMessages();
        EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile(name)));
    }
    void OpenPage(WORD kind, const BYTE* key7, DWORD subKind = 0)
    {
        PvInfo r = FreshPvInfo();
        r.wKind = kind;
        r.dwSubKind = subKind;
        std::memcpy(r.abKey, key7, 7);
        frame->SwitchPage(&r);
        PumpWaitingMessages();
    }
    sim::CSimMarket& Market() { return station.Market(); }
    const std::vector<SimDeal>& TapeDeals(int i) { return Market().Tape().Deals(i, Market().Now()); }
    // the first station stock of a market byte
    int FirstOf(BYTE market)
    {
        for (std::size_t i = 0; i < Market().Stocks().size(); ++i)
            if (Market().Stocks()[i].abRec[0] == market)
                return static_cast<int>(i);
        return -1;
    }
    // the stock a row of the report list shows (-1 none)
    int StationIndex(const STOCKCODE* rec) { return rec ? Market().FindStock(rec->abKey) : -1; }
    void Deliver(CView* page, std::string packet)
    {
        bvwire::PutU32(&packet[4], page->GetSafeHwnd());
        auto ev = CBvEvent::MakeData(0, packet, BV_PACKET_COMPLETE, static_cast<DWORD>(packet.size()),
                                     static_cast<DWORD>(packet.size()));
        frame->DeliverToView(page->GetSafeHwnd(), *ev);
    }
};

// ---- deals and volume by price ----

TEST_F(DealPages, ShareDealListIsTheTapeAndItsDistributionSumsToTheDay)
{
    // the report list's first share, F1: its deals
    CReportPageView* list = Page();
    int row = -1, stock = -1;
    for (int r = 0; r < static_cast<int>(list->m_aRows.size()) && stock < 0; ++r) {
        list->m_pTable->m_nCurRow = r;
        const STOCKCODE* rec = list->GetCurrentStock();
        if (rec && (rec->abKey[0] & 0x0F) != 0 && !TapeDeals(StationIndex(rec)).empty()) {
            row = r;
            stock = StationIndex(rec);
        }
    }
    ASSERT_GE(row, 0);
    list->SendMessage(WM_KEYDOWN, 112, 0);
    ASSERT_TRUE(WaitFor([&] {
        auto* p = Active<CStockDealTablePageView>();
        return p && p->Table() && p->Table()->TextRows() > 0;
    }));
    auto* page = Active<CStockDealTablePageView>();
    auto* table = dynamic_cast<CStockDealTable*>(page->Table());
    const SimStock& s = Market().Stocks()[static_cast<std::size_t>(stock)];
    const std::vector<SimDeal>& tape = TapeDeals(stock);
    ASSERT_EQ(table->Deals().size(), tape.size());
    for (std::size_t k = 0; k < tape.size(); ++k) {
        const DealRow& d = table->Deals()[k];
        ASSERT_EQ(d.nPrice, tape[k].nPrice) << k;
        ASSERT_EQ(d.nVolume, tape[k].nVolume) << k;
        ASSERT_EQ(d.nMinute, sim::CSimTape::MinuteIndex(s.abRec[0], static_cast<std::time_t>(tape[k].tTime))) << k;
        ASSERT_EQ(d.chSide, tape[k].chSide == 'B' ? '+' : (tape[k].chSide == 'S' ? '-' : ' ')) << k;
    }
    // the last page shows, its last row the day's last deal in hands with its side
    const int n = static_cast<int>(tape.size());
    EXPECT_EQ(table->TopRow(), (n - 1) / table->PageRows() * table->PageRows());
    const std::string vol = table->ShownText(n - 1, 5);
    EXPECT_EQ(std::atoi(vol.c_str() + 1), tape.back().nVolume / 100) << vol;
    EXPECT_NE(std::string(page->m_strTitle.c_str()).find("成交明细"), std::string::npos);
    Shot("deals_share_list");

    // PgDn on the last page goes to the first, PgUp on the first to the last
    page->SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(table->TopRow(), 0);
    EXPECT_FALSE(table->ShownText(0, 0).empty());
    page->SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(table->TopRow(), (n - 1) / table->PageRows() * table->PageRows());

    // F2: the volume by price of the same deals
    page->SendMessage(WM_KEYDOWN, 113, 0);
    ASSERT_TRUE(WaitFor([&] {
        auto* p = Active<CFenPriceTablePageView>();
        return p && p->Table() && p->Table()->TextRows() > 0;
    }));
    auto* pv = dynamic_cast<CDrawPriceVolTable*>(Active<CFenPriceTablePageView>()->Table());
    auto expectDistribution = [&] {
        std::map<LONG, std::uint64_t, std::greater<>> want;
        std::uint64_t day = 0;
        for (const SimDeal& d : TapeDeals(stock)) {
            want[d.nPrice] += static_cast<std::uint64_t>(d.nVolume);
            day += static_cast<std::uint64_t>(d.nVolume);
        }
        EXPECT_EQ(pv->Distribution().Total(), day);
        ASSERT_EQ(pv->Distribution().Entries().size(), want.size());
        std::size_t k = 0;
        for (const auto& [price, volume] : want) {
            EXPECT_EQ(pv->Distribution().Entries()[k].nPrice, price);
            EXPECT_EQ(pv->Distribution().Entries()[k].dwVolume, volume);
            ++k;
        }
    };
    expectDistribution();
    Shot("deals_share_price_volume");
    // the asked security is pushed: a new deal lands at its price
    const std::size_t before = TapeDeals(stock).size();
    station.PushOnce();
    ASSERT_GT(TapeDeals(stock).size(), before);
    ASSERT_TRUE(WaitFor([&] {
        return pv->Distribution().LastCumulative() == static_cast<std::uint32_t>(Market().Stocks()[stock].q.nVolume);
    }));
    expectDistribution();
}

// ---- an index's minutes ----

TEST_F(DealPages, IndexMinuteTablesCarryTheTapeAndTheExchangeBreadth)
{
    const int idx = FirstOf(0x10);
    ASSERT_GE(idx, 0);
    const SimStock& ix = Market().Stocks()[static_cast<std::size_t>(idx)];
    const auto minutes = Market().Tape().Minutes(idx, Market().Now());
    // advancing and declining shares and funds of the exchange at each minute's end
    std::vector<int> up(minutes.size()), down(minutes.size());
    for (std::size_t i = 0; i < Market().Stocks().size(); ++i) {
        const SimStock& s = Market().Stocks()[i];
        if ((s.abRec[0] & 0xF0) != 0x10 || (s.abRec[0] & 0x0F) == 0)
            continue;
        const auto m = Market().Tape().Minutes(static_cast<int>(i), Market().Now());
        for (std::size_t k = 0; k < m.size() && k < minutes.size(); ++k) {
            up[k] += m[k].nClose > s.q.nPrevClose;
            down[k] += m[k].nClose < s.q.nPrevClose;
        }
    }
    OpenPage(48, ix.abRec);
    ASSERT_TRUE(WaitFor([&] {
        auto* p = Active<CBigDealTablePageView>();
        return p && p->Table() && p->Table()->TextRows() > 0;
    }));
    auto* one = dynamic_cast<CBigDealTable*>(Active<CBigDealTablePageView>()->Table());
    ASSERT_EQ(one->Minutes().size(), minutes.size() + 1);
    for (std::size_t k = 0; k < minutes.size(); ++k) {
        const IndexMinuteRow& r = one->Minutes()[k + 1];
        ASSERT_EQ(r.nMinute, static_cast<int>(k + 1));
        ASSERT_EQ(r.nValue, minutes[k].nClose) << k;
        ASSERT_EQ(r.dwCumVolume, static_cast<std::uint32_t>(minutes[k].nCumVolume)) << k;
        ASSERT_EQ(r.nUp, up[k]) << k;
        ASSERT_EQ(r.nDown, down[k]) << k;
    }
    EXPECT_NE(std::string(Active<CBigDealTablePageView>()->m_strTitle.c_str()).find("[沪]"), std::string::npos);
    Shot("deals_index_1min");

    // the 5-minute table: records 0, 5, 10 ... and the last
    OpenPage(49, ix.abRec);
    ASSERT_TRUE(WaitFor([&] {
        auto* p = Active<CBigDealTablePageView>();
        return p && p->Table() && p->Table()->TextRows() > 0;
    }));
    auto* five = dynamic_cast<CBigDealTable*>(Active<CBigDealTablePageView>()->Table());
    const int n = static_cast<int>(minutes.size()) + 1;
    ASSERT_EQ(five->TextRows(), IndexShownRows(n, true));
    std::uint32_t volume = 0;
    for (int r = 0; r < five->TextRows(); ++r) {
        const int rec = r + 1 == five->TextRows() ? n - 1 : r * 5;
        EXPECT_EQ(five->Minutes()[static_cast<std::size_t>(r)].nMinute, rec);
        volume += five->Minutes()[static_cast<std::size_t>(r)].dwVolume;
    }
    // the rows' volumes add up to the day's
    EXPECT_EQ(volume, static_cast<std::uint32_t>(minutes.back().nCumVolume));
    Shot("deals_index_5min");
}

// ---- big orders ----

// a row's amount in yuan from its texts: the price and the hands
double RowAmount(CGridCtrl& g, int row)
{
    const std::string price = g.GetItemText(row, 2), vol = g.GetItemText(row, 3);
    return std::atof(price.c_str() + 1) * std::atof(vol.c_str() + 1) * 100.0;
}

TEST_F(DealPages, BigOrderListHoldsTheDealsAtTheLevelFollowsTheEndAndTakesANewLevel)
{
    // 33184 from the toolbar or menu
    frame->SendMessage(WM_COMMAND, ID_BIG_ORDER_DETAIL, 0);
    ASSERT_TRUE(WaitFor([&] { return Active<CDadanView>() && Active<CDadanView>()->Grid().GetRowCount() > 1; }));
    CDadanView* page = Active<CDadanView>();
    CGridCtrl& g = page->Grid();
    EXPECT_STREQ(page->m_strTitle.c_str(), "主力大单成交明细");
    // the day's deals of 50万 and more, over the market's shares and funds, and none below
    int want = 0;
    for (std::size_t i = 0; i < Market().Stocks().size(); ++i) {
        const SimStock& s = Market().Stocks()[i];
        if ((s.abRec[0] & 0x0F) == 0)
            continue;
        for (const SimDeal& d : TapeDeals(static_cast<int>(i)))
            want += static_cast<double>(d.nValue) / sim::CSimMarket::StockUnit(s) >= 500000.0;
    }
    EXPECT_EQ(g.GetRowCount() - 1, want);
    for (int r = 1; r < g.GetRowCount(); ++r)
        ASSERT_GE(RowAmount(g, r), 500000.0 - 1) << r << " " << g.GetItemText(r, 2) << " " << g.GetItemText(r, 3);
    // in time order, newest last, and the list is at its end
    for (int r = 2; r < g.GetRowCount(); ++r)
        ASSERT_LE(g.GetItemText(r - 1, 0), g.GetItemText(r, 0)) << r;
    EXPECT_EQ(g.GetFirstSelectableRow(), g.GetRowCount() - 1);
    Shot("deals_big_orders");

    // 大单标准 100万: the station follows the level; new deals arrive live, none below it
    frame->SendMessage(WM_COMMAND, ID_BIG_LEVEL_FIRST + 1, 0);
    ASSERT_TRUE(WaitFor([&] { return station.BigOrderLevel() == 1; }));
    std::vector<std::size_t> seen;
    for (std::size_t i = 0; i < Market().Stocks().size(); ++i)
        seen.push_back(TapeDeals(static_cast<int>(i)).size());
    const int old = g.GetRowCount();
    for (int k = 0; k < 200 && g.GetRowCount() == old; ++k) {
        station.PushOnce();
        WaitFor([&] { return g.GetRowCount() > old; }, 50);
    }
    ASSERT_GT(g.GetRowCount(), old);
    int added = 0;
    for (std::size_t i = 0; i < Market().Stocks().size(); ++i) {
        const SimStock& s = Market().Stocks()[i];
        const auto& deals = TapeDeals(static_cast<int>(i));
        for (std::size_t k = seen[i]; (s.abRec[0] & 0x0F) != 0 && k < deals.size(); ++k)
            added += static_cast<double>(deals[k].nValue) / sim::CSimMarket::StockUnit(s) >= 1000000.0;
    }
    // every deal of the pushes at the level came, and only those
    ASSERT_TRUE(WaitFor([&] { return g.GetRowCount() - old == added; })) << g.GetRowCount() - old << " of " << added;
    for (int r = old; r < g.GetRowCount(); ++r)
        ASSERT_GE(RowAmount(g, r), 1000000.0 - 1) << r;
    // followed to the end
    EXPECT_EQ(g.GetFirstSelectableRow(), g.GetRowCount() - 1);

    // with the user on an older row (a click on the first row shown) new deals come in below without
    // moving the list
    const int older = g.GetVisibleNonFixedRange().nMinRow + 2;
    CRect cell;
    ASSERT_TRUE(g.GetCellRect(older, 1, cell));
    bvtest::clickAt(g.GetWidget(), cell.CenterPoint().x, cell.CenterPoint().y);
    PumpWaitingMessages();
    ASSERT_EQ(g.GetFirstSelectableRow(), older);
    ASSERT_LT(older, g.GetRowCount() - 1);
    const int scroll = g.GetScrollPosV(), before = g.GetRowCount();
    for (int k = 0; k < 200 && g.GetRowCount() == before; ++k) {
        station.PushOnce();
        WaitFor([&] { return g.GetRowCount() > before; }, 50);
    }
    ASSERT_GT(g.GetRowCount(), before);
    EXPECT_EQ(g.GetScrollPosV(), scroll);
    EXPECT_EQ(g.GetFirstSelectableRow(), older);
    frame->SendMessage(WM_COMMAND, ID_BIG_LEVEL_FIRST, 0);
}

// ---- rankings ----

// the test's own ranking of a market from the station's quotes and tape: value of each kind
double RankValue(sim::CSimMarket& m, int kind, int i)
{
    const SimStock& s = m.Stocks()[static_cast<std::size_t>(i)];
    const sim::SimQuote& q = s.q;
    const double prev = q.nPrevClose;
    switch (kind) {
    case 0: // change
        return q.nLast && prev ? (q.nLast - prev) / prev : 0.0;
    case 1: { // change over the last five minutes
        LONG before = q.nPrevClose;
        for (const SimDeal& d : m.Tape().Deals(i, m.Now()))
            if (d.tTime <= m.Now() - 300)
                before = d.nPrice;
        return q.nLast && before ? static_cast<double>(q.nLast - before) / before : 0.0;
    }
    case 2: { // order ratio
        const double sum = static_cast<double>(q.nBidVol) + q.nAskVol;
        return sum > 0 ? (static_cast<double>(q.nBidVol) - q.nAskVol) / sum : 0.0;
    }
    case 3: // amplitude
        return prev ? (q.nHigh - q.nLow) / prev : 0.0;
    case 4: { // volume ratio
        const double base = bvwire::GetU32(s.abRec + 27);
        const int minutes = std::max(1, sim::CSimTape::MinuteIndex(s.abRec[0], m.Now()));
        return base > 0 ? q.nVolume / (base * minutes / 241.0) : 0.0;
    }
    default: // amount
        return static_cast<double>(q.nValue);
    }
}

std::vector<std::array<BYTE, 7>> Ranked(sim::CSimMarket& m, BYTE market, int kind, bool ascending)
{
    std::vector<int> idx;
    for (std::size_t i = 0; i < m.Stocks().size(); ++i)
        if (market < 0x10 ? (m.Stocks()[i].abRec[0] & 0x0F) == market : m.Stocks()[i].abRec[0] == market)
            idx.push_back(static_cast<int>(i));
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        return ascending ? RankValue(m, kind, a) < RankValue(m, kind, b)
                         : RankValue(m, kind, a) > RankValue(m, kind, b);
    });
    std::vector<std::array<BYTE, 7>> out;
    for (int i : idx) {
        std::array<BYTE, 7> k{};
        std::memcpy(k.data(), m.Stocks()[static_cast<std::size_t>(i)].abRec, 7);
        out.push_back(k);
    }
    return out;
}

std::vector<std::array<BYTE, 7>> TableKeys(const CDrawTable& t)
{
    std::vector<std::array<BYTE, 7>> out;
    for (int r = 0; r < t.RowCount(); ++r) {
        std::array<BYTE, 7> k{};
        std::memcpy(k.data(), t.Row(r).data(), 7);
        out.push_back(k);
    }
    return out;
}

TEST_F(DealPages, RankingPagesShowTheOrderOfTheStationsMarket)
{
    // 沪深排行 › 综合排名 › 沪深A股: the nine lists
    CMenu& bar = frame->MainMenu();
    CMenu* rank = bar.GetSubMenu(3);
    CMenu* nine = nullptr;
    for (int i = 0; rank && i < rank->GetMenuItemCount(); ++i)
        if (rank->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION) == "综合排名")
            nine = rank->GetSubMenu(i);
    ASSERT_NE(nine, nullptr);
    UINT id = 0;
    for (int i = 0; i < nine->GetMenuItemCount(); ++i)
        if (nine->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION) == "上证A股")
            id = nine->GetMenuItemID(i);
    ASSERT_NE(id, 0u);
    frame->SendMessage(WM_COMMAND, id, 0);
    ASSERT_TRUE(WaitFor([&] {
        auto* p = Active<CSpecialReportPageView11>();
        if (!p)
            return false;
        for (int i = 0; i < 9; ++i)
            if (p->List(i)->RowCount() == 0)
                return false;
        return true;
    }));
    CSpecialReportPageView11* p9 = Active<CSpecialReportPageView11>();
    const BYTE market = p9->m_pvInfo.abKey[0];
    // kind and direction of each list bit, by grid position
    struct List {
        int kind;
        bool ascending;
    };
    const std::map<DWORD, List> lists = {{1, {0, false}},  {2, {0, true}},    {4, {1, false}},
                                         {8, {1, true}},   {16, {2, false}},  {32, {2, true}},
                                         {64, {3, false}}, {128, {4, false}}, {256, {5, false}}};
    for (int pos = 0; pos < 9; ++pos) {
        const CRankingTable* t = p9->List(pos);
        const List& l = lists.at(t->ListBit());
        auto want = Ranked(Market(), market, l.kind, l.ascending);
        want.resize(std::min<std::size_t>(want.size(), CRankingTable::kRows));
        EXPECT_EQ(TableKeys(*t), want) << CSpecialReportPageView11::PositionTitle(pos);
    }
    // the order ratio's first six and last six are different shares (the market has more than twelve)
    ASSERT_GT(Ranked(Market(), market, 2, false).size(), 12u);
    for (const auto& k : TableKeys(*p9->List(2))) {
        const auto last = TableKeys(*p9->List(5));
        EXPECT_EQ(std::count(last.begin(), last.end(), k), 0) << "a share among both the first and the last six";
    }
    // Right moves to the next list, Left from the first wraps to the last
    p9->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(p9->Current(), 1);
    p9->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    p9->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(p9->Current(), 8);
    // asked again 30 s after the last request
    const auto asks = [&](WORD t) { return std::count(station.Received().begin(), station.Received().end(), t); };
    const auto nineAsks = asks(0x080A);
    p9->OnTimerTick(p9->LastRequest() + 10);
    PumpWaitingMessages();
    EXPECT_EQ(asks(0x080A), nineAsks);
    p9->OnTimerTick(p9->LastRequest() + 31);
    ASSERT_TRUE(WaitFor([&] { return asks(0x080A) > nineAsks; }));
    // the ranked securities are pushed from now on: their rows fill with quotes
    station.PushOnce();
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < 9; ++i)
            for (int r = 0; r < p9->List(i)->RowCount(); ++r)
                if (p9->List(i)->GetCellString(1, r).find_first_of("0123456789") == std::string::npos)
                    return false;
        return true;
    }));
    // asked again with no push since: each list reads in its order on what it shows, the order ratio,
    // amplitude, volume ratio and amount as the day's changes (the 5-minute lists show the day's
    // change beside their own order, which they need not follow)
    const auto asked = asks(0x080A);
    p9->OnTimerTick(p9->LastRequest() + 31);
    ASSERT_TRUE(WaitFor([&] { return asks(0x080A) > asked; }));
    // the number a cell shows: a wide column keeps its mark in view as the sign, any other takes it off
    // and shows the value's own sign
    auto shownValue = [&](const CRankingTable* t, int r) {
        char mark = ' ';
        const std::string v = ShownFieldText(t->GetCellString(2, r), &mark);
        const double d = std::atof(v.c_str());
        const bool wide = t->Columns()[2].wLayout & COL_WIDE;
        return v.find_first_of("0123456789") == std::string::npos ? std::nan("") : (wide && mark == '-' ? -d : d);
    };
    std::string disorder;
    const bool ordered = WaitFor([&] {
        disorder.clear();
        for (int pos = 0; pos < 9; ++pos) {
            const CRankingTable* t = p9->List(pos);
            if (t->ListBit() == 4 || t->ListBit() == 8)
                continue;
            const bool ascending = lists.at(t->ListBit()).ascending;
            for (int r = 0; r < t->RowCount(); ++r) {
                const double v = shownValue(t, r), before = r ? shownValue(t, r - 1) : v;
                if (std::isnan(v) || (ascending ? v < before : v > before))
                    disorder += std::string(CSpecialReportPageView11::PositionTitle(pos)) + " row " +
                                std::to_string(r) + " " + t->GetCellString(2, r) + "; ";
            }
        }
        return disorder.empty();
    });
    EXPECT_TRUE(ordered) << disorder;
    Shot("deals_ranking_nine");

    // End steps to the first single ranking: change, first page
    p9->SendMessage(WM_KEYDOWN, VK_END, 0);
    ASSERT_TRUE(WaitFor([&] {
        auto* p = Active<CSpecialReportPageView>();
        return p && p->Table() && p->Table()->RowCount() > 0;
    }));
    CSpecialReportPageView* p1 = Active<CSpecialReportPageView>();
    EXPECT_EQ(p1->m_pvInfo.dwSubKind & 0xFF, 64u);
    auto want = Ranked(Market(), market, 0, false);
    EXPECT_EQ(p1->TotalRows(), static_cast<int>(want.size()));
    want.resize(std::min<std::size_t>(want.size(), static_cast<std::size_t>(p1->RowsPerPage())));
    EXPECT_EQ(TableKeys(*p1->Table()), want);
    station.PushOnce();
    WaitFor([&] {
        for (int r = 0; r < p1->Table()->RowCount(); ++r)
            if (p1->Table()->GetCellString(2, r).find_first_of("0123456789") == std::string::npos)
                return false;
        return true;
    });
    Shot("deals_ranking_one");

    // a Shanghai A-share ranking steps through the markets with Tab: B shares (none here, nothing is
    // asked), then Shenzhen A shares
    OpenPage(PAGE_RANKING, Market().Stocks()[static_cast<std::size_t>(FirstOf(0x11))].abRec, 322);
    ASSERT_TRUE(WaitFor([&] { return Active<CSpecialReportPageView>() && station.LastPacket(0x0804).size() >= 19; }));
    EXPECT_EQ(static_cast<BYTE>(station.LastPacket(0x0804)[12]), 0x11);
    Active<CSpecialReportPageView>()->SendMessage(WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(Active<CSpecialReportPageView>()->m_pvInfo.abKey[0], 0x12);
    Active<CSpecialReportPageView>()->SendMessage(WM_KEYDOWN, VK_TAB, 0);
    ASSERT_TRUE(WaitFor([&] { return static_cast<BYTE>(station.LastPacket(0x0804)[12]) == 0x21; }));
}

TEST_F(DealPages, ARankedRowJoinsTheMainUserBlockFromItsMenu)
{
    const std::string block = std::string(ProgramPaths().strHomeDir.c_str()) + "blk5000.blk";
    auto blockHas = [&](const BYTE* key7) {
        for (const ReportRowKey& r : ReadBlockFile(Securities(), block))
            if (std::memcmp(r.abKey, key7, 7) == 0)
                return true;
        return false;
    };
    // a right click where a row is drawn, answered with "加入主自选板"
    auto addRowAt = [&](CBasePageView* page, CDrawTable& t, int row) {
        CRect cell;
        if (!t.GetCellRect(0, row, cell))
            return false;
        PushMenuAnswer(ID_ADD_TO_MAIN_BLOCK);
        bvtest::clickAt(page->GetWidget(), cell.CenterPoint().x, cell.CenterPoint().y);
        bvtest::clickAt(page->GetWidget(), cell.CenterPoint().x, cell.CenterPoint().y, false, true);
        PumpWaitingMessages();
        return true;
    };
    OpenPage(PAGE_RANKING, Market().Stocks()[static_cast<std::size_t>(FirstOf(0x11))].abRec, 64);
    ASSERT_TRUE(WaitFor([&] {
        auto* p = Active<CSpecialReportPageView>();
        return p && p->Table() && p->Table()->RowCount() > 2;
    }));
    CSpecialReportPageView* p1 = Active<CSpecialReportPageView>();
    ASSERT_TRUE(addRowAt(p1, *p1->Table(), 2));
    const STOCKCODE* third = p1->GetCurrentStock();
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(p1->Table()->CurrentRow(), 2);
    EXPECT_TRUE(blockHas(third->abKey));
    // the nine lists: the row of the list the mouse is on
    OpenPage(PAGE_RANKING, Market().Stocks()[static_cast<std::size_t>(FirstOf(0x11))].abRec, SUBKIND_NINE_RANKINGS);
    ASSERT_TRUE(WaitFor([&] {
        auto* p = Active<CSpecialReportPageView11>();
        return p && p->List(4)->RowCount() > 1;
    }));
    CSpecialReportPageView11* p9 = Active<CSpecialReportPageView11>();
    ASSERT_TRUE(addRowAt(p9, *p9->List(4), 1));
    EXPECT_EQ(p9->Current(), 4);
    const STOCKCODE* picked = p9->GetCurrentStock();
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(std::memcmp(picked->abKey, p9->List(4)->Row(1).data(), 7), 0);
    EXPECT_TRUE(blockHas(picked->abKey));
    // the same security twice stays one row
    const std::size_t rows = ReadBlockFile(Securities(), block).size();
    ASSERT_TRUE(addRowAt(p9, *p9->List(4), 1));
    EXPECT_EQ(ReadBlockFile(Securities(), block).size(), rows);
}

// ---- malformed answers ----

// a page's state as the tests compare it: its rows and the text of its first cells
std::string Snapshot(CView* v)
{
    std::string s;
    if (auto* d = dynamic_cast<CDealPageBase*>(v); d && d->Table())
        s = std::to_string(d->Table()->TextRows()) + "|" + d->Table()->ShownText(d->Table()->TopRow(), 1);
    else if (auto* g = dynamic_cast<CDadanView*>(v))
        s = std::to_string(g->Grid().GetRowCount()) + "|" + g->Grid().GetItemText(g->Grid().GetRowCount() - 1, 1);
    else if (auto* r = dynamic_cast<CSpecialReportPageView*>(v); r && r->Table())
        s = std::to_string(r->Table()->RowCount()) + "|" + std::to_string(r->TotalRows());
    else if (auto* n = dynamic_cast<CSpecialReportPageView11*>(v))
        for (int i = 0; i < 9; ++i)
            s += std::to_string(n->List(i)->RowCount()) + ",";
    return s;
}

std::string Packet(WORD type, WORD serial, std::size_t size, std::size_t countAt, int count)
{
    std::string a(size, '\0');
    bvwire::PutU16(&a[0], type);
    bvwire::PutU16(&a[8], serial);
    if (countAt + 2 <= size)
        bvwire::PutU16(&a[countAt], static_cast<WORD>(static_cast<int16_t>(count)));
    return a;
}

TEST_F(DealPages, MalformedAnswersLeaveEveryPageUnchanged)
{
    const int share = FirstOf(0x11), index = FirstOf(0x10);
    struct Case {
        const char* what;
        WORD kind;
        int stock;
        DWORD sub;
        WORD type;
        std::size_t size, countAt;
        int count;
        bool foreignSerial;
    };
    const Case cases[] = {
        {"deals: 5 counted, 2 sent", 97, share, 0, 0x0201, 12 + 2 * 18, 10, 5, false},
        {"deals: negative count", 97, share, 0, 0x0201, 12 + 18, 10, -1, false},
        {"deals: shorter than the head", 97, share, 0, 0x0201, 11, 10, 0, false},
        {"deals: another request's", 97, share, 0, 0x0201, 12 + 18, 10, 1, true},
        {"volume by price: 300 counted, 1 sent", 98, share, 0, 0x0201, 12 + 18, 10, 300, false},
        {"index minutes: 9 counted, 3 sent", 48, index, 0, 0x0202, 12 + 3 * 16, 10, 9, false},
        {"big deals: 3 counted, 1 sent", PAGE_BIG_ORDERS, share, 0, 0x0011, 12 + 13, 10, 3, false},
        {"big deals: none counted", PAGE_BIG_ORDERS, share, 0, 0x0011, 12 + 13, 10, 0, false},
        {"ranked list: 4 counted, 1 sent", PAGE_RANKING, share, 320, 0x0801, 14 + 130, 12, 4, false},
        {"nine lists: 6 counted, 2 sent", PAGE_RANKING, share, 330, 0x080A, 18 + 2 * 15, 16, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPage(c.kind, Market().Stocks()[static_cast<std::size_t>(c.stock)].abRec, c.sub);
        CView* v = frame->GetActiveView();
        ASSERT_TRUE(WaitFor([&] {
            const std::string s = Snapshot(frame->GetActiveView());
            return !s.empty() && s[0] != '0' && s.find(",0,") == std::string::npos && s.rfind("0,", 0) != 0;
        }));
        v = frame->GetActiveView();
        WORD serial = 0;
        if (auto* d = dynamic_cast<CDealPageBase*>(v))
            serial = d->Serial();
        else if (auto* r = dynamic_cast<CSpecialReportPageView*>(v))
            serial = r->Serial();
        else if (auto* n = dynamic_cast<CSpecialReportPageView11*>(v))
            serial = n->Serial();
        std::string p =
            Packet(c.type, static_cast<WORD>(serial + (c.foreignSerial ? 7 : 0)), c.size, c.countAt, c.count);
        if (c.type == 0x080A && p.size() >= 14)
            bvwire::PutU32(&p[10], 1);
        const std::string before = Snapshot(v);
        Deliver(v, p);
        PumpWaitingMessages();
        EXPECT_EQ(Snapshot(frame->GetActiveView()), before);
    }
    // big deals of securities the tables do not know: no row and no box, however many come
    OpenPage(PAGE_BIG_ORDERS, Market().Stocks()[static_cast<std::size_t>(share)].abRec);
    ASSERT_TRUE(WaitFor([&] { return Active<CDadanView>() && Active<CDadanView>()->Grid().GetRowCount() > 1; }));
    const std::string before = Snapshot(frame->GetActiveView());
    const std::size_t prompts = GetPromptLog().size();
    std::string unknown = Packet(0x0011, 0, 12 + 3 * 13, 10, 3);
    for (int i = 0; i < 3; ++i)
        bvwire::PutU16(&unknown[12 + 13 * static_cast<std::size_t>(i)], static_cast<WORD>(30000 + i));
    Deliver(frame->GetActiveView(), unknown);
    PumpWaitingMessages();
    EXPECT_EQ(Snapshot(frame->GetActiveView()), before);
    EXPECT_EQ(GetPromptLog().size(), prompts);
}

// An answer whose price lies further from the previous close than an i32 reaches: the change column
// shows the figure at the end of its range.
TEST_F(DealPages, AChangePastTheRangeIsShownAtItsEnd)
{
    struct Case {
        const char* what;
        WORD kind;
        int stock;
        WORD type;
        std::size_t record;
    } cases[] = {
        {"a share's deals", 97, FirstOf(0x11), 0x0201, 18},
        {"an index's minutes", 48, FirstOf(0x10), 0x0202, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPage(c.kind, Market().Stocks()[static_cast<std::size_t>(c.stock)].abRec);
        ASSERT_TRUE(WaitFor([&] {
            auto* d = Active<CDealPageBase>();
            return d && d->Table() && d->Table()->TextRows() > 0;
        }));
        auto* d = Active<CDealPageBase>();
        std::string p = Packet(c.type, d->Serial(), 12 + c.record, 10, 1);
        bvwire::PutU32(&p[c.type == 0x0201 ? 14 : 12], static_cast<DWORD>(-2147483647)); // the price
        Deliver(d, p);
        PumpWaitingMessages();
        ASSERT_EQ(d->Table()->TextRows(), 1);
        const std::string change = d->Table()->ShownText(0, 2);
        EXPECT_NE(change.find("-2147483"), std::string::npos) << change;
    }
}

// Thursday 2026-12-10, 09:27: the program starts before the open, Wednesday the trading day
class DealPagesAcrossTheOpen : public DealPages {
protected:
    DealPagesAcrossTheOpen() : DealPages(StationAt(10, 9, 27)) {}
    void SetUp() override
    {
        clock.emplace(202612100927);
        DealPages::SetUp();
    }
    std::optional<bvtest::PinnedClock> clock;
};

// A share's volume by price and an index's minute table open since before the open: each shows the
// day before once (the frame asks its pages again, and an answer is the whole day), then the new day
// alone, following its pushes, with no volume taken against the day before's total.
TEST_F(DealPagesAcrossTheOpen, TheVolumeByPriceAndTheIndexMinutesShowEachDayOnceAndFollowTheNewOne)
{
    int stock = -1;
    for (std::size_t i = 0; i < Market().Stocks().size() && stock < 0; ++i)
        if ((Market().Stocks()[i].abRec[0] & 0x0F) == 1)
            stock = static_cast<int>(i);
    const int index = FirstOf(0x10);
    ASSERT_GE(stock, 0);
    ASSERT_GE(index, 0);
    auto subscribed = [&](int i) {
        return WaitFor([&] {
            const auto s = station.SubscribedStocks();
            return std::find(s.begin(), s.end(), i) != s.end();
        });
    };
    // the distribution the tape's deals of the station's day make, against the page's
    auto sameAsTheTape = [&](const CDrawPriceVolTable& pv) {
        std::map<LONG, std::uint64_t, std::greater<>> want;
        for (const SimDeal& d : TapeDeals(stock))
            want[d.nPrice] += static_cast<std::uint64_t>(d.nVolume);
        if (want.empty() || pv.Distribution().Entries().size() != want.size())
            return false;
        std::size_t k = 0;
        for (const auto& [price, volume] : want) {
            const CPriceVolume::Entry& e = pv.Distribution().Entries()[k++];
            if (e.nPrice != price || e.dwVolume != volume)
                return false;
        }
        return true;
    };
    auto priceVolume = [&] {
        auto* p = Active<CFenPriceTablePageView>();
        return p ? dynamic_cast<CDrawPriceVolTable*>(p->Table()) : nullptr;
    };
    OpenPage(98, Market().Stocks()[static_cast<std::size_t>(stock)].abRec);
    ASSERT_TRUE(subscribed(stock));
    ASSERT_TRUE(WaitFor([&] { return priceVolume() && sameAsTheTape(*priceVolume()); }))
        << (priceVolume() ? priceVolume()->Distribution().Total() : 0) << " for Wednesday's "
        << Market().Stocks()[static_cast<std::size_t>(stock)].q.nVolume;
    const std::uint64_t wednesday = priceVolume()->Distribution().Total();
    PumpWaitingMessages();
    EXPECT_TRUE(sameAsTheTape(*priceVolume()));

    clock.emplace(202612100930);
    const std::time_t open = clock->At();
    for (const int at : {0, 30, 70}) {
        Market().SetNow(open + at);
        station.PushOnce();
        ASSERT_TRUE(WaitFor([&] {
            return priceVolume() &&
                   priceVolume()->Distribution().LastCumulative() ==
                       static_cast<std::uint32_t>(Market().Stocks()[static_cast<std::size_t>(stock)].q.nVolume);
        })) << at;
        EXPECT_TRUE(sameAsTheTape(*priceVolume())) << at << ": " << priceVolume()->Distribution().Total();
    }
    EXPECT_LT(priceVolume()->Distribution().Total(), wednesday);
    Shot("deals_share_price_volume_after_open");

    // the index's minutes: Thursday's from its open, each row's volume what came in its minute
    OpenPage(48, Market().Stocks()[static_cast<std::size_t>(index)].abRec);
    ASSERT_TRUE(subscribed(index));
    Market().SetNow(open + 100);
    station.PushOnce();
    const auto minutes = Market().Tape().Minutes(index, Market().Now());
    ASSERT_EQ(minutes.size(), 2u);
    auto one = [&]() -> CBigDealTable* {
        auto* p = Active<CBigDealTablePageView>();
        return p ? dynamic_cast<CBigDealTable*>(p->Table()) : nullptr;
    };
    ASSERT_TRUE(WaitFor([&] {
        return one() && one()->Minutes().size() == minutes.size() + 1 &&
               one()->Minutes().back().dwCumVolume == static_cast<std::uint32_t>(minutes.back().nCumVolume);
    }));
    for (std::size_t k = 0; k < minutes.size(); ++k) {
        const IndexMinuteRow& r = one()->Minutes()[k + 1];
        EXPECT_EQ(r.nMinute, static_cast<int>(k + 1));
        EXPECT_EQ(r.dwVolume, static_cast<std::uint32_t>(minutes[k].nCumVolume - (k ? minutes[k - 1].nCumVolume : 0)))
            << k;
    }
    Shot("deals_index_1min_after_open");
}

// The big-order list open since before the open: Wednesday's big orders, then at the open the list starts
// anew with Thursday's alone (no row of the day before above them), following its pushes at the level.
// The new day begins before any deal of it, so the list's first answer of the day holds no big order.
TEST_F(DealPagesAcrossTheOpen, TheBigOrderListStartsAnewWithTheNewDay)
{
    // the big orders of the station's day at 50万, over its shares and funds
    auto dayBig = [&] {
        int n = 0;
        for (std::size_t i = 0; i < Market().Stocks().size(); ++i) {
            const SimStock& s = Market().Stocks()[i];
            if ((s.abRec[0] & 0x0F) == 0)
                continue;
            for (const SimDeal& d : TapeDeals(static_cast<int>(i)))
                n += static_cast<double>(d.nValue) / sim::CSimMarket::StockUnit(s) >= 500000.0;
        }
        return n;
    };
    frame->SendMessage(WM_COMMAND, ID_BIG_ORDER_DETAIL, 0);
    ASSERT_TRUE(WaitFor([&] { return Active<CDadanView>() && Active<CDadanView>()->Grid().GetRowCount() > 1; }));
    CGridCtrl& g = Active<CDadanView>()->Grid();
    const int wednesday = dayBig();
    ASSERT_GT(wednesday, 0);
    ASSERT_TRUE(WaitFor([&] { return g.GetRowCount() - 1 == wednesday; }))
        << g.GetRowCount() - 1 << " of " << wednesday;
    EXPECT_GT(g.GetItemText(g.GetRowCount() - 1, 0), "14:00");

    clock.emplace(202612100930);
    const std::time_t open = clock->At();
    Market().SetNow(open);
    station.TurnDay(); // the new day's tables: the frame asks its pages again
    ASSERT_EQ(dayBig(), 0);
    EXPECT_TRUE(WaitFor([&] { return g.GetRowCount() == g.GetFixedRowCount(); }))
        << g.GetRowCount() - 1 << " rows before Thursday's first deal";
    bool some = false;
    for (const int at : {0, 30, 70, 130, 190}) {
        Market().SetNow(open + at);
        station.PushOnce();
        const int thursday = dayBig();
        some = some || thursday > 0;
        ASSERT_TRUE(WaitFor([&] { return g.GetRowCount() - 1 == thursday; }))
            << at << ": " << g.GetRowCount() - 1 << " rows for Thursday's " << thursday;
        // every row is Thursday's, in time order from the open
        for (int r = 1; r < g.GetRowCount(); ++r) {
            ASSERT_GE(g.GetItemText(r, 0), "09:30") << at << " row " << r;
            if (r > 1) {
                ASSERT_LE(g.GetItemText(r - 1, 0), g.GetItemText(r, 0)) << at << " row " << r;
            }
        }
    }
    EXPECT_TRUE(some) << "no big order in Thursday's first minutes";
    Shot("deals_big_orders_after_open");
}

} // namespace
