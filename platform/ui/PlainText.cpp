#include "platform/ui/PlainText.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {
// what numbers are written with: digits, signs, separators, blanks, the empty mark and the units;
// and the replacement character a stray byte is read as (tick marks in the first byte of a cell)
constexpr char32_t kPlain[] = {U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',      U'8',      U'9',      U'.',
                               U'+', U'-', U'%', U',', U':', U'/', U' ', U'\uFF0D', U'\u4E07', U'\u4EBF', U'\uFFFD'};
constexpr int kPlainCount = static_cast<int>(sizeof kPlain / sizeof kPlain[0]);
static_assert(kPlainCount <= 24);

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

CPlainText::CPlainText(const QFont& font)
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
    QString probe; // every ordered pair of the characters once side by side
    QList<quint32> want;
    for (int a = 0; a < kPlainCount; ++a) {
        if (!m_glyph[static_cast<std::size_t>(a)])
            continue;
        for (int b = 0; b < kPlainCount; ++b) {
            if (!m_glyph[static_cast<std::size_t>(b)])
                continue;
            probe += QString::fromUcs4(&kPlain[a], 1);
            probe += QString::fromUcs4(&kPlain[b], 1);
            want << m_glyph[static_cast<std::size_t>(a)] << m_glyph[static_cast<std::size_t>(b)];
        }
    }
    QList<QPointF> adv = m_raw.advancesForGlyphIndexes(want, QRawFont::SeparateAdvances);
    for (int i = 0; i < kPlainCount; ++i)
        if (m_glyph[static_cast<std::size_t>(i)]) {
            const int at = static_cast<int>(want.indexOf(m_glyph[static_cast<std::size_t>(i)]));
            m_advance[static_cast<std::size_t>(i)] = adv[at].x();
        }
    // the shaper must put every glyph where adding advances does
    QTextLayout layout(probe, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid() || layout.lineCount() != 1)
        return;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs[0].glyphIndexes() != want)
        return;
    const QList<QPointF> pos = runs[0].positions();
    qreal x = pos.isEmpty() ? 0 : pos[0].x();
    for (int i = 0; i < want.size(); ++i) {
        if (std::fabs(pos[i].x() - x) > 1e-6 || std::fabs(pos[i].y() - pos[0].y()) > 1e-6)
            return;
        x += adv[i].x();
    }
    m_ascent = line.ascent();
    m_height = line.ascent() + line.descent();
    m_bReady = true;
}

bool CPlainText::Layout(const char* s, int n, Run& run) const
{
    run.glyphs.clear();
    run.positions.clear();
    run.width = 0;
    if (!m_bReady || !s || n <= 0)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const auto* end = p + n;
    qreal x = 0;
    while (p < end) {
        const int slot = Slot(NextCodePoint(p, end));
        if (slot < 0)
            return false;
        run.glyphs.append(m_glyph[static_cast<std::size_t>(slot)]);
        run.positions.append(QPointF(x, 0));
        x += m_advance[static_cast<std::size_t>(slot)];
    }
    run.width = x;
    return true;
}

void CPlainText::Draw(QPainter* p, const QRectF& rc, int qtFlags, const Run& run) const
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
    QGlyphRun g;
    g.setRawFont(m_raw);
    g.setGlyphIndexes(run.glyphs);
    g.setPositions(run.positions);
    p->drawGlyphRun(QPointF(rc.x() + xoff, rc.y() + yoff + m_ascent), g);
}
