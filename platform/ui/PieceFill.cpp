/*
 * Each clip piece is cut to the rect in device units and filled back in logical units, with
 * clipping off.
 */
#include "platform/ui/PieceFill.h"

#include <QPainter>

bool FillClipPieces(QPainter& painter, const QRegion& clip, QPoint d, const QRect& rect, const QColor& color)
{
    constexpr int kMostPieces = 64;
    if (clip.rectCount() < 2 || clip.rectCount() > kMostPieces)
        return false;
    painter.setClipping(false);
    const QRect dev = rect.translated(d);
    for (const QRect& piece : clip)
        if (const QRect in = piece & dev; !in.isEmpty())
            painter.fillRect(in.translated(-d), color);
    // This turns the painter's own clip region back on for later drawing.
    painter.setClipping(true);
    return true;
}
