// The main frame offscreen: its menu bar, bars and status panes in the configured colours, the
// login to the simulated station shown in the status bar, the exit confirmation and the
// write-back of changed settings; and the executable's single-instance gate.
#include "app/App.h"
#include "app/BlankView.h"
#include "app/ExitDlg.h"
#include "app/MainFrame.h"
#include "market/ColumnDefs.h"
#include "app/LoginDlg.h"
#include "pages/MainFrameFiles.h"
#include "app/MessageBoxDlg.h"
#include "market/FutVariety.h"
#include "market/InstallKey.h"
#include "market/PageViewRegistry.h"
#include "market/StockTables.h"
#include "pages/Menus.h"
#include "pages/PageDoc.h"
#include "pages/SysControl.h"
#include "comm/BvComm.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameTest.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using bvtest::WaitFor;

// where the rendered windows go to be looked at
std::string Screen(const std::string& name)
{
    const std::string d = bvtest::binaryDir() + "/screens";
    QDir().mkpath(QString::fromStdString(d));
    return d + "/" + name;
}

class FrameE2E : public bvtest::FrameTest {
protected:
    // a station on loopback that pushes only when told, with the shipped user, where the profile points
    sim::CSimStation& QuietStation()
    {
        sim::StationConfig c;
        c.nPushMs = 0;
        m_pStation = std::make_unique<sim::CSimStation>(c);
        m_pStation->AddUser("demo", "demo");
        EXPECT_TRUE(m_pStation->Start());
        PointAtStation(m_pStation->Port());
        return *m_pStation;
    }

    // the program as built beside the test (the test binary lies in <build>/tests/e2e); empty when not built
    static QString TermExe()
    {
        QString exe = QString::fromStdString(bvtest::binaryDir() + "/app/bvterm");
        if (!QFileInfo::exists(exe))
            exe = QCoreApplication::applicationDirPath() + "/../../app/bvterm";
        return QFileInfo::exists(exe) ? exe : QString();
    }

    std::unique_ptr<sim::CSimStation> m_pStation;
};

TEST_F(FrameE2E, FrameShowsMenusBarsAndStatusPanesInItsColours)
{
    CMainFrame* f = MakeFrame(false);
    ASSERT_NE(f, nullptr);
    QCoreApplication::processEvents();
    // menu bar: fixed popups with the generated ones in between
    CMenu& m = f->MainMenu();
    EXPECT_EQ(m.GetMenuString(0, MF_BYPOSITION), "系统");
    EXPECT_EQ(m.GetMenuString(2, MF_BYPOSITION), "行情报价");
    EXPECT_EQ(m.GetMenuString(3, MF_BYPOSITION), "沪深排行");
    EXPECT_EQ(m.GetMenuString(7, MF_BYPOSITION), "交易");
    EXPECT_GT(m.GetSubMenu(2)->GetMenuItemCount(), 5);
    // both tool bars, the status bar with its six panes
    EXPECT_TRUE(f->DrawBar(0).IsWindowVisible());
    EXPECT_TRUE(f->DrawBar(1).IsWindowVisible());
    CInfoStatusBar& sb = f->StatusBar();
    ASSERT_EQ(sb.GetCount(), 6);
    const UINT ids[] = {ID_PANE_QUOTE1, ID_PANE_QUOTE2,    ID_PANE_QUOTE3,
                        ID_PANE_COMMHQ, ID_PANE_COMMTRADE, ID_PANE_CLOCK};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sb.GetItemID(i), ids[i]);
    EXPECT_TRUE(sb.GetPaneStyle(2) & SBPS_STRETCHED);
    EXPECT_TRUE(sb.GetPaneStyle(3) & SBPS_ICON);
    // the clock runs
    std::string t0 = sb.GetPaneText(5).c_str();
    ASSERT_EQ(t0.size(), 8u);
    EXPECT_EQ(t0[2], ':');
    ASSERT_TRUE(WaitFor([&] { return std::string(sb.GetPaneText(5).c_str()) != t0; }, 3000));

    // colours of "InitColor.cfg": status bar background 85, page background 1
    const QString png = bvtest::screenFile("main_frame");
    ASSERT_TRUE(bvtest::renderToPng(f->GetWidget(), png));
    QImage img(png);
    CRect rc;
    sb.GetWindowRect(&rc);
    f->ScreenToClient(&rc);
    const COLORREF bar = SysCtrlGetColor(85);
    ASSERT_EQ(bar, RGB(24, 24, 48));
    QPoint inBar = sb.GetWidget()->mapTo(f->GetWidget(), QPoint(sb.GetWidget()->width() - 3, 1));
    EXPECT_EQ(img.pixelColor(inBar), QColor(24, 24, 48));
    CView* v = f->GetActiveView();
    QPoint inView =
        v->GetWidget()->mapTo(f->GetWidget(), QPoint(v->GetWidget()->width() / 2, v->GetWidget()->height() / 2));
    EXPECT_EQ(img.pixelColor(inView), QColor(0, 0, 0));
}

TEST_F(FrameE2E, LogsInToTheStationAndShowsTheLinkState)
{
    sim::CSimStation& station = QuietStation();
    ASSERT_TRUE(station.Port() != 0);
    CMainFrame* f = MakeFrame(true);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitFor([&] { return f->Link() && f->Link()->IsConnected(); }));
    // the timer refreshes the pane; the market-data icon pane shows the linked state
    ASSERT_TRUE(WaitFor([&] { return (f->StatusBar().GetPaneStyle(3) & SBPS_POPOUT) != 0; }, 3000));
    EXPECT_TRUE(GetPromptLog().empty());
}

TEST_F(FrameE2E, StatusBarShowsTheWatchedQuotesMovingAndNoticesOpenOneWindow)
{
    sim::CSimStation& station = QuietStation();
    ASSERT_TRUE(station.Port() != 0);
    CMainFrame* f = MakeFrame(true);
    ASSERT_NE(f, nullptr);
    // the shipped settings watch the first index, a share and the copper main contract
    ASSERT_TRUE(WaitFor([&] { return station.SubscriptionCount() > 0; }));
    EXPECT_EQ(station.SubscribedStocks().size(), 2u);
    EXPECT_EQ(station.SubscribedContracts().size(), 1u);
    CInfoStatusBar& sb = f->StatusBar();
    std::vector<std::string> texts[2];
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 3; ++k)
            station.PushOnce();
        ASSERT_TRUE(WaitFor([&] {
            for (int i = 0; i < 3; ++i) {
                std::string t = sb.GetPaneText(i).c_str();
                if (t.size() < 2 || t[0] != 4 + i || (round == 1 && t == texts[0][static_cast<std::size_t>(i)]))
                    return false;
            }
            return true;
        })) << round;
        for (int i = 0; i < 3; ++i)
            texts[round].push_back(sb.GetPaneText(i).c_str());
    }
    EXPECT_EQ(texts[1][0].substr(1, texts[1][0].find(';') - 1), "上证指数"); // the record's 8-byte name
    EXPECT_EQ(texts[1][2].substr(1, texts[1][2].find(';') - 1), "cu2509");
    ASSERT_TRUE(bvtest::renderToPng(f->GetWidget(), QString::fromStdString(Screen("frame_status_quotes.png"))));

    // notices: one modeless window, the later replacing the earlier, no box waited on
    station.SendServerText("第一条通知");
    ASSERT_TRUE(WaitFor([&] { return f->ServerMessageWindow() != nullptr; }));
    station.SendServerText("第二条通知");
    ASSERT_TRUE(WaitFor([&] { return f->ServerMessageWindow() && f->ServerMessageWindow()->Text() == "第二条通知"; }));
    EXPECT_EQ(f->ServerMessageWindow()->Title(), "主站消息");
    EXPECT_TRUE(f->ServerMessageWindow()->IsWindowVisible());
    EXPECT_EQ(std::string(f->ServerMessageWindow()->GetDlgItem(IDC_MESSAGE_TEXT)->GetWindowText().c_str()),
              "第二条通知");
    ASSERT_TRUE(bvtest::renderToPng(f->ServerMessageWindow()->GetWidget(),
                                    QString::fromStdString(Screen("server_message.png"))));
    EXPECT_TRUE(GetPromptLog().empty());
}

TEST_F(FrameE2E, InstallKeyAtStartAndVarietyFileExtendedAfterFuturesData)
{
    // a variety file that knows copper only
    std::string rec(39, '\0');
    rec[0] = 48;
    rec.replace(1, 3, "117");
    rec[27] = 1; // default lots
    dir.write("FutVarityCli.dat", rec);
    sim::CSimStation& station = QuietStation();
    ASSERT_TRUE(station.Port() != 0);
    CMainFrame* f = MakeFrame(true);
    ASSERT_NE(f, nullptr);
    // the key of the group-account files exists from the start, its value kept for the next run
    EXPECT_EQ(std::strlen(g_szInstallValue), 8u);
    EXPECT_EQ(RegGetString(kInstallRegKey, kInstallRegValue, ""), std::string(g_szInstallValue));
    EXPECT_NE(std::string(reinterpret_cast<const char*>(g_abInstallKey), 8), std::string(8, '\0'));
    ASSERT_EQ(MarketData().FutVarieties().size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return dir.read("FutVarityCli.dat").size() > 39; }));
    // copper kept its record, the others were added after it; every listed contract points to its own
    const std::string file = dir.read("FutVarityCli.dat");
    EXPECT_EQ(file.size() % 39, 0u);
    EXPECT_EQ(file.substr(0, 39), rec);
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    int listed = 0;
    for (int i = 0; i < Securities().nQhCount; ++i) {
        if (!(Securities().pQhInfo[i].bFlags & 2))
            continue;
        ++listed;
        const WORD v = Securities().pQhInfo[i].wFutVariety;
        ASSERT_LT(v, MarketData().FutVarieties().size()) << i;
        EXPECT_EQ(std::memcmp(&MarketData().FutVarieties()[v].dwKey, Securities().pQhCode[i].abKey, 4), 0) << i;
    }
    EXPECT_GT(listed, 4);
}

TEST_F(FrameE2E, AnswersReachTheLiveViewThatAskedAndAClosedViewsAreDropped)
{
    struct View : IPageAnswerSink {
        std::vector<WORD> types;
        void OnPageAnswer(const CBvEvent& ev) override
        {
            types.push_back(
                static_cast<WORD>(static_cast<BYTE>(ev.strPacket[0]) | (static_cast<BYTE>(ev.strPacket[1]) << 8)));
        }
    };
    sim::CSimStation& station = QuietStation();
    ASSERT_TRUE(station.Port() != 0);
    CMainFrame* f = MakeFrame(true);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitFor([&] { return f->Link()->IsConnected() && !f->Link()->InitData().m_bWantStock; }));
    auto first = std::make_unique<View>();
    View second;
    const TOKEN32 t1 = RegisterPageView(first.get()), t2 = RegisterPageView(&second);
    ASSERT_NE(t1, 0u);
    ASSERT_NE(t1, t2);
    auto ask = [&](WORD type, TOKEN32 view) {
        std::string req(12, '\0');
        req[0] = static_cast<char>(type & 0xFF);
        req[1] = static_cast<char>(type >> 8);
        f->Link()->SendRequest(reinterpret_cast<BYTE*>(req.data()), 12, view, 16);
    };
    ask(0x0401, t1);
    ask(0x0201, t2);
    ASSERT_TRUE(WaitFor([&] { return first->types.size() == 1 && second.types.size() == 1; }));
    EXPECT_EQ(first->types[0], 0x0401);
    EXPECT_EQ(second.types[0], 0x0201);
    // the first view closes with an answer on its way: nothing reaches the freed view
    ask(0x0402, t1);
    UnregisterPageView(t1);
    first.reset();
    ask(0x0202, t2);
    ASSERT_TRUE(WaitFor([&] { return second.types.size() == 2; }));
    EXPECT_FALSE(IsPageViewAlive(t1));
    EXPECT_EQ(LivePageViews(), std::vector<TOKEN32>{t2});
    UnregisterPageView(t2);
}

TEST_F(FrameE2E, CreationReadsTheSettingsOtherPartsUse)
{
    WritePrivateProfileString("System", "ZhenzhouContrYyMm", "1", "bvterm.ini");
    WritePrivateProfileString("AdQhgs", "Count", "1", "bvterm.ini");
    WritePrivateProfileString("AdQhgs", "AdHead", "ad\\h.htm", "bvterm.ini");
    WritePrivateProfileString("AdQhgs", "AdTail", "ad\\t.htm", "bvterm.ini");
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(QString::fromStdString(dir.file("VmClient.ico")), "ICO") ||
                icon.save(QString::fromStdString(dir.file("VmClient.ico")), "PNG"));
    // an exchange name longer than its record's 15 GBK bytes
    std::string menu = dir.read("Menu.Cfg");
    menu.insert(menu.find("[交易所]") + std::string("[交易所]").size(), "\n中国金融期货交易所股指期货=CFFEX 3A");
    dir.write("Menu.Cfg", menu);
    CMainFrame* f = MakeFrame(false);
    ASSERT_NE(f, nullptr);
    auto ex = std::find_if(FrameTables().aExchange.begin(), FrameTables().aExchange.end(),
                           [](const ExchangeEntry& e) { return e.bNumber == 0x3A; });
    ASSERT_NE(ex, FrameTables().aExchange.end());
    EXPECT_EQ(FieldToUtf8(ex->szName, sizeof ex->szName),
              "中国金融期货交"); // 14 bytes; the 15th would split a character
    EXPECT_EQ(PageDisplay().bZhenzhouContrYyMm, 1);
    EXPECT_EQ(ProgramPaths().strAdQhHead, "ad\\h.htm");
    EXPECT_EQ(ProgramPaths().strAdQhTail, "ad\\t.htm");
    // no "ZqzxDir": the data directory's "Info"
    EXPECT_EQ(ProgramPaths().strInfoDir, std::string(ProgramPaths().strDataDir.c_str()) + "Info\\");
    EXPECT_FALSE(f->GetWidget()->windowIcon().isNull());
}

TEST_F(FrameE2E, DisclaimerOfTheLoginDialogShowsInTheFramesMessageWindow)
{
    dir.write("Declare.txt", "投资有风险,入市需谨慎");
    WritePrivateProfileString("行情主站", "ManualPwd", "1", "bvterm.ini");
    WritePrivateProfileString("行情主站", "TestSpeed", "1", "bvterm.ini"); // no speed test as it opens
    CMainFrame* f = MakeFrame(false);
    ASSERT_NE(f, nullptr);
    PushDialogHandler([](CDialog& d) {
        // the dialog with its auto-login box, as the user sees it
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), QString::fromStdString(Screen("login_dialog.png"))));
        EXPECT_EQ(static_cast<CButton*>(d.GetDlgItem(IDC_LOGIN_AUTO))->GetCheck(), 0);
        static_cast<QAbstractButton*>(d.GetDlgItem(IDC_LOGIN_DECLARE)->GetWidget())->click();
        d.OnCancel();
    });
    f->SendMessage(WM_COMMAND, ID_CONNECT_SERVER, 0);
    ASSERT_NE(f->SystemMessageWindow(), nullptr);
    EXPECT_EQ(f->SystemMessageWindow()->Title(), "免责声明");
    EXPECT_EQ(f->SystemMessageWindow()->Text(), "投资有风险,入市需谨慎");
    EXPECT_TRUE(f->SystemMessageWindow()->IsWindowVisible());
    ASSERT_TRUE(
        bvtest::renderToPng(f->SystemMessageWindow()->GetWidget(), QString::fromStdString(Screen("disclaimer.png"))));
    EXPECT_TRUE(GetPromptLog().empty());
}

TEST_F(FrameE2E, ClosingTheFrameStopsAReconnectionAlreadyQueued)
{
    sim::StationConfig c;
    c.nPushMs = 0;
    auto station = std::make_unique<sim::CSimStation>(c);
    station->AddUser("demo", "demo");
    ASSERT_TRUE(station->Start());
    const quint16 port = station->Port();
    PointAtStation(port);
    CMainFrame* f = MakeFrame(true);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitFor([&] { return f->Link()->IsConnected(); }));
    // the station goes; the frame closes while its next attempt waits
    station.reset();
    ASSERT_TRUE(WaitFor([&] { return f->Link()->ReconnectState() == 100; }));
    // the attempt waiting when the frame closes is due within the pause of the one after the last
    // scheduled (the link's own rule: 1 s << (n - 2) for the n-th)
    const int next = f->Link()->ReconnectAttempts() + 1;
    const int dueMs = 1000 << std::clamp(next - 2, 0, 6);
    PushDialogHandler([](CDialog& d) { d.OnOK(); }); // "退出"
    ::PostMessage(hFrame, WM_CLOSE);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(hFrame); }));
    station = std::make_unique<sim::CSimStation>([&] {
        sim::StationConfig again = c;
        again.nPort = port;
        return again;
    }());
    station->AddUser("demo", "demo");
    ASSERT_TRUE(station->Start());
    // a marker queued now with that pause (and a margin for coarse timers) runs after the waiting attempt
    // came due; a probe connected after the marker reaches the station behind any connection the attempt
    // opened (the program connects on this thread, at once)
    bool due = false;
    QTimer::singleShot(dueMs + dueMs / 10 + 50, [&] { due = true; });
    ASSERT_TRUE(WaitFor([&] { return due; }, dueMs + 30000));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitFor([&] { return station->ConnectionCount() >= 1; }));
    PumpWaitingMessages();
    EXPECT_EQ(station->ConnectionCount(), 1) << "the probe alone";
    EXPECT_EQ(station->LoginCount(), 0);
}

TEST_F(FrameE2E, CloseAsksAndWritesBackOnlyChangedSettings)
{
    CMainFrame* f = MakeFrame(false);
    ASSERT_NE(f, nullptr);
    const std::string before = dir.read("duZezera.cfg");
    // "取消" keeps the frame
    const std::size_t asked = GetDialogLog().size();
    PushDialogHandler([](CDialog& d) { d.OnCancel(); });
    ::PostMessage(hFrame, WM_CLOSE);
    WaitFor([&] { return GetDialogLog().size() == asked + 1; }, 2000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(IsWindow(hFrame));
    ASSERT_EQ(GetDialogLog().size(), asked + 1);
    EXPECT_EQ(GetDialogLog().back(), IDD_EXIT_DLG);

    f->Settings().bSoundOff = 1;
    PushDialogHandler([](CDialog& d) { d.OnOK(); }); // "退出"
    ::PostMessage(hFrame, WM_CLOSE);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(hFrame); }));
    std::string after = dir.read("duZezera.cfg");
    EXPECT_NE(after.find("SoundOff=1"), std::string::npos);
    // everything else is as it was
    std::string expect = before;
    expect.replace(expect.find("SoundOff=0"), 10, "SoundOff=1");
    EXPECT_EQ(after, expect);
}

TEST_F(FrameE2E, ColumnFileWithALineOutOfPlaceClosesTheProgramWithItsMessage)
{
    dir.write("TblCol.cfg", "[报价表列]\n代码=0 199 0 0 1 6 0\n名称=1 255 0 0 1 8 0\n最新=3 8 10 0 1 7 0\n");
    ASSERT_NE(MakeFrame(false), nullptr);
    ASSERT_FALSE(GetPromptLog().empty());
    EXPECT_EQ(GetPromptLog().back().text, CString("行情字段配置文件有误!"));
    EXPECT_EQ(ColumnDefs().aDefs.size(), 2u); // the columns before the bad line
    // the close that follows asks nothing
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(hFrame); }));
    EXPECT_EQ(GetPromptLog().size(), 1u);
}

TEST_F(FrameE2E, SecondCopyRaisesTheFirstUnlessMultiRunIsAllowed)
{
    const QString exe = TermExe();
    if (exe.isEmpty())
        GTEST_SKIP() << "bvterm not built";
    WritePrivateProfileString("行情主站", "Port0", "1", "bvterm.ini"); // nothing listens there
    auto start = [&](int ms) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BV_EXIT_AFTER_MS", QString::number(ms));
        env.insert("BV_SCREENSHOT", QString::fromStdString(dir.file("s.png")));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(QString::fromStdString(dir.path().string()));
        p->start(exe, {});
        return p;
    };
    auto first = start(600000); // ended by the test
    ASSERT_TRUE(first->waitForStarted());
    // the first copy answers a knock once it runs (a sanitized start on a loaded machine, under a faked
    // clock too, has taken more than 15 s)
    CInstanceGate probe;
    ASSERT_TRUE(probe.RaiseHolder(dir.path().string() + "/", 90000));
    // found the first copy and ended before its window: a copy that ran would leave its picture, and
    // not within the wait (a sanitized start on a loaded machine takes many seconds)
    auto second = start(180000);
    EXPECT_TRUE(second->waitForFinished(90000));
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.png")));
    EXPECT_EQ(first->state(), QProcess::Running);

    WritePrivateProfileString("System", "VmMultiRun", "30517", "bvterm.ini");
    std::filesystem::remove(dir.file("s.png"));
    auto third = start(1500);
    // runs beside the first: it gets as far as its window, whose picture it leaves as it ends
    EXPECT_TRUE(third->waitForFinished(90000));
    EXPECT_TRUE(std::filesystem::exists(dir.file("s.png")));
    first->kill();
    first->waitForFinished(5000);
}

TEST_F(FrameE2E, StartsAndPaintsItsListOnARealDisplayAtRatioTwo)
{
    // offscreen the program never meets a window system's backing store: this start is on an X server
    const QString exe = TermExe();
    if (exe.isEmpty())
        GTEST_SKIP() << "bvterm not built";
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed: the start on an X display cannot be tried";
    QuietStation();
    // the server picks a free display and names it on its standard output
    QProcess x;
    x.start(xvfb, {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    ASSERT_TRUE(x.waitForStarted(5000));
    QByteArray said;
    ASSERT_TRUE(WaitFor(
        [&] {
            said += x.readAllStandardOutput();
            return said.contains('\n') || x.state() == QProcess::NotRunning;
        },
        20000));
    bool ok = false;
    const int display = said.trimmed().toInt(&ok);
    ASSERT_TRUE(ok) << "Xvfb named no display: " << said.toStdString();

    QProcess term;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString(":%1").arg(display));
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("BV_REPORT_FIRST_PAINT", "1");
    term.setProcessEnvironment(env);
    term.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    // no window manager sizes the window: the X server's own geometry option does
    term.start(exe, {"-geometry", "760x480+0+0"});
    ASSERT_TRUE(term.waitForStarted(5000));
    // the program reports the first paint of its start list with rows
    QByteArray out;
    const bool painted = WaitFor(
        [&] {
            out += term.readAllStandardOutput();
            return out.contains("first-paint") || term.state() == QProcess::NotRunning;
        },
        60000);
    const bool running = term.state() == QProcess::Running;
    // what the display shows, to be looked at
    if (const QString shot = QStandardPaths::findExecutable("import"); !shot.isEmpty() && running)
        QProcess::execute(shot, {"-display", QString(":%1").arg(display), "-window", "root",
                                 bvtest::screenFile("x_display_ratio_two")});
    const QByteArray err = term.readAllStandardError();
    term.kill();
    term.waitForFinished(5000);
    x.kill();
    x.waitForFinished(5000);
    EXPECT_TRUE(painted && out.contains("first-paint")) << "no list painted: " << err.right(3000).toStdString();
    EXPECT_TRUE(running) << "the program ended: " << err.right(3000).toStdString();
}

TEST_F(FrameE2E, TwoCopiesStartedTogetherLeaveOneRunningWithItsSocket)
{
    const QString exe = TermExe();
    if (exe.isEmpty())
        GTEST_SKIP() << "bvterm not built";
    WritePrivateProfileString("行情主站", "Port0", "1", "bvterm.ini"); // nothing listens there
    auto start = [&] {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BV_EXIT_AFTER_MS", "60000"); // ended by the test
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(QString::fromStdString(dir.path().string()));
        p->start(exe, {});
        return p;
    };
    auto one = start();
    auto two = start();
    ASSERT_TRUE(one->waitForStarted());
    ASSERT_TRUE(two->waitForStarted());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && !one->waitForFinished(50) && !two->waitForFinished(50)) {
    }
    // exactly one copy ended, the other still runs and still answers a third copy
    ASSERT_NE(one->state() == QProcess::Running, two->state() == QProcess::Running);
    CInstanceGate probe;
    EXPECT_FALSE(probe.Acquire(dir.path().string() + "/"));
    // the one left answers once its window is up (a sanitized start under a faked clock on a loaded
    // machine has taken 21 s)
    EXPECT_TRUE(probe.RaiseHolder(dir.path().string() + "/", 90000));
    one->kill();
    two->kill();
    one->waitForFinished(5000);
    two->waitForFinished(5000);
    // the lock of a copy that died is taken over
    CInstanceGate after;
    EXPECT_TRUE(after.Acquire(dir.path().string() + "/"));
}

} // namespace
