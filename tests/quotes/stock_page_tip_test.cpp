// The information marks of the stock analysis page's trend: the mouse resting on one shows its time
// and text in the page views' tip window, leaving the marks takes the tip away, and a double click
// lists the day's marks in the information viewer.
#include "app/InfoViewDlg.h"
#include "app/PageKinds.h"
#include "charts/StockAnalisysPageView.h"
#include "charts/TechZoushiView.h"
#include "charts/TrendChartStock.h"
#include "charts/TrendPanes.h"
#include "platform/ui/MeasureDlg.h"
#include "support/StationFrame.h"
#include "tests/charts/support/MouseEvents.h"

#include <gtest/gtest.h>

CView* CreateStockAnalysisPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

// Friday 2026-12-11, 10:30:20: the morning session runs
constexpr std::time_t kNow = 1796956220;

class StockPageTip : public StationFrame {
protected:
    static void SetUpTestSuite() { s_tClock = kNow; }
    static void TearDownTestSuite() { s_tClock = 0; }
    void SetUp() override
    {
        g_nDefaultPeriod = 0;
        RegisterPageView(PAGE_TICK, &CreateTechZoushiPage);
        RegisterStockTickPage(&CreateStockAnalysisPage);
        StationFrame::SetUp();
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        RegisterPageView(PAGE_TICK, nullptr);
        RegisterStockTickPage(nullptr);
    }
};

} // namespace

TEST_F(StockPageTip, RestingOnAMarkShowsItsTipAndADoubleClickListsTheMarks)
{
    const auto& st = station.Market().Stocks();
    const BYTE* key = nullptr;
    for (const auto& s : st)
        if ((s.abRec[0] & 0xF0) == 0x10 && (s.abRec[0] & 0x0F) == 1) {
            key = s.abRec;
            break;
        }
    ASSERT_NE(key, nullptr);
    TypeCodeAndEnter(std::string(reinterpret_cast<const char*>(key + 1), 6));
    CStockAnalisysPageView* v = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        v = dynamic_cast<CStockAnalisysPageView*>(frame->GetActiveView());
        return v && v->m_pTrend && v->m_pTrend->Filled() > 0 && v->m_pTrend->MarkCount() == 3;
    }));
    CTrendChartStock& t = *v->m_pTrend;
    ASSERT_NE(g_pTipWnd, nullptr);
    // the first mark along the price plot's top band
    const CRect inner = t.PricePaneStock()->m_rcInner;
    const int y = inner.top + 4;
    int first = inner.left;
    while (first < inner.right && t.HitTestInfoMine(first, y).empty())
        ++first;
    ASSERT_LT(first, inner.right);
    int last = first;
    while (!t.HitTestInfoMine(last + 1, y).empty() && t.HitTestInfoMine(last + 1, y) == t.HitTestInfoMine(first, y))
        ++last;
    // the mouse finds the mark over its whole icon, which is drawn about the middle of that span
    EXPECT_LE(last - first, 12);
    const int x = (first + last) / 2;
    const std::string tip = t.HitTestInfoMine(x, y);

    MMove(v, CPoint(x, y), Qt::NoButton);
    ASSERT_TRUE(g_pTipWnd->IsShown());
    EXPECT_EQ(g_pTipWnd->m_nFlag, 16);
    EXPECT_EQ(g_pTipWnd->m_strTitle, tip.substr(0, 6)); // "hh:mm "
    EXPECT_NE(g_pTipWnd->m_strText.find("大单"), std::string::npos);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bvtest::renderToPng(g_pTipWnd->GetWidget(), bvtest::screenFile("stock_page_mark_tip")));
    // below the band: no mark, no tip
    MMove(v, CPoint(x, inner.top + 40), Qt::NoButton);
    EXPECT_FALSE(g_pTipWnd->IsShown());

    MMove(v, CPoint(x, y), Qt::NoButton);
    ASSERT_TRUE(g_pTipWnd->IsShown());
    MouseAt(v, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, CPoint(x, y));
    MRelease(v, CPoint(x, y));
    ASSERT_NE(g_pInfoView, nullptr);
    EXPECT_TRUE(g_pInfoView->IsWindowVisible());
    EXPECT_EQ(g_pInfoView->m_nView, CInfoViewDlg::VIEW_LIST);
    EXPECT_EQ(g_pInfoView->m_bMode, 32); // the day's real-time items
    ASSERT_EQ(g_pInfoView->m_aListItems.size(), 3u);
    EXPECT_EQ(g_pInfoView->m_nSelected, 0);
    EXPECT_FALSE(g_pTipWnd->IsShown());
}
