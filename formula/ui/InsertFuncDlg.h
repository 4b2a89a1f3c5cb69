// "插入函数": the function catalogue by type, with each function's explanation; OK gives the id of
// the function chosen (0xFFFF: none).
#pragma once
#include "formula/FormerConfig.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"

#include <string>

class CInsertFuncDlg : public CDialog {
public:
    // explainPath: "FmFunExplain.Cfg" (a missing file leaves the explanations empty)
    CInsertFuncDlg(const CFormerConfig* config, const std::string& explainPath, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // fills the function list for a type (0: all) when it is not the one shown
    void FillFunctions(int type);
    void ShowExplain();
    // selects the function of an id in the list; false when it is not listed
    bool SelectFunction(WORD id);

    WORD m_wResult = 0xFFFF;
    int m_nType = -1;
    std::string m_strText; // the explanation file

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    const CFormerConfig* m_pConfig;
    std::string m_strPath;
    CFont m_fontList; // fixed pitch, so the descriptions line up after the 16-character names
};
