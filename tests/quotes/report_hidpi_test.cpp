// The report list at device pixel ratio 2, as on a dense screen: the frame assembled as the
// program does, its window drawn at twice the pixels (sharp, not scaled up), and as the page's
// own drawing through a DC on an image at that ratio shows it.
#include "platform/ui/DC.h"
#include "quotes/ReportPageView.h"
#include "support/StationFrame.h"
#include "tests/support/ui/HiDpi.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

const bool g_bRatioTwo = bvtest::RunAtRatioTwo();

class ReportHiDpi : public StationFrame {};

TEST_F(ReportHiDpi, TheListIsSharpAtRatioTwo)
{
    ASSERT_TRUE(g_bRatioTwo);
    CReportPageView* page = Page();
    ASSERT_NE(page, nullptr);
    bvtest::ExpectPageSharpAtRatioTwo(page->GetWidget(), "quotes_report", [&](QImage& own) {
        // the painter's own drawing of the page at ratio 2
        CDC dc;
        ASSERT_TRUE(dc.AttachImage(&own));
        page->OnDraw(&dc);
    });
}

} // namespace
