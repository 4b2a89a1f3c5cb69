// The index lists of an exchange the frame opens by itself.
#include "app/MainFrame.h"
#include "market/Log.h"
#include "market/StockTables.h"
#include "pages/Menus.h"
#include "pages/core/PageInfo.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Codec.h"
#include "platform/core/Resource.h"
#include "quotes/core/ReportRows.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

void CMainFrame::OnCategoryIndexTrend(UINT id)
{
    // the exchange's indices in one list, each opening its trend with Enter
    PvInfo rec = FreshPvInfo();
    rec.wKind = PAGE_REPORT;
    rec.dwSubKind = static_cast<DWORD>(LIST_MARKET) << 8;
    rec.abKey[0] = id == ID_INDEX_SZ_SECTORS ? 0x20 : 0x10;
    rec.nColumnState = -1;
    m_pvCurrent = rec;
    SwitchPage(nullptr);
}
