// The exit confirmation: "退出", "保存后退出" (save the screen first) or "取消". A running
// background download is warned about; the save choice is hidden when there is nothing to save.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

void RegisterExitDlgTemplate();

class CExitDlg : public CDialog {
public:
    CExitDlg(BYTE bDownloadState, BYTE bNoSave, CWnd* pParent = nullptr);
    // after the modal run: 0 cancel, 1 exit, 2 save the screen and exit
    BYTE m_bResult = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    BYTE m_bDownloadState;
    BYTE m_bNoSave;
};
