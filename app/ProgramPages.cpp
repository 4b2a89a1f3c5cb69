// The page makers and hooks of the executable's libraries, registered with the frame.
#include "app/ProgramPages.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "charts/core/ChartChoices.h"
#include "pages/PageDoc.h"
#include "pages/TradeBarWindow.h"
#include "formula/Indicator.h"

#include <vector>

// the K-line page maker of the chart library, which the executable links with the frame
CView* CreateTechAnalysisPage(const BYTE* key7, int period);
// the multi-day trend page of the chart library
CView* CreateTechZoushiPage(const PvInfo& rec);
CView* CreateQhTickPage(const PvInfo& rec);
CView* CreateQhTechCompPage(const PvInfo& rec);
// the stock analysis page of the chart library (PAGE_TICK of a share, fund or index)
CView* CreateStockAnalysisPage(const PvInfo& rec);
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

void RegisterProgramPages()
{
    g_pfnCreateTechPage = &CreateTechAnalysisPage;
    SetTradeBarFactory(&CreateTradeBarWindow);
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
    // Enter with the default period 0 asks for PAGE_TICK: a share, fund or index shows the stock
    // analysis page, a futures contract its tick page
    RegisterPageView(PAGE_TICK, &CreateTechZoushiPage);
    RegisterStockTickPage(&CreateStockAnalysisPage);
    RegisterContractPageView(PAGE_TICK, &CreateQhTickPage);
    RegisterPageView(PAGE_MULTI_CHART, &CreateQhTechCompPage);
}
