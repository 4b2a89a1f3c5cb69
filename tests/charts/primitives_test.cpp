// The region painters indicators draw with: each one rendered offscreen into a small image and
// compared with its checked-in picture (tests/charts/golden, a small tolerance for anti-aliased
// edges), and the rules that matter to a reader of the chart: gaps break lines, a lone value is a
// pixel, labels flip at the right edge.
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "charts/DrawChart.h"
#include "charts/KLineChartObj.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/Golden.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every painter draws into an image of kW by kH pixels, and the panel holds kBars daily bars; at a
// bar width of 8 the panel shows 20 of them, which the first test asserts before comparing
// pictures.
constexpr int kW = 230, kH = 130, kBars = 24;

// Each test gets a temporary program folder holding the colour files, system controls and colour
// scheme loaded from the bundle, and a panel filled with the same synthetic bars; TearDown removes
// every system control so the next SetUp loads them afresh.
class Primitives : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.copyResource("InitColor.cfg");
        dir.copyResource("default.clr");
        SysControl().Load(bvtest::ProgramBundle());
        LoadColorScheme("default.clr", bvtest::ProgramBundle());
        for (int i = 0; i < kBars; ++i) {
            // Bar i's open follows a sine of amplitude 60 around 1000, and its close sits 18
            // below, level with or 18 above it by i % 3; for i = 0 the open is 1000 and the close
            // is 982, and for i = 1 the open is 1026 (60 × sin 0.45 ≈ 26) and the close is 1026.
            const int base = 1000 + static_cast<int>(60 * std::sin(i * 0.45));
            const int close = base + ((i % 3) - 1) * 18;
            // Bars are one day apart (86400 s) and the high and low reach at least 12 above and 10
            // below the body, so every candle has wicks; for i = 0 that gives high 1012, low 972
            // and volume 200.
            bars.push_back(Bar{86400 * i, base, std::max(base, close) + 12 + i % 4, std::min(base, close) - 10 - i % 3,
                               close, 200 + (i * 37) % 300, 0});
        }
        panel.ServeFrom(bvtest::ProgramBundle());
        panel.MoveTo(CRect(0, 0, kW, kH));
        panel.SetBarWidth(8);
        // The panel is sized to the whole image before the bar width and data are set, and the
        // tests read m_nFirst, VisibleSpan and ColX from the layout this leaves.
        panel.SetData(kBars, 0, bars.data(), 0);
    }
    void TearDown() override { SysControl().RemoveAll(); }

    // the visible columns' closes, and a per-bar copy
    std::vector<float> Closes() const
    {
        // Entry 0 is the first visible column, not bar 0, for the painters that take one value per
        // visible column; byBar in the tests below is indexed by bar number instead.
        std::vector<float> v;
        for (int i = panel.m_nFirst; i < kBars; ++i)
            v.push_back(static_cast<float>(bars[static_cast<std::size_t>(i)].nClose));
        return v;
    }
    QImage Render(const std::function<void(CDC&)>& paint)
    {
        // The black fill is what lets every check below count any non-black pixel as drawn.
        QImage img(kW, kH, QImage::Format_RGB32);
        img.fill(Qt::black);
        CDC dc;
        EXPECT_TRUE(dc.AttachImage(&img));
        paint(dc);
        // The device is released before the image is returned, so the caller gets the finished
        // picture.
        dc.ReleaseDevice();
        return img;
    }
    // the picture against its golden copy (tests/charts/golden)
    void Golden(const std::string& name, const QImage& img, double tolerance = 0.004)
    {
        // A copy goes to the screen folder for inspection; the default tolerance of 0.004 is
        // raised by the cases that draw text or dots.
        img.save(bvtest::screenFile("primitive_" + name));
        bvtest::ExpectMatchesGolden(img, "charts", name, {48, tolerance});
        // and the painter drew something at all
        int lit = 0;
        // Counting lit pixels keeps a blank golden picture from passing against a painter that
        // draws nothing.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                lit += img.pixel(x, y) != qRgb(0, 0, 0);
        EXPECT_GT(lit, 10) << name;
    }

    bvtest::TempProgramDir dir;
    std::vector<Bar> bars;
    // A chart with index 0 named "P" serves as the price panel; the tick test builds a separate
    // one with index 1 named "VOL".
    CDrawChart panel{nullptr, 0, "P"};
    const CRect all{0, 0, kW, kH};
};

// Every third bar gets a record flagged 1 with fValue1 at its high; with two set, fValue2 is the
// bar's low, otherwise it carries the raw bits of a colour, and the other records stay as
// constructed.
std::vector<FORMULADRAWREC> Records(const std::vector<Bar>& bars, bool two)
{
    std::vector<FORMULADRAWREC> r(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i)
        if (i % 3 == 0) {
            r[i].byFlag = 1;
            r[i].fValue1 = static_cast<float>(bars[i].nHigh);
            if (two) {
                r[i].fValue2 = static_cast<float>(bars[i].nLow);
            } else {
                // The colour alternates with i's parity: i = 0 gets 0xFF00FF, i = 3 gets 0x00FFFF,
                // i = 6 gets 0xFF00FF again.
                const std::int32_t c = i % 2 ? 0x00FFFF : 0xFF00FF;
                std::memcpy(&r[i].fValue2, &c, 4);
            }
        }
    return r;
}

TEST_F(Primitives, EachPainterMatchesItsPicture)
{
    const int first = panel.m_nFirst, n = panel.VisibleSpan();
    // Each golden picture was drawn with exactly 20 visible columns, so a change to the layout
    // fails here rather than as a pixel mismatch.
    ASSERT_EQ(n, 20);
    std::vector<float> closes = Closes();
    std::vector<float> byBar(kBars);
    // Closes less 1000 give values on both sides of zero, so the up and down sticks point both
    // ways.
    for (int i = 0; i < kBars; ++i)
        byBar[static_cast<std::size_t>(i)] = static_cast<float>(bars[static_cast<std::size_t>(i)].nClose - 1000);
    std::vector<float> signed_(closes.size());
    for (std::size_t i = 0; i < closes.size(); ++i)
        signed_[i] = closes[i] - 1000;
    std::vector<BYTE> flags(closes.size());
    // Flags are set at visible columns 1, 5, 9 and so on, the columns the conditional painters
    // mark.
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = i % 4 == 1;
    std::vector<TOWRECORD> tow(kBars);
    for (int i = 0; i < kBars; ++i) {
        const Bar& b = bars[static_cast<std::size_t>(i)];
        // Each record is the body's top, its bottom, their midpoint and a flag: 0x80 on every
        // fifth bar, else 1 when the close is at or above the open; bar 0 gives {1000, 982, 991,
        // 0x80}.
        tow[static_cast<std::size_t>(i)] = {std::max(b.nOpen, b.nClose), std::min(b.nOpen, b.nClose),
                                            (b.nOpen + b.nClose) / 2,
                                            static_cast<BYTE>(i % 5 == 0 ? 0x80 : (b.nClose >= b.nOpen))};
    }
    const auto texts = Records(bars, false), sticks = Records(bars, true);
    // Three horizontal levels inside the bars' range of roughly 920 to 1080.
    const float levels[3] = {980, 1020, 1050};
    struct Case {
        const char* name;
        std::function<void(CDC&)> paint;
        double tolerance;
    };
    const COLORREF yellow = RGB(255, 255, 0), white = RGB(255, 255, 255);
    // Each case's name is also its golden file's name, and the text-drawing cases get the widest
    // tolerance of 0.03.
    const Case cases[] = {
        {"volume", [&](CDC& dc) { panel.DrawVolume(&dc, all, first, first + n); }, 0.004},
        {"updown_sticks", [&](CDC& dc) { panel.DrawUpDownSticks(&dc, all, first, n, byBar.data(), nullptr); }, 0.004},
        {"level_lines", [&](CDC& dc) { panel.DrawLevelLines(&dc, all, levels, 3, yellow, nullptr); }, 0.004},
        {"scaled_line",
         [&](CDC& dc) {
             panel.DrawScaledLine(&dc, all, nullptr, 1, RGB(255, 60, 60), RGB(0, 255, 255), closes.data(), 1000, n);
         },
         0.004},
        {"line_series", [&](CDC& dc) { panel.DrawLineSeries(&dc, all, nullptr, 1, white, closes.data(), n); }, 0.006},
        {"polyline_dotted", [&](CDC& dc) { panel.DrawPolyline(&dc, all, 0, yellow, closes.data(), n, 1100, 900); },
         0.006},
        {"circle_dots",
         [&](CDC& dc) { panel.DrawCircleDots(&dc, all, nullptr, 1, closes.data(), n, nullptr, 4, yellow); }, 0.008},
        {"cross_dots",
         [&](CDC& dc) { panel.DrawCircleDots(&dc, all, nullptr, 1, closes.data(), n, flags.data(), 3, yellow); },
         0.008},
        {"edge_sticks", [&](CDC& dc) { panel.DrawEdgeSticks(&dc, all, 2, closes.data(), 1100, 900, n, first); }, 0.004},
        {"tow_bars", [&](CDC& dc) { panel.DrawTowBars(&dc, all, first, n, tow.data()); }, 0.004},
        {"candles_where", [&](CDC& dc) { panel.DrawCandlesWhere(&dc, all, flags.data(), n, yellow); }, 0.004},
        {"ohlc_where", [&](CDC& dc) { panel.DrawOhlcBarsWhere(&dc, all, flags.data(), n, white); }, 0.004},
        {"arrows_where",
         [&](CDC& dc) {
             panel.DrawArrowsWhere(&dc, all, flags.data(), n, 0);
             std::vector<BYTE> other(flags.size());
             for (std::size_t i = 0; i < other.size(); ++i)
                 other[i] = i % 4 == 3;
             // A second set of flags at columns 3, 7, 11 and so on is drawn with another style
             // value, so the arrow picture holds both styles.
             panel.DrawArrowsWhere(&dc, all, other.data(), n, 2 | 16);
         },
         0.008},
        {"arrow_label", [&](CDC& dc) { panel.DrawArrowLabel(&dc, first + 3, 1040, "B", true, yellow, nullptr); }, 0.03},
        {"text_at", [&](CDC& dc) { panel.DrawTextAt(&dc, "UP", texts.data(), first, n, false, white, nullptr); }, 0.03},
        {"icon_at",
         [&](CDC& dc) {
             // Icon kinds 1 to 4 each go on their own bar, four columns apart and 20 higher each
             // time: kind 1 at column first + 4 with value 1020, kind 4 at first + 16 with value
             // 1080.
             for (int k = 1; k <= 4; ++k) {
                 std::vector<FORMULADRAWREC> one(kBars);
                 one[static_cast<std::size_t>(first + 4 * k)] = {1, 1000.0f + 20 * k, 0};
                 panel.DrawIconAt(&dc, first, n, one.data(), k, nullptr);
             }
         },
         0.008},
        {"stick_line",
         [&](CDC& dc) { panel.DrawStickLine(&dc, all, RGB(255, 0, 255), first, n, sticks.data(), 5, 0, nullptr); },
         0.004},
        {"dot_line", [&](CDC& dc) { panel.DrawDotLine(&dc, 1, texts.data(), first, n, nullptr); }, 0.006},
        {"high_low_marks", [&](CDC& dc) { panel.DrawHighLowMarks(&dc, all, first, n); }, 0.03},
    };
    for (const Case& c : cases) {
        // The trace names the failing case, since every case runs in one test body.
        SCOPED_TRACE(c.name);
        Golden(c.name, Render(c.paint), c.tolerance);
    }
}

TEST_F(Primitives, GapsLonePointsAndFlippedLabels)
{
    const int n = panel.VisibleSpan();
    // a gap splits the line: no pixel of the line colour between the columns around it
    std::vector<float> s(static_cast<std::size_t>(n), 1000);
    // FLT_MAX marks a column with no value.
    s[8] = FLT_MAX;
    const COLORREF c = RGB(255, 255, 255);
    QImage img = Render([&](CDC& dc) { panel.DrawLineSeries(&dc, all, nullptr, 1, c, s.data(), n); });
    // Every value of s is 1000, so the whole line lies on this row.
    const int y = panel.YOn(1000, panel.m_fMax, panel.m_fMin);
    for (int x = panel.ColX(7) + 1; x < panel.ColX(9); ++x)
        EXPECT_EQ(img.pixel(x, y), qRgb(0, 0, 0)) << x;
    // Columns 6 and 10 still carry the line, so the gap stops it only around column 8.
    EXPECT_EQ(img.pixel(panel.ColX(6) + 3, y), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(panel.ColX(10) + 3, y), qRgb(255, 255, 255));
    // a lone value between gaps is one pixel
    std::vector<float> lone(static_cast<std::size_t>(n), FLT_MAX);
    lone[5] = 1010;
    img = Render([&](CDC& dc) { panel.DrawLineSeries(&dc, all, nullptr, 1, c, lone.data(), n); });
    int lit = 0;
    for (int yy = 0; yy < kH; ++yy)
        for (int x = 0; x < kW; ++x)
            lit += img.pixel(x, yy) != qRgb(0, 0, 0);
    // With no neighbour to join, the lone value must light exactly one pixel, at its column and
    // height.
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(img.pixel(panel.ColX(5), panel.YOn(1010, panel.m_fMax, panel.m_fMin)), qRgb(255, 255, 255));
    // a label near the right edge is drawn left of its bar
    auto litColumns = [&](const QImage& im, int x0, int x1) {
        int k = 0;
        for (int yy = 0; yy < kH; ++yy)
            for (int x = x0; x < x1; ++x)
                k += im.pixel(x, yy) != qRgb(0, 0, 0);
        return k;
    };
    // A long text on the last visible bar has no room on its right, so it must fall entirely left
    // of that column's x.
    const int lastBar = panel.m_nFirst + n - 1, xl = panel.ColX(n - 1);
    img = Render([&](CDC& dc) { panel.DrawArrowLabel(&dc, lastBar, 1000, "LONGLABEL", true, c, nullptr); });
    EXPECT_GT(litColumns(img, 0, xl), 0);
    EXPECT_EQ(litColumns(img, xl + 1, kW), 0);
    const int firstBar = panel.m_nFirst, xf = panel.ColX(0);
    // On the first bar the same text must lie entirely to the right of the column.
    img = Render([&](CDC& dc) { panel.DrawArrowLabel(&dc, firstBar, 1000, "LONGLABEL", true, c, nullptr); });
    EXPECT_EQ(litColumns(img, 0, xf), 0);
    EXPECT_GT(litColumns(img, xf + 1, kW), 0);
    // outside the update rectangle nothing is drawn
    img = Render([&](CDC& dc) { panel.DrawLineSeries(&dc, CRect(0, 0, 0, 0), nullptr, 1, c, s.data(), n); });
    EXPECT_EQ(litColumns(img, 0, kW), 0);
}

TEST_F(Primitives, TickVolumeLinesTakeTheColourOfTheDealSide)
{
    // deals: the side byte is the high byte of the fourth field
    std::vector<Bar> ticks = bars;
    const char sides[] = {'S', 'B', '-'};
    for (std::size_t i = 0; i < ticks.size(); ++i)
        ticks[i].nLow = (ticks[i].nLow & 0xFFFFFF) | (static_cast<std::int32_t>(sides[i % 3]) << 24);
    CDrawChart vol{nullptr, 1, "VOL"};
    vol.ServeFrom(bvtest::ProgramBundle());
    vol.MoveTo(CRect(0, 0, kW, kH));
    vol.SetBarWidth(8);
    vol.SetData(kBars, 0, ticks.data(), 0);
    // The panel must take the volume kind from its index and name, or DrawVolume would not draw
    // ticks.
    ASSERT_EQ(vol.m_kind, PanelKind::Volume);
    const int n = vol.VisibleSpan();
    ASSERT_GT(n, 10);
    const QImage img = Render([&](CDC& dc) { vol.DrawVolume(&dc, all, vol.m_nFirst, vol.m_nFirst + n, true); });
    img.save(bvtest::screenFile("primitive_tick_volume"));
    // Colours 55, 56 and 17 match the sides 'S', 'B' and '-' in the order the ticks cycle through
    // them.
    const COLORREF colour[] = {SysCtrlGetColor(55), SysCtrlGetColor(56), SysCtrlGetColor(17)};
    for (int c = 0; c < n; ++c) {
        const std::size_t i = static_cast<std::size_t>(vol.m_nFirst + c);
        const COLORREF want = colour[i % 3];
        const int x = vol.ColX(c);
        // Halfway between the line's top and the inner bottom lies inside the line whatever the
        // tick's volume.
        const int y = (vol.ValueToYClamped(static_cast<float>(ticks[i].nVolume)) + vol.m_rcInner.bottom) / 2;
        EXPECT_EQ(img.pixel(x, y), qRgb(GetRValue(want), GetGValue(want), GetBValue(want))) << c;
        // a line, not a body
        EXPECT_EQ(img.pixel(x + 2, y), qRgb(0, 0, 0)) << c;
    }
}

// At a pixel or less per bar the indicator sticks (VOLSTICK, COLORSTICK), the candles' wicks and the
// volume bars are filled as columns, and the grid lines as rows: they cover the pixels the stroked lines did, rising and falling alike and on a dense screen too (the
// stroked form drawn under XOR on black leaves the same pixels), and leave the DC's background colour
// for the texts after them.
TEST_F(Primitives, SticksFilledAsColumnsCoverTheStrokedLinesPixels)
{
    panel.SetBarWidth(1);
    panel.SetData(kBars, 0, bars.data(), 0);
    // A body of one pixel is the case where sticks are filled as columns.
    ASSERT_EQ(panel.m_nBodyWidth, 1);
    const int first = panel.m_nFirst, n = panel.VisibleSpan();
    CDrawChart volume(nullptr, 1, "VOL");
    volume.ServeFrom(bvtest::ProgramBundle());
    volume.MoveTo(all);
    volume.SetBarWidth(1);
    volume.SetData(kBars, 0, bars.data(), 0);
    // sticks up from the bottom (as volumes), and either way from a middle line
    std::vector<float> byBar(kBars);
    for (int i = 0; i < kBars; ++i)
        byBar[static_cast<std::size_t>(i)] = static_cast<float>(bars[static_cast<std::size_t>(i)].nClose);
    const std::vector<float> closes = Closes();
    const std::function<void(CDC&)> painters[] = {
        [&](CDC& dc) { panel.DrawUpDownSticks(&dc, all, first, n, byBar.data(), nullptr); },
        [&](CDC& dc) {
            panel.DrawScaledLine(&dc, all, nullptr, 1, RGB(255, 60, 60), RGB(0, 255, 255), closes.data(), 1000, n);
        },
        [&](CDC& dc) { panel.DrawNiceAxis(&dc); }, // the grid lines, filled as rows
        // the candles' wicks and a region's volume bars
        [&](CDC& dc) { panel.DrawCandles(&dc, all, first, kBars); },
        [&](CDC& dc) { volume.DrawVolume(&dc, all, volume.m_nFirst, kBars); },
    };
    // The second ratio renders into an image twice as large with device pixel ratio 2, the dense
    // screen.
    for (const double ratio : {1.0, 2.0})
        for (const auto& paint : painters) {
            SCOPED_TRACE(ratio);
            // Every painter runs twice with the same setup, differing only in the raster
            // operation.
            auto render = [&](int rop) {
                QImage img(static_cast<int>(kW * ratio), static_cast<int>(kH * ratio), QImage::Format_RGB32);
                img.setDevicePixelRatio(ratio);
                img.fill(Qt::black);
                CDC dc;
                EXPECT_TRUE(dc.AttachImage(&img));
                dc.SetROP2(rop);
                dc.SetBkColor(RGB(1, 2, 3));
                paint(dc);
                // SetBkColor returns the previous colour, so this checks the painter left RGB(1,
                // 2, 3) in place.
                EXPECT_EQ(dc.SetBkColor(0), RGB(1, 2, 3));
                dc.ReleaseDevice();
                return img;
            };
            // On black, XOR gives the pen's colour wherever a pixel is drawn once; a pixel painted
            // twice in the same colour goes back to black and would count as a difference.
            const QImage filled = render(R2_COPYPEN), stroked = render(R2_XORPEN);
            int lit = 0, differ = 0;
            for (int y = 0; y < filled.height(); ++y)
                for (int x = 0; x < filled.width(); ++x) {
                    lit += filled.pixel(x, y) != qRgb(0, 0, 0);
                    differ += filled.pixel(x, y) != stroked.pixel(x, y);
                }
            // The painter must light more than ten pixels per visible column.
            EXPECT_GT(lit, 10 * n);
            EXPECT_EQ(differ, 0);
        }
}

} // namespace

namespace {

TEST(ChartZoom, BarWidthSteps)
{
    struct Case {
        float from;
        int dir;
        float to;
    };
    // The expected widths step by ×0.8 down and ×1.25 up, cut to a whole number (7 → 5.6 → 5, 97 →
    // 121.25 → 121); 1 and 0.8 step to each other, and 100 and 150 do not grow.
    const Case cases[] = {
        {3, -1, 2}, {2, -1, 1},   {1, -1, 0.8f}, {7, -1, 5},   {40, -1, 32},  {7, 1, 8},
        {1, 1, 2},  {0.8f, 1, 1}, {12, 1, 15},   {97, 1, 121}, {100, 1, 100}, {150, 1, 150},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CKLineChartObj::NextBarWidth(c.from, c.dir), c.to) << c.from << " " << c.dir;
}

} // namespace
