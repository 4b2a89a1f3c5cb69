#include "app/PageKinds.h"

#include "app/BlankView.h"
#include "app/BvSplitWnd.h"
#include "app/MainFrame.h"
#include "charts/core/KLineCore.h"
#include "pages/PageDoc.h"

#include <map>

namespace {
// every kind that has a page; those without a view of their own show the blank page
constexpr WORD kKinds[] = {2,  16, 17, 18, 19, 20, 21, 22, 23, 29,  30,  31,  32,  33,    34,    35,   36,
                           39, 47, 48, 49, 64, 96, 97, 98, 99, 114, 144, 272, 611, 32864, 32867, 32869};

std::map<WORD, PageViewMaker>& Makers()
{
    static std::map<WORD, PageViewMaker> m;
    return m;
}
} // namespace

CView* MakeBlankPage(const PvInfo& rec)
{
    auto* v = new CBlankView;
    v->SetPageInfo(rec);
    return v;
}

// the K-line pages come from the chart library's maker when the program has one
CView* MakeTechPage(const PvInfo& rec)
{
    const int low = static_cast<int>(rec.dwSubKind & 0xFF);
    // a futures page carries its relative-contract selector above the period; a custom period its N
    // in the upper half
    const int sel = rec.wKind == PAGE_FUTURES_KLINE ? static_cast<int>(rec.dwSubKind >> 8 & 0xFF) : 0;
    const int n = low == PERIOD_CUSTOM_MIN || low == PERIOD_CUSTOM_DAYS ? static_cast<int>(rec.dwSubKind >> 16) : 0;
    return g_pfnCreateTechPage(rec.abKey, IsKLinePeriod(low) ? PackPagePeriod(low, sel, n) : -1);
}

void RegisterPageView(WORD kind, PageViewMaker maker) { Makers()[kind] = maker; }

namespace {
std::map<WORD, PageViewMaker>& ContractMakers()
{
    static std::map<WORD, PageViewMaker> m;
    return m;
}
PageViewMaker g_pfnStockTickPage = nullptr;
} // namespace

void RegisterContractPageView(WORD kind, PageViewMaker maker) { ContractMakers()[kind] = maker; }
void RegisterStockTickPage(PageViewMaker maker) { g_pfnStockTickPage = maker; }

PageViewMaker GetPageRuntimeClass(const PvInfo& rec)
{
    // a copy: the packed record's member may sit at an odd address, where no reference may bind
    const WORD k = rec.wKind;
    if (rec.abKey[0] >= 48)
        if (auto it = ContractMakers().find(k); it != ContractMakers().end() && it->second)
            return it->second;
    if (k == PAGE_TICK && g_pfnStockTickPage && !IsFuturesKey(rec.abKey))
        return g_pfnStockTickPage;
    auto it = Makers().find(k);
    if (it != Makers().end() && it->second)
        return it->second;
    if ((k == PAGE_KLINE || k == PAGE_INDEX_KLINE || k == PAGE_FUTURES_KLINE) && g_pfnCreateTechPage)
        return &MakeTechPage;
    for (WORD k : kKinds)
        if (k == rec.wKind)
            return &MakeBlankPage;
    return nullptr;
}

PvInfo GetViewRecord(CView* pView)
{
    if (auto* page = dynamic_cast<CBasePageView*>(pView))
        return page->m_pvInfo;
    PvInfo rec = FreshPvInfo();
    for (CWnd* p = pView ? pView->GetParent() : nullptr; p; p = p->GetParent())
        if (auto* leaf = dynamic_cast<CBvSplitWnd*>(p); leaf && leaf->GetPaneInfo()) {
            rec = leaf->GetPaneInfo()->pvShown;
            // the page's own choices since it was opened (a chart's period, ...)
            if (auto* sink = dynamic_cast<IPageSink*>(pView))
                sink->KeepInPageRecord(rec);
            break;
        }
    return rec;
}
