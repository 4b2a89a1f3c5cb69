// The stock analysis page in the running frame against the simulated station: Enter on a share of the
// report list (default period 0) opens it; its trend, quote column and ticks are the station's; pushes
// move the last minute and append ticks; End, Home and 35004 cycle the three arrangements; a contract
// asks with an even serial; malformed answers leave everything as it was; an information mark shows
// its tip where the mouse rests and a double click lists the marks.
#include "app/InfoViewDlg.h"
#include "app/PageKinds.h"
#include "charts/DrawTickTable.h"
#include "charts/StockAnalisysPageView.h"
#include "charts/TechAnalisysPageView.h"
#include "charts/TechZoushiView.h"
#include "charts/TrendChartStock.h"
#include "charts/TrendDraw.h"
#include "comm/BvComm.h"
#include "comm/BvWire.h"
#include "market/MarketLink.h"
#include "market/PageRecords.h"
#include "pages/DrawIndexTable.h"
#include "pages/DrawListTable.h"
#include "pages/MainFrameFiles.h"
#include "pages/PageStyle.h"
#include "pages/core/FieldValues.h"
#include "pages/core/Formatters.h"
#include "platform/ui/MeasureDlg.h"
#include "support/StationFrame.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include "support/StockPageFrame.h"
#include "tests/charts/support/MarkRoad.h"
#include "tests/charts/support/MouseEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

CView* CreateStockAnalysisPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

// Friday 2026-12-11, 10:30:20: the morning session runs
constexpr std::time_t kNow = 1796956220;

class StockPage : public StockPageFrame {
protected:
    static void SetUpTestSuite() { s_tClock = kNow; }
    static void TearDownTestSuite() { s_tClock = 0; }
    // the page shown for a record of kind 32864, once its trend holds the day
    CStockAnalisysPageView* Open(const BYTE* key7, int index, char mode = '0')
    {
        PvInfo rec = FreshPvInfo();
        rec.wKind = PAGE_TICK;
        rec.dwSubKind = static_cast<BYTE>(mode);
        std::memcpy(rec.abKey, key7, 7);
        rec.nIndex = static_cast<SHORT>(index);
        frame->SwitchPage(&rec);
        return Shown();
    }
    CStockAnalisysPageView* Shown()
    {
        CStockAnalisysPageView* v = nullptr;
        WaitFor([&] {
            v = dynamic_cast<CStockAnalisysPageView*>(frame->GetActiveView());
            return v && (!v->Drawable() || (v->m_pTrend && v->m_pTrend->Loaded() && v->m_pTrend->Filled() > 0));
        });
        return v;
    }
    // the first plain share of the first exchange (no index), by its station index
    int PlainStock()
    {
        const auto& st = station.Market().Stocks();
        for (std::size_t i = 0; i < st.size(); ++i)
            if ((st[i].abRec[0] & 0xF0) == 0x10 && (st[i].abRec[0] & 0x0F) == 1)
                return static_cast<int>(i);
        return -1;
    }
    static void Render(CWnd* w, const std::string& name)
    {
        for (int i = 0; i < 3; ++i)
            PumpWaitingMessages();
        ASSERT_TRUE(bvtest::renderToPng(w->GetWidget(), bvtest::screenFile(name)));
    }
    // an answer handed to the page as the link hands it on
    static void Deliver(CStockAnalisysPageView* v, const std::string& packet)
    {
        auto ev = CBvEvent::MakeData(0, packet, BV_PACKET_COMPLETE, static_cast<DWORD>(packet.size()),
                                     static_cast<DWORD>(packet.size()));
        v->SendMessage(BvMessageId(), 0, reinterpret_cast<LPARAM>(ev.get()));
    }
};

TEST_F(StockPage, EnterOnAShareShowsItsDayQuotesAndTicks)
{
    const int i = PlainStock();
    ASSERT_GE(i, 0);
    const BYTE* key = station.Market().Stocks()[static_cast<std::size_t>(i)].abRec;
    // the report list's row of the share, once its quotes are in: its cells by column number
    std::vector<std::pair<int, std::string>> listRow;
    CDrawTable& list = *Page()->m_pTable;
    auto readRow = [&] {
        listRow.clear();
        bool quoted = false;
        for (int r = 0; r < list.RowCount(); ++r)
            if (std::memcmp(list.Row(r).data(), key, 7) == 0)
                for (int c = 0; c < list.ColumnCount(); ++c) {
                    const int column = list.Columns()[static_cast<std::size_t>(c)].nKeyIndex; // a packed field
                    const std::string& text = list.GetCellString(c, r);
                    if (column < 0 || text.empty())
                        continue;
                    listRow.emplace_back(column, text);
                    quoted =
                        quoted || (ColumnKeyAt(ColumnDefs(), column)->wField == 8 && text.substr(1) != EMPTY_MARK + 1);
                }
        return quoted;
    };
    ASSERT_TRUE(WaitFor(readRow));
    ASSERT_FALSE(listRow.empty());
    // from the report list: the share's code and Enter, with the default period 0
    TypeCodeAndEnter(std::string(reinterpret_cast<const char*>(key + 1), 6));
    CStockAnalisysPageView* v = Shown();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->Drawable());
    EXPECT_EQ(v->Mode(), '0');
    EXPECT_EQ(std::memcmp(v->m_key.data(), key, 7), 0);
    CTrendChartStock& t = *v->m_pTrend;
    // the day's minutes: the opening call, then one per minute to the one in progress (09:31 .. 10:31)
    const auto minutes = station.Market().Tape().Minutes(sim::CSimMarket::StockId(i), station.Market().Now());
    ASSERT_EQ(t.Filled(), static_cast<int>(minutes.size()) + 1);
    EXPECT_EQ(t.Prices()[static_cast<std::size_t>(t.Filled() - 1)], minutes.back().nClose);
    EXPECT_EQ(t.Prices()[1], minutes.front().nClose);
    std::int32_t vol = 0;
    for (int m = 0; m < t.Filled(); ++m)
        vol += t.Volumes()[static_cast<std::size_t>(m)];
    EXPECT_EQ(vol, minutes.back().nCumVolume);
    // the average line: the minutes' amount over their volume, inside the day's range
    const auto [lo, hi] = std::minmax_element(t.Prices().begin(), t.Prices().begin() + t.Filled());
    for (int m = 1; m < t.Filled(); ++m) {
        EXPECT_GE(t.Averages()[static_cast<std::size_t>(m)], *lo) << m;
        EXPECT_LE(t.Averages()[static_cast<std::size_t>(m)], *hi) << m;
    }
    // the name header and the quote column: the list's row for the same security
    EXPECT_EQ(v->m_pQuoteTable->Line(1), std::string(reinterpret_cast<const char*>(key + 1), 6));
    int compared = 0;
    for (const auto& [column, text] : listRow) {
        const int e = v->m_pListTable->EntryOfField(ColumnKeyAt(ColumnDefs(), column)->wField);
        if (e < 0)
            continue;
        // the same text after the same mark (the list's arrow bits aside)
        const std::string& mine = v->m_pListTable->ValueText(e);
        EXPECT_EQ(mine.substr(1), text.substr(1)) << column;
        EXPECT_EQ(mine[0] & 0x3F, text[0] & 0x3F) << column;
        ++compared;
    }
    EXPECT_GE(compared, 10);
    for (WORD field : {WORD(8), WORD(11), WORD(17), WORD(13), WORD(9)}) // last, bid and ask levels, volume
        EXPECT_GT(v->m_pListTable->ValueText(v->m_pListTable->EntryOfField(field)).size(), 1u) << field;
    // the tick list's last rows are the tape's last deals
    const auto deals = station.Market().Tape().Ticks(sim::CSimMarket::StockId(i), station.Market().Now(), 10);
    const auto& rows = v->m_pTickTable->Rows();
    ASSERT_EQ(rows.size(), deals.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const TICKRECORD r = rows[k].rec;
        EXPECT_EQ(static_cast<LONG>(r.dwPrice), deals[k].nPrice) << k;
        EXPECT_EQ(static_cast<LONG>(r.nVolume), deals[k].nVolume) << k;
        EXPECT_EQ(rows[k].strVolume[0], deals[k].chSide == 'S' ? '-' : (deals[k].chSide == 'B' ? '+' : ' ')) << k;
    }
    Render(frame, "stock_page_share_0");

    // a push in the next minute: the trend's last minute moves on and the ticks get its deal
    const int before = t.Filled();
    const std::size_t ticks = rows.size();
    station.Market().SetNow(kNow + 60);
    station.PushOnce();
    ASSERT_TRUE(WaitFor([&] { return v->m_pTickTable->Rows().size() > ticks; }));
    ASSERT_EQ(t.Filled(), before + 1);
    const auto deal = station.Market().Tape().Ticks(sim::CSimMarket::StockId(i), station.Market().Now(), 1).back();
    EXPECT_EQ(t.Prices()[static_cast<std::size_t>(t.Filled() - 1)], deal.nPrice);
    EXPECT_EQ(t.Volumes()[static_cast<std::size_t>(t.Filled() - 1)], deal.nVolume);
    EXPECT_EQ(static_cast<LONG>(v->m_pTickTable->Rows().back().rec.dwPrice), deal.nPrice);
    // a push in the same minute adds to it
    station.PushOnce();
    ASSERT_TRUE(WaitFor([&] { return v->m_pTickTable->Rows().size() > ticks + 1; }));
    EXPECT_EQ(t.Filled(), before + 1);
    EXPECT_EQ(t.CumulativeVolume(),
              station.Market().Tape().Minutes(sim::CSimMarket::StockId(i), station.Market().Now()).back().nCumVolume);
}

TEST_F(StockPage, EndAndHomeCycleTheArrangements)
{
    const int i = PlainStock();
    CStockAnalisysPageView* v = Open(station.Market().Stocks()[static_cast<std::size_t>(i)].abRec, -1);
    ASSERT_NE(v, nullptr);
    CTrendChartStock& t = *v->m_pTrend;
    EXPECT_EQ(t.SubKind(), '0');
    EXPECT_EQ(t.BuySellPane()->m_rcPos.Height(), 0);
    EXPECT_EQ(t.VolRatioPane()->m_rcPos.Height(), 0);
    // Home from '0' goes to '2': the volume ratio below the volume
    v->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(v->Mode(), '2');
    EXPECT_EQ(t.SubKind(), '2');
    EXPECT_GT(t.VolRatioPane()->m_rcPos.Height(), 20);
    EXPECT_GT(t.VolRatioPane()->Count(), 0);
    Render(frame, "stock_page_share_2");
    // End from '2' wraps to '0', End again to '1': the buy/sell pane, which asks for 0x0403
    v->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(v->Mode(), '0');
    v->SendMessage(WM_COMMAND, ID_TOGGLE_MINI_TREND, 0);
    EXPECT_EQ(v->Mode(), '1');
    EXPECT_EQ(bvwire::GetU16(v->LastRequest().data()), 0x0402);
    ASSERT_TRUE(WaitFor([&] { return t.BuySellPane()->Count() > 0; }));
    EXPECT_GT(t.BuySellPane()->m_rcPos.Height(), 20);
    Render(frame, "stock_page_share_1");
    // in cursor mode Home and End move the cursor instead
    v->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    ASSERT_TRUE(t.InCursorMode());
    v->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(v->Mode(), '1');
    EXPECT_EQ(t.CursorMinute(), 0);
    EXPECT_EQ(t.Readout()[1], t.Prices()[0]);
    // the minute's figures in the readout table at the price plot's top left: time, price, average, volume
    for (int i = 0; i < 60 && t.Volumes()[static_cast<std::size_t>(t.CursorMinute())] == 0; ++i)
        v->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    const auto m = static_cast<std::size_t>(t.CursorMinute());
    ASSERT_GT(t.Volumes()[m], 0);
    {
        const CDrawQuoteTable& q = t.QuoteTable();
        EXPECT_EQ(q.m_wSource, 1);
        EXPECT_EQ(q.Layout(), QUOTE_TREND);
        auto shown = [&](int cell) {
            std::string s = q.QuoteCellText(cell);
            s.erase(0, s.find_first_not_of("+- "));
            return s;
        };
        auto price = [&](std::int32_t v) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2f", v / 100.0);
            return std::string(buf);
        };
        EXPECT_EQ(q.QuoteCellText(0), "时　　间 ");
        char hhmm[8];
        std::snprintf(hhmm, sizeof hhmm, "%02d%02d", 9 + (30 + static_cast<int>(m)) / 60,
                      (30 + static_cast<int>(m)) % 60);
        EXPECT_EQ(shown(1).substr(4), hhmm); // the morning's minutes from 9:30
        EXPECT_EQ(shown(3), price(t.Prices()[m]));
        EXPECT_EQ(shown(7), price(t.Averages()[m]));
        EXPECT_EQ(shown(9), std::to_string(t.Volumes()[m] / std::max(1, t.VolumeDivisor())));
        const CRect plot = t.PricePaneStock()->m_rcInner;
        EXPECT_TRUE(plot.PtInRect(CPoint(q.QuoteCellRect(0).left, q.QuoteCellRect(0).top)));
    }
    Render(frame, "stock_page_cursor_readout");
    v->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(t.InCursorMode());
    EXPECT_EQ(t.QuoteTable().m_wSource, 0);
}

// 分析 › 切换小分时/分笔 on a share's page is offered and, chosen there, moves to the next arrangement
TEST_F(StockPage, TheMenusArrangementItemIsOfferedOnAShareAndCyclesIt)
{
    const int i = PlainStock();
    CStockAnalisysPageView* v = Open(station.Market().Stocks()[static_cast<std::size_t>(i)].abRec, -1);
    ASSERT_NE(v, nullptr);
    auto* mw = qobject_cast<QMainWindow*>(frame->GetWidget()->window());
    ASSERT_NE(mw, nullptr);
    QMenu* analysis = nullptr;
    for (QAction* a : mw->menuBar()->actions())
        if (a->menu() && a->text() == QStringLiteral("分析"))
            analysis = a->menu();
    ASSERT_NE(analysis, nullptr);
    for (const char expected : {'1', '2', '0'}) {
        emit analysis->aboutToShow();
        QAction* item = nullptr;
        for (QAction* a : analysis->actions())
            if (a->text() == QStringLiteral("切换小分时/分笔"))
                item = a;
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << "offered in arrangement " << v->Mode();
        item->trigger();
        ASSERT_TRUE(WaitFor([&] { return v->Mode() == expected; }, 15000)) << v->Mode();
    }
}

TEST_F(StockPage, APeriodCommandOpensTheSharesKLineOfThatPeriod)
{
    const int i = PlainStock();
    ASSERT_GE(i, 0);
    const BYTE* key = station.Market().Stocks()[static_cast<std::size_t>(i)].abRec;
    ASSERT_NE(Open(key, -1), nullptr);
    auto* const before = g_pfnCreateTechPage;
    g_pfnCreateTechPage = &CreateTechAnalysisPage; // as the program registers it
    // the toolbar's 日线, as the frame receives it
    frame->SendMessage(WM_COMMAND, ID_PERIOD_DAY, 0);
    auto* k = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
    g_pfnCreateTechPage = before;
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(std::memcmp(k->CurrentKey(), key, 7), 0);
    EXPECT_EQ(k->m_pChart->m_strPeriod, "日线");
    // the chart page names itself, not the stock page's title
    EXPECT_EQ(std::string(frame->GetWindowText().c_str()), std::string(PageCaption()) + "-技术分析");
}

TEST_F(StockPage, TheBidAskSettingGivesTheQuoteColumnItsShortSet)
{
    const int i = PlainStock();
    const BYTE* key = station.Market().Stocks()[static_cast<std::size_t>(i)].abRec;
    auto fields = [](const CDrawListTable& t) {
        std::vector<WORD> f;
        for (const CDrawListTable::Entry& e : t.Entries())
            f.push_back(e.wField);
        return f;
    };
    // 右栏行情 › 突出买卖价 says the charts take it when opened again
    PushPromptAnswer(IDOK);
    frame->SendMessage(WM_COMMAND, ID_RIGHT_QUOTE_BID_ASK, 0);
    CStockAnalisysPageView* v = Open(key, -1);
    ASSERT_NE(v, nullptr);
    const CDrawListTable& list = *v->m_pListTable;
    // bid and ask volumes over the average and the change
    EXPECT_EQ(fields(list), (std::vector<WORD>{12, 246, 18, 254}));
    EXPECT_EQ(list.Lines(), 2);
    ASSERT_TRUE(WaitFor([&] { return !list.ValueText(0).empty() && !list.ValueText(2).empty(); }));
    Render(frame, "stock_page_share_bid_ask_setting");
    // a spread takes its two cells
    EXPECT_EQ(CDrawListTable::EntriesFor(0x04, 2).size(), 2u);
    // shown again: the whole set
    frame->SendMessage(WM_COMMAND, ID_RIGHT_QUOTE_ON, 0);
    v = Open(key, -1, '2');
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(fields(*v->m_pListTable).size(), CDrawListTable::EntriesFor(0).size());
}

TEST_F(StockPage, MalformedAnswersLeaveThePageAsItWas)
{
    const int i = PlainStock();
    CStockAnalisysPageView* v = Open(station.Market().Stocks()[static_cast<std::size_t>(i)].abRec, -1);
    ASSERT_NE(v, nullptr);
    CTrendChartStock& t = *v->m_pTrend;
    const auto prices = t.Prices();
    const int filled = t.Filled();
    const std::size_t ticks = v->m_pTickTable->Rows().size();
    const WORD serial = v->m_wReqSerial;
    auto answer = [&](WORD type, int count, std::size_t body) {
        std::string a(12 + body, '\0');
        bvwire::PutU16(&a[0], type);
        bvwire::PutU16(&a[8], serial);
        bvwire::PutU16(&a[10], static_cast<WORD>(static_cast<SHORT>(count)));
        for (std::size_t k = 12; k < a.size(); ++k)
            a[k] = static_cast<char>(0x11);
        return a;
    };
    const std::size_t ticksBytes = 11 * 18;
    struct Case {
        const char* what;
        std::string packet;
    } cases[] = {
        {"0x0401 cut inside its head", answer(0x0401, 0, 0).substr(0, 11)},
        {"0x0401 cut inside its ticks", answer(0x0401, 0, ticksBytes - 5)},
        {"0x0401 count past the bytes", answer(0x0401, 3, ticksBytes + 8 * 2)},
        {"0x0401 negative count", answer(0x0401, -4, ticksBytes)},
        {"0x0402 count past the bytes", answer(0x0402, 5, 8 * 4)},
        {"0x0403 count past the bytes", answer(0x0403, 2, ticksBytes + 16)},
        {"0x0403 count beyond any day", answer(0x0403, 30000, ticksBytes + 16)},
    };
    for (const Case& c : cases) {
        Deliver(v, c.packet);
        EXPECT_EQ(t.Filled(), filled) << c.what;
        EXPECT_EQ(t.Prices(), prices) << c.what;
        EXPECT_EQ(v->m_pTickTable->Rows().size(), ticks) << c.what;
    }
    // an answer with another serial is not the page's
    std::string other = answer(0x0401, 0, ticksBytes);
    bvwire::PutU16(&other[8], static_cast<WORD>(serial + 1));
    Deliver(v, other);
    EXPECT_EQ(t.Filled(), filled);
    // marks: a count past the bytes is dropped, a whole answer shown
    std::string marks(72 + 80, '\0');
    bvwire::PutU16(&marks[0], 0x0B31);
    bvwire::PutU16(&marks[8], 0x73F3);
    std::memcpy(&marks[10], v->m_key.data(), 7);
    bvwire::PutU32(&marks[17], 2);
    Deliver(v, marks);
    EXPECT_EQ(t.MarkCount(), 3); // the station's three, kept
    bvwire::PutU32(&marks[17], 1);
    bvwire::PutU32(&marks[72 + 4], 100000);
    Deliver(v, marks);
    EXPECT_EQ(t.MarkCount(), 1);
}

TEST(StockPageTables, QuoteColumnWidthIsKeptPerMarketClass)
{
    const BYTE shA[7] = {0x11, '6', '0', '0', '0', '0', '0'}, shB[7] = {0x11, '6', '0', '1', '0', '0', '0'};
    const BYTE szA[7] = {0x21, '0', '0', '0', '0', '0', '1'}, shIndex[7] = {0x10, '0', '0', '0', '0', '0', '1'};
    const BYTE cu[7] = {48, 'c', 'u', '2', '5', '0', '9'}, sr[7] = {50, 'S', 'R', '5', '0', '9', 0};
    struct Case {
        const BYTE *a, *b;
        bool same;
    } cases[] = {{shA, shB, true}, {shA, szA, true}, {shA, shIndex, false}, {cu, sr, true}, {shA, cu, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CDrawListTable::SameMarketClass(c.a, c.b), c.same) << int(c.a[0]) << " " << int(c.b[0]);
    // without a record: the defaults of the class
    std::vector<std::string> records;
    EXPECT_EQ(CDrawListTable::WidthFor(cu, records, 0), 240);
    EXPECT_EQ(CDrawListTable::WidthFor(shA, records, 300), 300);
    // a width stored for one share serves every share of its type; a second store with the same width
    // changes nothing; a contract's class keeps its own record
    EXPECT_TRUE(CDrawListTable::StoreWidth(shA, 260, records));
    EXPECT_FALSE(CDrawListTable::StoreWidth(shB, 260, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 14u);
    EXPECT_EQ(CDrawListTable::WidthFor(szA, records, 300), 260);
    EXPECT_TRUE(CDrawListTable::StoreWidth(cu, 280, records));
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(CDrawListTable::WidthFor(sr, records, 0), 280);
    // a width from a damaged file that no window holds is not taken
    std::int32_t huge = 1 << 30;
    std::memcpy(&records[0][10], &huge, 4);
    EXPECT_EQ(CDrawListTable::WidthFor(shA, records, 300), 300);
}

TEST(StockPageTables, DealKinds)
{
    struct Case {
        char side;
        int volume, change;
        const char* kind;
    } cases[] = {
        {'+', 10, 10, "双开"}, {'-', 10, -10, "双平"}, {'+', 10, 0, "换手"},  {'+', 10, 4, "多开"},
        {'+', 10, -4, "空平"}, {'-', 10, 4, "空开"},   {'-', 10, -4, "多平"}, {'-', 4, 4, "双开"},
        {'+', 3, 8, "----"},   {' ', 10, 4, "----"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DealKindText(c.side, c.volume, c.change, false), c.kind) << c.side << c.volume << " " << c.change;
    EXPECT_EQ(DealKindText('+', 10, 4, true), "多头开仓");
}

// a contract of a market without night sessions, by its futures-table index
class ContractPage : public StockPage {
protected:
    void SetUp() override
    {
        StockPage::SetUp();
        // the program shows a contract's kind 32864 elsewhere; this page serves contracts as well
        RegisterPageView(PAGE_TICK, &CreateStockAnalysisPage);
        ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0; }));
    }
    int DayContract()
    {
        for (int k = 0; k < Securities().nQhCount; ++k)
            if (Securities().pQhCode[k].abKey[0] == 50 && Securities().pQhInfo && Securities().pQhInfo[k].bFlags != 0)
                return k;
        return -1;
    }
};

TEST_F(ContractPage, AContractAsksWithAnEvenSerialAndShowsItsMinutesAndTicks)
{
    const int k = DayContract();
    ASSERT_GE(k, 0);
    MarketData().NextRequestSerial([](WORD) { return WORD{6}; }); // the next serial is odd: the request skips it
    CStockAnalisysPageView* v = Open(Securities().pQhCode[k].abKey, k);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->Drawable());
    const std::vector<BYTE>& req = v->LastRequest();
    EXPECT_EQ(bvwire::GetU16(req.data()), 0x8913);
    EXPECT_EQ(bvwire::GetU16(&req[8]) % 2, 0);
    EXPECT_EQ(bvwire::GetU16(&req[8]), 8);
    EXPECT_EQ(static_cast<SHORT>(bvwire::GetU16(&req[10])), -50);
    EXPECT_EQ(bvwire::GetU32(&req[13]), static_cast<DWORD>(k));
    const int id = sim::CSimMarket::ContractId(k);
    const auto minutes = station.Market().Tape().Minutes(id, station.Market().Now());
    ASSERT_FALSE(minutes.empty());
    const CTrendChartStock& t0 = *v->m_pTrend;
    EXPECT_EQ(t0.Prices()[static_cast<std::size_t>(t0.Filled() - 1)], minutes.back().nClose);
    const auto deals = station.Market().Tape().Ticks(id, station.Market().Now(), 11);
    ASSERT_FALSE(v->m_pTickTable->Rows().empty());
    EXPECT_EQ(static_cast<LONG>(v->m_pTickTable->Rows().back().rec.dwPrice), deals.back().nPrice);
    Render(frame, "stock_page_contract_0");
    // the other arrangements come with the page record's mode byte
    for (char mode : {'1', '2'}) {
        CStockAnalisysPageView* w = Open(Securities().pQhCode[k].abKey, k, mode);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->m_pTrend->SubKind(), mode);
        Render(frame, std::string("stock_page_contract_") + mode);
    }
    v = Shown();
    ASSERT_NE(v, nullptr);
    // End and Home are a share's: a contract keeps its arrangement
    v->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(v->Mode(), '2');
    // a malformed minute answer (ticks counted past the bytes) leaves it as it was
    CTrendChartStock& t = *v->m_pTrend;
    const int filled = t.Filled();
    std::string bad(12 + 28 + 10, '\0');
    bvwire::PutU16(&bad[0], 0x8913);
    bvwire::PutU16(&bad[8], v->m_wReqSerial);
    bvwire::PutU16(&bad[10], 1);
    bvwire::PutU16(&bad[12 + 28 + 8], 4);
    Deliver(v, bad);
    EXPECT_EQ(t.Filled(), filled);
}

TEST_F(ContractPage, ANightContractsAxisRunsFromTheEveningBeforeAndItsSubPanesFillFromTheAnswer)
{
    // a metal: its group's day starts 3 hours early, its trading-time record is a night record
    int k = -1;
    for (int c = 0; c < Securities().nQhCount && k < 0; ++c) {
        const TradeTimeRec* r = FindJyTimeRecord(FrameTables(), Securities().pQhCode[c].abKey);
        if (Securities().pQhCode[c].abKey[0] == 48 && Securities().pQhInfo[c].bFlags != 0 && r && (*r)[0] == 'N')
            k = c;
    }
    ASSERT_GE(k, 0);
    const int id = sim::CSimMarket::ContractId(k);
    const auto minutes = station.Market().Tape().Minutes(id, station.Market().Now());
    ASSERT_FALSE(minutes.empty());
    for (char mode : {'1', '2'}) {
        SCOPED_TRACE(mode);
        CStockAnalisysPageView* v = Open(Securities().pQhCode[k].abKey, k, mode);
        ASSERT_NE(v, nullptr);
        const CTrendChartStock& t = *v->m_pTrend;
        EXPECT_EQ(t.TimeOffset(), 3 * 3600);
        // Thursday 21:00 to 02:30, then Friday's day session cut by its breaks
        ASSERT_EQ(t.Sessions().aSpans.size(), 4u);
        std::tm tm{};
        const time_t open = t.Sessions().tStart1;
        localtime_r(&open, &tm);
        EXPECT_EQ(tm.tm_mday * 10000 + tm.tm_hour * 100 + tm.tm_min, 10 * 10000 + 2100);
        EXPECT_EQ(t.TimeLabels().front(), "21:00");
        // 10:30:20: the night's 330 minutes, 09:00-10:15 and the minute now in progress
        EXPECT_GE(t.Filled(), 330 + 75);
        EXPECT_LE(t.Filled(), 330 + 75 + 1);
        EXPECT_EQ(t.Prices()[static_cast<std::size_t>(t.Filled() - 1)], minutes.back().nClose);
        // the sub-pane has the answer's series before any push
        const CTrendPane* sub = mode == '1' ? static_cast<const CTrendPane*>(t.BuySellPane()) : t.VolRatioPane();
        EXPECT_EQ(sub->Count(), t.Filled());
        if (mode == '1') {
            const QHHQ& hq = Securities().pQhHq[k];
            EXPECT_EQ(t.Buys()[static_cast<std::size_t>(t.Filled() - 1)], static_cast<std::int32_t>(hq.Slot(12)));
            EXPECT_EQ(t.Sells()[static_cast<std::size_t>(t.Filled() - 1)], static_cast<std::int32_t>(hq.Slot(18)));
        }
        Render(frame, std::string("stock_page_night_contract_") + mode);
    }
}

TEST_F(ContractPage, AContractWithoutInfoFlagsShowsNothing)
{
    const int k = DayContract();
    ASSERT_GE(k, 0);
    const BYTE saved = Securities().pQhInfo[k].bFlags;
    Securities().pQhInfo[k].bFlags = 0;
    CStockAnalisysPageView* v = Open(Securities().pQhCode[k].abKey, k);
    Securities().pQhInfo[k].bFlags = saved;
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->Drawable());
    EXPECT_EQ(v->m_pTrend, nullptr);
    EXPECT_TRUE(v->Objects().empty());
    EXPECT_TRUE(v->LastRequest().empty());
}

} // namespace

// the information marks of the trend: a tip where the mouse rests, the list of the day's marks on a
// double click
TEST_F(StockPage, RestingOnAMarkShowsItsTipAndADoubleClickListsTheMarks)
{
    const int i = PlainStock();
    ASSERT_GE(i, 0);
    const BYTE* key = station.Market().Stocks()[static_cast<std::size_t>(i)].abRec;
    TypeCodeAndEnter(std::string(reinterpret_cast<const char*>(key + 1), 6));
    CStockAnalisysPageView* v = Shown();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(WaitFor([&] { return v->m_pTrend->MarkCount() == 3; }));
    CTrendChartStock& t = *v->m_pTrend;
    WalkMarks(
        v, t.PricePaneStock()->m_rcInner, [&](int x, int y) { return t.HitTestInfoMine(x, y); }, 3,
        "stock_page_mark_tip");
}

// The quote column's 涨跌 and 涨% carry their sign as the list does: a fall reads "-0.88", not "0.88".
TEST_F(StockPage, TheQuoteColumnsChangesCarryTheirSign)
{
    const auto& st = station.Market().Stocks();
    for (const bool fall : {true, false}) {
        int i = -1;
        for (std::size_t s = 0; s < st.size() && i < 0; ++s)
            if ((st[s].abRec[0] & 0x0F) == 1 && st[s].q.nLast &&
                (fall ? st[s].q.nLast < st[s].q.nPrevClose : st[s].q.nLast > st[s].q.nPrevClose))
                i = static_cast<int>(s);
        ASSERT_GE(i, 0) << fall;
        CStockAnalisysPageView* v = Open(st[static_cast<std::size_t>(i)].abRec, -1, fall ? '0' : '1');
        ASSERT_NE(v, nullptr);
        const CDrawListTable& list = *v->m_pListTable;
        for (const WORD field : {WORD{254}, WORD{253}}) {
            const int e = list.EntryOfField(field, 0);
            ASSERT_GE(e, 0) << field;
            std::string shown;
            ASSERT_TRUE(WaitFor([&] {
                char mark = ' ';
                shown = list.ShownText(e, &mark);
                return shown.find_first_of("0123456789") != std::string::npos;
            })) << field;
            EXPECT_EQ(shown[0], fall ? '-' : '+') << field << " " << shown;
        }
        if (fall)
            Render(frame, "stock_page_fall_signs");
    }
}

namespace {

// Thursday 2026-12-10, 09:27: the program starts before the open, Wednesday the trading day
class BeforeTheOpen : public StockPage {
protected:
    static void SetUpTestSuite() { s_tClock = kNow - 86400 - 3800; }
    void SetUp() override
    {
        clock.emplace(202612100927);
        StockPage::SetUp();
    }
    std::optional<bvtest::PinnedClock> clock;
};

} // namespace

// A share's page open across the open: the station dates its tables by the new trading day, and the
// page's trend moves on to that day and follows its deals.
TEST_F(BeforeTheOpen, ASharesPageOpenAcrossTheOpenFollowsTheNewDay)
{
    EXPECT_EQ(Securities().SessionTableSh.dwDate, 20261209u);
    const int i = PlainStock();
    ASSERT_GE(i, 0);
    const int id = sim::CSimMarket::StockId(i);
    CStockAnalisysPageView* v = Open(station.Market().Stocks()[static_cast<std::size_t>(i)].abRec, -1);
    ASSERT_NE(v, nullptr);
    CTrendChartStock& t = *v->m_pTrend;
    EXPECT_EQ(t.Filled(), 240 + 1); // the opening call, then Wednesday's 240 minutes
    ASSERT_TRUE(WaitFor([&] {
        const auto s = station.SubscribedStocks();
        return std::find(s.begin(), s.end(), i) != s.end();
    }));
    Render(frame, "stock_page_before_open");

    clock.emplace(202612100930);
    const std::time_t open = clock->At();
    for (const int at : {0, 30, 70}) {
        station.Market().SetNow(open + at);
        station.PushOnce();
    }
    const auto minutes = station.Market().Tape().Minutes(id, station.Market().Now());
    ASSERT_EQ(minutes.size(), 2u);
    auto volume = [&] {
        std::int32_t sum = 0;
        for (int m = 0; m < t.Filled(); ++m)
            sum += t.Volumes()[static_cast<std::size_t>(m)];
        return sum;
    };
    ASSERT_TRUE(WaitFor([&] {
        return t.Filled() == static_cast<int>(minutes.size()) + 1 && volume() == minutes.back().nCumVolume &&
               t.Prices()[static_cast<std::size_t>(t.Filled() - 1)] == minutes.back().nClose;
    })) << t.Filled()
        << " minutes, " << volume() << " of " << minutes.back().nCumVolume;
    EXPECT_EQ(Securities().SessionTableSh.dwDate, 20261210u);
    // the price scale spans the new day's prices around the previous close, no wider than it must
    const CTrendStockPricePane& price = *t.PricePaneStock();
    const sim::SimDaySummary day = station.Market().Tape().Summary(id, station.Market().Now());
    const LONG prev = station.Market().Stocks()[static_cast<std::size_t>(i)].q.nPrevClose;
    EXPECT_GE(price.HalfRange(), std::max(day.nHigh - prev, prev - day.nLow));
    EXPECT_LE(price.HalfRange(), std::max({day.nHigh - prev, prev - day.nLow, prev / 100}) * 2);
    Render(frame, "stock_page_after_open");
}

namespace {

// Friday 2026-12-11, 16:00: the day has closed and the station pushes nothing
class AfterTheClose : public ContractPage {
protected:
    static void SetUpTestSuite() { s_tClock = kNow + 5 * 3600 + 29 * 60 + 40; }
};

} // namespace

// A share or a contract opened straight onto its page after the close: the answers fill its record,
// so the quote column shows the station's last price and day volume rather than empty marks.
TEST_F(AfterTheClose, APageOpenedDirectlyShowsTheDaysQuote)
{
    // a share no page has shown yet (its record empty), and a contract
    int share = -1;
    const auto& st = station.Market().Stocks();
    for (std::size_t i = 0; i < st.size() && share < 0; ++i) {
        BYTE row[10]{};
        std::memcpy(row, st[i].abRec, 7);
        FieldContext ctx;
        if ((st[i].abRec[0] & 0x0F) == 1 && BuildFieldContext(Securities(), row, ctx) && FieldSlot(ctx, 8) == 0)
            share = static_cast<int>(i);
    }
    int k = -1;
    for (int c = 0; c < Securities().nQhCount && k < 0; ++c)
        if (Securities().pQhCode[c].abKey[0] == 50 && Securities().pQhInfo[c].bFlags != 0 &&
            Securities().pQhHq[c].Slot(8) == 0)
            k = c;
    ASSERT_TRUE(share >= 0 && k >= 0);
    struct Road {
        const char* name;
        const BYTE* key;
        int index;
        const sim::SimQuote& q;
    } roads[] = {
        {"share", st[static_cast<std::size_t>(share)].abRec, -1, st[static_cast<std::size_t>(share)].q},
        {"contract", Securities().pQhCode[k].abKey, k, station.Market().Contracts()[static_cast<std::size_t>(k)].q}};
    for (const Road& r : roads) {
        ASSERT_GT(r.q.nLast, 0) << r.name;
        ASSERT_GT(r.q.nVolume, 0) << r.name;
        BYTE row[10]{};
        std::memcpy(row, r.key, 7);
        FieldContext ctx;
        ASSERT_TRUE(BuildFieldContext(Securities(), row, ctx)) << r.name;
        ASSERT_EQ(FieldSlot(ctx, 8), 0u) << r.name << ": the record was filled before the page opened";
        CStockAnalisysPageView* v = Open(r.key, r.index);
        ASSERT_NE(v, nullptr) << r.name;
        ASSERT_TRUE(WaitFor([&] { return BuildFieldContext(Securities(), row, ctx) && FieldSlot(ctx, 8) != 0; }))
            << r.name;
        EXPECT_EQ(static_cast<LONG>(FieldSlot(ctx, 8)), r.q.nLast) << r.name;
        EXPECT_EQ(static_cast<LONG>(FieldSlot(ctx, 9)), r.q.nVolume) << r.name;
        const CDrawListTable& list = *v->m_pListTable;
        char mark = 0;
        EXPECT_TRUE(WaitFor([&] {
            return ShownFieldText(list.ValueText(list.EntryOfField(8)), &mark) ==
                   FormatFieldText(ctx, COLUMNKEY{8, 0x11, 0, 1, 0, -1}, false, false).substr(1);
        })) << r.name
            << ": " << list.ValueText(list.EntryOfField(8));
        // the day's volume in hands (a contract's lots)
        const long hands = r.index < 0 ? r.q.nVolume / 100 : r.q.nVolume;
        std::string vol = ShownFieldText(list.ValueText(list.EntryOfField(9)), &mark);
        vol.erase(0, vol.find_first_not_of(' '));
        EXPECT_EQ(vol, std::to_string(hands)) << r.name;
        // the day's minutes drawn beside it
        EXPECT_TRUE(WaitFor([&] { return v->m_pTrend && v->m_pTrend->Loaded() && v->m_pTrend->Filled() > 1; }))
            << r.name;
        Render(frame, std::string("stock_page_after_close_") + r.name);
    }
}
