// The login and proxy dialogs answered by test handlers: a login to the station on loopback,
// cancel, the station's refusal, the speed test choosing the station, and the proxy keys written.
#include "app/App.h"
#include "app/BlankView.h"
#include "app/LoginDlg.h"
#include "app/MainFrame.h"
#include "pages/PageDoc.h"
#include "market/MarketLink.h"
#include "market/StatusBarQuotes.h"
#include "app/ProxyDlg.h"
#include "market/StockTables.h"
#include "pages/SysControl.h"
#include "market/Utils.h"
#include "program/ProgramLookups.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

namespace {

using bvtest::WaitFor;

// True only when the control wraps a QLineEdit whose echo mode is Password; a null control, or a
// control whose widget is not a line edit, gives false.
bool IsMasked(CWnd* edit)
{
    auto* e = edit ? qobject_cast<QLineEdit*>(edit->GetWidget()) : nullptr;
    return e && e->echoMode() == QLineEdit::Password;
}

// asks for the login the way the frame does
struct DialogHost : ILinkHost {
    // Each text passed to ShowMessage, in order. The title is dropped, so tests can compare
    // refusals by their text alone.
    std::vector<std::string> messages;
    // 78 is also the token TearDown passes to BVCloseAll, so the close reaches whatever this host
    // opened.
    DWORD WindowToken() override { return 78; }
    // Runs the real login against the test profile, so the dialog handler a test pushed beforehand
    // is the one that answers it.
    bool RunLoginDialog(LoginData& d) override { return RunMarketLogin("bvterm.ini", nullptr, d); }
    void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
    // The delay is ignored and the call is queued with a zero-timeout single shot, so it runs from
    // the event loop after the current handler returns rather than inside it.
    void RunLater(int, std::function<void()> fn) override { QTimer::singleShot(0, std::move(fn)); }
};

// Each test gets a fresh simulated station that knows user u1 with password pw1. The link exists
// only after WriteProfile, so every test calls that first.
class LoginDialog : public ::testing::Test {
protected:
    // Security tables are freed first so rows left by an earlier test cannot show up in this one.
    void SetUp() override
    {
        FreeSecurityTables();
        sim::StationConfig c;
        c.nPushMs = 0;
        station = std::make_unique<sim::CSimStation>(c);
        station->AddUser("u1", "pw1");
        ASSERT_TRUE(station->Start());
        // Prompts are cleared after the station starts, so GetPromptLog holds only what this test
        // raises.
        ClearPrompts();
    }
    // Teardown order matters: close with the host's token, let the resulting notices arrive,
    // unhook the poster, and only then destroy the link.
    void TearDown() override
    {
        BVCloseAll(78);
        bvtest::Settle(); // the close's notices reach the link while it is still there
        // Unhooked before the link is reset, so no later event is forwarded to a freed link.
        BVSetPoster(nullptr);
        link.reset();
        FreeSecurityTables();
    }
    // station 0 is a dead address, station 1 the simulated one
    void WriteProfile(const std::string& extra)
    {
        // Station 1 is current, and ManualPwd=1 makes connecting ask for the login. The extra text
        // goes after the station section, so a test can add whole sections such as [ProxySet].
        const std::string port = std::to_string(station->Port());
        dir.write("bvterm.ini", "[行情主站]\n可选站数=2\n当前站=1\nManualPwd=1\nTestSpeed=1\n"
                                "Name0=远站\nAddress0=127.0.0.1\nPort0=1\n"
                                "Name1=本地站\nAddress1=127.0.0.1\nPort1=" +
                                    port + "\n" + extra);
        // The DLL must have read the profile before the link is built from it; success is reported
        // as 1.
        ASSERT_EQ(BVDllInit("bvterm.ini"), 1);
        link = std::make_unique<CMarketLink>(MarketData(), StatusBarQuotes(), &host, "bvterm.ini");
        // Each posted event is forwarded to the link with its WPARAM. The null check drops events
        // that arrive after TearDown has reset the link.
        BVSetPoster([this](DWORD, WPARAM w, std::shared_ptr<CBvEvent> ev) {
            if (link)
                link->OnBvMessage(w, *ev);
        });
    }
    // Queues one handler that types the given user and password and presses OK. It captures the
    // pointers by value because it runs after this call returns.
    static void Answer(const char* user, const char* pwd)
    {
        PushDialogHandler([=](CDialog& d) {
            d.SetDlgItemText(IDC_LOGIN_USER, user);
            d.SetDlgItemText(IDC_LOGIN_PASSWORD, pwd);
            d.OnOK();
        });
    }

    bvtest::TempProgramDir dir;
    std::unique_ptr<sim::CSimStation> station;
    DialogHost host;
    std::unique_ptr<CMarketLink> link;
};

// The station list shows each entry as a space, a one-based number, a tab and the name, with row 1
// preselected from 当前站=1. Ticking the auto box turns ManualPwd off and keeps the password.
TEST_F(LoginDialog, EnteredUserAndPasswordLogInAndAreKept)
{
    WriteProfile("");
    std::vector<CString> rows;
    bool masked = false;
    PushDialogHandler([&](CDialog& d) {
        auto* list = static_cast<CListBox*>(d.GetDlgItem(IDC_LOGIN_STATIONS));
        for (int i = 0; i < list->GetCount(); ++i)
            rows.push_back(list->GetText(i));
        EXPECT_EQ(list->GetCurSel(), 1);
        masked = IsMasked(d.GetDlgItem(IDC_LOGIN_PASSWORD));
        d.SetDlgItemText(IDC_LOGIN_USER, "u1");
        d.SetDlgItemText(IDC_LOGIN_PASSWORD, "pw1");
        static_cast<CButton*>(d.GetDlgItem(IDC_LOGIN_AUTO))->SetCheck(1); // keep it: log in by itself
        bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("login_dialog"));
        d.OnOK();
    });
    // Goes through the host's RunLoginDialog, which consumes the handler pushed above.
    link->OnConnectServer();
    ASSERT_TRUE(WaitFor([&] { return link->IsConnected(); }));
    EXPECT_EQ(rows, (std::vector<CString>{" 1\t远站", " 2\t本地站"}));
    EXPECT_TRUE(masked);
    EXPECT_EQ(GetPrivateProfileString("行情主站", "UID", "", "bvterm.ini"), "u1");
    EXPECT_EQ(GetPrivateProfileInt("行情主站", "ManualPwd", 1, "bvterm.ini"), 0u);
    EXPECT_EQ(CMarketLink::ReadEnterPassword(), "pw1");
    EXPECT_TRUE(host.messages.empty());
}

// Both failure paths must leave no connection, no stored user and no file named Enter.dat.
TEST_F(LoginDialog, CancelDoesNotConnectAndAWrongPasswordShowsTheRefusal)
{
    WriteProfile("");
    bool cancelled = false;
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_LOGIN_USER, "u1");
        d.SetDlgItemText(IDC_LOGIN_PASSWORD, "pw1");
        d.OnCancel();
        cancelled = true;
    });
    link->OnConnectServer();
    ASSERT_TRUE(WaitFor([&] { return cancelled; }));
    bvtest::Settle(); // a connection the cancel started would have been asked for by now
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(link->Handle(), 0u);
    EXPECT_FALSE(FileExists("Enter.dat"));
    EXPECT_EQ(GetPrivateProfileString("行情主站", "UID", "", "bvterm.ini"), "");

    // The second attempt reaches the station, which refuses the bad password. The refusal reaches
    // the test through DialogHost::ShowMessage.
    Answer("u1", "bad");
    link->OnConnectServer();
    ASSERT_TRUE(WaitFor([&] { return !host.messages.empty(); }));
    EXPECT_EQ(host.messages.back(), "用户名或密码错误!");
    EXPECT_FALSE(link->IsConnected());
}

// CLoginDlg is driven directly here, without a link.
TEST_F(LoginDialog, ChosenStationIsStoredAndEnterMovesOn)
{
    WriteProfile("");
    CLoginDlg dlg("bvterm.ini");
    PushDialogHandler([](CDialog& d) {
        // Enter in the password goes on to the station list instead of closing the dialog; Up goes back
        d.GotoDlgCtrl(d.GetDlgItem(IDC_LOGIN_PASSWORD));
        // each key moves the focus to the control named
        auto key = [&](UINT vk, int to) {
            // The key press is built by hand and given to PreTranslateMessage, which must claim
            // it, or the dialog's default Enter would close it.
            MSG m{};
            m.message = WM_KEYDOWN;
            m.wParam = vk;
            EXPECT_TRUE(d.PreTranslateMessage(&m));
            // The focus can move after the call returns, so the test waits before comparing.
            WaitFor([&] { return CWnd::FromWidget(d.GetWidget()->focusWidget()) == d.GetDlgItem(to); });
            EXPECT_EQ(CWnd::FromWidget(d.GetWidget()->focusWidget()), d.GetDlgItem(to)) << vk;
        };
        key(VK_RETURN, IDC_LOGIN_STATIONS);
        key(VK_UP, IDC_LOGIN_PASSWORD);
        key(VK_DOWN, IDC_LOGIN_STATIONS);
        static_cast<CListBox*>(d.GetDlgItem(IDC_LOGIN_STATIONS))->SetCurSel(0);
        d.OnOK();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The default of 9 keeps a missing key from passing as station 0.
    EXPECT_EQ(GetPrivateProfileInt("行情主站", "当前站", 9, "bvterm.ini"), 0u);
    // The last logged dialog is the login itself, so OK opened nothing else.
    EXPECT_EQ(GetDialogLog().back(), IDD_LOGIN_DLG);
}

TEST_F(LoginDialog, ButtonsOpenTheProxyDialogAndTheDisclaimer)
{
    WriteProfile("");
    dir.write("Declare.txt", "风险自负");
    // Static because the replacement is a plain function pointer and its lambda cannot capture.
    // Cleared so a rerun starts empty.
    static std::vector<std::string> shown;
    shown.clear();
    // The previous handler is restored once DoModal returns, so later tests show messages as
    // before.
    auto* old = g_pfnShowSystemMessage;
    g_pfnShowSystemMessage = [](const char* text, const char* title, int) {
        shown.push_back(std::string(title) + ":" + text);
    };
    CLoginDlg dlg("bvterm.ini");
    PushDialogHandler([](CDialog& d) {
        // Pushed before the click, so the proxy dialog the click opens finds this handler and
        // cancels at once.
        PushDialogHandler([](CDialog& proxy) { proxy.OnCancel(); });
        static_cast<QAbstractButton*>(d.GetDlgItem(IDC_LOGIN_PROXY)->GetWidget())->click();
        static_cast<QAbstractButton*>(d.GetDlgItem(IDC_LOGIN_DECLARE)->GetWidget())->click();
        d.OnCancel();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    g_pfnShowSystemMessage = old;
    const auto& log = GetDialogLog();
    // At least two entries are needed before reading the one before last.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], IDD_LOGIN_DLG);
    EXPECT_EQ(log.back(), IDD_PROXY_DLG);
    // Recorded as title, colon, text: the disclaimer's title followed by the contents written to
    // Declare.txt.
    EXPECT_EQ(shown, std::vector<std::string>{"免责声明:风险自负"});
}

TEST_F(LoginDialog, SpeedTestPicksTheAnsweringStation)
{
    // the first opening runs the test; the dead station never answers, the simulated one does
    WriteProfile("");
    // Set after WriteProfile has written TestSpeed=1 and station 1, so this opening runs the test,
    // starting from the dead station 0.
    WritePrivateProfileString("行情主站", "TestSpeed", "-1", "bvterm.ini");
    WritePrivateProfileString("行情主站", "当前站", "0", "bvterm.ini");
    CLoginDlg dlg("bvterm.ini");
    int chosen = -1;
    bool hadWaitBox = false;
    PushDialogHandler([&](CDialog& d) {
        auto& l = static_cast<CLoginDlg&>(d);
        // Read on entry, while the test has just started, before the wait below.
        hadWaitBox = l.WaitBox() != nullptr;
        // Waits up to 15 s for the test to finish and its wait box to close, so the dead station
        // can time out.
        WaitFor([&] { return !l.IsSpeedTestRunning() && !l.WaitBox(); }, 15000);
        chosen = l.SelectedStation();
        d.OnCancel();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(hadWaitBox);
    EXPECT_EQ(chosen, 1);
    // A finished test turns the -1 into 1, so the next opening does not repeat it.
    EXPECT_EQ(GetPrivateProfileInt("行情主站", "TestSpeed", 0, "bvterm.ini"), 1u);
    EXPECT_TRUE(GetPromptLog().empty()); // no firewall complaint
    // cancel does not store the list's choice
    EXPECT_EQ(GetPrivateProfileInt("行情主站", "当前站", 9, "bvterm.ini"), 0u);
}

TEST_F(LoginDialog, DialogGoingAwayDuringTheOpeningTestLeavesNothingBehind)
{
    WriteProfile("");
    WritePrivateProfileString("行情主站", "TestSpeed", "-1", "bvterm.ini");
    {
        CLoginDlg dlg("bvterm.ini");
        EXPECT_EQ(dlg.DoModal(), IDCANCEL); // nobody answers: closed with its wait box up
    }
    bvtest::Settle(); // what the test's end posted is handled
    // The test is not left running once its dialog is destroyed.
    EXPECT_FALSE(CSpeedTest::IsRunning());
    EXPECT_TRUE(GetPromptLog().empty());
}

TEST_F(LoginDialog, OkWhileTheTestRunsOnlyStopsIt)
{
    WriteProfile("");
    CLoginDlg dlg("bvterm.ini");
    bool stillOpen = false;
    PushDialogHandler([&](CDialog& d) {
        auto& l = static_cast<CLoginDlg&>(d);
        // True when a test starts; a second call while one runs returns false.
        ASSERT_TRUE(l.StartSpeedTest());
        EXPECT_FALSE(l.StartSpeedTest()); // one at a time
        d.OnOK();
        // Checked right after the first OK, which only stops the running test. The second OK,
        // after the wait, closes with IDOK.
        stillOpen = d.IsWindowVisible();
        WaitFor([&] { return !l.IsSpeedTestRunning() && !l.WaitBox(); }, 15000);
        d.OnOK();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stillOpen);
}

TEST_F(LoginDialog, ProxyDialogWritesOnlyChangedKeys)
{
    // Used=1 shows as the radio one past IDC_PROXY_NONE. Choosing the radio two past it must write
    // Used=2.
    WriteProfile("[ProxySet]\nUsed=1\nport=1080\n");
    CProxyDlg dlg("bvterm.ini");
    PushDialogHandler([](CDialog& d) {
        EXPECT_EQ(d.GetCheckedRadioButton(IDC_PROXY_NONE, IDC_PROXY_HTTP11), IDC_PROXY_NONE + 1);
        EXPECT_EQ(d.GetDlgItemText(IDC_PROXY_PORT), CString("1080"));
        EXPECT_TRUE(IsMasked(d.GetDlgItem(IDC_PROXY_PWD)));
        d.CheckRadioButton(IDC_PROXY_NONE, IDC_PROXY_HTTP11, IDC_PROXY_NONE + 2);
        d.SetDlgItemText(IDC_PROXY_PWD, "secret");
        d.OnOK();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    std::string text;
    ASSERT_TRUE(ReadFileBytes("bvterm.ini", text));
    EXPECT_NE(text.find("Used=2"), std::string::npos);
    // the password is kept protected, never as typed
    EXPECT_EQ(text.find("secret"), std::string::npos);
    // The stored value carries the BVP2: prefix, and ReadProxySet turns it back into the typed
    // text.
    EXPECT_NE(text.find("PWD=BVP2:"), std::string::npos);
    EXPECT_EQ(ReadProxySet("bvterm.ini").strPwd, "secret");
    // unchanged and absent keys stay as they were
    EXPECT_EQ(text.find("Address="), std::string::npos);
    EXPECT_EQ(text.find("ID="), std::string::npos);
    EXPECT_NE(text.find("port=1080"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat("bvterm.ini", &st), 0);
    // Masking with 077 leaves the group and other permission bits; all must be zero.
    EXPECT_EQ(st.st_mode & 077, 0u); // holds a password: the owner's alone

    // a port out of range keeps the dialog open and writes nothing
    CProxyDlg again("bvterm.ini");
    PushDialogHandler([](CDialog& d) {
        // 70000 is beyond the largest TCP port, 65535. The dialog must stay visible, and the
        // stored port must remain 1080.
        d.SetDlgItemText(IDC_PROXY_PORT, "70000");
        d.OnOK();
        EXPECT_TRUE(d.IsWindowVisible());
        d.OnCancel();
    });
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_EQ(ReadProxySet("bvterm.ini").nPort, 1080);
}

} // namespace

namespace {

// Records the low word of each command's WPARAM and reports it handled, so a test can count the
// commands the connect box sends its owner.
class COwnerStandIn : public CWnd {
public:
    std::vector<UINT> commands;
    BOOL OnCommand(WPARAM w, LPARAM) override
    {
        commands.push_back(LOWORD(w));
        return TRUE;
    }
};

// The connect box clamps its progress into 0..1, as 7 shows by reading 1.0. The first Cancel only
// relabels the button, and the second marks the box closed by the user.
TEST(ConnectBox, CancelAsksToDisconnectOnceThenCloses)
{
    COwnerStandIn owner;
    ASSERT_TRUE(owner.Create(nullptr, "owner", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    CConnectDlg box;
    ASSERT_TRUE(box.Create("正在连接主站...", false, owner.GetSafeHwnd()));
    EXPECT_EQ(box.GetDlgItemText(IDC_CONNECT_TEXT), CString("正在连接主站..."));
    box.SetProgress(0.5);
    EXPECT_DOUBLE_EQ(box.Progress(), 0.5);
    box.SetProgress(7); // a size that lies is shown as full, never beyond
    EXPECT_DOUBLE_EQ(box.Progress(), 1.0);

    box.OnCancel();
    EXPECT_EQ(box.GetDlgItemText(IDCANCEL), CString("关闭"));
    EXPECT_FALSE(box.IsClosedByUser());
    box.OnCancel();
    EXPECT_TRUE(box.IsClosedByUser());
    ASSERT_TRUE(WaitFor([&] { return !owner.commands.empty(); }));
    bvtest::Settle(); // a second command would have been posted with the first
    // Exactly one command reaches the owner, although Cancel was pressed twice.
    EXPECT_EQ(owner.commands, std::vector<UINT>{32772});
    owner.DestroyWindow();
}

} // namespace

namespace {

// the frame's connect command opens the login dialog when the password is typed each time, and
// shows the connecting box until the init data is in
TEST(FrameLogin, ConnectCommandOpensTheDialogAndLogsIn)
{
    // Copies the frame's resources into a temporary program directory. The copied bvterm.ini is
    // then edited so station 0 points at the simulated port and the password is asked for.
    bvtest::TempProgramDir dir;
    for (const char* r :
         {"duZezera.cfg", "Menu.Cfg", "MenuTrade.Cfg", "InitColor.cfg", "JyTime.cfg", "NightTrade.cfg", "BlkIdSys.cfg",
          "BlkAttr.cfg", "bvterm.ini", "default.clr", "former.cfg", "FormFun.cfg", "Newsfl.cfg"})
        dir.copyResource(r);
    sim::StationConfig c;
    c.nPushMs = 0;
    sim::CSimStation station(c);
    station.AddUser("demo", "demo");
    ASSERT_TRUE(station.Start());
    WritePrivateProfileString("行情主站", "Port0", std::to_string(station.Port()), "bvterm.ini");
    WritePrivateProfileString("行情主站", "ManualPwd", "1", "bvterm.ini");
    WritePrivateProfileString("行情主站", "TestSpeed", "1", "bvterm.ini");
    ClearPrompts();

    // Startup paths are built before the frame is assembled.
    BuildStartupPaths();
    CMainFrame* f = AssembleMainFrame("BrenvikVelmar", false);
    ASSERT_NE(f, nullptr);
    const HWND hFrame = f->m_hWnd;

    CString shownUser;
    PushDialogHandler([&](CDialog& d) {
        shownUser = d.GetDlgItemText(IDC_LOGIN_USER);
        d.SetDlgItemText(IDC_LOGIN_PASSWORD, "demo");
        d.OnOK();
    });
    // SendMessage returns only after the command is handled, so the dialog log can be read
    // straight away.
    f->SendMessage(WM_COMMAND, ID_CONNECT_SERVER, 0);
    EXPECT_EQ(GetDialogLog().back(), IDD_LOGIN_DLG);
    EXPECT_EQ(shownUser, CString("demo")); // the stored user id
    ASSERT_TRUE(WaitFor([&] { return f->Link()->IsConnected() && !f->ConnectBox(); }));
    EXPECT_TRUE(GetPromptLog().empty());

    // the box's Cancel disconnects, and the drop that follows does not reconnect
    f->ShowConnectBox("正在传输财经初始化数据...", true);
    // The box shows before progress is set on it.
    ASSERT_TRUE(f->HasConnectBox());
    f->SetConnectProgress(0.25);
    EXPECT_DOUBLE_EQ(f->ConnectBox()->Progress(), 0.25);
    f->ConnectBox()->OnCancel();
    ASSERT_TRUE(WaitFor([&] { return !f->Link()->IsConnected(); }));
    bvtest::Settle(); // a reconnection the drop started would have begun by now
    EXPECT_FALSE(f->Link()->IsConnected());
    // After the user's disconnect, the reconnect state reads 1.
    EXPECT_EQ(f->Link()->ReconnectState(), 1);

    // Without a fixture teardown, this test shuts the frame down itself. It waits up to 2 s for
    // the close, posts WM_FRAME_DESTROY if the window survives, then waits up to 3 s more before
    // unhooking the poster and freeing the tables.
    BVCloseAll(hFrame);
    WaitFor([&] { return !IsWindow(hFrame); }, 2000);
    if (IsWindow(hFrame))
        ::PostMessage(hFrame, WM_FRAME_DESTROY);
    WaitFor([&] { return !IsWindow(hFrame); }, 3000);
    BVSetPoster(nullptr);
    FreeSecurityTables();
}

} // namespace
