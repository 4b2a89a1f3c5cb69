// The panes of the intraday trend: each shows one or more minute series of the trading day across the
// panel base's minute axis. A pane keeps pointers into its composite's minute arrays (the buy/sell pane
// alone owns a scratch buffer); the composite hands them over through SetData and draws the panes.
#pragma once
#include "charts/DrawChart.h"

#include <cstdint>
#include <string>
#include <vector>

class CBasePageView;

// what a composite hands its panes: minutes filled, the first that changed (0: the whole day again),
// reference, day high and low, and the series (each indexed by minute)
struct TrendSeriesArgs {
    int nCount = 0;
    int nFirstChanged = 0;
    std::int32_t nRef = 0;
    std::int32_t nHigh = 0;
    std::int32_t nLow = 0;
    int nSeries = 0;
    const std::int32_t* const* ppSeries = nullptr;

    const std::int32_t* Series(int i) const { return ppSeries && i >= 0 && i < nSeries ? ppSeries[i] : nullptr; }
};

class CTrendPane : public CChartPanelBase {
public:
    // extraTop: pixels added to the top margin for the pane's label line
    CTrendPane(const RECT& position, const RECT& margins, int extraTop = 0);

    void MoveTo(const RECT& rect) override;
    void LayoutMinuteAxis() override;
    // count 0 clears the pane (series dropped, range back to its start, no cursor)
    virtual void SetData(const TrendSeriesArgs& a, CBasePageView* view) = 0;
    // the label of the minute; dc given: drawn at once, else its rectangle invalidated
    virtual void SetCursor(int minute, CBasePageView* view, CDC* dc) {}
    virtual void Draw(CDC* dc, const CRect& clip) = 0;

    int Count() const { return m_nCount; }
    int CursorMinute() const { return m_nCursor; }
    const CRect& LabelRect() const { return m_rcLabel; }
    // where an invalidation went last (tests read it): the whole pane or the strip of changed minutes
    CRect m_rcLastInvalid;

protected:
    // the range re-rounded after a layout, once rows and data exist
    virtual void OnLayout() {}
    void InvalidateAll(CBasePageView* view);
    void InvalidateStrip(CBasePageView* view, int first);
    void InvalidateRect(CBasePageView* view, const CRect& r);
    // the new extremes of a series pane, its step rounded as an integer axis
    void TakeRange(float mx, float mn, int first, CBasePageView* view);
    // the pane's frame: top and bottom in colour 37, sides in colour 38
    void DrawFrame(CDC* dc) const;
    // grid and labels of min + k x step, divided by the divisor with the decimals ("%+" when signed)
    void DrawValueAxis(CDC* dc, const CRect& clip, double min, double step, int divisor, int decimals) const;
    bool Drawable() const { return m_nRows >= 1 && m_nMinuteCount >= 1; }

    int m_nCount = 0;
    int m_nCursor = -1;
    double m_dValuePerRow = 0;
    int m_nLineWidth = 1;
    CRect m_rcLabel;
};

// one series with a value label at the cursor: ADL, long/short and volume ratio
class CTrendSeriesPane : public CTrendPane {
public:
    CTrendSeriesPane(const RECT& position, const RECT& margins, int extraTop);
    void SetData(const TrendSeriesArgs& a, CBasePageView* view) override;
    void SetCursor(int minute, CBasePageView* view, CDC* dc) override;
    void Draw(CDC* dc, const CRect& clip) override;
    const std::int32_t* SeriesData() const { return m_pSeries; }

protected:
    void OnLayout() override;
    // the label text of a value
    virtual std::string LabelText(std::int32_t v) const;
    virtual void DrawSeries(CDC* dc, const CRect& clip);
    void DrawLabel(CDC* dc) const;
    // the series' axis (volume ratio: divisor 100 and two decimals)
    virtual void DrawAxis(CDC* dc, const CRect& clip) const;
    // a negative minute: the volume ratio takes the last filled one, the others show no label
    virtual bool LastOnNegative() const { return false; }

    const std::int32_t* m_pSeries = nullptr;
};

class CTrendAdlPane : public CTrendSeriesPane {
public:
    CTrendAdlPane(const RECT& position, const RECT& margins) : CTrendSeriesPane(position, margins, 15) {}
};

class CTrendLongShortPane : public CTrendSeriesPane {
public:
    CTrendLongShortPane(const RECT& position, const RECT& margins) : CTrendSeriesPane(position, margins, 15) {}

protected:
    // a zero line under the series; a flat series shows neither
    void DrawSeries(CDC* dc, const CRect& clip) override;
};

class CTrendVolRatioPane : public CTrendSeriesPane {
public:
    CTrendVolRatioPane(const RECT& position, const RECT& margins);
    // the value at a pixel row (the base's value there, times 10)
    double ValueAtY(int y) const { return YToValue(y, false) * 10.0; }

protected:
    void OnLayout() override;
    std::string LabelText(std::int32_t v) const override;
    void DrawAxis(CDC* dc, const CRect& clip) const override;
    bool LastOnNegative() const override { return true; }
};

// buy and sell lines over the bars of their difference ("买卖力道")
class CTrendBuySellPane : public CTrendPane {
public:
    CTrendBuySellPane(const RECT& position, const RECT& margins);
    void SetMinuteCount(int n) override;
    void SetData(const TrendSeriesArgs& a, CBasePageView* view) override;
    void SetCursor(int minute, CBasePageView* view, CDC* dc) override;
    void Draw(CDC* dc, const CRect& clip) override;
    int m_nBarWidth = 1;

protected:
    void OnLayout() override;
    void DrawLabel(CDC* dc) const;

    const std::int32_t* m_pBuy = nullptr;
    const std::int32_t* m_pSell = nullptr;
    std::vector<std::int32_t> m_aDiff;
};

// minute volume bars coloured by the price's move, and an optional third line (open interest)
class CTrendVolumePane : public CTrendPane {
public:
    CTrendVolumePane(const RECT& position, const RECT& margins);
    void SetData(const TrendSeriesArgs& a, CBasePageView* view) override;
    void Draw(CDC* dc, const CRect& clip) override;
    bool m_bVisible = true;
    int m_nBarWidth = 1;
    float m_fThirdMax = 0, m_fThirdMin = 0;

protected:
    void OnLayout() override;

    const std::int32_t* m_pVolume = nullptr;
    const std::int32_t* m_pPrice = nullptr;
    const std::int32_t* m_pThird = nullptr;
};

// a stock's price and average price about the reference, at least one price step a row
class CTrendStockPricePane : public CTrendPane {
public:
    CTrendStockPricePane(const RECT& position, const RECT& margins, bool bPercentAxis);
    void SetData(const TrendSeriesArgs& a, CBasePageView* view) override;
    void Draw(CDC* dc, const CRect& clip) override;
    int HalfRange() const { return m_nHalfRange; }
    int Reference() const { return m_nRef; }
    // the value at a pixel row in price units
    double PriceAtY(int y) const;
    int PriceToY(std::int32_t price) const;
    bool m_bVisible = true;

protected:
    void OnLayout() override;
    // one smallest price step per row
    int SmallestHalfRange() const;
    void Rescale(int oldHalf, int oldRef, CBasePageView* view, int first);

    int m_nHalfRange = 0;
    std::int32_t m_nRef = 0;
    const std::int32_t* m_pPrice = nullptr;
    const std::int32_t* m_pAverage = nullptr;
    bool m_bPercentAxis;
};

// an index's price, a second index line and signed bars (full scale 200) about the reference
class CTrendPricePane : public CTrendPane {
public:
    CTrendPricePane(const RECT& position, const RECT& margins, bool bPercentAxis);
    void SetData(const TrendSeriesArgs& a, CBasePageView* view) override;
    void Draw(CDC* dc, const CRect& clip) override;
    int HalfRange() const { return m_nHalfRange; }
    double HalfRangeExact() const { return m_dHalfRange; }
    std::int32_t Reference() const { return m_nRef; }
    int m_nBarWidth = 1;

protected:
    void OnLayout() override;

    int m_nHalfRange = 0;
    double m_dHalfRange = 0;
    std::int32_t m_nRef = 0;
    const std::int32_t* m_apSeries[3] = {};
    bool m_bPercentAxis;
};
