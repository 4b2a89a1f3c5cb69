// The market-overview and index pages in the running frame against the station: every index command
// of the menu opens its page with the day's minutes from the station's tape (the last one the index's
// value in the list, the ADL its exchange's advancing less declining), pushes extend the current minute,
// the keys move the cursor and Enter opens the index's daily K-line, and malformed answers change nothing.
// The table kinds these pages place: the chart data window in its layouts, the small table, the
// header set's columns of the short quote list.
#include "app/PageKinds.h"
#include "charts/BigMainIndexPageView.h"
#include "charts/BigTechAnalisysPageView.h"
#include "charts/core/ChartChoices.h"
#include "charts/DaPanADMPageView.h"
#include "charts/LeadPageView.h"
#include "charts/TrendChartDaPan.h"
#include "charts/TrendChartDaPanADM.h"
#include "comm/BvWire.h"
#include "pages/DrawQuoteTable.h"
#include "pages/DrawReportTable.h"
#include "pages/DrawSmallTable.h"
#include "pages/core/FieldValues.h"
#include "pages/core/Formatters.h"
#include "support/ChartFrame.h"
#include "support/MarkRoad.h"
#include "tests/support/pages/ProgramBundle.h"
#include "program/ProgramLookups.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;
using bvwire::PutU16;
using bvwire::PutU32;

class IndexPages : public ChartFrame {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.copyFrameResources();
        // the quote columns the tables show
        dir.copyResource("TblCol.cfg");
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.nIndices = 5;
        c.market.tNow = tNow;
        StartStation(c);
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
        RegisterIndexPages(&RegisterPageView);
        ChartChoices().nChartEnterToggle = 0;
        Securities().nDefaultPeriod = 0;
    }
    // the page a menu command opens, once its answer is in
    template <class V>
    V* Open(UINT cmd)
    {
        frame->SendMessage(WM_COMMAND, cmd, 0);
        V* v = nullptr;
        WaitFor([&] { return (v = dynamic_cast<V*>(frame->GetActiveView())) != nullptr; });
        return v;
    }
    CDaPanPageView* OpenOverview(UINT cmd)
    {
        auto* v = Open<CDaPanPageView>(cmd);
        if (!v || !WaitFor([&] { return v->Trend() && v->Trend()->Filled() > 0; }))
            return nullptr;
        return v;
    }
    int StockOf(const BYTE* key) const { return station->Market().FindStock(key); }
    const sim::SimStock& Stock(int i) const { return station->Market().Stocks()[static_cast<std::size_t>(i)]; }
    // the index's points as the station's tape has them: the opening and every elapsed minute
    std::vector<sim::SimMinute> Minutes(int i) { return station->Market().Tape().Minutes(i, station->Market().Now()); }
    // the client's real-time record of a station security
    const STOCKHQ* Hq(int i) const
    {
        const int idx = GetStockIndex(Stock(i).abRec);
        return idx >= 0 && Securities().pStockHq ? &Securities().pStockHq[idx] : nullptr;
    }
    // an answer as the station sends it to the page: its view and serial, then the body
    std::string AnswerTo(CBasePageView* v, WORD type, WORD serial, const std::string& body) const
    {
        std::string a(10, '\0');
        PutU16(&a[0], type);
        PutU16(&a[2], v->m_pvInfo.wKind);
        PutU32(&a[4], static_cast<DWORD>(v->ViewToken()));
        PutU16(&a[8], serial);
        return a + body;
    }
    static std::string Minutes0600(int declared, int records, LONG price)
    {
        std::string b(10, '\0');
        PutU32(&b[0], static_cast<DWORD>(price));
        PutU32(&b[4], static_cast<DWORD>(price));
        PutU16(&b[8], static_cast<WORD>(declared));
        for (int i = 0; i < records; ++i) {
            std::string r(8, '\0');
            PutU32(&r[0], static_cast<DWORD>(price + i));
            PutU32(&r[4], static_cast<DWORD>(100 * (i + 1)));
            b += r;
        }
        return b;
    }
    // the 10-byte row key of a station security
    std::array<BYTE, 10> Row(int i) const
    {
        std::array<BYTE, 10> k{};
        std::memcpy(k.data(), station->Market().Stocks()[static_cast<std::size_t>(i)].abRec, 7);
        const auto idx = static_cast<int16_t>(GetStockIndex(k.data()));
        std::memcpy(k.data() + 7, &idx, 2);
        return k;
    }
    int Find(const char* code, BYTE market) const
    {
        BYTE key[7] = {market};
        std::memcpy(key + 1, code, 6);
        return station->Market().FindStock(key);
    }
    // a trading morning: 10:00:05 of a Friday, the minute in progress the 31st
    std::time_t tNow = DateToTime(20261211) + 10 * 3600 + 5;
};

TEST_F(IndexPages, EveryIndexCommandOpensItsPageWithTheDaysMinutes)
{
    ASSERT_NE(Start(), nullptr);
    struct Case {
        UINT cmd;
        WORD kind;
        WORD ask;
        const char* code;
    } cases[] = {
        {ID_INDEX_SH30, 16, 0x0600, "000010"},
        {ID_INDEX_SH_TREND, 20, 0x0600, "000001"},
        {ID_INDEX_SH_A, 17, 0x0600, "000002"},
        {ID_INDEX_SH_B, 18, 0x0600, "000003"},
        {ID_INDEX_SH_ADL, 21, 0x0602, "000001"},
        {ID_INDEX_SH_BULL_BEAR, 22, 0x0601, "000001"},
        {ID_INDEX_SH_FORCE, 23, 0x0603, "000001"},
        {ID_INDEX_SH_LEAD, 19, 0x0700, "000001"},
        // the exchange's main index has its own overview kind, 39
        {ID_INDEX_SZ_COMPOSITE, 29, 0x0600, "399106"},
        {ID_INDEX_SZ_COMPONENT, 39, 0x0600, "399001"},
        {ID_INDEX_SZ_A, 30, 0x0600, "399002"},
        {ID_INDEX_SZ_B, 31, 0x0600, "399003"},
        {ID_INDEX_SZ_ADL, 34, 0x0602, "399001"},
        {ID_INDEX_SZ_BULL_BEAR, 35, 0x0601, "399001"},
        {ID_INDEX_SZ_FORCE, 36, 0x0603, "399001"},
        {ID_INDEX_SZ_LEAD, 32, 0x0700, "399001"},
        {ID_INDEX_SH50, 17, 0x0600, "000016"},
    };
    for (const Case& c : cases) {
        CDaPanPageView* v = OpenOverview(c.cmd);
        ASSERT_NE(v, nullptr) << c.kind;
        EXPECT_EQ(v->m_pvInfo.wKind, c.kind);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(v->Key() + 1), 6), c.code) << c.kind;
        // the request the kind reads, with the page's serial
        const std::string asked = station->LastPacket(c.ask);
        ASSERT_GE(asked.size(), 19u) << c.kind;
        EXPECT_EQ(bvwire::GetU16(&asked[8]), v->LastSerial());
        EXPECT_EQ(std::memcmp(asked.data() + 12, v->Key(), 7), 0);
        // today's minutes: the opening point and each minute of the tape so far
        const int stock = StockOf(v->Key());
        const auto mins = Minutes(stock);
        ASSERT_EQ(v->Trend()->Filled(), static_cast<int>(mins.size()) + 1) << c.kind;
        EXPECT_EQ(v->Trend()->Prices()[mins.size()], mins.back().nClose);
        // the lead page has the trend alone, the others the index's name over its small table
        EXPECT_EQ(v->SmallTable() == nullptr, c.kind == 19 || c.kind == 32);
        Render(v, "index_page_" + std::to_string(c.kind) + (c.cmd == ID_INDEX_SH50 ? "_sh50" : ""));
    }

    // 上证深证走势: both exchanges' reference indices from one request, two answers
    auto* big = Open<CBigMainIndexPageView>(ID_INDEX_SH_SZ);
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(WaitFor([&] { return big->At(0).nCount > 0 && big->At(1).nCount > 0; }));
    EXPECT_EQ(big->m_pvInfo.wKind, 47);
    for (int i = 0; i < 2; ++i) {
        const int stock = StockOf(big->At(i).key.data());
        EXPECT_EQ(Stock(stock).abRec[0], i == 0 ? 0x10 : 0x20);
        const auto mins = Minutes(stock);
        EXPECT_EQ(big->At(i).nCount, static_cast<int>(mins.size()) + 1);
        EXPECT_EQ(big->At(i).aPrice[mins.size()], mins.back().nClose);
    }
    Render(big, "index_page_47");
}

TEST_F(IndexPages, LastMinuteIsTheListsValueAndTheAdlIsTheExchangesAdvancingLessDeclining)
{
    ASSERT_NE(Start(), nullptr);
    auto* v = dynamic_cast<CDaPanADMPageView*>(OpenOverview(ID_INDEX_SH_ADL));
    ASSERT_NE(v, nullptr);
    auto* trend = dynamic_cast<CTrendChartDaPanADM*>(v->Trend());
    ASSERT_NE(trend, nullptr);
    const int index = StockOf(v->Key());
    // the index's value in the list: its real-time record once the station pushed it
    station->PushOnce();
    const STOCKHQ* hq = Hq(index);
    ASSERT_NE(hq, nullptr);
    ASSERT_TRUE(WaitFor([&] { return static_cast<LONG>(hq->Slot(8)) == Stock(index).q.nLast; }));
    EXPECT_EQ(trend->Prices()[static_cast<std::size_t>(trend->Filled() - 1)], static_cast<int32_t>(hq->Slot(8)));
    // advancing less declining of the first exchange's shares and funds, minute by minute
    std::vector<std::vector<sim::SimMinute>> members;
    std::vector<LONG> prev;
    for (std::size_t i = 0; i < station->Market().Stocks().size(); ++i) {
        const sim::SimStock& s = station->Market().Stocks()[i];
        if ((s.abRec[0] & 0xF0) == 0x10 && (s.abRec[0] & 0x0F) != 0) {
            members.push_back(Minutes(static_cast<int>(i)));
            prev.push_back(s.q.nPrevClose);
        }
    }
    ASSERT_FALSE(members.empty());
    // the answer's minutes (the push changed only the one in progress)
    for (int m = 1; m + 1 < trend->Filled(); ++m) {
        int adl = 0;
        for (std::size_t k = 0; k < members.size(); ++k) {
            const LONG close = members[k][static_cast<std::size_t>(m - 1)].nClose;
            adl += (close > prev[k]) - (close < prev[k]);
        }
        ASSERT_EQ(trend->Adl()[static_cast<std::size_t>(m)], adl) << m;
    }
    EXPECT_EQ(trend->Adl()[0], 0);
    // the small table's counts are the push's
    const CDrawSmallTable* small = v->SmallTable();
    ASSERT_NE(small, nullptr);
    int adv = 0, dec = 0;
    for (std::size_t k = 0; k < members.size(); ++k) {
        const LONG close = members[k].back().nClose;
        adv += close > prev[k];
        dec += close < prev[k];
    }
    // the own index is the reference index: three indices, 17 lines
    ASSERT_EQ(small->LineCount(), 17);
    ASSERT_EQ(small->LineLabel(14), "上涨家数");
    ASSERT_TRUE(WaitFor([&] { return small->GetCellString(0, 14).find(std::to_string(adv)) != std::string::npos; }))
        << small->GetCellString(0, 14);
    EXPECT_NE(small->GetCellString(0, 16).find(std::to_string(dec)), std::string::npos) << small->GetCellString(0, 16);
    const int flat = static_cast<int>(members.size()) - adv - dec;
    if (flat > 0)
        EXPECT_NE(small->GetCellString(0, 15).find(std::to_string(flat)), std::string::npos);
    else
        EXPECT_EQ(small->GetCellString(0, 15), EMPTY_MARK);
    Render(v, "index_adl_after_push");
}

TEST_F(IndexPages, PushesExtendTheDayAndTheKeysMoveTheCursor)
{
    ASSERT_NE(Start(), nullptr);
    auto* v = dynamic_cast<CDaPanADMPageView*>(OpenOverview(ID_INDEX_SZ_BULL_BEAR));
    ASSERT_NE(v, nullptr);
    auto* trend = dynamic_cast<CTrendChartDaPanADM*>(v->Trend());
    ASSERT_NE(trend, nullptr);
    ASSERT_EQ(trend->Filled(), 32); // the opening and 31 minutes
    const int index = StockOf(v->Key());
    const int32_t before = trend->Prices()[31];
    // three minutes on: the two minutes between repeat the last price without volume
    station->Market().SetNow(tNow + 180);
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return trend->Filled() == 35; }));
    const STOCKHQ* hq = Hq(index);
    for (int m : {32, 33}) {
        EXPECT_EQ(trend->Prices()[static_cast<std::size_t>(m)], before) << m;
        EXPECT_EQ(trend->Volumes()[static_cast<std::size_t>(m)], 0) << m;
        // the long/short of the gap is the push's
        EXPECT_EQ(trend->LongShort()[static_cast<std::size_t>(m)],
                  static_cast<int32_t>(hq->Slot(18)) - static_cast<int32_t>(hq->Slot(19)));
    }
    EXPECT_EQ(trend->Prices()[34], Stock(index).q.nLast);
    // the same minute again: its price follows, the count stays
    station->PushOnce();
    ASSERT_TRUE(WaitFor(
        [&] { return trend->Prices()[34] == Stock(index).q.nLast && hq->Slot(8) == DWORD(trend->Prices()[34]); }));
    EXPECT_EQ(trend->Filled(), 35);

    // Left puts the cursor on the last minute and the readout shows it; Home the first; Esc leaves
    Key(v, VK_LEFT);
    EXPECT_TRUE(trend->InCursorMode());
    EXPECT_EQ(trend->CursorMinute(), 34);
    ASSERT_NE(v->QuoteTable(), nullptr);
    EXPECT_TRUE(v->QuoteTable()->IsSelectable());
    Render(v, "index_cursor");
    Key(v, VK_HOME);
    EXPECT_EQ(trend->CursorMinute(), 0);
    Key(v, VK_ESCAPE);
    EXPECT_FALSE(trend->InCursorMode());
    EXPECT_FALSE(v->QuoteTable()->IsSelectable());

    // Enter: the index's K-line, on days
    Key(v, VK_RETURN);
    CBigTechAnalisysPageView* k = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (k = dynamic_cast<CBigTechAnalisysPageView*>(frame->GetActiveView())) != nullptr; }));
    EXPECT_EQ(GetViewRecord(k).wKind, 611);
    EXPECT_EQ(k->m_nPeriod, 12);
    ASSERT_TRUE(WaitFor([&] { return k->m_pChart && k->m_pChart->BarCount() > 0; }));
    ASSERT_NE(k->SmallTable(), nullptr);
    Render(k, "index_page_611");
}

// An index's K-line page, opened from its overview with Enter before any push: the small table sits at the
// foot of the data column, below the quote list and the deals (none of them under another), and every
// index it names shows its value and change from the tables at once.
TEST_F(IndexPages, TheIndexKLinesSmallTableStandsBelowTheQuotesFilled)
{
    ASSERT_NE(Start(), nullptr);
    for (const UINT cmd : {ID_INDEX_SH_TREND, ID_INDEX_SZ_COMPOSITE}) {
        CDaPanPageView* o = OpenOverview(cmd);
        ASSERT_NE(o, nullptr) << cmd;
        ChartChoices().nChartEnterToggle = 0; // Enter goes to the chart (the next one would come back)
        Key(o, VK_RETURN);
        CBigTechAnalisysPageView* k = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            k = dynamic_cast<CBigTechAnalisysPageView*>(frame->GetActiveView());
            return k && k->m_pChart && k->m_pChart->BarCount() > 0;
        })) << cmd;
        const CDrawSmallTable* small = k->SmallTable();
        ASSERT_NE(small, nullptr);
        k->UpdateWindow();
        const CRect& table = small->m_position;
        ASSERT_FALSE(table.IsRectEmpty()) << cmd;
        CRect inside;
        inside.IntersectRect(&table, &k->m_rcData);
        EXPECT_EQ(inside, table) << cmd << ": the small table leaves the data column";
        EXPECT_GE(table.top, k->m_rcData.bottom - small->ContentHeight() - 4) << cmd << ": it is not at the foot";
        for (const CDrawObj* pane : k->m_aPanes) {
            CRect meet;
            EXPECT_FALSE(meet.IntersectRect(&pane->m_position, &table))
                << cmd << ": a pane of the data column lies under the small table";
        }
        // each index's last price and change, as the tables hold them
        const int indices = small->RowCount();
        ASSERT_GE(indices, 3) << cmd;
        for (int line = 0; line < small->LineCount(); ++line) {
            // its value is drawn inside the table, on its line
            CRect cell, in;
            EXPECT_TRUE(small->GetCellRect(0, line, cell) && in.IntersectRect(&cell, &table) && in == cell)
                << cmd << " line " << line << " " << small->LineLabel(line) << ": its value is not in the table";
            const std::string v = small->GetCellString(0, line);
            if (line < 2 * indices) {
                EXPECT_TRUE(!v.empty() && v != EMPTY_MARK) << cmd << " line " << line << " " << small->LineLabel(line);
            }
        }
        const STOCKHQ* hq = Hq(StockOf(k->CurrentKey()));
        ASSERT_NE(hq, nullptr);
        char last[32];
        std::snprintf(last, sizeof last, "%.2f", hq->Slot(8) / 100.0);
        EXPECT_NE(small->GetCellString(0, 0).find(last), std::string::npos)
            << small->GetCellString(0, 0) << " " << last;
        Render(k, "index_kline_small_table_" + std::to_string(cmd));
    }
}

TEST(IndexKLine, MinutePeriodsOpenOnDays)
{
    struct Case {
        int record, def, want;
    } cases[] = {{-1, 0, 12}, {-1, 4, 12}, {-1, 5, 5}, {-1, 13, 13}, {7, 0, 7}, {48, 0, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(IndexKLinePeriod(c.record, c.def), c.want) << c.record << " " << c.def;
}

TEST_F(IndexPages, MalformedAnswersLeaveThePageAsItWas)
{
    ASSERT_NE(Start(), nullptr);
    CDaPanPageView* v = OpenOverview(ID_INDEX_SH_TREND);
    ASSERT_NE(v, nullptr);
    const std::vector<int32_t> prices = v->Trend()->Prices();
    const int filled = v->Trend()->Filled();
    const WORD serial = v->LastSerial();
    // a count the packet does not hold, a negative count, another serial, a cut head
    station->SendPacket(AnswerTo(v, 0x0600, serial, Minutes0600(50, 3, 1000)));
    station->SendPacket(AnswerTo(v, 0x0600, serial, Minutes0600(-2, 3, 1000)));
    station->SendPacket(AnswerTo(v, 0x0600, static_cast<WORD>(serial + 1), Minutes0600(3, 3, 1000)));
    station->SendPacket(AnswerTo(v, 0x0600, serial, std::string(4, '\0')));
    // then a sound one, which arrives after them
    station->SendPacket(AnswerTo(v, 0x0600, serial, Minutes0600(3, 3, 2000)));
    ASSERT_TRUE(WaitFor([&] { return v->Trend()->Filled() == 3; }));
    EXPECT_EQ(v->Trend()->Prices()[2], 2002);
    // before it came, nothing had changed: the page's earlier minutes were the station's
    EXPECT_EQ(prices.size(), v->Trend()->Prices().size());
    EXPECT_GT(filled, 3);
    // more records than the day holds: the day's 241 are taken
    station->SendPacket(AnswerTo(v, 0x0600, serial, Minutes0600(300, 300, 3000)));
    ASSERT_TRUE(WaitFor([&] { return v->Trend()->Filled() == 241; }));

    // the two-index page: an index number other than 0 and 1, a count beyond the packet
    auto* big = Open<CBigMainIndexPageView>(ID_INDEX_SH_SZ);
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(WaitFor([&] { return big->At(0).nCount > 0 && big->At(1).nCount > 0; }));
    const int count0 = big->At(0).nCount;
    auto points = [](int index, int declared, int n) {
        std::string b(4, '\0');
        PutU16(&b[0], static_cast<WORD>(index));
        PutU16(&b[2], static_cast<WORD>(declared));
        for (int i = 0; i < n; ++i) {
            std::string r(8, '\0');
            PutU32(&r[0], static_cast<DWORD>(i == 1 ? 0 : 5000 + i));
            PutU32(&r[4], static_cast<DWORD>(i == 1 ? 0 : 1000 * (i + 1))); // shares: 10 hands a point
            b += r;
        }
        return b;
    };
    station->SendPacket(AnswerTo(big, 0x0D00, big->LastSerial(), points(2, 3, 3)));
    station->SendPacket(AnswerTo(big, 0x0D00, big->LastSerial(), points(0, 90, 3)));
    station->SendPacket(AnswerTo(big, 0x0D00, big->LastSerial(), points(1, 3, 3)));
    ASSERT_TRUE(WaitFor([&] { return big->At(1).nCount == 3; }));
    EXPECT_EQ(big->At(0).nCount, count0);
    // a point with price 0 and no new volume repeats the price before
    EXPECT_EQ(big->At(1).aPrice[1], 5000);
    EXPECT_EQ(big->At(1).aVolume[1], 0);
    EXPECT_EQ(big->At(1).aVolume[2], 20);
}

// The minutes' volume bars of each index page add up to the index's 总手 (its small table's
// 成交手数), hands as the station's deals give them, both from the answer and after a push.
TEST_F(IndexPages, EachPagesMinuteVolumesAddUpToTheDaysHands)
{
    ASSERT_NE(Start(), nullptr);
    // the hands of an index's deals so far
    auto hands = [&](int stock) {
        long long shares = 0;
        for (const sim::SimDeal& d :
             station->Market().Tape().Deals(sim::CSimMarket::StockId(stock), station->Market().Now()))
            shares += d.nVolume;
        return shares / 100;
    };
    auto sum = [](const std::vector<int32_t>& v, int n) {
        long long s = 0;
        for (int i = 0; i < n; ++i)
            s += v[static_cast<std::size_t>(i)];
        return s;
    };
    for (UINT cmd : {ID_INDEX_SH_TREND, ID_INDEX_SZ_ADL}) {
        CDaPanPageView* v = OpenOverview(cmd);
        ASSERT_NE(v, nullptr) << cmd;
        const int index = StockOf(v->Key());
        const CTrendComposite& t = *v->Trend();
        EXPECT_EQ(sum(t.Volumes(), t.Filled()), hands(index)) << cmd;
        // a push: the minute in progress grows by the deals' hands
        station->PushOnce();
        const STOCKHQ* hq = Hq(index);
        ASSERT_NE(hq, nullptr);
        ASSERT_TRUE(WaitFor([&] { return hq->Slot(9) == static_cast<DWORD>(Stock(index).q.nVolume); }));
        ASSERT_TRUE(WaitFor([&] { return sum(t.Volumes(), t.Filled()) == hands(index); }))
            << cmd << ": " << sum(t.Volumes(), t.Filled()) << " want " << hands(index);
        // what the small table shows as the day's hands
        const CDrawSmallTable* small = v->SmallTable();
        ASSERT_NE(small, nullptr);
        int line = -1;
        for (int l = 0; l < small->LineCount(); ++l)
            if (small->LineLabel(l) == "成交手数")
                line = l;
        ASSERT_GE(line, 0);
        ASSERT_TRUE(WaitFor([&] {
            char mark = 0;
            return std::atoll(ShownFieldText(small->GetCellString(0, line), &mark).c_str()) == hands(index);
        })) << small->GetCellString(0, line);
    }
    // 上证深证走势: each index's bars
    auto* big = Open<CBigMainIndexPageView>(ID_INDEX_SH_SZ);
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(WaitFor([&] { return big->At(0).nCount > 0 && big->At(1).nCount > 0; }));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(sum(big->At(i).aVolume, big->At(i).nCount), hands(StockOf(big->At(i).key.data()))) << i;
    station->PushOnce();
    for (int i = 0; i < 2; ++i) {
        const int index = StockOf(big->At(i).key.data());
        EXPECT_TRUE(WaitFor([&] { return sum(big->At(i).aVolume, big->At(i).nCount) == hands(index); }))
            << i << ": " << sum(big->At(i).aVolume, big->At(i).nCount) << " want " << hands(index);
    }
    Render(big, "index_page_47_hands");
}

TEST_F(IndexPages, QuoteTableLayoutsFillTheirCellsFromTheChartsValues)
{
    ASSERT_NE(Start(), nullptr);
    const int sh = Find("000001", 0x10), share = Find("600000", 0x11);
    ASSERT_GE(sh, 0);
    ASSERT_GE(share, 0);
    const int32_t ref = station->Market().Stocks()[static_cast<std::size_t>(sh)].q.nPrevClose;
    CDrawQuoteTable t(CRect(0, 0, 200, 200));
    t.ServeFrom(bvtest::ProgramBundle());
    // no security: nothing is filled
    int32_t a[16] = {12110931, ref + 1234, 0, ref + 50, 0, 0, 4500, 0, 0, 0};
    t.SetupRows(nullptr, QUOTE_TREND);
    t.UpdateValues(a, nullptr, nullptr);
    EXPECT_EQ(t.QuoteCellText(3), "");
    const auto key = Row(sh);
    t.SetKey(key.data());
    char last[32], lead[32];
    std::snprintf(last, sizeof last, "+%d.%02d", (ref + 1234) / 100, (ref + 1234) % 100);
    std::snprintf(lead, sizeof lead, "+%d.%02d", (ref + 50) / 100, (ref + 50) % 100);
    struct Case {
        int layout;
        std::vector<std::pair<int, std::string>> cells;
    } cases[] = {
        // the time as MMDDhhmm, the price against the previous close, the change, no average for an index
        {QUOTE_TREND, {{0, "时　　间 "}, {1, " 12110931"}, {3, last}, {5, "+12.34"}, {7, EMPTY_MARK}, {9, "+4500"}}},
        // the lead before the index
        {QUOTE_LEAD, {{2, "领    先"}, {3, lead}, {5, last}, {7, "+12.34"}}},
    };
    for (const Case& c : cases) {
        t.SetupRows(nullptr, c.layout);
        t.UpdateValues(a, nullptr, nullptr);
        for (const auto& [cell, text] : c.cells)
            EXPECT_EQ(t.QuoteCellText(cell), text) << c.layout << " cell " << cell;
    }
    // a latest price of 0 shows the empty mark as change
    a[1] = 0;
    t.UpdateValues(a, nullptr, nullptr);
    EXPECT_EQ(t.QuoteCellText(7), EMPTY_MARK);

    // a share's K-line bar: its turnover in hundredths, none for -1; the close's percent against a[8]
    const auto sk = Row(share);
    t.SetKey(sk.data());
    t.SetupRows(nullptr, QUOTE_KLINE);
    ASSERT_EQ(t.QuoteCellCount(), 20);
    int32_t bar[16] = {20261211, 1000, 1100, 900, 1050, 777, 5000, 0, 1000, 1234};
    t.UpdateValues(bar, nullptr, nullptr);
    EXPECT_EQ(t.QuoteCellText(15), "+12.34");
    EXPECT_EQ(t.QuoteCellText(17), "+5.00");
    EXPECT_EQ(t.QuoteCellText(19), "+20.00");
    bar[9] = -1;
    t.UpdateValues(bar, nullptr, nullptr);
    EXPECT_EQ(t.QuoteCellText(15), "");
    // the tick layout: the deal's side takes the place of the volume's mark
    t.SetupRows(nullptr, QUOTE_TICK);
    for (auto [side, mark] : {std::pair{'B', '-'}, {'S', '+'}, {'x', ' '}}) {
        int32_t tick[16] = {0, 1000, 5, 0, 0, side, 100};
        t.UpdateValues(tick, nullptr, nullptr);
        EXPECT_EQ(t.QuoteCellText(7), std::string(1, mark) + "5") << side;
    }
    // a price-level bar goes only into layout 6
    const QuoteChartBar lvl{0, 10.5, 10.2, 10.0, 300, 0};
    const std::string before = t.QuoteCellText(3);
    t.UpdateFromChart(lvl, nullptr, nullptr, false);
    EXPECT_EQ(t.QuoteCellText(3), before);
    t.SetupRows(nullptr, QUOTE_LEVEL);
    t.UpdateFromChart(lvl, nullptr, nullptr, false);
    EXPECT_EQ(t.QuoteCellText(5), "+5.00%");

    // without a data source it cannot be selected and draws nothing
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(Qt::black);
    EXPECT_FALSE(t.IsSelectable());
    {
        CDC dc;
        dc.AttachImage(&img);
        t.Draw(&dc, CRect(0, 0, 200, 200));
    }
    EXPECT_EQ(img.pixel(100, 50), QColor(Qt::black).rgb());
    t.SetSourceAndRedraw(1, nullptr);
    EXPECT_TRUE(t.IsSelectable());
}

TEST_F(IndexPages, SmallTableHasALineForEachFieldAndIndexNames)
{
    ASSERT_NE(Start(), nullptr);
    // the page's own index, the reference index, the A and B share indices
    std::vector<BYTE> rows;
    for (const char* code : {"000010", "000001", "000002", "000003"}) {
        const auto k = Row(Find(code, 0x10));
        rows.insert(rows.end(), k.begin(), k.end());
    }
    CDrawSmallTable t(CRect(0, 0, 220, 500));
    t.ServeFrom(bvtest::ProgramBundle());
    t.SetupColumns(4, 0, nullptr);
    ASSERT_EQ(t.LineCount(), 19);
    t.MoveTo(CRect(0, 0, 220, 500), nullptr);
    t.SetRows(rows.data(), 4, nullptr);
    EXPECT_EQ(t.LineLabel(0), "上证180");
    EXPECT_EQ(t.LineLabel(2), "上证指数");
    EXPECT_EQ(t.LineLabel(6), "B股指数");
    EXPECT_EQ(t.LineLabel(18), "下跌家数");
    // three indices: 17 lines
    CDrawSmallTable three(CRect(0, 0, 220, 500));
    three.ServeFrom(bvtest::ProgramBundle());
    three.SetupColumns(3, 3, nullptr);
    EXPECT_EQ(three.LineCount(), 17);
}

} // namespace

// The index trend's information marks, as the stock composite shows a share's: their icons along the
// price plot's top, a tip where the mouse rests on one, the day's marks listed on a double click.
TEST_F(IndexPages, RestingOnAnIndexMarkShowsItsTipAndADoubleClickListsTheMarks)
{
    ASSERT_NE(Start(), nullptr);
    CDaPanPageView* v = OpenOverview(ID_INDEX_SH_TREND);
    ASSERT_NE(v, nullptr);
    auto* t = dynamic_cast<CTrendChartDaPan*>(v->Trend());
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(WaitFor([&] { return t->MarkCount() == 3; })) << t->MarkCount();
    Render(v, "index_page_marks");
    WalkMarks(
        v, t->MarkPane()->m_rcInner, [&](int x, int y) { return t->HitTestInfoMine(x, y); }, 3, "index_page_mark_tip");
}
