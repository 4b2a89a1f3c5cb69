/*
 * Checks that RGB packs red in the low byte (0x00BBGGRR) and that GetTickCount never steps back
 * and reflects a sleep.
 */
#include "platform/core/Tick.h"
#include "platform/core/WinTypes.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

TEST(WinTypes, ColorRefIsBgr)
{
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

TEST(Tick, Monotonic)
{
    // never steps back between reads, and a pause shows as at least its length
    DWORD prev = GetTickCount();
    for (int i = 0; i < 10000; ++i) {
        const DWORD now = GetTickCount();
        // Taken as unsigned 32-bit, a difference below 0x80000000 means now is not behind prev,
        // even across a wraparound.
        ASSERT_LT(static_cast<DWORD>(now - prev), 0x80000000u) << "went back at read " << i;
        prev = now;
    }
    const DWORD before = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - before), 30u);
}
