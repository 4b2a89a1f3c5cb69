// The trade bar at device pixel ratio 2, as on a dense screen: logged in through the assembled
// frame, its lists and fields drawn at twice the pixels (sharp, not scaled up).
#include "support/TradeFrame.h"
#include "tests/support/ui/HiDpi.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

const bool g_bRatioTwo = bvtest::RunAtRatioTwo();

class TradeBarHiDpi : public tradeui::TradeFrame {};

TEST_F(TradeBarHiDpi, TheBarIsSharpAtRatioTwo)
{
    ASSERT_TRUE(g_bRatioTwo);
    CTradeBar* bar = LoggedInBar(0);
    ASSERT_NE(bar, nullptr);
    bvtest::ExpectPageSharpAtRatioTwo(bar->GetWidget(), "tradeui_bar");
}

} // namespace
