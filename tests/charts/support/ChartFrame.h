// The assembled frame logged in to an in-process station with the K-line page registered: what the
// chart tests start from, with the ways they open a chart and drive it as the user does.
#pragma once
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "charts/core/ChartChoices.h"
#include "charts/TechAnalisysPageView.h"
#include "charts/TechZoushiView.h"
#include "comm/BvComm.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"
#include "ChartDriver.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ChartFrame : public ::testing::Test, protected ChartDriver {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.copyFrameResources();
        sim::StationConfig c;
        c.nPushMs = 0;
        StartStation(c);
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
    }
    // the trend page registered as the program does: one day shown, Enter on a chart opens it
    static void UseTrendPage()
    {
        RegisterPageView(PAGE_TREND, &CreateTechZoushiPage);
        ChartChoices().nChartEnterToggle = 0;
        ChartChoices().nTrendDays = 1;
    }
    void TearDown() override
    {
        bvtest::CloseFrame(hFrame, 3000);
        ClearPrompts();
    }
    // the frame logged in, once the security tables are in
    CMainFrame* Start(int height = 700)
    {
        BuildStartupPaths();
        frame = AssembleMainFrame("BrenvikVelmar", true);
        if (!frame)
            return nullptr;
        bvtest::ShowFrame(frame, 1000, height);
        hFrame = frame->m_hWnd;
        if (!bvtest::WaitFor(
                [&] { return frame->Link() && frame->Link()->IsConnected() && Securities().nStockCount > 0; }))
            return nullptr;
        return frame;
    }
    // true once the station has had everything the frame sent so far: a keep-alive goes after it on
    // the same link and the station counts it (what the frame had posted is handled first)
    bool StationCaughtUp()
    {
        bvtest::Settle();
        const int alive = station->AliveCount();
        BVSendAliveSign();
        return bvtest::WaitFor([&] { return station->AliveCount() > alive; });
    }
    // the chart ends on the newest closes of want (the station's bars, oldest first)
    static bool ShowsNewest(const CKLineChartObj& c, const std::vector<sim::SimBar>& want)
    {
        const std::size_t n = static_cast<std::size_t>(c.BarCount());
        if (n == 0 || n > want.size())
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (c.Bars()[i].nClose != want[want.size() - n + i].nClose)
                return false;
        return true;
    }
    // the chart of the plain stock, opened by typing its code and Enter, once it holds more than the bars given
    CTechAnalisysPageView* TypePlainStock(int moreBarsThan)
    {
        const int i = PlainStock();
        if (i >= 0) {
            const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(i)].abRec;
            for (int k = 1; k <= 6; ++k)
                frame->SendMessage(WM_CHAR, key[k], 0);
            frame->SendMessage(WM_CHAR, 13, 0);
        }
        auto* v = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        if (!v || !bvtest::WaitFor([&] { return v->m_pChart && v->m_pChart->BarCount() > moreBarsThan; }))
            return nullptr;
        return v;
    }
    // the program's index of its first contract with a night session and an information record (-1: none)
    static int NightContract()
    {
        for (int i = 0; i < Securities().nQhCount; ++i)
            if (Securities().pQhCode[i].abKey[0] == 48 && Securities().pQhInfo && Securities().pQhInfo[i].bFlags != 0)
                return i;
        return -1;
    }
    // the frame with the daily chart of a plain stock open
    CTechAnalisysPageView* OpenDailyChart() { return Start(760) ? TypePlainStock(100) : nullptr; }
    bvtest::TempProgramDir dir;
    CMainFrame* frame = nullptr;
    HWND hFrame = 0;
};
