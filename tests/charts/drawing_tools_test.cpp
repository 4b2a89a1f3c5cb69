// The drawing tools on a running K-line chart: the view's routing (tool strokes, selection, drag, the
// range drag), every tool placed with the mouse where the user's mouse would be, hit-tested, dragged,
// deleted, hidden, and the drawings kept per security and period across a restart of the frame.
#include "charts/ChartDrawings.h"
#include "charts/ChartMouseRouter.h"
#include "charts/DrawTextDlg.h"
#include "charts/DrawToolSetDlg.h"
#include "pages/core/PageInfo.h"
#include "pages/core/TechDrawPool.h"
#include "platform/core/FileIO.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "support/ChartFrame.h"
#include "support/MouseEvents.h"

#include <QApplication>
#include <QMouseEvent>

#include <cstring>

namespace {

using bvtest::WaitFor;

void MClick(CWnd* v, CPoint p)
{
    MPress(v, p);
    MRelease(v, p);
}

class DrawingTools : public ChartFrame {
protected:
    void SetUp() override
    {
        ChartFrame::SetUp();
        g_bDrawingsHidden = 0;
        g_nDrawToolContinuous = 1;
    }
    void TearDown() override
    {
        SetEditDrawTextHook(&RunDrawTextDlg);
        ChartFrame::TearDown();
    }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    // the pixel of a bar (its column's centre) at a fraction of the region's height from the top
    static CPoint At(const CDrawChart& p, int bar, double fy)
    {
        return CPoint(p.GetBarX(bar), p.m_rcInner.top + static_cast<int>(p.m_rcInner.Height() * fy));
    }
    static UINT Tool(const std::string& rec)
    {
        UINT t = 0;
        std::memcpy(&t, rec.data(), 4);
        return t;
    }
    static DWORD TimeOf(const std::string& rec, int i)
    {
        DWORD t = 0;
        std::memcpy(&t, rec.data() + 9 + 10 * i, 4);
        return t;
    }
};

TEST_F(DrawingTools, RangeDragHandsTheMarkedBarsToTheChart)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const CDrawChart& main = *c.m_aPanels[0];
    const int a = main.m_nFirst + 5, b = main.m_nFirst + 20;

    // dragged from right to left over the bars: the range is ordered
    MDrag(v, At(main, b, 0.5), At(main, a, 0.6));
    EXPECT_EQ(v->m_mouse.m_nRangeFirst, a);
    EXPECT_EQ(v->m_mouse.m_nRangeLast, b);
    EXPECT_TRUE(v->m_mouse.m_rcRange.IsRectEmpty());

    // five pixels are a click, not a range
    v->m_mouse.m_nRangeFirst = v->m_mouse.m_nRangeLast = -1;
    const CPoint p = At(main, a, 0.5);
    MDrag(v, p, CPoint(p.x + 3, p.y + 2));
    EXPECT_EQ(v->m_mouse.m_nRangeFirst, -1);

    // the right button marks a range as well, in a lower region too
    const CDrawChart& low = *c.m_aPanels[1];
    MDrag(v, At(low, a + 1, 0.5), At(low, b - 1, 0.5), Qt::RightButton);
    EXPECT_EQ(v->m_mouse.m_nRangeFirst, a + 1);
    EXPECT_EQ(v->m_mouse.m_nRangeLast, b - 1);
}

TEST_F(DrawingTools, SegmentIsPlacedSelectedDraggedAndDeleted)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const CDrawChart& main = *c.m_aPanels[0];
    CChartDrawings& d = c.m_aPanels[0]->Drawings();
    const int a = main.m_nFirst + 10, b = main.m_nFirst + 30;

    Command(ID_DRAW_SEGMENT);
    EXPECT_EQ(v->m_mouse.m_tool.nTool, ID_DRAW_SEGMENT);
    MDrag(v, At(main, a, 0.2), At(main, b, 0.7));
    ASSERT_EQ(d.Records().size(), 1u);
    EXPECT_EQ(Tool(d.Records()[0]), ID_DRAW_SEGMENT);
    EXPECT_EQ(TimeOf(d.Records()[0], 0), static_cast<DWORD>(main.m_pBars[a].nTime));
    EXPECT_EQ(TimeOf(d.Records()[0], 1), static_cast<DWORD>(main.m_pBars[b].nTime));
    // the segment stays chosen (mask 1) until the right button puts it down
    EXPECT_EQ(v->m_mouse.m_tool.nTool, ID_DRAW_SEGMENT);
    MClick(v, At(main, a, 0.5));
    MPress(v, At(main, a, 0.5), Qt::RightButton);
    MRelease(v, At(main, a, 0.5), Qt::RightButton);
    EXPECT_EQ(v->m_mouse.m_tool.nTool, 0u);

    // a press on its middle selects the whole segment; a drag moves it by whole bars
    POINT px[3]{};
    ASSERT_TRUE(d.RecordPixels(d.Records()[0], px));
    const CPoint mid((px[0].x + px[1].x) / 2, (px[0].y + px[1].y) / 2);
    int part = -1;
    ASSERT_EQ(d.HitTestDrawing(mid.x, mid.y + 1, &part), 0);
    const int pitch = static_cast<int>(main.m_fPitch);
    MDrag(v, CPoint(mid.x, mid.y + 1), CPoint(mid.x + 3 * pitch, mid.y + 1));
    EXPECT_EQ(d.Selected(), 0);
    EXPECT_EQ(TimeOf(d.Records()[0], 0), static_cast<DWORD>(main.m_pBars[a + 3].nTime));
    EXPECT_EQ(TimeOf(d.Records()[0], 1), static_cast<DWORD>(main.m_pBars[b + 3].nTime));
    // the drag marked no range
    EXPECT_EQ(v->m_mouse.m_nRangeFirst, -1);

    // Delete removes the selected drawing
    bvtest::typeKey(v->GetWidget(), Qt::Key_Delete);
    EXPECT_TRUE(d.Records().empty());
    Render(v, "drawing_segment_deleted");
}

} // namespace
