// The K-line chart object of a technical page: one security's bars of one period (the windowless
// series), its region panels one above the other, the time axis, the cursor and zoom, the local day
// history and the live bar from the quote records.
#pragma once
#include "charts/ChartDrawings.h"
#include "charts/DrawChart.h"
#include "charts/core/ChartLayout.h"
#include "charts/core/ExRights.h"
#include "charts/core/HidFile.h"
#include "charts/core/KLineCore.h"
#include "pages/PageServices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTechObjFormer;
class CWnd;
enum class PageCommand;

class CKLineChartObj {
public:
    // key9: the security key (7 bytes + cached index); the default panel set "MA", "VOL", "MACD"
    CKLineChartObj(CWnd* view, const BYTE* key9, int period, WORD customN);
    // a chart drawn for no view (into a picture) reads the bundle it is handed
    CKLineChartObj(const CPageServices& services, const BYTE* key9, int period, WORD customN);
    ~CKLineChartObj();
    // the services of the page the chart is drawn on, or the ones it was made with
    const CPageServices& Services() const { return m_served.Services(); }

    // period switch: returns the result of SetContract (bars the new window needs)
    int SetPeriod(int period, WORD customN);
    // the period's label, divisors and fields, without touching the bars
    void ApplyPeriod(int period, WORD customN);
    // the volume divisor of the period, the security and the page
    void ApplyVolDivisor();
    // a new security (or the same one again): writes the day history back, clears the bars
    int SetContract(const BYTE* key9);
    void CreatePanels();

    // an answer packet: 1 taken, 0 not a K-line answer for us (dropped unchanged)
    int OnCommData(const BYTE* p, std::size_t len);
    void Recalc(bool changed, int shift);

    // local day history: -1 none, -8888 in use (nothing to send), n > 0 days to ask now
    int RequestLongHis();
    void ApplyLongHis();
    void WriteBackLongHis();
    // the same for another series (an arbitrage leg) of the security key7
    int RequestLongHisOf(CKLineSeries& series, const BYTE* key7);
    static void WriteBackLongHisOf(CKLineSeries& series, BYTE market);

    // live bar from the security's real-time record; true when a bar changed. The view is told to
    // repaint only what changed (m_aRepaint): the bar's columns and the title lines while the scales
    // stay, a region whose scale moved, everything when the bars moved.
    bool OnQuoteUpdate();
    struct PanelScale {
        float fMax, fMin;
        int nFirst, nVisible, nStrip;
    };
    std::vector<PanelScale> PanelScales() const;
    std::vector<CRect> LiveRepaintRects(const std::vector<PanelScale>& before, float pitch, int bar,
                                        bool appended) const;
    std::vector<CRect> m_aRepaint; // what the last live update changed

    void MoveTo(const RECT& rect);
    void LayoutPanels();
    // dir +1 in (wider bars), -1 out; returns the bars now missing
    int Zoom(int dir);
    // the bar width after one zoom step: x1.25 in, x0.8 out, whole pixels from 1 up, at least one
    // pixel of change; 100 and wider do not grow
    static float NextBarWidth(float w, int dir);
    int MissingBars() const;
    // The chart's key table: with the cross-hair shown the keys move it, hidden they scroll or switch
    // the active region's indicator. ctrl: the Ctrl key is held. true when the key was taken.
    bool OnKeyDown(UINT vk, bool ctrl = false);
    // Enter (and a double click left of the plot): that day's trend with the cross-hair shown, else the
    // intraday page and back in turn; false when there was nothing to do
    bool OnEnter();
    // the cross-hair to bar at pixel row y (y -1: no value label); a bar below 0 hides it
    void MoveCursor(int bar, int y = -1);
    // shows the cross-hair on a bar (clamped to the bars)
    void SetCursor(int bar);
    // every region scrolls by delta bars, the cursor with them; false when nothing moved
    bool ScrollBars(int delta);
    // the first and last bar in view of the main region (-1 without bars)
    int FirstVisibleBar() const;
    int LastVisibleBar() const;
    // maximises one region or restores them all
    void FoldRows(int row);

    // The value strip left of the regions wide enough for the digits of every region's labels (never
    // below kAxisStrip), and in trend mode the change strip right of them wide enough for the change
    // labels (never below kTrendChangeStrip; else a narrow edge); true when the regions were laid out
    // again.
    bool FitAxisStrip(CDC* dc);
    void Draw(CDC* dc, const CRect& clip);
    // each part of a scattered repaint (a push's columns and title lines) drawn alone
    void DrawParts(CDC* dc, const std::vector<CRect>& parts);
    // XOR cross-hair at the cursor bar, drawn twice to remove it
    void DrawCrossHair(CDC* dc);
    void DrawCrossHairAt(CDC* dc, int bar);
    // the regions' title lines at once (a cursor move)
    void DrawTitlesNow(CDC* dc);
    // the time axis band's ticks and day labels, and the cursor bar's time at the cross-hair
    void DrawTimeAxis(CDC* dc);
    std::string PanelTitle(const CDrawChart& panel) const;
    // the bar the region titles show: the cursor's while it is shown, else the newest
    int TitleBar() const;
    // the cursor label's time of a bar: day bars and longer "yy/mm/dd,weekday", shorter "mm/dd hh:mm";
    // empty past the bars
    std::string GetBarTimeText(int bar) const;
    // the axis inverted (values grow downward) or normal in one region
    void SetInverted(int panel, bool inverted);
    // the price bars of the main region: 1 candlesticks, 2 OHLC bars
    void SetBarStyle(int panel, int style);
    // The next bar from bar on that starts a new day (periods below the day), month (daily bars) or
    // year (weekly and monthly bars), with its axis label; -1 when none.
    int IsNewDayBar(int bar, std::string& text) const;
    // the quote-table values of the cursor bar (layout 2): time number, O, H, L, C, amount, volume,
    // open interest, reference, change/turnover
    std::array<LONG, 10> CursorValues() const;
    // a share's turnover percentage of a bar (volume over the capital base); -1 without a base
    LONG TurnoverOf(const Bar& b) const;

    // ---- indicators and layout ----
    // the panel's indicator replaced by ind (null: nothing changes); false when refused
    bool ChangeIndicator(int panel, std::unique_ptr<CTechAnalysisObj> ind);
    // the context-menu commands of the chart; false when id is not one of them
    bool OnCommand(UINT id);
    // the number of regions (1..8): new ones take the default set from "VOL" on, surplus ones go
    void SetPanelCount(int n);
    // the region under a point becomes the active one (-1 none)
    int HitPanel(CPoint pt);
    // Hit test of the view's mouse handling. flags: 1 a press, 0x21 a press on the selected chart, 0x81
    // a double click. Returns the 1-based bar under the point (the cursor moved there), -1 when the
    // cross-hair was hidden or the view was told Enter, HIT_FOLDED when a lower region was maximised or
    // restored, 0 for nothing.
    int HitTest(CPoint pt, int flags);
    // a double click: hit 0 on a region opens its indicator's parameters; a hit on a bar of a stock
    // chart with its cursor on a bar after the first asks for that day's intraday trend
    void OnDoubleClick(int hit);
    // the historical intraday request for a bar of a stock chart, sent; false when none went out
    bool SendHistoryTrend(int bar);
    static constexpr int HIT_FOLDED = -2;

    // ---- multi-day trend mode (one-minute bars of the last 1..5 trading days) ----
    // Turns the mode on with a day count (the default regions become the trend's) or off with 0.
    void SetTrendDays(int days);
    bool IsTrendMode() const { return m_series.m_nDays > 0; }
    // The days laid out change to the day count: the window starts at the first bar of the oldest day
    // shown and the bar width spreads days x slots per day over the main region.
    void SetVisibleDays(bool repaint = true);
    // lays the held days out again; returns the bars still to ask for the days not held yet (0 none)
    int FitBars();
    // the day table of the held bars (index of each day's first bar, oldest first) and the slots of a
    // day; called after every change of the bars
    // the trading days held and the slots of the days shown (the bars laid again when a minute had no
    // deal); true when the bars changed
    bool ResetTrendDay();
    void FindTrendDays();
    // the session slots of the security: a share's session table, a contract's trading-time record
    bool TrendSlotRec(SlotTimeRec& rec) const;
    int m_nDayIndex = 0; // days laid out
    int m_nBaseSlot = 0; // first bar of the oldest day shown
    int m_nSlotsPerDay = 240;
    std::vector<int> m_aDayStarts;
    int m_nOpenedDay = 0; // yyyymmdd of a trading day the trend rolled to at its open (0 none)
    // mouse tracking with the button held: the cursor follows the bar under the point (a point in
    // another region makes that one active first); true when the cursor moved
    bool MoveHandleTo(CPoint pt);
    // every region rebuilds the indicators of a formula saved again
    void OnFormulaSaved(const std::string& name);
    // the divisor, decimals and scales of the regions and their formula indicators for the security
    void UpdatePanelScales();
    // The layout blob of the saved layout records: panel count, 15 height fractions, 20 indicator
    // entries of 60 bytes (1261 bytes).
    std::vector<BYTE> BuildLayoutBlob() const;
    // Rebuilds the regions from a layout blob; what is damaged is left out (counts are clamped, names
    // bounded); false when nothing usable was in it.
    bool ApplyLayoutBlob(const BYTE* p, std::size_t n);
    bool ApplyLayoutPlan(const LayoutPlan& plan);
    // the layout table of the chart's mode (K-line, tick or intraday)
    LayoutMode Mode() const;
    // 12-byte layout key: the security key's first 10 bytes, the market flag, the period
    std::array<BYTE, 12> LayoutKey() const;
    // the 1277-byte record of this chart's layout into table (exact key overwritten, else added, at
    // most 300 with the oldest replaced); false when nothing was stored
    bool SaveLayout(std::vector<std::string>& table, std::uint32_t now) const;
    // the record of this chart's key, else one of the same security, else the table's default layout
    // (head) applied; false when none
    bool LoadLayout(const std::vector<std::string>& table, const std::string& head = std::string());
    // the current layout becomes the default layout of the table (head); false when there is none
    bool StoreAsDefault(std::string& head) const;
    // the historical intraday request for a bar (26 bytes, zero-filled first); false for none
    bool BuildHistoryTrendRequest(int bar, WORD serial, std::array<BYTE, 26>& out) const;

    // the bars the regions show: the adjusted copy while an adjustment is on, else those received
    const Bar* Bars() const { return ShownBars(); }
    int BarCount() const { return m_series.Count(); }

    CWnd* m_pView = nullptr;
    CServicesOfWindow m_served; // before the panels: their drawings read it while they go
    CKLineSeries m_series;
    std::vector<std::unique_ptr<CDrawChart>> m_aPanels;
    std::array<BYTE, 10> m_key{};
    DWORD m_nContractIndex = 0;
    WORD m_nPriceDivisor = 1000;
    SHORT m_nDecimals = 2;
    DWORD m_nVolDivisor = 1; // what the volume regions and the cursor divide the bars' hands by
    DWORD m_nVolScale = 1;   // the page's own factor of it (the index page's 100)
    float m_fBarWidth = 7.0f;
    int m_nCursor = -1;
    int m_nCursorY = -1;
    bool m_bCursorShown = false;
    int m_nActivePanel = -1; // the region last clicked; none until then
    int* m_pLoadState = nullptr;
    int m_nInfoMarks = 0;
    CRect m_rcPos;
    CRect m_rcTimeAxis;
    std::string m_strPeriod;
    std::string m_strTitleCode;
    std::vector<float> m_aHeights;      // panel height fractions
    std::vector<float> m_aSavedHeights; // while one region is maximised
    std::string m_strLastMessage;       // the last system message (history errors)
    bool m_bFirstSet = true;
    // the layout the chart was built from when it came from another period or the default: not
    // stored again for this key while unchanged
    std::vector<BYTE> m_builtFrom;
    // sends a request packet of the chart (the page view installs it)
    std::function<void(BYTE*, int)> m_fnSend;
    // the page commands the chart asks of its view (Enter with the cross-hair hidden): posted to the
    // view by default
    std::function<void(PageCommand)> m_fnPostCommand;
    // 6 on an arbitrage pair: its formulas may read the legs (pair formulas among them), an indicator
    // name may carry the leg it reads ("B.MA"), and the drawings belong to the pair
    BYTE m_byChartKind = 0;
    // hands a formula indicator the pair's legs before it computes (the arbitrage chart sets it)
    std::function<void(CTechObjFormer&)> m_fnBindLegs;
    // an arbitrage pair's leg B, the second key of its drawings
    std::array<BYTE, 7> m_abPairKey{};

    // a message for the system-message window, kept and logged
    void ShowSystemMessage(const std::string& text);

    // ---- drawing tools and the view's mouse routing (charts/ChartMouseRouter.h) ----
    // the 23-byte key of the chart's drawings: security key, relative selector at 14, period at 18; a
    // pair's holds leg A's key, leg B's at 7 and leg A's selector
    void GetDrawKey(BYTE* key) const;
    // a region's drawings, and the figure being placed, over the painted region
    void PaintDrawings(CDC* dc, CDrawChart& panel);
    // A range of bars marked by a drag on the chart (first <= last, both within the bars): the
    // interval statistics open on it. (charts/KLineChartRange.cpp)
    void ZoomToRange(int first, int last);
    // the mouse rests on the chart without a button or tool: the chart's tip for the point, if any;
    // true when one is shown (charts/KLineChartRange.cpp)
    bool ShowTipAt(CPoint point);
    // the tool state of the view's routing (null: no tool, nothing being placed)
    const DrawToolState* m_pDrawTool = nullptr;

    // ---- ex-rights adjustment, information and ex-rights marks (charts/KLineChartMarks.cpp) ----
    // the stock's ex-rights events from the information directory's files (none for other markets)
    void LoadExRights();
    // 0 none, 1 forward, 2 backward, 4 forward to a fixed date; returns the previous mode
    int SetAdjustMode(int mode);
    // the adjustment applies: a mode, day bars or longer of a stock with events
    bool IsAdjusting() const;
    // the shown copy rebuilt from the received bars, from bar 'from' on (the others kept)
    void ComputeAdjusted(int from = 0);
    const Bar* ShownBars() const;
    // the stock's information items from its .HID file
    void LoadHidFile();
    // a 0x0B2x answer merged into the items and stored; false when it was not for this chart
    bool SaveHidPacket(const BYTE* p, std::size_t len);
    // 8 (and the record's index) when an information item is dated on the 1-based bar, else 0
    int FindInfoRec(int bar, int* rec) const;
    // 1 when an ex-rights record is dated on the bar, 129 when that record shows no tip, else 0
    int FindExRightsMark(int bar, int* rec) const;
    // the tip of a mark under the point (client coordinates); true when one shows
    bool GetExRightsTip(CPoint pt);
    // a double click while an information tip shows: the items listed in the information viewer
    bool ShowInfoMine(CPoint pt);
    // the marks of the visible bars in the main region's top (information) and bottom (ex-rights) strips
    void DrawMarks(CDC* dc, const CDrawChart& panel) const;
    bool MarksShown() const;
    void HideMarkTip();
    int m_nAdjustMode = ADJUST_NONE;
    ExRights m_exRights;
    std::vector<Bar> m_aAdjusted;
    HidStore m_hid;
    int m_nTipRec = -1; // the record whose tip this chart shows

private:
    // what either constructor does once the chart knows its bundle
    void Start(const BYTE* key9, int period, WORD customN);
    // a page command to the view, run after the handler that asks for it
    void PostPageCommand(PageCommand c);
    // the context-menu commands, each on the active region
    void AddIndicator(CDrawChart& active, std::unique_ptr<CTechAnalysisObj> ind);
    void OnAddMaOrVol(UINT id, CDrawChart& active);
    void OnPanelCount(UINT id, CDrawChart& active);
    void OnSelectIndicator(UINT id, CDrawChart& active);
    void OnIndicatorParams(UINT id, CDrawChart& active);
    void OnRemoveOverlays(UINT id, CDrawChart& active);
    void OnTowerLine(UINT id, CDrawChart& active);
    void OnNamedIndicator(UINT id, CDrawChart& active);
    void OnBarStyle(UINT id, CDrawChart& active);
    void OnSecondAxis(UINT id, CDrawChart& active);
    void OnRemoveExpert(UINT id, CDrawChart& active);
    void OnIndicatorOverlay(UINT id, CDrawChart& active);
    void OnHistoryTrend(UINT id, CDrawChart& active);
    void OnAxisDirection(UINT id, CDrawChart& active);
    void OnNotThisChart(UINT id, CDrawChart& active);
    void OnFormulaIndicator(UINT id, CDrawChart& active);
    void FeedPanels(int changedFrom, int hint);
};

// the live-bar quote of a security from its real-time record (the series dates it); false when the
// record has nothing to date a bar by
bool ReadLiveQuote(SecurityTableViews& views, const BYTE* key9, const CKLineSeries& series, LiveQuote& q);

constexpr float kMinPitch = 0.25f; // below this a column would be a fraction of a pixel wide
constexpr float kMaxPitch = 100.0f;
