// A trigger entered on the 交易 menu's ticket against the simulated CTP front trading at the station's
// prices: ticking 触发 shows 最新价 and its comparison, chosen from the side (a buy "<=", a sell ">=")
// and switched with the arrows; a stop-buy above the market and a stop-sell below it wait until the
// price crosses them, and then their orders reach the front.
#include "support/TradeFrame.h"
#include "tests/support/ui/DialogInput.h"
#include "trading/ui/OrderDlg.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskTicketTrigger : public tradeui::TradeFrame {
protected:
    // What the ticket showed of the trigger's comparison.
    struct Shown {
        bool captionShown = false, compareShown = false, compareFocused = false;
        std::string caption;
        int defaultSel = -1; // the comparison chosen when the trigger was ticked
        int flippedSel = -1; // after the direction changed with the trigger on (sell tickets)
        int sentSel = -1;    // what the order went with
    };
    static int Comparison(CDialog& d)
    {
        auto* c = dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_OD_COMPARE));
        return c ? c->GetCurSel() : -1;
    }
    // The 交易 menu's ticket: price and lots typed, 触发 ticked where it is, for a sell the direction
    // switched with its key '3' afterwards, the comparison switched with the right arrow, the
    // trigger price typed and 下单 clicked.
    Shown StopOrder(bool sell, const std::string& limit, const std::string& trigger, const std::string& shot)
    {
        Shown s;
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            bvtest::TypeInto(d, IDC_OT_PRICE, limit);
            bvtest::TypeInto(d, IDC_OT_LOTS, "1");
            bvtest::ClickControl(d, IDC_OD_CHECK_FIRST + COrderTicket::C_TRIGGER);
            CWnd* caption = d.GetDlgItem(IDC_OD_LASTPRICE);
            CWnd* compare = d.GetDlgItem(IDC_OD_COMPARE);
            s.captionShown = caption && caption->IsWindowVisible();
            s.caption = caption ? caption->GetWindowText().c_str() : "";
            s.compareShown = compare && compare->IsWindowVisible();
            s.compareFocused = compare && CWnd::GetFocus() == compare;
            s.defaultSel = Comparison(d);
            if (sell) {
                CWnd* dir = d.GetDlgItem(IDC_OD_DIRECTION);
                d.GotoDlgCtrl(dir);
                bvtest::typeKey(dir->GetWidget(), Qt::Key_3, "3");
                bvtest::PumpMessages();
                s.flippedSel = Comparison(d);
                if (compare)
                    d.GotoDlgCtrl(compare);
            }
            if (compare) {
                // the arrows switch it, whichever way
                bvtest::typeKey(compare->GetWidget(), sell ? Qt::Key_Left : Qt::Key_Right);
                bvtest::PumpMessages();
            }
            s.sentSel = Comparison(d);
            bvtest::TypeInto(d, IDC_OD_TRIGGER, trigger);
            Shot(d.GetWidget(), shot);
            bvtest::ClickControl(d, IDC_OT_ORDER);
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
        return s;
    }
    std::size_t Triggers(CTradeBar* bar) { return TablesOf(bar->Model().Core()).LockOrders()->m_arrTrigger.GetSize(); }
};

TEST_F(DeskTicketTrigger, AStopBuyAboveAndAStopSellBelowTheMarketWaitForThePriceToCrossThem)
{
    CTradeBar* bar = StartBar({.pushMs = 0});
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_NE(ShowContractList(0), nullptr);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    const LONG divisor = sim::SharedFutures(station->Market())[0].nDivisor;
    const LONG last = station->Market().Contracts()[0].q.nLast;
    const LONG gap = last / 100; // far beyond what a push moves the price by
    auto price = [divisor](LONG p) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(p) / divisor);
        return std::string(buf);
    };

    // a breakout buy: trigger above the market, at or above
    const Shown buy = StopOrder(false, price(last + 2 * gap), price(last + gap), "desk_ticket_stop_buy");
    EXPECT_TRUE(buy.captionShown);
    EXPECT_EQ(buy.caption, "最新价");
    EXPECT_TRUE(buy.compareShown);
    EXPECT_TRUE(buy.compareFocused) << "ticking the trigger goes on to its comparison";
    EXPECT_EQ(buy.defaultSel, 0) << "a buy's trigger starts at \"<=\"";
    EXPECT_EQ(buy.sentSel, 1);
    // a stop-sell: trigger below the market, at or below
    const Shown sell = StopOrder(true, price(last - 2 * gap), price(last - gap), "desk_ticket_stop_sell");
    EXPECT_EQ(sell.defaultSel, 0) << "ticked while the ticket was a buy";
    EXPECT_EQ(sell.flippedSel, 1) << "a sell's trigger starts at \">=\"";
    EXPECT_EQ(sell.sentSel, 0);
    ASSERT_EQ(Triggers(bar), 2u) << bar->MessageLine();

    // quotes at the market: neither fires
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SeesTheStationsPrices(bar));
    bvtest::Settle();
    EXPECT_EQ(front.Orders("10001").size(), 0u) << "a trigger went to the front before the price reached it";

    // up through the stop-buy: the buy goes, the sell still waits
    station->Market().SetContractLast(0, last + gap + gap / 2);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000)) << bar->MessageLine();
    EXPECT_EQ(front.Orders("10001")[0].Direction, THOST_FTDC_D_Buy);
    // down through the stop-sell
    station->Market().SetContractLast(0, last - gap - gap / 2);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 2; }, 10000)) << bar->MessageLine();
    EXPECT_EQ(front.Orders("10001")[1].Direction, THOST_FTDC_D_Sell);
}

// 帐户退出 says how many of the account's triggers pause until it logs in again: the stop-sell still
// watching, not the stop-buy that fired and whose order rests at the front.
TEST_F(DeskTicketTrigger, ALogoutCountsTheTriggersStillWatchingNotThoseThatFired)
{
    CTradeBar* bar = StartBar({.pushMs = 0});
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_NE(ShowContractList(0), nullptr);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    const LONG divisor = sim::SharedFutures(station->Market())[0].nDivisor;
    const LONG last = station->Market().Contracts()[0].q.nLast;
    const LONG gap = last / 100;
    auto price = [divisor](LONG p) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(p) / divisor);
        return std::string(buf);
    };
    // the stop-buy's limit stays below the market it fires into: its order rests
    StopOrder(false, price(last - gap), price(last + gap), "desk_ticket_stop_buy_resting");
    StopOrder(true, price(last - 2 * gap), price(last - gap), "desk_ticket_stop_sell_watching");
    ASSERT_EQ(Triggers(bar), 2u) << bar->MessageLine();
    station->Market().SetContractLast(0, last + gap + gap / 2);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000)) << bar->MessageLine();
    ASSERT_TRUE(WaitFor([&] { return NumberedOrders(bar) == 1; }, 10000));
    EXPECT_EQ(front.Orders("10001")[0].OrderStatus, THOST_FTDC_OST_NoTradeQueueing);

    ClickFundsRow(bar, "10001", ID_ACCOUNT_LOGOUT);
    ASSERT_TRUE(WaitFor([&] { return front.Sessions("10001") == 0; }, 10000));
    EXPECT_TRUE(WaitFor([&] { return bar->MessageLine().find("条件单") != std::string::npos; }, 10000));
    EXPECT_NE(bar->MessageLine().find("帐户10001已退出, 其1个条件单和止损单暂停, 再次登录后继续"), std::string::npos)
        << bar->MessageLine();
}

} // namespace
