// Menus: our own item model (text, id, flags, sub-menus) behind a handle; menu bars and popups
// are built from it when shown, so menus can be changed, moved and inspected without a screen.
// Chosen items arrive as WM_COMMAND through the owner's message procedure.
#pragma once
#include "platform/core/Message.h"
#include "platform/core/String.h"

#include <functional>
#include <vector>

class CWnd;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// State of a command for menus and bars, filled by the windows on the command route.
class CCmdUI {
public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    class CMenu* m_pMenu = nullptr;
    CWnd* m_pOther = nullptr; // the bar when not a menu
    void Enable(BOOL bOn = TRUE)
    {
        m_bEnabled = bOn != FALSE;
        m_bHandled = true;
    }
    void SetCheck(int nCheck = 1)
    {
        m_nCheck = nCheck;
        m_bHandled = true;
    }
    void SetText(LPCTSTR lpszText)
    {
        m_strText = lpszText ? lpszText : "";
        m_bTextSet = true;
        m_bHandled = true;
    }
    bool m_bEnabled = true;
    int m_nCheck = -1; // -1: not set by anyone
    bool m_bTextSet = false;
    bool m_bHandled = false;
    CString m_strText;
};

struct MenuTemplateItem {
    int nLevel; // 0 for the top, 1 inside the first popup, ...
    UINT nFlags;
    UINT nID;
    const char* lpszText;
};

class CMenu {
public:
    CMenu() = default;
    // a menu that is not inside another menu is destroyed with its object
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = 0;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }
    static CMenu* FromHandle(HMENU hMenu);

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // a menu registered under a resource id (RegisterMenuResource)
    BOOL LoadMenu(UINT nIDResource);
    BOOL DestroyMenu();
    BOOL Attach(HMENU hMenu);
    HMENU Detach();

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    // RemoveMenu keeps a sub-menu alive (it can be inserted elsewhere); DeleteMenu destroys it
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    // previous state (MF_CHECKED / MF_GRAYED), or (UINT)-1 when the item does not exist
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuItemCount() const;
    // (UINT)-1 for a popup, 0 for a separator
    UINT GetMenuItemID(int nPos) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    CString GetMenuString(UINT nIDItem, UINT nFlags) const;
    CMenu* GetSubMenu(int nPos) const;

    // shows the menu at a screen point; the choice goes to pWnd as WM_COMMAND, or is returned
    // with TPM_RETURNCMD; 0 when dismissed
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);

    // builds a Qt menu of this handle, filled anew (with command states) each time it opens
    static QMenu* BuildQMenu(HMENU hMenu, CWnd* pOwner, QWidget* pParent);
    static void FillMenuBar(QMenuBar* pBar, HMENU hMenu, CWnd* pOwner);
    // asks the owner's command route for the state of every command item
    static void UpdateMenuState(HMENU hMenu, CWnd* pOwner);
};

void RegisterMenuResource(UINT nIDResource, std::vector<MenuTemplateItem> items);
// tests: the next TrackPopupMenu chooses this id (0 dismisses); with an empty queue an offscreen
// run dismisses the menu
void PushMenuAnswer(UINT nID);
// tests: while set (and no answer is queued), TrackPopupMenu hands the menu it built, as it would
// show it, to the hook in place of showing it; the hook may open its submenus (aboutToShow) and look
// at their items, and returns the item chosen (null dismisses). An empty function takes it away.
void SetMenuTrackHook(std::function<QAction*(QMenu*)> hook);
