// The least costly way a demanding engineer draws many short cell texts with QPainter: each character's
// glyph and advance looked up once per font and kept, each cell's glyphs laid out by hand (aligned in its
// rectangle, the baseline centred) into the run of its colour, and each colour's run drawn with one
// drawGlyphRun per font, so nothing is shaped or laid out per paint and the painter is called a few
// times per paint, not once per cell. Benchmarks use it as the bare side of list, table and grid paints.
#pragma once

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <QColor>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

class CGlyphCells {
public:
    // Chinese text falls back to the first installed font that writes it, as the painter's own
    // font matching does
    explicit CGlyphCells(const QFont& font)
    {
        m_fonts[0].raw = QRawFont::fromFont(font);
        QFont cjk(font);
        const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        if (!families.isEmpty())
            cjk.setFamilies({families.front()});
        m_fonts[1].raw = QRawFont::fromFont(cjk, QFontDatabase::SimplifiedChinese);
        m_ascent = m_fonts[0].raw.ascent();
        m_height = m_fonts[0].raw.ascent() + m_fonts[0].raw.descent();
        for (Face& f : m_fonts)
            f.run.setRawFont(f.raw);
    }

    // a UTF-8 text laid out in its cell, in the run of its colour
    void Add(const QRectF& rc, std::string_view utf8, Qt::Alignment align, QRgb colour)
    {
        Begin();
        for (std::size_t i = 0; i < utf8.size();) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            char32_t cp = b;
            int n = 1;
            if (b >= 0xF0)
                cp = b & 0x07u, n = 4;
            else if (b >= 0xE0)
                cp = b & 0x0Fu, n = 3;
            else if (b >= 0xC0)
                cp = b & 0x1Fu, n = 2;
            for (int k = 1; k < n && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3Fu);
            Lay(cp);
            i += static_cast<std::size_t>(n);
        }
        End(rc, align, colour);
    }

    void Add(const QRectF& rc, const QString& text, Qt::Alignment align, QRgb colour)
    {
        Begin();
        for (const QChar ch : text)
            Lay(ch.unicode());
        End(rc, align, colour);
    }

    // every run gathered since the last call: one glyph run per colour and font
    void Draw(QPainter& p)
    {
        for (Batch& b : m_batches) {
            p.setPen(QColor::fromRgb(b.colour));
            for (int f = 0; f < 2; ++f) {
                if (b.indexes[f].isEmpty())
                    continue;
                QGlyphRun& run = m_fonts[f].run;
                run.setGlyphIndexes(b.indexes[f]);
                run.setPositions(b.positions[f]);
                p.drawGlyphRun(QPointF(0, 0), run);
                // the run lets go of the lists, so that the next paint reuses their storage
                run.setGlyphIndexes({});
                run.setPositions({});
                b.indexes[f].clear();
                b.positions[f].clear();
            }
        }
    }

private:
    struct Glyph {
        quint32 index;
        qreal advance;
        int face;
    };
    struct Face {
        QRawFont raw;
        QGlyphRun run;
    };
    // the runs of one colour, per font
    struct Batch {
        QRgb colour;
        QList<quint32> indexes[2];
        QList<QPointF> positions[2];
    };
    // one laid-out glyph of the cell being added
    struct Placed {
        quint32 index;
        qreal x;
        int face;
    };

    void Begin()
    {
        m_cell.clear();
        m_x = 0;
    }

    void Lay(char32_t cp)
    {
        auto it = m_cache.find(cp);
        if (it == m_cache.end()) {
            QChar units[2];
            int nUnits = 1;
            if (cp > 0xFFFF) {
                units[0] = QChar::highSurrogate(cp);
                units[1] = QChar::lowSurrogate(cp);
                nUnits = 2;
            } else {
                units[0] = QChar(static_cast<char16_t>(cp));
            }
            Glyph g{0, 0, 0};
            for (; g.face < 2; ++g.face) {
                int nGlyphs = 1;
                m_fonts[g.face].raw.glyphIndexesForChars(units, nUnits, &g.index, &nGlyphs);
                if (g.index != 0)
                    break;
            }
            g.face = std::min(g.face, 1);
            QPointF advance;
            m_fonts[g.face].raw.advancesForGlyphIndexes(&g.index, &advance, 1);
            g.advance = advance.x();
            it = m_cache.emplace(cp, g).first;
        }
        m_cell.push_back({it->second.index, m_x, it->second.face});
        m_x += it->second.advance;
    }

    void End(const QRectF& rc, Qt::Alignment align, QRgb colour)
    {
        const qreal left = align & Qt::AlignRight     ? rc.right() - m_x
                           : align & Qt::AlignHCenter ? rc.center().x() - m_x / 2
                                                      : rc.left();
        const qreal base = rc.top() + (rc.height() - m_height) / 2 + m_ascent;
        Batch* b = nullptr;
        for (Batch& each : m_batches)
            if (each.colour == colour)
                b = &each;
        if (!b)
            b = &m_batches.emplace_back(Batch{colour, {}, {}});
        for (const Placed& g : m_cell) {
            b->indexes[g.face].push_back(g.index);
            b->positions[g.face].emplace_back(left + g.x, base);
        }
    }

    Face m_fonts[2];
    std::vector<Batch> m_batches;
    std::vector<Placed> m_cell;
    qreal m_ascent = 0, m_height = 0, m_x = 0;
    std::unordered_map<char32_t, Glyph> m_cache;
};
