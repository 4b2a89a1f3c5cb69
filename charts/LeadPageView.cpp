#include "charts/LeadPageView.h"

#include "market/StockTables.h"
#include "platform/core/Codec.h"

#include <cstring>

CView* CreateLeadPage(const PvInfo& rec) { return new CLeadPageView(rec); }

void CLeadPageView::OnInitialUpdate()
{
    m_wAskType = 0x0700;
    CDaPanPageView::OnInitialUpdate();
    if (m_bFailed)
        return;
    // the index's name (its first four bytes: two characters) and "领先"
    BYTE key[9];
    std::memcpy(key, m_key.data(), 9);
    if (const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false))
        SetTitle((FieldToUtf8(rec->szName, 4) + "领先").c_str());
}

void CLeadPageView::SetupCells()
{
    // the trend over the whole page
    const LayoutSpec spec{LAYOUT_REST, 0, 0, 0.0f};
    const LayoutCell cell{1, 1, 0, 0, 1, 1};
    SetLayout(1, 1, &spec, &spec, &cell);
}
