// The choices every chart page shares for this run, switched from the chart menus and keys, and the
// chart pages' own bookkeeping (the open pages a saved formula is rebuilt on, the one open data list).
// One object, ChartChoices(), used on the GUI thread.
#pragma once
#include "platform/core/WinTypes.h"

#include <vector>

class CTechAnalisysPageView;
class CChartDataDlg;

struct CChartChoices {
    int nCustomMinutes = 10; // the custom minute period, set by the custom-period dialog
    int nCustomDays = 2;     // the custom day period
    BYTE bLoadingScreen = 0; // a saved screen is being opened: its pages keep their stored period
    BYTE bRestoringPage = 0; // the next technical page opened restores its stored period
    // which lower right-hand pane every technical page shows: 0 the small trend, 1 the deals (not saved)
    BYTE nTechLowerPane = 1;
    int nTrendDays = 1; // days shown by every multi-day trend page (1..5)
    // Enter with the cross-hair hidden alternates F5 and Esc across every chart: 0 sends F5 next, 1 Esc
    int nChartEnterToggle = 0;
    // the frame's Enter-key state: set while the frame hands a chart page the Enter of a security chosen
    // elsewhere (the keyboard wizard), which the chart then passes on instead of toggling
    BYTE bEnterPassedOn = 0;
    bool bIndicatorOverlay = false;                 // the indicator-overlay switch of the chart menu
    std::vector<CTechAnalisysPageView*> aLivePages; // the open technical pages
    CChartDataDlg* pOpenDataDlg = nullptr;          // the data list open over a chart, at most one
};

// inline: read by every chart key and every technical page's layout
inline CChartChoices& ChartChoices()
{
    static CChartChoices s_choices;
    return s_choices;
}
