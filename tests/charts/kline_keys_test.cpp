// The K-line chart's keys and mouse in the running frame against the simulated station: the key table
// with the cross-hair shown and hidden (Ctrl included), Enter alternating the intraday page and back,
// the hit test of presses and double clicks, the context menu's commands and the cursor's weekday.
#include "app/App.h"
#include "app/MainFrame.h"
#include "charts/core/ChartChoices.h"
#include "pages/Menus.h"
#include "pages/PageCommands.h"
#include "pages/SysControl.h"
#include "app/PageKinds.h"
#include "charts/TechAnalisysPageView.h"
#include "charts/DrawTickTable.h"
#include "charts/TrendChartMini.h"
#include "market/PageRecords.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Menu.h"
#include "sim/station/Station.h"
#include "support/ChartFrame.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <QCoreApplication>
#include <QDate>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using bvtest::WaitFor;

class KLineKeys : public ChartFrame {
protected:
    void SetUp() override
    {
        ChartFrame::SetUp();
        ChartChoices().nChartEnterToggle = 0;
    }
    // the frame with the daily chart of a plain stock open
    CTechAnalisysPageView* OpenDailyChart(bool fromList = false)
    {
        if (!Start(760))
            return nullptr;
        if (fromList) {
            // a quote list of the menu first: the pane's history then holds it
            for (const auto& e : MenuSet().Entries())
                if (e->cKind == 'A') {
                    frame->SendMessage(WM_COMMAND, e->dwCmdId, 0);
                    break;
                }
            if (GetViewRecord(frame->GetActiveView()).wKind != PAGE_REPORT)
                return nullptr;
        }
        auto* v = TypePlainStock(100);
        if (!v)
            return nullptr;
        // older blocks (Left at the first bar) until there is room to scroll a screen both ways
        CKLineChartObj& c = *v->m_pChart;
        for (int i = 0; i < 200 && c.BarCount() < 2 * c.m_aPanels[0]->m_nVisible + 100; ++i) {
            const int before = c.BarCount();
            const bool atFirst = c.m_aPanels[0]->m_nFirst == 0;
            Press(v, Qt::Key_Left);
            if (atFirst && !WaitFor([&] { return c.BarCount() > before; }))
                return nullptr;
        }
        // back to the newest bars
        c.ScrollBars(c.BarCount() - c.m_aPanels[0]->m_nVisible - c.m_aPanels[0]->m_nFirst);
        return v;
    }
    int HistoryRequests() const
    {
        const auto& rx = station->Received();
        return static_cast<int>(std::count(rx.begin(), rx.end(), 0x0F00));
    }
    // the day the last historical intraday request asked for
    LONG HistoryTrendDay() const
    {
        const std::string p = station->LastPacket(0x0F00);
        if (p.size() < 23)
            return -1;
        std::uint32_t d;
        std::memcpy(&d, p.data() + 19, 4);
        return static_cast<LONG>(d);
    }
};

// where a case starts: the newest bars in view (the first bar is given relative to that), the
// cross-hair hidden or on a bar
struct KeyCase {
    const char* what;
    int scrollBack; // bars the window starts left of the newest ones
    int cursorAt;   // -1 hidden; else bars before the newest
    int key;        // Qt key
    bool ctrl;
    bool shown;                                               // the cross-hair afterwards
    std::function<int(int n, int first, int visible)> cursor; // expected cursor (-1 hidden)
    std::function<int(int n, int first, int visible)> firstAfter;
};

// 切换小分时/分笔, as the frame's menu sends it, reaches the page: the deals and the small trend change
// places, and every technical page opened later shows the one chosen; the chart is left as it was.
TEST_F(KLineKeys, TheMiniTrendCommandSwitchesTheLowerPane)
{
    ChartChoices().nTechLowerPane = 1;
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->m_pMini, nullptr);
    const CKLineChartObj& c = *v->m_pChart;
    const int cursor = c.m_nCursor;
    const bool shown = c.m_bCursorShown;
    EXPECT_TRUE(v->m_pMini->m_position.IsRectEmpty());
    frame->SendMessage(WM_COMMAND, ID_TOGGLE_MINI_TREND, 0);
    EXPECT_EQ(ChartChoices().nTechLowerPane, 0);
    EXPECT_FALSE(v->m_pMini->m_position.IsRectEmpty());
    EXPECT_TRUE(v->m_pTickTable->m_position.IsRectEmpty());
    EXPECT_EQ(c.m_nCursor, cursor);
    EXPECT_EQ(c.m_bCursorShown, shown);
    frame->SendMessage(WM_COMMAND, ID_TOGGLE_MINI_TREND, 0);
    EXPECT_EQ(ChartChoices().nTechLowerPane, 1);
    EXPECT_TRUE(v->m_pMini->m_position.IsRectEmpty());
    EXPECT_FALSE(v->m_pTickTable->m_position.IsRectEmpty());
    ChartChoices().nTechLowerPane = 1;
}

} // namespace

TEST_F(KLineKeys, KeyTableWithTheCrossHairShownAndHidden)
{
    CTechAnalisysPageView* v = OpenDailyChart(true);
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const int n = c.BarCount();
    const int vis = c.m_aPanels[0]->m_nVisible;
    const int q = std::max(1, vis / 4);
    ASSERT_GT(n, vis + 2 * q); // room to scroll both ways
    auto same = [](int, int first, int) { return first; };

    const KeyCase cases[] = {
        {"Insert shows the cross-hair on the last visible bar", 0, -1, Qt::Key_Insert, false, true,
         [](int nn, int, int) { return nn - 1; }, same},
        {"Insert after scrolling back: the cursor is outside, the last visible bar", 40, -1, Qt::Key_Insert, false,
         true, [](int, int first, int w) { return first + w - 1; }, same},
        {"Left hidden scrolls back a quarter", 0, -1, Qt::Key_Left, false, false, nullptr,
         [&](int, int first, int) { return first - q; }},
        {"Right hidden scrolls on a quarter while half a screen stays", 0, -1, Qt::Key_Right, false, false, nullptr,
         [&](int, int first, int) { return first + q; }},
        {"Right hidden stops before less than half a screen is left", -2 * q, -1, Qt::Key_Right, false, false, nullptr,
         same},
        {"Left shown moves one bar", 0, 0, Qt::Key_Left, false, true, [](int nn, int, int) { return nn - 2; }, same},
        {"Ctrl+Left shown moves a quarter", 0, 0, Qt::Key_Left, true, true,
         [&](int nn, int, int) { return nn - 1 - q; }, same},
        {"Right shown stops at the newest bar", 0, 0, Qt::Key_Right, false, true,
         [](int nn, int, int) { return nn - 1; }, same},
        {"Ctrl+Right shown stops at the newest bar", 0, 3, Qt::Key_Right, true, true,
         [](int nn, int, int) { return nn - 1; }, same},
        {"Home shown goes to the first visible bar", 0, 0, Qt::Key_Home, false, true,
         [](int, int first, int) { return first; }, same},
        {"Ctrl+Home shown goes to bar 0", 0, 0, Qt::Key_Home, true, true, [](int, int, int) { return 0; },
         [](int, int, int) { return 0; }},
        {"End shown goes to the last visible bar", 60, 70, Qt::Key_End, false, true,
         [](int, int first, int w) { return first + w - 1; }, same},
        {"Ctrl+End shown goes to the newest bar", 60, 70, Qt::Key_End, true, true,
         [](int nn, int, int) { return nn - 1; }, [](int nn, int, int w) { return nn - w; }},
        {"Esc hides the cross-hair and leaves the bars in place", 30, 35, Qt::Key_Escape, false, false, nullptr, same},
    };
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.what);
        // the starting state, through the chart's own operations
        c.MoveCursor(-1);
        c.ScrollBars(n - vis - k.scrollBack - c.m_aPanels[0]->m_nFirst);
        if (k.cursorAt >= 0)
            c.MoveCursor(n - 1 - k.cursorAt);
        const int first = c.m_aPanels[0]->m_nFirst;
        ASSERT_EQ(first, n - vis - k.scrollBack);
        Press(v, k.key, k.ctrl);
        EXPECT_EQ(c.m_bCursorShown, k.shown);
        EXPECT_EQ(c.m_nCursor, k.cursor ? k.cursor(n, first, vis) : -1);
        for (auto& p : c.m_aPanels) // every region scrolls with the main one
            EXPECT_EQ(p->m_nFirst, k.firstAfter(n, first, vis));
        EXPECT_EQ(v, frame->GetActiveView()); // every key stayed with the chart
    }
    EXPECT_EQ(HistoryRequests(), 0);
    Render(v, "kline_keys_after_table");

    // Enter with the cross-hair shown asks for the cursor day's intraday trend; hidden it alternates the
    // intraday page (F5) and back (Esc)
    c.MoveCursor(-1);
    Press(v, Qt::Key_Insert);
    Press(v, Qt::Key_Left);
    Press(v, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return HistoryRequests() == 1; }));
    Press(v, Qt::Key_Escape);
    ASSERT_FALSE(c.m_bCursorShown);
    const PvInfo before = GetViewRecord(v);
    Press(v, Qt::Key_Return);
    EXPECT_EQ(ChartChoices().nChartEnterToggle, 1);
    ASSERT_TRUE(WaitFor([&] { return frame->GetActiveView() != v; }));
    EXPECT_EQ(GetViewRecord(frame->GetActiveView()).wKind, PAGE_TREND);
    EXPECT_EQ(std::memcmp(GetViewRecord(frame->GetActiveView()).abKey, before.abKey, 7), 0);
    // F5 there brings the K-line chart back; its next Enter sends Esc: the frame goes back to the list
    frame->SendMessage(WM_KEYDOWN, 0x74, 0); // F5
    CTechAnalisysPageView* k = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        k = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return k && k->m_pChart && k->m_pChart->BarCount() > 0;
    }));
    Press(k, Qt::Key_Return);
    EXPECT_EQ(ChartChoices().nChartEnterToggle, 0);
    ASSERT_TRUE(WaitFor([&] { return frame->GetActiveView() != k; }));
    EXPECT_EQ(GetViewRecord(frame->GetActiveView()).wKind, PAGE_REPORT);
}

// A command posted to the chart page (as the chart's Enter and the keyboard wizard's entries post them)
// runs as that command: going back leaves the page for the list even with the cross-hair shown, where
// the key Esc would only hide the cross-hair.
TEST_F(KLineKeys, APostedCommandRunsAsTheCommandNotAsItsKey)
{
    CTechAnalisysPageView* v = OpenDailyChart(true);
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    Press(v, Qt::Key_Insert);
    ASSERT_TRUE(c.m_bCursorShown);
    v->PostMessage(WM_PAGE_COMMAND, static_cast<WPARAM>(PageCommand::GoBack), 0);
    ASSERT_TRUE(WaitFor([&] { return frame->GetActiveView() != v; }, 5000)) << "the chart took the command as Esc";
    EXPECT_EQ(GetViewRecord(frame->GetActiveView()).wKind, PAGE_REPORT);
}

TEST_F(KLineKeys, PressesDoubleClicksAndTheContextMenu)
{
    // where the bars and the grid's columns fall depends on the day the history ends
    RunAt(bvtest::moment::kAfterClose);
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const CDrawChart& main = *c.m_aPanels[0];
    const CDrawChart& low = *c.m_aPanels[2];
    const int n = c.BarCount();
    auto midY = [](const CDrawChart& p) { return p.m_rcInner.top + p.m_rcInner.Height() / 2; };

    // a press on a bar shows the cross-hair there and makes its region active
    const int bar = n - 10;
    Mouse(v, WM_LBUTTONDOWN, main.GetBarX(bar), midY(main));
    EXPECT_EQ(c.m_nActivePanel, 0);
    EXPECT_TRUE(c.m_bCursorShown);
    EXPECT_EQ(c.m_nCursor, bar);
    EXPECT_EQ(c.m_nCursorY, midY(main));
    Render(v, "kline_press_cursor");
    // a press in another region moves the cursor too and makes that region active
    Mouse(v, WM_LBUTTONDOWN, low.GetBarX(bar + 3), midY(low));
    EXPECT_EQ(c.m_nActivePanel, 2);
    EXPECT_EQ(c.m_nCursor, bar + 3);
    // a press left of the plot hides the cross-hair
    Mouse(v, WM_LBUTTONDOWN, low.m_rcInner.left, midY(low));
    EXPECT_FALSE(c.m_bCursorShown);
    EXPECT_EQ(c.m_nCursor, -1);

    // double clicks: on a bar of the main region with the cross-hair hidden the cursor goes there and
    // that day's intraday trend is asked; shown, the cross-hair is hidden and nothing is asked
    Mouse(v, WM_LBUTTONDBLCLK, main.GetBarX(bar), midY(main));
    EXPECT_EQ(c.m_nCursor, bar);
    ASSERT_TRUE(WaitFor([&] { return HistoryRequests() == 1; }));
    Mouse(v, WM_LBUTTONDBLCLK, main.GetBarX(bar), midY(main));
    EXPECT_FALSE(c.m_bCursorShown);
    // left of the plot with the cross-hair on a bar: Enter goes to the view, which asks for that day
    Mouse(v, WM_LBUTTONDOWN, main.GetBarX(bar - 1), midY(main));
    Mouse(v, WM_LBUTTONDBLCLK, main.m_rcInner.left, midY(main));
    ASSERT_TRUE(WaitFor([&] { return HistoryRequests() == 2; }));
    EXPECT_EQ(HistoryTrendDay(), TimeToDate(c.Bars()[bar - 1].nTime));
    // bar 0 is never asked by a double click
    c.MoveCursor(-1);
    c.ScrollBars(-c.m_aPanels[0]->m_nFirst);
    ASSERT_EQ(main.m_nFirst, 0);
    Mouse(v, WM_LBUTTONDBLCLK, main.GetBarX(0), midY(main));
    EXPECT_EQ(c.m_nCursor, 0);
    ASSERT_TRUE(StationCaughtUp());
    EXPECT_EQ(HistoryRequests(), 2);
    // in a lower region a double click maximises it and a second one restores the regions
    const int lowHeight = low.m_rcPos.Height();
    Mouse(v, WM_LBUTTONDBLCLK, low.GetBarX(5), midY(low));
    EXPECT_GT(low.m_rcPos.Height(), 2 * lowHeight);
    EXPECT_EQ(main.m_rcPos.Height(), 0);
    Render(v, "kline_region_maximised");
    Mouse(v, WM_LBUTTONDBLCLK, low.GetBarX(5), midY(low));
    EXPECT_EQ(low.m_rcPos.Height(), lowHeight);
    EXPECT_EQ(HistoryRequests(), 2);

    c.ScrollBars(n - main.m_nVisible - main.m_nFirst);
    // the context menu acts on the region under the mouse
    auto menu = [&](const CDrawChart& p, UINT id) {
        PushMenuAnswer(id);
        Mouse(v, WM_RBUTTONUP, p.m_rcInner.left + 30, midY(p));
        QCoreApplication::processEvents(); // the choice arrives as a posted command
    };
    menu(low, 33099);
    EXPECT_EQ(c.m_nActivePanel, 2);
    EXPECT_EQ(low.m_byFlag, 1);
    EXPECT_NE(low.CurrentIndicator()->m_dwStyle & 0x40, 0u);
    EXPECT_EQ(main.m_byFlag, 0);
    {
        // inverted, a higher value lies lower: the newest MACD bar's y grows with its value
        const int lo = low.YOn(low.m_fMin, low.m_fMax, low.m_fMin), hi = low.YOn(low.m_fMax, low.m_fMax, low.m_fMin);
        EXPECT_LT(lo, hi);
    }
    menu(main, 33079);
    EXPECT_EQ(main.m_byUserBarStyle, 2);
    Render(v, "kline_menu_inverted_ohlc");
    {
        // OHLC bars: a bar's column shows its body colour only on the one-pixel stem, not a full body
        QImage img(bvtest::screenFile("kline_menu_inverted_ohlc"));
        ASSERT_FALSE(img.isNull());
        // a row of the stem away from the open and close ticks (those reach sideways by design)
        int b = n - 5, y = -1;
        for (; b > main.m_nFirst && y < 0; --b) {
            const Bar& bb = c.Bars()[b];
            auto yOf = [&](int v) { return main.ValueToYClamped(static_cast<float>(v)); };
            for (int r = yOf(bb.nHigh) + 1; r < yOf(bb.nLow) && y < 0; ++r)
                if (std::abs(r - yOf(bb.nOpen)) > 2 && std::abs(r - yOf(bb.nClose)) > 2)
                    y = r;
        }
        ++b;
        ASSERT_GE(y, 0);
        const int x = main.GetBarX(b);
        // the page's background colour (a corner of the region may hold a bar, depending on the hour
        // the history ends at)
        const COLORREF bgColour = SysCtrlGetColor(1);
        const QRgb bg = qRgb(GetRValue(bgColour), GetGValue(bgColour), GetBValue(bgColour));
        EXPECT_NE(img.pixel(x, y), bg);
        EXPECT_EQ(img.pixel(x + 2, y), bg);
    }
    menu(low, 33100);
    EXPECT_EQ(low.m_byFlag, 0);
    EXPECT_EQ(low.CurrentIndicator()->m_dwStyle & 0x40, 0u);
    menu(main, 33078);
    EXPECT_EQ(main.m_byUserBarStyle, 1);
    // the tower line replaces the main region's indicator
    menu(main, 33029);
    ASSERT_NE(main.CurrentIndicator(), nullptr);
    EXPECT_EQ(main.CurrentIndicator()->m_nId, 5000u);
    // the second axis is the arbitrage chart's
    ClearPrompts();
    menu(main, 33084);
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(std::string(GetPromptLog()[0].text.c_str()), "错误:仅套利分析有第二坐标!");
    // the overlay switch toggles and shows its check
    const bool overlay = ChartChoices().bIndicatorOverlay;
    menu(main, 33096);
    EXPECT_NE(ChartChoices().bIndicatorOverlay, overlay);
    ChartChoices().bIndicatorOverlay = overlay;
    // the historical small intraday chart of the cursor bar
    const int at = n - 7;
    Mouse(v, WM_LBUTTONDOWN, main.GetBarX(at), midY(main));
    ASSERT_EQ(c.m_nCursor, at);
    menu(main, 33097);
    ASSERT_TRUE(WaitFor([&] { return HistoryRequests() == 3; }));
    EXPECT_EQ(HistoryTrendDay(), TimeToDate(c.Bars()[at].nTime));
}

TEST_F(KLineKeys, CursorDataNamesTheWeekday)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    static const char* const kNames[] = {"一", "二", "三", "四", "五", "六", "日"};
    for (int bar : {0, 1, c.BarCount() / 2, c.BarCount() - 1}) {
        const int d = TimeToDate(c.Bars()[bar].nTime);
        const QDate q(d / 10000, d / 100 % 100, d % 100);
        char want[32];
        std::snprintf(want, sizeof want, "%02d/%02d/%02d,%s", q.year() % 100, q.month(), q.day(),
                      kNames[q.dayOfWeek() - 1]);
        EXPECT_EQ(c.GetBarTimeText(bar), want) << bar;
    }
    EXPECT_EQ(c.GetBarTimeText(c.BarCount()), "");
    Press(v, Qt::Key_Insert);
    Render(v, "kline_cursor_weekday");
}
