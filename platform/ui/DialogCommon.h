// The common dialogs (file open/save, colour). Like message boxes, tests answer them from a
// queue; offscreen with nothing queued they are cancelled, so a run never blocks.
#pragma once
#include "platform/ui/Wnd.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;

class CFileDialog {
public:
    // lpszFilter like "文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*||"
    CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr);
    INT_PTR DoModal();
    CString GetPathName() const { return m_strPath; }
    CString GetFileExt() const;
    CString m_strTitle;
    CString m_strInitialDir;

private:
    BOOL m_bOpen;
    CString m_strDefExt, m_strFileName, m_strFilter, m_strPath;
    DWORD m_dwFlags;
    CWnd* m_pParent;
};

class CColorDialog {
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal();
    COLORREF GetColor() const { return m_clr; }

private:
    COLORREF m_clr;
    CWnd* m_pParent;
};

// tests: the next file dialog answers this path (empty: cancelled); the next colour dialog this colour
void PushFileDialogAnswer(const CString& strPath);
// file dialogs run so far (answered or not)
int FileDialogsShown();
void PushColorDialogAnswer(COLORREF clr, BOOL bOk = TRUE);
