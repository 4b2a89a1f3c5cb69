// The quote pages as the user sees them, at device pixel ratios 1 and 2, against their reference
// pictures (tests/quotes/golden): the start list and the stock analysis page of a share opened
// from it. The market's clock and the program's stand after the day's close and the station pushes
// nothing, so every price, the day's trend and the ticks are the same at each run.
#include "charts/DrawTickTable.h"
#include "charts/StockAnalisysPageView.h"
#include "charts/TrendChartStock.h"
#include "support/StationFrame.h"
#include "support/StockPageFrame.h"
#include "tests/support/ui/Golden.h"
#include "tests/support/ui/HiDpi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bvtest::WaitFor;

const bool g_bRatioTwo = bvtest::RunAtRatioTwo();

class QuoteGolden : public StockPageFrame {
protected:
    static void SetUpTestSuite() { s_tClock = bvtest::MomentTime(bvtest::moment::kAfterClose); }
    static void TearDownTestSuite() { s_tClock = 0; }
    void SetUp() override
    {
        StockPageFrame::SetUp();
        // with the station's prices in (the third column is the last price)
        ASSERT_TRUE(WaitFor([&] {
            return Page() && Page()->m_pTable->GetCellString(2, 0).find_first_of("0123456789") != std::string::npos;
        }));
    }
    bvtest::PinnedClock clock{bvtest::moment::kAfterClose};
};

TEST_F(QuoteGolden, TheStartList)
{
    ASSERT_TRUE(g_bRatioTwo);
    bvtest::ExpectWindowMatchesGolden(Page()->GetWidget(), "quotes", "start_list");
}

TEST_F(QuoteGolden, TheStockPage)
{
    // the first plain share of the first exchange, by its code and Enter from the list
    const auto& st = station.Market().Stocks();
    std::size_t i = 0;
    while (i < st.size() && !((st[i].abRec[0] & 0xF0) == 0x10 && (st[i].abRec[0] & 0x0F) == 1))
        ++i;
    ASSERT_LT(i, st.size());
    TypeCodeAndEnter(std::string(reinterpret_cast<const char*>(st[i].abRec + 1), 6));
    CStockAnalisysPageView* v = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        v = dynamic_cast<CStockAnalisysPageView*>(frame->GetActiveView());
        return v && v->Drawable() && v->m_pTrend->Loaded() && v->m_pTrend->Filled() > 0 &&
               !v->m_pTickTable->Rows().empty();
    }));
    bvtest::ExpectWindowMatchesGolden(v->GetWidget(), "quotes", "stock_page");
}

} // namespace
