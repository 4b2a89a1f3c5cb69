// The arbitrage pairing's calendar: which day, week or month two bar times fall in, taken from a
// per-thread cache of the zone's offsets, against the C library asked afresh for every time, in a zone
// without summer time and in one with it, across the hours its offset changes in.
#include "charts/core/ArbCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

int Sign(long long d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

// the comparison with every date asked of localtime_r
int PlainCompare(int a, int b, int period, int barSeconds)
{
    const long long d = static_cast<long long>(a) - b;
    if (d == 0)
        return 0;
    if (d > barSeconds)
        return 1;
    if (d < -barSeconds)
        return -1;
    const std::time_t xa = a, xb = b;
    std::tm ta{}, tb{};
    if (!localtime_r(&xa, &ta) || !localtime_r(&xb, &tb))
        return Sign(d);
    if (period == PERIOD_DAY && ta.tm_mday == tb.tm_mday && ta.tm_mon == tb.tm_mon && ta.tm_year == tb.tm_year)
        return 0;
    if (period == PERIOD_WEEK && IsSamePeriod(a, b, 0xA0))
        return 0;
    if (period == PERIOD_MONTH && ta.tm_mon == tb.tm_mon && ta.tm_year == tb.tm_year)
        return 0;
    return Sign(d);
}

class ZoneSetting {
public:
    explicit ZoneSetting(const char* zone)
    {
        if (const char* z = std::getenv("TZ"))
            m_strOld = z;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneSetting()
    {
        setenv("TZ", m_strOld.c_str(), 1);
        tzset();
    }

private:
    std::string m_strOld = "Asia/Shanghai";
};

TEST(ArbTime, DaysWeeksAndMonthsMatchTheCLibraryAcrossOffsetChanges)
{
    struct Case {
        const char* zone;
        long long utc; // an hour the zone's offset changes in, or a month's end
    };
    const Case cases[] = {
        {"Asia/Shanghai", 640116000},     // 1990-04-15: summer time begins
        {"Asia/Shanghai", 653418000},     // 1990-09-16: and ends
        {"Asia/Shanghai", 1767196800},    // 2025-12-31 16:00: a year's last midnight
        {"America/New_York", 1615705200}, // 2021-03-14 07:00: the clocks go forward
        {"America/New_York", 1636264800}, // 2021-11-07 06:00: and back
        {"America/New_York", 1635739200}, // 2021-11-01 04:00: a month's first midnight
        {"America/New_York", 1604210400}, // 2020-11-01 06:00: clocks back on a month's first day
        {"Asia/Shanghai", 1615705200},    // the same hour again: a changed TZ is not answered from the old one
    };
    const int gaps[] = {1, 59, 3599, 3600, 3601, 7200, 43200, 82800, 86399, 86400, 90000, 169200, 518400, 604800};
    const int periods[] = {PERIOD_DAY, PERIOD_WEEK, PERIOD_MONTH};
    int mismatches = 0;
    for (const Case& c : cases) {
        ZoneSetting zone(c.zone);
        // every half hour over four days either side, plus the seconds around each hour
        for (long long t = c.utc - 4 * 86400; t <= c.utc + 4 * 86400; t += 1800) {
            for (int edge : {-1, 0, 1}) {
                const int a = static_cast<int>(t + edge);
                for (int gap : gaps) {
                    for (int period : periods) {
                        const int secs = ArbPeriodSeconds(period);
                        for (int b : {a - gap, a + gap}) {
                            const int want = PlainCompare(a, b, period, secs);
                            const int got = CompareArbTime(a, b, period, secs);
                            if (got != want && ++mismatches <= 5)
                                ADD_FAILURE() << c.zone << " a=" << a << " b=" << b << " period=" << period << " got "
                                              << got << " want " << want;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
