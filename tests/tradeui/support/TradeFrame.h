// The frame on the simulated station with the trade bar logged in to the simulated CTP front: the
// front holds a long position of 2 (today's) in the station's first futures contract and trades at
// the station's live prices.
#pragma once
#include "tests/trading/support/TradeCoreAccess.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "pages/TradeBarWindow.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/ReportRows.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogCommon.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/ReportRows.h"
#include "sim/ctpfront/CtpFront.h"
#include "sim/station/SharedMarket.h"
#include "sim/station/Station.h"
#include "tests/support/SilentRelay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"
#include "trading/ui/TradeBar.h"
#include "trading/ui/TradeLoginDlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tradeui {

inline void Shot(QWidget* w, const std::string& name)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(bvtest::renderToPng(w, bvtest::screenFile(name)));
}

// Answers the next trade login dialog with the first broker, the user and its password, in group 0;
// rememberNone picks 不记住, clearFlow ticks CTP流清空.
inline void AnswerTradeLogin(const std::string& user, bool rememberNone, bool clearFlow = false)
{
    PushDialogHandler([user, rememberNone, clearFlow](CDialog& d) {
        if (rememberNone)
            d.CheckRadioButton(IDC_TL_REMEMBER_ALL, IDC_TL_REMEMBER_NONE, IDC_TL_REMEMBER_NONE);
        if (clearFlow)
            d.CheckDlgButton(IDC_TL_CLEARFLOW, 1);
        auto* b = static_cast<CComboBox*>(d.GetDlgItem(IDC_TL_BROKER));
        b->SetCurSel(0);
        d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_TL_BROKER | (CBN_SELCHANGE << 16)), 0);
        d.SetDlgItemText(IDC_TL_ACCOUNT, user.c_str());
        d.SetDlgItemText(IDC_TL_PASSWORD, "secret1");
        d.SetDlgItemText(IDC_TL_GROUP, "0");
        d.OnOK();
    });
}

// Answers the next trade login dialog with the broker of that index (0 the front's, 1 a gateway's the
// test lists), the user and the password, in group 0.
inline void AnswerBrokerLogin(int broker, const std::string& user, const std::string& password)
{
    PushDialogHandler([=](CDialog& d) {
        auto* b = static_cast<CComboBox*>(d.GetDlgItem(IDC_TL_BROKER));
        b->SetCurSel(broker);
        d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_TL_BROKER | (CBN_SELCHANGE << 16)), 0);
        d.SetDlgItemText(IDC_TL_ACCOUNT, user.c_str());
        d.SetDlgItemText(IDC_TL_PASSWORD, password.c_str());
        d.SetDlgItemText(IDC_TL_GROUP, "0");
        d.OnOK();
    });
}

class TradeFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.copyFrameResources();
        dir.copyResource("VuZoved.ini");
        dir.copyResource("TblCol.cfg");
        SetTradeBarFactory(&CreateTradeBarWindow);
    }
    void TearDown() override
    {
        bvtest::CloseFrame(hFrame, 5000);
        front.Stop();
        ClearPrompts();
    }

    struct BarSetup {
        int pushMs = 1000;                       // 0: the station pushes quotes only when the test says so
        bool settlement = false;                 // the front shows a settlement statement at login
        std::vector<std::string> users{"10001"}; // every one logged in, the first through the frame's command
        bool rememberNone = false;               // logged in with 不记住: no account number (id 0)
        bool holdings = true;                    // false: the accounts hold nothing
        quint16 stationPort = 0;                 // 0: an ephemeral loopback port
        bool relayed = false;                    // the frame reaches the front through relay
        std::function<void()> beforeLogin;       // runs on the shown frame before the first login
    };
    CTradeBar* LoggedInBar(int pushMs = 1000) { return StartBar({pushMs}); }

    // The key the tests' simulated gateways seal their envelopes with.
    static constexpr const char* kEnvelopeKey = "K3y-8chr";
    // The frame alone on the station, no account logged in, quotes pushed only when the test says so,
    // and the gateway's envelope key in the settings; null when it did not come up.
    CMainFrame* StartFrameForGateway()
    {
        WritePrivateProfileString("TradeGateway", "EnvelopeKey", kEnvelopeKey, "VuZoved.ini");
        BarSetup s;
        s.pushMs = 0;
        s.users = {};
        StartBar(s);
        return frame;
    }

    // The program assembled and shown on the program folder as it stands, once its link to the station
    // is up and the security tables are in; null when it is not.
    CMainFrame* OpenFrame()
    {
        BuildStartupPaths();
        CMainFrame* f = AssembleMainFrame("BrenvikVelmar", true);
        if (!f)
            return nullptr;
        bvtest::ShowFrame(f, 1200, 800);
        hFrame = f->m_hWnd;
        if (!bvtest::WaitFor([&] { return f->Link() && f->Link()->IsConnected() && Securities().nQhCount > 0; }))
            return nullptr;
        return f;
    }

    // The frame on the station; every investor holds a long position of 2 opened today in the
    // station's first contract (plus what seed adds) and is logged in through the bar.
    CTradeBar* StartBar(const BarSetup& setup)
    {
        sim::StationConfig cfg;
        cfg.nPushMs = setup.pushMs;
        cfg.nPort = setup.stationPort;
        station = std::make_unique<sim::CSimStation>(cfg);
        station->AddUser("demo", "demo");
        if (!station->Start())
            return nullptr;
        WritePrivateProfileString("行情主站", "Port0", std::to_string(station->Port()), "bvterm.ini");
        CMainFrame* f = OpenFrame();
        if (!f)
            return nullptr;
        // the exchange's instrument id of the station's first contract: its name in the tables
        code.assign(Securities().pQhInfo[0].szName,
                    strnlen(Securities().pQhInfo[0].szName, sizeof Securities().pQhInfo[0].szName));
        for (const std::string& u : setup.users) {
            CCtpFront::Account a = FrontAccount(u, setup.holdings);
            if (setup.settlement)
                a.settlement = {"结算单 " + u + "\r\n"};
            if (seed)
                seed(a);
            front.AddAccount(a);
        }
        // the station's variety has 5 units a lot for this market; the front trades at the station's
        // prices as they move
        front.AddInstrument(code, {"SHFE", 5, 0.1, 72000});
        front.FollowMarket(station->LiveMarket());
        front.SetTradingDay("20240105");
        if (front.Start() <= 0)
            return nullptr;
        int port = front.Port();
        if (setup.relayed) {
            relay = std::make_unique<bvtest::SilentRelay>(static_cast<uint16_t>(port));
            port = relay->Port();
        }
        const std::string ini = "VuZoved.ini";
        WritePrivateProfileString("TradeServers", "模拟CTP", "0 127.0.0.1 " + std::to_string(port) + " a b", ini);
        WritePrivateProfileString("模拟CTP", "front1", "tcp://127.0.0.1:" + std::to_string(port), ini);
        if (setup.beforeLogin) {
            frame = f;
            setup.beforeLogin();
        }
        CTradeBar* bar = nullptr;
        for (std::size_t i = 0; i < setup.users.size(); ++i) {
            AnswerTradeLogin(setup.users[i], setup.rememberNone);
            if (setup.settlement)
                PushDialogHandler([](CDialog& d) { d.OnOK(); });
            if (i == 0)
                f->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
            else
                bar->GroupLogin();
            bar = TradeBarOf(f->TradeBar());
            if (!bar ||
                !bvtest::WaitFor(
                    [&] { return bar->Model().AccountCount() == i + 1 && (bar->Model().AccountAt(i).bLogin & 1); },
                    20000))
                return nullptr;
        }
        frame = f;
        return bar;
    }

    // The broker's investor at the front, with password secret1; holding a long position of 2
    // (today's) in the station's first contract when it holds anything.
    CCtpFront::Account FrontAccount(const std::string& user, bool holdings = true) const
    {
        CCtpFront::Account a;
        a.broker = "9999";
        a.user = user;
        a.password = "secret1";
        CThostFtdcInvestorPositionField p{};
        std::strncpy(p.InstrumentID, code.c_str(), sizeof p.InstrumentID - 1);
        std::strcpy(p.ExchangeID, "SHFE");
        p.PosiDirection = THOST_FTDC_PD_Long;
        p.HedgeFlag = '1';
        // opened today: the front closes today's positions
        p.PositionDate = THOST_FTDC_PSD_Today;
        p.TodayPosition = 2;
        p.Position = 2;
        p.PositionCost = 720000;
        p.OpenCost = 720000;
        if (holdings)
            a.positions.push_back(p);
        return a;
    }
    // Answers the next login dialog with the broker of that index (0 the front, 1 the gateway),
    // the user and the password, in group 0.
    static void AnswerLogin(int broker, const std::string& user, const std::string& password)
    {
        AnswerBrokerLogin(broker, user, password);
    }
    // The trade terminal opened from the frame, its login answered with the broker (0 the front's, 1 a
    // gateway's the test lists), the user and the password in group 0; the bar once the account is
    // in, else null.
    CTradeBar* LogInThroughTerminal(int broker, const std::string& user, const std::string& password)
    {
        AnswerBrokerLogin(broker, user, password);
        frame->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
        CTradeBar* b = TradeBarOf(frame->TradeBar());
        return b && bvtest::WaitFor(
                        [&] { return b->Model().AccountCount() == 1 && (b->Model().AccountAt(0).bLogin & 1); }, 20000)
                   ? b
                   : nullptr;
    }
    // The bar's page tab clicked where it is.
    void ClickTab(CTradeBar* bar, int page)
    {
        auto* tabs = static_cast<CTabCtrl*>(bar->GetDlgItem(IDC_TB_TABS));
        CRect rc;
        ASSERT_TRUE(tabs->GetItemRect(page, &rc));
        ASSERT_TRUE(ClickWhereTheMouseIs(tabs->GetWidget(), QPoint(rc.CenterPoint().x, rc.CenterPoint().y)));
        PumpWaitingMessages();
        ASSERT_EQ(bar->Page(), page);
    }

    // The report list of one contract as the active page, its rows shown; null when it did not come.
    CReportPageView* ShowContractList(int contract = 0)
    {
        PvInfo rec{};
        rec.wKind = PAGE_REPORT;
        rec.dwSubKind = static_cast<DWORD>(LIST_ONE) << 8;
        std::memcpy(rec.abKey, Securities().pQhCode[contract].abKey, 7);
        rec.nIndex = static_cast<WORD>(contract);
        if (!frame->PageArea().ReplacePageView(CreateReportPage(rec)))
            return nullptr;
        auto* page = dynamic_cast<CReportPageView*>(frame->GetActiveView());
        if (!page || !bvtest::WaitFor(
                         [&] {
                             return !page->m_aRows.empty() && page->m_pTable->RowCount() > 0 &&
                                    page->GetCurrentStock() != nullptr;
                         },
                         5000))
            return nullptr;
        return page;
    }

    // The row of the list whose column shows text, -1 when none (after a forced fill).
    int FindRow(CTradeBar* bar, CTradeInfoDlg* l, const std::string& header, const std::string& text,
                const std::string& header2 = std::string(), const std::string& text2 = std::string())
    {
        bar->FillPage(bar->Page(), true);
        const int col = l->Column(header), col2 = header2.empty() ? -1 : l->Column(header2);
        for (int r = 0; col >= 0 && r < l->RowCount(); ++r)
            if (l->Cell(r, col) == text && (col2 < 0 || l->Cell(r, col2) == text2))
                return r;
        return -1;
    }
    std::string Cell(CTradeInfoDlg* l, int row, const std::string& header) { return l->Cell(row, l->Column(header)); }
    // A message of the trade message list holds the text.
    static bool HasMessage(CTradeBar* bar, const std::string& part)
    {
        auto tMsg = TablesOf(bar->Model().Core()).LockMessages();
        for (std::size_t i = 0; i < tMsg->m_arrMessage.GetSize(); ++i)
            if (tMsg->m_arrMessage.Oldest(i).strText.find(part) != std::string::npos)
                return true;
        return false;
    }
    // What the grid draws equals what the list holds, colour codes aside.
    void ExpectGridShowsRows(CTradeInfoDlg* l)
    {
        for (int r = 0; r < l->RowCount(); ++r)
            for (int c = 0; c < l->Grid().GetColumnCount(); ++c) {
                std::string shown = l->Grid().GetItemText(r + 1, c);
                const int id = l->Grid().GetColumnId(c);
                if (const GridColRec* rec = l->Grid().GetColumnRec(id); rec && rec->bKind == 3 && !shown.empty())
                    shown.erase(0, 1);
                EXPECT_EQ(shown, l->Cell(r, id)) << "row " << r << " column " << id;
            }
    }
    std::size_t OrderCount(CTradeBar* bar)
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tOrd = t.LockOrders();
        return tOrd->m_arrOrder.GetSize();
    }
    TRADEORDER OrderAt(CTradeBar* bar, std::size_t i)
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tOrd = t.LockOrders();
        return tOrd->m_arrOrder[i];
    }
    // orders the front has numbered (taken by the exchange)
    std::size_t NumberedOrders(CTradeBar* bar)
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tOrd = t.LockOrders();
        std::size_t n = 0;
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i)
            n += tOrd->m_arrOrder[i].dwOrderNo != 0;
        return n;
    }

    // The station's prices of its first contract on the trade side as the user sees them: a push
    // brings them in (again, when one went by before the contract was asked for; the quotes of an
    // earlier frame in the process may linger until then).
    bool SeesTheStationsPrices(CTradeBar* bar)
    {
        const double divisor = sim::SharedFutures(station->Market())[0].nDivisor;
        auto same = [&] {
            const sim::SimQuote& q = station->Market().Contracts()[0].q;
            BYTE key[9] = {};
            std::memcpy(key, Securities().pQhCode[0].abKey, 7);
            ITradeMarket& m = bar->Model().Core().Market();
            TRADEQUOTE t;
            return m.GetQuote(m.FindContract(key), t) && t.dAsk1 == q.nAsk / divisor && t.dBid1 == q.nBid / divisor;
        };
        for (int push = 0; push < 10; ++push) {
            station->PushOnce();
            if (bvtest::WaitFor(same, 1000))
                return true;
        }
        return false;
    }

    // The frame within the screen (the offscreen screen is smaller than the frame the fixture
    // shows), so that the mouse reaches every part of the bar.
    void FitFrameToScreen()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        frame->MoveWindow(0, 0, screen.width() - 4, screen.height() - 4);
        PumpWaitingMessages();
    }
    // A click (or double click) at a point of w, given to the widget under that point as the
    // mouse gives it; false when no window is there.
    static bool ClickWhereTheMouseIs(QWidget* w, QPoint at, bool right = false, bool dbl = false)
    {
        const QPoint global = w->mapToGlobal(at);
        QWidget* under = QApplication::widgetAt(global);
        if (!under)
            return false;
        const QPoint local = under->mapFromGlobal(global);
        bvtest::clickAt(under, local.x(), local.y(), dbl, right);
        return true;
    }
    // A double click where the list's cell of the row (its data row) and column header is, scrolled
    // into view first; false when the cell is not shown or no window is there.
    static bool DoubleClickCell(CTradeInfoDlg* l, int row, const std::string& header)
    {
        CGridCtrl& g = l->Grid();
        const int id = l->Column(header);
        int display = -1;
        for (int c = 0; c < g.GetColumnCount(); ++c)
            if (g.GetColumnId(c) == id)
                display = c;
        g.EnsureVisible(row + 1, display);
        PumpWaitingMessages();
        CRect rc;
        if (!g.GetCellRect(row + 1, display, rc))
            return false;
        const bool clicked =
            ClickWhereTheMouseIs(g.GetWidget(), QPoint(rc.CenterPoint().x, rc.CenterPoint().y), false, true);
        PumpWaitingMessages();
        return clicked;
    }
    static bool ClickControl(CWnd* c)
    {
        CRect rc;
        c->GetClientRect(&rc);
        return ClickWhereTheMouseIs(c->GetWidget(), QPoint(rc.CenterPoint().x, rc.CenterPoint().y));
    }

    // A click where the investor's funds row is: the right button opens its account menu, answered
    // with the command.
    void ClickFundsRow(CTradeBar* bar, const std::string& investor, UINT menuCommand = 0)
    {
        bar->SetPage(0);
        const int row = FindRow(bar, bar->List(), "帐号", investor);
        ASSERT_GE(row, 0) << investor;
        CGridCtrl& g = bar->List()->Grid();
        CRect rc;
        ASSERT_TRUE(g.GetCellRect(row + 1, 0, rc));
        if (menuCommand)
            PushMenuAnswer(menuCommand);
        ASSERT_TRUE(
            ClickWhereTheMouseIs(g.GetWidget(), QPoint(rc.CenterPoint().x, rc.CenterPoint().y), menuCommand != 0));
        // a chosen command arrives posted: it runs before this returns
        PumpWaitingMessages();
    }

    // more of each account's holdings, seeded once the station's tables are known
    std::function<void(CCtpFront::Account&)> seed;
    bvtest::TempProgramDir dir;
    std::unique_ptr<sim::CSimStation> station;
    CCtpFront front;
    std::unique_ptr<bvtest::SilentRelay> relay; // between the frame and the front, when asked for
    CMainFrame* frame = nullptr;
    HWND hFrame = 0;
    std::string code;
};

} // namespace tradeui
