// The first start in a fresh program folder, logged in to the station up to the start page: nothing
// a first start lacks (no formula store, no start screen saved yet) is logged as an error.
#include "support/StationFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FreshStart : public StationFrame {};

TEST_F(FreshStart, LogsNoErrorForWhatAFirstStartHasNotYet)
{
    // the start page stands: the start screen step has run
    ASSERT_NE(Page(), nullptr);
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget()->window(), bvtest::screenFile("fresh_start")));
    const std::string log = dir.read("log.txt");
    EXPECT_EQ(log.find("屏幕文件有误"), std::string::npos) << log;
    EXPECT_EQ(log.find("former.idx失败"), std::string::npos) << log;
}

} // namespace
