/*
 * Saves the page area's split layout to screen files and loads it back, scaled to the area's
 * current size. At start-up it loads the start screen, and it lists the [Scr] screens of the
 * block-attribute file in a 单窗口 submenu. Menu commands and start-up steps reach the handlers
 * through id tables. m_strScreenFile is shared across the handlers. It names the screen last saved
 * or loaded, serves as the default name in the file dialogs, and stops a predefined screen from
 * loading again while it is shown. A load parses the whole file before any view is removed, so a
 * bad file leaves the current screen in place.
 */
#include "app/ScreensController.h"
#include "app/BlankView.h"
#include "app/BvSplitWnd.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "app/PagesController.h"
#include "market/Log.h"
#include "market/PageCommands.h"
#include "market/QuotePush.h"
#include "market/ScreenFile.h"
#include "pages/BasePageView.h"
#include "pages/PageDoc.h"
#include "pages/SysControl.h"
#include "pages/core/PageInfo.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/FileIO.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/DialogCommon.h"

#include <cstring>

namespace {

// A filter in the '|'-separated form the file dialog takes, ending with a double bar.
constexpr char kScreenFilter[] = "屏幕文件 (*.scr)|*.scr||";
constexpr char kEnlargedRefusal[] = "窗口最大化状态下不允许保存或调入屏幕!";
constexpr char kScreenNotSaved[] = "屏幕文件未能保存!";

} // namespace

void CScreensController::LoadPredefinedScreens()
{
    // Each value is a file path that OnSingleWindow later puts behind Home().
    m_aScreens = IniSectionValues("Scr", m_frame.Services().Paths().strBlkAttrCfg.c_str());
}

void CScreensController::BuildScreensMenu()
{
    LoadPredefinedScreens();
    // the predefined screens go below "选择启动屏幕" of 系统, one item each, named by its file
    CMenu* system = m_frame.MainMenu().GetSubMenu(0);
    if (!system || m_aScreens.empty())
        return;
    // at ends up just after the last ID_START_SCREEN item; without one, no submenu is added.
    int at = -1;
    for (int i = 0; i < system->GetMenuItemCount(); ++i)
        if (system->GetMenuItemID(i) == ID_START_SCREEN)
            at = i + 1;
    if (at < 0)
        return;
    // The popup stays in the member for the controller's whole life, since the system menu only
    // holds its handle.
    m_pScreensMenu = std::make_unique<CMenu>();
    m_pScreensMenu->CreatePopupMenu();
    // Items stop when the id range runs out. Each name loses its folder and extension:
    // "scr\\Trade.scr" gives "Trade", while ".scr" keeps its whole name because its dot is at
    // position 0.
    for (std::size_t n = 0; n < m_aScreens.size() && ID_SINGLE_WINDOW + n <= ID_SINGLE_WINDOW_LAST; ++n) {
        const std::string& file = m_aScreens[n];
        const std::size_t slash = file.find_last_of("\\/");
        std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
            name.resize(dot);
        m_pScreensMenu->AppendMenu(MF_STRING, ID_SINGLE_WINDOW + n, name.c_str());
    }
    system->InsertMenu(static_cast<UINT>(at), MF_BYPOSITION | MF_POPUP, m_pScreensMenu->m_hMenu, "单窗口");
}

bool CScreensController::SaveScreenFile(const std::string& path)
{
    // With no split window or no child there is no layout, and nothing is written.
    if (!m_pages.SplitWnd() || m_pages.SplitWnd()->Children().empty())
        return false;
    ScreenLayout l;
    CRect rc;
    m_pages.SplitWnd()->GetClientRect(&rc);
    // The area's size is stored so that loading can scale the panes to the size of the area then.
    l.nWidth = rc.Width();
    l.nHeight = rc.Height();
    l.root = m_pages.SplitWnd()->Children().front()->SaveLayout();
    // a new file first, then in place of the old one
    return WriteFileAtomic(path, BuildScreenFile(l));
}

// A screen file of its own for the start screen, where the current one is no screen file
constexpr const char* kStartScreenFile = "Start.scr";

void CScreensController::SaveStartScreen()
{
    // the current screen file (home in front of a name that is not there); one that holds something
    // else (the start-up tries the settings file itself as its screen) is never written over
    std::string scr = m_strScreenFile;
    if (!scr.empty() && !FileExists(scr))
        scr = Home() + scr;
    std::string bytes, why;
    ScreenLayout l;
    // An unreadable or unparseable target, such as the settings file used as the start screen, is
    // swapped for Home()+"Start.scr".
    if (scr.empty() || !ReadFileBytes(scr, bytes) || !ParseScreenFile(bytes, l, why))
        scr = Home() + kStartScreenFile;
    if (!SaveScreenFile(scr)) {
        ShowSaveFailure(kScreenNotSaved, scr);
        return;
    }
    // Only a successful save becomes the current screen and the profile's 启动屏幕.
    m_strScreenFile = scr;
    WritePrivateProfileString("System", "启动屏幕", scr, Prof());
}

namespace {
// begins as a layout file does (a damaged one among them)
bool IsScreenFile(const std::string& bytes)
{
    // The file must be strictly longer than the magic, so a file holding only the magic does not
    // count.
    return bytes.size() > sizeof kScreenMagic && std::memcmp(bytes.data(), kScreenMagic, sizeof kScreenMagic) == 0;
}
} // namespace

bool CScreensController::LoadScreenFile(const std::string& path, std::string* why, bool noScreenIsNone)
{
    std::string bytes, reason;
    ScreenLayout l;
    // A read failure leaves reason empty and is never logged. A parse failure is logged unless
    // noScreenIsNone is set and the bytes lack the magic.
    if (!m_pages.SplitWnd() || !ReadFileBytes(path, bytes) || !ParseScreenFile(bytes, l, reason)) {
        // the path as this system writes it
        if (why)
            *why = reason.empty() ? "cannot read " + MapPath(path) : reason;
        // the settings file, the start screen of a fresh program folder, holds no layout until one is saved
        if (!reason.empty() && !(noScreenIsNone && !IsScreenFile(bytes)))
            WriteLog(("屏幕文件有误: " + MapPath(path) + ": " + reason).c_str());
        return false;
    }
    // The area leaves its enlarged state and drops the active view before its children are torn
    // down.
    m_pages.RestoreEnlarged();
    m_pages.Deactivate();
    // the document stays while its views are replaced
    CDocument* doc = m_pages.State().pDocument;
    // MFC deletes an auto-delete document once its last view is removed. The flag is turned off
    // during the swap and restored below.
    const bool autoDelete = doc && doc->m_bAutoDelete;
    if (doc)
        doc->m_bAutoDelete = false;
    m_pages.SplitWnd()->RemoveAllChildren();
    // The panes' codes are released on the server side and locally, and user fonts are dropped,
    // before the new panes take their own.
    if (m_pages.State().fnSendPanePacket)
        m_pages.State().fnSendPanePacket(BuildAllPanesReleasedPacket());
    ResetPaneCodes();
    m_frame.Services().SysControl().RemoveUserFonts();
    CRect rc;
    m_pages.SplitWnd()->GetClientRect(&rc);
    // A file saved 800 high loaded into a 600-high area gives sy = 0.75; a zero size in the file
    // keeps the scale at 1.0.
    const double sy = l.nHeight ? static_cast<double>(rc.Height()) / l.nHeight : 1.0;
    const double sx = l.nWidth ? static_cast<double>(rc.Width()) / l.nWidth : 1.0;
    // The flag is set only while the tree is built; each view's OnInitialUpdate runs in the loop
    // below, after the frame's RecalcLayout.
    m_pages.State().bDeferInitialUpdate = true;
    m_pages.SplitWnd()->LoadLayout(l.root, sy, sx, 0);
    m_pages.State().bDeferInitialUpdate = false;
    if (m_pages.SplitWnd()->Children().empty()) {
        // nothing of the file had a page: the blank page, so that the area is never empty
        PvInfo blank = FreshPvInfo();
        blank.wKind = PAGE_BLANK;
        m_pages.SplitWnd()->LoadLayout(ScreenNode{true, 0, blank, {}, false, {}, false, {}, {}}, 1, 1, 0);
    }
    if (doc)
        doc->m_bAutoDelete = autoDelete;
    m_frame.RecalcLayout();
    std::vector<CBvSplitWnd*> leaves;
    m_pages.SplitWnd()->CollectLeaves(leaves);
    // A page that reports a failed setup is replaced in its leaf by a blank page, so the other
    // panes still load.
    for (CBvSplitWnd* leaf : leaves) {
        CView* v = leaf->GetView();
        if (!v)
            continue;
        v->OnInitialUpdate();
        if (auto* sink = dynamic_cast<IPageSink*>(v); sink && sink->PageSetupFailed()) {
            PvInfo blank{};
            blank.wKind = PAGE_BLANK;
            if (CView* b = leaf->ReplaceView(blank))
                b->OnInitialUpdate();
        } else if (auto* page = dynamic_cast<CBasePageView*>(v)) {
            page->RecalcLayout();
        }
    }
    // The first leaf becomes active so that keyboard commands have a target.
    if (!leaves.empty() && leaves.front()->GetView()) {
        m_pages.Activate(leaves.front()->GetView(), true);
    }
    return true;
}

void CScreensController::OnSaveScreen(UINT)
{
    // Saving is refused while a pane is enlarged, as is loading in the handlers below.
    if (m_pages.IsEnlarged()) {
        AfxMessageBox(kEnlargedRefusal);
        return;
    }
    // The dialog proposes the current screen file and names the present start screen in its title;
    // only a successful save changes m_strScreenFile.
    const std::string start = GetPrivateProfileString("System", "启动屏幕", "", Prof());
    CFileDialog dlg(FALSE, "scr", m_strScreenFile.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kScreenFilter,
                    &m_frame);
    dlg.m_strInitialDir = Home().c_str();
    dlg.m_strTitle = ("启动屏幕为:" + start + " 保存为:").c_str();
    if (dlg.DoModal() != IDOK)
        return;
    const std::string path = dlg.GetPathName().c_str();
    if (SaveScreenFile(path))
        m_strScreenFile = path;
    else
        ShowSaveFailure(kScreenNotSaved, path);
}

void CScreensController::OnLoadScreen(UINT)
{
    if (m_pages.IsEnlarged()) {
        AfxMessageBox(kEnlargedRefusal);
        return;
    }
    CFileDialog dlg(TRUE, "scr", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kScreenFilter, &m_frame);
    dlg.m_strInitialDir = Home().c_str();
    if (dlg.DoModal() != IDOK)
        return;
    const std::string path = dlg.GetPathName().c_str();
    // The name is recorded before the load, so it stays even when the file is refused.
    m_strScreenFile = path;
    std::string why;
    if (!LoadScreenFile(path, &why))
        AfxMessageBox(("屏幕文件有误, 未调入: " + why).c_str());
}

// Only the profile changes here; the chosen file is loaded by the next StepStartScreen.
void CScreensController::OnChooseStartScreen(UINT)
{
    const std::string old = GetPrivateProfileString("System", "启动屏幕", "", Prof());
    CFileDialog dlg(TRUE, "scr", m_strScreenFile.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kScreenFilter,
                    &m_frame);
    dlg.m_strInitialDir = Home().c_str();
    dlg.m_strTitle = ("选择启动屏幕, 原为:" + old).c_str();
    if (dlg.DoModal() == IDOK)
        WritePrivateProfileString("System", "启动屏幕", dlg.GetPathName().c_str(), Prof());
}

void CScreensController::OnSingleWindow(UINT id)
{
    // The unsigned difference turns an id below ID_SINGLE_WINDOW into a huge n, which the size
    // check rejects; ID_SINGLE_WINDOW+2 picks the third screen.
    const std::size_t n = id - ID_SINGLE_WINDOW;
    if (n >= m_aScreens.size())
        return;
    if (m_pages.IsEnlarged()) {
        AfxMessageBox(kEnlargedRefusal);
        return;
    }
    const std::string path = Home() + m_aScreens[n];
    // Choosing the screen already shown does nothing.
    if (SamePath(path, m_strScreenFile.c_str()))
        return;
    m_strScreenFile = path;
    LoadScreenFile(path);
}

void CScreensController::StepStartScreen(UINT, LPARAM)
{
    // the start screen: a layout file named in the profile, by default the settings file itself
    std::string path = GetPrivateProfileString("System", "启动屏幕", "", m_frame.Services().Paths().strProfile.c_str());
    // With no name in the profile the settings file is tried with noScreenIsNone set, so a
    // settings file that holds no layout is not logged. A relative name gets the home folder in
    // front.
    const bool named = !path.empty();
    if (!named)
        path = m_frame.Services().Paths().strCfgFile.c_str();
    if (!FileExists(path))
        path = std::string(m_frame.Services().Paths().strHomeDir.c_str()) + path;
    if (FileExists(path) && LoadScreenFile(path, nullptr, !named))
        m_strScreenFile = path;
    m_frame.BindStatusQuotes(true);
    m_frame.BindStatusQuotes(false);
    // the start page replaces the blank page once the tables are in
    if (g_pfnCreateStartPage && dynamic_cast<CBlankView*>(m_pages.ActiveView()))
        m_pages.ReplacePageView(g_pfnCreateStartPage());
}

BOOL CScreensController::OnCommand(UINT id, LPARAM)
{
    using Handler = void (CScreensController::*)(UINT);
    // One entry covers the whole predefined-screen id range; CallIdHandler's result tells the
    // frame whether the command was handled here.
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_SINGLE_WINDOW, ID_SINGLE_WINDOW_LAST, &CScreensController::OnSingleWindow},
        {ID_SAVE_SCREEN, &CScreensController::OnSaveScreen},
        {ID_LOAD_SCREEN, &CScreensController::OnLoadScreen},
        {ID_START_SCREEN, &CScreensController::OnChooseStartScreen},
    };
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}

BOOL CScreensController::OnStep(UINT code, LPARAM lParam)
{
    using Handler = void (CScreensController::*)(UINT, LPARAM);
    static constexpr IdHandler<Handler> kSteps[] = {
        {STEP_START_SCREEN, &CScreensController::StepStartScreen},
    };
    // The step is matched without STEP_FLAG, while the handler gets the full code.
    return CallIdHandler(kSteps, this, code & ~STEP_FLAG, code, lParam) ? TRUE : FALSE;
}
