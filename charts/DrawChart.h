// Chart panels: the common pane base (plot rectangle inside margins, rows, value range) and one
// region of a K-line chart (bars mapped to columns, values to rows, its y axis, price bars or
// volume, title line and cursor).
#pragma once
#include "charts/core/KLineCore.h"
#include "platform/ui/DC.h"

#include <string>
#include <vector>

class CKLineChartObj;

class CChartPanelBase {
public:
    CChartPanelBase(const RECT& position, const RECT& margins);
    virtual ~CChartPanelBase() = default;

    virtual void MoveTo(const RECT& rect);
    // value at pixel row y; 0 for an empty range
    double YToValue(int y, bool bFromTop) const;
    // an integer axis never shows steps below 1
    int CalcScaleStep(int range, double* step) const;

    CRect m_rcPos;
    CRect m_rcInner;
    CRect m_rcMargin;  // left, top, right, bottom widths
    float m_fMax = 0, m_fMin = 0;
    int m_nRowHeight = 22;
    int m_nRows = 0;
    bool m_bFixedRows = false;
    std::vector<int> m_aRowY;  // bottom first
    int m_nPenWidth = 1;
    int m_nAxisDivisor = 1000;
    int m_nAxisDecimals = 2;
    BYTE m_byFlag = 0;         // here: values grow downward
    BYTE m_byLabelMode = 1;    // here: the row count follows the height

protected:
    void ComputeInner();
};

// what a region shows until indicators are hosted: the price bars, the volume sticks, or nothing
enum class PanelKind { Price, Volume, Empty };

class CDrawChart : public CChartPanelBase {
public:
    CDrawChart(CKLineChartObj* owner, int index, const std::string& name);

    // Relayout keeps the right edge of the bars where it was
    void MoveTo(const RECT& rect) override;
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
    int GetMaxCurveWidth() const { return 0; }
    int GetMissingBarCount() const { return m_nVisible + GetMaxCurveWidth() - m_nBarCount; }
    int VisibleSpan() const { return std::max(0, std::min(m_nVisible, m_nBarCount - m_nFirst)); }

    void Draw(CDC* dc, const CRect& clip);
    void DrawFrame(CDC* dc, int flag);
    void DrawTitles(CDC* dc);
    void DrawNiceAxis(CDC* dc);
    void DrawCandles(CDC* dc, const CRect& clip, int first, int end);
    void DrawVolume(CDC* dc, const CRect& clip, int first, int end);
    // the nice line step of a range (leading digit rule); decimals may be raised for small ranges
    static double NiceStep(double range, int rows, int* decimals);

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
};
