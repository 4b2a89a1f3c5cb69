// The amount a bar carries in every period, through the K-line page of the running frame against the
// simulated station: a share's bar holds the amount of the deals in it (the station's running amount in
// ten thousands of yuan at the bar's end less the one at its start), so that the periods add up; a
// contract's bar holds its last open interest. With and without the local day history, and with the
// newest bar kept live from the pushes.
#include "app/MainFrame.h"
#include "charts/TechAnalisysPageView.h"
#include "program/ProgramLookups.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "sim/station/Station.h"
#include "support/ChartFrame.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;

struct PeriodCase {
    int period;  // the chart's period index
    int code, n; // the station's series of the same bars
    bool days;   // daily and longer: bars compared by trading date
};

// every period a chart asks the station for: the minutes (custom ten among them), the days, two-day
// custom groups, weeks and months
const PeriodCase kPeriods[] = {
    {5, 0x10, 0, false}, {4, 0x30, 10, false}, {7, 0x40, 0, false},  {8, 0x50, 0, false},
    {9, 0x60, 0, false}, {10, 0x70, 0, false}, {11, 0x80, 0, false}, {12, 0x90, 0, true},
    {15, 0x90, 2, true}, {13, 0xA0, 0, true},  {14, 0xB0, 0, true},
};

class PeriodAmounts : public ChartFrame {
protected:
    CTechAnalisysPageView* Page() { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()); }

    // the chart of a security in a period, once it ends on the station's newest bar
    CKLineChartObj* Open(const BYTE* key, const PeriodCase& p, bool futures, int index)
    {
        if (!frame->OpenTechPage(key, p.period))
            return nullptr;
        CTechAnalisysPageView* v = Page();
        if (!v || !WaitFor([&] { return v->m_pChart && v->m_nPeriod == p.period && v->m_pChart->BarCount() > 2; }))
            return nullptr;
        CKLineChartObj* c = v->m_pChart;
        const auto want = station->KLineSeries(futures, index, p.code, p.n);
        if (!WaitFor([&] {
                const int n = c->BarCount();
                return n > 2 && (p.days ? TimeToDate(c->Bars()[n - 1].nTime) == TimeToDate(want.back().nTime)
                                        : c->Bars()[n - 1].nTime == want.back().nTime);
            }))
            return nullptr;
        return c;
    }

    // deals of the security so far: the amount they ran up to (not including) a time, in price units x shares
    std::int64_t ValueBefore(int tapeId, std::int64_t t)
    {
        std::int64_t v = 0;
        for (const sim::SimDeal& d : station->Market().Tape().Deals(tapeId, station->Market().Now()))
            if (d.tTime < t)
                v += d.nValue;
        return v;
    }

    // A share's bars from the second on (the first's start is not held): each the sum of the station's
    // one-minute or day amounts since the bar before, today's straight from the deals
    void ExpectShareAmounts(const CKLineChartObj& c, const PeriodCase& p, int si)
    {
        const sim::SimStock& s = station->Market().Stocks()[static_cast<std::size_t>(si)];
        const LONG unit = sim::CSimMarket::StockUnit(s);
        const int today = sim::CSimTape::TradingDay(s.abRec[0], station->Market().Now());
        const auto base = station->KLineSeries(false, si, p.days ? 0x90 : 0x10, 0);
        const int n = c.BarCount();
        int checked = 0;
        for (int i = 1; i < n; ++i) {
            const Bar& prev = c.Bars()[i - 1];
            const Bar& b = c.Bars()[i];
            long long want = 0;
            if (p.days) {
                for (const sim::SimBar& d : base) {
                    const int date = TimeToDate(d.nTime);
                    if (date > TimeToDate(prev.nTime) && date <= TimeToDate(b.nTime))
                        want += date == today ? sim::TenThousandYuan(ValueBefore(si, INT64_MAX), unit) : d.nExtra;
                }
            } else if (TimeToDate(prev.nTime) == today) {
                // the newest bar, kept live, holds every deal since the bar before
                const std::int64_t end = i + 1 == n ? INT64_MAX : b.nTime;
                want = sim::TenThousandYuan(ValueBefore(si, end), unit) -
                       sim::TenThousandYuan(ValueBefore(si, prev.nTime), unit);
            } else {
                for (const sim::SimBar& m : base)
                    if (m.nTime > prev.nTime && m.nTime <= b.nTime)
                        want += m.nExtra;
            }
            ASSERT_EQ(b.nExtra, want) << "period " << p.period << " bar " << i << " of " << n;
            ++checked;
        }
        EXPECT_GT(checked, 1);
    }

    // A contract's bars: each the open interest of the station's last one-minute or day bar in it (as the
    // station answered them: before any push moved it), the newest the contract's open interest now
    void ExpectContractInterest(const CKLineChartObj& c, const PeriodCase& p, int ci, bool answered)
    {
        const auto base = station->KLineSeries(true, ci, p.days ? 0x90 : 0x10, 0);
        const int n = c.BarCount();
        for (int i = 1; answered && i + 1 < n; ++i) {
            const Bar& prev = c.Bars()[i - 1];
            const Bar& b = c.Bars()[i];
            const sim::SimBar* last = nullptr;
            for (const sim::SimBar& m : base)
                if (p.days
                        ? (TimeToDate(m.nTime) > TimeToDate(prev.nTime) && TimeToDate(m.nTime) <= TimeToDate(b.nTime))
                        : (m.nTime > prev.nTime && m.nTime <= b.nTime))
                    last = &m;
            ASSERT_NE(last, nullptr) << "period " << p.period << " bar " << i;
            ASSERT_EQ(b.nExtra, last->nExtra) << "period " << p.period << " bar " << i << " of " << n;
        }
        EXPECT_EQ(c.Bars()[n - 1].nExtra, station->Market().Contracts()[static_cast<std::size_t>(ci)].q.nOpenInterest)
            << "period " << p.period;
    }

    // deals of the chart's security alone, pushed as the station pushes them: its newest bar follows them
    void Trade(const CKLineChartObj& c, bool contract, int index)
    {
        sim::CSimMarket& m = station->Market();
        for (int r = 0; r < 3; ++r) {
            const Bar before = c.Bars()[c.BarCount() - 1];
            const std::vector<int> none, one = {index};
            m.Step(contract ? none : one, contract ? one : none);
            station->SendPacket(m.BuildPush(contract ? none : one, std::vector<bool>(contract ? 0 : 1, false),
                                            contract ? one : none, std::vector<bool>(contract ? 1 : 0, false),
                                            static_cast<DWORD>(m.Now())));
            ASSERT_TRUE(WaitFor([&] { return c.Bars()[c.BarCount() - 1].nVolume != before.nVolume; }));
        }
    }

    // the table over the periods for a share and a contract; with dayFiles, both have a local day
    // history of the station's days but the last five
    void RunTable(const std::vector<PeriodCase>& periods, bool dayFiles)
    {
        if (dayFiles) {
            ASSERT_TRUE(MakeDirs(dir.file("hq"))); // the program looks for its data where a folder is
            WritePrivateProfileString("System", "DataDir", dir.file("hq") + "/", "bvterm.ini");
            WritePrivateProfileString("System", "QhDataDir", dir.file("hq") + "/", "bvterm.ini");
        }
        ASSERT_NE(Start(760), nullptr);
        const int si = PlainStock();
        ASSERT_GE(si, 0);
        const int ci = NightContract();
        ASSERT_GE(ci, 0);
        const BYTE* share = station->Market().Stocks()[static_cast<std::size_t>(si)].abRec;
        BYTE contract[7]; // the tables may be made again while the test runs
        std::memcpy(contract, Securities().pQhCode[ci].abKey, 7);
        if (dayFiles) {
            // the contract's file is named as its chart names it (a linked product's code is changed)
            CKLineChartObj* c = Open(contract, kPeriods[0], true, ci);
            ASSERT_NE(c, nullptr);
            WriteDayFile(share, 0, station->KLineSeries(false, si, 0x90, 0));
            WriteDayFile(contract, c->m_series.m_bMarketFlag, station->KLineSeries(true, ci, 0x90, 0));
        }
        // each security through the periods: a chart that changes its security writes its day file back
        for (const bool isContract : {false, true})
            for (const PeriodCase& p : periods) {
                SCOPED_TRACE(std::string(isContract ? "contract" : "share") + " period " + std::to_string(p.period));
                CKLineChartObj* c = isContract ? Open(contract, p, true, ci) : Open(share, p, false, si);
                ASSERT_NE(c, nullptr);
                if (dayFiles) {
                    ASSERT_TRUE(c->m_series.UsesLongHis());
                }
                if (isContract) {
                    ExpectContractInterest(*c, p, ci, true);
                    Trade(*c, true, ci);
                    ExpectContractInterest(*c, p, ci, false);
                } else {
                    ExpectShareAmounts(*c, p, si);
                    Trade(*c, false, si);
                    ExpectShareAmounts(*c, p, si);
                }
            }
        Render(Page(), dayFiles ? "kline_amounts_local_month.png" : "kline_amounts_month.png");
    }

    // a local day file of the station's days but the last five, in the program's record: a share's
    // 40 bytes; a contract's bar as the station dates it (a chart adds its group's offset to the file's
    // days and to the answer's alike)
    static void WriteDayFile(const BYTE* key, BYTE marketFlag, const std::vector<sim::SimBar>& days)
    {
        const std::string path = GetHisPath(ProgramPaths().strDataDir.c_str(), ProgramPaths().strQhDataDir.c_str(), key,
                                            PERIOD_DAY, 0, marketFlag);
        ASSERT_FALSE(path.empty());
        std::string file;
        for (std::size_t i = 0; i + 5 < days.size(); ++i) {
            const sim::SimBar& b = days[i];
            if (key[0] < 48) {
                const int r[10] = {TimeToDate(b.nTime), b.nOpen, b.nHigh, b.nLow, b.nClose, b.nExtra,
                                   b.nVolume,           0,       0,       0};
                file.append(reinterpret_cast<const char*>(r), sizeof r);
            } else {
                file.append(reinterpret_cast<const char*>(&b), sizeof b);
            }
        }
        ASSERT_TRUE(MakeDirs(path.substr(0, path.rfind('\\'))));
        ASSERT_TRUE(WriteFileAtomic(path, file));
    }
};

} // namespace

// A share's bar in every period holds the amount of its deals; a contract's its last open interest.
TEST_F(PeriodAmounts, EveryPeriodsBarHoldsTheAmountOfItsDealsOrTheLastOpenInterest)
{
    RunAt(bvtest::moment::kAfternoon);
    RunTable(std::vector<PeriodCase>(std::begin(kPeriods), std::end(kPeriods)), false);
}

// Weeks and months the chart builds from the local day history hold the same amounts.
TEST_F(PeriodAmounts, WeeksAndMonthsBuiltFromTheLocalDaysAddUpTheirAmounts)
{
    RunAt(bvtest::moment::kAfternoon);
    RunTable({{12, 0x90, 0, true}, {13, 0xA0, 0, true}, {14, 0xB0, 0, true}}, true);
}

// A share's minute bars, the past days' and today's: the average price a bar's amount and volume give
// (AMOUNT/VOL/100) lies within the bar's low and high, up to the rounding of the amount to ten thousands
// of yuan, in the one-minute chart and in a period built from its minutes.
TEST_F(PeriodAmounts, AShareMinuteBarsAmountPricesItsDealsWithinTheBarsRange)
{
    RunAt(bvtest::moment::kAfternoon);
    ASSERT_NE(Start(760), nullptr);
    const int si = PlainStock();
    ASSERT_GE(si, 0);
    const sim::SimStock& s = station->Market().Stocks()[static_cast<std::size_t>(si)];
    const long long unit = sim::CSimMarket::StockUnit(s);
    for (const PeriodCase& p : {kPeriods[0], kPeriods[3]}) {
        SCOPED_TRACE("period " + std::to_string(p.period));
        CKLineChartObj* c = Open(s.abRec, p, false, si);
        ASSERT_NE(c, nullptr);
        int checked = 0;
        for (int i = 0; i < c->BarCount(); ++i) {
            const Bar& b = c->Bars()[i];
            if (b.nVolume <= 0)
                continue;
            // in price units x shares: the bar's deals at its low and at its high, and its amount
            const long long shares = b.nVolume * 100LL;
            const long long amount = b.nExtra * 10000LL * unit, rounding = 10000LL * unit;
            ASSERT_GE(amount, shares * b.nLow - rounding)
                << "bar " << i << " of " << c->BarCount() << ": " << b.nExtra << " of " << b.nVolume << " hands in "
                << b.nLow << ".." << b.nHigh;
            ASSERT_LE(amount, shares * b.nHigh + rounding)
                << "bar " << i << " of " << c->BarCount() << ": " << b.nExtra << " of " << b.nVolume << " hands in "
                << b.nLow << ".." << b.nHigh;
            ++checked;
        }
        EXPECT_GT(checked, 20);
    }
}
