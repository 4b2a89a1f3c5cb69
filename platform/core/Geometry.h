// Rectangles, points and sizes with the Windows layout (LONG fields, right/bottom exclusive).
#pragma once
#include "platform/core/WinTypes.h"

#include <algorithm>

// The field order and types follow the Windows layout, so these can be passed by pointer where
// that layout is expected.
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

// compared as the plain structures, so mixed and derived operands have one candidate
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// CSize, CPoint and CRect add no fields, so each converts implicitly from and passes as its plain
// structure.
class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int x, int y) : SIZE{x, y} {}
    CSize(SIZE s) : SIZE(s) {}
    CSize operator+(SIZE o) const { return CSize(cx + o.cx, cy + o.cy); }
    CSize operator-(SIZE o) const { return CSize(cx - o.cx, cy - o.cy); }
};

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x_, int y_) : POINT{x_, y_} {}
    CPoint(POINT p) : POINT(p) {}
    // Lets a size be used as a point: CSize(3, 4) becomes the point (3, 4).
    CPoint(SIZE s) : POINT{s.cx, s.cy} {}
    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    void Offset(POINT p) { Offset(p.x, p.y); }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    // A point minus a point is the distance between them: (5, 7) - (2, 3) is CSize(3, 4).
    CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    CPoint& operator+=(SIZE s)
    {
        Offset(s.cx, s.cy);
        return *this;
    }
    CPoint& operator-=(SIZE s)
    {
        Offset(-s.cx, -s.cy);
        return *this;
    }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // A null pointer gives the all-zero rectangle.
    CRect(const RECT* r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
    // With p (10, 20) and s (30, 40) this gives {10, 20, 40, 60}.
    CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
    CRect(POINT tl, POINT br) : RECT{tl.x, tl.y, br.x, br.y} {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Integer division truncates toward zero: {0, 0, 5, 5} centres on (2, 2) and {-5, -5, 0, 0} on
    // (-2, -2).
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Lets a CRect be passed straight to the pointer-taking functions below.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }

    // empty when it has no area (width or height <= 0)
    BOOL IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
    // {5, 5, 5, 5} is empty but not null; only all four fields at zero count as null.
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // right and bottom edges are outside
    BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }

    // Each side moves outward: {10, 10, 20, 20} inflated by (2, 3) becomes {8, 7, 22, 23};
    // negative amounts shrink it.
    void InflateRect(int dx, int dy)
    {
        left -= dx;
        top -= dy;
        right += dx;
        bottom += dy;
    }
    void InflateRect(int l, int t, int r, int b)
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
    void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    // {10, 0, 0, 5} becomes {0, 0, 10, 5}; the other functions do not normalize for themselves.
    void NormalizeRect()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    // the overlap; an empty result is all zeros and returns FALSE
    BOOL IntersectRect(const RECT* a, const RECT* b)
    {
        // {0, 0, 10, 10} and {5, 5, 20, 20} overlap in {5, 5, 10, 10}. Two rectangles that only
        // touch, {0, 0, 10, 10} and {10, 0, 20, 10}, give width 0 and return FALSE. The result is
        // built before this object is written, so a or b may be this.
        CRect r(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                std::min(a->bottom, b->bottom));
        if (r.IsRectEmpty()) {
            SetRectEmpty();
            return FALSE;
        }
        *this = r;
        return TRUE;
    }
    // the bounding rectangle; an empty operand does not count
    BOOL UnionRect(const RECT* a, const RECT* b)
    {
        // Copies first, so a or b may point at this. A null pointer counts as an empty operand.
        const CRect ra(a), rb(b);
        // {0, 0, 0, 0} united with {2, 2, 4, 4} gives {2, 2, 4, 4}; the empty operand does not
        // stretch the result to the origin.
        if (ra.IsRectEmpty()) {
            *this = rb.IsRectEmpty() ? CRect() : rb;
        } else if (rb.IsRectEmpty()) {
            *this = ra;
        } else {
            SetRect(std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right),
                    std::max(ra.bottom, rb.bottom));
        }
        return !IsRectEmpty();
    }
    CRect operator&(const RECT& r) const
    {
        CRect o;
        o.IntersectRect(this, &r);
        return o;
    }
    CRect operator|(const RECT& r) const
    {
        CRect o;
        o.UnionRect(this, &r);
        return o;
    }
    CRect& operator&=(const RECT& r)
    {
        // The current value is copied and used as the first operand before this object is
        // rewritten.
        const CRect a(*this);
        IntersectRect(&a, &r);
        return *this;
    }
    CRect& operator|=(const RECT& r)
    {
        const CRect a(*this);
        UnionRect(&a, &r);
        return *this;
    }
};

// These wrappers build a CRect from the pointer, so a null r reads as the zero rectangle here and
// in IsRectEmpty.
inline BOOL PtInRect(const RECT* r, POINT p) { return CRect(r).PtInRect(p); }
inline BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b)
{
    CRect r;
    BOOL ok = r.IntersectRect(a, b);
    *out = r;
    return ok;
}
inline BOOL IsRectEmpty(const RECT* r) { return CRect(r).IsRectEmpty(); }
// Writes the moved rectangle back through r and always returns TRUE; InflateRect below does the
// same.
inline BOOL OffsetRect(RECT* r, int dx, int dy)
{
    CRect c(r);
    c.OffsetRect(dx, dy);
    *r = c;
    return TRUE;
}
inline BOOL InflateRect(RECT* r, int dx, int dy)
{
    CRect c(r);
    c.InflateRect(dx, dy);
    *r = c;
    return TRUE;
}
