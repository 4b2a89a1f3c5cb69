// The chart's answers to a marked range of bars and to a resting mouse. The routing of the views calls
// them (charts/ChartMouseRouter.cpp); what they open belongs to the chart dialogs.
#include "charts/KLineChartObj.h"

void CKLineChartObj::ZoomToRange(int first, int last)
{
    // the interval statistics of bars first..last open here
    (void)first;
    (void)last;
}

bool CKLineChartObj::ShowTipAt(CPoint point)
{
    // no tip window yet: nothing to show
    (void)point;
    return false;
}
