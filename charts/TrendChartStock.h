// The intraday trend of one stock or futures contract: price and average price, volume (with open
// interest for contracts that carry it) and an optional volume-ratio or buy/sell sub-pane, fed by the
// stock analysis answers (0x0401-0x0403) or a contract's one-minute bars (0x8913), moved on by the
// quote pushes, with the information marks of the day (0x0B3x).
#pragma once
#include "charts/TrendComposite.h"
#include "charts/TrendInfoMarks.h"
#include "pages/DrawFilledTitle.h"
#include "pages/DrawQuoteTable.h"

#include <array>
#include <memory>

class CTrendChartStock : public CTrendComposite {
public:
    // services: the bundle of the page it is made for (it reads the security tables while it is made)
    CTrendChartStock(const CRect& rect, const CPageServices& services, CBasePageView* pView, const BYTE* key7);
    ~CTrendChartStock() override;

    // kind '0' none, '1' buy/sell, '2' volume ratio; -1 (or 0 for the kind) keeps each
    void SetLayout(int kind, float volSplit, float subSplit);
    // another security (or the same day again): sessions, divisors, the day cleared
    void SetStock(const BYTE* key7, CBasePageView* pView);
    // the u16 the stock analysis page subtracts from -50 in its contract request
    WORD TickCounter() const { return m_wTickCount; }
    int SubKind() const { return m_nSubKind; }
    bool IsFutures() const { return m_abKey[0] >= 48; }
    bool Loaded() const { return (m_byFlags & 1) != 0; }

    void OnCommData(LPARAM lParam, CBasePageView* pView) override;
    void OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views) override;
    void Draw(CDC* pDC, const CRect& clip) override;
    int HitTest(int x, int y, CBasePageView* pView, int flags) override;

    // the answers as the page hands them on (the packet of a complete answer)
    bool OnAnswer(const BYTE* p, std::size_t len, CBasePageView* pView);
    // information marks: 80-byte records, the second i32 the time hhmmss, the text from byte 8
    int TimeOffset() const { return m_nTimeOffset; }
    int MarkCount() const { return m_marks.Count(); }
    // the mark tip under the mouse ("hh:mm text"), empty when none
    std::string HitTestInfoMine(int x, int y) const;
    // the mark under the mouse in the page views' tip window (caption "hh:mm ", the mark's text), the
    // tip taken away when the mouse leaves the marks; true when one shows
    bool ShowInfoMineTip(int x, int y, CWnd* pView);
    // a double click while a mark's tip shows: the day's marks listed in the information viewer
    bool ShowInfoMine(CWnd* pView);

    const std::vector<std::int32_t>& Averages() const { return m_aAverage; }
    const std::vector<std::int32_t>& VolumeRatios() const { return m_aVolRatio; }
    const std::vector<std::int32_t>& Buys() const { return m_aBuy; }
    const std::vector<std::int32_t>& Sells() const { return m_aSell; }
    const std::vector<std::int32_t>& OpenInterest() const { return m_aOi; }
    // the cursor readout: MMDDhhmm, price, average, volume / volume divisor, open interest, reference
    const std::array<std::int32_t, 10>& Readout() const { return m_aReadout; }
    // the readout's table (the trend layout), shown at the price plot's top left while the cursor is
    const CDrawQuoteTable& QuoteTable() const { return *m_pQuote; }
    CTrendStockPricePane* PricePaneStock() const { return m_pPrice; }
    CTrendVolumePane* VolumePaneStock() const { return m_pVolume; }
    CTrendVolRatioPane* VolRatioPane() const { return m_pVolRatio; }
    CTrendBuySellPane* BuySellPane() const { return m_pBuySell; }
    int VolumeDivisor() const { return m_nVolumeDivisor; }

protected:
    void LayoutPanes() override;
    void OnCursorReadout(int minute, CBasePageView* pView) override;
    int CursorBottom() const override;
    void DrawOverlay(CDC* pDC, const CRect& clip) override;
    bool FuturesLabels() const override { return IsFutures(); }
    CTrendPane* CursorLabelPane() const override;
    void ResizeMinuteArrays() override;

private:
    bool OnStockAnswer(const BYTE* p, std::size_t len, CBasePageView* pView);
    bool OnFuturesAnswer(const BYTE* p, std::size_t len, CBasePageView* pView);
    bool OnMarkAnswer(const BYTE* p, std::size_t len, CBasePageView* pView);
    // the live step: with force the whole day goes to the panes (after an answer)
    void LiveUpdate(CBasePageView* pView, SecurityTableViews& views, bool force);
    void HandSeries(int first, std::int32_t high, std::int32_t low, CBasePageView* pView);
    void ClearDay();
    // the sessions of the trading day time at belongs to; true when they changed
    bool SetupFuturesSessions(time_t at);
    // the contract group's time offset in seconds (0 when a day or more)
    int GroupTimeOffset() const;
    int Index() const; // the security's table index, -1 none
    std::int32_t AverageAt(int i) const;
    // the code record's volume-ratio base, and the ratio (x 100) of a cumulative volume at a minute
    std::int64_t VolumeRatioBase() const;
    std::int32_t VolumeRatio(std::int64_t cum, int minute, std::int64_t base) const;
    // the book's bid and ask volumes: five levels of a stock, three or one of a contract
    void BookVolumes(std::int32_t& buy, std::int32_t& sell) const;

    CTrendStockPricePane* m_pPrice = nullptr;
    CTrendVolumePane* m_pVolume = nullptr;
    CTrendVolRatioPane* m_pVolRatio = nullptr;
    CTrendBuySellPane* m_pBuySell = nullptr;
    std::unique_ptr<CDrawFilledTitle> m_pTimeLabel, m_pPriceLabel;
    std::unique_ptr<CDrawQuoteTable> m_pQuote;
    std::vector<std::int32_t> m_aAverage, m_aVolRatio, m_aBuy, m_aSell, m_aOi;
    double m_dAmount = 0;
    int m_nCursorY = -1;
    int m_nVolumeDivisor = 100;
    int m_nPriceDivisor = 1000;
    int m_nDecimals = 2;
    float m_fVolSplit = 0.34f;
    float m_fSubSplit = 0;
    int m_nSubKind = '0';
    int m_nTimeOffset = 0;
    BYTE m_byFlags = 0;
    std::int16_t m_nLot = 0;
    WORD m_wTickCount = 0;
    std::int32_t m_nDayHigh = 0, m_nDayLow = 0;
    CTrendInfoMarks m_marks;
    std::array<std::int32_t, 10> m_aReadout{};
};
