// The option self-close application as the user fills it in: lots and the two radio groups.
#include "platform/core/MsgBox.h"
#include "platform/ui/DialogCommon.h"
#include "tests/support/TestSupport.h"
#include "trading/ExecOrders.h"
#include "trading/ui/SelfHedgeDlg.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(SelfHedgeDialog, ChoicesBecomeTheRequestsFlags)
{
    ClearPrompts();
    std::string account, contract;
    // Runs once the dialog below is shown modal: it records the account and contract the dialog
    // shows, makes the choices and presses OK, so DoModal returns IDOK.
    PushDialogHandler([&](CDialog& d) {
        account = d.GetDlgItemText(IDC_SH_ACCOUNT).c_str();
        contract = d.GetDlgItemText(IDC_SH_CONTRACT).c_str();
        d.SetDlgItemText(IDC_SH_LOTS, "3");
        // There are four hedge buttons and three type buttons, and each group ticks its second
        // one; the checks further down expect both to come out as '3'.
        d.CheckRadioButton(IDC_SH_HEDGE_FIRST, IDC_SH_HEDGE_FIRST + 3, IDC_SH_HEDGE_FIRST + 1);
        d.CheckRadioButton(IDC_SH_TYPE_FIRST, IDC_SH_TYPE_FIRST + 2, IDC_SH_TYPE_FIRST + 1);
        // Lets the checks and the lots repaint before the picture is taken.
        QCoreApplication::processEvents();
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("tradeui_selfhedge")));
        d.OnOK();
    });
    COptionSelfHedgeDlg dlg("10001", "铜期权2405购70000");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(account, "10001");
    EXPECT_EQ(contract, "铜期权2405购70000");
    char hedge = 0, flag = 0;
    // SelfCloseChoice turns the stored lots and the two indices into the request's hedge and flag
    // characters, and must succeed for three lots.
    ASSERT_TRUE(SelfCloseChoice(dlg.m_nLots, dlg.m_nHedge, dlg.m_nType, hedge, flag));
    EXPECT_EQ(dlg.m_nLots, 3);
    EXPECT_EQ(hedge, '3');
    EXPECT_EQ(flag, '3');
    ClearPrompts();
}
