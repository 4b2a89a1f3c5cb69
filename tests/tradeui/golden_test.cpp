// The trade windows as the user sees them, at device pixel ratios 1 and 2, against their reference
// pictures (tests/tradeui/golden): the trade bar logged in to the simulated front with its
// position, and the order ticket a double click on the position opens to close it. The clock is pinned and the station
// pushes nothing, so the quotes and the account's figures are the same at each run.
#include "support/TradeFrame.h"
#include "tests/support/ui/Golden.h"
#include "tests/support/ui/HiDpi.h"
#include "trading/ui/OrderDlg.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

const bool g_bRatioTwo = bvtest::RunAtRatioTwo();

class TradeGolden : public tradeui::TradeFrame {
protected:
    bvtest::PinnedClock clock{bvtest::moment::kAfterClose};
};

TEST_F(TradeGolden, TheTradeBar)
{
    ASSERT_TRUE(g_bRatioTwo);
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    // the positions page: today's long of 2
    bar->SetPage(1);
    ASSERT_TRUE(bvtest::WaitFor([&] { return FindRow(bar, bar->List(), "合约", code) >= 0; }));
    // the message line starts with the clock's time of the login, which runs on from the pinned
    // moment for as long as the login takes: that time left out
    QWidget* line = bar->GetDlgItem(IDC_TB_MESSAGE)->GetWidget();
    const QRect time(line->mapTo(bar->GetWidget(), QPoint(0, 0)),
                     QSize(line->fontMetrics().horizontalAdvance("00:00:00") + 6, line->height()));
    bvtest::ExpectWindowMatchesGolden(bar->GetWidget(), "tradeui", "trade_bar", {}, {time});
}

TEST_F(TradeGolden, TheOrderTicket)
{
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen(); // the mouse reaches the whole bar
    bar->SetPage(1);
    int row = -1;
    ASSERT_TRUE(bvtest::WaitFor([&] { return (row = FindRow(bar, bar->List(), "合约", code)) >= 0; }));
    UINT shown = 0;
    PushDialogHandler([&](CDialog& d) {
        shown = d.GetTemplateID();
        bvtest::ExpectWindowMatchesGolden(d.GetWidget(), "tradeui", "order_ticket");
        d.OnCancel();
    });
    // a double click on the position's contract: the ticket that closes it
    CGridCtrl& g = bar->List()->Grid();
    CRect rc;
    ASSERT_TRUE(g.GetCellRect(row + 1, 0, rc));
    ASSERT_TRUE(ClickWhereTheMouseIs(g.GetWidget(), QPoint(rc.CenterPoint().x, rc.CenterPoint().y), false, true));
    ASSERT_TRUE(bvtest::WaitFor([&] { return shown != 0; }, 5000));
    EXPECT_EQ(shown, IDD_ORDERDLG);
}

} // namespace
