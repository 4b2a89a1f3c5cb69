// The page kinds and the views that show them. A page library announces the view of its kinds;
// a kind of the table whose view is not built into the program shows the blank page, which keeps
// the record (so history, Esc and screen files treat it as that page).
#pragma once
#include "market/PageRecords.h"

class CView;

using PageViewMaker = CView* (*)(const PvInfo& rec);

// the maker of a record's page; null when the kind has no page at all
PageViewMaker GetPageRuntimeClass(const PvInfo& rec);
// a page library's view for one kind (272 also decides by the sub-kind inside its maker)
void RegisterPageView(WORD kind, PageViewMaker maker);
// the view of one kind for a futures contract (market byte 48 and up); it goes before the kind's own
void RegisterContractPageView(WORD kind, PageViewMaker maker);
// PAGE_TICK of a share, fund or index: the stock analysis page (a contract's PAGE_TICK keeps the kind's view)
void RegisterStockTickPage(PageViewMaker maker);
// the blank page carrying rec
CView* MakeBlankPage(const PvInfo& rec);
// the record of a view shown in the page area (the leaf keeps it for views that are no page view)
PvInfo GetViewRecord(CView* pView);
