// What the trade bar tells the user when something it was asked for cannot happen, in the running
// frame against the simulated CTP front: a login the front refuses shows the front's reason under
// the title "交易登录失败" and ends the login's wait window; "CFMMC结算单" without the margin-monitoring
// centre's host says so on the message line and asks the front for nothing; a spread whose two legs are
// one contract opens no ticket and says why.
#include "support/TradeFrame.h"
#include "ctpapi/CtpWire.h"
#include "pages/core/DialogChoices.h"
#include "platform/ui/Menu.h"
#include "trading/ArbitrageTicket.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/TradeLoginDlg.h"

#include <algorithm>
#include <cstring>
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

// A spread of one contract on itself would buy and sell it at once: with the same row of the quote list
// chosen as 合约A and as 合约B from its pop-up menu, 套利 says why on the message line, opens no ticket
// and places nothing.
TEST_F(DeskRefusals, ASpreadOfOneContractOnItselfSaysWhyAndOpensNoTicket)
{
    CTradeBar* bar = StartBar({.pushMs = 0});
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    CReportPageView* page = ShowContractList(0);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    CRect cell;
    ASSERT_TRUE(page->m_pTable->GetCellRect(1, 0, cell));
    for (const UINT leg : {ID_ARBITRAGE_FIRST, ID_ARBITRAGE_LAST}) {
        PushMenuAnswer(leg);
        ASSERT_TRUE(ClickWhereTheMouseIs(page->GetWidget(), QPoint(cell.CenterPoint().x, cell.CenterPoint().y), true));
        PumpWaitingMessages();
    }
    ASSERT_EQ(std::memcmp(DialogChoices().ArbContracts()[0], Securities().pQhCode[0].abKey, 7), 0);
    ASSERT_EQ(std::memcmp(DialogChoices().ArbContracts()[1], Securities().pQhCode[0].abKey, 7), 0);
    bar->SetPage(7);
    const auto tickets = [] {
        const std::vector<UINT>& log = GetDialogLog();
        return std::count(log.begin(), log.end(), IDD_ARBORDERDLG);
    };
    const auto before = tickets();
    ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_ACTION3))); // 套利
    bvtest::Settle();
    Shot(bar->GetWidget(), "refusals_spread_on_itself");
    EXPECT_EQ(tickets(), before) << "the ticket opened with one contract for both legs";
    EXPECT_NE(bar->MessageLine().find(kArbSameLegs), std::string::npos) << bar->MessageLine();
    EXPECT_EQ(TablesOf(bar->Model().Core()).LockOrders()->m_arrArb.GetSize(), 0u);
    EXPECT_EQ(OrderCount(bar), 0u);
}

} // namespace
