#include "app/BlankView.h"

#include "app/SysControl.h"
#include "platform/ui/DC.h"

void CBlankView::OnDraw(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, SysCtrlGetColor(1));
}
