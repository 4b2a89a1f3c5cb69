// The next trading day's open in the running frame against the simulated station: a share's 昨收 is the
// day before's close, a contract's reference its settlement (the day's deals' average price on whole price
// steps), the change is measured from them, and the daily chart's bar of the day before closes where the
// new day's 昨收 stands.
#include "app/MainFrame.h"
#include "charts/TechAnalisysPageView.h"
#include "pages/DrawListTable.h"
#include "pages/core/FieldValues.h"
#include "program/ProgramLookups.h"
#include "sim/station/Station.h"
#include "support/ChartFrame.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using bvtest::WaitFor;

class DayRoll : public ChartFrame {
protected:
    CTechAnalisysPageView* Page() { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()); }
    // the daily chart of a security once it ends on the trading day given
    CKLineChartObj* Daily(const BYTE* key, int day)
    {
        if (!frame->OpenTechPage(key, PERIOD_DAY))
            return nullptr;
        CTechAnalisysPageView* v = Page();
        if (!v || !WaitFor([&] {
                const CKLineChartObj* c = v->m_pChart;
                return c && c->BarCount() > 2 && TimeToDate(c->Bars()[c->BarCount() - 1].nTime) == day;
            }))
            return nullptr;
        return v->m_pChart;
    }
    static FieldContext Context(const BYTE* key, int index)
    {
        BYTE row[10]{};
        std::memcpy(row, key, 7);
        const auto i = static_cast<int16_t>(index);
        std::memcpy(row + 7, &i, 2);
        FieldContext ctx;
        EXPECT_TRUE(BuildFieldContext(Securities(), row, ctx));
        return ctx;
    }
};

} // namespace

// Wednesday's afternoon, then Thursday's morning: the share opens from Wednesday's last deal, the
// contract from Wednesday's settlement, and each following day from the one before (never the base the
// station started with).
TEST_F(DayRoll, EachOpenMeasuresFromTheDayBeforesCloseOrSettlement)
{
    RunAt(bvtest::moment::kAfternoon); // Wednesday 14:20
    ASSERT_NE(Start(760), nullptr);
    const int si = PlainStock();
    ASSERT_GE(si, 0);
    const int ci = NightContract();
    ASSERT_GE(ci, 0);
    sim::CSimMarket& m = station->Market();
    const int shareId = sim::CSimMarket::StockId(si), contractId = sim::CSimMarket::ContractId(ci);
    const BYTE* share = m.Stocks()[static_cast<std::size_t>(si)].abRec;
    BYTE contract[7];
    std::memcpy(contract, Securities().pQhCode[ci].abKey, 7);
    const LONG base = m.Stocks()[static_cast<std::size_t>(si)].q.nPrevClose;
    ASSERT_NE(Daily(share, 20261209), nullptr);
    ASSERT_TRUE(StocksSubscribed({si}));

    for (const long long moment : {202612100935LL, 202612110935LL}) {
        SCOPED_TRACE(moment);
        // the day that ends: its last deal and its deals' average on whole price steps
        const std::vector<sim::SimDeal> shareDay = m.Tape().Deals(shareId, m.Now());
        const std::vector<sim::SimDeal> contractDay = m.Tape().Deals(contractId, m.Now());
        ASSERT_FALSE(shareDay.empty());
        ASSERT_FALSE(contractDay.empty());
        const LONG close = shareDay.back().nPrice;
        double value = 0, volume = 0;
        for (const sim::SimDeal& d : contractDay) {
            value += static_cast<double>(d.nValue);
            volume += d.nVolume;
        }
        const LONG tick = m.Tape().Find(contractId)->nTick;
        const LONG settlement = static_cast<LONG>(std::llround(value / volume / tick)) * tick;
        if (moment == 202612100935LL) {
            ASSERT_NE(close, base); // the day moved: the fixture shows a base left behind
        }

        clock.emplace(moment);
        station->PushOnce();
        const int day = static_cast<int>(moment / 10000);
        // the share: 昨收 in its code record and the list's 涨跌 from it
        ASSERT_TRUE(WaitFor([&] {
            BYTE k9[9];
            std::memcpy(k9, share, 7);
            k9[7] = k9[8] = 0xFF;
            const STOCKCODE* rec = FindStockRecord(k9, false);
            return rec && rec->nPrevClose == close;
        })) << "昨收 "
            << close;
        CKLineChartObj* c = Daily(share, day);
        ASSERT_NE(c, nullptr);
        const int n = c->BarCount();
        EXPECT_EQ(c->Bars()[n - 2].nClose, close) << "the day before's bar";
        ASSERT_TRUE(WaitFor([&] {
            const FieldContext ctx = Context(share, -1);
            double d = 0;
            const LONG last = static_cast<LONG>(FieldSlot(ctx, 8));
            return last != 0 && GetFieldValue(ctx, COLUMNKEY{254, 0, 0, 0, 0, -1}, d) == last - close;
        }));

        // the contract: its reference (previous settlement) and previous close are the settlement
        ASSERT_NE(Daily(contract, day), nullptr);
        ASSERT_TRUE(ContractsSubscribed({ci}));
        ASSERT_TRUE(WaitFor([&] {
            return Securities().pQhHq[ci].Slot(26) == static_cast<DWORD>(settlement) &&
                   Securities().pQhCode[ci].nPrevClose == settlement;
        })) << "settlement "
            << settlement << " shown " << Securities().pQhHq[ci].Slot(26);
        EXPECT_EQ(m.Contracts()[static_cast<std::size_t>(ci)].q.nUpper, settlement + settlement / 10 / tick * tick);
        // the quote column's 涨跌 and 涨% read with one sign at most, a rise or a fall
        const CDrawListTable* list = Page()->m_pListTable;
        ASSERT_NE(list, nullptr);
        for (const WORD field : {WORD{254}, WORD{253}}) {
            const int e = list->EntryOfField(field, 0);
            ASSERT_GE(e, 0) << field;
            std::string shown;
            ASSERT_TRUE(WaitFor([&] {
                char mark = ' ';
                shown = list->ShownText(e, &mark);
                return shown.find_first_of("0123456789") != std::string::npos;
            })) << field;
            const auto sign = [](char ch) { return ch == '-' || ch == '+'; };
            EXPECT_FALSE(sign(shown[0]) && sign(shown[1])) << field << " " << shown;
        }
        Render(Page(), "day_roll_" + std::to_string(day) + ".png");
        ASSERT_NE(Daily(share, day), nullptr);
    }
}
