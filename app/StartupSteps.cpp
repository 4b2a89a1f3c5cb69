// Deferred start-up work and state changes that other windows ask the frame for, through one
// posted message whose wParam is the step code.
#include "app/App.h"
#include "app/BlankView.h"
#include "app/BvSplitWnd.h"
#include "market/CareList.h"
#include "app/FrameBars.h"
#include "app/MainFrame.h"
#include "app/MenusFrame.h"
#include "pages/PageDoc.h"
#include "pages/SysControl.h"
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "platform/ui/DC.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"

#include <array>
#include <cstring>
#include <mutex>

std::array<BYTE, 26> BuildNewsCounterRequest(WORD serial, DWORD newsNum, DWORD counter)
{
    // every byte is set: nothing of an earlier request goes on the wire
    std::array<BYTE, 26> p{};
    auto put16 = [&](int off, WORD v) {
        p[off] = static_cast<BYTE>(v & 0xFF);
        p[off + 1] = static_cast<BYTE>(v >> 8);
    };
    auto put32 = [&](int off, DWORD v) {
        for (int i = 0; i < 4; ++i)
            p[off + i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
    };
    put16(0, 0x6A10);
    put16(8, serial);
    put16(10, 2);
    put32(13, newsNum);
    put32(20, counter);
    return p;
}

LRESULT CMainFrame::OnStartupStep(WPARAM wParam, LPARAM lParam)
{
    const UINT code = static_cast<UINT>(wParam) & 0xFFF;
    const bool bFlag = (wParam & 0x1000) != 0;
    (void)bFlag;
    switch (code) {
    case 0: {
        m_pDoc = m_pOwnDoc;
        if (CView* v = GetActiveView()) {
            CClientDC dc(v);
            v->OnPrepareDC(&dc);
            g_nLogPixelsX = dc.GetDeviceCaps(LOGPIXELSX);
            g_nLogPixelsY = dc.GetDeviceCaps(LOGPIXELSY);
        }
        if (m_bConnectOnStart)
            SendMessage(WM_COMMAND, ID_CONNECT_SERVER, 0);
        break;
    }
    case 1: {
        // the start screen: a layout file named in the profile, by default the settings file itself
        std::string path =
            GetPrivateProfileString("System", "启动屏幕", g_paths.strCfgFile.c_str(), g_paths.strProfile.c_str());
        if (!FileExists(path))
            path = std::string(g_paths.strHomeDir.c_str()) + path;
        if (FileExists(path) && LoadScreenFile(path))
            g_strScreenFile = path.c_str();
        BindStatusQuotes(true);
        BindStatusQuotes(false);
        // the start page replaces the blank page once the tables are in
        if (g_pfnCreateStartPage && dynamic_cast<CBlankView*>(GetActiveView()))
            ReplacePageView(g_pfnCreateStartPage());
        break;
    }
    case 2:
        // the tables may be new: bind the watched securities again and renew the subscription
        // before the pages ask
        if (m_pLink && m_pLink->IsConnected())
            m_pLink->SendCareList(1);
        else {
            ::BindStatusQuotes(true);
            ::BindStatusQuotes(false);
        }
        RefreshStatusQuotes();
        RequestAllPages();
        if (CView* v = GetActiveView())
            v->Invalidate();
        // the start page replaces the blank page once the tables are in
        if (g_pfnCreateStartPage && dynamic_cast<CBlankView*>(GetActiveView()))
            ReplacePageView(g_pfnCreateStartPage());
        break;
    case 265:
        RebuildExtraQuoteKeys();
        [[fallthrough]];
    case 266:
        if (m_pLink)
            m_pLink->SendCareList(2);
        break;
    case 270:
        // one association dialog: an open one stays as it is, a closed one is made again
        if (!CompoundFieldDialog()) {
            m_pCompoundFieldDlg.reset();
            if (g_pfnCreateCompoundFieldDlg)
                m_pCompoundFieldDlg.reset(g_pfnCreateCompoundFieldDlg());
        }
        break;
    case 110:
        if (m_pLink) {
            auto req = BuildNewsCounterRequest(++g_wReqSerial, m_dwNewsNum, m_dwNewsCounter);
            m_pLink->SendRaw(req.data(), static_cast<int>(req.size()));
        }
        break;
    case 120:
        break; // no trade bar window in this build
    case 200:
    case 201:
        if (lParam < static_cast<LPARAM>(ID_PANE_QUOTE1) || lParam > static_cast<LPARAM>(ID_PANE_QUOTE3))
            break;
        if (code == 200) {
            // the watched security becomes the linked one
            const StatusQuoteEntry& e = g_aStatusQuotes[lParam - ID_PANE_QUOTE1];
            std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
            if (e.nCodeIndex < 0)
                break;
            const bool stock = e.abKey[0] < 48;
            if (stock && g_pStockCode && e.nCodeIndex < g_nStockCount)
                g_pLinkStock = &g_pStockCode[e.nCodeIndex];
            else if (!stock && g_pQhCode && e.nCodeIndex < g_nQhCount)
                g_pLinkStock = &g_pQhCode[e.nCodeIndex];
            break;
        }
        if (code == 201) {
            m_nStatusMenuEntry = static_cast<int>(lParam - ID_PANE_QUOTE1);
            CMenu menu;
            if (menu.LoadMenu(IDR_STATUS_QUOTE_MENU)) {
                POINT pt{};
                GetCursorPos(&pt);
                if (CMenu* sub = menu.GetSubMenu(0))
                    sub->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
                menu.DestroyMenu();
            }
        }
        break;
    case 261:
        AfxMessageBox("升级文件下载失败!");
        break;
    case KIND_BLOCK_SETTINGS:
        CloseBlockSettings();
        break;
    case 273: {
        // a block file changed: the lists that show it read it again
        std::vector<CBvSplitWnd*> leaves;
        if (m_pSplitWnd)
            m_pSplitWnd->CollectLeaves(leaves);
        for (CBvSplitWnd* leaf : leaves)
            if (auto* list = dynamic_cast<IListPage*>(leaf->GetView()))
                list->OnBlockChanged(static_cast<int>(lParam));
        break;
    }
    default:
        // 0x800..0x804 free the modeless slots; no modeless dialog of those kinds exists here
        break;
    }
    return 0;
}
