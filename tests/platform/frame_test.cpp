// Frame layout with bars and a view, command routing through the active view, double-buffered
// view painting, printing to PDF, and run-time classes.
#include "platform/ui/AppFrame.h"
#include "platform/ui/Print.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// kCmdView is taken by the view; kCmdFrame falls through to the frame; kPaneTime is both the
// status pane's id and the id its text is updated under.
constexpr UINT kCmdView = 33100, kCmdFrame = 33101, kPaneTime = 59000;

// The dynamic-creation macros let RUNTIME_CLASS(CTestView)->CreateObject build the view and let
// CRuntimeClass::FromName find it by name.
class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    std::vector<UINT> m_cmds;
    int m_nPrinted = 0;
    void OnDraw(CDC* pDC) override
    {
        CRect rc;
        GetClientRect(&rc);
        // While printing, only the page count and text are drawn. On screen the client is filled
        // black with a red 4x4 square at (2, 2), so pixel (3, 3) is red and (20, 20) black.
        if (pDC->IsPrinting()) {
            ++m_nPrinted;
            pDC->TextOut(100, 100, "第一页");
            return;
        }
        pDC->FillSolidRect(&rc, RGB(0, 0, 0));
        pDC->FillSolidRect(2, 2, 4, 4, RGB(255, 0, 0));
    }
    BOOL OnCommand(WPARAM w, LPARAM) override
    {
        // Other ids return FALSE so the frame receives them next.
        if (LOWORD(w) != kCmdView)
            return FALSE;
        m_cmds.push_back(LOWORD(w));
        return TRUE;
    }
    BOOL OnPreparePrinting(CPrintInfo* p) override
    {
        // Two pages make PrintViewToPdf call OnDraw twice while printing.
        p->SetMaxPage(2);
        return TRUE;
    }
};
IMPLEMENT_DYNCREATE(CTestView, CView)

class CTestFrame : public CFrameWnd {
public:
    std::vector<UINT> m_cmds;
    BOOL OnCommand(WPARAM w, LPARAM) override
    {
        m_cmds.push_back(LOWORD(w));
        return TRUE;
    }
    // Supplies the time pane's text; every other id goes on to the base class.
    BOOL OnUpdateCmdUI(CCmdUI* p) override
    {
        if (p->m_nID == kPaneTime) {
            p->SetText("10:30:00");
            return TRUE;
        }
        return CFrameWnd::OnUpdateCmdUI(p);
    }
};

TEST(Frame, BarsTakeTheEdgesAndTheViewTheRest)
{
    CTestFrame frame;
    // The frame lives on the stack, so auto-delete is turned off.
    frame.m_bAutoDelete = false;
    ASSERT_TRUE(frame.Create(nullptr, "行情", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    CStatusBar status;
    ASSERT_TRUE(status.Create(&frame));
    const UINT ids[] = {ID_SEPARATOR, kPaneTime};
    status.SetIndicators(ids, 2);
    status.SetPaneInfo(1, kPaneTime, SBPS_NORMAL, 60);
    // Sets the status bar's minimum height to 30, which the bar's client rectangle reports after
    // RecalcLayout.
    status.SendMessage(SB_SETMINHEIGHT, 30, 0);
    // Built on the heap through its run-time class; with auto-delete off, the test deletes it at
    // the end.
    auto* view = static_cast<CTestView*>(RUNTIME_CLASS(CTestView)->CreateObject());
    view->m_bAutoDelete = false;
    // AFX_IDW_PANE_FIRST marks the view as the pane RecalcLayout gives the space the bars leave.
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &frame, AFX_IDW_PANE_FIRST));
    frame.SetActiveView(view);
    frame.ShowWindow(SW_SHOW);
    frame.RecalcLayout();

    CRect rcView, rcBar, rcClient;
    view->GetClientRect(&rcView);
    status.GetClientRect(&rcBar);
    frame.GetClientRect(&rcClient);
    EXPECT_EQ(rcBar.Height(), 30);
    EXPECT_EQ(rcView.Height() + rcBar.Height(), rcClient.Height());
    EXPECT_EQ(rcView.Width(), rcClient.Width());

    // pane texts come from the command route when the loop is idle
    frame.OnIdleUpdateCmdUI();
    EXPECT_EQ(status.GetPaneText(status.CommandToIndex(kPaneTime)), CString("10:30:00"));

    // the view sees commands first; what it leaves goes to the frame
    frame.SendMessage(WM_COMMAND, kCmdView, 0);
    frame.SendMessage(WM_COMMAND, kCmdFrame, 0);
    EXPECT_EQ(view->m_cmds, std::vector<UINT>{kCmdView});
    EXPECT_EQ(frame.m_cmds, std::vector<UINT>{kCmdFrame});

    // painted through the backing image
    view->UpdateWindow();
    const QImage shot = view->GetWidget()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(3, 3)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(20, 20)), QColor(0, 0, 0));

    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CView)));
    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(view->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
    EXPECT_EQ(CRuntimeClass::FromName("CTestView"), RUNTIME_CLASS(CTestView));

    bvtest::TempProgramDir dir;
    // Runs OnPreparePrinting and then OnDraw for each page; the file must begin with "%PDF".
    EXPECT_TRUE(PrintViewToPdf(view, dir.file("page.pdf").c_str(), "BvNews"));
    EXPECT_EQ(view->m_nPrinted, 2);
    EXPECT_TRUE(dir.read("page.pdf").rfind("%PDF", 0) == 0);

    view->DestroyWindow();
    // Destroying the active view clears the frame's active view.
    EXPECT_EQ(frame.GetActiveView(), nullptr);
    delete view;
}

class CPageView : public CScrollView {
public:
    // Paints a 1000x1000 white page with a 10x10 green square at logical (300, 200).
    void OnDraw(CDC* pDC) override
    {
        pDC->FillSolidRect(0, 0, 1000, 1000, RGB(255, 255, 255));
        pDC->FillSolidRect(300, 200, 10, 10, RGB(0, 128, 0)); // logical position
    }
};

TEST(Frame, ScrollViewClampsAndShiftsLogicalCoordinates)
{
    CPageView v;
    v.m_bAutoDelete = false;
    ASSERT_TRUE(v.Create(nullptr, nullptr, WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    v.SetScrollSizes(MM_TEXT, CSize(1000, 1000), CSize(100, 50), CSize(10, 10));
    CRect rc;
    v.GetClientRect(&rc);
    // The page exceeds the 200x100 window both ways, so both scroll bars appear and the client
    // shrinks by 17 each way.
    EXPECT_EQ(rc, CRect(0, 0, 183, 83)); // both bars shown
    EXPECT_TRUE(v.OnScrollBy(CSize(295, 195)));
    EXPECT_EQ(v.GetScrollPosition(), CPoint(295, 195));
    EXPECT_TRUE(v.OnScrollBy(CSize(5000, 5000)));
    // The furthest position is the total size minus the client: 1000 - 183 = 817 and 1000 - 83 =
    // 917.
    EXPECT_EQ(v.GetScrollPosition(), CPoint(1000 - 183, 1000 - 83));
    EXPECT_FALSE(v.OnScrollBy(CSize(1, 1))); // already at the end
    v.ScrollToPosition(CPoint(295, 195));
    v.UpdateWindow();
    const QImage img = v.GetWidget()->grab().toImage();
    // Scrolled to (295, 195), the square at (300, 200) shows at (5, 5) through (14, 14), so (7, 7)
    // is green and (2, 2) white.
    EXPECT_EQ(QColor(img.pixel(7, 7)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(255, 255, 255));
    // A 100x50 page fits the 200x100 window, so the bars go and the position returns to the
    // origin.
    v.SetScrollSizes(MM_TEXT, CSize(100, 50));
    v.GetClientRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 200, 100)); // fits: no bars, back to the origin
    EXPECT_EQ(v.GetScrollPosition(), CPoint(0, 0));
}

TEST(Frame, DocumentListsItsViews)
{
    CDocument doc;
    CTestView a, b;
    doc.AddView(&a);
    doc.AddView(&b);
    // Adding a view already in the list does not add it twice.
    doc.AddView(&a);
    std::vector<CView*> seen;
    for (POSITION pos = doc.GetFirstViewPosition(); pos;)
        seen.push_back(doc.GetNextView(pos));
    EXPECT_EQ(seen, (std::vector<CView*>{&a, &b}));
    doc.RemoveView(&a);
    EXPECT_EQ(a.GetDocument(), nullptr);
    EXPECT_EQ(b.GetDocument(), &doc);
}
} // namespace
