// The page area on the running frame against the simulated station: the start page after login,
// a menu page command, a code typed into the keyboard wizard with Enter, Esc back through the
// history, splitting panes, and screens saved and loaded (a damaged file leaves the screen alone).
#include "app/App.h"
#include "app/BlankView.h"
#include "app/BvSplitWnd.h"
#include "pages/CodeInputDlg.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "app/ScreensController.h"
#include "pages/Menus.h"
#include "app/PageKinds.h"
#include "pages/SysControl.h"
#include "app/WizardChoice.h"
#include "charts/TechAnalisysPageView.h"
#include "market/PageCommands.h"
#include "market/ScreenFile.h"
#include "market/StockTables.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/DialogInput.h"
#include "tests/support/ui/FrameTest.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;

class PageArea : public bvtest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        dir.copyResource("TblCol.cfg");
        station.AddUser("demo", "demo");
        ASSERT_TRUE(station.Start());
        PointAtStation(station.Port());
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
        Securities().nDefaultPeriod = 12; // a stock chosen from a list opens its daily K-line
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        g_pfnCreateTechPage = nullptr;
        Securities().nDefaultPeriod = 0;
    }
    CMainFrame* MakeFrame() { return FrameTest::MakeFrame(true); }
    static PvInfo Shown(CMainFrame* f) { return GetViewRecord(f->GetActiveView()); }
    static std::string Code(const PvInfo& r) { return std::string(reinterpret_cast<const char*>(r.abKey + 1), 6); }
    void Shot(CMainFrame* f, const std::string& name)
    {
        for (int i = 0; i < 5; ++i)
            PumpWaitingMessages();
        f->GetWidget()->repaint();
        EXPECT_TRUE(bvtest::renderToPng(f->GetWidget(), bvtest::screenFile(name)));
    }
    // types into the page that has the focus, as the user does
    void Type(CMainFrame* f, const std::string& text)
    {
        for (char c : text) {
            QWidget* target = QApplication::focusWidget();
            CCodeInputDlg* d = FrameCodeInput();
            const bool ours = target && (target->window() == f->GetWidget()->window() ||
                                         (d && d->GetWidget() && target->window() == d->GetWidget()));
            if (!ours)
                target = f->GetActiveView()->GetWidget();
            bvtest::typeKey(target, c, QString(QChar(c)));
            PumpWaitingMessages();
        }
    }
    void PressEnterInWizard()
    {
        CCodeInputDlg* d = FrameCodeInput();
        ASSERT_NE(d, nullptr);
        QWidget* target = d->m_edit.GetWidget();
        if (QWidget* w = QApplication::focusWidget(); w && d->GetWidget() && w->window() == d->GetWidget())
            target = w;
        bvtest::typeKey(target, Qt::Key_Return);
        for (int i = 0; i < 5; ++i)
            PumpWaitingMessages();
    }
    static int Depth(CBvSplitWnd* n)
    {
        int d = 0;
        for (CBvSplitWnd* c : n->Children())
            d = std::max(d, Depth(c));
        return d + 1;
    }
    static std::vector<WORD> Codes(CBvSplitWnd* top)
    {
        std::vector<CBvSplitWnd*> leaves;
        top->CollectLeaves(leaves);
        std::vector<WORD> v;
        for (CBvSplitWnd* l : leaves)
            v.push_back(l->m_wPaneCode);
        return v;
    }

    sim::CSimStation station{[] {
        sim::StationConfig c;
        c.nPushMs = 0;
        return c;
    }()};
};

TEST_F(PageArea, LoginMenuCommandTypedCodeAndEscMoveBetweenPages)
{
    CMainFrame* f = MakeFrame();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nStockCount > 0 && Securities().nQhCount > 0; }));
    // the start page
    ASSERT_NE(dynamic_cast<CBlankView*>(f->GetActiveView()), nullptr);
    EXPECT_EQ(Shown(f).wKind, PAGE_BLANK);
    Shot(f, "page_area_1_start");

    // a quote-list command of the menu opens that list in the pane
    const MenuBlockEntry* entry = nullptr;
    for (const auto& e : MenuSet().Entries())
        if (e->cKind == 'A') {
            entry = e.get();
            break;
        }
    ASSERT_NE(entry, nullptr);
    f->SendMessage(WM_COMMAND, entry->dwCmdId, 0);
    PvInfo r = Shown(f);
    EXPECT_EQ(r.wKind, PAGE_REPORT);
    EXPECT_EQ(r.dwSubKind, 0x8400u);
    DWORD param;
    std::memcpy(&param, r.abKey + 1, 4);
    EXPECT_EQ(param, entry->dwBlockId);
    Shot(f, "page_area_2_menu_list");

    // a code typed into the keyboard wizard, then Enter: the stock's daily K-line page
    f->GetWidget()->activateWindow();
    f->GetActiveView()->SetFocus();
    PumpWaitingMessages();
    Type(f, "600000");
    CCodeInputDlg* d = FrameCodeInput();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(WaitFor([&] { return d->IsWindowVisible() && d->TypedText() == "600000"; }, 3000)) << d->TypedText();
    PressEnterInWizard();
    ASSERT_TRUE(WaitFor([&] { return Shown(f).wKind == PAGE_KLINE; }, 3000)) << Shown(f).wKind;
    auto* chart = dynamic_cast<CTechAnalisysPageView*>(f->GetActiveView());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(Code(Shown(f)), "600000");
    // the record opened without a period: the page takes the period setting (日线 here) and writes it there
    EXPECT_EQ(Shown(f).dwSubKind, 12u) << "the page's record does not carry the period it took";
    EXPECT_EQ(KeyboardWizard().nLinkMode, 0) << "Enter clears the link mode";
    WaitFor([&] { return chart->m_pChart && chart->m_pChart->BarCount() > 0; }, 3000);
    // its requests carry the pane's code as their page id
    ASSERT_TRUE(WaitFor([&] { return !station.KLineAsks().empty(); }, 3000));
    ASSERT_NE(f->PageArea().ActiveLeaf(), nullptr);
    EXPECT_EQ(station.KLineAsks().back().wPage, f->PageArea().ActiveLeaf()->m_wPaneCode);
    EXPECT_GE(f->PageArea().ActiveLeaf()->m_wPaneCode, 16);
    Shot(f, "page_area_3_typed_code_kline");

    // Esc: back to the list the pane showed before
    CBvSplitWnd* leaf = f->PageArea().ActiveLeaf();
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetPaneInfo()->history.Count(), 1);
    chart->SetFocus();
    bvtest::typeKey(chart->GetWidget(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return Shown(f).wKind == PAGE_REPORT; }, 3000));
    std::memcpy(&param, Shown(f).abKey + 1, 4);
    EXPECT_EQ(param, entry->dwBlockId);
    EXPECT_EQ(leaf->GetPaneInfo()->history.Count(), 0);
    Shot(f, "page_area_4_esc_back");
    // an empty history: Esc changes nothing
    f->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(Shown(f).wKind, PAGE_REPORT);

    // End on an overview page steps through the exchange's overview pages
    f->SendMessage(WM_COMMAND, ID_INDEX_SH_FORCE, 0); // "８．上证买卖力道"
    ASSERT_EQ(Shown(f).wKind, 23);
    f->SendMessage(WM_KEYDOWN, 35, 0);
    EXPECT_EQ(Shown(f).wKind, 20);
    f->SendMessage(WM_KEYDOWN, 118, 0); // F7: the other exchange's page, here its main index
    EXPECT_EQ(Shown(f).wKind, PAGE_MAIN_INDEX);
    EXPECT_EQ(Shown(f).abKey[0], 0x20);

    // the big-order level reaches the station once; the same level again sends nothing
    f->SendMessage(WM_COMMAND, ID_BIG_LEVEL_FIRST + 2, 0);
    ASSERT_TRUE(WaitFor([&] { return station.BigOrderLevel() == 2; }, 3000));
    const auto asked = std::count(station.Received().begin(), station.Received().end(), 0x0001);
    f->SendMessage(WM_COMMAND, ID_BIG_LEVEL_FIRST + 2, 0);
    // another level goes out after it on the same link: once the station has that, the repeat would
    // have arrived before it
    f->SendMessage(WM_COMMAND, ID_BIG_LEVEL_FIRST + 3, 0);
    ASSERT_TRUE(WaitFor([&] { return station.BigOrderLevel() == 3; }));
    EXPECT_EQ(std::count(station.Received().begin(), station.Received().end(), 0x0001), asked + 1);
}

TEST_F(PageArea, SplitPanesAndScreenFiles)
{
    CMainFrame* f = MakeFrame();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nStockCount > 0 && Securities().nQhCount > 0; }));
    CBvSplitWnd* top = f->SplitWnd();
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->Children().size(), 1u);
    CBvSplitWnd* first = top->Children().front();
    ASSERT_TRUE(first->IsLeaf());
    const WORD firstCode = first->m_wPaneCode;
    CView* firstView = first->GetView();

    // a column beside the only pane: the pane is wrapped in a split of its own that takes it
    CRect rc;
    first->GetClientRect(&rc);
    CBvSplitWnd* right = first->SplitColumn(rc.Width() / 2);
    ASSERT_NE(right, nullptr);
    ASSERT_EQ(top->Children().size(), 1u);
    CBvSplitWnd* cols = top->Children().front();
    ASSERT_EQ(cols->Children().size(), 2u);
    EXPECT_EQ(cols->Children()[0], first);
    EXPECT_EQ(first->GetView(), firstView);
    EXPECT_EQ(first->m_wPaneCode, firstCode);
    EXPECT_EQ(right->m_wPaneCode, firstCode + 1);
    EXPECT_EQ(Depth(top), 3);
    // a row under the right pane: that leaf is wrapped in a split of rows, one level deeper
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    right->GetClientRect(&rc);
    EXPECT_GT(rc.Width(), 400);
    CBvSplitWnd* lower = right->SplitRow(rc.Height() / 2);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(Depth(top), 4);
    EXPECT_EQ(Codes(top), (std::vector<WORD>{firstCode, WORD(firstCode + 1), WORD(firstCode + 2)}));
    // the lower pane shows a K-line page; the left one a quote list
    f->SetActiveView(lower->GetView());
    const STOCKCODE* s = &Securities().pStockCode[3];
    ASSERT_TRUE(f->OpenTechPage(s->abKey, 12));
    f->SetActiveView(first->GetView());
    PvInfo list = FreshPvInfo();
    list.wKind = PAGE_REPORT;
    list.dwSubKind = 0x8400;
    ASSERT_TRUE(f->SwitchPage(&list));
    // the left pane has its own font
    LOGFONT lf{};
    lf.lfHeight = -16;
    std::strcpy(lf.lfFaceName, "Arial");
    auto* font = new CFont;
    ASSERT_TRUE(font->CreateFontIndirect(&lf));
    SysControl().SetFont(PaneFontId(first->m_wPaneCode), font);
    Shot(f, "page_area_5_split");

    // saved, the file has the three panes with their pages
    const std::string saved = dir.file("three.scr");
    ASSERT_TRUE(f->Screens().SaveScreenFile(saved));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(saved, bytes));
    ScreenLayout l;
    std::string why;
    ASSERT_TRUE(ParseScreenFile(bytes, l, why)) << why;
    ASSERT_FALSE(l.root.bLeaf);
    ASSERT_EQ(l.root.aChildren.size(), 2u);
    EXPECT_FALSE(l.root.bRows);
    EXPECT_EQ(l.root.aChildren[0].pv.wKind, PAGE_REPORT);
    EXPECT_TRUE(l.root.aChildren[0].bFont);
    ASSERT_FALSE(l.root.aChildren[1].bLeaf);
    EXPECT_TRUE(l.root.aChildren[1].bRows);
    EXPECT_EQ(l.root.aChildren[1].aChildren[1].pv.wKind, PAGE_KLINE);

    // deleting the lower row leaves one child in its split, which folds into the top
    const std::size_t releasedBefore = station.ReleasedPanes().size();
    CBvSplitWnd* wrap = cols->Children()[1];
    wrap->DeleteRow(1);
    ASSERT_TRUE(WaitFor([&] { return cols->Children().size() == 2 && cols->Children()[1]->IsLeaf(); }, 2000));
    EXPECT_EQ(Depth(top), 3);
    EXPECT_EQ(cols->Children()[1], right);
    ASSERT_TRUE(WaitFor([&] { return station.ReleasedPanes().size() > releasedBefore; }, 3000));
    EXPECT_EQ(station.ReleasedPanes().back(), firstCode + 2);

    // a damaged file changes nothing and says why
    const std::vector<WORD> before = Codes(top);
    std::string cut = bytes;
    const DWORD zero = 0;
    std::memcpy(cut.data() + kScreenHeadSize, &zero, 4); // a record of length 0
    dir.write("bad.scr", cut);
    EXPECT_FALSE(f->Screens().LoadScreenFile(dir.file("bad.scr"), &why));
    EXPECT_NE(why.find("length"), std::string::npos) << why;
    EXPECT_EQ(Codes(top), before);

    // the saved screen comes back: three panes under new codes from 16, the font with its pane
    ASSERT_TRUE(f->Screens().LoadScreenFile(saved, &why)) << why;
    EXPECT_EQ(Depth(top), 4); // top, the saved split, the wrapped rows, the leaves
    EXPECT_EQ(Codes(top), (std::vector<WORD>{16, 17, 18}));
    ASSERT_TRUE(
        WaitFor([&] { return !station.ReleasedPanes().empty() && station.ReleasedPanes().back() == 333; }, 3000));
    std::vector<CBvSplitWnd*> leaves;
    top->CollectLeaves(leaves);
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(GetViewRecord(leaves[0]->GetView()).wKind, PAGE_REPORT);
    EXPECT_EQ(GetViewRecord(leaves[1]->GetView()).wKind, PAGE_BLANK);
    EXPECT_NE(dynamic_cast<CTechAnalisysPageView*>(leaves[2]->GetView()), nullptr);
    EXPECT_NE(SysControl().GetFont(PaneFontId(16)), nullptr);
    EXPECT_EQ(SysControl().GetFont(PaneFontId(17)), nullptr);
    Shot(f, "page_area_6_loaded_screen");

    // saved again, the file is the same byte for byte but for the page-area size and pane codes
    const std::string again = dir.file("again.scr");
    ASSERT_TRUE(f->Screens().SaveScreenFile(again));
    std::string bytes2;
    ASSERT_TRUE(ReadFileBytes(again, bytes2));
    ScreenLayout l2;
    ASSERT_TRUE(ParseScreenFile(bytes2, l2, why));
    EXPECT_EQ(l2.root.aChildren.size(), 2u);
    EXPECT_EQ(std::memcmp(&l2.root.aChildren[0].pv, &l.root.aChildren[0].pv, sizeof(PvInfo)), 0);
    EXPECT_EQ(l2.root.aChildren[0].abFont, l.root.aChildren[0].abFont);

    // F11 puts the active page over the whole area; screens wait until it is restored
    f->SetActiveView(leaves[2]->GetView());
    f->SendMessage(WM_COMMAND, ID_ENLARGE, 0);
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    CRect area, page;
    top->GetClientRect(&area);
    leaves[2]->GetView()->GetClientRect(&page);
    EXPECT_GE(page.Width(), area.Width() - 20);
    Shot(f, "page_area_7_enlarged");
    PushPromptAnswer(IDOK);
    f->SendMessage(WM_COMMAND, ID_LOAD_SCREEN, 0);
    ASSERT_FALSE(GetPromptLog().empty());
    EXPECT_EQ(std::string(GetPromptLog().back().text.c_str()), "窗口最大化状态下不允许保存或调入屏幕!");
    f->SendMessage(WM_COMMAND, ID_ENLARGE, 0);
    EXPECT_EQ(leaves[2]->GetView()->GetParent(), leaves[2]);
}

// a quote list as page switching sees it: rows of the first securities, a state word and a row
class CFakeList : public CBasePageView, public IListPage {
public:
    static inline int s_nRows = 5;
    static inline int s_nGiven = 0;
    std::vector<std::array<BYTE, 10>> m_aRows;
    DWORD m_dwState = 0;
    int m_nRow = 0;
    CFakeList()
    {
        for (int i = 0; i < s_nRows && i < Securities().nStockCount; ++i) {
            std::array<BYTE, 10> r{};
            std::memcpy(r.data(), Securities().pStockCode[i].abKey, 7);
            const SHORT idx = static_cast<SHORT>(i);
            std::memcpy(r.data() + 7, &idx, 2);
            m_aRows.push_back(r);
        }
    }
    DWORD GetListState() const override { return m_dwState; }
    void SetListState(DWORD s) override { m_dwState = s; }
    int GetListRow() const override { return m_nRow; }
    int GetListRowCount() const override { return static_cast<int>(m_aRows.size()); }
    void SetListRow(int r) override { m_nRow = r; }
    bool TakeCarriedRows(std::vector<std::array<BYTE, 10>>& rows, BYTE& state, std::string&) override
    {
        rows = std::move(m_aRows);
        m_aRows.clear();
        state = 1;
        return true;
    }
    void GiveCarriedRows(std::vector<std::array<BYTE, 10>>&& rows, std::string&&) override
    {
        ++s_nGiven;
        m_aRows = std::move(rows);
        // the block may have lost rows meanwhile
        if (m_aRows.size() > static_cast<std::size_t>(s_nRows))
            m_aRows.resize(static_cast<std::size_t>(s_nRows));
    }
};
CView* MakeFakeList(const PvInfo& rec)
{
    auto* v = new CFakeList;
    v->SetPageInfo(rec);
    return v;
}

void Mouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButtons held)
{
    QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    PumpWaitingMessages();
}

TEST_F(PageArea, StockPagesFromAListStepThroughItsRowsAndEscGivesThemBack)
{
    CMainFrame* f = MakeFrame();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nStockCount > 5; }));
    RegisterPageView(PAGE_REPORT, &MakeFakeList);
    struct Restore {
        ~Restore() { RegisterPageView(PAGE_REPORT, nullptr); }
    } restore;
    PvInfo list = FreshPvInfo();
    list.wKind = PAGE_REPORT;
    list.dwSubKind = 0x8400;
    ASSERT_TRUE(f->SwitchPage(&list));
    auto* l = dynamic_cast<CFakeList*>(f->GetActiveView());
    ASSERT_NE(l, nullptr);
    l->m_dwState = 0x1234;
    l->m_nRow = 3;
    // Enter on the list's fourth row opens its K-line page; the rows go with it
    Securities().pLinkStock = &Securities().pStockCode[3];
    KeyboardWizard().nLinkMode = 1;
    f->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(Shown(f).wKind, PAGE_KLINE);
    CBvSplitWnd* leaf = f->PageArea().ActiveLeaf();
    ASSERT_EQ(leaf->GetPaneInfo()->aRows.size(), 5u);
    EXPECT_EQ(leaf->GetPaneInfo()->nCurRow, 3);
    // PgDn and PgUp step through the rows and wrap at both ends
    const struct {
        UINT vk;
        int row;
    } steps[] = {{34, 4}, {34, 0}, {33, 4}, {33, 3}};
    for (const auto& st : steps) {
        f->SendMessage(WM_KEYDOWN, st.vk, 0);
        EXPECT_EQ(leaf->GetPaneInfo()->nCurRow, st.row);
        EXPECT_EQ(Code(Shown(f)),
                  std::string(reinterpret_cast<const char*>(Securities().pStockCode[st.row].abKey + 1), 6));
    }
    // Esc: the list comes back with its rows, state word and row
    const int given = CFakeList::s_nGiven;
    f->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    l = dynamic_cast<CFakeList*>(f->GetActiveView());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(CFakeList::s_nGiven, given + 1);
    EXPECT_EQ(l->m_aRows.size(), 5u);
    EXPECT_EQ(l->m_dwState, 0x1234u);
    EXPECT_EQ(l->m_nRow, 3);
    EXPECT_TRUE(leaf->GetPaneInfo()->aRows.empty());

    // a row that no longer exists when the list comes back stays where the list put it
    l->m_nRow = 4;
    KeyboardWizard().nLinkMode = 1;
    f->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(Shown(f).wKind, PAGE_KLINE);
    CFakeList::s_nRows = 2;
    f->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    CFakeList::s_nRows = 5;
    l = dynamic_cast<CFakeList*>(f->GetActiveView());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_nRow, 0);
    // leaving the stock pages for another list (not by Esc) lets the carried rows go
    KeyboardWizard().nLinkMode = 1;
    f->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_FALSE(leaf->GetPaneInfo()->aRows.empty());
    ASSERT_TRUE(f->SwitchPage(&list));
    EXPECT_TRUE(leaf->GetPaneInfo()->aRows.empty());
}

TEST_F(PageArea, MouseSplitsFromTheEdgeStripAndRemovesASqueezedPane)
{
    CMainFrame* f = MakeFrame();
    ASSERT_NE(f, nullptr);
    CBvSplitWnd* top = f->SplitWnd();
    QWidget* area = top->GetWidget();
    const int w = area->width(), h = area->height();
    ASSERT_GT(w, 400);
    // from the right strip to the middle: a new column there
    Mouse(area, QEvent::MouseButtonPress, QPoint(w - 2, h / 3), Qt::LeftButton);
    Mouse(area, QEvent::MouseButtonRelease, QPoint(w / 2, h / 3), Qt::NoButton);
    std::vector<CBvSplitWnd*> leaves;
    top->CollectLeaves(leaves);
    ASSERT_EQ(leaves.size(), 2u);
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    CRect left;
    leaves[0]->GetClientRect(&left);
    EXPECT_NEAR(left.Width(), w / 2, 12);
    // from the bottom strip: a row under the pane where the mouse is let go
    Mouse(area, QEvent::MouseButtonPress, QPoint(w / 4, h - 2), Qt::LeftButton);
    Mouse(area, QEvent::MouseButtonRelease, QPoint(w / 4, h / 2), Qt::NoButton);
    leaves.clear();
    top->CollectLeaves(leaves);
    ASSERT_EQ(leaves.size(), 3u);
    Shot(f, "page_area_8_mouse_split");

    // the bar between the two columns dragged onto the right edge squeezes the right pane away
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    auto* cols = qobject_cast<QSplitter*>(top->Children().front()->GetWidget());
    ASSERT_NE(cols, nullptr);
    ASSERT_EQ(cols->count(), 2);
    QWidget* bar = cols->handle(1);
    ASSERT_NE(bar, nullptr);
    Mouse(bar, QEvent::MouseButtonPress, QPoint(2, 10), Qt::LeftButton);
    Mouse(bar, QEvent::MouseMove, QPoint(2 + w, 10), Qt::LeftButton);
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(2 + w, 10), Qt::NoButton);
    ASSERT_TRUE(WaitFor(
        [&] {
            std::vector<CBvSplitWnd*> l;
            top->CollectLeaves(l);
            return l.size() == 2;
        },
        2000));
    Shot(f, "page_area_9_pane_removed");
}

TEST_F(PageArea, ASplitScreenSavedOnExitIsTheNextStartsScreen)
{
    CMainFrame* f = MakeFrame();
    ASSERT_NE(f, nullptr);
    // the tables in: the start-up's screen step is behind
    ASSERT_TRUE(WaitFor([&] { return Securities().nStockCount > 0 && Securities().nQhCount > 0; }, 8000));
    PumpWaitingMessages();
    // two columns, split with the mouse from the right strip
    QWidget* area = f->SplitWnd()->GetWidget();
    const int w = area->width(), h = area->height();
    Mouse(area, QEvent::MouseButtonPress, QPoint(w - 2, h / 3), Qt::LeftButton);
    Mouse(area, QEvent::MouseButtonRelease, QPoint(w / 2, h / 3), Qt::NoButton);
    std::vector<CBvSplitWnd*> leaves;
    f->SplitWnd()->CollectLeaves(leaves);
    ASSERT_EQ(leaves.size(), 2u);
    // 保存后退出
    PushDialogHandler([](CDialog& d) { bvtest::ClickControl(d, IDC_EXIT_SAVE); });
    ::PostMessage(hFrame, WM_CLOSE);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(hFrame); }, 5000));
    EXPECT_NE(dir.read("duZezera.cfg").rfind(kScreenMagic, 0), 0u) << "the settings file was written over";

    // the next start shows the two panes again
    f = MakeFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(WaitFor(
        [&] {
            std::vector<CBvSplitWnd*> l;
            f->SplitWnd()->CollectLeaves(l);
            return l.size() == 2;
        },
        8000))
        << "the saved screen was not restored";
    Shot(f, "page_area_10_screen_restored");
}

} // namespace
