// The indicator dialogs on the daily chart of a station's stock: the
// formula parameter dialog opened by a double click on a region's title (new values titled as the
// evaluator computes them, Cancel, values pulled into the slot's range, the spin preview, values
// written into the stored formula, line colours), the list dialog of a region with two indicators,
// and the MIKE level table with its own parameter dialog.
#include "pages/FrameServices.h"
#include "pages/SysControl.h"
#include "charts/SelectIndicatorDlg.h"
#include "charts/TechAnalisysPageView.h"
#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "formula/ui/IndicatorParamDlg.h"
#include "formula/ui/MikeParamDlg.h"
#include "formula/ui/MultiIndicatorDlg.h"
#include "market/StockTables.h"
#include "pages/core/Formatters.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogCommon.h"
#include "sim/station/Station.h"
#include "support/ChartStandIn.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using bvtest::WaitFor;

constexpr int kMacd = 2; // the default regions: MA, VOL, MACD

class ParamDialog : public ChartStandIn {
protected:
    void SetUp() override
    {
        ChartStandIn::SetUp();
        // as the executable installs them
        SetEditIndicatorParamsHook(&EditIndicatorParams);
        SetEditIndicatorListHook(&EditIndicatorList);
    }
    void TearDown() override
    {
        SetEditIndicatorParamsHook(nullptr);
        SetEditIndicatorListHook(nullptr);
        ChartStandIn::TearDown();
    }
    // a click (or double click) on a region's title line
    static void TitleClick(CTechAnalisysPageView* v, int panel, UINT msg) { Click(v, panel, msg, true); }
    // the MACD title at bar with params, computed here by the evaluator over the chart's bars
    std::vector<std::string> ExpectedMacd(const CKLineChartObj& c, const std::vector<float>& params, int bar)
    {
        CFormulaStore& store = *FrameServices()->Formulas();
        const CFormulaBlob* f = store.GetFormula(store.FindFormulaByName("MACD"));
        CFormulaEval e;
        EXPECT_TRUE(f && e.Init(f->Data(), f->Size()));
        e.SetParams(params.data(), static_cast<int>(params.size()));
        CFormulaLegData leg;
        leg.dDivisor = c.m_nPriceDivisor;
        leg.dVolUnit = c.m_nVolDivisor;
        e.SetLegData(0, leg);
        e.SetupLines("MACD", 0);
        e.SetBarCount(c.BarCount());
        e.Calc(c.Bars(), 0, c.BarCount());
        std::vector<std::string> out;
        for (int i = 0; i < e.LineCount(); ++i) {
            if (e.Line(i).byKind != 0)
                continue;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s:%.3f", f->StmtNameUtf8(e.Line(i).nStmt).c_str(),
                          static_cast<double>(e.Line(i).aValues[static_cast<std::size_t>(bar)]));
            out.push_back(buf);
        }
        return out;
    }
    static std::vector<float> Params(const CDrawChart& p)
    {
        const CTechAnalysisObj* ind = p.CurrentIndicator();
        return std::vector<float>(ind->m_aParamValues, ind->m_aParamValues + ind->m_nParamCount);
    }
    const FORMULAPARAM& StoredSlot(int i)
    {
        CFormulaStore& store = *FrameServices()->Formulas();
        return store.GetFormula(store.FindFormulaByName("MACD"))->Header().aParams[i];
    }
};

TEST_F(ParamDialog, FormulaParametersThroughTheTitle)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    CDrawChart& macd = *c.m_aPanels[kMacd];
    const int last = c.BarCount() - 1;
    ASSERT_EQ(Params(macd), (std::vector<float>{12, 26, 9}));

    // a new value, OK: the pane titles what the evaluator computes with it; the stored formula keeps its own
    bool seen = false;
    PushDialogHandler([&](CDialog& d) {
        auto* p = dynamic_cast<CIndicatorParamDlg*>(&d);
        ASSERT_NE(p, nullptr);
        seen = true;
        EXPECT_EQ(d.GetWindowText(), CString("MACD 参数设置,颜色设置,指标用法"));
        EXPECT_EQ(d.GetDlgItemText(IDC_PARAM_VALUE_FIRST + 1), CString("26"));
        EXPECT_EQ(d.GetDlgItemText(IDC_PARAM_DEFAULT_FIRST + 1), CString("26"));
        EXPECT_FALSE(d.GetDlgItem(IDC_PARAM_VALUE_FIRST + 3)->IsWindowVisible()); // three parameters only
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST, "8");
        Render(&d, "param_dialog_macd");
        d.OnOK();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(seen);
    EXPECT_EQ(Params(macd), (std::vector<float>{8, 26, 9}));
    EXPECT_EQ(ShownTitles(macd, last), ExpectedMacd(c, {8, 26, 9}, last));
    EXPECT_NE(ExpectedMacd(c, {8, 26, 9}, last), ExpectedMacd(c, {12, 26, 9}, last));
    EXPECT_EQ(+StoredSlot(0).fCurrent, 12);
    FORMERSETTINGS rec;
    static_cast<CTechObjFormer*>(macd.CurrentIndicator())->GetChangedParams(rec);
    EXPECT_EQ(rec.byParams, 3);
    // the chart's layout record keeps them
    std::vector<std::string> table;
    ASSERT_TRUE(c.SaveLayout(table, 1000));
    ASSERT_EQ(table.size(), 1u);
    int found = 0;
    for (std::size_t k = 0; k < 20; ++k) {
        INDICATORENTRY ent;
        std::memcpy(&ent, table[0].data() + 16 + 61 + 60 * k, sizeof ent);
        if (std::string(ent.szName, strnlen(ent.szName, sizeof ent.szName)) != "MACD")
            continue;
        FORMERSETTINGS kept;
        std::memcpy(&kept, ent.abSettings, sizeof kept);
        EXPECT_EQ(+kept.byParams, 3);
        EXPECT_EQ(+kept.afParams[0], 8.0f);
        ++found;
    }
    EXPECT_EQ(found, 1);
    Render(v, "param_dialog_macd_applied");

    // the usage-notes button answers even for a formula without notes
    ClearPrompts();
    PushDialogHandler([](CDialog& d) {
        d.SendMessage(WM_COMMAND, static_cast<WPARAM>(MAKELONG(IDC_PARAM_NOTES, BN_CLICKED)), 0);
        d.OnCancel();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(GetPromptLog()[0].caption, CString("MACD 指标用法注释"));

    // Cancel after typing changes nothing
    PushDialogHandler([](CDialog& d) {
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST, "30");
        d.OnCancel();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(Params(macd), (std::vector<float>{8, 26, 9}));

    // values outside the slot's range [2, 200] are pulled in, and the edits show it
    CString shown0, shown2;
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST, "0");
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST + 1, "nan");
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST + 2, "999");
        d.OnOK();
        shown0 = d.GetDlgItemText(IDC_PARAM_VALUE_FIRST);
        shown2 = d.GetDlgItemText(IDC_PARAM_VALUE_FIRST + 2);
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(shown0, CString("2"));
    EXPECT_EQ(shown2, CString("200"));
    EXPECT_EQ(Params(macd), (std::vector<float>{2, 2, 200}));

    // text that is no number keeps the dialog open with the exchange's message
    ClearPrompts();
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST, "abc");
        d.OnOK();
        EXPECT_FALSE(GetPromptLog().empty());
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST, "12");
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST + 1, "26");
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST + 2, "9");
        d.OnOK();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(Params(macd), (std::vector<float>{12, 26, 9}));
}

TEST_F(ParamDialog, SpinPreviewColoursAndStoredFormula)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const int last = c.BarCount() - 1;

    // the upper arrow raises the value, the chart follows while the dialog is open, and Cancel keeps it
    std::vector<float> during;
    std::vector<std::string> titlesDuring;
    PushDialogHandler([&](CDialog& d) {
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(IDC_PARAM_SPIN_FIRST));
        ASSERT_NE(spin, nullptr);
        spin->Step(1);
        spin->Step(1);
        EXPECT_EQ(d.GetDlgItemText(IDC_PARAM_VALUE_FIRST), CString("14"));
        during = Params(*c.m_aPanels[kMacd]);
        titlesDuring = ShownTitles(*c.m_aPanels[kMacd], last);
        d.OnCancel();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(during, (std::vector<float>{14, 26, 9}));
    EXPECT_EQ(titlesDuring, ExpectedMacd(c, {14, 26, 9}, last));
    EXPECT_EQ(Params(*c.m_aPanels[kMacd]), (std::vector<float>{14, 26, 9}));

    // the lower arrow stops at the slot's minimum
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST + 2, "3");
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(IDC_PARAM_SPIN_FIRST + 2));
        for (int i = 0; i < 3; ++i)
            spin->Step(-1);
        EXPECT_EQ(d.GetDlgItemText(IDC_PARAM_VALUE_FIRST + 2), CString("2"));
        d.OnOK();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(Params(*c.m_aPanels[kMacd]), (std::vector<float>{14, 26, 2}));

    // a line colour chosen in the grid
    const COLORREF chosen = RGB(10, 200, 30);
    PushDialogHandler([&](CDialog& d) {
        auto* p = dynamic_cast<CIndicatorParamDlg*>(&d);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->m_pColors->size(), 3u); // DIF, DEA, MACD
        PushColorDialogAnswer(chosen);
        p->EditColor(1);
        Render(&d, "param_dialog_colour");
        d.OnOK();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    auto* f = static_cast<CTechObjFormer*>(c.m_aPanels[kMacd]->CurrentIndicator());
    auto items = f->TitleItems(last, 0, 0, 0, [](const std::string& s) { return static_cast<int>(s.size()) * 7; });
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[2].color, chosen); // DEA
    EXPECT_NE(items[1].color, chosen);

    // not only for this chart: the values go into the stored formula and the chart builds it again
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST, "10");
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST + 2, "9");
        d.CheckDlgButton(IDC_PARAM_PERSONAL, 0);
        d.OnOK();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(+StoredSlot(0).fCurrent, 10);
    EXPECT_EQ(+StoredSlot(1).fCurrent, 26);
    EXPECT_EQ(+StoredSlot(2).fCurrent, 9);
    EXPECT_EQ(Params(*c.m_aPanels[kMacd]), (std::vector<float>{10, 26, 9}));
    EXPECT_EQ(ShownTitles(*c.m_aPanels[kMacd], last), ExpectedMacd(c, {10, 26, 9}, last));
    Render(v, "param_dialog_stored");
}

TEST_F(ParamDialog, TitleLineCount)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const int last = c.BarCount() - 1;
    // a formula whose title shows its first line only
    CFormulaStore& store = *FrameServices()->Formulas();
    FORMULAEDIT e;
    e.strName = "TWOMA";
    e.strSource = "A:MA(CLOSE,N);\nB:MA(CLOSE,N*2);";
    InitFormulaHeader(e.header);
    std::strcpy(e.header.aParams[0].szName, "N");
    e.header.aParams[0].fMin = 1;
    e.header.aParams[0].fMax = 100;
    e.header.aParams[0].fDefault = e.header.aParams[0].fCurrent = 5;
    e.header.byReserved = '1';
    e.header.chPrecision = '2';
    ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
    TitleClick(v, kMacd, WM_LBUTTONDOWN);
    PushDialogHandler([](CDialog& d) {
        ASSERT_TRUE(static_cast<CSelectIndicatorDlg&>(d).Select("TWOMA"));
        d.OnOK();
    });
    v->SendMessage(WM_COMMAND, ID_SELECT_INDICATOR, 0);
    ASSERT_EQ(std::string(c.m_aPanels[kMacd]->CurrentIndicator()->m_szName), "TWOMA");
    EXPECT_EQ(ShownTitles(*c.m_aPanels[kMacd], last).size(), 1u);

    // "x" is no count: every line is shown, for every chart of the formula
    PushDialogHandler([&](CDialog& d) {
        EXPECT_TRUE(d.GetDlgItem(IDC_PARAM_LINE_COUNT)->IsWindowVisible());
        EXPECT_EQ(d.GetDlgItemText(IDC_PARAM_LINE_COUNT), CString("1"));
        d.SetDlgItemText(IDC_PARAM_LINE_COUNT, "x");
        Render(&d, "param_dialog_line_count");
        d.OnOK();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(store.GetFormula(store.FindFormulaByName("TWOMA"))->Header().byReserved, ' ');
    EXPECT_EQ(ShownTitles(*c.m_aPanels[kMacd], last).size(), 2u);

    // a digit limits the title again
    PushDialogHandler([](CDialog& d) {
        d.SetDlgItemText(IDC_PARAM_LINE_COUNT, "1");
        d.OnOK();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(store.GetFormula(store.FindFormulaByName("TWOMA"))->Header().byReserved, '1');
    EXPECT_EQ(ShownTitles(*c.m_aPanels[kMacd], last).size(), 1u);
}

TEST_F(ParamDialog, ListDialogOfTwoIndicators)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    TitleClick(v, kMacd, WM_LBUTTONDOWN);
    v->SendMessage(WM_COMMAND, ID_INDICATOR_VOL, 0); // VOL added to the MACD region
    ASSERT_EQ(c.m_aPanels[kMacd]->m_aIndicators.size(), 2u);
    const int last = c.BarCount() - 1;

    // the list shows both; the first row's parameter dialog changes MACD
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_MULTI_INDICATOR_DLG);
        auto* lc = dynamic_cast<CListCtrl*>(d.GetDlgItem(IDC_MULTI_LIST));
        ASSERT_NE(lc, nullptr);
        ASSERT_EQ(lc->GetItemCount(), 2);
        EXPECT_EQ(lc->GetItemText(0, 0), CString("MACD"));
        EXPECT_EQ(lc->GetItemText(0, 1), CString("12,26,9"));
        EXPECT_EQ(lc->GetItemText(1, 0), CString("VOL"));
        Render(&d, "param_dialog_list");
        PushDialogHandler([](CDialog& inner) {
            inner.SetDlgItemText(IDC_PARAM_VALUE_FIRST, "6");
            inner.OnOK();
        });
        d.SendMessage(WM_COMMAND, static_cast<WPARAM>(MAKELONG(IDC_MULTI_PARAMS, BN_CLICKED)), 0);
        EXPECT_EQ(lc->GetItemText(0, 1), CString("6,26,9"));
        d.OnOK();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(Params(*c.m_aPanels[kMacd]), (std::vector<float>{6, 26, 9}));
    EXPECT_EQ(ShownTitles(*c.m_aPanels[kMacd], last), ExpectedMacd(c, {6, 26, 9}, last));

    // closed without a change: nothing computed again, nothing changed
    PushDialogHandler([](CDialog& d) { d.OnOK(); });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(Params(*c.m_aPanels[kMacd]), (std::vector<float>{6, 26, 9}));
}

TEST_F(ParamDialog, MikeLevelTableAndItsParameter)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    const int last = c.BarCount() - 1;

    // chosen for the MACD region through the chooser
    TitleClick(v, kMacd, WM_LBUTTONDOWN);
    PushDialogHandler([&](CDialog& d) {
        auto* s = dynamic_cast<CSelectIndicatorDlg*>(&d);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->Select("MIKE2"));
        Render(&d, "select_indicator_dialog");
        d.OnOK();
    });
    v->SendMessage(WM_COMMAND, ID_SELECT_INDICATOR, 0);
    CDrawChart& p = *c.m_aPanels[kMacd];
    ASSERT_NE(dynamic_cast<CTechAnalysisMIKE*>(p.CurrentIndicator()), nullptr);
    Render(v, "mike_level_table");
    const CDrawLevelTable* table = p.LevelTable();
    ASSERT_NE(table, nullptr);

    // the cells: a MIKE computed here over the chart's bars, each level against the close
    auto expectCells = [&](int n) {
        // the table shows the bar the titles show: the cursor's, else the newest
        const int bar = c.TitleBar();
        ASSERT_TRUE(bar >= 0 && bar <= last);
        CTechAnalysisMIKE m;
        m.m_aParams[0] = n;
        m.SetBarCount(c.BarCount());
        m.Calc(c.Bars(), 0, c.BarCount());
        const auto close = static_cast<std::int32_t>(m.Line(6, bar));
        for (int l = 0; l < 6; ++l) {
            char buf[FORMAT_BUFFER];
            FormatPriceVsRef(static_cast<std::int32_t>(m.Line(l, bar)), close, c.m_nPriceDivisor, c.m_nDecimals, buf);
            EXPECT_EQ(table->CellText(l / 3, l % 3), buf) << "level " << l << " N " << n;
        }
    };
    expectCells(25);
    // resistance above the close and support below it, drawn in the rise and fall colours
    QImage img = v->GetWidget()->grab().toImage();
    auto holds = [&](const CRect& r, COLORREF want) {
        const QRgb w = qRgb(GetRValue(want), GetGValue(want), GetBValue(want));
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == (w & 0xFFFFFF))
                    return true;
        return false;
    };
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 3; ++k) {
            const char mark = table->CellText(l, k)[0];
            const COLORREF want = SysCtrlGetColor(mark == '+' ? 16 : (mark == '-' ? 18 : 17));
            EXPECT_TRUE(holds(table->CellRect(l, k), want)) << l << "," << k;
        }
    EXPECT_TRUE(holds(table->CellRect(0, -1), SysCtrlGetColor(22)));

    // its parameter dialog refuses a window outside 1..365 and keeps it for the period in the settings file
    ClearPrompts();
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_MIKE_PARAM_DLG);
        EXPECT_EQ(d.GetDlgItemText(IDC_MIKE_N), CString("25"));
        d.SetDlgItemText(IDC_MIKE_N, "400");
        d.OnOK();
        EXPECT_EQ(GetPromptLog().size(), 1u);
        d.SetDlgItemText(IDC_MIKE_N, "10");
        Render(&d, "mike_param_dialog");
        d.OnOK();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(GetPrivateProfileString("MIKE2", "日线", "", "duZezera.cfg"), "10;");
    EXPECT_EQ(p.CurrentIndicator()->m_aParams[0], 10);
    Render(v, "mike_level_table_n10");
    expectCells(10);

    // Cancel keeps the window
    PushDialogHandler([](CDialog& d) {
        d.SetDlgItemText(IDC_MIKE_N, "30");
        d.OnCancel();
    });
    TitleClick(v, kMacd, WM_LBUTTONDBLCLK);
    EXPECT_EQ(p.CurrentIndicator()->m_aParams[0], 10);

    // an overlay formula is refused for a region without candles
    ClearPrompts();
    PushDialogHandler([](CDialog& d) {
        static_cast<CSelectIndicatorDlg&>(d).Select("MA");
        d.OnOK();
    });
    v->SendMessage(WM_COMMAND, ID_SELECT_INDICATOR, 0);
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(GetPromptLog()[0].text, CString("错误:当前图区无K线!"));
    EXPECT_NE(dynamic_cast<CTechAnalysisMIKE*>(p.CurrentIndicator()), nullptr);
}

} // namespace
