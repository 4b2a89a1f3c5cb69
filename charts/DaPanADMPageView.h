// The overview page of an index with one indicator of its exchange under the trend: ADL, long/short
// or buy/sell force, by the page kind; it asks for the answer that carries that indicator.
#pragma once
#include "charts/DaPanPageView.h"

class CDaPanADMPageView : public CDaPanPageView {
public:
    explicit CDaPanADMPageView(const PvInfo& rec) : CDaPanPageView(rec) {}

protected:
    CTrendComposite* MakeTrend(const CRect& rect) override;
};

CView* CreateDaPanADMPage(const PvInfo& rec);
