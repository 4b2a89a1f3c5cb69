// Several CTP accounts in the running frame against the simulated front: accounts logged in
// without a remembered number each get their own login and notices; a ticket keeps its account
// while accounts before it leave, and refuses an order whose account left; the status bar's
// trading lamp follows the login state after a first login and after a reconnection.
#include "tests/trading/support/TradeCoreAccess.h"
#include "app/MainFrame.h"
#include "app/StatusBar.h"
#include "platform/core/Resource.h"
#include "sim/station/SharedMarket.h"
#include "tests/support/TestSupport.h"
#include "tests/tradeui/support/TradeFrame.h"
#include "trading/CtpTrader.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/TradeBar.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class TradeAccountsE2E : public tradeui::TradeFrame {
protected:
    long Messages(CTradeBar* bar, const std::string& part)
    {
        auto tMsg = TablesOf(bar->Model().Core()).LockMessages();
        long n = 0;
        for (std::size_t i = 0; i < tMsg->m_arrMessage.GetSize(); ++i)
            n += tMsg->m_arrMessage.Oldest(i).strText.find(part) != std::string::npos;
        return n;
    }
    long Row(CTradeBar* bar, const char* investor)
    {
        for (std::size_t i = 0; i < bar->Model().AccountCount(); ++i)
            if (FieldText(bar->Model().AccountAt(i).szInvestor) == investor)
                return static_cast<long>(i);
        return -1;
    }
    bool Logged(CTradeBar* bar, const char* investor)
    {
        long i = Row(bar, investor);
        return i >= 0 && (bar->Model().AccountAt(static_cast<std::size_t>(i)).bLogin & 1);
    }
    // The colour of the trading lamp as the status bar draws it now.
    QRgb Lamp(const std::string& png)
    {
        CInfoStatusBar& sb = frame->StatusBar();
        CRect rc;
        sb.GetItemRect(sb.CommandToIndex(ID_PANE_COMMTRADE), &rc);
        const QString file = bvtest::screenFile(png);
        EXPECT_TRUE(bvtest::renderToPng(sb.GetWidget(), file));
        QImage img(file);
        const qreal dpr = img.devicePixelRatio();
        return img.pixel(static_cast<int>((rc.left + 7) * dpr), static_cast<int>((rc.top + rc.Height() / 2) * dpr));
    }
    static bool Green(QRgb c) { return qGreen(c) > 150 && qRed(c) < 60 && qBlue(c) < 60; }
    // Waits for the bar's timer to set the trading lamp (its pane is repainted as it changes).
    static void WaitLamp(bool on)
    {
        EXPECT_TRUE(WaitFor([&] { return g_pMainFrame && g_pMainFrame->StatusBar().TradeLamp() == on; }))
            << "lamp " << on;
    }
    // The next login of the user is refused; every link drops so that all log in again.
    void RefuseNextLogin(const char* user)
    {
        front.SetLoginError(user, 3, "CTP:不合法的登录");
        front.DropLinks();
    }
};

// Two accounts without a remembered number share the account id 0: each gets its own login
// message and login state, and a later failure of the second is applied to the second only.
TEST_F(TradeAccountsE2E, AccountsWithoutANumberGetTheirOwnLoginAndNotices)
{
    seed = [](CCtpFront::Account& a) { a.name = "n" + a.user; }; // the title of its messages
    CTradeBar* bar = StartBar({.users = {"10001", "10002"}, .rememberNone = true});
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(+bar->Model().AccountAt(0).wId, 0);
    EXPECT_EQ(+bar->Model().AccountAt(1).wId, 0);
    EXPECT_TRUE(Logged(bar, "10001"));
    EXPECT_TRUE(Logged(bar, "10002"));
    EXPECT_TRUE(WaitFor([&] { return Messages(bar, "n10002 交易登录成功") == 1; }, 5000));
    EXPECT_EQ(Messages(bar, "n10001 交易登录成功"), 1);

    RefuseNextLogin("10002");
    ASSERT_TRUE(WaitFor([&] { return Row(bar, "10002") < 0; }, 20000)) << bar->MessageLine();
    ASSERT_TRUE(WaitFor([&] { return Logged(bar, "10001"); }, 20000));
    EXPECT_EQ(bar->Model().AccountCount(), 1u);
}

// Three accounts; the ticket opened on the second. The first leaves (its re-login is refused)
// while the ticket is open: the order still goes to the second, nothing to the third. A ticket
// whose own account left refuses the order with a message and sends nothing.
TEST_F(TradeAccountsE2E, ATicketKeepsItsAccountWhileOthersLeave)
{
    CTradeBar* bar = StartBar({.users = {"10001", "10002", "10003"}});
    ASSERT_NE(bar, nullptr);
    const TRADEACCOUNT second = bar->Model().AccountAt(1);
    ASSERT_EQ(FieldText(second.szInvestor), "10002");
    BYTE key9[9] = {};
    std::memcpy(key9, Securities().pQhCode[0].abKey, 7);
    TRADEORDER preset = NewTradeOrder();
    std::memcpy(preset.key, key9, 9);
    preset.acc = ACCOUNTREF{1, second.wId};
    preset.cExchange = static_cast<char>(key9[0]);
    SetField(preset.szCode, code.c_str());

    auto enterOrder = [&](const char* leaving, const char* stays) {
        PushDialogHandler([&, leaving, stays](CDialog& d) {
            RefuseNextLogin(leaving);
            ASSERT_TRUE(WaitFor([&] { return Row(bar, leaving) < 0 && Logged(bar, stays); }, 20000))
                << bar->MessageLine();
            d.SetDlgItemText(IDC_OT_PRICE, "70000");
            d.SetDlgItemText(IDC_OT_LOTS, "1");
            d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
    };
    enterOrder("10001", "10002");
    bar->OpenOrderDialog(preset);
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10002").size() == 1; }, 10000)) << bar->MessageLine();
    EXPECT_TRUE(front.Orders("10003").empty());
    EXPECT_TRUE(front.Orders("10001").empty());

    // the ticket's own account leaves: refused, nothing sent for anyone
    const long at = Row(bar, "10002");
    ASSERT_GE(at, 0);
    preset.acc = ACCOUNTREF{static_cast<WORD>(at), second.wId};
    enterOrder("10002", "10003");
    bar->OpenOrderDialog(preset);
    EXPECT_TRUE(WaitFor([&] { return Messages(bar, "交易帐户10002已退出, 委托未发送!") == 1; }, 5000));
    // an order that went out anyway for the account that stays would reach the front before a request
    // sent after it on the same session (the front takes no order from the account logged out)
    bvtest::Settle();
    const long stays = Row(bar, "10003");
    ASSERT_GE(stays, 0);
    ITradeSession* session = bar->Model().CtpSessionOf(static_cast<std::size_t>(stays));
    ASSERT_NE(session, nullptr);
    const std::size_t asked = front.ForQuotes("10003").size();
    EXPECT_EQ(session->RequestForQuote(code), 0);
    ASSERT_TRUE(WaitFor([&] { return front.ForQuotes("10003").size() > asked; }));
    EXPECT_EQ(front.Orders("10002").size(), 1u);
    EXPECT_TRUE(front.Orders("10003").empty());
}

// The futures the station lists are the ones the front trades, by the exchange's instrument ids
// and at the station's prices: a ticket opened on a quote of the station (cu2509, key 117509)
// sends the instrument id, and the order fills at the front at the station's price.
// The first login of the run takes the account's trading day and loads that day's files: the
// positions the front gave the session before it reported its login stay, without another query.
TEST_F(TradeAccountsE2E, TheFirstLoginOfTheDayKeepsThePositionsTheFrontGave)
{
    CTradeBar* bar = StartBar({.pushMs = 0, .users = {"10001"}});
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Model().Core().GetTradingDay(), 20240105u);
    LONG held = 0, shorts = 0, heldToday = 0, shortsToday = 0;
    EXPECT_TRUE(
        bar->Model().Core().GetPositionVolumes(0, Securities().pQhCode[0].abKey, held, shorts, heldToday, shortsToday));
    EXPECT_EQ(held, 2);
    EXPECT_EQ(heldToday, 2);
}

TEST_F(TradeAccountsE2E, AContractOfTheStationFillsAtTheFrontByItsInstrumentId)
{
    CTradeBar* bar = StartBar({.pushMs = 0}); // the market stays where the order meets it
    ASSERT_NE(bar, nullptr);
    double price = 0;
    for (const sim::SHAREDCONTRACT& c : sim::SharedFutures(station->Market())) {
        front.AddInstrument(c.strInstrument, {c.strExchange, c.nMultiple, 0.1, c.dPrice});
        if (c.strInstrument == "cu2509")
            price = c.dPrice;
    }
    ASSERT_GT(price, 0);
    int at = -1;
    for (int i = 0; i < Securities().nQhCount && at < 0; ++i)
        if (std::strncmp(Securities().pQhInfo[i].szName, "cu2509", sizeof Securities().pQhInfo[i].szName) == 0)
            at = i;
    ASSERT_GE(at, 0);
    TRADEORDER preset = NewTradeOrder();
    std::memcpy(preset.key, Securities().pQhCode[at].abKey, 7);
    preset.acc = ACCOUNTREF{0, bar->Model().AccountAt(0).wId};
    preset.cExchange = static_cast<char>(preset.key[0]);
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_OT_PRICE, std::to_string(static_cast<long>(price) + 10).c_str());
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        Shot(d.GetWidget(), "ticket_shared_contract");
        d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        if (d.GetSafeHwnd() && d.IsWindowVisible())
            d.OnCancel();
    });
    bar->OpenOrderDialog(preset);
    ASSERT_TRUE(WaitFor([&] { return front.Trades("10001").size() == 1; }, 10000)) << bar->MessageLine();
    const CThostFtdcTradeField t = front.Trades("10001")[0];
    EXPECT_STREQ(t.InstrumentID, "cu2509");
    EXPECT_DOUBLE_EQ(+t.Price, price + 10) << "at the station's ask, a tick above its last";
    ASSERT_TRUE(WaitFor([&] { return OrderCount(bar) == 1 && OrderAt(bar, 0).cStatus == OrderStatus::Filled; }, 5000));
    EXPECT_EQ(FieldText(OrderAt(bar, 0).szCode), "cu2509");
}

// The lamp is green within a tick of the first login, grey while the link is down and green
// again within a tick of the reconnection's login.
TEST_F(TradeAccountsE2E, TheTradingLampFollowsTheLoginAcrossAReconnection)
{
    CTradeBar* bar = StartBar({});
    ASSERT_NE(bar, nullptr);
    WaitLamp(true);
    EXPECT_TRUE(Green(Lamp("status_trade_lamp_login.png")));

    front.Stop(); // down, and it stays down until started again
    ASSERT_TRUE(WaitFor([&] { return !Logged(bar, "10001"); }, 10000));
    WaitLamp(false);
    EXPECT_FALSE(Green(Lamp("status_trade_lamp_down.png")));

    ASSERT_GT(front.Start(front.Port()), 0);
    ASSERT_TRUE(WaitFor([&] { return Messages(bar, "交易登录（重连）成功") >= 1; }, 20000)) << bar->MessageLine();
    WaitLamp(true);
    EXPECT_TRUE(Green(Lamp("status_trade_lamp_reconnect.png")));
}

} // namespace
