// The price-alert check over installed tables: which pushes fire an alert (at or across a price,
// once per crossing, both kinds at once), a security with no deal yet, and the alert file.
#include "QuoteTables.h"
#include "platform/core/FileIO.h"
#include "quotes/core/PriceAlerts.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

PriceAlertRec Alert(const ReportRowKey& row, int32_t up, int32_t down)
{
    PriceAlertRec a{};
    std::memcpy(a.abKey, row.abKey, 7);
    a.nIndex = static_cast<int16_t>(row.wIndex);
    a.nUp = up;
    a.nDown = down;
    return a;
}

TEST(PriceAlerts, FireOncePerCrossing)
{
    qtest::InstallTables();
    const ReportRowKey stock = qtest::Row(0x11, "600000"), contract = qtest::Row(48, "cu2507");
    struct Step {
        int last;
        int kind; // what fires on this push, 0 nothing
    };
    // up 1000, down 900
    const Step steps[] = {
        {950, 0}, {1000, 1}, {1010, 0}, {1000, 0}, // equal fires; staying above fires nothing
        {999, 0}, {1001, 1},                       // back below re-arms
        {900, 2}, {850, 0},  {901, 0},  {900, 2},  // equal to the down price fires
        {0, 0},                                    // no deal yet: nothing crossed
    };
    for (const ReportRowKey& row : {stock, contract}) {
        std::vector<PriceAlertRec> list = {Alert(row, 1000, 900)};
        int n = 0;
        for (const Step& s : steps) {
            qtest::SetQuote(row, s.last);
            const std::vector<AlertRow> rows = CheckPriceAlerts(Securities(), list);
            ASSERT_EQ(rows.size(), s.kind ? 1u : 0u) << "step " << n << " last " << s.last;
            if (s.kind) {
                EXPECT_EQ(rows[0].nKind, s.kind);
                EXPECT_EQ(rows[0].astrText[1], s.kind == 1 ? "价位上破" : "价位下破");
            }
            ++n;
        }
    }
    // the up price at or below the down price: one push fires both, one row without a kind text
    std::vector<PriceAlertRec> both = {Alert(stock, 900, 1000)};
    qtest::SetQuote(stock, 950);
    const std::vector<AlertRow> rows = CheckPriceAlerts(Securities(), both);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].nKind, 3);
    EXPECT_EQ(rows[0].astrText[1], "");
    // prices 0 never fire; a security not in the tables is skipped
    std::vector<PriceAlertRec> none = {Alert(stock, 0, 0), Alert(stock, 1, 0)};
    std::memcpy(none[1].abKey + 1, "999999", 6);
    EXPECT_TRUE(CheckPriceAlerts(Securities(), none).empty());
}

// The row's 现手 is the last deal in hands, as the lists show it: a share's record counts shares (by its
// code record's lot), a contract's lots.
TEST(PriceAlerts, TheLastDealShowsInHands)
{
    qtest::InstallTables();
    struct Case {
        ReportRowKey row;
        int16_t lot; // the code record's shares a hand (0: the usual hundred)
        DWORD dealt; // slot 4 as the record counts it
        const char* shown;
    } cases[] = {
        {qtest::Row(0x11, "600000"), 0, 1400, "14"},
        {qtest::Row(0x11, "600000"), 10, 140, "14"},
        {qtest::Row(48, "cu2507"), 0, 14, "14"},
    };
    for (const Case& c : cases) {
        std::vector<PriceAlertRec> list = {Alert(c.row, 1000, 0)};
        const bool stock = c.row.abKey[0] < 48;
        STOCKCODE& code = stock ? Securities().pStockCode[c.row.wIndex] : Securities().pQhCode[c.row.wIndex];
        std::memcpy(code.abReserved, &c.lot, 2);
        qtest::SetQuote(c.row, 1000);
        (stock ? Securities().pStockHq[c.row.wIndex].Slot(4) : Securities().pQhHq[c.row.wIndex].Slot(4)) = c.dealt;
        const std::vector<AlertRow> rows = CheckPriceAlerts(Securities(), list);
        ASSERT_EQ(rows.size(), 1u) << c.shown;
        EXPECT_EQ(rows[0].astrText[4], c.shown) << "lot " << c.lot << " dealt " << c.dealt;
    }
}

// An alert names its security as the lists do: a combination (as an option) keeps its name in its
// contract information and none in its code record.
TEST(PriceAlerts, AnAlertNamesACombinationByItsContractName)
{
    qtest::InstallTables();
    const ReportRowKey row = qtest::Row(48, "cu2507");
    STOCKCODE& code = Securities().pQhCode[row.wIndex];
    QHINFO& info = Securities().pQhInfo[code.wNumber];
    std::memset(code.szName, 0, sizeof code.szName);
    info.bKind = 0x04;
    std::memset(info.szName, 0, sizeof info.szName);
    std::memcpy(info.szName, "SP cu2507&cu2508", 16);
    std::vector<PriceAlertRec> list = {Alert(row, 1000, 0)};
    qtest::SetQuote(row, 1000);
    const std::vector<AlertRow> rows = CheckPriceAlerts(Securities(), list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].astrText[0], "SP cu2507&cu2508");
}

TEST(PriceAlerts, FileKeepsWholeRecordsWithClearedStates)
{
    bvtest::TempProgramDir dir;
    qtest::InstallTables();
    std::vector<PriceAlertRec> list = {Alert(qtest::Row(0x11, "600000"), 1000, 0),
                                       Alert(qtest::Row(48, "cu2507"), 0, 700)};
    list[0].dwState = ALERT_UP_FIRED;
    ASSERT_TRUE(SavePriceAlerts(list, dir.file("PredictAlert.dat")));
    // a cut record at the end is dropped
    dir.write("PredictAlert.dat", dir.read("PredictAlert.dat") + std::string(5, 'x'));
    const std::vector<PriceAlertRec> back = LoadPriceAlerts(dir.file("PredictAlert.dat"));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(DWORD{back[0].dwState}, 0u);
    EXPECT_EQ(int32_t{back[1].nDown}, 700);
    EXPECT_TRUE(LoadPriceAlerts(dir.file("missing.dat")).empty());
}

TEST(PriceAlerts, TypedPricesInTheSecuritysUnit)
{
    const struct {
        const char* text;
        int32_t divisor;
        int32_t want;
    } cases[] = {{"12.34", 100, 1234}, {"12.349", 100, 1234}, {"", 100, 0},       {"abc", 100, 0},
                 {"-1.5", 10, -15},    {"1e12", 1000, 0},     {"73240", 1, 73240}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseAlertPrice(c.text, c.divisor), c.want) << c.text;
}

} // namespace
