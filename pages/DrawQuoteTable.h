// The data window of charts: label and value cells of one of six layouts (intraday trend, K-line bar,
// tick, three series, index lead, price level), filled from the values the chart assembles for the bar
// or minute under its cursor. Drawn and selectable only while the chart gives it a data source.
#pragma once
#include "pages/DrawTable.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
// the price-level bar the K-line chart hands to layout 6
struct QuoteChartBar {
    int32_t nTime;
    double dPrice;
    double dAverage;
    double dReference;
    int32_t nVolume;
    int32_t nOpenInterest;
};
#pragma pack(pop)
static_assert(sizeof(QuoteChartBar) == 36);

// the layouts SetupRows builds (0, the index composites' plain form, is the intraday trend's)
enum QuoteTableLayout {
    QUOTE_TREND = 1,
    QUOTE_KLINE = 2,
    QUOTE_TICK = 3,
    QUOTE_THREE = 4,
    QUOTE_LEAD = 5,
    QUOTE_LEVEL = 6,
};

class CDrawQuoteTable : public CDrawTable {
public:
    explicit CDrawQuoteTable(const CRect& rect);

    // the cells of a layout for the panel's security (kind byte from its exchange information)
    void SetupRows(CBasePageView* pView, int layout);
    // layouts 1..5 from the chart's values a[]; with a DC the panel draws itself into it at once
    void UpdateValues(const int32_t* a, CBasePageView* pView, CDC* pDC);
    // layout 6 from a price-level bar; any other layout is left as it is
    void UpdateFromChart(const QuoteChartBar& bar, CBasePageView* pView, CDC* pDC, bool bShowChange);
    // 1 while the chart has a bar or minute to show, 0 when its cursor leaves the data
    void SetSourceAndRedraw(WORD source, CBasePageView* pView);
    // the security (9- or 10-byte key; null clears it)
    void SetKey(const BYTE* key);

    void SetRows(const BYTE* keys, int count, CBasePageView* pView) override;
    void Draw(CDC* pDC, const CRect& clip) override;
    BOOL IsSelectable() const override { return m_wSource != 0; }
    BOOL MoveTo(const CRect& rect, CBasePageView* pView) override;
    int HitTest(int, int, CBasePageView*, int) override { return 0; }
    void OnQuoteUpdate(CBasePageView*, SecurityTableViews&) override {}

    int Layout() const { return m_nLayout; }
    int QuoteCellCount() const { return static_cast<int>(m_aCells.size()); }
    // a cell's text as stored (value cells lead with their mark); "" outside the cells
    const std::string& QuoteCellText(int cell) const;
    // the line the cell lies on, its place in that line (0 the label) and its rectangle
    CRect QuoteCellRect(int cell) const;

    WORD m_wSource = 0;
    BYTE m_bKind = 0; // the security's kind byte (0 stocks, futures flags)
    std::array<int16_t, 3> m_anDivisor{{1, 1, 1}};
    std::array<uint16_t, 3> m_anDecimals{{2, 2, 2}};
    int32_t m_nOiBase = 0;

private:
    struct Cell {
        CDrawColumn col;
        std::string text;
        bool bLabel = false;
        int nLine = 0, nPlace = 0, nPlaces = 1;
    };
    void AddLabel(const char* text);
    void AddValue(WORD layout, DWORD color);
    // a label with its one value cell
    void AddPair(const char* label, WORD layout, DWORD color);
    void Put(int cell, const std::string& text);
    void Finish(CBasePageView* pView, CDC* pDC);
    // the price divisor and decimals of the key (refreshes the kind byte of a futures key)
    void PriceScale(int& divisor, int16_t& decimals);

    std::array<BYTE, 10> m_key{};
    bool m_bHasKey = false;
    int m_nLayout = 0;
    int m_nLineHeight = 16;
    int m_nLabelWidth = 60;
    std::vector<Cell> m_aCells;
};
