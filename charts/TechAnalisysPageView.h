// The technical-analysis (K-line) page of one security: its chart on the left, the cursor bar's data
// on the right; it chooses the period, builds and sends the K-line requests and takes the answers.
#pragma once
#include "pages/PageDoc.h"
#include "charts/ChartMouseRouter.h"
#include "charts/KLineChartObj.h"
#include "charts/TechRightPanes.h"
#include "platform/core/Resource.h"
#include "platform/ui/AppView.h"

#include <array>
#include <functional>
#include <memory>

class CTrendChartMini;

class CTechAnalisysPageView : public CView, public IPageSink {
public:
    static constexpr WORD PAGE_KIND = 99;

    // key7: the security; period: -1 takes the period setting, a relative selector rides in its second byte
    CTechAnalisysPageView(const BYTE* key7, int period = -1, WORD customN = 0);
    ~CTechAnalisysPageView() override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    // the chart draws its own parts and leaves the rest of the view as it was
    bool PaintsWholeClient() const override { return false; }
    // its cross-hair is XORed onto the kept image and taken back from it
    bool PaintsStraight() const override { return false; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;

    // IPageSink
    void OnPageAnswer(const std::string& packet) override;
    void OnPageQuotes() override;
    bool SetPagePeriod(int period) override
    {
        SetPeriod(period);
        return true;
    }
    bool SetPageSecurity(const BYTE* key7, int period) override;

    void ChoosePeriod();
    void SetAskTypes(int period);
    void StartLoading();
    BOOL RecalcLayout();
    void RequestBars(int count, bool checkHeld, int newState);
    void RequestData();
    virtual BOOL OnViewKey(UINT ch);
    virtual void SetPeriod(int n);
    void SetSecurity(const BYTE* key7);
    const BYTE* GetCurrentStock() const { return m_key.data(); }

    CKLineChartObj* m_pChart = nullptr;
    // a stock's small trend in the lower right (the first answer's minutes, or the day of a bar)
    std::unique_ptr<CTrendChartMini> m_pMini;
    int m_nReqState = REQ_STOPPED;
    int m_bReqPending = 0;
    std::array<BYTE, KLINE_REQ_SIZE> m_reqKLine{};
    WORD m_wAskFollow = 0, m_wAskFirst = 0, m_wAskPlain = 0;
    WORD m_wAskBase = 0x0900;
    std::array<BYTE, 10> m_key{};
    BYTE m_nPeriod = PERIOD_DAY; // the page record's period byte
    WORD m_nCustomN = 0;         // the page record's custom N
    WORD m_wReqSeq = 0;          // serial of the last request
    int m_nLastAsked = 0;        // bars asked by the last request
    bool m_bNoSecurity = false;
    BYTE m_bSelector = 0; // a futures page's relative contract (1..6 n-th month, 7 main, 8 index)
    // sends a request packet; by default through the frame's link, stamped with this view
    std::function<void(BYTE*, int)> m_fnSend;
    // the drawing tools, drawing selection and range drag of the chart (every K-line view has it)
    CChartMouseRouter m_mouse{this};
    // the column right of the chart: name, quote and the latest deals (the cursor bar's data while the
    // cross-hair is shown)
    CTechRightPanes m_panes;
    CRect m_rcData;

protected:
    // the days of the multi-day trend mode the chart opens in; 0: an ordinary K-line chart
    virtual int TrendDays() const { return 0; }
    // the AskType of the first request after a security was set
    virtual WORD FirstAskType() const { return m_wAskFirst; }
    void OnSize(UINT nType, int cx, int cy) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // typed characters belong to the frame (a code and Enter switch the security)
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;

    // the chart's layout saved into / looked up in the frame's layout table of its period
    void SaveChartLayout();
    void LoadChartLayout();

private:
    // the chart and the right-hand column side by side in the client area; false without room
    bool PlaceColumns();
    void Send(BYTE* packet, int len);
    void DrawDataColumn(CDC* dc, const CRect& rc);
    // 还原/向前复权/向后复权/高级复权: the chart's adjustment mode; false for other ids
    bool OnAdjustCommand(UINT id);
    static int AdjustModeOf(UINT id);
    std::unique_ptr<CKLineChartObj> m_chart;
    int m_nInitialPeriod;
    bool m_bChartSelected = false; // the chart took a press already
};

// the chart's context menu under IDR_CHART_MENU (registered once)
void RegisterChartMenu();
// a chart page's menu (IDR_CHART_MENU unless another is named) at a point of the view, its commands
// acting on the region under the point
void TrackChartMenu(CWnd* view, CKLineChartObj& chart, CPoint point, UINT menuId = IDR_CHART_MENU);
// a chart page's request: through the page's own sender when it has one, else the frame's link
// stamped with the view and its page kind
void SendChartPageRequest(const std::function<void(BYTE*, int)>& fnSend, CWnd* view, WORD kind, BYTE* packet, int len);

// the frame's factory for the page of kind 99
CView* CreateTechAnalysisPage(const BYTE* key7, int period);
// globals of the technical pages
extern int g_nCustomMinutes;
extern int g_nCustomDays;
extern BYTE g_bLoadingScreen;
extern BYTE g_bRestoringPage;
