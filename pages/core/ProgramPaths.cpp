#include "pages/core/ProgramPaths.h"

PROGRAMPATHS& ProgramPaths()
{
    static PROGRAMPATHS s_paths;
    return s_paths;
}
BYTE g_bPriceUnderline = 0;
BYTE g_bLinkWindows = 0;
