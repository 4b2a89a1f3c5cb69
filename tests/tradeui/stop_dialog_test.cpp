// The stop settings as the user fills them in: a value box shows only with its condition checked,
// the trigger compares with the last price in the direction chosen, the arrow keys step the boxes
// and move between them, and the lots of a given order stay that order's.
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"
#include "tests/support/TestSupport.h"
#include "tests/trading/support/TradeFakes.h"
#include "trading/ui/OrderDlg.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(StopDialog, BoxesComparisonArrowsAndTheOrdersLots)
{
    ClearPrompts();
    CStopSettingsModel::ResetLastAcceptedFlags();
    tfake::Market market;
    const int c = market.Add('0', "cu2405", 10, 5);
    market.Quote(c, 68000, 67990, 68010, 61200, 74800);
    TRADEORDER o{};
    std::memcpy(o.key, market.c[static_cast<std::size_t>(c)].key, 7);
    o.nVolume = 2;
    o.dPrice = 68000;
    CStopSettingsModel m(market, o, false);
    m.Init();
    auto box = [](CDialog& d, int b) { return d.GetDlgItem(static_cast<int>(IDC_SS_BOX_FIRST) + b); };
    auto key = [](CWnd* w, int qtKey) {
        bvtest::typeKey(w->GetWidget(), qtKey);
        QCoreApplication::processEvents();
    };
    bool lotsReadOnly = false, stopHidden = false, compareHidden = false, compareShown = false;
    std::string stepped, spunDown, focusedAfterEnter;
    bool lotsSpinOff = false;
    PushDialogHandler([&](CDialog& d) {
        auto* lots = qobject_cast<QLineEdit*>(box(d, CStopSettingsModel::BOX_LOTS)->GetWidget());
        lotsReadOnly = lots && lots->isReadOnly();
        stopHidden = !box(d, CStopSettingsModel::BOX_STOPLOSS)->IsWindowVisible();
        compareHidden = !d.GetDlgItem(IDC_SS_COMPARE)->IsWindowVisible();
        // the trigger: its comparison with the last price comes up
        d.CheckDlgButton(IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_TRIGGER, 1);
        d.SendMessage(WM_COMMAND, IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_TRIGGER, 0);
        compareShown =
            d.GetDlgItem(IDC_SS_COMPARE)->IsWindowVisible() && d.GetDlgItem(IDC_SS_LASTPRICE)->IsWindowVisible();
        static_cast<CComboBox*>(d.GetDlgItem(IDC_SS_COMPARE))->SetCurSel(1);
        // the stop-loss stepped up twice by the right arrow, then Enter moves on
        d.CheckDlgButton(IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_STOPLOSS, 1);
        d.SendMessage(WM_COMMAND, IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_STOPLOSS, 0);
        CWnd* sl = box(d, CStopSettingsModel::BOX_STOPLOSS);
        d.GotoDlgCtrl(sl);
        sl->SetWindowText("67800");
        key(sl, Qt::Key_Right);
        key(sl, Qt::Key_Right);
        stepped = sl->GetWindowText().c_str();
        // its spin's lower arrow, clicked where it is: one step down
        QWidget* spin = d.GetDlgItem(IDC_SS_SPIN_FIRST + CStopSettingsModel::BOX_STOPLOSS)->GetWidget();
        const QPoint at = spin->mapTo(d.GetWidget(), QPoint(spin->width() / 2, spin->height() * 3 / 4));
        QWidget* under = d.GetWidget()->childAt(at);
        ASSERT_NE(under, nullptr);
        bvtest::clickAt(under, under->mapFrom(d.GetWidget(), at).x(), under->mapFrom(d.GetWidget(), at).y());
        spunDown = sl->GetWindowText().c_str();
        lotsSpinOff = !d.GetDlgItem(IDC_SS_SPIN_FIRST + CStopSettingsModel::BOX_LOTS)->IsWindowEnabled();
        d.GotoDlgCtrl(sl);
        key(sl, Qt::Key_Return);
        CWnd* f = CWnd::FromWidget(d.GetWidget()->focusWidget());
        focusedAfterEnter = f ? std::to_string(f->GetDlgCtrlID()) : "";
        QCoreApplication::processEvents();
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("tradeui_stop_dialog")));
        d.OnOK();
    });
    CStopLossSettingDlg dlg(m);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(lotsReadOnly);
    EXPECT_TRUE(stopHidden);
    EXPECT_TRUE(compareHidden);
    EXPECT_TRUE(compareShown);
    EXPECT_EQ(stepped, "67820.00");
    EXPECT_EQ(spunDown, "67810.00");
    EXPECT_TRUE(lotsSpinOff);
    EXPECT_EQ(focusedAfterEnter, std::to_string(IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_TAKEPROFIT));
    EXPECT_EQ(m.m_byStopFlags & (CF_TRIGGER | CF_STOPLOSS), CF_TRIGGER | CF_STOPLOSS);
    EXPECT_EQ(m.m_byComparison, 1);
    EXPECT_DOUBLE_EQ(m.m_dStopLoss, 67810);
    ClearPrompts();
}

} // namespace
