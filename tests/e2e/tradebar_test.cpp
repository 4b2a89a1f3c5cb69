// The trade bar in the running frame against the simulated CTP front and trading gateway: the
// trading command, the login dialog with the settlement statement, funds and positions from the
// peers, an order entered on the bar and filled, a dropped front that reconnects, gateway logins
// through real SOCKS5 and HTTP proxies, a group file of two accounts, and no password in any
// file or log afterwards. Every page of the bar is rendered to build/screens/.
#include "tests/trading/support/TradeCoreAccess.h"
#include "platform/core/Clock.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "pages/TradeBarWindow.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogCommon.h"
#include "sim/ctpfront/CtpFront.h"
#include "sim/gateway/GatewaySim.h"
#include "sim/station/Station.h"
#include "tests/support/ProxyServers.h"
#include "tests/support/SilentRelay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameTest.h"
#include "trading/ui/TradeBar.h"
#include "trading/ui/TradeLoginDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using bvtest::WaitFor;

const char* const kSecrets[] = {"secret1", "fund1", "gwpass1", "gwpass2"};

class TradeBarE2E : public bvtest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        dir.copyResource("VuZoved.ini");
        SetTradeBarFactory(&CreateTradeBarWindow);
        m_nCloseMs = 5000;
    }
    CMainFrame* MakeFrame(bool connect) { return FrameTest::MakeFrame(connect, 1200, 800); }
    // The frame logged in to the simulated station with the futures tables loaded.
    CMainFrame* ConnectedFrame()
    {
        station = std::make_unique<sim::CSimStation>(sim::StationConfig{});
        station->AddUser("demo", "demo");
        if (!station->Start())
            return nullptr;
        PointAtStation(station->Port());
        CMainFrame* f = MakeFrame(true);
        if (!f || !WaitFor([&] { return f->Link() && f->Link()->IsConnected() && Securities().nQhCount > 0; }))
            return nullptr;
        return f;
    }
    // The stations of the trade settings pointed at the peers of this test.
    void PointStations(int ctpPort, int gwPort)
    {
        const std::string ini = "VuZoved.ini";
        WritePrivateProfileString("TradeServers", "模拟CTP", "0 127.0.0.1 " + std::to_string(ctpPort) + " a b", ini);
        WritePrivateProfileString("模拟CTP", "front1", "tcp://127.0.0.1:" + std::to_string(ctpPort), ini);
        WritePrivateProfileString("TradeServers", "模拟网关", "1 127.0.0.1 " + std::to_string(gwPort) + " VM1 VM2",
                                  ini);
    }
    // Answers the next login dialog: broker, account, password, group.
    void AnswerLogin(int broker, const char* id, const char* pwd, int group, const std::string& png = {})
    {
        PushDialogHandler([=](CDialog& d) {
            auto* b = static_cast<CComboBox*>(d.GetDlgItem(IDC_TL_BROKER));
            b->SetCurSel(broker);
            d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_TL_BROKER | (CBN_SELCHANGE << 16)), 0);
            d.SetDlgItemText(IDC_TL_ACCOUNT, id);
            d.SetDlgItemText(IDC_TL_PASSWORD, pwd);
            d.SetDlgItemText(IDC_TL_GROUP, std::to_string(group).c_str());
            if (!png.empty())
                bvtest::renderToPng(d.GetWidget(), bvtest::screenFile(png));
            d.OnOK();
        });
    }
    CTradeBar* Bar(CMainFrame* f) { return TradeBarOf(f->TradeBar()); }
    long FindMessage(CTradeBar* bar, const std::string& part)
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tMsg = t.LockMessages();
        long n = 0;
        for (std::size_t i = 0; i < tMsg->m_arrMessage.GetSize(); ++i)
            n += tMsg->m_arrMessage.Oldest(i).strText.find(part) != std::string::npos;
        return n;
    }
    bool ListHas(ITradeList* l, int col, const std::string& text)
    {
        for (int r = 0; r < l->RowCount(); ++r)
            for (int c = col < 0 ? 0 : col; c <= (col < 0 ? 30 : col); ++c)
                if (l->Cell(r, c) == text)
                    return true;
        return false;
    }
    std::string Dump(CTradeBar* bar, ITradeList* l)
    {
        std::string s;
        for (int r = 0; r < l->RowCount(); ++r) {
            for (int c = 0; c < 6; ++c)
                s += l->Cell(r, c) + "|";
            s += "\n";
        }
        auto& t = TablesOf(bar->Model().Core());
        auto tMsg = t.LockMessages();
        for (std::size_t i = 0; i < tMsg->m_arrMessage.GetSize(); ++i)
            s += tMsg->m_arrMessage.Oldest(i).strText + "\n";
        return s;
    }
    bool Logged(CTradeBar* bar, const char* id)
    {
        for (std::size_t i = 0; i < bar->Model().AccountCount(); ++i) {
            TRADEACCOUNT a = bar->Model().AccountAt(i);
            if (FieldText(a.szInvestor) == id && (a.bLogin & 1))
                return true;
        }
        return false;
    }
    void ExpectNoSecretsOnDisk()
    {
        for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            if (!e.is_regular_file())
                continue;
            std::ifstream f(e.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            for (const char* s : kSecrets)
                EXPECT_EQ(bytes.find(s), std::string::npos) << s << " in " << e.path();
        }
    }

    std::unique_ptr<sim::CSimStation> station;
};

TEST_F(TradeBarE2E, TradingCommandIsRefusedBeforeTheMarketLogin)
{
    CMainFrame* f = MakeFrame(false);
    ASSERT_NE(f, nullptr);
    f->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
    ASSERT_FALSE(GetPromptLog().empty());
    EXPECT_EQ(std::string(GetPromptLog().back().text.c_str()), "您必须先登录行情, 然后才能登录交易!");
    EXPECT_EQ(f->TradeBar(), nullptr);
}

TEST_F(TradeBarE2E, CtpAccountThroughTheLoginDialogTradesAndReconnects)
{
    CMainFrame* f = ConnectedFrame();
    ASSERT_NE(f, nullptr);
    // a contract of the station's futures table, as the front names it: its instrument id, the name
    // the station's live prices go by
    const std::string code(Securities().pQhInfo[0].szName,
                           strnlen(Securities().pQhInfo[0].szName, sizeof Securities().pQhInfo[0].szName));
    CCtpFront front;
    CCtpFront::Account a;
    a.broker = "9999";
    a.user = "10001";
    a.password = "secret1";
    a.fundsPassword = "fund1";
    a.settlement = {"结算单 10001\r\n", "权益 1000000.00\r\n"};
    CThostFtdcInvestorPositionField p{};
    std::strncpy(p.InstrumentID, code.c_str(), sizeof p.InstrumentID - 1);
    std::strcpy(p.ExchangeID, "SHFE");
    p.PosiDirection = THOST_FTDC_PD_Long;
    p.HedgeFlag = '1';
    p.YdPosition = 2;
    p.Position = 2;
    p.PositionCost = 1440000;
    p.OpenCost = 1440000;
    a.positions.push_back(p);
    front.AddAccount(a);
    front.AddInstrument(code, {"SHFE", 10, 0.1, 72000});
    front.FollowMarket(station->LiveMarket()); // it trades at the station's prices
    front.SetTradingDay("20240105");
    ASSERT_GT(front.Start(), 0);
    PointStations(front.Port(), 9);

    bool settlementShown = false;
    AnswerLogin(0, "10001", "secret1", 0, "trade_login_dialog.png");
    PushDialogHandler([&](CDialog& d) {
        settlementShown = d.GetTemplateID() == IDD_SETTLEMENT;
        EXPECT_NE(std::string(d.GetDlgItemText(IDC_TEXT_BODY).c_str()).find("结算单 10001"), std::string::npos);
        bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("trade_settlement.png"));
        d.OnOK();
    });
    f->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
    CTradeBar* bar = Bar(f);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsBarVisible());
    if (bar->LoginWait())
        bvtest::renderToPng(bar->LoginWait()->GetWidget(), bvtest::screenFile("trade_login_wait.png"));
    ASSERT_TRUE(WaitFor([&] { return Logged(bar, "10001"); }, 20000)) << bar->MessageLine();
    EXPECT_TRUE(settlementShown);
    EXPECT_EQ(front.ConfirmedDay("10001"), "20240105");
    EXPECT_EQ(FindMessage(bar, "交易登录成功"), 1);

    // funds and positions as the front holds them
    bar->SetPage(0);
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(0);
            return ListHas(bar->List(), -1, "1000000.00");
        },
        10000));
    bar->SetPage(1);
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(1);
            return ListHas(bar->List(), 0, code) && ListHas(bar->List(), 2, "2");
        },
        10000))
        << Dump(bar, bar->List()) << " code " << code;

    // an order entered on the bar, priced through the market's ask, fills at the front; the position
    // page follows
    ORDERDLGVALUES o;
    o.nAccount = 0;
    BYTE key9[9] = {};
    std::memcpy(key9, Securities().pQhCode[0].abKey, 7);
    std::memcpy(o.key, key9, 9);
    o.strCode = code;
    o.dPrice = station->Market().Contracts()[0].q.nAsk + 500;
    o.nVolume = 1;
    ASSERT_TRUE(bar->OnOrderDialogOk(o));
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(1);
            return ListHas(bar->List(), 2, "3");
        },
        15000))
        << bar->MessageLine();
    bar->SetPage(3);
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(3);
            return bar->List()->RowCount() >= 1;
        },
        10000));

    for (int page = 0; page < 8; ++page) {
        bar->SetPage(page);
        bar->FillPage(page);
        QCoreApplication::processEvents();
        EXPECT_TRUE(
            bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("tradebar_page" + std::to_string(page) + ".png")));
    }
    bvtest::renderToPng(f->GetWidget(), bvtest::screenFile("tradebar_frame.png"));

    // the front drops: the bar says so, the session logs in again
    front.DropLinks();
    ASSERT_TRUE(WaitFor([&] { return FindMessage(bar, "交易断线, 正在重连.....") >= 1; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return FindMessage(bar, "交易登录（重连）成功") >= 1; }, 30000)) << bar->MessageLine();
    EXPECT_TRUE(Logged(bar, "10001"));

    // the message digest of the session
    bar->ShowMessageDigest();
    ASSERT_NE(bar->TextWindow(), nullptr);
    EXPECT_NE(bar->TextWindow()->Text().find("交易断线"), std::string::npos);
    bvtest::renderToPng(bar->TextWindow()->GetWidget(), bvtest::screenFile("trade_digest.png"));

    ::PostMessage(hFrame, WM_CLOSE);
    PushDialogHandler([](CDialog& d) { d.OnOK(); });
    WaitFor([&] { return !IsWindow(hFrame); }, 5000);
    front.Stop();
    ExpectNoSecretsOnDisk();
}

class GatewayBarE2E : public TradeBarE2E {
protected:
    CGatewaySim gw;
    bvtest::ProxyServer proxy;
    void StartGateway()
    {
        ASSERT_TRUE(gw.Listen());
        gw.AddAccount("20001", "gwpass1", "网关一", 20240105, 500000.0,
                      {CGatewaySim::Position{"117507", '0', false, 3, 1, 72000, 72100}});
        gw.AddAccount("20002", "gwpass2", "网关二", 20240105, 300000.0);
        PointStations(9, gw.Port());
    }
    void UseProxy(int used)
    {
        WritePrivateProfileString("ProxySet", "Used", std::to_string(used), "bvterm.ini");
        WritePrivateProfileString("ProxySet", "Address", "127.0.0.1", "bvterm.ini");
        WritePrivateProfileString("ProxySet", "Port", std::to_string(proxy.Port()), "bvterm.ini");
    }
};

TEST_F(GatewayBarE2E, GatewayAccountsThroughSocks5AndHttpProxiesAndAGroupFile)
{
    CMainFrame* f = ConnectedFrame();
    ASSERT_NE(f, nullptr);
    StartGateway();
    std::string why = proxy.StartDante("none");
    ASSERT_TRUE(why.empty()) << why;
    UseProxy(2);

    AnswerLogin(1, "20001", "gwpass1", 0);
    f->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
    CTradeBar* bar = Bar(f);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Logged(bar, "20001"); }, 20000)) << bar->MessageLine();
    bar->SetPage(0);
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(0);
            return ListHas(bar->List(), -1, "500000.00");
        },
        10000));
    bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("tradebar_gateway_socks5.png"));

    // the same account leaves; the second login goes through tinyproxy
    {
        auto tAcc = TablesOf(bar->Model().Core()).LockAccounts();
        tAcc->m_arrAccount[0].bState = 16;
        tAcc->m_arrAccount[0].bLogin = 0;
    }
    ASSERT_TRUE(WaitFor([&] { return bar->Model().AccountCount() == 0; }, 5000));
    bvtest::ProxyServer http;
    why = http.StartTinyproxy(gw.Port());
    ASSERT_TRUE(why.empty()) << why;
    WritePrivateProfileString("ProxySet", "Used", "3", "bvterm.ini");
    WritePrivateProfileString("ProxySet", "Port", std::to_string(http.Port()), "bvterm.ini");
    AnswerLogin(1, "20002", "gwpass2", 0);
    bar->GroupLogin();
    ASSERT_TRUE(WaitFor([&] { return Logged(bar, "20002"); }, 20000)) << bar->MessageLine();

    // a group file made from both accounts logs both in
    {
        auto tAcc = TablesOf(bar->Model().Core()).LockAccounts();
        tAcc->m_arrAccount[0].bState = 16;
        tAcc->m_arrAccount[0].bLogin = 0;
    }
    ASSERT_TRUE(WaitFor([&] { return bar->Model().AccountCount() == 0; }, 5000));
    const int station = static_cast<int>(bar->Model().LoginTables().m_arrStation.size()) - 1;
    // the frame's import command turns a text list into the group file
    dir.write("group.txt", "#组 1\r\n; 两个网关帐户\r\n20001 gwpass1 " + std::to_string(station) +
                               "\r\n20002 gwpass2 " + std::to_string(station) + "\r\n");
    PushFileDialogAnswer(dir.file("group.txt").c_str());
    f->SendMessage(WM_COMMAND, ID_IMPORT_GROUP_ACCOUNTS, 0);
    ASSERT_FALSE(GetPromptLog().empty());
    EXPECT_NE(std::string(GetPromptLog().back().text.c_str()).find("组帐户信息导入成功"), std::string::npos);
    std::filesystem::remove(dir.file("group.txt"));
    AnswerLogin(1, "20001", "gwpass1", 1);
    bar->GroupLogin();
    ASSERT_TRUE(WaitFor([&] { return Logged(bar, "20001") && Logged(bar, "20002"); }, 20000)) << bar->MessageLine();
    EXPECT_TRUE(WaitFor([&] { return FindMessage(bar, "组交易登录全部成功(共2个帐户)") == 1; }, 5000));
    bar->SetPage(0);
    bar->FillPage(0);
    EXPECT_EQ(bar->List()->RowCount(), 2);
    bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("tradebar_group.png"));
    // the files that hold secrets are the owner's alone
    auto mode = [&](const std::string& rel) {
        return static_cast<int>(std::filesystem::status(dir.file(rel)).permissions() & std::filesystem::perms::all);
    };
    EXPECT_EQ(mode("VuZoved.ini"), 0600);
    EXPECT_EQ(mode("VuZoved2"), 0700);
    EXPECT_EQ(mode("VuZoved2/Team01.txt"), 0600);

    ::PostMessage(hFrame, WM_CLOSE);
    PushDialogHandler([](CDialog& d) { d.OnOK(); });
    WaitFor([&] { return !IsWindow(hFrame); }, 5000);
    ExpectNoSecretsOnDisk();
}

// The gateway road through the bar: the login brings the account's trading codes, so an order
// entered on the bar goes out, fills, and the bar shows the peer's order and fill times (time_t,
// not a time of day read as seconds since 1970) and its position page after the fill.
TEST_F(GatewayBarE2E, AnOrderFromTheBarFillsWithThePeersTimesAndPositions)
{
    CMainFrame* f = ConnectedFrame();
    ASSERT_NE(f, nullptr);
    // the exchange's instrument id of the station's first contract: its name in the tables
    const std::string code(Securities().pQhInfo[0].szName,
                           strnlen(Securities().pQhInfo[0].szName, sizeof Securities().pQhInfo[0].szName));
    StartGateway();
    gw.SetPrice(code, 72000);
    AnswerLogin(1, "20002", "gwpass2", 0);
    f->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
    CTradeBar* bar = Bar(f);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Logged(bar, "20002"); }, 20000)) << bar->MessageLine();
    ASSERT_TRUE(WaitFor([&] { return bar->Model().AccountAt(0).abExch[0] == '0'; }, 10000));

    ORDERDLGVALUES o;
    o.nAccount = 0;
    o.account = TRADEACCOUNTKEY::Of(bar->Model().AccountAt(0));
    std::memcpy(o.key, Securities().pQhCode[0].abKey, 7);
    o.strCode = code;
    o.dPrice = 72010; // through the peer's price: fills at once
    o.nVolume = 2;
    const std::time_t before = ClockNow();
    ASSERT_TRUE(bar->OnOrderDialogOk(o)) << bar->MessageLine();
    ASSERT_TRUE(WaitFor([&] { return gw.Orders() == 1; }, 10000)) << bar->MessageLine();
    auto& t = TablesOf(bar->Model().Core());
    ASSERT_TRUE(WaitFor(
        [&] {
            auto tOrd = t.LockOrders();
            return tOrd->m_arrOrder.GetSize() == 1 && tOrd->m_arrOrder[0].cStatus == OrderStatus::Filled;
        },
        10000));
    const DWORD sent = t.LockOrders()->m_arrOrder[0].dwTime;
    EXPECT_GE(static_cast<std::time_t>(sent), before - 5);
    EXPECT_LE(static_cast<std::time_t>(sent), ClockNow() + 5);
    ASSERT_TRUE(WaitFor([&] { return t.LockFills()->m_arrDeal.GetSize() == 1; }, 10000));
    EXPECT_GE(static_cast<std::time_t>(t.LockFills()->m_arrDeal[0].dwTime), before - 5);

    // the positions page as the peer reports it after the fill: 2 lots long
    bar->SetPage(1);
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(1);
            return ListHas(bar->List(), 0, code) && ListHas(bar->List(), 2, "2");
        },
        15000))
        << Dump(bar, bar->List());
    bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("tradebar_gateway_filled.png"));
    bar->SetPage(3);
    bar->FillPage(3);
    bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("tradebar_gateway_fills.png"));
}

// A gateway that stops answering while its link stays up (a relay swallows all it sends down):
// the bar gives the link up after the idle time-out as any lost link, says so, reconnects and
// logs in again, and the gateway's pages settle what happened in the silence: the orders typed
// into it end as the gateway holds them and its fill reaches the fills page.
TEST_F(GatewayBarE2E, AGatewayThatFallsSilentIsReconnectedAndWhatHappenedInTheSilenceIsSettled)
{
    WritePrivateProfileString("TradeGateway", "IdleSeconds", "1", "VuZoved.ini");
    CMainFrame* f = ConnectedFrame();
    ASSERT_NE(f, nullptr);
    const std::string code(Securities().pQhInfo[0].szName,
                           strnlen(Securities().pQhInfo[0].szName, sizeof Securities().pQhInfo[0].szName));
    StartGateway();
    gw.SetPrice(code, 72000);
    gw.SetHeartbeatMs(200); // a gateway that answers keeps its link busy
    bvtest::SilentRelay relay(gw.Port());
    ASSERT_NE(relay.Port(), 0);
    PointStations(9, relay.Port());
    AnswerLogin(1, "20002", "gwpass2", 0);
    f->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
    CTradeBar* bar = Bar(f);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Logged(bar, "20002"); }, 20000)) << bar->MessageLine();
    ASSERT_TRUE(WaitFor([&] { return bar->Model().AccountAt(0).abExch[0] == '0'; }, 10000));

    // the gateway falls silent; orders typed meanwhile reach it, one through its price fills there
    relay.SilenceOpenLinks();
    for (double price : {71000.0, 71010.0, 72010.0, 71020.0}) {
        ORDERDLGVALUES o;
        o.nAccount = 0;
        o.account = TRADEACCOUNTKEY::Of(bar->Model().AccountAt(0));
        std::memcpy(o.key, Securities().pQhCode[0].abKey, 7);
        o.strCode = code;
        o.dPrice = price;
        o.nVolume = 1;
        ASSERT_TRUE(bar->OnOrderDialogOk(o)) << bar->MessageLine();
    }
    ASSERT_TRUE(WaitFor([&] { return gw.Orders() == 4 && gw.FillsOf("20002") == 1; }, 10000));

    // the silent link is given up as a lost one: told, reconnected, logged in again
    ASSERT_TRUE(WaitFor([&] { return FindMessage(bar, "交易断线, 正在重连.....") >= 1; }, 20000)) << bar->MessageLine();
    ASSERT_TRUE(WaitFor([&] { return relay.Accepted() >= 2 && Logged(bar, "20002"); }, 20000)) << bar->MessageLine();

    // every order ends as the gateway holds it, the fill made in the silence is on the fills page
    auto& t = TablesOf(bar->Model().Core());
    auto settled = [&] {
        std::map<DWORD, char> atGateway;
        for (const GWORDERREC& r : gw.OrdersOf("20002")) {
            const DWORD no = r.dwOrderNo; // packed records: fields by value
            atGateway[no] = char(r.bStatus);
        }
        if (t.LockFills()->m_arrDeal.GetSize() != 1)
            return false;
        auto tOrd = t.LockOrders();
        if (tOrd->m_arrOrder.GetSize() != 4)
            return false;
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
            const TRADEORDER& o = tOrd->m_arrOrder[i];
            const DWORD no = o.dwOrderNo;
            auto it = atGateway.find(no);
            if (it == atGateway.end() || it->second != o.cStatus)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(WaitFor(settled, 20000)) << bar->MessageLine();
    for (int page : {2, 3}) {
        bar->SetPage(page);
        bar->FillPage(page);
        bvtest::renderToPng(bar->GetWidget(),
                            bvtest::screenFile("tradebar_gateway_silence_page" + std::to_string(page) + ".png"));
    }
}

} // namespace
