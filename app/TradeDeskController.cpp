/*
 * Handles the frame's trading commands and their menu states, mostly by going through the trade
 * bar window. Some commands create the bar hidden on demand (settings, external order setup),
 * while others do nothing or are disabled until the bar exists. The external trade programs come
 * from the "交易" section of MenuTrade.Cfg, indexed by command id. Texts that the trading side posts
 * arrive through OnTradeNotice, which shows them, logs them and restores the focus.
 */
#include "app/TradeDeskController.h"
#include "app/FrameBars.h"
#include "app/MainFrame.h"
#include "market/Log.h"
#include "market/StockTables.h"
#include "pages/Menus.h"
#include "pages/SysControl.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Codec.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/core/Resource.h"
#include "platform/ui/Shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {} // namespace

// The command toggles the bar: with no bar it is made and shown, a visible bar is hidden, and a
// hidden one is shown again. A login starts only when the bar is shown and has no logged-in
// account.
void CTradeDeskController::OnTradeCommand()
{
    CMarketLink* link = m_frame.Link();
    if (!link || !link->IsConnected()) {
        AfxMessageBox("您必须先登录行情, 然后才能登录交易!");
        return;
    }
    ITradeBarWindow* bar = m_frame.TradeBar();
    if (!bar) {
        bar = m_frame.MakeTradeBar();
        // If the bar cannot be made, the command ends silently.
        if (!bar)
            return;
    } else if (bar->IsBarVisible()) {
        bar->ShowBar(false);
        return;
    }
    bar->ShowBar(true);
    if (!bar->AnyAccountLoggedIn())
        bar->StartLogin();
}

void CTradeDeskController::OnTradeTerminal(UINT) { OnTradeCommand(); }

void CTradeDeskController::OnImportGroupAccounts(UINT)
{
    // only once the trade bar exists
    if (ITradeBarWindow* bar = m_frame.TradeBar())
        bar->ImportGroupAccounts();
}

void CTradeDeskController::OnExternalOrderSetup(UINT)
{
    // the list needs no login: the bar is made (hidden) for its dialog, as for the settings
    ITradeBarWindow* bar = m_frame.MakeTradeBar();
    // The trade program menu is rebuilt only when the edit dialog reports a change.
    if (bar && bar->EditOrderPrograms())
        m_frame.Services().Menus().RebuildTradePrograms(m_frame.Services().Paths());
}

void CTradeDeskController::OnTradeSettings(UINT)
{
    // the settings need no login: the bar is made (hidden) for its sheet
    if (ITradeBarWindow* bar = m_frame.MakeTradeBar())
        bar->OpenSettings();
}

void CTradeDeskController::OnQuickOrderBarToggle(UINT)
{
    // The flag flips between 0 and 1, and the bar follows it; UpdateQuickOrderBar reads the same
    // flag for the check mark.
    m_frame.Settings().bKsxdBar = m_frame.Settings().bKsxdBar ? 0 : 1;
    m_frame.ShowControlBar(m_frame.QuickOrderBar(), m_frame.Settings().bKsxdBar != 0, FALSE);
}

void CTradeDeskController::UpdateQuickOrderBar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_frame.Settings().bKsxdBar ? 1 : 0);
}

void CTradeDeskController::OnOneKeySwitch(UINT)
{
    if (ITradeBarWindow* bar = m_frame.TradeBar())
        bar->SetOneKey(!bar->OneKeyOn());
}

void CTradeDeskController::UpdateOneKeySwitch(CCmdUI* pCmdUI)
{
    // the switch belongs to the trade bar's one-key orders: nothing to switch before the bar exists
    ITradeBarWindow* bar = m_frame.TradeBar();
    pCmdUI->Enable(bar != nullptr);
    pCmdUI->SetCheck(bar && bar->OneKeyOn() ? 1 : 0);
}

void CTradeDeskController::OnTradeProgram(UINT id)
{
    const std::string file = std::string(m_frame.Services().Paths().strHomeDir.c_str()) + "MenuTrade.Cfg";
    const std::vector<std::string> names = IniSectionKeys("交易", file), paths = IniSectionValues("交易", file);
    // Keys and values are read in the same order, so the i-th entry pairs a name with its command
    // line: the third menu id gives i = 2. Ids with no entry are ignored.
    const std::size_t i = id - ID_TRADE_MENU_FIRST;
    if (i >= names.size() || i >= paths.size())
        return;
    // a command line of 0 or 1 characters names no program: nothing is tried
    const auto chars = std::count_if(paths[i].begin(), paths[i].end(),
                                     [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; });
    if (chars <= 1)
        return;
    if (!StartProgram(paths[i]))
        AfxMessageBox((names[i] + " 未安装!").c_str());
}

LRESULT CTradeDeskController::OnTradeNotice(WPARAM kind, LPARAM lParam)
{
    // only the trading side posts these; the block (when one came) is freed after handling
    const char* block = reinterpret_cast<const char*>(lParam);
    // The focus is taken before the message box moves it, and it is given back afterward only if
    // the window is still mapped to the same object.
    CWnd* focus = CWnd::GetFocus();
    if (kind != TRADE_NOTICE_TEXT)
        return 0; // the trading side sends its texts only
    if (block) {
        // The text starts after the 4 leading bytes that CFrameTradeHost::PostTextMessage leaves
        // zero.
        const std::string text = block + 4;
        WriteLog(("交易信息: " + text).c_str());
        m_frame.MessageBox(text.c_str(), "交易信息", MB_OK);
    }
    if (focus && CWnd::FromHandle(focus->m_hWnd) == focus)
        focus->SetFocus();
    // The beep sounds even when no block came, unless sound is switched off.
    if (!m_frame.Settings().bSoundOff)
        Beep(330, 100);
    return 0;
}

void CTradeDeskController::UpdateImportGroupAccounts(CCmdUI* pCmdUI)
{
    // the group import works on the trade bar's accounts
    pCmdUI->Enable(m_frame.TradeBar() != nullptr);
}

BOOL CTradeDeskController::OnCommand(UINT id, LPARAM)
{
    using Handler = void (CTradeDeskController::*)(UINT);
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_TRADE_TERMINAL, &CTradeDeskController::OnTradeTerminal},
        {ID_IMPORT_GROUP_ACCOUNTS, &CTradeDeskController::OnImportGroupAccounts},
        {ID_EXTERNAL_ORDER_SETUP, &CTradeDeskController::OnExternalOrderSetup},
        {ID_TRADE_SETTINGS, &CTradeDeskController::OnTradeSettings},
        {ID_FLASH_HAND, &CTradeDeskController::OnQuickOrderBarToggle},
        {ID_ONE_KEY_SWITCH, &CTradeDeskController::OnOneKeySwitch},
        {ID_TRADE_MENU_FIRST, ID_TRADE_MENU_LAST, &CTradeDeskController::OnTradeProgram},
    };
    // Entries match one id or an id range; FALSE reports that no entry matched.
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}

BOOL CTradeDeskController::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    using Handler = void (CTradeDeskController::*)(CCmdUI*);
    static constexpr IdHandler<Handler> kUpdates[] = {
        {ID_IMPORT_GROUP_ACCOUNTS, &CTradeDeskController::UpdateImportGroupAccounts},
        {ID_FLASH_HAND, &CTradeDeskController::UpdateQuickOrderBar},
        {ID_ONE_KEY_SWITCH, &CTradeDeskController::UpdateOneKeySwitch},
    };
    return CallIdHandler(kUpdates, this, pCmdUI->m_nID, pCmdUI) ? TRUE : FALSE;
}
