// Lists the frame opens by itself: the contract the trading side hands over for the block of
// traded contracts, and the index lists of an exchange.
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

namespace {
// the block the trading side's contracts go to (the option list of the quote menu)
constexpr DWORD kTradedContractBlock = 88;

// a contract by its name (as its info record holds it) or by its code: its index, -1 when none has it
int FindContractIndex(const std::string& utf8)
{
    const std::string gbk = Utf8ToGbk(utf8);
    if (gbk.empty() || gbk.size() > 30)
        return -1;
    for (int i = 0; g_pQhInfo && i < g_nQhCount; ++i)
        if (strnlen(g_pQhInfo[i].szName, 30) == gbk.size() &&
            std::memcmp(g_pQhInfo[i].szName, gbk.data(), gbk.size()) == 0)
            return i;
    for (int i = 0; g_pQhCode && i < g_nQhCount && gbk.size() <= 6; ++i)
        if (strnlen(reinterpret_cast<const char*>(g_pQhCode[i].abKey + 1), 6) == gbk.size() &&
            std::memcmp(g_pQhCode[i].abKey + 1, gbk.data(), gbk.size()) == 0)
            return i;
    return -1;
}
} // namespace

void CMainFrame::ShowTradedContractList(const char* name)
{
    // block 88 is the option list: it takes the contract, whose chain it then lists after it
    MenuBlockEntry* e = g_Menus.FindMenuBlockEntry(kTradedContractBlock);
    std::string param;
    {
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        const int i = name ? FindContractIndex(name) : -1;
        if (i >= 0) {
            char market[8];
            std::snprintf(market, sizeof market, "%x ", g_pQhCode[i].abKey[0]);
            param = market + FieldToUtf8(g_pQhInfo[i].szName, sizeof g_pQhInfo[i].szName);
        }
    }
    if (param.empty() || !e || e->cKind != 'L') {
        WriteLog((std::string("交易合约无法加入板块88: ") + (name ? name : "")).c_str());
        return;
    }
    e->strParam = param.c_str();
    PostMessage(WM_COMMAND, e->dwCmdId, 0);
}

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
