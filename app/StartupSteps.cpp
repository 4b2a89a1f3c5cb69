// Deferred start-up work and state changes that other windows ask the frame for, through one
// posted message whose wParam is the step code.
#include "app/App.h"
#include "app/FrameBars.h"
#include "app/MainFrame.h"
#include "app/Menus.h"
#include "app/PageDoc.h"
#include "app/StatusBarQuotes.h"
#include "platform/DC.h"
#include "platform/FileIO.h"
#include "platform/MsgBox.h"
#include "platform/Profile.h"

#include <cstring>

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
        std::string path = GetPrivateProfileString("System", "启动屏幕", g_strCfgFile.c_str(), g_strProfile.c_str());
        if (!FileExists(path))
            path = std::string(g_strHomeDir.c_str()) + path;
        if (FileExists(path))
            g_strScreenFile = path.c_str();
        break;
    }
    case 2:
        if (CView* v = GetActiveView())
            v->Invalidate();
        break;
    case 120:
        break; // no trade bar window in this build
    case 200:
    case 201:
        if (lParam < static_cast<LPARAM>(ID_PANE_QUOTE1) || lParam > static_cast<LPARAM>(ID_PANE_QUOTE3))
            break;
        if (code == 201) {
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
    default:
        // 0x800..0x804 free the modeless slots; no modeless dialog of those kinds exists here
        break;
    }
    return 0;
}
