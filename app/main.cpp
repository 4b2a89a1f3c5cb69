// The terminal's executable: the application object over the main frame.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "charts/core/ChartChoices.h"
#include "pages/PageDoc.h"
#include "pages/TradeBarWindow.h"
#include "formula/Indicator.h"

#include "platform/ui/Wnd.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <vector>

// the K-line page maker of the chart library, which the executable links with the frame
CView* CreateTechAnalysisPage(const BYTE* key7, int period);
// the multi-day trend page of the chart library
CView* CreateTechZoushiPage(const PvInfo& rec);
CView* CreateQhTickPage(const PvInfo& rec);
CView* CreateQhTechCompPage(const PvInfo& rec);
// the stock analysis page of the chart library (kind 32864 of a share, fund or index)
CView* CreateStockAnalysisPage(const PvInfo& rec);
// the quote report list of the quotes library: the start page after login
CView* CreateStartReportPage();
CView* CreateReportPage(const PvInfo& rec);
// the overview and index pages of the chart library
void RegisterIndexPages(void (*fnRegister)(WORD kind, CView* (*maker)(const PvInfo& rec)));
// the news page of the quotes library
CView* CreateNewsPage(const PvInfo& rec);
// the deal tables, big-order list and ranking pages of the quotes library
struct DealPageMaker {
    WORD wKind;
    CView* (*pfnMake)(const PvInfo& rec);
};
const std::vector<DealPageMaker>& DealPageMakers();
// the chart regions' parameter hooks and the formula library's dialogs behind them
void SetEditIndicatorParamsHook(int (*fn)(CTechAnalysisObj&, const IndicatorEditContext&));
void SetEditIndicatorListHook(int (*fn)(const std::vector<CTechAnalysisObj*>&, const IndicatorEditContext&));
int EditIndicatorParams(CTechAnalysisObj& ind, const IndicatorEditContext& ctx);
int EditIndicatorList(const std::vector<CTechAnalysisObj*>& list, const IndicatorEditContext& ctx);
// the block settings window of the quotes library
CDialog* CreateBlockSetDlg(CWnd* pFrame);
bool NewBlankUserBlock(CWnd* pParent);
CWnd* CreateCompoundFieldDialog(CWnd* owner);
// the formula library's manager, compound-field picker and parameter dialog
void OpenFormulaManager(CWnd* parent);
bool PickCompoundField(CWnd* parent, std::string& formula, std::string& field, int& decimals,
                       std::vector<float>& params);
bool EditCompoundFieldParams(CWnd* parent, const std::string& formula, std::vector<float>& params);
extern bool (*g_pfnPickCompoundField)(CWnd*, std::string&, std::string&, int&, std::vector<float>&);
extern bool (*g_pfnEditCompoundParams)(CWnd*, const std::string&, std::vector<float>&);

namespace {

CView* g_pStartPage = nullptr;

// For the start-up benchmark and the tests on a display (BV_REPORT_FIRST_PAINT set): the monotonic time at which
// the start page first painted a list with rows, and the main window's size, on standard output.
class CFirstListPaint : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (m_bDone || e->type() != QEvent::Paint || !g_pStartPage || obj != g_pStartPage->GetWidget())
            return false;
        auto* list = dynamic_cast<IListPage*>(g_pStartPage);
        if (!list || list->GetListRowCount() == 0)
            return false;
        m_bDone = true;
        // after the paint event has been handled
        QTimer::singleShot(0, [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const CWnd* w = AfxGetMainWnd();
            const QWidget* q = w ? w->GetWidget() : nullptr;
            std::printf("first-paint %lld %d %d\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec,
                        q ? q->width() : 0, q ? q->height() : 0);
            std::fflush(stdout);
        });
        return false;
    }
    bool m_bDone = false;
};

} // namespace

int main(int argc, char** argv)
{
    g_pfnCreateTechPage = &CreateTechAnalysisPage;
    SetTradeBarFactory(&CreateTradeBarWindow);
    g_pfnCreateStartPage = [] { return g_pStartPage = CreateStartReportPage(); };
    g_pfnCreateCompoundFieldDlg = &CreateCompoundFieldDialog;
    RegisterPageView(PAGE_REPORT, &CreateReportPage);
    // the chart regions' parameter and indicator-list dialogs
    SetEditIndicatorParamsHook(&EditIndicatorParams);
    SetEditIndicatorListHook(&EditIndicatorList);
    g_pfnCreateBlockSetDlg = &CreateBlockSetDlg;
    g_pfnNewBlankBlock = &NewBlankUserBlock;
    g_pfnOpenFormulaManager = &OpenFormulaManager;
    g_pfnSetCustomPeriods = [](int minutes, int days) {
        ChartChoices().nCustomMinutes = minutes;
        ChartChoices().nCustomDays = days;
    };
    g_pfnPickCompoundField = &PickCompoundField;
    g_pfnEditCompoundParams = &EditCompoundFieldParams;
    RegisterPageView(PAGE_TREND, &CreateTechZoushiPage);
    RegisterPageView(PAGE_NEWS, &CreateNewsPage);
    RegisterIndexPages(&RegisterPageView);
    for (const DealPageMaker& m : DealPageMakers())
        RegisterPageView(m.wKind, m.pfnMake);
    // Enter with the default period 0 asks for kind 32864: a share, fund or index shows the stock
    // analysis page, a futures contract its tick page
    RegisterPageView(PAGE_TICK, &CreateTechZoushiPage);
    RegisterStockTickPage(&CreateStockAnalysisPage);
    RegisterContractPageView(PAGE_TICK, &CreateQhTickPage);
    RegisterPageView(PAGE_MULTI_CHART, &CreateQhTechCompPage);
    // offscreen runs leave a screenshot of the main window and end by themselves
    theApp.m_fnAfterStart = [] {
        if (qEnvironmentVariableIsSet("BV_REPORT_FIRST_PAINT")) {
            static CFirstListPaint watch;
            qApp->installEventFilter(&watch);
            return;
        }
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            return;
        QString shot = qEnvironmentVariable("BV_SCREENSHOT", QStringLiteral("screenshot.png"));
        int after = qEnvironmentVariableIntValue("BV_EXIT_AFTER_MS");
        QTimer::singleShot(after > 0 ? after : 3000, [shot] {
            CWnd* w = AfxGetMainWnd();
            if (w && w->GetWidget())
                w->GetWidget()->grab().save(shot, "PNG");
            // the orderly close, without the exit question nobody is there to answer
            if (auto* f = dynamic_cast<CMainFrame*>(w))
                f->CloseWithoutAsking();
            else
                QCoreApplication::quit();
        });
    };
    return AfxWinMain(theApp, argc, argv);
}
