// A one-pixel line on a dense screen filled from the outline it works out leaves the pixels of the
// painter's own stroke of the line: lines as a chart's series make them (a bar a pixel or a few apart,
// steep spikes and sharp turns, flat runs, a single segment, a line running back and down), at device
// pixel ratios 1.5, 2 and 3; at ratio 1 the painter's thin line is left to the painter.
#include "platform/ui/HalvesLine.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kW = 600, kH = 240;

// points on the halves of the pixels: x steps by pitch (hundredths of a pixel), y a random walk of
// steps up to maxStep with a spike now and then
std::vector<QPointF> Series(unsigned seed, int pitch100, int count, int maxStep)
{
    std::vector<QPointF> v;
    int y = kH / 2, x = -1;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int step = static_cast<int>((seed >> 16) % (2 * maxStep + 1)) - maxStep;
        y = std::clamp(y + step, 8, kH - 8);
        const bool spike = (seed >> 8) % 29 == 0;
        const int nx = 4 + i * pitch100 / 100;
        if (nx == x)
            continue;
        x = nx;
        v.push_back(QPointF(x + 0.5, (spike ? (y < kH / 2 ? kH - 4 : 4) : y) + 0.5));
    }
    return v;
}

QImage Draw(double ratio, const std::vector<QPointF>& pts, bool fast)
{
    QImage img(static_cast<int>(kW * ratio), static_cast<int>(kH * ratio), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setPen(QPen(QColor(255, 200, 40), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    if (!fast)
        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
    else
        EXPECT_TRUE(StrokeHalvesLine(p, pts.data(), static_cast<int>(pts.size())));
    return img;
}

TEST(HalvesLine, SetsThePixelsOfThePaintersStroke)
{
    struct Case {
        const char* name;
        unsigned seed;
        int pitch100, count, maxStep;
        bool back = false; // drawn from right to left, and turned on its side
    };
    const Case cases[] = {
        {"a bar a pixel apart", 3, 113, 520, 10},
        {"steep zigzags", 5, 100, 590, 40},
        {"bars a few pixels apart", 7, 370, 160, 12},
        {"gentle slopes", 9, 240, 245, 2},
        {"flat runs", 11, 150, 390, 1},
        {"one segment", 13, 9000, 2, 30},
        {"two segments", 15, 9000, 3, 30},
        {"back and on its side", 17, 100, 230, 40, true},
    };
    for (const Case& c : cases)
        for (const double ratio : {1.5, 2.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << c.name << " at ratio " << ratio);
            std::vector<QPointF> pts = Series(c.seed, c.pitch100, c.count, c.maxStep);
            if (c.back) {
                std::reverse(pts.begin(), pts.end());
                for (QPointF& p : pts)
                    p = QPointF(p.y(), p.x());
            }
            const QImage fast = Draw(ratio, pts, true), stroke = Draw(ratio, pts, false);
            int lit = 0, extra = 0, missing = 0;
            for (int y = 0; y < stroke.height(); ++y)
                for (int x = 0; x < stroke.width(); ++x) {
                    const bool s = stroke.pixel(x, y) != qRgb(0, 0, 0), f = fast.pixel(x, y) != qRgb(0, 0, 0);
                    lit += s;
                    extra += f && !s;
                    missing += s && !f;
                }
            EXPECT_GT(lit, 20);
            EXPECT_EQ(extra, 0);
            EXPECT_EQ(missing, 0);
            if (extra + missing) {
                fast.save(bvtest::screenFile("halves_line_fast_" + std::to_string(c.seed)));
                stroke.save(bvtest::screenFile("halves_line_stroke_" + std::to_string(c.seed)));
            }
        }
}

TEST(HalvesLine, LeavesAThinLineToThePainterAtRatioOne)
{
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setPen(QPen(QColor(255, 200, 40), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const QPointF pts[] = {{2.5, 2.5}, {30.5, 20.5}, {35.5, 4.5}};
    EXPECT_FALSE(StrokeHalvesLine(p, pts, 3));
    p.end();
    EXPECT_EQ(img.pixel(2, 2), qRgb(0, 0, 0));
}

} // namespace
