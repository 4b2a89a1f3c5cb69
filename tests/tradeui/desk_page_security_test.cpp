// Every way the trade side starts an order takes the contract of the page the user looks at, whichever
// kind that page is: the quote list, the intraday trend, the tick chart, the K-line chart or the stock
// page of a futures contract. The quick-order bar's buttons and the 交易 menu's ticket open on it at
// a live price, the one-key strip names it at the market and its buy button orders it, and in the
// keypad mode the quick menu's '1' and '2' and a blank Enter on the keypad form take it.
#include "app/PageArea.h"
#include "app/FrameBars.h"
#include "charts/QhTechCompView.h"
#include "charts/QhTickPageView.h"
#include "charts/StockAnalisysPageView.h"
#include "charts/TechAnalisysPageView.h"
#include "charts/TechZoushiView.h"
#include "pages/CurrentSecurity.h"
#include "pages/core/DialogChoices.h"
#include "support/TradeFrame.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/QuickOrderDlg.h"
#include "trading/ui/QuickTradeMenuDlg.h"

#include <cstdlib>
#include <fstream>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskPageSecurity : public tradeui::TradeFrame {
protected:
    enum Page { LIST, TREND, TICK, KLINE, STOCK, PAGE_COUNT };
    static constexpr const char* kPageNames[PAGE_COUNT] = {"list", "trend", "tick", "kline", "stock"};

    // The page of kind p on the station's futures contract c made the active page, as the frame's
    // page commands place it; true once the page shows that contract.
    bool ShowPage(int p, int c)
    {
        const BYTE* key = Securities().pQhCode[c].abKey;
        if (p == LIST)
            return ShowContractList(c) != nullptr;
        PvInfo rec{};
        std::memcpy(rec.abKey, key, 7);
        rec.nIndex = static_cast<WORD>(c);
        CView* v = nullptr;
        switch (p) {
        case TREND:
            rec.wKind = PAGE_TREND;
            v = CreateTechZoushiPage(rec);
            break;
        case TICK:
            rec.wKind = PAGE_TICK;
            v = CreateQhTickPage(rec);
            break;
        case KLINE:
            v = CreateTechAnalysisPage(key, PERIOD_DAY);
            break;
        default:
            rec.wKind = PAGE_TICK;
            rec.dwSubKind = '0';
            v = CreateStockAnalysisPage(rec);
            break;
        }
        if (!frame->PageArea().ReplacePageView(v))
            return false;
        PumpWaitingMessages();
        return frame->GetActiveView() == v;
    }
    // the name the trade side shows the contract by
    static std::string Name(int c)
    {
        const char* n = Securities().pQhInfo[c].szName;
        std::string s(n, strnlen(n, sizeof Securities().pQhInfo[c].szName));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    // "72000", "72000 买": a price above 0
    static bool Live(const std::string& text) { return std::atof(text.c_str()) > 0; }
};

TEST_F(DeskPageSecurity, TheTicketsAndTheOneKeyStripTakeTheContractOfEveryKindOfPage)
{
    CTradeBar* bar = StartBar({});
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    frame->SendMessage(WM_COMMAND, ID_FLASH_HAND, 0);
    CQuickOrderBar* qo = frame->QuickOrderBar();
    ASSERT_TRUE(qo->IsWindowVisible());
    qo->SetDlgItemText(IDC_QOB_LOTS, "1");
    bar->SetPage(2);
    PumpWaitingMessages();
    ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_ONEKEY)));
    ASSERT_TRUE(bar->OneKeyOn());

    struct Ticket {
        std::string contract, price;
    };
    auto ticketFrom = [&](const std::function<void()>& open, const std::string& shot) {
        Ticket t;
        PushDialogHandler([&](CDialog& d) {
            t.contract = d.GetDlgItemText(IDC_OD_CONTRACT).c_str();
            // the price follows the quote; it is there once a push has brought the contract's quote
            WaitFor([&] { return Live(d.GetDlgItemText(IDC_OT_PRICE).c_str()); }, 10000);
            t.price = d.GetDlgItemText(IDC_OT_PRICE).c_str();
            if (!shot.empty())
                Shot(d.GetWidget(), shot);
            d.OnCancel();
        });
        open();
        PumpWaitingMessages();
        return t;
    };
    for (int p = 0; p < PAGE_COUNT; ++p) {
        SCOPED_TRACE(kPageNames[p]);
        ASSERT_TRUE(ShowPage(p, 0));
        ASSERT_NE(CurrentStockOf(frame->GetActiveView()), nullptr) << "the page names its contract";

        // the quick-order bar's 买开仓, clicked where it is
        const Ticket button = ticketFrom([&] { ClickControl(qo->GetDlgItem(IDC_QOB_FIRST)); },
                                         std::string("desk_page_ticket_") + kPageNames[p]);
        EXPECT_EQ(button.contract, code);
        EXPECT_TRUE(Live(button.price)) << button.price;

        // the 交易 menu's ticket
        const Ticket menu = ticketFrom([&] { frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0); }, "");
        EXPECT_EQ(menu.contract, code);
        EXPECT_TRUE(Live(menu.price)) << menu.price;

        // the one-key strip names the contract at its market price, and its buy button orders it
        bool named = WaitFor(
            [&] {
                return std::string(bar->GetDlgItemText(IDC_TB_ONEKEY_NAME).c_str()) == Name(0) &&
                       Live(bar->GetDlgItemText(IDC_TB_ONEKEY_BUY).c_str());
            },
            10000);
        EXPECT_TRUE(named) << bar->GetDlgItemText(IDC_TB_ONEKEY_NAME).c_str() << " "
                           << bar->GetDlgItemText(IDC_TB_ONEKEY_BUY).c_str();
        Shot(bar->GetWidget(), std::string("desk_page_onekey_") + kPageNames[p]);
        const std::size_t before = OrderCount(bar);
        ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_ONEKEY_BUY)));
        ASSERT_TRUE(WaitFor([&] { return OrderCount(bar) == before + 1; }, 5000)) << "the strip's buy placed nothing";
        const TRADEORDER o = OrderAt(bar, before);
        EXPECT_EQ(std::memcmp(o.key, Securities().pQhCode[0].abKey, 7), 0);
        EXPECT_GT(+o.dPrice, 0);
        EXPECT_FALSE(o.IsSell());
    }
}

TEST_F(DeskPageSecurity, TheKeypadFormTakesTheContractOfEveryKindOfPage)
{
    // "4.启用小键盘下单模式", read by the frame at its creation
    std::string flags(27, '\0');
    flags[8] = 1;
    std::ofstream(dir.path() / "TaBaseCfg.dat", std::ios::binary) << flags;
    CTradeBar* bar = StartBar({});
    ASSERT_NE(bar, nullptr);
    CQuickTradeMenuDlg* menu = bar->QuickMenu();
    ASSERT_NE(menu, nullptr);
    PumpWaitingMessages();

    // the pages alternate between two contracts, so that each must bring its own
    for (int p = 0; p < PAGE_COUNT; ++p) {
        SCOPED_TRACE(kPageNames[p]);
        const int c = p % 2;
        ASSERT_TRUE(ShowPage(p, c));
        CQuickOrderDlg* form = bar->QuickOrder();
        if (p == 0) {
            // the quick menu's "2": a sell on the form, which has no contract yet
            bvtest::typeKey(menu->GetDlgItem(IDC_QM_BUY)->GetWidget(), Qt::Key_2, "2");
            ASSERT_TRUE(WaitFor([&] { return bar->ViewMode() == 3; }, 5000));
            form = bar->QuickOrder();
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->m_nDirection, 1);
        } else {
            // back on the menu, "1" shows the form again as a buy; a blank Enter takes the page's contract
            bvtest::typeKey(form->GetDlgItem(IDC_QO_CONTRACT)->GetWidget(), Qt::Key_Escape);
            ASSERT_TRUE(WaitFor([&] { return bar->ViewMode() == 2; }, 5000));
            bvtest::typeKey(menu->GetDlgItem(IDC_QM_BUY)->GetWidget(), Qt::Key_1, "1");
            ASSERT_TRUE(WaitFor([&] { return bar->ViewMode() == 3; }, 5000));
            EXPECT_EQ(form->m_nDirection, 0);
            CWnd* box = form->GetDlgItem(IDC_QO_CONTRACT);
            box->SetWindowText("");
            form->GotoDlgCtrl(box);
            bvtest::typeKey(box->GetWidget(), Qt::Key_Return);
            PumpWaitingMessages();
        }
        EXPECT_TRUE(WaitFor(
            [&] {
                return std::string(form->GetDlgItemText(IDC_QO_CONTRACT).c_str()) == Name(c) &&
                       Live(form->GetDlgItemText(IDC_QO_PRICE).c_str());
            },
            10000))
            << form->GetDlgItemText(IDC_QO_CONTRACT).c_str() << " at " << form->GetDlgItemText(IDC_QO_PRICE).c_str();
        Shot(bar->GetWidget(), std::string("desk_page_keypad_") + kPageNames[p]);
    }
}

// The arbitrage page names no security: the one-key strip lets go of the list's contract, its name
// and its prices alike, and its buy button then sends nothing and says why.
TEST_F(DeskPageSecurity, OnTheArbitragePageTheOneKeyStripClearsItsPricesAndSaysWhyNothingGoes)
{
    CTradeBar* bar = StartBar({});
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    bar->SetPage(2);
    PumpWaitingMessages();
    ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_ONEKEY)));
    ASSERT_TRUE(ShowPage(LIST, 0));
    auto text = [&](UINT id) { return std::string(bar->GetDlgItemText(static_cast<int>(id)).c_str()); };
    ASSERT_TRUE(WaitFor([&] { return text(IDC_TB_ONEKEY_NAME) == Name(0) && Live(text(IDC_TB_ONEKEY_BUY)); }, 10000));

    // the pair of contracts as the report list's 选为合约A / 选为合约B leave them
    for (int k = 0; k < 2; ++k) {
        BYTE* slot = DialogChoices().ArbContracts()[k];
        std::memset(slot, 0, 10);
        std::memcpy(slot, Securities().pQhCode[k].abKey, 7);
        const SHORT index = static_cast<SHORT>(k);
        std::memcpy(slot + 7, &index, 2);
    }
    PvInfo rec{};
    rec.wKind = PAGE_MULTI_CHART;
    CView* arb = CreateQhTechCompPage(rec);
    ASSERT_TRUE(frame->PageArea().ReplacePageView(arb));
    PumpWaitingMessages();
    ASSERT_EQ(frame->GetActiveView(), arb);
    ASSERT_EQ(CurrentStockOf(arb), nullptr);
    EXPECT_TRUE(WaitFor(
        [&] {
            return text(IDC_TB_ONEKEY_NAME).empty() && text(IDC_TB_ONEKEY_BUY).empty() &&
                   text(IDC_TB_ONEKEY_SELL).empty();
        },
        10000))
        << text(IDC_TB_ONEKEY_NAME) << " " << text(IDC_TB_ONEKEY_BUY) << " " << text(IDC_TB_ONEKEY_SELL);
    Shot(bar->GetWidget(), "desk_page_onekey_arbitrage");

    const std::size_t before = OrderCount(bar);
    ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_ONEKEY_BUY)));
    PumpWaitingMessages();
    EXPECT_EQ(OrderCount(bar), before);
    auto told = [&] {
        auto tMsg = TablesOf(bar->Model().Core()).LockMessages();
        for (std::size_t i = 0; i < tMsg->m_arrMessage.GetSize(); ++i)
            if (tMsg->m_arrMessage.Oldest(i).strText.find("一键下单") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(WaitFor(told, 5000)) << "the click sent nothing without a word";
    std::memset(DialogChoices().abCompSetting, 0, sizeof DialogChoices().abCompSetting);
}

} // namespace
