// The frame's key and menu decisions apart from windows: page cycles, deal and price keys, the
// chart toggle, the other exchange, menu page commands and titles, and the page area's requests.
#include "market/PageCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds a record from FreshPvInfo with the market in key byte 0 and six code bytes after it. The
// code text must hold at least six bytes, since exactly six are copied.
PvInfo Rec(WORD kind, BYTE market, DWORD sub = 0, const char* code = "000000")
{
    PvInfo r = FreshPvInfo();
    r.wKind = kind;
    r.dwSubKind = sub;
    r.abKey[0] = market;
    std::memcpy(r.abKey + 1, code, 6);
    return r;
}

// Overview kinds 20..23 on market 0x10 cycle forward with a wrap from 23 to 20, and 33..36 on 0x20
// wrap from 36 to 33. Going back from the first kind does not move. Kind 272 instead cycles its
// sub-kind in both directions: 74 forward wraps to 64, 64 back wraps to 74, and 330 forward goes
// to 320. When nothing moves, the record stays as it was.
TEST(PageCycles, EndAndHomeOnOverviewAndRankingPages)
{
    const struct {
        WORD kind;
        BYTE market;
        DWORD sub;
        bool forward;
        bool moves;
        WORD wantKind;
        DWORD wantSub;
    } cases[] = {
        {20, 0x10, 0, true, true, 21, 0},    {23, 0x10, 0, true, true, 20, 0},  {20, 0x10, 0, false, false, 20, 0},
        {22, 0x10, 0, false, true, 21, 0},   {36, 0x20, 0, true, true, 33, 0},  {33, 0x20, 0, false, false, 33, 0},
        {17, 0x10, 0, true, false, 17, 0},   {39, 0x10, 0, true, false, 39, 0}, {272, 0, 67, true, true, 272, 72},
        {272, 0, 72, false, true, 272, 67},  {272, 0, 74, true, true, 272, 64}, {272, 0, 64, false, true, 272, 74},
        {272, 0, 330, true, true, 272, 320}, {114, 0, 0, true, false, 114, 0},  {99, 0x11, 12, false, false, 99, 12},
    };
    for (const auto& c : cases) {
        PvInfo r = Rec(c.kind, c.market, c.sub);
        EXPECT_EQ(CyclePageRecord(r, c.forward), c.moves) << c.kind << "/" << c.sub;
        EXPECT_EQ(r.wKind, c.wantKind) << c.kind << "/" << c.sub;
        EXPECT_EQ(r.dwSubKind, c.wantSub) << c.kind << "/" << c.sub;
    }
}

// F1 opens the deal table, 48 from index-style pages 611/21/49 and 97 from 99/98, and opens
// nothing when already on 97. F2 opens the price table, 49 or 98. Kind 114 takes the linked key
// only with link mode 4 and a key present. stock9 leads to 97/98 and index9 to 48/49, and the
// key's 7 bytes are copied into the output.
TEST(PageKeys, DealAndPriceTablesFromEachPage)
{
    BYTE stock9[9] = {0x11, '6', '0', '0', '0', '0', '3', 3, 0};
    BYTE index9[9] = {0x10, '0', 'A', '0', '0', '0', '1', 0, 0};
    const struct {
        WORD kind;
        bool price;
        int linkMode;
        const BYTE* linked;
        bool opens;
        WORD want;
        bool used;
    } cases[] = {
        {611, false, 0, nullptr, true, 48, false},  {21, false, 0, nullptr, true, 48, false},
        {49, false, 0, nullptr, true, 48, false},   {99, false, 0, nullptr, true, 97, false},
        {98, false, 0, nullptr, true, 97, false},   {97, false, 0, nullptr, false, 97, false},
        {21, true, 0, nullptr, true, 49, false},    {48, true, 0, nullptr, true, 49, false},
        {96, true, 0, nullptr, true, 98, false},    {97, true, 0, nullptr, true, 98, false},
        {114, false, 1, stock9, false, 114, false}, {114, false, 4, nullptr, false, 114, false},
        {114, false, 4, stock9, true, 97, true},    {114, true, 4, stock9, true, 98, true},
        {114, false, 4, index9, true, 48, true},    {114, true, 4, index9, true, 49, true},
    };
    for (const auto& c : cases) {
        PvInfo out = Rec(1, 0);
        bool used = false;
        EXPECT_EQ(DecideDealPage(Rec(c.kind, 0x11, 12, "600000"), c.price, c.linkMode, c.linked, out, used), c.opens)
            << c.kind << (c.price ? " F2" : " F1");
        if (!c.opens)
            continue;
        EXPECT_EQ(out.wKind, c.want) << c.kind;
        EXPECT_EQ(used, c.used) << c.kind;
        if (c.used) {
            EXPECT_EQ(std::memcmp(out.abKey, c.linked, 7), 0);
        }
    }
}

// The chart toggle swaps 21↔611 and 99↔96, moving the sub-kind between 48 and 12. Market 0x31
// sends 96 and 32864 to 32867 instead of 99, and 32867 with sub 0x020C does not toggle. The
// other-exchange kind is 13 away (21→34, 36→23), and kinds without a counterpart give 0.
TEST(PageKeys, ChartToggleAndOtherExchange)
{
    const struct {
        WORD kind;
        BYTE market;
        DWORD sub;
        bool opens;
        WORD want;
        DWORD wantSub;
    } cases[] = {
        {21, 0x10, 48, true, 611, 12},
        {611, 0x10, 12, true, 20, 48},
        {99, 0x11, 13, true, 96, 48},
        {96, 0x11, 48, true, 99, 12},
        {96, 0x31, 0x0348, true, 32867, 12},
        {32864, 0x11, 48, true, 99, 12},
        {32864, 0x31, 48, true, 32867, 12},
        {32867, 0x31, 12, true, 96, 48},
        {32867, 0x31, 0x020C, false, 0, 0},
        {47, 0x10, 0, false, 0, 0},
        {114, 0, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        PvInfo out{};
        EXPECT_EQ(DecideChartToggle(Rec(c.kind, c.market, c.sub), 20, out), c.opens) << c.kind;
        if (c.opens) {
            EXPECT_EQ(out.wKind, c.want) << c.kind;
            EXPECT_EQ(out.dwSubKind, c.wantSub) << c.kind;
        }
    }
    EXPECT_EQ(OtherExchangeKind(21), 34);
    EXPECT_EQ(OtherExchangeKind(16), 29);
    EXPECT_EQ(OtherExchangeKind(36), 23);
    EXPECT_EQ(OtherExchangeKind(39), 0);
    EXPECT_EQ(OtherExchangeKind(47), 0);
}

// The param is stored in key bytes 1..4. 'b' and the unlisted 'Z' build the same record, while 'q'
// opens nothing. For the ranked lists, the default sort column sits in bits 16..23 of the sub-kind
// (0x09 gives 9, 0x0C gives 12). When the table lookup returns 4 for param 77, 's' and 't' both
// become 0x048121 with sort 4.
TEST(MenuPages, LettersMakeTheirRecords)
{
    auto noSort = [](DWORD) { return -1; };
    auto sortTable = [](DWORD p) { return p == 77 ? 4 : -1; };
    const struct {
        char letter;
        DWORD param;
        bool table;
        bool opens;
        WORD kind;
        DWORD sub;
        BYTE market;
        int sort;
    } cases[] = {
        {'b', 5, false, true, 114, 0x8400, 0, -1},
        {'m', 5, false, true, 114, 0x8100, 3, -1},
        // the ranked lists: sorted by the server, descending; a known sort column is the sort key
        {'r', 5, false, true, 114, 0x2B8121, 3, -1},
        {'s', 5, false, true, 114, 0x098121, 3, 9},
        {'s', 77, true, true, 114, 0x048121, 3, 4},
        {'t', 5, false, true, 114, 0x088121, 3, -1},
        {'t', 77, true, true, 114, 0x048121, 3, 4},
        {'u', 5, false, true, 114, 0x0B8121, 3, 11},
        {'v', 5, false, true, 114, 0x0A8121, 3, 10},
        {'w', 5, false, true, 114, 0x0C8121, 3, 12},
        {'x', 5, false, true, 272, 330, 3, -1},
        {'q', 5, false, false, 0, 0, 0, 0},
        {'Z', 5, false, true, 114, 0x8400, 0, -1},
    };
    for (const auto& c : cases) {
        MenuPageEntry e;
        e.dwCmdId = 34200;
        e.dwParam = c.param;
        e.cKind = c.letter;
        e.strText = "3";
        PvInfo out{};
        int sort = 99;
        EXPECT_EQ(DecideMenuPage(e, c.table ? std::function<int(DWORD)>(sortTable) : noSort, out, sort), c.opens)
            << c.letter;
        if (!c.opens)
            continue;
        EXPECT_EQ(out.wKind, c.kind) << c.letter;
        EXPECT_EQ(out.dwSubKind, c.sub) << c.letter;
        EXPECT_EQ(out.abKey[0], c.market) << c.letter;
        DWORD param;
        std::memcpy(&param, out.abKey + 1, 4);
        EXPECT_EQ(param, c.param) << c.letter;
        EXPECT_EQ(sort, c.sort) << c.letter;
    }
}

TEST(MenuPages, Titles)
{
    // Sub-kind 0x8100 takes its title from the market callback, and 0x8200 uses a fixed text.
    // 0x8400 reads the param from key bytes 1..4 and keeps the menu text before the tab, and an
    // unknown param gives an empty title. Kind 272 joins the market name with a ranking text, and
    // kind 99 has no title.
    auto market = [](BYTE m) -> std::string { return m == 0x11 ? "上证Ａ股" : ""; };
    auto menu = [](DWORD p) -> std::string { return p == 7 ? "自选股\tZXG" : ""; };
    PvInfo r = Rec(114, 0x11, 0x8100);
    EXPECT_EQ(BuildPageTitle(r, market, menu), "上证Ａ股");
    r.dwSubKind = 0x8200;
    EXPECT_EQ(BuildPageTitle(r, market, menu), "沪深全部证券");
    r.dwSubKind = 0x8400;
    const DWORD seven = 7, unknown = 8;
    std::memcpy(r.abKey + 1, &seven, 4);
    EXPECT_EQ(BuildPageTitle(r, market, menu), "自选股");
    std::memcpy(r.abKey + 1, &unknown, 4);
    EXPECT_EQ(BuildPageTitle(r, market, menu), "");
    EXPECT_EQ(BuildPageTitle(Rec(272, 0x11, 322), market, menu), "上证Ａ股成交量排名");
    EXPECT_EQ(BuildPageTitle(Rec(99, 0x11, 12), market, menu), "");
}

TEST(PageAreaRequests, BigOrderLevelAndReleasedPanes)
{
    // The 19-byte request puts the code at offset 8 as 0x34 then 0x12, and the level 3 at offset
    // 13.
    const std::string big = BuildBigOrderLevelRequest(0x1234, 3);
    const std::string wantBig("\x01\x00\x00\x00\x00\x00\x00\x00\x34\x12\x01\x00\x00\x03\x00\x00\x00\x00\x00", 19);
    EXPECT_EQ(big, wantBig);

    // The release packet starts 0x00 0x50, holds the code count at offset 10 and then each code
    // low byte first. An empty list leaves only the 12-byte head.
    const std::string rel = BuildPaneReleasePacket({16, 17, 0x1234});
    const std::string wantRel("\x00\x50\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x10\x00\x11\x00\x34\x12", 18);
    EXPECT_EQ(rel, wantRel);
    const std::string all = BuildAllPanesReleasedPacket();
    EXPECT_EQ(all, std::string("\x00\x50\x00\x00\x00\x00\x00\x00\x4D\x01\x00\x00", 12));
    EXPECT_TRUE(BuildPaneReleasePacket({}).size() == 12);

    // Codes start at 16 after a reset, and 0xFFFF is handed out once before the next code wraps
    // back to 16. The closing reset returns the shared g_wNextPaneCode to its start for other
    // tests.
    ResetPaneCodes();
    EXPECT_EQ(TakePaneCode(), 16);
    EXPECT_EQ(TakePaneCode(), 17);
    g_wNextPaneCode = 0xFFFF;
    EXPECT_EQ(TakePaneCode(), 0xFFFF);
    EXPECT_EQ(TakePaneCode(), 16);
    ResetPaneCodes();
}

// 0 means no hit. The bar after column i gives 201 + i: the 100-wide first column puts its bar at
// x 100..104, and 306 falls in the bar at 305..309 after the second column. A row bar gives 101 +
// i and wins over the right edge. The right edge, bottom and corner give 2, 1 and 3 only where the
// node meets the page area's edge. A 15-column node, an enlarged node or a point past the width
// give 0.
TEST(SplitHitCodes, BarsStripsAndCrossings)
{
    // a node of three columns 100 / 200 / 190 wide with 5-pixel bars: 500 x 300
    SplitGeometry cols;
    cols.nWidth = 500;
    cols.nHeight = 300;
    cols.aColWidths = {100, 200, 190};
    cols.aRowHeights = {300};
    cols.nAreaRight = 500;
    cols.nAreaBottom = 300;
    SplitGeometry inner = cols; // the same node well inside the page area
    inner.nAreaRight = 900;
    inner.nAreaBottom = 700;
    SplitGeometry rows;
    rows.nWidth = 400;
    rows.nHeight = 305;
    rows.aColWidths = {400};
    rows.aRowHeights = {150, 150};
    rows.nAreaRight = 400;
    rows.nAreaBottom = 305;
    SplitGeometry full = cols;
    full.aColWidths.assign(15, 30);
    SplitGeometry big = cols;
    big.bEnlarged = true;
    const struct {
        const SplitGeometry* g;
        int x, y, want;
    } cases[] = {
        {&cols, 50, 50, 0},    {&cols, 100, 50, 201}, {&cols, 104, 50, 201}, {&cols, 105, 50, 0},
        {&cols, 306, 10, 202}, {&cols, 497, 50, 2},   {&cols, 497, 297, 3},  {&cols, 50, 298, 1},
        {&inner, 497, 50, 0},  {&inner, 50, 298, 0},  {&rows, 50, 152, 101}, {&rows, 398, 152, 101},
        {&rows, 398, 50, 2},   {&full, 497, 50, 0},   {&big, 100, 50, 0},    {&cols, 600, 50, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitHitTest(*c.g, c.x, c.y), c.want) << c.x << "," << c.y;
    // a crossing of a row bar and a column bar
    SplitGeometry grid = cols;
    grid.aRowHeights = {100, 195};
    // At a crossing the code is 301 + column bar index + 15 × row bar index: column bar 1 and row
    // bar 0 give 302.
    EXPECT_EQ(SplitHitTest(grid, 306, 102), 301 + 1 + 15 * 0);
}

TEST(SplitHitCodes, NewColumnWidth)
{
    // Position 300 against 800 with a 5-pixel bar gives 800 − 300 − 5 = 495. Positions within 10
    // of either end give half of 800, and a position of 800 gives -1.
    EXPECT_EQ(NewSplitSize(300, 800, 800, 5), 495);
    EXPECT_EQ(NewSplitSize(0, 800, 800, 5), 400);   // within 10 of the last column: half of it
    EXPECT_EQ(NewSplitSize(790, 800, 800, 5), 400); // below 10
    EXPECT_EQ(NewSplitSize(800, 800, 800, 5), -1);
}

} // namespace
