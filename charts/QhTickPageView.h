// The tick-detail page of one futures contract (or stock): every deal of the day in the tick chart on
// the left, the cursor deal's values on the right; it asks for the deals in blocks (newest first,
// older ones with the Left key at the first deal) and appends the deals the quote pushes bring.
#pragma once
#include "market/PageRecords.h"
#include "charts/ChartPageView.h"
#include "charts/QhTickTu.h"
#include "pages/DrawQuoteTable.h"

#include <array>
#include <memory>

struct PvInfo;

class CQhTickPageView : public CBarPageView {
public:
    static constexpr WORD PAGE_KIND = PAGE_TICK;

    // key7 and the relative-contract selector of the page record
    CQhTickPageView(const BYTE* key7, BYTE selector);
    ~CQhTickPageView() override;

    void OnInitialUpdate() override;
    const char* ViewKindTitle() const override { return "Tick图表"; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;

    // IPageSink
    void OnPageAnswer(const std::string& packet) override;
    void OnPageQuotes(SecurityTableViews& views) override;
    // the period commands do nothing here
    bool SetPagePeriod(int) override { return true; }
    bool SetPageSecurity(const BYTE* key7, int period) override;
    // the contract and the relative selector the deals are of
    void KeepInPageRecord(PvInfo& rec) const override;
    bool PageSetupFailed() const override { return m_bNoSecurity; }

    void SetTickAskTypes();
    BOOL RecalcLayout() override;
    void RequestData() override;
    BOOL OnViewKey(UINT vk) override;
    BOOL OnPageCommand(PageCommand c, UINT nCount) override;
    // a product with relative contracts (its flags byte bit 1) on a futures market
    BOOL CanSelectRelativeContract() const;
    // the link moves to the n-th relative contract of the shown one (the frame opens it)
    BOOL SelectRelativeContract(int n);

    std::unique_ptr<CQhTickTu> m_pChart;
    // the cursor deal's values (the tick layout) in the column right of the chart
    std::unique_ptr<CDrawQuoteTable> m_pDealTable;
    BYTE m_bFlags = 0; // the contract's information flags (0 for stocks)
    BYTE m_bMenuKind = 0;

protected:
    CKLineChartObj* ChartObj() const override { return m_pChart.get(); }
    void StartOver() override;
    void DrawPage(CDC* pDC, const CRect& rc) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    // the deal chart's menu (the relative months first for a product that has them)
    void OnRButtonUp(UINT nFlags, CPoint point) override;

private:
    // the information flags of a futures contract's key (0 for stocks and unknown contracts)
    BYTE ContractFlags(const BYTE* key) const;
    void DrawDealColumn(CDC* dc, const CRect& rc);
    std::array<BYTE, 10> m_abDealKey{}; // the security the deal table was set up for
    void ShowDataList();
};

// the frame's maker for PAGE_TICK of a futures contract
CView* CreateQhTickPage(const PvInfo& rec);
