// A speed path of the drawing layer: a one-pixel line on a dense screen (one logical pixel wide,
// through the middle of the pixels, square ends, mitred corners) filled from the outline the
// painter's stroke would give it. The stroke finds that outline by asking the arc tangent of every
// corner on both sides of the line, which costs it more than the fill; here a corner's side is told
// from the sine and cosine of its angle (the arc tangent only where they leave it open), and the
// outline is filled as the painter fills it: on an image as the sum of its segments' bands and corners'
// mitres (SpanFillPieces), else whole (SpanFillPolygon), else by the painter. Its tests
// (HalvesLine.*) compare its pixels with the painter's stroke.
#pragma once
#include <QPointF>

class QPainter;

// Draws the open line through pts (logical units, on the halves of the pixels) with the painter's pen
// as drawPolyline would; false (nothing drawn) where that pen or line is not one it draws the same:
// another pen than a solid one of one logical pixel with square ends and mitred corners, a pen no
// wider than a device pixel (the painter draws it as a thin line), a mapping that turns or shears,
// or a raster operation.
bool StrokeHalvesLine(QPainter& painter, const QPointF* pts, int n);
