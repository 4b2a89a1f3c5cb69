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
        PageDisplay().bDrawingsHidden = 0;
        TechDrawPool().m_nToolContinuous = 1;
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
    EXPECT_EQ(TimeOf(d.Records()[0], 0), static_cast<DWORD>(TimeToDate(main.m_pBars[a].nTime)));
    EXPECT_EQ(TimeOf(d.Records()[0], 1), static_cast<DWORD>(TimeToDate(main.m_pBars[b].nTime)));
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
    EXPECT_EQ(TimeOf(d.Records()[0], 0), static_cast<DWORD>(TimeToDate(main.m_pBars[a + 3].nTime)));
    EXPECT_EQ(TimeOf(d.Records()[0], 1), static_cast<DWORD>(TimeToDate(main.m_pBars[b + 3].nTime)));
    // the drag marked no range
    EXPECT_EQ(v->m_mouse.m_nRangeFirst, -1);

    // Delete removes the selected drawing
    bvtest::typeKey(v->GetWidget(), Qt::Key_Delete);
    EXPECT_TRUE(d.Records().empty());
    Render(v, "drawing_segment_deleted");
}

// how a tool is placed: a drag, a drag and a third click, a click, a click and the note's dialog
enum Gesture { DRAG, THREE, CLICK, NOTE };
struct Placement {
    UINT tool;
    Gesture how;
    int bar0;
    double y0;
    int bar1;
    double y1;
    int bar2 = 0;
    double y2 = 0;
};
// every figure tool, each where it leaves the others room on the price region
const Placement kTools[] = {
    {ID_DRAW_SEGMENT, DRAG, 2, 0.10, 8, 0.25},
    {ID_DRAW_LINE, DRAG, 10, 0.10, 16, 0.20},
    {ID_DRAW_RAY, DRAG, 18, 0.10, 24, 0.20},
    {ID_DRAW_RECT, DRAG, 26, 0.10, 34, 0.25},
    {ID_DRAW_PARALLEL, THREE, 36, 0.10, 44, 0.15, 40, 0.25},
    {ID_DRAW_GOLDEN, DRAG, 46, 0.12, 52, 0.88},
    {ID_DRAW_GANN, DRAG, 2, 0.55, 10, 0.75},
    {ID_DRAW_SPEED, DRAG, 12, 0.55, 20, 0.75},
    {ID_DRAW_CHANNEL, THREE, 22, 0.60, 30, 0.70, 26, 0.80},
    {ID_DRAW_ELLIPSE, DRAG, 32, 0.55, 42, 0.75},
    {ID_DRAW_GOLDEN_CIRCLES, DRAG, 50, 0.65, 54, 0.72},
    {ID_DRAW_GOLDEN_VERTICALS, DRAG, 56, 0.40, 70, 0.50},
    {ID_DRAW_CYCLE, DRAG, 60, 0.80, 64, 0.80},
    {ID_DRAW_FIBONACCI, CLICK, 4, 0.90, 0, 0},
    {ID_DRAW_HLINE, CLICK, 30, 0.92, 0, 0},
    {ID_DRAW_VLINE, CLICK, 72, 0.50, 0, 0},
    {ID_DRAW_RISE_MARK, CLICK, 74, 0.30, 0, 0},
    {ID_DRAW_FALL_MARK, CLICK, 76, 0.35, 0, 0},
    {ID_DRAW_TEXT, NOTE, 66, 0.15, 0, 0},
};

class EveryTool : public DrawingTools {
protected:
    // the tool chosen from the frame and placed with the mouse on the main region
    void Place(CTechAnalisysPageView* v, const Placement& t)
    {
        const CDrawChart& main = *v->m_pChart->m_aPanels[0];
        const int f = main.m_nFirst;
        Command(t.tool);
        ASSERT_EQ(v->m_mouse.m_tool.nTool, t.tool);
        const CPoint p0 = At(main, f + t.bar0, t.y0), p1 = At(main, f + t.bar1, t.y1);
        switch (t.how) {
        case DRAG:
            MDrag(v, p0, p1);
            break;
        case THREE:
            MDrag(v, p0, p1);
            // the parallel follows the mouse without a button, a press puts it down
            MMove(v, CPoint((p0.x + p1.x) / 2, p1.y), Qt::NoButton);
            MClick(v, At(main, f + t.bar2, t.y2));
            break;
        case CLICK:
            MClick(v, p0);
            break;
        case NOTE:
            PushDialogHandler([](CDialog& d) {
                d.SetDlgItemText(IDC_DRAW_TEXT, "突破前高");
                d.SetDlgItemText(IDC_DRAW_FONT_SIZE, "14");
                d.OnOK();
            });
            MClick(v, p0);
            break;
        }
        if (v->m_mouse.m_tool.nTool) // a tool that stays chosen is put down
            Command(ID_DRAW_STOP);
        v->UpdateWindow();
    }
    // a point on the figure that a press meets
    static CPoint OnFigure(UINT tool, const POINT* p)
    {
        auto onLine = [&](POINT a, POINT b) {
            const int x = (a.x + b.x) / 2;
            return CPoint(x, a.x == b.x
                                 ? (a.y + b.y) / 2
                                 : static_cast<int>(static_cast<double>(b.y - a.y) / (b.x - a.x) * (x - a.x) + a.y));
        };
        switch (tool) {
        case ID_DRAW_GOLDEN:
        case ID_DRAW_HLINE:
            return CPoint(p[0].x + 3, p[0].y);
        case ID_DRAW_GOLDEN_VERTICALS:
        case ID_DRAW_CYCLE:
        case ID_DRAW_FIBONACCI:
        case ID_DRAW_VLINE:
            return CPoint(p[0].x, p[0].y + 3);
        case ID_DRAW_GOLDEN_CIRCLES:
            return CPoint(p[0].x, p[0].y);
        case ID_DRAW_RISE_MARK:
        case ID_DRAW_FALL_MARK:
            return CPoint(p[0].x, p[0].y + 5);
        case ID_DRAW_TEXT:
            return CPoint(p[0].x + 3, p[0].y + 3);
        default:
            return onLine(p[0], p[1]);
        }
    }
    // the bar a daily chart's anchor names by its date
    static int BarOf(const CDrawChart& main, DWORD date)
    {
        for (int i = 0; i < main.m_nBarCount; ++i)
            if (static_cast<DWORD>(TimeToDate(main.m_pBars[i].nTime)) == date)
                return i;
        return -1;
    }
};

TEST_F(EveryTool, IsPlacedHitAndDraggedByTheMouse)
{
    TechDrawPool().m_nToolContinuous = 0;
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CDrawChart& main = *v->m_pChart->m_aPanels[0];
    CChartDrawings& d = main.Drawings();
    const int pitch = static_cast<int>(main.m_fPitch);
    for (const Placement& t : kTools) {
        SCOPED_TRACE(t.tool);
        // each alone on the region: "全部删除" and a press inside it first
        Command(ID_DRAW_DELETE_ALL);
        MClick(v, At(main, main.m_nFirst + 40, 0.5));
        ASSERT_TRUE(d.Records().empty());
        EXPECT_EQ(v->m_mouse.m_tool.nTool, 0u);

        Place(v, t);
        ASSERT_EQ(d.Records().size(), 1u);
        const std::string before = d.Records()[0];
        EXPECT_EQ(Tool(before), t.tool);
        const int n = std::max(GetToolPointCount(t.tool), 1);
        EXPECT_EQ(BarOf(main, TimeOf(before, 0)), main.m_nFirst + t.bar0);
        POINT px[3]{};
        ASSERT_TRUE(d.RecordPixels(before, px));
        const CPoint on = OnFigure(t.tool, px);
        int part = -1;
        EXPECT_EQ(d.HitTestDrawing(on.x, on.y, &part), 0);
        EXPECT_EQ(part, DRAW_PART_BODY);

        // pressed and dragged two bars to the right: every anchor follows by two bars
        MDrag(v, on, CPoint(on.x + 2 * pitch, on.y));
        EXPECT_EQ(d.Selected(), 0);
        const std::string after = d.Records()[0];
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(BarOf(main, TimeOf(after, i)), BarOf(main, TimeOf(before, i)) + 2) << "anchor " << i;
        // the drag is no range
        EXPECT_EQ(v->m_mouse.m_nRangeFirst, -1);
    }

    // a press on an anchor of the selected segment moves that anchor alone
    Command(ID_DRAW_DELETE_ALL);
    MClick(v, At(main, main.m_nFirst + 40, 0.5));
    Place(v, kTools[0]);
    POINT px[3]{};
    ASSERT_TRUE(d.RecordPixels(d.Records()[0], px));
    const CPoint body = OnFigure(ID_DRAW_SEGMENT, px);
    MClick(v, body);
    ASSERT_EQ(d.Selected(), 0);
    const DWORD end = TimeOf(d.Records()[0], 1);
    MDrag(v, CPoint(px[0].x, px[0].y), CPoint(px[0].x - 2 * pitch, px[0].y + 10));
    EXPECT_EQ(BarOf(main, TimeOf(d.Records()[0], 0)), main.m_nFirst + kTools[0].bar0 - 2);
    EXPECT_EQ(TimeOf(d.Records()[0], 1), end);

    // a press beside every drawing drops the selection; a rectangle's inside is no hit
    Command(ID_DRAW_DELETE_ALL);
    MClick(v, At(main, main.m_nFirst + 40, 0.5));
    Place(v, kTools[3]);
    ASSERT_TRUE(d.RecordPixels(d.Records()[0], px));
    int part = -1;
    EXPECT_EQ(d.HitTestDrawing(px[0].x + 2, (px[0].y + px[1].y) / 2, &part), -1);
}

TEST_F(EveryTool, DrawingsComeBackAfterARestartPerSecurityAndPeriod)
{
    TechDrawPool().m_nToolContinuous = 0;
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    for (const Placement& t : kTools)
        Place(v, t);
    CChartDrawings* d = &v->m_pChart->m_aPanels[0]->Drawings();
    ASSERT_EQ(d->Records().size(), std::size(kTools));
    // one more on a lower region: its own block
    const CDrawChart& low = *v->m_pChart->m_aPanels[1];
    Command(ID_DRAW_HLINE);
    MClick(v, At(low, low.m_nFirst + 20, 0.5));
    ASSERT_EQ(v->m_pChart->m_aPanels[1]->Drawings().Records().size(), 1u);
    Render(v, "drawing_every_tool");
    const std::vector<std::string> mainBytes = d->Records();
    const std::vector<std::string> lowBytes = v->m_pChart->m_aPanels[1]->Drawings().Records();

    // hidden: nothing is painted and no tool can be chosen
    Command(ID_DRAW_HIDE);
    EXPECT_EQ(PageDisplay().bDrawingsHidden, 1);
    Command(ID_DRAW_SEGMENT);
    EXPECT_EQ(v->m_mouse.m_tool.nTool, 0u);
    ASSERT_FALSE(GetPromptLog().empty());
    EXPECT_EQ(GetPromptLog().back().text, "请先取消隐藏,再选择画线工具!");
    Render(v, "drawing_hidden");
    Command(ID_DRAW_HIDE);
    EXPECT_EQ(PageDisplay().bDrawingsHidden, 0);

    // another period has drawings of its own, and the day's come back with it
    v->SetPeriod(PERIOD_WEEK);
    v->UpdateWindow();
    EXPECT_TRUE(v->m_pChart->m_aPanels[0]->Drawings().Records().empty());
    v->SetPeriod(PERIOD_DAY);
    ASSERT_TRUE(WaitFor([&] { return v->m_pChart->BarCount() > 100; }));
    v->UpdateWindow();
    EXPECT_EQ(v->m_pChart->m_aPanels[0]->Drawings().Records(), mainBytes);

    // the frame closed and started again: the same bytes from the files
    bvtest::CloseFrame(hFrame, 3000);
    hFrame = 0;
    ASSERT_TRUE(FileExists("TechDraw.dat"));
    v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    v->UpdateWindow();
    EXPECT_EQ(v->m_pChart->m_aPanels[0]->Drawings().Records(), mainBytes);
    EXPECT_EQ(v->m_pChart->m_aPanels[1]->Drawings().Records(), lowBytes);
    Render(v, "drawing_after_restart");
}

// A segment drawn to the live bar of a chart of days or longer, in the session: a minute later the
// live bar's time follows the quote and the segment stays on its bars; the program started again under
// another time zone (and a station of that zone) shows it on the same trading dates.
TEST_F(DrawingTools, ADrawingOnDaysOrLongerKeepsToItsBarsDatesAsTheLiveBarMovesAndUnderAnotherZone)
{
    struct Zone {
        static void Set(const char* tz)
        {
            setenv("TZ", tz, 1);
            tzset();
        }
        ~Zone() { Set("Asia/Shanghai"); }
    } zone;
    auto run = [&](int period) {
        Zone::Set("Asia/Shanghai");
        RunAt(202612101030); // Thursday, in the session
        ASSERT_NE(Start(760), nullptr);
        const int si = PlainStock();
        BYTE key[7];
        std::memcpy(key, station->Market().Stocks()[static_cast<std::size_t>(si)].abRec, sizeof key);
        auto open = [&]() -> CTechAnalisysPageView* {
            if (!frame->OpenTechPage(key, period))
                return nullptr;
            auto* v = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
            if (!v ||
                !WaitFor(
                    [&] { return v->m_pChart && v->m_pChart->BarCount() > 30 && v->m_pChart->m_series.m_bLiveReady; },
                    60000))
                return nullptr;
            v->UpdateWindow();
            return v;
        };
        CTechAnalisysPageView* v = open();
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(StocksSubscribed({si}));
        CDrawChart& main = *v->m_pChart->m_aPanels[0];
        const int n = main.m_nBarCount;
        ASSERT_EQ(main.m_nFirst + main.VisibleSpan(), n) << "the live bar is in view";
        Command(ID_DRAW_SEGMENT);
        MDrag(v, At(main, n - 8, 0.3), At(main, n - 1, 0.6));
        ASSERT_EQ(main.Drawings().Records().size(), 1u);
        const std::string rec = main.Drawings().Records()[0];
        const int dates[2] = {TimeToDate(main.m_pBars[n - 8].nTime), TimeToDate(main.m_pBars[n - 1].nTime)};

        // a minute later a push moves the live bar's time
        const std::int32_t was = main.m_pBars[n - 1].nTime;
        clock.emplace(202612101031);
        station->PushOnce();
        ASSERT_TRUE(WaitFor([&] { return main.m_nBarCount == n && main.m_pBars[n - 1].nTime != was; }, 60000));
        v->UpdateWindow();
        POINT px[3]{};
        if (main.Drawings().RecordPixels(rec, px)) {
            EXPECT_EQ(px[0].x, main.GetBarX(n - 8));
            EXPECT_EQ(px[1].x, main.GetBarX(n - 1));
        } else {
            ADD_FAILURE() << "the segment left its bars a minute later";
        }
        Render(v, "drawing_dated_" + std::to_string(period));
        bvtest::CloseFrame(hFrame, 3000);
        hFrame = 0;

        // the program again, under another zone
        Zone::Set("UTC");
        RunAt(202612101031);
        ASSERT_NE(Start(760), nullptr);
        v = open();
        ASSERT_NE(v, nullptr);
        CDrawChart& again = *v->m_pChart->m_aPanels[0];
        ASSERT_EQ(again.Drawings().Records().size(), 1u);
        EXPECT_EQ(again.Drawings().Records()[0], rec);
        ASSERT_TRUE(again.Drawings().RecordPixels(rec, px)) << "the segment is lost under another zone";
        for (int k = 0; k < 2; ++k) {
            const int bar = again.m_nFirst + static_cast<int>((px[k].x - again.m_rcInner.left - 1) / again.m_fPitch);
            ASSERT_GE(bar, 0);
            ASSERT_LT(bar, again.m_nBarCount);
            EXPECT_EQ(TimeToDate(again.m_pBars[bar].nTime), dates[k]) << "anchor " << k;
        }
        Render(v, "drawing_dated_utc_" + std::to_string(period));
    };
    for (const int period : {PERIOD_DAY, PERIOD_WEEK, PERIOD_MONTH}) {
        SCOPED_TRACE(period);
        run(period);
        bvtest::CloseFrame(hFrame, 3000);
        hFrame = 0;
    }
}

TEST_F(DrawingTools, DialogsSetTheContinuousToolsAndCheckTheNoteSize)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    // every box unticked but the rectangle's: the mask says the rectangle alone stays chosen
    PushDialogHandler([](CDialog& d) {
        for (int k = 0; k < 7; ++k)
            d.CheckDlgButton(IDC_DRAW_CONTINUOUS_FIRST + k, k == 3 ? 1 : 0);
        d.OnOK();
    });
    Command(ID_DRAW_SETTINGS);
    EXPECT_EQ(TechDrawPool().m_nToolContinuous, 8u);
    // cancelled: unchanged
    PushDialogHandler([](CDialog& d) {
        d.CheckDlgButton(IDC_DRAW_CONTINUOUS_FIRST, 1);
        d.OnCancel();
    });
    Command(ID_DRAW_SETTINGS);
    EXPECT_EQ(TechDrawPool().m_nToolContinuous, 8u);
    const CDrawChart& main = *v->m_pChart->m_aPanels[0];
    Command(ID_DRAW_RECT);
    MDrag(v, At(main, main.m_nFirst + 5, 0.2), At(main, main.m_nFirst + 9, 0.4));
    EXPECT_EQ(v->m_mouse.m_tool.nTool, ID_DRAW_RECT);
    Command(ID_DRAW_STOP);
    Command(ID_DRAW_SEGMENT);
    MDrag(v, At(main, main.m_nFirst + 11, 0.2), At(main, main.m_nFirst + 15, 0.4));
    EXPECT_EQ(v->m_mouse.m_tool.nTool, 0u);

    // a note's font size outside 1..100 keeps the dialog open until it is mended; the spin steps it
    bool stayed = false;
    std::string stepped;
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_DRAW_TEXT, "注");
        d.SetDlgItemText(IDC_DRAW_FONT_SIZE, "100");
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(IDC_DRAW_FONT_SPIN)))
            spin->Step(1);
        stepped = d.GetDlgItemText(IDC_DRAW_FONT_SIZE).c_str();
        d.SetDlgItemText(IDC_DRAW_FONT_SIZE, "0");
        const std::size_t prompts = GetPromptLog().size();
        d.OnOK();
        // the range message, and the dialog still takes a mended size
        stayed = GetPromptLog().size() == prompts + 1;
        d.SetDlgItemText(IDC_DRAW_FONT_SIZE, "9");
        d.OnOK();
    });
    Command(ID_DRAW_TEXT);
    MClick(v, At(main, main.m_nFirst + 20, 0.5));
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(stepped == "99" || stepped == "101") << stepped;
    const auto& recs = v->m_pChart->m_aPanels[0]->Drawings().Records();
    ASSERT_FALSE(recs.empty());
    const std::string& note = recs.back();
    EXPECT_EQ(Tool(note), ID_DRAW_TEXT);
    DWORD size = 0;
    std::memcpy(&size, note.data() + 19, 4);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(note.substr(35), std::string("注") + '\0');

    // a double click on the note opens it again; its new text replaces the old
    v->UpdateWindow();
    POINT px[3]{};
    ASSERT_TRUE(v->m_pChart->m_aPanels[0]->Drawings().RecordPixels(note, px));
    PushDialogHandler([](CDialog& d) {
        d.SetDlgItemText(IDC_DRAW_TEXT, "新的注释");
        d.OnOK();
    });
    const CPoint at(px[0].x + 2, px[0].y + 2);
    MouseAt(v, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
    MRelease(v, at);
    EXPECT_EQ(recs.back().substr(35), std::string("新的注释") + '\0');
}

} // namespace
