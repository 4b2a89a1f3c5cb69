/*
 * Paints a title bar only while data is set: a solid fill, a one-pixel outline, then the text one
 * pixel inside that outline, with the DC's pen, font, mode and colour put back afterwards.
 */
#include "pages/DrawFilledTitle.h"

#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "platform/ui/DC.h"

void CDrawFilledTitle::SetData(const void* data, CBasePageView* pView)
{
    m_pData = data;
    // Invalidates whether data is set or cleared, so the view redraws the bar's area both when it
    // appears and when it hides.
    InvalidateIn(pView);
}

void CDrawFilledTitle::Draw(CDC* pDC, const CRect&)
{
    if (!m_pData)
        return;
    CRect r = m_position;
    pDC->FillSolidRect(&r, Services().Color(1));
    CPen edge(PS_SOLID, 1, Services().Color(36));
    CPen* oldPen = pDC->SelectObject(&edge);
    pDC->MoveTo(r.left, r.top);
    // The outline stops at right-1 and bottom-1 because the rectangle's right and bottom edges are
    // exclusive.
    pDC->LineTo(r.right - 1, r.top);
    pDC->LineTo(r.right - 1, r.bottom - 1);
    pDC->LineTo(r.left, r.bottom - 1);
    pDC->LineTo(r.left, r.top);
    pDC->SelectObject(oldPen);
    CFont* oldFont = m_pFont ? pDC->SelectObject(m_pFont) : nullptr;
    const int mode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF c = pDC->SetTextColor(Services().Color(33));
    r.DeflateRect(1, 1);
    pDC->DrawText(m_strText, &r, m_nFormat);
    pDC->SetTextColor(c);
    pDC->SetBkMode(mode);
    if (m_pFont)
        pDC->SelectObject(oldFont);
}
