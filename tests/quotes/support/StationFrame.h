// The assembled frame logged in to an in-process station, with the report list as its start page:
// what the report list, block editor and information tests start from.
#pragma once
#include "app/App.h"
#include "pages/CodeInputDlg.h"
#include "pages/Menus.h"
#include "app/MainFrame.h"
#include "app/WizardChoice.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "quotes/BlockSetDlg.h"
#include "quotes/ReportPageView.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/DialogInput.h"
#include "tests/support/ui/FrameTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <string>

class StationFrame : public bvtest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        dir.copyResource("TblCol.cfg");
        station.AddUser("demo", "demo");
        ASSERT_TRUE(station.Start());
        PointAtStation(station.Port());
        g_pfnCreateStartPage = &CreateStartReportPage;
        g_pfnCreateBlockSetDlg = &CreateBlockSetDlg;
        frame = MakeFrame(true);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(
            bvtest::WaitFor([&] { return Page() && Page()->m_pTable && Page()->m_pTable->RowCount() > 0; }, 8000));
    }
    void TearDown() override
    {
        g_pfnCreateStartPage = nullptr;
        g_pfnCreateBlockSetDlg = nullptr;
        FrameTest::TearDown();
    }
    CReportPageView* Page() const { return dynamic_cast<CReportPageView*>(frame->GetActiveView()); }
    // 保存后退出, and the program started again over the same folder: its list is in
    void SaveExitAndStart()
    {
        PushDialogHandler([](CDialog& d) { bvtest::ClickControl(d, IDC_EXIT_SAVE); });
        ::PostMessage(hFrame, WM_CLOSE);
        ASSERT_TRUE(bvtest::WaitFor([&] { return !IsWindow(hFrame); }, 5000));
        frame = MakeFrame(true);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(
            bvtest::WaitFor([&] { return Page() && Page()->m_pTable && Page()->m_pTable->RowCount() > 0; }, 8000));
    }
    // the list of a menu block (its name) opened from its menu entry, its compound-field columns
    // switched on; null when it does not open
    CReportPageView* OpenCompoundList(const char* blockName)
    {
        const DWORD block = MenuSet().BlockIdByName(blockName);
        const MenuBlockEntry* entry = MenuSet().FindMenuBlockEntry(block);
        if (!entry)
            return nullptr;
        frame->SendMessage(WM_COMMAND, entry->dwCmdId, 0);
        if (!bvtest::WaitFor([&] { return Page() && Page()->m_dwCategoryId == block && Page()->m_pTable; }))
            return nullptr;
        frame->SendMessage(WM_COMMAND, ID_COMPOUND_FIELDS, 0);
        PumpWaitingMessages();
        return Page();
    }
    // keys typed on a widget of ours, as the user types them
    static void Type(QWidget* target, const std::string& text)
    {
        for (char c : text) {
            const int key =
                c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : (c >= 'A' && c <= 'Z' ? Qt::Key_A + (c - 'A') : c);
            bvtest::typeKey(target, key, QString(QChar(c)));
            PumpWaitingMessages();
        }
    }

    // a code typed where the user's keys go (the page, then the keyboard wizard it opens), then Enter
    void TypeCodeAndEnter(const std::string& code)
    {
        frame->GetWidget()->activateWindow();
        frame->GetActiveView()->SetFocus();
        PumpWaitingMessages();
        CCodeInputDlg* wiz = FrameCodeInput();
        ASSERT_NE(wiz, nullptr);
        for (char c : code) {
            QWidget* target = wiz->IsWindowVisible() ? wiz->m_edit.GetWidget() : frame->GetActiveView()->GetWidget();
            bvtest::typeKey(target, c, QString(QChar(c)));
            PumpWaitingMessages();
        }
        ASSERT_TRUE(bvtest::WaitFor([&] { return wiz->IsWindowVisible() && wiz->TypedText() == code; }, 3000))
            << wiz->TypedText();
        bvtest::typeKey(wiz->m_edit.GetWidget(), Qt::Key_Return);
        for (int i = 0; i < 5; ++i)
            PumpWaitingMessages();
    }

    // the market's clock for the station of the next fixture (0: the system clock)
    static inline std::time_t s_tClock = 0;
    // the station pushes only when told, with 20 shares and funds a type
    static sim::StationConfig DefaultConfig()
    {
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.nStocksPerType = 20;
        c.market.tNow = s_tClock;
        return c;
    }
    StationFrame() = default;
    explicit StationFrame(const sim::StationConfig& c) : station(c) {}

    sim::CSimStation station{DefaultConfig()};
    CMainFrame* frame = nullptr;
};
