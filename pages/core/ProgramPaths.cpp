#include "pages/core/ProgramPaths.h"

PROGRAMPATHS g_paths;
BYTE g_bPriceUnderline = 0;
BYTE g_bLinkWindows = 0;
