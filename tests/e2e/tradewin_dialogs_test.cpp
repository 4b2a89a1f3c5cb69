// The small trade dialogs as a user works them: the password dialog in both modes, the
// three-button confirmation, the order-program list; each rendered to build/screens/.
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogCommon.h"
#include "tests/support/TestSupport.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/TradeLoginDlg.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Pending events are processed so the typed texts are painted before the dialog is rendered to its
// PNG.
void Shot(CDialog& d, const std::string& name)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile(name)));
}

TEST(TradeSmallDialogs, PasswordDialogChangesAndChecks)
{
    ClearPrompts();
    struct Case {
        bool check;
        const char *old, *typed, *confirm, *target;
        bool ends, matched;
        const char* after; // the caller's string afterwards
        const char* oldAfter;
    };
    // In change mode, abc123 against abc124 is refused: the caller's string stays "old" and
    // m_strOld stays empty. A match writes abc123 and keeps the old "old". In check mode both
    // cases end with IDOK: "pw" matches the target, while "px" leaves m_bResult false and the
    // target untouched.
    const Case cases[] = {
        {false, "old", "abc123", "abc124", "old", false, false, "old", ""}, // mismatch: the dialog stays
        {false, "old", "abc123", "abc123", "old", true, true, "abc123", "old"},
        {true, "", "pw", "", "pw", true, true, "pw", ""},
        {true, "", "px", "", "pw", true, false, "pw", ""},
    };
    for (const Case& c : cases) {
        ClearPrompts();
        std::string target = c.target;
        CPasswordDlg dlg("", &target, c.check ? 1 : 0);
        bool oldShown = false;
        std::string left;
        PushDialogHandler([&](CDialog& d) {
            oldShown = d.GetDlgItem(IDC_PW_OLD)->IsWindowVisible();
            d.SetDlgItemText(IDC_PW_OLD, c.old);
            d.SetDlgItemText(IDC_PW_NEW, c.typed);
            d.SetDlgItemText(IDC_PW_CONFIRM, c.confirm);
            Shot(d, c.check ? "trade_password_check" : "trade_password_change");
            d.SendMessage(WM_COMMAND, IDOK, 0);
            // a refusal keeps the dialog open with its message; the user then cancels
            if (!GetPromptLog().empty()) {
                left = d.GetDlgItemText(IDC_PW_NEW).c_str();
                d.OnCancel();
            }
        });
        const INT_PTR r = dlg.DoModal();
        EXPECT_EQ(oldShown, !c.check) << c.typed;
        EXPECT_EQ(r == IDOK, c.ends) << c.typed;
        EXPECT_EQ(dlg.m_bResult, c.matched) << c.typed;
        EXPECT_EQ(target, c.after) << c.typed;
        EXPECT_EQ(dlg.m_strOld, c.oldAfter) << c.typed;
        if (!c.ends) {
            ASSERT_FALSE(GetPromptLog().empty());
            EXPECT_EQ(std::string(GetPromptLog().back().text.c_str()), "两次密码输入不一致!");
            EXPECT_EQ(left, "") << "a refused password is not left in its edit";
        }
    }
    ClearPrompts();
}

TEST(TradeSmallDialogs, PasswordKeypadTypesIntoItsEditAndEnterMovesOn)
{
    std::string target = "x";
    CPasswordKeypad keypad;
    CPasswordDlg dlg("", &target, 0);
    dlg.m_pKeypad = &keypad;
    std::string typed, faces;
    bool enterMovedOn = false;
    PushDialogHandler([&](CDialog& d) {
        // Enter in the old password goes on to the new one instead of closing the dialog
        d.GotoDlgCtrl(d.GetDlgItem(IDC_PW_OLD));
        MSG m{};
        m.message = WM_KEYDOWN;
        m.wParam = VK_RETURN;
        // A true return means the dialog took the Enter itself rather than letting it close the
        // dialog.
        EXPECT_TRUE(d.PreTranslateMessage(&m));
        auto onNew = [&] { return CWnd::FromWidget(d.GetWidget()->focusWidget()) == d.GetDlgItem(IDC_PW_NEW); };
        // The move of focus may be carried out later, so the test polls for it before recording
        // the result.
        bvtest::WaitFor(onNew);
        enterMovedOn = onNew();
        // the old password's keypad: two digits, a backspace, one more digit, then closed
        PushDialogHandler([&](CDialog& pad) {
            // The faces of the ten digit keys are recorded because expectations are built from
            // them, not from literal digits.
            for (UINT k = 0; k < 10; ++k)
                faces += pad.GetDlgItemText(static_cast<int>(IDC_KP_FIRST + k)).c_str();
            Shot(pad, "trade_password_keypad");
            // Keys 3 and 5 type faces[3] and faces[5], key 10 (the backspace) drops faces[5], and
            // key 7 adds faces[7]. That leaves faces[3] followed by faces[7].
            for (UINT k : {3u, 5u, 10u, 7u})
                pad.SendMessage(WM_COMMAND, IDC_KP_FIRST + k, 0);
            pad.OnOK();
        });
        d.SendMessage(WM_COMMAND, IDC_PW_KEYPAD_FIRST + 2, 0);
        // the keypad's digits land in the box as a whole
        bvtest::WaitFor([&] {
            return faces.size() == 10 && d.GetDlgItemText(IDC_PW_OLD).c_str() == std::string() + faces[3] + faces[7];
        });
        typed = d.GetDlgItemText(IDC_PW_OLD).c_str();
        // Cancel ends DoModal. The caller's string is not checked; only the edit's content is.
        d.OnCancel();
    });
    dlg.DoModal();
    EXPECT_TRUE(enterMovedOn);
    ASSERT_EQ(faces.size(), 10u);
    EXPECT_EQ(typed, std::string() + faces[3] + faces[7]);
}

TEST(TradeSmallDialogs, ConfirmationButtonsGiveTheirResults)
{
    struct Case {
        const char *b3, *b4;
        UINT press;
        int result;
        bool shown3, shown4;
    };
    // The button pressed maps to Run's result: OK gives 1, the third button 2, the fourth 4 and
    // Cancel 0. An empty label hides its button.
    const Case cases[] = {{"", "", IDOK, 1, false, false},
                          {"放弃", "", IDC_C3_B3, 2, true, false},
                          {"放弃", "宣告撤单", IDC_C3_B4, 4, true, true},
                          {"放弃", "宣告撤单", IDCANCEL, 0, true, true}};
    for (const Case& c : cases) {
        CConfirm3Dlg dlg("行权操作", "合约: m2405-C-3000\r\n可用: 3手", "执行", c.b3, c.b4);
        bool shown3 = false, shown4 = false;
        PushDialogHandler([&](CDialog& d) {
            shown3 = d.GetDlgItem(IDC_C3_B3)->IsWindowVisible();
            shown4 = d.GetDlgItem(IDC_C3_B4)->IsWindowVisible();
            // Only cases with all four buttons visible render; both write the same file.
            if (c.shown4)
                Shot(d, "trade_confirm3");
            d.SendMessage(WM_COMMAND, c.press, 0);
        });
        EXPECT_EQ(dlg.Run(), c.result) << c.press;
        EXPECT_EQ(shown3, c.shown3);
        EXPECT_EQ(shown4, c.shown4);
    }
}

TEST(TradeSmallDialogs, OrderProgramsAreAddedModifiedAndRemovedInTheCallersLists)
{
    // A real file is created because browsing accepts only an existing path, as the nonexistent
    // one at 302 shows.
    const std::string tool = (std::filesystem::temp_directory_path() / "bv_order_prog_tool").string();
    std::ofstream(tool) << "#!/bin/sh\n";
    std::vector<std::string> names = {"快期", "博易"}, paths = {"/opt/a/run", "/opt/b/run"};
    COrderProgDlg dlg(names, paths);
    std::string proposed, shownName, shownPath;
    PushDialogHandler([&](CDialog& d) {
        auto* l = static_cast<CListBox*>(d.GetDlgItem(IDC_OP_LIST));
        // "增加": the edit dialog proposes the next name; "浏览" takes an existing file only
        PushDialogHandler([&](CDialog& e) {
            EXPECT_EQ(e.GetTemplateID(), IDD_ORDERPROGEDIT);
            proposed = e.GetDlgItemText(IDC_PE_NAME).c_str();
            PushFileDialogAnswer("/nonexistent/dir/tool");
            e.SendMessage(WM_COMMAND, IDC_PE_BROWSE, 0);
            // The nonexistent path is rejected, so the path edit stays empty.
            EXPECT_EQ(std::string(e.GetDlgItemText(IDC_PE_PATH).c_str()), "");
            PushFileDialogAnswer(tool.c_str());
            e.SendMessage(WM_COMMAND, IDC_PE_BROWSE, 0);
            Shot(e, "trade_order_program_edit");
            e.OnOK();
        });
        // Accepting the proposed name and the tool path appends a third line and selects it, at
        // index 2.
        d.SendMessage(WM_COMMAND, IDC_OP_ADD, 0);
        EXPECT_EQ(l->GetCount(), 3);
        EXPECT_EQ(l->GetCurSel(), 2);
        // an added line with an empty name changes nothing
        PushDialogHandler([](CDialog& e) {
            e.SetDlgItemText(IDC_PE_NAME, "");
            e.OnOK();
        });
        // An empty name is rejected by the add, so the count stays at 3.
        d.SendMessage(WM_COMMAND, IDC_OP_ADD, 0);
        EXPECT_EQ(l->GetCount(), 3);
        // the first line renamed in the edit dialog, then the last removed: the selection goes
        // to the first line
        l->SetCurSel(0);
        PushDialogHandler([&](CDialog& e) {
            shownName = e.GetDlgItemText(IDC_PE_NAME).c_str();
            shownPath = e.GetDlgItemText(IDC_PE_PATH).c_str();
            e.SetDlgItemText(IDC_PE_NAME, "快期V3");
            e.SetDlgItemText(IDC_PE_PATH, "/opt/a/run3");
            e.OnOK();
        });
        d.SendMessage(WM_COMMAND, IDC_OP_MODIFY, 0);
        Shot(d, "trade_order_programs");
        l->SetCurSel(2);
        // Removing the third line, the one just added, moves the selection back to the first line.
        d.SendMessage(WM_COMMAND, IDC_OP_REMOVE, 0);
        EXPECT_EQ(l->GetCurSel(), 0);
        d.OnOK();
    });
    dlg.DoModal();
    // With two programs already listed, the proposed name numbers the new one 3.
    EXPECT_EQ(proposed, "网上交易程序3");
    EXPECT_EQ(shownName, "快期");
    EXPECT_EQ(shownPath, "/opt/a/run");
    // The added line was removed and the first was renamed, so the lists are back to two entries.
    EXPECT_EQ(names, (std::vector<std::string>{"快期V3", "博易"}));
    EXPECT_EQ(paths, (std::vector<std::string>{"/opt/a/run3", "/opt/b/run"}));
    std::filesystem::remove(tool);
}

} // namespace
