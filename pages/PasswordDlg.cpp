/*
 * Asks for a password either to change it, with old, new and confirming edits whose two new
 * entries must agree, or to check it, with one edit tested against a callback or the stored
 * password. Text is taken from the edits and cleared at once, and each local copy is zeroed before
 * release. An optional keypad types into the edit whose button was pressed, and Enter and the
 * arrow keys step between the visible fields.
 */
#include "pages/PasswordDlg.h"

#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"

#include <QWidget>

namespace {
void RegisterTemplate()
{
    // A template already registered is kept, so only the first dialog made registers it.
    if (FindDialogTemplate(IDD_PASSWORD))
        return;
    RegisterDialogTemplate(IDD_PASSWORD,
                           DialogTemplate{"密码",
                                          WS_POPUP | WS_CAPTION,
                                          200,
                                          92,
                                          // the edits first: Tab, Enter and the arrows go edit to edit
                                          {{IDC_PW_OLD, "edit", "", ES_PASSWORD | WS_TABSTOP, 66, 8, 100, 13},
                                           {IDC_PW_NEW, "edit", "", ES_PASSWORD | WS_TABSTOP, 66, 26, 100, 13},
                                           {IDC_PW_CONFIRM, "edit", "", ES_PASSWORD | WS_TABSTOP, 66, 44, 100, 13},
                                           {IDOK, "defbutton", "确认", WS_TABSTOP, 40, 68, 56, 16},
                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 104, 68, 56, 16},
                                           {IDC_PW_OLD_LABEL, "static", "原密码:", 0, 8, 10, 56, 10},
                                           {IDC_PW_LABEL, "static", "新密码:", 0, 8, 28, 56, 10},
                                           {IDC_PW_CONFIRM_LABEL, "static", "确认新密码:", 0, 8, 46, 56, 10},
                                           {IDC_PW_KEYPAD_FIRST + 2, "button", "键盘", 0, 170, 8, 24, 13},
                                           {IDC_PW_KEYPAD_FIRST, "button", "键盘", 0, 170, 26, 24, 13},
                                           {IDC_PW_KEYPAD_FIRST + 1, "button", "键盘", 0, 170, 44, 24, 13}}});
}

// the edit's text, then the edit cleared
std::string Take(CDialog& d, UINT id)
{
    const std::string s = d.GetDlgItemText(static_cast<int>(id)).c_str();
    d.SetDlgItemText(static_cast<int>(id), "");
    return s;
}

void Wipe(std::string& s)
{
    // Written through a volatile pointer so the zeroing is not dropped as a dead store before
    // clear.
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

// m_strOld holds the old password after a change until the next change or the dialog's
// destruction.
CPasswordDlg::~CPasswordDlg() { Wipe(m_strOld); }

BOOL CPasswordDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strTitle.empty())
        SetWindowText(m_strTitle.c_str());
    for (UINT id : {IDC_PW_NEW, IDC_PW_CONFIRM, IDC_PW_OLD})
        if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(static_cast<int>(id))))
            e->LimitText(kMaxChars);
    // Without a keypad all three keypad buttons stay hidden.
    if (!m_pKeypad)
        for (UINT i = 0; i < 3; ++i)
            GetDlgItem(static_cast<int>(IDC_PW_KEYPAD_FIRST + i))->ShowWindow(SW_HIDE);
    if (m_nVerifyOnly) {
        SetDlgItemText(IDC_PW_LABEL, "密码:");
        for (UINT id : {IDC_PW_CONFIRM, IDC_PW_CONFIRM_LABEL, IDC_PW_KEYPAD_FIRST + 1, IDC_PW_OLD, IDC_PW_OLD_LABEL,
                        IDC_PW_KEYPAD_FIRST + 2})
            GetDlgItem(static_cast<int>(id))->ShowWindow(SW_HIDE);
        // the one row left goes to the top and the buttons come up under it
        auto up = [this](UINT id, int dy) {
            CWnd* w = GetDlgItem(static_cast<int>(id));
            CRect rc;
            w->GetWindowRect(&rc);
            ScreenToClient(&rc);
            w->MoveWindow(rc.left, rc.top - dy, rc.Width(), rc.Height());
        };
        // The template rows lie 18 dialog units apart (8, 26, 44): the new row moves from 26 to 8,
        // the buttons from 68 to 32 just below it, and the dialog shrinks by the two hidden rows.
        const int row = DialogUnitsToPixels(CRect(0, 0, 0, 18)).Height();
        for (UINT id : {IDC_PW_NEW, IDC_PW_LABEL, IDC_PW_KEYPAD_FIRST})
            up(id, row);
        for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)})
            up(id, 2 * row);
        CRect rc;
        GetWindowRect(&rc);
        MoveWindow(rc.left, rc.top, rc.Width(), rc.Height() - 2 * row);
        GetDlgItem(IDC_PW_NEW)->SetFocus();
        return FALSE;
    }
    GetDlgItem(IDC_PW_OLD)->SetFocus();
    return FALSE;
}

void CPasswordDlg::OnOK()
{
    // Both edits are emptied before any branch, so a mismatch leaves the user to type both again.
    std::string typed = Take(*this, IDC_PW_NEW), confirm = Take(*this, IDC_PW_CONFIRM);
    if (m_nVerifyOnly) {
        // A check callback, when given, decides alone; with neither callback nor stored password
        // the result is false.
        m_bResult = m_fnCheck ? m_fnCheck(typed) : (m_pPassword && typed == *m_pPassword);
    } else if (typed != confirm) {
        Wipe(typed);
        Wipe(confirm);
        AfxMessageBox("两次密码输入不一致!");
        return;
    } else {
        Wipe(m_strOld);
        // The old-password edit is read only on a successful change; in check mode it stays hidden
        // and unread.
        m_strOld = Take(*this, IDC_PW_OLD);
        if (m_pPassword)
            *m_pPassword = typed;
        m_bResult = true;
    }
    Wipe(typed);
    Wipe(confirm);
    EndDialog(IDOK);
}

BOOL CPasswordDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (m_pKeypad && id >= IDC_PW_KEYPAD_FIRST && id <= IDC_PW_KEYPAD_FIRST + 2) {
        // each keypad button serves the edit whose id is 106 lower
        m_pKeypadTarget = GetDlgItem(static_cast<int>(id) - 106);
        if (m_pKeypadTarget)
            m_pKeypad->Show(m_pKeypadTarget, m_hWnd);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CPasswordDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_KEYPAD_KEY || !m_pKeypad)
        return CDialog::WindowProc(message, wParam, lParam);
    // Each keypad key goes to the edit whose button was pressed last, under the same length limit
    // as typing.
    m_pKeypad->Apply(m_pKeypadTarget, wParam, static_cast<std::size_t>(kMaxChars));
    return 0;
}

BOOL CPasswordDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN || (pMsg->wParam != VK_RETURN && pMsg->wParam != VK_UP && pMsg->wParam != VK_DOWN))
        return CDialog::PreTranslateMessage(pMsg);
    // the fields in their order; Enter (in the old or new password) and Down go on, Up goes back
    const UINT order[] = {IDC_PW_OLD, IDC_PW_NEW, IDC_PW_CONFIRM, IDOK};
    // the dialog's own focus: the control that has it while the dialog is not the active window too
    CWnd* focus = GetWidget() ? CWnd::FromWidget(GetWidget()->focusWidget()) : nullptr;
    const int id = focus ? focus->GetDlgCtrlID() : 0;
    // Enter in check mode, in the confirm edit or on a button gets the default handling, which can
    // press OK; only in the old or new edit does it move on.
    if (pMsg->wParam == VK_RETURN &&
        (m_nVerifyOnly || (id != static_cast<int>(IDC_PW_OLD) && id != static_cast<int>(IDC_PW_NEW))))
        return CDialog::PreTranslateMessage(pMsg);
    int at = -1;
    for (int i = 0; i < 4; ++i)
        if (id == static_cast<int>(order[i]))
            at = i;
    if (at < 0)
        return CDialog::PreTranslateMessage(pMsg);
    const int step = pMsg->wParam == VK_UP ? -1 : 1;
    // Hidden fields are skipped: in check mode Down from the password edit passes the hidden
    // confirm edit to OK, while Up finds nothing visible and focus stays.
    for (int i = at + step; i >= 0 && i < 4; i += step) {
        CWnd* w = GetDlgItem(static_cast<int>(order[i]));
        if (w && w->IsWindowVisible()) {
            GotoDlgCtrl(w);
            break;
        }
    }
    // The key is swallowed even when focus did not move, so the focused field never sees Up or
    // Down.
    return TRUE;
}
