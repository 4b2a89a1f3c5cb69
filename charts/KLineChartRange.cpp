// The chart's answers to a marked range of bars and to a resting mouse. The routing of the views calls
// them (charts/ChartMouseRouter.cpp); what they open belongs to the chart dialogs.
#include "charts/KLineChartObj.h"

#include "charts/IntervalStatDlg.h"
#include "pages/FrameServices.h"
#include "platform/ui/MeasureDlg.h"

void CKLineChartObj::ZoomToRange(int first, int last)
{
    // the marked bars' interval statistics; "区间放大" there shows just those bars
    OpenIntervalStat(*this, first, last, m_pView);
}

bool CKLineChartObj::ShowTipAt(CPoint point)
{
    if (GetExRightsTip(point))
        return true;
    // the mouse left the marks: a mark's tip goes
    if (FrameTip() && FrameTip()->IsShown() && (FrameTip()->m_nFlag == 1 || FrameTip()->m_nFlag == 16))
        FrameTip()->Hide();
    m_nTipRec = -1;
    return false;
}
