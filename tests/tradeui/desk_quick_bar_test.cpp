// The quick-order bar (启用闪电手) in the running frame against the simulated CTP front: each of its
// six buttons, clicked where it is on the shown bar, opens the ticket on the active page's contract
// with the button's side and offset, the lots stepped on the bar and its two boxes; the order the
// ticket sends is the front's.
#include "app/PageArea.h"
#include "app/FrameBars.h"
#include "quotes/ReportPageView.h"
#include "support/TradeFrame.h"
#include "trading/ui/OrderDlg.h"

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskQuickBar : public tradeui::TradeFrame {
protected:
    // the bar of the first account up, a list of the station's first contract the active page, and the
    // quick-order bar shown over it
    CQuickOrderBar* ShowQuickBarOnTheFirstContract(CTradeBar*& bar)
    {
        bar = StartBar({0});
        if (!bar)
            return nullptr;
        FitFrameToScreen();
        PvInfo rec{};
        rec.wKind = PAGE_REPORT;
        rec.dwSubKind = static_cast<DWORD>(LIST_ONE) << 8;
        std::memcpy(rec.abKey, Securities().pQhCode[0].abKey, 7);
        if (!frame->PageArea().ReplacePageView(CreateReportPage(rec)))
            return nullptr;
        frame->SendMessage(WM_COMMAND, ID_FLASH_HAND, 0);
        CQuickOrderBar* qo = frame->QuickOrderBar();
        return qo && qo->IsWindowVisible() ? qo : nullptr;
    }
};

TEST_F(DeskQuickBar, EachButtonOpensTheTicketWithItsSideOffsetAndTheBarsLots)
{
    CTradeBar* bar = nullptr;
    CQuickOrderBar* qo = ShowQuickBarOnTheFirstContract(bar);
    ASSERT_NE(qo, nullptr);
    PumpWaitingMessages();

    // lots: "5" and "20" add, the lots spin's arrows step by one, never below 0
    ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_ADD_FIRST)));
    ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_ADD_FIRST + 1)));
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(qo->GetDlgItem(IDC_QOB_SPIN_FIRST));
    ASSERT_NE(spin, nullptr);
    spin->Step(-1);
    EXPECT_EQ(qo->Lots(), 24);
    qo->SetDlgItemText(IDC_QOB_LOTS, "0");
    spin->Step(-1);
    EXPECT_EQ(qo->Lots(), 0);
    ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_ADD_FIRST)));
    spin->Step(1);
    spin->Step(1);
    ASSERT_EQ(qo->Lots(), 7);
    // the spins beside "5", "20" and "50" step by one too
    for (int i = 1; i <= 3; ++i) {
        auto* beside = dynamic_cast<CSpinButtonCtrl*>(qo->GetDlgItem(IDC_QOB_SPIN_FIRST + i));
        ASSERT_NE(beside, nullptr);
        beside->Step(1);
        EXPECT_EQ(qo->Lots(), 8) << i;
        beside->Step(-1);
        EXPECT_EQ(qo->Lots(), 7) << i;
    }
    ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_HEDGE)));
    Shot(qo->GetWidget(), "desk_quick_order_bar");

    struct Shown {
        std::string contract, lots;
        int direction = -1, offset = -1, timeCond = -1;
        bool hedge = false;
    };
    const struct {
        int direction, offset;
    } kButtons[6] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};
    for (int b = 0; b < 6; ++b) {
        SCOPED_TRACE(b);
        if (b == 4) { // FAK from here on
            ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_FAK)));
        }
        Shown s;
        PushDialogHandler([&s, b](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            s.contract = d.GetDlgItemText(IDC_OD_CONTRACT).c_str();
            s.lots = d.GetDlgItemText(IDC_OT_LOTS).c_str();
            s.direction = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_DIRECTION))->GetCurSel();
            s.offset = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_OFFSET))->GetCurSel();
            s.timeCond = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_TIMECOND))->GetCurSel();
            s.hedge = d.IsDlgButtonChecked(IDC_OD_HEDGE) != 0;
            if (b == 1)
                Shot(d.GetWidget(), "desk_ticket_from_quick_bar");
            d.OnCancel();
        });
        ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_FIRST + b)));
        PumpWaitingMessages();
        EXPECT_EQ(s.contract, code);
        EXPECT_EQ(s.direction, kButtons[b].direction);
        EXPECT_EQ(s.offset, kButtons[b].offset);
        EXPECT_EQ(s.lots, "7");
        EXPECT_TRUE(s.hedge);
        EXPECT_EQ(s.timeCond, b >= 4 ? 1 : 0);
    }

    // 卖平今 sent: the front closes today's long of 2 (the bar's lots changed to 2)
    qo->SetDlgItemText(IDC_QOB_LOTS, "2");
    ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_HEDGE)));
    ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_FAK)));
    PushDialogHandler([](CDialog& d) {
        d.SetDlgItemText(IDC_OT_PRICE, "72000");
        d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
    });
    ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_FIRST + 5)));
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000));
    const CThostFtdcOrderField o = front.Orders("10001").back();
    EXPECT_EQ(std::string(o.InstrumentID), code);
    EXPECT_EQ(o.Direction, THOST_FTDC_D_Sell);
    EXPECT_EQ(o.CombOffsetFlag[0], THOST_FTDC_OF_CloseToday);
    EXPECT_EQ(o.VolumeTotalOriginal, 2);
}

// Before the trade window exists (no trade login yet) the bar's buttons do nothing: no login
// starts, no window appears.
TEST_F(DeskQuickBar, WithoutTheTradeWindowTheButtonsDoNothing)
{
    station = std::make_unique<sim::CSimStation>(sim::StationConfig{});
    station->AddUser("demo", "demo");
    ASSERT_TRUE(station->Start());
    WritePrivateProfileString("行情主站", "Port0", std::to_string(station->Port()), "bvterm.ini");
    BuildStartupPaths();
    frame = AssembleMainFrame("BrenvikVelmar", true);
    ASSERT_NE(frame, nullptr);
    bvtest::ShowFrame(frame, 1200, 800);
    hFrame = frame->m_hWnd;
    ASSERT_TRUE(WaitFor([&] { return frame->Link() && frame->Link()->IsConnected() && Securities().nQhCount > 0; }));
    FitFrameToScreen();
    ASSERT_NE(ShowContractList(0), nullptr);
    frame->SendMessage(WM_COMMAND, ID_FLASH_HAND, 0);
    CQuickOrderBar* qo = frame->QuickOrderBar();
    ASSERT_TRUE(qo->IsWindowVisible());
    qo->SetDlgItemText(IDC_QOB_LOTS, "1");
    const std::size_t dialogs = GetDialogLog().size(), prompts = GetPromptLog().size();
    for (int b = 0; b < 6; ++b)
        ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_FIRST + b)));
    PumpWaitingMessages();
    EXPECT_EQ(frame->TradeBar(), nullptr);
    EXPECT_EQ(GetDialogLog().size(), dialogs) << "a window opened";
    EXPECT_EQ(GetPromptLog().size(), prompts);
}

TEST_F(DeskQuickBar, ACloseOfASideNotHeldShowsNothingToCloseAndTheFrontRefusesIt)
{
    // the investor holds a long of 2 only
    CTradeBar* bar = nullptr;
    CQuickOrderBar* qo = ShowQuickBarOnTheFirstContract(bar);
    ASSERT_NE(qo, nullptr);
    qo->SetDlgItemText(IDC_QOB_LOTS, "1");
    PumpWaitingMessages();
    // 卖平仓 closes the long: the ticket says how much; 买平仓 has no short to close and says nothing
    struct Case {
        int button;
        const char* closable;
    };
    const Case cases[] = {{3, "可平/今:2/2"}, {2, ""}};
    for (const Case& c : cases) {
        std::string closable;
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            // the figures come with the front's answers (slow under the thread sanitizer on a busy
            // machine); a ticket that never shows them is closed, so that the test fails and goes on
            if (!WaitFor([&] { return !std::string(d.GetDlgItemText(IDC_OD_OPENABLE).c_str()).empty(); }, 90000)) {
                ADD_FAILURE() << "the ticket never showed what can be opened";
                d.OnCancel();
                return;
            }
            closable = d.GetDlgItemText(IDC_OD_CLOSABLE).c_str();
            if (c.button == 2) {
                Shot(d.GetWidget(), "desk_close_ticket_nothing_held");
                d.SetDlgItemText(IDC_OT_PRICE, "70000");
                d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
            } else {
                d.OnCancel();
            }
        });
        ASSERT_TRUE(ClickControl(qo->GetDlgItem(IDC_QOB_FIRST + c.button)));
        PumpWaitingMessages();
        EXPECT_EQ(closable, c.closable) << c.button;
    }
    // the close goes out and comes back refused: the message line says why and nothing rests
    ASSERT_TRUE(WaitFor([&] { return bar->MessageLine().find("平仓量超过持仓数") != std::string::npos; }, 15000))
        << bar->MessageLine();
    EXPECT_TRUE(front.Orders("10001").empty());
}

} // namespace
