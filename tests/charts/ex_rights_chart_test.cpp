// A share's day chart in the running frame against the station, with ex-rights files in the
// information directory: the adjustment commands of the chart menu, the marks under the bars, their
// tips as the mouse rests on them, and a double click that lists the items in the information viewer.
#include "app/InfoViewDlg.h"
#include "pages/FrameServices.h"
#include "pages/core/ProgramPaths.h"
#include "charts/core/ExRights.h"
#include "pages/MainFrameFiles.h"
#include "platform/core/FileIO.h"
#include "platform/ui/MeasureDlg.h"
#include "support/ChartFrame.h"
#include "support/MouseEvents.h"

#include <QImage>

#include <cstring>

namespace {

using bvtest::WaitFor;

class ExRightsChart : public ChartFrame {
protected:
    // the plain stock's events on days of its station history: a dividend with bonus shares, a rights
    // issue, and one whose tip is not shown (bit 7)
    void SeedEvents(int stock)
    {
        const auto days = station->KLineSeries(false, stock, 0x90, 0);
        ASSERT_GT(days.size(), 60u);
        auto back = [&](std::size_t n) {
            return static_cast<std::uint32_t>(TimeToDate(days[days.size() - 1 - n].nTime));
        };
        const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(stock)].abRec;
        dates = {back(50), back(25), back(10)};
        events = {
            {0x00, dates[0], {{0x03, 3.0f}, {0x20, 1.5f}}},
            {0x00, dates[1], {{0x11, 2.0f}, {0x30, 4.5f}}},
            {0x80, dates[2], {{0x20, 0.8f}}},
        };
        ASSERT_TRUE(WriteFhkgFiles(ProgramPaths().strInfoDir, (key[0] & 0x10) ? "FhkgSh" : "FhkgSz",
                                   {{std::string(reinterpret_cast<const char*>(key + 1), 6), events}}));
    }
    // the point over a bar (0-based) in the main region's top or bottom strip
    static CPoint StripPoint(const CKLineChartObj& c, int bar, bool top)
    {
        const CDrawChart& p = *c.m_aPanels.front();
        return CPoint(p.GetBarX(bar), top ? p.m_rcInner.top + 4 : p.m_rcInner.bottom - 4);
    }
    static int BarOfDate(const CKLineChartObj& c, int date)
    {
        for (int i = 0; i < c.BarCount(); ++i)
            if (TimeToDate(c.Bars()[i].nTime) == date)
                return i;
        return -1;
    }
    std::vector<std::uint32_t> dates;
    std::vector<FhkgEventSpec> events;
};

} // namespace

TEST_F(ExRightsChart, AdjustCommandsShowTheBarsAdjustedOverTheFile)
{
    ASSERT_NE(Start(760), nullptr);
    // the frame made the four files, empty
    for (const char* f : {"FhkgSh.dat", "FhkgSh.Idx", "FhkgSz.dat", "FhkgSz.Idx"})
        EXPECT_TRUE(FileExists(ProgramPaths().strInfoDir + f)) << f;
    const int si = PlainStock();
    SeedEvents(si);
    CTechAnalisysPageView* v = TypePlainStock(100);
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    ASSERT_EQ(c.m_exRights.aRecs.size(), 3u);
    const std::vector<Bar> received(c.Bars(), c.Bars() + c.BarCount());
    ExRights file;
    ASSERT_EQ(LoadExRightsFiles(ProgramPaths().strInfoDir, v->CurrentKey(), c.m_nPriceDivisor, file), FhkgLoad::Loaded);
    struct Case {
        UINT id;
        int mode;
    } cases[] = {{ID_ADJUST_FORWARD, ADJUST_FORWARD},
                 {ID_ADJUST_BACKWARD, ADJUST_BACKWARD},
                 {ID_ADJUST_FIXED, ADJUST_FIXED},
                 {ID_ADJUST_NONE, ADJUST_NONE}};
    for (const Case& k : cases) {
        v->SendMessage(WM_COMMAND, k.id, 0);
        EXPECT_EQ(c.m_nAdjustMode, k.mode);
        std::vector<Bar> want(received.size());
        AdjustBars(received.data(), static_cast<int>(received.size()), want.data(), file.aRecs, k.mode);
        ASSERT_EQ(c.BarCount(), static_cast<int>(want.size()));
        EXPECT_EQ(std::memcmp(c.Bars(), want.data(), want.size() * sizeof(Bar)), 0) << k.id;
        // the regions draw what the chart shows
        EXPECT_EQ(c.m_aPanels.front()->m_pBars, c.Bars()) << k.id;
        CCmdUI ui;
        ui.m_nID = k.id;
        v->OnUpdateCmdUI(&ui);
        EXPECT_EQ(ui.m_nCheck, 1) << k.id;
        if (k.id == ID_ADJUST_FORWARD) {
            // before the bonus the prices fall to about 1/1.3 and the newest bars stay
            const int before = BarOfDate(c, static_cast<int>(dates[0])) - 1;
            ASSERT_GT(before, 0);
            EXPECT_LT(c.Bars()[before].nClose, received[static_cast<std::size_t>(before)].nClose * 0.8);
            EXPECT_EQ(c.Bars()[c.BarCount() - 1].nClose, received.back().nClose);
            Render(frame, "exrights_forward");
        }
    }
    EXPECT_EQ(std::memcmp(c.Bars(), received.data(), received.size() * sizeof(Bar)), 0);

    // a damaged index (the block past the end of the data file) leaves the stock without events:
    // the commands change nothing
    std::string idx;
    const std::string stem = (v->CurrentKey()[0] & 0x10) ? "FhkgSh" : "FhkgSz";
    ASSERT_TRUE(ReadFileBytes(ProgramPaths().strInfoDir + stem + ".Idx", idx));
    const std::int32_t far = 1 << 20;
    std::memcpy(&idx[6], &far, 4);
    ASSERT_TRUE(WriteFileAtomic(ProgramPaths().strInfoDir + stem + ".Idx", idx));
    v->SetSecurity(v->CurrentKey());
    ASSERT_TRUE(WaitFor([&] { return c.BarCount() > 100; }));
    EXPECT_TRUE(c.m_exRights.aRecs.empty());
    v->SendMessage(WM_COMMAND, ID_ADJUST_FORWARD, 0);
    EXPECT_FALSE(c.IsAdjusting());
}

TEST_F(ExRightsChart, MarksShowTipsWhereTheMouseRestsAndADoubleClickListsTheItems)
{
    ASSERT_NE(Start(760), nullptr);
    ASSERT_NE(FrameTip(), nullptr);
    const int si = PlainStock();
    SeedEvents(si);
    CTechAnalisysPageView* v = TypePlainStock(100);
    ASSERT_NE(v, nullptr);
    CKLineChartObj& c = *v->m_pChart;
    // the station's three information items, stored in the stock's .HID file
    ASSERT_TRUE(WaitFor([&] { return c.m_nInfoMarks == 3; }));
    const std::string hid = HidPath(ProgramPaths().strDataDir.c_str(), v->CurrentKey());
    EXPECT_TRUE(FileExists(hid));
    // the newest items are in view; the one 200 days back is not
    const CDrawChart& main = *c.m_aPanels.front();
    ASSERT_GT(main.m_nVisible, 60);
    const int infoBar = BarOfDate(c, c.m_hid.aRecs[1].nDate); // 40 days back
    ASSERT_GE(infoBar, main.m_nFirst);
    v->UpdateWindow();
    Render(frame, "exrights_marks");

    // resting on the information mark: its date and title
    MMove(v, StripPoint(c, infoBar, true), Qt::NoButton);
    ASSERT_TRUE(FrameTip()->IsShown());
    EXPECT_EQ(FrameTip()->m_nFlag, 16);
    EXPECT_EQ(FrameTip()->m_strTitle, DateCaption(c.m_hid.aRecs[1].nDate));
    EXPECT_EQ(FrameTip()->m_strText, "公司公告 2");
    // the tip lies right of the mouse, in screen coordinates
    QPoint at = FrameTip()->GetWidget()->pos();
    const QPoint mouse = v->GetWidget()->mapToGlobal(QPoint(StripPoint(c, infoBar, true).x, 0));
    EXPECT_GT(at.x(), mouse.x());
    QCoreApplication::processEvents();
    ASSERT_TRUE(bvtest::renderToPng(FrameTip()->GetWidget(), bvtest::screenFile("exrights_info_tip")));

    // the ex-rights mark in the bottom strip; wide bars are hit exactly, the strip's middle is no mark
    const int exBar = BarOfDate(c, static_cast<int>(dates[0]));
    MMove(v, StripPoint(c, exBar, false), Qt::NoButton);
    ASSERT_TRUE(FrameTip()->IsShown());
    EXPECT_EQ(FrameTip()->m_nFlag, 1);
    EXPECT_EQ(FrameTip()->m_strTitle, "除权除息:" + DateCaption(static_cast<int>(dates[0])));
    EXPECT_EQ(FrameTip()->m_strText, "分红:10股送3股 1.5元 ");
    QCoreApplication::processEvents();
    ASSERT_TRUE(bvtest::renderToPng(FrameTip()->GetWidget(), bvtest::screenFile("exrights_mark_tip")));
    MMove(v, CPoint(main.m_rcInner.CenterPoint().x, main.m_rcInner.CenterPoint().y), Qt::NoButton);
    EXPECT_FALSE(FrameTip()->IsShown());
    // a mark that asks for no tip shows none; the rights issue does
    MMove(v, StripPoint(c, BarOfDate(c, static_cast<int>(dates[2])), false), Qt::NoButton);
    EXPECT_FALSE(FrameTip()->IsShown());
    MMove(v, StripPoint(c, BarOfDate(c, static_cast<int>(dates[1])), false), Qt::NoButton);
    ASSERT_TRUE(FrameTip()->IsShown());
    EXPECT_EQ(FrameTip()->m_strText, "配股:10股配2股  配股价4.5元 ");

    // a double click on an information mark lists every item, the one under the tip chosen
    const CPoint p = StripPoint(c, infoBar, true);
    MMove(v, p, Qt::NoButton);
    ASSERT_EQ(FrameTip()->m_nFlag, 16);
    MouseAt(v, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, p);
    MRelease(v, p);
    ASSERT_NE(FrameInfoView(), nullptr);
    EXPECT_TRUE(FrameInfoView()->IsWindowVisible());
    EXPECT_EQ(FrameInfoView()->m_nView, CInfoViewDlg::VIEW_LIST);
    EXPECT_EQ(FrameInfoView()->m_bMode, 16);
    ASSERT_EQ(FrameInfoView()->m_aListItems.size(), 3u);
    EXPECT_EQ(FrameInfoView()->m_nSelected, 1);
    EXPECT_EQ(InfoItemTitle(FrameInfoView()->m_aListItems[1]), "公司公告 2");
    // the chosen item's text comes from the station
    ASSERT_TRUE(WaitFor([&] { return FrameInfoView()->m_strText.find("资讯编号：120") != std::string::npos; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(bvtest::renderToPng(FrameInfoView()->GetWidget(), bvtest::screenFile("exrights_info_list")));
}
