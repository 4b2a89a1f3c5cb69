// Start-up paths, the settings-file check and the single-instance gate.
#include "app/App.h"
#include "pages/core/ProgramPaths.h"
#include "pages/MainFrameFiles.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Prompts are cleared before and after each test, so each test's prompt log holds only its own
// messages.
class Startup : public ::testing::Test {
protected:
    void SetUp() override { ClearPrompts(); }
    void TearDown() override { ClearPrompts(); }
    // The program directory, ending with its backslash.
    std::string Home() const { return dir.path().string() + "\\"; }
    bvtest::TempProgramDir dir;
};

TEST_F(Startup, DataDirectoriesResolveAgainstTheProgramDirectory)
{
    struct Case {
        const char* profile;
        std::string data, qh;
        BYTE bits;
    };
    std::filesystem::create_directory(dir.path() / "data");
    // bDataDirs is 3 when both directories resolve into the program directory, 2 when only
    // QhDataDir does, and 0 when neither is set. A missing QhDataDir follows DataDir.
    const Case cases[] = {
        // a directory ends with its separator, so that the files below it join on
        {"[System]\nDataDir=.\\data\n", Home() + "data\\", Home() + "data\\", 3},
        {"[System]\nDataDir=D:\\quotes\nQhDataDir=.\\data\\\n", "D:\\quotes\\", Home() + "data\\", 2},
        {"[System]\nDataDir=.\\\n", Home(), Home(), 3},
        {"[System]\n", "", "", 0},
    };
    for (const Case& c : cases) {
        dir.write("bvterm.ini", c.profile);
        BuildStartupPaths();
        EXPECT_EQ(std::string(ProgramPaths().strDataDir.c_str()), c.data) << c.profile;
        EXPECT_EQ(std::string(ProgramPaths().strQhDataDir.c_str()), c.qh) << c.profile;
        EXPECT_EQ(ProgramPaths().bDataDirs, c.bits) << c.profile;
    }
    // These names are fixed under the program directory whatever the profile holds.
    EXPECT_EQ(std::string(ProgramPaths().strCfgFile.c_str()), Home() + "duZezera.cfg");
    EXPECT_EQ(std::string(ProgramPaths().strTradeDir2.c_str()), Home() + "VuZoved2\\");
    EXPECT_EQ(std::string(ProgramPaths().strProfile.c_str()), Home() + "bvterm.ini");
}

TEST_F(Startup, MissingSettingsFileEndsWithItsPath)
{
    BuildStartupPaths();
    // With no duZezera.cfg the check fails and shows one prompt holding the file's full path.
    EXPECT_FALSE(CheckSettingsFileAndReadOptions());
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(std::string(GetPromptLog()[0].text.c_str()), dir.file("duZezera.cfg") + " 不存在!");

    dir.write("duZezera.cfg", "[Setup]\n小数划线=1\n图表间隔=3\n");
    EXPECT_TRUE(CheckSettingsFileAndReadOptions());
    // 小数划线=1 sets the underline, while the unset link option reads as 0.
    EXPECT_EQ(PageDisplay().bPriceUnderline, 1);
    EXPECT_EQ(PageDisplay().bLinkWindows, 0);
    FrameSettings settings;
    settings.Read(dir.file("duZezera.cfg"), dir.file("VuZoved.ini"), dir.file("bvterm.ini"));
    // The chart gap is read as a float: 3 gives 3.0.
    EXPECT_EQ(settings.fChartGap, 3.0f);
}

TEST_F(Startup, ASecondCopyInTheSameDirectoryRaisesTheFirst)
{
    const std::string home = Home();
    CInstanceGate first;
    int raised = 0;
    // only the copy holding the directory's lock listens
    ASSERT_FALSE(first.Listen(home, [&] { ++raised; }));
    ASSERT_TRUE(first.Acquire(home));
    ASSERT_TRUE(first.Listen(home, [&] { ++raised; }));
    CInstanceGate other;
    // No copy holds a lock for that other directory, so there is nothing to raise.
    EXPECT_FALSE(other.RaiseRunningInstance(home + "elsewhere\\"));
    CInstanceGate second;
    EXPECT_FALSE(second.Acquire(home));
    EXPECT_FALSE(second.Listen(home, [] {})); // and does not take the first one's socket away
    EXPECT_TRUE(second.RaiseRunningInstance(home));
    QElapsedTimer t;
    t.start();
    // The raise reaches the first copy through the event loop, so events are pumped for up to
    // three seconds until the callback runs.
    while (!raised && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(raised, 1);
}

} // namespace
