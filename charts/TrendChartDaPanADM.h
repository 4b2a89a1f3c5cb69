// The index trend with one indicator pane under price and volume, chosen by the page kind: the ADL
// (advancing less declining), the long/short indicator or the buy/sell force of the index's exchange.
// It reads the index minutes 0x0601-0x0603 (records sized by its sub-pane) and follows the index's pushes.
#pragma once
#include "charts/IndexTrend.h"

#include <cstdint>
#include <vector>

// the indicator pane of a page kind
enum class IndexSubPane { None, Adl, LongShort, BuySell };
IndexSubPane SubPaneOfKind(int kind);
// the request that page kind's composite reads: 0x0602 ADL, 0x0601 long/short, 0x0603 buy/sell, else 0x0600
WORD IndexAskType(IndexSubPane sub);

class CTrendChartDaPanADM : public CIndexTrend {
public:
    // services: the bundle of the page it is made for (it reads the security tables while it is made)
    CTrendChartDaPanADM(const CRect& rect, const CPageServices& services, CBasePageView* pView, const BYTE* key7,
                        int pageKind);

    // the security (a new day's minutes); the tables follow
    void SetStock(const BYTE* key7, CBasePageView* pView);
    // fractions of the height for volume and sub-pane (-1 keeps one)
    void SetLayout(float volumeSplit, float subSplit, CBasePageView* pView);
    void OnCommData(LPARAM lParam, CBasePageView* pView) override;
    void OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views) override;

    IndexSubPane SubPane() const { return m_sub; }
    // the record size of its answers
    int RecordSize() const;
    // the sub-series: ADL, long/short (A - B), buy and sell
    const std::vector<std::int32_t>& Adl() const { return m_aAdl; }
    const std::vector<std::int32_t>& LongShort() const { return m_aLongShort; }
    const std::vector<std::int32_t>& Buy() const { return m_aBuy; }
    const std::vector<std::int32_t>& Sell() const { return m_aSell; }
    CTrendPane* SubPaneObject() const { return m_pSub; }

protected:
    void LayoutPanes() override;
    void OnCursorReadout(int minute, CBasePageView* pView) override { Readout(minute, 0, pView); }
    void DrawOverlay(CDC* pDC, const CRect& clip) override;
    CTrendPane* CursorLabelPane() const override { return m_pSub; }
    void ResizeMinuteArrays() override;
    // every pane given the series from minute first on
    void HandOut(int first, std::int32_t high, std::int32_t low, CBasePageView* pView);

    IndexSubPane m_sub;
    CTrendPane* m_pSub = nullptr;
    std::vector<std::int32_t> m_aAdl, m_aLongShort, m_aBuy, m_aSell;
    float m_fVolumeSplit = 0.33f, m_fSubSplit = 0.2f;
    std::int32_t m_nHigh = 0, m_nLow = 0;
};
