// Tools and settings: the tab bar's clicks and editing, hot keys, the settings dialogs (style,
// spacing, maximum rows, custom periods, about, communication, proxy, colours), the display switches
// and colour files (ToolsControllerDisplay.cpp), the upgrade download with its check, help pages, user
// notices, and the formula, compound-field and block-settings windows the menus open.
#pragma once
#include "app/FrameController.h"
#include "market/PageRecords.h"
#include "platform/core/Geometry.h"
#include "platform/core/String.h"

#include <memory>
#include <string>

class CHttpGet;
class CWaitDlg;

class CToolsController : public CFrameController {
public:
    CToolsController(CMainFrame& frame, CPageArea& pages);
    ~CToolsController() override;

    BOOL OnCommand(UINT id, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;
    BOOL OnStep(UINT code, LPARAM lParam) override;

    // the tab bar's tabs and whether it shows, at creation
    void InitTabBar();
    void OnTabClick(int i, CPoint pt);
    void OnTabRightClick(int i, CPoint pt);
    // the tab of the list a page switch shows is marked (none when no tab opens that list)
    void MarkTabOfPage(const PvInfo& rec);
    void SetTabBarHidden(BOOL bHidden);
    // the style dialog; at start-up only when no style was ever chosen
    void ChooseStyle(BOOL bAtStartup);
    // the colour scheme the frame starts with (the profile's, else the default)
    void SetColorFile(const std::string& path);
    // the upgrade download the station offers: not again once one was kept or refused
    void StartUpgrade();
    // the upgrade download: 0 idle, 1 starting, 2 downloading
    BYTE DownloadState() const { return m_bDownloadState; }
    CWaitDlg* UpgradeBox() const { return m_pUpgradeBox.get(); }
    // the upgrade's windows go when the frame closes
    void CloseWindows();

private:
    void LoadTabs();
    void SaveTabs();
    void TabEditor(int i);
    void StartUpgradeDownload();
    BOOL OnDisplayCommand(UINT id);
    BOOL OnDisplayUpdateCmdUI(CCmdUI* pCmdUI);

    void OnTabEditCommand(UINT id);
    void OnTabBarToggle(UINT id);
    void OnHotKeySettings(UINT id);
    void OnStyleCommand(UINT id);
    void OnRowColSpace(UINT id);
    void OnMaxRows(UINT id);
    void OnCustomPeriod(UINT id);
    void OnAbout(UINT id);
    void OnUpgradeCommand(UINT id);
    void OnHelpPage(UINT id);
    void OnHeaderSettingsFrame(UINT id);
    void OnCommSettings(UINT id);
    void OnProxySettings(UINT id);
    void OnUserNotice(UINT id);
    void OnFormulaManager(UINT id);
    void OnCompoundAssoc(UINT id);
    void OnBlockSettingsCommand(UINT id);
    void OnNewBlankBlock(UINT id);
    void OnArbContractA(UINT id);
    void OnCodeFlag(UINT id);
    void UpdateTabBarToggle(CCmdUI* pCmdUI);
    void UpdateCodeFlag(CCmdUI* pCmdUI);
    void StepUpgradeReady(UINT code, LPARAM lParam);
    void StepUpgradeFailed(UINT code, LPARAM lParam);

    // display switches and colour files (ToolsControllerDisplay.cpp)
    void OnColorSettings(UINT id);
    void OnColorStyle(UINT id);
    void OnIndexBar(UINT id);
    void OnPriceUnderline(UINT id);
    void OnAxisWithMa(UINT id);
    void OnLinkAll(UINT id);
    void OnGridStyle(UINT id);
    void OnOddEvenBack(UINT id);
    void OnRightQuote(UINT id);
    void OnDblClickTradeWay(UINT id);
    void OnSoundOff(UINT id);
    void OnIgnoreOrderRefresh(UINT id);
    void OnOptionTQuote(UINT id);
    void OnColorSaveAs(UINT id);
    void OnColorLoad(UINT id);
    void UpdateIndexBar(CCmdUI* pCmdUI);
    void UpdatePriceUnderline(CCmdUI* pCmdUI);
    void UpdateAxisWithMa(CCmdUI* pCmdUI);
    void UpdateLinkAll(CCmdUI* pCmdUI);
    void UpdateGridStyle(CCmdUI* pCmdUI);
    void UpdateOddEvenBack(CCmdUI* pCmdUI);
    void UpdateRightQuote(CCmdUI* pCmdUI);
    void UpdateDblClickTradeWay(CCmdUI* pCmdUI);
    void UpdateSoundOff(CCmdUI* pCmdUI);
    void UpdateIgnoreOrderRefresh(CCmdUI* pCmdUI);
    void UpdateOptionTQuote(CCmdUI* pCmdUI);

    int m_nTabRightClick = -1;
    BYTE m_bTabBarShown = 1, m_bTabBarHidden = 0, m_bTabsModified = 0, m_bTabSetReplaced = 0;
    CString m_strColorFile;
    BYTE m_bDownloadState = 0;
    BYTE m_bUpgradeSuppressed = 0; // a download was kept or refused: no connection starts another
    std::string m_strUpgradeWhy;   // why the last upgrade download failed, for its box
    std::unique_ptr<CHttpGet> m_pUpgrade;
    std::unique_ptr<CWaitDlg> m_pUpgradeBox;
};
