// A chart's long lines drawn in bands of columns leave the pixels of the painter's own stroke of the
// whole line: lines as a chart's series make them (a bar a pixel or a few apart, spikes, repeated
// points, several points in one column), with the one-pixel pen and a thick one, whole or under a
// clip that cuts them, and a chart region's line of a thousand bars as the region draws it, at
// device pixel ratios 1 and 2.
#include "charts/DrawChart.h"
#include "charts/LineBands.h"
#include "tests/support/TestSupport.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QImage>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kW = 700, kH = 260;

// a series' points: x steps by pitch (in hundredths of a pixel, as a chart's columns fall), y a
// random walk with a spike now and then
std::vector<POINT> Series(unsigned seed, int pitch100, int count)
{
    std::vector<POINT> v;
    int y = kH / 2;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int step = static_cast<int>((seed >> 16) % 21) - 10;
        y = std::clamp(y + step, 10, kH - 10);
        const bool spike = (seed >> 8) % 37 == 0;
        v.push_back(POINT{5 + i * pitch100 / 100, spike ? (y < kH / 2 ? kH - 5 : 5) : y});
        if ((seed >> 4) % 11 == 0)
            v.push_back(v.back()); // a repeated point
    }
    return v;
}

// a black image of the test's logical size at a device pixel ratio
QImage Blank(double ratio)
{
    QImage img(static_cast<int>(kW * ratio), static_cast<int>(kH * ratio), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::black);
    return img;
}

// the pixels a drawing sets differently from the painter's, and how many the painter's set
struct Compared {
    int lit = 0, differ = 0;
};
Compared Compare(const QImage& drawn, const QImage& painters)
{
    Compared c;
    for (int y = 0; y < painters.height(); ++y)
        for (int x = 0; x < painters.width(); ++x) {
            c.lit += painters.pixel(x, y) != qRgb(0, 0, 0);
            c.differ += drawn.pixel(x, y) != painters.pixel(x, y);
        }
    return c;
}

QImage Draw(double ratio, const std::vector<POINT>& pts, int width, const CRect& clip, bool bands)
{
    QImage img = Blank(ratio);
    CDC dc;
    EXPECT_TRUE(dc.AttachImage(&img));
    CPen pen(PS_SOLID, width, RGB(255, 200, 40));
    dc.SelectObject(&pen);
    dc.IntersectClipRect(&clip);
    if (bands)
        PolylineInBands(&dc, pts.data(), static_cast<int>(pts.size()), clip);
    else
        dc.Polyline(pts.data(), static_cast<int>(pts.size()));
    dc.ReleaseDevice();
    return img;
}

TEST(LineBands, LeaveThePaintersPixelsOfTheWholeLine)
{
    struct Case {
        const char* name;
        unsigned seed;
        int pitch100; // hundredths of a pixel between points
        int count;
        int width;
        CRect clip;
    };
    const CRect all(0, 0, kW, kH);
    const Case cases[] = {
        {"a bar a pixel apart", 3, 116, 590, 1, all},
        {"bars a few pixels apart", 5, 370, 185, 1, all},
        {"segments across whole bands", 17, 2300, 30, 1, all},
        {"several points to a column", 7, 45, 1500, 1, all},
        {"a thick pen", 11, 140, 490, 2, all},
        {"a clip cutting the line", 13, 116, 590, 1, CRect(133, 20, 517, 230)},
    };
    for (const Case& c : cases)
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << c.name << " at ratio " << ratio);
            const std::vector<POINT> pts = Series(c.seed, c.pitch100, c.count);
            const QImage banded = Draw(ratio, pts, c.width, c.clip, true);
            const QImage whole = Draw(ratio, pts, c.width, c.clip, false);
            const Compared cmp = Compare(banded, whole);
            EXPECT_GT(cmp.lit, 500);
            EXPECT_EQ(cmp.differ, 0);
            if (cmp.differ && ratio > 1)
                banded.save(bvtest::screenFile(std::string("line_bands_") + std::to_string(c.seed)));
        }
}

// A region of a thousand bars draws its line as the painter strokes the same points whole, inside the
// plot, its last point set.
TEST(LineBands, ARegionsLineOfAThousandBarsIsThePaintersStroke)
{
    constexpr int kBars = 1000;
    std::vector<Bar> bars;
    std::vector<float> closes;
    unsigned seed = 21;
    int close = 10000;
    for (int i = 0; i < kBars; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int open = close;
        close = std::max(100, close + static_cast<int>((seed >> 16) % 201) - 100);
        bars.push_back(Bar{60 * i, open, std::max(open, close) + 20, std::min(open, close) - 20, close, 1000, 0});
    }
    CDrawChart panel(nullptr, 0, "P");
    panel.ServeFrom(bvtest::ProgramBundle());
    panel.MoveTo(CRect(0, 0, kW, kH));
    // a pitch that fits the thousand bars whatever the plot's width rounds to
    panel.SetBarWidth(static_cast<float>(panel.m_rcInner.Width() - 2) / (kBars + 0.5f));
    panel.SetData(kBars, 0, bars.data(), 0);
    ASSERT_EQ(panel.VisibleSpan(), kBars);
    for (int i = panel.m_nFirst; i < kBars; ++i)
        closes.push_back(static_cast<float>(bars[static_cast<std::size_t>(i)].nClose));
    const float hi = *std::max_element(closes.begin(), closes.end()),
                lo = *std::min_element(closes.begin(), closes.end());
    const COLORREF c = RGB(255, 255, 255);
    const CRect all(0, 0, kW, kH);
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        auto render = [&](bool region) {
            QImage img = Blank(ratio);
            CDC dc;
            EXPECT_TRUE(dc.AttachImage(&img));
            if (region) {
                panel.DrawPolyline(&dc, all, 1, c, closes.data(), static_cast<int>(closes.size()), hi, lo);
            } else {
                std::vector<POINT> pts;
                for (int k = 0; k < static_cast<int>(closes.size()); ++k)
                    pts.push_back(POINT{panel.ColX(k), panel.YOn(closes[static_cast<std::size_t>(k)], hi, lo)});
                CPen pen(PS_SOLID, 1, c);
                dc.SelectObject(&pen);
                dc.IntersectClipRect(&panel.m_rcInner);
                dc.Polyline(pts.data(), static_cast<int>(pts.size()));
                dc.SetPixel(pts.back().x, pts.back().y, c);
            }
            dc.ReleaseDevice();
            return img;
        };
        const QImage drawn = render(true), whole = render(false);
        if (ratio > 1)
            drawn.save(bvtest::screenFile("line_bands_region_ratio2"));
        const Compared cmp = Compare(drawn, whole);
        EXPECT_GT(cmp.lit, 2000);
        EXPECT_EQ(cmp.differ, 0);
    }
}

} // namespace
