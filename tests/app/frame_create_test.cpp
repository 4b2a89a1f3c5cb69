// The frame's creation stops where a file it must keep open cannot be had.
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "tests/support/ui/FrameTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FrameCreate : public bvtest::FrameTest {};

// The ex-rights files cannot be made where the information directory should be (a file of that name
// lies there): the user is told, and no frame comes up to run without them.
TEST_F(FrameCreate, FailsWhenTheExRightsFilesCannotBeOpened)
{
    dir.write("blocked", "not a directory");
    WritePrivateProfileString("System", "ZqzxDir", dir.file("blocked") + "/Info/", "bvterm.ini");
    PushPromptAnswer(IDOK);
    EXPECT_EQ(MakeFrame(false), nullptr);
    bool told = false;
    for (const PromptRecord& p : GetPromptLog())
        told = told || std::string(p.text.c_str()) == "无法打开Fhkg文件！";
    EXPECT_TRUE(told);

    // where they can be made, the frame starts and finds them
    WritePrivateProfileString("System", "ZqzxDir", dir.file("Info") + "/", "bvterm.ini");
    ASSERT_NE(MakeFrame(false), nullptr);
    EXPECT_TRUE(FileExists(dir.file("Info") + "/FhkgSz.Idx"));
}

} // namespace
