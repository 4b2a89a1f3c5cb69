// The gateway road through the running frame's trade bar against the simulated gateway: the
// login brings the account's trading codes, so an order entered on the bar goes out, fills, and
// the bar shows the peer's order and fill times and its position pages after the fill.
#include "app/App.h"
#include "app/MainFrame.h"
#include "market/StockTables.h"
#include "pages/TradeBarWindow.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogCommon.h"
#include "sim/gateway/GatewaySim.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"
#include "trading/ui/TradeBar.h"
#include "trading/ui/TradeLoginDlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

using bvtest::WaitFor;

class GatewayRoadE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.copyFrameResources();
        dir.copyResource("VuZoved.ini");
        SetTradeBarFactory(&CreateTradeBarWindow);
    }
    void TearDown() override
    {
        bvtest::CloseFrame(hFrame, 5000);
        ClearPrompts();
    }
    // The frame on the station, the gateway's station in the trade settings, the account logged in
    // through the frame's trading command.
    CTradeBar* LoggedInBar()
    {
        station = std::make_unique<sim::CSimStation>(sim::StationConfig{});
        station->AddUser("demo", "demo");
        if (!station->Start())
            return nullptr;
        WritePrivateProfileString("行情主站", "Port0", std::to_string(station->Port()), "bvterm.ini");
        BuildStartupPaths();
        CMainFrame* f = AssembleMainFrame("BrenvikVelmar", true);
        if (!f)
            return nullptr;
        bvtest::ShowFrame(f, 1200, 800);
        hFrame = f->m_hWnd;
        if (!WaitFor([&] { return f->Link() && f->Link()->IsConnected() && g_nQhCount > 0; }))
            return nullptr;
        code.assign(g_pQhInfo[0].szName, strnlen(g_pQhInfo[0].szName, sizeof g_pQhInfo[0].szName));
        if (!gw.Listen())
            return nullptr;
        gw.AddAccount("20001", "gwpass1", "网关一", 20240105, 500000.0);
        gw.SetPrice(code, 72000);
        WritePrivateProfileString("TradeServers", "模拟网关", "1 127.0.0.1 " + std::to_string(gw.Port()) + " VM1 VM2",
                                  "VuZoved.ini");
        PushDialogHandler([](CDialog& d) {
            auto* b = static_cast<CComboBox*>(d.GetDlgItem(IDC_TL_BROKER));
            b->SetCurSel(1);
            d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_TL_BROKER | (CBN_SELCHANGE << 16)), 0);
            d.SetDlgItemText(IDC_TL_ACCOUNT, "20001");
            d.SetDlgItemText(IDC_TL_PASSWORD, "gwpass1");
            d.SetDlgItemText(IDC_TL_GROUP, "0");
            d.OnOK();
        });
        f->SendMessage(WM_COMMAND, 35339, 0);
        CTradeBar* bar = TradeBarOf(f->TradeBar());
        if (!bar ||
            !WaitFor([&] { return bar->Model().AccountCount() == 1 && (bar->Model().AccountAt(0).bLogin & 1); }, 20000))
            return nullptr;
        return bar;
    }
    bool ListHas(CTradeBar* bar, int page, const std::string& text)
    {
        bar->SetPage(page);
        bar->FillPage(page, true);
        ITradeList* l = bar->List();
        for (int r = 0; r < l->RowCount(); ++r)
            for (int c = 0; c <= 30; ++c)
                if (l->Cell(r, c) == text)
                    return true;
        return false;
    }

    bvtest::TempProgramDir dir;
    std::unique_ptr<sim::CSimStation> station;
    CGatewaySim gw;
    HWND hFrame = 0;
    std::string code;
};

TEST_F(GatewayRoadE2E, AnOrderFromTheBarFillsWithThePeersTimesAndPositions)
{
    CTradeBar* bar = LoggedInBar();
    ASSERT_NE(bar, nullptr);
    // the trading codes of the login reply: every exchange of the peer
    ASSERT_TRUE(WaitFor([&] { return bar->Model().AccountAt(0).abExch[0] == '0'; }, 10000));

    const TRADEACCOUNT a = bar->Model().AccountAt(0);
    ORDERDLGVALUES o;
    o.nAccount = 0;
    o.account = TRADEACCOUNTKEY::Of(a);
    std::memcpy(o.key, g_pQhCode[0].abKey, 7);
    o.strCode = code;
    o.dPrice = 72010; // through the peer's price: fills at once
    o.nVolume = 2;
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(bar->OnOrderDialogOk(o)) << bar->MessageLine();
    ASSERT_TRUE(WaitFor([&] { return gw.Orders() == 1; }, 10000)) << bar->MessageLine();
    TRADEORDER sent{};
    ASSERT_TRUE(WaitFor(
        [&] {
            auto tOrd = bar->Model().Core().m_t.LockOrders();
            if (tOrd->m_arrOrder.GetSize() != 1)
                return false;
            sent = tOrd->m_arrOrder[0];
            return sent.cStatus == OrderStatus::Filled;
        },
        10000));
    // times are the peer's time_t, not a time of day read as seconds since 1970
    EXPECT_GE(static_cast<std::time_t>(sent.dwTime), before - 5);
    EXPECT_LE(static_cast<std::time_t>(sent.dwTime), std::time(nullptr) + 5);
    TRADEDEAL fill{};
    ASSERT_TRUE(WaitFor(
        [&] {
            auto tFill = bar->Model().Core().m_t.LockFills();
            if (tFill->m_arrDeal.GetSize() != 1)
                return false;
            fill = tFill->m_arrDeal[0];
            return true;
        },
        10000));
    EXPECT_GE(static_cast<std::time_t>(fill.dwTime), before - 5);

    // the positions page as the peer reports it after the fill: 2 lots long
    ASSERT_TRUE(WaitFor([&] { return ListHas(bar, 1, code) && ListHas(bar, 1, "2"); }, 15000));
    bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("tradebar_gateway_filled.png"));
    bar->SetPage(3);
    bar->FillPage(3, true);
    bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("tradebar_gateway_fills.png"));
}

} // namespace
