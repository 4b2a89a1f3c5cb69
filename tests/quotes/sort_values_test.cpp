// Sorting the report list: which keys sort where, the value a row sorts by over stocks, indices
// and futures (a zero divisor gives the empty mark, never a NaN), and the order both directions give.
#include "QuoteTables.h"
#include "pages/core/FieldValues.h"
#include "quotes/core/SortValues.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qtest;

namespace {

class SortValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallTables();
        // Seventy zeroed entries: only the columns set below have a definition, and column 99 lies
        // past the end.
        ColumnDefs().aKeys.assign(70, COLUMNKEY{});
        ColumnDefs().aKeys[1] = {8, 0x11, 0, 4, 1, -1};    // last
        ColumnDefs().aKeys[2] = {254, 0x10, 0, 3, 0, -1};  // change
        ColumnDefs().aKeys[5] = {253, 0x21, 0, 3, 0, -1};  // change %
        ColumnDefs().aKeys[15] = {242, 0x20, 0, 1, 0, -1}; // amplitude %
        ColumnDefs().aKeys[40] = {255, 0, 0, 0, 0, -1};    // name
        ColumnDefs().aKeys[64] = {199, 0, 0, 0, 0, -1};    // code
        ColumnDefs().aKeys[20] = {23, 0, 1, 1, 0, -1};     // open interest, futures only
    }
    // Clears the keys so no other test sees this catalogue.
    void TearDown() override { ColumnDefs().aKeys.clear(); }
};

TEST_F(SortValues, KeysSortOnTheClientOrOnTheServer)
{
    struct Case {
        int key;
        BYTE mode;
    };
    // Keys 0, 3 and 30 give mode 0, with no sort.
    const Case cases[] = {{0, 0},     {3, 0},     {30, 0},   {40, 0x11}, {64, 0x11}, {31, 0x11}, {35, 0x11},
                          {54, 0x11}, {60, 0x11}, {5, 0x21}, {1, 0x21},  {61, 0x21}, {53, 0x21}};
    for (const Case& c : cases)
        EXPECT_EQ(SortModeFor(c.key, SORT_DESC), c.mode) << c.key;
    // The direction passed in comes back in the result together with the server flag.
    EXPECT_EQ(SortModeFor(5, SORT_ASC), SORT_ASC | SORT_SERVER);
}

TEST_F(SortValues, ValuesOverStocksIndicesAndFutures)
{
    const ReportRowKey pufa = Row(0x11, "600000");   // previous close 10.00
    const ReportRowKey maotai = Row(0x11, "600519"); // no previous close
    const ReportRowKey index = Row(0x10, "000001");
    const ReportRowKey cu = Row(48, "cu2507"); // previous settlement below
    const ReportRowKey al = Row(48, "al2507"); // no reference at all
    SetQuote(pufa, 1050);
    SetQuote(maotai, 150000);
    SetQuote(index, 303000);
    SetQuote(cu, 0); // no deal yet
    SetQuote(al, 0);
    // Only cu gets this reference value; al keeps none, and that is what separates their two
    // amplitude cases.
    Securities().pQhHq[cu.wIndex].Slot(26) = 72000;

    struct Case {
        const char* what;
        ReportRowKey row;
        int column;
        bool empty;
        double value;
    };
    // Traced: 1050 against a previous close of 10.00 gives a change of 50, and 50 over 1000 is 5.0
    // %.
    const Case cases[] = {
        {"a share's change %", pufa, 5, false, 5.0},
        {"a share's change", pufa, 2, false, 50},
        {"a share without previous close: change %", maotai, 5, true, 0},
        {"an index's change %", index, 5, false, 1.0},
        {"a contract without a deal: change", cu, 2, true, 0},
        {"a contract without a deal: change %", cu, 5, true, 0},
        {"a contract without reference or deal: amplitude", al, 15, true, 0},
        {"a contract without a deal but with its settlement: amplitude", cu, 15, false, 0},
        {"a futures-only column on a share", pufa, 20, true, 0},
        {"a column outside the catalogue", pufa, 99, true, 0},
    };
    // Even an empty value is checked for NaN, but its number is compared only when the value is
    // not empty.
    for (const Case& c : cases) {
        const SortValue v = RowSortValue({Securities(), ColumnDefs()}, c.row, c.column);
        EXPECT_EQ(v.bEmpty, c.empty) << c.what;
        EXPECT_FALSE(std::isnan(v.d)) << c.what;
        if (!c.empty) {
            EXPECT_NEAR(v.d, c.value, 1e-9) << c.what;
        }
    }
}

TEST_F(SortValues, EmptyValuesStayLastInBothDirections)
{
    const ReportRowKey pufa = Row(0x11, "600000"), zhaoshang = Row(0x11, "600036"), maotai = Row(0x11, "600519"),
                       pingan = Row(0x21, "000001"), vanke = Row(0x21, "000002");
    SetQuote(pufa, 1050);      // +5 %
    SetQuote(zhaoshang, 3325); // -5 %
    SetQuote(maotai, 150000);  // no previous close: empty
    SetQuote(pingan, 1200);    // 0 %
    SetQuote(vanke, 0);        // no deal: empty
    auto codes = [](const std::vector<ReportRowKey>& rows) {
        std::string s;
        for (const ReportRowKey& r : rows)
            s += std::string(reinterpret_cast<const char*>(r.abKey + 1), 6) + " ";
        return s;
    };
    std::vector<ReportRowKey> rows = {maotai, pufa, vanke, zhaoshang, pingan};
    SortRows({Securities(), ColumnDefs()}, rows, 5, SORT_DESC | SORT_SERVER);
    // Descending: +5 %, 0 %, −5 %. The two empty rows follow and keep the order they came in,
    // because they compare as equal.
    EXPECT_EQ(codes(rows), "600000 000001 600036 600519 000002 ");
    SortRows({Securities(), ColumnDefs()}, rows, 5, SORT_ASC | SORT_SERVER);
    EXPECT_EQ(codes(rows), "600036 000001 600000 600519 000002 ");
    EXPECT_EQ(CompareRows({Securities(), ColumnDefs()}, maotai, vanke, 5, SORT_DESC), 0);
    // An empty value ranks after a real one in both directions, so CompareRows gives 1 for either
    // order.
    EXPECT_EQ(CompareRows({Securities(), ColumnDefs()}, maotai, pufa, 5, SORT_DESC), 1);
    EXPECT_EQ(CompareRows({Securities(), ColumnDefs()}, maotai, pufa, 5, SORT_ASC), 1);
    // names and codes bytewise
    rows = {zhaoshang, pingan, pufa};
    // The key is compared with its market byte first, so the 0x21 row 000001 comes after both 0x11
    // rows in ascending order.
    SortRows({Securities(), ColumnDefs()}, rows, 64, SORT_ASC | SORT_LOCAL);
    EXPECT_EQ(codes(rows), "600000 600036 000001 ");
    SortRows({Securities(), ColumnDefs()}, rows, 64, SORT_DESC | SORT_LOCAL);
    EXPECT_EQ(codes(rows), "000001 600036 600000 ");
    EXPECT_EQ(CompareRows({Securities(), ColumnDefs()}, pufa, pufa, 40, SORT_DESC), 0);
}

} // namespace
