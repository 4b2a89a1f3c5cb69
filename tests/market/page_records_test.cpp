// Page-switching decisions: the kind a record becomes, the Esc history, row stepping, Enter and periods.
#include "market/PageRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds a record on top of FreshPvInfo, so every field not set here keeps its fresh value (kind
// 1, nIndex and nColumnState -1, as the first test checks). The code is copied after the market
// byte without its terminating NUL, so callers pass at most six characters to stay inside the
// seven key bytes compared elsewhere.
PvInfo Rec(WORD kind, BYTE market, const char* code, DWORD sub = 0)
{
    PvInfo r = FreshPvInfo();
    r.wKind = kind;
    r.dwSubKind = sub;
    r.abKey[0] = market;
    std::memcpy(r.abKey + 1, code, std::strlen(code));
    return r;
}

// Market bytes that go into abKey[0]. Whether a market is an index or a stock one is what
// NormalisePageKind and DecideEnterPage react to below.
constexpr BYTE kShIndex = 0x10, kShStock = 0x11, kSzIndex = 0x20, kSzStock = 0x21, kFutures = 0x31;

TEST(PageRecords, FreshRecordAndKindPredicates)
{
    const PvInfo f = FreshPvInfo();
    EXPECT_EQ(+f.wKind, 1);
    EXPECT_EQ(int(f.nIndex), -1);
    EXPECT_EQ(int(f.nColumnState), -1);
    EXPECT_TRUE(IsStockPageType(99) && IsStockPageType(39) && IsStockPageType(32867));
    EXPECT_FALSE(IsStockPageType(114) || IsStockPageType(24) || IsStockPageType(2));
    EXPECT_TRUE(IsListPageType(64) && IsListPageType(114));
    EXPECT_FALSE(IsNonReportPage(Rec(114, 0, "")));
    // For kind 272 the sub kind decides: sub kind 5 still counts as a report page, but 330 does
    // not.
    EXPECT_FALSE(IsNonReportPage(Rec(272, 0, "", 5)));
    EXPECT_TRUE(IsNonReportPage(Rec(272, 0, "", 330)));
    EXPECT_TRUE(IsNonReportPage(Rec(99, 0, "")));
}

TEST(PageRecords, KindFollowsTheSecurity)
{
    const struct {
        WORD kind;
        BYTE market;
        const char* code;
        WORD want;
        DWORD wantSub;
    } cases[] = {
        {99, kShStock, "600000", 99, 12},
        {99, kShIndex, "0A0001", 611, 12},
        {99, kFutures, "IF2501", 32867, 12},
        {611, kShStock, "600000", 99, 12},
        {32867, kSzIndex, "399001", 611, 12},
        {96, kShIndex, "0A0002", 20, 12},
        {96, kSzIndex, "399005", 33, 12},
        {96, kShStock, "600000", 96, 12},
        {17, kFutures, "IF2501", 96, 48},
        {17, kSzStock, "000001", 96, 12},
        {20, kShIndex, "0A0001", 39, 12},
        {33, kSzIndex, "399001", 39, 12},
        {33, kSzIndex, "399005", 33, 12},
        {114, kShStock, "600000", 114, 12},
        // the main index's indicator and lead pages stay what they are
        {34, kSzIndex, "399001", 34, 12},
        {32, kSzIndex, "399001", 32, 12},
        {21, kShIndex, "0A0001", 21, 12},
    };
    // Every row starts with sub kind 12. Only the futures row for kind 17 comes out with a
    // different sub kind, 48; all the others keep 12.
    for (const auto& c : cases) {
        PvInfo r = Rec(c.kind, c.market, c.code, 12);
        // The kind is switched to match the security: for example, 99 on an index becomes 611, 611
        // on a stock becomes 99, and 96 gives 20 or 33 depending on the index code.
        NormalisePageKind(r);
        EXPECT_EQ(+r.wKind, c.want) << c.kind << " " << c.code;
        EXPECT_EQ(+r.dwSubKind, c.wantSub) << c.kind << " " << c.code;
    }
}

TEST(PageRecords, HistoryOfTwelveListPages)
{
    CPaneHistory h;
    // P1 .. P12 opened one after another: every switch remembers the page it leaves
    for (DWORD p = 1; p <= 11; ++p)
        EXPECT_TRUE(h.Push(Rec(114, 0, "", p)));
    // Eleven pushes leave ten entries, so the history holds at most ten records.
    EXPECT_EQ(h.Count(), 10);
    std::string order;
    PvInfo r;
    while (h.Pop(r))
        order += std::to_string(r.dwSubKind) + " ";
    // Records come back newest first, and the tenth record is missing: once the history is full,
    // the newest push takes the place of the top entry instead of dropping the oldest.
    EXPECT_EQ(order, "11 9 8 7 6 5 4 3 2 1 ");
    EXPECT_FALSE(h.Pop(r)); // Esc on an empty history does nothing
    // Push returns false for this stock chart record, while the kind 144 and 272 records below are
    // accepted.
    EXPECT_FALSE(h.Push(Rec(99, kShStock, "600000")));
    EXPECT_TRUE(h.Push(Rec(144, 0, "")) && h.Push(Rec(272, 0, "")));
}

TEST(PageRecords, CarriedRowsWrap)
{
    // A third argument of 33 steps one row back and 34 one row forward, both wrapping around: 0
    // back with 5 rows gives 4, and 4 forward gives 0. With no rows the result stays 0.
    EXPECT_EQ(StepCarriedRow(0, 5, 33), 4);
    EXPECT_EQ(StepCarriedRow(4, 5, 34), 0);
    EXPECT_EQ(StepCarriedRow(2, 5, 33), 1);
    EXPECT_EQ(StepCarriedRow(2, 5, 34), 3);
    EXPECT_EQ(StepCarriedRow(0, 0, 34), 0);
}

TEST(PageRecords, EnterOpensWhatTheModeAndPageSay)
{
    // Bytes 0..6 are the market byte and code; byte 7 is the row that must come back in nIndex (7,
    // 2, 3). The trailing 0 is not checked.
    BYTE stock[9] = {kShStock, '6', '0', '0', '0', '0', '0', 7, 0};
    BYTE index[9] = {kSzIndex, '3', '9', '9', '0', '0', '1', 2, 0};
    BYTE fut[9] = {kFutures, 'I', 'F', '2', '5', '0', '1', 3, 0};
    const PvInfo blank = Rec(2, 0, "");
    const PvInfo report = Rec(114, 0, "");
    const PvInfo chart = Rec(99, kSzStock, "000001", 12);
    const struct {
        const char* name;
        // A reference is safe here because blank, report and chart are locals that outlive the
        // loop.
        const PvInfo& shown;
        const BYTE* key;
        int mode, period;
        bool opens;
        WORD kind;
        DWORD sub;
        BYTE list;
    } cases[] = {
        {"blank page opens the list", blank, stock, 5, 2, true, 114, 34048, 3},
        {"blank page, plain mode", blank, stock, 1, 2, true, 114, 34048, 0},
        {"mode above 100 skips the blank rule", blank, stock, 101, 1, true, 96, 48, 0},
        {"chart keeps its kind", chart, stock, 0, 2, true, 99, 12, 0},
        {"report, stock, tick period", report, stock, 1, 0, true, 32864, 0, 0},
        {"report, stock, trend period", report, stock, 1, 1, true, 96, 48, 0},
        {"report, stock, day period", report, stock, 1, 12, true, 99, 0, 0},
        {"report, index on the second exchange", report, index, 1, 1, true, 34, 0, 0},
        {"report, index K-line", report, index, 1, 12, true, 611, 12, 0},
        {"report, futures mode, trend", report, fut, 2, 1, true, 96, 48, 0},
        {"report, futures mode, tick", report, fut, 2, 0, true, 32864, 48, 0},
        {"report, futures mode, K-line", report, fut, 2, 12, true, 32867, 0, 0},
        {"relative contract", report, fut, 5, 12, true, 32867, 12 | (2 << 8), 0},
        {"relative contract on a chart", chart, fut, 4, 12, true, 32867, 12 | (1 << 8), 0},
        {"report, mode 0", report, stock, 0, 12, false, 0, 0, 0},
        {"report, mode 3", report, stock, 3, 12, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Value-initialised, so any field the decision does not set reads as zero. Fields are
        // checked only when the case expects a page to open.
        PvInfo out{};
        EXPECT_EQ(DecideEnterPage(c.shown, c.key, c.mode, c.period, out), c.opens) << c.name;
        if (!c.opens)
            continue;
        EXPECT_EQ(+out.wKind, c.kind) << c.name;
        EXPECT_EQ(+out.dwSubKind, c.sub) << c.name;
        EXPECT_EQ(+out.byList, c.list) << c.name;
        // Only the first seven key bytes are compared; byte 7 is checked through nIndex on the
        // next line.
        EXPECT_EQ(std::memcmp(out.abKey, c.key, 7), 0) << c.name;
        EXPECT_EQ(int(out.nIndex), c.key[7]) << c.name;
    }
}

TEST(PageRecords, PeriodCommands)
{
    // The sub kind carries 3 in its second byte, so the first check can show that byte being kept.
    const PvInfo stock = Rec(99, kShStock, "600000", 12 | (3 << 8));
    const PvInfo index = Rec(611, kShIndex, "0A0001", 12);
    const PvInfo fut = Rec(32867, kFutures, "IF2501", 12);
    PvInfo out;
    ASSERT_TRUE(DecidePeriodPage(stock, 32978, 0, out));
    EXPECT_EQ(+out.wKind, 96);
    // The kind changes to 96, the low byte becomes 48, and the 3 << 8 from the source is kept: 48
    // | 768 = 816.
    EXPECT_EQ(+out.dwSubKind, 48u | (3 << 8));
    ASSERT_TRUE(DecidePeriodPage(index, 32978, 39, out));
    EXPECT_EQ(+out.wKind, 39);
    EXPECT_EQ(+out.dwSubKind, 48u);
    EXPECT_FALSE(DecidePeriodPage(index, 32977, 39, out));
    ASSERT_TRUE(DecidePeriodPage(fut, 32977, 0, out));
    EXPECT_EQ(+out.wKind, 32864);
    ASSERT_TRUE(DecidePeriodPage(stock, 32982, 0, out));
    EXPECT_EQ(+out.wKind, 99);
    // Only the low byte of the sub kind is checked: 32982 sets it to 5, 32991 to 14, and 32981 to
    // 4, while the kind stays the chart kind of the security.
    EXPECT_EQ(out.dwSubKind & 0xFF, 5u);
    ASSERT_TRUE(DecidePeriodPage(index, 32991, 0, out));
    EXPECT_EQ(+out.wKind, 611);
    EXPECT_EQ(out.dwSubKind & 0xFF, 14u);
    ASSERT_TRUE(DecidePeriodPage(fut, 32981, 0, out));
    EXPECT_EQ(+out.wKind, 32867);
    EXPECT_EQ(out.dwSubKind & 0xFF, 4u);
    // A command number outside the known set opens nothing.
    EXPECT_FALSE(DecidePeriodPage(stock, 33000, 0, out));
}

} // namespace
