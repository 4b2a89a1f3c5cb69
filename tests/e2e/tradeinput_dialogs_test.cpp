// The trading side's input dialogs as a user works them: the single-value input in number and in
// text mode with its "撤单" button, the four-value input, and the selection list; each rendered to
// build/screens/.
#include "pages/core/DialogChoices.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"
#include "tests/support/TestSupport.h"
#include "trading/ui/InputDialogs.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Pending events are processed first so the text the handler has just set is painted before the
// widget is rendered; a failed PNG write is only an expectation failure and the case goes on.
void Shot(CDialog& d, const std::string& name)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile(name)));
}

TEST(TradeInputDialogs, NumberInputTakesOnlyAWholeNumber)
{
    struct Case {
        const char* typed;
        bool ok;
        long number;
    };
    // Each case gives the typed text, whether OK ends the dialog, and the number afterwards. The
    // spaces around " 4999 " are accepted. The refused entries are a fraction, nothing and an
    // eleven-digit value, and they leave m_nNumber at the 7 it was built with.
    const Case cases[] = {{"12", true, 12},  {" 4999 ", true, 4999}, {"-3", true, -3},
                          {"1.5", false, 7}, {"", false, 7},         {"99999999999", false, 7}};
    for (const Case& c : cases) {
        // The prompt log is cleared per case because it serves twice: inside the handler to spot a
        // refusal, and at the end to check that only refused cases left a message.
        ClearPrompts();
        CTradeConfirmDlg dlg("期权自对冲申请", "自对冲手数:", 7);
        dlg.m_strHint = "期权自对冲, m2405-C-3000\r\n投机, 到期日 20240520";
        std::string shownNumber, shownHint;
        bool textShown = true, cancelShown = true;
        PushDialogHandler([&](CDialog& d) {
            shownNumber = d.GetDlgItemText(IDC_TC_NUMBER).c_str();
            shownHint = d.GetDlgItemText(IDC_TC_HINT).c_str();
            textShown = d.GetDlgItem(IDC_TC_TEXT)->IsWindowVisible();
            cancelShown = d.GetDlgItem(IDC_TC_CANCELORDER)->IsWindowVisible();
            d.SetDlgItemText(IDC_TC_NUMBER, c.typed);
            // Only the "12" case renders, so each run writes one screenshot.
            if (c.number == 12)
                Shot(d, "trade_number_input");
            d.SendMessage(WM_COMMAND, IDOK, 0);
            // a refusal keeps the dialog open with its message
            if (!GetPromptLog().empty())
                d.OnCancel();
        });
        // A refused value never returns IDOK, because the handler then closes the dialog through
        // OnCancel.
        EXPECT_EQ(dlg.DoModal() == IDOK, c.ok) << c.typed;
        EXPECT_EQ(dlg.m_nNumber, c.number) << c.typed;
        EXPECT_EQ(shownNumber, "7");
        EXPECT_EQ(shownHint, dlg.m_strHint);
        EXPECT_FALSE(textShown);
        EXPECT_FALSE(cancelShown);
        EXPECT_EQ(GetPromptLog().empty(), c.ok) << c.typed;
    }
    ClearPrompts();
}

TEST(TradeInputDialogs, TextModeGivesTheTextAndTheCancelButton)
{
    // The same text-mode dialog is ended once by OK and once by the 撤单 button.
    for (bool cancel : {false, true}) {
        CTradeConfirmDlg dlg("改价下单", "新价格:", 0);
        dlg.m_bTextMode = true;
        dlg.m_strText = "3520.00";
        dlg.m_bShowCancelOrder = true;
        dlg.m_strHint = "原委托单未成交手数作为新单手数";
        std::string shown;
        bool numberShown = true;
        PushDialogHandler([&](CDialog& d) {
            shown = d.GetDlgItemText(IDC_TC_TEXT).c_str();
            numberShown = d.GetDlgItem(IDC_TC_NUMBER)->IsWindowVisible();
            d.SetDlgItemText(IDC_TC_TEXT, "3518.5");
            if (!cancel)
                Shot(d, "trade_text_input");
            d.SendMessage(WM_COMMAND, cancel ? IDC_TC_CANCELORDER : IDOK, 0);
        });
        // Both buttons end the dialog with IDOK, so only m_bCancelPressed tells them apart, and
        // the edited text is kept either way.
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(shown, "3520.00");
        EXPECT_FALSE(numberShown);
        EXPECT_EQ(dlg.m_strText, "3518.5");
        EXPECT_EQ(dlg.m_bCancelPressed, cancel);
    }
}

TEST(TradeInputDialogs, FourValueInputHidesUnusedRows)
{
    CTradeInputDlg dlg;
    dlg.m_strCaption = "补批号";
    dlg.m_astrLabel[0] = "起始委托号";
    dlg.m_astrLabel[1] = "最末委托号";
    dlg.m_anValue[0] = 105;
    bool row3 = true, row4 = true;
    PushDialogHandler([&](CDialog& d) {
        // With only two labels set, the third row's edit and the fourth row's label must be
        // hidden.
        row3 = d.GetDlgItem(IDC_TI_EDIT_FIRST + 2)->IsWindowVisible();
        row4 = d.GetDlgItem(IDC_TI_LABEL_FIRST + 3)->IsWindowVisible();
        d.SetDlgItemText(IDC_TI_EDIT_FIRST + 1, "120");
        Shot(d, "trade_four_value_input");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(row3);
    EXPECT_FALSE(row4);
    // The first value, never typed over, comes back as the 105 it was given, while the second
    // takes the typed 120.
    EXPECT_EQ(dlg.m_anValue[0], 105);
    EXPECT_EQ(dlg.m_anValue[1], 120);
}

TEST(TradeInputDialogs, SelectionListGivesTheChosenLine)
{
    const std::vector<std::string> items = {"螺纹钢2405", "螺纹钢2410", "螺纹钢2501"};
    struct Case {
        int pick; // -1 keeps the first line; -2 double-clicks the third; -3 cancels
        INT_PTR result;
        int selected;
    };
    // For example, Case{-3, IDCANCEL, -1} cancels, so nothing counts as chosen and m_nSelected is
    // -1.
    for (const Case& c : {Case{1, IDOK, 1}, Case{-1, IDOK, 0}, Case{-2, IDOK, 2}, Case{-3, IDCANCEL, -1}}) {
        CSelectListDlg dlg("请选择移仓新合约", items);
        PushDialogHandler([&](CDialog& d) {
            auto* l = static_cast<CListBox*>(d.GetDlgItem(IDC_SL_LIST));
            EXPECT_EQ(l->GetCount(), 3);
            // When pick is -1 nothing is selected here, so OK returns whatever line the dialog
            // preselected from SELECT_LIST_FIRST, which is expected to be 0.
            if (c.pick >= 0)
                l->SetCurSel(c.pick);
            if (c.pick == 1)
                Shot(d, "trade_select_list");
            if (c.pick == -2) {
                l->SetCurSel(2);
                // A double click is simulated as WM_COMMAND with LBN_DBLCLK in the high word; it
                // ends the dialog like OK with the third line chosen.
                d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_SL_LIST | (LBN_DBLCLK << 16)), 0);
            } else if (c.pick == -3) {
                d.OnCancel();
            } else {
                d.SendMessage(WM_COMMAND, IDOK, 0);
            }
        });
        // as its callers do: the shared index marked "the first line" before, reset after
        DialogChoices().nSelectListIndex = SELECT_LIST_FIRST;
        EXPECT_EQ(dlg.DoModal(), c.result) << c.pick;
        DialogChoices().nSelectListIndex = 0;
        EXPECT_EQ(dlg.m_nSelected, c.selected) << c.pick;
    }
}

} // namespace
