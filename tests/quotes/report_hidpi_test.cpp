// The report list at device pixel ratio 2, as on a dense screen: the frame assembled as the
// program does, its window drawn at twice the pixels (sharp, not scaled up), and as the page's
// own drawing through a DC on an image at that ratio shows it.
#include "platform/ui/DC.h"
#include "quotes/ReportPageView.h"
#include "support/StationFrame.h"
#include "tests/support/ui/HiDpi.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>

namespace {

const bool g_bRatioTwo = bvtest::RunAtRatioTwo();

class ReportHiDpi : public StationFrame {};

TEST_F(ReportHiDpi, TheListIsSharpAtRatioTwo)
{
    ASSERT_TRUE(g_bRatioTwo);
    CReportPageView* page = Page();
    ASSERT_NE(page, nullptr);
    // with the station's prices in (the third column is the last price)
    ASSERT_TRUE(bvtest::WaitFor(
        [&] { return page->m_pTable->GetCellString(2, 0).find_first_of("0123456789") != std::string::npos; }, 5000));
    bvtest::ExpectPageSharpAtRatioTwo(page->GetWidget(), "quotes_report", [&](QImage& own) {
        // the painter's own drawing of the page at ratio 2
        CDC dc;
        ASSERT_TRUE(dc.AttachImage(&own));
        page->OnDraw(&dc);
    });
}

} // namespace
