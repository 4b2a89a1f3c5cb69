// The chart page in the running frame against the simulated station: a futures contract's open
// interest drawn in its volume region with its extremes, and the chart's layout made the default of
// its table, kept in the table's file and taken by a chart that has no layout of its own.
#include "app/App.h"
#include "app/MainFrame.h"
#include "pages/SysControl.h"
#include "charts/TechAnalisysPageView.h"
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
#include <cstring>

namespace {

using bvtest::WaitFor;

class ChartRecords : public ChartFrame {
protected:
    // the daily chart of a security, once its bars are in
    CTechAnalisysPageView* Open(const BYTE* key7)
    {
        if (!frame->OpenTechPage(key7, 12))
            return nullptr;
        auto* v = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        if (!v || !WaitFor([&] {
                return v->m_pChart && std::memcmp(v->CurrentKey(), key7, 7) == 0 && v->m_pChart->BarCount() > 100;
            }))
            return nullptr;
        return v;
    }
    // the n-th stock of the first exchange that is not an index
    const BYTE* Stock(int n) const
    {
        const auto& st = station->Market().Stocks();
        for (std::size_t i = 0; i < st.size(); ++i) {
            const BYTE m = st[i].abRec[0];
            if ((m & 0xF0) == 0x10 && (m & 0x0F) != 0 && n-- == 0)
                return st[i].abRec;
        }
        return nullptr;
    }
    // the n-th security of either exchange whose type is neither an index nor the given one
    const BYTE* OtherType(int n, int type) const
    {
        const auto& st = station->Market().Stocks();
        for (std::size_t i = 0; i < st.size(); ++i) {
            const BYTE m = st[i].abRec[0];
            if (m < 48 && (m & 0x0F) != 0 && (m & 0x0F) != type && n-- == 0)
                return st[i].abRec;
        }
        return nullptr;
    }
    QImage Render(CTechAnalisysPageView* v, const std::string& name)
    {
        QCoreApplication::processEvents();
        const QString file = bvtest::screenFile(name);
        EXPECT_TRUE(bvtest::renderToPng(v->GetWidget(), file));
        return QImage(file);
    }
    void CloseAndWait()
    {
        PushDialogHandler([](CDialog& d) { d.OnOK(); });
        ::PostMessage(hFrame, WM_CLOSE);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(hFrame); }, 3000));
        ClearPrompts();
        hFrame = 0;
        frame = nullptr;
    }
};

// pixels of a colour inside a rectangle of the page
int CountColour(const QImage& img, const CRect& r, COLORREF c)
{
    const QRgb want = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(img.height(), r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(img.width(), r.right); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
    return n;
}

TEST_F(ChartRecords, FuturesVolumeRegionShowsTheOpenInterest)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nQhCount > 0; }));
    // the station's contracts carry open interest (their flags byte)
    ASSERT_NE(Securities().pQhInfo[0].bFlags & 2, 0);
    CTechAnalisysPageView* v = Open(Securities().pQhCode[0].abKey);
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    ASSERT_EQ(c.m_aPanels.size(), 3u);
    CDrawChart& vol = *c.m_aPanels[1];
    ASSERT_EQ(dynamic_cast<CTechObjFormer*>(vol.CurrentIndicator())->m_strFormula, "VOL");
    const QImage img = Render(v, "kline_futures_open_interest");
    ASSERT_FALSE(img.isNull());

    // the bars' extra field is the station's open interest; the line spans its extremes over the
    // visible bars
    const auto want = station->KLineSeries(true, 0, 0x90, 0);
    ASSERT_LE(static_cast<std::size_t>(c.BarCount()), want.size());
    const std::size_t off = want.size() - static_cast<std::size_t>(c.BarCount());
    const int first = vol.m_nFirst, end = first + vol.VisibleSpan();
    ASSERT_GT(end - first, 20);
    std::int32_t max = INT32_MIN, min = INT32_MAX;
    for (int i = first; i < end; ++i) {
        const sim::SimBar& w = want[off + static_cast<std::size_t>(i)];
        ASSERT_EQ(c.Bars()[i].nExtra, w.nExtra) << i;
        max = std::max(max, w.nExtra);
        min = std::min(min, w.nExtra);
    }
    ASSERT_LT(min, max);
    ASSERT_TRUE(vol.m_bOiDrawn);
    EXPECT_EQ(vol.m_fOiMax, static_cast<float>(max));
    EXPECT_EQ(vol.m_fOiMin, static_cast<float>(min));
    // a line in the open-interest colour runs across the plot; nothing else of the chart uses it
    const COLORREF oiColour = SysCtrlGetColor(66);
    EXPECT_GT(CountColour(img, vol.m_rcInner, oiColour), vol.m_rcInner.Width() / 2);
    EXPECT_EQ(CountColour(img, c.m_aPanels[2]->m_rcInner, oiColour), 0);
    // the extremes are written at the plot's left edge, at its top and its bottom
    const CRect topLabel(vol.m_rcInner.left, vol.m_rcInner.top, vol.m_rcInner.left + 60, vol.m_rcInner.top + 14);
    EXPECT_GT(CountColour(img, topLabel, oiColour), 5);

    // a stock's volume region has no open interest
    v = Open(Stock(0));
    ASSERT_NE(v, nullptr);
    const QImage stock = Render(v, "kline_stock_no_open_interest");
    EXPECT_FALSE(v->m_pChart->m_aPanels[1]->m_bOiDrawn);
    EXPECT_EQ(CountColour(stock, v->m_pChart->m_aPanels[1]->m_rcInner, oiColour), 0);
}

TEST_F(ChartRecords, LayoutMadeTheDefaultIsKeptAndTakenByChartsWithoutTheirOwn)
{
    ASSERT_NE(Start(), nullptr);
    const BYTE* a = Stock(0);
    ASSERT_NE(a, nullptr);
    // two securities of one type other than the first's
    const BYTE* b = OtherType(0, a[0] & 0x0F);
    ASSERT_NE(b, nullptr);
    const BYTE* c = nullptr;
    for (int k = 1; !c && OtherType(k, a[0] & 0x0F); ++k)
        if ((OtherType(k, a[0] & 0x0F)[0] & 0x0F) == (b[0] & 0x0F))
            c = OtherType(k, a[0] & 0x0F);
    ASSERT_NE(c, nullptr);
    CTechAnalisysPageView* v = Open(a);
    ASSERT_NE(v, nullptr);
    v->SendMessage(WM_COMMAND, ID_PANELS_BASE + 4, 0); // four regions
    ASSERT_EQ(PanelNames(*v->m_pChart), (std::vector<std::string>{"MA", "VOL", "MACD", "KDJ"}));
    v->SendMessage(WM_COMMAND, ID_LAYOUT_AS_DEFAULT, 0);
    const HeadRecordFile* table = frame->UserFile("TorPanhou.dat");
    ASSERT_NE(table, nullptr);
    const std::vector<BYTE> blob = v->m_pChart->BuildLayoutBlob();
    ASSERT_EQ(table->head, std::string(reinterpret_cast<const char*>(blob.data()), blob.size()));
    // the tick and intraday tables keep their own defaults
    EXPECT_EQ(frame->UserFile("TorTick.dat")->head.find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(frame->UserFile("TorZoushi.dat")->head.find_first_not_of('\0'), std::string::npos);

    // the file holds the default in its head once the frame closes, and the first stock's layout
    CloseAndWait();
    ASSERT_TRUE(dir.exists("TorPanhou.dat"));
    const std::string bytes = dir.read("TorPanhou.dat");
    ASSERT_GE(bytes.size(), kLayoutBlobSize);
    EXPECT_EQ(bytes.substr(0, kLayoutBlobSize), std::string(reinterpret_cast<const char*>(blob.data()), blob.size()));
    auto recordsOnDisk = [&] { return (dir.read("TorPanhou.dat").size() - kLayoutBlobSize) / kLayoutRecordSize; };
    EXPECT_EQ(recordsOnDisk(), 1u);

    // next run: a stock of another type has no layout of its own and opens with the default; left as
    // it is, it adds no record when the page goes
    ASSERT_NE(Start(), nullptr);
    v = Open(b);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(PanelNames(*v->m_pChart), (std::vector<std::string>{"MA", "VOL", "MACD", "KDJ"}));
    Render(v, "kline_default_layout");
    CloseAndWait();
    EXPECT_EQ(recordsOnDisk(), 1u);
    // changed, its type gets a record of its own, which another stock of that type then opens with
    ASSERT_NE(Start(), nullptr);
    v = Open(b);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->m_pChart->m_aPanels.size(), 4u);
    v->SendMessage(WM_COMMAND, ID_PANELS_BASE + 2, 0); // two regions
    CloseAndWait();
    EXPECT_EQ(recordsOnDisk(), 2u);
    ASSERT_NE(Start(), nullptr);
    v = Open(c);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(PanelNames(*v->m_pChart), (std::vector<std::string>{"MA", "VOL"}));
}

} // namespace
