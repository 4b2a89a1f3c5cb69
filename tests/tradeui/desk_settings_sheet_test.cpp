// The trade settings sheet in the running frame: the bar's "设置" opens it, "1.启用多帐户批量下单"
// makes the ticket the multi-account one (the switch is stored in "TaBaseCfg.dat" and the frame
// sees it); a variety's defaults are edited on the second page and written; "4.启用小键盘下单模式"
// from the frame's command puts the bar into its keypad mode, whose "1 买入委托" opens the
// quick-order dialog, and its Enter sends the order split against the position to the front.
#include "market/FutVariety.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/ReportRows.h"
#include "support/TradeFrame.h"
#include "trading/ui/InputDialogs.h"
#include "trading/ui/QuickOrderDlg.h"
#include "trading/ui/QuickTradeMenuDlg.h"
#include "trading/ui/TradeConfigSheet.h"

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskSettingsSheet : public tradeui::TradeFrame {
protected:
    // The sheet answered: the switch of byte b ticked (or cleared) on the base page, then OK.
    static void AnswerSheet(int byte, const std::string& png = {}, int check = 1)
    {
        PushDialogHandler([=](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_PROPERTYSHEET);
            auto& sheet = static_cast<CTradeConfigSheet&>(d);
            if (!png.empty())
                Shot(d.GetWidget(), png);
            static_cast<CButton*>(sheet.m_base.GetDlgItem(static_cast<int>(TaBaseSwitchBox(byte))))->SetCheck(check);
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
    }
};

TEST_F(DeskSettingsSheet, MultiAccountOrdersSwitchedOnTheSheetMakeTheTicketMultiAccount)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_FALSE(bar->m_bMultiAccountOrders);
    AnswerSheet(9, "desk_settings_base");
    CWnd* setup = bar->GetDlgItem(IDC_TB_SETUP);
    ASSERT_EQ(std::string(setup->GetWindowText().c_str()), "设置");
    ASSERT_TRUE(ClickControl(setup));
    ASSERT_EQ(GetDialogLog().back(), IDD_PROPERTYSHEET);
    EXPECT_TRUE(bar->m_bMultiAccountOrders);
    EXPECT_EQ(frame->TaBase()[9], 1);
    const std::string stored = dir.read("TaBaseCfg.dat");
    ASSERT_EQ(stored.size(), 27u);
    EXPECT_EQ(stored[9], 1);
    // the ticket now is the one for several accounts
    UINT shown = 0;
    PushDialogHandler([&](CDialog& d) {
        shown = d.GetTemplateID();
        Shot(d.GetWidget(), "desk_multi_account_ticket");
        d.OnCancel();
    });
    bar->OpenOrderTicket(0);
    EXPECT_EQ(shown, IDD_MULTIORDERDLG);
}

TEST_F(DeskSettingsSheet, AVarietysDefaultsAreEditedInRangeAndWritten)
{
    // two varieties' defaults as a program that ran before keeps them
    std::string records(2 * sizeof(FUTVARIETYREC), '\0');
    for (int i = 0; i < 2; ++i) {
        FUTVARIETYREC r{};
        const char key[4] = {'0', '1', '1', static_cast<char>('7' + i)};
        std::memcpy(&r.dwKey, key, 4);
        r.achShort[0] = 'c';
        r.achShort[1] = static_cast<char>('u' + i);
        r.dPriceStep = 10;
        r.nMultiplier = 5;
        r.nDefaultLots = 2;
        r.nStopLoss = 20;
        std::memcpy(&records[i * sizeof r], &r, sizeof r);
    }
    dir.write(kFutVarietyFile, records);
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(MarketData().FutVarieties().empty());
    const int16_t stop = MarketData().FutVarieties()[0].nStopLoss;
    PushDialogHandler([&](CDialog& d) {
        auto& sheet = static_cast<CTradeConfigSheet&>(d);
        ASSERT_TRUE(sheet.SetActivePage(1));
        ASSERT_EQ(sheet.m_pz.List().GetItemCount(), static_cast<int>(MarketData().FutVarieties().size()));
        // 4999 lots are taken, a stop of 5000 points is not
        PushDialogHandler([](CDialog& in) {
            Shot(in.GetWidget(), "desk_variety_edit");
            in.SetDlgItemText(IDC_TI_EDIT_FIRST, "4999");
            in.SetDlgItemText(IDC_TI_EDIT_FIRST + 1, "5000");
            in.OnOK();
        });
        sheet.m_pz.EditRow(0);
        EXPECT_EQ(std::string(sheet.m_pz.List().GetItemText(0, 4).c_str()), "4999");
        Shot(d.GetWidget(), "desk_settings_varieties");
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    frame->SendMessage(WM_COMMAND, ID_TRADE_SETTINGS, 0);
    const int32_t lots = MarketData().FutVarieties()[0].nDefaultLots;
    const int16_t stopNow = MarketData().FutVarieties()[0].nStopLoss;
    EXPECT_EQ(lots, 4999);
    EXPECT_EQ(stopNow, stop);
    const std::string file = dir.read(kFutVarietyFile);
    ASSERT_GE(file.size(), sizeof(FUTVARIETYREC));
    FUTVARIETYREC r{};
    std::memcpy(&r, file.data(), sizeof r);
    const int32_t stored = r.nDefaultLots;
    EXPECT_EQ(stored, 4999);
}

TEST_F(DeskSettingsSheet, TheKeypadModesQuickOrderSendsItsLotsSplitAgainstThePosition)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    // the position (today's long of 2) has arrived
    bar->SetPage(1);
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, bar->List(), "合约", code) >= 0; }, 10000));
    FitFrameToScreen();
    ASSERT_NE(ShowContractList(), nullptr);
    AnswerSheet(8);
    frame->SendMessage(WM_COMMAND, ID_TRADE_SETTINGS, 0);
    ASSERT_NE(bar->QuickMenu(), nullptr);
    EXPECT_EQ(bar->ViewMode(), 2);
    Shot(bar->GetWidget(), "desk_quick_menu");
    // the top row stays the user's: 设置 where the mouse is opens the sheet, which ends the keypad mode
    AnswerSheet(8, {}, 0);
    const std::size_t dialogs = GetDialogLog().size();
    ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_SETUP)));
    ASSERT_EQ(GetDialogLog().size(), dialogs + 1);
    EXPECT_EQ(GetDialogLog().back(), IDD_PROPERTYSHEET);
    EXPECT_NE(bar->ViewMode(), 2);
    EXPECT_FALSE(bar->QuickMenu() && bar->QuickMenu()->IsWindowVisible());
    AnswerSheet(8);
    frame->SendMessage(WM_COMMAND, ID_TRADE_SETTINGS, 0);
    ASSERT_EQ(bar->ViewMode(), 2);
    // "2 卖出委托": the quick-order dialog on the page's contract
    ASSERT_TRUE(ClickControl(bar->QuickMenu()->GetDlgItem(IDC_QM_BUY + 1)));
    ASSERT_TRUE(WaitFor([&] { return bar->ViewMode() == 3; }, 3000));
    CQuickOrderDlg* q = bar->QuickOrder();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::string(q->GetDlgItemText(IDC_QO_CONTRACT).c_str()), code);
    EXPECT_EQ(std::string(q->GetDlgItemText(IDC_QO_DIRECTION).c_str()), "卖出委托");
    Shot(bar->GetWidget(), "desk_quick_order");
    // 3 lots against today's long of 2: close today 2, open 1, after one confirmation
    q->SetDlgItemText(IDC_QO_LOTS, "3");
    q->SetDlgItemText(IDC_QO_PRICE, "72000");
    std::string asked;
    PushDialogHandler([&](CDialog& d) {
        asked = d.GetDlgItemText(IDC_C3_TEXT).c_str();
        d.SendMessage(WM_COMMAND, IDC_C3_B1, 0);
    });
    CWnd* price = q->GetDlgItem(IDC_QO_PRICE);
    price->SetFocus();
    bvtest::typeKey(price->GetWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 2; }, 10000)) << bar->MessageLine();
    EXPECT_NE(asked.find("操作: 卖"), std::string::npos) << asked;
    const auto orders = front.Orders("10001");
    const int first = orders[0].VolumeTotalOriginal, second = orders[1].VolumeTotalOriginal;
    EXPECT_EQ(orders[0].CombOffsetFlag[0], THOST_FTDC_OF_CloseToday);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(orders[1].CombOffsetFlag[0], THOST_FTDC_OF_Open);
    EXPECT_EQ(second, 1);
    for (const auto& o : orders)
        EXPECT_EQ(o.Direction, THOST_FTDC_D_Sell);
}

TEST_F(DeskSettingsSheet, OnANarrowFrameTheTopRowLeavesTheTabsTheirOwnRoom)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    for (int page : {0, 2, 4}) {
        SCOPED_TRACE(page);
        bar->SetPage(page);
        PumpWaitingMessages();
        CRect tabs;
        bar->GetDlgItem(IDC_TB_TABS)->GetWindowRect(&tabs);
        ASSERT_GT(tabs.Width(), 0);
        for (int id : {IDC_TB_SETUP, IDC_TB_ACTION1, IDC_TB_ACTION2, IDC_TB_ACTION3, IDC_TB_ACTION4, IDC_TB_ALL,
                       IDC_TB_CANCELLABLE, IDC_TB_DONE, IDC_TB_ONEKEY}) {
            CWnd* c = bar->GetDlgItem(id);
            if (!c || !c->IsWindowVisible())
                continue;
            CRect rc, meet;
            c->GetWindowRect(&rc);
            EXPECT_FALSE(meet.IntersectRect(&rc, &tabs)) << "control " << id << " lies on the tabs";
        }
    }
    Shot(bar->GetWidget(), "desk_bar_narrow");
}

} // namespace
