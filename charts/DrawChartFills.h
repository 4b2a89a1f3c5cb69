// One-pixel lines along a row or a column of a chart region filled as the one-pixel rectangles they
// are: a region draws a thousand sticks a frame and a grid line runs the plot's width, and a stroked
// line costs the painter several times a fill.
#pragma once
#include "platform/ui/DC.h"

#include <algorithm>

class CLineFills {
public:
    // Where a fill would not leave a stroked line's pixels (a raster operation, a scaled mapping, a
    // printer's device pixels) the lines are stroked with the selected pen.
    explicit CLineFills(CDC* dc)
        : m_dc(dc), m_bFill(dc->GetROP2() == R2_COPYPEN && dc->GetMapMode() == MM_TEXT && !dc->IsPrinting()),
          m_bHalves(dc->ThinPenOnHalves()), m_bk(m_bFill ? dc->SetBkColor(0) : 0)
    {}
    ~CLineFills()
    {
        if (m_bFill)
            m_dc->SetBkColor(m_bk); // a fill takes the background colour; the texts after keep theirs
    }
    CLineFills(const CLineFills&) = delete;
    CLineFills& operator=(const CLineFills&) = delete;

    // false: the caller selects the line's pen before each Line
    bool Fills() const { return m_bFill; }
    // the line from (x1, y1) to (x2, y2) covering the pixels the stroked line would (see
    // CDC::ThinPenOnHalves); a slanted one is stroked
    void Line(int x1, int y1, int x2, int y2, COLORREF c)
    {
        if (!m_bFill || (x1 != x2 && y1 != y2)) {
            m_dc->MoveTo(x1, y1);
            m_dc->LineTo(x2, y2);
            return;
        }
        if (x1 == x2)
            Fill(y1, y2, [&](int top, int bottom) { m_dc->FillSolidRect(x1, top, 1, bottom - top, c); });
        else
            Fill(x1, x2, [&](int left, int right) { m_dc->FillSolidRect(left, y1, right - left, 1, c); });
    }

private:
    // the stroked line's pixels along its axis, from one point to the other: the lower end left out,
    // or on a dense screen the last point
    template <class Fn>
    void Fill(int from, int to, Fn&& fill) const
    {
        if (from == to)
            return;
        int lo = std::min(from, to), hi = std::max(from, to);
        if (m_bHalves && to < from)
            ++lo, ++hi;
        fill(lo, hi);
    }

    CDC* m_dc;
    bool m_bFill;
    bool m_bHalves;
    COLORREF m_bk;
};
