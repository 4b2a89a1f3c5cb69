// The tab bar's swap rules, the tip placement and the keyboard wizard's buffer.
#include "app/FrameBars.h"
#include "app/WizardChoice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FrameBars, SwapBarShowsTheLineOnlyOutsideTheBarAndExpires)
{
    SwapBarState s;
    s.nMode = 'd';
    s.tmPosted = 1000;
    s.strText = "新消息";
    s.nTextSerial = 2;
    s.tmLastMouse = 1000;
    EXPECT_FALSE(s.Tick(1005, false)); // quiet mode: 8 s after the last mouse move
    s.tmLastMouse = 990;
    EXPECT_FALSE(s.Tick(1005, true)); // cursor inside the bar
    EXPECT_TRUE(s.Tick(1005, false));
    EXPECT_TRUE(s.bSwapped);
    EXPECT_EQ(s.strShown, "新消息");
    EXPECT_FALSE(s.Tick(1006, false)); // already shown
    // moving more than 50 pixels into the bar brings the tabs back
    EXPECT_FALSE(s.MouseMove(1007, 30));
    EXPECT_TRUE(s.MouseMove(1007, 60));
    EXPECT_FALSE(s.bSwapped);
    // a text posted more than 300 s ago switches the mode off
    s.nTextSerial = 3;
    s.tmLastMouse = 0;
    EXPECT_FALSE(s.Tick(1301, false));
    EXPECT_EQ(s.nMode, 0);
}

TEST(FrameBars, TipOpensLeftAtTheRightEdgeAndAboveAtTheBottom)
{
    EXPECT_EQ(PlaceTip(100, 100, 200, 50, 1024, 738), CPoint(110, 100));
    EXPECT_EQ(PlaceTip(900, 100, 200, 50, 1024, 738), CPoint(690, 100));
    EXPECT_EQ(PlaceTip(100, 700, 200, 50, 1024, 738), CPoint(110, 650));
}

TEST(FrameBars, KeyboardInputKeepsNineCharactersOrASevenByteKey)
{
    KeyboardInput k;
    k.Set("123456789012", 0);
    EXPECT_EQ(k.nLen, 9);
    EXPECT_STREQ(k.szText, "123456789");
    k.Set("60", 2);
    EXPECT_EQ(k.nLen, 2);
    EXPECT_EQ(std::memcmp(k.szText, "60\0\0\0\0\0", 7), 0);
    KeyboardWizard().dwCode = 5;
    k.Clear();
    EXPECT_EQ(k.nLen, 0);
    EXPECT_EQ(KeyboardWizard().dwCode, static_cast<DWORD>(-1));
}

} // namespace
