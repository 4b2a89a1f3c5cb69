// An exchange's lead indicator page ("…领先"): the index's trend with the lead line (its members
// weighed alike) and the MACD bars, over the whole page, and the lead readout at the cursor.
#pragma once
#include "charts/DaPanPageView.h"

class CLeadPageView : public CDaPanPageView {
public:
    explicit CLeadPageView(const PvInfo& rec) : CDaPanPageView(rec) {}
    void OnInitialUpdate() override;

protected:
    void SetupCells() override;
    bool HasTables() const override { return false; }
};

CView* CreateLeadPage(const PvInfo& rec);
