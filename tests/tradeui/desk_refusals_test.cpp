// What the trade bar tells the user when something it was asked for cannot happen, in the running
// frame against the simulated CTP front: a login the front refuses shows the front's reason under
// the title "交易登录失败" and ends the login's wait window; "CFMMC结算单" without the margin-monitoring
// centre's host says so on the message line and asks the front for nothing.
#include "support/TradeFrame.h"
#include "ctpapi/CtpWire.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/TradeLoginDlg.h"

#include <algorithm>
#include <string>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskRefusals : public tradeui::TradeFrame {};

TEST_F(DeskRefusals, ARefusedLoginShowsTheFrontsReasonAndItsWaitWindowCloses)
{
    CTradeBar* bar = StartBar({});
    ASSERT_NE(bar, nullptr);
    // an investor the front does not know: it answers "CTP:不合法的登录"
    tradeui::AnswerTradeLogin("10009", false);
    bar->GroupLogin();
    ASSERT_NE(bar->LoginWait(), nullptr) << "the login's wait window opens";
    ASSERT_TRUE(WaitFor([&] { return bar->MessageLine().find("10009") != std::string::npos; }, 20000))
        << bar->MessageLine();
    bvtest::Settle();
    CTradeTextDlg* text = bar->TextWindow();
    ASSERT_NE(text, nullptr) << "the front's reason is not shown";
    EXPECT_EQ(text->Title(), "交易登录失败");
    EXPECT_EQ(text->Text(), "CTP:不合法的登录");
    EXPECT_TRUE(text->IsWindowVisible());
    Shot(text->GetWidget(), "refusals_login_reason");
    EXPECT_TRUE(bar->LoginWait() == nullptr || !bar->LoginWait()->IsWindowVisible())
        << "the wait window stays after the refusal";
    // the account logged in before keeps trading; the refused one is gone within its second
    EXPECT_TRUE(WaitFor([&] { return bar->Model().AccountCount() == 1; }, 10000));
    Shot(bar->GetWidget(), "refusals_login_bar");
}

TEST_F(DeskRefusals, MarginCentresStatementWithoutItsHostSaysWhyNothingOpens)
{
    CTradeBar* bar = StartBar({});
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    std::string opened;
    SetBrowserOpener([&](const std::string& path) {
        opened = path;
        return true;
    });
    const std::size_t asked = front.Requests().size();
    // the funds row's account menu: "CFMMC结算单"
    ClickFundsRow(bar, "10001", ID_CFMMC_TOKEN);
    bvtest::Settle();
    EXPECT_NE(bar->MessageLine().find("MarginCenterHost"), std::string::npos) << bar->MessageLine();
    EXPECT_NE(bar->MessageLine().find("CFMMC结算单"), std::string::npos) << bar->MessageLine();
    Shot(bar->GetWidget(), "refusals_cfmmc_without_host");
    const std::vector<uint16_t> r = front.Requests();
    EXPECT_EQ(std::count(r.begin() + static_cast<std::ptrdiff_t>(std::min(asked, r.size())), r.end(),
                         ctpwire::T_ReqQueryCFMMCTradingAccountToken),
              0)
        << "a token nobody can use was asked for";
    EXPECT_EQ(opened, "");
    SetBrowserOpener(nullptr);
}

} // namespace
