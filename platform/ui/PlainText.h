// Number text without shaping: quote tables repaint prices, volumes and percentages on every push,
// and shaping each of them again costs more than drawing it. For the characters numbers are
// written with, a font keeps its glyphs and advances, checked once against the shaper's own
// layout (no kerning, no substitution between any two of them); a run made only of these
// characters is laid out by adding advances and drawn as a glyph run, exactly where the painter's
// own single-line layout puts it.
#pragma once
#include <QList>
#include <QPointF>
#include <QRawFont>

#include <array>

class QFont;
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
    };
    // false when a character of the UTF-8 text is not one of the plain characters
    bool Layout(const char* s, int n, Run& run) const;
    qreal Ascent() const { return m_ascent; }
    qreal LineHeight() const { return m_height; }
    // draws a laid-out run in the rectangle with the painter's pen, aligned as the Qt flags say
    void Draw(QPainter* p, const QRectF& rc, int qtFlags, const Run& run) const;

private:
    int Slot(char32_t c) const;

    bool m_bReady = false;
    QRawFont m_raw;
    qreal m_ascent = 0, m_height = 0;
    std::array<quint32, 24> m_glyph{};
    std::array<qreal, 24> m_advance{};
};
