// The chart pages as the user sees them, at device pixel ratios 1 and 2, against their reference
// pictures (tests/charts/golden): a daily K-line page with its indicators and the trend page it
// leads to. The clock stands after the day's close and the station pushes nothing, so the bars,
// the day's minutes and every number on the page are the same at each run.
#include "charts/TechZoushiView.h"
#include "support/ChartFrame.h"
#include "tests/support/ui/Golden.h"
#include "tests/support/ui/HiDpi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;

const bool g_bRatioTwo = bvtest::RunAtRatioTwo();

class ChartGolden : public ChartFrame {
protected:
    void SetUp() override
    {
        ChartFrame::SetUp();
        UseTrendPage();
        RunAt(bvtest::moment::kAfterClose);
    }
};

TEST_F(ChartGolden, TheDailyChartWithItsIndicators)
{
    ASSERT_TRUE(g_bRatioTwo);
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(PanelNames(*v->m_pChart), (std::vector<std::string>{"MA", "VOL", "MACD"}));
    bvtest::ExpectWindowMatchesGolden(v->GetWidget(), "charts", "kline_daily");
}

TEST_F(ChartGolden, TheTrendPage)
{
    CTechAnalisysPageView* k = OpenDailyChart();
    ASSERT_NE(k, nullptr);
    // Enter with the cross-hair hidden opens the trend page of the same security
    Press(k, Qt::Key_Return);
    CTechZoushiView* t = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        t = dynamic_cast<CTechZoushiView*>(frame->GetActiveView());
        const CKLineChartObj* c = t ? t->m_pChart : nullptr;
        return c && c->BarCount() > 0 && c->m_nDayIndex == c->m_series.m_nDays;
    }));
    bvtest::ExpectWindowMatchesGolden(t->GetWidget(), "charts", "trend_1day");
}

} // namespace
