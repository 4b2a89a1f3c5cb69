/*
 * Builds the frame window and its control bars on Qt. A frame is a QMainWindow whose central body
 * widget holds the bars and the view, placed by hand in RecalcLayout; an event filter on the body
 * calls RecalcLayout on every resize. Each bar reports its thickness through CalcFixedLayout.
 * RecalcLayout cuts a strip for each visible bar, in child order, off the rectangle that is left,
 * and the first AFX_IDW_PANE_FIRST child gets the rest. Toolbar buttons post WM_COMMAND to the
 * frame, which offers each command to the active view before its own handlers. When the loop goes
 * idle, each visible bar refreshes its panes, buttons or controls through CCmdUI, which the active
 * view answers.
 */
#include "platform/ui/AppFrame.h"
#include "platform/ui/Splitter.h"

#include "platform/ui/App.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)
IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

namespace {
// lays the frame out again whenever its body changes size
class CBodyWatcher : public QObject {
public:
    // Keeps the frame's handle and looks the frame up again through FromHandle on each resize,
    // instead of holding the pointer.
    explicit CBodyWatcher(CFrameWnd* pFrame) : m_hFrame(pFrame->GetSafeHwnd()) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            if (auto* f = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(m_hFrame)))
                f->RecalcLayout();
        // Returning false lets the body still receive its own resize event.
        return false;
    }
    HWND m_hFrame;
};
} // namespace

// ---- CControlBar
CSize CControlBar::CalcFixedLayout(BOOL, BOOL bHorz)
{
    if (!GetWidget())
        return CSize();
    const QSize hint = GetWidget()->sizeHint();
    // A positive m_nFixedSize wins. Otherwise the widget's size hint gives the thickness: its
    // height for a horizontal bar, its width for a vertical one.
    const int fixed = m_nFixedSize > 0 ? m_nFixedSize : (bHorz ? hint.height() : hint.width());
    // 32767 along the bar means "as long as there is room"; RecalcLayout uses only the thickness
    // and gives the bar the full width or height that is left.
    return bHorz ? CSize(32767, std::max(fixed, 0)) : CSize(std::max(fixed, 0), 32767);
}

// Walks up the parents to the nearest frame, which need not be the direct parent.
CFrameWnd* CControlBar::GetParentFrame() const
{
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(p))
            return f;
    return nullptr;
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // what the bar's own class leaves alone goes on to the frame
    if (message == WM_COMMAND || message == WM_NOTIFY) {
        // A nonzero result from the bar's own handling ends the message. A zero result sends it on
        // to the frame, so bar commands reach the frame's handlers.
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        if (r)
            return r;
        if (CFrameWnd* f = GetParentFrame())
            return f->SendMessage(message, wParam, lParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- CStatusBar
BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    // With no side bits the status bar goes to the bottom. The side bits are kept in m_dwBarStyle
    // and taken out of the window style.
    m_dwBarStyle = dwStyle & CBRS_ALIGN_ANY ? dwStyle & CBRS_ALIGN_ANY : CBRS_BOTTOM;
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "宋体");
    m_font.CreateFontIndirect(&lf);
    m_clrBackground = GetSysColor(COLOR_BTNFACE);
    if (!CWnd::Create(nullptr, nullptr, (dwStyle & ~CBRS_ALIGN_ANY) | WS_CHILD, CRect(), pParentWnd, nID))
        return FALSE;
    // Lays the frame out again so the new bar gets its strip at once.
    if (auto* f = GetParentFrame())
        f->RecalcLayout();
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int n)
{
    m_panes.clear();
    for (int i = 0; ids && i < n; ++i) {
        // the first separator pane takes the room left over, as usual
        const bool bStretch = i == 0 && ids[i] == ID_SEPARATOR;
        m_panes.push_back(
            Pane{ids[i], bStretch ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL, bStretch ? 0 : 80, CString()});
    }
    Invalidate();
    return TRUE;
}

void CStatusBar::SetPaneInfo(int i, UINT nID, UINT nStyle, int cx)
{
    if (i < 0 || i >= GetCount())
        return;
    m_panes[static_cast<std::size_t>(i)].nID = nID;
    m_panes[static_cast<std::size_t>(i)].nStyle = nStyle;
    // A negative width is stored as 0.
    m_panes[static_cast<std::size_t>(i)].cxWidth = std::max(0, cx);
    Invalidate();
}

void CStatusBar::GetPaneInfo(int i, UINT& nID, UINT& nStyle, int& cx) const
{
    // An index out of range reports zeros instead of leaving the outputs unset.
    if (i < 0 || i >= GetCount()) {
        nID = nStyle = 0;
        cx = 0;
        return;
    }
    const Pane& p = m_panes[static_cast<std::size_t>(i)];
    nID = p.nID;
    nStyle = p.nStyle;
    cx = p.cxWidth;
}

BOOL CStatusBar::SetPaneText(int i, LPCTSTR s, BOOL bUpdate)
{
    if (i < 0 || i >= GetCount())
        return FALSE;
    CString& t = m_panes[static_cast<std::size_t>(i)].strText;
    const CString n(s ? s : "");
    // Repaints only when the text really changes, and then only that pane's rectangle when bUpdate
    // asks for it.
    if (t != n) {
        t = n;
        if (bUpdate) {
            CRect rc;
            GetItemRect(i, &rc);
            InvalidateRect(&rc);
        }
    }
    return TRUE;
}

CString CStatusBar::GetPaneText(int i) const
{
    return i >= 0 && i < GetCount() ? m_panes[static_cast<std::size_t>(i)].strText : CString();
}

int CStatusBar::CommandToIndex(UINT nID) const
{
    // The first pane with the id wins; all separators share ID_SEPARATOR, so asking for it finds
    // the first one.
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<std::size_t>(i)].nID == nID)
            return i;
    return -1;
}

UINT CStatusBar::GetItemID(int i) const
{
    return i >= 0 && i < GetCount() ? m_panes[static_cast<std::size_t>(i)].nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!lpRect)
        return;
    CRect client;
    GetClientRect(&client);
    int fixed = 0;
    int stretch = 0;
    for (const Pane& p : m_panes) {
        fixed += (p.nStyle & SBPS_STRETCH) ? 0 : p.cxWidth + 2;
        stretch += (p.nStyle & SBPS_STRETCH) ? 1 : 0;
    }
    // The width left after the fixed panes, each with its 2-pixel gap, is shared equally among the
    // stretch panes, and any remainder is dropped. Client 300 wide with panes stretch, 80, 80:
    // fixed = 82 + 82 = 164, extra = (300 − 2 − 164) / 1 = 134. Pane 0 spans 2 to 136, pane 1
    // spans 138 to 218 and pane 2 spans 220 to 300.
    const int extra = stretch ? std::max(0, client.Width() - 2 - fixed) / stretch : 0;
    int x = 2;
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = m_panes[static_cast<std::size_t>(i)];
        const int w = (p.nStyle & SBPS_STRETCH) ? extra : p.cxWidth;
        if (i == nIndex) {
            *lpRect = CRect(x, 2, x + w, std::max(2, client.Height() - 1));
            return;
        }
        x += w + 2;
    }
    *lpRect = CRect();
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL)
{
    const QFontMetrics fm(m_font.GetQFont());
    // The bar is the font height plus 6 pixels, and never lower than the height set through
    // SB_SETMINHEIGHT.
    return CSize(32767, std::max(m_nMinHeight, fm.height() + 6));
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget)
{
    for (int i = 0; i < GetCount(); ++i) {
        Pane& p = m_panes[static_cast<std::size_t>(i)];
        // Separators share one id, so they take no part in the update.
        if (p.nID == ID_SEPARATOR)
            continue;
        CCmdUI ui;
        ui.m_nID = p.nID;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_pOther = this;
        if (pTarget)
            pTarget->OnUpdateCmdUI(&ui);
        // Text changes only when the handler set it, and the enabled state changes only when the
        // handler handled the pane; an unanswered pane keeps what it had.
        if (ui.m_bTextSet)
            SetPaneText(i, ui.m_strText);
        if (ui.m_bHandled)
            p.nStyle = ui.m_bEnabled ? (p.nStyle & ~SBPS_DISABLED) : (p.nStyle | SBPS_DISABLED);
    }
}

LRESULT CStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // wParam carries the new minimum height. The frame is laid out again and TRUE reports the
    // message as handled.
    if (message == SB_SETMINHEIGHT) {
        m_nMinHeight = static_cast<int>(wParam);
        if (auto* f = GetParentFrame())
            f->RecalcLayout();
        return TRUE;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}

void CStatusBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = m_panes[static_cast<std::size_t>(i)];
        CRect item;
        GetItemRect(i, &item);
        if (!(p.nStyle & SBPS_NOBORDERS))
            dc.Draw3dRect(&item, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        // Text sits 3 pixels in from the sides and 1 pixel in from the top and bottom.
        item.DeflateRect(3, 1);
        dc.SetTextColor(GetSysColor((p.nStyle & SBPS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        // A disabled pane shows its border and no text.
        if (!(p.nStyle & SBPS_DISABLED))
            dc.DrawText(p.strText, &item, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

// ---- CToolBar
BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    // With no side bits a toolbar goes to the top.
    m_dwBarStyle = dwStyle & CBRS_ALIGN_ANY ? dwStyle & CBRS_ALIGN_ANY : CBRS_TOP;
    if (!CWnd::Create(nullptr, nullptr, (dwStyle & ~CBRS_ALIGN_ANY) | WS_CHILD, CRect(), pParentWnd, nID))
        return FALSE;
    if (auto* f = GetParentFrame())
        f->RecalcLayout();
    return TRUE;
}

QWidget* CToolBar::CreateWidget(QWidget* parent, DWORD)
{
    auto* t = new QToolBar(parent);
    // Fixed in place and showing text only, since buttons here have no images.
    t->setMovable(false);
    t->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return t;
}

BOOL CToolBar::SetButtons(const UINT* ids, int n)
{
    auto* t = qobject_cast<QToolBar*>(GetWidget());
    if (!t)
        return FALSE;
    // QToolBar counts separators among its actions, so m_ids and actions() stay in step index by
    // index. SetButtonText, CommandToIndex and OnUpdateCmdUI all rely on this.
    t->clear();
    m_ids.clear();
    for (int i = 0; ids && i < n; ++i) {
        m_ids.push_back(ids[i]);
        if (ids[i] == ID_SEPARATOR) {
            t->addSeparator();
            continue;
        }
        // The button shows its numeric id until SetButtonText gives it a label.
        QAction* a = t->addAction(QString::number(ids[i]));
        const UINT id = ids[i];
        // The lambda holds the bar's handle and the command id, not this, and finds the bar again
        // when clicked. It posts, so the command runs after the click handling has returned.
        const HWND hBar = GetSafeHwnd();
        QObject::connect(a, &QAction::triggered, t, [hBar, id] {
            auto* bar = dynamic_cast<CToolBar*>(CWnd::FromHandle(hBar));
            if (CFrameWnd* f = bar ? bar->GetParentFrame() : nullptr)
                f->PostMessage(WM_COMMAND, id, 0);
        });
    }
    return TRUE;
}

BOOL CToolBar::SetButtonText(int i, LPCTSTR s)
{
    auto* t = qobject_cast<QToolBar*>(GetWidget());
    if (!t || i < 0 || i >= t->actions().size())
        return FALSE;
    // The index counts separators too, as positions in SetButtons' list.
    t->actions()[i]->setText(QString::fromUtf8(s ? s : ""));
    return TRUE;
}

int CToolBar::CommandToIndex(UINT nID) const
{
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == nID && nID != ID_SEPARATOR)
            return static_cast<int>(i);
    return -1;
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) { return CControlBar::CalcFixedLayout(bStretch, bHorz); }

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget)
{
    auto* t = qobject_cast<QToolBar*>(GetWidget());
    if (!t || !pTarget)
        return;
    // Bounded by both lists, so an action added to the toolbar by other code is never read past.
    for (std::size_t i = 0; i < m_ids.size() && i < static_cast<std::size_t>(t->actions().size()); ++i) {
        if (m_ids[i] == ID_SEPARATOR)
            continue;
        CCmdUI ui;
        ui.m_nID = m_ids[i];
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_pOther = this;
        pTarget->OnUpdateCmdUI(&ui);
        QAction* a = t->actions()[static_cast<int>(i)];
        if (ui.m_bHandled)
            a->setEnabled(ui.m_bEnabled);
        // A nonnegative m_nCheck means the handler set a check state. The button then becomes
        // checkable and stays so.
        if (ui.m_nCheck >= 0) {
            a->setCheckable(true);
            a->setChecked(ui.m_nCheck != 0);
        }
        if (ui.m_bTextSet)
            a->setText(QString::fromUtf8(ui.m_strText.c_str()));
    }
}

// ---- CDialogBar
BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID)
{
    const DialogTemplate* t = FindDialogTemplate(nIDTemplate);
    // An unknown template fails before any window is made.
    if (!t)
        return FALSE;
    m_dwBarStyle = nStyle & CBRS_ALIGN_ANY ? nStyle & CBRS_ALIGN_ANY : CBRS_TOP;
    // The template's size is in dialog units; m_sizeDefault keeps it in pixels for
    // CalcFixedLayout.
    const CRect size = DialogUnitsToPixels(CRect(0, 0, t->cx, t->cy));
    m_sizeDefault = CSize(size.Width(), size.Height());
    if (!CWnd::Create(nullptr, nullptr, (nStyle & ~CBRS_ALIGN_ANY) | WS_CHILD, CRect(0, 0, size.Width(), size.Height()),
                      pParentWnd, nID))
        return FALSE;
    // The bar fills its own background, so nothing underneath shows through between controls.
    GetWidget()->setAutoFillBackground(true);
    // The controls made from the template are kept in m_controls; OnUpdateCmdUI walks them later.
    CreateTemplateControls(this, *t, m_controls);
    if (auto* f = GetParentFrame())
        f->RecalcLayout();
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL, BOOL bHorz)
{
    return bHorz ? CSize(32767, m_sizeDefault.cy) : CSize(m_sizeDefault.cx, 32767);
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget)
{
    if (!pTarget)
        return;
    for (auto& c : m_controls) {
        // Skips controls that have no window or no positive id, since neither can match a command
        // handler.
        if (!c->GetSafeHwnd() || c->GetDlgCtrlID() <= 0)
            continue;
        CCmdUI ui;
        ui.m_nID = static_cast<UINT>(c->GetDlgCtrlID());
        ui.m_pOther = c.get();
        pTarget->OnUpdateCmdUI(&ui);
        if (!ui.m_bHandled)
            continue;
        c->EnableWindow(ui.m_bEnabled);
        // A check state is applied only to buttons.
        if (ui.m_nCheck >= 0)
            if (auto* b = dynamic_cast<CButton*>(c.get()))
                b->SetCheck(ui.m_nCheck);
        if (ui.m_bTextSet)
            c->SetWindowText(ui.m_strText);
    }
}

// ---- CFrameWnd
CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // Turned off before DestroyWindow so that PostNcDestroy, which deletes this when the flag is
    // set, does not delete the object while its destructor runs.
    m_bAutoDelete = false;
    if (GetWidget())
        DestroyWindow();
}

QWidget* CFrameWnd::CreateWidget(QWidget* parent, DWORD)
{
    auto* w = new QMainWindow(parent);
    // The body is a child of the main window, which owns it; bars and the view are laid out inside
    // it.
    m_pBody = new QWidget(w);
    w->setCentralWidget(m_pBody);
    return w;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       LPCTSTR lpszMenuName, DWORD dwExStyle)
{
    // WS_CHILD is removed from the style, so a frame is never made as a child window.
    if (!CWnd::Create(lpszClassName, lpszWindowName, dwStyle & ~WS_CHILD, rect, pParentWnd, 0))
        return FALSE;
    // Made only after Create succeeds, since the watcher keeps the frame's handle.
    m_pBodyWatcher = std::make_unique<CBodyWatcher>(this);
    m_pBody->installEventFilter(m_pBodyWatcher.get());
    return TRUE;
}

BOOL CFrameWnd::SetMenu(CMenu* pMenu)
{
    CWnd::SetMenu(pMenu);
    DrawMenuBar();
    return TRUE;
}

void CFrameWnd::DrawMenuBar()
{
    auto* w = qobject_cast<QMainWindow*>(GetWidget());
    if (!w)
        return;
    // With no menu or no menu handle, the menu bar is emptied.
    if (!m_pMenu || !m_pMenu->GetSafeHmenu()) {
        w->menuBar()->clear();
        return;
    }
    CMenu::FillMenuBar(w->menuBar(), m_pMenu->GetSafeHmenu(), this);
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pOld = m_pActiveView;
    // Setting the same view again does nothing, and no notification is sent.
    if (pOld == pViewNew)
        return;
    m_pActiveView = pViewNew;
    // a splitter frames the active view: the panes of both draw their borders anew
    for (CView* v : {pOld, pViewNew})
        if (v && CWnd::FromHandle(v->GetSafeHwnd()) == v)
            if (auto* s = dynamic_cast<CSplitterWnd*>(v->GetParent()))
                s->RedrawSplitter();
    if (!bNotify)
        return;
    // The new view's handle is taken before the old view's callback runs. The new view is notified
    // only if that handle still maps to it after that call.
    const HWND hNew = pViewNew ? pViewNew->GetSafeHwnd() : 0;
    if (pOld && CWnd::FromHandle(pOld->GetSafeHwnd()) == pOld)
        pOld->OnActivateView(FALSE, pViewNew, pOld);
    if (pViewNew && CWnd::FromHandle(hNew) == pViewNew)
        pViewNew->OnActivateView(TRUE, pViewNew, pOld);
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (!m_pBody)
        return;
    // Starts from the whole body. Each bar cuts its strip off one side, and the view takes what is
    // left.
    CRect rc(0, 0, m_pBody->width(), m_pBody->height());
    CWnd* pView = nullptr;
    // Runs over a copy, so anything that changes the child list during the moves does not disturb
    // the loop.
    for (CWnd* c : std::vector<CWnd*>(GetChildren())) {
        // The first child with the AFX_IDW_PANE_FIRST id becomes the view, whether or not it is
        // visible.
        if (static_cast<UINT>(c->GetDlgCtrlID()) == AFX_IDW_PANE_FIRST && !pView)
            pView = c;
        auto* bar = dynamic_cast<CControlBar*>(c);
        if (!bar || !bar->IsWindowVisible())
            continue;
        const DWORD side = bar->GetBarStyle() & CBRS_ALIGN_ANY;
        // A bar with no side bits is placed as a top bar.
        const bool bHorz = side == CBRS_TOP || side == CBRS_BOTTOM || side == 0;
        const CSize sz = bar->CalcFixedLayout(TRUE, bHorz);
        // Bars earlier in child order take the outer strips. Body 800×600 with a 30-high top bar
        // and then a 22-high bottom bar: the top bar gets (0,0)–(800,30), the bottom bar gets
        // (0,578)–(800,600), and the view gets (0,30)–(800,578). Each strip is clamped to the room
        // left, so late bars can get nothing.
        if (side == CBRS_BOTTOM) {
            const int h = std::min<int>(sz.cy, rc.Height());
            bar->MoveWindow(rc.left, rc.bottom - h, rc.Width(), h);
            rc.bottom -= h;
        } else if (side == CBRS_LEFT) {
            const int w = std::min<int>(sz.cx, rc.Width());
            bar->MoveWindow(rc.left, rc.top, w, rc.Height());
            rc.left += w;
        } else if (side == CBRS_RIGHT) {
            const int w = std::min<int>(sz.cx, rc.Width());
            bar->MoveWindow(rc.right - w, rc.top, w, rc.Height());
            rc.right -= w;
        } else {
            const int h = std::min<int>(sz.cy, rc.Height());
            bar->MoveWindow(rc.left, rc.top, rc.Width(), h);
            rc.top += h;
        }
    }
    if (pView)
        pView->MoveWindow(&rc);
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL)
{
    if (!pBar)
        return;
    pBar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    // Hiding a bar frees its strip, because RecalcLayout skips bars that are not visible.
    RecalcLayout();
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    // Runs over a copy of the child list, and refreshes visible bars only.
    for (CWnd* c : std::vector<CWnd*>(GetChildren()))
        if (auto* bar = dynamic_cast<CControlBar*>(c); bar && bar->IsWindowVisible())
            bar->OnUpdateCmdUI(this);
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // commands: the active view first, then the frame's own class
    if (message == WM_COMMAND && m_pActiveView && CWnd::FromHandle(m_pActiveView->GetSafeHwnd()) == m_pActiveView &&
        m_pActiveView->SendMessage(WM_COMMAND, wParam, lParam))
        return TRUE;
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CFrameWnd::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    // Update requests go to the live active view only. With no such view the answer is FALSE and
    // the bars keep their state.
    if (m_pActiveView && CWnd::FromHandle(m_pActiveView->GetSafeHwnd()) == m_pActiveView)
        return m_pActiveView->OnUpdateCmdUI(pCmdUI);
    return FALSE;
}

void CFrameWnd::PostNcDestroy()
{
    // The widgets are gone by now, so the pointers into them are cleared.
    m_pBody = nullptr;
    m_pActiveView = nullptr;
    // Closing the main frame clears the application's main window and ends the event loop with
    // code 0.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    if (m_bAutoDelete)
        delete this;
}
