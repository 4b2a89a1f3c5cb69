// Several CTP accounts in the running frame against the simulated front, each named by its own key
// however they were logged in: three accounts logged in with 不记住 (all of account number 0) keep
// their own positions, a click on a funds row makes that account the one the menu ticket and the
// account menu act on, and 帐户退出 logs out that account alone; the keypad's quick-order form
// sends to its own account after an account before it left, and its confirmation names it; an
// open ticket reloads its closable lots when its own account's position changes.
#include "support/TradeFrame.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/QuickOrderDlg.h"
#include "trading/ui/QuickTradeMenuDlg.h"
#include "trading/ui/TradeConfigSheet.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskAccounts : public tradeui::TradeFrame {
protected:
    // Every investor holds a long of 2, 3, 4 ... (today's) by the last digit of its id.
    static int Held(const std::string& user) { return 2 + (user.back() - '1'); }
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

} // namespace
