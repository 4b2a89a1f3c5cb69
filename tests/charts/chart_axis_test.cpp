// The y axis of a chart region by what it hosts, on a chart of the simulated station's stock: a
// formula that fixes its scale ("#n min max") draws on that scale whatever its values, one with
// reference lines gets a line and a label at each level (none hugging the bottom edge), and the price
// bars come as candlesticks or OHLC bars.
#include "charts/TechAnalisysPageView.h"
#include "formula/FormulaStore.h"
#include "pages/FrameServices.h"
#include "pages/SysControl.h"
#include "support/ChartStandIn.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ChartAxis : public ChartStandIn {
protected:
    // a formula saved in the store of the frame's services with the reference-line settings given, put in region 2
    CDrawChart& Host(CKLineChartObj& c, const std::string& name, const std::string& source, BYTE hash, BYTE lines,
                     std::vector<float> values)
    {
        CFormulaStore& store = *FrameServices()->Formulas();
        FORMULAEDIT e;
        e.strName = name;
        e.strSource = source;
        InitFormulaHeader(e.header);
        e.header.chPrecision = '2';
        e.header.byHashCount = hash;
        e.header.byRefLineCount = lines;
        for (std::size_t i = 0; i < values.size(); ++i)
            e.header.afRefLines[i] = values[i];
        EXPECT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
        EXPECT_TRUE(c.ChangeIndicator(2, c.m_aPanels[2]->CreateIndicator(name)));
        return *c.m_aPanels[2];
    }
    static std::vector<std::string> Texts(const std::vector<CDrawChart::AxisLabel>& labels)
    {
        std::vector<std::string> out;
        for (const auto& l : labels)
            out.push_back(l.text);
        return out;
    }
};

TEST_F(ChartAxis, FixedScaleFormulasAndLevelsSetTheRegionsAxis)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;

    // "#5 0 100" over values far outside it: four rows of 25 from 0 to 100, a label on each inner row line
    CDrawChart& p = Host(c, "FIXSC", "A:CLOSE*10;", 5, 0, {0, 100});
    EXPECT_EQ(p.Axis(), CDrawChart::AxisKind::FixedRows);
    EXPECT_FLOAT_EQ(p.m_fMin, 0);
    EXPECT_FLOAT_EQ(p.m_fMax, 100);
    ASSERT_EQ(p.m_nRows, 4);
    const auto fixed = p.AxisLabels();
    EXPECT_EQ(Texts(fixed), (std::vector<std::string>{"25.00", "50.00", "75.00"}));
    for (std::size_t k = 0; k < fixed.size(); ++k) {
        EXPECT_EQ(fixed[k].y, p.m_aRowY[k + 1]) << k;
        EXPECT_NEAR(p.YToValue(fixed[k].y, false), 25.0 * static_cast<double>(k + 1), 1.0) << k;
    }
    Render(v, "axis_fixed_scale");

    // reference lines 80, 20 and 3 on a 0..100 series: lines at 20 and 80; 3 lies within 5 % of the bottom
    CDrawChart& q = Host(c, "LEVELS", "A:IF(CLOSE>=OPEN,100,0);", 0, 3, {80, 20, 3});
    ASSERT_EQ(q.Axis(), CDrawChart::AxisKind::Levels);
    EXPECT_FALSE(q.m_bFixedRows) << "the formula before it no longer sets the rows";
    ASSERT_FLOAT_EQ(q.m_fMin, 0);
    ASSERT_FLOAT_EQ(q.m_fMax, 100);
    const auto levels = q.AxisLabels();
    EXPECT_EQ(Texts(levels), (std::vector<std::string>{"80.00", "20.00"}));
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].y, q.ValueToYClamped(80));
    EXPECT_EQ(levels[1].y, q.ValueToYClamped(20));
    Render(v, "axis_levels");

    // a single level, or a scale without extent, is an ordinary axis
    CDrawChart& r = Host(c, "ONELVL", "A:CLOSE;", 0, 1, {50});
    EXPECT_EQ(r.Axis(), CDrawChart::AxisKind::Nice);
    CDrawChart& s = Host(c, "FLAT", "A:CLOSE;", 3, 0, {7, 7});
    EXPECT_EQ(s.Axis(), CDrawChart::AxisKind::Nice);
    EXPECT_GT(s.m_fMax, s.m_fMin);
}

TEST_F(ChartAxis, OhlcBarsAndBlueCandles)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    CDrawChart& p = *c.m_aPanels[0];
    // a falling bar in view whose body is a few pixels high (its middle row is neither tick's), drawn
    // alone on black; how many bars are in view, and so how wide a body is, follows the hour the history
    // ends at, so the pixels looked at below are those of any body of three pixels or more
    auto bodyHeight = [&](const Bar& b) {
        return p.ValueToYClamped(static_cast<float>(b.nClose)) - p.ValueToYClamped(static_cast<float>(b.nOpen));
    };
    int fall = -1;
    for (int b = p.m_nFirst; b < p.m_nFirst + p.VisibleSpan(); ++b)
        if (c.Bars()[b].nOpen - c.Bars()[b].nClose > 0 && bodyHeight(c.Bars()[b]) >= 4 && p.m_nBodyWidth >= 3)
            fall = b;
    ASSERT_GE(fall, 0);
    const Bar& b = c.Bars()[fall];
    auto paint = [&](auto fn) {
        QImage img(v->GetWidget()->width(), v->GetWidget()->height(), QImage::Format_RGB32);
        img.fill(Qt::black);
        CDC dc;
        EXPECT_TRUE(dc.AttachImage(&img));
        fn(dc);
        dc.ReleaseDevice();
        return img;
    };
    const int x = p.GetBarX(fall);
    const int yMid =
        (p.ValueToYClamped(static_cast<float>(b.nOpen)) + p.ValueToYClamped(static_cast<float>(b.nClose))) / 2;
    const int left = x - p.m_nBodyWidth / 2;
    // an OHLC bar: the wick and the two ticks, no body
    QImage ohlc = paint([&](CDC& dc) { p.DrawOhlcBars(&dc, p.m_rcPos, fall, fall + 1); });
    const COLORREF fallColour = SysCtrlGetColor(56);
    const QRgb want = qRgb(GetRValue(fallColour), GetGValue(fallColour), GetBValue(fallColour));
    EXPECT_EQ(ohlc.pixel(x, yMid), want);
    EXPECT_EQ(ohlc.pixel(left, p.ValueToYClamped(static_cast<float>(b.nOpen))), want) << "the open tick";
    EXPECT_EQ(ohlc.pixel(left, yMid), qRgb(0, 0, 0)) << "no body";
    // colour byte bit 6: the filled body in blue
    QImage blue = paint([&](CDC& dc) { p.DrawCandles(&dc, p.m_rcPos, fall, fall + 1, 0x40); });
    EXPECT_EQ(blue.pixel(left, yMid), qRgb(0, 0, 255));
    // the OHLC style chosen from the chart's menu draws so in the page
    c.SetBarStyle(0, 2);
    Render(v, "axis_ohlc_bars");
}

} // namespace
