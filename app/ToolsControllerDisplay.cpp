// CToolsController's display switches and colour files: the grid, price underline, odd/even rows,
// window linking, the right-hand quote, double-click trading, sound, the colour dialog, the colour
// styles of the menu file and the colour files saved and loaded.
#include "app/ToolsController.h"
#include "app/ColorSetDlg.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "app/StatusBar.h"
#include "pages/Menus.h"
#include "pages/SysControl.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/FileIO.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/DialogCommon.h"

namespace {

// Writes an integer as decimal text under the "Setup" section of the given file; a toggled flag of
// 1 is written as "1".
void WriteSetup(const std::string& cfg, const char* key, int value)
{
    WriteIniString("Setup", key, std::to_string(value).c_str(), cfg.c_str());
}

} // namespace

// Records the path so later grid and odd/even writes and "save as" use this file, then loads the
// scheme into the frame's services. Unlike the menu and load commands, it neither writes the
// profile nor redraws.
void CToolsController::SetColorFile(const std::string& path)
{
    m_strColorFile = path.c_str();
    LoadColorScheme(path, m_frame.Services());
}

// The dialog is handed the current colour file's path. Only OK repaints the pages, frame, status
// bar and active view; Cancel leaves every window as it was.
void CToolsController::OnColorSettings(UINT)
{
    // the colour dialog edits the current scheme; OK has cached the new colours
    CColorSetDlg dlg(m_strColorFile.c_str(), &m_frame);
    if (dlg.DoModal() == IDOK) {
        m_frame.RedrawAllPages(); // the dialog's grid lines too
        m_frame.Invalidate();
        m_frame.StatusBar().Invalidate();
        if (CView* v = m_pages.ActiveView())
            v->Invalidate();
    }
}

void CToolsController::OnColorStyle(UINT id)
{
    // The menu file's colour style values are indexed by the id's offset, so ID_COLOR_STYLE_FIRST
    // + 2 picks the third value. An offset past the end returns with nothing changed.
    std::vector<std::string> v = IniSectionValues("颜色风格", m_frame.Services().Paths().strMenuCfg.c_str());
    std::size_t i = id - ID_COLOR_STYLE_FIRST;
    if (i >= v.size())
        return;
    std::string path = v[i];
    // A path not found as given is joined to Home(); the joined path is not checked before use.
    if (!FileExists(path))
        path = Home() + path;
    m_strColorFile = path.c_str();
    // The choice goes to the profile's "System" section, where the start-up colour scheme is read
    // from.
    WritePrivateProfileString("System", "颜色文件", path, Prof());
    // The scheme is loaded before the repaint so every window paints with the new colours.
    LoadColorScheme(path, m_frame.Services());
    m_frame.RedrawAllPages(); // the scheme's grid lines too
    m_frame.Invalidate();
    m_frame.StatusBar().Invalidate();
    if (CView* v2 = m_pages.ActiveView())
        v2->Invalidate();
}

void CToolsController::OnIndexBar(UINT)
{
    // the index bar setting is toggled and written at once
    BYTE& on = m_frame.Settings().bIndexBar;
    // `on` is a reference, so the setting itself flips. std::to_string promotes the BYTE to int,
    // giving "0" or "1" rather than a raw character.
    on = !on;
    WriteIniString("Setup", "指数条", std::to_string(on).c_str(), Cfg().c_str());
}

void CToolsController::UpdateIndexBar(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_frame.Settings().bIndexBar ? 1 : 0); }

void CToolsController::OnPriceUnderline(UINT)
{
    // Underlining changes how prices are painted, so every page is redrawn; window linking below
    // changes no painting and skips the redraw.
    m_frame.Services().Display().bPriceUnderline = !m_frame.Services().Display().bPriceUnderline;
    WriteSetup(Cfg(), "小数划线", m_frame.Services().Display().bPriceUnderline);
    m_frame.RedrawAllPages();
}

void CToolsController::OnAxisWithMa(UINT)
{
    m_frame.Settings().bAxisWithMa = !m_frame.Settings().bAxisWithMa;
    WriteSetup(Cfg(), "坐标考虑均线", m_frame.Settings().bAxisWithMa);
    m_frame.RedrawAllPages();
}

void CToolsController::OnLinkAll(UINT)
{
    m_frame.Services().Display().bLinkWindows = !m_frame.Services().Display().bLinkWindows;
    WriteSetup(Cfg(), "窗口联动", m_frame.Services().Display().bLinkWindows);
}

void CToolsController::OnGridStyle(UINT id)
{
    // The style is the id's offset from ID_GRID_NONE, so ID_GRID_NONE gives 0. It is written into
    // the colour file, not Cfg(), so it travels with the scheme when that file is saved as or
    // loaded.
    m_frame.Services().Display().nGridStyle = static_cast<BYTE>(id - ID_GRID_NONE);
    WriteIniString("Setup", "Grid", std::to_string(m_frame.Services().Display().nGridStyle).c_str(),
                   m_strColorFile.c_str());
    m_frame.RedrawAllPages();
}

void CToolsController::OnOddEvenBack(UINT)
{
    // Like the grid style, this flag is stored in the colour file rather than Cfg().
    m_frame.Services().Display().bOddEvenBackDiff = !m_frame.Services().Display().bOddEvenBackDiff;
    WriteIniString("Setup", "OddEvenBackDiff", std::to_string(m_frame.Services().Display().bOddEvenBackDiff).c_str(),
                   m_strColorFile.c_str());
    m_frame.RedrawAllPages();
}

void CToolsController::OnRightQuote(UINT id)
{
    // The value is the offset from ID_RIGHT_QUOTE_OFF, so OFF is 0. Only value 2 shows the notice,
    // and this handler writes nothing to any file.
    m_frame.Settings().nRightQuote = static_cast<int>(id - ID_RIGHT_QUOTE_OFF);
    if (m_frame.Settings().nRightQuote == 2)
        AfxMessageBox("重新调技术分析图表, 右栏行情买卖价会突出显示");
}

void CToolsController::OnDblClickTradeWay(UINT id)
{
    // The setting is one-based: ID_DBLCLICK_TRADER stores 1, the next id 2. UpdateDblClickTradeWay
    // adds the same 1, so the two must change together.
    m_frame.Settings().nSelTradeWay = static_cast<int>(id - ID_DBLCLICK_TRADER) + 1;
    // the built-in order entry chosen: its ticket opens on the active page's contract
    if (id == ID_DBLCLICK_TRADER && m_frame.TradeBar())
        m_frame.TradeBar()->OpenOrderTicket();
}

// This toggle and the two that follow live only in the frame's settings; these handlers write no
// file.
void CToolsController::OnSoundOff(UINT) { m_frame.Settings().bSoundOff = !m_frame.Settings().bSoundOff; }

void CToolsController::OnIgnoreOrderRefresh(UINT)
{
    m_frame.Settings().bWtCjRefreshOff = !m_frame.Settings().bWtCjRefreshOff;
}

void CToolsController::OnOptionTQuote(UINT) { m_frame.Settings().bOptT = !m_frame.Settings().bOptT; }

void CToolsController::OnColorSaveAs(UINT)
{
    // This is a save dialog with the default extension "clr" and a prompt before overwriting an
    // existing file.
    CFileDialog dlg(FALSE, "clr", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "颜色文件 (*.clr)|*.clr||",
                    &m_frame);
    dlg.m_strTitle = (std::string("另存颜色, 当前颜色文件为:") + m_strColorFile.c_str()).c_str();
    if (dlg.DoModal() != IDOK)
        return;
    const std::string to = dlg.GetPathName().c_str();
    // Choosing the current file itself returns at once: no read, no write, no message.
    if (SamePath(to, m_strColorFile.c_str()))
        return;
    std::string bytes;
    // The current file is copied whole by reading its bytes and writing them atomically to the
    // target. Only after both steps succeed do the current file and the profile switch to the
    // copy, so later grid and odd/even writes land in the copy.
    if (!ReadFileBytes(m_strColorFile.c_str(), bytes)) {
        const std::string from = m_strColorFile.c_str();
        m_frame.MessageBox(("另存颜色失败！\n当前颜色文件读不出: " + MapPath(from)).c_str(), "错误",
                           MB_OK | MB_ICONERROR);
    } else if (!WriteFileAtomic(to, bytes)) {
        m_frame.MessageBox(SaveFailureText("另存颜色失败！", to).c_str(), "错误", MB_OK | MB_ICONERROR);
    } else {
        m_strColorFile = to.c_str();
        WritePrivateProfileString("System", "颜色文件", to, Prof());
    }
}

void CToolsController::OnColorLoad(UINT)
{
    // After an open dialog, the chosen path is recorded and written to the profile before the
    // scheme is loaded from it.
    CFileDialog dlg(TRUE, "clr", nullptr, OFN_HIDEREADONLY, "颜色文件 (*.clr)|*.clr||", &m_frame);
    dlg.m_strTitle = (std::string("读取颜色, 当前颜色文件为:") + m_strColorFile.c_str()).c_str();
    if (dlg.DoModal() != IDOK)
        return;
    const std::string path = dlg.GetPathName().c_str();
    m_strColorFile = path.c_str();
    WritePrivateProfileString("System", "颜色文件", path, Prof());
    LoadColorScheme(path, m_frame.Services());
    m_frame.RedrawAllPages();
    m_frame.Invalidate();
}

void CToolsController::UpdatePriceUnderline(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_frame.Services().Display().bPriceUnderline ? 1 : 0);
}

void CToolsController::UpdateAxisWithMa(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_frame.Settings().bAxisWithMa ? 1 : 0); }

void CToolsController::UpdateLinkAll(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_frame.Services().Display().bLinkWindows ? 1 : 0);
}

void CToolsController::UpdateGridStyle(CCmdUI* pCmdUI)
{
    // An item is checked when the stored style equals its offset from ID_GRID_NONE; this is the
    // same mapping that OnGridStyle writes.
    pCmdUI->SetCheck(m_frame.Services().Display().nGridStyle == pCmdUI->m_nID - ID_GRID_NONE);
}

void CToolsController::UpdateOddEvenBack(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_frame.Services().Display().bOddEvenBackDiff ? 1 : 0);
}

void CToolsController::UpdateRightQuote(CCmdUI* pCmdUI)
{
    // This check uses the same offset from ID_RIGHT_QUOTE_OFF that OnRightQuote stores.
    pCmdUI->SetCheck(m_frame.Settings().nRightQuote == static_cast<int>(pCmdUI->m_nID - ID_RIGHT_QUOTE_OFF));
}

void CToolsController::UpdateDblClickTradeWay(CCmdUI* pCmdUI)
{
    // The added 1 mirrors the one-based value that OnDblClickTradeWay stores.
    pCmdUI->SetCheck(m_frame.Settings().nSelTradeWay == static_cast<int>(pCmdUI->m_nID - ID_DBLCLICK_TRADER) + 1);
}

void CToolsController::UpdateSoundOff(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_frame.Settings().bSoundOff ? 1 : 0); }

void CToolsController::UpdateIgnoreOrderRefresh(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_frame.Settings().bWtCjRefreshOff ? 1 : 0);
}

void CToolsController::UpdateOptionTQuote(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_frame.Settings().bOptT ? 1 : 0); }

// A colour style id must lie in the fixed id range and also below the menu's style count. With 3
// styles, only FIRST to FIRST+2 are handled here; higher ids fall through to the table, which
// lists none of them.
BOOL CToolsController::OnDisplayCommand(UINT id)
{
    // the colour styles the menu file names
    if (id >= ID_COLOR_STYLE_FIRST && id <= ID_COLOR_STYLE_LAST &&
        id < ID_COLOR_STYLE_FIRST + static_cast<UINT>(m_frame.Services().Menus().ColorStyleCount())) {
        OnColorStyle(id);
        return TRUE;
    }
    using Handler = void (CToolsController::*)(UINT);
    // Two-id entries cover the ids from the first to the last, which the handlers turn into
    // offsets. The id itself is passed on as the handler's argument.
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_COLOR_SETTINGS, &CToolsController::OnColorSettings},
        {ID_INDEX_BAR, &CToolsController::OnIndexBar},
        {ID_PRICE_UNDERLINE, &CToolsController::OnPriceUnderline},
        {ID_AXIS_WITH_MA, &CToolsController::OnAxisWithMa},
        {ID_LINK_ALL, &CToolsController::OnLinkAll},
        {ID_GRID_NONE, ID_GRID_BOTH, &CToolsController::OnGridStyle},
        {ID_ODD_EVEN_BACK, &CToolsController::OnOddEvenBack},
        {ID_RIGHT_QUOTE_OFF, ID_RIGHT_QUOTE_BID_ASK, &CToolsController::OnRightQuote},
        {ID_DBLCLICK_TRADER, ID_DBLCLICK_OFF, &CToolsController::OnDblClickTradeWay},
        {ID_SOUND_OFF, &CToolsController::OnSoundOff},
        {ID_IGNORE_ORDER_REFRESH, &CToolsController::OnIgnoreOrderRefresh},
        {ID_OPTION_T_QUOTE, &CToolsController::OnOptionTQuote},
        {ID_COLOR_SAVE_AS, &CToolsController::OnColorSaveAs},
        {ID_COLOR_LOAD, &CToolsController::OnColorLoad},
    };
    // FALSE means no table entry matched the id.
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}

BOOL CToolsController::OnDisplayUpdateCmdUI(CCmdUI* pCmdUI)
{
    using Handler = void (CToolsController::*)(CCmdUI*);
    // Colour settings, colour styles, save-as and load have no entry here, so for those items this
    // returns FALSE and sets no check mark.
    static constexpr IdHandler<Handler> kUpdates[] = {
        {ID_INDEX_BAR, &CToolsController::UpdateIndexBar},
        {ID_PRICE_UNDERLINE, &CToolsController::UpdatePriceUnderline},
        {ID_AXIS_WITH_MA, &CToolsController::UpdateAxisWithMa},
        {ID_LINK_ALL, &CToolsController::UpdateLinkAll},
        {ID_GRID_NONE, ID_GRID_BOTH, &CToolsController::UpdateGridStyle},
        {ID_ODD_EVEN_BACK, &CToolsController::UpdateOddEvenBack},
        {ID_RIGHT_QUOTE_OFF, ID_RIGHT_QUOTE_BID_ASK, &CToolsController::UpdateRightQuote},
        {ID_DBLCLICK_TRADER, ID_DBLCLICK_OFF, &CToolsController::UpdateDblClickTradeWay},
        {ID_SOUND_OFF, &CToolsController::UpdateSoundOff},
        {ID_IGNORE_ORDER_REFRESH, &CToolsController::UpdateIgnoreOrderRefresh},
        {ID_OPTION_T_QUOTE, &CToolsController::UpdateOptionTQuote},
    };
    return CallIdHandler(kUpdates, this, pCmdUI->m_nID, pCmdUI) ? TRUE : FALSE;
}
