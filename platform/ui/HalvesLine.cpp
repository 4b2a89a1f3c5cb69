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

// what a corner put on the outline: nothing (straight on), the corner itself, a mitre's tip, or the
// two ends of a mitre cut at the limit
enum class Join { None, Focal, Mitre, Cut };

// The corner at `focal` on one side of the outline, from the edge `prev` (as the outline runs along
// it) to the edge `next`: where the edges cross between their ends, or where the next one turns back
// by more than a right angle, the inner side, through the corner itself; else a mitre to where the
// edges meet, or, where that lies farther than the limit from the end of `prev` (the outline's last
// point, from which the stroke measures the mitre, not from the corner), both edges drawn on as far
// as the limit. The next edge's first point follows. Returns what it put on the outline.
Join Corner(QPolygonF& out, const QLineF& prev, const QLineF& next, const QPointF& focal, double limit)
{
    if (prev.p2() == next.p1())
        return Join::None; // straight on
    QPointF meet;
    const auto kind = prev.intersects(next, &meet);
    if (kind == QLineF::BoundedIntersection) {
        out << focal;
        return Join::Focal;
    }
    if (TurnsBack(QLineF(prev.p2(), next.p1()), prev)) {
        out << focal;
        return Join::Focal;
    }
    if (kind != QLineF::NoIntersection && Within(prev.p2(), meet, limit)) {
        out << meet;
        return Join::Mitre;
    }
    QLineF l1(prev), l2(next);
    l1.setLength(limit);
    l1.translate(prev.dx(), prev.dy());
    l2.setLength(limit);
    l2.translate(-l2.dx(), -l2.dy());
    out << l1.p2() << l2.p1();
    return Join::Cut;
}

// Where a corner's points lie in the outline: from `at`, `join` tells how many.
struct CornerAt {
    int at = 0;
    Join join = Join::None;
};

// The outline as pieces (idx and ends as SpanFillPieces takes them; the line's inner corners follow the
// outline's points, nFocal of them): each segment's band, along its two sides and closed through the
// line's corners at its ends (or round its square ends), and on each side of each corner the mitre
// between two bands, closed through the corner. The outline is their sum edge for edge: a band's
// closing edges and a mitre's are run once each way. A side that goes through the corner itself adds
// the same edge out and back, and is left out; so is one that goes straight on to the same point.
void Pieces(const QPolygonF& outline, int nFocal, const std::vector<int>& sidesAt, const std::vector<CornerAt>& fwd,
            const std::vector<CornerAt>& back, int endCap, int frontCap, std::vector<int>& idx, std::vector<int>& ends)
{
    const int m = static_cast<int>(fwd.size());
    const int focal0 = static_cast<int>(outline.size()) - nFocal; // the corners follow the outline
    idx.clear();
    ends.clear();
    auto ap = [&](int i) { return sidesAt[static_cast<std::size_t>(4 * i)]; };
    auto bp = [&](int i) { return sidesAt[static_cast<std::size_t>(4 * i + 1)]; };
    auto bm = [&](int i) { return sidesAt[static_cast<std::size_t>(4 * i + 2)]; };
    auto am = [&](int i) { return sidesAt[static_cast<std::size_t>(4 * i + 3)]; };
    for (int i = 0; i < m; ++i) {
        idx.push_back(ap(i));
        idx.push_back(bp(i));
        if (i == m - 1) {
            idx.push_back(endCap);
            idx.push_back(endCap + 1);
        } else {
            idx.push_back(focal0 + i);
        }
        idx.push_back(bm(i));
        idx.push_back(am(i));
        if (i == 0) {
            idx.push_back(frontCap);
            idx.push_back(frontCap + 1);
        } else {
            idx.push_back(focal0 + i - 1);
        }
        ends.push_back(static_cast<int>(idx.size()));
    }
    auto corner = [&](int from, const CornerAt& c, int to, int focal) {
        if (c.join == Join::Focal)
            return; // out and back along the same edges
        if (c.join == Join::None && outline[from].x() == outline[to].x() && outline[from].y() == outline[to].y())
            return;
        idx.push_back(from);
        if (c.join == Join::Mitre || c.join == Join::Cut)
            idx.push_back(c.at);
        if (c.join == Join::Cut)
            idx.push_back(c.at + 1);
        idx.push_back(to);
        idx.push_back(focal);
        ends.push_back(static_cast<int>(idx.size()));
    };
    for (int i = 1; i < m; ++i)
        corner(bp(i - 1), fwd[static_cast<std::size_t>(i)], ap(i), focal0 + i - 1);
    for (int i = 0; i + 1 < m; ++i)
        corner(am(i + 1), back[static_cast<std::size_t>(i)], bm(i), focal0 + i);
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
    thread_local std::vector<int> sidesAt, idx, ends;
    thread_local std::vector<CornerAt> fwd, back;
    outline.clear();
    outline.reserve(static_cast<qsizetype>(7 * m + 8));
    sidesAt.resize(4 * m);
    fwd.assign(m, CornerAt{});
    back.assign(m, CornerAt{});
    auto at = [&] { return static_cast<int>(outline.size()); };
    for (std::size_t i = 0; i < m; ++i) {
        const Seg& s = segs[i];
        const QLineF edge(s.a + s.o, s.b + s.o);
        if (i == 0) {
            outline << edge.p1();
        } else {
            fwd[i].at = at();
            fwd[i].join =
                Corner(outline, QLineF(segs[i - 1].a + segs[i - 1].o, segs[i - 1].b + segs[i - 1].o), edge, s.a, limit);
        }
        sidesAt[4 * i] = at();
        sidesAt[4 * i + 1] = at() + 1;
        outline << edge.p1() << edge.p2();
    }
    const Seg& l = segs.back();
    const int endCap = at();
    outline << l.b + l.o + l.d << l.b - l.o + l.d;
    for (std::size_t i = m; i-- > 0;) {
        const Seg& s = segs[i];
        const QLineF edge(s.b - s.o, s.a - s.o);
        if (i + 1 < m) {
            back[i].at = at();
            back[i].join =
                Corner(outline, QLineF(segs[i + 1].b - segs[i + 1].o, segs[i + 1].a - segs[i + 1].o), edge, s.b, limit);
        }
        sidesAt[4 * i + 2] = at();
        sidesAt[4 * i + 3] = at() + 1;
        outline << edge.p1() << edge.p2();
    }
    const Seg& f = segs.front();
    const int frontCap = at();
    outline << f.a - f.o - f.d << f.a + f.o - f.d << f.a + f.o;
    const int nOutline = at();
    // a solid pen's outline written straight into an image where that leaves the painter's pixels:
    // piece by piece (each band and mitre alone, which spares sorting the crossings of the whole
    // outline), else as one
    if (pen.brush().style() == Qt::SolidPattern && pen.brush().transform().isIdentity()) {
        for (std::size_t i = 0; i + 1 < m; ++i)
            outline << segs[i].b;
        Pieces(outline, static_cast<int>(m) - 1, sidesAt, fwd, back, endCap, frontCap, idx, ends);
        if (SpanFillPieces(painter, nullptr, outline.constData(), at(), idx.data(), ends.data(),
                           static_cast<int>(ends.size()), pen.color()))
            return true;
        if (SpanFillPolygon(painter, nullptr, outline.constData(), nOutline, pen.color()))
            return true;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.brush());
    painter.drawPolygon(outline.constData(), nOutline, Qt::WindingFill);
    painter.restore();
    return true;
}
