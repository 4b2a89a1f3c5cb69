// The mouse and tool routing of the K-line views: the drawing tool's strokes go to the region under the
// mouse, a press on a drawing selects it and a drag moves it (or one of its points), a drag elsewhere on
// the chart marks a range of bars that ends in CKLineChartObj::ZoomToRange, the right button cancels a
// tool or drags a range too, Delete removes the selected drawing, and hovering shows the chart's tips.
// A view hands each event over first and does its own handling only when the router did not take it.
#pragma once
#include "charts/ChartDrawings.h"
#include "pages/PageServices.h"
#include "platform/core/Geometry.h"

class CCmdUI;
class CDrawChart;
class CKLineChartObj;
class CWnd;

// states of the routing's mouse machine (the page view's numbering)
enum ChartMouseMode {
    CHART_MOUSE_IDLE = 0,
    CHART_MOUSE_RANGE_LEFT = 5,
    CHART_MOUSE_RANGE_RIGHT = 6,
    CHART_MOUSE_MOVE_DRAWING = 7,
    CHART_MOUSE_MOVE_POINT = 8,
};

class CChartMouseRouter {
public:
    explicit CChartMouseRouter(CWnd* view) : m_pView(view), m_served(view) {}
    // the services of the page it serves
    const CPageServices& Services() const { return m_served.Services(); }

    // each returns true when the event was taken (the view then leaves it alone)
    bool OnLButtonDown(CKLineChartObj* chart, UINT nFlags, CPoint point);
    bool OnMouseMove(CKLineChartObj* chart, UINT nFlags, CPoint point);
    bool OnLButtonUp(CKLineChartObj* chart, UINT nFlags, CPoint point);
    bool OnLButtonDblClk(CKLineChartObj* chart, UINT nFlags, CPoint point);
    bool OnRButtonDown(CKLineChartObj* chart, UINT nFlags, CPoint point);
    bool OnRButtonUp(CKLineChartObj* chart, UINT nFlags, CPoint point);
    // Delete removes the selected drawing
    bool OnKeyDown(CKLineChartObj* chart, UINT nChar);
    // the drawing commands ID_DRAW_STOP..ID_DRAW_SETTINGS and their check marks
    bool OnCommand(CKLineChartObj* chart, UINT id);
    bool OnUpdateCmdUI(CCmdUI* pCmdUI) const;
    // the range being dragged, as a focus rectangle over the freshly painted chart
    void PaintFeedback(CDC* dc) const;
    // the chart went away or changed: nothing refers to its regions any more
    void Forget();

    // the region whose plot holds the point; null none
    static CDrawChart* PanelAt(CKLineChartObj* chart, CPoint point);
    // the bars between two x positions of the main region (first <= last); false without bars
    static bool BarsBetween(CKLineChartObj* chart, int x0, int x1, int& first, int& last);

    DrawToolState m_tool;
    int m_nMode = CHART_MOUSE_IDLE;
    CPoint m_ptDown, m_ptLast;
    int m_nEditedPanel = -1; // the region holding the selected drawing
    int m_nToolPanel = -1;   // the region the current stroke started in
    CRect m_rcRange;         // the range shown while dragging (empty: none)
    int m_nRangeFirst = -1;  // the bars of the last range handed to the chart
    int m_nRangeLast = -1;

private:
    void EndRange(CKLineChartObj* chart, CPoint point);
    CDrawChart* Panel(CKLineChartObj* chart, int index) const;
    CWnd* m_pView;
    CServicesOfWindow m_served;
};
