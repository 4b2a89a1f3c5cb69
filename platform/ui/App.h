// The application object: start-up (InitInstance), the event loop with idle processing, the main
// window, and the application profile ("<program>.INI" in the program directory).
#pragma once
#include "platform/core/Message.h"
#include "platform/core/String.h"

class CWnd;
class QWidget;

class CWinApp {
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return m_nExitCode; }
    // runs the event loop; OnIdle(0), OnIdle(1), ... run while it returns TRUE each time the loop
    // runs out of events
    virtual int Run();
    // the default brings the main frame's bars up to date
    virtual BOOL OnIdle(LONG lCount);

    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr) const;
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) const;

    CWnd* m_pMainWnd = nullptr;
    CString m_pszAppName;
    CString m_pszExeName;
    CString m_pszProfileName; // "<exe>.INI" in the program directory
    CString m_lpCmdLine;
    int m_nCmdShow = 1;
    int m_nExitCode = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The window a dialog or prompt stays above: the top-level window of the one that opened it, else
// the main window (a dialog without a parent would be lost behind the main window); null before
// there is any.
QWidget* DialogOwnerWidget(const CWnd* pOwner);
// ends the event loop with the given code
void PostQuitMessage(int nExitCode);
// the program's entry: makes the Qt application, runs InitInstance, the loop and ExitInstance
int AfxWinMain(CWinApp& app, int argc, char** argv);
