// The colour settings window (rows, the colour chooser on a double click, OK and Cancel, the
// option buttons), the frame's colour commands, and the exit confirmation's three answers.
#include "app/App.h"
#include "app/BlankView.h"
#include "app/ColorSetDlg.h"
#include "app/ExitDlg.h"
#include "app/MainFrame.h"
#include "pages/PageDoc.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "platform/ui/DialogCommon.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QAbstractButton>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using bvtest::WaitFor;

// presses a dialog button as the user would
void Click(CDialog& d, int id)
{
    CWnd* w = d.GetDlgItem(id);
    ASSERT_NE(w, nullptr) << id;
    // Only controls backed by a QAbstractButton can be pressed this way, and the id is streamed
    // into each failure message to name the control that was missing.
    auto* b = qobject_cast<QAbstractButton*>(w->GetWidget());
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

// double-clicks the row's name cell as the user would
void DoubleClickRow(CDialog& d, int row)
{
    // Column 0 holds the colour's number and column 1 its name, and the click lands 5 pixels
    // inside the name cell's top-left corner.
    auto* g = dynamic_cast<CGridCtrl*>(d.GetDlgItem(IDC_COLOR_GRID));
    ASSERT_NE(g, nullptr);
    CRect rc;
    ASSERT_TRUE(g->GetCellRect(row, 1, rc)) << row;
    bvtest::clickAt(g->GetWidget(), rc.left + 5, rc.top + 5, true);
}

// Returns one [name] section's lines, each with its newline, up to the next line that opens with
// '['. For "[颜色]\nA=1\n[Setup]\n" and "颜色" it gives "A=1\n", and an absent section gives an empty
// string.
std::string Section(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("[" + name + "]");
    if (at == std::string::npos)
        return {};
    const std::size_t from = text.find('\n', at) + 1;
    const std::size_t to = text.find("\n[", from);
    return text.substr(from, to == std::string::npos ? std::string::npos : to + 1 - from);
}

class ColorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        // InitColor.cfg lists hex ids with decimal red, green and blue values, so 背景 is id 1, 十字
        // id 39, 上涨 id 16 and 下跌 id 17. The grid's rows follow this file's order.
        dir.write("InitColor.cfg", "[颜色]\n背景=01 0 0 0\n十字=27 255 0 0\n上涨=10 255 0 0\n下跌=11 0 255 0\n");
        // The scheme stores hex COLORREF values in the form 0x00BBGGRR, so "ff00" is RGB(0, 255,
        // 0). Only 上涨 differs from its default, and Grid=1 is what the radio buttons are checked
        // against.
        dir.write("s.clr", "[颜色]\n上涨=10 ff00\n[Setup]\n简洁风格=0\nOddEvenBackDiff=0\nRefreshWay=0\nGrid=1\n");
        BuildStartupPaths();
        // The defaults load first and the scheme then overrides the ids it shares with them.
        SysControl().Load(bvtest::ProgramBundle());
        LoadColorScheme("s.clr", bvtest::ProgramBundle());
    }
    void TearDown() override
    {
        // Empties the shared colour table so that the next Load starts from nothing.
        SysControl().RemoveAll();
        ClearPrompts();
    }
    bvtest::TempProgramDir dir;
};

TEST_F(ColorWindow, DoubleClickChoosesAColourAndOkWritesOnlyTheDifferences)
{
    // Chooser answers are used in queue order: the first double click gets RGB(0, 0, 64), and the
    // second chooser is cancelled.
    PushColorDialogAnswer(RGB(0, 0, 64));
    PushColorDialogAnswer(RGB(1, 2, 3), FALSE); // the second choice is cancelled
    PushDialogHandler([](CDialog& d) {
        EXPECT_EQ(d.GetWindowText(), CString("颜色设置, 当前颜色文件:s.clr"));
        auto* list = dynamic_cast<CGridCtrl*>(d.GetDlgItem(IDC_COLOR_GRID));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->m_bMode, 2);
        ASSERT_EQ(list->GetRowCount(), 4);
        EXPECT_EQ(list->GetItemText(0, 0), "1");
        EXPECT_EQ(list->GetItemText(2, 1), "上涨");
        EXPECT_EQ(list->GetRowKey(2), RGB(0, 255, 0)); // the scheme's colour
        EXPECT_EQ(list->GetRowKey(1), RGB(255, 0, 0)); // XOR with black
        DoubleClickRow(d, 0);
        EXPECT_EQ(list->GetRowKey(0), RGB(0, 0, 64));
        DoubleClickRow(d, 3);
        // The cancelled chooser leaves row 3 at 下跌's default.
        EXPECT_EQ(list->GetRowKey(3), RGB(0, 255, 0));
        // the colour rows as the user sees them: each number on its colour
        d.GetWidget()->repaint();
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("color_dialog")));
        const QImage img = list->GetWidget()->grab().toImage();
        CRect rc;
        ASSERT_TRUE(list->GetCellRect(0, 0, rc));
        // The pixel is sampled 4 pixels in from the number cell's right edge and 3 down, where the
        // cell shows its row's colour.
        EXPECT_EQ(img.pixelColor(rc.right - 4, rc.top + 3), QColor(0, 0, 64));
        ASSERT_TRUE(list->GetCellRect(2, 0, rc));
        EXPECT_EQ(img.pixelColor(rc.right - 4, rc.top + 3), QColor(0, 255, 0));
        Click(d, IDOK);
    });
    CColorSetDlg dlg("s.clr");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // the background differs; the cross-hair keeps its shown colour, so its stored XOR follows
    // the background; "上涨" still differs from the defaults; "下跌" does not
    EXPECT_EQ(Section(dir.read("s.clr"), "颜色"), "背景=1 400000\n十字=27 4000ff\n上涨=10 ff00\n");
    EXPECT_EQ(SysCtrlGetColor(1), RGB(0, 0, 64));
    EXPECT_EQ(SysCtrlGetColor(0x11), RGB(0, 255, 0)); // unchanged default
    // RGB(255, 0, 64) is 0x4000ff, the stored XOR form held in the table, not the colour shown in
    // the grid.
    EXPECT_EQ(SysCtrlGetColor(39), RGB(255, 0, 64));
}

TEST_F(ColorWindow, CancelChangesNothing)
{
    // The whole file is compared byte for byte, so any write at all on Cancel would show.
    const std::string before = dir.read("s.clr");
    PushColorDialogAnswer(RGB(9, 9, 9));
    PushDialogHandler([](CDialog& d) {
        DoubleClickRow(d, 0);
        // The plain-style button and the fourth grid button are pressed before Cancel, and the
        // globals must still hold s.clr's 简洁风格=0 and Grid=1.
        Click(d, IDC_COLOR_PLAIN);
        Click(d, IDC_COLOR_GRID_FIRST + 3);
        Click(d, IDCANCEL);
    });
    CColorSetDlg dlg("s.clr");
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dir.read("s.clr"), before);
    EXPECT_EQ(SysCtrlGetColor(1), RGB(0, 0, 0));
    EXPECT_EQ(PageDisplay().bPlainStyle, 0);
    EXPECT_EQ(PageDisplay().nGridStyle, 1);
}

TEST_F(ColorWindow, OptionButtonsWriteTheirSetupKeys)
{
    struct Case {
        int button;
        const char* line; // as written into [Setup]
        const BYTE* global;
        BYTE value;
    } cases[] = {
        {IDC_COLOR_PLAIN, "简洁风格=1", &PageDisplay().bPlainStyle, 1},
        {IDC_COLOR_ODD_EVEN, "OddEvenBackDiff=1", &PageDisplay().bOddEvenBackDiff, 1},
        {IDC_COLOR_REFRESH_FIRST + 2, "RefreshWay=2", &PageDisplay().nRefreshWay, 2},
        {IDC_COLOR_GRID_FIRST + 3, "Grid=3", &PageDisplay().nGridStyle, 3},
        {IDC_COLOR_GRID_FIRST, "Grid=0", &PageDisplay().nGridStyle, 0},
    };
    for (const Case& c : cases) {
        // SetUp and TearDown are repeated for each case so that each press starts from freshly
        // written files and a reloaded table.
        SetUp();
        PushDialogHandler([&](CDialog& d) {
            // the buttons show the stored options
            EXPECT_EQ(d.GetCheckedRadioButton(IDC_COLOR_GRID_FIRST, IDC_COLOR_GRID_FIRST + 3),
                      IDC_COLOR_GRID_FIRST + 1);
            EXPECT_EQ(d.GetCheckedRadioButton(IDC_COLOR_REFRESH_FIRST, IDC_COLOR_REFRESH_FIRST + 2),
                      IDC_COLOR_REFRESH_FIRST);
            Click(d, c.button);
            Click(d, IDOK);
        });
        CColorSetDlg dlg("s.clr");
        ASSERT_EQ(dlg.DoModal(), IDOK) << c.line;
        const std::string setup = Section(dir.read("s.clr"), "Setup");
        // Only the line's presence is checked, because the other [Setup] keys stay in the section.
        EXPECT_NE(setup.find(c.line), std::string::npos) << setup;
        EXPECT_EQ(*c.global, c.value) << c.line;
        // only the changed option was written; the colours were not touched
        EXPECT_EQ(Section(dir.read("s.clr"), "颜色"), "上涨=10 ff00\n") << c.line;
        TearDown();
    }
}

TEST(ExitDialog, ButtonsGiveTheirResultsAndTheFlagsShowWarningAndSave)
{
    // The fields are the two constructor flags, the button pressed and the m_bResult expected: 1
    // for OK, 2 for save and 0 for Cancel.
    struct Case {
        BYTE download, noSave;
        int press;
        BYTE result;
    } cases[] = {
        {0, 0, IDOK, 1},
        {1, 0, IDC_EXIT_SAVE, 2},
        {0, 0, IDCANCEL, 0},
        {1, 1, IDOK, 1},
    };
    for (const Case& c : cases) {
        PushDialogHandler([&](CDialog& d) {
            EXPECT_EQ(d.GetDlgItem(IDC_EXIT_WARNING)->IsWindowVisible(), c.download != 0);
            EXPECT_EQ(d.GetDlgItem(IDC_EXIT_SAVE)->IsWindowVisible(), c.noSave == 0);
            if (c.noSave) // the hidden choice cannot be taken through its id either
                d.SendMessage(WM_COMMAND, IDC_EXIT_SAVE, 0);
            Click(d, c.press);
        });
        CExitDlg dlg(c.download, c.noSave);
        dlg.DoModal();
        // In the last case the save command was sent first, yet the result is still OK's 1.
        EXPECT_EQ(dlg.m_bResult, c.result) << c.press;
    }
}

class ColorFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        // The frame is assembled from copies of the shipped resources, including default.clr,
        // black.clr and blue.clr.
        for (const char* r : {"duZezera.cfg", "Menu.Cfg", "MenuTrade.Cfg", "InitColor.cfg", "JyTime.cfg",
                              "NightTrade.cfg", "BlkIdSys.cfg", "BlkAttr.cfg", "bvterm.ini", "default.clr", "black.clr",
                              "blue.clr", "former.cfg", "FormFun.cfg", "Enter.dat"})
            dir.copyResource(r);
    }
    void TearDown() override
    {
        // Closes the frame through its handle with a limit of 3000. hFrame is 0 when no frame was
        // made.
        bvtest::CloseFrame(hFrame, 3000);
        SysControl().RemoveAll();
        ClearPrompts();
    }
    // Paths are built before assembly. The handle is kept for TearDown, and a failed assembly
    // returns nullptr and leaves hFrame at 0.
    CMainFrame* MakeFrame()
    {
        BuildStartupPaths();
        CMainFrame* f = AssembleMainFrame("BrenvikVelmar", false);
        if (!f)
            return nullptr;
        hFrame = f->m_hWnd;
        return f;
    }
    bvtest::TempProgramDir dir;
    HWND hFrame = 0;
};

TEST_F(ColorFrame, StyleCommandLoadsItsSchemeAndTheColourCommandEditsIt)
{
    CMainFrame* f = MakeFrame();
    ASSERT_NE(f, nullptr);
    // The command stores blue.clr's name in the profile under System and makes that scheme's
    // colours and options current.
    f->SendMessage(WM_COMMAND, ID_COLOR_STYLE_FIRST + 1); // "蓝底"
    const std::string stored = GetPrivateProfileString("System", "颜色文件", "", ProgramPaths().strProfile.c_str());
    EXPECT_NE(stored.find("blue.clr"), std::string::npos) << stored;
    // 0x401000 and grid style 3 are what the test expects blue.clr to supply.
    EXPECT_EQ(SysCtrlGetColor(1), 0x401000u);
    EXPECT_EQ(PageDisplay().nGridStyle, 3);

    PushColorDialogAnswer(RGB(0, 0, 32));
    std::string title;
    PushDialogHandler([&](CDialog& d) {
        title = d.GetWindowText().c_str();
        DoubleClickRow(d, 0);
        Click(d, IDOK);
    });
    // The colour command opens the settings dialog on the current scheme, so its title names
    // blue.clr and its OK writes into that file.
    f->SendMessage(WM_COMMAND, ID_COLOR_SETTINGS);
    EXPECT_NE(title.find("blue.clr"), std::string::npos) << title;
    EXPECT_EQ(SysCtrlGetColor(1), RGB(0, 0, 32));
    // RGB(0, 0, 32) is stored as the hex COLORREF 200000 under id 1.
    EXPECT_NE(dir.read("blue.clr").find("背景=1 200000"), std::string::npos);
}

} // namespace
