#include "quotes/ReportDialogs.h"

#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"
#include "quotes/core/Blocks.h"
#include "quotes/core/HeaderSets.h"

namespace {

void RegisterTemplates()
{
    if (FindDialogTemplate(IDD_BLOCK_NAME))
        return;
    RegisterDialogTemplate(IDD_BLOCK_NAME,
                           DialogTemplate{"板块名称",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          200,
                                          70,
                                          {{0xFFFF, "static", "板块名称(最多8个字):", 0, 10, 10, 180, 12},
                                           {IDC_BLOCK_NAME, "edit", "", WS_TABSTOP | WS_BORDER, 10, 26, 180, 14},
                                           {IDOK, "defbutton", "确 认", WS_TABSTOP | WS_GROUP, 40, 48, 50, 14},
                                           {IDCANCEL, "button", "取 消", WS_TABSTOP, 110, 48, 50, 14}}});
    RegisterDialogTemplate(IDD_HEADER_SAVE,
                           DialogTemplate{"抬头另存为",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          200,
                                          70,
                                          {{0xFFFF, "static", "新抬头名称:", 0, 10, 10, 180, 12},
                                           {IDC_HEADER_NAME, "edit", "", WS_TABSTOP | WS_BORDER, 10, 26, 180, 14},
                                           {IDOK, "defbutton", "确 认", WS_TABSTOP | WS_GROUP, 40, 48, 50, 14},
                                           {IDCANCEL, "button", "取 消", WS_TABSTOP, 110, 48, 50, 14}}});
    RegisterDialogTemplate(IDD_TITLE_FIELD,
                           DialogTemplate{"抬头字段设置",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          200,
                                          140,
                                          {{IDC_HEADER_SETS, "list", "", WS_TABSTOP | WS_BORDER, 10, 10, 180, 100},
                                           {IDOK, "defbutton", "确 认", WS_TABSTOP | WS_GROUP, 40, 118, 50, 14},
                                           {IDCANCEL, "button", "取 消", WS_TABSTOP, 110, 118, 50, 14}}});
}

std::string Trimmed(const CString& s) { return s.c_str(); }

} // namespace

CBlockNameDlg::CBlockNameDlg(const std::string& initial, CWnd* pParent)
    : CDialog(IDD_BLOCK_NAME, pParent), m_strName(initial)
{
    RegisterTemplates();
}

BOOL CBlockNameDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_BLOCK_NAME, m_strName.c_str());
    return TRUE;
}

void CBlockNameDlg::OnOK()
{
    const std::string name = Trimmed(GetDlgItemText(IDC_BLOCK_NAME));
    std::string why;
    if (!IsValidBlockName(name, &why)) {
        AfxMessageBox(why.c_str());
        return; // stays open
    }
    m_strName = name;
    CDialog::OnOK();
}

CHeaderSaveDlg::CHeaderSaveDlg(CWnd* pParent) : CDialog(IDD_HEADER_SAVE, pParent) { RegisterTemplates(); }

BOOL CHeaderSaveDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(IDC_HEADER_NAME)))
        e->LimitText(8);
    return TRUE;
}

void CHeaderSaveDlg::OnOK()
{
    const std::string name = Trimmed(GetDlgItemText(IDC_HEADER_NAME));
    if (name.empty())
        return;
    if (g_HeaderSets.Find(name) >= 0) {
        AfxMessageBox("输入的抬头名与已有抬头名相同，请重新输入！");
        return;
    }
    std::string why;
    if (!IsValidBlockName(name, &why)) { // the same rules keep the settings file readable
        AfxMessageBox(why.c_str());
        return;
    }
    m_strName = name;
    CDialog::OnOK();
}

CHeaderChooseDlg::CHeaderChooseDlg(int set, CWnd* pParent) : CDialog(IDD_TITLE_FIELD, pParent), m_nSet(set)
{
    RegisterTemplates();
}

BOOL CHeaderChooseDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* l = dynamic_cast<CListBox*>(GetDlgItem(IDC_HEADER_SETS))) {
        for (int i = 0; i < g_HeaderSets.Count(); ++i)
            l->AddString(g_HeaderSets.At(i)->strName.c_str());
        l->SetCurSel(m_nSet >= 0 && m_nSet < g_HeaderSets.Count() ? m_nSet : 0);
    }
    return TRUE;
}

void CHeaderChooseDlg::OnOK()
{
    if (auto* l = dynamic_cast<CListBox*>(GetDlgItem(IDC_HEADER_SETS)))
        m_nSet = l->GetCurSel();
    CDialog::OnOK();
}
