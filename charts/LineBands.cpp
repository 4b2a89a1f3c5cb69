#include "charts/LineBands.h"

#include <algorithm>

namespace {
constexpr int kBand = 64; // logical pixels: a few dozen bars of a dense chart

bool Same(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// whether the line's stroke is an outline the painter fills (a pen wider than a device pixel)
bool Outlined(const CDC* dc, const CPen* pen)
{
    return pen && pen->m_nStyle == PS_SOLID && (pen->m_nWidth > 1 || dc->ThinPenOnHalves());
}
} // namespace

void PolylineInBands(CDC* dc, const POINT* pts, int n, const CRect& clip)
{
    const CPen* pen = dc->GetCurrentPen();
    bool bBands = n > 8 && Outlined(dc, pen) && dc->GetROP2() == R2_COPYPEN && dc->GetMapMode() == MM_TEXT &&
                  !dc->IsPrinting() && pts[n - 1].x - pts[0].x > 2 * kBand;
    for (int i = 1; bBands && i < n; ++i)
        bBands = pts[i].x >= pts[i - 1].x;
    if (!bBands) {
        dc->Polyline(pts, n);
        return;
    }
    // a one-pixel pen's outline written into the image's rows costs what it crosses: bands would
    // only add their pieces' overlaps and sides
    if (pen->m_nWidth <= 1 && dc->OutlinesIntoRows()) {
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
        dc->Polyline(pts, n);
        dc->RestoreDC(saved);
        return;
    }
    // how far the stroke reaches from its points: half the pen, its square ends, a miter join up to
    // twice the pen from its corner
    const int reach = 3 * std::max(1, pen->m_nWidth) + 2;
    const int from = std::max(clip.left, pts[0].x - reach), to = std::min(clip.right, pts[n - 1].x + reach + 1);
    int first = 0; // the first segment (pts[i] to pts[i + 1]) reaching the band
    for (int left = from; left < to; left += kBand) {
        const int right = std::min(left + kBand, to);
        while (first < n - 1 && pts[first + 1].x < left - reach)
            ++first;
        int last = first; // one past the last segment reaching it
        while (last < n - 1 && pts[last].x < right + reach)
            ++last;
        if (last == first)
            continue;
        // two steps more on each side: the piece's own ends (their caps, the last point left out)
        // and the joins next to them lie outside the band
        int a = first, b = last;
        for (int k = 0; k < 2 && a > 0;)
            k += Same(pts[a - 1], pts[a]) ? 0 : 1, --a;
        for (int k = 0; k < 2 && b < n - 1;)
            k += Same(pts[b + 1], pts[b]) ? 0 : 1, ++b;
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(left, clip.top, right, clip.bottom);
        dc->Polyline(pts + a, b - a + 1);
        dc->RestoreDC(saved);
    }
}
