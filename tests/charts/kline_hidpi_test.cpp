// A daily K-line chart at device pixel ratio 2, as on a dense screen: the chart page of a station's
// stock, its window drawn at twice the pixels (bars, polylines and text sharp, not
// scaled up), and as the page's own drawing through a DC on an image at that ratio shows it.
#include "charts/TechAnalisysPageView.h"
#include "platform/ui/DC.h"
#include "support/ChartStandIn.h"
#include "tests/support/ui/HiDpi.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

const bool g_bRatioTwo = bvtest::RunAtRatioTwo();

class KLineHiDpi : public ChartStandIn {};

TEST_F(KLineHiDpi, TheChartIsSharpAtRatioTwo)
{
    ASSERT_TRUE(g_bRatioTwo);
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    bvtest::ExpectPageSharpAtRatioTwo(v->GetWidget(), "charts_kline", [&](QImage& own) {
        // the painter's own drawing of the page at ratio 2
        CDC dc;
        ASSERT_TRUE(dc.AttachImage(&own));
        v->OnDraw(&dc);
    });
}

} // namespace
