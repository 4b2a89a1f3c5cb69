// The arbitrage analysis page (multi-contract chart): two contracts' bars asked leg by leg, paired
// by time and drawn as the virtual contract C = A - B (F5: A / B) with its indicators. A fresh page
// starts from the current arbitrage setting; a screen file brings its own setting back.
#pragma once
#include "charts/ChartMouseRouter.h"
#include "market/PageRecords.h"
#include "charts/ChartPageView.h"
#include "charts/QhTechCompTu.h"

#include <array>
#include <memory>

class CDrawQuoteTable;
struct PvInfo;

class CQhTechCompView : public CChartPageView, public ISettingsBlockPage {
public:
    static constexpr WORD PAGE_KIND = PAGE_MULTI_CHART;

    CQhTechCompView();
    ~CQhTechCompView() override;

    void OnInitialUpdate() override;
    const char* ViewKindTitle() const override { return "多合约分析(套利分析)"; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;

    // IPageSink
    void OnPageAnswer(const std::string& packet) override;
    void OnPageQuotes(SecurityTableViews& views) override;
    bool SetPagePeriod(int period) override
    {
        SetPeriod(period);
        return true;
    }
    bool PageSetupFailed() const override { return m_bNoSecurity; }
    // a pair whose legs wait for answers to requests that went out while the link was down (lost), or
    // that never asked, asks again from the start
    void AskForDataAgain(bool lost) override;
    // ISettingsBlockPage
    std::string SaveSettingsBlock() const override;
    void RestoreSettingsBlock(const std::string& block) override;

    void SetLegAskTypes(int period, int leg);
    // asks both legs for what count more C bars need (each leg count + 100, less its unpaired bars)
    void RequestLegBars(int count, bool reset);
    void RequestData();
    BOOL RecalcLayout() override;
    BOOL OnViewKey(UINT ch) override;
    BOOL OnPageCommand(PageCommand c, UINT nCount) override;
    void SetPeriod(int n);

    ArbSetting m_def{};
    bool m_bRestored = false;
    std::unique_ptr<CQhTechCompTu> m_pChart;
    std::array<BYTE, 2> m_abNothingToAsk{1, 1};
    std::array<int, 2> m_anReqState{REQ_FIRST, REQ_FIRST};
    std::array<int, 2> m_anReqCount{0, 0};
    std::array<std::array<WORD, 3>, 2> m_awAsk{}; // per leg: plain, first, follow-up
    int m_nCombined = 0;                          // 3: both histories done
    int m_nRequested = 0, m_nReceived = 0;
    // the drawing tools on the pair's regions, as on the K-line page
    CChartMouseRouter m_mouse{this};
    // while the cross-hair shows: the cursor bar's open, high, low and close of C, A and B, and the
    // legs' volumes, over the price region's top left corner
    std::unique_ptr<CDrawQuoteTable> m_pCursorTable;

protected:
    CKLineChartObj* ChartObj() const override { return m_pChart.get(); }
    void DrawPage(CDC* pDC, const CRect& rc) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;

private:
    // the pair's layout into the settings file of arbitrage settings
    void StoreSetting();
    void DrawCursorTable(CDC* pDC);
};

// the frame's maker for PAGE_MULTI_CHART
CView* CreateQhTechCompPage(const PvInfo& rec);
