// The MIKE indicator's window N (1..365), kept per indicator and period in the settings file.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>

class CMikeParamDlg : public CDialog {
public:
    // section: the indicator's name; key: the chart's period label
    CMikeParamDlg(const char* section, const char* key, CWnd* parent = nullptr);
    void OnOK() override;

    int m_nN = 25;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    std::string m_strSection, m_strKey;
};
