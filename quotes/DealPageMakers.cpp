/*
 * Maps page kinds to the functions that create their views; kinds 48 and 49 share the big-deal
 * table maker.
 */
#include "quotes/DealPageMakers.h"

#include "market/PageRecords.h"
#include "quotes/DadanView.h"
#include "quotes/SpecialReportPageView.h"
#include "quotes/StockDealTablePageView.h"

const std::vector<DealPageMaker>& DealPageMakers()
{
    static const std::vector<DealPageMaker> v = {
        {48, &CreateBigDealTablePage}, {49, &CreateBigDealTablePage}, {PAGE_BIG_ORDERS, &CreateDadanPage},
        {97, &CreateStockDealPage},    {98, &CreateFenPricePage},     {PAGE_RANKING, &CreateRankingPage},
    };
    return v;
}
