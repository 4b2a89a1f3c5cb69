// Gateway accounts in the running frame. A logout from the funds list's account menu: the bar
// tells the simulated gateway (0x3F00), which ends the account's session and the link, and the
// account leaves the bar; the other account on its own link stays. A broker whose accounts report
// their own available volumes (kind 0x22): the positions page names its today column "今可用".
#include "app/App.h"
#include "app/MainFrame.h"
#include "market/StockTables.h"
#include "pages/TradeBarWindow.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "sim/gateway/GatewaySim.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameTest.h"
#include "trading/ui/TradeBar.h"
#include "trading/ui/TradeLoginDlg.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using bvtest::WaitFor;

class DeskGatewayLogout : public bvtest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        dir.copyResource("VuZoved.ini");
        // the gateway's envelope key is the program's setting
        WritePrivateProfileString("TradeGateway", "EnvelopeKey", "K3y-8chr", "VuZoved.ini");
        SetTradeBarFactory(&CreateTradeBarWindow);
        m_nCloseMs = 5000;
    }
    // first: what the user does while the login dialog is open
    static void AnswerLogin(const char* id, const char* pwd, std::function<void()> first = nullptr)
    {
        PushDialogHandler([=](CDialog& d) {
            if (first)
                first();
            auto* b = static_cast<CComboBox*>(d.GetDlgItem(IDC_TL_BROKER));
            b->SetCurSel(1);
            d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_TL_BROKER | (CBN_SELCHANGE << 16)), 0);
            d.SetDlgItemText(IDC_TL_ACCOUNT, id);
            d.SetDlgItemText(IDC_TL_PASSWORD, pwd);
            d.SetDlgItemText(IDC_TL_GROUP, "0");
            d.OnOK();
        });
    }
    static bool Logged(CTradeBar* bar, const char* id)
    {
        for (std::size_t i = 0; i < bar->Model().AccountCount(); ++i) {
            TRADEACCOUNT a = bar->Model().AccountAt(i);
            if (FieldText(a.szInvestor) == id && (a.bLogin & 1))
                return true;
        }
        return false;
    }
    // The frame on the simulated station, the gateway's two accounts and the trade settings naming
    // it; the first account logged in through the dialog (null when something failed).
    CTradeBar* LoginFirst()
    {
        station = std::make_unique<sim::CSimStation>(sim::StationConfig{});
        station->AddUser("demo", "demo");
        if (!station->Start())
            return nullptr;
        PointAtStation(station->Port());
        frame = MakeFrame(true, 1200, 800);
        if (!frame ||
            !WaitFor([&] { return frame->Link() && frame->Link()->IsConnected() && Securities().nQhCount > 0; }))
            return nullptr;
        if (!gw.Listen())
            return nullptr;
        gw.AddAccount("20001", "gwpass1", "网关一", 20240105, 500000.0);
        gw.AddAccount("20002", "gwpass2", "网关二", 20240105, 300000.0);
        const std::string ini = "VuZoved.ini";
        WritePrivateProfileString("TradeServers", "模拟CTP", "0 127.0.0.1 9 a b", ini);
        WritePrivateProfileString("模拟CTP", "front1", "tcp://127.0.0.1:9", ini);
        WritePrivateProfileString("TradeServers", "模拟网关", "1 127.0.0.1 " + std::to_string(gw.Port()) + " VM1 VM2",
                                  ini);
        if (beforeLogin)
            beforeLogin();
        AnswerLogin("20001", "gwpass1", duringLogin);
        frame->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
        CTradeBar* bar = TradeBarOf(frame->TradeBar());
        if (!bar || !WaitFor([&] { return Logged(bar, "20001"); }, 20000))
            return nullptr;
        return bar;
    }
    // ... and the second one too, through the bar's login
    CTradeBar* LoginBoth()
    {
        CTradeBar* bar = LoginFirst();
        if (!bar)
            return nullptr;
        AnswerLogin("20002", "gwpass2");
        bar->GroupLogin();
        return WaitFor([&] { return Logged(bar, "20002"); }, 20000) ? bar : nullptr;
    }
    std::unique_ptr<sim::CSimStation> station;
    CMainFrame* frame = nullptr;
    CGatewaySim gw{"K3y-8chr"};
    std::function<void()> beforeLogin; // after the bar's settings are written, before the login
    std::function<void()> duringLogin; // while the first login's dialog is open
};

TEST_F(DeskGatewayLogout, TheAccountMenusLogoutEndsTheGatewaySession)
{
    CTradeBar* bar = LoginBoth();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(gw.LoggedIn("20001"));

    // the right click on the first account's row, where the mouse is, then "帐户退出"
    bar->SetPage(0);
    bar->FillPage(0);
    CTradeInfoDlg* l = bar->List();
    int row = -1;
    for (int r = 0; r < l->RowCount(); ++r)
        if (l->Cell(r, l->Column("帐号")) == "20001")
            row = r;
    ASSERT_GE(row, 0);
    CRect rc;
    ASSERT_TRUE(l->Grid().GetCellRect(row + 1, 0, rc));
    const QPoint global = l->Grid().GetWidget()->mapToGlobal(QPoint(rc.CenterPoint().x, rc.CenterPoint().y));
    QWidget* under = QApplication::widgetAt(global);
    ASSERT_NE(under, nullptr);
    PushMenuAnswer(ID_ACCOUNT_LOGOUT);
    const QPoint local = under->mapFromGlobal(global);
    bvtest::clickAt(under, local.x(), local.y(), false, true);
    PumpWaitingMessages();

    ASSERT_TRUE(WaitFor([&] { return gw.Logouts() == 1 && !gw.LoggedIn("20001"); }, 10000));
    EXPECT_TRUE(gw.LoggedIn("20002"));
    ASSERT_EQ(bar->Model().AccountCount(), 1u);
    EXPECT_TRUE(Logged(bar, "20002"));
    // the closed link is dropped within its grace second; the other account keeps trading
    ASSERT_TRUE(WaitFor([&] { return gw.Connections() == 1; }, 10000));
    bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("desk_gateway_after_logout.png"));
}

// The envelope key is read from the program's own settings file, not from wherever the working
// directory happens to be when a packet comes.
TEST_F(DeskGatewayLogout, TheEnvelopeKeyIsTheProgramsWhateverTheWorkingDirectory)
{
    QTemporaryDir elsewhere;
    beforeLogin = [&] { std::filesystem::current_path(elsewhere.path().toStdString()); };
    CTradeBar* bar = LoginFirst();
    std::filesystem::current_path(dir.path());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(gw.LoggedIn("20001"));
    EXPECT_EQ(gw.BadPackets(), 0);
}

// Leaving the program logs the gateway accounts out as 帐户退出 does, before the links go.
TEST_F(DeskGatewayLogout, ExitLogsTheGatewayAccountsOut)
{
    CTradeBar* bar = LoginBoth();
    ASSERT_NE(bar, nullptr);
    bvtest::CloseFrame(hFrame, 10000);
    EXPECT_FALSE(IsWindow(hFrame));
    ASSERT_TRUE(WaitFor([&] { return gw.Logouts() == 2; }, 5000));
    EXPECT_FALSE(gw.LoggedIn("20001"));
    EXPECT_FALSE(gw.LoggedIn("20002"));
}

TEST_F(DeskGatewayLogout, ThePositionsPageShownBeforeTheLoginNamesTodaysColumnByTheBrokersKind)
{
    // the gateway broker's accounts are of kind 0x22
    beforeLogin = [] { WritePrivateProfileString("TradeBroke", "模拟网关", "22 8888", "VuZoved.ini"); };
    // the bar is there while the user fills the login: the positions page is the one shown
    duringLogin = [&] {
        if (CTradeBar* b = TradeBarOf(frame->TradeBar())) {
            b->SetPage(1);
            b->FillPage(1);
        }
    };
    CTradeBar* bar = LoginFirst();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Model().AccountAt(0).bBrokerType, 0x22);
    bar->FillPage(1);
    CTradeInfoDlg* l = bar->List();
    EXPECT_GE(l->Column("今可用"), 0);
    EXPECT_LT(l->Column("今仓"), 0);
    EXPECT_EQ(l->Grid().GetItemText(0, l->Column("今可用")), "今可用");
    bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("desk_gateway_today_available.png"));
}

} // namespace
