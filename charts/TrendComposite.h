// What every intraday trend composite shares: the panes it owns and draws, the trading-minute setup of
// its security, the minute series it builds from an answer, the cursor (keys, mouse, the cursor line
// and its readout) and the time labels under the chart. The stock composite and the index composites
// derive from it; a hosting page adds the composite to its objects, tells it the serial of each request
// it sends, and passes answers and pushes on.
#pragma once
#include "charts/TrendPanes.h"
#include "charts/core/TrendCore.h"
#include "pages/DrawObj.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTrendComposite : public CDrawObj {
public:
    explicit CTrendComposite(const CRect& rect);
    ~CTrendComposite() override;

    // ---- what the hosting page does ----
    // the serial of the page's last request: only answers that carry it are taken
    void SetRequestSerial(WORD serial) { m_wRequestSerial = serial; }
    WORD RequestSerial() const { return m_wRequestSerial; }
    const BYTE* Key() const { return m_abKey.data(); }

    // ---- the panel operations ----
    void Draw(CDC* pDC, const CRect& clip) override;
    BOOL MoveTo(const CRect& rect, CBasePageView* pView) override;
    int HitTest(int x, int y, CBasePageView* pView, int flags) override;
    BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags, CBasePageView* pView) override;
    // Enter (and a double click left of the plot): the chart page and back in turn, outside cursor mode
    void OnEnter(CBasePageView* pView);
    BOOL IsSelectable() const override { return TRUE; }

    // ---- the cursor ----
    // -1 leaves cursor mode; a minute enters it (within the filled minutes)
    void SetCursor(int minute, CBasePageView* pView);
    int CursorMinute() const { return m_nCursor; }
    bool InCursorMode() const { return m_bCursorMode; }

    // ---- the day ----
    int MinuteCount() const { return m_sessions.nMinutes; }
    int FirstSessionMinutes() const { return m_sessions.nFirstMinutes; }
    const TrendSessions& Sessions() const { return m_sessions; }
    int Filled() const { return m_nFilled; }
    std::int32_t Reference() const { return m_nRef; }
    std::int32_t CumulativeVolume() const { return m_nCumVolume; }
    const std::vector<std::int32_t>& Prices() const { return m_aPrice; }
    const std::vector<std::int32_t>& Volumes() const { return m_aVolume; }
    time_t MinuteTime(int minute) const { return TrendMinuteTime(m_sessions, minute); }
    // the minute's time as MMDDhhmm, what the quote table's readout shows
    int MinuteStamp(int minute) const;
    // the time labels' text at the grid lines, left to right (what Draw writes under the chart)
    std::vector<std::string> TimeLabels() const;
    const std::vector<CTrendPane*>& Panes() const { return m_apPanes; }

protected:
    // the panes' rectangles from the composite's; called on every move
    virtual void LayoutPanes() = 0;
    // the quote table's values at the cursor minute (-1: live again)
    virtual void OnCursorReadout(int minute, CBasePageView* pView) {}
    // the lowest y the cursor line reaches: the bottom of the lowest pane's plot
    virtual int CursorBottom() const;
    // what a composite draws over its panes after the cursor line and the time labels
    virtual void DrawOverlay(CDC* pDC, const CRect& clip) {}
    // futures place their time labels on quarters
    virtual bool FuturesLabels() const { return false; }
    // the sub-pane whose label follows the cursor (null: none)
    virtual CTrendPane* CursorLabelPane() const { return nullptr; }

    // a pane the composite draws, in drawing order (price, volume, sub-panes)
    template <class P>
    P* AddPane(std::unique_ptr<P> pane)
    {
        P* p = pane.get();
        p->ServedBy(this);
        m_aOwnedPanes.push_back(std::move(pane));
        m_apPanes.push_back(p);
        return p;
    }
    // the packet of a complete answer that carries the page's serial; null otherwise
    const std::string* AcceptAnswer(LPARAM lParam) const;
    // the security's code record (null: the composite leaves everything as it is)
    bool HasCodeRecord() const;
    // sessions from the session table of a stock's market; true when the minutes or their starts changed
    bool SetupStockSessions();
    // new sessions: the minute arrays sized again and every pane given the minute count
    void ApplySessions(const TrendSessions& s);
    virtual void ResizeMinuteArrays();
    // every pane cleared (count 0), the cursor left, the whole composite repainted
    void ClearPanes(CBasePageView* pView);
    // price and volume of the answer's records {price, cumulative volume}; the minutes filled
    int FillFromRecords(const std::int32_t* price, const std::int32_t* cum, int n);
    // minutes from the filled count up to m - 1 repeat the last price with no volume; returns the old count
    int FillGapTo(int m);
    void InvalidateAll(CBasePageView* pView);
    // the panes' arguments for the filled minutes from minute first on
    TrendSeriesArgs SeriesArgs(int first, std::int32_t high, std::int32_t low) const;
    // price (with up to two more series of the price pane) and volume (with the open interest when
    // given) to the price and volume panes from minute first on
    void HandOutPriceVolume(int first, std::int32_t high, std::int32_t low, const std::int32_t* second,
                            const std::int32_t* bars, CBasePageView* pView, const std::int32_t* oi = nullptr);
    // the pane under a point (in drawing order), null none
    CTrendPane* PaneAt(int x, int y) const;
    CTrendPane* PricePane() const { return m_apPanes.empty() ? nullptr : m_apPanes.front(); }
    CTrendPane* VolumePane() const { return m_apPanes.size() > 1 ? m_apPanes[1] : nullptr; }
    void DrawCursorLine(CDC* pDC) const;
    void DrawTimeLabels(CDC* pDC, const CRect& clip) const;

    std::array<BYTE, 7> m_abKey{};
    std::int32_t m_nRef = 0;
    WORD m_wStamp = 0;
    TrendSessions m_sessions;
    int m_nFilled = 0;
    std::int32_t m_nCumVolume = 0;
    int m_nCursor = -1;
    bool m_bCursorMode = false;
    WORD m_wRequestSerial = 0;
    CTrendPane* m_pMousePane = nullptr;
    std::vector<std::int32_t> m_aPrice, m_aVolume;
    std::vector<CTrendPane*> m_apPanes;

private:
    std::vector<std::unique_ptr<CTrendPane>> m_aOwnedPanes;
};
