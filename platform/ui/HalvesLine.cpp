#include "platform/ui/HalvesLine.h"

#include "platform/ui/SpanFill.h"

#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
struct Seg {
    QPointF a, b; // from, to
    QPointF d, o; // half a pen along it, and across it (to the side the outline goes out on)
};

// Whether the angle from `cut` to `edge` (counter-clockwise, from 0 to 360 degrees) is more than a
// right angle, as angleTo tells it. Its sine and cosine tell it without the arc tangent, but near
// the quadrant's edges (where angleTo rounds to 90 or 360) angleTo itself is asked.
bool TurnsBack(const QLineF& cut, const QLineF& edge)
{
    // y grows downwards on the screen and upwards for the angle; the margin is compared squared
    const double sine = cut.dy() * edge.dx() - cut.dx() * edge.dy();
    const double cosine = cut.dx() * edge.dx() + cut.dy() * edge.dy();
    const double margin2 =
        1e-12 * (cut.dx() * cut.dx() + cut.dy() * cut.dy()) * (edge.dx() * edge.dx() + edge.dy() * edge.dy());
    const bool bSine = sine * sine > margin2, bCosine = cosine * cosine > margin2;
    if (sine > 0 && bSine && cosine > 0 && bCosine)
        return false; // within the first quadrant
    if ((sine < 0 && bSine) || (cosine < 0 && bCosine))
        return true;
    const double angle = cut.angleTo(edge);
    return angle > 90 && !qFuzzyCompare(angle, 90.0);
}

// Whether b lies within the limit of a, as QLineF::length tells it: the squares tell it but where
// they lie too close to the limit's.
bool Within(const QPointF& a, const QPointF& b, double limit)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y(), d2 = dx * dx + dy * dy, l2 = limit * limit;
    if (d2 < l2 * (1 - 1e-9))
        return true;
    if (d2 > l2 * (1 + 1e-9))
        return false;
    return QLineF(a, b).length() <= limit;
}

// The corner at `focal` on one side of the outline, from the edge `prev` (as the outline runs along
// it) to the edge `next`: where the edges cross between their ends, or where the next one turns back
// by more than a right angle, the inner side, through the corner itself; else a mitre to where the
// edges meet, or, where that lies farther than the limit from the end of `prev` (the outline's last
// point, from which the stroke measures the mitre, not from the corner), both edges drawn on as far
// as the limit. The next edge's first point follows.
void Corner(QPolygonF& out, const QLineF& prev, const QLineF& next, const QPointF& focal, double limit)
{
    if (prev.p2() == next.p1())
        return; // straight on
    QPointF meet;
    const auto kind = prev.intersects(next, &meet);
    if (kind == QLineF::BoundedIntersection) {
        out << focal;
        return;
    }
    if (TurnsBack(QLineF(prev.p2(), next.p1()), prev)) {
        out << focal;
        return;
    }
    if (kind != QLineF::NoIntersection && Within(prev.p2(), meet, limit)) {
        out << meet;
        return;
    }
    QLineF l1(prev), l2(next);
    l1.setLength(limit);
    l1.translate(prev.dx(), prev.dy());
    l2.setLength(limit);
    l2.translate(-l2.dx(), -l2.dy());
    out << l1.p2() << l2.p1();
}
} // namespace

bool StrokeHalvesLine(QPainter& painter, const QPointF* pts, int n)
{
    const QPen& pen = painter.pen();
    if (n < 2 || pen.style() != Qt::SolidLine || pen.isCosmetic() || pen.widthF() != 1.0 ||
        pen.capStyle() != Qt::SquareCap || pen.joinStyle() != Qt::MiterJoin ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.worldTransform().type() > QTransform::TxScale)
        return false;
    // a pen that covers no more than a device pixel the painter draws as a thin line, not outlined
    const QTransform& t = painter.worldTransform();
    if (painter.device()->devicePixelRatio() * std::max(std::fabs(t.m11()), std::fabs(t.m22())) <= 1)
        return false;
    constexpr double kHalf = 0.5;
    thread_local std::vector<Seg> segs;
    segs.clear();
    for (int i = 1; i < n; ++i) {
        if (pts[i] == pts[i - 1])
            continue;
        // as QLineF::setLength(0.5) leaves the line and its normal, with one length for both where
        // the normal's is the line's
        const QPointF& a = pts[i - 1];
        const double dx = pts[i].x() - a.x(), dy = pts[i].y() - a.y(), len = std::hypot(dx, dy);
        const QPointF n(a.x() + dy, a.y() - dx);
        const double nx = n.x() - a.x(), ny = n.y() - a.y();
        const double nlen = nx == dy && ny == -dx ? len : std::hypot(nx, ny);
        const QPointF along(a.x() + kHalf * (dx / len), a.y() + kHalf * (dy / len));
        const QPointF across(a.x() + kHalf * (nx / nlen), a.y() + kHalf * (ny / nlen));
        segs.push_back(Seg{a, pts[i], along - a, across - a});
    }
    if (segs.empty())
        return false;
    // the outline as the painter's stroke runs it: out along one side of the segments, round the
    // square last end, back along the other side and round the square first end
    const double limit = pen.miterLimit() * pen.widthF();
    const std::size_t m = segs.size();
    thread_local QPolygonF outline;
    outline.clear();
    outline.reserve(static_cast<qsizetype>(6 * m + 8));
    for (std::size_t i = 0; i < m; ++i) {
        const Seg& s = segs[i];
        const QLineF edge(s.a + s.o, s.b + s.o);
        if (i == 0)
            outline << edge.p1();
        else
            Corner(outline, QLineF(segs[i - 1].a + segs[i - 1].o, segs[i - 1].b + segs[i - 1].o), edge, s.a, limit);
        outline << edge.p1() << edge.p2();
    }
    const Seg& l = segs.back();
    outline << l.b + l.o + l.d << l.b - l.o + l.d;
    for (std::size_t i = m; i-- > 0;) {
        const Seg& s = segs[i];
        const QLineF edge(s.b - s.o, s.a - s.o);
        if (i + 1 < m)
            Corner(outline, QLineF(segs[i + 1].b - segs[i + 1].o, segs[i + 1].a - segs[i + 1].o), edge, s.b, limit);
        outline << edge.p1() << edge.p2();
    }
    const Seg& f = segs.front();
    outline << f.a - f.o - f.d << f.a + f.o - f.d << f.a + f.o;
    // a solid pen's outline written straight into an image where that leaves the painter's pixels
    if (pen.brush().style() == Qt::SolidPattern && pen.brush().transform().isIdentity() &&
        SpanFillPolygon(painter, nullptr, outline.constData(), static_cast<int>(outline.size()), pen.color()))
        return true;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.brush());
    painter.drawPolygon(outline.constData(), static_cast<int>(outline.size()), Qt::WindingFill);
    painter.restore();
    return true;
}
