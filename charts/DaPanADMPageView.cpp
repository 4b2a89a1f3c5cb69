#include "charts/DaPanADMPageView.h"

#include "charts/TrendChartDaPanADM.h"

CView* CreateDaPanADMPage(const PvInfo& rec) { return new CDaPanADMPageView(rec); }

CTrendComposite* CDaPanADMPageView::MakeTrend(const CRect& rect)
{
    auto* t = new CTrendChartDaPanADM(rect, Services(), this, m_key.data(), m_pvInfo.wKind);
    // the answer that carries the indicator the composite shows
    m_wAskType = IndexAskType(t->SubPane());
    m_pQuote = t->m_pQuote;
    m_pTitleTable = t->m_pTitle;
    return t;
}
