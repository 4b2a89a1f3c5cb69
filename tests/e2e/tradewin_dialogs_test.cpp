// The small trade dialogs as a user works them: the password dialog in both modes, the
// three-button confirmation, the order-program list; each rendered to build/screens/.
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"
#include "tests/support/TestSupport.h"
#include "trading/ui/OrderDlg.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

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
        const char *typed, *confirm, *target;
        bool ends, matched;
        const char* after; // the caller's string afterwards
    };
    const Case cases[] = {
        {false, "abc123", "abc124", "old", false, false, "old"}, // mismatch: the dialog stays
        {false, "abc123", "abc123", "old", true, true, "abc123"},
        {true, "pw", "", "pw", true, true, "pw"},
        {true, "px", "", "pw", true, false, "pw"},
    };
    for (const Case& c : cases) {
        ClearPrompts();
        std::string target = c.target;
        CTradePasswordDlg dlg(c.check, target);
        PushDialogHandler([&](CDialog& d) {
            d.SetDlgItemText(IDC_PW_NEW, c.typed);
            d.SetDlgItemText(IDC_PW_CONFIRM, c.confirm);
            Shot(d, c.check ? "trade_password_check" : "trade_password_change");
            d.SendMessage(WM_COMMAND, IDOK, 0);
            // a refusal keeps the dialog open with its message; the user then cancels
            if (!GetPromptLog().empty())
                d.OnCancel();
        });
        const INT_PTR r = dlg.DoModal();
        EXPECT_EQ(r == IDOK, c.ends) << c.typed;
        EXPECT_EQ(dlg.m_bMatched, c.matched) << c.typed;
        EXPECT_EQ(target, c.after) << c.typed;
        if (!c.ends) {
            ASSERT_FALSE(GetPromptLog().empty());
            EXPECT_EQ(std::string(GetPromptLog().back().text.c_str()), "两次密码输入不一致!");
        }
    }
    ClearPrompts();
}

TEST(TradeSmallDialogs, ConfirmationButtonsGiveTheirResults)
{
    struct Case {
        const char *b3, *b4;
        UINT press;
        int result;
        bool shown3, shown4;
    };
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
    std::vector<std::string> names = {"快期", "博易"}, paths = {"/opt/a/run", "/opt/b/run"};
    COrderProgDlg dlg(names, paths);
    std::string proposed;
    PushDialogHandler([&](CDialog& d) {
        proposed = d.GetDlgItemText(IDC_OP_NAME).c_str();
        d.SetDlgItemText(IDC_OP_PATH, "/opt/c/run");
        d.SendMessage(WM_COMMAND, IDC_OP_ADD, 0);
        auto* l = static_cast<CListBox*>(d.GetDlgItem(IDC_OP_LIST));
        EXPECT_EQ(l->GetCount(), 3);
        EXPECT_EQ(l->GetCurSel(), 2);
        // the first line renamed, then the last removed: the selection goes to the first line
        l->SetCurSel(0);
        d.SetDlgItemText(IDC_OP_NAME, "快期V3");
        d.SetDlgItemText(IDC_OP_PATH, "/opt/a/run3");
        d.SendMessage(WM_COMMAND, IDC_OP_MODIFY, 0);
        Shot(d, "trade_order_programs");
        l->SetCurSel(2);
        d.SendMessage(WM_COMMAND, IDC_OP_REMOVE, 0);
        EXPECT_EQ(l->GetCurSel(), 0);
        d.OnCancel();
    });
    dlg.DoModal();
    EXPECT_EQ(proposed, "网上交易程序3");
    EXPECT_EQ(names, (std::vector<std::string>{"快期V3", "博易"}));
    EXPECT_EQ(paths, (std::vector<std::string>{"/opt/a/run3", "/opt/b/run"}));
}

} // namespace
