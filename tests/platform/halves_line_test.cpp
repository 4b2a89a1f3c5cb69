// A one-pixel line on a dense screen filled from the outline it works out leaves the pixels of the
// painter's own stroke of the line: lines as a chart's series make them (a bar a pixel or a few apart,
// steep spikes and sharp turns, flat runs, a single segment, a line running back and down), at device
// pixel ratios 1.5, 2 and 3, every one taken by the fast stroke; at ratio 1 the painter's thin line is
// left to the painter. Many random sharp zig-zags, at ratios 1, 2 and 3, clipped and not, find the rare
// corner where the two part (a mitre just beyond the limit, measured from the corner, is still the
// painter's mitre).
#include "platform/ui/HalvesLine.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kW = 600, kH = 240;
int g_nLeft = 0; // lines the fast stroke left to the painter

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
    // a line the fast stroke leaves goes to the painter, as the drawing layer does
    if (!fast || !StrokeHalvesLine(p, pts.data(), static_cast<int>(pts.size()))) {
        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        if (fast)
            ++g_nLeft;
    }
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
            const int left = g_nLeft;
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
            EXPECT_EQ(g_nLeft - left, 0); // no line is left to the painter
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

namespace {

// Random sharp zig-zags of a few points on the halves of the pixels, each drawn on its own small image
// by the fast stroke (where it takes the line; else the painter, as the drawing layer does) and by the
// painter's stroke: the pixels are the same, at every ratio, with a clip and without; above ratio 1
// the fast stroke takes every line, its corners at the mitre limit too.
TEST(HalvesLine, RandomZigZagsSetThePaintersPixels)
{
    constexpr int kSide = 28, kLines = 40000;
    const QPen pen(QColor(255, 200, 40), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    std::uint32_t seed = 20261214u;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    int differing = 0, left = 0;
    for (int line = 0; line < kLines; ++line) {
        std::vector<QPointF> pts;
        const int n = 2 + next(5);
        for (int i = 0; i < n; ++i)
            pts.push_back(QPointF(2 + next(kSide - 4) + 0.5, 2 + next(kSide - 4) + 0.5));
        // a line of one point over and over is no line (the painter draws nothing)
        const bool moves = std::adjacent_find(pts.begin(), pts.end(), std::not_equal_to<>()) != pts.end();
        for (const double ratio : {1.0, 2.0, 3.0})
            for (const bool clip : {false, true}) {
                QImage img[2];
                for (int k = 0; k < 2; ++k) {
                    img[k] =
                        QImage(static_cast<int>(kSide * ratio), static_cast<int>(kSide * ratio), QImage::Format_RGB32);
                    img[k].setDevicePixelRatio(ratio);
                    img[k].fill(Qt::black);
                    QPainter p(&img[k]);
                    p.setPen(pen);
                    if (clip)
                        p.setClipRect(QRect(3, 5, kSide - 9, kSide - 8));
                    const bool fast = k == 0 && StrokeHalvesLine(p, pts.data(), static_cast<int>(pts.size()));
                    if (!fast)
                        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
                    left += k == 0 && ratio > 1 && !fast && moves;
                }
                if (img[0] != img[1] && ++differing <= 3) {
                    std::string where;
                    for (const QPointF& q : pts)
                        where += " (" + std::to_string(q.x()) + "," + std::to_string(q.y()) + ")";
                    ADD_FAILURE() << "line " << line << " at ratio " << ratio << (clip ? " clipped" : "") << ":"
                                  << where;
                }
            }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(left, 0);
}

} // namespace
