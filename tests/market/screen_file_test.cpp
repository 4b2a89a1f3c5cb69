// Screen-layout files: what a save writes loads back the same, a damaged file is refused whole, and
// a pane font is read within the page-font range.
#include "market/ScreenFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// Builds a leaf whose sub kind is 0x500 plus its pane code, so each leaf's record differs and a
// round trip that swapped two panes would show up.
ScreenNode Leaf(WORD code, WORD kind)
{
    ScreenNode n;
    n.wPaneCode = code;
    n.pv.wKind = kind;
    n.pv.dwSubKind = 0x500 + code;
    // The literal is split in two so that the hex escape \x01 cannot take in the following 6 as
    // another hex digit.
    std::memcpy(n.pv.abKey,
                "\x01"
                "600000",
                7);
    n.pv.nColumnState = -1;
    return n;
}

// bRows picks rows or columns. aSizes holds one size per child, and the parser refuses a mismatch
// (see childMissing below).
ScreenNode Split(bool rows, std::vector<int32_t> sizes, std::vector<ScreenNode> children)
{
    ScreenNode n;
    n.bLeaf = false;
    n.bRows = rows;
    n.aSizes = std::move(sizes);
    n.aChildren = std::move(children);
    return n;
}

// three nested splits: columns of (rows of (leaf, columns of (leaf, leaf)), leaf with the chart block)
ScreenLayout Sample()
{
    ScreenNode fontLeaf = Leaf(18, 99);
    fontLeaf.bFont = true;
    // Font bytes are filled with i * 3, so any byte moved or lost shows in the byte-for-byte
    // comparison. The first four bytes are then overwritten with the height.
    for (int i = 0; i < kScreenFontSize; ++i)
        fontLeaf.abFont[i] = static_cast<BYTE>(i * 3);
    const int32_t height = -16; // a height within the page-font range comes back as it was
    std::memcpy(fontLeaf.abFont.data(), &height, 4);
    ScreenNode chart = Leaf(20, 32869);
    chart.strBlock.assign(kScreenBlockSize, '\x5A');
    // The block is kScreenBlockSize bytes with only its first byte different; a leaf flagged with
    // a block but lacking it is refused below.
    chart.strBlock[0] = 1;
    chart.bFont = true;
    std::memcpy(chart.abFont.data(), &height, 4);
    chart.abFont[28] = 'A';
    ScreenLayout l;
    l.nWidth = 800;
    l.nHeight = 600;
    // Root: columns 500 and 295 holding (rows 300 and 295 of a leaf and a 240/255 column split)
    // and the chart leaf.
    l.root = Split(false, {500, 295},
                   {Split(true, {300, 295}, {Leaf(16, 2), Split(false, {240, 255}, {Leaf(17, 3), fontLeaf})}), chart});
    return l;
}

// Copies the four bytes of v in host byte order.
std::string U32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(ScreenFile, SavedLayoutLoadsBackByteForByte)
{
    const std::string bytes = BuildScreenFile(Sample());
    ScreenLayout back;
    std::string why;
    ASSERT_TRUE(ParseScreenFile(bytes, back, why)) << why;
    // Building again from what was parsed must give the same bytes, so every field the parser
    // fills is also written back.
    EXPECT_EQ(BuildScreenFile(back), bytes);
    EXPECT_EQ(back.nWidth, 800);
    ASSERT_FALSE(back.root.bLeaf);
    const ScreenNode& chart = back.root.aChildren[1];
    EXPECT_EQ(+chart.pv.wKind, 32869);
    EXPECT_EQ(chart.strBlock.size(), static_cast<std::size_t>(kScreenBlockSize));
    EXPECT_TRUE(chart.bFont);
    const ScreenNode& inner = back.root.aChildren[0].aChildren[1];
    EXPECT_EQ(inner.aSizes, (std::vector<int32_t>{240, 255}));
    EXPECT_TRUE(inner.aChildren[1].bFont);
    // A byte past the height keeps its filled value, so only the height part of the font is
    // adjusted when read.
    EXPECT_EQ(inner.aChildren[1].abFont[59], static_cast<BYTE>(59 * 3));
    EXPECT_FALSE(inner.aChildren[0].bFont);
}

TEST(ScreenFile, OnePaneIsTheHeadAndOneLeafRecord)
{
    ScreenLayout l;
    l.root = Leaf(16, 2);
    // a split of a single child writes only the child
    ScreenLayout wrapped;
    wrapped.root = Split(true, {600}, {Leaf(16, 2)});
    // A 25-byte head plus one 30-byte leaf record. The builder collapses a split with one child,
    // while the parser refuses such a split ("split of one").
    EXPECT_EQ(BuildScreenFile(l).size(), 25u + 30u);
    EXPECT_EQ(BuildScreenFile(wrapped), BuildScreenFile(l));
}

TEST(ScreenFile, SizesScaleWithThePageArea)
{
    EXPECT_EQ(ScaleScreenSize(300, 1600.0 / 800.0), 600);
    // The result is never below 1. An infinite factor is capped at 1000000, and a NaN factor gives
    // 1.
    EXPECT_EQ(ScaleScreenSize(0, 2.0), 1);
    EXPECT_EQ(ScaleScreenSize(5, 0.0), 1);
    EXPECT_EQ(ScaleScreenSize(300, 1200.0 / 0.0), 1000000);
    EXPECT_EQ(ScaleScreenSize(300, 0.0 / 0.0), 1);
}

TEST(ScreenFile, DamagedFilesAreRefusedWhole)
{
    const std::string good = BuildScreenFile(Sample());
    const std::string head = good.substr(0, kScreenHeadSize);
    // Each record starts with its length and then its type, four bytes each; leafShort's length of
    // 29 is one under the 30 bytes a leaf needs.
    std::string leafZero = head + U32(0) + U32(kScreenLeaf) + std::string(22, '\0');
    std::string leafShort = head + U32(29) + U32(kScreenLeaf) + std::string(21, '\0');
    std::string blockMissing = head + U32(30) + U32(kScreenLeaf | kScreenLeafBlock) + std::string(22, '\0');
    std::string fontPastEnd = head + U32(90) + U32(kScreenLeaf | kScreenLeafFont) + std::string(40, '\0');
    std::string sixteenColumns = head + U32(8 + 4 * 16) + U32(kScreenColumns) + std::string(64, '\0');
    std::string oneColumn = head + U32(12) + U32(kScreenColumns) + U32(10);
    // Two sizes but only one leaf record after them, so the second child runs into the end of the
    // file.
    std::string childMissing = head + U32(16) + U32(kScreenRows) + U32(10) + U32(20) + good.substr(kScreenHeadSize, 30);
    std::string deep = head;
    // Forty nested row splits that never reach a leaf record.
    for (int i = 0; i < 40; ++i)
        deep += U32(16) + U32(kScreenRows) + U32(1) + U32(1);
    std::string unknown = head + U32(30) + U32(7) + std::string(22, '\0');
    std::string badMagic = good;
    // Byte 12 is the NUL that ends the 13-byte magic, which is why "magic only" takes 13 bytes.
    badMagic[12] = 'x';
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"magic only", good.substr(0, 13)},
        {"magic without its NUL", badMagic},
        {"head without a pane", head},
        {"record length 0", leafZero},
        {"leaf shorter than 30 bytes", leafShort},
        {"chart block missing", blockMissing},
        {"font past the end", fontPastEnd},
        {"sixteen columns", sixteenColumns},
        {"split of one", oneColumn},
        {"split missing its second child", childMissing},
        {"nesting without end", deep},
        {"unknown record type", unknown},
        {"cut in the middle", good.substr(0, good.size() - 7)},
    };
    for (const auto& c : cases) {
        // The target starts as Sample, so the check below proves that a refused file leaves the
        // model exactly as it was.
        ScreenLayout out = Sample();
        std::string why;
        EXPECT_FALSE(ParseScreenFile(c.bytes, out, why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_EQ(BuildScreenFile(out), good) << c.name << ": the model was touched";
    }
}

// A pane font's height is read into the page-font range (negative form, -41..-9): a damaged height
// must neither blank the page nor overflow when negated.
TEST(ScreenFile, DamagedPaneFontHeightsAreReadWithinTheRange)
{
    const struct {
        int32_t stored, read;
    } cases[] = {{std::numeric_limits<int32_t>::min(), -41},
                 {-3000, -41},
                 {std::numeric_limits<int32_t>::max(), -41},
                 {12, -12},
                 {0, -9},
                 {-5, -9},
                 {-20, -20}};
    for (const auto& c : cases) {
        ScreenLayout l;
        // A default node is a leaf (Split has to clear bLeaf), so this is a one-pane layout.
        l.root.pv = FreshPvInfo();
        l.root.bFont = true;
        std::memcpy(l.root.abFont.data(), &c.stored, 4);
        ScreenLayout back;
        std::string why;
        ASSERT_TRUE(ParseScreenFile(BuildScreenFile(l), back, why)) << why;
        int32_t h = 0;
        std::memcpy(&h, back.root.abFont.data(), 4);
        // For example, 12 is read as -12, 0 and -5 are raised to -9, and INT_MIN and INT_MAX both
        // become -41 without overflowing.
        EXPECT_EQ(h, c.read) << c.stored;
    }
}

} // namespace
