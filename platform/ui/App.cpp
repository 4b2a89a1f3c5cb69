/*
 * Keeps one global pointer to the application object, set by its constructor and cleared by its
 * destructor; AfxGetApp, AfxGetMainWnd and PostQuitMessage reach it through that pointer.
 * AfxWinMain fills in the program name, profile file and command line from argv before
 * InitInstance. Run then spins the Qt loop, calling OnIdle each time the dispatcher is about to
 * block, and ends with ExitInstance.
 */
#include "platform/ui/App.h"

#include "platform/core/MsgBox.h"
#include "platform/ui/AppFrame.h"
#include "platform/core/Profile.h"
#include "platform/ui/Wnd.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFileInfo>
#include <QWidget>

namespace {
CWinApp* g_pApp = nullptr;
} // namespace

CWinApp::CWinApp(LPCTSTR lpszAppName) : m_pszAppName(lpszAppName ? lpszAppName : "")
{
    g_pApp = this;
    InstallPromptWindow();
}

CWinApp::~CWinApp()
{
    // Cleared only while it still points here, so destroying an older object does not clear a
    // newer one.
    if (g_pApp == this)
        g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }
CWnd* AfxGetMainWnd() { return g_pApp ? g_pApp->m_pMainWnd : nullptr; }

QWidget* DialogOwnerWidget(const CWnd* pOwner)
{
    if (pOwner && pOwner->GetWidget())
        return pOwner->GetWidget()->window();
    if (const CWnd* main = AfxGetMainWnd(); main && main->GetWidget())
        return main->GetWidget()->window();
    return nullptr;
}

void PostQuitMessage(int nExitCode)
{
    if (g_pApp)
        g_pApp->m_nExitCode = nExitCode;
    SetQuitPosted(nExitCode);
    QCoreApplication::exit(nExitCode);
}

int CWinApp::Run()
{
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    QMetaObject::Connection c;
    if (d) {
        c = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, qApp, [this] {
            // Stops an aboutToBlock raised while OnIdle is still running, for instance from a loop
            // it starts, from calling OnIdle again inside itself.
            static bool s_bInIdle = false;
            if (s_bInIdle)
                return;
            s_bInIdle = true;
            // until there is no more idle work; the loop then waits for the next event
            for (LONG n = 0; OnIdle(n); ++n) {
            }
            s_bInIdle = false;
        });
    }
    const int r = QApplication::exec();
    if (d)
        QObject::disconnect(c);
    // The code from exec replaces the one PostQuitMessage stored; both come from the same exit
    // call.
    m_nExitCode = r;
    return ExitInstance();
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    // Bars are updated only on the first idle call of each pause; FALSE ends the round.
    if (lCount == 0)
        if (auto* f = dynamic_cast<CFrameWnd*>(m_pMainWnd))
            f->OnIdleUpdateCmdUI();
    return FALSE;
}

CString CWinApp::GetProfileString(LPCTSTR s, LPCTSTR e, LPCTSTR def) const
{
    return CString(GetPrivateProfileString(s ? s : "", e ? e : "", def ? def : "", m_pszProfileName.str()));
}

UINT CWinApp::GetProfileInt(LPCTSTR s, LPCTSTR e, int def) const
{
    return GetPrivateProfileInt(s ? s : "", e ? e : "", def, m_pszProfileName.str());
}

int AfxWinMain(CWinApp& app, int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // With no argv[0] the name is "program". completeBaseName drops only the last extension.
    const QFileInfo exe(QString::fromLocal8Bit(argc > 0 ? argv[0] : "program"));
    app.m_pszExeName = exe.completeBaseName().toUtf8().toStdString();
    if (app.m_pszAppName.IsEmpty())
        app.m_pszAppName = app.m_pszExeName;
    app.m_pszProfileName = app.m_pszExeName + ".INI";
    CString cmd;
    // Arguments are joined with single spaces and no quoting, so one argument that contains a
    // space reads like two.
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            cmd += ' ';
        cmd += argv[i];
    }
    app.m_lpCmdLine = cmd;
    app.m_nCmdShow = SW_SHOWMAXIMIZED;
    // When InitInstance fails, the loop never runs and ExitInstance gives the exit code.
    if (!app.InitInstance())
        return app.ExitInstance();
    return app.Run();
}
