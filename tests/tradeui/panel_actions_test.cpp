// The panel's actions in the running frame against the simulated CTP front: the one-key hot keys
// typed on a list place an order for the active page's contract, the one-key strip keeps its
// prices at the market on each quote push and its buttons order at them, re-pricing an order from
// the order list cancels it and sends the replacement at the new price, and a roll closes the
// position and leaves its opening in the chosen contract waiting.
#include "app/PageArea.h"
#include "tests/trading/support/TradeCoreAccess.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/ReportRows.h"
#include "support/TradeFrame.h"
#include "trading/OneKeyOrder.h"
#include "trading/ui/InputDialogs.h"

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class PanelActions : public tradeui::TradeFrame {
protected:
    // A list of the first futures contract as the active page.
    bool ShowContractPage()
    {
        PvInfo rec{};
        rec.wKind = PAGE_REPORT;
        rec.dwSubKind = static_cast<DWORD>(LIST_ONE) << 8;
        std::memcpy(rec.abKey, Securities().pQhCode[0].abKey, 7);
        rec.nIndex = 0;
        if (!frame->PageArea().ReplacePageView(CreateReportPage(rec))) {
            ADD_FAILURE() << "replace";
            return false;
        }
        auto* page = dynamic_cast<CReportPageView*>(frame->GetActiveView());
        if (!page || !WaitFor([&] { return !page->m_aRows.empty(); }, 5000)) {
            ADD_FAILURE() << "rows " << page;
            return false;
        }
        for (std::size_t i = 0; i < page->m_aRows.size(); ++i) {
            const STOCKCODE* s = page->GetCurrentStock();
            if (s && std::memcmp(s->abKey, Securities().pQhCode[0].abKey, 7) == 0)
                return true;
            page->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
        }
        return false;
    }
    void OneKeySwitch(CTradeBar* bar)
    {
        static_cast<CButton*>(bar->GetDlgItem(IDC_TB_ONEKEY))->SetCheck(1);
        bar->SendMessage(WM_COMMAND, IDC_TB_ONEKEY, 0);
    }
    std::string Text(CTradeBar* bar, UINT id) { return bar->GetDlgItemText(static_cast<int>(id)).c_str(); }
    bool Shown(CTradeBar* bar, UINT id) { return !bar->GetDlgItem(static_cast<int>(id))->GetWidget()->isHidden(); }
    std::string FieldOf(CTradeBar* bar, bool sell, bool ask)
    {
        BYTE k[9] = {};
        std::memcpy(k, Securities().pQhCode[0].abKey, 7);
        ITradeMarket& m = bar->Model().Core().Market();
        const int c = m.FindContract(k);
        TRADEQUOTE q;
        m.GetQuote(c, q);
        return OneKeyFieldText(ask ? q.dAsk1 : q.dBid1, m.DecimalsCode(c), sell);
    }
};

TEST_F(PanelActions, HotKeysTypedOnAListOrderTheActivePagesContract)
{
    // keyboard one-key ordering is on in the trade-desk switches
    std::string switches(27, '\0');
    switches[14] = 1;
    dir.write("TaBaseCfg.dat", switches);
    CTradeBar* bar = LoggedInBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ShowContractPage());
    // the user looks at the positions first: today's long of 2
    bar->SetPage(1);
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, bar->List(), "合约", code) >= 0; }, 10000));
    bar->SetPage(2);
    OneKeySwitch(bar);
    // the strip shows the contract and its lots; keyboard mode has no price buttons
    ASSERT_TRUE(WaitFor([&] { return !Text(bar, IDC_TB_ONEKEY_NAME).empty(); }, 3000));
    EXPECT_EQ(Text(bar, IDC_TB_VOLUME), "1");
    EXPECT_TRUE(Shown(bar, IDC_TB_ONEKEY_NAME));
    EXPECT_FALSE(Shown(bar, IDC_TB_ONEKEY_BUY));

    // the contract's prices have come
    ASSERT_TRUE(WaitFor([&] { return FieldOf(bar, true, false) != OneKeyFieldText(0, 0, true); }, 5000));
    QWidget* list = bar->OrderList()->Window()->GetWidget();
    bar->OrderList()->Window()->SetFocus();
    // numpad 5 and '5' are no hot keys of "123479"
    bvtest::typeKey(list, Qt::Key_5, "5");
    QCoreApplication::processEvents();
    EXPECT_EQ(OrderCount(bar), 0u);
    // '3' sells at the bid: the long position of today is closed first
    bvtest::typeKey(list, Qt::Key_3, "3");
    ASSERT_TRUE(WaitFor([&] { return NumberedOrders(bar) == 1; }, 10000)) << bar->MessageLine();
    const TRADEORDER o = OrderAt(bar, 0);
    EXPECT_EQ(int(o.bFlags), int(OF_SELL | OF_CLOSETODAY));
    EXPECT_EQ(+o.nVolume, 1);
    EXPECT_EQ(int(o.bMisc & 1), 1);
    EXPECT_GE(FindRow(bar, bar->OrderList(), "合约", code), 0);
    Shot(bar->GetWidget(), "tradeui_onekey_keyboard");
}

TEST_F(PanelActions, TheStripFollowsQuotePushesAndItsButtonsOrderAtItsPrices)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ShowContractPage());
    bar->SetPage(2);
    OneKeySwitch(bar);
    ASSERT_TRUE(Shown(bar, IDC_TB_ONEKEY_BUY));
    EXPECT_EQ(Text(bar, IDC_TB_ONEKEY_MODE), "对价");
    EXPECT_FALSE(Shown(bar, IDC_TB_SPIN_BUY));
    // opposite prices: buy at the ask, sell at the bid
    ASSERT_TRUE(WaitFor([&] { return Text(bar, IDC_TB_ONEKEY_BUY) == FieldOf(bar, false, true); }, 3000))
        << Text(bar, IDC_TB_ONEKEY_BUY) << " vs " << FieldOf(bar, false, true);
    EXPECT_EQ(Text(bar, IDC_TB_ONEKEY_SELL), FieldOf(bar, true, false));
    // a push with new prices moves the fields
    const std::string before = Text(bar, IDC_TB_ONEKEY_BUY);
    const LONG last = station->Market().Contracts()[0].q.nLast;
    station->Market().SetContractLast(0, last + last / 50);
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return Text(bar, IDC_TB_ONEKEY_BUY) != before; }, 5000));
    EXPECT_EQ(Text(bar, IDC_TB_ONEKEY_BUY), FieldOf(bar, false, true));
    Shot(bar->GetWidget(), "tradeui_onekey_strip");

    // "对价" -> "挂价" -> "指定": the prices set by hand have their spins and stay put
    bar->SendMessage(WM_COMMAND, IDC_TB_ONEKEY_MODE, 0);
    EXPECT_EQ(Text(bar, IDC_TB_ONEKEY_MODE), "挂价");
    bar->SendMessage(WM_COMMAND, IDC_TB_ONEKEY_MODE, 0);
    EXPECT_EQ(Text(bar, IDC_TB_ONEKEY_MODE), "指定");
    EXPECT_TRUE(Shown(bar, IDC_TB_SPIN_BUY));
    const std::string fixed = Text(bar, IDC_TB_ONEKEY_BUY);
    station->Market().SetContractLast(0, last);
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return FieldOf(bar, false, false) != fixed; }, 5000));
    EXPECT_EQ(Text(bar, IDC_TB_ONEKEY_BUY), fixed);

    // the buy button opens at the field's price
    bar->SetDlgItemText(IDC_TB_VOLUME, "2");
    bar->SendMessage(WM_COMMAND, IDC_TB_ONEKEY_BUY, 0);
    ASSERT_TRUE(WaitFor([&] { return NumberedOrders(bar) == 1; }, 10000));
    const TRADEORDER o = OrderAt(bar, 0);
    EXPECT_EQ(int(o.bFlags), 0);
    EXPECT_EQ(+o.nVolume, 2);
    EXPECT_EQ(OneKeyFieldText(o.dPrice, o.bDecimals, false), fixed);
}

TEST_F(PanelActions, RepricingAnOrderCancelsItAndSendsTheReplacement)
{
    CTradeBar* bar = LoggedInBar();
    ASSERT_NE(bar, nullptr);
    ORDERDLGVALUES v;
    v.nAccount = 0;
    std::memcpy(v.key, Securities().pQhCode[0].abKey, 7);
    v.strCode = code;
    v.dPrice = 70000;
    v.nVolume = 3;
    ASSERT_TRUE(bar->OnOrderDialogOk(v));
    ASSERT_TRUE(WaitFor([&] { return NumberedOrders(bar) == 1; }, 10000));
    bar->SetPage(2);
    CTradeInfoDlg* l = bar->OrderList();
    const DWORD no = OrderAt(bar, 0).dwOrderNo;
    const int row = FindRow(bar, l, "委托号", std::to_string(no));
    ASSERT_GE(row, 0);
    l->SelectRow(row);

    std::string hint, offered;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_TRADECONFIRM);
        hint = d.GetDlgItemText(IDC_TC_HINT).c_str();
        offered = d.GetDlgItemText(IDC_TC_TEXT).c_str();
        d.SetDlgItemText(IDC_TC_TEXT, "70010");
        Shot(d.GetWidget(), "tradeui_reprice");
        d.OnOK();
    });
    bar->MenuCommand(ID_ORDER_MODIFY); // "改价下单"
    EXPECT_EQ(hint, "原委托单未成交手数作为新单手数");
    EXPECT_EQ(offered.substr(0, 5), "70000");
    // the front cancels the old order; the replacement goes out for its three lots at 70010
    ASSERT_TRUE(WaitFor([&] { return NumberedOrders(bar) == 2; }, 10000));
    const TRADEORDER old = OrderAt(bar, 0), repl = OrderAt(bar, 1);
    EXPECT_TRUE(IsFinalStatus(old.cStatus)) << old.cStatus;
    EXPECT_EQ(+repl.dPrice, 70010);
    EXPECT_EQ(+repl.nVolume, 3);
    EXPECT_GE(FindRow(bar, l, "委托号", std::to_string(repl.dwOrderNo)), 0);
    ExpectGridShowsRows(l);
    Shot(bar->GetWidget(), "tradeui_repriced");
}

} // namespace

TEST_F(PanelActions, RollOffersTheProductsOtherContractsAndMovesThePosition)
{
    CTradeBar* bar = LoggedInBar(0); // the market stays where the close meets it
    ASSERT_NE(bar, nullptr);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));
    // the candidates: the product's other contracts, never the position's own
    const std::vector<ROLLCANDIDATE> all = bar->ProductContracts(0);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].nContract, 0);
    for (const ROLLCANDIDATE& c : all)
        EXPECT_FALSE(c.strName.empty());
    l->SelectRow(FindRow(bar, l, "合约", code));
    // the close goes at the bid the user sees: the contract's quote is in first
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    // the choice of the new contract: the first one offered
    std::string caption;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_SELECTLIST);
        caption = d.GetWindowText().c_str();
        d.OnOK();
    });
    bar->MenuCommand(ID_ROLL_POSITION);
    ASSERT_TRUE(WaitFor([&] { return NumberedOrders(bar) == 1; }, 10000));
    const TRADEORDER o = OrderAt(bar, 0);
    EXPECT_EQ(caption, "请选择移仓新合约");
    EXPECT_EQ(int(o.bLinkState), 0xC0);
    EXPECT_NE(+o.nRollTarget, 0);
    EXPECT_EQ(int(o.bFlags), int(OF_SELL | OF_CLOSETODAY));
    EXPECT_EQ(+o.nVolume, 2);
    // the close meets the market at that bid and fills; the opening in the new contract then waits
    // in the trigger table
    ASSERT_TRUE(WaitFor([&] { return front.Trades("10001").size() == 1; }, 10000));
    EXPECT_NEAR(front.Trades("10001")[0].Price, o.dPrice, 1e-6);
    auto& t = TablesOf(bar->Model().Core());
    ASSERT_TRUE(WaitFor(
        [&] {
            auto tOrd = t.LockOrders();
            return tOrd->m_arrTrigger.GetSize() == 1;
        },
        10000));
    auto tOrd = t.LockOrders();
    const TRIGGERORDER& trig = tOrd->m_arrTrigger[0];
    EXPECT_EQ(+trig.o.wIndex, static_cast<WORD>(o.nRollTarget));
    EXPECT_EQ(int(trig.o.bFlags), 0); // a buy that opens
    EXPECT_EQ(+trig.o.nVolume, 2);
}
