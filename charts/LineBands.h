// A long chart line drawn in bands of columns. The painter fills a line wider than one device pixel
// (a one-pixel pen on a dense screen, a thick pen) by sweeping each row the line spans across every
// edge of its outline, so one stroke of a thousand points costs it many times the same line cut into
// short pieces. Each band draws, clipped to itself, the piece of the line that reaches into it,
// started and ended two steps outside its reach: inside the band that piece has the same edges and
// joins as the whole line, so it leaves the whole line's pixels there (charts_line_bands_test holds
// it to the painter's own stroke at device pixel ratios 1 and 2).
#pragma once
#include "platform/ui/DC.h"

// The line through the points with the selected pen, inside clip, as dc->Polyline draws it. The
// points run left to right (x never falls back), as a chart's series does; other lines, short ones,
// dashed pens and lines drawn in device pixels of their own (ratio 1, where the painter strokes a
// one-pixel line without an outline) go to dc->Polyline whole; so does a one-pixel pen's outline written
// straight into an image's rows (CDC::OutlinesIntoRows), whose fill costs the rows it crosses, not the
// painter's sweep, and for which bands would only add the pieces' overlaps.
void PolylineInBands(CDC* dc, const POINT* pts, int n, const CRect& clip);
