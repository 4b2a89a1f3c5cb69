// What the frame reads at creation and writes back when it goes.
#include "app/App.h"
#include "pages/MainFrameFiles.h"
#include "platform/core/FileIO.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The four bytes of a DWORD in the machine's byte order, used to build the binary layout files
// below one field at a time.
std::string U32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// dir is constructed before SetUp runs, so BuildStartupPaths runs after each test's temporary
// program directory already exists.
class FrameFiles : public ::testing::Test {
protected:
    void SetUp() override { BuildStartupPaths(); }
    bvtest::TempProgramDir dir;
};

TEST_F(FrameFiles, TradeTimeRecordsAndClosingRecord)
{
    dir.write("JyTime.cfg", "[JyTime]\n0=S 570 690 780 240 10 11 0 0 0 0 0 0\n"
                            "1=G 540 614 630 225 30 31 615 15 690 90 0 0\n2=Z 570 690 780 240 33 33\n"
                            "[ImpTime]\n1=540 630 840\n7=100\n");
    LoadTradeTimes("JyTime.cfg");
    // Three [JyTime] lines give four records; the fourth does not come from a line of its own and
    // is checked further down.
    ASSERT_EQ(FrameTables().aTradeTime.size(), 4u);
    const TradeTimeRec& s = FrameTables().aTradeTime[0];
    EXPECT_EQ(s[0], 'S');
    EXPECT_EQ(RecU16(s, 1), 570);
    // Offsets 9 and 101 both hold the trading length, 240 minutes.
    EXPECT_EQ(RecU16(s, 9), 240);
    EXPECT_EQ(RecU16(s, 101), 240);
    // The field "10" becomes the byte 0x10, so it is read as hex.
    EXPECT_EQ(s[11], 0x10);
    EXPECT_EQ(s[12], 0); // class "S" keeps no second hex byte
    // Offset 7 holds the last minute: 570 + 240 - 1 = 809.
    EXPECT_EQ(RecU16(s, 7), 570 + 240 - 1);

    const TradeTimeRec& g = FrameTables().aTradeTime[1];
    EXPECT_EQ(g[12], 0x31);
    EXPECT_EQ(RecU16(g, 13), 615);
    // A break's offset counts minutes from the open: 615 - 540 - 1 = 74.
    EXPECT_EQ(RecU16(g, 17), 615 - 540 - 1);
    EXPECT_EQ(RecU16(g, 19), 690);
    // The second break's offset also takes off the first break's 15 minutes: 690 - 540 - 15 - 1 =
    // 134.
    EXPECT_EQ(RecU16(g, 23), 690 - 540 - 15 - 1);
    // The last minute adds both breaks to the 225 trading minutes: 540 + 225 + 15 + 90 - 1 = 869.
    EXPECT_EQ(RecU16(g, 7), 540 + 225 + 15 + 90 - 1);
    // [ImpTime] minutes with their bar indices; an index beyond the records is ignored
    EXPECT_EQ(g[31], 3);
    // Key 1 puts 540, 630 and 840 in record 1; 540 is the first minute, at offset 32.
    EXPECT_EQ(RecU16(g, 32), 540);
    // The bar index of each minute starts at offset 52; the open itself is bar 0.
    EXPECT_EQ(RecU16(g, 52), 0);
    // Minutes after both breaks lose them: 840 - 540 - 15 - 90 = 195.
    EXPECT_EQ(RecU16(g, 56), 840 - 540 - 15 - 90);

    // seven fields: the break lies between the sessions
    const TradeTimeRec& z = FrameTables().aTradeTime[2];
    // The break starts the minute after the first session's end of 690, and lasts until 780: 780 -
    // 691 = 89.
    EXPECT_EQ(RecU16(z, 13), 691);
    EXPECT_EQ(RecU16(z, 15), 780 - 691);

    // The fourth record has class S, the second byte 'G', a length of 1440, and 7 minutes. Its
    // words at 44 and 64 are 480 and 1440.
    const TradeTimeRec& c = FrameTables().aTradeTime[3];
    EXPECT_EQ(c[0], 'S');
    EXPECT_EQ(c[11], 'G');
    EXPECT_EQ(RecU16(c, 9), 1440);
    EXPECT_EQ(c[31], 7);
    EXPECT_EQ(RecU16(c, 32 + 12), 480);
    EXPECT_EQ(RecU16(c, 52 + 12), 1440);
    // The word at 103 is read low byte first.
    EXPECT_EQ(c[103] | (c[104] << 8), 28800);

    // night records copy record 1 and add the night length
    ASSERT_EQ(FrameTables().aNightTime.size(), 4u);
    EXPECT_EQ(FrameTables().aNightTime[0][0], 'N');
    // Offset 9 gets the day's 225 plus 330, which is 555. Offset 101 keeps the day length of 225.
    EXPECT_EQ(RecU16(FrameTables().aNightTime[0], 9), 225 + 330);
    EXPECT_EQ(RecU16(FrameTables().aNightTime[0], 101), 225);
    EXPECT_EQ(RecU16(FrameTables().aNightTime[2], 109), 1410);
    EXPECT_EQ(FrameTables().aNightTime[3][31], 6);
    EXPECT_EQ(RecU16(FrameTables().aNightTime[1], 119), 16);
}

TEST_F(FrameFiles, NightVarietiesKeepOnlyValidLinesUpToSixty)
{
    // The trade-time records are loaded first. The variety lines are checked against them: record
    // 3 is kept, while 4, -1 and a missing field are each dropped.
    LoadTradeTimes("JyTime.cfg");
    std::string text = "; comment\r\n30 cu 0\r\n\r\n30 al 4\n30 zn -1\n31 m\n31 y 3\n";
    for (int i = 0; i < 70; ++i)
        text += "32 v" + std::to_string(i) + " 1\n";
    dir.write("NightTrade.cfg", text);
    LoadNightVarieties("NightTrade.cfg");
    // Two valid lines plus seventy generated ones make 72, and only the first 60 are kept.
    ASSERT_EQ(FrameTables().aNightVarieties.size(), 60u);
    // The market field "30" is read as hex, 0x30. The two-letter code is followed by a zero byte.
    EXPECT_EQ(FrameTables().aNightVarieties[0].bMarket, 0x30);
    EXPECT_EQ(std::string(FrameTables().aNightVarieties[0].achCode, 2), "cu");
    EXPECT_EQ(FrameTables().aNightVarieties[0].achCode[2], 0);
    EXPECT_EQ(FrameTables().aNightVarieties[1].bNightRec, 3);
    EXPECT_EQ(std::string(FrameTables().aNightVarieties[2].achCode, 2), "v0");
}

TEST_F(FrameFiles, SettingsRangesAndWriteBackOnlyWhatChanged)
{
    const std::string cfg = "[Setup]\n最大行数=100\n行间隔=21\nColSpace=80\nPeriodFlex=5 6\nNewsFont=9\n"
                            "持仓剩余天数=159\nSoundOff=0\nOpt_T=1\n";
    dir.write("duZezera.cfg", cfg);
    dir.write("bvterm.ini", "[System]\n");
    FrameSettings s;
    s.Read("duZezera.cfg", "VuZoved.ini", "bvterm.ini");
    // Out-of-range values are not kept as written: 100 rows reads as 33, row spacing 21 as 0, news
    // font 9 as 3, and the first PeriodFlex value 5 as 10.
    EXPECT_EQ(s.nMaxRows, 33);
    EXPECT_EQ(s.nRowSpace, 0);
    EXPECT_EQ(s.nColSpace, 80);
    EXPECT_EQ(s.anPeriodFlex[0], 10);
    EXPECT_EQ(s.nNewsFont, 3);
    EXPECT_EQ(s.nHoldDays, 159);
    EXPECT_EQ(s.strOnekeyHot, "123479");

    // nothing changed: the file is left byte for byte
    s.WriteBack("duZezera.cfg", "VuZoved.ini", "bvterm.ini");
    EXPECT_EQ(dir.read("duZezera.cfg"), cfg);
    EXPECT_FALSE(dir.exists("VuZoved.ini"));

    s.bSoundOff = 1;
    s.anPeriodFlex[2] = 45;
    s.strOnekeyHot = "12";
    // Only the changed keys are rewritten. 最大行数 stays 100 in the file although it was read as 33,
    // and Opt_T keeps its line.
    s.WriteBack("duZezera.cfg", "VuZoved.ini", "bvterm.ini");
    std::string after = dir.read("duZezera.cfg");
    EXPECT_NE(after.find("SoundOff=1"), std::string::npos);
    EXPECT_NE(after.find("PeriodFlex=10 15 45"), std::string::npos);
    EXPECT_NE(after.find("Opt_T=1"), std::string::npos);
    EXPECT_NE(after.find("最大行数=100"), std::string::npos);
    EXPECT_FALSE(dir.exists("VuZoved.ini")); // never written into a file that is not there

    // A file with only 25 rows: 25 is in range and kept, and every missing key falls back on its
    // own.
    dir.write("duZezera.cfg", "[Setup]\n最大行数=25\n");
    s.Read("duZezera.cfg", "VuZoved.ini", "bvterm.ini");
    EXPECT_EQ(s.nMaxRows, 25);
    EXPECT_EQ(s.nHoldDays, 30); // absent: 888 refused
}

TEST_F(FrameFiles, HeadRecordFilesDropPartialRecordsAndSaveOnlyChanges)
{
    HeadRecordFile f;
    f.nHead = 4;
    f.nRecord = 3;
    dir.write("x.dat", "HEADabcdefgh");
    f.Load("x.dat");
    EXPECT_EQ(f.head, "HEAD");
    // Eight bytes follow the 4-byte head: records "abc" and "def", while the trailing "gh" is
    // dropped.
    ASSERT_EQ(f.records.size(), 2u);
    // Nothing has changed yet, so Save reports success.
    EXPECT_TRUE(f.Save("x.dat"));
    f.records.push_back("xyz");
    ASSERT_TRUE(f.Save("x.dat"));
    // The rewrite holds the head and three whole records; the dropped partial bytes are gone.
    EXPECT_EQ(dir.read("x.dat"), "HEADabcdefxyz");

    HeadRecordFile none;
    none.nHead = 4;
    none.nRecord = 3;
    // A missing file gives a head of zero bytes and no records, and saving that unchanged state
    // creates no file.
    none.Load("absent.dat");
    EXPECT_EQ(none.head, std::string(4, '\0'));
    EXPECT_TRUE(none.Save("absent.dat"));
    EXPECT_FALSE(dir.exists("absent.dat"));
}

TEST_F(FrameFiles, FailedReplaceLeavesNoHalfWrittenFile)
{
    // the target is a directory: the rename cannot replace it
    std::filesystem::create_directory(dir.path() / "FmFld.dat");
    HeadRecordFile f;
    f.nRecord = 2;
    f.records = {"ab", "cd"};
    // The save fails, and the directory is left standing.
    EXPECT_FALSE(f.Save("FmFld.dat"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "FmFld.dat"));
    // No file with ".tmp" in its name is left behind in the program directory.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(FrameFiles, GridColumnLayoutsStopAtABadBlock)
{
    // One block is MAGIC, a count of 2, the order {1, 0} and the widths {60, 80}: six DWORDs, or
    // 24 bytes.
    std::string good = U32(GridColInfoFile::MAGIC) + U32(2) + U32(1) + U32(0) + U32(60) + U32(80);
    // The count 0x40000000 cannot be backed by the 40 bytes after it, so reading stops here and
    // layout 2 stays empty.
    std::string huge = U32(GridColInfoFile::MAGIC) + U32(0x40000000) + std::string(40, 'x');
    dir.write("g.dat", good + good + huge);
    GridColInfoFile g;
    g.Load("g.dat");
    EXPECT_EQ(g.aLayouts[1].aWidth, (std::vector<DWORD>{60, 80}));
    EXPECT_TRUE(g.aLayouts[2].aOrder.empty());
    // a file of 50 bytes or less is not read
    dir.write("s.dat", good);
    GridColInfoFile s;
    s.Load("s.dat");
    EXPECT_TRUE(s.aLayouts[0].aOrder.empty());
    // all seven blocks are written, and read back the same
    ASSERT_TRUE(g.Save("out.dat"));
    GridColInfoFile back;
    back.Load("out.dat");
    EXPECT_EQ(back.aLayouts[0].aOrder, g.aLayouts[0].aOrder);
    // Two full blocks of 24 bytes, plus five empty ones of 8 bytes each: the magic and a zero
    // count.
    EXPECT_EQ(dir.read("out.dat").size(), 2 * good.size() + 5 * 8);
}

TEST_F(FrameFiles, TaBaseFlagsAndStationPairs)
{
    std::string b(27, '\0');
    b[3] = 5;
    b[21] = 9;
    dir.write("TaBaseCfg.dat", b);
    auto a = ReadTaBaseCfg("TaBaseCfg.dat");
    // A nonzero 5 at byte 3 reads back as 1, while byte 21 keeps its 9.
    EXPECT_EQ(a[3], 1);
    EXPECT_EQ(a[21], 9);

    dir.write("p.ini", "[行情主站]\n可选站数=3\n[SvrRelate]\nRelateCnt=3\n0=0 2\n1=1 3\n2=1\n");
    // Three stations: "0=0 2" pairs 0 and 2 both ways, partner 3 in "1=1 3" lies outside the
    // stations, and "2=1" has one field only.
    auto p = ReadStationPartners("p.ini");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(p[2], 0);
    // 0xFFFF marks a station left without a partner.
    EXPECT_EQ(p[1], 0xFFFF);
}

// Counts and minutes from settings files are checked before they size, loop or compute: these inputs
// once sized a 4 GB table, looped two billion times reading the profile, or overflowed on a minute.
TEST_F(FrameFiles, SettingsCountsAndTradeMinutesAreBoundedBeforeUse)
{
    struct Profile {
        const char* text;
        std::size_t stations;
    } profiles[] = {
        {"[行情主站]\n可选站数=2147483647\n[SvrRelate]\nRelateCnt=2147483647\n0=0 1\n", 256},
        {"[行情主站]\n可选站数=-7\n[SvrRelate]\nRelateCnt=-1\n0=0 1\n", 0},
        {"[行情主站]\n可选站数=4294967296\n[SvrRelate]\nRelateCnt=99999999999\n0=0 1\n", 0},
        {"[行情主站]\n可选站数=2\n[SvrRelate]\nRelateCnt=2000000000\n0=0 1\n1=4294967295 0\n", 2},
    };
    // Each case expects a station count: 2147483647 is capped at 256, and a negative value or one
    // beyond 32 bits gives 0.
    for (const Profile& c : profiles) {
        dir.write("p.ini", c.text);
        std::vector<WORD> p = ReadStationPartners("p.ini");
        EXPECT_EQ(p.size(), c.stations) << c.text;
        // With two or more stations, "0=0 1" is applied both ways despite the huge RelateCnt. The
        // partner 4294967295 in the last case changes nothing.
        if (p.size() >= 2) {
            EXPECT_EQ(p[0], 1) << c.text;
            EXPECT_EQ(p[1], 0) << c.text;
        }
    }

    // trade-time lines whose minutes or lengths lie outside a day stay empty records; the good ones load
    const char* bad[] = {
        "X 2147483647 690 780 240 10 11",
        "X -2147483648 690 780 240 10 11",
        "X 570 690 780 -240 10 11",
        "X 570 690 780 240 10 11 615 2147483647 0 0 0 0",
        "X 570 690 780 240 10 11 -1 15 0 0 0 0",
        "X 570 690 100 240 10 11", // the derived break would be negative
        "X 1440 1440 1440 1440 1 1 1440 1440 1440 1440 1440 1440",
    };
    // A good S line comes first, then the seven bad lines as keys 1 to 7.
    std::string text = "[JyTime]\n0=S 570 690 780 240 10 11 0 0 0 0 0 0\n";
    for (std::size_t i = 0; i < std::size(bad); ++i)
        text += std::to_string(i + 1) + "=" + bad[i] + "\n";
    // Of these minutes, only 540 and 630 lie within a day.
    text += "[ImpTime]\n0=540 -2147483648 2147483647 630 99999\n";
    dir.write("JyTime.cfg", text);
    LoadTradeTimes("JyTime.cfg");
    // One good record, seven bad ones and the extra record that the lines always gain.
    ASSERT_EQ(FrameTables().aTradeTime.size(), std::size(bad) + 2);
    EXPECT_EQ(FrameTables().aTradeTime[0][0], 'S');
    // A rejected line leaves an all-zero record in its place, so the records after it keep their
    // positions.
    for (std::size_t i = 1; i <= std::size(bad); ++i)
        EXPECT_EQ(FrameTables().aTradeTime[i], TradeTimeRec{}) << bad[i - 1];
    // only the minutes within the day are kept
    EXPECT_EQ(FrameTables().aTradeTime[0][31], 2);
    EXPECT_EQ(RecU16(FrameTables().aTradeTime[0], 32), 540);
    EXPECT_EQ(RecU16(FrameTables().aTradeTime[0], 34), 630);
}

} // namespace
