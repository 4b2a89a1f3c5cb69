// A broker whose accounts report their own available volumes (kind 0x22): the positions page,
// already shown when the account logs in, names its today column "今可用".
#include "app/App.h"
#include "app/MainFrame.h"
#include "market/StockTables.h"
#include "pages/TradeBarWindow.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "sim/gateway/GatewaySim.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameTest.h"
#include "trading/ui/TradeBar.h"
#include "trading/ui/TradeLoginDlg.h"

#include <gtest/gtest.h>

namespace {

using bvtest::WaitFor;

// Fixture keeps the station in a member, so it stays up for the whole test while the frame that
// links to it runs.
class DeskGatewayVolumes : public bvtest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The test later writes its broker and server entries into this copied settings file.
        dir.copyResource("VuZoved.ini");
        SetTradeBarFactory(&CreateTradeBarWindow);
        m_nCloseMs = 5000;
    }
    std::unique_ptr<sim::CSimStation> station;
};

TEST_F(DeskGatewayVolumes, ThePositionsPageShownBeforeTheLoginNamesTodaysColumnByTheBrokersKind)
{
    station = std::make_unique<sim::CSimStation>(sim::StationConfig{});
    station->AddUser("demo", "demo");
    ASSERT_TRUE(station->Start());
    PointAtStation(station->Port());
    CMainFrame* f = MakeFrame(true, 1200, 800);
    ASSERT_NE(f, nullptr);
    // The login and the positions page need a connected link and the station's securities loaded
    // first.
    ASSERT_TRUE(WaitFor([&] { return f->Link() && f->Link()->IsConnected() && g_nQhCount > 0; }));
    CGatewaySim gw;
    ASSERT_TRUE(gw.Listen());
    gw.AddAccount("20001", "gwpass1", "网关一", 20240105, 500000.0);
    const std::string ini = "VuZoved.ini";
    // the gateway broker's accounts are of kind 0x22
    WritePrivateProfileString("TradeBroke", "模拟网关", "22 8888", ini);
    WritePrivateProfileString("TradeServers", "模拟网关", "1 127.0.0.1 " + std::to_string(gw.Port()) + " VM1 VM2", ini);
    CTradeBar* bar = nullptr;
    // Runs when the login dialog opens: the positions page is filled first, so it already exists
    // before any account logs in; then the second broker entry is chosen and the dialog submitted.
    PushDialogHandler([&](CDialog& d) {
        // the bar is there while the user fills the login: the positions page is the one shown
        bar = TradeBarOf(f->TradeBar());
        if (bar) {
            bar->SetPage(1);
            bar->FillPage(1);
        }
        auto* b = static_cast<CComboBox*>(d.GetDlgItem(IDC_TL_BROKER));
        b->SetCurSel(1);
        // SetCurSel alone sends no selection-change notice, so it is sent by hand as a user's
        // choice would send it.
        d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_TL_BROKER | (CBN_SELCHANGE << 16)), 0);
        d.SetDlgItemText(IDC_TL_ACCOUNT, "20001");
        d.SetDlgItemText(IDC_TL_PASSWORD, "gwpass1");
        d.SetDlgItemText(IDC_TL_GROUP, "0");
        d.OnOK();
    });
    f->SendMessage(WM_COMMAND, 35339, 0);
    // bar is only set inside the dialog handler, so null here means the login dialog never opened.
    ASSERT_NE(bar, nullptr);
    // Bit 0 of bLogin marks a logged-in account; the bar's message line is printed if the login
    // fails.
    ASSERT_TRUE(
        WaitFor([&] { return bar->Model().AccountCount() == 1 && (bar->Model().AccountAt(0).bLogin & 1); }, 20000))
        << bar->MessageLine();
    EXPECT_EQ(bar->Model().AccountAt(0).bBrokerType, 0x22);
    // Refilled after the login, so the columns follow the account's broker kind 0x22.
    bar->FillPage(1);
    CTradeInfoDlg* l = bar->List();
    EXPECT_GE(l->Column("今可用"), 0);
    EXPECT_LT(l->Column("今仓"), 0);
    // Row 0 is the grid's title row, holding the column's name.
    EXPECT_EQ(l->Grid().GetItemText(0, l->Column("今可用")), "今可用");
    bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("desk_gateway_today_available.png"));
}

} // namespace
