#include "platform/ui/PlainText.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {
// what numbers are written with: digits, signs, separators, blanks, the empty mark and the units;
// and the replacement character a stray byte is read as (tick marks in the first byte of a cell)
// and, taken one by one when they sit beside the others without kerning, what a tick mark's
// down bit turns a blank, '+' or '-' into
constexpr char32_t kPlain[] = {U'0',      U'1',      U'2',      U'3',      U'4', U'5', U'6', U'7', U'8',
                               U'9',      U'.',      U'+',      U'-',      U'%', U',', U':', U'/', U' ',
                               U'\uFF0D', U'\u4E07', U'\u4EBF', U'\uFFFD', U'`', U'k', U'm'};
constexpr int kPlainCount = static_cast<int>(sizeof kPlain / sizeof kPlain[0]);
constexpr int kCoreCount = kPlainCount - 3;
static_assert(kPlainCount <= 32);

// the next code point of UTF-8 text; a byte that starts no sequence, or starts one the next byte
// does not continue, stands for one replacement character, as Qt reads it; 0 for anything else
// malformed
char32_t NextCodePoint(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char b = *p++;
    if (b < 0x80)
        return b;
    if (p == end || (*p & 0xC0) != 0x80)
        return U'\uFFFD';
    int more = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || end - p < more)
        return 0;
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    const int len = more;
    char32_t c = b & (0x3F >> more);
    for (; more > 0; --more, ++p) {
        if ((*p & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (*p & 0x3F);
    }
    // overlong forms and surrogates are left to Qt's own reading
    return c < kLeast[len] || (c >= 0xD800 && c < 0xE000) ? 0 : c;
}
// the lanes of four pixels each group of lit bits selects
struct alignas(16) QuadMask {
    std::uint32_t lane[4];
};
constexpr std::array<QuadMask, 16> kQuadMasks = [] {
    std::array<QuadMask, 16> m{};
    for (unsigned i = 0; i < 16; ++i)
        for (unsigned k = 0; k < 4; ++k)
            m[i].lane[k] = (i >> k) & 1u ? ~0u : 0u;
    return m;
}();

// four pixels from p take the colour where lit has their bit
inline void SetQuad(QRgb* p, unsigned lit, QRgb c)
{
#ifdef __SSE2__
    const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(kQuadMasks[lit].lane));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i cv = _mm_set1_epi32(static_cast<int>(c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(m, cv), _mm_andnot_si128(m, old)));
#else
    for (unsigned k = 0; k < 4; ++k)
        p[k] = kQuadMasks[lit].lane[k] ? c : p[k];
#endif
}

// the scratch image glyphs are drawn on, and where their origin goes for a picture
constexpr int kS = 64, kOX = 20, kOY = 40;

// one glyph of a font drawn white on black, without antialiasing, with its origin at `at`
void RenderGlyph(QImage& scratch, const QRawFont& raw, quint32 glyph, QPointF at)
{
    scratch.fill(0xFF000000u);
    QPainter p(&scratch);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setPen(QColor(255, 255, 255));
    QGlyphRun g;
    g.setRawFont(raw);
    g.setGlyphIndexes({glyph});
    g.setPositions({QPointF(0, 0)});
    p.drawGlyphRun(at, g);
}
} // namespace

// the lit pixels as runs: most of a glyph's box is blank
void CPlainText::Picture::MakeSpans()
{
    spans.clear();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            if (!bits[static_cast<std::size_t>(y * w + x)]) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < w && bits[static_cast<std::size_t>(y * w + x)])
                ++x;
            spans.push_back(
                {static_cast<std::int16_t>(y), static_cast<std::int16_t>(x0), static_cast<std::int16_t>(x)});
        }
}

void CPlainText::Picture::MakeQuads()
{
    quads.clear();
    if (w <= 0 || h <= 0)
        return;
    std::vector<std::uint8_t> lit(static_cast<std::size_t>(w * h), 0);
    for (const Span& sp : spans)
        for (int x = sp.x0; x < sp.x1; ++x)
            lit[static_cast<std::size_t>(sp.y * w + x)] = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 4) {
            unsigned bits = 0;
            for (int k = 0; k < 4 && x + k < w; ++k)
                bits |= lit[static_cast<std::size_t>(y * w + x + k)] ? 1u << k : 0u;
            if (bits)
                quads.push_back(
                    {static_cast<std::int16_t>(y), static_cast<std::int16_t>(x), static_cast<std::uint8_t>(bits)});
        }
}

int CPlainText::Slot(char32_t c) const
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    for (int i = 10; i < kPlainCount; ++i)
        if (kPlain[i] == c)
            return m_glyph[static_cast<std::size_t>(i)] ? i : -1;
    return -1;
}

CPlainText::CPlainText(const QFont& font) : m_font(font)
{
    m_raw = QRawFont::fromFont(font);
    if (!m_raw.isValid())
        return;
    // the glyphs of the font's own face; characters it lacks come from a fallback and are shaped
    for (int i = 0; i < kPlainCount; ++i) {
        const char32_t c = kPlain[i];
        const QList<quint32> g = m_raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        m_glyph[static_cast<std::size_t>(i)] = g.size() == 1 ? g[0] : 0;
    }
    for (int i = 0; i < 10; ++i)
        if (!m_glyph[static_cast<std::size_t>(i)])
            return;
    for (int i = 0; i < kPlainCount; ++i)
        if (const quint32 g = m_glyph[static_cast<std::size_t>(i)])
            m_advance[static_cast<std::size_t>(i)] = m_raw.advancesForGlyphIndexes(QList<quint32>{g}).value(0).x();
    // the shaper must put every glyph of each pair where adding advances does
    QTextLine line;
    QTextLayout layout;
    auto pairsFit = [&](const std::vector<std::pair<int, int>>& pairs) {
        QString probe;
        QList<quint32> want;
        for (const auto& [a, b] : pairs) {
            probe += QString::fromUcs4(&kPlain[a], 1);
            probe += QString::fromUcs4(&kPlain[b], 1);
            want << m_glyph[static_cast<std::size_t>(a)] << m_glyph[static_cast<std::size_t>(b)];
        }
        layout.setText(probe);
        layout.setFont(font);
        layout.beginLayout();
        line = layout.createLine();
        layout.endLayout();
        if (!line.isValid() || layout.lineCount() != 1)
            return false;
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() != 1 || runs[0].glyphIndexes() != want)
            return false;
        const QList<QPointF> pos = runs[0].positions();
        qreal x = pos.isEmpty() ? 0 : pos[0].x();
        for (int i = 0; i < want.size(); ++i) {
            if (std::fabs(pos[i].x() - x) > 1e-6 || std::fabs(pos[i].y() - pos[0].y()) > 1e-6)
                return false;
            x += m_raw.advancesForGlyphIndexes(QList<quint32>{want[i]}).value(0).x();
        }
        return true;
    };
    std::vector<int> taken;
    for (int i = 0; i < kCoreCount; ++i)
        if (m_glyph[static_cast<std::size_t>(i)])
            taken.push_back(i);
    std::vector<std::pair<int, int>> pairs;
    for (int a : taken)
        for (int b : taken)
            pairs.emplace_back(a, b);
    if (!pairsFit(pairs))
        return;
    m_ascent = line.ascent();
    m_height = line.ascent() + line.descent();
    for (int e = kCoreCount; e < kPlainCount; ++e) {
        if (!m_glyph[static_cast<std::size_t>(e)])
            continue;
        pairs.assign(1, {e, e});
        for (int x : taken)
            pairs.emplace_back(e, x), pairs.emplace_back(x, e);
        if (pairsFit(pairs))
            taken.push_back(e);
        else
            m_glyph[static_cast<std::size_t>(e)] = 0;
    }
    m_bReady = true;
}

template <class Each>
bool CPlainText::EachSlot(const char* s, int n, Each&& each) const
{
    if (!m_bReady || !s || n <= 0)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const auto* end = p + n;
    while (p < end) {
        const int slot = Slot(NextCodePoint(p, end));
        if (slot < 0)
            return false;
        each(slot);
    }
    return true;
}

bool CPlainText::Layout(const char* s, int n, Run& run) const
{
    run.glyphs.clear();
    run.positions.clear();
    run.slotOf.clear();
    run.width = 0;
    if (n <= 0)
        return false;
    // at most a glyph a byte: the lists are sized once and cut to the glyphs taken
    run.glyphs.resize(n);
    run.positions.resize(n);
    run.slotOf.resize(n);
    quint32* glyph = run.glyphs.data();
    QPointF* pos = run.positions.data();
    quint8* slotOf = run.slotOf.data();
    qreal x = 0;
    int k = 0;
    const bool plain = EachSlot(s, n, [&](int slot) {
        glyph[k] = m_glyph[static_cast<std::size_t>(slot)];
        pos[k] = QPointF(x, 0);
        slotOf[k] = static_cast<quint8>(slot);
        ++k;
        x += m_advance[static_cast<std::size_t>(slot)];
    });
    run.glyphs.resize(plain ? k : 0);
    run.positions.resize(plain ? k : 0);
    run.slotOf.resize(plain ? k : 0);
    run.width = plain ? x : 0;
    return plain;
}

bool CPlainText::Width(const char* s, int n, qreal& width) const
{
    qreal x = 0;
    const bool plain = EachSlot(s, n, [&](int slot) { x += m_advance[static_cast<std::size_t>(slot)]; });
    width = plain ? x : 0;
    return plain;
}

bool CPlainText::LayoutAny(const char* s, int n, Run& run) const
{
    const int len = n < 0 && s ? static_cast<int>(std::strlen(s)) : n;
    return Layout(s, len, run) || LayoutShaped(s, len, run);
}

bool CPlainText::LayoutShaped(const char* s, int n, Run& run) const
{
    run.glyphs.clear();
    run.positions.clear();
    run.slotOf.clear();
    run.width = 0;
    if (!m_bReady || !s || n <= 0)
        return false;
    std::string key(s, static_cast<std::size_t>(n));
    auto it = m_shaped.find(key);
    if (it == m_shaped.end()) {
        // a bounded memory: names and headers of a few pages, not every text ever drawn
        if (m_shaped.size() >= 8192)
            m_shaped.clear();
        Shaped shaped;
        // controls change how the painter lays a line out or where it breaks; '&' may be a
        // mnemonic; those stay with the painter (a blank is a glyph of the run like any other)
        bool simple = true;
        for (char ch : key) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < ' ' || b == '&' || b == 0x7F)
                simple = false;
        }
        const QString text = QString::fromUtf8(s, n);
        if (simple && !text.isEmpty()) {
            QTextLayout layout(text, m_font);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs =
                line.isValid() && layout.lineCount() == 1 ? layout.glyphRuns() : QList<QGlyphRun>{};
            if (runs.size() == 1 && runs[0].rawFont() == m_raw && line.ascent() == m_ascent &&
                line.ascent() + line.descent() == m_height &&
                runs[0].glyphIndexes().size() == runs[0].positions().size() &&
                !(runs[0].flags() &
                  (QGlyphRun::Overline | QGlyphRun::Underline | QGlyphRun::StrikeOut | QGlyphRun::RightToLeft))) {
                shaped.ok = true;
                shaped.glyphs = runs[0].glyphIndexes();
                shaped.positions = runs[0].positions();
                for (QPointF& p : shaped.positions) {
                    if (p.y() != m_ascent)
                        shaped.ok = false;
                    p.setY(0);
                }
                shaped.width = line.horizontalAdvance(); // what the painter aligns by
            }
        }
        it = m_shaped.emplace(std::move(key), std::move(shaped)).first;
    }
    if (!it->second.ok)
        return false;
    run.glyphs = it->second.glyphs;
    run.positions = it->second.positions;
    run.width = it->second.width;
    return true;
}

QPointF CPlainText::PenAt(const QRectF& rc, int qtFlags, const Run& run) const
{
    // the same offsets the painter's single-line text layout takes
    qreal xoff = 0, yoff = 0;
    if (qtFlags & Qt::AlignRight)
        xoff = rc.width() - run.width;
    else if (qtFlags & Qt::AlignHCenter)
        xoff = (rc.width() - run.width) / 2;
    if (qtFlags & Qt::AlignBottom)
        yoff = rc.height() - m_height;
    else if (qtFlags & Qt::AlignVCenter)
        yoff = (rc.height() - m_height) / 2;
    return QPointF(rc.x() + xoff, rc.y() + yoff + m_ascent);
}

void CPlainText::Draw(QPainter* p, const QRectF& rc, int qtFlags, const Run& run) const
{
    QGlyphRun g;
    g.setRawFont(m_raw);
    g.setGlyphIndexes(run.glyphs);
    g.setPositions(run.positions);
    p->drawGlyphRun(PenAt(rc, qtFlags, run), g);
}

bool CPlainText::TakePicture(const QImage& scratch, Picture& pic)
{
    int x0 = kS, y0 = kS, x1 = -1, y1 = -1;
    for (int y = 0; y < kS; ++y)
        for (int x = 0; x < kS; ++x) {
            const QRgb px = scratch.pixel(x, y) & 0xFFFFFFu;
            if (!px)
                continue;
            if (px != 0xFFFFFFu)
                return false;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    pic = Picture{};
    if (x1 < 0)
        return true;
    if (x0 == 0 || y0 == 0 || x1 == kS - 1 || y1 == kS - 1)
        return false;
    pic.dx = x0 - kOX, pic.dy = y0 - kOY, pic.w = x1 - x0 + 1, pic.h = y1 - y0 + 1;
    pic.bits.resize(static_cast<std::size_t>(pic.w * pic.h));
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x)
            pic.bits[static_cast<std::size_t>(y * pic.w + x)] = (scratch.pixel(x0 + x, y0 + y) & 0xFFFFFFu) != 0;
    return true;
}

bool CPlainText::TakePictures() const
{
    if (m_bPicturesTried)
        return m_bPictures;
    m_bPicturesTried = true;
    QImage scratch(kS, kS, QImage::Format_RGB32);
    auto render = [&](quint32 glyph, QPointF at) { RenderGlyph(scratch, m_raw, glyph, at); };
    for (int i = 0; i < static_cast<int>(m_pictures.size()); ++i) {
        const quint32 g = m_glyph[static_cast<std::size_t>(i)];
        if (!g)
            continue;
        render(g, QPointF(kOX, kOY));
        if (!TakePicture(scratch, m_pictures[static_cast<std::size_t>(i)]))
            return false;
    }
    // where the painter puts a pen position between pixels: a 64th is rounded to a whole pixel
    // at one threshold, the glyph itself unchanged
    const Picture& ref = m_pictures[8];
    if (ref.bits.empty())
        return false;
    const quint32 g8 = m_glyph[8];
    auto shiftAt = [&](qreal fx, qreal fy, int& sx, int& sy) {
        render(g8, QPointF(kOX + fx, kOY + fy));
        Picture p;
        if (!TakePicture(scratch, p) || p.w != ref.w || p.h != ref.h || p.bits != ref.bits)
            return false;
        sx = p.dx - ref.dx, sy = p.dy - ref.dy;
        return (sx == 0 || sx == 1) && (sy == 0 || sy == 1);
    };
    for (int axis = 0; axis < 2; ++axis) {
        auto shift = [&](int k, int& out) {
            int sx = 0, sy = 0;
            if (!shiftAt(axis ? 0 : k / 64.0, axis ? k / 64.0 : 0, sx, sy) || (axis ? sx : sy) != 0)
                return false;
            out = axis ? sy : sx;
            return true;
        };
        int lo = 0, hi = 64, v = 0; // the first 64th that moves the glyph on, 64 for none
        if (!shift(0, v) || v != 0)
            return false;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (!shift(mid, v))
                return false;
            (v ? hi : lo) = mid;
        }
        if (hi < 64 && (!shift(hi, v) || v != 1))
            return false;
        // positions are cut to 64ths before rounding: half a 64th below the threshold stays
        int below = 0;
        if (hi < 64 &&
            (!shiftAt(axis ? 0 : (hi - 0.5) / 64.0, axis ? (hi - 0.5) / 64.0 : 0, v, below) || (axis ? below : v) != 0))
            return false;
        auto& table = axis ? m_roundY : m_roundX;
        for (int k = 0; k < 64; ++k)
            table[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(k >= hi);
    }
    for (Picture& pic : m_pictures) {
        pic.MakeSpans();
        pic.MakeQuads();
    }
    m_bPictures = true;
    return true;
}

const CPlainText::Picture* CPlainText::ShapedPicture(quint32 glyph) const
{
    auto it = m_shapedPictures.find(glyph);
    if (it != m_shapedPictures.end())
        return &it->second;
    if (m_shapedPictures.size() >= 16384)
        m_shapedPictures.clear();
    // the same capture as the plain glyphs', at a whole pixel: placement was probed on those
    QImage scratch(kS, kS, QImage::Format_RGB32);
    RenderGlyph(scratch, m_raw, glyph, QPointF(kOX, kOY));
    Picture pic;
    if (!TakePicture(scratch, pic)) {
        pic.w = -1; // not one colour, or touching the edge: left to the painter
    } else if (pic.w > 0) {
        pic.MakeSpans();
        pic.MakeQuads();
        std::vector<std::uint8_t>().swap(pic.bits); // drawn from its spans and quads: many are kept
    }
    return &m_shapedPictures.emplace(glyph, std::move(pic)).first->second;
}

bool CPlainText::Blit(QImage* img, QPoint offset, const QRectF& rc, int qtFlags, const Run& run, unsigned colour,
                      std::span<const QRect> clip, const QRect* cut) const
{
    if (!img || img->format() != QImage::Format_RGB32 || !img->isDetached() || !TakePictures())
        return false;
    const QPointF pen = PenAt(rc, qtFlags, run);
    QVarLengthArray<const Picture*, 32> pics; // each glyph's picture
    for (int i = 0; i < run.glyphs.size(); ++i) {
        const Picture* pic = run.slotOf.isEmpty() ? ShapedPicture(run.glyphs[i]) : &m_pictures[run.slotOf[i]];
        if (pic->w < 0)
            return false;
        pics.append(pic);
    }
    QVarLengthArray<QPoint, 32> at; // each glyph's pixel position
    for (int i = 0; i < run.glyphs.size(); ++i) {
        const double x = pen.x() + run.positions[i].x() + offset.x(), y = pen.y() + offset.y();
        if (x < 0 || y < 0)
            return false; // cut towards zero below it: left to the painter
        const long long fx = static_cast<long long>(x * 64), fy = static_cast<long long>(y * 64);
        at.append(QPoint(static_cast<int>(fx / 64) + m_roundX[static_cast<std::size_t>(fx % 64)],
                         static_cast<int>(fy / 64) + m_roundY[static_cast<std::size_t>(fy % 64)]));
    }
    // every glyph's box: only the clip pieces meeting it are looked at
    int il = INT_MAX, it = INT_MAX, ir = INT_MIN, ib = INT_MIN; // inclusive edges
    for (int i = 0; i < run.glyphs.size(); ++i) {
        const Picture& pic = *pics[i];
        if (pic.w <= 0)
            continue;
        const int x = at[i].x() + pic.dx, y = at[i].y() + pic.dy;
        il = std::min(il, x), it = std::min(it, y);
        ir = std::max(ir, x + pic.w - 1), ib = std::max(ib, y + pic.h - 1);
    }
    QRect ink = il <= ir ? QRect(QPoint(il, it), QPoint(ir, ib)) : QRect();
    ink &= img->rect();
    if (cut)
        ink &= *cut;
    // a page's clip has a piece per changed cell: most lie in other rows
    QVarLengthArray<QRect, 16> near;
    il = ink.left(), it = ink.top(), ir = ink.right(), ib = ink.bottom();
    for (const QRect& piece : clip) {
        const int l = std::max(il, piece.left()), r = std::min(ir, piece.right());
        const int t = std::max(it, piece.top()), b = std::min(ib, piece.bottom());
        if (l <= r && t <= b)
            near.append(QRect(QPoint(l, t), QPoint(r, b)));
    }
    const QRgb c = 0xFF000000u | colour;
    uchar* bits = near.isEmpty() ? nullptr : img->bits();
    const qsizetype bpl = img->bytesPerLine();
    for (int i = 0; i < run.glyphs.size() && bits; ++i) {
        const Picture& pic = *pics[i];
        if (pic.w <= 0)
            continue;
        const int bx = at[i].x() + pic.dx, by = at[i].y() + pic.dy;
        const QRect box(bx, by, pic.w, pic.h);
        // a glyph wholly inside one piece (most are) is written by groups of pixels, when the
        // groups' last pixels stay within the image's row
        const int bx1 = bx + pic.w - 1, by1 = by + pic.h - 1;
        if (bx + (pic.w + 3) / 4 * 4 <= img->width() && std::any_of(near.begin(), near.end(), [&](const QRect& r) {
                return r.left() <= bx && bx1 <= r.right() && r.top() <= by && by1 <= r.bottom();
            })) {
            uchar* origin = bits + by * bpl + bx * static_cast<qsizetype>(sizeof(QRgb));
            for (const Picture::Quad& q : pic.quads)
                SetQuad(reinterpret_cast<QRgb*>(origin + q.y * bpl) + q.x, q.lit, c);
            continue;
        }
        for (const QRect& piece : near) {
            if (!box.intersects(piece))
                continue;
            const int left = piece.left(), right = piece.right() + 1, top = piece.top(), bottom = piece.bottom();
            for (const Picture::Span& sp : pic.spans) {
                const int y = by + sp.y;
                if (y < top || y > bottom)
                    continue;
                const int x0 = std::max(bx + sp.x0, left), x1 = std::min(bx + sp.x1, right);
                if (x0 < x1)
                    std::fill_n(reinterpret_cast<QRgb*>(bits + y * bpl) + x0, x1 - x0, c);
            }
        }
    }
    return true;
}
