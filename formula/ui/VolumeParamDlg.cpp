/*
 * Edits the two volume average windows for one section and key. The constructor loads up to two
 * stored values over the defaults 5 and 10. DoDataExchange moves both values between the edit
 * boxes and the members within 0..365, and OnOK writes them back as one list only when validation
 * succeeds.
 */
#include "formula/ui/VolumeParamDlg.h"

#include "formula/Indicator.h"

#include <vector>

namespace {
void RegisterTemplate()
{
    if (FindDialogTemplate(IDD_VOLUME_PARAM_DLG))
        return;
    RegisterDialogTemplate(IDD_VOLUME_PARAM_DLG,
                           DialogTemplate{"成交量平均参数修改",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          180,
                                          80,
                                          {{0xFFFF, "static", "成交量平均天数A", 0, 10, 12, 90, 10},
                                           {IDC_VOLUME_A, "edit", "", WS_TABSTOP | ES_NUMBER, 104, 10, 60, 13},
                                           {0xFFFF, "static", "成交量平均天数B", 0, 10, 32, 90, 10},
                                           {IDC_VOLUME_B, "edit", "", WS_TABSTOP | ES_NUMBER, 104, 30, 60, 13},
                                           {IDOK, "defbutton", "确定", WS_TABSTOP, 30, 56, 56, 14},
                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 96, 56, 56, 14}}});
}
} // namespace

CVolumeParamDlg::CVolumeParamDlg(const char* section, const char* key, CWnd* parent)
    : CDialog(IDD_VOLUME_PARAM_DLG, parent), m_strSection(section), m_strKey(key)
{
    RegisterTemplate();
    std::vector<int> v;
    // A single stored value sets A and leaves B at 10; values past the second are ignored.
    if (ReadIndicatorParams(m_strSection, m_strKey, v)) {
        if (!v.empty())
            m_nA = v[0];
        if (v.size() > 1)
            m_nB = v[1];
    }
}

void CVolumeParamDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_VOLUME_A, m_nA);
    // 0 is accepted here, unlike the MIKE window, whose range starts at 1.
    DDV_MinMaxInt(pDX, m_nA, 0, 365);
    DDX_Text(pDX, IDC_VOLUME_B, m_nB);
    DDV_MinMaxInt(pDX, m_nB, 0, 365);
}

void CVolumeParamDlg::OnOK()
{
    // When validation fails, the dialog stays open and nothing is written.
    if (!UpdateData(TRUE))
        return;
    // The values are written in the order A then B, matching the order the constructor reads them.
    WriteIndicatorParams(m_strSection, m_strKey, {m_nA, m_nB});
    EndDialog(IDOK);
}
