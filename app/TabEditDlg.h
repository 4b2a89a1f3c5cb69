// The tab editor "修改选项卡", and in hot-key mode "快捷键设置": the user picks a command from the
// frame's three quote menus (in the dialog's own menu bar), names it and, in hot-key mode, gives it a
// hot key.
#pragma once
#include "pages/MainFrameFiles.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"

#include <array>
#include <string>

class CTabEditDlg : public CDialog {
public:
    // tab mode with the tab to edit; hot-key mode when bHotKey
    CTabEditDlg(const TabEntry& tab, bool bHotKey, const std::array<CMenu*, 3>& menus, CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // a command picked from one of the menus (as the user's choice does)
    void PickCommand(UINT cmdId);

    TabEntry m_tab;          // the edited tab (tab mode)
    DWORD m_dwPicked = 0;    // the picked item: block id or command id, 0 none
    std::string m_strPicked; // its menu text
    std::string m_strHotKey; // hot-key mode: the key typed
    std::string m_strName;   // hot-key mode: the short name

private:
    bool m_bHotKey;
    std::array<CMenu*, 3> m_aMenus;
    CMenu m_menuBar; // holds the frame's three menus while the dialog runs (they stay the frame's too)
};

// The hot-key entry of "BlkAttr.cfg" [HotKey] for a picked item: name (or the menu text) + " " + key.
std::string HotKeyValue(const std::string& name, const std::string& menuText, const std::string& key);
