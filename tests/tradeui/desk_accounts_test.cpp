// Several CTP accounts in the running frame against the simulated front, each named by its own key
// however they were logged in: three accounts logged in with 不记住 (all of account number 0) keep
// their own positions, a click on a funds row makes that account the one the menu ticket and the
// account menu act on, and 帐户退出 logs out that account alone; the keypad's quick-order form
// sends to its own account after an account before it left, and its confirmation names it; an
// open ticket reloads its closable lots when its own account's position changes; an account's orders
// and triggers stay its own after it left, across another login and a restart; sessions logged in
// without a number keep their CTP flow files apart.
#include "support/TradeFrame.h"
#include "ctpapi/CtpWire.h"
#include "platform/core/FileIO.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/QuickOrderDlg.h"
#include "trading/ui/QuickTradeMenuDlg.h"
#include "trading/ui/TradeConfigSheet.h"

#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <initializer_list>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskAccounts : public tradeui::TradeFrame {
protected:
    // Every investor holds a long of 2, 3, 4 ... (today's) by the last digit of its id.
    static int Held(const std::string& user) { return 2 + (user.back() - '1'); }
    // one more investor of the broker at the front, holding nothing
    void AddFrontAccount(const std::string& user)
    {
        CCtpFront::Account a;
        a.broker = "9999";
        a.user = user;
        a.password = "secret1";
        front.AddAccount(a);
    }
    void SeedHoldings()
    {
        seed = [](CCtpFront::Account& a) {
            auto& p = a.positions.at(0);
            p.Position = p.TodayPosition = Held(a.user);
            p.PositionCost = p.OpenCost = 360000.0 * Held(a.user);
        };
    }
    // The investor's position row in the contract: its total, -1 without one.
    int PositionTotal(CTradeBar* bar, const std::string& investor)
    {
        bar->SetPage(1);
        const int row = FindRow(bar, bar->List(), "帐号", investor, "合约", code);
        return row < 0 ? -1 : std::atoi(Cell(bar->List(), row, "总仓").c_str());
    }
    // Accounts 10001, 10002 and 10003 logged in through the dialog, the frame within the screen.
    CTradeBar* ThreeAccounts(bool rememberNone = false)
    {
        BarSetup s;
        s.pushMs = 0;
        s.users = {"10001", "10002", "10003"};
        s.rememberNone = rememberNone;
        CTradeBar* bar = StartBar(s);
        if (bar)
            FitFrameToScreen();
        return bar;
    }
    // The menu's ticket on the page's contract: a resting buy of 1 at 70000 sent from it; the
    // account it showed.
    std::string BuyFromTheMenuTicket(const std::string& png = {})
    {
        std::string account;
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            {
                // the account item reads "id-name@server"
                const std::string item = d.GetDlgItemText(IDC_OD_ACCOUNT).c_str();
                account = item.substr(0, item.find('-'));
            }
            if (!png.empty())
                Shot(d.GetWidget(), png);
            d.SetDlgItemText(IDC_OT_PRICE, "70000");
            d.SetDlgItemText(IDC_OT_LOTS, "1");
            d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
        return account;
    }
    // The user's next login is refused; every link drops so that all log in again.
    void RefuseNextLogin(const std::string& user)
    {
        front.SetLoginError(user, 3, "CTP:不合法的登录");
        front.DropLinks();
    }
    // The menu's ticket on the page's contract: a buy of 1 at price, a trigger when one is given;
    // the account it showed.
    std::string OrderFromTheMenuTicket(const std::string& price, const std::string& trigger = {})
    {
        std::string account;
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            const std::string item = d.GetDlgItemText(IDC_OD_ACCOUNT).c_str();
            account = item.substr(0, item.find('-'));
            d.SetDlgItemText(IDC_OT_PRICE, price.c_str());
            d.SetDlgItemText(IDC_OT_LOTS, "1");
            if (!trigger.empty()) {
                d.CheckDlgButton(IDC_OD_CHECK_FIRST + COrderTicket::C_TRIGGER, 1);
                d.SendMessage(WM_COMMAND, IDC_OD_CHECK_FIRST + COrderTicket::C_TRIGGER, 0);
                d.SetDlgItemText(IDC_OD_TRIGGER, trigger.c_str());
            }
            d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
        return account;
    }
    static void AnswerLoginWithoutANumber(const std::string& user, bool clearFlow = false)
    {
        tradeui::AnswerTradeLogin(user, true, clearFlow);
    }
    // One more account through the bar's login dialog, with 不记住.
    void LogInWithoutANumber(CTradeBar* bar, const std::string& user, bool clearFlow = false)
    {
        AnswerLoginWithoutANumber(user, clearFlow);
        bar->GroupLogin();
        ASSERT_TRUE(WaitFor([&] { return Listed(bar, user); }, 20000)) << bar->MessageLine();
    }
    // The program started again on the same directory, station and front; user logs in first.
    CTradeBar* Reopen(const std::string& user, bool clearFlow = false)
    {
        CMainFrame* f = OpenFrame();
        frame = f;
        if (!f)
            return nullptr;
        AnswerLoginWithoutANumber(user, clearFlow);
        f->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
        CTradeBar* bar = TradeBarOf(f->TradeBar());
        if (!bar || !WaitFor([&] { return Listed(bar, user); }, 20000))
            return nullptr;
        return bar;
    }
    // The program closed; every session has left the front.
    void Close()
    {
        bvtest::CloseFrame(hFrame, 10000);
        hFrame = 0;
        frame = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] { return front.Sessions("10001") + front.Sessions("10002") + front.Sessions("10003") == 0; }, 10000));
    }
    // The CTP flow folders of the program's second trade directory.
    std::set<std::filesystem::path> FlowFolders()
    {
        std::string dir2 = ProgramPaths().strTradeDir2.c_str();
        std::replace(dir2.begin(), dir2.end(), '\\', '/');
        std::set<std::filesystem::path> v;
        for (const auto& e : std::filesystem::directory_iterator(dir2))
            if (e.is_directory())
                v.insert(e.path());
        return v;
    }
    // A resume file the front's stream would have left in a flow folder.
    static std::filesystem::path Resume(const std::filesystem::path& folder)
    {
        std::ofstream(folder / "Private.con") << "resume";
        return folder / "Private.con";
    }
    // The investor's rows on the orders, fills and triggers pages (or the pages named).
    int RowsOf(CTradeBar* bar, const std::string& investor, std::initializer_list<int> pages = {2, 3, 5})
    {
        int n = 0;
        for (const int page : pages) {
            bar->SetPage(page);
            bar->FillPage(page, true);
            CTradeInfoDlg* l = page == 2 ? bar->OrderList() : bar->List();
            const int col = l->Column("帐号");
            for (int r = 0; col >= 0 && r < l->RowCount(); ++r)
                n += l->Cell(r, col) == investor;
        }
        return n;
    }
    bool Listed(CTradeBar* bar, const std::string& investor)
    {
        for (std::size_t i = 0; i < bar->Model().AccountCount(); ++i)
            if (FieldText(bar->Model().AccountAt(i).szInvestor) == investor)
                return (bar->Model().AccountAt(i).bLogin & 1) != 0;
        return false;
    }
};

TEST_F(DeskAccounts, AccountsWithoutANumberKeepTheirPositionsSelectionTicketsAndLogout)
{
    SeedHoldings();
    CTradeBar* bar = ThreeAccounts(true);
    ASSERT_NE(bar, nullptr);
    const std::vector<std::string> users = {"10001", "10002", "10003"};
    for (std::size_t i = 0; i < 3; ++i)
        ASSERT_EQ(+bar->Model().AccountAt(i).wId, 0) << "logged in without a number";
    // each account's position answer leaves the others' positions alone
    for (const std::string& u : users) {
        SCOPED_TRACE(u);
        EXPECT_TRUE(WaitFor([&] { return PositionTotal(bar, u) == Held(u); }, 10000)) << PositionTotal(bar, u);
    }
    Shot(bar->GetWidget(), "desk_accounts_positions");

    // a click on a funds row makes that account the current one: the menu ticket is its, and the
    // order it sends reaches that account at the front
    ASSERT_TRUE(ShowContractList());
    for (std::size_t row : {std::size_t{1}, std::size_t{2}, std::size_t{0}}) {
        const std::string u = users[row];
        SCOPED_TRACE(u);
        ClickFundsRow(bar, u);
        EXPECT_EQ(bar->Model().CurrentAccount(), row);
        EXPECT_EQ(std::string(bar->GetDlgItemText(IDC_TB_ACCOUNT).c_str()), u);
        EXPECT_EQ(BuyFromTheMenuTicket(row == 2 ? "desk_accounts_ticket" : ""), u);
        EXPECT_TRUE(WaitFor([&] { return front.Orders(u).size() == 1; }, 10000)) << bar->MessageLine();
    }
    for (const std::string& u : users)
        EXPECT_EQ(front.Orders(u).size(), 1u) << u;

    // 帐户退出 on the second account's row: it alone leaves
    ClickFundsRow(bar, "10002", ID_ACCOUNT_LOGOUT);
    ASSERT_TRUE(WaitFor([&] { return front.Sessions("10002") == 0; }, 10000));
    EXPECT_EQ(bar->Model().AccountCount(), 2u);
    EXPECT_EQ(front.Sessions("10001"), 1);
    EXPECT_EQ(front.Sessions("10003"), 1);
    EXPECT_EQ(PositionTotal(bar, "10002"), -1);
    EXPECT_EQ(PositionTotal(bar, "10001"), Held("10001"));
    EXPECT_EQ(PositionTotal(bar, "10003"), Held("10003"));
    // the third account's row still selects the third account
    ClickFundsRow(bar, "10003");
    EXPECT_EQ(std::string(bar->GetDlgItemText(IDC_TB_ACCOUNT).c_str()), "10003");
    EXPECT_EQ(FieldText(bar->Model().AccountAt(bar->Model().CurrentAccount()).szInvestor), "10003");
}

// The keypad's form started on the second of three accounts; the first leaves (its re-login is
// refused) while the form is shown: Enter sends to the second, and the confirmation says so.
// The funds list with its account column moved by the user: a click on that column's header sorts by
// the accounts, a second click turns the order round.
TEST_F(DeskAccounts, AHeaderClickSortsByTheColumnClickedAfterTheColumnsWereMoved)
{
    CTradeBar* bar = ThreeAccounts(true);
    ASSERT_NE(bar, nullptr);
    bar->SetPage(0);
    CTradeInfoDlg* l = bar->List();
    CGridCtrl& g = l->Grid();
    const int account = l->Column("帐号");
    ASSERT_GE(account, 0);
    ASSERT_TRUE(WaitFor([&] { return l->RowCount() == 3; }, 10000)) << l->RowCount();
    const auto shownAt = [&](int id) {
        for (int d = 0; d < g.GetColumnCount(); ++d)
            if (g.GetColumnId(d) == id)
                return d;
        return -1;
    };
    const auto headerPoint = [&](int display) {
        CRect rc;
        EXPECT_TRUE(g.GetCellRect(0, display, rc));
        return QPoint(rc.CenterPoint().x, rc.CenterPoint().y);
    };
    // the account header dragged two columns to the right, as the mouse does it
    const int from = shownAt(account);
    ASSERT_GE(from, 0);
    ASSERT_LT(from + 2, g.GetColumnCount());
    {
        const QPoint a = headerPoint(from), b = headerPoint(from + 2);
        QWidget* under = QApplication::widgetAt(g.GetWidget()->mapToGlobal(a));
        ASSERT_NE(under, nullptr);
        const auto send = [&](QEvent::Type t, QPoint at, Qt::MouseButtons held) {
            const QPoint p = under->mapFromGlobal(g.GetWidget()->mapToGlobal(at));
            QMouseEvent e(t, QPointF(p), QPointF(under->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(under, &e);
        };
        send(QEvent::MouseButtonPress, a, Qt::LeftButton);
        send(QEvent::MouseMove, (a + b) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, b, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, b, Qt::NoButton);
        PumpWaitingMessages();
    }
    const int moved = shownAt(account);
    ASSERT_NE(moved, from) << "the header drag moved nothing";
    const auto accounts = [&] {
        std::vector<std::string> v;
        for (int r = 0; r < l->RowCount(); ++r)
            v.push_back(l->Cell(r, account));
        return v;
    };
    const std::vector<std::string> up = {"10001", "10002", "10003"}, down = {"10003", "10002", "10001"};
    ASSERT_TRUE(ClickWhereTheMouseIs(g.GetWidget(), headerPoint(moved)));
    PumpWaitingMessages();
    EXPECT_EQ(accounts(), up);
    ASSERT_TRUE(ClickWhereTheMouseIs(g.GetWidget(), headerPoint(moved)));
    PumpWaitingMessages();
    EXPECT_EQ(accounts(), down);
    Shot(bar->GetWidget(), "desk_accounts_sorted_by_a_moved_column");
}

TEST_F(DeskAccounts, TheQuickOrderFormSendsToItsAccountAfterAnAccountBeforeItLeft)
{
    CTradeBar* bar = ThreeAccounts();
    ASSERT_NE(bar, nullptr);
    ClickFundsRow(bar, "10002");
    ASSERT_TRUE(ShowContractList());
    // "4.启用小键盘下单模式" ticked in the sheet
    PushDialogHandler([](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_PROPERTYSHEET);
        auto& sheet = static_cast<CTradeConfigSheet&>(d);
        static_cast<CButton*>(sheet.m_base.GetDlgItem(static_cast<int>(TaBaseSwitchBox(8))))->SetCheck(1);
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    frame->SendMessage(WM_COMMAND, ID_TRADE_SETTINGS, 0);
    ASSERT_NE(bar->QuickMenu(), nullptr);
    ASSERT_TRUE(ClickControl(bar->QuickMenu()->GetDlgItem(IDC_QM_BUY)));
    ASSERT_TRUE(WaitFor([&] { return bar->ViewMode() == 3; }, 3000));
    CQuickOrderDlg* q = bar->QuickOrder();
    ASSERT_NE(q, nullptr);

    RefuseNextLogin("10001");
    ASSERT_TRUE(WaitFor(
        [&] { return bar->Model().AccountCount() == 2 && Listed(bar, "10002") && Listed(bar, "10003"); }, 20000))
        << bar->MessageLine();
    ASSERT_EQ(bar->ViewMode(), 3);
    q->SetDlgItemText(IDC_QO_LOTS, "1");
    q->SetDlgItemText(IDC_QO_PRICE, "70000");
    std::string asked;
    PushDialogHandler([&](CDialog& d) {
        asked = d.GetDlgItemText(IDC_C3_TEXT).c_str();
        Shot(d.GetWidget(), "desk_accounts_quick_confirm");
        d.SendMessage(WM_COMMAND, IDC_C3_B1, 0);
    });
    CWnd* price = q->GetDlgItem(IDC_QO_PRICE);
    price->SetFocus();
    bvtest::typeKey(price->GetWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10002").size() == 1; }, 10000)) << bar->MessageLine();
    EXPECT_TRUE(front.Orders("10003").empty());
    EXPECT_NE(asked.find("10002"), std::string::npos) << asked;
}

// The ticket shows the second account while the first is current; a fill of the second account's
// resting buy raises its long, and the open ticket's closable lots follow; so they do after the
// first account left and the second moved up a row.
TEST_F(DeskAccounts, AnOpenTicketReloadsTheClosableLotsOfItsOwnAccount)
{
    CTradeBar* bar = ThreeAccounts();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ShowContractList());
    // two resting buys of the second account
    ClickFundsRow(bar, "10002");
    EXPECT_EQ(BuyFromTheMenuTicket(), "10002");
    EXPECT_EQ(BuyFromTheMenuTicket(), "10002");
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10002").size() == 2; }, 10000)) << bar->MessageLine();
    const int ref = std::atoi(front.Orders("10002")[0].OrderRef), ref2 = std::atoi(front.Orders("10002")[1].OrderRef);
    ClickFundsRow(bar, "10001");
    ASSERT_EQ(bar->Model().CurrentAccount(), 0u);
    ASSERT_TRUE(WaitFor([&] { return PositionTotal(bar, "10002") == 2; }, 10000));

    std::string before, after, moved;
    PushDialogHandler([&](CDialog& d) {
        auto* acc = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_ACCOUNT));
        acc->SetCurSel(1);
        d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_OD_ACCOUNT | (CBN_SELCHANGE << 16)), 0);
        auto* dir = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_DIRECTION));
        dir->SetCurSel(1);
        d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_OD_DIRECTION | (CBN_SELCHANGE << 16)), 0);
        before = d.GetDlgItemText(IDC_OD_CLOSABLE).c_str();
        front.Fill("10002", ref, 1, 70000);
        const auto shows = [&](const char* text) {
            return std::string(d.GetDlgItemText(IDC_OD_CLOSABLE).c_str()) == text;
        };
        WaitFor([&] { return shows("可平/今:3/3"); }, 10000);
        after = d.GetDlgItemText(IDC_OD_CLOSABLE).c_str();
        Shot(d.GetWidget(), "desk_accounts_ticket_reloaded");
        RefuseNextLogin("10001");
        ASSERT_TRUE(WaitFor(
            [&] { return bar->Model().AccountCount() == 2 && Listed(bar, "10002") && Listed(bar, "10003"); }, 20000))
            << bar->MessageLine();
        front.Fill("10002", ref2, 1, 70000);
        WaitFor([&] { return shows("可平/今:4/4"); }, 10000);
        moved = d.GetDlgItemText(IDC_OD_CLOSABLE).c_str();
        d.OnCancel();
    });
    frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    EXPECT_EQ(before, "可平/今:2/2");
    EXPECT_EQ(after, "可平/今:3/3");
    EXPECT_EQ(moved, "可平/今:4/4");
}

// 10001, logged in without a number, leaves a resting buy and a buy trigger; 帐户退出; 10003 logs in
// the same way and takes the id 0 10001 had. None of 10001's rows shows under 10003, the price
// falling through the trigger sends nothing for either, and 全撤 cancels through 10003's session only
// 10003's own order. 10001, logged in again, finds its order and its trigger, which acts for it at the
// next push. After a restart on the same day, 10003 logging in first again sees none of 10001's
// records, and 10001 finds them when it logs in.
TEST_F(DeskAccounts, AnAccountsRecordsStayItsOwnAfterItLeftAcrossLoginsAndARestart)
{
    BarSetup s;
    s.pushMs = 0;
    s.users = {"10001", "10002"};
    s.rememberNone = true;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    AddFrontAccount("10003");
    ASSERT_TRUE(ShowContractList());

    const LONG last = station->Market().Contracts()[0].q.nLast;
    const LONG trigger = last - last / 50;
    ClickFundsRow(bar, "10001");
    EXPECT_EQ(OrderFromTheMenuTicket("60000"), "10001");
    EXPECT_EQ(OrderFromTheMenuTicket("70000", std::to_string(trigger)), "10001");
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000)) << bar->MessageLine();
    ASSERT_EQ(TablesOf(bar->Model().Core()).LockOrders()->m_arrTrigger.GetSize(), 1u);

    ClickFundsRow(bar, "10001", ID_ACCOUNT_LOGOUT);
    ASSERT_TRUE(WaitFor([&] { return front.Sessions("10001") == 0; }, 10000));
    // the bar says the trigger waits
    EXPECT_TRUE(WaitFor([&] { return bar->MessageLine().find("条件单") != std::string::npos; }, 10000))
        << bar->MessageLine();
    LogInWithoutANumber(bar, "10003");
    ASSERT_TRUE(Listed(bar, "10003"));
    // the investor's rows on the orders, fills and triggers pages
    const auto rowsOf = [&](const std::string& investor) { return RowsOf(bar, investor); };
    EXPECT_EQ(rowsOf("10003"), 0);
    EXPECT_EQ(rowsOf("10001"), 0);
    Shot(bar->GetWidget(), "desk_accounts_newcomer_triggers");

    // the price falls through the trigger: it waits for its own account
    station->Market().SetContractLast(0, last - last / 25);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    // a resting buy of 10003's own: the session's orders reach the front in order
    ClickFundsRow(bar, "10003");
    ASSERT_TRUE(ShowContractList());
    EXPECT_EQ(OrderFromTheMenuTicket("60000"), "10003");
    ASSERT_TRUE(WaitFor([&] { return !front.Orders("10003").empty(); }, 10000)) << bar->MessageLine();
    EXPECT_EQ(front.Orders("10003").size(), 1u) << "the trigger acted for the newcomer";
    EXPECT_EQ(front.Orders("10001").size(), 1u) << "the trigger acted while its account was out";

    // 全撤 on the orders page: only 10003's order is cancelled, and only through its session
    const auto actions = [&] {
        const auto r = front.Requests();
        return std::count(r.begin(), r.end(), ctpwire::T_ReqOrderAction);
    };
    const auto before = actions();
    bar->SetPage(2);
    ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_ACTION1)));
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10003")[0].OrderStatus == THOST_FTDC_OST_Canceled; }, 10000));
    EXPECT_EQ(actions(), before + 1);
    EXPECT_EQ(front.Orders("10001")[0].OrderStatus, THOST_FTDC_OST_NoTradeQueueing);

    // 10001 again: its order and trigger are its own, and the trigger acts for it
    LogInWithoutANumber(bar, "10001");
    EXPECT_TRUE(WaitFor([&] { return rowsOf("10001") >= 2; }, 10000)) << rowsOf("10001");
    Shot(bar->GetWidget(), "desk_accounts_back_triggers");
    station->PushOnce();
    EXPECT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 2; }, 10000)) << bar->MessageLine();
    EXPECT_EQ(front.Orders("10003").size(), 1u);
    // the trigger's order and its fill reach the bar before the rows to keep are counted
    EXPECT_TRUE(WaitFor(
        [&] {
            return RowsOf(bar, "10001", {2}) == static_cast<int>(front.Orders("10001").size()) &&
                   RowsOf(bar, "10001", {3}) == static_cast<int>(front.Trades("10001").size());
        },
        10000))
        << rowsOf("10001");

    // a restart on the same day: 10003 first
    const int kept = rowsOf("10001"), keptNewcomer = rowsOf("10003");
    ASSERT_GT(kept, 0);
    bvtest::CloseFrame(hFrame, 10000);
    hFrame = 0;
    frame = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] { return front.Sessions("10001") + front.Sessions("10002") + front.Sessions("10003") == 0; }, 10000));
    bar = Reopen("10003");
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    EXPECT_EQ(rowsOf("10003"), keptNewcomer) << "its own records";
    EXPECT_EQ(rowsOf("10001"), 0);
    EXPECT_EQ(rowsOf("10002"), 0);
    LogInWithoutANumber(bar, "10001");
    EXPECT_TRUE(WaitFor([&] { return rowsOf("10001") == kept; }, 10000)) << rowsOf("10001") << " of " << kept;
    EXPECT_EQ(rowsOf("10003"), keptNewcomer);
    Shot(bar->GetWidget(), "desk_accounts_after_restart");
}

// Two sessions logged in without a number (both of id 0) have flow folders of their own: "CTP流清空"
// on the second login leaves the first's resume files alone, and clears the second's own when it
// logs in again with it.
TEST_F(DeskAccounts, SessionsWithoutANumberKeepTheirFlowFilesApart)
{
    namespace fs = std::filesystem;
    BarSetup s;
    s.pushMs = 0;
    s.rememberNone = true;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    AddFrontAccount("10002");
    std::string dir2 = ProgramPaths().strTradeDir2.c_str();
    std::replace(dir2.begin(), dir2.end(), '\\', '/');
    const auto folders = [&] {
        std::set<fs::path> v;
        for (const auto& e : fs::directory_iterator(dir2))
            if (e.is_directory())
                v.insert(e.path());
        return v;
    };
    const auto resume = [](const fs::path& folder) {
        std::ofstream(folder / "Private.con") << "resume";
        return folder / "Private.con";
    };
    const std::set<fs::path> before = folders();
    ASSERT_EQ(before.size(), 1u);
    const fs::path first = resume(*before.begin());

    LogInWithoutANumber(bar, "10002", true);
    std::set<fs::path> after = folders();
    ASSERT_EQ(after.size(), 2u) << "the second session shares the first's flow folder";
    EXPECT_TRUE(fs::exists(first));
    after.erase(*before.begin());
    const fs::path own = resume(*after.begin());

    ClickFundsRow(bar, "10002", ID_ACCOUNT_LOGOUT);
    ASSERT_TRUE(WaitFor([&] { return front.Sessions("10002") == 0; }, 10000));
    LogInWithoutANumber(bar, "10002", true);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(folders().size(), 2u);
}

// A session resumes its streams from its own investor's flow folder in every run, whichever account
// logs in first: after a restart 10002 logs in first with "CTP流清空", which clears its own folder of
// the first run and leaves 10001's alone; 10001 then finds its folder again.
TEST_F(DeskAccounts, FlowFoldersWithoutANumberStayTheirInvestorsAcrossARestart)
{
    namespace fs = std::filesystem;
    BarSetup s;
    s.pushMs = 0;
    s.rememberNone = true;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    AddFrontAccount("10002");
    const std::set<fs::path> first = FlowFolders();
    ASSERT_EQ(first.size(), 1u);
    LogInWithoutANumber(bar, "10002");
    std::set<fs::path> both = FlowFolders();
    ASSERT_EQ(both.size(), 2u);
    const fs::path of10001 = Resume(*first.begin());
    both.erase(*first.begin());
    const fs::path of10002 = Resume(*both.begin());

    Close();
    bar = Reopen("10002", true);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(fs::exists(of10002)) << "10002 cleared another folder than its own";
    EXPECT_TRUE(fs::exists(of10001)) << "10002 cleared 10001's resume files";
    LogInWithoutANumber(bar, "10001");
    EXPECT_EQ(FlowFolders().size(), 2u);
    EXPECT_TRUE(fs::exists(of10001));
}

// The day's files hold the records of an investor not seen again as an older program left them: under
// 0, without saying whose (its position, a fill, and a buy trigger the price has fallen through; no
// orders). In three starts on that folder 10001 and 10002 log in in another order each time: neither
// ever shows one of those records, the trigger never acts through either's session, and each finds
// its own orders of the earlier starts.
TEST_F(DeskAccounts, RecordsOfNoKnownAccountStayNobodysAcrossStartsInAnyLoginOrder)
{
    BarSetup s;
    s.pushMs = 0;
    s.users = {"10003"};
    s.rememberNone = true;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    AddFrontAccount("10001");
    AddFrontAccount("10002");
    ASSERT_TRUE(ShowContractList());
    const LONG last = station->Market().Contracts()[0].q.nLast;
    EXPECT_EQ(OrderFromTheMenuTicket("60000"), "10003");
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10003").size() == 1; }, 10000)) << bar->MessageLine();
    ASSERT_TRUE(front.Fill("10003", std::atoi(front.Orders("10003")[0].OrderRef), 1, 60000));
    EXPECT_EQ(OrderFromTheMenuTicket("70000", std::to_string(last - last / 50)), "10003");
    ASSERT_TRUE(WaitFor([&] { return RowsOf(bar, "10003") == 3; }, 10000)) << RowsOf(bar, "10003");
    Close();
    std::string tradeDir = ProgramPaths().strTradeDir.c_str();
    std::replace(tradeDir.begin(), tradeDir.end(), '\\', '/');
    ASSERT_TRUE(std::filesystem::remove(tradeDir + "20240105Zh"));
    ASSERT_TRUE(std::filesystem::remove(tradeDir + "20240105Wt"));
    station->Market().SetContractLast(0, last - last / 25);

    const std::pair<std::string, std::string> starts[] = {{"10001", "10002"}, {"10002", "10001"}, {"10001", "10002"}};
    std::size_t n = 0;
    for (const auto& [first, second] : starts) {
        ++n;
        SCOPED_TRACE(testing::Message() << "start " << n << ": " << first << " first");
        bar = Reopen(first);
        ASSERT_NE(bar, nullptr);
        FitFrameToScreen();
        LogInWithoutANumber(bar, second);
        ASSERT_TRUE(ShowContractList());
        ASSERT_TRUE(SeesTheStationsPrices(bar));
        // a resting buy of each: a session's orders reach the front in order, after any the trigger sent
        for (const std::string& u : {first, second}) {
            ClickFundsRow(bar, u);
            ASSERT_TRUE(ShowContractList());
            EXPECT_EQ(OrderFromTheMenuTicket("60000"), u);
            ASSERT_TRUE(WaitFor([&] { return front.Orders(u).size() >= n; }, 10000)) << bar->MessageLine();
        }
        for (const std::string& u : {first, second}) {
            EXPECT_EQ(front.Orders(u).size(), n) << "the trigger acted for " << u;
            EXPECT_TRUE(WaitFor([&] { return RowsOf(bar, u) == static_cast<int>(n); }, 10000))
                << u << " shows " << RowsOf(bar, u) << " rows";
        }
        Shot(bar->GetWidget(), "desk_accounts_nobodys_records_" + std::to_string(n));
        Close();
    }
    EXPECT_EQ(front.Orders("10003").size(), 1u) << "the trigger acted for its own investor while it was out";
}

// 10001 leaves a buy trigger waiting; 10002 logs in while the front reports the next trading day: the
// message line names 10001's one local order that the switch set aside, and the triggers page no
// longer lists it. 10001 logs in again on its day: the trigger is back and acts for it.
TEST_F(DeskAccounts, ADaySwitchSaysWhichLocalOrdersItSetsAsideAndTheyComeBackWithTheirDay)
{
    BarSetup s;
    s.pushMs = 0;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    AddFrontAccount("10002");
    ASSERT_TRUE(ShowContractList());
    const LONG last = station->Market().Contracts()[0].q.nLast;
    EXPECT_EQ(OrderFromTheMenuTicket("70000", std::to_string(last - last / 50)), "10001");
    ASSERT_TRUE(WaitFor([&] { return RowsOf(bar, "10001") == 1; }, 10000)) << bar->MessageLine();

    // the triggers page shown: it follows the switch by itself
    bar->SetPage(5);
    bar->FillPage(5, true);
    ASSERT_EQ(bar->List()->RowCount(), 1);
    front.SetTradingDay("20240108");
    LogInWithoutANumber(bar, "10002");
    EXPECT_TRUE(WaitFor([&] { return bar->MessageLine().find("帐户10001的1个本地委托") != std::string::npos; }, 10000))
        << bar->MessageLine();
    EXPECT_TRUE(WaitFor([&] { return bar->List()->RowCount() == 0; }, 10000));
    Shot(bar->GetWidget(), "desk_accounts_day_switch");
    EXPECT_EQ(RowsOf(bar, "10001"), 0);

    front.SetTradingDay("20240105");
    ClickFundsRow(bar, "10001", ID_ACCOUNT_LOGOUT);
    ASSERT_TRUE(WaitFor([&] { return front.Sessions("10001") == 0; }, 10000));
    tradeui::AnswerTradeLogin("10001", false);
    bar->GroupLogin();
    ASSERT_TRUE(WaitFor([&] { return Listed(bar, "10001"); }, 20000)) << bar->MessageLine();
    EXPECT_TRUE(WaitFor([&] { return RowsOf(bar, "10001") == 1; }, 10000)) << RowsOf(bar, "10001");
    station->Market().SetContractLast(0, last - last / 25);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    EXPECT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000)) << bar->MessageLine();
    EXPECT_TRUE(front.Orders("10002").empty());
}

// How the day's files came to be damaged between two starts.
enum class DayDamage { OwnersCut, OwnersEmpty, OwnersGarbled, NamedJunkAhead };

struct DamagedDayCase {
    DayDamage damage;
    bool rememberNone; // 10001 logs in without its number
    const char* name;
    const char* told; // what the note of the damage says
};

void PrintTo(const DamagedDayCase& c, std::ostream* os) { *os << c.name; }

class DeskDamagedDay : public DeskAccounts, public ::testing::WithParamInterface<DamagedDayCase> {
protected:
    // The program started again on the same directory, station and front; 10001 logs in.
    CTradeBar* Restart(bool rememberNone)
    {
        frame = OpenFrame();
        if (!frame)
            return nullptr;
        tradeui::AnswerTradeLogin("10001", rememberNone);
        frame->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
        CTradeBar* bar = TradeBarOf(frame->TradeBar());
        if (!bar || !WaitFor([&] { return Listed(bar, "10001"); }, 20000))
            return nullptr;
        FitFrameToScreen();
        return bar;
    }
    // The messages of the message line that say text.
    static int Told(CTradeBar* bar, const std::string& text)
    {
        int n = 0;
        auto m = bar->Model().Core().ReadMessages();
        for (std::size_t i = 0; i < m->m_arrMessage.GetSize(); ++i)
            n += m->m_arrMessage.Oldest(i).strText.find(text) != std::string::npos;
        return n;
    }
};

// 10001 leaves a resting order and a buy trigger below the price; the program ends; the day's owners
// file is cut, emptied or garbled, or 1200 accounts' junk with owners lines comes ahead of its
// records. Started again, 10001 logs in (with its number or without): its order and trigger show, the
// damage is told once, a second trigger placed then is back at the next start, and when the price
// falls through, both fire through 10001's session; the junk's records all stay in the files.
TEST_P(DeskDamagedDay, ATradersRecordsOutliveADamagedDay)
{
    const DamagedDayCase c = GetParam();
    BarSetup s;
    s.pushMs = 0;
    s.rememberNone = c.rememberNone;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_TRUE(ShowContractList());
    const LONG last = station->Market().Contracts()[0].q.nLast;
    EXPECT_EQ(OrderFromTheMenuTicket("60000"), "10001");
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000)) << bar->MessageLine();
    EXPECT_EQ(OrderFromTheMenuTicket("70000", std::to_string(last - last / 50)), "10001");
    ASSERT_TRUE(WaitFor([&] { return RowsOf(bar, "10001") == 2; }, 10000)) << RowsOf(bar, "10001");
    Close();

    std::string tradeDir = ProgramPaths().strTradeDir.c_str();
    std::replace(tradeDir.begin(), tradeDir.end(), '\\', '/');
    const std::string day = tradeDir + "20240105";
    std::string zh, wt, cf;
    ASSERT_TRUE(ReadFileBytes(day + "Zh", zh));
    ASSERT_TRUE(ReadFileBytes(day + "Wt", wt));
    ASSERT_TRUE(ReadFileBytes(day + "Cf", cf));
    std::size_t junk = 0;
    switch (c.damage) {
    case DayDamage::OwnersCut:
        zh.resize(zh.size() - 10);
        break;
    case DayDamage::OwnersEmpty:
        zh.clear();
        break;
    case DayDamage::OwnersGarbled:
        for (std::size_t i = 0; i < zh.size(); ++i)
            zh[i] = static_cast<char>(0xA5 ^ (i * 37));
        break;
    case DayDamage::NamedJunkAhead: {
        // each junk account's order and trigger as the trader's, under a word an owners line names
        std::string jwt, jcf, jzh;
        for (WORD w = 0x1000; w < 0x1000 + 1200; ++w, ++junk) {
            TRADEORDER o;
            std::memcpy(static_cast<void*>(&o), wt.data(), sizeof o);
            o.acc.wId = w;
            // an order no front knows
            o.dwOrderNo = 0;
            o.dwRef = 0;
            o.nFrontId = 0;
            o.dwSessionId = 0;
            std::string t = cf.substr(0, sizeof(TRIGGERORDER));
            std::memcpy(t.data() + 12, &w, 2);
            std::string line = zh.substr(0, 21);
            std::memcpy(line.data(), &w, 2);
            std::snprintf(line.data() + 3, 18, "J%u", unsigned{w});
            jwt.append(reinterpret_cast<const char*>(&o), sizeof o);
            jcf += t;
            jzh += line;
        }
        wt = jwt + wt;
        cf = jcf + cf;
        zh = jzh + zh;
        ASSERT_TRUE(WriteFileAtomic(day + "Zh2", zh)); // the copy the program writes beside it
        break;
    }
    }
    ASSERT_TRUE(WriteFileAtomic(day + "Zh", zh));
    ASSERT_TRUE(WriteFileAtomic(day + "Wt", wt));
    ASSERT_TRUE(WriteFileAtomic(day + "Cf", cf));

    bar = Restart(c.rememberNone);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(WaitFor([&] { return RowsOf(bar, "10001") == 2; }, 10000)) << RowsOf(bar, "10001");
    EXPECT_EQ(Told(bar, c.told), 1) << bar->MessageLine();
    ASSERT_TRUE(ShowContractList());
    EXPECT_EQ(OrderFromTheMenuTicket("70000", std::to_string(last - last / 40)), "10001");
    ASSERT_TRUE(WaitFor([&] { return RowsOf(bar, "10001") == 3; }, 10000)) << RowsOf(bar, "10001");
    Shot(bar->GetWidget(), std::string("desk_damaged_day_") + c.name);
    Close();
    // no junk record went: every one is in the files, its owners line too
    for (const auto& [suffix, size] : {std::pair<const char*, std::size_t>{"Wt", 200}, {"Cf", 237}, {"Zh", 21}}) {
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(day + suffix, bytes)) << suffix;
        EXPECT_GE(bytes.size() / size, junk + 1) << suffix;
    }

    bar = Restart(c.rememberNone);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(WaitFor([&] { return RowsOf(bar, "10001") == 3; }, 10000)) << RowsOf(bar, "10001");
    ASSERT_TRUE(ShowContractList());
    station->Market().SetContractLast(0, last - last / 25);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    EXPECT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 3; }, 10000)) << bar->MessageLine();
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DeskDamagedDay,
    ::testing::Values(DamagedDayCase{DayDamage::OwnersCut, true, "owners_cut_no_number", "Zh已损坏"},
                      DamagedDayCase{DayDamage::OwnersCut, false, "owners_cut_number", "Zh已损坏"},
                      DamagedDayCase{DayDamage::OwnersEmpty, true, "owners_empty_no_number", "Zh已损坏"},
                      DamagedDayCase{DayDamage::OwnersEmpty, false, "owners_empty_number", "Zh已损坏"},
                      DamagedDayCase{DayDamage::OwnersGarbled, true, "owners_garbled_no_number", "Zh已损坏"},
                      DamagedDayCase{DayDamage::OwnersGarbled, false, "owners_garbled_number", "Zh已损坏"},
                      DamagedDayCase{DayDamage::NamedJunkAhead, true, "named_junk_ahead_no_number", "个帐户"},
                      DamagedDayCase{DayDamage::NamedJunkAhead, false, "named_junk_ahead_number", "个帐户"}),
    [](const ::testing::TestParamInfo<DamagedDayCase>& i) { return std::string(i.param.name); });

} // namespace
