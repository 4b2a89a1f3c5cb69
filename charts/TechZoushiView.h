// The multi-day trend page: one security's one-minute bars over its last 1 to 5 trading days, in the
// technical page's frame (chart on the left, the cursor's data on the right).
#pragma once
#include "market/PageRecords.h"
#include "charts/TechAnalisysPageView.h"
#include "platform/core/Resource.h"

#include <string>

struct PvInfo;

class CTechZoushiView : public CTechAnalisysPageView {
public:
    static constexpr WORD PAGE_KIND = PAGE_TREND;

    explicit CTechZoushiView(const BYTE* key7);

    void OnInitialUpdate() override;
    const char* ViewKindTitle() const override { return "分时走势"; }
    BOOL OnViewKey(UINT ch) override;
    BOOL OnPageCommand(PageCommand c, UINT nCount) override;
    // the chart stays one-minute: a period command leaves the page for that period's chart
    void SetPeriod(int) override {}
    bool SetPageSecurity(const BYTE* key7, int) override;
    // the security and the relative contract the trend shows (its record's kind byte stays the trend's)
    void KeepInPageRecord(PvInfo& rec) const override;
    // a chart that starts over (a request lost at the start) keeps its relative mark
    void AskForDataAgain(bool lost) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;
    void OnPageAnswer(const std::string& packet) override;
    // the day count chosen (ID_SHOW_DAYS_FIRST..ID_SHOW_DAYS_LAST): fewer days re-lay the chart, more ask
    // for what is missing
    void OnShowDays(UINT id);
    // a contract whose product keeps relative months (C1..C6, the main contract, the product index)
    BOOL CanSelectRelativeContract() const;
    // The page shows relative contract n (1..8) of its product: the contract it stands for today, its
    // title marked with " C<n>", " 主力" or " 指数"; false when there is none.
    BOOL SelectRelativeContract(int n);
    // the title mark of a relative selector ("" for none)
    static std::string RelativeMark(int selector);
    BYTE m_bySelector = 0; // the page record's relative contract (0 none)
    // the relative contract the page record names, until the page is placed and finds it in its tables
    BYTE m_byRecordSelector = 0;

protected:
    int TrendDays() const override;
    // a relative contract's first request asks as a follow-up does
    WORD FirstAskType() const override { return m_bySelector ? m_wAskFollow : m_wAskFirst; }
    void OnRButtonUp(UINT nFlags, CPoint point) override;

private:
    // the frame opens the chart of period command id in place of the trend
    void LeaveForPeriod(UINT id);
};

// the frame's maker for the page of kind 96
CView* CreateTechZoushiPage(const PvInfo& rec);
