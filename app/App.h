// The application object: start-up paths from the current directory, the data directories,
// the single-instance gate, the settings-file check, the display options and the title.
// Everything after the main frame exists belongs to the frame.
#pragma once
#include "pages/core/ProgramPaths.h"
#include "platform/ui/App.h"
#include "platform/core/String.h"
#include "platform/core/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

class CMainFrame;

// the title resource of the main window
inline constexpr const char* APP_TITLE_RESOURCE = "BrenvikVelmar";
// the profile is named after the executable
inline constexpr const char* PROFILE_NAME = "bvterm.ini";
// a second copy may run when [System] "VmMultiRun" holds this value
inline constexpr int MULTI_RUN_VALUE = 30517;

// Steps 2-8 of start-up: every path from the current directory and the profile.
void BuildStartupPaths();
// Steps 14-15: false (after the message " 不存在!") when the settings file is missing.
bool CheckSettingsFileAndReadOptions();

// One running copy per program directory: the first copy holds a lock file and listens on a local
// socket, both named after the directory; a later copy asks it to raise its window and ends.
// Two copies started together cannot both pass: only the lock's holder listens, so neither removes
// the other's socket.
class CInstanceGate {
public:
    CInstanceGate();
    ~CInstanceGate();
    // true when this copy is the one that runs (the lock is its own until it ends)
    bool Acquire(const std::string& homeDir);
    // a copy that could not take the lock: asks the holder to come to the front, giving it up to
    // ms milliseconds to start listening; true when it answered
    bool RaiseHolder(const std::string& homeDir, int ms);
    // true when another copy answered (it was asked to come to the front)
    bool RaiseRunningInstance(const std::string& homeDir);
    // becomes the copy others find; onRaise runs on the GUI thread when a later copy knocks
    bool Listen(const std::string& homeDir, std::function<void()> onRaise);
    static std::string ServerName(const std::string& homeDir);

private:
    struct Impl;
    std::unique_ptr<Impl> m_p;
};

// A later copy knocked: the program's window comes to the front as the user left it.
void RaiseMainWindow(CWnd& w);
// The running copy answers later copies' knocks on the gate by raising its main window.
bool ListenForLaterCopies(CInstanceGate& gate, const std::string& homeDir);

// Qt's Chinese translations for its own dialogs (the file dialogs' words); the assembly loads them
void LoadQtTranslations();

class CMainFrame;
class CPageServices;
// The one bundle of the program's stores (the market-data service, the display settings, the paths,
// the colours and fonts, ...): what the frame and every page it places are handed.
CPageServices ProgramServices();
// The document, the main frame and its first view, assembled as the program starts them (the
// frame connects at once when bConnectOnStart); the frame becomes the pages' frame services.
// nullptr, with nothing left behind, on failure.
CMainFrame* AssembleMainFrame(LPCTSTR lpszTitle, bool bConnectOnStart);

class CClientApp : public CWinApp {
public:
    CClientApp() = default;
    ~CClientApp() override;
    // TRUE when the main window is up; FALSE ends the program
    BOOL InitInstance() override;
    int ExitInstance() override { return CWinApp::ExitInstance(); }
    // the profile lies in the program directory, named after the executable with ".ini"
    void SetProfilePath();

    CInstanceGate m_gate;
    // runs once the main window is up (the offscreen run takes its screenshot from here)
    std::function<void()> m_fnAfterStart;
};

extern CClientApp theApp;
