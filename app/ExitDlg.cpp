/*
 * Runs the exit confirmation from a dialog template that is registered once. OnInitDialog shows
 * the background-download warning and the save button according to the constructor's two flags.
 * Each accepting button writes its choice into m_bResult before ending the dialog with IDOK, so a
 * caller tells exit from save-and-exit by m_bResult, not by the modal return code. Cancel leaves
 * m_bResult at the 0 set when the dialog opened.
 */
#include "app/ExitDlg.h"

void RegisterExitDlgTemplate()
{
    // The template is kept by id, so every later dialog reuses the first registration.
    if (FindDialogTemplate(IDD_EXIT_DLG))
        return;
    RegisterDialogTemplate(IDD_EXIT_DLG,
                           DialogTemplate{"退出确认",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          220,
                                          90,
                                          {{0xFFFF, "static", "确实要退出吗?", 0, 10, 10, 200, 12},
                                           {IDC_EXIT_WARNING, "static", "警告:后台下载未完成!", 0, 10, 28, 200, 12},
                                           {IDOK, "defbutton", "退出", WS_TABSTOP | WS_GROUP, 10, 66, 60, 14},
                                           {IDC_EXIT_SAVE, "button", "保存后退出", WS_TABSTOP, 80, 66, 60, 14},
                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 150, 66, 60, 14}}});
}

CExitDlg::CExitDlg(BYTE bDownloadState, BYTE bNoSave, CWnd* pParent)
    : CDialog(IDD_EXIT_DLG, pParent), m_bDownloadState(bDownloadState), m_bNoSave(bNoSave)
{
    RegisterExitDlgTemplate();
}

BOOL CExitDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Reset on each opening, so a dialog object that is run again reports cancel unless a button
    // sets the value again.
    m_bResult = 0;
    if (CWnd* w = GetDlgItem(IDC_EXIT_WARNING))
        w->ShowWindow(m_bDownloadState ? SW_SHOW : SW_HIDE);
    if (CWnd* b = GetDlgItem(IDC_EXIT_SAVE))
        b->ShowWindow(m_bNoSave ? SW_HIDE : SW_SHOW);
    return TRUE;
}

BOOL CExitDlg::OnCommand(WPARAM wParam, LPARAM)
{
    // a hidden button cannot be pressed, not even by its keyboard id
    if (LOWORD(wParam) == IDC_EXIT_SAVE && HIWORD(wParam) == BN_CLICKED && !m_bNoSave) {
        m_bResult = 2;
        EndDialog(IDOK);
        return TRUE;
    }
    // Every other command returns FALSE and is left unhandled here.
    return FALSE;
}

void CExitDlg::OnOK()
{
    m_bResult = 1;
    EndDialog(IDOK);
}
