#include "app/BlankView.h"

#include "app/SysControl.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/DC.h"

void CBlankView::OnDraw(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, SysCtrlGetColor(1));
}

void CBlankView::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (CWnd* f = GetParentFrame())
        f->SendMessage(WM_CHAR, nChar, MAKELONG(static_cast<WORD>(nRepCnt), static_cast<WORD>(nFlags)));
}
