#include "app/App.h"

#include "app/BlankView.h"
#include "app/BvSplitWnd.h"
#include "app/CompoundColumns.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "charts/core/DataFiles.h"
#include "market/ColumnDefs.h"
#include "market/StatusBarQuotes.h"
#include "pages/MainFrameFiles.h"
#include "pages/Menus.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "pages/core/NewsStore.h"
#include "pages/core/TechDrawPool.h"
#include "formula/TechObjFormer.h"
#include "pages/DrawTable.h"
#include "pages/PageDoc.h"

#include "market/Log.h"
#include "program/ProgramLookups.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLockFile>
#include <QThread>
#include <QLibraryInfo>
#include <QLocalSocket>
#include <QLocale>
#include <QTranslator>

#include <cstring>
#include <filesystem>

CClientApp theApp;

namespace {

std::string Home() { return ProgramPaths().strHomeDir.c_str(); }

// ".\x" is relative to the program directory; anything else stays as given. A directory ends with its
// separator: the files below it are joined straight on
CString ResolveDir(const std::string& v)
{
    std::string dir = v.size() >= 2 && v[0] == '.' && v[1] == '\\' ? Home() + v.substr(2) : v;
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
        dir += '\\';
    return CString(dir.c_str());
}

bool PathExists(const CString& p)
{
    if (p.IsEmpty())
        return false;
    std::error_code ec;
    return std::filesystem::exists(MapPath(p.c_str()), ec);
}

// the after-hours import writes the files of listed securities only
bool IsListedSecurity(const BYTE* key7)
{
    BYTE key[9] = {};
    std::memcpy(key, key7, 7);
    return FindStockRecord(key, false) != nullptr;
}

bool SeriesTimeOffset(BYTE market, DWORD& offset)
{
    for (int i = 0; Securities().pQhSeries && i < Securities().nQhSeries; ++i)
        if (Securities().pQhSeries[i].bMarket == market) {
            offset = Securities().pQhSeries[i].dwTimeOffset;
            return true;
        }
    return false;
}

} // namespace

void CClientApp::SetProfilePath()
{
    ProgramPaths().strProfile = (Home() + PROFILE_NAME).c_str();
    m_pszProfileName = ProgramPaths().strProfile;
}

void BuildStartupPaths()
{
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    ProgramPaths().strHomeDir = (cwd + "\\").c_str();
    theApp.SetProfilePath();
    const std::string h = Home();
    ProgramPaths().strCfgFile = (h + "duZezera.cfg").c_str();
    ProgramPaths().strMenuCfg = (h + "Menu.Cfg").c_str();
    ProgramPaths().strLogFile = (h + "log.txt").c_str();
    ProgramPaths().strTradeErrLog = (h + "TradeErrlog.txt").c_str();
    ProgramPaths().strXdDeclare = (h + "XdDeclare.txt").c_str();
    ProgramPaths().strDeclare = (h + "Declare.txt").c_str();
    ProgramPaths().strFormerIdx = (h + "former\\former.idx").c_str(); // the formula store's own directory
    ProgramPaths().strFormerCon = (h + "former\\former.con").c_str();
    ProgramPaths().strFormerDir = (h + "former\\").c_str();
    ProgramPaths().strTblColCfg = (h + "TblCol.cfg").c_str();
    ProgramPaths().strBlkAttrCfg = (h + "BlkAttr.cfg").c_str();
    ProgramPaths().strBlkIdSysCfg = (h + "BlkIdSys.cfg").c_str();
    ProgramPaths().strEnterDat = (h + "Enter.dat").c_str();
    ProgramPaths().strExeFile = (h + "Velm.exe").c_str();

    const std::string prof = ProgramPaths().strProfile.c_str();
    ProgramPaths().strDataDir = ResolveDir(GetPrivateProfileString("System", "DataDir", "", prof));
    // the default is the resolved data directory, not the raw profile text
    ProgramPaths().strQhDataDir =
        ResolveDir(GetPrivateProfileString("System", "QhDataDir", ProgramPaths().strDataDir.c_str(), prof));
    ProgramPaths().strDataDir2 = ProgramPaths().strDataDir;
    ProgramPaths().strTradeDir = (h + "VuZoved\\").c_str();
    ProgramPaths().strTradeDir2 = (h + "VuZoved2\\").c_str();
    ProgramPaths().strAdHead = (h + "ad\\head00.htm").c_str();
    ProgramPaths().strAdTail = (h + "ad\\tail00.htm").c_str();
    ProgramPaths().bDataDirs = 0;
    if (PathExists(ProgramPaths().strDataDir))
        ProgramPaths().bDataDirs |= 1;
    if (PathExists(ProgramPaths().strQhDataDir))
        ProgramPaths().bDataDirs |= 2;
    InitDataPaths(ProgramPaths().strDataDir.c_str(), ProgramPaths().strQhDataDir.c_str());
    SetDataFileHooks(&IsListedSecurity, &SeriesTimeOffset);
}

bool CheckSettingsFileAndReadOptions()
{
    if (!FileExists(ProgramPaths().strCfgFile.c_str())) {
        std::string text = MapPath(ProgramPaths().strCfgFile.c_str()) + " 不存在!";
        AfxMessageBox(text.c_str(), MB_OK);
        return false;
    }
    const std::string cfg = ProgramPaths().strCfgFile.c_str();
    PageDisplay().bPriceUnderline = static_cast<BYTE>(GetPrivateProfileInt("Setup", "小数划线", 0, cfg));
    PageDisplay().bLinkWindows = static_cast<BYTE>(GetPrivateProfileInt("Setup", "窗口联动", 0, cfg));
    return true;
}

// ---- single instance ----

struct CInstanceGate::Impl {
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    std::function<void()> onRaise;
};

CInstanceGate::CInstanceGate() : m_p(std::make_unique<Impl>()) {}
CInstanceGate::~CInstanceGate() = default;

std::string CInstanceGate::ServerName(const std::string& homeDir)
{
    QByteArray h = QCryptographicHash::hash(QByteArray::fromStdString(MapPath(homeDir)), QCryptographicHash::Sha1);
    return "bvterm-" + h.toHex().left(16).toStdString();
}

bool CInstanceGate::RaiseRunningInstance(const std::string& homeDir)
{
    QLocalSocket s;
    s.connectToServer(QString::fromStdString(ServerName(homeDir)));
    if (!s.waitForConnected(500))
        return false;
    s.write("raise\n");
    s.waitForBytesWritten(500);
    s.waitForReadyRead(500); // the first copy answers once it has raised its window
    s.disconnectFromServer();
    return true;
}

bool CInstanceGate::Acquire(const std::string& homeDir)
{
    const QString path = QDir::temp().filePath(QString::fromStdString(ServerName(homeDir)) + ".lock");
    m_p->lock = std::make_unique<QLockFile>(path);
    // a lock left by a copy that died is taken over (its process is gone)
    m_p->lock->setStaleLockTime(0);
    if (m_p->lock->tryLock(0))
        return true;
    m_p->lock.reset();
    return false;
}

bool CInstanceGate::RaiseHolder(const std::string& homeDir, int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        if (RaiseRunningInstance(homeDir))
            return true;
        QThread::msleep(100);
    } while (t.elapsed() < ms);
    return false;
}

void RaiseMainWindow(CWnd& w)
{
    // shown and raised as it was: a maximized window stays maximized, a minimized one comes back to
    // the size it had; only a hidden one is shown anew
    if (w.IsIconic())
        w.ShowWindow(SW_RESTORE);
    else if (!w.IsWindowVisible())
        w.ShowWindow(SW_SHOW);
    w.SetForegroundWindow();
}

bool ListenForLaterCopies(CInstanceGate& gate, const std::string& homeDir)
{
    return gate.Listen(homeDir, [] {
        if (g_pMainFrame)
            RaiseMainWindow(*g_pMainFrame);
    });
}

bool CInstanceGate::Listen(const std::string& homeDir, std::function<void()> onRaise)
{
    // only the lock's holder may take over a socket left behind
    if (!m_p->lock || !m_p->lock->isLocked())
        return false;
    m_p->onRaise = std::move(onRaise);
    m_p->server = std::make_unique<QLocalServer>();
    QString name = QString::fromStdString(ServerName(homeDir));
    // a copy that crashed leaves its socket file behind; nobody answered on it, so take it over
    QLocalServer::removeServer(name);
    if (!m_p->server->listen(name))
        return false;
    Impl* p = m_p.get();
    QObject::connect(p->server.get(), &QLocalServer::newConnection, p->server.get(), [p] {
        while (QLocalSocket* c = p->server->nextPendingConnection()) {
            QObject::connect(c, &QLocalSocket::readyRead, c, [p, c] {
                c->readAll();
                if (p->onRaise)
                    p->onRaise();
                c->write("ok\n");
                c->flush();
                c->disconnectFromServer();
            });
            QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
        }
    });
    return true;
}

// ---- start-up

CClientApp::~CClientApp() = default;

void LoadQtTranslations()
{
    // Qt's own dialogs (files, colours, fonts, printing) in the program's language, whatever the
    // desktop's locale; once per process
    static bool done = false;
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    // dates and sizes in those dialogs follow the same language
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* t = new QTranslator(QCoreApplication::instance());
    if (t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(t);
    else
        WriteLog("Qt的中文翻译未安装 (qt6-translations-l10n)");
}

CPageServices ProgramServices()
{
    return CPageServices(MarketData(), PageDisplay(), ProgramPaths(), SysControl(), MenuSet(), ColumnDefs(), NewsData(),
                         TechDrawPool(), FrameTables(), StatusBarQuotes());
}

CMainFrame* AssembleMainFrame(LPCTSTR lpszTitle, bool bConnectOnStart)
{
    LoadQtTranslations();
    // the document, the main frame and the first view, as the document template would make them
    auto* pDoc = new CPageDoc;
    pDoc->m_bAutoDelete = true;
    auto* pFrame = new CMainFrame(ProgramServices());
    pFrame->m_pOwnDoc = pDoc;
    pFrame->m_bConnectOnStart = bConnectOnStart;
    // the frame and every page it places are given the program's services and the frame's own
    CPageServices services = pFrame->Services();
    services.SetFrame(pFrame);
    pFrame->GiveServices(services);
    // dialogs and functions given nothing reach the frame by FrameServices(); it takes them back as it goes
    SetFrameServices(pFrame);
    // the report list's compound-field columns are the frame's formulas over each row's quote; the
    // charts' formulas read the live quotes and capitals of the tables
    SetFormulaColumnSource(&CompoundColumnText);
    SetCompoundRefsSource(&CompoundColumnRefs);
    g_pfnFormerQuoteSource = &FillFormerQuote;
    // the program's questions carry its caption, not the executable's name
    SetPromptCaptionSource([] { return ProgramPaths().strAppTitle.c_str(); });
    if (!pFrame->Create(nullptr, lpszTitle)) {
        delete pDoc; // a frame whose creation failed has deleted itself
        return nullptr;
    }
    // the page area: the nested splitter with the blank page in its one pane
    pFrame->PageArea().State().pDocument = pDoc;
    if (!pFrame->OnCreateClient()) {
        pFrame->PageArea().State().pDocument = nullptr;
        pFrame->DestroyWindow();
        return nullptr;
    }
    if (CView* pView = pFrame->GetActiveView())
        pView->OnInitialUpdate();
    return pFrame;
}

BOOL CClientApp::InitInstance()
{
    BuildStartupPaths();
    CString title = APP_TITLE_RESOURCE;
    const std::string home = ProgramPaths().strHomeDir.c_str();
    const bool multi = static_cast<int>(GetProfileInt("System", "VmMultiRun", 0)) == MULTI_RUN_VALUE;
    if (!multi && !m_gate.Acquire(home)) {
        // another copy runs or is starting: bring it to the front and end
        m_gate.RaiseHolder(home, 5000);
        return FALSE;
    }
    if (!CheckSettingsFileAndReadOptions())
        return FALSE;
    m_nCmdShow = SW_SHOWMAXIMIZED;

    // the program's title first: the first page shows it
    ProgramPaths().strAppTitle = title;
    ProgramPaths().strAppTitle += GetProfileString("System", "AppName", "");
    CMainFrame* pFrame = AssembleMainFrame(title.c_str(), true);
    m_pMainWnd = pFrame;
    if (!pFrame)
        return FALSE;
    pFrame->ShowWindow(m_nCmdShow);
    pFrame->SetWindowText(ProgramPaths().strAppTitle.c_str());

    if (!multi)
        ListenForLaterCopies(m_gate, home);
    if (m_fnAfterStart)
        m_fnAfterStart();
    return TRUE;
}
