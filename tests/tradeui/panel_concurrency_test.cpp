// The window side of the trade panel while the CTP thread changes its tables: the front fills
// orders lot by lot on its own thread while the panel refills, sorts and cancels from its rows.
// Built and run under the thread sanitizer as well.
#include "support/TradeFrame.h"

#include <atomic>
#include <thread>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class PanelConcurrency : public tradeui::TradeFrame {};

TEST_F(PanelConcurrency, PanelRefreshesSortsAndCancelsWhileTheFrontFillsOrders)
{
    CTradeBar* bar = LoggedInBar();
    ASSERT_NE(bar, nullptr);
    constexpr int kOrders = 12;
    for (int i = 0; i < kOrders; ++i) {
        ORDERDLGVALUES o;
        o.nAccount = 0;
        std::memcpy(o.key, Securities().pQhCode[0].abKey, 7);
        o.strCode = code;
        o.dPrice = 70000 + i;
        o.nVolume = 3;
        ASSERT_TRUE(bar->OnOrderDialogOk(o));
    }
    ASSERT_TRUE(WaitFor([&] { return NumberedOrders(bar) == static_cast<std::size_t>(kOrders); }, 15000));

    // the front fills lot by lot on its own thread; the engine's CTP thread takes the returns
    std::atomic<bool> done{false};
    std::atomic<int> fills{0};
    std::thread filler([&] {
        for (int lot = 0; lot < 3; ++lot)
            for (int ref = 1; ref < 200; ++ref)
                if (front.Fill("10001", ref, 1, 70000 + ref % kOrders))
                    ++fills;
        done = true;
    });
    // meanwhile the panel refills, sorts and cancels from its rows
    int round = 0;
    while (!done || round < 10) {
        const int page = round % 3 == 0 ? 2 : round % 3 == 1 ? 3 : 4;
        bar->SetPage(page);
        bar->FillPage(page, round % 2 == 0);
        CTradeInfoDlg* ol = bar->OrderList();
        if (page != 3 && ol->RowCount() > 0) {
            ol->Sort(ol->Column("委托价"), round % 2 == 0);
            ol->SelectRow(round % ol->RowCount());
            ol->Window()->SetFocus();
            bar->SendMessage(WM_GRID_RETURN, 0, 0);
        }
        if (page == 3 && bar->List()->RowCount() > 0)
            bar->List()->Sort(bar->List()->Column("成交手"), true);
        QCoreApplication::processEvents();
        ++round;
    }
    filler.join();
    EXPECT_GT(fills.load(), kOrders / 2);

    // afterwards the pages tell what the front did: every lot filled shows as a fill row
    bar->SetPage(3);
    ASSERT_TRUE(WaitFor(
        [&] { return FindRow(bar, bar->List(), "合约", code) >= 0 && bar->List()->RowCount() >= fills; }, 15000))
        << bar->List()->RowCount() << " of " << fills.load();
    ExpectGridShowsRows(bar->List());
    bar->SetPage(2);
    bar->FillPage(2, true);
    ExpectGridShowsRows(bar->OrderList());
    EXPECT_EQ(bar->OrderList()->RowCount(), kOrders);
    Shot(bar->GetWidget(), "tradewin_orders_busy");
}

TEST_F(PanelConcurrency, ANewOrderGoesInAtTheTopAndAFilledOneChangesItsRow)
{
    CTradeBar* bar = LoggedInBar();
    ASSERT_NE(bar, nullptr);
    bar->SetPage(2);
    auto place = [&](double price) {
        ORDERDLGVALUES o;
        o.nAccount = 0;
        std::memcpy(o.key, Securities().pQhCode[0].abKey, 7);
        o.strCode = code;
        o.dPrice = price;
        o.nVolume = 2;
        return bar->OnOrderDialogOk(o);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(place(70000 + i));
    ASSERT_TRUE(WaitFor([&] { return NumberedOrders(bar) == 3; }, 15000));
    bar->FillPage(2, true);
    CTradeInfoDlg* ol = bar->OrderList();
    ASSERT_EQ(ol->RowCount(), 3);
    ol->SelectRow(1);
    const long selected = ol->Key(1);
    const std::string top = Cell(ol, 0, "委托号");

    // the new order shows on top, the others below it as they were, the selection on its order
    ASSERT_TRUE(place(70010));
    ASSERT_TRUE(WaitFor([&] { return NumberedOrders(bar) == 4; }, 15000));
    bar->FillPage(2, true);
    ASSERT_EQ(ol->RowCount(), 4);
    ExpectGridShowsRows(ol);
    EXPECT_EQ(Cell(ol, 1, "委托号"), top);
    EXPECT_EQ(Cell(ol, 0, "委托价").rfind("70010", 0), 0u) << Cell(ol, 0, "委托价");
    EXPECT_EQ(ol->Key(ol->SelectedRow()), selected);

    // a lot of the oldest order fills: its row (the last) shows it
    const std::string before = Cell(ol, 3, "成交手");
    ASSERT_TRUE(front.Fill("10001", 1, 1, 70000));
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(2, true);
            return Cell(ol, 3, "成交手") != before;
        },
        15000));
    ExpectGridShowsRows(ol);
    Shot(bar->GetWidget(), "tradewin_orders_new_on_top");
}

} // namespace
