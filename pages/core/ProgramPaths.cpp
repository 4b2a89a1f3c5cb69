#include "pages/core/ProgramPaths.h"

PROGRAMPATHS g_paths;
BYTE g_bPriceUnderline = 0;
BYTE g_bLinkWindows = 0;
BYTE g_bIndexBar = 0;
float g_fChartGap = 0;
BYTE g_bF10HardNewLine = 0;
