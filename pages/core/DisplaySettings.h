// The display settings every page reads: the frame reads them from the settings file and the colour
// scheme, its tools switch them, the pages and tables draw by them. One object, PageDisplay(), used on
// the GUI thread.
#pragma once
#include "platform/core/WinTypes.h"

struct PageDisplaySettings {
    int nRowSpace = 0;           // extra row spacing of tables
    int nMaxRows = 33;           // most rows a report page shows
    int nHighlightSecs = 2;      // how long a changed cell stays highlighted
    BYTE bDrawingsHidden = 0;    // the drawings of the charts are hidden
    int nTechRightHq = 1;        // the chart pages' right quote column (0 off)
    BYTE bPriceUnderline = 0;    // [Setup] of the settings file
    BYTE bLinkWindows = 0;       // [Setup] of the settings file
    BYTE bZhenzhouContrYyMm = 0; // profile [System] "ZhenzhouContrYyMm"
    // carried by the colour scheme
    BYTE bPlainStyle = 0;      // "简洁风格"
    BYTE bOddEvenBackDiff = 0; // "OddEvenBackDiff"
    BYTE nRefreshWay = 0;      // "RefreshWay" 0..2
    BYTE nGridStyle = 0;       // "Grid" 0..3
};

// inline: read for every cell a list paints
inline PageDisplaySettings& PageDisplay()
{
    static PageDisplaySettings s_settings;
    return s_settings;
}
