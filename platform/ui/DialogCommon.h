// The common dialogs (file open/save, colour, font). Like message boxes, tests answer them from a
// queue; offscreen with nothing queued they are cancelled, so a run never blocks.
#pragma once
#include "platform/ui/Gdi.h"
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
    // The file the dialog opens on, as the system names it: the name it offers in the folder it starts
    // in (a name that is a whole path stands alone); where that folder is not there, the name in the
    // start folder, else the name alone, in the program's folder. Saving it saves where it says.
    CString OfferedPath() const;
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

// The font chooser: opens on a LOGFONT (screen fonts, no effects) and gives the chosen face, height in
// pixels (negative: character height), weight and italic back in one, the other fields as given.
class CFontDialog {
public:
    explicit CFontDialog(const LOGFONT* plfInitial = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal();
    void GetCurrentFont(LOGFONT* plf) const { *plf = m_lf; }

private:
    LOGFONT m_lf{};
    CWnd* m_pParent;
};

// tests: the next file dialog answers this path (empty: cancelled); the next colour dialog this colour
void PushFileDialogAnswer(const CString& strPath);
// tests: the next file dialog is accepted on what it offers, as a user pressing its button at once
void PushFileDialogOffered();
// what the last file dialog offered (its OfferedPath)
CString LastFileDialogOffer();
// file dialogs run so far (answered or not)
int FileDialogsShown();
void PushColorDialogAnswer(COLORREF clr, BOOL bOk = TRUE);
// the next font dialog: the user picks this face at this pixel height (bOk FALSE: cancelled)
void PushFontDialogAnswer(const char* face, int nPixelHeight, bool bBold = false, BOOL bOk = TRUE);
// font dialogs run so far (answered or not)
int FontDialogsShown();
