// Printing a view page by page: to a PDF file (tests, "print to file") or to a printer.
#pragma once
#include "platform/core/Geometry.h"
#include "platform/core/String.h"

#include <string>

class CView;
class CWnd;
class QPrinter;

class CPrintInfo {
public:
    UINT m_nCurPage = 1;
    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    CRect m_rectDraw; // the printable area of the page, in device units
    void SetMaxPage(UINT n) { m_nMaxPage = n; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    CString m_strDocName;

private:
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 1;
};

// the view's pages into a PDF file (A4, 300 dpi); FALSE when the view refuses or the file fails
BOOL PrintViewToPdf(CView* pView, LPCTSTR lpszPath, LPCTSTR lpszDocName = nullptr);
// the same on a configured printer
BOOL PrintViewToPrinter(CView* pView, QPrinter* pPrinter, LPCTSTR lpszDocName = nullptr);

// Plain text page by page in one font (the face name the caller gives): lines break at line ends
// and at the page width, a character never split. The number of pages, 0 when nothing printed.
int PrintTextToPdf(const std::string& utf8, LPCTSTR lpszPath, LPCTSTR lpszDocName, LPCTSTR lpszFace, int nPoints);
int PrintTextToPrinter(const std::string& utf8, QPrinter* pPrinter, LPCTSTR lpszDocName, LPCTSTR lpszFace, int nPoints);
// the standard print dialog first; 0 when it was cancelled
int PrintTextWithDialog(const std::string& utf8, CWnd* pParent, LPCTSTR lpszDocName, LPCTSTR lpszFace, int nPoints);
