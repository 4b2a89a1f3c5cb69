// The blank page the frame shows before any other: a page view of its own kind with the program's
// title in its title panel.
#include "app/BlankView.h"
#include "pages/BasePageView.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Message.h"
#include "platform/ui/AppFrame.h"
#include "tests/support/TestSupport.h"
#include "tests/support/pages/ProgramBundle.h"

#include <gtest/gtest.h>

#include <string>

using namespace bvtest;

namespace {

// the blank page the frame shows is a page view with its title panel
TEST(BlankPage, IsAPageViewWithATitle)
{
    TempProgramDir dir;
    dir.copyResource("InitColor.cfg");
    SysControl().Load(bvtest::ProgramBundle());
    ProgramPaths().strAppTitle = "BrenvikVelmar";
    CFrameWnd frame;
    frame.m_bAutoDelete = false;
    ASSERT_TRUE(frame.Create(nullptr, "f", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 300)));
    auto* v = new CBlankView;
    v->GiveServices(bvtest::ProgramBundle());
    ASSERT_TRUE(v->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &frame, AFX_IDW_PANE_FIRST));
    frame.RecalcLayout();
    v->OnInitialUpdate();
    frame.SetActiveView(v);
    frame.ShowWindow(SW_SHOW);
    PumpWaitingMessages();
    EXPECT_TRUE(v->IsKindOf(RUNTIME_CLASS(CBasePageView)));
    EXPECT_EQ(int{v->m_pvInfo.wKind}, 2);
    ASSERT_NE(v->Title(), nullptr);
    EXPECT_EQ(std::string(v->Title()->GetText().c_str()), "BrenvikVelmar");
    EXPECT_GT(v->Title()->m_position.Width(), 500);
    EXPECT_NE(v->ViewToken(), 0u);
    ASSERT_TRUE(renderToPng(v->GetWidget(), screenFile("pages_blank_page")));
    frame.DestroyWindow();
}

} // namespace
