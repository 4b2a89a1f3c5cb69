/*
 * Implements the panel base and the plain title. SetSize and MoveHandleTo both reshape a panel
 * through MoveTo, so its minimum-size check and its invalidation cover every change of position.
 * Serialize and Load share one 26-byte layout.
 */
#include "pages/DrawObj.h"

#include "pages/BasePageView.h"
#include "pages/PageServices.h"
#include "pages/core/Formatters.h"
#include "platform/ui/AppView.h"
#include "platform/ui/DC.h"

#include <cstring>

IMPLEMENT_DYNCREATE(CDrawObj, CObject)
IMPLEMENT_DYNCREATE(CDrawTitle, CDrawObj)

CDrawObj::CDrawObj(const CRect& rect) : m_rcRedraw(rect), m_rcSaved(rect), m_position(rect) {}

// A bundle handed over by ServeFrom wins over a holder's; with neither, ServicesNotHandedOver gets
// the panel's type name.
const CPageServices& CDrawObj::Services() const
{
    // a panel reads the bundle of the page that took it (or of whoever made it); none is a fault
    if (!m_pServices && m_pHolder)
        return m_pHolder->Services();
    if (!m_pServices)
        ServicesNotHandedOver(("the panel " + PartName(typeid(*this))).c_str());
    return *m_pServices;
}

void CDrawObj::Serialize(std::vector<BYTE>& out) const
{
    auto put = [&out](const void* p, std::size_t n) {
        const auto* b = static_cast<const BYTE*>(p);
        out.insert(out.end(), b, b + n);
    };
    // Writes left, top, right, bottom, min cx and min cy as 4 host-order bytes each, then the 2
    // flag bytes: 26 bytes, the layout Load reads.
    const int32_t v[6] = {m_position.left,   m_position.top, m_position.right,
                          m_position.bottom, m_sizeMin.cx,   m_sizeMin.cy};
    for (int32_t x : v)
        put(&x, 4);
    put(&m_wFlags, 2);
}

BOOL CDrawObj::Load(const BYTE* data, std::size_t len, CDocument* pDoc)
{
    // Input shorter than 26 bytes leaves the panel unchanged; on success the redraw rect follows
    // the new position, while the saved rect stays as it was.
    if (!data || len < 26)
        return FALSE;
    int32_t v[6];
    std::memcpy(v, data, sizeof v);
    m_position = CRect(v[0], v[1], v[2], v[3]);
    m_sizeMin = CSize(v[4], v[5]);
    std::memcpy(&m_wFlags, data + 24, 2);
    m_rcRedraw = m_position;
    m_pDocument = pDoc;
    return TRUE;
}

CPoint CDrawObj::GetHandle(int n) const
{
    const int l = m_position.left, t = m_position.top, r = m_position.right, b = m_position.bottom;
    const int cx = l + (r - l) / 2, cy = t + (b - t) / 2;
    // Handles go clockwise from top-left: 2 top-middle, 3 top-right, up to 8 left-middle; any
    // other n gives top-left. For (0,0,100,50), handle 4 is (100,25).
    switch (n) {
    case 2:
        return CPoint(cx, t);
    case 3:
        return CPoint(r, t);
    case 4:
        return CPoint(r, cy);
    case 5:
        return CPoint(r, b);
    case 6:
        return CPoint(cx, b);
    case 7:
        return CPoint(l, b);
    case 8:
        return CPoint(l, cy);
    default:
        return CPoint(l, t);
    }
}

HCURSOR CDrawObj::GetHandleCursor(int n) const
{
    // Opposite handles share a cursor; numbers outside 1..8 get none.
    switch (n) {
    case 1:
    case 5:
        return LoadStandardCursor(IDC_SIZENWSE);
    case 2:
    case 6:
        return LoadStandardCursor(IDC_SIZENS);
    case 3:
    case 7:
        return LoadStandardCursor(IDC_SIZENESW);
    case 4:
    case 8:
        return LoadStandardCursor(IDC_SIZEWE);
    default:
        return 0;
    }
}

void CDrawObj::SetSize(CSize size, CBasePageView* pView)
{
    MoveTo(CRect(m_position.left, m_position.top, m_position.left + size.cx, m_position.top + size.cy), pView);
}

BOOL CDrawObj::MoveTo(const CRect& rect, CBasePageView* pView)
{
    // An unchanged rect, or one under the minimum size, is refused without any invalidation. With
    // a view, the old area is invalidated before the move and the new area after it; without a
    // view, the document's views are told both before and after.
    if (rect == m_position || rect.Width() < m_sizeMin.cx || rect.Height() < m_sizeMin.cy)
        return FALSE;
    if (pView) {
        m_rcRedraw = m_position;
        pView->InvalidateObject(this);
        m_position = rect;
        m_rcRedraw = rect;
        pView->InvalidateObject(this);
        return TRUE;
    }
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, 1, this);
    m_position = rect;
    m_rcRedraw = rect;
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, 1, this);
    return TRUE;
}

CRect CDrawObj::GetHandleRect(int n, CBasePageView* pView) const
{
    CPoint p = GetHandle(n);
    // The square is built in device units and mapped back, so it stays 6 pixels on screen at any
    // mapping.
    if (pView)
        pView->LPtoDP(&p);
    CRect r(p.x - 3, p.y - 3, p.x + 3, p.y + 3);
    if (pView)
        pView->DPtoLP(&r);
    return r;
}

int CDrawObj::HitTest(int x, int y, CBasePageView* pView, int flags)
{
    // With a zero low flag byte, the point is tested against the position itself (right and bottom
    // excluded) and gives 1; otherwise the result is the first handle whose square holds the
    // point, or 0.
    if ((flags & 0xFF) == 0)
        return (m_position.left <= x && x < m_position.right && m_position.top <= y && y < m_position.bottom) ? 1 : 0;
    for (int n = 1; n <= GetHandleCount(); ++n) {
        const CRect r = GetHandleRect(n, pView);
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom)
            return n;
    }
    return 0;
}

BOOL CDrawObj::Intersects(const CRect& rect) const
{
    // Both rects are normalized, so a rectangle dragged backwards still meets the panel.
    if (m_wFlags & DRAWOBJ_NOHIT)
        return FALSE;
    CRect a = rect, b = m_position, r;
    a.NormalizeRect();
    b.NormalizeRect();
    return r.IntersectRect(&a, &b);
}

void CDrawObj::MoveHandleTo(int n, CPoint p, CBasePageView* pView)
{
    CRect r = m_position;
    // Each handle moves only the edges it sits on (handle 3 sets right and top); MoveTo may still
    // refuse the result.
    switch (n) {
    case 2:
        r.top = p.y;
        break;
    case 3:
        r.right = p.x;
        r.top = p.y;
        break;
    case 4:
        r.right = p.x;
        break;
    case 5:
        r.right = p.x;
        r.bottom = p.y;
        break;
    case 6:
        r.bottom = p.y;
        break;
    case 7:
        r.left = p.x;
        r.bottom = p.y;
        break;
    case 8:
        r.left = p.x;
        break;
    default:
        r.left = p.x;
        r.top = p.y;
        break;
    }
    MoveTo(r, pView);
}

void CDrawObj::InvalidateIn(CBasePageView* pView)
{
    m_rcRedraw = m_position;
    if (pView)
        pView->InvalidateObject(this);
}

void CDrawObj::FormatPrice(int32_t value, int32_t ref, int32_t divisor, int16_t decimals, char* out) const
{
    if (m_bFormat & 0x08)
        FormatPriceVsRefSigned(value, ref, divisor, decimals, out);
    else
        FormatPriceVsRef(value, ref, divisor, decimals, out);
}

CDrawTitle::CDrawTitle(const CRect& rect, const char* text, CFont* pFont, UINT format)
    : CDrawObj(rect), m_strText(text ? text : ""), m_nFormat(format), m_pFont(pFont)
{}

void CDrawTitle::SetText(const char* text, CBasePageView* pView)
{
    m_strText = text ? text : "";
    InvalidateIn(pView);
}

void CDrawTitle::Draw(CDC* pDC, const CRect&)
{
    // The font is put back only when one was selected; mode and colour are always restored.
    CFont* pOld = m_pFont ? pDC->SelectObject(m_pFont) : nullptr;
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = pDC->SetTextColor(Services().Color(COLOR_TEXT));
    CRect r = m_position;
    pDC->DrawText(m_strText, &r, m_nFormat);
    pDC->SetTextColor(oldColor);
    if (m_pFont)
        pDC->SelectObject(pOld);
    pDC->SetBkMode(oldMode);
}
