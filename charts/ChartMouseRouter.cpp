/*
 * Routes a K-line view's mouse, key and drawing-tool commands to the regions (CDrawChart) of a
 * CKLineChartObj and their CChartDrawings. A press chooses one of three paths: with a tool active
 * it starts a stroke in the region under the mouse, on a drawing it selects it for dragging, and
 * elsewhere it starts a bar range. Moves and releases then follow the mode that the press stored
 * in m_nMode. Regions are remembered by index rather than pointer (m_nToolPanel, m_nEditedPanel),
 * and Panel() bounds-checks every use so that a stale index yields null. Forget resets the indexes
 * and the range.
 */
#include "charts/ChartMouseRouter.h"

#include "charts/DrawChart.h"
#include "charts/DrawToolSetDlg.h"
#include "charts/KLineChartObj.h"
#include "pages/core/PageInfo.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"
#include "platform/ui/DC.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cstdlib>

namespace {
// a drag shorter than this (|dx| + |dy|) is a click
constexpr int kRangeSlop = 5;
// CDrawChart::HitTest code: inside the plot
constexpr int kPlotHit = 215;

// The position of a region in the chart's list, or -1 for a null chart, a null region or a region
// the chart does not hold.
int PanelIndex(CKLineChartObj* chart, const CDrawChart* p)
{
    if (!chart || !p)
        return -1;
    for (std::size_t i = 0; i < chart->m_aPanels.size(); ++i)
        if (chart->m_aPanels[i].get() == p)
            return static_cast<int>(i);
    return -1;
}
} // namespace

// Returns the first region whose plot holds the point, tested in list order.
CDrawChart* CChartMouseRouter::PanelAt(CKLineChartObj* chart, CPoint point)
{
    if (!chart)
        return nullptr;
    for (auto& p : chart->m_aPanels)
        if (p->HitTest(point.x, point.y, kPlotHit))
            return p.get();
    return nullptr;
}

CDrawChart* CChartMouseRouter::Panel(CKLineChartObj* chart, int index) const
{
    if (!chart || index < 0 || index >= static_cast<int>(chart->m_aPanels.size()))
        return nullptr;
    return chart->m_aPanels[static_cast<std::size_t>(index)].get();
}

void CChartMouseRouter::Forget()
{
    m_nEditedPanel = m_nToolPanel = -1;
    m_nMode = CHART_MOUSE_IDLE;
    m_rcRange.SetRectEmpty();
}

// Maps both x positions through the first region's drawings, taken as the main region, ordered low
// to high. It fails when there are no regions or no bars, or when either end lies on no bar (index
// -1).
bool CChartMouseRouter::BarsBetween(CKLineChartObj* chart, int x0, int x1, int& first, int& last)
{
    if (!chart || chart->m_aPanels.empty() || chart->BarCount() == 0)
        return false;
    const CChartDrawings& d = chart->m_aPanels.front()->Drawings();
    int off = 0;
    first = d.XToBarIndex(std::min(x0, x1), &off);
    last = d.XToBarIndex(std::max(x0, x1), &off);
    return first >= 0 && last >= first;
}

// Every press clears the previous mode and range before anything else, so a press never inherits
// state from an earlier gesture.
bool CChartMouseRouter::OnLButtonDown(CKLineChartObj* chart, UINT nFlags, CPoint point)
{
    m_ptDown = m_ptLast = point;
    m_nMode = CHART_MOUSE_IDLE;
    m_rcRange.SetRectEmpty();
    CDrawChart* panel = PanelAt(chart, point);
    if (m_tool.nTool) {
        // the stroke belongs to the region it starts in
        m_nToolPanel = PanelIndex(chart, panel);
        if (panel) {
            panel->Drawings().Sync();
            // The press flag replaces the left-button bit, so DrawRubberBand sees a press rather
            // than a held move. The shift and control bits pass through.
            panel->Drawings().DrawRubberBand(point.x, point.y, m_pView, m_tool, (nFlags & ~MK_LBUTTON) | DRAW_PRESS);
        }
        // Capture is taken even when the press lies outside every region, so the release still
        // reaches the router and keeps the tool's step consistent.
        if (m_pView)
            m_pView->SetCapture();
        return true;
    }
    if (!panel)
        return false;
    // a drawing under the point is selected and dragged; elsewhere the press marks a range
    CChartDrawings& d = panel->Drawings();
    // Sync first, so the hit test runs against the drawings of the chart now shown rather than
    // those of a previous key.
    d.Sync();
    int part = -1;
    const int hit = d.HitTestDrawing(point.x, point.y, &part);
    if (hit >= 0) {
        // Only one drawing is selected across the whole chart: selections in the other regions are
        // dropped before this one is chosen.
        for (auto& p : chart->m_aPanels)
            if (p.get() != panel && p->Drawings().Selected() >= 0)
                p->Drawings().SelectDrawing(point.x, point.y, -1, -1, m_pView);
        const int r = d.SelectDrawing(point.x, point.y, hit, part, m_pView);
        m_nEditedPanel = PanelIndex(chart, panel);
        // The mode becomes point-dragging only when SelectDrawing returns 1 and an anchor rather
        // than the body was hit. Every other case drags the whole drawing.
        m_nMode = r == 1 && part != DRAW_PART_BODY ? CHART_MOUSE_MOVE_POINT : CHART_MOUSE_MOVE_DRAWING;
        SetCursor(LoadStandardCursor(m_nMode == CHART_MOUSE_MOVE_POINT ? IDC_CROSS : IDC_SIZEALL));
        if (m_pView)
            m_pView->SetCapture();
        return true;
    }
    for (auto& p : chart->m_aPanels)
        if (p->Drawings().Selected() >= 0)
            p->Drawings().SelectDrawing(point.x, point.y, -1, -1, m_pView);
    m_nEditedPanel = -1;
    m_nMode = CHART_MOUSE_RANGE_LEFT;
    if (m_pView)
        m_pView->SetCapture();
    // Returns false even though a left range has started, so the view still does its own press
    // handling (the chart hit test) underneath.
    return false;
}

bool CChartMouseRouter::OnMouseMove(CKLineChartObj* chart, UINT nFlags, CPoint point)
{
    if (m_nMode == CHART_MOUSE_RANGE_LEFT || m_nMode == CHART_MOUSE_RANGE_RIGHT) {
        m_ptLast = point;
        m_rcRange = CRect(m_ptDown, point);
        m_rcRange.NormalizeRect();
        // the view paints the chart (its cursor follows the mouse) and the range over it
        if (m_pView)
            m_pView->Invalidate(FALSE);
        // A left range returns false so the view also sees the move. A right range is taken,
        // because the view has no right-drag handling of its own.
        return m_nMode == CHART_MOUSE_RANGE_RIGHT;
    }
    if (m_tool.nTool) {
        CDrawChart* panel = PanelAt(chart, point);
        SetCursor(LoadStandardCursor(panel ? IDC_CROSS : IDC_ARROW));
        if (panel && PanelIndex(chart, panel) == m_nToolPanel)
            panel->Drawings().DrawRubberBand(point.x, point.y, m_pView, m_tool, (nFlags & MK_LBUTTON) | DRAW_MOVE);
        return true;
    }
    if ((m_nMode == CHART_MOUSE_MOVE_DRAWING || m_nMode == CHART_MOUSE_MOVE_POINT) && (nFlags & MK_LBUTTON)) {
        if (CDrawChart* p = Panel(chart, m_nEditedPanel))
            p->Drawings().OnDrawingMouseMove(point.x, point.y, m_pView);
        return true;
    }
    if (!(nFlags & (MK_LBUTTON | MK_RBUTTON))) {
        // a drawing under the point shows what a press would grab
        if (CDrawChart* panel = PanelAt(chart, point)) {
            int part = -1;
            if (panel->Drawings().HitTestDrawing(point.x, point.y, &part) >= 0) {
                SetCursor(LoadStandardCursor(part == DRAW_PART_BODY ? IDC_SIZEALL : IDC_CROSS));
                return true;
            }
        }
        if (chart)
            chart->ShowTipAt(point);
    }
    return false;
}

// The focus rectangle is cleared and repainted away before the zoom. A total travel of |dx| + |dy|
// up to kRangeSlop counts as a click: for example, dx 3 and dy 2 make 5, so nothing zooms.
void CChartMouseRouter::EndRange(CKLineChartObj* chart, CPoint point)
{
    m_nMode = CHART_MOUSE_IDLE;
    const bool shown = !m_rcRange.IsRectEmpty();
    m_rcRange.SetRectEmpty();
    if (shown && m_pView)
        m_pView->Invalidate(FALSE);
    if (std::abs(point.x - m_ptDown.x) + std::abs(point.y - m_ptDown.y) <= kRangeSlop)
        return;
    int first = 0, last = 0;
    if (!BarsBetween(chart, m_ptDown.x, point.x, first, last))
        return;
    // The range handed to the chart is remembered here before the chart zooms.
    m_nRangeFirst = first;
    m_nRangeLast = last;
    chart->ZoomToRange(first, last);
}

bool CChartMouseRouter::OnLButtonUp(CKLineChartObj* chart, UINT nFlags, CPoint point)
{
    // Capture is released on every release, whichever mode (if any) took the press.
    ReleaseCapture();
    if (m_nMode == CHART_MOUSE_RANGE_LEFT) {
        EndRange(chart, point);
        return true;
    }
    if (m_nMode == CHART_MOUSE_MOVE_DRAWING || m_nMode == CHART_MOUSE_MOVE_POINT) {
        m_nMode = CHART_MOUSE_IDLE;
        SetCursor(LoadStandardCursor(IDC_ARROW));
        // A release at the exact press point is a plain click, and EditDrawing is not called, so
        // the drawing's record stays as it was.
        if (point != m_ptDown)
            if (CDrawChart* p = Panel(chart, m_nEditedPanel))
                p->Drawings().EditDrawing(m_pView, nFlags | DRAW_RELEASE);
        return true;
    }
    if (m_tool.nTool) {
        CDrawChart* panel = PanelAt(chart, point);
        if (panel && PanelIndex(chart, panel) == m_nToolPanel)
            panel->Drawings().DrawRubberBand(point.x, point.y, m_pView, m_tool, (nFlags & ~MK_LBUTTON) | DRAW_RELEASE);
        return true;
    }
    return false;
}

bool CChartMouseRouter::OnLButtonDblClk(CKLineChartObj* chart, UINT, CPoint point)
{
    if (m_tool.nTool)
        return true;
    CDrawChart* panel = PanelAt(chart, point);
    if (!panel)
        return false;
    CChartDrawings& d = panel->Drawings();
    int part = -1;
    const int hit = d.HitTestDrawing(point.x, point.y, &part);
    if (hit < 0)
        return false;
    if (d.Selected() != hit)
        d.SelectDrawing(point.x, point.y, hit, part, m_pView);
    m_nEditedPanel = PanelIndex(chart, panel);
    m_nMode = CHART_MOUSE_IDLE;
    // Editing on a double click goes through EditDrawing with DRAW_EDIT_TEXT, after the hit
    // drawing has been selected if it was not already.
    d.EditDrawing(m_pView, DRAW_EDIT_TEXT);
    return true;
}

bool CChartMouseRouter::OnRButtonDown(CKLineChartObj* chart, UINT, CPoint point)
{
    if (!chart)
        return false;
    m_ptDown = m_ptLast = point;
    m_nMode = CHART_MOUSE_RANGE_RIGHT;
    return false;
}

bool CChartMouseRouter::OnRButtonUp(CKLineChartObj* chart, UINT, CPoint point)
{
    if (m_nMode == CHART_MOUSE_RANGE_RIGHT) {
        // The drag distance is measured before EndRange, because EndRange clears the mode. A short
        // right click falls through and can still cancel the tool.
        const bool drag = std::abs(point.x - m_ptDown.x) + std::abs(point.y - m_ptDown.y) > kRangeSlop;
        EndRange(chart, point);
        if (drag)
            return true;
    }
    if (m_tool.nTool) {
        // the right button puts the tool down ("按鼠标右键停用")
        const bool placing = m_tool.nStep != 0;
        // Cancelling resets the tool to none at step 0. The view is repainted only when a
        // placement had begun, to remove its rubber band.
        m_tool = DrawToolState{};
        if (placing && m_pView)
            m_pView->Invalidate(FALSE);
        return true;
    }
    return false;
}

bool CChartMouseRouter::OnKeyDown(CKLineChartObj* chart, UINT nChar)
{
    if (nChar != VK_DELETE)
        return false;
    CDrawChart* p = Panel(chart, m_nEditedPanel);
    // The key is taken only when DeleteSelectedDrawing reports 1. Otherwise Delete falls through
    // to the view.
    return p && p->Drawings().DeleteSelectedDrawing(m_pView) == 1;
}

bool CChartMouseRouter::OnCommand(CKLineChartObj* chart, UINT id)
{
    if (id < ID_DRAW_STOP || id > ID_DRAW_SETTINGS)
        return false;
    if (id == ID_DRAW_STOP) {
        m_tool = DrawToolState{};
        if (m_pView)
            m_pView->Invalidate(FALSE);
        return true;
    }
    if (id == ID_DRAW_HIDE) {
        // Toggles the page-wide hidden flag. Hiding also drops the active tool and every
        // selection; the null view means no XOR selection marks are drawn for them.
        Services().Display().bDrawingsHidden = Services().Display().bDrawingsHidden ? 0 : 1;
        if (Services().Display().bDrawingsHidden)
            m_tool = DrawToolState{};
        if (chart)
            for (auto& p : chart->m_aPanels)
                if (p->Drawings().Selected() >= 0)
                    p->Drawings().SelectDrawing(0, 0, -1, -1, nullptr);
        if (m_pView)
            m_pView->Invalidate(FALSE);
        return true;
    }
    if (id == ID_DRAW_SETTINGS) {
        CDrawToolSetDlg dlg(m_pView);
        dlg.DoModal();
        return true;
    }
    // Tools cannot be picked while drawings are hidden; a message box asks the user to unhide them
    // first.
    if (Services().Display().bDrawingsHidden) {
        AfxMessageBox("请先取消隐藏,再选择画线工具!");
        return true;
    }
    // A new tool is ignored while the current one is partway through a placement (step not 0), so
    // a figure is never left half placed.
    if (m_tool.nTool && m_tool.nStep != 0)
        return true;
    m_tool.nTool = id;
    m_tool.nStep = 0;
    return true;
}

bool CChartMouseRouter::OnUpdateCmdUI(CCmdUI* pCmdUI) const
{
    const UINT id = pCmdUI->m_nID;
    if (id == ID_DRAW_HIDE) {
        pCmdUI->SetCheck(Services().Display().bDrawingsHidden != 0);
        return true;
    }
    // Tool items, from ID_DRAW_STOP to ID_DRAW_LAST, are checked when they match the active tool.
    if (id >= ID_DRAW_STOP && id <= ID_DRAW_LAST) {
        pCmdUI->SetCheck(m_tool.nTool == id ? 1 : 0);
        return true;
    }
    if (id == ID_DRAW_SETTINGS) {
        pCmdUI->Enable(TRUE);
        return true;
    }
    return false;
}

// Called after the chart has painted, so the range rectangle lies on top of it.
void CChartMouseRouter::PaintFeedback(CDC* dc) const
{
    if (!m_rcRange.IsRectEmpty())
        dc->DrawFocusRect(&m_rcRange);
}
