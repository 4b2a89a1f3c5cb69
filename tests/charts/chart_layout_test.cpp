// Saved chart layouts: the records of the K-line, tick and intraday tables, their default layouts and
// the arbitrage settings, written and read back, and damaged records loading only what is sound.
#include "charts/core/ChartLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// One indicator entry for Blob. nameLen bytes of name are copied with no terminator; panel is the
// region byte, whose high bit the parser reads as a mark; params and colors are counts written as
// given, so they can exceed the six slots.
struct Entry {
    const char* name;
    int nameLen;
    BYTE panel;
    BYTE params = 0;
    BYTE colors = 0;
};

// a blob of count regions with the given heights and entries
std::vector<BYTE> Blob(int count, std::vector<float> heights, std::vector<Entry> entries)
{
    // The blob is kLayoutBlobSize zero bytes. Byte 0 is the count, heights are 4-byte floats from
    // byte 1 (15 of them, bytes 1 to 60), and 60-byte entries start at byte 61, so entry 2 starts
    // at 61 + 120 = 181. Heights and entries not given stay zero.
    std::vector<BYTE> b(kLayoutBlobSize, 0);
    // The count is written unchecked, so tests can pass 200 or 255 and see the parser clamp it.
    b[0] = static_cast<BYTE>(count);
    // Heights are copied bit for bit, so NaN and negative values reach the parser unchanged.
    for (std::size_t i = 0; i < heights.size() && i < 15; ++i)
        std::memcpy(&b[1 + 4 * i], &heights[i], 4);
    for (std::size_t i = 0; i < entries.size() && i < 20; ++i) {
        BYTE* e = &b[61 + 60 * i];
        // With nameLen 8 the name fills bytes 0 to 7, and the byte at e[8] follows it with no NUL
        // between. A parser that reads nine bytes therefore takes e[8] into the name.
        std::memcpy(e, entries[i].name, static_cast<std::size_t>(entries[i].nameLen));
        e[8] = 0x41;
        e[9] = entries[i].panel;
        // The parameter count is stored even above 6, but floats are written only for counts of 6
        // or less. They go from e+11, with values 7, 8, and so on, so parameter 1 is 8.0 at e+15.
        e[10] = entries[i].params;
        if (entries[i].params <= 6)
            for (int k = 0; k < entries[i].params; ++k) {
                const float v = 7.0f + static_cast<float>(k);
                std::memcpy(e + 11 + 4 * k, &v, 4);
            }
        // The colour count goes at e[35] unchecked, which is 25 bytes after the parameter count at
        // e[10].
        e[35] = entries[i].colors;
    }
    return b;
}

// Each entry becomes "region:name", so one vector comparison checks both the region and the name
// of every entry.
std::vector<std::string> Names(const LayoutPlan& p)
{
    std::vector<std::string> v;
    for (const LayoutEntry& e : p.aEntries)
        v.push_back(std::to_string(e.nPanel) + ":" + e.strName);
    return v;
}

// a layout key: market byte (type in the low nibble for stocks), code, market flag, period
std::array<BYTE, 12> Key(const char* code, BYTE period, BYTE market = 0x11, BYTE flag = 0)
{
    // Bytes 7 to 9 stay zero. The code fills bytes 1 to 6, the flag is byte 10 and the period is
    // byte 11.
    std::array<BYTE, 12> k{};
    k[0] = market;
    std::memcpy(&k[1], code, 6);
    k[10] = flag;
    k[11] = period;
    return k;
}

std::string Record(const std::array<BYTE, 12>& key, std::uint32_t t, const std::vector<BYTE>& blob)
{
    // A record is the 12-byte key, a 4-byte time in native byte order at offset 12, and the blob
    // from offset 16. The rest of kLayoutRecordSize stays zero.
    std::string r(kLayoutRecordSize, '\0');
    std::memcpy(r.data(), key.data(), 12);
    std::memcpy(r.data() + 12, &t, 4);
    std::memcpy(r.data() + 16, blob.data(), blob.size());
    return r;
}

TEST(ChartLayout, DamagedBlobsLoadWhatIsSound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<BYTE> blob;
        bool ok;
        std::size_t regions;
        std::vector<std::string> names;
    };
    // The cases show these rules. Count 200 clamps to 15 regions, and region 14 is still kept.
    // With NaN and negative as the only heights the parse fails, while a height of 3.0 is
    // accepted. An entry in region 99 is skipped and later ones are read. An empty name stops the
    // list, so the VOL after it is lost.
    const std::vector<Case> cases = {
        {"sound",
         Blob(3, {0.6f, 0.2f, 0.2f}, {{"MA", 2, 0x80}, {"VOL", 3, 1}, {"MACD", 4, 2}}),
         true,
         3,
         {"0:MA", "1:VOL", "2:MACD"}},
        {"count past the 15 slots",
         Blob(200, {0.5f, 0.5f}, {{"MA", 2, 0}, {"KDJ", 3, 14}}),
         true,
         15,
         {"0:MA", "14:KDJ"}},
        {"no regions", Blob(0, {0.5f}, {{"MA", 2, 0}}), false, 0, {}},
        {"no usable height", Blob(2, {nan, -0.5f}, {{"MA", 2, 0}}), false, 0, {}},
        {"a height above the whole", Blob(2, {3.0f, 0.5f}, {{"MA", 2, 0}}), true, 2, {"0:MA"}},
        {"name filling its field", Blob(1, {1.0f}, {{"MACDMACDMA", 8, 0}}), true, 1, {"0:MACDMACD"}},
        {"region out of range",
         Blob(2, {0.5f, 0.5f}, {{"MA", 2, 0}, {"RSI", 3, 99}, {"VOL", 3, 1}}),
         true,
         2,
         {"0:MA", "1:VOL"}},
        {"an empty name ends the list",
         Blob(2, {0.5f, 0.5f}, {{"MA", 2, 0}, {"", 0, 1}, {"VOL", 3, 1}}),
         true,
         2,
         {"0:MA"}},
    };
    for (const Case& c : cases) {
        LayoutPlan plan;
        // A fresh plan is used for each case. A failed parse is expected to leave no heights and
        // no entries.
        EXPECT_EQ(ParseLayoutBlob(c.blob.data(), c.blob.size(), plan), c.ok) << c.what;
        EXPECT_EQ(plan.aHeights.size(), c.regions) << c.what;
        EXPECT_EQ(Names(plan), c.names) << c.what;
    }
    // a blob cut short is not read at all
    const std::vector<BYTE> sound = cases[0].blob;
    LayoutPlan plan;
    // One byte short, or a null pointer, fails before anything is read.
    EXPECT_FALSE(ParseLayoutBlob(sound.data(), kLayoutBlobSize - 1, plan));
    EXPECT_FALSE(ParseLayoutBlob(nullptr, kLayoutBlobSize, plan));

    // unusable heights are zero (the chart gives such a region a small share), the rest kept
    const std::vector<BYTE> mixed = Blob(3, {0.5f, nan, 0.5f}, {{"MA", 2, 0}});
    // This succeeds because the two 0.5 heights are usable. The NaN becomes 0 and the region is
    // kept, unlike the "no usable height" case.
    ASSERT_TRUE(ParseLayoutBlob(mixed.data(), mixed.size(), plan));
    EXPECT_EQ(plan.aHeights, (std::vector<float>{0.5f, 0.0f, 0.5f}));

    // counts past the six parameter and colour slots are not taken; sound ones are, with the mark bit
    const std::vector<BYTE> params = Blob(1, {1.0f}, {{"KDJ", 3, 0x80, 9, 7}, {"MA", 2, 0, 2, 1}});
    // KDJ asks for 9 parameters and 7 colours, both past six, so its counts read back as 0. Blob
    // wrote no floats for it either.
    ASSERT_TRUE(ParseLayoutBlob(params.data(), params.size(), plan));
    ASSERT_EQ(plan.aEntries.size(), 2u);
    // KDJ's region byte 0x80 sets bMarked, and MA's 0 does not.
    EXPECT_TRUE(plan.aEntries[0].bMarked);
    EXPECT_EQ(plan.aEntries[0].abSettings[0], 0);
    EXPECT_EQ(plan.aEntries[0].abSettings[25], 0);
    EXPECT_FALSE(plan.aEntries[1].bMarked);
    EXPECT_EQ(plan.aEntries[1].abSettings[0], 2);
    EXPECT_EQ(plan.aEntries[1].abSettings[25], 1);
    float v;
    // abSettings follows the entry from its byte 10. Index 0 is the parameter count, the floats
    // start at index 1, and index 25 is the colour count. So index 5 is the second float, 7 + 1 =
    // 8.0.
    std::memcpy(&v, &plan.aEntries[1].abSettings[5], 4);
    EXPECT_EQ(v, 8.0f);
}

TEST(ChartLayout, TablesOfTheChartModes)
{
    // Periods 12 and 5 share one file and period 0 gets the tick file. The second argument selects
    // the intraday file even for period 12.
    EXPECT_STREQ(LayoutFileName(LayoutModeFor(12, false)), "TorPanhou.dat");
    EXPECT_STREQ(LayoutFileName(LayoutModeFor(5, false)), "TorPanhou.dat");
    EXPECT_STREQ(LayoutFileName(LayoutModeFor(0, false)), "TorTick.dat");
    EXPECT_STREQ(LayoutFileName(LayoutModeFor(12, true)), "TorZoushi.dat");
    EXPECT_EQ(BuiltInLayoutNames(LayoutMode::KLine), (std::vector<std::string>{"MA", "VOL", "MACD"}));
    EXPECT_EQ(BuiltInLayoutNames(LayoutMode::Tick), (std::vector<std::string>{"TICK", "VOLTICK", "MACD"}));
    EXPECT_EQ(BuiltInLayoutNames(LayoutMode::Intraday), (std::vector<std::string>{"FenShiTu", "VOLFS", "MACD"}));
}

TEST(ChartLayout, FindTakesTheChartsKeyThenAnotherPeriodThenTheDefault)
{
    const std::vector<BYTE> a = Blob(2, {0.5f, 0.5f}, {{"MA", 2, 0}, {"KDJ", 3, 1}});
    const std::vector<BYTE> b = Blob(3, {0.4f, 0.3f, 0.3f}, {{"MA", 2, 0}, {"VOL", 3, 1}, {"RSI", 3, 2}});
    const std::vector<BYTE> d = Blob(1, {1.0f}, {{"BOLL", 4, 0}});
    const std::string head(reinterpret_cast<const char*>(d.data()), d.size());
    const std::string zeros(kLayoutBlobSize, '\0');
    // The 40-byte string is not a whole record, and FindLayout must pass over it.
    const std::vector<std::string> table = {Record(Key("600000", 5), 1, a), Record(Key("600000", 12), 2, b),
                                            Record(Key("000001", 0), 3, a), std::string(40, 'x')};
    struct Case {
        const char* what;
        std::array<BYTE, 12> key;
        std::string head;
        int number, match;
    };
    // nNumber is the record's index, with -2 for the default head and -1 for nothing found. nMatch
    // ranks the find: 0 for an equal key, 1 for a like key (such as another period), 4 for the
    // head, -1 for none. 600000/13 finds record 0 (600000/5) as like, not record 1. A head that
    // does not parse as a whole blob counts as no default.
    const std::vector<Case> cases = {
        {"exact", Key("600000", 12), head, 1, 0},
        {"a stock of the same type shares it", Key("600001", 12), head, 1, 0},
        {"the same type, another period", Key("600000", 13), head, 0, 1},
        {"another type: the default", Key("600001", 12, 0x12), head, -2, 4},
        {"no default", Key("600001", 12, 0x12), zeros, -1, -1},
        {"a default of the wrong size", Key("600001", 12, 0x12), std::string(100, '\1'), -1, -1},
        {"a K-line chart never takes a tick layout", Key("000001", 12, 0x12), zeros, -1, -1},
        {"tick", Key("000001", 0), zeros, 2, 0},
        {"a tick chart of any stock", Key("300001", 0, 0x23), zeros, 2, 0},
        {"a tick chart of another market flag", Key("300001", 0, 0x23, 1), zeros, -1, -1},
    };
    for (const Case& c : cases) {
        const LayoutFind f = FindLayout(table, c.head, c.key);
        EXPECT_EQ(f.nNumber, c.number) << c.what;
        EXPECT_EQ(f.nMatch, c.match) << c.what;
        EXPECT_EQ(f.pBlob != nullptr, c.match >= 0) << c.what;
    }
    // The pointer returned for the default points at the head's own bytes, so they equal d.
    EXPECT_EQ(std::memcmp(FindLayout(table, head, Key("600001", 12, 0x12)).pBlob, d.data(), d.size()), 0);
}

TEST(ChartLayout, KeysOfOneLayout)
{
    struct Case {
        const char* what;
        std::array<BYTE, 12> a, b;
        bool equal, like;
    };
    const std::vector<Case> cases = {
        {"stocks of one type", Key("600000", 12), Key("000002", 12, 0x21), true, true},
        {"stocks of two types", Key("600000", 12), Key("600000", 12, 0x12), false, false},
        {"another period", Key("600000", 12), Key("600000", 5), false, true},
        {"contracts of one product", Key("cu2509", 12, 48, 2), Key("cu2510", 12, 48, 2), true, true},
        {"contracts of two products", Key("cu2509", 12, 48, 2), Key("al2509", 12, 48, 2), false, false},
        {"another market flag", Key("cu2509", 12, 48, 2), Key("cu2509", 12, 48, 3), false, false},
        {"other markets alike", Key("HK0001", 12, 60, 1), Key("HK0700", 12, 61, 1), true, true},
        {"tick charts with flag bit 2", Key("cu2509", 0, 48, 4), Key("al2509", 0, 49, 6), true, false},
        {"a tick and a K-line chart", Key("600000", 0), Key("600000", 12), false, false},
    };
    // Equality is checked in both orders, so it must be symmetric. "Like" is looser about the
    // period, but the tick case with flag bit 2 shows that equal does not imply like.
    for (const Case& c : cases) {
        EXPECT_EQ(LayoutKeyEqual(c.a.data(), c.b.data()), c.equal) << c.what;
        EXPECT_EQ(LayoutKeyEqual(c.b.data(), c.a.data()), c.equal) << c.what;
        EXPECT_EQ(LayoutKeyLike(c.a.data(), c.b.data()), c.like) << c.what;
    }
}

TEST(ChartLayout, StoreOverwritesAddsAndReplacesTheOldest)
{
    const std::vector<BYTE> a = Blob(2, {0.5f, 0.5f}, {{"MA", 2, 0}, {"KDJ", 3, 1}});
    const std::vector<BYTE> b = Blob(3, {0.4f, 0.3f, 0.3f}, {{"MA", 2, 0}, {"VOL", 3, 1}, {"RSI", 3, 2}});
    std::vector<std::string> table;
    // It returns true only when the table changed, and a new key is appended.
    ASSERT_TRUE(StoreLayoutRecord(table, Key("600000", 12), a, {}, 100));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0], Record(Key("600000", 12), 100, a));
    // unchanged: the record (and its time) stays
    EXPECT_FALSE(StoreLayoutRecord(table, Key("600000", 12), a, {}, 200));
    // A store with the same blob leaves time 100, not 200.
    EXPECT_EQ(table[0], Record(Key("600000", 12), 100, a));
    // changed: overwritten in place
    ASSERT_TRUE(StoreLayoutRecord(table, Key("600000", 12), b, {}, 300));
    EXPECT_EQ(table[0], Record(Key("600000", 12), 300, b));
    // a chart built from another record and left as it was adds nothing; once changed it gets its own
    EXPECT_FALSE(StoreLayoutRecord(table, Key("600000", 13), b, b, 400));
    // The fourth argument is the blob the chart was built from. Key 13 still holds b, which is
    // what was loaded, so nothing is added. Once the chart holds a, it is stored under its own
    // key.
    EXPECT_EQ(table.size(), 1u);
    ASSERT_TRUE(StoreLayoutRecord(table, Key("600000", 13), a, b, 400));
    EXPECT_EQ(table.size(), 2u);
    // a blob of the wrong size is never stored
    EXPECT_FALSE(StoreLayoutRecord(table, Key("600000", 14), std::vector<BYTE>(10, 1), {}, 500));

    // a full table replaces the record saved longest ago
    std::vector<std::string> full;
    // (300 products of one futures market)
    for (std::size_t i = 0; i < kLayoutTableCap; ++i) {
        char code[24];
        std::snprintf(code, sizeof code, "%03zu001", i);
        // Codes are the three-digit product number plus "001", all different. Record 123 has time
        // 5, older than all the others (1000 + i).
        full.push_back(Record(Key(code, 12, 48, 2), i == 123 ? 5u : 1000u + static_cast<std::uint32_t>(i), a));
    }
    // A product not in the full table takes the slot of the oldest record, index 123, rather than
    // growing the table.
    ASSERT_TRUE(StoreLayoutRecord(full, Key("999001", 12, 48, 2), b, {}, 9000));
    EXPECT_EQ(full.size(), kLayoutTableCap);
    EXPECT_EQ(full[123], Record(Key("999001", 12, 48, 2), 9000, b));
    // a contract of a product held overwrites that product's record, stamped with its own key
    ASSERT_TRUE(StoreLayoutRecord(full, Key("042777", 12, 48, 2), b, {}, 9100));
    // 042777 matches the record of product 042 (code 042001, index 42). That record is overwritten
    // in place with the new key and time, and the oldest is left alone.
    EXPECT_EQ(full[42], Record(Key("042777", 12, 48, 2), 9100, b));

    // the default layout: only a whole blob with regions replaces it
    std::string head(kLayoutBlobSize, '\0');
    // A zero blob has no regions and a 12-byte blob is the wrong size, so both are rejected and
    // the head is unchanged.
    EXPECT_FALSE(StoreDefaultLayout(head, std::vector<BYTE>(kLayoutBlobSize, 0)));
    EXPECT_FALSE(StoreDefaultLayout(head, std::vector<BYTE>(12, 1)));
    ASSERT_TRUE(StoreDefaultLayout(head, b));
    EXPECT_EQ(std::memcmp(head.data(), b.data(), b.size()), 0);
    LayoutPlan plan;
    // With an empty table the find falls back to the head just stored.
    ASSERT_TRUE(ParseLayoutBlob(FindLayout({}, head, Key("600000", 12)).pBlob, kLayoutBlobSize, plan));
    EXPECT_EQ(Names(plan), (std::vector<std::string>{"0:MA", "1:VOL", "2:RSI"}));
}

// an arbitrage definition of legs A and B (10 bytes each), spread mode, daily bars
std::array<BYTE, kCviHeadSize> Def(const char* a, const char* b)
{
    // Leg A is bytes 0 to 9 and leg B bytes 10 to 19, each a market byte followed by six code
    // bytes. Bytes 40, 41 and 51 are the settings named above.
    std::array<BYTE, kCviHeadSize> d{};
    d[0] = d[10] = 48;
    std::memcpy(&d[1], a, 6);
    std::memcpy(&d[11], b, 6);
    d[40] = d[41] = 1;
    d[51] = 12;
    return d;
}

TEST(ChartLayout, ArbitrageSettingsKeepTheirLayout)
{
    const std::vector<BYTE> a =
        Blob(3, {0.5f, 0.25f, 0.25f}, {{"C.MA", 4, 0}, {"A.MA", 4, 0}, {"RATIO", 5, 1}, {"SPREAD", 6, 2}});
    const std::vector<BYTE> b = Blob(1, {1.0f}, {{"C.MA", 4, 0}});
    const auto ab = Def("CU2509", "CU2510"), ac = Def("CU2509", "CU2511");
    std::vector<std::string> table;
    ASSERT_TRUE(StoreCviLayout(table, ab.data(), a, 77));
    ASSERT_TRUE(StoreCviLayout(table, ac.data(), b, 78));
    ASSERT_EQ(table.size(), 2u);
    ASSERT_EQ(table[0].size(), kCviRecordSize);
    // A stored record begins with the first 52 bytes of the definition and keeps its time at
    // kCviTimeOffset.
    EXPECT_EQ(std::memcmp(table[0].data(), ab.data(), 52), 0);
    std::uint32_t t;
    std::memcpy(&t, table[0].data() + kCviTimeOffset, 4);
    EXPECT_EQ(t, 77u);
    EXPECT_EQ(FindCviRecord(table, ab.data()), 0);
    EXPECT_EQ(FindCviRecord(table, ac.data()), 1);
    // The legs swapped make another pair, so nothing is found.
    EXPECT_EQ(FindCviRecord(table, Def("CU2510", "CU2509").data()), -1);

    LayoutPlan plan;
    ASSERT_TRUE(ParseCviLayout(table[0], plan));
    EXPECT_EQ(plan.aHeights, (std::vector<float>{0.5f, 0.25f, 0.25f}));
    // Two entries share region 0, so one region can hold several indicators.
    EXPECT_EQ(Names(plan), (std::vector<std::string>{"0:C.MA", "0:A.MA", "1:RATIO", "2:SPREAD"}));

    // the pair saved again overwrites its own record
    ASSERT_TRUE(StoreCviLayout(table, ab.data(), b, 90));
    EXPECT_EQ(table.size(), 2u);
    ASSERT_TRUE(ParseCviLayout(table[0], plan));
    EXPECT_EQ(Names(plan), (std::vector<std::string>{"0:C.MA"}));

    // at most 100 settings: a new pair is then not stored, a known one still is
    std::vector<std::string> full;
    // This fills the table with kCviTableCap different pairs: X00000, X00001, and so on, each
    // against CU2510.
    for (int i = 0; i < static_cast<int>(kCviTableCap); ++i) {
        char code[24];
        std::snprintf(code, sizeof code, "X%05d", i);
        ASSERT_TRUE(StoreCviLayout(full, Def(code, "CU2510").data(), a, 1));
    }
    // Unlike the layout table, a full table never gives up its oldest record. A new pair is
    // refused, but a pair already held, such as X00042, is still overwritten.
    EXPECT_FALSE(StoreCviLayout(full, ab.data(), a, 2));
    EXPECT_TRUE(StoreCviLayout(full, Def("X00042", "CU2510").data(), b, 3));
    EXPECT_EQ(full.size(), kCviTableCap);
}

TEST(ChartLayout, DamagedArbitrageRecordsLoadWhatIsSound)
{
    // The definition comes first, the blob follows from kCviHeadSize, and the rest of
    // kCviRecordSize is zero.
    auto rec = [](const std::vector<BYTE>& blob) {
        std::string r(kCviRecordSize, '\0');
        const auto d = Def("CU2509", "CU2510");
        std::memcpy(r.data(), d.data(), d.size());
        std::memcpy(r.data() + kCviHeadSize, blob.data(), blob.size());
        return r;
    };
    struct Case {
        const char* what;
        std::string record;
        bool ok;
        std::size_t regions;
        std::vector<std::string> names;
    };
    // The arbitrage parser clamps counts to 14 regions, one fewer than the 15 of the plain blob.
    // The first entry must be in region 0, and an entry that jumps a region is dropped. The 0x81
    // region byte is read as region 1. An entry past the count is dropped, a name runs to nine
    // bytes, all-zero heights fail, and a record cut to 1000 bytes is refused.
    const std::vector<Case> cases = {
        {"no layout stored", rec(Blob(0, {1.0f}, {{"C.MA", 4, 0}})), false, 0, {}},
        {"15 regions: clamped to 14", rec(Blob(15, {0.5f, 0.5f}, {{"C.MA", 4, 0}})), true, 14, {"0:C.MA"}},
        {"count 255", rec(Blob(255, {1.0f}, {{"C.MA", 4, 0}})), true, 14, {"0:C.MA"}},
        {"first entry not in region 0",
         rec(Blob(2, {0.5f, 0.5f}, {{"RATIO", 5, 1}, {"C.MA", 4, 0}})),
         true,
         2,
         {"0:C.MA"}},
        {"a region skipped",
         rec(Blob(3, {0.4f, 0.3f, 0.3f}, {{"C.MA", 4, 0}, {"RATIO", 5, 2}, {"SPREAD", 6, 1}})),
         true,
         3,
         {"0:C.MA", "1:SPREAD"}},
        {"the second-axis bit",
         rec(Blob(2, {0.5f, 0.5f}, {{"C.MA", 4, 0}, {"RATIO", 5, 0x81}})),
         true,
         2,
         {"0:C.MA", "1:RATIO"}},
        {"a region past the count", rec(Blob(1, {1.0f}, {{"C.MA", 4, 0}, {"RATIO", 5, 1}})), true, 1, {"0:C.MA"}},
        {"a name without its NUL: nine bytes at most",
         rec(Blob(1, {1.0f}, {{"ABCDEFGH", 8, 0}})),
         true,
         1,
         {"0:ABCDEFGHA"}},
        {"no usable height", rec(Blob(2, {0.0f, 0.0f}, {{"C.MA", 4, 0}})), false, 0, {}},
        {"a record cut short", rec(Blob(1, {1.0f}, {{"C.MA", 4, 0}})).substr(0, 1000), false, 0, {}},
    };
    for (const Case& c : cases) {
        LayoutPlan plan;
        // As in the plain blob test, each case parses into a fresh plan. A failure is expected to
        // leave the plan empty.
        EXPECT_EQ(ParseCviLayout(c.record, plan), c.ok) << c.what;
        EXPECT_EQ(plan.aHeights.size(), c.regions) << c.what;
        EXPECT_EQ(Names(plan), c.names) << c.what;
    }
}

} // namespace
