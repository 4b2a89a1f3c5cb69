/*
 * Edits the MIKE window N for one section and key. The constructor reads the stored parameters and
 * keeps the default 25 when none are read. DoDataExchange moves N between the edit box and m_nN
 * within 1..365, and OnOK writes N back only after that check passes.
 */
#include "formula/ui/MikeParamDlg.h"

#include "formula/Indicator.h"

#include <vector>

namespace {
void RegisterTemplate()
{
    if (FindDialogTemplate(IDD_MIKE_PARAM_DLG))
        return;
    RegisterDialogTemplate(IDD_MIKE_PARAM_DLG,
                           DialogTemplate{"MIKE技术指标参数修改",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          170,
                                          62,
                                          {{0xFFFF, "static", "计算天数N(1-365):", 0, 10, 12, 80, 10},
                                           {IDC_MIKE_N, "edit", "", WS_TABSTOP | ES_NUMBER, 92, 10, 60, 13},
                                           {IDOK, "defbutton", "确定", WS_TABSTOP, 26, 38, 56, 14},
                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 92, 38, 56, 14}}});
}
} // namespace

CMikeParamDlg::CMikeParamDlg(const char* section, const char* key, CWnd* parent)
    : CDialog(IDD_MIKE_PARAM_DLG, parent), m_strSection(section), m_strKey(key)
{
    RegisterTemplate();
    std::vector<int> v;
    // Only the first stored value is used; a failed read or an empty list leaves the default.
    if (ReadIndicatorParams(m_strSection, m_strKey, v) && !v.empty())
        m_nN = v[0];
}

void CMikeParamDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_MIKE_N, m_nN);
    DDV_MinMaxInt(pDX, m_nN, 1, 365);
}

void CMikeParamDlg::OnOK()
{
    // When validation fails, the dialog stays open and nothing is written.
    if (!UpdateData(TRUE))
        return;
    WriteIndicatorParams(m_strSection, m_strKey, {m_nN});
    EndDialog(IDOK);
}
