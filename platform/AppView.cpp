/*
 * Implements the view and document pair. A document keeps a list of its views, each view points
 * back to its document, and AddView and RemoveView keep both sides in step. A view paints and
 * prints through OnPrepareDC and then OnDraw. When a view goes away it leaves its frame's active
 * slot and its document. A document marked auto-delete deletes itself once its last view leaves.
 * Positions for walking the views are the list index plus one.
 */
#include "platform/AppView.h"

#include "platform/AppFrame.h"
#include "platform/Print.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CDocument, CObject)

CView::~CView()
{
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
    return CWnd::WindowProc(message, wParam, lParam);
}

void CView::PostNcDestroy()
{
    // RemoveView may delete an auto-delete document here, so the pointer is not used after it.
    if (m_pDocument) {
        CDocument* d = m_pDocument;
        d->RemoveView(this);
    }
    if (m_bAutoDelete)
        delete this;
}

// Clears each view's back pointer, so a view destroyed later does not call RemoveView on this
// freed document.
CDocument::~CDocument()
{
    for (CView* v : m_views)
        v->m_pDocument = nullptr;
}

void CDocument::AddView(CView* pView)
{
    if (!pView || std::find(m_views.begin(), m_views.end(), pView) != m_views.end())
        return;
    // A view belongs to one document at a time: it first leaves the one it had.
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
    // The document can delete itself here, so a caller must not touch it after RemoveView.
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
    // With two views: position 1 gives view 0 and sets position 2; position 2 gives view 1 and
    // sets null, which ends the walk.
    const auto i = reinterpret_cast<std::uintptr_t>(rPosition);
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
    // Iterates over a copy, so a view that adds or removes views in OnUpdate does not break the
    // loop.
    for (CView* v : std::vector<CView*>(m_views))
        if (v != pSender)
            v->OnUpdate(pSender, lHint, pHint);
}
