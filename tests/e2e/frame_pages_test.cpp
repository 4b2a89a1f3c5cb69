// The page views inside the program's own frame: the blank page is a page view with its title,
// an answer addressed to a view reaches its panels as "BV Message", pushes and the timer reach them.
#include "app/App.h"
#include "app/BlankView.h"
#include "app/MainFrame.h"
#include "pages/SysControl.h"
#include "comm/BvComm.h"
#include "pages/BasePageView.h"
#include "pages/DrawObj.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Dialog.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// a panel that notes what reaches it
class ProbePanel : public CDrawObj {
public:
    explicit ProbePanel(const CRect& r) : CDrawObj(r) {}
    std::vector<LPARAM> answers;
    int quotes = 0;
    void OnCommData(LPARAM lParam, CBasePageView*) override { answers.push_back(lParam); }
    void OnQuoteUpdate(CBasePageView*, SecurityTableViews&) override { ++quotes; }
};

class FramePages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        for (const char* r : {"duZezera.cfg", "Menu.Cfg", "MenuTrade.Cfg", "InitColor.cfg", "JyTime.cfg",
                              "NightTrade.cfg", "BlkIdSys.cfg", "BlkAttr.cfg", "bvterm.ini", "default.clr", "black.clr",
                              "blue.clr", "former.cfg", "FormFun.cfg", "Enter.dat", "TblCol.cfg"})
            if (QFile::exists(QString::fromStdString(bvtest::sourceDir() + "/resources/" + r)))
                dir.copyResource(r);
        BuildStartupPaths();
        ProgramPaths().strAppTitle = "BrenvikVelmar";
        frame = AssembleMainFrame("BrenvikVelmar", false);
        ASSERT_NE(frame, nullptr);
        hFrame = frame->m_hWnd;
        frame->ShowWindow(SW_SHOW);
        frame->MoveWindow(0, 0, 800, 500);
        PumpWaitingMessages();
    }
    void TearDown() override
    {
        bvtest::CloseFrame(hFrame, 3000);
        SysControl().RemoveAll();
        ClearPrompts();
    }
    bvtest::TempProgramDir dir;
    CMainFrame* frame = nullptr;
    HWND hFrame = 0;
};

TEST_F(FramePages, AnswersPushesAndTicksReachThePanelsOfThePage)
{
    auto* page = dynamic_cast<CBlankView*>(frame->GetActiveView());
    ASSERT_NE(page, nullptr) << "the first page is the blank page view";
    ASSERT_NE(page->Title(), nullptr);
    EXPECT_EQ(std::string(page->Title()->GetText().c_str()), "BrenvikVelmar");
    EXPECT_GT(page->Title()->m_position.Width(), 0);

    auto* probe = new ProbePanel(CRect(0, 100, 200, 200));
    page->AddDrawObject(probe);
    // an answer echoing the page's token goes to its panels; another token finds nothing
    CBvEvent ev;
    ev.strPacket = std::string(12, '\0');
    EXPECT_TRUE(frame->DeliverToView(page->ViewToken(), ev));
    ASSERT_EQ(probe->answers.size(), 1u);
    EXPECT_EQ(probe->answers[0], reinterpret_cast<LPARAM>(&ev));
    EXPECT_FALSE(frame->DeliverToView(page->ViewToken() + 1000, ev));
    EXPECT_EQ(probe->answers.size(), 1u);
    // a quote push reaches every panel of every page, from the market-data service
    const BYTE push[6] = {0x00, 0x05, 0, 0, 0, 0};
    ASSERT_TRUE(MarketData().ApplyPush(push, sizeof push));
    EXPECT_EQ(probe->quotes, 1);

    ASSERT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("pages_frame_blank_page")));
}

} // namespace
