// Block files and block names: round trips through the stored form (stock numbers, Chinese names
// in the settings file), relative entries resolved and expanded, compaction, duplicates, and the
// names the settings file cannot hold.
#include "QuoteTables.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "quotes/core/Blocks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qtest;

namespace {

class Blocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallTables();
        dir.copyResource("BlkAttr.cfg");
        dir.copyResource("duZezera.cfg");
    }
    static ReportRowKey Relative(const char* variety4, BYTE mark)
    {
        ReportRowKey r{};
        std::memcpy(r.abKey, variety4, 4);
        r.bMark = mark;
        return r;
    }
    static bool Same(const std::vector<ReportRowKey>& a, const std::vector<ReportRowKey>& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 10) == 0);
    }
    bvtest::TempProgramDir dir;
};

TEST_F(Blocks, RowsRoundTripThroughTheStoredForm)
{
    const std::vector<ReportRowKey> rows = {Row(0x21, "000002"), Row(0x11, "600036"), Row(48, "cu2508"),
                                            Row(0x10, "000001"), Row(0x11, "600000")};
    const std::string path = BlockFilePath("", 5001);
    ASSERT_TRUE(WriteBlockFile(Securities(), path, rows));
    // stocks are stored with their number within the exchange, contracts with their index
    std::vector<ReportRowKey> stored;
    ASSERT_TRUE(ReadBlockRecords(path, stored));
    ASSERT_EQ(stored.size(), rows.size());
    EXPECT_EQ(int{stored[0].wIndex}, 2);
    EXPECT_EQ(int{stored[1].wIndex}, 2);
    EXPECT_EQ(int{stored[2].wIndex}, int{rows[2].wIndex});
    EXPECT_TRUE(Same(ReadBlockFile(Securities(), path), rows));

    // an empty block, a missing file, a cut last record
    ASSERT_TRUE(WriteBlockFile(Securities(), path, {}));
    EXPECT_TRUE(ReadBlockFile(Securities(), path).empty());
    EXPECT_TRUE(ReadBlockFile(Securities(), BlockFilePath("", 5999)).empty());
    std::string bytes(reinterpret_cast<const char*>(rows.data()), 10 * 2);
    ASSERT_TRUE(WriteFileAtomic(path, bytes + "xyz"));
    EXPECT_EQ(ReadBlockFile(Securities(), path).size(), 2u);

    // a security the tables no longer hold is dropped, the rest stay
    ReportRowKey gone = Row(0x11, "600000");
    std::memcpy(gone.abKey + 1, "688999", 6);
    gone.wIndex = 9; // no such number
    ASSERT_TRUE(WriteFileAtomic(path, std::string(reinterpret_cast<const char*>(&gone), 10) +
                                          std::string(reinterpret_cast<const char*>(stored.data()), 10)));
    const std::vector<ReportRowKey> back = ReadBlockFile(Securities(), path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(std::memcmp(back[0].abKey, rows[0].abKey, 7), 0);
}

TEST_F(Blocks, RelativeEntriesResolveExpandAndCompact)
{
    const std::string path = BlockFilePath("", 5002);
    const ReportRowKey all = Relative("\x30"
                                      "cu2",
                                      MARK_ALL);
    const ReportRowKey plainCu = Row(48, "cu2507");
    const ReportRowKey al = Row(48, "al2507");
    // a plain contract of a variety that an every-contract entry covers goes; the others stay
    const std::vector<ReportRowKey> compact = CompactBlockRows({plainCu, all, al});
    ASSERT_EQ(compact.size(), 2u);
    EXPECT_EQ(compact[0].bMark, MARK_ALL);
    EXPECT_EQ(std::memcmp(compact[1].abKey, al.abKey, 7), 0);

    ASSERT_TRUE(WriteBlockFile(Securities(), path, compact));
    // only live contracts join: none while the variety does not trade, all once it does
    EXPECT_EQ(ReadBlockFile(Securities(), path).size(), 1u);
    for (int i = 0; i < Securities().nQhCount; ++i)
        Securities().pQhVariety[Securities().pQhInfo[i].wVariety].bKind = 1;
    const std::vector<ReportRowKey> rows = ReadBlockFile(Securities(), path);
    // the every-contract entry expands to the variety's contracts, the first carrying the entry's
    // mark; then the plain one follows
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rows[0].abKey + 1), 6), "cu2507");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rows[1].abKey + 1), 6), "cu2508");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rows[2].abKey + 1), 6), "al2507");
    EXPECT_EQ(rows[0].bMark, MARK_ALL);
    EXPECT_EQ(rows[1].bMark, 0);
    EXPECT_EQ(rows[2].bMark, 0);
    // saving the list as read writes the entry back, not today's contracts
    const std::vector<ReportRowKey> saved = CompactBlockRows(rows);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].bMark, MARK_ALL);
    EXPECT_EQ(std::memcmp(saved[0].abKey, all.abKey, 4), 0);
    EXPECT_EQ(std::memcmp(saved[1].abKey, al.abKey, 7), 0);
}

TEST_F(Blocks, AddingRefusesDuplicatesOnly)
{
    const std::string path = BlockFilePath("", MAIN_WATCH_BLOCK);
    struct Case {
        const char* what;
        ReportRowKey row;
        bool added;
    };
    const Case cases[] = {
        {"a share", Row(0x11, "600000"), true},
        {"the same share again", Row(0x11, "600000"), false},
        {"the same code on the other exchange", Row(0x21, "000001"), true},
        {"a contract", Row(48, "cu2507"), true},
        {"the main contract of a variety",
         Relative("\x30"
                  "cuA",
                  MARK_MAIN),
         true},
        // two varieties that share market and two characters are different entries
        {"the main contract of another variety",
         Relative("\x30"
                  "cuB",
                  MARK_MAIN),
         true},
        {"the first variety's main contract again",
         Relative("\x30"
                  "cuA",
                  MARK_MAIN),
         false},
        {"the first variety's second month",
         Relative("\x30"
                  "cuA",
                  2),
         true},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(AddStockToBlockFile(Securities(), path, c.row), c.added) << c.what;
        expected += c.added ? 1 : 0;
        std::vector<ReportRowKey> stored;
        ASSERT_TRUE(ReadBlockRecords(path, stored));
        EXPECT_EQ(stored.size(), expected) << c.what;
    }
}

TEST_F(Blocks, NamesTheSettingsFileCannotHoldAreRefused)
{
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {
        {"自选二", true},
        {"12345678", true},
        {"八个字的板块名称", true},
        {"", false},
        {"a=b", false},
        {"[x]", false},
        {"a]", false},
        {"a;b", false},
        {"a\nb", false},
        {"a\rb", false},
        {" ab", false},
        {"ab ", false},
        {"九个字的板块名称啊", false},
        {"123456789", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(IsValidBlockName(c.name, &why), c.ok) << c.name;
        EXPECT_EQ(why.empty(), c.ok) << c.name;
    }
}

TEST_F(Blocks, NewBlocksTakeTheNextNumberUnderTheirName)
{
    const int a = CreateUserBlock("我的自选", "BlkAttr.cfg");
    const int b = CreateUserBlock("期货组合", "BlkAttr.cfg");
    EXPECT_EQ(a, 5001);
    EXPECT_EQ(b, 5002);
    std::string why;
    EXPECT_EQ(CreateUserBlock("我的自选", "BlkAttr.cfg", &why), -1) << "a taken name";
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(CreateUserBlock("a=b", "BlkAttr.cfg"), -1);
    const auto blocks = ReadUserBlocks("BlkAttr.cfg");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], (std::pair<std::string, int>{"自选股", 5000}));
    EXPECT_EQ(blocks[1], (std::pair<std::string, int>{"我的自选", 5001}));
    EXPECT_EQ(blocks[2], (std::pair<std::string, int>{"期货组合", 5002}));
    EXPECT_EQ(GetPrivateProfileInt("System", "NewBlkId", 0, "BlkAttr.cfg"), 5002u);
}

} // namespace
