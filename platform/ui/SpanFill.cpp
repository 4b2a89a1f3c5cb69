#include "platform/ui/SpanFill.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The image's pixels a fill may write itself, and the mapping to them: device = scale * (p + world).
struct Target {
    uchar* bits = nullptr;
    qsizetype bpl = 0;
    int scale = 1;
    QPoint world; // the world's translation, in its own units
    QRect device; // the image, in device pixels
    QRegion clip; // in the world's units after its translation; empty with bClip: nothing visible
    bool bClip = false;
    quint32 argb = 0;
};

bool Open(QPainter& painter, const QRegion* clip, const QColor& color, Target& t)
{
    QPaintDevice* dev = painter.device();
    if (!dev || dev->devType() != QInternal::Image || !painter.isActive())
        return false;
    auto* img = static_cast<QImage*>(dev);
    const QImage::Format f = img->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return false;
    // a shared image would be copied on writing, away from the buffer the painter draws on
    if (!img->isDetached())
        return false;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0 ||
        painter.viewTransformEnabled() || color.spec() != QColor::Rgb || color.alpha() != 255)
        return false;
    const QTransform& w = painter.worldTransform();
    if (w.type() > QTransform::TxTranslate)
        return false;
    const qreal ratio = img->devicePixelRatio();
    t.scale = static_cast<int>(std::lround(ratio));
    if (t.scale < 1 || ratio != t.scale || w.dx() != std::floor(w.dx()) || w.dy() != std::floor(w.dy()) ||
        std::fabs(w.dx()) > 1e6 || std::fabs(w.dy()) > 1e6)
        return false;
    t.world = QPoint(static_cast<int>(w.dx()), static_cast<int>(w.dy()));
    t.bClip = painter.hasClipping();
    if (t.bClip)
        t.clip = clip ? *clip : painter.clipRegion().translated(t.world);
    t.device = QRect(0, 0, img->width(), img->height());
    t.argb = 0xFF000000u | (color.rgba() & 0xFFFFFFu);
    t.bits = img->bits();
    t.bpl = img->bytesPerLine();
    return true;
}

// a rectangle of the world's units after its translation, in device pixels
QRect Device(const Target& t, const QRect& r)
{
    return QRect(r.x() * t.scale, r.y() * t.scale, r.width() * t.scale, r.height() * t.scale);
}

// The device pixels an outline's fill may set: the image's, cut by a clip of one rect. False when
// the fill is not this one's to make (see Open; a clip of several rects).
bool OpenOutline(QPainter& painter, const QRegion* clip, const QColor& color, Target& t, QRect& bounds)
{
    if (painter.testRenderHint(QPainter::Antialiasing) || !Open(painter, clip, color, t))
        return false;
    bounds = t.device;
    if (t.bClip) {
        if (t.clip.rectCount() > 1)
            return false;
        bounds &= Device(t, t.clip.boundingRect());
    }
    return true;
}

void FillDevice(const Target& t, const QRect& r)
{
    const QRect in = r & t.device;
    if (in.isEmpty())
        return;
    for (int y = in.top(); y <= in.bottom(); ++y) {
        auto* row = reinterpret_cast<quint32*>(t.bits + y * t.bpl);
        std::fill(row + in.left(), row + in.left() + in.width(), t.argb);
    }
}

// ---- the polygon's scan conversion ----

using Fixed = qint64; // 16.16
constexpr int kShift = 16;
constexpr Fixed kOne = Fixed(1) << kShift;

struct Edge {
    Fixed x;         // where it crosses its first row's centre, plus half a pixel
    Fixed step;      // along x from one row to the next
    int top, bottom; // its first and last rows
    int winding;
};

struct Vec {
    qint64 x, y; // 26.6
};

// in the order of x, where the edges come nearly in order
inline void InsertionSort(Edge* e, std::size_t n)
{
    for (std::size_t i = 1; i < n; ++i) {
        if (!(e[i].x < e[i - 1].x))
            continue;
        const Edge v = e[i];
        std::size_t j = i;
        for (; j > 0 && v.x < e[j - 1].x; --j)
            e[j] = e[j - 1];
        e[j] = v;
    }
}

// Where the edges of an outline cross the rows of a clip rectangle, clipped at its sides. Each edge is
// worked out alone: the crossings of outlines added up are the crossings of each.
class CEdgeMaker {
public:
    void Begin(const QRect& clip)
    {
        m_leftFP = Fixed(clip.left()) << kShift;
        m_rightFP = Fixed(clip.right() + 1) << kShift;
        m_top = clip.top();
        m_bottom = clip.bottom();
    }

    // an edge; a row is crossed where its centre lies between the ends, the top end taken and the
    // bottom one not
    template <class Sink>
    void Add(Vec a, Vec b, Sink& out) const
    {
        int winding = 1;
        if (a.y > b.y) {
            std::swap(a, b);
            winding = -1;
        }
        int top = std::max(m_top, static_cast<int>((a.y + 32) >> 6));
        int bottom = std::min(m_bottom, static_cast<int>((b.y - 32) >> 6));
        if (top > bottom)
            return;
        const Fixed ax = kOne / 2 + (a.x << 10);
        if (a.x == b.x) {
            out.push_back(Edge{std::clamp(ax, m_leftFP, m_rightFP), 0, top, bottom, winding});
            return;
        }
        const double slope = static_cast<double>(b.x - a.x) / static_cast<double>(b.y - a.y);
        const Fixed step = static_cast<Fixed>(slope * 65536.);
        Fixed x = ax + ((step * ((Fixed(top) << kShift) + kOne / 2 - (a.y << 10))) >> kShift);
        if (Side(x, top, bottom, step, m_leftFP, winding, out) || Side(x, top, bottom, step, m_rightFP, winding, out))
            return;
        out.push_back(Edge{x, step, top, bottom, winding});
    }

    Fixed m_leftFP = 0, m_rightFP = 0;
    int m_top = 0, m_bottom = -1;

private:
    // The part of an edge beyond one side of the clip runs along that side instead, as a vertical
    // edge of its own (the winding to the right of it stays the edge's); true: nothing is left.
    template <class Sink>
    bool Side(Fixed& x, int& top, int& bottom, Fixed step, Fixed side, int winding, Sink& out) const
    {
        const bool bRight = side == m_rightFP;
        if (x == side) {
            if ((step > 0) != bRight)
                return false;
            out.push_back(Edge{side, 0, top, bottom, winding});
            return true;
        }
        const Fixed last = x + step * (bottom - top);
        if (last == side) {
            if ((step < 0) != bRight)
                return false;
            out.push_back(Edge{side, 0, top, bottom, winding});
            return true;
        }
        if ((last < side) != (x < side)) {
            // the rows (16.16) until it meets the side
            const Fixed rows =
                static_cast<Fixed>(static_cast<double>(side - x) / (static_cast<double>(step) * (1. / 65536.)));
            if ((x < side) != bRight) {
                // it starts outside
                const int height = static_cast<int>((rows + 1) >> kShift);
                const int middle = top + height;
                out.push_back(Edge{side, 0, top, middle, winding});
                if (middle == bottom)
                    return true;
                x += step * (height + 1);
                top = middle + 1;
            } else {
                // it ends outside
                const int middle = top + static_cast<int>(rows >> kShift);
                if (middle != bottom) {
                    out.push_back(Edge{side, 0, middle + 1, bottom, winding});
                    bottom = middle;
                }
            }
            return false;
        }
        if ((x < side) != bRight) {
            out.push_back(Edge{side, 0, top, bottom, winding});
            return true;
        }
        return false;
    }
};

class CScan {
public:
    // the rows of clip, clipped at its sides
    void Begin(const QRect& clip)
    {
        m_maker.Begin(clip);
        m_edges.clear();
    }

    // an edge of the outline (see CEdgeMaker::Add)
    void Add(Vec a, Vec b) { m_maker.Add(a, b, m_edges); }

    // each row's spans of a non-zero winding, handed to fill(y, from, to)
    template <class Fn>
    void Run(Fn&& fill)
    {
        if (m_edges.empty())
            return;
        // the edges in the order of their first rows (counted out, as they are many and the rows few)
        int first = m_maker.m_bottom, lastTop = m_maker.m_top;
        for (const Edge& e : m_edges)
            first = std::min(first, e.top), lastTop = std::max(lastTop, e.top);
        m_starts.assign(static_cast<std::size_t>(lastTop - first + 2), 0);
        for (const Edge& e : m_edges)
            ++m_starts[static_cast<std::size_t>(e.top - first + 1)];
        for (std::size_t i = 1; i < m_starts.size(); ++i)
            m_starts[i] += m_starts[i - 1];
        m_sorted.resize(m_edges.size());
        for (const Edge& e : m_edges)
            m_sorted[static_cast<std::size_t>(m_starts[static_cast<std::size_t>(e.top - first)]++)] = e;
        // the edges crossing the row, by value, in the order of x: the row's new edges, put in order
        // among themselves, are merged with the ones going on from the row above, whose order
        // their steps seldom change (a long line crosses a row many times: sorting a new edge in
        // from the end would walk past most of them)
        m_active.clear();
        // held here: the scan is thread-local, its members read again through the thread's block
        const Fixed leftFP = m_maker.m_leftFP, rightFP = m_maker.m_rightFP;
        Edge* const sorted = m_sorted.data();
        const std::size_t total = m_sorted.size();
        std::size_t next = 0;
        for (int y = first; y <= m_maker.m_bottom && (next < total || !m_active.empty()); ++y) {
            if (m_active.empty())
                y = std::max(y, sorted[next].top); // no edge crosses the rows before it
            Edge* const in = sorted + next;
            while (next < total && sorted[next].top == y)
                ++next;
            const std::size_t nIn = static_cast<std::size_t>(sorted + next - in);
            InsertionSort(in, nIn);
            const std::size_t nGoing = m_active.size();
            InsertionSort(m_active.data(), nGoing);
            int x = 0, winding = 0;
            // an edge crossing the row, left to right: the span since the last crossing is filled
            // while inside; true when the edge goes on below the row
            auto cross = [&](const Edge& e) {
                // within the clip's sides, where clipping left the edge up to a rounding
                const int at = static_cast<int>(std::clamp(e.x, leftFP, rightFP) >> kShift);
                if (winding != 0 && at > x)
                    fill(y, x, at);
                x = at;
                winding += e.winding;
                return e.bottom != y;
            };
            if (nIn == 0) {
                // no edge starts in the row (a steep line's most rows): the edges step on in place
                Edge* const going = m_active.data();
                std::size_t keep = 0;
                for (std::size_t i = 0; i < nGoing; ++i) {
                    const Edge& e = going[i];
                    if (cross(e)) {
                        if (keep != i)
                            going[keep] = e;
                        going[keep++].x += e.step;
                    }
                }
                m_active.resize(keep);
                continue;
            }
            m_going.resize(nGoing + nIn);
            const Edge* const going = m_active.data();
            Edge* const out = m_going.data();
            std::size_t i = 0, k = 0, keep = 0;
            while (i < nGoing || k < nIn) {
                const Edge& e = k == nIn || (i < nGoing && !(in[k].x < going[i].x)) ? going[i++] : in[k++];
                if (cross(e)) {
                    out[keep] = e;
                    out[keep++].x += e.step;
                }
            }
            m_going.resize(keep);
            m_active.swap(m_going);
        }
    }

private:
    CEdgeMaker m_maker;
    std::vector<Edge> m_edges;
    std::vector<int> m_starts; // by first row: where its edges go in m_sorted
    std::vector<Edge> m_sorted, m_active, m_going;
};

} // namespace

bool SpanFillRect(QPainter& painter, const QRegion* clip, const QRect& rect, const QColor& color)
{
    // a large area costs the painter no more than here, and its wider stores fill it faster
    constexpr qint64 kLargest = 8192; // device pixels
    const QPaintDevice* dev = painter.device();
    const qreal ratio = dev ? dev->devicePixelRatio() : 1;
    if (static_cast<double>(rect.width()) * rect.height() * ratio * ratio > kLargest)
        return false;
    Target t;
    if (!Open(painter, clip, color, t))
        return false;
    // the painter's fill takes a rect of a negative size as the rect it spans
    const QRect r = Device(t, rect.translated(t.world)).normalized();
    if (!t.bClip) {
        FillDevice(t, r);
        return true;
    }
    for (const QRect& piece : t.clip)
        FillDevice(t, Device(t, piece) & r);
    return true;
}

namespace {
// a corner in device pixels as 26.6 fixed point; false when it lies too far out for that
bool DeviceCorner(const Target& t, const QPointF& p, Vec& out)
{
    constexpr double kFar = 1 << 20;
    const double s = t.scale, x = s * p.x() + s * t.world.x(), y = s * p.y() + s * t.world.y();
    out = Vec{qRound64(x * 64), qRound64(y * 64)};
    return std::fabs(x) < kFar && std::fabs(y) < kFar;
}
} // namespace

bool SpanFillPolygon(QPainter& painter, const QRegion* clip, const QPointF* pts, int n, const QColor& color)
{
    Target t;
    QRect bounds;
    if (n < 3 || !OpenOutline(painter, clip, color, t, bounds))
        return false;
    if (bounds.isEmpty())
        return true;
    // the corners in device pixels as 26.6 fixed point, the outline closed back to its first corner;
    // an edge's rows are clipped to the bounds' rows (the painter clips them to the outline's too,
    // which an edge never leaves)
    bool bNear = true;
    auto corner = [&](const QPointF& p) {
        Vec v;
        bNear = DeviceCorner(t, p, v) && bNear;
        return v;
    };
    thread_local CScan scan; // its buffers stay for the next line
    scan.Begin(bounds);
    const Vec first = corner(pts[0]);
    Vec last = first;
    for (int i = 1; i < n; ++i) {
        const Vec v = corner(pts[i]);
        scan.Add(last, v);
        last = v;
    }
    if (!(pts[n - 1] == pts[0]))
        scan.Add(last, first);
    if (!bNear)
        return false; // the painter clips such an outline as a path first
    const quint32 argb = t.argb;
    const int lastRow = bounds.bottom();
    scan.Run([&](int y, int from, int to) {
        auto* row = reinterpret_cast<quint32*>(t.bits + y * t.bpl);
        std::fill(row + from, row + to, argb);
        // a line goes on in the rows below, near where it crossed this one: their pixels asked for now
        // come while this row's are worked out (rows lie pages apart, which no hardware guess follows)
        if (y + 2 <= lastRow)
            __builtin_prefetch(reinterpret_cast<const uchar*>(row + from) + 2 * t.bpl, 1);
    });
    return true;
}
namespace {
// the corners a piece may have: its edges, split at the clip's sides, stay a few
constexpr int kMostCorners = 12;
// the height of a piece's edge (26.6) within which its crossings stray from the true ones by less
// than the corners' own step of 1/64 of a pixel
constexpr qint64 kLongestEdge = 1000 * 64;

// a piece's edges, kept in place
struct CSmallEdges {
    Edge e[3 * kMostCorners];
    int n = 0;
    void push_back(const Edge& x) { e[n++] = x; }
};
} // namespace

namespace {
// The rows of a piece each crossed once by an edge going down and once by one going up (the edges
// going each way follow on from row to row from the top to the bottom), filled between the two
// where the winding between them is the inside's: fill(y, from, to, x) with x where the first edge
// crosses the row `ahead` rows below. False (nothing filled) for another piece.
template <class Fill>
bool FillTwoSided(const CSmallEdges& edges, int top, int bottom, int inside, Fill&& fill, Fixed leftFP, Fixed rightFP,
                  int ahead)
{
    const Edge* down[3 * kMostCorners];
    const Edge* up[3 * kMostCorners];
    int nDown = 0, nUp = 0;
    for (int i = 0; i < edges.n; ++i) {
        const Edge* e = &edges.e[i];
        const Edge** side = e->winding > 0 ? down : up;
        int& n = e->winding > 0 ? nDown : nUp;
        int j = n++;
        for (; j > 0 && e->top < side[j - 1]->top; --j)
            side[j] = side[j - 1];
        side[j] = e;
    }
    auto follows = [&](const Edge* const* side, int n) {
        if (n == 0 || side[0]->top != top || side[n - 1]->bottom != bottom)
            return false;
        for (int i = 1; i < n; ++i)
            if (side[i]->top != side[i - 1]->bottom + 1)
                return false;
        return true;
    };
    if (!follows(down, nDown) || !follows(up, nUp))
        return false;
    int i = 0, j = 0;
    for (int y = top; y <= bottom; ++y) {
        if (y > down[i]->bottom)
            ++i;
        if (y > up[j]->bottom)
            ++j;
        const Edge& d = *down[i];
        const Edge& u = *up[j];
        const Fixed xd = d.x + d.step * (y - d.top), xu = u.x + u.step * (y - u.top);
        // in the order of x the winding after the first edge is its own (equal crossings fill nothing)
        const bool downFirst = !(xu < xd);
        if ((downFirst ? 1 : -1) * inside <= 0)
            continue;
        const Fixed from = downFirst ? xd : xu, to = downFirst ? xu : xd;
        const int a = static_cast<int>(std::clamp(from, leftFP, rightFP) >> kShift);
        const int b = static_cast<int>(std::clamp(to, leftFP, rightFP) >> kShift);
        if (b > a)
            fill(y, a, b, from + (downFirst ? d.step : u.step) * ahead);
    }
    return true;
}
} // namespace

bool SpanFillPieces(QPainter& painter, const QRegion* clip, const QPointF* pts, int nPts, const int* idx,
                    const int* ends, int nPieces, const QColor& color)
{
    Target t;
    QRect bounds;
    if (nPieces < 1 || !OpenOutline(painter, clip, color, t, bounds))
        return false;
    if (bounds.isEmpty())
        return true;
    // the corners in device pixels as 26.6 fixed point, as the outline's
    thread_local std::vector<Vec> v;
    v.resize(static_cast<std::size_t>(nPts));
    for (int i = 0; i < nPts; ++i)
        if (!DeviceCorner(t, pts[i], v[static_cast<std::size_t>(i)]))
            return false; // the painter clips such an outline as a path first
    // every piece turns the same way; a flat one goes back and forth between two corners (its
    // edges cancel) and is left out, another flat one leaves the sum to the outline's own fill
    thread_local std::vector<char> skip;
    skip.assign(static_cast<std::size_t>(nPieces), 0);
    int sign = 0;
    for (int k = 0, from = 0; k < nPieces; from = ends[k++]) {
        if (ends[k] - from < 1 || ends[k] - from > kMostCorners)
            return false;
        for (int i = from; i < ends[k]; ++i)
            if (idx[i] < 0 || idx[i] >= nPts)
                return false;
        qint64 area = 0;
        const Vec* last = &v[static_cast<std::size_t>(idx[ends[k] - 1])];
        for (int i = from; i < ends[k]; ++i) {
            const Vec& c = v[static_cast<std::size_t>(idx[i])];
            area += last->x * c.y - c.x * last->y;
            last = &c;
        }
        if (area == 0) {
            const Vec& a = v[static_cast<std::size_t>(idx[from])];
            const Vec* b = nullptr;
            bool two = true;
            for (int i = from + 1; i < ends[k] && two; ++i) {
                const Vec& c = v[static_cast<std::size_t>(idx[i])];
                if (c.x == a.x && c.y == a.y)
                    continue;
                if (!b)
                    b = &c;
                else
                    two = c.x == b->x && c.y == b->y;
            }
            if (!two)
                return false;
            skip[static_cast<std::size_t>(k)] = 1;
            continue;
        }
        const int sg = area > 0 ? 1 : -1;
        if (sign != 0 && sg != sign)
            return false;
        sign = sg;
        // Two edges ending at a corner on a row's centre cross that row at the corner, each as its
        // own sums put it: where the corner is also a pixel's centre, they may round to either side
        // of the pixel's edge in either order, which the sum of the pieces counts otherwise than
        // each piece alone; a long edge's sums may stray as far. Such an outline is filled whole.
        const int n = ends[k] - from;
        for (int i = 0; i < n; ++i) {
            const Vec& c = v[static_cast<std::size_t>(idx[from + i])];
            const Vec& before = v[static_cast<std::size_t>(idx[from + (i + n - 1) % n])];
            const Vec& after = v[static_cast<std::size_t>(idx[from + (i + 1) % n])];
            if (std::abs(after.y - c.y) >= kLongestEdge)
                return false;
            if ((c.y & 63) == 32 && (c.x & 63) == 32 && before.y <= c.y && after.y <= c.y)
                return false;
        }
    }
    if (sign == 0)
        return true; // nothing has area
    // a piece's inside winds against the turn of its corners (y grows downwards)
    const int inside = -sign;
    CEdgeMaker maker;
    maker.Begin(bounds);
    const quint32 argb = t.argb;
    const Fixed leftFP = maker.m_leftFP, rightFP = maker.m_rightFP;
    const int lastRow = bounds.bottom();
    constexpr int kAhead = 4;
    for (int k = 0, from = 0; k < nPieces; from = ends[k++]) {
        if (skip[static_cast<std::size_t>(k)])
            continue;
        CSmallEdges edges;
        const Vec* last = &v[static_cast<std::size_t>(idx[ends[k] - 1])];
        for (int i = from; i < ends[k]; ++i) {
            const Vec& c = v[static_cast<std::size_t>(idx[i])];
            maker.Add(*last, c, edges);
            last = &c;
        }
        if (edges.n == 0)
            continue;
        int top = edges.e[0].top, bottom = edges.e[0].bottom;
        for (int i = 1; i < edges.n; ++i)
            top = std::min(top, edges.e[i].top), bottom = std::max(bottom, edges.e[i].bottom);
        // most pieces (a band's sides, a mitre) are crossed by each row once going down and once
        // going up: each row is filled between its two edges
        if (FillTwoSided(
                edges, top, bottom, inside,
                [&](int y, int from, int to, Fixed ahead) {
                    auto* row = reinterpret_cast<quint32*>(t.bits + y * t.bpl);
                    std::fill(row + from, row + to, argb);
                    if (y + kAhead <= lastRow)
                        __builtin_prefetch(
                            reinterpret_cast<const uchar*>(row + (std::clamp(ahead, leftFP, rightFP) >> kShift)) +
                                kAhead * t.bpl,
                            1);
                },
                leftFP, rightFP, kAhead))
            continue;
        for (int y = top; y <= bottom; ++y) {
            struct Cross {
                Fixed x;
                int winding;
                Fixed step;
            } xs[3 * kMostCorners];
            int n = 0;
            for (int i = 0; i < edges.n; ++i) {
                const Edge& e = edges.e[i];
                if (y < e.top || y > e.bottom)
                    continue;
                const Fixed x = e.x + e.step * (y - e.top);
                int j = n++;
                for (; j > 0 && x < xs[j - 1].x; --j)
                    xs[j] = xs[j - 1];
                xs[j] = Cross{x, e.winding, e.step};
            }
            auto* row = reinterpret_cast<quint32*>(t.bits + y * t.bpl);
            // the rows below are asked for now, where the piece goes on (rows lie pages apart: no
            // hardware guess follows them)
            if (n > 0 && y + kAhead <= lastRow) {
                const Fixed ahead = std::clamp(xs[0].x + kAhead * xs[0].step, leftFP, rightFP);
                __builtin_prefetch(reinterpret_cast<const uchar*>(row + (ahead >> kShift)) + kAhead * t.bpl, 1);
            }
            int x = 0, winding = 0;
            for (int i = 0; i < n; ++i) {
                const int at = static_cast<int>(std::clamp(xs[i].x, leftFP, rightFP) >> kShift);
                if (winding * inside > 0 && at > x)
                    std::fill(row + x, row + at, argb);
                x = at;
                winding += xs[i].winding;
            }
        }
    }
    return true;
}
