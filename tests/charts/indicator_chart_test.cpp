// Indicators on the daily chart of the running frame against the simulated station: the standard
// formula panes with their titles at the cursor, stepping the indicator with the keys, a parameter
// changed through the region's parameter hook, a saved formula with drawing statements, the layout
// records saved and loaded back (damaged ones too), and the historical intraday request.
#include "app/App.h"
#include "app/MainFrame.h"
#include "charts/TechAnalisysPageView.h"
#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Dialog.h"
#include "sim/station/Station.h"
#include "support/ChartFrame.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using bvtest::WaitFor;

class IndicatorChart : public ChartFrame {
protected:
    void TearDown() override
    {
        SetEditIndicatorParamsHook(nullptr);
        ChartFrame::TearDown();
    }
};

// The standard formulas' lines computed here from the bars alone (not by the evaluator), as the
// pane titles must show them: MA over closes in yuan, VOL in the chart's volume units, MACD of
// exponential averages, KDJ of the raw stochastic value smoothed.
using Titles = std::vector<std::pair<std::string, double>>;
using Series = std::vector<double>;

Series Ma(const Series& x, int n)
{
    Series y(x.size(), 0);
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sum += x[i];
        if (i >= static_cast<std::size_t>(n))
            sum -= x[i - static_cast<std::size_t>(n)];
        y[i] = sum / std::min<std::size_t>(i + 1, static_cast<std::size_t>(n));
    }
    return y;
}
// the weight of the new value m / n; started at the first value, whose weight fades over the bars
Series Smooth(const Series& x, double m, double n)
{
    Series y(x);
    for (std::size_t i = 1; i < x.size(); ++i)
        y[i] = (m * x[i] + (n - m) * y[i - 1]) / n;
    return y;
}
Series Ema(const Series& x, int n) { return Smooth(x, 2, n + 1); }

Titles Expected(const CKLineChartObj& c, const std::string& name, const std::vector<int>& p, int bar)
{
    Series close, high, low, vol;
    for (int i = 0; i < c.BarCount(); ++i) {
        const Bar& b = c.Bars()[i];
        close.push_back(static_cast<double>(b.nClose) / c.m_nPriceDivisor);
        high.push_back(static_cast<double>(b.nHigh) / c.m_nPriceDivisor);
        low.push_back(static_cast<double>(b.nLow) / c.m_nPriceDivisor);
        vol.push_back(static_cast<double>(b.nVolume) / c.m_nVolDivisor);
    }
    const std::size_t at = static_cast<std::size_t>(bar);
    if (name == "MA") {
        Titles t;
        for (int n : {5, 10, 20, 60})
            t.push_back({"MA" + std::to_string(n), Ma(close, n)[at]});
        return t;
    }
    if (name == "VOL")
        return {{"VOLUME", vol[at]}, {"MA5", Ma(vol, 5)[at]}, {"MA10", Ma(vol, 10)[at]}};
    if (name == "MACD") {
        const Series e12 = Ema(close, 12), e26 = Ema(close, 26);
        Series dif(close.size());
        for (std::size_t i = 0; i < dif.size(); ++i)
            dif[i] = e12[i] - e26[i];
        const Series dea = Ema(dif, 9);
        return {{"DIF", dif[at]}, {"DEA", dea[at]}, {"MACD", (dif[at] - dea[at]) * 2}};
    }
    // KDJ with N, M1, M2
    const int n = p.empty() ? 9 : p[0], m1 = p.empty() ? 3 : p[1], m2 = p.empty() ? 3 : p[2];
    Series rsv(close.size());
    for (std::size_t i = 0; i < close.size(); ++i) {
        const std::size_t from = i + 1 >= static_cast<std::size_t>(n) ? i + 1 - static_cast<std::size_t>(n) : 0;
        const double hh = *std::max_element(high.begin() + static_cast<std::ptrdiff_t>(from),
                                            high.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        const double ll = *std::min_element(low.begin() + static_cast<std::ptrdiff_t>(from),
                                            low.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        rsv[i] = hh > ll ? (close[i] - ll) / (hh - ll) * 100 : 0;
    }
    const Series k = Smooth(rsv, 1, m1), d = Smooth(k, 1, m2);
    return {{"K", k[at]}, {"D", d[at]}, {"J", 3 * k[at] - 2 * d[at]}};
}

// The titles a pane shows ("NAME:value") equal the expected names and values to the shown decimals.
void ExpectTitles(const std::vector<std::string>& shown, const Titles& want, int decimals, const char* what)
{
    ASSERT_EQ(shown.size(), want.size()) << what;
    const double half = 0.5 * std::pow(10.0, -decimals) + 1e-4;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const std::size_t colon = shown[i].find(':');
        ASSERT_NE(colon, std::string::npos) << what << " " << shown[i];
        EXPECT_EQ(shown[i].substr(0, colon), want[i].first) << what;
        EXPECT_NEAR(std::stod(shown[i].substr(colon + 1)), want[i].second, half) << what << " " << shown[i];
    }
}

float g_aNewParams[3] = {14, 5, 4};
int SetKdjParams(CTechAnalysisObj& ind, const IndicatorEditContext&)
{
    auto* f = dynamic_cast<CTechObjFormer*>(&ind);
    if (!f)
        return 0;
    f->SetParamsAndRecalc(g_aNewParams, 3);
    return 1;
}

TEST_F(IndicatorChart, FormulaPanesTitlesKeysParametersAndDrawingStatements)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    // the first start saved the standard formulas; the chart's default set, then four regions
    EXPECT_EQ(PanelNames(c), (std::vector<std::string>{"MA", "VOL", "MACD"}));
    v->SendMessage(WM_COMMAND, ID_PANELS_BASE + 4, 0);
    ASSERT_EQ(PanelNames(c), (std::vector<std::string>{"MA", "VOL", "MACD", "KDJ"}));

    // the cursor a few bars back: every pane titles the evaluator's values of that bar
    Key(v, VK_INSERT);
    Key(v, VK_LEFT);
    Key(v, VK_LEFT);
    const int bar = c.BarCount() - 3;
    ASSERT_EQ(c.TitleBar(), bar);
    const char* panes[] = {"MA", "VOL", "MACD", "KDJ"};
    const int decimals[] = {c.m_nDecimals, 0, 3, 2};
    for (int i = 0; i < 4; ++i)
        ExpectTitles(ShownTitles(*c.m_aPanels[static_cast<std::size_t>(i)], bar), Expected(c, panes[i], {}, bar),
                     decimals[i], panes[i]);
    Render(v, "indicators_daily_macd_kdj_vol");
    {
        // the MACD pane is drawn: its zero-crossing sticks leave the background in its plot
        QImage img(bvtest::screenFile("indicators_daily_macd_kdj_vol"));
        ASSERT_FALSE(img.isNull());
        const CDrawChart& macd = *c.m_aPanels[2];
        const QRgb bg = img.pixel(macd.m_rcInner.left + 2, macd.m_rcInner.top + 2);
        int coloured = 0;
        for (int x = macd.m_rcInner.left + 1; x < macd.m_rcInner.right; x += 2)
            for (int y = macd.m_rcInner.top + 1; y < macd.m_rcInner.bottom; y += 2)
                coloured += img.pixel(x, y) != bg;
        EXPECT_GT(coloured, 200);
    }

    // the cross-hair hidden, End and Home step the active region through the formulas
    Click(v, 3);
    EXPECT_EQ(c.m_nActivePanel, 3);
    {
        // dragging with the button held walks the cursor along the bars, into another region too
        const CDrawChart& p = *c.m_aPanels[3];
        const int from = c.m_nCursor;
        const int x = p.GetBarX(from) + static_cast<int>(5 * p.m_fPitch);
        const int y = c.m_aPanels[1]->m_rcInner.top + 10;
        v->SendMessage(WM_MOUSEMOVE, MK_LBUTTON,
                       static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
        EXPECT_EQ(c.m_nCursor, from + 5);
        EXPECT_EQ(c.m_nActivePanel, 1);
        v->SendMessage(WM_MOUSEMOVE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x + 30), static_cast<WORD>(y))));
        EXPECT_EQ(c.m_nCursor, from + 5); // no button: nothing moves
        Click(v, 3);
    }
    Key(v, VK_ESCAPE);
    ASSERT_FALSE(c.m_bCursorShown);
    Key(v, VK_END);
    EXPECT_EQ(PanelNames(c)[3], "RSI");
    Key(v, VK_HOME);
    Key(v, VK_HOME);
    EXPECT_EQ(PanelNames(c)[3], "MACD");
    Key(v, VK_END);
    EXPECT_EQ(PanelNames(c)[3], "KDJ");
    Render(v, "indicators_switched");

    // a parameter changed in the region's parameter dialog: the pane computes and titles the new values
    SetEditIndicatorParamsHook(&SetKdjParams);
    Click(v, 3, WM_LBUTTONDBLCLK, true);
    const int last = c.BarCount() - 1;
    EXPECT_EQ(c.m_aPanels[3]->CurrentIndicator()->m_aParamValues[0], 14);
    ExpectTitles(ShownTitles(*c.m_aPanels[3], last), Expected(c, "KDJ", {14, 5, 4}, last), 2, "KDJ 14,5,4");
    EXPECT_GT(std::fabs(Expected(c, "KDJ", {}, last)[0].second - Expected(c, "KDJ", {14, 5, 4}, last)[0].second), 0.01);
    Render(v, "indicators_kdj_params");

    // a formula saved in the store with DRAWTEXT and STICKLINE, added to the active region from the menu
    CFormulaStore& store = *frame->Formulas();
    FORMULAEDIT e;
    e.strName = "SIGNS";
    e.strSource = "MID:(HIGH+LOW)/2;\nDRAWTEXT(CLOSE>REF(HIGH,1),HIGH,'UP');\nSTICKLINE(CLOSE<OPEN,OPEN,CLOSE,3,0);";
    InitFormulaHeader(e.header);
    e.header.chPrecision = '2';
    ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
    const int index = store.FindFormulaByName("SIGNS");
    v->SendMessage(WM_COMMAND, ID_FORMULA_FIRST + index, 0);
    ASSERT_EQ(c.m_aPanels[3]->m_aIndicators.size(), 2u);
    ASSERT_TRUE(c.ChangeIndicator(3, c.m_aPanels[3]->CreateIndicator("SIGNS")));
    EXPECT_EQ(PanelNames(c)[3], "SIGNS");
    Render(v, "indicators_drawtext_stickline");
    {
        // a falling bar in view has its stick drawn in the line colour between its open and close
        QImage img(bvtest::screenFile("indicators_drawtext_stickline"));
        const CDrawChart& p = *c.m_aPanels[3];
        auto* f = dynamic_cast<CTechObjFormer*>(p.CurrentIndicator());
        ASSERT_NE(f, nullptr);
        int stick = -1;
        for (int i = 0; i < f->m_nLineCount; ++i)
            if (f->Eval().DrawCallId(i) == 2502)
                stick = i;
        ASSERT_GE(stick, 0);
        const COLORREF col = f->GetLineColor(stick);
        int checked = 0;
        for (int b = p.m_nFirst; b < p.m_nFirst + p.VisibleSpan() && checked < 5; ++b) {
            const Bar& bb = c.Bars()[b];
            if (bb.nClose >= bb.nOpen || bb.nOpen - bb.nClose < 30)
                continue;
            float max, min;
            p.RangeFor(f, &max, &min);
            const float d = c.m_nPriceDivisor;
            const int y = (p.YOn(bb.nOpen / d, max, min) + p.YOn(bb.nClose / d, max, min)) / 2;
            const QRgb px = img.pixel(p.GetBarX(b), y);
            EXPECT_EQ(qRgb(GetRValue(col), GetGValue(col), GetBValue(col)), (px & 0xFFFFFF) | 0xFF000000) << b;
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
    // the formula saved again with a new source: the chart shows the new lines at once
    e.nIndex = index;
    e.strSource = "MID:(HIGH+LOW)/2+1;\nDRAWTEXT(CLOSE>REF(HIGH,1),HIGH,'UP');\nSTICKLINE(CLOSE<OPEN,OPEN,CLOSE,3,0);";
    ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
    auto* f = dynamic_cast<CTechObjFormer*>(c.m_aPanels[3]->CurrentIndicator());
    ASSERT_NE(f, nullptr);
    const Bar& lb = c.Bars()[last];
    EXPECT_NEAR(f->LineValue(0, last), (lb.nHigh + lb.nLow) / 2.0f / c.m_nPriceDivisor + 1, 1e-3);

    // Enter with the cross-hair on a bar asks for that day's intraday trend
    Key(v, VK_INSERT);
    ASSERT_TRUE(c.m_bCursorShown);
    Key(v, VK_RETURN);
    EXPECT_TRUE(WaitFor([&] {
        const auto& rx = station->Received();
        return std::find(rx.begin(), rx.end(), 0x0F00) != rx.end();
    }));
    std::array<BYTE, 26> req;
    req.fill(0xCC);
    ASSERT_TRUE(c.BuildHistoryTrendRequest(c.m_nCursor, 7, req));
    EXPECT_EQ(req[0] | req[1] << 8, 0x0F00);
    EXPECT_EQ(req[10], 2);
    EXPECT_EQ(std::memcmp(&req[12], c.m_key.data(), 7), 0);
    std::uint32_t day;
    std::memcpy(&day, &req[19], 4);
    EXPECT_EQ(static_cast<LONG>(day), TimeToDate(c.Bars()[c.m_nCursor].nTime));
    for (int i : {2, 3, 4, 5, 6, 7, 11, 23, 24, 25})
        EXPECT_EQ(req[static_cast<std::size_t>(i)], 0) << i;
}

// VOL put on the price region keeps a scale of its own: its bars fill the region by the volumes,
// and the price scale stays that of the candles.
TEST_F(IndicatorChart, VolumeOnThePriceRegionKeepsItsOwnScale)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    CDrawChart& price = *c.m_aPanels[0];
    const float before = price.m_fMax;
    Click(v, 0);
    v->SendMessage(WM_COMMAND, ID_INDICATOR_VOL, 0);
    ASSERT_EQ(price.m_aIndicators.size(), 2u);
    const CTechAnalysisObj* vol = price.m_aIndicators[1].get();
    ASSERT_EQ(std::string(vol->m_szName), "VOL");
    EXPECT_TRUE(vol->m_bOwnScale);
    EXPECT_FLOAT_EQ(price.m_fMax, before);
    // the volume lines are placed on the volumes' own range, not the prices'
    float max = 0, min = 0;
    price.RangeFor(vol, &max, &min);
    float vmin = 0, vmax = 0;
    vol->GetMinMax(&vmin, &vmax);
    EXPECT_GE(max, vmax);
    EXPECT_GT(max, price.m_fMax / price.m_fIndScale * 2);
    Render(v, "volume_on_price_region");
}

TEST_F(IndicatorChart, LayoutRecordsSaveLoadAndSurviveDamage)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    v->SendMessage(WM_COMMAND, ID_PANELS_BASE + 5, 0); // five regions
    ASSERT_EQ(PanelNames(c), (std::vector<std::string>{"MA", "VOL", "MACD", "KDJ", "RSI"}));
    SetEditIndicatorParamsHook(&SetKdjParams);
    Click(v, 3, WM_LBUTTONDBLCLK, true);
    v->SendMessage(WM_COMMAND, ID_INDICATOR_VOL, 0); // VOL added to the active region
    std::vector<std::string> table;
    ASSERT_TRUE(c.SaveLayout(table, 1000));
    ASSERT_EQ(table.size(), 1u);
    ASSERT_EQ(table[0].size(), kLayoutRecordSize);
    EXPECT_EQ(static_cast<BYTE>(table[0][16]), 5);
    // an unchanged layout does not change the record
    EXPECT_FALSE(c.SaveLayout(table, 2000));
    std::uint32_t t;
    std::memcpy(&t, table[0].data() + 12, 4);
    EXPECT_EQ(t, 1000u);

    // back to three regions, then the saved layout loaded: the same panes, indicators and parameters
    v->SendMessage(WM_COMMAND, ID_PANELS_BASE + 3, 0);
    ASSERT_EQ(c.m_aPanels.size(), 3u);
    ASSERT_TRUE(c.LoadLayout(table));
    EXPECT_EQ(PanelNames(c), (std::vector<std::string>{"MA", "VOL", "MACD", "KDJ", "RSI"}));
    ASSERT_EQ(c.m_aPanels[3]->m_aIndicators.size(), 2u);
    EXPECT_EQ(std::string(c.m_aPanels[3]->m_aIndicators[1]->m_szName), "VOL");
    EXPECT_EQ(c.m_aPanels[3]->CurrentIndicator()->m_aParamValues[0], 14);
    EXPECT_EQ(c.m_aPanels[3]->CurrentIndicator()->m_aParamValues[2], 4);
    EXPECT_EQ(c.m_aPanels[4]->CurrentIndicator()->m_aParamValues[0], 6);
    v->RecalcLayout();
    Render(v, "indicators_layout_loaded");

    // damage: a panel count past the 15 slots, a name filling its 8 bytes, a panel number out of range,
    // and a parameter count of 9
    std::string bad = table[0];
    BYTE* blob = reinterpret_cast<BYTE*>(bad.data()) + 16;
    blob[0] = 200;
    INDICATORENTRY e{};
    auto put = [&](int k, const char* name, int nameLen, BYTE panel, BYTE params) {
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.szName, name, static_cast<std::size_t>(nameLen));
        e.byKind = 0x41;
        e.byPanel = panel;
        e.abSettings[0] = params;
        std::memcpy(blob + 61 + 60 * k, &e, 60);
    };
    put(0, "MA", 2, 0x80, 0);
    put(1, "MACDMACD", 8, 1, 0); // no NUL: read as the 8 bytes, a formula that does not exist
    put(2, "KDJ", 3, 2, 9);      // nine parameters: the record's values are not taken
    put(3, "RSI", 3, 99, 0);     // no such region
    std::memset(blob + 61 + 60 * 4, 0, 60);
    std::vector<std::string> damaged{bad};
    ASSERT_TRUE(c.LoadLayout(damaged));
    EXPECT_EQ(c.m_aPanels.size(), 15u);
    const auto names = PanelNames(c);
    EXPECT_EQ(names[0], "MA");
    EXPECT_EQ(names[1], "VOL"); // the unknown formula left the region its default
    EXPECT_EQ(names[2], "KDJ");
    EXPECT_EQ(c.m_aPanels[2]->CurrentIndicator()->m_aParamValues[0], 9);
    // a record of the wrong size or without any height is refused and changes nothing
    std::string flat = table[0];
    std::memset(flat.data() + 17, 0, 60);
    std::vector<std::string> none{flat, std::string(100, 'x')};
    EXPECT_FALSE(c.LoadLayout(none));
    EXPECT_EQ(c.m_aPanels.size(), 15u);

    // through the program: the layout of the chart is kept in the frame's layout file when the frame
    // closes, and the next run opens the chart with it
    ASSERT_TRUE(c.LoadLayout(table));
    PushDialogHandler([](CDialog& d) { d.OnOK(); });
    ::PostMessage(hFrame, WM_CLOSE);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(hFrame); }, 3000));
    ClearPrompts();
    ASSERT_TRUE(dir.exists("TorPanhou.dat"));
    v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(PanelNames(*v->m_pChart), (std::vector<std::string>{"MA", "VOL", "MACD", "KDJ", "RSI"}));
    EXPECT_EQ(v->m_pChart->m_aPanels[3]->CurrentIndicator()->m_aParamValues[0], 14);
    Render(v, "indicators_layout_next_run");
}

} // namespace
