#include "pages/PasswordDlg.h"

#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"

namespace {
void RegisterTemplate()
{
    if (FindDialogTemplate(IDD_PASSWORD))
        return;
    RegisterDialogTemplate(IDD_PASSWORD,
                           DialogTemplate{"密码",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          200,
                                          78,
                                          {{IDC_PWD_PROMPT, "static", "新密码:", 0, 10, 12, 50, 10},
                                           {IDC_PWD_EDIT, "edit", "", WS_TABSTOP | ES_PASSWORD, 62, 10, 126, 13},
                                           {IDC_PWD_CONFIRM_PROMPT, "static", "确认密码:", 0, 10, 32, 50, 10},
                                           {IDC_PWD_CONFIRM, "edit", "", WS_TABSTOP | ES_PASSWORD, 62, 30, 126, 13},
                                           {IDOK, "defbutton", "确定", WS_TABSTOP, 62, 56, 56, 14},
                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 132, 56, 56, 14}}});
}

// the edit's text, then the edit cleared
std::string Take(CDialog& d, int id)
{
    const std::string s = d.GetDlgItemText(id).c_str();
    d.SetDlgItemText(id, "");
    return s;
}

void Wipe(std::string& s)
{
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}
} // namespace

CPasswordDlg::CPasswordDlg(const std::string& title, std::string* password, int verifyOnly, CWnd* parent,
                           std::function<bool(const std::string&)> check)
    : CDialog(IDD_PASSWORD, parent), m_strTitle(title), m_pPassword(password), m_nVerifyOnly(verifyOnly),
      m_fnCheck(std::move(check))
{
    RegisterTemplate();
}

BOOL CPasswordDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle.c_str());
    for (int id : {IDC_PWD_EDIT, IDC_PWD_CONFIRM})
        if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id)))
            e->LimitText(kMaxChars);
    if (m_nVerifyOnly) {
        SetDlgItemText(IDC_PWD_PROMPT, "密码:");
        GetDlgItem(IDC_PWD_CONFIRM_PROMPT)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_PWD_CONFIRM)->ShowWindow(SW_HIDE);
        // the buttons move up into the confirmation's row
        const int dy = DialogUnitsToPixels(CRect(0, 0, 0, 20)).Height();
        for (int id : {IDOK, IDCANCEL}) {
            CWnd* b = GetDlgItem(id);
            CRect rc;
            b->GetWindowRect(&rc);
            ScreenToClient(&rc);
            b->MoveWindow(rc.left, rc.top - dy, rc.Width(), rc.Height());
        }
        CRect rc;
        GetWindowRect(&rc);
        MoveWindow(rc.left, rc.top, rc.Width(), rc.Height() - dy);
    }
    GetDlgItem(IDC_PWD_EDIT)->SetFocus();
    return FALSE;
}

void CPasswordDlg::OnOK()
{
    std::string typed = Take(*this, IDC_PWD_EDIT);
    std::string confirm = Take(*this, IDC_PWD_CONFIRM);
    if (m_nVerifyOnly) {
        m_bResult = m_fnCheck ? m_fnCheck(typed) : (m_pPassword && typed == *m_pPassword);
    } else if (typed != confirm) {
        Wipe(typed);
        Wipe(confirm);
        AfxMessageBox("两次密码输入不一致!");
        return;
    } else {
        if (m_pPassword)
            *m_pPassword = typed;
        m_bResult = true;
    }
    Wipe(typed);
    Wipe(confirm);
    EndDialog(IDOK);
}
