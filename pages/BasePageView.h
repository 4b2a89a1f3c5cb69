// The view of every page: a list of panels placed in the cells of a layout grid, painted double
// buffered, printed at 1.5 screen inches per paper inch, fed by the market-data service with server
// answers ("BV Message") and the securities each quote push changed, with the table views of the service
// that applied it (WM_QUOTE_UPDATE asks it to show everything again from its own service's views), and
// routing mouse and keys to its panels.
#pragma once
#include "pages/CurrentSecurity.h"
#include "pages/DrawObj.h"
#include "pages/core/CellLayout.h"
#include "pages/core/PageInfo.h"
#include "market/MarketData.h"
#include "pages/PageCommands.h"
#include "pages/PageServices.h"
#include "platform/core/Resource.h"
#include "platform/ui/AppView.h"

#include <ctime>
#include <memory>
#include <vector>

class CDrawTable;
class CPushPacer;
struct STOCKCODE;

// states of the mouse machine
enum PageMouseMode {
    MOUSE_IDLE = 0,
    MOUSE_RUBBER_BAND = 1,
    MOUSE_MOVE_PANELS = 2,
    MOUSE_PRESS_HIT = 3,
    MOUSE_SPLIT_LINE = 4,
    MOUSE_RANGE_LEFT = 5,
    MOUSE_RANGE_RIGHT = 6,
    MOUSE_COLUMN_DRAG = 9,
    MOUSE_ROW_DRAG = 10,
};
constexpr int HIT_HEADER = 0x100000;
constexpr int HIT_QUICK_ORDER = 0x8000000;

// the "BV Message" number every answer to a view comes with
UINT BvMessageId();

class CBasePageView : public CScrollView, public ICurrentSecurity, public IQuoteSubscriber, public CGivenServices {
    DECLARE_DYNCREATE(CBasePageView)
public:
    CBasePageView();
    ~CBasePageView() override;

    // ---- the page's own operations (page classes override them) ----
    const STOCKCODE* GetCurrentStock() override { return nullptr; }
    virtual void OnFontChanged(CFont* pFont) {}
    virtual void DrawBackground(CDC* pDC) {}
    virtual void OnTimerTick(std::time_t now);
    virtual void OnFormulaChanged(const char* formula) {}
    virtual void Redraw() { InvalidateRect(nullptr, TRUE); }
    virtual void OnWheel(UINT nFlags, short zDelta, CPoint point);
    virtual BOOL OnViewKey(UINT nChar, UINT nRepCnt, UINT nFlags);
    // A command on the page (a key no panel took as a key, a list's double click, a chart's Enter, the
    // wheel, the keyboard wizard): the page takes it as a command (OnPageCommand), else the frame runs
    // it; posted, it runs after the asking handler returned. nRepCnt: how many rows (0 as 1).
    void RunPageCommand(PageCommand c, UINT nRepCnt = 0);
    void PostPageCommand(PageCommand c, UINT nRepCnt = 0);
    // the page's share of a command: its panels (the selected first), then a page's own; TRUE when
    // it was carried out here
    virtual BOOL OnPageCommand(PageCommand c, UINT nCount);
    virtual BOOL SelectRelativeContract(int n) { return FALSE; }
    virtual BOOL CanSelectRelativeContract() { return FALSE; }
    virtual void SetPeriod(int index) {}
    virtual void SaveHeader() {}
    // a page adds its own items to a context menu before it shows
    virtual void PrepareContextMenu(UINT nMenuId, CMenu& popup) {}
    virtual void SaveHeaderAs() {}
    virtual void HeaderSettings() {}
    virtual void OnViewSize(int cx, int cy, BOOL bRepaint) {}
    virtual void RequestData() {}
    virtual BOOL RecalcLayout() { return TRUE; }
    // how a chart page takes a period command: 0 not at all, 1 the frame switches the page,
    // 2 the page changes its own period
    virtual int PeriodReaction() const { return 0; }
    // a report page lets its rows be dragged in the first column
    virtual BOOL CanDragRows() const { return FALSE; }
    virtual void MoveRow(int from, int to) {}
    // chart pages zoom to a dragged range; the right button drags one where TakesRightDrag
    virtual BOOL TakesRightDrag() const { return FALSE; }
    virtual void ZoomToRange(const CRect& range) {}

    // ---- panels ----
    void AddDrawObject(CDrawObj* pObj);
    void AddDrawObjectHead(CDrawObj* pObj);
    void RemoveDrawObject(CDrawObj* pObj);
    BOOL IsSelected(const CObject* pObj) const;
    void Select(CDrawObj* pObj, BOOL bAdd = FALSE);
    void Deselect(CDrawObj* pObj, BOOL bInvalidate = TRUE);
    void SelectWithinRect(CRect rect, BOOL bAdd = FALSE);
    CDrawObj* ObjectAt(CPoint point);
    void InvalidateObject(CDrawObj* pObj);
    // rectangles of an object (page units) invalidated and painted at once, or with the next pushes
    // of the same frame (a push's changes; pages/PushPacer.h)
    void RedrawObjectRects(const std::vector<CRect>& rects);
    void InvalidateObjectRect(CDrawObj* pObj) { InvalidateObject(pObj); }
    void DrawAll(CDC* pDC, const CRect& clip);
    const std::vector<CDrawObj*>& Objects() const { return m_listObjects; }
    const std::vector<CDrawObj*>& Selection() const { return m_listSelection; }

    // ---- coordinates ----
    void GetDrawRect(CRect* pRect);
    void DPtoLP(CPoint* p);
    void DPtoLP(CRect* r);
    void LPtoDP(CPoint* p);
    void LPtoDP(CRect* r);
    void ScrollToShow(int left, int top, int right, int bottom);

    // ---- page identity, title, style, fonts ----
    void SetPageInfo(const PvInfo& info) { m_pvInfo = info; }
    void UpdateFrameTitle();
    void SetTitle(const char* title) { m_strTitle = title ? title : ""; }
    void ApplyTableStyle(BOOL bRedraw);
    BOOL IsReportPage() const;
    CFont* GetPageSetting() const;
    int GetVisibleRowCount(int left, int top, int right, int bottom);

    // ---- layout (the cells the page places its panels in) ----
    BOOL SetLayout(int columns, int rows, const LayoutSpec* colSpecs, const LayoutSpec* rowSpecs,
                   const LayoutCell* cells)
    {
        return m_layout.SetLayout(columns, rows, colSpecs, rowSpecs, cells);
    }
    void ClearLayout() { m_layout.ClearLayout(); }
    void RecalcCellRects() { m_layout.RecalcCellRects(); }
    CRect GetLayoutCellRect(int col, int row) const { return m_layout.GetLayoutCellRect(col, row); }
    void DrawLayoutFrames(CDC* pDC, const CRect& clip);
    CCellLayout& Layout() { return m_layout; }

    // the data path: lParam of "BV Message" is the answer's event (const CBvEvent*)
    LRESULT OnBvMessage(WPARAM wParam, LPARAM lParam);
    // every panel shows its securities again from the views (those a push changed, when it names them);
    // bWholeRefresh: a request to show everything, which panels marked DRAWOBJ_NOREFRESH sit out
    void ShowQuotes(SecurityTableViews& views, const CQuoteChanges& changes, bool bWholeRefresh = false);
    // IQuoteSubscriber: a push's changes and its service's views to the panels; an answer as "BV Message"
    void OnQuotesChanged(const CQuoteChanges& changes, SecurityTableViews& views) override;
    TOKEN32 SubscriberToken() const override { return ViewToken(); }
    void OnMarketAnswer(const CBvEvent& ev) override;
    // the token that requests carry for this view (+4 of their header): the window's own handle,
    // by which the market-data service hands the answer back; 0 before creation
    TOKEN32 ViewToken() const { return GetSafeHwnd(); }

    // ---- view machinery ----
    void OnDraw(CDC* pDC) override;
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override {}
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override { return TRUE; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID) override;

    alignas(4) PvInfo m_pvInfo = FreshPvInfo();
    BYTE m_bLinkOff = 0; // the page does not follow window linkage
    BYTE m_bPageByte = 0;
    void* m_pSavedSizes = nullptr;
    int16_t m_nPageWord = -1;
    BYTE m_bPageByte2 = 0;
    BYTE m_bActiveByte = 0;
    DWORD m_bActive = 0;
    CString m_strTitle;
    int m_nMouseMode = MOUSE_IDLE;
    int m_nHitCode = 0;
    UINT m_nButtonFlags = 0;
    CPoint m_ptDown, m_ptLast, m_ptLastLogical, m_ptMenu;
    CRect m_rcSplitLine;
    BYTE m_bPopupMenuKind = 0;
    UINT m_nDrawToolMode = 0;
    UINT m_bDrawingInProgress = 0;
    WORD m_wPageId = 0; // the pane code of the page (selects the page font)
    int m_nSavedRightWidth = 0;
    // the last right-button menu opened (tests read it)
    UINT m_nLastMenuId = 0;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* pDC) override { return TRUE; }
    // OnDraw fills the whole page with its background before drawing the panels; a page that
    // draws otherwise says false
    bool PaintsWholeClient() const override { return true; }
    // pages draw everything in OnDraw; their rubber bands are drawn and taken back within one drag
    bool PaintsStraight() const override { return true; }
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnDestroy() override;

    void ChangePageFont(bool bLarger);
    void ChoosePageFont();
    // a new page font: report pages re-measure their table, other pages hear OnFontChanged
    void ApplyPageFont(CFont* pFont);
    void OnPeriodCommand(UINT id);
    void OnDrawToolCommand(UINT id);
    void PrintPreview();
    void FocusRect(const CRect& r);
    // after the panels showed a push or a whole refresh: a page kind that follows quotes itself
    virtual void OnQuotesShown(SecurityTableViews& views) {}
    // the end of a range drag: its rectangle taken off the view and the range zoomed to when the mouse
    // went further than a click; true when it zoomed
    bool EndRangeDrag(CPoint point);
    CDrawTable* FirstTable() const;
    // the frame's window: the page's title, the period switch and its popup menus go there; the page
    // commands and characters the page leaves go to the frame only when it has one
    CWnd* MainWnd() const;
    CDrawObj* SingleSelection() const { return m_listSelection.size() == 1 ? m_listSelection[0] : nullptr; }

    std::vector<CDrawObj*> m_listObjects;
    std::vector<CDrawObj*> m_listSelection;
    std::vector<CRect> m_aInvalidRects;       // RedrawObjectRects' device rects, kept between pushes
    std::unique_ptr<CPushPacer> m_pPushPacer; // paces RedrawObjectRects' paints
    CCellLayout m_layout;
    int m_nDragFrom = 0;
    bool m_bScrollSizesSet = false;
};
