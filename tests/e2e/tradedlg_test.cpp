// The trade dialogs reached from the running frame against the simulated CTP front: a trigger
// order modified from the panel's trigger page, and one order for two accounts from the
// multi-account ticket, filled for each account with its own lots. Dialogs and pages are
// rendered to build/screens/.
#include "tests/trading/support/TradeCoreAccess.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "pages/TradeBarWindow.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "sim/ctpfront/CtpFront.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/tradeui/support/TradeFrame.h"
#include "trading/ui/ArbitrageOrderDlg.h"
#include "trading/ui/InputDialogs.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/TradeBar.h"
#include "trading/ui/TradeLoginDlg.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

using bvtest::WaitFor;

using tradeui::Shot;

void Command(CDialog& d, UINT id, UINT code = 0)
{
    d.SendMessage(WM_COMMAND, static_cast<WPARAM>(id | (code << 16)), 0);
}

// A click delivered where the point is: to the deepest widget of the window under it.
void ClickOnDialog(CDialog& d, UINT id, bool upperHalf = true)
{
    QWidget* top = d.GetWidget();
    QWidget* c = d.GetDlgItem(static_cast<int>(id))->GetWidget();
    const QPoint at = c->mapTo(top, QPoint(c->width() / 2, upperHalf ? c->height() / 4 : c->height() * 3 / 4));
    QWidget* under = top->childAt(at);
    ASSERT_NE(under, nullptr) << id;
    const QPoint local = under->mapFrom(top, at);
    bvtest::clickAt(under, local.x(), local.y());
}

QRect ControlRect(CDialog& d, UINT id)
{
    QWidget* c = d.GetDlgItem(static_cast<int>(id))->GetWidget();
    return QRect(c->mapTo(d.GetWidget(), QPoint(0, 0)), c->size());
}

class TradeDialogsE2E : public tradeui::TradeFrame {
protected:
    CTradeBar* LoggedInBar(const std::vector<std::string>& users) { return StartBar({.users = users}); }
};

TEST_F(TradeDialogsE2E, ATriggerOrderModifiedFromThePanel)
{
    CTradeBar* bar = LoggedInBar({"10001"});
    ASSERT_NE(bar, nullptr);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));
    const LONG last = station->Market().Contracts()[0].q.nLast;
    // a closing trigger far above the market from the position's ticket: it waits
    const std::string far = std::to_string(last * 2), farther = std::to_string(last * 3);
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        d.CheckDlgButton(IDC_OD_CHECK_FIRST + COrderTicket::C_TRIGGER, 1);
        Command(d, IDC_OD_CHECK_FIRST + COrderTicket::C_TRIGGER);
        d.SetDlgItemText(IDC_OD_TRIGGER, far.c_str());
        Command(d, IDC_OT_ORDER);
    });
    l->SelectRow(FindRow(bar, l, "合约", code));
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    bar->SetPage(5);
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 5000));
    int row = FindRow(bar, l, "合约", code);
    EXPECT_DOUBLE_EQ(std::atof(Cell(l, row, "触发价").c_str()), static_cast<double>(last * 2));
    const std::size_t ordersBefore = TablesOf(bar->Model().Core()).LockOrders()->m_arrOrder.GetSize();

    // Enter on the row asks; "修改" opens the ticket on the trigger with its own values
    std::string title, shownTrigger;
    bool sideLocked = false, lotsLocked = false, stopShown = false;
    PushDialogHandler([&](CDialog& d) {
        EXPECT_EQ(d.GetTemplateID(), IDD_CONFIRM3);
        Command(d, IDC_C3_B3);
    });
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
        title = d.GetWindowText().c_str();
        shownTrigger = d.GetDlgItemText(IDC_OD_TRIGGER).c_str();
        sideLocked = !d.GetDlgItem(IDC_OD_DIRECTION)->IsWindowEnabled();
        lotsLocked = !d.GetDlgItem(IDC_OT_LOTS)->IsWindowEnabled();
        // the stop rows are offered; a value box shows once its condition is ticked
        stopShown = d.GetDlgItem(IDC_OD_CHECK_FIRST + COrderTicket::C_STOPLOSS)->IsWindowVisible() &&
                    !d.GetDlgItem(IDC_OD_STOPLOSS)->IsWindowVisible();
        d.SetDlgItemText(IDC_OD_TRIGGER, farther.c_str());
        d.CheckDlgButton(IDC_OD_CHECK_FIRST + COrderTicket::C_STOPLOSS, 1);
        Command(d, IDC_OD_CHECK_FIRST + COrderTicket::C_STOPLOSS);
        d.SetDlgItemText(IDC_OD_STOPLOSS, std::to_string(last * 4).c_str());
        Shot(d.GetWidget(), "trigger_modify_dialog");
        Command(d, IDC_OT_ORDER);
    });
    l->SelectRow(row);
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    EXPECT_EQ(title, "触发单修改  ");
    EXPECT_DOUBLE_EQ(std::atof(shownTrigger.c_str()), static_cast<double>(last * 2));
    EXPECT_TRUE(sideLocked);
    EXPECT_TRUE(lotsLocked);
    EXPECT_TRUE(stopShown);
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tOrd = t.LockOrders();
        ASSERT_EQ(tOrd->m_arrTrigger.GetSize(), 1u);
        const TRIGGERORDER tr = tOrd->m_arrTrigger[0];
        EXPECT_DOUBLE_EQ(+tr.dTrigger, static_cast<double>(last * 3));
        EXPECT_DOUBLE_EQ(+tr.o.dStopLoss, static_cast<double>(last * 4));
        EXPECT_EQ(tr.o.bCond & (CF_TRIGGER | CF_STOPLOSS), CF_TRIGGER | CF_STOPLOSS);
        EXPECT_EQ(+tr.o.nVolume, 1);
        EXPECT_EQ(tOrd->m_arrOrder.GetSize(), ordersBefore) << "a modification sends nothing";
    }
    row = FindRow(bar, l, "合约", code);
    ASSERT_GE(row, 0);
    EXPECT_DOUBLE_EQ(std::atof(Cell(l, row, "触发价").c_str()), static_cast<double>(last * 3));
    EXPECT_DOUBLE_EQ(std::atof(Cell(l, row, "止损价").c_str()), static_cast<double>(last * 4));
    Shot(bar->GetWidget(), "tradedlg_triggers_modified");
}

TEST_F(TradeDialogsE2E, OneOrderForTwoAccountsFromTheMultiAccountTicket)
{
    // "1.启用多帐户批量下单" in the trade switches the frame reads at its creation
    {
        std::ofstream cfg("TaBaseCfg.dat", std::ios::binary);
        char b[27] = {};
        b[9] = 1;
        cfg.write(b, sizeof b);
    }
    CTradeBar* bar = LoggedInBar({"10001", "10002"});
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->m_bMultiAccountOrders);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor(
        [&] {
            return FindRow(bar, l, "合约", code, "帐号", "10001") >= 0 &&
                   FindRow(bar, l, "合约", code, "帐号", "10002") >= 0;
        },
        10000));

    // Enter on the first account's position: the ticket for several accounts, both listed with
    // what each may close; one lot each, then the second account's row set to 2 by hand
    std::vector<std::string> listed, closable;
    std::string caption, lotsCaption;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_MULTIORDERDLG);
        caption = d.GetWindowText().c_str();
        auto* list = static_cast<CListCtrl*>(d.GetDlgItem(IDC_MA_LIST));
        for (int r = 0; r < list->GetItemCount(); ++r) {
            listed.push_back(list->GetItemText(r, 1).c_str());
            closable.push_back(list->GetItemText(r, 3).c_str());
        }
        lotsCaption = d.GetDlgItemText(IDC_MA_LOTSCAPTION).c_str();
        // the close, not the close today: the older lots go first, today's take the rest
        static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_OFFSET))->SetCurSel(1);
        Command(d, IDC_OD_OFFSET, CBN_SELCHANGE);
        d.SetDlgItemText(IDC_OT_PRICE, "70000");
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        PushDialogHandler([](CDialog& in) {
            EXPECT_EQ(in.GetTemplateID(), IDD_TRADECONFIRM);
            in.SetDlgItemText(IDC_TC_NUMBER, "2");
            Shot(in.GetWidget(), "multi_order_row_lots");
            Command(in, IDOK);
        });
        NMITEMACTIVATE nm{};
        nm.hdr.idFrom = IDC_MA_LIST;
        nm.hdr.code = NM_DBLCLK;
        nm.iItem = 1;
        d.SendMessage(WM_NOTIFY, IDC_MA_LIST, reinterpret_cast<LPARAM>(&nm));
        EXPECT_EQ(std::string(list->GetItemText(0, 5).c_str()), "1");
        EXPECT_EQ(std::string(list->GetItemText(1, 5).c_str()), "2");
        Shot(d.GetWidget(), "multi_order_dialog");
        Command(d, IDC_OT_ORDER);
    });
    l->SelectRow(FindRow(bar, l, "合约", code, "帐号", "10001"));
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    EXPECT_EQ(caption, "Velmar多帐户下单");
    EXPECT_EQ(listed, (std::vector<std::string>{"10001", "10002"}));
    EXPECT_EQ(closable, (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(lotsCaption, "手数");
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tOrd = t.LockOrders();
        ASSERT_EQ(tOrd->m_arrOrder.GetSize(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const TRADEORDER o = tOrd->m_arrOrder[i];
            EXPECT_EQ(+o.nVolume, static_cast<LONG>(i + 1));
            EXPECT_NE(o.bFlags & OF_CLOSETODAY, 0) << "today's lots close as today";
            EXPECT_NE(o.bFlags & OF_SELL, 0);
            EXPECT_NE(+o.dwBatch, 0u);
        }
        EXPECT_EQ(+tOrd->m_arrOrder[0].dwBatch, +tOrd->m_arrOrder[1].dwBatch);
    }
    // both filled: the first account keeps 1, the second is flat
    ASSERT_TRUE(WaitFor(
        [&] {
            const int a = FindRow(bar, l, "合约", code, "帐号", "10001");
            return a >= 0 && Cell(l, a, "总仓") == "1" && FindRow(bar, l, "合约", code, "帐号", "10002") < 0;
        },
        20000))
        << bar->MessageLine();
    Shot(bar->GetWidget(), "tradedlg_multi_positions");
}

TEST_F(TradeDialogsE2E, AnArbitrageOrderPlacedOnTheChosenPairThenChangedFromThePanel)
{
    CTradeBar* bar = LoggedInBar({"10001"});
    ASSERT_NE(bar, nullptr);
    ASSERT_GE(Securities().nQhCount, 2);
    bar->SetPage(7);
    // without a chosen pair the button says what is missing
    bar->SendMessage(WM_COMMAND, IDC_TB_ACTION3, 0);
    EXPECT_EQ(bar->MessageLine(), "请先指定套利合约(通过行情报价窗口弹出菜单选定)");
    for (int k = 0; k < 2; ++k) {
        BYTE key[10] = {};
        std::memcpy(key, Securities().pQhCode[k].abKey, 7);
        bar->SetArbitragePair(k, key);
    }
    // a spread far below the market: the order waits for it
    std::string buySpread, sellSpread, triggerShown;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_ARBORDERDLG);
        WaitFor([&] { return !d.GetDlgItemText(IDC_AO_BUYSPREAD).IsEmpty(); }, 3000);
        buySpread = d.GetDlgItemText(IDC_AO_BUYSPREAD).c_str();
        sellSpread = d.GetDlgItemText(IDC_AO_SELLSPREAD).c_str();
        triggerShown = d.GetDlgItemText(IDC_AO_BOX_FIRST).c_str();
        static_cast<CComboBox*>(d.GetDlgItem(IDC_AO_LINK))->SetCurSel(0);
        Command(d, IDC_AO_LINK, CBN_SELCHANGE);
        d.SetDlgItemText(IDC_AO_UNITS, "2");
        d.SetDlgItemText(IDC_AO_BOX_FIRST, "-999999");
        Shot(d.GetWidget(), "arbitrage_order_dialog");
        Command(d, IDC_AO_ORDER);
    });
    bar->SendMessage(WM_COMMAND, IDC_TB_ACTION3, 0);
    EXPECT_FALSE(buySpread.empty());
    EXPECT_GE(std::atof(buySpread.c_str()), std::atof(sellSpread.c_str())) << "the buy spread pays both sides";
    EXPECT_EQ(triggerShown, buySpread) << "a new order's trigger starts at the order spread";
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(7, true);
            return l->RowCount() == 1;
        },
        5000));

    // Enter on the row asks; "修改" opens the ticket on the record
    std::string title, units;
    bool ratioLocked = false;
    PushDialogHandler([&](CDialog& d) {
        EXPECT_EQ(d.GetTemplateID(), IDD_CONFIRM3);
        Command(d, IDC_C3_B3);
    });
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_ARBORDERDLG);
        title = d.GetWindowText().c_str();
        units = d.GetDlgItemText(IDC_AO_UNITS).c_str();
        ratioLocked = !d.GetDlgItem(IDC_AO_RATIO_A)->IsWindowEnabled();
        d.SetDlgItemText(IDC_AO_UNITS, "3");
        d.CheckDlgButton(IDC_AO_CHECK_FIRST + CArbTicket::C_STOPLOSS, 1);
        Command(d, IDC_AO_CHECK_FIRST + CArbTicket::C_STOPLOSS);
        Shot(d.GetWidget(), "arbitrage_modify_dialog");
        Command(d, IDC_AO_ORDER);
    });
    l->SelectRow(0);
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    EXPECT_EQ(title, "套利单修改");
    EXPECT_EQ(units, "2");
    EXPECT_TRUE(ratioLocked);
    auto& t = TablesOf(bar->Model().Core());
    auto tOrd = t.LockOrders();
    ASSERT_EQ(tOrd->m_arrArb.GetSize(), 1u);
    const ARBORDER a = tOrd->m_arrArb[0];
    EXPECT_EQ(+a.nUnits, 3);
    EXPECT_EQ(a.bFlags & (CF_TRIGGER | CF_STOPLOSS), CF_TRIGGER | CF_STOPLOSS);
    EXPECT_LT(+a.dStopLoss, -999999 + 1) << "the stop starts a step beyond the trigger spread";
    EXPECT_EQ(+a.bState, 0);
    EXPECT_EQ(tOrd->m_arrOrder.GetSize(), 0u) << "nothing was sent";
}

TEST_F(TradeDialogsE2E, ExternalOrderProgramsEditedFromTheTradeMenu)
{
    CTradeBar* bar = LoggedInBar({"10001"});
    ASSERT_NE(bar, nullptr);
    WritePrivateProfileString("交易", "快期", "/opt/kq/run", "MenuTrade.Cfg");
    PushDialogHandler([](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_ORDERPROGS);
        PushDialogHandler([](CDialog& e) {
            e.SetDlgItemText(IDC_PE_PATH, "/opt/other/run");
            e.OnOK();
        });
        Command(d, IDC_OP_ADD);
        d.OnOK();
    });
    frame->SendMessage(WM_COMMAND, ID_EXTERNAL_ORDER_SETUP, 0);
    EXPECT_EQ(GetPrivateProfileKeys("交易", "MenuTrade.Cfg"), (std::vector<std::string>{"快期", "网上交易程序2"}));
    EXPECT_EQ(GetPrivateProfileString("交易", "网上交易程序2", "", "MenuTrade.Cfg"), "/opt/other/run");
    // nothing changed: the file is left as it is
    PushDialogHandler([](CDialog& d) { d.OnOK(); });
    frame->SendMessage(WM_COMMAND, ID_EXTERNAL_ORDER_SETUP, 0);
    EXPECT_EQ(GetPrivateProfileKeys("交易", "MenuTrade.Cfg").size(), 2u);
}

// The ticket's quote, lots buttons and spins, clicked where they are: the day's limits are shown
// beside the best prices, a quote price (a limit too) becomes the order's price, the buttons add lots, each spin steps its field, and the order buttons take the
// direction's colours.
TEST_F(TradeDialogsE2E, TheTicketsQuotePricesLotsButtonsAndSpins)
{
    CTradeBar* bar = LoggedInBar({"10001"});
    ASSERT_NE(bar, nullptr);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));
    std::string ask, bid, upper, lower, afterAsk, afterBid, afterUpper, afterSpin, expectSpin;
    std::vector<std::string> lots;
    QColor sellFace, buyFace;
    PushDialogHandler([&](CDialog& d) {
        auto* t = dynamic_cast<COrderDlg*>(&d);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(WaitFor(
            [&] {
                ask = d.GetDlgItemText(IDC_OD_ASK).c_str();
                bid = d.GetDlgItemText(IDC_OD_BID).c_str();
                return std::atof(ask.c_str()) > 0 && std::atof(bid.c_str()) > 0;
            },
            10000));
        upper = d.GetDlgItemText(IDC_OD_UPPER).c_str();
        lower = d.GetDlgItemText(IDC_OD_LOWER).c_str();
        Shot(d.GetWidget(), "order_dialog_quote");
        // the ticket opens over the middle of the program's window (it shrinks itself once shown), not at
        // the screen's corner over the menu bar
        const QRect ticket = d.GetWidget()->frameGeometry(), over = frame->GetWidget()->window()->frameGeometry();
        EXPECT_TRUE(over.contains(ticket) && ticket.left() > over.left() + 20 && ticket.top() > over.top() + 20)
            << ticket.x() << "," << ticket.y();
        ClickOnDialog(d, IDC_OD_UPPER);
        afterUpper = d.GetDlgItemText(IDC_OT_PRICE).c_str();
        ClickOnDialog(d, IDC_OD_ASK);
        afterAsk = d.GetDlgItemText(IDC_OT_PRICE).c_str();
        ClickOnDialog(d, IDC_OD_BID);
        afterBid = d.GetDlgItemText(IDC_OT_PRICE).c_str();
        // the price spin's upper arrow: one price step up
        expectSpin = FormatBoxPrice(std::atof(afterBid.c_str()) + t->Ticket().Contract().dStep,
                                    t->Ticket().Contract().bDecimals);
        ClickOnDialog(d, IDC_OD_SPIN_PRICE);
        afterSpin = d.GetDlgItemText(IDC_OT_PRICE).c_str();
        // lots: 1, then the 5 button, the 20 spin up, the 1 spin down
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        const std::pair<UINT, bool> steps[] = {
            {IDC_OD_ADD5, true}, {IDC_OD_SPIN_LOTS + 2, true}, {IDC_OD_SPIN_LOTS, false}};
        for (const auto& [id, up] : steps) {
            ClickOnDialog(d, id, up);
            lots.push_back(d.GetDlgItemText(IDC_OT_LOTS).c_str());
        }
        // a closing ticket of a long position sells; then buying
        QWidget* order = d.GetDlgItem(IDC_OT_ORDER)->GetWidget();
        sellFace = order->grab().toImage().pixelColor(4, order->height() / 2);
        static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_DIRECTION))->SetCurSel(0);
        Command(d, IDC_OD_DIRECTION, CBN_SELCHANGE);
        buyFace = order->grab().toImage().pixelColor(4, order->height() / 2);
        Shot(d.GetWidget(), "order_dialog_buy_colours");
        Command(d, IDCANCEL);
    });
    l->SelectRow(FindRow(bar, l, "合约", code));
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    EXPECT_EQ(afterAsk, ask);
    EXPECT_EQ(afterBid, bid);
    // the limits bound the best prices
    EXPECT_GT(std::atof(upper.c_str()), std::atof(ask.c_str())) << upper;
    EXPECT_GT(std::atof(lower.c_str()), 0) << lower;
    EXPECT_LT(std::atof(lower.c_str()), std::atof(bid.c_str())) << lower;
    EXPECT_EQ(afterUpper, upper);
    EXPECT_EQ(afterSpin, expectSpin);
    EXPECT_EQ(lots, (std::vector<std::string>{"6", "26", "25"}));
    EXPECT_GT(sellFace.blue(), sellFace.red()) << sellFace.name().toStdString();
    EXPECT_GT(buyFace.red(), buyFace.blue()) << buyFace.name().toStdString();
}

// The trade switches that shape the ticket: the lots box before the price box (its own
// template), the lots buttons hidden, and the simple window without condition rows, shorter, with
// the account's name in its title instead of the account box.
TEST_F(TradeDialogsE2E, TheTicketsLayoutSwitches)
{
    {
        std::ofstream cfg("TaBaseCfg.dat", std::ios::binary);
        char b[27] = {};
        b[7] = 1;  // the simple window
        b[16] = 1; // no lots buttons
        b[17] = 1; // price after lots
        cfg.write(b, sizeof b);
    }
    CTradeBar* bar = LoggedInBar({"10001"});
    ASSERT_NE(bar, nullptr);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));
    UINT templ = 0;
    QRect lotsBox, priceBox, hint, firstCond, order;
    bool buttons = true, conds = true, account = true;
    std::string title;
    int height = 0;
    PushDialogHandler([&](CDialog& d) {
        templ = d.GetTemplateID();
        lotsBox = ControlRect(d, IDC_OT_LOTS);
        priceBox = ControlRect(d, IDC_OT_PRICE);
        hint = ControlRect(d, IDC_OD_HINT);
        firstCond = ControlRect(d, IDC_OD_CHECK_FIRST);
        order = ControlRect(d, IDC_OT_ORDER);
        buttons = d.GetDlgItem(IDC_OD_ADD5)->IsWindowVisible() || d.GetDlgItem(IDC_OD_SPIN_LOTS + 3)->IsWindowVisible();
        conds = d.GetDlgItem(IDC_OD_CHECK_FIRST)->IsWindowVisible();
        account = d.GetDlgItem(IDC_OD_ACCOUNT)->IsWindowVisible();
        title = d.GetWindowText().c_str();
        height = d.GetWidget()->height();
        Shot(d.GetWidget(), "order_dialog_simple_lots_first");
        Command(d, IDCANCEL);
    });
    l->SelectRow(FindRow(bar, l, "合约", code));
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    EXPECT_EQ(templ, IDD_ORDERDLG2);
    EXPECT_LT(lotsBox.left(), priceBox.left());
    EXPECT_EQ(lotsBox.top(), priceBox.top());
    EXPECT_FALSE(buttons);
    EXPECT_FALSE(conds);
    EXPECT_FALSE(account);
    EXPECT_NE(title.find(" 户名:"), std::string::npos) << title;
    // the hint and buttons moved up into the condition rows' place; the window ends under them
    EXPECT_LE(hint.top(), firstCond.top());
    EXPECT_LE(height, order.bottom() + 30);
}

} // namespace
