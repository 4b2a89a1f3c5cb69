// Lists the frame opens by itself, on the running frame against the station: the contract a trade
// notice hands over goes into the option list (block 88), and the two category index items of the
// analysis menu list their exchange's indices. And the frame's two list dialogs the trading side
// opens: the selection list over the shared index, the list window reporting a double-clicked row.
// And the page area's splitter under the mouse: cursors over strips and bars, a bar dragged, the
// active pane framed.
#include "app/BvSplitWnd.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "market/StockTables.h"
#include "pages/ListPickDlg.h"
#include "pages/Menus.h"
#include "pages/SelectListDlg.h"
#include "pages/SysControl.h"
#include "pages/core/DialogChoices.h"
#include "platform/core/Codec.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogCommon.h"
#include "quotes/core/ReportRows.h"
#include "quotes/core/SortValues.h"
#include "StationFrame.h"
#include "tests/support/ui/DialogInput.h"

#include <QMainWindow>
#include <QMenu>
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QMenuBar>
#include <QTreeWidget>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

CView* CreateReportPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

class FrameLists : public StationFrame {
protected:
    void SetUp() override
    {
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        StationFrame::SetUp();
    }
    // an item of the menu bar as the user picks it: the menu opens (and fills), the item is chosen
    void Choose(const char* menu, const char* item)
    {
        auto* mw = qobject_cast<QMainWindow*>(frame->GetWidget()->window());
        ASSERT_NE(mw, nullptr);
        for (QAction* a : mw->menuBar()->actions())
            if (a->menu() && a->text() == QString::fromUtf8(menu)) {
                emit a->menu()->aboutToShow();
                for (QAction* i : a->menu()->actions())
                    if (i->text() == QString::fromUtf8(item)) {
                        i->trigger();
                        PumpWaitingMessages();
                        return;
                    }
            }
        FAIL() << menu << " › " << item;
    }
    static std::string NameOf(const ReportRowKey& row)
    {
        return FieldToUtf8(Securities().pQhInfo[row.wIndex].szName, sizeof Securities().pQhInfo[row.wIndex].szName);
    }
};

TEST_F(FrameLists, CategoryIndexItemsListTheExchangesIndices)
{
    const struct {
        const char* item;
        BYTE market;
    } kItems[] = {{"　９．上证分类指数走势", 0x10}, {"１８．深证分类指数走势", 0x20}};
    for (const auto& c : kItems) {
        Choose("分析", c.item);
        ASSERT_TRUE(WaitFor([&] {
            CReportPageView* p = Page();
            return p && p->m_pvInfo.abKey[0] == c.market && !p->m_aRows.empty();
        })) << c.item;
        for (const ReportRowKey& r : Page()->m_aRows)
            EXPECT_EQ(r.abKey[0], c.market) << c.item;
        // their quotes come as for any list
        EXPECT_TRUE(WaitFor(
            [&] {
                return !RowSortValue({Securities(), ColumnDefs()}, Page()->m_aRows[0], 1).bEmpty;
            },
            5000))
            << c.item;
    }
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    frame->GetWidget()->repaint();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("frame_lists_sz_indices")));
}

// 功能 › 大单字段显示/取消 on the list: the big-order columns join it once each, after the columns it
// leads with, and none it shows already (名称, 最新, 幅度%) comes twice; the code column stays out.
TEST_F(FrameLists, BigOrderFieldsJoinTheListWithoutRepeatingItsColumns)
{
    auto names = [&] {
        std::vector<std::string> out;
        for (const CDrawColumn& c : Page()->m_pTable->Columns())
            out.emplace_back(c.szName);
        return out;
    };
    const std::vector<std::string> before = names();
    Choose("功能", "大单字段显示/取消");
    ASSERT_TRUE(WaitFor([&] { return names().size() > before.size(); }));
    const std::vector<std::string> after = names();
    std::map<std::string, int> seen;
    for (const std::string& n : after)
        EXPECT_EQ(++seen[n], 1) << n << " shown twice";
    EXPECT_EQ(seen.count("代码"), 0u);
    for (const char* big : {"主买%", "主卖%", "买卖差", "大单换手%", "大单笔数"})
        EXPECT_EQ(seen.count(big), 1u) << big;
    // the list's own columns keep their order, the big-order ones come after its first four
    EXPECT_EQ(after[4], "主买%");
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    frame->GetWidget()->repaint();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("frame_lists_big_order_fields")));
}

// 设置 › 当前窗口字体设置: the font chosen in the dialog is the list's, its rows grow with it, and
// 保存后退出 keeps it with the screen for the next start.
TEST_F(FrameLists, TheListFontChosenFromTheMenuRepaintsTheListAndOutlivesARestart)
{
    auto font = [&](LOGFONT& lf) {
        CReportPageView* p = Page();
        CFont* f = p && p->m_pTable ? p->m_pTable->m_pFont : nullptr;
        return f && f->GetLogFont(&lf);
    };
    CSpecialTable* t = Page()->m_pTable;
    const int rowBefore = t->RowLines()[0].nWidth;
    const int rowsBefore = t->RowCount();
    PushFontDialogAnswer("宋体", 24, true);
    Choose("设置", "当前窗口字体设置");
    LOGFONT lf{};
    ASSERT_TRUE(font(lf));
    EXPECT_EQ(lf.lfHeight, -24);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(std::string(lf.lfFaceName), "宋体");
    EXPECT_GT(int{t->RowLines()[0].nWidth}, rowBefore) << "the rows are measured in the new font";
    EXPECT_LT(t->RowCount(), rowsBefore) << "fewer rows fit";
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    frame->GetWidget()->repaint();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("frame_lists_font_chosen")));

    // a cancelled dialog leaves it
    PushFontDialogAnswer("宋体", 12, false, FALSE);
    Choose("设置", "当前窗口字体设置");
    ASSERT_TRUE(font(lf));
    EXPECT_EQ(lf.lfHeight, -24);

    // 保存后退出, and the next start's list has the font
    SaveExitAndStart();
    lf = LOGFONT{};
    ASSERT_TRUE(font(lf)) << "the list after the restart has a font of its own";
    EXPECT_EQ(lf.lfHeight, -24);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(std::string(lf.lfFaceName), "宋体");
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    frame->GetWidget()->repaint();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("frame_lists_font_restarted")));
}

} // namespace

namespace {

// a double click given where the mouse is: to the widget of the window under the point
void DoubleClickWhere(QWidget* w, QPoint local) { bvtest::ClickWhere(w, local, true); }

TEST(FrameListDialogs, TheSelectionListStartsAtTheSharedIndexAndWritesTheChoiceBack)
{
    const std::vector<std::string> three = {"cu2509", "cu2510", "cu2511"};
    const struct {
        std::vector<std::string> items;
        int nShared; // before
        int nPick;   // -1 keeps the line shown chosen; else double-clicked
        int nShown;  // the line chosen at the start (-1 none)
        int nAfter;  // the shared index after OK
        int nChosen; // m_nSelected
    } cases[] = {
        {three, SELECT_LIST_FIRST, -1, 0, 0, 0},
        {three, 2, -1, 2, 2, 2},
        {three, 7, -1, 0, 0, 0}, // out of range: the first line
        {three, SELECT_LIST_FIRST, 1, 0, 1, 1},
        {{}, SELECT_LIST_FIRST, -1, -1, SELECT_LIST_FIRST, -1}, // nothing to choose keeps the mark
        {{}, 0, -1, -1, 0, -1},
    };
    for (const auto& c : cases) {
        DialogChoices().nSelectListIndex = c.nShared;
        CSelectListDlg dlg("请选择移仓新合约", c.items);
        int shown = -2;
        PushDialogHandler([&](CDialog& d) {
            auto* l = static_cast<CListBox*>(d.GetDlgItem(IDC_SL_LIST));
            shown = l->GetCurSel();
            if (c.nPick < 0) {
                d.SendMessage(WM_COMMAND, IDOK, 0);
                return;
            }
            auto* w = qobject_cast<QListWidget*>(l->GetWidget());
            ASSERT_NE(w, nullptr);
            const QRect r = w->visualItemRect(w->item(c.nPick));
            DoubleClickWhere(w->viewport(), r.center());
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(shown, c.nShown) << c.nShared;
        EXPECT_EQ(DialogChoices().nSelectListIndex, c.nAfter) << c.nShared;
        EXPECT_EQ(dlg.m_nSelected, c.nChosen) << c.nShared;
    }
    DialogChoices().nSelectListIndex = 0;
}

// the owner of a list window: what it was told
class CPickOwner : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TRADE_NOTIFY)
            picks.emplace_back(wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<WPARAM, LPARAM>> picks;
};

TEST(FrameListDialogs, ADoubleClickOnARowOfTheListWindowTellsItsOwnerTheRow)
{
    CPickOwner owner;
    ASSERT_TRUE(owner.Create(nullptr, nullptr, WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    CListPickDlg list;
    ASSERT_TRUE(list.Create(IDD_LISTPICK, nullptr));
    list.Fill("自对冲报单", {{"合约", 150, LVCFMT_LEFT}, {"手数", 60, LVCFMT_RIGHT}},
              {{"cu2509-C-72000", "2"}, {"cu2509-P-72000", "1"}});
    list.ShowWindow(SW_SHOW);
    auto* tree = qobject_cast<QTreeWidget*>(list.List().GetWidget());
    ASSERT_NE(tree, nullptr);
    const QRect second = tree->visualItemRect(tree->topLevelItem(1));
    // without an owner nothing is told
    DoubleClickWhere(tree->viewport(), second.center());
    EXPECT_TRUE(owner.picks.empty());
    list.SetOwnerWindow(owner.m_hWnd);
    DoubleClickWhere(tree->viewport(), second.center());
    ASSERT_EQ(owner.picks.size(), 1u);
    EXPECT_EQ(owner.picks[0].first, TN_LIST_PICKED);
    EXPECT_EQ(owner.picks[0].second, 1);
    // beside the rows: nothing
    DoubleClickWhere(tree->viewport(), QPoint(second.center().x(), tree->viewport()->height() - 3));
    EXPECT_EQ(owner.picks.size(), 1u);
    EXPECT_TRUE(bvtest::renderToPng(list.GetWidget(), bvtest::screenFile("frame_lists_pick_window")));
    list.DestroyWindow();
    owner.DestroyWindow();
}

} // namespace

namespace {

// The mouse over the frame's window as the desktop gives it: each event goes to the widget under
// the point, except that a pressed button keeps sending to the widget it went down on.
class CDeskMouse {
public:
    explicit CDeskMouse(QWidget* window) : m_pTop(window->window()) {}
    QWidget* Move(QWidget* ref, QPoint p, bool held = false) { return Send(ref, p, QEvent::MouseMove, held); }
    QWidget* Press(QWidget* ref, QPoint p) { return m_pGrab = Send(ref, p, QEvent::MouseButtonPress, true); }
    void Release(QWidget* ref, QPoint p)
    {
        Send(ref, p, QEvent::MouseButtonRelease, false);
        m_pGrab = nullptr;
    }
    void Drag(QWidget* ref, QPoint from, QPoint to)
    {
        Press(ref, from);
        for (int k = 1; k <= 4; ++k)
            Move(ref, from + (to - from) * k / 4, true);
        Release(ref, to);
    }

private:
    QWidget* Send(QWidget* ref, QPoint p, QEvent::Type t, bool held)
    {
        const QPoint inTop = ref->mapTo(m_pTop, p);
        QWidget* w = m_pGrab ? m_pGrab.data() : m_pTop->childAt(inTop);
        if (!w)
            w = m_pTop;
        const QPointF local = w->mapFrom(m_pTop, inTop);
        const Qt::MouseButton b = t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(t, local, w->mapToGlobal(local), b, held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        for (int i = 0; i < 3; ++i)
            PumpWaitingMessages();
        return w;
    }
    QWidget* m_pTop;
    QPointer<QWidget> m_pGrab;
};

TEST_F(FrameLists, SplitterBarsShowTheirCursorsFollowADragAndFrameTheActivePane)
{
    CBvSplitWnd* top = frame->SplitWnd();
    QWidget* area = top->GetWidget();
    const int w = area->width(), h = area->height();
    CDeskMouse mouse(area);
    // over the right strip the cursor offers a new column; a drag from it makes one
    EXPECT_EQ(mouse.Move(area, QPoint(w - 2, h / 3))->cursor().shape(), Qt::SizeHorCursor);
    mouse.Drag(area, QPoint(w - 2, h / 3), QPoint(w / 2, h / 3));
    std::vector<CBvSplitWnd*> leaves;
    top->CollectLeaves(leaves);
    ASSERT_EQ(leaves.size(), 2u);
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    // the bar between the columns: its cursor, then dragged 120 pixels left
    QWidget* left = leaves[0]->GetWidget();
    const QPoint bar = left->mapTo(area, QPoint(left->width() + 2, left->height() / 2));
    const int before = left->width();
    QWidget* under = mouse.Move(area, bar);
    EXPECT_NE(under, left);
    EXPECT_EQ(under->cursor().shape(), Qt::SizeHorCursor);
    mouse.Drag(area, bar, bar - QPoint(120, 0));
    ASSERT_TRUE(WaitFor([&] { return std::abs(left->width() - (before - 120)) <= 2; }, 3000)) << left->width();
    // a row under the left pane from the bottom strip; its bar shows the row cursor
    mouse.Drag(area, QPoint(20, h - 2), QPoint(20, h / 2));
    leaves.clear();
    top->CollectLeaves(leaves);
    ASSERT_EQ(leaves.size(), 3u);
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    QWidget* upper = leaves[0]->GetWidget();
    const QPoint rowBar = upper->mapTo(area, QPoint(upper->width() / 2, upper->height() + 2));
    EXPECT_EQ(mouse.Move(area, rowBar)->cursor().shape(), Qt::SizeVerCursor);

    // a click into the upper pane makes its page the active one: its frame takes the active colour
    const QPoint inUpper = upper->mapTo(area, QPoint(upper->width() / 2, upper->height() / 2));
    mouse.Press(area, inUpper);
    mouse.Release(area, inUpper);
    ASSERT_EQ(frame->GetActiveView(), leaves[0]->GetView());
    auto frameColour = [](CBvSplitWnd* leaf) {
        const QImage img = leaf->GetWidget()->grab().toImage();
        return img.pixelColor(0, img.height() / 2);
    };
    const COLORREF active = SysCtrlGetColor(CLR_ACTIVE_PANE_FRAME);
    const QColor want(GetRValue(active), GetGValue(active), GetBValue(active));
    EXPECT_EQ(frameColour(leaves[0]), want);
    EXPECT_NE(frameColour(leaves[2]), want);
    frame->GetWidget()->repaint();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("frame_lists_split_panes")));
}

} // namespace
