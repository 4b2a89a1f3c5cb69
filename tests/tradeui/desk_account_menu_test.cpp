// The funds list's account menu in the running frame against the simulated CTP front, opened by a
// right click on an account's row where the mouse is: statements (latest and of a chosen day),
// password changes (a wrong old password is reported and nothing goes out), the change the front
// demands at a first login, logouts that end the sessions at the front, the weight, the group
// file, the US-dollar summary, and the bank-futures transfer against the front's balance.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFrame.h"
#include "trading/GroupAccounts.h"
#include "trading/ui/BankTransferDlg.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/SettlementDateDlg.h"

#include <QApplication>
#include <QDateEdit>

#include <sys/stat.h>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskAccountMenu : public tradeui::TradeFrame {
protected:
    // The account menu on the funds row of the investor, answered with the command.
    void AccountMenu(CTradeBar* bar, const std::string& investor, UINT command)
    {
        bar->SetPage(0);
        const int row = FindRow(bar, bar->List(), "帐号", investor);
        ASSERT_GE(row, 0);
        CGridCtrl& g = bar->List()->Grid();
        CRect rc;
        ASSERT_TRUE(g.GetCellRect(row + 1, 0, rc));
        PushMenuAnswer(command);
        ASSERT_TRUE(ClickWhereTheMouseIs(g.GetWidget(), QPoint(rc.CenterPoint().x, rc.CenterPoint().y), true));
        // the chosen command arrives posted: it runs (with its dialogs) before this returns
        PumpWaitingMessages();
    }
    // The password dialog answered: old, new and its confirmation typed, then OK.
    static void AnswerPassword(const std::string& oldPwd, const std::string& newPwd, std::string* title = nullptr,
                               const std::string& png = {})
    {
        PushDialogHandler([=](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_PASSWORD);
            if (title)
                *title = d.GetWindowText().c_str();
            d.SetDlgItemText(IDC_PW_OLD, oldPwd.c_str());
            d.SetDlgItemText(IDC_PW_NEW, newPwd.c_str());
            d.SetDlgItemText(IDC_PW_CONFIRM, newPwd.c_str());
            if (!png.empty())
                Shot(d.GetWidget(), png);
            d.OnOK();
        });
    }
    bool Shows(CTradeBar* bar, const std::string& title, const std::string& part)
    {
        CTradeTextDlg* t = bar->TextWindow();
        return t && t->Title() == title && t->Text().find(part) != std::string::npos;
    }
    // Another account logged in through the login dialog (its handlers come first).
    void LoginDialogFor(const std::string& user, const std::string& password)
    {
        PushDialogHandler([user, password](CDialog& d) {
            auto* b = static_cast<CComboBox*>(d.GetDlgItem(IDC_TL_BROKER));
            b->SetCurSel(0);
            d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_TL_BROKER | (CBN_SELCHANGE << 16)), 0);
            d.SetDlgItemText(IDC_TL_ACCOUNT, user.c_str());
            d.SetDlgItemText(IDC_TL_PASSWORD, password.c_str());
            d.SetDlgItemText(IDC_TL_GROUP, "0");
            d.OnOK();
        });
    }
    static CCtpFront::Account FrontAccount(const std::string& user)
    {
        CCtpFront::Account a;
        a.broker = "9999";
        a.user = user;
        a.password = "secret1";
        return a;
    }
};

TEST_F(DeskAccountMenu, StatementsOfTheLatestDayAndOfADayChosenAreTheFrontsOfThatDay)
{
    seed = [](CCtpFront::Account& a) {
        a.settlementByDay["20240103"] = "结算单 20240103 权益 998000\r\n";
        a.settlementByDay["20240104"] = "结算单 20240104 权益 999000\r\n";
    };
    BarSetup s;
    s.settlement = true;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    Shot(bar->GetWidget(), "desk_funds_page");
    for (const char* day : {"20240103", "20240104"}) {
        SCOPED_TRACE(day);
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_SETTLEMENTDATE);
            auto& dd = static_cast<CSettlementDateDlg&>(d);
            ASSERT_NE(dd.Picker(), nullptr);
            dd.Picker()->setDate(QDate::fromString(day, "yyyyMMdd"));
            Shot(d.GetWidget(), "desk_settlement_date");
            d.OnOK();
        });
        AccountMenu(bar, "10001", ID_SETTLEMENT_BY_DATE);
        ASSERT_TRUE(WaitFor([&] { return Shows(bar, "查询结算单", std::string("结算单 ") + day); }, 10000));
    }
    Shot(bar->TextWindow()->GetWidget(), "desk_settlement_of_day");
    // a day the front holds no statement for is named in the bar's messages, not passed over in silence
    bar->ShowBar();
    PushDialogHandler([&](CDialog& d) {
        static_cast<CSettlementDateDlg&>(d).Picker()->setDate(QDate(2024, 1, 2));
        d.OnOK();
    });
    AccountMenu(bar, "10001", ID_SETTLEMENT_BY_DATE);
    ASSERT_TRUE(WaitFor([&] { return HasMessage(bar, "20240102 没有结算单"); }, 10000));
    // the latest: today's statement, shown, not confirmed again
    AccountMenu(bar, "10001", ID_SETTLEMENT_LATEST);
    ASSERT_TRUE(WaitFor([&] { return Shows(bar, "查询结算单", "结算单 10001"); }, 10000));
}

TEST_F(DeskAccountMenu, PasswordChangesReachTheFrontAndAWrongOldPasswordIsReported)
{
    seed = [](CCtpFront::Account& a) { a.fundsPassword = "f111"; };
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    // a wrong old login password: said so, nothing sent
    std::string title;
    AnswerPassword("wrong", "new222", &title, "desk_password_dialog");
    PushPromptAnswer(IDOK);
    AccountMenu(bar, "10001", ID_PASSWORD_TRADE);
    EXPECT_EQ(title, "修改交易密码");
    ASSERT_FALSE(GetPromptLog().empty());
    EXPECT_EQ(std::string(GetPromptLog().back().text.c_str()), "原交易密码错误, 密码未修改!");
    EXPECT_EQ(front.Password("10001"), "secret1");
    // the right one changes the front's
    AnswerPassword("secret1", "new222");
    AccountMenu(bar, "10001", ID_PASSWORD_TRADE);
    ASSERT_TRUE(WaitFor([&] { return front.Password("10001") == "new222"; }, 10000));
    // the funds password
    AnswerPassword("f111", "f333");
    AccountMenu(bar, "10001", ID_PASSWORD_FUNDS);
    ASSERT_TRUE(WaitFor([&] { return front.FundsPassword("10001") == "f333"; }, 10000));
}

TEST_F(DeskAccountMenu, APasswordTheFrontDemandsAtTheFirstLoginIsChangedOrTheLoginEnds)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    for (const char* user : {"10002", "10003", "10004"}) {
        CCtpFront::Account a = FrontAccount(user);
        a.passwordState = 2;
        front.AddAccount(a);
    }
    // changed: the front takes the new password and the account logs in again with it
    std::string title;
    LoginDialogFor("10002", "secret1");
    AnswerPassword("secret1", "fresh2", &title, "desk_password_forced");
    bar->GroupLogin();
    ASSERT_TRUE(WaitFor([&] { return front.Password("10002") == "fresh2"; }, 10000));
    EXPECT_EQ(title, "修改交易密码 CTP:首次登陆，请修改密码后重新登录");
    ASSERT_TRUE(WaitFor([&] { return HasMessage(bar, "修改密码成功, 请重新登录"); }, 10000));
    LoginDialogFor("10002", "fresh2");
    bar->GroupLogin();
    ASSERT_TRUE(WaitFor([&] { return front.Sessions("10002") == 1; }, 10000));
    // cancelled: the login ends with the reason
    LoginDialogFor("10003", "secret1");
    PushDialogHandler([](CDialog& d) { d.OnCancel(); });
    bar->GroupLogin();
    ASSERT_TRUE(WaitFor([&] { return HasMessage(bar, "未修改密码"); }, 10000));
    EXPECT_EQ(front.Password("10003"), "secret1");
    EXPECT_EQ(front.Sessions("10003"), 0);
    // a wrong old password: said so, and the login ends as with Cancel
    LoginDialogFor("10004", "secret1");
    AnswerPassword("wrong", "fresh4");
    ClearPrompts();
    PushPromptAnswer(IDOK);
    bar->GroupLogin();
    ASSERT_TRUE(WaitFor([&] { return !GetPromptLog().empty(); }, 10000));
    EXPECT_EQ(std::string(GetPromptLog().back().text.c_str()), "原交易密码错误, 密码未修改!");
    auto present = [&] {
        for (std::size_t i = 0; i < bar->Model().AccountCount(); ++i)
            if (FieldText(bar->Model().AccountAt(i).szInvestor) == "10004")
                return true;
        return false;
    };
    ASSERT_TRUE(WaitFor([&] { return !present(); }, 10000));
    EXPECT_EQ(front.Password("10004"), "secret1");
    EXPECT_EQ(front.Sessions("10004"), 0);
}

TEST_F(DeskAccountMenu, LogoutsEndTheSessionsAtTheFront)
{
    BarSetup s;
    s.pushMs = 0;
    s.users = {"10001", "10002"};
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitFor([&] { return front.Sessions("10001") == 1 && front.Sessions("10002") == 1; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return bar->MessageLine().find("交易登录成功") != std::string::npos; }, 5000));
    // the second account's row: only it leaves, and the login's success is no longer said
    AccountMenu(bar, "10002", ID_ACCOUNT_LOGOUT);
    ASSERT_TRUE(WaitFor([&] { return front.Sessions("10002") == 0; }, 10000));
    EXPECT_EQ(bar->MessageLine(), "");
    EXPECT_EQ(front.Sessions("10001"), 1);
    ASSERT_EQ(bar->Model().AccountCount(), 1u);
    EXPECT_EQ(FindRow(bar, bar->List(), "帐号", "10002"), -1);
    EXPECT_GE(FindRow(bar, bar->List(), "帐号", "10001"), 0);
    // "退出" on the funds page: every account
    FitFrameToScreen();
    CWnd* exit = bar->GetDlgItem(IDC_TB_ACTION4);
    ASSERT_EQ(std::string(exit->GetWindowText().c_str()), "退出");
    ASSERT_TRUE(ClickControl(exit));
    ASSERT_TRUE(WaitFor([&] { return front.Sessions("10001") == 0; }, 10000));
    EXPECT_EQ(bar->Model().AccountCount(), 0u);
}

TEST_F(DeskAccountMenu, WeightGroupFileAndTheUsDollarSummary)
{
    seed = [](CCtpFront::Account& a) {
        a.usdPreDeposit = 1200;
        a.usdAvailable = 5000;
    };
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    // the weight, typed with decimals
    PushDialogHandler([](CDialog& d) {
        Shot(d.GetWidget(), "desk_weight_dialog");
        d.SetDlgItemText(IDC_TC_TEXT, "1.5");
        d.OnOK();
    });
    AccountMenu(bar, "10001", ID_FUNDS_EDIT_WEIGHT);
    const float weight = bar->Model().AccountAt(0).fWeight;
    EXPECT_FLOAT_EQ(weight, 1.5f);
    // the accounts into group 3: an owner-only file, and the accounts now of group 3
    PushDialogHandler([](CDialog& d) {
        d.SetDlgItemText(IDC_TC_NUMBER, "3");
        d.OnOK();
    });
    AccountMenu(bar, "10001", ID_ACCOUNTS_SAVE);
    const std::string file = bar->Model().GroupFilePath(3);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const SHORT group = bar->Model().AccountAt(0).nGroup;
    EXPECT_EQ(group, 3);
    std::vector<GROUPLINE> lines;
    ASSERT_TRUE(ReadGroupFile(file, bar->Model().FileKey(), lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].strInvestor, "10001");
    // the front's US-dollar funds, from the menu
    ASSERT_TRUE(WaitFor([&] { return bar->Model().AccountAt(0).adUsd[3] == 5000; }, 10000));
    AccountMenu(bar, "10001", ID_FUNDS_ACCOUNT_ROW);
    ASSERT_TRUE(Shows(bar, "美元帐户", "5000.00"));
    EXPECT_NE(bar->TextWindow()->Text().find("1200.00"), std::string::npos);
    Shot(bar->TextWindow()->GetWidget(), "desk_usd_summary");
}

TEST_F(DeskAccountMenu, ABankTransferChangesTheFrontsBalanceByTheAmountOnce)
{
    seed = [](CCtpFront::Account& a) { a.fundsPassword = "f111"; };
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    ICtpAccountSession* ctp = bar->Model().CtpAccountOf(0);
    ASSERT_NE(ctp, nullptr);
    // the bank accounts come with the login's queries, one every two seconds
    ASSERT_TRUE(WaitFor([&] { return !ctp->BankAccounts().empty(); }, 40000));
    const double before = front.Available("10001");
    std::string line;
    int currency = -1;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_BANKTRANSFER);
        auto* banks = static_cast<CComboBox*>(d.GetDlgItem(IDC_BANK_ACCOUNTS));
        line = banks->GetLBText(0).c_str();
        currency = static_cast<CComboBox*>(d.GetDlgItem(IDC_BANK_CURRENCY))->GetCurSel();
        d.SetDlgItemText(IDC_BANK_FUNDS_PWD, "f111");
        d.SetDlgItemText(IDC_BANK_BANK_PWD, "b222");
        d.SetDlgItemText(IDC_BANK_AMOUNT, "1000");
        Shot(d.GetWidget(), "desk_bank_transfer");
        // Enter on "转帐: 银行=>期货"
        CWnd* in = d.GetDlgItem(IDC_BANK_TO_FUTURES);
        in->SetFocus();
        bvtest::typeKey(in->GetWidget(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return front.Available("10001") == before + 1000; }, 10000));
        ASSERT_TRUE(WaitFor([&] { return Shows(bar, "银行=>期货转帐", "1000.00"); }, 10000));
        // the result opens above the transfer dialog, which is still open, and takes the clicks there
        EXPECT_EQ(QApplication::activeModalWidget(), bar->TextWindow()->GetWidget());
        Shot(bar->TextWindow()->GetWidget(), "desk_bank_transfer_result");
        // once: nothing more arrives (a request sent after it reaches the front after a second one)
        bvtest::Settle();
        const std::size_t asked = front.ForQuotes("10001").size();
        EXPECT_EQ(bar->Model().SessionOf(0)->RequestForQuote("rb2405"), 0);
        EXPECT_TRUE(WaitFor([&] { return front.ForQuotes("10001").size() > asked; }));
        EXPECT_EQ(front.Available("10001"), before + 1000);
        // the passwords left the boxes with the request
        d.OnCancel();
    });
    bar->SetPage(0);
    FitFrameToScreen();
    CWnd* transfer = bar->GetDlgItem(IDC_TB_ACTION3);
    ASSERT_EQ(std::string(transfer->GetWindowText().c_str()), "转帐");
    ASSERT_TRUE(ClickControl(transfer));
    ASSERT_TRUE(WaitFor([&] { return !line.empty(); }, 5000));
    EXPECT_EQ(line, "模拟银行 ***010001 人民币");
    EXPECT_EQ(currency, 0);
    EXPECT_EQ(bar->BankDialog(), nullptr);
    EXPECT_FALSE(bar->Model().BankDialogOpen());
    // still to be read after the transfer dialog closed
    EXPECT_TRUE(bar->TextWindow()->IsWindowVisible());
}

} // namespace
