// Requests built by the start-up steps.
#include "app/MainFrame.h"
#include "app/NewsController.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameSteps, NewsCounterRequestIsFullySet)
{
    auto p = BuildNewsCounterRequest(0x1234, 0x01020304, 0xA0B0C0D0);
    // Each argument lands little-endian at a fixed spot: 0x1234 as 34 12 at bytes 8–9, the second
    // at bytes 13–16 and the third at 20–23; every other byte is fixed too.
    const std::array<BYTE, 26> expect = {0x10, 0x6A, 0,    0,    0, 0, 0, 0,    0x34, 0x12, 2,    0, 0,
                                         0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0, 0, 0};
    EXPECT_EQ(p, expect);
}

} // namespace
