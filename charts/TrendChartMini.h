// The small trend of the technical page's right-hand column: a stock's price and average price over
// its volume, filled from the minutes the first K-line answer carries, or from one past day's minutes
// (0x0F00, asked by a double click on a daily bar), and kept live only while it shows the session's day.
#pragma once
#include "charts/TrendComposite.h"

#include <string>

class CTrendChartMini : public CTrendComposite {
public:
    // services: the bundle of the page it is made for (it reads the security tables while it is made)
    CTrendChartMini(const CRect& rect, const CPageServices& services, const BYTE* key7);

    // the security (the rows operation): divisor, lot, reference, the session's day, empty series
    void SetStock(const BYTE* key7);
    // A K-line answer with its minutes ((AskType & 3) == 3) or a 0x0F00 answer; true when taken.
    // Counts are bounded by the day's minutes and by the packet.
    bool OnAnswer(const std::string& packet);
    // a quote push; true when a minute changed
    bool OnQuote();
    void Draw(CDC* pDC, const CRect& clip) override;
    // a click posts "切换小分时/分笔" to the view
    int HitTest(int x, int y, CBasePageView* pView, int flags) override;
    BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags, CBasePageView* pView) override { return FALSE; }

    int ShownDate() const { return m_nShownDate; }
    bool Loaded() const { return m_bLoaded; }
    const std::vector<std::int32_t>& Averages() const { return m_aAverage; }
    CWnd* m_pHost = nullptr; // the window a click reaches

protected:
    void LayoutPanes() override;
    void ResizeMinuteArrays() override;

private:
    void Averages(int from);
    void Feed(int firstChanged);
    CTrendStockPricePane* m_pPrice = nullptr;
    CTrendVolumePane* m_pVolume = nullptr;
    std::vector<std::int32_t> m_aAverage;
    double m_fAmount = 0;
    int m_nPriceDivisor = 1000;
    int m_nLot = 100;
    int m_nShownDate = 0;
    bool m_bLoaded = false;
};
