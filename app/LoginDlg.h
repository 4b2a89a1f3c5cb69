// The login dialog: user id and password, the station list of the profile, the communication
// options, the proxy settings, the speed test that picks the fastest station and the disclaimer.
#pragma once
#include "market/MarketLink.h"
#include "market/SpeedTest.h"
#include "app/WaitDlg.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <memory>
#include <string>
#include <vector>

class CLoginDlg : public CDialog {
public:
    CLoginDlg(std::string profile, std::string section = "行情主站", CWnd* pParent = nullptr);
    ~CLoginDlg() override;

    CString m_strUserId;
    CString m_strPassword;
    bool m_bOptionsChanged = false;
    int m_nAutoLogin = 0;

    // the station list as loaded; the selection becomes "当前站" on OK
    int StationCount() const { return static_cast<int>(m_aAddress.size()); }
    int SelectedStation() const;
    bool IsSpeedTestRunning() const { return CSpeedTest::IsRunning(); }
    CWaitDlg* WaitBox() const { return m_pWait.get(); }
    // starts the speed test ("找最快主站"); false when one runs already or there is no station
    bool StartSpeedTest();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnTimer(UINT_PTR nIDEvent) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void LoadStations();
    void StoreCurrentStation();
    void ShowWaitBox();
    void EndSpeedTest(bool ok);
    void ChooseStation();
    void MoveFocus(CWnd* from, bool forward);
    CWnd* FocusedChild() const;

    std::string m_strProfile, m_strSection;
    std::vector<std::string> m_aAddress;
    std::vector<UINT> m_aPort;
    std::vector<ST_TestSpeedResult> m_aResults;
    ST_TestSpeedResult* m_pResults = nullptr;
    std::unique_ptr<CUdpTestSpeed> m_pUdp;
    std::unique_ptr<CSpeedTest> m_pTest;
    std::unique_ptr<CWaitDlg> m_pWait;
};

void RegisterLoginDlgTemplate();

// The market-data login as the frame asks for it: the dialog over the stations of the profile,
// filled from and written back into d; false when the user cancelled.
bool RunMarketLogin(const std::string& profile, CWnd* pParent, LoginData& d);
