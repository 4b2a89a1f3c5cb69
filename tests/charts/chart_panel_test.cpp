// Chart panels without a station: body widths, nice steps, hit tests, value mapping, scrolling as
// bars come, an empty region drawn as frame and title only, and the XOR cross-hair.
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "charts/DrawChart.h"
#include "charts/KLineChartObj.h"
#include "tests/support/TestSupport.h"
#include "tests/support/market/InitPackets.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QImage>
#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<Bar> Rising(int n)
{
    std::vector<Bar> v;
    for (int i = 0; i < n; ++i)
        v.push_back(Bar{1'700'000'000 + 86400 * i, 1000 + i, 1010 + i, 990 + i, 1005 + i, 100 + i, 0});
    return v;
}

// days of Rising(n) reach the chart the way a daily answer does
void FeedDays(CKLineChartObj& chart, int count)
{
    std::vector<Bar> bars = Rising(count);
    for (Bar& b : bars)
        b.nTime = TimeToDate(b.nTime);
    std::string p(12, '\0');
    WORD t = 0x0995, serial = 2;
    SHORT n = static_cast<SHORT>(count);
    std::memcpy(&p[0], &t, 2);
    std::memcpy(&p[8], &serial, 2);
    std::memcpy(&p[10], &n, 2);
    p.append(reinterpret_cast<const char*>(bars.data()), bars.size() * sizeof(Bar));
    p.append(8, '\0');
    chart.m_series.AddRequest(2);
    ASSERT_EQ(chart.OnCommData(reinterpret_cast<const BYTE*>(p.data()), p.size()), 1);
}

} // namespace

TEST(ChartPanel, BodyWidthsAndNiceSteps)
{
    struct W {
        float pitch;
        int width;
    } widths[] = {{0.5f, 1}, {1.0f, 1}, {2.0f, 1},  {3.0f, 2},  {5.0f, 3},  {6.0f, 3},
                  {6.5f, 5}, {8.0f, 5}, {12.0f, 7}, {16.0f, 7}, {18.0f, 9}, {20.0f, 9}};
    for (const W& w : widths)
        EXPECT_EQ(CDrawChart::BodyWidthForPitch(w.pitch), w.width) << w.pitch;
    struct S {
        double range;
        int rows, decimals;
        double step;
        int decimalsAfter;
    } steps[] = {{1000, 5, 0, 500, 0}, {1000, 3, 0, 250, 0}, {1000, 10, 0, 100, 0}, {0.5, 5, 0, 0.1, 2}};
    for (const S& s : steps) {
        int d = s.decimals;
        EXPECT_NEAR(CDrawChart::NiceStep(s.range, s.rows, &d), s.step, 1e-9) << s.range << "/" << s.rows;
        EXPECT_EQ(d, s.decimalsAfter);
    }
}

TEST(ChartPanel, MappingHitTestAndScrolling)
{
    CDrawChart p(nullptr, 0, "MA");
    p.ServeFrom(bvtest::ProgramBundle());
    p.m_fPitch = 10.0f;
    p.MoveTo(CRect(0, 0, 466, 216)); // plot 400 x 200 inside the margins
    ASSERT_EQ(p.m_rcInner.Width(), 400);
    EXPECT_EQ(p.m_nVisible, 39);
    // before any bars: no range
    EXPECT_EQ(p.YToValue(50, false), 0.0);
    std::vector<Bar> bars = Rising(100);
    p.SetData(50, 0, bars.data(), 0);
    // the newest bar sits at the right edge
    EXPECT_EQ(p.m_nFirst, 11);
    EXPECT_EQ(p.HitTest(p.m_rcInner.left + 1, 100, 1), -1);
    EXPECT_EQ(p.HitTest(p.m_rcInner.left + 3, 100, 1), 12);
    EXPECT_EQ(p.HitTest(p.m_rcInner.left + 3, 500, 1), 0);   // below the panel
    EXPECT_EQ(p.HitTest(p.m_rcInner.left + 3, 500, 18), 12); // code 18 ignores y
    EXPECT_EQ(p.HitTest(p.m_rcInner.left + 3, 100, 215), 1);
    // the main region has a 10 % margin on its visible bars' range
    const float lo = 990 + 11, hi = 1010 + 49;
    EXPECT_NEAR(p.m_fMin, lo - (hi - lo) * 0.1f, 0.01);
    EXPECT_NEAR(p.m_fMax, hi + (hi - lo) * 0.1f, 0.01);
    EXPECT_EQ(p.ValueToYClamped(p.m_fMax + 1000), p.m_rcInner.top + 1);
    EXPECT_EQ(p.ValueToYClamped(p.m_fMin - 1000), p.m_rcInner.bottom - 1);
    EXPECT_NEAR(p.YToValue(p.m_rcInner.top, true), p.m_fMin, 0.01);
    // a bar appended while the newest is in view: it stays in view
    p.SetData(51, 50, bars.data(), 0);
    EXPECT_EQ(p.m_nFirst + p.VisibleSpan(), 51);
    // scrolled back: appending keeps the first bar
    p.ScrollTo(3);
    p.SetData(52, 51, bars.data(), 0);
    EXPECT_EQ(p.m_nFirst, 3);
    // 20 older bars in front: the same bars stay in view
    p.SetData(72, 0, bars.data(), -20);
    EXPECT_EQ(p.m_nFirst, 23);
    // the cursor pulls its bar into view
    p.SetCursorIndex(70);
    EXPECT_EQ(p.m_nFirst + p.m_nVisible - 1, 70);
    double step = 0;
    p.m_nRows = 5;
    EXPECT_EQ(p.CalcScaleStep(3, &step), 5);
    EXPECT_EQ(step, 1.0);
}

TEST(ChartPanel, EmptyRegionAndCrossHair)
{
    bvtest::TempProgramDir dir;
    dir.copyResource("InitColor.cfg");
    dir.copyResource("default.clr");
    SysControl().Load(bvtest::ProgramBundle());
    LoadColorScheme("default.clr", bvtest::ProgramBundle());
    QImage img(600, 400, QImage::Format_RGB32);
    BYTE key[9] = {0x11, '6', '0', '0', '0', '0', '1', 0xFF, 0xFF};
    CKLineChartObj chart(bvtest::ProgramBundle(), key, PERIOD_DAY, 0);
    chart.MoveTo(CRect(0, 0, 600, 400));
    ASSERT_EQ(chart.m_aPanels.size(), 3u);
    CDrawChart& macd = *chart.m_aPanels[2];
    EXPECT_EQ(macd.m_kind, PanelKind::Empty);
    FeedDays(chart, 80);
    ASSERT_EQ(chart.BarCount(), 80);
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&img));
    chart.Draw(&dc, CRect(0, 0, 600, 400));
    // the empty region: frame and title only, nothing inside its plot
    const CRect in = macd.m_rcInner;
    const QRgb bg = img.pixel(in.left + 5, in.bottom - 5);
    for (int y = in.top + 2; y < in.bottom - 1; y += 3)
        for (int x = in.left + 2; x < in.right - 1; x += 3)
            ASSERT_EQ(img.pixel(x, y), bg) << x << "," << y;
    EXPECT_NE(img.pixel(in.left, in.top + 10), bg); // its left frame edge
    // the XOR cross-hair drawn twice leaves the image as it was
    chart.SetCursor(40);
    const QImage before = img.copy();
    chart.DrawCrossHair(&dc);
    EXPECT_NE(img, before);
    // over the empty region's background its vertical line shows the cross-hair colour
    const int x = chart.m_aPanels.front()->GetBarX(40);
    const COLORREF hair = SysCtrlGetColor(39) != SysCtrlGetColor(1) ? SysCtrlGetColor(39) : 0xFFFFFF;
    EXPECT_EQ(img.pixel(x, (in.top + in.bottom) / 2), qRgb(GetRValue(hair), GetGValue(hair), GetBValue(hair)));
    chart.DrawCrossHair(&dc);
    EXPECT_EQ(img, before);
    dc.ReleaseDevice();

    // one region maximised takes the whole height; the second fold restores every region
    const std::vector<int> heights = {chart.m_aPanels[0]->m_rcPos.Height(), chart.m_aPanels[1]->m_rcPos.Height(),
                                      chart.m_aPanels[2]->m_rcPos.Height()};
    chart.FoldRows(1);
    EXPECT_EQ(chart.m_aPanels[0]->m_rcPos.Height(), 0);
    EXPECT_EQ(chart.m_aPanels[1]->m_rcPos.Height(), heights[0] + heights[1] + heights[2]);
    EXPECT_EQ(chart.m_aPanels[2]->m_rcPos.Height(), 0);
    chart.FoldRows(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(chart.m_aPanels[static_cast<std::size_t>(i)]->m_rcPos.Height(), heights[static_cast<std::size_t>(i)]);
    chart.FoldRows(7); // no such region
    EXPECT_EQ(chart.m_aPanels[0]->m_rcPos.Height(), heights[0]);
    SysControl().RemoveAll();
}

// A tower whose reference runs outside the bars stops there and says so in the system messages.
TEST(ChartPanel, ABrokenTowerReferenceIsReported)
{
    bvtest::TempProgramDir dir;
    BYTE key[9] = {0x11, '6', '0', '0', '0', '0', '1', 0xFF, 0xFF};
    CKLineChartObj chart(bvtest::ProgramBundle(), key, PERIOD_DAY, 0);
    chart.MoveTo(CRect(0, 0, 600, 400));
    CDrawChart& price = *chart.m_aPanels[0];
    ASSERT_TRUE(chart.ChangeIndicator(0, price.CreateIndicatorById(5000)));
    std::vector<Bar> bars = Rising(61);
    price.SetData(60, 0, bars.data(), 0);
    auto* tow = dynamic_cast<CTechAnalysisTow*>(price.CurrentIndicator());
    ASSERT_NE(tow, nullptr);
    EXPECT_TRUE(chart.m_strLastMessage.empty());
    tow->m_aTow[58].byFlags = 0;
    tow->m_aTow[58].nRef = 1 << 20;
    price.SetData(61, 0, bars.data(), 0); // a new bar: recomputed from the one before it
    EXPECT_EQ(chart.m_strLastMessage, "CTechAnalysisTow TOW_Rev Error!");
}

// A chart's indicators draw in the colours of the bundle the chart was given, whichever way the
// region makes them, not in the program's table.
TEST(ChartPanel, IndicatorsTakeTheirChartsColours)
{
    bvtest::TempProgramDir dir;
    const CPageServices& program = bvtest::ProgramBundle();
    CSysControl colours;
    for (DWORD id = 49; id < 56; ++id)
        colours.SetColor(id, RGB(1, 2, static_cast<int>(id)), true);
    const CPageServices bundle(program.Market(), program.Display(), program.Paths(), colours, program.Menus(),
                               program.Columns(), program.News(), program.DrawPool(), program.FrameTables(),
                               program.StatusQuotes());
    ASSERT_NE(SysCtrlGetColor(49), colours.GetColor(49));
    BYTE key[9] = {0x11, '6', '0', '0', '0', '0', '1', 0xFF, 0xFF};
    CKLineChartObj chart(bundle, key, PERIOD_DAY, 0);
    CDrawChart& price = *chart.m_aPanels[0];
    std::unique_ptr<CTechAnalysisObj> made[] = {price.CreateIndicator("MIKE2"), price.CreateIndicatorById(5004)};
    for (const auto& ind : made) {
        ASSERT_NE(ind, nullptr);
        ASSERT_EQ(ind->m_aColors.size(), 7u);
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_EQ(ind->m_aColors[i], RGB(1, 2, 49 + static_cast<int>(i))) << ind->m_szName << " line " << i;
    }
}

// The cursor bar's data carry a share's turnover: its volume over the capital base of its per-number
// record; a share without a base has none (-1).
TEST(ChartPanel, CursorDataCarryAShareTurnover)
{
    // numbers 0 and 1: capital bases 1000 and 1001
    bvtest::InstallStockPacket(bvtest::StockInitPacket({{0x11, "600001", "浦发银行", 1, 1000}}, 2, 0));
    BYTE key[9] = {0x11, '6', '0', '0', '0', '0', '1', 0xFF, 0xFF};
    CKLineChartObj chart(bvtest::ProgramBundle(), key, PERIOD_DAY, 0);
    chart.MoveTo(CRect(0, 0, 600, 400));
    FeedDays(chart, 80);
    chart.SetCursor(40); // volume 140
    EXPECT_EQ(chart.CursorValues()[9], static_cast<LONG>(140.0 / 1001.0 * 100 + 0.5));
    bvtest::InstallStockPacket(bvtest::StockInitPacket({{0x11, "600001", "浦发银行", 5, 1000}}, 2, 0));
    EXPECT_EQ(chart.CursorValues()[9], -1); // number 5 has no capital record
}
