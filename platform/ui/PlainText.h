// Number text without shaping: quote tables repaint prices, volumes and percentages on every push,
// and shaping each of them again costs more than drawing it. For the characters numbers are
// written with, a font keeps its glyphs and advances, checked once against the shaper's own
// layout (no kerning, no substitution between any two of them); a run made only of these
// characters is laid out by adding advances and drawn as a glyph run, exactly where the painter's
// own single-line layout puts it. Other single-line text (names, headers) is shaped once and its
// glyph run kept, when the shaper gives one run of the font's own face on one baseline.
#pragma once
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QVarLengthArray>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <span>
#include <vector>

class QImage;
class QPainter;
class QRectF;

class CPlainText {
public:
    // built for a font; IsReady() is false when the font needs the shaper even for numbers
    explicit CPlainText(const QFont& font);
    bool IsReady() const { return m_bReady; }

    struct Run {
        QList<quint32> glyphs;
        QList<QPointF> positions;           // from the pen position on the baseline
        QVarLengthArray<quint8, 32> slotOf; // the plain character of each glyph; empty when shaped
        qreal width = 0;                    // advance of the whole run, trailing blanks included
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
    qreal LineHeight() const { return m_height; }
    // draws a laid-out run in the rectangle with the painter's pen, aligned as the Qt flags say
    void Draw(QPainter* p, const QRectF& rc, int qtFlags, const Run& run) const;
    // the same, written straight into a 32-bit image: the glyphs' pictures as the painter draws
    // them are taken once; the pixels inside the clip pieces (device units), and inside `cut` when
    // given, take the colour. false when the font's glyphs are not one-colour pictures the painter
    // places predictably
    bool Blit(QImage* img, QPoint offset, const QRectF& rc, int qtFlags, const Run& run, unsigned colour,
              std::span<const QRect> clip, const QRect* cut = nullptr) const;

private:
    int Slot(char32_t c) const;
    // calls each(slot) for the characters of a text while they are all plain; false when one is not
    template <class Each>
    bool EachSlot(const char* s, int n, Each&& each) const;
    QPointF PenAt(const QRectF& rc, int qtFlags, const Run& run) const;
    bool TakePictures() const;
    struct Picture;
    // what was drawn on the scratch image: false unless every pixel is lit fully or not at all,
    // clear of the edges
    static bool TakePicture(const QImage& scratch, Picture& pic);
    const Picture* ShapedPicture(quint32 glyph) const;

    struct Picture {
        int dx = 0, dy = 0, w = 0, h = 0; // from the pen position, whole pixels
        std::vector<std::uint8_t> bits;   // lit or not, row by row (a shaped glyph's are dropped once drawn
                                          // into its spans and quads)
        struct Span {
            std::int16_t y, x0, x1; // a row's lit pixels [x0, x1) in the picture
        };
        std::vector<Span> spans;
        // the lit pixels by groups of four side by side from the left of each row: written four
        // at a time, the unlit ones of a group written back as they were
        struct Quad {
            std::int16_t y, x;
            std::uint8_t lit; // bit k: pixel x + k
        };
        std::vector<Quad> quads;
        void MakeSpans();
        void MakeQuads();
    };
    mutable bool m_bPicturesTried = false, m_bPictures = false;
    mutable std::array<Picture, 32> m_pictures;
    mutable std::array<std::int8_t, 64> m_roundX{}, m_roundY{}; // a 64th of a pixel to a whole one
    struct Shaped {
        bool ok = false;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        qreal width = 0;
    };
    mutable std::unordered_map<std::string, Shaped> m_shaped;
    mutable std::unordered_map<quint32, Picture> m_shapedPictures; // no lit pixel or not one colour: w < 0
    QFont m_font;

    bool m_bReady = false;
    QRawFont m_raw;
    qreal m_ascent = 0, m_height = 0;
    std::array<quint32, 32> m_glyph{};
    std::array<qreal, 32> m_advance{};
};
