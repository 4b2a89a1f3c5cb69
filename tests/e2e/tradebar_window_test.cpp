// The trade bar as a window under a frame of its own: the page buttons of each page, the
// splitter of the combined page, the message digest of a double click on the message line, and
// the bar of a broken trade settings file.
#include "platform/ui/AppFrame.h"
#include "tests/support/TestSupport.h"
#include "tests/trading/support/TradeFakes.h"
#include "trading/ui/TradeBar.h"
#include "trading/ui/TradeLoginDlg.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

LPARAM Point(int x, int y) { return static_cast<LPARAM>((static_cast<DWORD>(y) << 16) | static_cast<WORD>(x)); }

// A drag as the mouse gives it: the press goes to the window under the point (a list, the tab
// strip or the bar itself), the moves and the release to the window that took the press.
// A mouse event at a point of top, given to the child that was under the press (the capture).
void SendMouse(QWidget* top, QWidget* target, QEvent::Type t, QPoint at, Qt::MouseButton b, Qt::MouseButtons held)
{
    const QPointF local = target->mapFrom(top, at);
    QMouseEvent e(t, local, target->mapToGlobal(local), b, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
    QCoreApplication::processEvents();
}

QWidget* UnderPoint(QWidget* top, QPoint at)
{
    QWidget* target = top->childAt(at);
    return target ? target : top;
}

void Drag(QWidget* top, QPoint from, QPoint to)
{
    QWidget* target = UnderPoint(top, from);
    SendMouse(top, target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(top, target, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(top, target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class TradeBarWindow : public ::testing::Test {
protected:
    bvtest::TempProgramDir dir;
    tfake::Market market;
    CFrameWnd* frame = nullptr;
    std::unique_ptr<CTradeBar> bar;

    void Open(const std::string& ini)
    {
        dir.write("VuZoved.ini", ini);
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "交易"));
        frame->MoveWindow(0, 0, 1000, 600);
        frame->ShowWindow(SW_SHOW);
        bar = std::make_unique<CTradeBar>(market, bvtest::ProgramBundle());
        bar->m_bOwnTimer = false;
        ASSERT_TRUE(bar->Create(frame));
        frame->ShowControlBar(bar.get(), TRUE, FALSE);
        frame->RecalcLayout();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        bar.reset();
        if (frame)
            frame->DestroyWindow();
    }
};

TEST_F(TradeBarWindow, PageButtonsFollowThePage)
{
    Open("[TradeBroke]\nsim=80 9999\n[TradeServers]\ns=0 127.0.0.1 1 a b\n");
    const char* const captions[8][4] = {{"多帐户", "刷新", "转帐", "退出"}, {"平仓", "刷新", "", ""},
                                        {"全撤", "刷新", "", ""},           {"", "刷新", "", ""},
                                        {"全撤", "刷新", "", ""},           {"修改", "撤销", "市价平", "手动平"},
                                        {"发送", "撤销", "", ""},           {"修改", "撤销", "套利", ""}};
    const int ids[4] = {1390, 1391, 1393, 1394};
    for (int page = 7; page >= 0; --page) {
        bar->SetPage(page);
        QCoreApplication::processEvents();
        for (int b = 0; b < 4; ++b) {
            CWnd* w = bar->GetDlgItem(ids[b]);
            const bool shown = *captions[page][b] != 0;
            EXPECT_EQ(w->IsWindowVisible() != FALSE, shown) << "page " << page << " button " << ids[b];
            if (shown) {
                EXPECT_EQ(std::string(w->GetWindowText().c_str()), captions[page][b]) << "page " << page;
            }
        }
        // the order filter and the one-key switch belong to the order pages
        EXPECT_EQ(bar->GetDlgItem(IDC_TB_ALL)->IsWindowVisible() != FALSE, page == 2 || page == 4);
        EXPECT_EQ(bar->GetDlgItem(IDC_TB_ONEKEY)->IsWindowVisible() != FALSE, page == 2 || page == 4);
    }
}

TEST_F(TradeBarWindow, SplitterDropsOnlyWithRoomOnBothSides)
{
    Open("[TradeBroke]\nsim=80 9999\n");
    bar->SetPage(4);
    QCoreApplication::processEvents();
    const int x0 = bar->SplitterPos();
    ASSERT_GT(x0, 100);
    QWidget* w = bar->GetWidget();
    const int y = bar->List()->Window()->GetWidget()->geometry().center().y();
    ASSERT_EQ(bar->HitTestSplitter(x0, y), 1);
    Drag(w, {x0, y}, {50, y}); // too close to the left edge
    EXPECT_EQ(bar->SplitterPos(), x0);
    Drag(w, {x0, y}, {300, y});
    EXPECT_EQ(bar->SplitterPos(), 300);
    // the lists follow: the left one ends at the splitter, the right one starts beside it
    EXPECT_EQ(bar->List()->Window()->GetWidget()->geometry().right(), 299);
    EXPECT_EQ(bar->OrderList()->Window()->GetWidget()->geometry().left(), 301);
    bvtest::renderToPng(w, bvtest::screenFile("tradebar_splitter"));
    // kept for the next run: a bar made afterwards splits where this one was left
    bar->SaveListRatio();
    bar.reset();
    bar = std::make_unique<CTradeBar>(market, bvtest::ProgramBundle());
    bar->m_bOwnTimer = false;
    ASSERT_TRUE(bar->Create(frame));
    frame->ShowControlBar(bar.get(), TRUE, FALSE);
    frame->RecalcLayout();
    bar->SetPage(4);
    QCoreApplication::processEvents();
    EXPECT_NEAR(bar->SplitterPos(), 300, 1);
}

TEST_F(TradeBarWindow, TheTopEdgeDraggedDownKeepsTheBarsMinimumHeight)
{
    Open("[TradeBroke]\nsim=80 9999\n");
    QWidget* w = bar->GetWidget();
    const int before = bar->DockedHeight();
    ASSERT_GT(before, 130);
    // far below the bar's own height: the bar stays, at its minimum
    Drag(w, {400, 1}, {400, before + 200});
    EXPECT_EQ(bar->DockedHeight(), 130);
    EXPECT_TRUE(bar->IsWindowVisible());
    EXPECT_GE(w->height(), 130);
    bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("tradebar_min_height"));
}

TEST_F(TradeBarWindow, DoubleClickOnTheMessageLineShowsTheDigest)
{
    Open("[TradeBroke]\nsim=80 9999\n");
    bar->Model().AppendMessage("第一条", 1, 0);
    bar->Model().AppendMessage("第二条", 128, 0);
    QCoreApplication::processEvents();
    EXPECT_NE(bar->MessageLine().find("第二条"), std::string::npos);
    CRect rc;
    bar->GetDlgItem(IDC_TB_MESSAGE)->GetWindowRect(&rc);
    bar->ScreenToClient(&rc);
    bar->SendMessage(WM_LBUTTONDBLCLK, 0, Point(rc.left + 20, rc.top + 5));
    ASSERT_NE(bar->TextWindow(), nullptr);
    EXPECT_EQ(bar->TextWindow()->Title(), "交易信息汇总");
    const std::string t = bar->TextWindow()->Text();
    EXPECT_LT(t.find("第二条"), t.find("第一条"));
}

TEST_F(TradeBarWindow, BrokenTradeSettingsLeaveTheBarWithoutPages)
{
    Open("[System]\nCurBroker=0\n");
    EXPECT_EQ(bar->MessageLine(), "Error in VuZoved.ini");
    auto* tabs = static_cast<CTabCtrl*>(bar->GetDlgItem(IDC_TB_TABS));
    EXPECT_EQ(tabs->GetItemCount(), 0);
    EXPECT_EQ(bar->Page(), -1);
}

} // namespace

TEST_F(TradeBarWindow, TheSplitterDraggedShowsItsLineWhereTheMouseIs)
{
    Open("[TradeBroke]\nsim=80 9999\n");
    bar->SetPage(4);
    QCoreApplication::processEvents();
    const int x0 = bar->SplitterPos();
    QWidget* w = bar->GetWidget();
    const int y = bar->List()->Window()->GetWidget()->geometry().center().y();
    QWidget* target = UnderPoint(w, QPoint(x0, y));
    SendMouse(w, target, QEvent::MouseButtonPress, {x0, y}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, target, QEvent::MouseMove, {300, y}, Qt::NoButton, Qt::LeftButton);
    // the line follows the mouse over the lists while the splitter stays
    ASSERT_NE(bar->TrackingLine(), nullptr);
    EXPECT_TRUE(bar->TrackingLine()->isVisible());
    EXPECT_EQ(bar->TrackingLine()->geometry().left(), 300);
    EXPECT_EQ(bar->SplitterPos(), x0);
    bvtest::renderToPng(w, bvtest::screenFile("tradebar_splitter_tracking"));
    SendMouse(w, target, QEvent::MouseButtonRelease, {300, y}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(bar->TrackingLine()->isVisible());
    EXPECT_EQ(bar->SplitterPos(), 300);
}

TEST_F(TradeBarWindow, AHeightSavedUnderATallerFrameStartsAt250)
{
    struct Case {
        const char* saved;
        int height;
    } cases[] = {{"5000", 250}, {"400", 400}, {"100", 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        Open(std::string("[TradeBroke]\nsim=80 9999\n[System]\nTaHeigt=") + c.saved + "\n");
        EXPECT_EQ(bar->DockedHeight(), c.height);
        TearDown();
        frame = nullptr;
    }
}
