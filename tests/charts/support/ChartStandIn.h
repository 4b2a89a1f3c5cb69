// A chart page tested alone: the K-line page of a station's stock hosted under the frame stand-in,
// which logs in to an in-process station on the frame's link and hands the page its answers.
#pragma once
#include "ChartDriver.h"
#include "charts/TechAnalisysPageView.h"
#include "formula/FormulaFiles.h"
#include "formula/FormulaStore.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "platform/core/MsgBox.h"
#include "tests/support/TestSupport.h"
#include "tests/support/pages/FrameStandIn.h"
#include "tests/support/pages/ProgramBundle.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ChartStandIn : public bvtest::FrameStandIn, protected ChartDriver {
protected:
    void SetUp() override
    {
        FrameStandIn::SetUp();
        ClearPrompts();
        dir.copyFrameResources();
        // the program's colours and fonts, as the frame loads them: the defaults, then the default scheme
        SysControl().Load(bvtest::ProgramBundle());
        LoadColorScheme("default.clr", bvtest::ProgramBundle());
        // the formulas the indicators are computed by, as the frame loads them
        std::vector<std::string> messages;
        ASSERT_TRUE(
            LoadFormulaFiles(dir.path().string() + "\\", dir.file("bvterm.ini"), formerConfig, formulas, messages));
        frame.m_pFormulas = formulas.get();
        frame.m_pFormulaConfig = &formerConfig;
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.bCapital = m_bCapital;
        StartStation(c);
    }
    void TearDown() override
    {
        FrameStandIn::TearDown();
        SysControl().RemoveAll();
        ClearPrompts();
    }
    // the daily chart of the plain stock, hosted once the stand-in is logged in, when it holds more
    // than the bars given
    CTechAnalisysPageView* OpenDailyChart(int moreBarsThan = 100)
    {
        const int i = PlainStock();
        if (i < 0 || !LogIn("demo", "demo"))
            return nullptr;
        const BYTE* key = station->Market().Stocks()[static_cast<std::size_t>(i)].abRec;
        host.MoveWindow(0, 0, 1000, 760);
        auto* v = new CTechAnalisysPageView(key, PERIOD_DAY);
        HostPage(v);
        if (!bvtest::WaitFor([&] { return v->m_pChart && v->m_pChart->BarCount() > moreBarsThan; }))
            return nullptr;
        return v;
    }

    CFormerConfig formerConfig;
    std::unique_ptr<CFormulaStore> formulas;
    bool m_bCapital = false; // the station sends the shares' capital (a fixture sets it before SetUp)
};
