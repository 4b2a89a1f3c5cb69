/*
 * Runs the editor dialog for a tab or, in hot-key mode, for a hot key. Constructing it registers
 * the dialog template once. OnInitDialog sets the labels for the mode, hangs the frame's three
 * menus in the dialog's own menu bar and shows the tab's current item. OnCommand treats any
 * command found in those menus as a choice and hands it to PickCommand, which stores a block id or
 * command id and its text. OnOK then writes either m_tab or the name and hot key.
 */
#include "app/TabEditDlg.h"

#include "pages/Menus.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"

#include <cstring>

namespace {

// Added once to the name of a tab that stands for a submenu.
constexpr const char* kSubmenuMark = "▲";
// Popup titles in the same order as m_aMenus.
const char* const kMenuNames[3] = {"财经信息", "行情报价", "沪深排行"};

void RegisterTabEditTemplate()
{
    // The template is registered only once; later dialogs reuse it.
    if (FindDialogTemplate(IDD_TAB_EDIT))
        return;
    RegisterDialogTemplate(
        IDD_TAB_EDIT,
        DialogTemplate{
            "修改选项卡",
            WS_POPUP | WS_CAPTION | WS_SYSMENU,
            260,
            130,
            {{IDC_TAB_ITEM_LABEL, "static", "选项卡对应菜单项:", 0, 8, 28, 90, 10},
             {IDC_TAB_ITEM_TEXT, "edit", "", WS_BORDER | ES_READONLY, 100, 26, 150, 12},
             {IDC_TAB_NAME_LABEL, "static", "选项卡名称:", 0, 8, 46, 90, 10},
             {IDC_TAB_NAME, "edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 100, 44, 150, 12},
             {IDC_TAB_HOTKEY_LABEL, "static", "再输入快捷键即可", 0, 8, 64, 90, 10},
             {IDC_TAB_HOTKEY, "edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 100, 62, 60, 12},
             {IDC_TAB_SUBMENU, "check", "选项卡对应菜单项所在子菜单(不选中对应菜单项)", WS_TABSTOP, 8, 82, 244, 12},
             {IDOK, "defbutton", "确定", WS_TABSTOP, 120, 108, 60, 16},
             {IDCANCEL, "button", "取消", WS_TABSTOP, 190, 108, 60, 16}}});
}

// the text of a command inside a menu and its submenus, "" when absent
bool FindMenuText(CMenu* m, UINT id, std::string& text)
{
    // Searches depth-first, going into submenus (item id -1), and stops at the first match.
    // Separators (id 0) never match. The text is cut at a tab so that any shortcut text after it
    // is dropped; on failure, text is left unchanged.
    if (!m)
        return false;
    for (int i = 0; i < m->GetMenuItemCount(); ++i) {
        const UINT item = m->GetMenuItemID(i);
        if (item == static_cast<UINT>(-1)) {
            if (FindMenuText(m->GetSubMenu(i), id, text))
                return true;
        } else if (item == id && id != 0) {
            text = m->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION).c_str();
            if (const std::size_t tab = text.find('\t'); tab != std::string::npos)
                text.resize(tab);
            return true;
        }
    }
    return false;
}

} // namespace

std::string HotKeyValue(const std::string& name, const std::string& menuText, const std::string& key)
{
    // An empty name falls back to the menu text: name "", menu text "Abc" and key "61" give "Abc
    // 61".
    return (name.empty() ? menuText : name) + " " + key;
}

CTabEditDlg::CTabEditDlg(const TabEntry& tab, bool bHotKey, const std::array<CMenu*, 3>& menus, CWnd* pParent)
    : CDialog(IDD_TAB_EDIT, pParent), m_tab(tab), m_bHotKey(bHotKey), m_aMenus(menus)
{
    RegisterTabEditTemplate();
}

BOOL CTabEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Hot-key mode renames the dialog and its labels.
    if (m_bHotKey) {
        SetWindowText("快捷键设置");
        SetDlgItemText(IDC_TAB_ITEM_LABEL, "快捷键对应菜单项:");
        SetDlgItemText(IDC_TAB_NAME_LABEL, "简称(可不输入):");
    }
    // The hot-key field appears only in hot-key mode; the submenu check box appears only in tab
    // mode.
    for (int id : {IDC_TAB_HOTKEY, IDC_TAB_HOTKEY_LABEL})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(m_bHotKey ? SW_SHOW : SW_HIDE);
    if (CWnd* w = GetDlgItem(IDC_TAB_SUBMENU))
        w->ShowWindow(m_bHotKey ? SW_HIDE : SW_SHOW);
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(IDC_TAB_HOTKEY)))
        e->LimitText(6);
    // the frame's three quote menus in the dialog's own menu bar: the user picks a command there
    m_menuBar.CreateMenu();
    // A null menu is skipped, so the bar can have fewer than three popups. The popups are added by
    // handle and stay the frame's menus.
    for (int i = 0; i < 3; ++i)
        if (CMenu* m = m_aMenus[static_cast<std::size_t>(i)])
            m_menuBar.AppendMenu(MF_POPUP, static_cast<UINT_PTR>(m->GetSafeHmenu()), kMenuNames[i]);
    SetMenu(&m_menuBar);
    if (!m_bHotKey) {
        SetDlgItemText(IDC_TAB_NAME, m_tab.strText.c_str());
        CheckDlgButton(IDC_TAB_SUBMENU, (m_tab.dwItem & TAB_SUBMENU) ? 1 : 0);
        // The submenu bit is stripped so that m_dwPicked holds the bare item; the check box
        // carries the bit until OnOK.
        m_dwPicked = m_tab.dwItem & ~TAB_SUBMENU;
        if (m_dwPicked) {
            // The item is turned into its command id to find its text; when no menu has it, the
            // text field shows an empty string.
            const DWORD cmd = MenuSet().BlockIdToMenuId(m_dwPicked, nullptr);
            for (CMenu* m : m_aMenus)
                if (FindMenuText(m, cmd, m_strPicked))
                    break;
            SetDlgItemText(IDC_TAB_ITEM_TEXT, m_strPicked.c_str());
        }
    }
    return TRUE;
}

void CTabEditDlg::PickCommand(UINT cmdId)
{
    // Id 0 is ignored.
    if (!cmdId)
        return;
    std::string text;
    for (CMenu* m : m_aMenus)
        if (FindMenuText(m, cmdId, text))
            break;
    // A command that belongs to a block is stored as its block id; any other command is stored as
    // its own command id.
    const DWORD block = MenuSet().MenuIdToBlockId(cmdId);
    m_dwPicked = block ? block : cmdId;
    m_strPicked = text;
    SetDlgItemText(IDC_TAB_ITEM_TEXT, text.c_str());
    // a new pick names an unnamed tab after its menu item
    if (!m_bHotKey && GetDlgItemText(IDC_TAB_NAME).IsEmpty())
        SetDlgItemText(IDC_TAB_NAME, text.c_str());
}

BOOL CTabEditDlg::OnCommand(WPARAM wParam, LPARAM)
{
    // a command of the menu bar is the pick; the dialog's buttons are not in the menus
    const UINT id = LOWORD(wParam);
    // Commands not found in the three menus, such as the OK and Cancel buttons, return FALSE.
    std::string text;
    for (CMenu* m : m_aMenus)
        if (FindMenuText(m, id, text)) {
            PickCommand(id);
            return TRUE;
        }
    return FALSE;
}

void CTabEditDlg::OnOK()
{
    const std::string name = GetDlgItemText(IDC_TAB_NAME).c_str();
    // Hot-key mode leaves m_tab untouched and keeps only the name and key.
    if (m_bHotKey) {
        m_strName = name;
        m_strHotKey = GetDlgItemText(IDC_TAB_HOTKEY).c_str();
        CDialog::OnOK();
        return;
    }
    DWORD item = m_dwPicked;
    std::string text = name;
    // a block's item can stand for the submenu that holds it
    if (IsDlgButtonChecked(IDC_TAB_SUBMENU) && item && item < ID_COMMAND_FIRST) {
        item |= TAB_SUBMENU;
        if (text.find(kSubmenuMark) == std::string::npos)
            text += kSubmenuMark;
    }
    m_tab.strText = text;
    m_tab.dwItem = item;
    CDialog::OnOK();
}
