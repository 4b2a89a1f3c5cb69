// The chart data list and the interval statistics of a share's daily chart against the station: the
// list's rows are the station's bars (read from the station, not the chart), the export file holds the
// last 100 of them, and the statistics are the sums over the same bars; "区间放大" shows just the range.
#include "charts/ChartDataDlg.h"
#include "charts/IntervalStatDlg.h"
#include "pages/DrawListTable.h"
#include "pages/DrawQuoteTable.h"
#include "pages/core/FieldValues.h"
#include "pages/core/Formatters.h"
#include "platform/ui/DialogCommon.h"
#include "support/ChartStandIn.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>

namespace {

using bvtest::WaitFor;

std::string DateText(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%Y-%m-%d", &tm);
    return b;
}

std::string Price(std::int32_t v, int divisor, int decimals)
{
    char b[FORMAT_BUFFER];
    FormatScaledValue(v, divisor, static_cast<int16_t>(decimals), b);
    return b;
}

class ChartData : public ChartStandIn {
protected:
    // the station's daily bars of the chart's stock, the newest last
    std::vector<sim::SimBar> StationDays() { return station->KLineSeries(false, PlainStock(), 0x90, 0); }
};

TEST_F(ChartData, RowsAreTheStationsBarsAndTheExportTheLast100)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const std::vector<sim::SimBar> days = StationDays();
    const int n = c.BarCount();
    ASSERT_GT(n, 100);
    ASSERT_GE(static_cast<int>(days.size()), n);
    const std::size_t from = days.size() - static_cast<std::size_t>(n);
    const std::string path = QDir::currentPath().toStdString() + "/export_days.txt";
    int rows = -1;
    std::vector<std::vector<std::string>> shown;
    std::string title;
    PushDialogHandler([&](CDialog& d) {
        auto& dlg = static_cast<CChartDataDlg&>(d);
        title = std::string(dlg.GetWindowText());
        rows = dlg.List().GetItemCount();
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> row;
            for (int k = 0; k < dlg.List().GetColumnCount(); ++k)
                row.push_back(std::string(dlg.List().GetItemText(r, k)));
            shown.push_back(row);
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(bvtest::renderToPng(dlg.GetWidget(), bvtest::screenFile("chart_data_list_days")));
        // 保存: the file the save dialog names
        PushFileDialogAnswer(path.c_str());
        dlg.SendMessage(WM_COMMAND, ID_CHART_DATA_EXPORT, 0);
        dlg.EndDialog(IDCANCEL);
    });
    v->SendMessage(WM_COMMAND, ID_CHART_DATA, 0);
    EXPECT_EQ(title, "查看图表数据");
    ASSERT_EQ(rows, n);
    const int div = c.m_nPriceDivisor, dec = c.m_nDecimals;
    for (int i = 0; i < n; ++i) {
        const sim::SimBar& b = days[from + static_cast<std::size_t>(i)];
        const std::vector<std::string> want{DateText(b.nTime),         Price(b.nOpen, div, dec),
                                            Price(b.nHigh, div, dec),  Price(b.nLow, div, dec),
                                            Price(b.nClose, div, dec), std::to_string(b.nVolume)};
        ASSERT_EQ(shown[static_cast<std::size_t>(i)], want) << "row " << i;
    }

    // the file: the last 100 bars, tab-separated, CR LF
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string text = f.readAll().toStdString();
    std::vector<std::string> lines;
    for (std::size_t a = 0, e; (e = text.find("\r\n", a)) != std::string::npos; a = e + 2)
        lines.push_back(text.substr(a, e - a));
    ASSERT_EQ(lines.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) {
        const sim::SimBar& b = days[days.size() - 100 + i];
        EXPECT_EQ(lines[i], DateText(b.nTime) + "\t" + Price(b.nOpen, div, dec) + "\t" + Price(b.nHigh, div, dec) +
                                "\t" + Price(b.nLow, div, dec) + "\t" + Price(b.nClose, div, dec) + "\t" +
                                std::to_string(b.nVolume))
            << i;
    }

    // the menu command opens the same list
    int again = -1;
    PushDialogHandler([&](CDialog& d) {
        again = static_cast<CChartDataDlg&>(d).List().GetItemCount();
        d.EndDialog(IDCANCEL);
    });
    host.SendMessage(WM_COMMAND, ID_CHART_DATA, 0);
    EXPECT_EQ(again, n);
}

TEST_F(ChartData, IntervalStatisticsAreTheSumsOverTheBarsAndZoomShowsTheRange)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const std::vector<sim::SimBar> days = StationDays();
    const int n = c.BarCount();
    const std::size_t from = days.size() - static_cast<std::size_t>(n);
    const int first = n - 30, last = n - 11;
    // by hand over the station's bars
    LONG high = 0, low = 0x7FFFFFFF;
    double volume = 0, weighted = 0, amount = 0;
    bool amounts = true;
    for (int i = first; i <= last; ++i) {
        const sim::SimBar& b = days[from + static_cast<std::size_t>(i)];
        high = std::max(high, b.nHigh);
        low = std::min(low, b.nLow);
        volume += b.nVolume;
        weighted += (static_cast<double>(b.nOpen) + b.nHigh + b.nLow + b.nClose) * b.nVolume * 0.25;
        amount += b.nExtra * 10000.0; // the bars' amount: ten thousands of yuan
        amounts = amounts && b.nExtra > 0;
    }
    const sim::SimBar& b0 = days[from + static_cast<std::size_t>(first)];
    const sim::SimBar& b1 = days[from + static_cast<std::size_t>(last)];
    const int div = c.m_nPriceDivisor, dec = c.m_nDecimals;
    char avg[64], chg[64], amp[64];
    std::snprintf(avg, sizeof avg, "%.*f", dec, amounts ? amount / volume * 0.01 : weighted / volume / div);
    std::snprintf(chg, sizeof chg, "%.*f %.2f%%", dec, (b1.nClose - b0.nOpen) / static_cast<double>(div),
                  100.0 / b0.nOpen * (b1.nClose - b0.nOpen));
    std::snprintf(amp, sizeof amp, "%.2f%%", (high - low) * 100.0 / b0.nOpen);

    std::map<UINT, std::string> texts;
    PushDialogHandler([&](CDialog& d) {
        auto& dlg = static_cast<CIntervalStatDlg&>(d);
        texts = dlg.m_aText;
        for (const auto& [id, t] : texts)
            EXPECT_EQ(std::string(dlg.GetDlgItemText(static_cast<int>(id))), t) << id;
        QCoreApplication::processEvents();
        ASSERT_TRUE(bvtest::renderToPng(dlg.GetWidget(), bvtest::screenFile("interval_stat_days")));
        dlg.SendMessage(WM_COMMAND, IDC_IS_ZOOM, 0);
    });
    // the range dragged over the bars, right to left, where the mouse is
    const CDrawChart& m0 = *c.m_aPanels.front();
    const int y = m0.m_rcInner.top + m0.m_rcInner.Height() / 2;
    ASSERT_GE(first, m0.m_nFirst);
    MDrag(v, CPoint(m0.GetBarX(last), y), CPoint(m0.GetBarX(first), y + 10));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[IDC_IS_PERIODS], "20");
    EXPECT_EQ(texts[IDC_IS_OPEN], Price(b0.nOpen, div, dec));
    EXPECT_EQ(texts[IDC_IS_CLOSE], Price(b1.nClose, div, dec));
    EXPECT_EQ(texts[IDC_IS_HIGH], Price(high, div, dec));
    EXPECT_EQ(texts[IDC_IS_LOW], Price(low, div, dec));
    char vol[64];
    std::snprintf(vol, sizeof vol, "%.0f", volume);
    EXPECT_EQ(texts[IDC_IS_VOLUME], vol);
    EXPECT_EQ(texts[IDC_IS_AVERAGE], avg);
    char amt[64];
    std::snprintf(amt, sizeof amt, "%.0f", amounts ? amount : 0.0);
    EXPECT_EQ(texts[IDC_IS_AMOUNT], amt);
    // the average price lies within the range's prices
    const double shownAvg = std::atof(texts[IDC_IS_AVERAGE].c_str()) * div;
    EXPECT_GE(shownAvg, low);
    EXPECT_LE(shownAvg, high);
    EXPECT_EQ(texts[IDC_IS_CHANGE], chg);
    EXPECT_EQ(texts[IDC_IS_AMPLITUDE], amp);
    // 区间放大: the twenty bars fill the main region from the first of them
    const CDrawChart& main = *c.m_aPanels.front();
    EXPECT_EQ(main.m_nFirst, first);
    EXPECT_EQ(c.LastVisibleBar(), last);
    Render(v, "interval_zoomed");
}

} // namespace

namespace {

// a value as the page shows it: mark, blanks and a trailing "%" taken off
double Number(const std::string& shown)
{
    char mark = 0;
    std::string t = ShownFieldText(shown, &mark);
    t.erase(0, t.find_first_not_of(' '));
    return std::atof(t.c_str());
}

class DayFigures : public ChartData {
protected:
    DayFigures() { m_bCapital = true; }
};

} // namespace

// One day of the plain share, worked out from the station's deals: its hands and its turnover over the
// circulating capital (10000 shares) are what the right-hand list, the cross-hair's quote column and
// the interval statistics of its daily bar show.
TEST_F(DayFigures, TheListTheCursorAndTheIntervalShowTheDaysHandsAndTurnoverAlike)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const int i = PlainStock();
    const sim::SimStock& st = station->Market().Stocks()[static_cast<std::size_t>(i)];
    long long shares = 0;
    for (const sim::SimDeal& d : station->Market().Tape().Deals(sim::CSimMarket::StockId(i), station->Market().Now()))
        shares += d.nVolume;
    ASSERT_GT(shares, 0);
    const double capitalShares = sim::CSimMarket::Capital(st) * 10000;
    char turnover[32];
    std::snprintf(turnover, sizeof turnover, "%.2f", static_cast<double>(shares) / capitalShares * 100);
    const double hands = static_cast<double>(shares) / 100;

    // the right-hand list: 总量 in hands, 换手 in percent
    CDrawListTable& list = *v->m_pListTable;
    const int volEntry = list.EntryOfField(9), turnEntry = list.EntryOfField(209);
    ASSERT_GE(volEntry, 0);
    ASSERT_GE(turnEntry, 0);
    ASSERT_TRUE(WaitFor([&] { return Number(list.ValueText(volEntry)) > 0; })) << list.ValueText(volEntry);
    EXPECT_EQ(Number(list.ValueText(volEntry)), hands) << list.ValueText(volEntry);
    char mark = 0;
    std::string shownTurn = ShownFieldText(list.ValueText(turnEntry), &mark);
    shownTurn.erase(0, shownTurn.find_first_not_of(' '));
    EXPECT_EQ(shownTurn, turnover);

    // the cross-hair on the day's bar, where the mouse clicks it
    const int last = c.BarCount() - 1;
    const CDrawChart& main = *c.m_aPanels.front();
    const int y = main.m_rcInner.top + main.m_rcInner.Height() / 2;
    MPress(v, CPoint(main.GetBarX(last), y));
    MRelease(v, CPoint(main.GetBarX(last), y));
    ASSERT_TRUE(WaitFor([&] { return c.m_bCursorShown && c.m_nCursor == last; }));
    const CDrawQuoteTable& q = *v->m_pQuoteTable;
    auto valueAfter = [&](const char* label) {
        for (int k = 0; k + 1 < q.QuoteCellCount(); ++k)
            if (q.QuoteCellText(k) == label)
                return q.QuoteCellText(k + 1);
        std::string all;
        for (int k = 0; k < q.QuoteCellCount(); ++k)
            all += "[" + q.QuoteCellText(k) + "]";
        return "(no " + std::string(label) + " in " + all + ")";
    };
    ASSERT_TRUE(WaitFor([&] { return Number(valueAfter("成 交 量")) > 0; })) << valueAfter("成 交 量");
    EXPECT_EQ(Number(valueAfter("成 交 量")), hands) << valueAfter("成 交 量");
    std::string cursorTurn = ShownFieldText(valueAfter("换 手 ％"), &mark);
    cursorTurn.erase(0, cursorTurn.find_first_not_of(' '));
    EXPECT_EQ(cursorTurn, turnover);

    // 区间统计 over that one bar: a drag within it
    std::map<UINT, std::string> texts;
    PushDialogHandler([&](CDialog& d) {
        texts = static_cast<CIntervalStatDlg&>(d).m_aText;
        d.EndDialog(IDCANCEL);
    });
    MDrag(v, CPoint(main.GetBarX(last) - 3, y), CPoint(main.GetBarX(last) + 3, y + 10));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[IDC_IS_PERIODS], "1");
    EXPECT_EQ(std::atof(texts[IDC_IS_VOLUME].c_str()), hands);
    EXPECT_EQ(texts[IDC_IS_TURNOVER], std::string(turnover) + "%");
    Render(v, "day_figures_cursor");
}
