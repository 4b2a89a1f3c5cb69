#include "platform/core/Tick.h"
#include "platform/core/WinTypes.h"

#include <gtest/gtest.h>

TEST(WinTypes, ColorRefIsBgr)
{
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

TEST(Tick, Monotonic)
{
    DWORD a = GetTickCount();
    DWORD b = GetTickCount();
    EXPECT_LE(static_cast<DWORD>(b - a), 1000u);
}
