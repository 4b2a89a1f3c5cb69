// The keyboard wizard on every kind of page the user types on: a security's code opens that security
// on the page kind and period shown (a list opens its default chart), an indicator's name puts the
// indicator on a chart and leaves any other page as it was, and a hot key does what it names from
// every page. A K-line page, alone or in a pane of a split, takes the wizard's Enter as the choice
// and not as its own F5/Esc toggle.
#include "app/BvSplitWnd.h"
#include "app/PageKinds.h"
#include "charts/QhTickPageView.h"
#include "charts/StockAnalisysPageView.h"
#include "charts/TechAnalisysPageView.h"
#include "charts/TechZoushiView.h"
#include "charts/core/ChartChoices.h"
#include "pages/core/PageInfo.h"
#include "platform/core/Codec.h"
#include "MenuChoice.h"
#include "StationFrame.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <string>
#include <vector>

// Declared here so that SetUp can register it as the maker of PAGE_REPORT pages.
CView* CreateReportPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

// The page a case starts from. KLINE_SPLIT is a K-line in the top pane of a two-pane split. STOCK
// is a share's Tick page, and TICK is a contract's. The order must match the pages array in
// CaseName, which indexes it by the enum's value.
enum class Shows { LIST, TREND, TICK, KLINE, KLINE_SPLIT, STOCK };
// What is typed into the wizard. The order must match the typed array in CaseName.
enum class Typed { CODE, INDICATOR, HOT_KEY };

class WizardOnPages : public StationFrame, public ::testing::WithParamInterface<std::tuple<Shows, Typed>> {
protected:
    // The page makers and the default period are set before StationFrame::SetUp so that the frame
    // it builds finds them. Period 12 is what Open waits for after 日线, and what a list's chart
    // must open on.
    void SetUp() override
    {
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        RegisterPageView(PAGE_TREND, &CreateTechZoushiPage);
        RegisterPageView(PAGE_TICK, &CreateTechZoushiPage);
        RegisterStockTickPage(&CreateStockAnalysisPage);
        RegisterContractPageView(PAGE_TICK, &CreateQhTickPage);
        Securities().nDefaultPeriod = 12;
        ChartChoices().nChartEnterToggle = 0;
        StationFrame::SetUp();
    }
    // Globals are reset only after the frame is gone, so no live page sees a null maker.
    void TearDown() override
    {
        StationFrame::TearDown();
        g_pfnCreateTechPage = nullptr;
        RegisterPageView(PAGE_TICK, nullptr);
        RegisterStockTickPage(nullptr);
        RegisterContractPageView(PAGE_TICK, nullptr);
        Securities().nDefaultPeriod = 0;
    }
    void Choose(const char* menu, const char* item) { ChooseMenuItem(frame->GetWidget()->window(), menu, item); }
    PvInfo Shown() const { return GetViewRecord(frame->GetActiveView()); }
    // Six bytes after the key's first byte, untrimmed. A code compares equal only when it is
    // exactly six characters, e.g. "600001".
    static std::string Code(const PvInfo& r) { return std::string(reinterpret_cast<const char*>(r.abKey + 1), 6); }
    // The current security's name when the page is a CBasePageView that has one; otherwise the
    // code taken from the page record.
    std::string ShownName() const
    {
        auto* v = dynamic_cast<CBasePageView*>(frame->GetActiveView());
        const STOCKCODE* s = v ? v->GetCurrentStock() : nullptr;
        return s ? FieldToUtf8(s->szName, 8) : Code(Shown());
    }
    // -1 on any page that is not a K-line view, so on such pages the before and after periods both
    // come out as -1 and still compare equal.
    int ShownPeriod() const
    {
        auto* v = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return v ? v->m_nPeriod : -1;
    }
    // Counts indicators whose name matches exactly, across every panel. It returns 0 on a page
    // that has no chart.
    int Indicators(const char* name) const
    {
        auto* v = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        int n = 0;
        if (!v || !v->m_pChart)
            return 0;
        for (const auto& panel : v->m_pChart->m_aPanels)
            for (const auto& ind : panel->m_aIndicators)
                n += std::string(ind->m_szName) == name;
        return n;
    }
    // the page the case starts from, opened as the user opens it
    void Open(Shows p)
    {
        // Nothing is opened, so the case starts on whatever page the frame shows after SetUp.
        if (p == Shows::LIST)
            return;
        // A contract for TICK, so that the Tick menu opens the contract's tick page checked below.
        // Every other kind uses a share.
        TypeCodeAndEnter(p == Shows::TICK ? "cu2509" : "600000");
        Choose("分析", "日线");
        // The failure message prints the page kind actually shown.
        ASSERT_TRUE(WaitFor([&] { return ShownPeriod() == 12; }, 8000)) << Shown().wKind;
        if (p == Shows::TREND)
            Choose("分析", "分时走势");
        if (p == Shows::TICK || p == Shows::STOCK)
            Choose("分析", "Tick");
        if (p == Shows::KLINE_SPLIT) {
            // a row under the chart, split from the bottom strip; the chart's pane is then clicked
            QWidget* area = frame->SplitWnd()->GetWidget();
            const int w = area->width(), h = area->height();
            auto mouse = [&](QWidget* to, QEvent::Type t, QPoint at, Qt::MouseButtons held) {
                QMouseEvent e(t, QPointF(at), QPointF(to->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
                QApplication::sendEvent(to, &e);
                PumpWaitingMessages();
            };
            CView* chart = frame->GetActiveView();
            // Pressed two pixels above the bottom edge, on the splitter strip; releasing at
            // mid-height makes the new row.
            mouse(area, QEvent::MouseButtonPress, QPoint(w / 2, h - 2), Qt::LeftButton);
            mouse(area, QEvent::MouseButtonRelease, QPoint(w / 2, h / 2), Qt::NoButton);
            std::vector<CBvSplitWnd*> leaves;
            frame->SplitWnd()->CollectLeaves(leaves);
            ASSERT_EQ(leaves.size(), 2u);
            // The chart must stay in the first leaf, the top pane.
            ASSERT_EQ(leaves.front()->GetView(), chart);
            QWidget* cw = chart->GetWidget();
            // A click at a third of the chart's size makes its pane active again, after the split
            // left another pane active.
            mouse(cw, QEvent::MouseButtonPress, QPoint(cw->width() / 3, cw->height() / 3), Qt::LeftButton);
            mouse(cw, QEvent::MouseButtonRelease, QPoint(cw->width() / 3, cw->height() / 3), Qt::NoButton);
            ASSERT_EQ(frame->GetActiveView(), chart);
        }
        // TICK and STOCK both expect PAGE_TICK; they are told apart by the view class checked
        // below.
        const WORD want = p == Shows::TREND                              ? PAGE_TREND
                          : p == Shows::KLINE || p == Shows::KLINE_SPLIT ? PAGE_KLINE
                                                                         : PAGE_TICK;
        ASSERT_TRUE(WaitFor([&] { return Shown().wKind == want; }, 8000)) << Shown().wKind;
        if (p == Shows::TICK) {
            ASSERT_NE(dynamic_cast<CQhTickPageView*>(frame->GetActiveView()), nullptr);
        }
        if (p == Shows::STOCK) {
            ASSERT_NE(dynamic_cast<CStockAnalisysPageView*>(frame->GetActiveView()), nullptr);
        }
    }
};

TEST_P(WizardOnPages, EnterDoesWhatTheChoiceNames)
{
    const auto [page, typed] = GetParam();
    Open(page);
    // A failed ASSERT inside Open returns only from Open, so the test must stop here itself.
    if (HasFatalFailure())
        return;
    // Everything the wizard's Enter must leave unchanged, or must change, is captured before
    // typing.
    CView* before = frame->GetActiveView();
    const PvInfo was = Shown();
    const int period = ShownPeriod();
    const std::string name = ShownName();
    const int macds = Indicators("MACD");
    const bool chart = page == Shows::KLINE || page == Shows::KLINE_SPLIT;
    std::vector<CBvSplitWnd*> leaves;
    frame->SplitWnd()->CollectLeaves(leaves);

    switch (typed) {
    case Typed::CODE: {
        // A security other than the one shown, so the switch can be seen.
        const std::string code = page == Shows::TICK ? "cu2510" : "600001";
        TypeCodeAndEnter(code);
        // the contract is known by its name, its key holds other characters
        std::string key = code;
        // A contract is typed by its name, so its key is found by matching names. For a share no
        // name matches, and key stays the typed code.
        for (int i = 0; i < Securities().nQhCount; ++i)
            if (FieldToUtf8(Securities().pQhCode[i].szName, 8) == code)
                key = std::string(reinterpret_cast<const char*>(Securities().pQhCode[i].abKey + 1), 6);
        ASSERT_TRUE(WaitFor([&] { return Code(Shown()) == key; }, 8000))
            << "shows " << ShownName() << " kind " << Shown().wKind;
        // the same kind of page and period; a list opens the default period's chart
        EXPECT_EQ(Shown().wKind, page == Shows::LIST ? static_cast<WORD>(PAGE_KLINE) : was.wKind);
        EXPECT_EQ(ShownPeriod(), page == Shows::LIST ? 12 : period);
        break;
    }
    case Typed::INDICATOR:
        TypeCodeAndEnter("MACD");
        // Only a chart gains exactly one MACD. Other pages are given time to settle, then must be
        // unchanged.
        if (chart)
            EXPECT_TRUE(WaitFor([&] { return Indicators("MACD") == macds + 1; }, 3000)) << "MACD was not added";
        else
            bvtest::Settle();
        // The same view object: the indicator opened no new page.
        EXPECT_EQ(frame->GetActiveView(), before);
        EXPECT_EQ(Shown().wKind, was.wKind);
        EXPECT_EQ(ShownName(), name);
        break;
    case Typed::HOT_KEY:
        // 06: the default user block's list, from any page
        TypeCodeAndEnter("06");
        // Page() must report block id 5000 within the timeout.
        EXPECT_TRUE(WaitFor([&] { return Page() && Page()->m_nBlockId == 5000; }, 8000)) << Shown().wKind;
        break;
    }
    // Typing in the wizard must neither add nor remove split panes.
    std::vector<CBvSplitWnd*> after;
    frame->SplitWnd()->CollectLeaves(after);
    EXPECT_EQ(after.size(), leaves.size());
    // The wizard's input box is hidden once Enter has been handled.
    EXPECT_FALSE(FrameCodeInput()->IsWindowVisible());
}

// Joins the two names, e.g. KLINE_SPLIT with HOT_KEY gives "KLineInSplitHotKey".
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Shows, Typed>>& i)
{
    static const char* const pages[] = {"List", "Trend", "Tick", "KLine", "KLineInSplit", "StockPage"};
    static const char* const typed[] = {"Code", "Indicator", "HotKey"};
    return std::string(pages[static_cast<int>(std::get<0>(i.param))]) + typed[static_cast<int>(std::get<1>(i.param))];
}

// Every start page with every kind of input: 6 × 3 = 18 cases.
INSTANTIATE_TEST_SUITE_P(Pages, WizardOnPages,
                         ::testing::Combine(::testing::Values(Shows::LIST, Shows::TREND, Shows::TICK, Shows::KLINE,
                                                              Shows::KLINE_SPLIT, Shows::STOCK),
                                            ::testing::Values(Typed::CODE, Typed::INDICATOR, Typed::HOT_KEY)),
                         CaseName);

} // namespace
