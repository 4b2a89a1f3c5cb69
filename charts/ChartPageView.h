// What the chart pages (K-line, tick detail, arbitrage) share as windows: the page takes the keyboard
// itself, hands typed characters to the frame and runs the keys its chart leaves as page commands (its
// own, then the frame's), lays its chart out on every size, repaints from a quote push, and sends its
// requests through its own sender or the frame's link. CBarPageView adds what the pages of one security
// share: the request state of their bars, the chart beside a data column and the column's lines.
#pragma once
#include "charts/core/KLineCore.h"
#include "market/MarketData.h"
#include "pages/CurrentSecurity.h"
#include "pages/PageCommands.h"
#include "pages/PageDoc.h"
#include "pages/PageServices.h"
#include "platform/core/Resource.h"
#include "platform/ui/AppView.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CKLineChartObj;
struct MenuTemplateItem;

class CChartPageView : public CView,
                       public ICurrentSecurity,
                       public IPageSink,
                       public IQuoteSubscriber,
                       public CGivenServices {
public:
    ~CChartPageView() override;
    // fed by the market-data service while its window lives: a push repaints the page's quotes from
    // the views of the service that applied it
    void OnQuotesChanged(const CQuoteChanges&, SecurityTableViews& views) override { OnPageQuotes(views); }
    TOKEN32 SubscriberToken() const override { return m_hWnd; }
    void OnMarketAnswer(const CBvEvent& ev) override;
    virtual void OnPageQuotes(SecurityTableViews& views) {}
    // the chart draws its own parts and leaves the rest of the view as it was
    bool PaintsWholeClient() const override { return false; }
    // its cross-hair is XORed onto the kept image and taken back from it
    bool PaintsStraight() const override { return false; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // the background until the chart exists, then the page's own drawing
    void OnDraw(CDC* pDC) override;

    // places the chart (and what stands beside it) in the client area and asks for what the new size
    // needs; FALSE without room
    virtual BOOL RecalcLayout() = 0;
    // a key the page takes; FALSE passes it on, as the page command it asks for when it asks for one
    virtual BOOL OnViewKey(UINT ch) = 0;
    // a command on the page (a key it did not take, the chart's Enter, the keyboard wizard): the page's
    // own share, else the frame runs it
    void RunPageCommand(PageCommand c, UINT nCount = 0);
    virtual BOOL OnPageCommand(PageCommand c, UINT nCount) { return FALSE; }
    // the page's title by its kind, for the frame's caption; null: the page names none (the trend
    // shown in a K-line page's place)
    virtual const char* ViewKindTitle() const { return "技术分析"; }
    // the frame's caption: the program's caption, "-" and the page's title (the caption alone without one)
    bool SetTitleByViewKind() override;
    // a page of several securities (the arbitrage chart) names none
    const STOCKCODE* GetCurrentStock() override { return nullptr; }

    bool m_bNoSecurity = false;
    // sends a request packet; by default through the frame's link, stamped with this view
    std::function<void(BYTE*, int)> m_fnSend;

protected:
    // kind: the page kind the frame's link stamps on the requests
    explicit CChartPageView(WORD kind) : m_wPageKind(kind) {}
    // the page's chart, null before the initial update
    virtual CKLineChartObj* ChartObj() const = 0;
    // the client area rc with the chart there
    virtual void DrawPage(CDC* pDC, const CRect& rc) = 0;

    void Send(BYTE* packet, int len);
    // a press gives the page the keyboard
    void TakeFocus();
    static bool CtrlHeld();
    // a command of the chart's own (regions, indicators): the page laid out again; false for others
    bool OnChartCommand(UINT id);
    // Tick and 分时走势 are pages of their own: the frame switches to them
    void SwitchFramePage(UINT id) const;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnSize(UINT nType, int cx, int cy) override;
    // the page the user turns to names itself in the caption (split panes)
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // typed characters belong to the frame (a code and Enter switch the security)
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // a press moves the cursor to the bar under it
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    // dragging with the left button held moves the cursor along the bars
    void OnMouseMove(UINT nFlags, CPoint point) override;

private:
    WORD m_wPageKind;
};

class CBarPageView : public CChartPageView {
public:
    void StartLoading();
    void RequestBars(int count, bool checkHeld, int newState);
    virtual void RequestData() = 0;
    // the 9-byte key of the security the page shows
    const BYTE* CurrentKey() const { return m_key.data(); }
    // its record (trade windows and the frame ask it), null before the tables know it
    const STOCKCODE* GetCurrentStock() override;
    // IPageSink: an answer on its way is waited for and a page holding its data has what it asked for;
    // a page that never asked, or whose request went out while the link was down (lost), starts over
    void AskForDataAgain(bool lost) override;

    int m_nReqState = REQ_STOPPED;
    int m_bReqPending = 0;
    WORD m_wAskFollow = 0, m_wAskFirst = 0, m_wAskPlain = 0;
    std::array<BYTE, 10> m_key{}; // 9-byte key and the relative selector
    WORD m_wReqSeq = 0;           // serial of the last request
    int m_nLastAsked = 0;         // bars asked by the last request
    CRect m_rcData;               // the data column right of the chart

protected:
    using CChartPageView::CChartPageView;
    // asks afresh as for a new security: what the chart held and the serials it waited for forgotten
    virtual void StartOver() {}
    // The AskType of the request now due by the state (first asks first, the follow-up after a period
    // change asks follow, others plain), the state moved on to running, and the request's serial: the
    // next even one, kept as the page's and the program's last.
    WORD TakeAskType(WORD first);
    WORD TakeSerial();
    // the chart in the client area left of a data column of the width; false without room
    bool PlaceChart(int column);
    // the data column's background and its left edge
    void DrawColumnFrame(CDC* dc, const CRect& rc) const;
};

// the current month as yyyymm: the relative contract a page shows is the one it stands for now
int PageContractMonth();

// the chart's context menu under IDR_CHART_MENU (registered once)
void RegisterChartMenu();
// the chart menus' shared submenus, appended at menu level `level` (their items one below):
// "图区数" with 1 .. `count` regions, and "相对月份图表" with C1 .. C6, the main contract and the index
void AppendPanelCountMenu(std::vector<MenuTemplateItem>& items, int level, int count);
void AppendRelativeMonthsMenu(std::vector<MenuTemplateItem>& items, int level);
// a chart page's menu (IDR_CHART_MENU unless another is named) at a point of the view, its commands
// acting on the region under the point
void TrackChartMenu(CWnd* view, CKLineChartObj& chart, CPoint point, UINT menuId = IDR_CHART_MENU);
