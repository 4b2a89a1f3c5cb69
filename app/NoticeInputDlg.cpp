/*
 * Implements the notice and opinion dialog. Its template is registered on the first construction.
 * The operator flag chooses the caption and whether the user-id row is shown. "读 取" and "保 存" move
 * the text between the edit and a text file. OK copies the text and the user into the public
 * members the caller reads.
 */
#include "app/NoticeInputDlg.h"

#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogCommon.h"

namespace {

void RegisterNoticeTemplate()
{
    if (FindDialogTemplate(IDD_NOTICE_INPUT))
        return;
    RegisterDialogTemplate(
        IDD_NOTICE_INPUT,
        DialogTemplate{
            "用户意见输入",
            WS_POPUP | WS_CAPTION | WS_SYSMENU,
            300,
            200,
            {{IDC_NOTICE_TEXT, "edit", "", WS_BORDER | WS_TABSTOP | ES_MULTILINE | WS_VSCROLL, 8, 8, 284, 140},
             {IDC_NOTICE_USER_LABEL, "static", "用户ID(空为所有用户):", 0, 8, 156, 90, 10},
             {IDC_NOTICE_USER, "edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 100, 154, 100, 12},
             {IDC_NOTICE_READ, "button", "读 取", WS_TABSTOP, 8, 176, 60, 16},
             {IDC_NOTICE_SAVE, "button", "保 存", WS_TABSTOP, 76, 176, 60, 16},
             {IDOK, "defbutton", "发 送", WS_TABSTOP, 164, 176, 60, 16},
             {IDCANCEL, "button", "取 消", WS_TABSTOP, 232, 176, 60, 16}}});
}

const char* const kTextFilter = "Text file(*.txt)|*.txt||";

} // namespace

CNoticeInputDlg::CNoticeInputDlg(int bOperator, CWnd* pParent)
    : CDialog(IDD_NOTICE_INPUT, pParent), m_bOperator(bOperator)
{
    RegisterNoticeTemplate();
}

BOOL CNoticeInputDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The one template serves both forms; the caption and the user row are set here from
    // m_bOperator.
    SetWindowText(m_bOperator ? "通知消息输入" : "用户意见输入");
    for (UINT id : {IDC_NOTICE_USER_LABEL, IDC_NOTICE_USER})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(m_bOperator ? SW_SHOW : SW_HIDE);
    if (auto* user = dynamic_cast<CEdit*>(GetDlgItem(IDC_NOTICE_USER)))
        user->LimitText(20);
    // Whatever the caller put in m_strText before showing the dialog becomes the initial text.
    SetDlgItemText(IDC_NOTICE_TEXT, m_strText.c_str());
    return TRUE;
}

BOOL CNoticeInputDlg::OnCommand(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case IDC_NOTICE_READ:
        ReadFile();
        return TRUE;
    case IDC_NOTICE_SAVE:
        SaveFile();
        return TRUE;
    default:
        // Any other id returns FALSE without calling CDialog::OnCommand.
        return FALSE;
    }
}

void CNoticeInputDlg::ReadFile()
{
    CFileDialog dlg(TRUE, "txt", nullptr, OFN_HIDEREADONLY, kTextFilter, this);
    if (dlg.DoModal() != IDOK)
        return;
    std::string bytes;
    if (!ReadFileBytes(dlg.GetPathName().c_str(), bytes)) {
        MessageBox(" 文件不能打开!");
        return;
    }
    // With kNoticeFileLimit at 5001, a file of 5000 bytes is accepted and one of 5001 bytes is
    // refused.
    if (bytes.size() >= kNoticeFileLimit) {
        MessageBox("文件太长!");
        return;
    }
    // the program's text files are GBK; a UTF-8 file is taken as it is
    SetDlgItemText(IDC_NOTICE_TEXT, IsValidUtf8(bytes) ? bytes.c_str() : GbkToUtf8(bytes).c_str());
}

void CNoticeInputDlg::SaveFile()
{
    CFileDialog dlg(FALSE, "txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kTextFilter, this);
    if (dlg.DoModal() != IDOK)
        return;
    const std::string text = GetDlgItemText(IDC_NOTICE_TEXT).c_str();
    const std::string path = dlg.GetPathName().c_str();
    // The file is written as GBK, the form ReadFile converts back to UTF-8 when it reads it. A
    // failed write reports the path.
    if (!WriteFileAtomic(path, Utf8ToGbk(text)))
        ShowSaveFailure(" 文 件 不 能 打 开 !", path);
}

void CNoticeInputDlg::OnOK()
{
    m_strText = GetDlgItemText(IDC_NOTICE_TEXT).c_str();
    // In the opinion form the user row is hidden, so m_strUser is always empty there.
    m_strUser = m_bOperator ? GetDlgItemText(IDC_NOTICE_USER).c_str() : "";
    CDialog::OnOK();
}
