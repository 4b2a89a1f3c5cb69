// The keys and clicks that move the pages, on the program as it is assembled against the station: F1
// on every chart and index page (the frame's deals pages; the bar list only on the tick page), typed
// or chosen in the keyboard wizard; a double click on a watched quote of the status bar opening its
// security as Enter does; and the editing keys, which type nothing, leaving the wizard shut.
#include "app/BvSplitWnd.h"
#include "app/PageKinds.h"
#include "app/ProgramPages.h"
#include "app/StatusBar.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "charts/QhTickPageView.h"
#include "charts/TechAnalisysPageView.h"
#include "charts/core/ChartChoices.h"
#include "market/StatusBarQuotes.h"
#include "pages/TradeBarWindow.h"
#include "pages/core/PageInfo.h"
#include "platform/ui/Menu.h"
#include "quotes/DadanView.h"
#include "quotes/NewsPageView.h"
#include "MenuChoice.h"
#include "StationFrame.h"
#include "tests/support/ui/HiDpi.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include <cstring>
#include <functional>
#include <string>

namespace {

using bvtest::WaitFor;

// the status bar is tried at twice the pixels, and again at one in a run of its own
const bool g_bRatioTwo = bvtest::RunAtRatioTwo();

class PageKeys : public StationFrame {
protected:
    void SetUp() override
    {
        RegisterProgramPages(); // every page maker, as the executable has them
        Securities().nDefaultPeriod = 12;
        StationFrame::SetUp();
        m_ptCursor = QCursor::pos();
    }
    void TearDown() override
    {
        QCursor::setPos(m_ptCursor);
        StationFrame::TearDown();
        g_pfnCreateTechPage = nullptr;
        SetTradeBarFactory(nullptr);
        Securities().nDefaultPeriod = 0;
    }
    QWidget* Window() const { return frame->GetWidget()->window(); }
    PvInfo Shown() const { return GetViewRecord(frame->GetActiveView()); }
    static std::string Code(const BYTE* key) { return std::string(reinterpret_cast<const char*>(key + 1), 6); }
    // an item of the menu bar as the user picks it, offered to be chosen
    void Choose(const char* menu, const char* item)
    {
        QAction* found = MenuBarItem(Window(), menu, item);
        ASSERT_NE(found, nullptr) << menu << " › " << item;
        ASSERT_TRUE(found->isEnabled()) << menu << " › " << item;
        found->trigger();
        PumpWaitingMessages();
    }
    // a key where the user's keys go
    void Press(int qtKey, const char* text = "")
    {
        ASSERT_TRUE(WaitFor(
            [&] {
                Window()->activateWindow();
                return Window()->isActiveWindow();
            },
            5000));
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target->window(), Window()) << "the keys go to another window";
        bvtest::typeKey(target, qtKey, QString::fromLatin1(text));
        for (int i = 0; i < 5; ++i)
            PumpWaitingMessages();
    }
    // the bar lists opened after the first n modal dialogs of the run
    static int BarListsSince(std::size_t n)
    {
        const std::vector<UINT>& log = GetDialogLog();
        int lists = 0;
        for (std::size_t i = n; i < log.size(); ++i)
            lists += log[i] == static_cast<UINT>(IDD_CHART_DATA);
        return lists;
    }
    void WaitForKind(WORD kind)
    {
        ASSERT_TRUE(WaitFor([&] { return Shown().wKind == kind; }, 8000)) << "shows kind " << Shown().wKind;
    }
    void Shot(const std::string& name)
    {
        PumpWaitingMessages();
        Window()->repaint();
        EXPECT_TRUE(bvtest::renderToPng(Window(), bvtest::screenFile(name)));
    }

public:
    // the pages, opened as the user opens them (the tables below name them)
    void OpenShareKLine() { OpenKLineOf("600000"); }
    void OpenOtherShareKLine() { OpenKLineOf("600001"); }
    void OpenOtherShareTrend()
    {
        OpenKLineOf("600001");
        Choose("分析", "分时走势");
        WaitForKind(PAGE_TREND);
    }
    void OpenKLineOf(const char* code)
    {
        TypeCodeAndEnter(code);
        Choose("分析", "日线");
        WaitForKind(PAGE_KLINE);
        ASSERT_EQ(Code(Shown().abKey), code);
    }
    void OpenShareTrend()
    {
        OpenShareKLine();
        Choose("分析", "分时走势");
        WaitForKind(PAGE_TREND);
    }
    void OpenSharePrices()
    {
        OpenShareTrend();
        Press(Qt::Key_F2);
        WaitForKind(PAGE_PRICES);
    }
    void OpenOverview()
    {
        Choose("分析", "２．上证走势");
        WaitForKind(PAGE_SH_TREND);
    }
    void OpenIndexKLine()
    {
        OpenOverview();
        Press(Qt::Key_F5);
        WaitForKind(PAGE_INDEX_KLINE);
    }
    void OpenContractTick()
    {
        TypeCodeAndEnter("cu2509");
        Choose("分析", "日线");
        WaitForKind(PAGE_FUTURES_KLINE);
        Choose("分析", "Tick");
        ASSERT_TRUE(WaitFor(
            [&] {
                auto* tick = dynamic_cast<CQhTickPageView*>(frame->GetActiveView());
                return tick && tick->m_pChart && tick->m_pChart->BarCount() > 0;
            },
            8000));
    }
    void OpenUserBlock()
    {
        // two rows of the start list, each clicked, put into the main user block from the rows' menu, then
        // the block's list
        CReportPageView* list = Page();
        ASSERT_NE(list, nullptr);
        for (int row : {1, 2}) {
            CRect cell;
            ASSERT_TRUE(list->m_pTable->GetCellRect(1, row, cell));
            ClickAt(list, cell.CenterPoint(), Qt::LeftButton);
            PushMenuAnswer(ID_ADD_TO_MAIN_BLOCK);
            ClickAt(list, cell.CenterPoint(), Qt::RightButton);
        }
        TypeCodeAndEnter("06");
        ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_nBlockId == 5000 && Page()->m_aRows.size() >= 2; }, 8000))
            << (Page() ? Page()->m_aRows.size() : 0) << " rows";
    }
    void OpenNews()
    {
        Choose("财经信息", "全部财经信息");
        WaitForKind(PAGE_NEWS);
    }
    void OpenBigOrders()
    {
        Choose("分析", "大单明细");
        WaitForKind(PAGE_BIG_ORDERS);
    }

    // the user's click at a point of a window: the mouse goes there, the presses go to whatever lies
    // under it
    void ClickAt(CWnd* w, CPoint at, Qt::MouseButton button, bool twice = false)
    {
        const QPoint global = w->GetWidget()->mapToGlobal(QPoint(at.x, at.y));
        Window()->activateWindow();
        QCursor::setPos(global);
        PumpWaitingMessages();
        QWidget* under = QApplication::widgetAt(global);
        if (!under)
            under = Window()->childAt(Window()->mapFromGlobal(global));
        ASSERT_NE(under, nullptr);
        const QPointF local = under->mapFromGlobal(QPointF(global));
        auto send = [&](QEvent::Type t, Qt::MouseButtons held) {
            QMouseEvent e(t, local, QPointF(global), button, held, Qt::NoModifier);
            QApplication::sendEvent(under, &e);
        };
        send(QEvent::MouseButtonPress, button);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        if (twice) {
            send(QEvent::MouseButtonDblClick, button);
            send(QEvent::MouseButtonRelease, Qt::NoButton);
        }
        for (int i = 0; i < 5; ++i)
            PumpWaitingMessages();
    }

    QPoint m_ptCursor;
};

// ---- F1

struct F1Case {
    const char* name;
    void (PageKeys::*open)();
    bool wizard;  // "01" chosen in the keyboard wizard, else the key F1
    WORD opens;   // the page kind F1 opens; 0: the page stays and shows its bar list
    bool sameKey; // the page opened is of the security shown
};

class F1OnPages : public PageKeys, public ::testing::WithParamInterface<F1Case> {};

TEST_P(F1OnPages, OpensTheDealsPageOfTheSecurityAndTheBarListOnlyOnTheTickPage)
{
    const F1Case& c = GetParam();
    (this->*c.open)();
    if (HasFatalFailure())
        return;
    CView* before = frame->GetActiveView();
    const PvInfo was = Shown();
    const std::size_t dialogs = GetDialogLog().size();
    auto listed = [&] { return BarListsSince(dialogs) > 0; };
    if (c.wizard)
        TypeCodeAndEnter("01");
    else
        Press(Qt::Key_F1);
    if (c.opens) {
        WaitForKind(c.opens);
        EXPECT_FALSE(listed()) << "the bar list opened";
        if (c.sameKey) {
            EXPECT_EQ(Code(Shown().abKey), Code(was.abKey));
        }
    } else {
        ASSERT_TRUE(WaitFor(listed, 5000)) << "no bar list; shows kind " << Shown().wKind;
        EXPECT_EQ(frame->GetActiveView(), before);
    }
    EXPECT_FALSE(FrameCodeInput()->IsWindowVisible());
    Shot(std::string("page_keys_f1_") + c.name);
}

const F1Case kF1Cases[] = {
    {"kline", &PageKeys::OpenShareKLine, false, PAGE_DEALS, true},
    {"trend", &PageKeys::OpenShareTrend, false, PAGE_DEALS, true},
    {"prices", &PageKeys::OpenSharePrices, false, PAGE_DEALS, true},
    {"overview", &PageKeys::OpenOverview, false, PAGE_MARKET_DEALS, false},
    {"index_kline", &PageKeys::OpenIndexKLine, false, PAGE_MARKET_DEALS, false},
    {"contract_tick", &PageKeys::OpenContractTick, false, 0, false},
    {"kline_wizard", &PageKeys::OpenShareKLine, true, PAGE_DEALS, true},
    {"index_kline_wizard", &PageKeys::OpenIndexKLine, true, PAGE_MARKET_DEALS, false},
    {"contract_tick_wizard", &PageKeys::OpenContractTick, true, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Pages, F1OnPages, ::testing::ValuesIn(kF1Cases),
                         [](const ::testing::TestParamInfo<F1Case>& i) { return std::string(i.param.name); });

// The chart's own commands are offered in the menu bar on the chart pages that carry them out.
TEST_F(PageKeys, TheChartDataAndSmallTrendCommandsAreOfferedOnAShareKLinePage)
{
    OpenShareKLine();
    if (HasFatalFailure())
        return;
    auto* chart = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(WaitFor([&] { return chart->m_pChart->BarCount() > 0; }));
    const std::size_t dialogs = GetDialogLog().size();
    Choose("分析", "查看图表数据");
    EXPECT_EQ(BarListsSince(dialogs), 1);
    // the small trend and the deals change places on the page
    const int lower = ChartChoices().nTechLowerPane;
    Choose("分析", "切换小分时/分笔");
    EXPECT_EQ(frame->GetActiveView(), chart);
    EXPECT_NE(ChartChoices().nTechLowerPane, lower);
}

// ---- the status bar's watched quotes

class StatusQuotes : public PageKeys {
protected:
    void DoubleClickPane(int pane)
    {
        CRect rc;
        frame->StatusBar().GetItemRect(pane, &rc);
        ClickAt(&frame->StatusBar(), rc.CenterPoint(), Qt::LeftButton, true);
    }
};

// Every watched quote opens its security from a list and from a chart of another security: a share
// on its K-line page at the default period (the chart page of the chart shown), a contract on its own.
TEST_F(StatusQuotes, ADoubleClickOnAWatchedQuoteOpensItsSecurityAsEnterDoes)
{
    ASSERT_TRUE(g_bRatioTwo);
    // the shipped settings watch the first index, a share and the copper main contract
    const StatusQuoteEntry* q = frame->Services().StatusQuotes().aStatusQuotes;
    ASSERT_TRUE(WaitFor([&] { return q[1].nCodeIndex >= 0 && q[2].nCodeIndex >= 0; }, 8000));
    ASSERT_LT(q[1].abKey[0], 48);
    ASSERT_GE(q[2].abKey[0], 48);
    // the security a pane watches, as the tables list it (a relative contract the one it stands for)
    auto watched = [&](int pane) {
        std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
        return Code(q[pane].abKey[0] < 48 ? Securities().pStockCode[q[pane].nCodeIndex].abKey
                                          : Securities().pQhCode[q[pane].nCodeIndex].abKey);
    };
    const struct {
        const char* name;
        void (PageKeys::*open)(); // null: the start list
        int pane;
        WORD opens;
    } cases[] = {
        {"share_from_list", nullptr, 1, PAGE_KLINE},
        {"contract_from_list", nullptr, 2, PAGE_FUTURES_KLINE},
        {"share_from_trend", &PageKeys::OpenOtherShareTrend, 1, PAGE_TREND},
        {"contract_from_kline", &PageKeys::OpenOtherShareKLine, 2, PAGE_FUTURES_KLINE},
        {"share_from_tick", &PageKeys::OpenContractTick, 1, PAGE_TICK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.open)
            (this->*c.open)();
        if (HasFatalFailure())
            return;
        const std::string want = watched(c.pane);
        ASSERT_NE(Code(Shown().abKey), want);
        DoubleClickPane(c.pane);
        EXPECT_TRUE(WaitFor([&] { return Code(Shown().abKey) == want && Shown().wKind == c.opens; }, 8000))
            << "shows " << Code(Shown().abKey) << " kind " << Shown().wKind;
        Shot(std::string("page_keys_status_") + c.name);
    }
    if (bvtest::kRunsAtRatioOne && bvtest::RunRatio() == 2) {
        EXPECT_TRUE(bvtest::PassesAtRatioOne());
    }
}

// ---- editing keys

struct EditCase {
    const char* name;
    void (PageKeys::*open)(); // null: the start list
};

class EditingKeys : public PageKeys, public ::testing::WithParamInterface<EditCase> {};

// Delete, Backspace and Insert type no code: the wizard stays shut and the next Esc goes back a page.
TEST_P(EditingKeys, OpenNoWizardAndLeaveEscToThePage)
{
    const EditCase& c = GetParam();
    if (c.open)
        (this->*c.open)();
    if (HasFatalFailure())
        return;
    const struct {
        int key;
        const char* text; // as the desktop gives it
    } keys[] = {{Qt::Key_Delete, "\x7f"}, {Qt::Key_Backspace, "\b"}, {Qt::Key_Insert, ""}};
    for (const auto& k : keys) {
        Press(k.key, k.text);
        EXPECT_FALSE(FrameCodeInput()->IsWindowVisible()) << "key " << k.key;
    }
    Shot(std::string("page_keys_edit_") + c.name);
    // Esc is the page's: back to the page before (the start list has none before it); on a chart the
    // cross-hair Insert showed goes first
    if (c.open) {
        const PvInfo was = Shown();
        auto stays = [&] {
            const PvInfo now = Shown();
            return std::memcmp(&now, &was, sizeof now) == 0;
        };
        for (int i = 0; i < 2 && stays(); ++i) {
            Press(Qt::Key_Escape);
            EXPECT_FALSE(FrameCodeInput()->IsWindowVisible());
        }
        EXPECT_FALSE(stays()) << "Esc stayed on the page";
    }
}

const EditCase kEditCases[] = {
    {"list", nullptr},
    {"user_block", &PageKeys::OpenUserBlock},
    {"kline", &PageKeys::OpenShareKLine},
    {"contract_tick", &PageKeys::OpenContractTick},
    {"news", &PageKeys::OpenNews},
    {"big_orders", &PageKeys::OpenBigOrders},
};

INSTANTIATE_TEST_SUITE_P(Pages, EditingKeys, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

// After a row of the user block is deleted the next Esc goes back a page, as it did before.
TEST_F(PageKeys, DeletingARowOfTheUserBlockLeavesEscToThePage)
{
    OpenUserBlock();
    if (HasFatalFailure())
        return;
    CReportPageView* block = Page();
    const std::size_t rows = block->m_aRows.size();
    Press(Qt::Key_Delete, "\x7f");
    EXPECT_EQ(block->m_aRows.size(), rows - 1);
    EXPECT_FALSE(FrameCodeInput()->IsWindowVisible());
    Press(Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return Page() && Page()->m_nBlockId != 5000; }, 5000));
}

} // namespace
