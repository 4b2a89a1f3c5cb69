// An order the desk keeps itself (a trigger, a parked order, an arbitrage order), placed from its
// ticket while its page (触发, 预埋, 套利) is shown, appears in that page's list at once, from the
// single-account and the multi-account ticket alike: nothing but the placing refills the list.
#include "support/TradeFrame.h"
#include "tests/support/ui/DialogInput.h"
#include "trading/ArbitrageTicket.h"
#include "trading/ui/ArbitrageOrderDlg.h"
#include "trading/ui/OrderDlg.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

enum class Kind { Trigger, Parked, Arbitrage };

struct Case {
    Kind kind;
    bool multi; // the ticket for several accounts ("1.启用多帐户批量下单")
    const char* name;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DeskLocalOrders : public tradeui::TradeFrame, public ::testing::WithParamInterface<Case> {
protected:
    static int PageOf(Kind k) { return k == Kind::Trigger ? 5 : k == Kind::Parked ? 6 : 7; }
    std::string Price(double p)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", p);
        return buf;
    }
};

TEST_P(DeskLocalOrders, APlacedOrderShowsAtOnceOnItsShownPage)
{
    const Case c = GetParam();
    if (c.multi) {
        std::string switches(27, '\0');
        switches[9] = 1;
        dir.write("TaBaseCfg.dat", switches);
    }
    CTradeBar* bar = StartBar({.pushMs = 0});
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->m_bMultiAccountOrders, c.multi);
    FitFrameToScreen();
    ASSERT_NE(ShowContractList(0), nullptr);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    const double divisor = sim::SharedFutures(station->Market())[0].nDivisor;
    const double last = station->Market().Contracts()[0].q.nLast / divisor;

    // the page as its tab shows it (the narrow test screen hides the later tabs behind the bar's buttons)
    bar->SetPage(PageOf(c.kind));
    CTradeInfoDlg* l = bar->List();
    bvtest::Settle();
    ASSERT_EQ(l->RowCount(), 0);

    bool placed = false;
    if (c.kind == Kind::Arbitrage) {
        for (int k = 0; k < 2; ++k) {
            BYTE key[10] = {};
            std::memcpy(key, Securities().pQhCode[k].abKey, 7);
            bar->SetArbitragePair(k, key);
        }
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ARBORDERDLG);
            // a spread far below the market: the order waits for it
            bvtest::TypeInto(d, IDC_AO_BOX_FIRST + CArbTicket::C_TRIGGER, "-999999");
            Shot(d.GetWidget(), std::string("desk_local_orders_ticket_") + c.name);
            bvtest::ClickControl(d, IDC_AO_ORDER);
            placed = true;
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_ACTION3))); // 套利
    } else {
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), c.multi ? IDD_MULTIORDERDLG : IDD_ORDERDLG);
            bvtest::TypeInto(d, IDC_OT_PRICE, Price(last * 0.9));
            bvtest::TypeInto(d, IDC_OT_LOTS, "1");
            if (c.kind == Kind::Trigger) {
                // a buy triggered far above the market: it waits
                bvtest::ClickControl(d, IDC_OD_CHECK_FIRST + COrderTicket::C_TRIGGER);
                bvtest::TypeInto(d, IDC_OD_TRIGGER + COrderTicket::C_TRIGGER, Price(last * 1.1));
            }
            Shot(d.GetWidget(), std::string("desk_local_orders_ticket_") + c.name);
            bvtest::ClickControl(d, c.kind == Kind::Parked ? IDC_OT_PARK : IDC_OT_ORDER);
            placed = true;
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    }
    ASSERT_TRUE(placed);
    // the list shows it without a tab clicked or a refill asked for
    EXPECT_TRUE(WaitFor([&] { return l->RowCount() == 1; }, 5000)) << bar->MessageLine();
    EXPECT_EQ(bar->Page(), PageOf(c.kind));
    EXPECT_EQ(front.Orders("10001").size(), 0u) << "nothing of it went to the front";
    Shot(bar->GetWidget(), std::string("desk_local_orders_") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Pages, DeskLocalOrders,
                         ::testing::Values(Case{Kind::Trigger, false, "trigger"}, Case{Kind::Parked, false, "parked"},
                                           Case{Kind::Trigger, true, "trigger_multi"},
                                           Case{Kind::Parked, true, "parked_multi"},
                                           Case{Kind::Arbitrage, false, "arbitrage"}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
