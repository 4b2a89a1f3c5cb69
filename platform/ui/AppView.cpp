/*
 * Implements the scrolling view, the base view's paint, print and activation handling, and the
 * document's list of views. A scroll view keeps one position, m_ptPos; OnScrollBy is where it
 * changes, clamping it to the total size less the client area, then syncing the Qt scroll bars
 * through UpdateBars and repainting. OnPrepareDC shifts the viewport origin by that position, and
 * OnPaint and OnPrint both run OnPrepareDC before OnDraw. A document and its views point at each
 * other, and AddView, RemoveView and both destructors keep the two sides in step.
 */
#include "platform/ui/AppView.h"

#include "platform/ui/AppFrame.h"
#include "platform/ui/Print.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CDocument, CObject)
IMPLEMENT_DYNAMIC(CScrollView, CView)

namespace {
// Pixel thickness of each scroll bar, used both for the bars' geometry and for shrinking the
// client rect.
constexpr int kBar = 17;
} // namespace

CScrollView::CScrollView() = default;
CScrollView::~CScrollView() = default;

int CScrollView::OnCreate(LPCREATESTRUCT)
{
    m_pHorz = new QScrollBar(Qt::Horizontal, GetWidget());
    m_pVert = new QScrollBar(Qt::Vertical, GetWidget());
    m_pHorz->hide();
    m_pVert->hide();
    // The lambda looks the view up by handle rather than capturing this, so a signal that no
    // longer maps to a CScrollView does nothing.
    const HWND h = GetSafeHwnd();
    auto moved = [h](bool bHorz, int v) {
        auto* self = dynamic_cast<CScrollView*>(CWnd::FromHandle(h));
        // UpdateBars sets the bars' values itself; m_bInUpdate stops those changes from scrolling
        // again.
        if (!self || self->m_bInUpdate)
            return;
        const CPoint pos = self->GetScrollPosition();
        // Turns the bar's absolute value into a relative move: at pos.y 40 a value of 100 scrolls
        // by (0, 60).
        self->OnScrollBy(bHorz ? CSize(v - pos.x, 0) : CSize(0, v - pos.y));
    };
    QObject::connect(m_pHorz, &QScrollBar::valueChanged, m_pHorz, [moved](int v) { moved(true, v); });
    QObject::connect(m_pVert, &QScrollBar::valueChanged, m_pVert, [moved](int v) { moved(false, v); });
    return 0;
}

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine)
{
    m_nMapMode = nMapMode;
    m_totalLog = CSize(std::max<LONG>(0, sizeTotal.cx), std::max<LONG>(0, sizeTotal.cy));
    m_pageDev = sizePage;
    m_lineDev = sizeLine;
    if (m_pageDev.cx == 0)
        m_pageDev.cx = m_totalLog.cx / 10;
    if (m_pageDev.cy == 0)
        m_pageDev.cy = m_totalLog.cy / 10;
    if (m_lineDev.cx == 0)
        m_lineDev.cx = std::max<LONG>(1, m_pageDev.cx / 10);
    if (m_lineDev.cy == 0)
        m_lineDev.cy = std::max<LONG>(1, m_pageDev.cy / 10);
    UpdateBars();
    // Clamps the current position into the new range.
    ScrollToPosition(m_ptPos);
}

void CScrollView::GetClientRect(LPRECT lpRect) const
{
    CWnd::GetClientRect(lpRect);
    if (!lpRect)
        return;
    if (m_pVert && m_pVert->isVisibleTo(GetWidget()))
        lpRect->right = std::max(lpRect->left, lpRect->right - kBar);
    if (m_pHorz && m_pHorz->isVisibleTo(GetWidget()))
        lpRect->bottom = std::max(lpRect->top, lpRect->bottom - kBar);
}

void CScrollView::UpdateBars()
{
    if (!GetWidget() || !m_pHorz || !m_pVert)
        return;
    m_bInUpdate = true;
    const int w = GetWidget()->width(), h = GetWidget()->height();
    // a bar shows when the total does not fit; one bar takes room from the other direction
    bool bV = m_totalLog.cy > h, bH = m_totalLog.cx > w;
    // A second pass lets one bar force the other: in a 300x300 window with a total of 310x290,
    // only the horizontal bar is needed at first, but its 17 pixels leave 283 in height, so the
    // vertical bar shows too.
    bV = m_totalLog.cy > h - (bH ? kBar : 0);
    bH = m_totalLog.cx > w - (bV ? kBar : 0);
    const int cw = w - (bV ? kBar : 0), ch = h - (bH ? kBar : 0);
    m_pVert->setVisible(bV);
    m_pHorz->setVisible(bH);
    m_pVert->setGeometry(w - kBar, 0, kBar, ch);
    m_pHorz->setGeometry(0, h - kBar, cw, kBar);
    // The maximum is the total less the visible extent, so a bar's value equals the scroll
    // position.
    m_pVert->setRange(0, std::max(0, static_cast<int>(m_totalLog.cy) - ch));
    m_pHorz->setRange(0, std::max(0, static_cast<int>(m_totalLog.cx) - cw));
    m_pVert->setPageStep(std::max(1, static_cast<int>(m_pageDev.cy)));
    m_pHorz->setPageStep(std::max(1, static_cast<int>(m_pageDev.cx)));
    m_pVert->setSingleStep(std::max(1, static_cast<int>(m_lineDev.cy)));
    m_pHorz->setSingleStep(std::max(1, static_cast<int>(m_lineDev.cx)));
    m_pVert->setValue(m_ptPos.y);
    m_pHorz->setValue(m_ptPos.x);
    m_bInUpdate = false;
}

void CScrollView::ScrollToPosition(POINT pt)
{
    const CPoint pos = m_ptPos;
    OnScrollBy(CSize(pt.x - pos.x, pt.y - pos.y));
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    CRect rc;
    // Goes through the overridden GetClientRect, so the visible bars are excluded, matching the
    // ranges UpdateBars sets.
    GetClientRect(&rc);
    const int maxX = std::max(0, static_cast<int>(m_totalLog.cx) - rc.Width());
    const int maxY = std::max(0, static_cast<int>(m_totalLog.cy) - rc.Height());
    const CPoint target(std::clamp(static_cast<int>(m_ptPos.x + sizeScroll.cx), 0, maxX),
                        std::clamp(static_cast<int>(m_ptPos.y + sizeScroll.cy), 0, maxY));
    if (target == m_ptPos)
        return FALSE;
    // With bDoScroll FALSE it only reports whether a move is possible.
    if (bDoScroll) {
        m_ptPos = target;
        UpdateBars();
        Invalidate();
    }
    return TRUE;
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    // Printing leaves the DC untouched.
    if (!pDC || pDC->IsPrinting())
        return;
    pDC->SetMapMode(MM_TEXT);
    pDC->SetViewportOrg(-m_ptPos.x, -m_ptPos.y);
}

void CScrollView::OnSize(UINT, int, int)
{
    UpdateBars();
    ScrollToPosition(m_ptPos); // keeps the position inside the new range
}

BOOL CScrollView::OnMouseWheel(UINT, short zDelta, CPoint)
{
    const int lines = QApplication::wheelScrollLines();
    // Forward wheel turns scroll up: zDelta 120 with 3 wheel lines and a line height of 10 moves
    // by -30.
    return OnScrollBy(CSize(0, -zDelta * lines * static_cast<int>(m_lineDev.cy) / WHEEL_DELTA));
}

CView::~CView()
{
    // RemoveView may delete the document when this was its last view and it auto-deletes.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(p))
            return f;
    return nullptr;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    OnPrepareDC(pDC, pInfo);
    OnDraw(pDC);
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITIALUPDATE) {
        OnInitialUpdate();
        return 0;
    }
    if (message == WM_DESTROY) {
        // the frame stops routing to a view that is going away
        if (CFrameWnd* f = GetParentFrame(); f && f->GetActiveView() == this)
            f->SetActiveView(nullptr, FALSE);
    }
    // Only views attached to a document become active on a click.
    if ((message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) && m_pDocument) {
        // a click makes the view the frame's active one (the frame of several panes)
        if (CFrameWnd* f = GetParentFrame(); f && f->GetActiveView() != this)
            f->SetActiveView(this);
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CView::PostNcDestroy()
{
    // Detaching here leaves m_pDocument null, so the destructor does not detach again.
    if (m_pDocument) {
        CDocument* d = m_pDocument;
        d->RemoveView(this);
    }
    if (m_bAutoDelete)
        delete this;
}

CDocument::~CDocument()
{
    // Clears the back pointers so the views' destructors skip RemoveView on a document already
    // gone.
    for (CView* v : m_views)
        v->m_pDocument = nullptr;
}

void CDocument::AddView(CView* pView)
{
    // Adding a view twice does nothing; a view attached to another document is detached first,
    // which may delete that document.
    if (!pView || std::find(m_views.begin(), m_views.end(), pView) != m_views.end())
        return;
    if (pView->m_pDocument && pView->m_pDocument != this)
        pView->m_pDocument->RemoveView(pView);
    m_views.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    auto it = std::find(m_views.begin(), m_views.end(), pView);
    if (it == m_views.end())
        return;
    m_views.erase(it);
    pView->m_pDocument = nullptr;
    // The document can delete itself here, so callers must not touch it after the last RemoveView.
    if (m_views.empty() && m_bAutoDelete)
        delete this;
}

POSITION CDocument::GetFirstViewPosition() const
{
    // position = index + 1, so that the end is a null position
    return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(1));
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    const auto i = reinterpret_cast<std::uintptr_t>(rPosition);
    // A null or out-of-range position returns null and ends the walk.
    if (i == 0 || i > m_views.size()) {
        rPosition = nullptr;
        return nullptr;
    }
    CView* v = m_views[i - 1];
    rPosition = i < m_views.size() ? reinterpret_cast<POSITION>(i + 1) : nullptr;
    return v;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // Iterates over a copy so OnUpdate can add or remove views without breaking the loop.
    for (CView* v : std::vector<CView*>(m_views))
        if (v != pSender)
            v->OnUpdate(pSender, lHint, pHint);
}
