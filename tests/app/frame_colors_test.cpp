// Colour table, colour files and the settings routines.
#include "app/App.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "platform/core/FileIO.h"
#include "tests/support/TestSupport.h"

#include "platform/core/Codec.h"

#include "platform/ui/DC.h"
#include "tests/support/pages/ProgramBundle.h"
#include <QImage>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

class Colors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Paths are built and the table emptied before each test writes its own InitColor.cfg.
        BuildStartupPaths();
        SysControl().RemoveAll();
    }
    void TearDown() override { SysControl().RemoveAll(); }
    bvtest::TempProgramDir dir;
};

TEST_F(Colors, UnknownIdFallsBackTo84AndWithout84ToNone)
{
    // 缺省 is id 0x54, that is 84, and it is the colour returned for ids the table lacks, such as
    // 0x77.
    dir.write("InitColor.cfg", "[颜色]\n背景=01 1 2 3\n缺省=54 9 8 7\n");
    SysControl().Load(bvtest::ProgramBundle());
    EXPECT_EQ(SysCtrlGetColor(1), RGB(1, 2, 3));
    EXPECT_EQ(SysCtrlGetColor(0x77), RGB(9, 8, 7));
    // Setting the absent id 0x77 returns CLR_NONE_FOUND cast to int.
    EXPECT_EQ(SysControl().SetColor(0x77, CLR_NONE_FOUND, false), static_cast<int>(CLR_NONE_FOUND));

    dir.write("InitColor.cfg", "[颜色]\n背景=01 1 2 3\n");
    SysControl().Load(bvtest::ProgramBundle());
    // Once the file is reloaded without id 84 there is no fallback, so the lookup yields
    // CLR_NONE_FOUND.
    EXPECT_EQ(SysCtrlGetColor(0x77), CLR_NONE_FOUND);
}

TEST_F(Colors, BadLinesAreSkippedAndGoodOnesKept)
{
    // Only 甲 (id 16) and 丙 (id 17) parse: 坏 has no numbers, and 乙, id 18, has two components
    // instead of three.
    dir.write("InitColor.cfg", "[颜色]\n甲=10 255 0 0\n坏=zz\n乙=12 1 2\n丙=11 0 0 255\n");
    SysControl().Load(bvtest::ProgramBundle());
    EXPECT_EQ(SysControl().m_aColors.GetSize(), 2);
    EXPECT_EQ(SysCtrlGetColor(16), RGB(255, 0, 0));
    EXPECT_EQ(SysCtrlGetColor(17), RGB(0, 0, 255));
    // FindIndex returns 0xFFFF for an id that is not in the table.
    EXPECT_EQ(SysControl().m_aColors.FindIndex(18), 0xFFFF);
}

TEST_F(Colors, SchemeOverridesKnownIdsOnlyAndReadsOptions)
{
    dir.write("InitColor.cfg", "[颜色]\n背景=01 0 0 0\n边线=22 9 9 9\n缺省=54 1 1 1\n");
    // The scheme holds an id absent from the defaults, an unparsable line, and out-of-range
    // RefreshWay and Grid values.
    dir.write("my.clr", "[颜色]\n背景=1 ff0000\n外来=99 123456\n乱=xyz\n[Setup]\n简洁风格=1\nOddEvenBackDiff=1\n"
                        "RefreshWay=3\nGrid=4\n");
    SysControl().Load(bvtest::ProgramBundle());
    LoadColorScheme("my.clr", bvtest::ProgramBundle());
    EXPECT_EQ(SysCtrlGetColor(1), 0xFF0000u);
    EXPECT_EQ(SysControl().m_aColors.FindIndex(0x99), 0xFFFF); // not in the defaults: ignored
    EXPECT_EQ(PageDisplay().bPlainStyle, 1);
    EXPECT_EQ(PageDisplay().bOddEvenBackDiff, 1);
    EXPECT_EQ(PageDisplay().nRefreshWay, 0); // out of range reads as 0
    // Grid=4 is out of range too and reads as 0.
    EXPECT_EQ(PageDisplay().nGridStyle, 0);
    // The cached edge colour is id 0x22, 边线, from the defaults.
    EXPECT_EQ(CachedEdgeColor(), RGB(9, 9, 9));

    // a missing scheme keeps the defaults and reads the options as 0
    LoadColorScheme("none.clr", bvtest::ProgramBundle());
    // The background returns to InitColor's 0 instead of keeping my.clr's 0xFF0000.
    EXPECT_EQ(SysCtrlGetColor(1), 0u);
    EXPECT_EQ(PageDisplay().bPlainStyle, 0);
}

TEST_F(Colors, ShippedDefaultsCoverEveryDrawingId)
{
    dir.copyResource("InitColor.cfg");
    SysControl().Load(bvtest::ProgramBundle());
    for (DWORD id : {1u, 5u, 8u, 16u, 17u, 18u, 21u, 32u, 33u, 34u, 39u, 82u, 84u, 85u, 87u, 97u, 133u, 256u, 275u})
        EXPECT_NE(SysControl().m_aColors.FindIndex(id), 0xFFFF) << id;
    // ids are unique in the shipped file
    for (int i = 0; i < SysControl().m_aColors.GetSize(); ++i)
        EXPECT_EQ(SysControl().m_aColors.FindIndex(SysControl().m_aColors.ElementAt(i).dwId), i);
}

TEST_F(Colors, FontsReplaceAndUserFontsGo)
{
    dir.write("InitColor.cfg", "[颜色]\n");
    SysControl().Load(bvtest::ProgramBundle());
    ASSERT_NE(SysCtrlGetFont(24), nullptr);
    // Replacing the existing id 24 returns 1, and adding a new id returns 2.
    EXPECT_EQ(SysControl().SetFont(24, CreateFontEx("宋体", 16, 0, 0)), 1);
    EXPECT_EQ(SysControl().SetFont(0x10000, CreateFontEx("宋体", 16, 0, 0)), 2);
    EXPECT_EQ(SysControl().SetFont(0x10001, CreateFontEx("宋体", 16, 1, 0)), 2);
    SysControl().RemoveUserFonts();
    // 0x10001 is dropped while 0x10000 survives.
    EXPECT_NE(SysCtrlGetFont(0x10000), nullptr);
    EXPECT_EQ(SysCtrlGetFont(0x10001), nullptr);
}

TEST_F(Colors, SettingsRoutinesNeverCreateAFile)
{
    // Writing to a missing file returns 0 instead of creating the file.
    EXPECT_EQ(WriteIniString("Setup", "a", "1", "absent.cfg"), 0);
    EXPECT_FALSE(dir.exists("absent.cfg"));
    int v = 7;
    // The failed read leaves v at 7, and the default 3 is not stored.
    EXPECT_EQ(ReadIniInt("Setup", "a", &v, "absent.cfg", 3), 0);
    EXPECT_EQ(v, 7);

    dir.write("duZezera.cfg", "[Setup]\nx=1\n[Old]\nk=v\n");
    std::vector<UINT> list{3, 0, 42};
    // The list is written as values each followed by ';', here "3;0;42;". Reading it back returns
    // the count.
    EXPECT_EQ(WriteIniIntList("Setup", "L", &list, ProgramPaths().strCfgFile.c_str()), 1);
    std::vector<UINT> back;
    // The bare name and ProgramPaths().strCfgFile reach the same duZezera.cfg, which is why L
    // shows up in the text read below.
    EXPECT_EQ(ReadIniIntList("Setup", "L", &back, ProgramPaths().strCfgFile.c_str()), 3);
    EXPECT_EQ(back[2], 42u);
    // A null key removes the whole [Old] section, and a null value removes only key x.
    EXPECT_EQ(WriteIniString("Old", nullptr, nullptr, "duZezera.cfg"), 1);
    EXPECT_EQ(WriteIniString("Setup", "x", nullptr, "duZezera.cfg"), 1);
    std::string text = dir.read("duZezera.cfg");
    EXPECT_EQ(text.find("[Old]"), std::string::npos);
    EXPECT_EQ(text.find("x="), std::string::npos);
    EXPECT_NE(text.find("L=3;0;42;"), std::string::npos);
    CString s;
    EXPECT_EQ(ReadIniString("Setup", "missing", &s, "duZezera.cfg"), 0);
}

TEST_F(Colors, SettingReadsCountTheirLimitInGbkBytes)
{
    // 100 Chinese characters: 200 GBK bytes, 300 UTF-8 bytes
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "汉";
    dir.write("duZezera.cfg", "[Setup]\nLong=" + text + "\nMix=a" + text + "\n");
    struct Case {
        const char* key;
        std::size_t gbkBytes; // what the 127-byte read keeps
    } cases[] = {{"Long", 126}, {"Mix", 127}};
    for (const Case& c : cases) {
        CString s;
        ASSERT_EQ(ReadIniString("Setup", c.key, &s, "duZezera.cfg"), 1);
        EXPECT_EQ(Utf8ToGbk(s.c_str()).size(), c.gbkBytes) << c.key;
        EXPECT_TRUE(IsValidUtf8(s.c_str()));
    }
    std::vector<std::string> values;
    // Both [Setup] values come back in file order.
    ASSERT_EQ(ReadIniSectionValues("Setup", &values, "duZezera.cfg"), 2);
    EXPECT_EQ(Utf8ToGbk(values[0]).size(), 200u); // under the 255-byte limit: whole
}

} // namespace

// 价格小数带下画线: the decimals follow the whole part in the smaller underlined font, with their point
TEST_F(Colors, SplitDecimalsKeepTheirPoint)
{
    // A black image lets the white text be found by its gray level.
    QImage img(160, 30, QImage::Format_RGB32);
    img.fill(Qt::black);
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&img));
    LOGFONT lf{};
    lf.lfHeight = -15;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "宋体");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    // Returns the decimals font built from lf, which DrawTextClipped is given below.
    CFont* decimals = SysCtrlSetBaseFont(&lf);
    ASSERT_NE(decimals, nullptr);
    dc.SelectObject(&font);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    // whole is the width of "33" in the main font. point and fraction are the widths of "." and
    // ".81" in the decimals font.
    const int whole = dc.GetTextExtent("33", 2).cx;
    dc.SelectObject(decimals);
    const int point = dc.GetTextExtent(".", 1).cx, fraction = dc.GetTextExtent(".81", 3).cx;
    dc.SelectObject(&font);
    RECT r{0, 0, 160, 30};
    // The returned width is the whole part plus the decimals together with their point.
    EXPECT_EQ(DrawTextClipped(&dc, "33.81", -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER, decimals), whole + fraction);
    // The device is released before the image's pixels are read.
    dc.ReleaseDevice();
    // the point's ink between the whole part and the decimals
    int ink = 0;
    // Counts pixels with gray above 128 in the columns just past the whole part, where the point
    // is drawn.
    for (int x = whole; x < whole + point; ++x)
        for (int y = 0; y < img.height(); ++y)
            ink += qGray(img.pixel(x, y)) > 128;
    EXPECT_GT(ink, 0);
}
