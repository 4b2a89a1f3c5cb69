// Chart panels: the common pane base (plot rectangle inside margins, rows, value range) and one
// region of a K-line chart (bars mapped to columns, values to rows, its y axis, price bars or
// volume, title line and cursor).
#pragma once
#include "charts/DrawLevelTable.h"
#include "charts/core/KLineCore.h"
#include "formula/FormulaEval.h"
#include "formula/Indicator.h"
#include "platform/ui/DC.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CKLineChartObj;
class CChartDrawings;
class CDrawObj;
class CGivenServices;
class CPageServices;
class CFormulaStore;
class IFrameServices;
class CTechObjFormer;
struct FORMERSETTINGS;

#pragma pack(push, 1)
// One indicator of a chart layout: name (up to 8 bytes, not always terminated), kind byte, panel number
// (bit 7: the panel's selected indicator), the formula indicator's changed parameters and colours.
struct INDICATORENTRY {
    char szName[8];
    BYTE byKind;
    BYTE byPanel;
    BYTE abSettings[50];
};
#pragma pack(pop)
static_assert(sizeof(INDICATORENTRY) == 60);

// The formula store the chart panels create their formula indicators from (the frame's); tests and
// benchmarks may install their own.
void SetChartFormulaStore(CFormulaStore* store);
// the store a test set, else the frame's (null without one)
CFormulaStore* ChartFormulaStore(const IFrameServices* frame);

// The parameter dialog of an indicator (installed by the formula dialogs): 1 when the user changed
// the indicator's parameters or colours, 0 when nothing changed.
using EditIndicatorParamsFn = int (*)(CTechAnalysisObj& ind, const IndicatorEditContext& ctx);
void SetEditIndicatorParamsHook(EditIndicatorParamsFn fn);
// The list dialog of a region with two or more indicators: 0 nothing changed, 2 changed without a
// need to compute again, anything else changed.
using EditIndicatorListFn = int (*)(const std::vector<CTechAnalysisObj*>& list, const IndicatorEditContext& ctx);
void SetEditIndicatorListHook(EditIndicatorListFn fn);

class CChartPanelBase {
public:
    CChartPanelBase(const RECT& position, const RECT& margins);
    virtual ~CChartPanelBase() = default;

    // the bundle the pane draws with: that of the composite or the page that holds it
    virtual const CPageServices& Services() const;
    void ServedBy(const CDrawObj* composite) { m_pServingPanel = composite; }
    void ServedBy(const CGivenServices* page) { m_pServingPage = page; }
    // a pane drawn alone (into a picture): the bundle it reads
    void ServeFrom(const CPageServices& services) { m_pServed = &services; }

    virtual void MoveTo(const RECT& rect);
    // value at pixel row y; 0 for an empty range
    double YToValue(int y, bool bFromTop) const;
    // an integer axis never shows steps below 1
    int CalcScaleStep(int range, double* step) const;

    CRect m_rcPos;
    CRect m_rcInner;
    CRect m_rcMargin; // left, top, right, bottom widths
    float m_fMax = 0, m_fMin = 0;
    int m_nRowHeight = 22;
    int m_nRows = 0;
    bool m_bFixedRows = false;
    std::vector<int> m_aRowY; // bottom first
    int m_nPenWidth = 1;
    int m_nAxisDivisor = 1000;
    int m_nAxisDecimals = 2;
    BYTE m_byFlag = 0;      // here: values grow downward
    BYTE m_byLabelMode = 1; // here: the row count follows the height

    // ---- the minute axis of the intraday panes (ChartPanelMinutes.cpp) ----
    virtual void SetMinuteCount(int n);
    // minute x positions, 30-minute grid lines and the row lines from the plot rectangle
    virtual void LayoutMinuteAxis();
    // -1 outside the minutes / grid lines
    int MinuteToX(int i) const;
    int GridToX(int i) const;
    // the plot rectangle narrowed to minutes a..b (what a change of those minutes repaints)
    CRect GetMinuteSpanRect(int a, int b) const;
    // 1 + the minute whose column holds the point, 0 none
    int HitTestMinute(int x, int y) const;
    // extremes over [first, last), from startMax and *pMin
    static float FindMaxIntInRange(const std::int32_t* v, int first, int last, float startMax, float* pMin);
    static std::int32_t FindMaxAbsDeviation(const std::int32_t* v, int first, int last, std::int32_t ref,
                                            std::int32_t startMax);
    // row lines and the 30-minute grid, integer labels left of the plot (base + k x step)
    void DrawVolumeAxis(CDC* dc, const CRect& clip, int base, double step, int divisor, int decimals, COLORREF text,
                        bool bSigned) const;
    // rows about a reference: prices left, percent right (when asked), the middle line double
    void DrawPercentAxis(CDC* dc, const CRect& clip, int ref, double step, int divisor, int decimals, COLORREF above,
                         COLORREF equal, COLORREF below, bool bPercent) const;
    void DrawMinuteVolumeSticks(CDC* dc, const CRect& clip, int penWidth, const std::int32_t* values,
                                const std::int32_t* prices, std::int32_t max, std::int32_t min, int count) const;
    void DrawSignedMinuteSticks(CDC* dc, const CRect& clip, int penWidth, COLORREF up, COLORREF down,
                                const std::int32_t* values, std::int32_t scale, int baseY, int count) const;
    void DrawMinuteLine(CDC* dc, const CRect& clip, int penWidth, COLORREF colour, const std::int32_t* values,
                        std::int32_t max, std::int32_t min, int count) const;
    int m_nMinuteCount = 241;
    int m_nGridCount = 0;
    int m_nRowParity = 1; // 2: an even row count, so that a middle line exists
    std::vector<float> m_aMinuteX;
    std::vector<int> m_aGridX;
    // One labelled row of the fixed-row axis: its y, the label and, with a second axis, the other side's.
    struct RowLabel {
        int y;
        std::string text;
        std::string text2;
    };
    // The fixed-row axis over the grid rows: rows 1..n-1 labelled from base by step (flag 0x08 adds the
    // bottom row, 0x10 the top, the two swapped with 0x40), "%+" with 0x04; a second axis (decimals2
    // not -1) from base2 by step2. Values are divided by divisor when it is not 0.
    std::vector<RowLabel> PriceAxisLabels(double base, double step, int divisor, int decimals, UINT flags,
                                          int decimals2 = -1, double base2 = 0, double step2 = 0) const;
    // its grid lines (dotted with flag 0x02) and labels in the panel's label strip
    void DrawPriceAxis(CDC* dc, const CRect& clip, double base, double step, int divisor, int decimals, UINT flags,
                       int decimals2 = -1, double base2 = 0, double step2 = 0);
    // the strip beside the plot that holds the value labels and which side it is on
    CRect LabelStrip(bool* right = nullptr) const;
    // the value labels' side: the wider margin
    virtual bool LabelsRight() const { return m_rcMargin.right > m_rcMargin.left; }
    // the grid rows laid out again from the height (or over the fixed row count)
    void LayoutRows();
    // the y of every row line for m_nRows rows, bottom first
    void FillRowY();

protected:
    void ComputeInner();

private:
    const CDrawObj* m_pServingPanel = nullptr;
    const CGivenServices* m_pServingPage = nullptr;
    const CPageServices* m_pServed = nullptr;
};

// single pixels every step from an even start (the vertical form every 2)
void DrawDottedHLine(CDC* dc, COLORREF c, int x1, int y, int x2, int step);
void DrawDottedVLine(CDC* dc, COLORREF c, int x, int y1, int y2);

// the strips beside a region's plot: its values left, a trend's changes right, else a narrow edge
constexpr int kAxisStrip = 64;
constexpr int kTrendChangeStrip = 45;
constexpr int kRightEdge = 2;

// what a region shows until indicators are hosted: the price bars, the volume sticks, or nothing
enum class PanelKind { Price, Volume, Empty };

class CDrawChart : public CChartPanelBase {
public:
    CDrawChart(CKLineChartObj* owner, int index, const std::string& name);
    // its chart's
    const CPageServices& Services() const override;
    ~CDrawChart() override;

    // Relayout keeps the right edge of the bars where it was
    void MoveTo(const RECT& rect) override;
    // a region's values stand left of its plot (a trend's change labels fill the strip right of it)
    bool LabelsRight() const override { return false; }
    void LayoutColumns();
    // pitch and candle body width; returns the bars still missing to fill the window
    int SetBarWidth(float pitch);
    static int BodyWidthForPitch(float pitch);
    void Relayout();
    void ScrollTo(int first);
    void SetBarCount(int count);
    // count bars from 'bars'; changedFrom > 0: only that bar and later changed; hint < 0: -hint bars
    // were put in front
    void SetData(int count, int changedFrom, const Bar* bars, int hint);
    void Recalc();
    int ValueToYClamped(float value) const;
    int GetBarX(int bar) const;
    // 215: inside the plot (1/0); -1 left of the plot; else the 1-based bar under x (0 none)
    int HitTest(int x, int y, int code) const;
    void SetCursorIndex(int bar);
    // the widest warm-up of the region's indicators: the bars they need before the first one drawn
    int GetMaxCurveWidth() const;
    int GetMissingBarCount() const { return m_nVisible + GetMaxCurveWidth() - m_nBarCount; }
    int VisibleSpan() const { return std::max(0, std::min(m_nVisible, m_nBarCount - m_nFirst)); }

    void Draw(CDC* dc, const CRect& clip);
    void DrawFrame(CDC* dc, int flag);
    void DrawTitles(CDC* dc);
    // the nice-step axis: each line's row and label, lowest first
    struct AxisLabel {
        int y;
        std::string text;
    };
    std::vector<AxisLabel> AxisLabels() const;
    // a label without the zero decimals it may drop when the strip is narrow
    static std::string ShortestAxisText(const std::string& text);
    void DrawNiceAxis(CDC* dc);
    // ---- the y axis by the region's mode ----
    // a fixed-row axis in the intraday mode and for a formula with a fixed scale, the level axis for a
    // formula with two or more levels, else the nice-step axis
    enum class AxisKind { Nice, FixedRows, Levels };
    AxisKind Axis() const;
    // the style word of the first indicator (0 without one)
    UINT AxisStyle() const;
    // the level axis: a line and a label at each level inside the range, none nearer the bottom edge
    // (the top when inverted) than 5 % of the range
    std::vector<AxisLabel> LevelAxisLabels() const;
    void DrawLevelAxis(CDC* dc, const CRect& clip, UINT flags);
    // the lines of an axis list, dotted with style bit 1, and its labels in the label strip
    void DrawAxisLines(CDC* dc, const std::vector<AxisLabel>& labels, UINT flags);
    // A line where a trading session begins in the intraday mode: solid at a day's first session and at
    // every session start when one day is shown, dotted at the breaks inside a day of several.
    struct SessionMark {
        int x;
        bool bSolid;
        int nBar; // the session's first bar
    };
    std::vector<SessionMark> SessionSeparators() const;
    void DrawSessionSeparators(CDC* dc, COLORREF c);
    // price bars; colour byte bit 6 draws rising and falling bars alike in blue
    void DrawCandles(CDC* dc, const CRect& clip, int first, int end, BYTE colour = 0);
    void DrawOhlcBars(CDC* dc, const CRect& clip, int first, int end, BYTE colour = 0);
    // the point-and-figure look: each bar a column of boxes from its low to its high, X rising, O falling
    void DrawPointFigure(CDC* dc, const CRect& clip, int first, int end);
    // the scheme both share: the wick, then a body (hollow rising, filled falling) or the two ticks
    void DrawPriceBars(CDC* dc, const CRect& clip, int first, int end, BYTE colour, bool ohlc);
    // the single formula's scale: rows and range when it fixes one (scale lines #n min max), or the
    // count of its levels; both 0 otherwise
    struct FormulaScale {
        int nRows = 0;
        float fMin = 0, fMax = 0;
        int nLevels = 0;
        std::vector<float> aLevels;
    };
    FormulaScale FixedFormulaScale() const;
    // the range widened to rows of one round step from a multiple of that step
    static void RoundToRows(float& hi, float& lo, int rows);
    // tick mode: one line per deal in the colour of its side ('S', 'B' or neither)
    void DrawVolume(CDC* dc, const CRect& clip, int first, int end, bool tickMode = false);
    // a contract whose bars carry open interest in their extra field (market flag bit 1)
    bool ShowsOpenInterest() const;
    // the open interest of the span as a line on its own range (its extremes kept for the labels)
    void DrawOpenInterest(CDC* dc, const CRect& clip, int first, int end);
    // the open-interest maximum and minimum at the top and the bottom of the plot's left edge
    void DrawOpenInterestLabels(CDC* dc);
    // the nice line step of a range (leading digit rule); decimals may be raised for small ranges
    static double NiceStep(double range, int rows, int* decimals);

    // ---- indicators ----
    // by name: "VOLTICK", "MIKE2", else a formula of the store; null when nothing matches
    std::unique_ptr<CTechAnalysisObj> CreateIndicator(const std::string& name,
                                                      const FORMERSETTINGS* settings = nullptr);
    // 5000 tower, 5004 MIKE, else a formula index; null for anything else
    std::unique_ptr<CTechAnalysisObj> CreateIndicatorById(int id);
    std::unique_ptr<CTechAnalysisObj> CreateFormulaIndicator(int index, const FORMERSETTINGS* settings);
    // the colours a new indicator takes: its chart's bundle's colour table (none for a region of no chart)
    IndicatorColorSource IndicatorColors() const;
    // the formula after (or before) id among the first formulas, wrapping round
    std::unique_ptr<CTechAnalysisObj> CycleIndicator(int id, bool backwards);
    // mode 0 replaces every indicator, else adds; 0 for none or one named as the current one
    int SetIndicator(std::unique_ptr<CTechAnalysisObj> ind, int mode);
    void RemoveIndicators(bool all);
    // the parameter dialog of the region's only indicator, or the list dialog of its indicators; true
    // when something changed (recomputed as needed)
    bool EditParams();
    // the region computed, scaled and repainted with its indicators as they are now
    void RefreshAfterEdit(bool compute);
    // indicators of formula name rebuilt after the formula was saved again (parameters kept); 1 when any
    int RefreshFormulaIndicators(const std::string& name);
    // size and compute every indicator for the bars; from > 0: only bars from there on changed
    void ComputeIndicators(int from);
    CTechAnalysisObj* CurrentIndicator() const { return m_aIndicators.empty() ? nullptr : m_aIndicators.front().get(); }
    // appends this panel's layout entries; false when the 20 entries are used up
    bool SaveIndicatorList(std::vector<INDICATORENTRY>& out) const;
    // the value range an indicator's lines are drawn on (its own, or the panel's in its units)
    void RangeFor(const CTechAnalysisObj* ind, float* max, float* min) const;
    int YOn(float v, float max, float min) const;
    int ColX(int c) const { return static_cast<int>(m_aColX[static_cast<std::size_t>(c)]); }
    // the visible columns [from, to) that bars [first, end) fall in
    std::pair<int, int> VisibleColumns(int first, int end) const
    {
        return {std::max(0, first - m_nFirst), std::clamp(end - m_nFirst, 0, m_nVisible)};
    }
    void DrawIndicators(CDC* dc, const CRect& clip);
    void DrawFormula(CDC* dc, const CRect& clip, const CTechObjFormer& f);
    int DrawIndicatorTitles(CDC* dc, int left);
    // a MIKE indicator's levels at the title bar, in its table inside the plot
    void DrawLevelTable(CDC* dc, const CRect& clip);
    CDrawLevelTable* LevelTable() const { return m_pLevelTable.get(); }

    // ---- drawing primitives (series of visible columns unless said; FLT_MAX is a gap) ----
    void DrawUpDownSticks(CDC* dc, const CRect& clip, int first, int count, const float* byBar,
                          const CTechAnalysisObj* ind);
    void DrawLevelLines(CDC* dc, const CRect& clip, const float* values, int n, COLORREF c,
                        const CTechAnalysisObj* ind);
    void DrawScaledLine(CDC* dc, const CRect& clip, const CTechAnalysisObj* ind, int width, COLORREF up, COLORREF down,
                        const float* series, float base, int count);
    void DrawLineSeries(CDC* dc, const CRect& clip, const CTechAnalysisObj* ind, int width, COLORREF c,
                        const float* series, int count);
    void DrawPolyline(CDC* dc, const CRect& clip, int width, COLORREF c, const float* series, int count, float max,
                      float min);
    void DrawCircleDots(CDC* dc, const CRect& clip, const CTechAnalysisObj* ind, int width, const float* series,
                        int count, const BYTE* flags, int shape, COLORREF c);
    void DrawEdgeSticks(CDC* dc, const CRect& clip, int half, const float* series, float max, float min, int count,
                        int first);
    void DrawTowBars(CDC* dc, const CRect& clip, int first, int count, const TOWRECORD* recs);
    void DrawCandlesWhere(CDC* dc, const CRect& clip, const BYTE* flags, int count, COLORREF c);
    void DrawOhlcBarsWhere(CDC* dc, const CRect& clip, const BYTE* flags, int count, COLORREF c);
    void DrawArrowsWhere(CDC* dc, const CRect& clip, const BYTE* flags, int count, int style);
    void DrawArrowLabel(CDC* dc, int bar, float value, const std::string& text, bool arrow, COLORREF c,
                        const CTechAnalysisObj* ind);
    void DrawTextAt(CDC* dc, const std::string& text, const FORMULADRAWREC* recs, int first, int count, bool arrow,
                    COLORREF c, const CTechAnalysisObj* ind);
    void DrawIconAt(CDC* dc, int first, int count, const FORMULADRAWREC* recs, int kind, const CTechAnalysisObj* ind);
    void DrawStickLine(CDC* dc, const CRect& clip, COLORREF c, int first, int count, const FORMULADRAWREC* recs,
                       int width, int hollow, const CTechAnalysisObj* ind);
    void DrawDotLine(CDC* dc, int width, const FORMULADRAWREC* recs, int first, int count, const CTechAnalysisObj* ind);
    void DrawHighLowMarks(CDC* dc, const CRect& clip, int first, int count);

    std::vector<std::unique_ptr<CTechAnalysisObj>> m_aIndicators;
    float m_fIndScale = 1.0f; // panel units per indicator unit (the price divisor on the price panel)
    int m_nPriceDecimals = 2;
    float m_fOiMax = 0, m_fOiMin = 0; // the open-interest range of the last paint
    bool m_bOiDrawn = false;
    bool m_bScaleWithAverages = false; // the moving-average setting the scale was last worked out under
    int m_nComputedCount = 0;          // bars the indicators were computed for
    std::int32_t m_nComputedFirstTime = 0;

    CKLineChartObj* m_pOwner;
    int m_nIndex;
    std::string m_strName;
    PanelKind m_kind;
    const Bar* m_pBars = nullptr;
    int m_nBarCount = 0;
    int m_nFirst = 0;
    float m_fPitch = 7.0f;
    int m_nBodyWidth = 5;
    int m_nVisible = 0;
    std::vector<float> m_aColX;
    double m_dGridStep = 0;
    int m_nCursor = -1;
    int m_nPending = 0;
    bool m_bMargin = false;
    int m_nMarginPct = 0;
    CRect m_rcTitle;
    BYTE m_byUserBarStyle = 0; // the price bars the user chose: 0/1 candlesticks, 2 OHLC bars, 4 X/O columns
    bool m_bFixedGrid = false; // the rows are fixed (intraday mode, a formula's fixed scale)
    bool m_bScaleRows = false; // the row count is the formula's
    int m_nFixedLevels = 0;    // the single formula's levels, when two or more

    // the user's drawings on this region (charts/ChartDrawings.h), made when first asked for
    CChartDrawings& Drawings();

private:
    std::unique_ptr<CDrawLevelTable> m_pLevelTable;
    std::unique_ptr<CChartDrawings> m_pDrawings;
};
