// Menu categories of the report list over a small market: main contracts, code patterns with the
// live-month rule, option chains (with the side-by-side layout), combinations, stock filters,
// lists of lists and night-session main contracts; and the option and combination menus written
// into the block settings file and read back as a list.
#include "QuoteTables.h"
#include "market/InitData.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "quotes/core/CategoryRows.h"
#include "quotes/core/CompoundFields.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace bvtest;

namespace {

// local time of a day of 2025
std::time_t Day(int month, int day, int hour = 12)
{
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::string Code(const ReportRowKey& r) { return std::string(reinterpret_cast<const char*>(r.abKey + 1), 6); }

std::string Codes(const std::vector<ReportRowKey>& rows)
{
    std::string s;
    for (const ReportRowKey& r : rows) {
        if (!s.empty())
            s += ' ';
        s += Code(r);
        // every row names its own record
        const bool stock = IsStockRow(r);
        const STOCKCODE* rec =
            stock ? (r.wIndex < Securities().nStockCount ? &Securities().pStockCode[r.wIndex] : nullptr)
                  : (r.wIndex < Securities().nQhCount ? &Securities().pQhCode[r.wIndex] : nullptr);
        if (!rec || std::memcmp(rec->abKey, r.abKey, 7) != 0)
            s += "(bad index)";
    }
    return s;
}

std::string Member(const MemberKey& k)
{
    std::string s = k[0] ? std::to_string(int(k[0])) : "0";
    for (int i = 1; i < 7; ++i)
        s += k[static_cast<std::size_t>(i)] ? static_cast<char>(k[static_cast<std::size_t>(i)]) : '.';
    return s;
}

class CategoryRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtest::InstallTables(); // the shares
        QhPacketExtras x;
        // first table: an active variety, an inactive one; second table: the options' variety
        x.varieties = {Variety(1), Variety(0), Variety(1)};
        x.variety2First = 2;
        x.partA = 10;
        QHSERIES night{};
        night.bMarket = 0x36;
        night.dwTimeOffset = 4 * 3600; // the trading day starts the evening before
        x.series = {night};
        x.products = {Product(48, "117", 0x7FFE), Product(48, "317", 0x7FFE), Product(48, "ZN0", 0x7FFE),
                      Product(49, "282", 0x7FFE), Product(0x36, "IF2", 0x7FFE)};
        InstallQhPacket(QhInitPacket(
            {
                {48, "117507", "cu2507", 0x02, 0x01, 1, 500, 0},
                {48, "117508", "cu2508", 0x02, 0x01, 1, 900, 0},
                {48, "117509", "cu2509", 0x02, 0x01, 1, 700, 0},
                {48, "317507", "al2507", 0x02, 0x01, 1, 300, 0},
                {48, "ZN0507", "zn2507", 0x02, 0x01, 1, 0, 0},     // no open interest
                {49, "282509", "m2509", 0x02, 0x01, 1, 400, 1},    // a variety without relative contracts
                {0x36, "IF2507", "IF2507", 0x02, 0x01, 1, 100, 0}, // months count from here
                {0x36, "IF2508", "IF2508", 0x02, 0x01, 1, 200, 0},
                {0x36, "IF2509", "IF2509", 0x02, 0x01, 1, 300, 0},
                {48, "117601", "cu2601", 0x00, 0x01, 1, 50, 1}, // not a listed month: plain
                {48, "O00001", "cu2509-C-72000", 0x00, 0x42, 1, 10, 0},
                {48, "O00002", "cu2509-P-72000", 0x00, 0x42, 1, 10, 0},
                {48, "O00003", "cu2509-C-73000", 0x00, 0x42, 1, 10, 0},
                {48, "O00004", "cu2509-P-73000", 0x00, 0x42, 1, 10, 0},
                {48, "S00001", "SP cu2508&cu2509", 0x00, 0x04, 1, 0, 0},
            },
            x));
        LinkOptionsToUnderlying(MarketData());
    }
    std::vector<ReportRowKey> Rows(char letter, const std::string& param, std::time_t now = Day(8, 15),
                                   bool tLayout = false)
    {
        std::vector<ReportRowKey> rows;
        members.clear();
        CategoryOptions o;
        o.now = now;
        o.bOptionTLayout = tLayout;
        LoadCategoryRows(Securities(), letter, param, true, o, rows, members);
        return rows;
    }
    std::vector<MemberKey> members;
};

TEST_F(CategoryRows, EachLetterGivesItsRows)
{
    struct Case {
        char letter;
        const char* param;
        const char* rows;
        const char* member; // "" none
        std::time_t now;
        bool tLayout;
    };
    const std::time_t mid = Day(8, 15);
    const Case cases[] = {
        // main contracts: the largest open interest of each product with an active variety
        {'A', "30", "117508 317507", "", mid, false},
        {'A', "3F", "117508 317507 IF2509", "", mid, false},
        {'A', "31", "", "", mid, false},
        // the two largest, only for products that have two
        {'D', "30", "117508 117509", "", mid, false},
        // code patterns: only live contracts; from market 0x36 by the delivery month
        {'B', "30 117???", "117507 117508 117509", "48117???", mid, false},
        {'B', "36 IF25??", "IF2508 IF2509", "54IF25??", mid, false},
        {'B', "36 IF25??", "IF2509", "54IF25??", Day(8, 31, 22), false}, // the night session is September's
        {'P', "36 IF25??", "IF2507 IF2508 IF2509", "54IF25??", mid, false},
        {'P', "30 117???", "117507 117508 117509", "48117???", mid, false},
        // a market: plain contracts always, listed months only when live
        {'J', "31", "", "49......", mid, false},
        {'J', "30", "117507 117508 117509 117601 317507 O00001 O00002 O00003 O00004 S00001 ZN0507", "48......", mid,
         false},
        // the second part of the table
        {'K', "30", "O00001 O00002 O00003 O00004 S00001", "", mid, false},
        // an option chain: its underlying first, then by name; side by side when asked
        {'L', "30 cu2509", "117509 O00001 O00003 O00002 O00004", "", mid, false},
        {'L', "30 cu2509", "117509 O00001 O00002 O00003 O00004", "", mid, true},
        {'L', "30 cu2509-C", "117509 O00001 O00003", "", mid, true}, // not ending in a digit: by name
        {'L', "30 ag", "", "", mid, false},
        // names containing a text
        {'M', "30 &", "S00001", "", mid, false},
        {'M', "30 -P-", "O00002 O00004", "", mid, false},
        // shares
        {'b', "11", "600000 600036 600519", "17......", mid, false},
        {'c', "600000 600100", "600000 600036", "", mid, false},
        {'d', "6000", "600000 600036", "06000..", mid, false},
        {'d', "21 00", "000001 000002", "3300....", mid, false}, // within one market
        {'e', "招商", "600036", "", mid, false},
        {'e', "平安", "000001", "", mid, false},
        {'f', "600 0 2000", "600000 600519", "", mid, false},
        {'f', "600 1 2000", "600036", "", mid, false},
        {'f', "600", "", "", mid, false}, // without direction and limit
        {'q', "30", "", "", mid, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Codes(Rows(c.letter, c.param, c.now, c.tLayout)), c.rows) << c.letter << " " << c.param;
        std::string m;
        for (const MemberKey& k : members)
            m += Member(k);
        EXPECT_EQ(m, c.member) << c.letter << " " << c.param;
    }
}

TEST_F(CategoryRows, ListsOfListsAndNightVarieties)
{
    std::vector<ReportRowKey> rows;
    CategoryOptions o;
    o.now = Day(8, 15);
    LoadListOfLists(Securities(), {"B 30 117???", "K 30", "x", "M 30 &"}, o, rows, members);
    EXPECT_EQ(Codes(rows), "117507 117508 117509 O00001 O00002 O00003 O00004 S00001 S00001");
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(Member(members[0]), "48117???");

    auto variety = [](BYTE m, const char* c) { return std::array<BYTE, 4>{m, BYTE(c[0]), BYTE(c[1]), BYTE(c[2])}; };
    const std::vector<ReportRowKey> night =
        NightMainContractRows(Securities(), {variety(48, "117"), variety(48, "999"), variety(48, "317")});
    EXPECT_EQ(Codes(night), "117508 317507") << "an unknown variety is skipped";
    for (const ReportRowKey& r : night)
        EXPECT_EQ(int(r.bMark), int(MARK_MAIN));
    EXPECT_TRUE(NightMainContractRows(Securities(), {}).empty());
    EXPECT_TRUE(NightMainContractRows(Securities(), std::vector<std::array<BYTE, 4>>(200, variety(48, "117"))).empty());
}

TEST_F(CategoryRows, OptionAndCombinationMenusGoIntoTheBlockSettings)
{
    TempProgramDir dir;
    const std::string file = dir.file("BlkAttr.cfg");
    dir.write("BlkAttr.cfg", "[System]\nNewBlkId=5003\n\n[UserBlock]\n自选股=5000\n");
    struct Case {
        DWORD category;
        const char* param;
        bool combinations;
        const char* section; // "" refused
    };
    const Case cases[] = {
        {CATEGORY_OPTIONS, "30 cu2509", false, "_ShOpt"},
        {CATEGORY_COMBINATIONS, "31 SP", true, "_DceComb"},
        {CATEGORY_OPTIONS, "35 IO2509", false, "_CffexOpt"},
        {CATEGORY_COMBINATIONS, "30 SP", false, ""}, // only the option list makes an option menu
        {CATEGORY_OPTIONS, "30 cu2509", true, ""},   // and only the combination list a combination menu
        {CATEGORY_OPTIONS, "34 x", false, ""},       // a market without option menus
        {CATEGORY_OPTIONS, "", false, ""},
    };
    for (const Case& c : cases) {
        const std::string before = dir.read("BlkAttr.cfg");
        std::string why;
        EXPECT_EQ(WriteOptionMenu(file, c.category, c.param, c.combinations, &why), *c.section != 0) << c.param;
        if (!*c.section) {
            EXPECT_FALSE(why.empty());
            EXPECT_EQ(dir.read("BlkAttr.cfg"), before) << "a refused choice leaves the file as it was";
            continue;
        }
        EXPECT_EQ(GetPrivateProfileString(c.section, c.combinations ? "Comb" : "Opt", "", file),
                  std::string(c.combinations ? "M " : "L ") + c.param);
    }
    // the rest of the file stays, and no half-written file is left beside it
    EXPECT_EQ(GetPrivateProfileString("UserBlock", "自选股", "", file), "5000");
    EXPECT_EQ(GetPrivateProfileString("System", "NewBlkId", "", file), "5003");
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        EXPECT_EQ(e.path().filename().string().find("BlkAttr.cfg."), std::string::npos) << e.path();

    // a list made of the section shows the chosen chain
    std::vector<std::string> values;
    for (const std::string& line : GetPrivateProfileSection("_ShOpt", file))
        values.push_back(line.substr(line.find('=') + 1));
    std::vector<ReportRowKey> rows;
    LoadListOfLists(Securities(), values, CategoryOptions{Day(8, 15), false}, rows, members);
    EXPECT_EQ(Codes(rows), Codes(Rows('L', "30 cu2509")));
    EXPECT_EQ(OptionMenuSection(0x33, true), "_IneComb");
    EXPECT_EQ(OptionMenuSection(0x34, false), "");
}

} // namespace

namespace {

TEST(CompoundFields, StoredRecordsAreReadWithinTheirBounds)
{
    CompoundFieldAssoc a{};
    std::memcpy(a.aKeys[0].abKey,
                "\x30"
                "117509",
                7);
    std::memcpy(a.aFields[0].szFormula, "SPREADXYZ", 9); // no terminator in the file
    a.aFields[0].bParams = 200;                          // more than the record holds
    CompoundFieldAssoc all = a;
    all.aKeys[0].bMark = MARK_ALL;
    std::memcpy(all.aKeys[0].abKey,
                "\x30"
                "317000",
                7);
    std::string bytes(reinterpret_cast<const char*>(&a), sizeof a);
    bytes.append(reinterpret_cast<const char*>(&all), sizeof all);
    bytes.append(100, '\x7F'); // a cut record
    CompoundFields().aFmFld = ParseCompoundFields(bytes);
    ASSERT_EQ(CompoundFields().aFmFld.size(), 2u);
    EXPECT_EQ(int(CompoundFields().aFmFld[0].aFields[0].bParams), 6);
    EXPECT_EQ(std::strlen(CompoundFields().aFmFld[0].aFields[0].szFormula), 8u);

    const BYTE cu[7] = {0x30, '1', '1', '7', '5', '0', '9'}, cu8[7] = {0x30, '1', '1', '7', '5', '0', '8'},
               al[7] = {0x30, '3', '1', '7', '5', '0', '7'};
    EXPECT_EQ(FindCompoundFieldRecord(cu), &CompoundFields().aFmFld[0]);
    EXPECT_EQ(FindCompoundFieldRecord(cu8), nullptr) << "a plain contract A matches its own key only";
    EXPECT_EQ(FindCompoundFieldRecord(al), &CompoundFields().aFmFld[1]) << "every contract of the variety";
    CompoundFields().aFmFld.clear();

    EXPECT_EQ(ParseCompoundBlockList(CompoundBlockListBytes({88, 94, 70000}) + "\x01\x02"),
              (std::vector<DWORD>{88, 94, 70000}));
    CompoundFields().aFmFldBlk = {88};
    CompoundFields().bFmFldBlkDirty = false;
    EXPECT_TRUE(ToggleCompoundBlock(94));
    EXPECT_FALSE(ToggleCompoundBlock(88));
    EXPECT_EQ(CompoundFields().aFmFldBlk, std::vector<DWORD>{94});
    EXPECT_TRUE(CompoundFields().bFmFldBlkDirty);
    CompoundFields().aFmFldBlk.clear();
}

} // namespace
