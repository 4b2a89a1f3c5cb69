#include "platform/ui/PlainText.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {
// a glyph's outline box grown to the pixels a rasteriser may touch around it
QRectF InkOf(const QRawFont& raw, quint32 glyph) { return raw.boundingRect(glyph).adjusted(-1, -1, 1, 1); }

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
} // namespace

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
    // a glyph run carries no lines: underlined or struck-out text (the small decimals of prices) is
    // left to the painter, which draws them
    if (font.underline() || font.strikeOut())
        return;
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
        if (const quint32 g = m_glyph[static_cast<std::size_t>(i)]) {
            m_advance[static_cast<std::size_t>(i)] = m_raw.advancesForGlyphIndexes(QList<quint32>{g}).value(0).x();
            m_ink[static_cast<std::size_t>(i)] = InkOf(m_raw, g);
        }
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
    run.width = 0;
    if (n <= 0)
        return false;
    // at most a glyph a byte: the lists are sized once and cut to the glyphs taken
    run.glyphs.resize(n);
    run.positions.resize(n);
    quint32* glyph = run.glyphs.data();
    QPointF* pos = run.positions.data();
    qreal x = 0;
    int k = 0;
    qreal left = 0, top = 0, right = 0, bottom = 0;
    const bool plain = EachSlot(s, n, [&](int slot) {
        glyph[k] = m_glyph[static_cast<std::size_t>(slot)];
        pos[k] = QPointF(x, 0);
        const QRectF& ink = m_ink[static_cast<std::size_t>(slot)];
        left = std::min(left, x + ink.left()), right = std::max(right, x + ink.right());
        top = std::min(top, ink.top()), bottom = std::max(bottom, ink.bottom());
        ++k;
        x += m_advance[static_cast<std::size_t>(slot)];
    });
    run.ink = plain ? QRectF(QPointF(left, top), QPointF(right, bottom)) : QRectF();
    run.glyphs.resize(plain ? k : 0);
    run.positions.resize(plain ? k : 0);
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
    run.width = 0;
    run.ink = QRectF();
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
                for (int i = 0; i < shaped.glyphs.size(); ++i)
                    shaped.ink |= InkOf(m_raw, shaped.glyphs[i]).translated(shaped.positions[i]);
            }
        }
        it = m_shaped.emplace(std::move(key), std::move(shaped)).first;
    }
    if (!it->second.ok)
        return false;
    run.glyphs = it->second.glyphs;
    run.positions = it->second.positions;
    run.width = it->second.width;
    run.ink = it->second.ink;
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

QRectF CPlainText::InkIn(const QRectF& rc, int qtFlags, const Run& run) const
{
    return run.ink.translated(PenAt(rc, qtFlags, run));
}

void CPlainText::Draw(QPainter* p, const QRectF& rc, int qtFlags, const Run& run) const
{
    QGlyphRun g;
    g.setRawFont(m_raw);
    g.setGlyphIndexes(run.glyphs);
    g.setPositions(run.positions);
    p->drawGlyphRun(PenAt(rc, qtFlags, run), g);
}
