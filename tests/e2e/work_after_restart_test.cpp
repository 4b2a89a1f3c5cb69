// What the user leaves on the screen comes back when the program starts again on its own folder after
// 系统 › 退出 › 保存后退出: the drawings placed with the chart's tools, where they were, and a K-line pane of
// a split that the start rebuilds, which asks for its bars and draws them. Every chart page of a split
// comes back with the choices made on it (period, custom N, relative contract), after 保存后退出 and
// after 保存当前屏幕 over the start screen followed by an end that saves nothing.
#include "app/BvSplitWnd.h"
#include "app/PageKinds.h"
#include "charts/BigTechAnalisysPageView.h"
#include "charts/QhTechCompView.h"
#include "charts/QhTickPageView.h"
#include "charts/StockAnalisysPageView.h"
#include "charts/TrendChartStock.h"
#include "charts/TechZoushiView.h"
#include "market/PageRecords.h"
#include "pages/core/DialogChoices.h"
#include "charts/ChartDrawings.h"
#include "charts/TechAnalisysPageView.h"
#include "charts/core/ChartChoices.h"
#include "platform/ui/DialogCommon.h"
#include "charts/core/KLineCore.h"
#include "pages/core/PageInfo.h"
#include "pages/core/DisplaySettings.h"
#include "platform/core/Codec.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "MenuChoice.h"
#include "StationFrame.h"
#include "tests/charts/support/MouseEvents.h"
#include "tests/support/ui/DialogInput.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

CView* CreateTechZoushiPage(const PvInfo& rec);
CView* CreateReportPage(const PvInfo& rec);
CView* CreateQhTickPage(const PvInfo& rec);
void RegisterIndexPages(void (*fnRegister)(WORD kind, CView* (*maker)(const PvInfo& rec)));

namespace {

using bvtest::WaitFor;

class WorkAfterRestart : public StationFrame {
protected:
    void SetUp() override
    {
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        RegisterPageView(PAGE_TREND, &CreateTechZoushiPage);
        Securities().nDefaultPeriod = 12;
        PageDisplay().bDrawingsHidden = 0;
        StationFrame::SetUp();
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        g_pfnCreateTechPage = nullptr;
        Securities().nDefaultPeriod = 0;
    }
    QWidget* Window() const { return frame->GetWidget()->window(); }
    void Choose(const char* menu, const char* item) { ChooseMenuItem(Window(), menu, item); }
    CTechAnalisysPageView* Chart() const { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()); }
    static bool HasBars(const CTechAnalisysPageView* v) { return v && v->m_pChart && v->m_pChart->BarCount() > 0; }
    // the security typed into the wizard from the page shown, then its daily chart from the menu
    CTechAnalisysPageView* OpenDaily(const std::string& code)
    {
        TypeCodeAndEnter(code);
        Choose("分析", "日线");
        if (!WaitFor([&] { return HasBars(Chart()) && Chart()->m_nPeriod == PERIOD_DAY; }, 8000))
            return nullptr;
        return Chart();
    }
    // 系统 › 退出, 保存后退出 in the question, and the program started again on the same folder
    void SaveExitAndStart()
    {
        PushDialogHandler([](CDialog& d) { bvtest::ClickControl(d, IDC_EXIT_SAVE); });
        Choose("系统", "退出");
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(hFrame); }, 8000)) << "the frame did not close";
        frame = MakeFrame(true, m_nFrameWidth, m_nFrameHeight);
        ASSERT_NE(frame, nullptr);
    }
    int m_nFrameWidth = 1000, m_nFrameHeight = 700; // the program's window when it starts again
    static CPoint At(const CDrawChart& p, int bar, double fy)
    {
        return CPoint(p.GetBarX(bar), p.m_rcInner.top + static_cast<int>(p.m_rcInner.Height() * fy));
    }
    static std::vector<CBvSplitWnd*> Leaves(CMainFrame* f)
    {
        std::vector<CBvSplitWnd*> l;
        f->SplitWnd()->CollectLeaves(l);
        return l;
    }
};

TEST_F(WorkAfterRestart, DrawingsComeBackWhereTheyWereOnTheRestoredChart)
{
    CTechAnalisysPageView* v = OpenDaily("600000");
    ASSERT_NE(v, nullptr);
    v->UpdateWindow();
    CDrawChart& main = *v->m_pChart->m_aPanels[0];
    const int f = main.m_nFirst;
    // a segment, put down with the right button, and the note "support 32"
    frame->SendMessage(WM_COMMAND, ID_DRAW_SEGMENT, 0);
    MDrag(v, At(main, f + 10, 0.3), At(main, f + 30, 0.6));
    MPress(v, At(main, f + 20, 0.9), Qt::RightButton);
    MRelease(v, At(main, f + 20, 0.9), Qt::RightButton);
    frame->SendMessage(WM_COMMAND, ID_DRAW_TEXT, 0);
    PushDialogHandler([](CDialog& d) {
        d.SetDlgItemText(IDC_DRAW_TEXT, "support 32");
        d.OnOK();
    });
    MPress(v, At(main, f + 40, 0.2));
    MRelease(v, At(main, f + 40, 0.2));
    v->UpdateWindow();
    const std::vector<std::string> drawn = main.Drawings().Records();
    ASSERT_EQ(drawn.size(), 2u);
    // where each anchor stands on the screen, and the bars under them
    std::vector<std::array<POINT, 3>> where(drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i)
        ASSERT_TRUE(main.Drawings().RecordPixels(drawn[i], where[i].data()));
    ASSERT_EQ(where[0][0].x, main.GetBarX(f + 10)) << "the segment does not start at the bar pressed on";
    const std::vector<Bar> bars(v->m_pChart->m_series.Bars(), v->m_pChart->m_series.Bars() + v->m_pChart->BarCount());
    const QSize size = v->GetWidget()->size();
    EXPECT_TRUE(bvtest::renderToPng(v->GetWidget(), bvtest::screenFile("restart_drawings_before")));

    SaveExitAndStart();
    ASSERT_TRUE(WaitFor([&] { return HasBars(Chart()) && Chart()->m_nPeriod == PERIOD_DAY; }, 8000))
        << "the daily chart was not restored with its bars";
    v = Chart();
    ASSERT_EQ(v->GetWidget()->size(), size);
    // the bars it held, once each and oldest first, however often the start asked for them
    ASSERT_TRUE(WaitFor([&] { return v->m_pChart->BarCount() >= static_cast<int>(bars.size()); }, 8000));
    bvtest::Settle();
    v->UpdateWindow();
    const Bar* held = v->m_pChart->m_series.Bars();
    ASSERT_EQ(v->m_pChart->BarCount(), static_cast<int>(bars.size()));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        ASSERT_EQ(TimeToDate(held[i].nTime), TimeToDate(bars[i].nTime)) << "bar " << i << " of " << bars.size();
        if (i > 0) {
            ASSERT_LT(held[i - 1].nTime, held[i].nTime) << "bar " << i << " goes back in time";
        }
    }
    // each drawing on the same bars and prices, at the same place of the same window
    CDrawChart& again = *v->m_pChart->m_aPanels[0];
    EXPECT_EQ(again.Drawings().Records(), drawn);
    for (std::size_t i = 0; i < drawn.size() && i < again.Drawings().Records().size(); ++i) {
        std::array<POINT, 3> px{};
        EXPECT_TRUE(again.Drawings().RecordPixels(again.Drawings().Records()[i], px.data()));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(px[k].x, where[i][k].x) << "drawing " << i << " anchor " << k;
            EXPECT_EQ(px[k].y, where[i][k].y) << "drawing " << i << " anchor " << k;
        }
    }
    EXPECT_TRUE(bvtest::renderToPng(v->GetWidget(), bvtest::screenFile("restart_drawings_after")));

    // the weekly chart and back: the day's drawings stay
    Choose("分析", "周线");
    ASSERT_TRUE(WaitFor([&] { return Chart() && Chart()->m_nPeriod == PERIOD_WEEK; }, 8000));
    Choose("分析", "日线");
    ASSERT_TRUE(WaitFor([&] { return HasBars(Chart()) && Chart()->m_nPeriod == PERIOD_DAY; }, 8000));
    Chart()->UpdateWindow();
    EXPECT_EQ(Chart()->m_pChart->m_aPanels[0]->Drawings().Records(), drawn);
}

TEST_F(WorkAfterRestart, AKLinePaneOfASplitAsksForItsBarsWhenTheStartRebuildsIt)
{
    CTechAnalisysPageView* v = OpenDaily("cu2509");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(GetViewRecord(v).wKind, PAGE_FUTURES_KLINE);
    // a row under it, split from the bottom strip with the mouse
    QWidget* area = frame->SplitWnd()->GetWidget();
    const int w = area->width(), h = area->height();
    auto mouse = [&](QEvent::Type t, QPoint p, Qt::MouseButtons held) {
        QMouseEvent e(t, QPointF(p), QPointF(area->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(area, &e);
        PumpWaitingMessages();
    };
    mouse(QEvent::MouseButtonPress, QPoint(w / 2, h - 2), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(w / 2, h / 2), Qt::NoButton);
    ASSERT_EQ(Leaves(frame).size(), 2u);
    ASSERT_EQ(Leaves(frame).front()->GetView(), static_cast<CView*>(v)) << "the chart is not the top pane";

    SaveExitAndStart();
    CTechAnalisysPageView* top = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto l = Leaves(frame);
            top = l.size() == 2 ? dynamic_cast<CTechAnalisysPageView*>(l.front()->GetView()) : nullptr;
            return top != nullptr;
        },
        8000))
        << "the split with the chart on top was not restored";
    EXPECT_TRUE(WaitFor([&] { return HasBars(top); }, 8000)) << "the restored chart has no bars";
    ASSERT_NE(top->m_pChart, nullptr);
    ASSERT_NE(top->GetCurrentStock(), nullptr);
    EXPECT_EQ(FieldToUtf8(top->GetCurrentStock()->szName, 8), "cu2509");
    EXPECT_EQ(top->m_nPeriod, PERIOD_DAY);
    frame->GetWidget()->repaint();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("restart_split_chart")));
}

// A split of five chart pages, each with a choice made on it after it opened, saved and started again:
// every pane comes back as it was left, in the same place.
class ChartChoicesAfterRestart : public WorkAfterRestart {
protected:
    void SetUp() override
    {
        // the chart pages as the program registers them
        RegisterIndexPages(&RegisterPageView);
        RegisterPageView(PAGE_TICK, &CreateTechZoushiPage);
        RegisterContractPageView(PAGE_TICK, &CreateQhTickPage);
        ChartChoices().nChartEnterToggle = 0;
        g_pfnSetCustomPeriods = [](int minutes, int days) {
            ChartChoices().nCustomMinutes = minutes;
            ChartChoices().nCustomDays = days;
        };
        WorkAfterRestart::SetUp();
    }
    void TearDown() override
    {
        WorkAfterRestart::TearDown();
        g_pfnSetCustomPeriods = nullptr;
        RegisterContractPageView(PAGE_TICK, nullptr);
        RegisterPageView(PAGE_TICK, nullptr);
    }
    enum class Ending { SaveAndExit, SavedScreenThenUnsavedEnd };
    // what a pane must show again: its page kind, security, the record's sub-kind (period or the trend's
    // kind byte, relative contract, custom N) and the chart's period title
    struct Pane {
        const char* what;
        WORD wKind;
        std::string code;
        DWORD dwSubKind;
        const char* period;
    };
    // a mouse event on the page area's edge strips, which its top splitter takes (as a split is made)
    void Mouse(QEvent::Type t, QPoint at, Qt::MouseButtons held)
    {
        QWidget* area = frame->SplitWnd()->GetWidget();
        QMouseEvent e(t, QPointF(at), QPointF(area->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(area, &e);
        PumpWaitingMessages();
    }
    // a drag from a splitter's strip at the bottom or right edge of the page area to a point inside it
    void Split(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // what the page shows: a share or index by its code, a contract by its name
    static std::string Code(CView* v)
    {
        auto* bar = dynamic_cast<CBarPageView*>(v);
        const STOCKCODE* rec = bar ? bar->GetCurrentStock() : nullptr;
        if (!rec)
            return "";
        // a share or index by its code, a contract by its name
        if (rec->abKey[0] >= 48)
            return FieldToUtf8(rec->szName, 8);
        const char* code = reinterpret_cast<const char*>(rec->abKey + 1);
        return std::string(code, strnlen(code, 6));
    }
    static bool Ready(CView* v)
    {
        auto* t = dynamic_cast<CTechAnalisysPageView*>(v);
        return t && t->m_pChart && t->m_pChart->BarCount() > 0;
    }
    // the active pane's page once it shows bars
    CView* WaitActive(const std::function<bool(CView*)>& done)
    {
        CView* v = nullptr;
        WaitFor([&] { return (v = frame->GetActiveView()) && Ready(v) && done(v); }, 20000);
        if (v && Ready(v) && done(v))
            return v;
        auto* t = dynamic_cast<CTechAnalisysPageView*>(v);
        ADD_FAILURE() << "the active page: kind " << (v ? GetViewRecord(v).wKind : 0) << " code " << Code(v)
                      << " period " << (t ? t->m_nPeriod : -1) << " bars "
                      << (t && t->m_pChart ? t->m_pChart->BarCount() : -1);
        return nullptr;
    }
    // the security's page from the code typed on the active pane: on a new pane's blank page Enter opens
    // the user's list, where the code typed goes in as the current row, which Enter opens
    void OpenCode(const std::string& code)
    {
        auto list = [&] {
            return frame->GetActiveView() && GetViewRecord(frame->GetActiveView()).wKind == PAGE_REPORT;
        };
        TypeCodeAndEnter(code);
        if (!list())
            return;
        TypeCodeAndEnter(code);
        if (!list())
            return;
        bvtest::typeKey(frame->GetActiveView()->GetWidget(), Qt::Key_Return);
        WaitFor([&] { return !list(); }, 5000);
    }
    void SetCustomMinutes(int n)
    {
        PushDialogHandler([n](CDialog& d) {
            d.SetDlgItemText(IDC_CUSTOM_MINUTES, std::to_string(n).c_str());
            bvtest::ClickControl(d, IDOK);
        });
        Choose("设置", "自定义周期设置");
    }
    // the five panes, each opened and changed as the user does it; the expected panes in leaf order
    std::vector<Pane> BuildScreen()
    {
        std::vector<Pane> want(5);
        // a wide window, as five charts want
        m_nFrameWidth = 1600;
        m_nFrameHeight = 900;
        bvtest::ShowFrame(frame, m_nFrameWidth, m_nFrameHeight);
        PumpWaitingMessages();
        QWidget* area = frame->SplitWnd()->GetWidget();
        const int w = area->width(), h = area->height();
        // top left: 600000 日线, then 周线
        TypeCodeAndEnter("600000");
        Choose("分析", "日线");
        Choose("分析", "周线");
        EXPECT_NE(WaitActive([](CView* v) { return dynamic_cast<CTechAnalisysPageView*>(v)->m_nPeriod == 13; }),
                  nullptr);
        const DWORD week = 13, month = 14, custom = 4;
        // a row below
        Split(QPoint(w / 2, h - 2), QPoint(w / 2, h / 2));
        // bottom: cu2509 日线, then 月线
        OpenCode("cu2509");
        Choose("分析", "日线");
        Choose("分析", "月线");
        EXPECT_NE(WaitActive([](CView* v) { return dynamic_cast<CTechAnalisysPageView*>(v)->m_nPeriod == 14; }),
                  nullptr);
        // a column right of it: 600004 on 7-minute bars, the custom setting changed to 9 afterwards
        Split(QPoint(w - 2, 3 * h / 4), QPoint(w / 2, 3 * h / 4));
        SetCustomMinutes(7);
        OpenCode("600004");
        Choose("分析", "自定义分钟线");
        EXPECT_NE(WaitActive([](CView* v) {
                      auto* t = dynamic_cast<CTechAnalisysPageView*>(v);
                      return t->m_nPeriod == 4 && t->m_nCustomN == 7;
                  }),
                  nullptr);
        SetCustomMinutes(9);
        // right of the first pane: the Shanghai index's K-line from its overview, then 月线
        Split(QPoint(w - 2, h / 4), QPoint(w / 2, h / 4));
        frame->SendMessage(WM_COMMAND, ID_INDEX_SH_TREND, 0);
        WaitFor([&] { return frame->GetActiveView() && GetViewRecord(frame->GetActiveView()).wKind == PAGE_SH_TREND; });
        bvtest::typeKey(frame->GetActiveView()->GetWidget(), Qt::Key_Return);
        EXPECT_NE(WaitActive([](CView* v) { return dynamic_cast<CBigTechAnalisysPageView*>(v) != nullptr; }), nullptr);
        const std::string index = Code(frame->GetActiveView());
        Choose("分析", "月线");
        EXPECT_NE(WaitActive([](CView* v) { return dynamic_cast<CTechAnalisysPageView*>(v)->m_nPeriod == 14; }),
                  nullptr);
        // right of it again: cu2509's trend, switched to its first month (C1) from the chart's menu
        Split(QPoint(w - 2, h / 4), QPoint(3 * w / 4, h / 4));
        OpenCode("cu2509");
        EXPECT_NE(WaitActive([](CView*) { return true; }), nullptr);
        Choose("分析", "分时走势");
        EXPECT_NE(WaitActive([](CView* v) { return dynamic_cast<CTechZoushiView*>(v) != nullptr; }), nullptr);
        if (auto* z = dynamic_cast<CTechZoushiView*>(frame->GetActiveView())) {
            EXPECT_TRUE(z->CanSelectRelativeContract()) << "cu2509 offers no relative months";
        }
        frame->GetActiveView()->SendMessage(WM_COMMAND, ID_RELATIVE_BASE + 1, 0);
        auto* trend = WaitActive([](CView* v) { return dynamic_cast<CTechZoushiView*>(v)->m_bySelector == 1; });
        EXPECT_NE(trend, nullptr);
        const std::string first = trend ? Code(trend) : "";
        const std::vector<CBvSplitWnd*> l = Leaves(frame);
        EXPECT_EQ(l.size(), 5u);
        // the leaves in order: the top row left to right, then the bottom row
        want[0] = {"600000 周线", PAGE_KLINE, "600000", week, "周线"};
        want[1] = {"the index 月线", PAGE_INDEX_KLINE, index, month, "月线"};
        want[2] = {"cu2509's trend, C1", PAGE_TREND, first, SUBKIND_INTRADAY | 1 << 8, nullptr};
        want[3] = {"cu2509 月线", PAGE_FUTURES_KLINE, "cu2509", month, "月线"};
        want[4] = {"600004 7分钟", PAGE_KLINE, "600004", custom | 7 << 16, "7分钟"};
        return want;
    }
    void End(Ending how)
    {
        if (how == Ending::SaveAndExit) {
            SaveExitAndStart();
            return;
        }
        // the start screen named first, the screen saved over it, then an end that writes no screen
        const std::string scr = dir.file("Mine.scr");
        PushFileDialogAnswer(scr.c_str());
        frame->SendMessage(WM_COMMAND, ID_START_SCREEN, 0);
        PushFileDialogAnswer(scr.c_str());
        Choose("系统", "保存当前屏幕");
        PushDialogHandler([](CDialog& d) { d.OnOK(); });
        Choose("系统", "退出");
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(hFrame); }, 8000)) << "the frame did not close";
        frame = MakeFrame(true, m_nFrameWidth, m_nFrameHeight);
        ASSERT_NE(frame, nullptr);
    }
    void Run(Ending how)
    {
        const std::vector<Pane> want = BuildScreen();
        ASSERT_EQ(Leaves(frame).size(), want.size());
        frame->GetWidget()->repaint();
        EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("restart_chart_choices_before")));
        End(how);
        std::vector<CBvSplitWnd*> l;
        ASSERT_TRUE(WaitFor(
            [&] {
                l = Leaves(frame);
                return l.size() == want.size() &&
                       std::all_of(l.begin(), l.end(), [](CBvSplitWnd* x) { return Ready(x->GetView()); });
            },
            15000))
            << "the split's charts were not restored with their bars";
        for (std::size_t i = 0; i < want.size(); ++i) {
            CView* v = l[i]->GetView();
            const PvInfo r = GetViewRecord(v);
            EXPECT_EQ(r.wKind, want[i].wKind) << want[i].what;
            EXPECT_EQ(r.dwSubKind, want[i].dwSubKind) << want[i].what;
            EXPECT_EQ(Code(v), want[i].code) << want[i].what;
            auto* t = dynamic_cast<CTechAnalisysPageView*>(v);
            ASSERT_NE(t, nullptr) << want[i].what;
            if (want[i].period) {
                EXPECT_EQ(t->m_pChart->m_strPeriod, want[i].period) << want[i].what;
            }
        }
        auto* trend = dynamic_cast<CTechZoushiView*>(l[2]->GetView());
        ASSERT_NE(trend, nullptr);
        EXPECT_EQ(trend->m_bySelector, 1);
        EXPECT_NE(trend->m_pChart->m_strTitleCode.find(" C1"), std::string::npos) << trend->m_pChart->m_strTitleCode;
        frame->GetWidget()->repaint();
        EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile(how == Ending::SaveAndExit
                                                                                   ? "restart_chart_choices_saved"
                                                                                   : "restart_chart_choices_screen")));
    }
};

TEST_F(ChartChoicesAfterRestart, EveryChartPaneComesBackWithItsChoicesAfterSaveAndExit) { Run(Ending::SaveAndExit); }

TEST_F(ChartChoicesAfterRestart, EveryChartPaneComesBackAsTheSavedScreenHoldsItAfterAnUnsavedEnd)
{
    Run(Ending::SavedScreenThenUnsavedEnd);
}

// Every chart page kind left on the screen comes back at the start with its data: the start shows the
// saved screen from the last session's tables before the link is up, so what each page asked for then
// went nowhere, and it asks again once the link is up.
TEST_F(WorkAfterRestart, EveryChartPageKindRestoredAtTheStartAsksAgainOnceTheLinkIsUp)
{
    // the chart pages as the program registers them
    RegisterContractPageView(PAGE_TICK, &CreateQhTickPage);
    RegisterPageView(PAGE_MULTI_CHART, &CreateQhTechCompPage);
    RegisterStockTickPage(&CreateStockAnalysisPage);
    struct Unregister {
        ~Unregister()
        {
            RegisterStockTickPage(nullptr);
            RegisterContractPageView(PAGE_TICK, nullptr);
            RegisterPageView(PAGE_MULTI_CHART, nullptr);
            std::memset(DialogChoices().abCompSetting, 0, sizeof DialogChoices().abCompSetting);
        }
    } unregister;
    auto contractKey = [](int i) {
        std::array<BYTE, 7> k{};
        std::memcpy(k.data(), Securities().pQhCode[i].abKey, 7);
        return k;
    };
    // a page record of a contract switched to as the frame switches to one
    auto openKind = [&](WORD kind, DWORD sub, int contract) {
        PvInfo rec = FreshPvInfo();
        rec.wKind = kind;
        rec.dwSubKind = sub;
        std::memcpy(rec.abKey, contractKey(contract).data(), 7);
        rec.nIndex = static_cast<SHORT>(contract);
        frame->SwitchPage(&rec);
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool(CView*)> hasData; // the page of its kind, with the data it asked for
    };
    const Case cases[] = {
        {"kline", [&] { openKind(PAGE_FUTURES_KLINE, PERIOD_DAY, 0); },
         [](CView* v) {
             auto* p = dynamic_cast<CTechAnalisysPageView*>(v);
             return p && !dynamic_cast<CTechZoushiView*>(v) && p->m_pChart && p->m_pChart->BarCount() > 0;
         }},
        {"trend", [&] { openKind(PAGE_TREND, SUBKIND_INTRADAY, 0); },
         [](CView* v) {
             auto* p = dynamic_cast<CTechZoushiView*>(v);
             return p && p->m_pChart && p->m_pChart->BarCount() > 0;
         }},
        {"share_trend",
         [&] {
             // a share's trend: the first share of the first exchange's A shares
             int i = 0;
             while (i + 1 < Securities().nStockCount && Securities().pStockCode[i].abKey[0] != 0x11)
                 ++i;
             PvInfo rec = FreshPvInfo();
             rec.wKind = PAGE_TICK;
             rec.dwSubKind = SUBKIND_INTRADAY;
             std::memcpy(rec.abKey, Securities().pStockCode[i].abKey, 7);
             rec.nIndex = static_cast<SHORT>(i);
             frame->SwitchPage(&rec);
         },
         [](CView* v) {
             auto* p = dynamic_cast<CStockAnalisysPageView*>(v);
             return p && p->m_pTrend && p->m_pTrend->Loaded();
         }},
        {"tick", [&] { openKind(PAGE_TICK, SUBKIND_INTRADAY, 0); },
         [](CView* v) {
             auto* p = dynamic_cast<CQhTickPageView*>(v);
             return p && p->m_pChart && p->m_pChart->DealCount() > 0;
         }},
        {"arbitrage",
         [&] {
             // the pair as the report list's 选为合约A / 选为合约B leave it
             for (int k = 0; k < 2; ++k) {
                 std::memset(DialogChoices().ArbContracts()[k], 0, 10);
                 std::memcpy(DialogChoices().ArbContracts()[k], contractKey(k).data(), 7);
                 const SHORT index = static_cast<SHORT>(k);
                 std::memcpy(DialogChoices().ArbContracts()[k] + 7, &index, 2);
             }
             // leg A whole, as the dialog's multiplier leaves it
             const float one = 1;
             std::memcpy(DialogChoices().abCompSetting + offsetof(ArbSetting, fMultiplier), &one, sizeof one);
             openKind(PAGE_MULTI_CHART, 0, 0);
         },
         [](CView* v) {
             auto* p = dynamic_cast<CQhTechCompView*>(v);
             return p && p->m_pChart && p->m_pChart->BarCount() > 0;
         }},
    };
    ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 1; }, 8000));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.open();
        ASSERT_TRUE(WaitFor([&] { return k.hasData(frame->GetActiveView()); }, 30000)) << "the page did not open";
        SaveExitAndStart();
        EXPECT_TRUE(WaitFor([&] { return k.hasData(frame->GetActiveView()); }, 30000))
            << "the restored page has no data";
        frame->GetWidget()->repaint();
        EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile(std::string("restart_") + k.name)));
        ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 1; }, 8000));
    }
}

} // namespace
