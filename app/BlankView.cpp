/*
 * Sets up the blank page. On first update it creates one centred, single-line title in font 18
 * showing the program title, and makes the whole view one layout cell. Each relayout pins that
 * title to the top of the cell, and typed characters are passed to the frame.
 */
#include "app/BlankView.h"
#include "pages/FrameServices.h"
#include "pages/PageCommands.h"

#include "app/App.h"
#include "pages/SysControl.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/DC.h"

IMPLEMENT_DYNCREATE(CBlankView, CBasePageView)

CBlankView::CBlankView() { m_pvInfo.wKind = PAGE_KIND; }

void CBlankView::OnInitialUpdate()
{
    CBasePageView::OnInitialUpdate();
    // The title is created only once, so a repeated initial update keeps the same draw object.
    if (!m_pTitle) {
        m_pTitle = new CDrawTitle(CRect(), ProgramPaths().strAppTitle.c_str(), SysCtrlGetFont(18),
                                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        AddDrawObject(m_pTitle);
    }
    // one cell over the whole view; the title takes a line at its top
    static const LayoutSpec spec{LAYOUT_REST, 0, 0, 0.0f};
    static const LayoutCell cell{0, 1, 0, 0, 1, 1};
    SetLayout(1, 1, &spec, &spec, &cell);
}

BOOL CBlankView::RecalcLayout()
{
    if (!m_pTitle)
        return TRUE;
    const CRect cell = GetLayoutCellRect(0, 0);
    int line = 24;
    if (CFont* f = SysCtrlGetFont(18)) {
        LOGFONT lf{};
        f->GetLogFont(&lf);
        // The strip is twice the font height, whatever its sign. An lfHeight of -12 gives a
        // 24-pixel strip, and with no font the strip stays 24.
        line = (lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight) * 2;
    }
    m_pTitle->MoveTo(CRect(cell.left, cell.top, cell.right, cell.top + line), this);
    return TRUE;
}

void CBlankView::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // A key is passed on only when frame services exist and the view sits inside a frame;
    // otherwise it is dropped.
    if (IFrameServices* f = Services().Frame(); f && GetParentFrame())
        f->TypeOnFrame(nChar);
}
