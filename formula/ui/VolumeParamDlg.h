// The volume indicator's two average windows A and B (0..365, 0 switches a line off), kept per
// indicator and period in the settings file.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>

class CVolumeParamDlg : public CDialog {
public:
    CVolumeParamDlg(const char* section, const char* key, CWnd* parent = nullptr);
    void OnOK() override;

    int m_nA = 5;
    int m_nB = 10;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    std::string m_strSection, m_strKey;
};
