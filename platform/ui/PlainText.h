// Number text without shaping: quote tables repaint prices, volumes and percentages on every push,
// and shaping each of them again costs more than drawing it. For the characters numbers are
// written with, a font keeps its glyphs and advances, checked once against the shaper's own
// layout (no kerning, no substitution between any two of them); a run made only of these
// characters is laid out by adding advances and drawn by the painter as a glyph run, exactly where
// the painter's own single-line layout puts it (at any device pixel ratio). Other single-line text
// (names, headers) is shaped once and its glyph run kept, when the shaper gives one run of the
// font's own face on one baseline.
#pragma once
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;
class QRectF;

class CPlainText {
public:
    // built for a font; IsReady() is false when the font needs the shaper even for numbers
    explicit CPlainText(const QFont& font);
    bool IsReady() const { return m_bReady; }

    struct Run {
        QList<quint32> glyphs;
        QList<QPointF> positions; // from the pen position on the baseline
        qreal width = 0;          // advance of the whole run, trailing blanks included
        QRectF ink;               // every pixel its glyphs may set, from the pen position
    };
    // false when a character of the UTF-8 text is not one of the plain characters
    bool Layout(const char* s, int n, Run& run) const;
    // the same for any single-line text the shaper lays out as one run of the font's face, with
    // the font's ascent and height; shaped once per text
    bool LayoutShaped(const char* s, int n, Run& run) const;
    // the width Layout gives, without the run; false where Layout fails
    bool Width(const char* s, int n, qreal& width) const;
    // Layout, else LayoutShaped; n < 0: up to the terminating zero
    bool LayoutAny(const char* s, int n, Run& run) const;
    qreal Ascent() const { return m_ascent; }
    const QRawFont& RawFont() const { return m_raw; }
    qreal LineHeight() const { return m_height; }
    // draws a laid-out run in the rectangle with the painter's pen, aligned as the Qt flags say
    void Draw(QPainter* p, const QRectF& rc, int qtFlags, const Run& run) const;
    // where Draw puts the run's pen position on the baseline
    QPointF PenAt(const QRectF& rc, int qtFlags, const Run& run) const;
    // where Draw sets pixels, at most
    QRectF InkIn(const QRectF& rc, int qtFlags, const Run& run) const;

private:
    int Slot(char32_t c) const;
    // calls each(slot) for the characters of a text while they are all plain; false when one is not
    template <class Each>
    bool EachSlot(const char* s, int n, Each&& each) const;

    struct Shaped {
        bool ok = false;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        qreal width = 0;
        QRectF ink;
    };
    mutable std::unordered_map<std::string, Shaped> m_shaped;
    QFont m_font;

    bool m_bReady = false;
    QRawFont m_raw;
    qreal m_ascent = 0, m_height = 0;
    std::array<quint32, 32> m_glyph{};
    std::array<qreal, 32> m_advance{};
    std::array<QRectF, 32> m_ink{}; // each plain glyph's ink from its pen position
};
