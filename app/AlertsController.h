// Price alerts and the watched products of the status bar: the alert list (hidden until an alert
// fires) and the alert file at creation, the alert switch, the alert settings window, the check after
// each applied push, and the watched-products window whose choice renews the subscription.
#pragma once
#include "app/FrameController.h"

#include <memory>

class CAlertListDlg;
class CAlertSetDlg;
class CWatchSettingDlg;

class CAlertsController : public CFrameController {
public:
    CAlertsController(CMainFrame& frame, CPageArea& pages);
    ~CAlertsController() override;

    BOOL OnCommand(UINT id, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;
    BOOL OnStep(UINT code, LPARAM lParam) override;

    // the alert list (hidden) and the alert file, at creation
    void CreateAlertWindows();
    // after each applied push: the alert list gets the rows of the alerts that fired
    void RunPriceAlerts();
    void OpenWatchSettings(int slot);
    void OpenAlertSettings();
    // the modeless windows go when the frame closes
    void CloseWindows();
    CAlertListDlg* AlertList() const { return m_pAlertList.get(); }
    CAlertSetDlg* AlertSettings() const { return m_pAlertSet.get(); }
    CWatchSettingDlg* WatchSettings() const { return m_pWatchDlg.get(); }

private:
    void OnWatchSettings(UINT id);
    void OnAlertSwitch(UINT id);
    void OnAlertSettings(UINT id);
    void OnAlertList(UINT id);
    void UpdateAlertSwitch(CCmdUI* pCmdUI);
    void StepWatchClosed(UINT code, LPARAM lParam);
    void StepAlertSetClosed(UINT code, LPARAM lParam);

    std::unique_ptr<CAlertListDlg> m_pAlertList;
    std::unique_ptr<CAlertSetDlg> m_pAlertSet;
    std::unique_ptr<CWatchSettingDlg> m_pWatchDlg;
};
