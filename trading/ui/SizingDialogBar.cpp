/*
 * Sizes and paints a dialog bar that can dock or float. Floating sizes follow the length the frame
 * passes in, and docked sizes span the frame's width with a capped height. Create must run first:
 * it records the frame and starts both sizes at the default.
 */
#include "trading/ui/SizingDialogBar.h"

#include "platform/ui/DC.h"

BOOL CSizingDialogBar::Create(CFrameWnd* pFrame, UINT nIDTemplate, UINT nStyle, UINT nID, BOOL bRememberSizes)
{
    m_pFrame = pFrame;
    m_bFloating = false;
    m_bRememberSizes = bRememberSizes;
    if (!CDialogBar::Create(pFrame, nIDTemplate, nStyle, nID))
        return FALSE;
    m_szDocked = m_szFloating = m_sizeDefault;
    return TRUE;
}

CSize CSizingDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    // Fixed layout asks the same question as a docked dynamic layout, with no length.
    return CalcDynamicLayout(0, (bStretch ? LM_STRETCH : 0) | (bHorz ? LM_HORZDOCK | LM_HORZ : LM_VERTDOCK));
}

CSize CSizingDialogBar::CalcDynamicLayout(int nLength, DWORD dwMode)
{
    if (!(dwMode & (LM_HORZDOCK | LM_VERTDOCK))) {
        if (dwMode & LM_MRUWIDTH)
            return m_szFloating;
        // LM_LENGTHY means nLength is a height; otherwise it is a width.
        if (dwMode & LM_LENGTHY) {
            m_szFloating.cy = nLength;
            if (m_bRememberSizes)
                m_szDocked.cy = nLength;
        } else {
            m_szFloating.cx = nLength;
            if (m_bRememberSizes)
                m_szDocked.cx = nLength;
        }
        return m_szFloating;
    }
    if (dwMode & LM_STRETCH)
        return (dwMode & LM_HORZ) ? CSize(32767, m_szDocked.cy) : CSize(m_szDocked.cx, 32767);
    if (m_pFrame) {
        CRect rc;
        m_pFrame->GetClientRect(&rc);
        m_szDocked.cx = rc.Width();
        // The docked height leaves 20 pixels of the client area: with a 600-high client, a height
        // of 700 becomes 580, and a client under 20 high gives 0.
        int cap = rc.Height() - 20;
        if (m_szDocked.cy > cap)
            m_szDocked.cy = cap < 0 ? 0 : cap;
    }
    return m_szDocked;
}

void CSizingDialogBar::SetDockedHeight(int cy)
{
    m_szDocked.cy = cy < m_nMinDockedHeight ? m_nMinDockedHeight : cy;
    // The frame relayout makes the new height take effect at once.
    if (m_pFrame)
        m_pFrame->RecalcLayout();
}

void CSizingDialogBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
    if (m_bFloating)
        return;
    // the gripper: two raised bars along the left edge
    const COLORREF hi = m_bRefreshMark ? 0x0000FF : m_crHighlight;
    // Each bar is three one-pixel columns (highlight, face, shadow) inset 10 from top and bottom;
    // m_bRefreshMark swaps the highlight for a fixed colour.
    for (int x : {2, 6}) {
        dc.FillSolidRect(x, 10, 1, rc.Height() - 20, hi);
        dc.FillSolidRect(x + 1, 10, 1, rc.Height() - 20, ::GetSysColor(COLOR_BTNFACE));
        dc.FillSolidRect(x + 2, 10, 1, rc.Height() - 20, m_crShadow);
    }
}
