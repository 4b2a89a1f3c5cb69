// The average-line switch of the indicator parameter dialog in the running frame against the simulated
// station: offered only for the multi-day trend's price line, its check box showing the moving
// average's length, OK drawing the moving average in place of the day's average price and keeping the
// choice in the program's profile for the next start, and the day's average back bit for bit when it
// is switched off.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "charts/core/ChartChoices.h"
#include "charts/TechZoushiView.h"
#include "charts/TrendDraw.h"
#include "charts/core/KLineCore.h"
#include "formula/TechObjFormer.h"
#include "formula/ui/IndicatorParamDlg.h"
#include "platform/core/Profile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "sim/station/Station.h"
#include "support/ChartFrame.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;

class TrendAverageSwitch : public ChartFrame {
protected:
    void SetUp() override
    {
        ChartFrame::SetUp();
        // the station's clock inside Friday's morning session: an hour of minutes
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.tNow = DateToTime(20261211) + 10 * 3600 + 30 * 60 + 20;
        StartStation(c);
        RegisterPageView(PAGE_TREND, &CreateTechZoushiPage);
        SetEditIndicatorParamsHook(&EditIndicatorParams);
        ChartChoices().nTrendDays = 1;
        Securities().nDefaultPeriod = 0;
        FormerChoices().nFenShiTuMa = 0; // as a program starts
    }
    void TearDown() override
    {
        SetEditIndicatorParamsHook(nullptr);
        ChartFrame::TearDown();
        FormerChoices().nFenShiTuMa = 0;
    }
    // the share's daily chart, then 分析 › 分时走势 once its minutes are in
    CTechZoushiView* OpenTrend() { return Start(760) && TypePlainStock(0) ? ToTrend() : nullptr; }
    CTechZoushiView* ToTrend()
    {
        frame->SendMessage(WM_COMMAND, ID_PERIOD_TREND, 0);
        CTechZoushiView* t = nullptr;
        WaitFor([&] {
            t = dynamic_cast<CTechZoushiView*>(frame->GetActiveView());
            return t && t->m_pChart && t->m_pChart->BarCount() > 60 &&
                   t->m_pChart->m_nDayIndex == t->m_pChart->m_series.m_nDays;
        });
        return t && t->m_pChart && t->m_pChart->BarCount() > 60 ? t : nullptr;
    }
    // the region's dialog as the user opens it: right click in the region, 参数设置,颜色设置
    static void ParamsByMenu(CTechAnalisysPageView* v, int panel, std::function<void(CIndicatorParamDlg&)> check)
    {
        bool seen = false;
        PushDialogHandler([&](CDialog& d) {
            auto* p = dynamic_cast<CIndicatorParamDlg*>(&d);
            ASSERT_NE(p, nullptr);
            seen = true;
            check(*p);
        });
        PushMenuAnswer(ID_INDICATOR_PARAMS);
        Click(v, panel, WM_RBUTTONUP);
        QCoreApplication::processEvents();
        EXPECT_TRUE(seen);
    }
    static bool Shown(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowVisible(); }
    static void Tick(CDialog& d)
    {
        static_cast<QAbstractButton*>(d.GetDlgItem(IDC_PARAM_MOVING_AVERAGE)->GetWidget())->click();
    }
    static const CTechObjFormer& Trend(const CKLineChartObj& c)
    {
        return *static_cast<const CTechObjFormer*>(c.m_aPanels[0]->CurrentIndicator());
    }
    static std::vector<float> Line1(const CKLineChartObj& c)
    {
        std::vector<float> v;
        for (int b = 0; b < c.BarCount(); ++b)
            v.push_back(Trend(c).LineValue(1, b));
        return v;
    }
    static std::vector<Bar> Bars(const CKLineChartObj& c) { return {c.Bars(), c.Bars() + c.BarCount()}; }
};

TEST_F(TrendAverageSwitch, OfferedOnTheTrendLineDrawsTheMovingAverageAndIsKept)
{
    ASSERT_NE(Start(760), nullptr);
    {
        // a K-line chart's indicator has no such option
        CTechAnalisysPageView* k = TypePlainStock(100);
        ASSERT_NE(k, nullptr);
        ParamsByMenu(k, 0, [](CIndicatorParamDlg& d) {
            EXPECT_FALSE(Shown(d, IDC_PARAM_MOVING_AVERAGE));
            EXPECT_TRUE(Shown(d, IDC_PARAM_VALUE_FIRST + 3)); // MA's four lengths
            d.OnCancel();
        });
    }
    CTechZoushiView* t = ToTrend();
    ASSERT_NE(t, nullptr);
    CKLineChartObj& c = *t->m_pChart;
    // the price region holds the trend's formula, found in the store or saved into it
    ASSERT_NE(dynamic_cast<const CTechObjFormer*>(c.m_aPanels[0]->CurrentIndicator()), nullptr);
    ASSERT_TRUE(Trend(c).HasAverageLineSwitch());
    const std::vector<Bar> bars = Bars(c);
    const std::vector<float> dayLine1 = Line1(c), dayDrawn = TrendAverages(*c.m_aPanels[0]);
    const double divisor = c.m_nPriceDivisor;
    const int last = c.BarCount() - 1;
    Render(t, "trend_average_day");

    // nor has the trend's MACD
    ParamsByMenu(t, 2, [](CIndicatorParamDlg& d) {
        EXPECT_FALSE(Shown(d, IDC_PARAM_MOVING_AVERAGE));
        d.OnCancel();
    });
    // the price line's dialog: the switch off, the length it would use hidden until it is ticked
    ParamsByMenu(t, 0, [&](CIndicatorParamDlg& d) {
        EXPECT_EQ(d.GetWindowText(), CString("FenShiTu 参数设置,颜色设置,指标用法"));
        ASSERT_TRUE(Shown(d, IDC_PARAM_MOVING_AVERAGE));
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_PARAM_MOVING_AVERAGE), static_cast<UINT>(BST_UNCHECKED));
        for (int id : {IDC_PARAM_LABEL_FIRST, IDC_PARAM_VALUE_FIRST, IDC_PARAM_SPIN_FIRST, IDC_PARAM_DEFAULT_FIRST})
            EXPECT_FALSE(Shown(d, id)) << id;
        Render(&d, "param_dialog_trend_day_average");
        Tick(d);
        for (int id : {IDC_PARAM_LABEL_FIRST, IDC_PARAM_VALUE_FIRST, IDC_PARAM_SPIN_FIRST, IDC_PARAM_DEFAULT_FIRST})
            EXPECT_TRUE(Shown(d, id)) << id;
        EXPECT_FALSE(Shown(d, IDC_PARAM_VALUE_FIRST + 1));
        EXPECT_EQ(d.GetDlgItemText(IDC_PARAM_VALUE_FIRST), CString("10"));
        Render(&d, "param_dialog_trend_moving_average");
        d.OnOK();
    });
    EXPECT_EQ(FormerChoices().nFenShiTuMa, 1);
    ASSERT_TRUE(Trend(c).ShowsMovingAverage());
    ASSERT_EQ(Bars(c).size(), bars.size());
    {
        // line 1 is the ten-minute moving average of the price, and the drawn average line is it
        const std::vector<float> ma = Line1(c), drawn = TrendAverages(*c.m_aPanels[0]);
        for (int b = 0; b <= last; ++b) {
            if (b < 9) {
                EXPECT_EQ(ma[b], FLT_MAX) << b;
                EXPECT_EQ(drawn[b], FLT_MAX) << b;
                continue;
            }
            double sum = 0;
            for (int k = b - 9; k <= b; ++k)
                sum += c.Bars()[k].nClose / divisor;
            ASSERT_EQ(ma[b], static_cast<float>(sum / 10)) << b;
            ASSERT_FLOAT_EQ(drawn[b], static_cast<float>(ma[b] * divisor)) << b;
        }
        EXPECT_NE(drawn[last], dayDrawn[last]);
        // the title names it
        EXPECT_TRUE(TrendTitled(*c.m_aPanels[0]));
        const std::vector<std::string> titles = ShownTitles(*c.m_aPanels[0], last);
        ASSERT_EQ(titles.size(), 2u);
        char want[32];
        std::snprintf(want, sizeof want, "MA10:%.2f", static_cast<double>(ma[last]));
        EXPECT_EQ(titles[1], want);
    }
    Render(t, "trend_average_moving");

    // the choice is the program's setting: kept for the next start
    bvtest::CloseFrame(hFrame, 3000);
    EXPECT_EQ(GetPrivateProfileInt("System", "FenShiTuMa", 0, "bvterm.ini"), 1u);
    FormerChoices().nFenShiTuMa = 0; // a new process
    t = OpenTrend();
    ASSERT_NE(t, nullptr);
    CKLineChartObj& again = *t->m_pChart;
    ASSERT_TRUE(Trend(again).ShowsMovingAverage());
    ASSERT_EQ(Bars(again).size(), bars.size());
    ASSERT_EQ(std::memcmp(again.Bars(), bars.data(), sizeof(Bar) * bars.size()), 0);

    // switched off: the day's average again, bit for bit, and kept so
    ParamsByMenu(t, 0, [](CIndicatorParamDlg& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_PARAM_MOVING_AVERAGE), static_cast<UINT>(BST_CHECKED));
        EXPECT_TRUE(Shown(d, IDC_PARAM_VALUE_FIRST));
        Tick(d);
        EXPECT_FALSE(Shown(d, IDC_PARAM_VALUE_FIRST));
        d.OnOK();
    });
    EXPECT_FALSE(Trend(again).ShowsMovingAverage());
    const std::vector<float> off = Line1(again), offDrawn = TrendAverages(*again.m_aPanels[0]);
    EXPECT_EQ(std::memcmp(off.data(), dayLine1.data(), sizeof(float) * off.size()), 0);
    EXPECT_EQ(std::memcmp(offDrawn.data(), dayDrawn.data(), sizeof(float) * offDrawn.size()), 0);
    EXPECT_FALSE(TrendTitled(*again.m_aPanels[0]));
    bvtest::CloseFrame(hFrame, 3000);
    EXPECT_EQ(GetPrivateProfileInt("System", "FenShiTuMa", 1, "bvterm.ini"), 0u);
}

} // namespace
