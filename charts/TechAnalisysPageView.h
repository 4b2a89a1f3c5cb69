// The technical-analysis (K-line) page of one security: its chart on the left, the cursor bar's data
// on the right; it chooses the period, builds and sends the K-line requests and takes the answers.
#pragma once
#include "market/PageRecords.h"
#include "charts/ChartMouseRouter.h"
#include "charts/ChartPageView.h"
#include "charts/KLineChartObj.h"
#include "pages/DrawObj.h"
#include "platform/core/Resource.h"

#include <array>
#include <memory>
#include <vector>

class CTrendChartMini;
class CDrawIndexTable;
class CDrawListTable;
class CDrawQuoteTable;
class CDrawReportTable;
class CDrawTickTable;

class CTechAnalisysPageView : public CBarPageView {
public:
    static constexpr WORD PAGE_KIND = PAGE_KLINE;

    // key7: the security; period: -1 takes the period setting, a relative selector rides in its second
    // byte and the custom N of a page record in its upper half (customN, when given, goes before it)
    CTechAnalisysPageView(const BYTE* key7, int period = -1, WORD customN = 0);
    ~CTechAnalisysPageView() override;

    void OnInitialUpdate() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;

    // IPageSink
    void AskForDataAgain(bool lost) override;
    void OnPageAnswer(const std::string& packet) override;
    void OnPageQuotes(SecurityTableViews& views) override;
    bool SetPagePeriod(int period) override
    {
        SetPeriod(period);
        return true;
    }
    bool SetPageSecurity(const BYTE* key7, int period) override;
    // the security, the period with its custom N and the relative contract the chart shows
    void KeepInPageRecord(PvInfo& rec) const override;

    void ChoosePeriod();
    void SetAskTypes(int period);
    BOOL RecalcLayout() override;
    void RequestData() override;
    BOOL OnViewKey(UINT vk) override;
    BOOL OnPageCommand(PageCommand c, UINT nCount) override;
    virtual void SetPeriod(int n);
    void SetSecurity(const BYTE* key7);

    CKLineChartObj* m_pChart = nullptr;
    // a stock's small trend in the lower right (the first answer's minutes, or the day of a bar)
    std::unique_ptr<CTrendChartMini> m_pMini;
    std::array<BYTE, KLINE_REQ_SIZE> m_reqKLine{};
    WORD m_wAskBase = 0x0900;
    BYTE m_nPeriod = PERIOD_DAY; // the page record's period byte
    WORD m_nCustomN = 0;         // the page record's custom N
    BYTE m_bSelector = 0;        // a futures page's relative contract (1..6 n-th month, 7 main, 8 index)
    // the drawing tools, drawing selection and range drag of the chart (every K-line view has it)
    CChartMouseRouter m_mouse{this};
    // The right-hand panes in creation order: [0] the name header (the "RightHq" quote line with the
    // right-hand setting 2), [1] the quote list, [2] the small trend (a share's K-line page), then the
    // deals. One lower pane shows at a time (ID_TOGGLE_MINI_TREND switches, for every technical page).
    std::vector<CDrawObj*> m_aPanes;
    CDrawIndexTable* m_pIndexTable = nullptr;
    CDrawReportTable* m_pRightHq = nullptr;
    CDrawListTable* m_pListTable = nullptr;
    CDrawTickTable* m_pTickTable = nullptr;
    // the cursor bar's data over the quote list while the cross-hair is shown (the minute's on a trend)
    std::unique_ptr<CDrawQuoteTable> m_pQuoteTable;
    // the right-hand setting the panes were made with: 0 no column, 1 shown, 2 bid and ask highlighted
    int m_nRightHq = 1;
    // a contract's relative mark in the name header (0 none, 1..6 C<n>, 7 main, 8 index)
    void SetPanesSecurity(int relative = 0);
    // ID_TOGGLE_MINI_TREND: the small trend and the deals change places
    void OnToggleMiniTrend();

protected:
    // the days of the multi-day trend mode the chart opens in; 0: an ordinary K-line chart
    virtual int TrendDays() const { return 0; }
    // the page's factor of the chart's volume divisor
    virtual DWORD VolumeScale() const { return 1; }
    // the height at the data column's foot that the page keeps for a table of its own
    virtual int DataColumnFoot() const { return 0; }
    // the AskType of the first request after a security was set
    virtual WORD FirstAskType() const { return m_wAskFirst; }
    CKLineChartObj* ChartObj() const override { return m_pChart; }
    void DrawPage(CDC* pDC, const CRect& rc) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;

    // the chart's layout saved into / looked up in the frame's layout table of its period
    void SaveChartLayout();
    // the period the page opens at (as the maker gave it), before its first update
    void SetInitialPeriod(int period);
    void LoadChartLayout();
    // the panes inside the data column: the header and the list at their heights, the lower pane the rest
    // down to the column's foot
    void LayoutPanes();

private:
    // the chart and the right-hand column side by side in the client area; false without room
    bool PlaceColumns();
    void CreatePanes(bool withMiniTrend);
    CDrawObj* LowerPane() const;
    // the quote table's values at the cross-hair (or hidden without it); with a DC drawn at once
    void ShowCursorData(CDC* dc);
    std::vector<std::unique_ptr<CDrawObj>> m_aOwnedPanes;
    // 还原/向前复权/向后复权/高级复权: the chart's adjustment mode; false for other ids
    bool OnAdjustCommand(UINT id);
    static int AdjustModeOf(UINT id);
    std::unique_ptr<CKLineChartObj> m_chart;
    int m_nInitialPeriod;
    bool m_bChartSelected = false; // the chart took a press already
};

// the frame's factory for the page of kind 99
CView* CreateTechAnalysisPage(const BYTE* key7, int period);
