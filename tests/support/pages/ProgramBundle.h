// The services bundle of the program's own stores, for tests (and benchmarks) that drive pages,
// panels and windows without the program's assembly: what the frame hands every page it places.
#pragma once
#include "market/ColumnDefs.h"
#include "market/MarketData.h"
#include "market/StatusBarQuotes.h"
#include "pages/MainFrameFiles.h"
#include "pages/Menus.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "pages/core/DisplaySettings.h"
#include "pages/core/NewsStore.h"
#include "pages/core/ProgramPaths.h"
#include "pages/core/TechDrawPool.h"

namespace bvtest {

// one for the process: a panel keeps the address of the bundle it is served from
inline const CPageServices& ProgramBundle()
{
    static const CPageServices s_bundle(MarketData(), PageDisplay(), ProgramPaths(), SysControl(), MenuSet(),
                                        ColumnDefs(), NewsData(), TechDrawPool(), FrameTables(), StatusBarQuotes());
    return s_bundle;
}

} // namespace bvtest
