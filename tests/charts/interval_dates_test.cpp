// The ends of a range marked on a share's daily chart moved with the arrow keys in the interval
// statistics: a step back over a weekend reaches the Friday before, a step forward the Monday after,
// and the statistics follow.
#include "charts/IntervalStatDlg.h"
#include "support/ChartStandIn.h"
#include "support/MouseEvents.h"
#include "tests/support/ui/DialogInput.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

int Weekday(time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_wday;
}

TEST_F(ChartStandIn, ArrowKeysOnARangeEndStepOverTheDaysWithoutBars)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const CDrawChart& m0 = *c.m_aPanels.front();
    // the range ends on a Monday whose bar follows a Friday's, both on the screen
    int monday = -1;
    for (int i = c.LastVisibleBar(); i > m0.m_nFirst + 10 && monday < 0; --i)
        if (Weekday(c.Bars()[i].nTime) == 1 && Weekday(c.Bars()[i - 1].nTime) == 5)
            monday = i;
    ASSERT_GT(monday, 0);
    const int first = monday - 10;

    int lastAfterDown = -1, lastAfterUp = -1;
    std::string periodsAfterDown;
    PushDialogHandler([&](CDialog& d) {
        auto& dlg = static_cast<CIntervalStatDlg&>(d);
        d.GetWidget()->activateWindow();
        bvtest::PumpMessages();
        CWnd* end = d.GetDlgItem(IDC_IS_END);
        ASSERT_NE(end, nullptr);
        bvtest::ClickDateField(*end, 8); // the day of "yyyy-MM-dd"
        bvtest::typeKey(nullptr, Qt::Key_Down);
        bvtest::PumpMessages();
        lastAfterDown = dlg.m_nLast;
        periodsAfterDown = dlg.m_aText[IDC_IS_PERIODS];
        Render(&d, "interval_stat_stepped_back");
        bvtest::typeKey(nullptr, Qt::Key_Up);
        bvtest::PumpMessages();
        lastAfterUp = dlg.m_nLast;
        d.EndDialog(IDCANCEL);
    });
    const int y = m0.m_rcInner.top + m0.m_rcInner.Height() / 2;
    MDrag(v, CPoint(m0.GetBarX(first), y), CPoint(m0.GetBarX(monday), y + 10));
    EXPECT_EQ(lastAfterDown, monday - 1) << "Down on Monday's day reaches the Friday before";
    EXPECT_EQ(periodsAfterDown, "10");
    EXPECT_EQ(lastAfterUp, monday) << "Up on Friday's day reaches the Monday after";
}

} // namespace
