// The colour settings: the cross-hair colour's XOR form and what OK writes into the scheme.
#include "app/App.h"
#include "app/ColorSetDlg.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "tests/support/TestSupport.h"
#include "tests/support/pages/ProgramBundle.h"

#include <gtest/gtest.h>

namespace {

class ColorDialog : public ::testing::Test {
protected:
    // Writes defaults with the given background and a scheme that overrides only 上涨, then loads
    // both. The case loop calls it again to rebuild the table for each background.
    void Prepare(const char* back)
    {
        dir.write("InitColor.cfg", std::string("[颜色]\n背景=01 ") + back + "\n十字=27 255 0 0\n上涨=10 255 0 0\n");
        dir.write("s.clr", "[颜色]\n上涨=10 ff00\n[Setup]\nGrid=1\n");
        BuildStartupPaths();
        SysControl().Load(bvtest::ProgramBundle());
        LoadColorScheme("s.clr", bvtest::ProgramBundle());
    }
    void TearDown() override { SysControl().RemoveAll(); }
    bvtest::TempProgramDir dir;
};

TEST_F(ColorDialog, CrossHairIsShownAndStoredAsXorWithTheBackground)
{
    struct Case {
        const char* back;
        COLORREF shown;
    } cases[] = {{"0 0 0", RGB(255, 0, 0)}, {"255 255 255", RGB(0, 255, 255)}};
    for (const Case& c : cases) {
        Prepare(c.back);
        CColorSetDlg d("s.clr");
        // Open fills the rows without a modal loop, so OnOK can be called directly.
        d.Open();
        ASSERT_GE(d.m_nRow39, 0);
        EXPECT_EQ(d.m_aRows[d.m_nRow39].clrEdit, c.shown) << c.back;
        d.m_aRows[d.m_nRow39].clrEdit = RGB(0, 0, 255);
        d.OnOK();
        const COLORREF back = SysCtrlGetColor(1);
        // The edit to RGB(0, 0, 255), which is 0xff0000, is stored as 0xff0000 against black and
        // 0x00ffff against white. The mask keeps the XOR within 24 bits.
        EXPECT_EQ(SysCtrlGetColor(39), (back ^ RGB(0, 0, 255)) & 0xFFFFFF) << c.back;
    }
}

TEST_F(ColorDialog, OkWritesExactlyTheColoursThatDifferFromTheDefaults)
{
    Prepare("0 0 0");
    CColorSetDlg d("s.clr");
    d.Open();
    EXPECT_EQ(d.Title(), "颜色设置, 当前颜色文件:s.clr");
    EXPECT_EQ(d.m_nGrid, 1);
    const std::string before = dir.read("s.clr");
    d.OnOK(); // nothing changed: the file stays
    EXPECT_EQ(dir.read("s.clr"), before);

    // RowOf maps a colour id to its row, here id 1, the background.
    d.m_aRows[d.RowOf(1)].clrEdit = RGB(0, 0, 64);
    d.m_nGrid = 3;
    d.OnOK();
    std::string after = dir.read("s.clr");
    EXPECT_NE(after.find("背景=1 400000"), std::string::npos);
    EXPECT_NE(after.find("上涨=10 ff00"), std::string::npos); // still differs from the defaults
    // the cross-hair's stored XOR value follows the new background
    EXPECT_NE(after.find("十字=27 4000ff"), std::string::npos);
    EXPECT_NE(after.find("Grid=3"), std::string::npos);
    EXPECT_EQ(SysCtrlGetColor(1), RGB(0, 0, 64));
    EXPECT_EQ(PageDisplay().nGridStyle, 3);
}

} // namespace
