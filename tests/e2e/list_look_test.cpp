// What the lists show in the running frame against the station, read off the painted page: signed
// fields with their sign and colour in the report list, the nine rankings and the K-line page's
// quote column; the list's font enlarged from the menu; the grid-line settings and the K-line
// scale's moving-average setting; the quote column on a short pane.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "app/StatusBar.h"
#include "charts/DrawChart.h"
#include "charts/KLineChartObj.h"
#include "charts/TechAnalisysPageView.h"
#include "formula/Indicator.h"
#include "market/ColumnDefs.h"
#include "market/StockTables.h"
#include "pages/DrawListTable.h"
#include "pages/SysControl.h"
#include "pages/core/FieldValues.h"
#include "pages/core/Formatters.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"
#include "quotes/DealPageMakers.h"
#include "quotes/RankingTable.h"
#include "quotes/SpecialReportPageView.h"
#include "MenuChoice.h"
#include "StationFrame.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

CView* CreateReportPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

constexpr WORD kBidAskRatio = 249, kChangePct = 253, kChange = 254;

QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// the sign a field's value has, read off the row's record: the bid volumes less the ask volumes over
// the five levels for 委比, the last price against the reference for the changes
int RecordSign(const BYTE* key, WORD field)
{
    BYTE row[10] = {};
    std::memcpy(row, key, 7);
    row[7] = row[8] = 0xFF;
    FieldContext ctx;
    if (!BuildFieldContext(Securities(), row, ctx))
        return 0;
    long long d = 0;
    if (field == kBidAskRatio) {
        for (int s : {12, 14, 16, 24, 26})
            d += static_cast<int32_t>(FieldSlot(ctx, s));
        for (int s : {18, 20, 22, 28, 30})
            d -= static_cast<int32_t>(FieldSlot(ctx, s));
    } else {
        const int32_t last = static_cast<int32_t>(FieldSlot(ctx, 8));
        d = last == 0 ? 0 : static_cast<long long>(last) - ctx.nRefPrice;
    }
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

// the number a cell shows: a wide column keeps the text's first byte in view, any other takes it off
// as the colour mark; NaN without digits
double ShownNumber(const std::string& text, bool wide = false)
{
    char mark = ' ';
    const std::string v = wide ? text : ShownFieldText(text, &mark);
    if (v.find_first_of("0123456789") == std::string::npos)
        return std::nan("");
    return std::atof(v.c_str());
}

class ListLook : public StationFrame {
protected:
    // the pages read the station's market after the day's close, whatever the hour of the run: the
    // shares' books, the averages and the status quotes are those the tests expect
    static void SetUpTestSuite() { s_tClock = bvtest::MomentTime(bvtest::moment::kAfterClose); }
    static void TearDownTestSuite() { s_tClock = 0; }
    void SetUp() override
    {
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        for (const DealPageMaker& m : DealPageMakers())
            RegisterPageView(m.wKind, m.pfnMake);
        StationFrame::SetUp();
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        g_pfnCreateTechPage = nullptr;
        for (const DealPageMaker& m : DealPageMakers())
            RegisterPageView(m.wKind, nullptr);
    }
    // an item of the menu bar as the user picks it: the menu opens (and fills), the item is chosen
    void Choose(const std::vector<const char*>& path) { ChooseMenuPath(frame->GetWidget()->window(), path); }
    // the page's picture as the screen shows it
    static QImage Picture(CWnd* page)
    {
        for (int i = 0; i < 5; ++i)
            PumpWaitingMessages();
        page->GetBackImage();
        page->Invalidate(FALSE);
        page->UpdateWindow();
        return page->GetBackImage()->copy();
    }
    // pixels of a colour inside a rectangle of the page's picture
    static int PixelsOf(const QImage& img, const CRect& r, QRgb colour)
    {
        const double ratio = img.devicePixelRatio();
        int n = 0;
        for (int y = static_cast<int>(r.top * ratio); y < static_cast<int>(r.bottom * ratio); ++y)
            for (int x = static_cast<int>(r.left * ratio); x < static_cast<int>(r.right * ratio); ++x)
                if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
                    n += (img.pixel(x, y) | 0xFF000000) == (colour | 0xFF000000);
        return n;
    }
    static int ColumnOfField(const CDrawTable& t, WORD field)
    {
        for (int c = 0; c < t.ColumnCount(); ++c) {
            const COLUMNKEY* k = ColumnKeyAt(ColumnDefs(), t.Columns()[static_cast<std::size_t>(c)].nKeyIndex);
            if (k && k->wField == field)
                return c;
        }
        return -1;
    }
    bvtest::PinnedClock clock{bvtest::moment::kAfterClose};
    void Shot(const char* name)
    {
        for (int i = 0; i < 5; ++i)
            PumpWaitingMessages();
        frame->GetWidget()->repaint();
        EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile(name)));
    }
};

// 委比 of a share that has more asked than bid reads as a fall: the minus before the number and the
// falling colour, in the report list, in the order ratio's nine-table rankings and in the K-line
// page's quote column; a share with more bid reads as a rise; the list's changes beside it likewise.
TEST_F(ListLook, SignedFieldsShowTheirSignAndColourInEveryTable)
{
    CReportPageView* page = Page();
    CSpecialTable* t = page->m_pTable;
    const QRgb up = Rgb(SysCtrlGetColor(16)), down = Rgb(SysCtrlGetColor(18));
    const int cols[3] = {ColumnOfField(*t, kChange), ColumnOfField(*t, kChangePct), ColumnOfField(*t, kBidAskRatio)};
    for (int c : cols)
        ASSERT_GE(c, 0);
    // the columns in view as the list opens, then right until 委比 is
    frame->GetWidget()->activateWindow();
    page->SetFocus();
    auto inView = [&](int c) {
        CRect r;
        CRect client;
        page->GetClientRect(&client);
        return t->GetCellRect(c, t->m_nFirstRow, r) && !r.IsRectEmpty() && r.right <= client.right;
    };
    // every signed cell in view shows the sign of its record and is painted in that sign's colour;
    // the list is looked at as it opens (涨跌 and 幅度% beside the price) and again scrolled right to 委比
    int fallRow = -1, riseRow = -1;
    int looked[3] = {};
    auto lookAtSignedCells = [&] {
        const QImage img = Picture(page);
        for (std::size_t i = 0; i < 3; ++i) {
            const int c = cols[i];
            if (!inView(c))
                continue;
            const CDrawColumn& col = t->Columns()[static_cast<std::size_t>(c)];
            const WORD field = ColumnKeyAt(ColumnDefs(), col.nKeyIndex)->wField;
            for (int r = t->m_nFirstRow; r < t->RowCount() && r < t->m_nFirstRow + t->m_nVisibleRows; ++r) {
                const int sign = RecordSign(t->Row(r).data(), field);
                if (sign == 0)
                    continue;
                ++looked[i];
                if (field == kBidAskRatio)
                    (sign < 0 ? fallRow : riseRow) = r;
                const std::string text = t->GetCellString(c, r);
                CRect cell;
                t->GetCellRect(c, r, cell);
                EXPECT_EQ(ShownNumber(text, col.wLayout & COL_WIDE) < 0 ? -1 : 1, sign)
                    << col.szName << " row " << r << " shows " << text;
                EXPECT_GT(PixelsOf(img, cell, sign < 0 ? down : up), 0)
                    << col.szName << " row " << r << " not in its colour";
            }
        }
    };
    ASSERT_TRUE(WaitFor([&] { return !std::isnan(ShownNumber(t->GetCellString(cols[0], t->m_nFirstRow), true)); }));
    lookAtSignedCells();
    Shot("list_look_signed_fields_list_opened");
    for (int i = 0; i < t->ColumnCount() && !inView(cols[2]); ++i)
        bvtest::typeKey(page->GetWidget(), Qt::Key_Right);
    ASSERT_TRUE(inView(cols[2]));
    ASSERT_TRUE(WaitFor([&] { return !std::isnan(ShownNumber(t->GetCellString(cols[2], t->m_nFirstRow))); }));
    lookAtSignedCells();
    for (int n : looked)
        EXPECT_GT(n, 0) << "a signed column was never in view with a signed value";
    ASSERT_GE(fallRow, 0) << "the station's list has a share with more asked than bid";
    ASSERT_GE(riseRow, 0);
    Shot("list_look_signed_fields_list");

    // the K-line page of the falling share: its quote column's 委比
    const std::string fallKey(reinterpret_cast<const char*>(t->Row(fallRow).data()), 7);
    t->m_nCurRow = fallRow;
    Choose({"分析", "日线"});
    page->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    CTechAnalisysPageView* chart = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        chart = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return chart && chart->m_pListTable && chart->m_pListTable->EntryOfField(kBidAskRatio) >= 0;
    }));
    CDrawListTable* column = chart->m_pListTable;
    const int entry = column->EntryOfField(kBidAskRatio);
    ASSERT_TRUE(WaitFor([&] {
        char mark = ' ';
        return column->ShownText(entry, &mark).find_first_of("0123456789") != std::string::npos;
    }));
    char mark = ' ';
    const std::string shown = column->ShownText(entry, &mark);
    EXPECT_EQ(shown[0], '-') << "委比 " << shown;
    EXPECT_EQ(mark, '-');
    Shot("list_look_signed_fields_quote_column");

    // the nine rankings: 委比's last six below its first six, each with its sign
    Choose({"沪深排行", "综合排名", "上证A股"});
    CSpecialReportPageView11* p9 = nullptr;
    auto filled = [](const CRankingTable* l) {
        for (int r = 0; r < l->RowCount(); ++r)
            if (std::isnan(ShownNumber(l->GetCellString(1, r))))
                return false;
        return l->RowCount() > 0;
    };
    ASSERT_TRUE(WaitFor([&] {
        p9 = dynamic_cast<CSpecialReportPageView11*>(frame->GetActiveView());
        return p9 && p9->List(2)->RowCount() > 0 && p9->List(5)->RowCount() > 0;
    }));
    // the ranked shares are pushed from now on: their rows fill with quotes
    station.PushOnce();
    ASSERT_TRUE(WaitFor([&] { return filled(p9->List(2)) && filled(p9->List(5)); }));
    const CRankingTable* first = p9->List(2);
    const CRankingTable* last = p9->List(5);
    // (a cell that just changed shows in the highlight's colour for a moment)
    std::string wrong;
    const bool signs = WaitFor(
        [&] {
            wrong.clear();
            const QImage nine = Picture(p9);
            for (const CRankingTable* l : {first, last})
                for (int r = 0; r < l->RowCount(); ++r) {
                    const int sign = RecordSign(l->Row(r).data(), kBidAskRatio);
                    CRect cell;
                    l->GetCellRect(2, r, cell);
                    if (sign != 0 && ((ShownNumber(l->GetCellString(2, r)) < 0 ? -1 : 1) != sign ||
                                      PixelsOf(nine, cell, sign < 0 ? down : up) == 0))
                        wrong += std::string(l == first ? "前六名" : "后六名") + " row " + std::to_string(r) + " " +
                                 l->GetCellString(2, r) + "; ";
                }
            return wrong.empty();
        },
        15000);
    EXPECT_TRUE(signs) << wrong;
    EXPECT_LT(ShownNumber(last->GetCellString(2, 0)), ShownNumber(first->GetCellString(2, first->RowCount() - 1)))
        << "the last six's first above the first six's last";
    Shot("list_look_signed_fields_rankings");
}

// 设置 › 当前窗口字体扩大 and 缩小 on the list: its rows are measured in the new font and every cell keeps
// its text, the names and the prices, at once and not only after the page is opened again.
TEST_F(ListLook, TheListFontEnlargedFromTheMenuKeepsEveryCell)
{
    CSpecialTable* t = Page()->m_pTable;
    auto height = [&] {
        LOGFONT lf{};
        return t->m_pFont && t->m_pFont->GetLogFont(&lf) ? std::abs(static_cast<int>(lf.lfHeight)) : 0;
    };
    auto blanks = [&] {
        std::string out;
        for (int r = t->m_nFirstRow; r < t->RowCount() && r < t->m_nFirstRow + t->m_nVisibleRows; ++r)
            for (int c : {0, 2}) // the name and the last price
                if (t->GetCellString(c, r).find_first_of("0123456789") == std::string::npos &&
                    (c == 2 || t->GetCellString(c, r).empty() || t->GetCellString(c, r) == EMPTY_MARK))
                    out += t->Columns()[static_cast<std::size_t>(c)].szName + std::string(" row ") + std::to_string(r) +
                           ": " + t->GetCellString(c, r) + "; ";
        return out;
    };
    // the frame as large as the desk's screen
    bvtest::ShowFrame(frame, 1600, 1000);
    ASSERT_TRUE(WaitFor([&] { return blanks().empty(); })) << blanks();
    const int before = height(), rowsBefore = t->m_nVisibleRows;
    // a step at a time: a step that leaves as many rows as before keeps the cells too
    for (int step = 1; step <= 4; ++step) {
        Choose({"设置", "当前窗口字体扩大"});
        EXPECT_EQ(height(), before + step);
        PumpWaitingMessages();
        EXPECT_EQ(blanks(), "") << "step " << step;
    }
    EXPECT_LT(t->m_nVisibleRows, rowsBefore) << "fewer rows fit";
    Shot("list_look_font_larger");
    for (int step = 1; step <= 4; ++step)
        Choose({"设置", "当前窗口字体缩小"});
    EXPECT_EQ(height(), before);
    EXPECT_EQ(t->m_nVisibleRows, rowsBefore);
    PumpWaitingMessages();
    EXPECT_EQ(blanks(), "");
}

// 设置 › 光栅: each choice draws the list's rules it names (rows, columns, both, none), in the grid
// lines' colour, at once and on a list opened afterwards.
TEST_F(ListLook, TheGridChoicesDrawTheListsRules)
{
    CReportPageView* page = Page();
    CSpecialTable* t = page->m_pTable;
    const QRgb rule = Rgb(SysCtrlGetColor(97));
    // the rule pixels along a row's foot across the list, and down a column's edge across the rows
    auto rules = [&](bool across) {
        const QImage img = Picture(page);
        CRect first, second;
        t->GetCellRect(3, t->m_nFirstRow + 1, first);
        t->GetCellRect(3, t->m_nFirstRow + 3, second);
        const CRect band = across ? CRect(t->m_position.left, first.bottom - 2, t->m_position.right, first.bottom + 1)
                                  : CRect(first.right - 2, first.top, first.right + 2, second.bottom);
        return PixelsOf(img, band, rule);
    };
    const struct {
        const char* item;
        bool rows, columns;
    } kChoices[] = {
        {"横光栅", true, false}, {"竖光栅", false, true}, {"横竖光栅", true, true}, {"无光栅", false, false}};
    for (const auto& c : kChoices) {
        Choose({"设置", "光栅", c.item});
        EXPECT_EQ(rules(true) > t->m_position.Width() / 2, c.rows) << c.item << ": rules under the rows";
        EXPECT_EQ(rules(false) > 20, c.columns) << c.item << ": rules between the columns";
        if (c.rows && c.columns)
            Shot("list_look_grid_both");
    }
    // a list opened afterwards takes the choice
    Choose({"设置", "光栅", "横光栅"});
    Choose({"分析", "日线"});
    page->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()) != nullptr; }));
    frame->GetActiveView()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_pTable && Page()->m_pTable->RowCount() > 0; }));
    page = Page();
    t = page->m_pTable;
    EXPECT_GT(rules(true), t->m_position.Width() / 2);
    EXPECT_LE(rules(false), 20);
}

// The K-line page's quote column on a short page: each line keeps the height of its text, and the lines
// that do not fit are left out whole; none is drawn over another.
TEST_F(ListLook, TheQuoteColumnOnAShortPageLeavesOutWholeLines)
{
    CSpecialTable* t = Page()->m_pTable;
    t->m_nCurRow = 0;
    Choose({"分析", "日线"});
    Page()->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    CTechAnalisysPageView* chart = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        chart = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return chart && chart->m_pChart && chart->m_pChart->BarCount() > 0;
    }));
    // the window made short, as a user drags its edge
    bvtest::ShowFrame(frame, 1000, 420);
    CDrawListTable* column = chart->m_pListTable;
    ASSERT_TRUE(WaitFor([&] { return !column->m_position.IsRectEmpty(); }));
    const QImage img = Picture(chart);
    Shot("list_look_quote_column_short");
    // the labels' rows of text, top to bottom: a band of rows holding label pixels, then a gap
    const QRgb label = Rgb(SysCtrlGetColor(22));
    LOGFONT lf{};
    SysCtrlGetFont(3)->GetLogFont(&lf);
    const int textHeight = std::abs(static_cast<int>(lf.lfHeight));
    const CRect area(column->m_position.left, column->m_position.top, column->m_position.CenterPoint().x,
                     column->m_position.bottom);
    std::vector<int> bands;
    int run = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        const bool ink = PixelsOf(img, CRect(area.left, y, area.right, y + 1), label) > 0;
        if (ink)
            ++run;
        else if (run > 0)
            bands.push_back(std::exchange(run, 0));
    }
    if (run > 0)
        bands.push_back(run);
    ASSERT_GE(bands.size(), 2u) << "the column shows some of its lines";
    for (std::size_t i = 0; i < bands.size(); ++i)
        EXPECT_LE(bands[i], textHeight + 2) << "label line " << i << " runs into the next";
    EXPECT_LT(static_cast<int>(bands.size()), column->Lines()) << "on this page some lines are left out";
}

// 设置 › K线坐标考虑均线: off (as shipped) the K-line's value scale is the bars' own with its margin; on,
// it takes the moving averages in as well, and the chart's picture changes with the click.
TEST_F(ListLook, TheKLineScaleTakesTheMovingAveragesInWhenAsked)
{
    // 600000, whose 60-day average runs above its bars at the left of the daily chart
    CSpecialTable* t = Page()->m_pTable;
    t->m_nCurRow = -1;
    for (int r = 0; r < t->RowCount(); ++r)
        if (std::memcmp(t->Row(r).data() + 1, "600000", 6) == 0)
            t->m_nCurRow = r;
    ASSERT_GE(t->m_nCurRow, 0);
    Choose({"分析", "日线"});
    Page()->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    CTechAnalisysPageView* chart = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        chart = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return chart && chart->m_pChart && chart->m_pChart->BarCount() > 0 && !chart->m_pChart->m_aPanels.empty();
    }));
    CDrawChart& price = *chart->m_pChart->m_aPanels[0];
    const CTechAnalysisObj* ma = price.CurrentIndicator();
    ASSERT_NE(ma, nullptr);
    // whether the panel's scale holds the averages' range
    auto holds = [&] {
        float lo = 0, hi = 0, scaleHi = 0, scaleLo = 0;
        ma->GetMinMax(&lo, &hi);
        price.RangeFor(ma, &scaleHi, &scaleLo);
        return scaleHi >= hi && scaleLo <= lo;
    };
    const QImage off = Picture(chart);
    const float offMax = price.m_fMax, offMin = price.m_fMin;
    Choose({"设置", "K线坐标考虑均线"});
    const QImage on = Picture(chart);
    EXPECT_TRUE(holds()) << "on, the scale takes the averages in";
    EXPECT_TRUE(price.m_fMax > offMax || price.m_fMin < offMin) << "off, the scale was the bars' alone";
    const CRect plot = price.m_rcInner;
    EXPECT_NE(off.copy(plot.left, plot.top, plot.Width(), plot.Height()),
              on.copy(plot.left, plot.top, plot.Width(), plot.Height()));
    Shot("list_look_kline_scale_with_averages");
    Choose({"设置", "K线坐标考虑均线"});
    Picture(chart);
    EXPECT_EQ(price.m_fMax, offMax);
    EXPECT_EQ(price.m_fMin, offMin);
}

// The status bar's quote panes in a narrow window (the frame at scale 2 on a 1280 x 800 screen): a
// figure the pane has no room for is left out whole, none is cut at the pane's edge.
TEST_F(ListLook, AStatusQuoteLeavesOutWholeTheFiguresItsPaneCannotHold)
{
    bvtest::ShowFrame(frame, 640, 400);
    CInfoStatusBar& sb = frame->StatusBar();
    ASSERT_TRUE(WaitFor([&] { return station.SubscriptionCount() > 0; }));
    for (int k = 0; k < 3; ++k)
        station.PushOnce();
    // every pane with its security's quote (a price after the name)
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < 3; ++i) {
            const std::string t = sb.GetPaneText(i).c_str();
            if (t.size() < 2 || t[0] != 4 + i || t.find_first_of("123456789", t.find(';')) == std::string::npos)
                return false;
        }
        return true;
    }));
    PumpWaitingMessages();
    sb.GetWidget()->repaint();
    const QImage img = sb.GetWidget()->grab().toImage();
    img.save(bvtest::screenFile("list_look_status_bar_narrow"));
    const QRgb background = img.pixel(1, 1) | 0xFF000000;
    for (int i = 0; i < 3; ++i) {
        CRect pane;
        sb.GetItemRect(i, &pane);
        // the last column of the pane's text, inside its frame: a figure cut there leaves its strokes in it
        const double ratio = img.devicePixelRatio();
        int ink = 0;
        for (int y = static_cast<int>((pane.top + 3) * ratio); y < static_cast<int>((pane.bottom - 3) * ratio); ++y)
            for (int x = static_cast<int>((pane.right - 3) * ratio); x < static_cast<int>((pane.right - 2) * ratio);
                 ++x)
                ink += (img.pixel(x, y) | 0xFF000000) != background;
        EXPECT_EQ(ink, 0) << "pane " << i << " cuts " << sb.GetPaneText(i).c_str() + 1;
    }
}

} // namespace
