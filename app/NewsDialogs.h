// The two dialogs that choose a news category from the news menu in their own menu bar: the cared
// category ("选择关注信息") and the title supplement ("信息标题补充") with its period.
#pragma once
#include "platform/core/Clock.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"

#include <ctime>
#include <string>

class CNewsCategories;
class QMenuBar;

// the category entries of the news menu (ID_NEWS_CATEGORY_FIRST + index) into a popup
void AppendNewsCategoryItems(CMenu& popup, const CNewsCategories& c);

class CNewsMenuDlg : public CDialog {
public:
    CNewsMenuDlg(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}
    int m_nCategory = -1; // the category chosen in the dialog's menu, -1 none

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT nType, int cx, int cy) override;
    CMenu m_menuBar;
    QMenuBar* m_pBar = nullptr;
};

class CFollowInfoDlg : public CNewsMenuDlg {
public:
    explicit CFollowInfoDlg(CWnd* pParent = nullptr);
};

class CInfoTitleFillDlg : public CNewsMenuDlg {
public:
    explicit CInfoTitleFillDlg(CWnd* pParent = nullptr, std::time_t now = ClockNow());
    // after OK: yymmddhh of both ends
    DWORD m_dwStart = 0, m_dwEnd = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    std::time_t m_tmNow;
};
