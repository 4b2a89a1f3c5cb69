// The report list without its window: market rows, paging with its wrap, the scroll margin of
// quote requests, the default header set, request bytes, and answers checked against their length.
#include "QuoteTables.h"
#include "quotes/core/ReportRows.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qtest;

namespace {

// Every test reads Securities(), so the tables are installed before each test, and row indices and
// counts are the same in every test.
class ReportRows : public ::testing::Test {
protected:
    void SetUp() override { InstallTables(); }
};

// Skips the market byte at abKey[0] and takes exactly the six bytes after it, so whole
// six-character codes are compared.
std::string Code(const ReportRowKey& r) { return std::string(reinterpret_cast<const char*>(r.abKey + 1), 6); }

TEST_F(ReportRows, MarketListsTakeTheSecondExchangeFirst)
{
    // Market 0x01 lists rows from both exchanges: a[0] and a[1] carry 0x21, and the 0x11 rows
    // start at a[2].
    const std::vector<ReportRowKey> a = LoadMarketRows(Securities(), 0x01);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0].abKey[0], 0x21);
    EXPECT_EQ(Code(a[0]), "000001");
    EXPECT_EQ(Code(a[1]), "000002");
    EXPECT_EQ(a[2].abKey[0], 0x11);
    EXPECT_EQ(Code(a[2]), "600000");
    // Each row's wIndex must lead back to the pStockCode record whose first seven key bytes equal
    // the row's own key.
    for (const ReportRowKey& r : a)
        EXPECT_EQ(std::memcmp(Securities().pStockCode[r.wIndex].abKey, r.abKey, 7), 0)
            << "the index names the row's record";
    EXPECT_EQ(LoadMarketRows(Securities(), 0x11).size(), 3u);
    EXPECT_EQ(LoadMarketRows(Securities(), 0x10).size(), 1u);
    // A market with no rows gives an empty list rather than a failure.
    EXPECT_TRUE(LoadMarketRows(Securities(), 0x15).empty());
    // Takes a letter kind and a code prefix; here 'd' with "6000" matches two rows.
    EXPECT_EQ(LoadLetterRows(Securities(), 'd', "6000").size(), 2u);
}

TEST_F(ReportRows, PagingWrapsAtBothEnds)
{
    struct Case {
        int rows, page, top;
        int down, up;
    };
    // Traced: with 25 rows and pages of 10, a top of 20 is the short last page, so down wraps to 0
    // and up goes to 10. From top 0, up wraps to 20, the last multiple of 10 below 25. A list no
    // longer than one page, or an empty one, keeps top 0 both ways.
    const Case cases[] = {
        {20, 10, 0, 10, 10}, // an exact multiple: down to the last page, up from the top to it
        {20, 10, 10, 0, 0},  // down from the last page wraps to the first
        {25, 10, 20, 0, 10}, {25, 10, 0, 10, 20}, {5, 10, 0, 0, 0}, {0, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageDownTop(c.rows, c.page, c.top), c.down) << c.rows << "/" << c.page << "@" << c.top;
        EXPECT_EQ(PageUpTop(c.rows, c.page, c.top), c.up) << c.rows << "/" << c.page << "@" << c.top;
    }
    // VisibleRowCount may move top through its reference: 30 lies past 25 rows, so top becomes 25
    // − 10 = 15 and a full page shows.
    int top = 30;
    EXPECT_EQ(VisibleRowCount(25, 10, top), 10) << "a first row past the end pulls back to a full page";
    EXPECT_EQ(top, 15);
    // A top inside the list stays where it is; only the 25 − 20 = 5 remaining rows count.
    top = 20;
    EXPECT_EQ(VisibleRowCount(25, 10, top), 5);
    EXPECT_EQ(top, 20);
    top = 0;
    EXPECT_EQ(VisibleRowCount(0, 10, top), 0);
}

TEST_F(ReportRows, ScrollingAsksOnlyForRowsNotAskedYet)
{
    // The arguments are the list size, the first shown row, the page rows, the direction (2 down,
    // 1 up, 0 none), the asked range [0, 11) and the outputs. When nothing new is needed, dir is
    // reset to 0.
    int dir = 2, from = 0, to = 0;
    // down by one: rows 1..10 shown, 0..10 asked: nothing new
    EXPECT_FALSE(QuoteRequestRange(100, 1, 10, dir, 0, 11, from, to));
    EXPECT_EQ(dir, 0);
    // down to rows 5..14 past the last asked: those and 16 more
    dir = 2;
    // Traced: shown rows 5..14 run past 11, so the request is 5 up to 5 + 10 + 16 = 31.
    ASSERT_TRUE(QuoteRequestRange(100, 5, 10, dir, 0, 11, from, to));
    EXPECT_EQ(from, 5);
    EXPECT_EQ(to, 31);
    dir = 2;
    // 15 + 5 + 16 = 36 is clipped to the list's 20 rows.
    ASSERT_TRUE(QuoteRequestRange(20, 15, 5, dir, 0, 11, from, to));
    EXPECT_EQ(to, 20) << "not past the list";
    // up above the first asked: 16 rows before the page too
    dir = 1;
    // Shown rows 30..39 lie above the asked 40, so the request runs from 30 − 16 = 14 up to the
    // first asked row, 40.
    ASSERT_TRUE(QuoteRequestRange(100, 30, 10, dir, 40, 60, from, to));
    EXPECT_EQ(from, 14);
    EXPECT_EQ(to, 40);
    dir = 1;
    // Rows 41..50 already lie inside the asked [40, 60).
    EXPECT_FALSE(QuoteRequestRange(100, 41, 10, dir, 40, 60, from, to));
    // no scrolling: the page itself
    dir = 0;
    // With no direction the shown page is asked again, even inside the asked range.
    ASSERT_TRUE(QuoteRequestRange(100, 41, 10, dir, 40, 60, from, to));
    EXPECT_EQ(from, 41);
    EXPECT_EQ(to, 51);
}

TEST_F(ReportRows, DefaultHeaderSetFollowsTheMarkets)
{
    // Sets only the market byte, since DefaultHeaderSet reads only the markets here.
    auto rowOf = [](BYTE m) {
        ReportRowKey r{};
        r.abKey[0] = m;
        return r;
    };
    struct Case {
        std::vector<BYTE> markets;
        int set;
    };
    // The set comes from the markets of all the rows together: 117 alone gives 4, but with 96 it
    // gives 2 and with 71 it gives 3. A share mixed with 48 falls back to 0.
    const Case cases[] = {{{}, 0},        {{0x11, 0x21}, 1}, {{0x11, 48}, 0}, {{96, 117}, 2},
                          {{71, 117}, 3}, {{117}, 4},        {{81}, 1},       {{64}, 0}};
    for (const Case& c : cases) {
        std::vector<ReportRowKey> rows;
        for (BYTE m : c.markets)
            rows.push_back(rowOf(m));
        EXPECT_EQ(DefaultHeaderSet(rows), c.set) << rows.size();
    }
    // a list without rows: the market it lists decides; its rows, once there, decide
    EXPECT_EQ(DefaultHeaderSet({}, 0x12), 1);
    EXPECT_EQ(DefaultHeaderSet({}, 48), 0);
    EXPECT_EQ(DefaultHeaderSet({rowOf(48)}, 0x12), 0);
}

TEST_F(ReportRows, RequestBytes)
{
    const std::vector<ReportRowKey> rows = {Row(0x11, "600000"), Row(48, "cu2508"), Row(0x21, "000002")};
    std::vector<BYTE> p = BuildQuoteRequest(rows, 0, 3, false, false, 0x1234);
    // A 12-byte header plus 7 bytes per row: 12 + 3 × 7 = 33. The type word sits at offset 0, the
    // serial at 8 and the row count at 10.
    ASSERT_EQ(p.size(), 12u + 21u);
    EXPECT_EQ(ReadLe<WORD>(p.data()), 0x0300);
    EXPECT_EQ(ReadLe<WORD>(p.data() + 8), 0x1234);
    EXPECT_EQ(ReadLe<WORD>(p.data() + 10), 3);
    EXPECT_EQ(std::memcmp(p.data() + 12, rows[0].abKey, 7), 0);
    // The second entry starts at 12 + 7 = 19.
    EXPECT_EQ(p[19], 48);
    EXPECT_EQ(ReadLe<int32_t>(p.data() + 20), int{rows[1].wIndex}) << "a contract goes as market and table index";
    // Setting both flags changes the type word from 0x0300 to 0x03A8, so the flags travel in the
    // type word.
    EXPECT_EQ(ReadLe<WORD>(BuildQuoteRequest(rows, 0, 3, true, true, 1).data()), 0x03A8);

    const std::vector<std::array<BYTE, 7>> members = {{0x01, 0, 0, 0, 0, 0, 0}, {0x11, '6', '0', 0, 0, 0, 0}};
    // A 19-byte header plus two 7-byte members: the start row 30 sits at offset 13 and the count
    // 10 at offset 15, so the second member begins at 19 + 7 = 26.
    p = BuildSortedListRequest(5, SORT_ASC | SORT_SERVER, true, 7, 30, 10, members);
    ASSERT_EQ(p.size(), 19u + 14u);
    EXPECT_EQ(ReadLe<WORD>(p.data()), 0x7305);
    EXPECT_EQ(ReadLe<WORD>(p.data() + 10), 3);
    EXPECT_EQ(p[12], 0);
    EXPECT_EQ(ReadLe<WORD>(p.data() + 13), 30);
    EXPECT_EQ(ReadLe<WORD>(p.data() + 15), 10);
    EXPECT_EQ(std::memcmp(p.data() + 26, members[1].data(), 7), 0);
    // Ascending order with the server flag and the true argument give 0x7305; descending with
    // false gives 0x7005.
    EXPECT_EQ(ReadLe<WORD>(BuildSortedListRequest(5, SORT_DESC, false, 7, 0, 1, {}).data()), 0x7005);

    // insertion: position codes of each kind of row
    EXPECT_EQ(InsertPositionCode(Securities(), rows[0]), int{rows[0].wIndex});
    EXPECT_EQ(InsertPositionCode(Securities(), rows[1]), rows[1].wIndex + 10000);
    EXPECT_EQ(InsertPositionCode(Securities(), rows[2]), rows[2].wIndex - Securities().nShCount + 5000);
    // 19 bytes in all: the type, the position code at 8, the count 3 sent as −3 at 10, and the
    // second row's key from 12.
    p = BuildInsertRequest(Securities(), false, rows[2], 3, rows[1]);
    ASSERT_EQ(p.size(), 19u);
    EXPECT_EQ(ReadLe<WORD>(p.data()), 0x0310);
    EXPECT_EQ(ReadLe<WORD>(p.data() + 8), InsertPositionCode(Securities(), rows[2]));
    EXPECT_EQ(ReadLe<int16_t>(p.data() + 10), -3);
    EXPECT_EQ(p[12], 48);
    // With the first flag set, the type becomes 0x0311 and the word at offset 8 reads −2.
    p = BuildInsertRequest(Securities(), true, rows[2], 3, rows[0]);
    EXPECT_EQ(ReadLe<WORD>(p.data()), 0x0311);
    EXPECT_EQ(ReadLe<int16_t>(p.data() + 8), -2);
}

// a sorted-list answer with count keys (count as stated, keys as given)
std::string SortedAnswer(int16_t count, const std::vector<std::string>& keys)
{
    // The count is written separately from the keys, so the bad cases below can state more or
    // fewer rows than they carry.
    std::string a(12, '\0');
    WriteLe<WORD>(&a[0], 0x7005);
    WriteLe<int16_t>(&a[10], count);
    for (const std::string& k : keys)
        a += k;
    return a;
}

// The 7-byte form of a contract: market byte 48, a little-endian int16 table index, then zeros.
std::string FuturesEntry(int16_t index)
{
    std::string k(7, '\0');
    k[0] = 48;
    WriteLe<int16_t>(&k[1], index);
    return k;
}

TEST_F(ReportRows, SortedListAnswersAreCheckedBeforeTheyAreRead)
{
    const std::string share(reinterpret_cast<const char*>(Row(0x11, "600036").abKey), 7);
    const std::string unknown = std::string("\x11") + "688999";
    std::vector<ReportRowKey> rows;
    std::string why;
    // 12 + 21 is the header plus three 7-byte keys.
    ASSERT_TRUE(ParseSortedListAnswer(
        Securities(), reinterpret_cast<const BYTE*>(SortedAnswer(3, {share, FuturesEntry(1), unknown}).data()), 12 + 21,
        rows, &why))
        << why;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Code(rows[0]), "600036");
    EXPECT_EQ(Code(rows[1]), "cu2508");
    // A contract entry is resolved through its index, so the row gets the code and wIndex of table
    // record 1.
    EXPECT_EQ(int{rows[1].wIndex}, 1);
    EXPECT_EQ(rows[2].abKey[0], 0) << "a key the tables do not hold gives a zeroed row";

    struct Case {
        const char* what;
        std::string packet;
        std::size_t len; // 0: the packet's size
    };
    // A length of 11 is one byte short of the header; 18 = 12 + 7 − 1 is one byte short of the
    // single key the count promises.
    const Case bad[] = {
        {"shorter than the header", SortedAnswer(1, {share}), 11},
        {"no rows", SortedAnswer(0, {}), 0},
        {"a negative count", SortedAnswer(-4, {share, share}), 0},
        {"a count past the received bytes", SortedAnswer(3, {share, share}), 0},
        {"a count past the bytes by one", SortedAnswer(1, {share}), 18},
        {"a contract index past the table", SortedAnswer(2, {share, FuturesEntry(3)}), 0},
        {"a negative contract index", SortedAnswer(1, {FuturesEntry(-1)}), 0},
    };
    // Every failure must give a reason and leave the caller's rows as they were, so kept starts
    // with one known row.
    for (const Case& c : bad) {
        std::vector<ReportRowKey> kept = {Row(0x21, "000001")};
        why.clear();
        EXPECT_FALSE(ParseSortedListAnswer(Securities(), reinterpret_cast<const BYTE*>(c.packet.data()),
                                           c.len ? c.len : c.packet.size(), kept, &why))
            << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        ASSERT_EQ(kept.size(), 1u) << c.what;
        EXPECT_EQ(Code(kept[0]), "000001") << c.what;
    }
    int pos = 0, row = 0;
    // Seven bytes holding only a key are not a valid insert echo.
    EXPECT_FALSE(ParseInsertEcho(reinterpret_cast<const BYTE*>(share.data()), 7, pos, row));
}

} // namespace
