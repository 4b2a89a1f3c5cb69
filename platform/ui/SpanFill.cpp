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

class CScan {
public:
    // the rows of clip, clipped at its sides
    void Begin(const QRect& clip)
    {
        m_leftFP = Fixed(clip.left()) << kShift;
        m_rightFP = Fixed(clip.right() + 1) << kShift;
        m_top = clip.top();
        m_bottom = clip.bottom();
        m_edges.clear();
    }

    // an edge of the outline; a row is crossed where its centre lies between the ends, the top end
    // taken and the bottom one not
    void Add(Vec a, Vec b)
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
            m_edges.push_back(Edge{std::clamp(ax, m_leftFP, m_rightFP), 0, top, bottom, winding});
            return;
        }
        const double slope = static_cast<double>(b.x - a.x) / static_cast<double>(b.y - a.y);
        const Fixed step = static_cast<Fixed>(slope * 65536.);
        Fixed x = ax + ((step * ((Fixed(top) << kShift) + kOne / 2 - (a.y << 10))) >> kShift);
        if (Side(x, top, bottom, step, m_leftFP, winding) || Side(x, top, bottom, step, m_rightFP, winding))
            return;
        m_edges.push_back(Edge{x, step, top, bottom, winding});
    }

    // each row's spans of a non-zero winding, handed to fill(y, from, to)
    template <class Fn>
    void Run(Fn&& fill)
    {
        if (m_edges.empty())
            return;
        // the edges in the order of their first rows (counted out, as they are many and the rows few)
        int first = m_bottom, lastTop = m_top;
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
        const Fixed leftFP = m_leftFP, rightFP = m_rightFP;
        Edge* const sorted = m_sorted.data();
        const std::size_t total = m_sorted.size();
        std::size_t next = 0;
        for (int y = first; y <= m_bottom && (next < total || !m_active.empty()); ++y) {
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
            if (nIn == 0) {
                // no edge starts in the row (a steep line's most rows): the edges step on in place
                Edge* const going = m_active.data();
                std::size_t keep = 0;
                for (std::size_t i = 0; i < nGoing; ++i) {
                    const Edge& e = going[i];
                    const int at = static_cast<int>(std::clamp(e.x, leftFP, rightFP) >> kShift);
                    if (winding != 0 && at > x)
                        fill(y, x, at);
                    x = at;
                    winding += e.winding;
                    if (e.bottom != y) {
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
                // within the clip's sides, where clipping left the edge up to a rounding
                const int at = static_cast<int>(std::clamp(e.x, leftFP, rightFP) >> kShift);
                if (winding != 0 && at > x)
                    fill(y, x, at);
                x = at;
                winding += e.winding;
                if (e.bottom != y) {
                    out[keep] = e;
                    out[keep++].x += e.step;
                }
            }
            m_going.resize(keep);
            m_active.swap(m_going);
        }
    }

private:
    // The part of an edge beyond one side of the clip runs along that side instead, as a vertical
    // edge of its own (the winding to the right of it stays the edge's); true: nothing is left.
    bool Side(Fixed& x, int& top, int& bottom, Fixed step, Fixed side, int winding)
    {
        const bool bRight = side == m_rightFP;
        if (x == side) {
            if ((step > 0) != bRight)
                return false;
            m_edges.push_back(Edge{side, 0, top, bottom, winding});
            return true;
        }
        const Fixed last = x + step * (bottom - top);
        if (last == side) {
            if ((step < 0) != bRight)
                return false;
            m_edges.push_back(Edge{side, 0, top, bottom, winding});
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
                m_edges.push_back(Edge{side, 0, top, middle, winding});
                if (middle == bottom)
                    return true;
                x += step * (height + 1);
                top = middle + 1;
            } else {
                // it ends outside
                const int middle = top + static_cast<int>(rows >> kShift);
                if (middle != bottom) {
                    m_edges.push_back(Edge{side, 0, middle + 1, bottom, winding});
                    bottom = middle;
                }
            }
            return false;
        }
        if ((x < side) != bRight) {
            m_edges.push_back(Edge{side, 0, top, bottom, winding});
            return true;
        }
        return false;
    }

    Fixed m_leftFP = 0, m_rightFP = 0;
    int m_top = 0, m_bottom = -1;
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

bool SpanFillPolygon(QPainter& painter, const QRegion* clip, const QPointF* pts, int n, const QColor& color)
{
    if (n < 3 || painter.testRenderHint(QPainter::Antialiasing))
        return false;
    Target t;
    if (!Open(painter, clip, color, t))
        return false;
    QRect bounds = t.device;
    if (t.bClip) {
        if (t.clip.rectCount() > 1)
            return false;
        bounds &= Device(t, t.clip.boundingRect());
        if (bounds.isEmpty())
            return true;
    }
    // the corners in device pixels as 26.6 fixed point, the outline closed back to its first corner;
    // an edge's rows are clipped to the bounds' rows (the painter clips them to the outline's too,
    // which an edge never leaves)
    const double s = t.scale, dx = t.scale * t.world.x(), dy = t.scale * t.world.y();
    bool bNear = true;
    auto corner = [&](const QPointF& p) {
        constexpr double kFar = 1 << 20;
        const double x = s * p.x() + dx, y = s * p.y() + dy;
        bNear = bNear && std::fabs(x) < kFar && std::fabs(y) < kFar;
        return Vec{qRound64(x * 64), qRound64(y * 64)};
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
