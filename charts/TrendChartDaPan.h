// The index trend of the overview and lead pages: 241 minutes of price and volume; with the lead
// answer (0x0700) also the lead line (the index's members weighed alike) and the index's MACD as signed
// bars, continued from the previous day's state the init data carries. Follows the index's pushes.
#pragma once
#include "charts/IndexTrend.h"
#include "charts/TrendInfoMarks.h"

#include <cstdint>
#include <string>
#include <vector>

struct IndexMacdState {
    double dEma12 = 0, dEma26 = 0, dDea = 0;
};

class CTrendChartDaPan : public CIndexTrend {
public:
    // volumeSplit: the volume pane's share of the height (the pages give 5/12)
    // services: the bundle of the page it is made for (it reads the security tables while it is made)
    CTrendChartDaPan(const CRect& rect, float volumeSplit, const BYTE* key7, const CPageServices& services,
                     CBasePageView* pView);

    void SetLayout(float volumeSplit, CBasePageView* pView);
    void OnCommData(LPARAM lParam, CBasePageView* pView) override;
    void OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views) override;

    // the MACD bar of a price at minute i (a repeated minute is computed again from the same base)
    std::int32_t MacdBar(std::int32_t price, int minute);
    // the second line of a change in 1/10000 of the reference
    std::int32_t SecondLine(int change) const;
    // the index's information marks, as the stock composite shows a share's
    int MarkCount() const { return m_marks.Count(); }
    // the price pane, whose plot's top band holds the marks
    const CTrendPane* MarkPane() const { return PricePane(); }
    std::string HitTestInfoMine(int x, int y) const;
    bool ShowInfoMineTip(int x, int y, CWnd* pView);
    bool ShowInfoMine(CWnd* pView);
    const std::vector<std::int32_t>& Lead() const { return m_aLead; }
    const std::vector<std::int32_t>& Bars() const { return m_aBars; }
    bool HasLead() const { return m_bLead; }
    bool HasBars() const { return m_bBars; }
    void SetCommittedMacd(const IndexMacdState& s)
    {
        m_committed = m_working = s;
        m_nLastCommitted = -1;
    }

protected:
    void LayoutPanes() override;
    void DrawOverlay(CDC* pDC, const CRect& clip) override;
    void OnCursorReadout(int minute, CBasePageView* pView) override;
    void ResizeMinuteArrays() override;
    void SetStock(CBasePageView* pView);
    void HandOut(int first, std::int32_t high, std::int32_t low, CBasePageView* pView);
    // the previous day's state of the index from the init data (an EMA of 0 or less starts at the reference)
    void LoadMacd();

    float m_fVolumeSplit;
    bool m_bLeadPage = false;
    bool m_bLead = false, m_bBars = false;
    std::vector<std::int32_t> m_aLead, m_aBars;
    IndexMacdState m_committed, m_working;
    int m_nLastCommitted = -1;
    float m_fSavedEma12 = 0;
    std::int32_t m_nHigh = 0, m_nLow = 0;
    CTrendInfoMarks m_marks;
};
