// A speed path of the drawing layer: fills of an opaque colour written straight into the rows of a
// 32-bit image, leaving the pixels the painter would set. A chart frame on a dense screen fills
// thousands of small rectangles (sticks, wicks, volume bars) and the outlines of its lines, and the
// painter spends more on handing each one through its span machinery than on the pixels.
//   - A rectangle leaves the painter's fillRect pixels (a large one is left to the painter).
//   - A polygon is filled as the painter fills it without antialiasing (its winding rule, its
//     outline's 26.6 fixed-point corners, its pixel-centre sampling and its clip at the sides).
//   - Pieces adding up to an outline (a line's bands and mitres) are filled one by one, each row of
//     a piece between its own edges, where all turn the same way: their union is the sum's fill.
// Each call draws nothing and returns false where the painter would do more than set those pixels:
// another device than a 32-bit image, a world that turns, shears or scales, a device pixel ratio
// that is not a whole number, a composition mode or an opacity, a colour not opaque, an
// antialiased polygon, a polygon clipped to more than one rectangle. Its tests (SpanFill.*) compare
// the pixels with the painter's at device pixel ratios 1, 1.5, 2 and 3.
#pragma once
#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRegion>

class QPainter;

// clip: the painter's clip in its world's units after the world's translation, where the caller
// keeps it (CDC::DeviceClip); null: the painter is asked for it
bool SpanFillRect(QPainter& painter, const QRegion* clip, const QRect& rect, const QColor& color);
// as drawPolygon(pts, n, Qt::WindingFill) with no pen and a solid brush of the colour
bool SpanFillPolygon(QPainter& painter, const QRegion* clip, const QPointF* pts, int n, const QColor& color);
// Fills the sum of pieces as drawPolygon of the outline they add up to (edge for edge) would, with
// Qt::WindingFill: piece k is the closed polygon through pts[idx[i]] for i from ends[k - 1] (0 for
// the first) to ends[k] - 1, of at most 12 corners. Where each piece is a simple polygon and all
// turn the same way, the sum's fill is the union of theirs, which is filled piece by piece without
// sorting the crossings of the whole outline. False (nothing drawn) where SpanFillPolygon would be,
// where a piece turns the other way or is flat (but for one that only goes back and forth between
// two corners), or where the rounding of a piece's crossings could part from the sum's: an edge of a
// thousand device rows or more, a lowest corner on a pixel's centre.
bool SpanFillPieces(QPainter& painter, const QRegion* clip, const QPointF* pts, int nPts, const int* idx,
                    const int* ends, int nPieces, const QColor& color);
