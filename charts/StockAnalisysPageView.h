// The stock analysis page: one security's intraday trend ("分时走势") on the left, its name header,
// quote column and tick-by-tick deals on the right. Three arrangements of the trend's panes: '0' price
// and volume, '1' with the buy/sell pane, '2' with the volume-ratio pane (ID_TOGGLE_MINI_TREND, End, Home).
#pragma once
#include "pages/BasePageView.h"

#include <array>
#include <string>
#include <vector>

class CTrendChartStock;
class CDrawIndexTable;
class CDrawListTable;
class CDrawTickTable;
struct PvInfo;

class CStockAnalisysPageView : public CBasePageView {
public:
    explicit CStockAnalisysPageView(const PvInfo& rec);

    void OnInitialUpdate() override;
    const STOCKCODE* GetCurrentStock() override;
    BOOL OnPageCommand(PageCommand c, UINT nCount) override;
    BOOL SelectRelativeContract(int n) override;
    BOOL CanSelectRelativeContract() override;
    void RequestData() override;
    BOOL RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;
    // a period command asks the frame for the page of that period
    int PeriodReaction() const override { return 1; }

    // another security on this page (window linkage); a key not found changes nothing more
    void SetStock(const BYTE* key7);
    // the next arrangement (End, ID_TOGGLE_MINI_TREND) or the previous one (Home); stocks only
    void SwitchTrendMode(bool forward);
    char Mode() const { return static_cast<char>(m_pvInfo.dwSubKind & 0xFF); }
    bool Drawable() const { return m_bDrawable; }
    // the bytes of the last request sent (tests read them)
    const std::vector<BYTE>& LastRequest() const { return m_aLastRequest; }

    CTrendChartStock* m_pTrend = nullptr;
    CDrawIndexTable* m_pQuoteTable = nullptr;
    CDrawListTable* m_pListTable = nullptr;
    CDrawTickTable* m_pTickTable = nullptr;
    float m_fSubRatio = 0.2f;
    float m_fSmallRatio = 0.34f;
    float m_fVolRatio = 0.2f;
    BYTE m_bTickMode = 0;
    BYTE m_bRequestedTick = 0;
    BYTE m_byInfoFlags = 0;
    std::array<BYTE, 7> m_key{};
    std::int16_t m_nIndex = -1;
    WORD m_wReqSerial = 0;

protected:
    // the trend's information marks: a tip where the mouse rests, the list on a double click
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;

private:
    void SetupLayout();
    void SetMode(char mode);
    bool m_bDrawable = false;
    std::vector<BYTE> m_aLastRequest;
};

// the frame's maker for a share's, fund's or index's PAGE_TICK
CView* CreateStockAnalysisPage(const PvInfo& rec);
