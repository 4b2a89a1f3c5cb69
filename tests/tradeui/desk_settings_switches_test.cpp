// The trade settings sheet's switches on the user's road: each is ticked on the sheet the bar's
// "设置" opens, then the desk is used as a trader uses it (the ticket, Enter on a list row) and
// the switch's effect is checked at the simulated CTP front and in the questions asked.
#include "market/FutVariety.h"
#include "pages/SysControl.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/ReportRows.h"
#include "support/TradeFrame.h"
#include "trading/ui/InputDialogs.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/QuickOrderDlg.h"
#include "trading/ui/QuickTradeMenuDlg.h"
#include "trading/ui/TradeConfigSheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cstdlib>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskSettingsSwitches : public tradeui::TradeFrame {
protected:
    // The sheet opened by the bar's "设置" where the mouse is: the switches ticked, then OK.
    void TickOnSheet(CTradeBar* bar, std::vector<int> bytes, std::function<void(CTradeConfigSheet&)> more = nullptr)
    {
        PushDialogHandler([=](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_PROPERTYSHEET);
            auto& sheet = static_cast<CTradeConfigSheet&>(d);
            for (int b : bytes)
                static_cast<CButton*>(sheet.m_base.GetDlgItem(static_cast<int>(TaBaseSwitchBox(b))))->SetCheck(1);
            if (more)
                more(sheet);
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        const std::size_t dialogs = GetDialogLog().size();
        ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_SETUP)));
        ASSERT_GT(GetDialogLog().size(), dialogs);
        ASSERT_EQ(GetDialogLog()[dialogs], IDD_PROPERTYSHEET);
    }
    // A question the desk asks, answered yes (the first button) or back.
    struct Question {
        std::string title, text;
        int asked = 0;
    };
    static void Answer(Question& q, bool yes, const std::string& png = {})
    {
        PushDialogHandler([&q, yes, png](CDialog& d) {
            // the confirmation as its resource lays it out: 1104, the text in 1397, "确 认" and "返 回"
            ASSERT_EQ(d.GetTemplateID(), 1104u);
            EXPECT_EQ(std::string(d.GetDlgItem(2)->GetWindowText().c_str()), "返 回");
            ++q.asked;
            q.title = d.GetWindowText().c_str();
            q.text = d.GetDlgItemText(1397).c_str();
            if (!png.empty())
                Shot(d.GetWidget(), png);
            d.SendMessage(WM_COMMAND, yes ? IDC_C3_B1 : IDCANCEL, 0);
        });
    }
    // Enter on the row of a list as the keyboard gives it.
    static void EnterOnRow(CTradeInfoDlg* l, int row)
    {
        l->SelectRow(row);
        l->Window()->SetFocus();
        bvtest::typeKey(l->Window()->GetWidget(), Qt::Key_Return);
        PumpWaitingMessages();
    }
    TRADEQUOTE Quote(CTradeBar* bar)
    {
        BYTE k[9] = {};
        std::memcpy(k, Securities().pQhCode[0].abKey, 7);
        ITradeMarket& m = bar->Model().Core().Market();
        TRADEQUOTE q;
        m.GetQuote(m.FindContract(k), q);
        return q;
    }
};

TEST_F(DeskSettingsSwitches, TheTicketsOrderAndItsCancelWaitForTheConfirmationsTicked)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    // "普通下单和快速平仓需确认" and "撤单需确认"
    TickOnSheet(bar, {1, 2});
    ASSERT_NE(ShowContractList(), nullptr);
    Question first, second;
    std::size_t afterBack = 99;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
        d.SetDlgItemText(IDC_OT_PRICE, "70000");
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        // back: nothing is placed and the ticket stays for the user
        Answer(first, false);
        d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        afterBack = OrderCount(bar);
        Answer(second, true, "desk_switch_order_confirmation");
        d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
    });
    frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    EXPECT_EQ(afterBack, 0u);
    EXPECT_EQ(first.asked, 1);
    EXPECT_EQ(second.asked, 1);
    EXPECT_EQ(second.title, "Velmar下单确认");
    EXPECT_NE(second.text.find("客户: 10001"), std::string::npos) << second.text;
    EXPECT_NE(second.text.find("操作: 买、开仓、投机"), std::string::npos) << second.text;
    EXPECT_NE(second.text.find("手数: 1"), std::string::npos) << second.text;
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000)) << bar->MessageLine();
    EXPECT_NEAR(front.Orders("10001")[0].LimitPrice, 70000, 1e-6);

    // Enter on the resting order cancels it, after its own question
    bar->SetPage(2);
    CTradeInfoDlg* ol = bar->OrderList();
    int row = -1;
    ASSERT_TRUE(
        WaitFor([&] { return NumberedOrders(bar) == 1 && (row = FindRow(bar, ol, "买卖", "买")) >= 0; }, 10000));
    Question cancelBack, cancelYes;
    Answer(cancelBack, false);
    EnterOnRow(ol, row);
    EXPECT_EQ(cancelBack.asked, 1);
    EXPECT_EQ(cancelBack.title, "Velmar撤单确认");
    EXPECT_NE(cancelBack.text.find("客户号: 10001"), std::string::npos) << cancelBack.text;
    EXPECT_TRUE(front.Orders("10001")[0].OrderStatus != THOST_FTDC_OST_Canceled);
    Answer(cancelYes, true);
    EnterOnRow(ol, row);
    EXPECT_EQ(cancelYes.asked, 1);
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, ol, "状态", "已经撤消") >= 0; }, 10000)) << Cell(ol, row, "状态");
}

TEST_F(DeskSettingsSwitches, TheOrderConfirmationAnswersTheKeyboard)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    // "普通下单和快速平仓需确认"
    TickOnSheet(bar, {1});
    ASSERT_NE(ShowContractList(), nullptr);
    // keys as the keyboard gives them, to whatever has the focus: the question opens on its
    // first button, Enter and Space send, Esc and Enter on "返 回" go back to the ticket
    struct Case {
        std::vector<int> keys;
        bool placed;
    };
    const Case cases[] = {
        {{Qt::Key_Escape}, false},
        {{Qt::Key_Tab, Qt::Key_Return}, false},
        {{Qt::Key_Space}, true},
        {{Qt::Key_Return}, true},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        std::string focused;
        std::size_t before = 0, after = 0;
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            d.SetDlgItemText(IDC_OT_PRICE, "70000");
            d.SetDlgItemText(IDC_OT_LOTS, "1");
            PushDialogHandler([&](CDialog& q) {
                ASSERT_EQ(q.GetTemplateID(), IDD_CONFIRM3);
                // the question is the active window, as on a desktop
                q.GetWidget()->activateWindow();
                WaitFor([&] { return QApplication::activeWindow() == q.GetWidget(); }, 10000);
                CWnd* f = CWnd::GetFocus();
                focused = f ? f->GetWindowText().c_str() : "";
                if (c.placed && c.keys[0] == Qt::Key_Return)
                    Shot(q.GetWidget(), "desk_order_confirmation_focus");
                for (int k : c.keys)
                    bvtest::typeKey(nullptr, k, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
                bvtest::Settle();
                // a key that answered nothing leaves the question to this late "返 回"
                q.PostMessage(WM_COMMAND, IDCANCEL, 0);
            });
            before = OrderCount(bar);
            d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
            after = OrderCount(bar);
            if (!c.placed)
                d.OnCancel();
        });
        frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
        EXPECT_EQ(focused, "确认") << "the question opens on its first button";
        EXPECT_EQ(after, before + (c.placed ? 1 : 0)) << c.keys[0];
        if (c.placed)
            ++sent;
        ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == sent; }, 10000)) << bar->MessageLine();
    }
}

TEST_F(DeskSettingsSwitches, QuickCloseTickedOnTheSheetClosesAtTheBidAfterTheQuestion)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    // "启用对价快速平仓" with "普通下单和快速平仓需确认"
    TickOnSheet(bar, {1, 22});
    // the contract on the page: its quote comes
    ASSERT_NE(ShowContractList(), nullptr);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    int row = -1;
    ASSERT_TRUE(WaitFor([&] { return (row = FindRow(bar, l, "合约", code)) >= 0; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return Quote(bar).dBid1 > 0; }, 5000));
    const double bid = Quote(bar).dBid1;
    Question back, yes;
    Answer(back, false);
    const std::size_t dialogs = GetDialogLog().size();
    EnterOnRow(l, row);
    // no ticket: the question is the only window
    ASSERT_EQ(GetDialogLog().size(), dialogs + 1);
    EXPECT_EQ(back.asked, 1);
    EXPECT_EQ(OrderCount(bar), 0u);
    EXPECT_TRUE(front.Orders("10001").empty());
    Answer(yes, true, "desk_switch_quick_close");
    EnterOnRow(l, row);
    EXPECT_EQ(yes.title, "Velmar一键下单确认");
    EXPECT_NE(yes.text.find("操作: 卖、平今仓"), std::string::npos) << yes.text;
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000)) << bar->MessageLine();
    const CThostFtdcOrderField o = front.Orders("10001")[0];
    EXPECT_EQ(o.Direction, THOST_FTDC_D_Sell);
    EXPECT_EQ(o.CombOffsetFlag[0], THOST_FTDC_OF_CloseToday);
    EXPECT_EQ(+o.VolumeTotalOriginal, 2);
    EXPECT_NEAR(o.LimitPrice, bid, 1e-6);
}

TEST_F(DeskSettingsSwitches, AReverseSentTogetherGoesOutWithItsCloseAtOnce)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    // "反手单与平仓单同时申报(会冻结双份资金)"
    TickOnSheet(bar, {6});
    ASSERT_NE(ShowContractList(), nullptr);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    int row = -1;
    ASSERT_TRUE(WaitFor([&] { return (row = FindRow(bar, l, "合约", code)) >= 0; }, 10000));
    // Enter on the long opens the ticket that closes it; "反手" closes and reverses
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
        d.SetDlgItemText(IDC_OT_PRICE, "80000");
        Shot(d.GetWidget(), "desk_switch_reverse_ticket");
        d.SendMessage(WM_COMMAND, IDC_OT_REVERSE, 0);
    });
    EnterOnRow(l, row);
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 2; }, 10000)) << bar->MessageLine();
    const auto orders = front.Orders("10001");
    EXPECT_EQ(orders[0].CombOffsetFlag[0], THOST_FTDC_OF_CloseToday);
    EXPECT_EQ(orders[1].CombOffsetFlag[0], THOST_FTDC_OF_Open);
    for (const auto& o : orders) {
        EXPECT_EQ(o.Direction, THOST_FTDC_D_Sell);
        EXPECT_EQ(+o.VolumeTotalOriginal, 2);
    }
}

TEST_F(DeskSettingsSwitches, AParkedOrderIsSentOnlyAfterItsQuestion)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    // "预埋单委托发送需确认"
    TickOnSheet(bar, {3});
    ASSERT_NE(ShowContractList(), nullptr);
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
        d.SetDlgItemText(IDC_OT_PRICE, "70000");
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        d.SendMessage(WM_COMMAND, IDC_OT_PARK, 0);
    });
    frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    bar->SetPage(6);
    CTradeInfoDlg* l = bar->List();
    int row = -1;
    ASSERT_TRUE(WaitFor([&] { return (row = FindRow(bar, l, "合约", code)) >= 0; }, 10000));
    Question back, yes;
    Answer(back, false);
    EnterOnRow(l, row);
    EXPECT_EQ(back.asked, 1);
    EXPECT_EQ(back.title, "委托发送确认(预埋单)");
    EXPECT_EQ(OrderCount(bar), 0u);
    Answer(yes, true);
    EnterOnRow(l, row);
    EXPECT_EQ(yes.asked, 1);
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000)) << bar->MessageLine();
    EXPECT_NEAR(front.Orders("10001")[0].LimitPrice, 70000, 1e-6);
}

TEST_F(DeskSettingsSwitches, TheRiskFormulaChosenOnTheSheetShowsOnTheFundsPageAtOnce)
{
    // the long's margin: 5 % of the equity
    seed = [](CCtpFront::Account& a) { a.currMargin = 50000; };
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    bar->SetPage(0);
    CTradeInfoDlg* l = bar->List();
    // the funds of the account holding its long: margin over equity, in per cent
    ASSERT_TRUE(WaitFor([&] { return bar->Model().AccountAt(0).fRisk > 0; }, 20000));
    const float before = bar->Model().AccountAt(0).fRisk;
    const std::string shown = Cell(l, 0, "风险度");
    // "权益/保证金"
    TickOnSheet(bar, {}, [](CTradeConfigSheet& sheet) {
        sheet.m_base.CheckRadioButton(IDC_TCFG_RISK_MARGIN, IDC_TCFG_RISK_EQUITY, IDC_TCFG_RISK_EQUITY);
    });
    EXPECT_EQ(frame->TaBase()[15], 1);
    // the funds are asked again: equity over margin
    ASSERT_TRUE(WaitFor([&] { return std::abs(bar->Model().AccountAt(0).fRisk * before - 100) < 0.5; }, 10000))
        << bar->Model().AccountAt(0).fRisk << " after " << before;
    ASSERT_TRUE(WaitFor([&] { return Cell(l, 0, "风险度") != shown; }, 5000));
    Shot(bar->GetWidget(), "desk_switch_risk_formula");
}

TEST_F(DeskSettingsSwitches, TheTicketTakesItsKeysSelectsThePriceDigitsAndClearsTheLotsAfterAnOrder)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    // the ticket stays for the next order and starts it at 0 lots; three price digits selected
    TickOnSheet(bar, {11, 13},
                [](CTradeConfigSheet& sheet) { sheet.m_base.SetDlgItemText(IDC_TCFG_MASK_DIGITS, "3"); });
    EXPECT_EQ(GetPrivateProfileString("System", "PriceMaskDigtals", "", "VuZoved.ini"), "3");
    ASSERT_NE(ShowContractList(), nullptr);
    std::string account, priceText, selected, lotsAfter, lotsSelected;
    std::vector<std::string> directions, offsets;
    int direction = -1, offset = -1;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
        auto* acc = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_ACCOUNT));
        account = acc->GetLBText(acc->GetCurSel()).c_str();
        auto* dir = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_DIRECTION));
        auto* off = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_OFFSET));
        for (int i = 0; i < dir->GetCount(); ++i)
            directions.push_back(dir->GetLBText(i).c_str());
        for (int i = 0; i < off->GetCount(); ++i)
            offsets.push_back(off->GetLBText(i).c_str());
        // '3' on the direction sells, '2' on the offset closes
        dir->SetFocus();
        bvtest::typeKey(dir->GetWidget(), Qt::Key_3, "3");
        PumpWaitingMessages();
        off->SetFocus();
        bvtest::typeKey(off->GetWidget(), Qt::Key_2, "2");
        PumpWaitingMessages();
        direction = dir->GetCurSel();
        offset = off->GetCurSel();
        // the price box focused: its last digits selected
        CWnd* price = d.GetDlgItem(IDC_OT_PRICE);
        d.SetDlgItemText(IDC_OT_PRICE, "80000");
        price->SetFocus();
        PumpWaitingMessages();
        priceText = price->GetWindowText().c_str();
        selected = static_cast<QLineEdit*>(price->GetWidget())->selectedText().toStdString();
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        CWnd* lots = d.GetDlgItem(IDC_OT_LOTS);
        lotsAfter = lots->GetWindowText().c_str();
        lotsSelected = static_cast<QLineEdit*>(lots->GetWidget())->selectedText().toStdString();
        Shot(d.GetWidget(), "desk_switch_ticket_kept");
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    EXPECT_EQ(account, "10001-模拟客户@模拟CTP");
    EXPECT_EQ(directions, (std::vector<std::string>{"买", "　卖"}));
    EXPECT_EQ(offsets, (std::vector<std::string>{"开仓", "　平仓", "　平今仓"}));
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(offset, 1);
    // three digits, and the point when the price has decimals
    const std::size_t tail = priceText.find('.') == std::string::npos ? 3 : 4;
    ASSERT_GT(priceText.size(), tail) << priceText;
    EXPECT_EQ(selected, priceText.substr(priceText.size() - tail)) << priceText;
    EXPECT_EQ(lotsAfter, "0");
    EXPECT_EQ(lotsSelected, "0");
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000)) << bar->MessageLine();
    EXPECT_EQ(front.Orders("10001")[0].Direction, THOST_FTDC_D_Sell);
    EXPECT_EQ(front.Orders("10001")[0].CombOffsetFlag[0], THOST_FTDC_OF_Close);
}

TEST_F(DeskSettingsSwitches, TheListFontChosenOnTheSheetRedrawsTheListsWithTheirColumnsMeasuredAgain)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));
    LOGFONT before{}, after{}, want{};
    ASSERT_TRUE(l->Grid().GetGridFont()->GetLogFont(&before));
    const int widthBefore = l->Grid().GetColumnWidth(l->Column("合约"));
    // "交易管理窗列表字号(0-2):" 2
    TickOnSheet(bar, {}, [](CTradeConfigSheet& sheet) { sheet.m_base.SetDlgItemText(IDC_TCFG_FONT, "2"); });
    EXPECT_EQ(frame->TaBase()[21], 2);
    ASSERT_TRUE(l->Grid().GetGridFont()->GetLogFont(&after));
    ASSERT_TRUE(SysCtrlGetFont(8)->GetLogFont(&want));
    EXPECT_EQ(after.lfHeight, want.lfHeight);
    EXPECT_NE(after.lfHeight, before.lfHeight);
    // the rows are all there and the columns fit the new font's texts
    ASSERT_GE(FindRow(bar, l, "合约", code), 0);
    ExpectGridShowsRows(l);
    EXPECT_GE(l->Grid().GetColumnWidth(l->Column("合约")), l->Grid().GetTextExtent(code.c_str()).cx)
        << "width before " << widthBefore;
    Shot(bar->GetWidget(), "desk_switch_list_font");
}

TEST_F(DeskSettingsSwitches, TheKeypadFormShowsWhatCanBeOpenedTheQueueAndTakesTheKeypadsKeys)
{
    CTradeBar* bar = LoggedInBar();
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_NE(ShowContractList(), nullptr);
    // "4.启用小键盘下单模式"; the price box selects its last three digits
    TickOnSheet(bar, {8}, [](CTradeConfigSheet& sheet) { sheet.m_base.SetDlgItemText(IDC_TCFG_MASK_DIGITS, "3"); });
    ASSERT_NE(bar->QuickMenu(), nullptr);
    // "1 买入委托"
    ASSERT_TRUE(ClickControl(bar->QuickMenu()->GetDlgItem(IDC_QM_BUY)));
    ASSERT_TRUE(WaitFor([&] { return bar->ViewMode() == 3; }, 3000));
    CQuickOrderDlg* q = bar->QuickOrder();
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(std::string(q->GetDlgItemText(IDC_QO_CONTRACT).c_str()), code);
    // the lots the funds open at the front's margin rate, and the queue at the best prices
    ASSERT_TRUE(WaitFor(
        [&] { return std::string(q->GetDlgItemText(IDC_QO_OPENABLE).c_str()).rfind("可开手数:", 0) == 0; }, 120000))
        << bar->MessageLine();
    ASSERT_TRUE(WaitFor([&] { return Quote(bar).nAskVolume1 > 0; }, 5000));
    EXPECT_TRUE(WaitFor([&] { return std::string(q->GetDlgItemText(IDC_QO_ASK_VOLUME).c_str()) != ""; }, 5000));
    EXPECT_TRUE(WaitFor([&] { return std::string(q->GetDlgItemText(IDC_QO_BID_VOLUME).c_str()) != ""; }, 5000));
    Shot(bar->GetWidget(), "desk_keypad_form");
    // the lots box focused: all selected; the keypad's '*' takes the last digit back
    auto* lots = static_cast<CEdit*>(q->GetDlgItem(IDC_QO_LOTS));
    q->GetWidget()->window()->activateWindow();
    PumpWaitingMessages();
    q->SetDlgItemText(IDC_QO_LOTS, "12");
    q->GetDlgItem(IDC_QO_CONTRACT)->SetFocus();
    lots->SetFocus();
    // the focus arrives once the window system has made the form's window the active one
    const auto selected = [](CWnd* w) { return static_cast<QLineEdit*>(w->GetWidget())->selectedText().toStdString(); };
    EXPECT_TRUE(WaitFor([&] { return selected(lots) == "12"; }, 10000)) << selected(lots);
    lots->SetSel(2, 2);
    bvtest::typeKey(lots->GetWidget(), Qt::Key_Asterisk, "*");
    EXPECT_EQ(std::string(lots->GetWindowText().c_str()), "1");
    // the price box focused: its last three digits
    CWnd* price = q->GetDlgItem(IDC_QO_PRICE);
    q->SetDlgItemText(IDC_QO_PRICE, "71560");
    price->SetFocus();
    EXPECT_TRUE(WaitFor([&] { return selected(price) == "560"; }, 10000)) << selected(price);
    // Esc goes back to the menu
    bvtest::typeKey(price->GetWidget(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return bar->ViewMode() == 2; }, 3000));
}

TEST_F(DeskSettingsSwitches, OneKeyStaysOnAcrossPagesUnlessTheKeyboardOrdersWithIt)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    auto* oneKey = static_cast<CButton*>(bar->GetDlgItem(IDC_TB_ONEKEY));
    auto roundTrip = [&] {
        bar->SetPage(2);
        PumpWaitingMessages();
        if (!oneKey->GetCheck()) {
            ASSERT_TRUE(ClickControl(oneKey));
        }
        ASSERT_TRUE(bar->OneKeyOn());
        bar->SetPage(0);
        bar->SetPage(2);
        PumpWaitingMessages();
    };
    // the mouse strip: the switch is the user's, the funds page only hides it
    roundTrip();
    EXPECT_TRUE(bar->OneKeyOn());
    // "采用键盘一键下单(不选:用鼠标一键下单)": the hot keys must not order from another page
    TickOnSheet(bar, {14});
    roundTrip();
    EXPECT_FALSE(bar->OneKeyOn());
}

// 交易 › 一键下单 is the bar's one-key switch: choosing it ticks the bar's "一键" and the item shows
// the switch's mark, whichever of the two set it; nothing else opens.
TEST_F(DeskSettingsSwitches, TheTradeMenusOneKeyItemIsTheBarsSwitchWithItsMark)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    // the page whose strip shows the box
    bar->SetPage(2);
    PumpWaitingMessages();
    auto* mw = qobject_cast<QMainWindow*>(frame->GetWidget()->window());
    ASSERT_NE(mw, nullptr);
    QMenu* trade = nullptr;
    for (QAction* a : mw->menuBar()->actions())
        if (a->menu() && a->text() == QStringLiteral("交易"))
            trade = a->menu();
    ASSERT_NE(trade, nullptr);
    // the item as the user sees it on opening the menu
    auto item = [&]() -> QAction* {
        emit trade->aboutToShow();
        for (QAction* a : trade->actions())
            if (a->text() == QStringLiteral("一键下单"))
                return a;
        return nullptr;
    };
    ASSERT_NE(item(), nullptr);
    EXPECT_TRUE(item()->isEnabled());
    EXPECT_FALSE(item()->isChecked());
    const std::size_t dialogs = GetDialogLog().size();
    item()->trigger();
    PumpWaitingMessages();
    EXPECT_TRUE(bar->OneKeyOn());
    EXPECT_TRUE(item()->isChecked());
    EXPECT_EQ(GetDialogLog().size(), dialogs);
    // the bar's own box turns it off: the menu follows
    ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_ONEKEY)));
    EXPECT_FALSE(bar->OneKeyOn());
    EXPECT_FALSE(item()->isChecked());
    item()->trigger();
    PumpWaitingMessages();
    EXPECT_TRUE(bar->OneKeyOn());
    item()->trigger();
    PumpWaitingMessages();
    EXPECT_FALSE(bar->OneKeyOn());
}

TEST_F(DeskSettingsSwitches, TheSimpleTicketsOpeningTakesTheOneKeyDefaultStop)
{
    // a variety the program knew before: the station's are added beside it at the start
    FUTVARIETYREC known{};
    const char key[4] = {'0', 'z', 'z', 'z'};
    std::memcpy(&known.dwKey, key, 4);
    known.achShort[0] = 'z';
    known.dPriceStep = 1;
    known.nMultiplier = 1;
    known.nDefaultLots = 1;
    dir.write(kFutVarietyFile, std::string(reinterpret_cast<const char*>(&known), sizeof known));
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    const WORD variety = Securities().pQhInfo[0].wFutVariety;
    ASSERT_LT(variety, MarketData().FutVarieties().size());
    // "2.选用简易下单窗口", "简易下单窗口止损止盈按一键下单规则", "一键下单开仓采用默认止损点数止损", and
    // the contract's variety gets a default stop of 10 points on the sheet's second page
    TickOnSheet(bar, {7, 20, 4}, [&](CTradeConfigSheet& sheet) {
        ASSERT_TRUE(sheet.SetActivePage(1));
        PushDialogHandler([](CDialog& in) {
            in.SetDlgItemText(IDC_TI_EDIT_FIRST + 1, "10");
            in.OnOK();
        });
        sheet.m_pz.EditRow(variety);
        ASSERT_TRUE(sheet.SetActivePage(0));
    });
    const double step = MarketData().FutVarieties()[variety].dPriceStep;
    ASSERT_GT(step, 0);
    ASSERT_NE(ShowContractList(), nullptr);
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
        // the simple window: no stop boxes
        EXPECT_FALSE(d.GetDlgItem(IDC_OD_CHECK_FIRST + 1)->IsWindowVisible());
        d.SetDlgItemText(IDC_OT_PRICE, "70000");
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        Shot(d.GetWidget(), "desk_switch_simple_ticket");
        d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
    });
    frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    ASSERT_EQ(OrderCount(bar), 1u);
    const TRADEORDER o = OrderAt(bar, 0);
    EXPECT_EQ(int(o.bCond), int(CF_STOPLOSS | CF_DISTANCE));
    EXPECT_NEAR(o.dStopLossDist, -10 * step, 1e-9);
}

} // namespace
