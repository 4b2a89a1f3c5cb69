// What the deal tables read from their answers without a window: the zero-price rule, the 5-minute
// rows, the distribution that a second answer adds to, paging that wraps, the big-deal side texts,
// the ranking cycles, the date texts of the download dialogs; and the date popup's spin.
#include "pages/DateEditPopup.h"
#include "quotes/core/DealTables.h"
#include "comm/BvWire.h"
#include "platform/core/Message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One deal as DealPacket writes it: the minute word also carries the side bits that the first test
// checks (0x4000 reads as '+', 0x2000 as '-'), and cum is the day's cumulative volume, not the
// deal's own.
struct Deal {
    WORD minute;
    int32_t price;
    uint32_t cum;
};

// Builds a 0x0201 answer: a 12-byte header with the record count at offset 10, then 18 bytes per
// deal (minute, price, cumulative, and two prices one below and one above the deal's).
std::string DealPacket(const std::vector<Deal>& deals)
{
    std::string a(12, '\0');
    bvwire::PutU16(&a[0], 0x0201);
    bvwire::PutU16(&a[10], static_cast<WORD>(deals.size()));
    for (const Deal& d : deals) {
        bvwire::AppendU16(a, d.minute);
        bvwire::AppendU32(a, static_cast<DWORD>(d.price));
        bvwire::AppendU32(a, d.cum);
        bvwire::AppendU32(a, static_cast<DWORD>(d.price - 1));
        bvwire::AppendU32(a, static_cast<DWORD>(d.price + 1));
    }
    return a;
}

std::vector<DealRow> Parse(const std::string& a, int32_t prevClose)
{
    std::vector<DealRow> out;
    // EXPECT_TRUE rather than ASSERT, so a refused packet still returns and the caller's size
    // check reports it.
    EXPECT_TRUE(ParseDealAnswer(reinterpret_cast<const BYTE*>(a.data()), a.size(), prevClose, out));
    return out;
}

TEST(DealTables, ZeroPriceRepeatsThePreviousDealAndSidesComeFromTheMinuteWord)
{
    // a first price of 0 takes the previous close, a later one the deal before it
    const auto rows = Parse(DealPacket({{1 | 0x4000, 0, 300}, {2 | 0x2000, 1010, 500}, {3, 0, 900}}), 1000);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].nPrice, 1000);
    EXPECT_EQ(rows[2].nPrice, 1010);
    EXPECT_EQ(rows[0].chSide, '+');
    EXPECT_EQ(rows[1].chSide, '-');
    EXPECT_EQ(rows[2].chSide, ' ');
    EXPECT_EQ(rows[0].nVolume, 300);
    // Volume is the step in the cumulative: 900 - 500 = 400, while the first row keeps its own
    // cumulative, 300.
    EXPECT_EQ(rows[2].nVolume, 400);
    // The side bits are masked off the minute: 2 | 0x2000 reads as minute 2.
    EXPECT_EQ(rows[1].nMinute, 2);
}

TEST(DealTables, CountsThatDoNotFitThePacketAreRefused)
{
    struct Case {
        const char* what;
        int count;
        std::size_t records;
    } cases[] = {{"more counted than sent", 3, 2}, {"negative", -2, 1}};
    for (const Case& c : cases) {
        std::string a = DealPacket(std::vector<Deal>(c.records, Deal{1, 1000, 100}));
        // -2 goes through int16_t into the WORD as 0xFFFE, so the parser must read the count as
        // signed to refuse it.
        bvwire::PutU16(&a[10], static_cast<WORD>(static_cast<int16_t>(c.count)));
        // One row held beforehand shows that a refused answer leaves the output as it was.
        std::vector<DealRow> out{DealRow{}};
        EXPECT_FALSE(ParseDealAnswer(reinterpret_cast<const BYTE*>(a.data()), a.size(), 1000, out)) << c.what;
        EXPECT_EQ(out.size(), 1u) << c.what;
    }
    // A count of 2 with only 13 bytes after the 12-byte header must be refused.
    std::string big(12 + 13, '\0');
    bvwire::PutU16(&big[10], 2);
    std::vector<BigDealItem> items;
    EXPECT_FALSE(ParseBigDeals(reinterpret_cast<const BYTE*>(big.data()), big.size(), items));
    std::vector<SecurityKey7> keys;
    // The ranked answer has a 14-byte header with its count at offset 12; a count of 2 against 130
    // bytes must be refused.
    std::string ranked(14 + 130, '\0');
    bvwire::PutU16(&ranked[12], 2);
    EXPECT_FALSE(ParseRankedKeys(reinterpret_cast<const BYTE*>(ranked.data()), ranked.size(), keys));
}

TEST(DealTables, FiveMinuteTableShowsEveryFifthRecordAndTheLast)
{
    // 12 records: 0, 5, 10 and 11
    std::string a(12, '\0');
    bvwire::PutU16(&a[0], 0x0202);
    bvwire::PutU16(&a[10], 12);
    for (int i = 0; i < 12; ++i) {
        // Each record is 16 bytes: price, cumulative 100*(i+1), a second running value, and two
        // words; record 3 has price 0.
        bvwire::AppendU32(a, static_cast<DWORD>(i == 3 ? 0 : 3000 + i));
        bvwire::AppendU32(a, static_cast<DWORD>(100 * (i + 1)));
        bvwire::AppendU32(a, static_cast<DWORD>(10 * (i + 1)));
        bvwire::AppendU16(a, 1);
        bvwire::AppendU16(a, 2);
    }
    std::vector<IndexMinuteRow> rows;
    ASSERT_TRUE(ParseIndexMinutes(reinterpret_cast<const BYTE*>(a.data()), a.size(), 2990, true, rows));
    ASSERT_EQ(static_cast<int>(rows.size()), IndexShownRows(12, true));
    const int want[] = {0, 5, 10, 11};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(rows[static_cast<std::size_t>(r)].nMinute, want[r]);
    // the volume of a shown row is what came since the shown row before
    EXPECT_EQ(rows[1].dwVolume, 500u);
    // Row 1 is record 5: 600 - 100 = 500. Row 3 is record 11: 1200 - 1100 = 100.
    EXPECT_EQ(rows[3].dwVolume, 100u);
    EXPECT_EQ(rows[0].dwVolume, 100u);
    // With the five-minute flag off every record shows, and one record still yields one row.
    EXPECT_EQ(IndexShownRows(1, true), 1);
    EXPECT_EQ(IndexShownRows(12, false), 12);
}

TEST(DealTables, DistributionKeepsPricesDescendingAndASecondAnswerTakesThePlaceOfTheFirst)
{
    CPriceVolume v;
    const std::vector<DealRow> day =
        Parse(DealPacket({{1, 1000, 100}, {2, 1010, 300}, {3, 990, 340}, {4, 1000, 350}}), 1000);
    // Cumulatives 100, 300, 340 and 350 give deal volumes 100, 200, 40 and 10. Price 1000 sums 100
    // + 10 = 110, and entries sort by price high to low.
    v.TakeDeals(day);
    ASSERT_EQ(v.Entries().size(), 3u);
    EXPECT_EQ(v.Entries()[0].nPrice, 1010);
    EXPECT_EQ(v.Entries()[0].dwVolume, 200u);
    EXPECT_EQ(v.Entries()[1].nPrice, 1000);
    EXPECT_EQ(v.Entries()[1].dwVolume, 110u);
    EXPECT_EQ(v.Entries()[2].nPrice, 990);
    EXPECT_EQ(v.Total(), 350u);
    // the same day asked again: the day once, not twice
    v.TakeDeals(day);
    EXPECT_EQ(v.Total(), 350u);
    EXPECT_EQ(v.Entries()[0].dwVolume, 200u);
    // a push adds what came since the last cumulative; an older one nothing
    EXPECT_TRUE(v.AddPush(1020, 380));
    EXPECT_FALSE(v.AddPush(1020, 370));
    EXPECT_EQ(v.Entries()[0].nPrice, 1020);
    EXPECT_EQ(v.Entries()[0].dwVolume, 30u);
    // the next day's answer: its deals alone
    v.TakeDeals(Parse(DealPacket({{1, 995, 40}, {2, 1005, 100}}), 1000));
    ASSERT_EQ(v.Entries().size(), 2u);
    EXPECT_EQ(v.Entries()[0].nPrice, 1005);
    EXPECT_EQ(v.Entries()[0].dwVolume, 60u);
    EXPECT_EQ(v.Entries()[1].dwVolume, 40u);
    EXPECT_EQ(v.LastCumulative(), 100u);
}

TEST(DealTables, PagingWrapsAtBothEnds)
{
    struct Case {
        PageStep step;
        int top, rows, page, want;
    } cases[] = {
        {PageStep::Previous, 0, 95, 20, 80}, {PageStep::Next, 80, 95, 20, 0},  {PageStep::Next, 20, 95, 20, 40},
        {PageStep::Last, 0, 95, 20, 80},     {PageStep::First, 60, 95, 20, 0}, {PageStep::Previous, 0, 100, 20, 80},
        {PageStep::Next, 0, 0, 20, 0},
    };
    // Previous from the top wraps to the last page start, 80 for both 95 and 100 rows at 20 a
    // page. Next past the last page wraps to 0, and an empty list stays at 0.
    for (const Case& c : cases)
        EXPECT_EQ(StepPageTop(c.step, c.top, c.rows, c.page), c.want) << static_cast<int>(c.step) << " " << c.top;
}

TEST(DealTables, BigDealSidesAndRankingCycles)
{
    EXPECT_EQ(BigDealVolumeText(123.0f, 0x20), "+123B");
    EXPECT_EQ(BigDealVolumeText(45.0f, 0x10), "-45S");
    // 0x20 marks a buy ("+", "B"), 0x10 a sell ("-", "S"), neither gives a space and no letter.
    EXPECT_EQ(BigDealVolumeText(6.0f, 0x30), "+6B"); // both flags: a buy
    EXPECT_EQ(BigDealVolumeText(7.0f, 0), " 7");
    const BYTE cycle[] = {0x11, 0x12, 0x21, 0x22, 0x14, 0x24, 0x11};
    for (int i = 0; i + 1 < 7; ++i)
        EXPECT_EQ(NextRankingMarket(cycle[i]), cycle[i + 1]);
    // The market bytes cycle 0x11, 0x12, 0x21, 0x22, 0x14, 0x24 and back to 0x11; a byte outside
    // the cycle comes back unchanged.
    EXPECT_EQ(NextRankingMarket(1), 1);
    EXPECT_EQ(RankingRequestType(320), 0x0801);
    EXPECT_EQ(RankingRequestType(322), 0x0804);
    EXPECT_EQ(RankingRequestType(323), 0x0803);
    // Ids 256 + 68 through 256 + 71 map to no request type.
    for (DWORD k = 68; k <= 71; ++k)
        EXPECT_EQ(RankingRequestType(256 + k), 0) << k;
}

TEST(DealTables, SlashDatesAndRanges)
{
    struct Case {
        const char* text;
        int want;
    } cases[] = {{"2024/3/7", 20240307}, {"1989/12/31", 19800101},   {"2024/13/1", 19800101}, {"2024/2/0", 19800101},
                 {"2024-3-7", 19800101}, {"99999999/1/1", 19800101}, {"2024/12/31", 20241231}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseSlashDate(c.text), c.want) << c.text;
    EXPECT_TRUE(IsDateRangeValid("2024/3/1", "2024/3/7", 20240307));
    // Refused when the start is after the end, or when the end is after the day passed as the
    // third argument.
    EXPECT_FALSE(IsDateRangeValid("2024/3/8", "2024/3/7", 20240310));
    EXPECT_FALSE(IsDateRangeValid("2024/3/1", "2024/3/8", 20240307));
}

TEST(DateEditPopup, SpinsADayAndReadsPartsOutOfRangeAsTheFirst)
{
    CDateEditPopup popup;
    ASSERT_TRUE(popup.CreateAt(CPoint(100, 100), nullptr));
    // month 1 typed stays January while spinning
    popup.YearEdit()->SetWindowText("2024");
    popup.MonthEdit()->SetWindowText("1");
    popup.DayEdit()->SetWindowText("15");
    // A step moves the date by one day and rewrites the month with two digits, so "1" reads back
    // as "01".
    popup.m_spin.Step(1);
    EXPECT_EQ(popup.MonthEdit()->GetWindowText(), "01");
    EXPECT_EQ(popup.DayEdit()->GetWindowText(), "16");
    popup.m_spin.Step(-1);
    popup.m_spin.Step(-1);
    EXPECT_EQ(popup.DayEdit()->GetWindowText(), "14");
    // across a month's end
    popup.DayEdit()->SetWindowText("31");
    // 31 January plus one day rolls over to 1 February.
    popup.m_spin.Step(1);
    EXPECT_EQ(popup.MonthEdit()->GetWindowText(), "02");
    EXPECT_EQ(popup.DayEdit()->GetWindowText(), "01");
    // reading: parts out of range read as 1970, 1, 1
    popup.YearEdit()->SetWindowText("2099");
    popup.MonthEdit()->SetWindowText("13");
    popup.DayEdit()->SetWindowText("40");
    const std::time_t t = popup.GetDate();
    std::tm tm{};
    // The date is read in local time, and the fallback is midnight on 1 January 1970.
    localtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 1970);
    EXPECT_EQ(tm.tm_mon, 0);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_hour, 0);
    // Disabling reaches the edits and the spin alike.
    popup.EnablePopup(FALSE);
    EXPECT_FALSE(popup.YearEdit()->IsWindowEnabled());
    EXPECT_FALSE(popup.m_spin.IsWindowEnabled());
    popup.DestroyWindow();
}

} // namespace
