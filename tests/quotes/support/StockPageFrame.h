// The start list's frame with the stock analysis page registered as the program registers it: Enter
// on a share of the list opens it with the default period 0.
#pragma once
#include "app/PageKinds.h"
#include "charts/StockAnalisysPageView.h"
#include "charts/TechZoushiView.h"
#include "StationFrame.h"

class StockPageFrame : public StationFrame {
protected:
    void SetUp() override
    {
        Securities().nDefaultPeriod = 0;
        RegisterPageView(PAGE_TICK, &CreateTechZoushiPage);
        RegisterStockTickPage(&CreateStockAnalysisPage);
        StationFrame::SetUp();
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        RegisterPageView(PAGE_TICK, nullptr);
        RegisterStockTickPage(nullptr);
    }
};
