// A speed path of the drawing layer: a solid fill under a clip of a few pieces. Its test
// (DC.AFillAcrossSeveralPiecesOfAClipSetsWhatTheClippedPainterSets) compares its pixels with the
// clipped painter's.
#pragma once
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QRegion>

class QPainter;

// Fills a rect (logical units, offset from the clip's device units by d) under a clip of a few
// pieces (a push's changed cells) as each piece it meets, unclipped: the same pixels, where the
// painter's own clipping walks every line of the rect. False (nothing done) for a clip of one
// piece or of many, which the painter fills itself.
bool FillClipPieces(QPainter& painter, const QRegion& clip, QPoint d, const QRect& rect, const QColor& color);
