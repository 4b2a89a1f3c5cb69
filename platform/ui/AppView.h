// Documents and views: a view paints in OnDraw through its backing image (so drawing is double
// buffered), gets commands routed from its frame, and can print page by page (Print.h).
#pragma once
#include "platform/ui/DC.h"
#include "platform/ui/Wnd.h"

#include <vector>

class CDocument;
class CFrameWnd;
class CPrintInfo;
using POSITION = void*;

constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT WM_INITIALUPDATE = 0x0364;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;
    virtual void OnDraw(CDC* pDC) {}
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) {}
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) { Invalidate(); }
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {}

    // printing, page by page
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo) { return TRUE; }
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {}
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // a view deletes itself when its window goes (m_bAutoDelete)
    bool m_bAutoDelete = true;

protected:
    void OnPaint() override;
    void PostNcDestroy() override;
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};

// a view larger than its window: scroll bars along the right and bottom edges, logical
// coordinates moved by the scroll position (MM_TEXT)
class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    CScrollView();
    ~CScrollView() override;
    void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = SIZE{0, 0},
                        const SIZE& sizeLine = SIZE{0, 0});
    CPoint GetScrollPosition() const { return m_ptPos; }
    void ScrollToPosition(POINT pt);
    // moves by the given amount (clamped to the scroll range); FALSE when nothing moved
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    // the window less the visible scroll bars
    void GetClientRect(LPRECT lpRect) const override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void UpdateBars();

    int m_nMapMode = MM_TEXT;
    CSize m_totalLog, m_pageDev, m_lineDev;
    CPoint m_ptPos;
    class QScrollBar* m_pHorz = nullptr;
    class QScrollBar* m_pVert = nullptr;
    bool m_bInUpdate = false;
};

class CDocument : public CObject {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument() = default;
    ~CDocument() override;
    void AddView(CView* pView);
    // the document stays when its last view goes unless m_bAutoDelete
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& rPosition) const;
    const std::vector<CView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);
    virtual void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle ? lpszTitle : ""; }
    bool m_bAutoDelete = false;

protected:
    std::vector<CView*> m_views;
    CString m_strTitle;
};
