// The frame's command tables, driven by the numbers the menu bar and the menu files send: each
// setting command flips its setting and its menu check follows; a radio group checks the chosen
// item only; ids of no table fall through unhandled.
#include "app/App.h"
#include "market/MarketData.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "pages/SysControl.h"
#include "app/WizardChoice.h"
#include "market/QuotePush.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FrameCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.copyFrameResources();
        BuildStartupPaths();
        f = AssembleMainFrame("BrenvikVelmar", false);
        ASSERT_NE(f, nullptr);
        bvtest::ShowFrame(f, 1000, 700);
        hFrame = f->m_hWnd;
    }
    void TearDown() override
    {
        bvtest::CloseFrame(hFrame, 3000);
        ClearPrompts();
    }
    // what the menu shows for the command: -1 when the frame leaves it alone
    int Check(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        f->OnUpdateCmdUI(&ui);
        return ui.m_nCheck;
    }
    std::string Setup(const char* key)
    {
        return GetPrivateProfileString("Setup", key, "", ProgramPaths().strCfgFile.c_str());
    }

    bvtest::TempProgramDir dir;
    CMainFrame* f = nullptr;
    HWND hFrame = 0;
};

TEST_F(FrameCommands, SettingCommandsFlipTheirSettingAndCheck)
{
    struct Case {
        UINT id;
        const char* text;
        BYTE* setting;   // null: a frame setting seen only through the check
        const char* key; // written to the settings file at once, when not null
    };
    const Case cases[] = {
        {32974, "价格小数带下画线", &PageDisplay().bPriceUnderline, "小数划线"},
        {32975, "联动总开关", &PageDisplay().bLinkWindows, "窗口联动"},
        {32976, "沪深证券指数条", &f->Settings().bIndexBar, "指数条"},
        {32911, "CODE", &KeyboardWizard().bCodeFlag, nullptr},
        {33138, "奇偶行背景不同色", &PageDisplay().bOddEvenBackDiff, nullptr},
        {33140, "K线坐标考虑均线", nullptr, "坐标考虑均线"},
        {35389, "声音关闭", nullptr, nullptr},
        {35336, "委托成交不刷新", nullptr, nullptr},
        {35408, "期权T型报价", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const int before = Check(c.id);
        ASSERT_TRUE(before == 0 || before == 1) << c.text;
        for (int round = 1; round <= 2; ++round) {
            f->SendMessage(WM_COMMAND, c.id, 0);
            const int now = round == 1 ? 1 - before : before;
            EXPECT_EQ(Check(c.id), now) << c.text << " round " << round;
            if (c.setting) {
                EXPECT_EQ(*c.setting, now) << c.text;
            }
            if (c.key) {
                EXPECT_EQ(Setup(c.key), std::to_string(now)) << c.text;
            }
        }
    }
}

TEST_F(FrameCommands, RadioGroupsCheckOnlyTheChosenItem)
{
    struct Group {
        UINT first, last;
        const char* text;
    };
    const Group groups[] = {
        {33134, 33137, "光栅"},
        {33150, 33152, "右栏行情"},
        {33179, 33181, "双击下单方式"},
        {35310, 35315, "大单标准"},
    };
    for (const Group& g : groups)
        for (UINT chosen = g.first; chosen <= g.last; ++chosen) {
            PushPromptAnswer(IDOK); // "突出买卖价" tells the user when it shows
            f->SendMessage(WM_COMMAND, chosen, 0);
            ClearPrompts();
            for (UINT id = g.first; id <= g.last; ++id)
                EXPECT_EQ(Check(id), id == chosen ? 1 : 0) << g.text << " chose " << chosen << " asked " << id;
        }
    EXPECT_EQ(PageDisplay().nGridStyle, 3);
    EXPECT_EQ(MarketData().Push().nBigDealLevel, 5);
}

TEST_F(FrameCommands, IdsOfNoTableAreLeftUnhandled)
{
    // an id between the tables, one past the two colour styles of "Menu.Cfg" and one past every range
    for (UINT id : {33001u, 34902u, 40000u}) {
        EXPECT_EQ(Check(id), -1) << id;
        EXPECT_FALSE(f->OnCommand(id, 0)) << id;
    }
    // "上证分类指数", a gap inside the index pages' range, is no index page: it lists the exchange's indices
    EXPECT_TRUE(f->OnCommand(ID_INDEX_SH_SECTORS, 0));
    const PvInfo shown = GetViewRecord(f->GetActiveView());
    EXPECT_EQ(shown.wKind, PAGE_REPORT);
    EXPECT_EQ(shown.abKey[0], 0x10);
}

} // namespace
