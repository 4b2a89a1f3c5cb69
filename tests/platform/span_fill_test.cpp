// Fills written straight into an image leave the painter's own pixels: rectangles as fillRect sets
// them and polygons as the painter's winding fill sets them, under no clip, one clip rectangle cut
// through the shape (the polygon's edges clipped at its sides) and a clip of several pieces, with the
// world moved, at device pixel ratios 1, 1.5, 2 and 3. Where the painter would do more than set the
// pixels, nothing is drawn and the painter is left to it.
#include "platform/ui/SpanFill.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kW = 160, kH = 120;
const QColor kInk(255, 200, 40);

struct Clip {
    const char* name;
    QRegion region; // logical units; empty: none
};

std::vector<Clip> Clips()
{
    QRegion pieces(QRect(10, 8, 40, 30));
    pieces += QRect(70, 50, 30, 60);
    pieces += QRect(120, 0, 11, 120);
    return {{"no clip", QRegion()},
            {"a band", QRegion(QRect(37, 0, 64, kH))},
            {"off the image", QRegion(QRect(-20, -9, 90, 60))},
            {"pieces", pieces}};
}

// the picture of draw at a ratio, the world moved by (3, -2), under the clip
QImage Picture(double ratio, const QRegion& clip, const std::function<void(QPainter&)>& draw)
{
    QImage img(static_cast<int>(kW * ratio), static_cast<int>(kH * ratio), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::black);
    QPainter p(&img);
    p.translate(3, -2);
    if (!clip.isEmpty())
        p.setClipRegion(clip.translated(-3, 2));
    draw(p);
    return img;
}

int Differing(const QImage& a, const QImage& b, int& lit)
{
    int n = 0;
    lit = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y);
            lit += a.pixel(x, y) != qRgb(0, 0, 0);
        }
    return n;
}

// bLit: the shape shows (a clip may leave nothing of it)
void Compare(const std::string& name, const QImage& fast, const QImage& painter, bool bLit)
{
    int lit = 0;
    const int n = Differing(fast, painter, lit);
    EXPECT_EQ(n, 0);
    if (bLit) {
        EXPECT_GT(lit, 0);
    }
    if (n) {
        fast.save(bvtest::screenFile("span_fill_fast_" + name));
        painter.save(bvtest::screenFile("span_fill_painter_" + name));
    }
}

TEST(SpanFill, RectanglesLeaveThePaintersFillRectPixels)
{
    struct Rect {
        QRect r;
        bool bLarge = false; // left to the painter
    };
    const std::vector<Rect> rects = {
        {QRect(5, 5, 1, 90)},      // a wick
        {QRect(20, 40, 3, 1)},     // a tick
        {QRect(30, 10, 7, 50)},    // a body
        {QRect(-10, 110, 30, 20)}, // over the image's edges
        {QRect(90, 30, -6, 20)},   // a negative width
        {QRect(60, 60, 0, 10)},    // nothing
        {QRect(0, 0, kW, kH), true},
    };
    for (const Clip& clip : Clips())
        for (const double ratio : {1.0, 1.5, 2.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << clip.name << " at ratio " << ratio);
            const QImage fast = Picture(ratio, clip.region, [&](QPainter& p) {
                for (const Rect& r : rects) {
                    // a fractional ratio is left to the painter
                    const bool bTaken = SpanFillRect(p, nullptr, r.r, kInk);
                    EXPECT_EQ(bTaken, ratio != 1.5 && !r.bLarge) << r.r.x() << "," << r.r.y();
                    if (!bTaken)
                        p.fillRect(r.r, kInk);
                }
            });
            const QImage painter = Picture(ratio, clip.region, [&](QPainter& p) {
                for (const Rect& r : rects)
                    p.fillRect(r.r, kInk);
            });
            Compare("rects", fast, painter, true);
        }
}

// points on a random walk: steep and shallow edges, corners on pixel centres and edges and between
std::vector<QPointF> Walk(unsigned seed, int count, double step)
{
    std::vector<QPointF> v;
    double x = kW / 2.0, y = kH / 2.0;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double dx = static_cast<int>((seed >> 8) % 201 - 100) * step / 100;
        const double dy = static_cast<int>((seed >> 16) % 201 - 100) * step / 100;
        x = std::clamp(x + dx, -10.0, kW + 10.0);
        y = std::clamp(y + dy, -10.0, kH + 10.0);
        const int snap = static_cast<int>((seed >> 4) % 3); // whole, half, or as it falls
        v.push_back(snap == 0   ? QPointF(std::round(x), std::round(y))
                    : snap == 1 ? QPointF(std::round(x) + 0.5, std::round(y) + 0.5)
                                : QPointF(x, y));
    }
    return v;
}

TEST(SpanFill, PolygonsLeaveThePaintersWindingFill)
{
    struct Case {
        const char* name;
        std::vector<QPointF> pts;
    };
    const std::vector<Case> cases = {
        {"a star crossing itself", {{80.5, 5}, {110, 110}, {20, 40}, {140, 40}, {50, 110}}},
        {"a thin sliver", {{2.5, 60.5}, {157.5, 61.5}, {157.5, 63.5}, {2.5, 62.5}}},
        {"a steep wedge", {{60, 2}, {62.5, 118}, {58.25, 118}}},
        {"loops wound both ways",
         {{10, 10}, {150, 10}, {150, 110}, {10, 110}, {10, 10}, {40, 40}, {40, 80}, {120, 80}, {120, 40}, {40, 40}}},
        {"a short walk", Walk(3, 12, 40)},
        {"a long walk", Walk(5, 300, 25)},
        {"a walk of small steps", Walk(7, 400, 3)},
    };
    for (const Case& c : cases)
        for (const Clip& clip : Clips())
            for (const double ratio : {1.0, 1.5, 2.0, 3.0}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << clip.name << " at ratio " << ratio);
                const int n = static_cast<int>(c.pts.size());
                auto byPainter = [&](QPainter& p) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(kInk);
                    p.drawPolygon(c.pts.data(), n, Qt::WindingFill);
                };
                bool bFast = false;
                const QImage fast = Picture(ratio, clip.region, [&](QPainter& p) {
                    bFast = SpanFillPolygon(p, nullptr, c.pts.data(), n, kInk);
                    if (!bFast)
                        byPainter(p);
                });
                const QImage painter = Picture(ratio, clip.region, byPainter);
                // pieces of a clip, and a fractional ratio, are left to the painter
                EXPECT_EQ(bFast, ratio != 1.5 && clip.region.rectCount() < 2);
                Compare(std::string(c.name) + "_" + std::to_string(static_cast<int>(ratio * 10)), fast, painter,
                        clip.region.isEmpty());
            }
}

// Pieces that turn the same way fill what the painter's winding fill of them all together fills: a
// quadrilateral cut along a diagonal (the cut's edges cancel), two overlapping triangles and a piece
// going back and forth between two corners. Pieces turning both ways, a flat piece with area's
// worth of corners on a line, and a piece of too many corners are left to the caller.
TEST(SpanFill, PiecesFillTheSumOfTheirOutlines)
{
    const std::vector<QPointF> pts = {{20.3, 15.7},  {130.6, 18.2}, {125.1, 100.4}, {24.8, 95.9}, {70.2, 4.6},
                                      {150.5, 60.1}, {60, 60},      {90, 60},       {120, 60}};
    struct Case {
        const char* name;
        std::vector<std::vector<int>> pieces;
        bool bFills;
    };
    std::vector<int> many;
    for (int i = 0; i < 13; ++i)
        many.push_back(i % 4);
    const std::vector<Case> cases = {
        {"a cut quadrilateral", {{0, 1, 2}, {0, 2, 3}}, true},
        {"overlapping triangles and a flat piece", {{0, 4, 2}, {4, 5, 3}, {6, 7, 6}}, true},
        {"pieces turning both ways", {{0, 1, 2}, {0, 3, 2}}, false},
        {"corners on a line", {{0, 1, 2}, {6, 7, 8}}, false},
        {"too many corners", {many}, false},
    };
    for (const Case& c : cases)
        for (const Clip& clip : Clips())
            for (const double ratio : {1.0, 2.0, 3.0}) {
                if (clip.region.rectCount() > 1)
                    continue; // left to the painter as a polygon is
                SCOPED_TRACE(testing::Message() << c.name << ", " << clip.name << " at ratio " << ratio);
                std::vector<int> idx, ends;
                QPainterPath sum;
                sum.setFillRule(Qt::WindingFill);
                for (const std::vector<int>& piece : c.pieces) {
                    QPolygonF poly;
                    for (int i : piece)
                        poly << pts[static_cast<std::size_t>(i)];
                    sum.addPolygon(poly);
                    sum.closeSubpath();
                    idx.insert(idx.end(), piece.begin(), piece.end());
                    ends.push_back(static_cast<int>(idx.size()));
                }
                bool bFast = false;
                const QImage fast = Picture(ratio, clip.region, [&](QPainter& p) {
                    bFast = SpanFillPieces(p, nullptr, pts.data(), static_cast<int>(pts.size()), idx.data(),
                                           ends.data(), static_cast<int>(ends.size()), kInk);
                });
                EXPECT_EQ(bFast, c.bFills);
                if (!c.bFills) {
                    int lit = 0;
                    Differing(fast, Picture(ratio, clip.region, [](QPainter&) {}), lit);
                    EXPECT_EQ(lit, 0); // nothing drawn
                    continue;
                }
                const QImage painter = Picture(ratio, clip.region, [&](QPainter& p) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(kInk);
                    p.drawPath(sum);
                });
                Compare(std::string("pieces_") + std::to_string(&c - cases.data()) + "_" +
                            std::to_string(static_cast<int>(ratio * 10)),
                        fast, painter, clip.region.isEmpty());
            }
}

TEST(SpanFill, LeavesToThePainterWhatItDoesMoreThanSetPixels)
{
    const QPointF tri[] = {{10, 10}, {50, 12}, {20, 40}};
    const QRect rect(5, 5, 20, 20);
    struct Case {
        const char* name;
        std::function<void(QPainter&)> set;
        QColor color = kInk;
        bool bRectToo = true;
    };
    const Case cases[] = {
        {"a see-through colour", [](QPainter&) {}, QColor(255, 200, 40, 128)},
        {"an opacity", [](QPainter& p) { p.setOpacity(0.5); }},
        {"a composition mode", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Xor); }},
        {"a turned world", [](QPainter& p) { p.rotate(10); }},
        {"a scaled world", [](QPainter& p) { p.scale(2, 2); }},
        {"antialiasing", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }, kInk, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img(60, 60, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        c.set(p);
        EXPECT_FALSE(SpanFillPolygon(p, nullptr, tri, 3, c.color));
        if (c.bRectToo) {
            EXPECT_FALSE(SpanFillRect(p, nullptr, rect, c.color));
        }
        p.end();
        EXPECT_EQ(img.pixel(20, 15), qRgb(0, 0, 0));
    }
    // a device that is not an image
    QPixmap pix(60, 60);
    QPainter q(&pix);
    EXPECT_FALSE(SpanFillRect(q, nullptr, rect, kInk));
}

} // namespace
