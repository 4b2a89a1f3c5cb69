// The terminal's executable: the application object over the main frame.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "pages/TradeBarWindow.h"
#include "formula/Indicator.h"

#include "platform/ui/Wnd.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

// the K-line page maker of the chart library, which the executable links with the frame
CView* CreateTechAnalysisPage(const BYTE* key7, int period);
// the multi-day trend page of the chart library
CView* CreateTechZoushiPage(const PvInfo& rec);
// the quote report list of the quotes library: the start page after login
CView* CreateStartReportPage();
CView* CreateReportPage(const PvInfo& rec);
// the chart regions' parameter hooks and the formula library's dialogs behind them
void SetEditIndicatorParamsHook(int (*fn)(CTechAnalysisObj&, const IndicatorEditContext&));
void SetEditIndicatorListHook(int (*fn)(const std::vector<CTechAnalysisObj*>&, const IndicatorEditContext&));
int EditIndicatorParams(CTechAnalysisObj& ind, const IndicatorEditContext& ctx);
int EditIndicatorList(const std::vector<CTechAnalysisObj*>& list, const IndicatorEditContext& ctx);
// the block settings window of the quotes library
CDialog* CreateBlockSetDlg(CWnd* pFrame);
CWnd* CreateCompoundFieldDialog();

int main(int argc, char** argv)
{
    g_pfnCreateTechPage = &CreateTechAnalysisPage;
    SetTradeBarFactory(&CreateTradeBarWindow);
    g_pfnCreateStartPage = &CreateStartReportPage;
    g_pfnCreateCompoundFieldDlg = &CreateCompoundFieldDialog;
    RegisterPageView(PAGE_REPORT, &CreateReportPage);
    // the chart regions' parameter and indicator-list dialogs
    SetEditIndicatorParamsHook(&EditIndicatorParams);
    SetEditIndicatorListHook(&EditIndicatorList);
    g_pfnCreateBlockSetDlg = &CreateBlockSetDlg;
    RegisterPageView(PAGE_TREND, &CreateTechZoushiPage);
    // Enter with the default period 0 asks for kind 32864: until the futures tick page and the stock
    // analysis page exist it shows the security's intraday trend rather than a blank page
    RegisterPageView(PAGE_TICK, &CreateTechZoushiPage);
    // offscreen runs leave a screenshot of the main window and end by themselves
    theApp.m_fnAfterStart = [] {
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
