// The table kinds of the index pages over the station's tables: the chart data window in its layouts
// (cells as the chart's values fill them, nothing drawn without a data source), the small table of an
// index with its exchange's counts, and the short quote list of a header set.
#include "pages/DrawQuoteTable.h"
#include "pages/DrawReportTable.h"
#include "pages/DrawSmallTable.h"
#include "pages/core/Formatters.h"
#include "support/ChartFrame.h"

#include <QImage>

#include <cstring>
#include <string>
#include <vector>

namespace {

class IndexTables : public ChartFrame {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.copyFrameResources();
        dir.copyResource("TblCol.cfg");
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.nIndices = 5;
        StartStation(c);
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
        ASSERT_NE(Start(), nullptr);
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
};

TEST_F(IndexTables, QuoteTableLayoutsFillTheirCellsFromTheChartsValues)
{
    const int sh = Find("000001", 0x10), share = Find("600000", 0x11);
    ASSERT_GE(sh, 0);
    ASSERT_GE(share, 0);
    const int32_t ref = station->Market().Stocks()[static_cast<std::size_t>(sh)].q.nPrevClose;
    CDrawQuoteTable t(CRect(0, 0, 200, 200));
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

TEST_F(IndexTables, SmallTableShowsTheIndicesAndTheExchangesCounts)
{
    // the page's own index, the reference index, the A and B share indices
    std::vector<BYTE> rows;
    for (const char* code : {"000010", "000001", "000002", "000003"}) {
        const auto k = Row(Find(code, 0x10));
        rows.insert(rows.end(), k.begin(), k.end());
    }
    CDrawSmallTable t(CRect(0, 0, 220, 500));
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
    three.SetupColumns(3, 3, nullptr);
    EXPECT_EQ(three.LineCount(), 17);
}

TEST(IndexTablesText, HeaderSetNumbersKeepOnlyKnownColumns)
{
    EXPECT_EQ(ParseColumnNumbers("3,5 7\t9\n12", 10), (std::vector<int>{3, 5, 7, 9}));
    EXPECT_EQ(ParseColumnNumbers(" x -1 4 99999999 ", 10), (std::vector<int>{4}));
}

} // namespace
