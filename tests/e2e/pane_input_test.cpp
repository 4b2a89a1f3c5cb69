// The pane the user works in is the active one, also where a window on the page (a list covering the
// whole page) takes the input instead of the page: on the program as it is assembled, split into two
// panes, a click on such a list in one pane makes Esc and the menus' page commands act on that pane and
// leave the other alone.
#include "app/App.h"
#include "app/BvSplitWnd.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "app/PageKinds.h"
#include "app/ProgramPages.h"
#include "market/PageCommands.h"
#include "pages/GridCtrl.h"
#include "pages/Menus.h"
#include "pages/PageDoc.h"
#include "pages/TradeBarWindow.h"
#include "pages/core/NewsStore.h"
#include "quotes/DadanView.h"
#include "quotes/NewsPageView.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/DialogInput.h"
#include "tests/support/ui/FrameTest.h"
#include "MenuChoice.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using bvtest::WaitFor;

void Pump(int n = 5) { bvtest::PumpMessages(n); }

// a page whose list covers the whole page, and how the user opens it from the menu bar
struct CoveredPage {
    const char* name;
    WORD kind;
    const char* menu;
    const char* item;
    std::function<CGridCtrl*(CView*)> grid;
};

const CoveredPage kCoveredPages[] = {
    {"news", PAGE_NEWS, "财经信息", "全部财经信息",
     [](CView* v) -> CGridCtrl* {
         auto* p = dynamic_cast<CNewsPageView*>(v);
         return p ? &p->Grid() : nullptr;
     }},
    {"big_orders", PAGE_BIG_ORDERS, "分析", "大单明细",
     [](CView* v) -> CGridCtrl* {
         auto* p = dynamic_cast<CDadanView*>(v);
         return p ? &p->Grid() : nullptr;
     }},
};

class PaneInput : public bvtest::FrameTest, public ::testing::WithParamInterface<CoveredPage> {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        dir.copyResource("TblCol.cfg");
        station.AddUser("demo", "demo");
        ASSERT_TRUE(station.Start());
        PointAtStation(station.Port());
        m_ptCursor = QCursor::pos();
        RegisterProgramPages(); // every page maker, as the executable has them
        frame = MakeFrame(true);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WaitFor([] { return Securities().nStockCount > 0 && Securities().nQhCount > 0; }));
        ASSERT_TRUE(Activate());
    }
    // the frame's window takes the keys, as a click into it makes it do
    bool Activate()
    {
        return WaitFor(
            [&] {
                Window()->activateWindow();
                return Window()->isActiveWindow();
            },
            5000);
    }
    void TearDown() override
    {
        QCursor::setPos(m_ptCursor);
        FrameTest::TearDown();
        g_pfnCreateTechPage = nullptr;
        SetTradeBarFactory(nullptr);
    }
    QWidget* Window() const { return frame->GetWidget()->window(); }
    // an item of the menu bar as the user picks it: its menu opens (and fills), the item is chosen
    void Choose(const char* menu, const char* item) { ChooseMenuItem(Window(), menu, item); }
    // The user's click at a point of a window: the mouse goes there, the press and the release go to
    // whatever widget lies under it. Returns that widget.
    QWidget* ClickAt(CWnd* wnd, CPoint at)
    {
        const QPoint global = wnd->GetWidget()->mapToGlobal(QPoint(at.x, at.y));
        EXPECT_TRUE(Activate());
        QCursor::setPos(global);
        Pump(2);
        QWidget* under = QApplication::widgetAt(global);
        if (!under)
            under = Window()->childAt(Window()->mapFromGlobal(global));
        if (!under)
            return nullptr;
        const QPointF local = under->mapFromGlobal(QPointF(global));
        QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(under, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(under, &release);
        Pump();
        return under;
    }
    // a key where the user's keys go
    void Press(int qtKey)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target->window(), Window()) << "the keys go to another window";
        bvtest::typeKey(target, qtKey);
        Pump();
    }
    static PvInfo Shown(CBvSplitWnd* leaf) { return GetViewRecord(leaf->GetView()); }
    // the first quote list of the generated menus, opened in the active pane
    void OpenMenuList()
    {
        for (const auto& e : MenuSet().Entries())
            if (e->cKind == 'A') {
                frame->SendMessage(WM_COMMAND, e->dwCmdId, 0);
                Pump();
                return;
            }
        FAIL() << "no list in the menus";
    }
    static bool Same(const PvInfo& a, const PvInfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static DWORD ListOf(const PvInfo& r)
    {
        DWORD param;
        std::memcpy(&param, r.abKey + 1, 4);
        return param;
    }
    void Shot(const std::string& name)
    {
        Pump();
        frame->GetWidget()->repaint();
        EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile(name)));
    }

    sim::CSimStation station{[] {
        sim::StationConfig c;
        c.nPushMs = 0;
        c.nNewsMs = 0;
        return c;
    }()};
    CMainFrame* frame = nullptr;
    QPoint m_ptCursor;
};

TEST_P(PaneInput, AClickOnTheListOfAPageMakesEscAndMenuCommandsActOnItsPane)
{
    const CoveredPage& page = GetParam();
    station.PushNews(5);
    ASSERT_TRUE(WaitFor([] { return NewsData().store.Count() > 2; }, 5000));
    // two panes, one over the other
    CBvSplitWnd* upper = frame->SplitWnd()->Children().front();
    CRect rc;
    upper->GetClientRect(&rc);
    CBvSplitWnd* lower = upper->SplitRow(rc.Height() / 2);
    ASSERT_NE(lower, nullptr);
    Pump();
    // the lower pane: a list, then another (Esc there would go back to the first)
    ClickAt(lower->GetView(), CPoint(40, 40));
    ASSERT_EQ(frame->PageArea().ActiveLeaf(), lower);
    OpenMenuList();
    Choose("分析", "　９．上证分类指数走势");
    const PvInfo lowerShown = Shown(lower);
    ASSERT_EQ(lowerShown.wKind, PAGE_REPORT);
    ASSERT_EQ(lowerShown.abKey[0], 0x10);
    ASSERT_EQ(lower->GetPaneInfo()->history.Count(), 1);
    // the upper pane: a list, then the page of the case from its menu
    ClickAt(upper->GetView(), CPoint(40, 40));
    ASSERT_EQ(frame->PageArea().ActiveLeaf(), upper);
    OpenMenuList();
    const DWORD upperList = ListOf(Shown(upper));
    Choose(page.menu, page.item);
    ASSERT_EQ(Shown(upper).wKind, page.kind);
    CGridCtrl* grid = page.grid(upper->GetView());
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(WaitFor([&] { return grid->GetRowCount() > grid->GetFixedRowCount() || page.kind != PAGE_NEWS; }));

    // the lower pane is clicked, then the list of the upper one
    ClickAt(lower->GetView(), CPoint(40, 40));
    ASSERT_EQ(frame->PageArea().ActiveLeaf(), lower);
    CRect gr;
    grid->GetClientRect(&gr);
    const CPoint onRow(gr.Width() / 3, grid->GetDefaultRowHeight() * 3 / 2);
    QWidget* hit = ClickAt(grid, onRow);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == grid->GetWidget() || grid->GetWidget()->isAncestorOf(hit)) << "the click missed the list";
    EXPECT_EQ(frame->PageArea().ActiveLeaf(), upper) << "a click on the list left another pane active";
    Shot(std::string("pane_input_") + page.name + "_1_clicked");
    // Esc goes back in the pane clicked; the other pane keeps its page
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return Shown(upper).wKind == PAGE_REPORT; }, 3000)) << Shown(upper).wKind;
    EXPECT_EQ(ListOf(Shown(upper)), upperList);
    EXPECT_TRUE(Same(Shown(lower), lowerShown)) << "the other pane changed its page";
    EXPECT_EQ(lower->GetPaneInfo()->history.Count(), 1) << "the other pane went back";
    Shot(std::string("pane_input_") + page.name + "_2_esc");

    // again the page, the lower pane, the list: a page command of the menus opens in the clicked pane
    Choose(page.menu, page.item);
    grid = page.grid(upper->GetView());
    ASSERT_NE(grid, nullptr);
    ClickAt(lower->GetView(), CPoint(40, 40));
    ASSERT_EQ(frame->PageArea().ActiveLeaf(), lower);
    ClickAt(grid, onRow);
    Choose("分析", "１８．深证分类指数走势");
    EXPECT_EQ(Shown(upper).wKind, PAGE_REPORT);
    EXPECT_EQ(Shown(upper).abKey[0], 0x20) << "the exchange's index list opened elsewhere";
    EXPECT_TRUE(Same(Shown(lower), lowerShown)) << "the other pane took the menu's page";
    Shot(std::string("pane_input_") + page.name + "_3_menu");

    // the keyboard moving into a pane makes it active too (as Tab or a page that takes it does)
    ClickAt(lower->GetView(), CPoint(40, 40));
    ASSERT_EQ(frame->PageArea().ActiveLeaf(), lower);
    Choose(page.menu, page.item);
    ASSERT_EQ(frame->PageArea().ActiveLeaf(), lower);
    ClickAt(upper->GetView(), CPoint(40, 40));
    upper->GetView()->SetFocus();
    Pump();
    ASSERT_EQ(frame->PageArea().ActiveLeaf(), upper);
    grid = page.grid(lower->GetView());
    ASSERT_NE(grid, nullptr);
    grid->SetFocus();
    Pump();
    EXPECT_EQ(frame->PageArea().ActiveLeaf(), lower) << "the keyboard went into a pane that stayed inactive";
}

INSTANTIATE_TEST_SUITE_P(CoveredPages, PaneInput, ::testing::ValuesIn(kCoveredPages),
                         [](const ::testing::TestParamInfo<CoveredPage>& i) { return std::string(i.param.name); });

} // namespace
