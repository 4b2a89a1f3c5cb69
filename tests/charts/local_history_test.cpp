// Local day history: paths, load and repair, the days to ask, merge, write-back and the weekly and
// monthly bars built from days compared with the station's own aggregation.
#include "app/App.h"
#include "charts/core/KLineCore.h"
#include "pages/core/ProgramPaths.h"
#include "sim/station/SimKLine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// a stock day file of 40-byte records
std::string StockFile(const std::vector<std::array<int, 7>>& rows)
{
    std::string s;
    for (const auto& r : rows) {
        int rec[10] = {r[0], r[1], r[2], r[3], r[4], r[6], r[5], 0, 0, 0}; // amount at 20, volume at 24
        s.append(reinterpret_cast<const char*>(rec), sizeof rec);
    }
    return s;
}

int RecordAt(const std::string& file, int rec, int field)
{
    int v;
    std::memcpy(&v, file.data() + rec * 40 + field * 4, 4);
    return v;
}

} // namespace

TEST(LocalHistory, PathsComeOnlyFromPlainCodes)
{
    const BYTE sh[7] = {0x11, '6', '0', '0', '0', '0', '1'};
    const BYTE sz[7] = {0x21, '0', '0', '0', '0', '0', '2'};
    const BYTE fut[7] = {0x31, 'C', 'U', '2', '4', '0', '7'};
    const BYTE bad[7] = {0x11, '.', '.', '/', '.', '.', '/'};
    const BYTE sep[7] = {0x11, '6', '0', '\\', '0', '0', '1'};
    EXPECT_EQ(GetHisPath("D\\", "Q\\", sh, 12, 0, 0), "D\\data\\shase\\day\\600001.day");
    EXPECT_EQ(GetHisPath("D\\", "Q\\", sz, 13, 0, 0), "D\\data\\sznse\\week\\000002.wek");
    EXPECT_EQ(GetHisPath("D\\", "Q\\", sh, 14, 0, 0), "D\\data\\shase\\month\\600001.mnt");
    EXPECT_EQ(GetHisPath("D\\", "Q\\", sh, 5, 0, 0), "D\\data\\shase\\min\\600001.nmn");
    EXPECT_EQ(GetHisPath("D\\", "Q\\", sh, 15, 0, 0), "");
    EXPECT_EQ(GetHisPath("D\\", "Q\\", fut, 12, 0, 1), "Q\\data\\QhChn\\day\\CU2407.day");
    EXPECT_EQ(GetHisPath("D\\", "Q\\", fut, 12, 7, 2), "Q\\data\\QhChn\\day\\CU2A06.day"); // selector 7
    EXPECT_EQ(GetHisPath("D\\", "Q\\", bad, 12, 0, 0), "");
    EXPECT_EQ(GetHisPath("D\\", "Q\\", sep, 12, 0, 0), "");
}

// The shipped settings put the day files under the program's "data" folder (never "datadata").
TEST(LocalHistory, ShippedProfilePutsDayFilesUnderTheProgramsDataFolder)
{
    bvtest::TempProgramDir dir;
    dir.copyResource("bvterm.ini");
    BuildStartupPaths();
    const BYTE sh[7] = {0x11, '6', '0', '0', '0', '0', '1'};
    EXPECT_EQ(GetHisPath(ProgramPaths().strDataDir.c_str(), ProgramPaths().strQhDataDir.c_str(), sh, 12, 0, 0),
              dir.path().string() + "\\data\\shase\\day\\600001.day");
}

TEST(LocalHistory, LoadRepairsAndAsksOnlyTheMissingDays)
{
    bvtest::TempProgramDir dir;
    const std::string path = dir.file("600001.day");
    const time_t now = DateToTime(20240610) + 12 * 3600;
    struct Case {
        int lastDate;
        int want; // days to ask, -1 no cache
        bool message;
    } cases[] = {
        {20240603, 15, false}, // 7 days: 7 x 5 div 7 + 10
        {20240610, 10, false}, // today
        {20240701, 10, false}, // a clock behind the data
        {20220101, -1, true},  // more than 500 days to ask
        {19700102, -1, true},  // a corrupt old date sorts first: the newest day still decides
    };
    for (const Case& c : cases) {
        dir.write("600001.day", StockFile({{20200102, 0, 12, 9, 11, 100, 7}, {c.lastDate, 11, 0, 0, 0, -5, 8}}));
        LongHis his;
        std::string msg;
        int got = LoadLocalHis(path, 0x11, 0, 950, now, his, &msg);
        EXPECT_EQ(got, c.want) << c.lastDate;
        EXPECT_EQ(!msg.empty(), c.message) << c.lastDate;
        if (got < 0)
            continue;
        ASSERT_EQ(his.nLongHisCnt, 2);
        EXPECT_EQ(static_cast<int>(his.aBuf.size()), 2 + got + 10);
        const Bar& b0 = his.aBuf[0];
        const Bar& b1 = his.aBuf[1];
        EXPECT_EQ(b0.nOpen, 950); // the first bar's open from the previous close
        EXPECT_EQ(b0.nVolume, 100);
        EXPECT_EQ(b1.nHigh, 11); // high from open, low from high, close from open
        EXPECT_EQ(b1.nLow, 11);
        EXPECT_EQ(b1.nClose, 11);
        EXPECT_EQ(b1.nVolume, 0);
    }
}

TEST(LocalHistory, TruncatedAndInvalidFiles)
{
    bvtest::TempProgramDir dir;
    const std::string path = dir.file("600001.day");
    const time_t now = DateToTime(20240610) + 12 * 3600;
    // a torn last record is left out and asked again
    std::string f = StockFile({{20240603, 10, 12, 9, 11, 100, 7}, {20240604, 11, 12, 10, 11, 100, 7}});
    dir.write("600001.day", f.substr(0, f.size() - 13));
    LongHis his;
    EXPECT_EQ(LoadLocalHis(path, 0x11, 0, 950, now, his, nullptr), 15);
    EXPECT_EQ(his.nLocalRecCnt, 1);
    // a last record without a date is cut off; the valid days stay
    dir.write("600001.day", StockFile({{20240603, 10, 12, 9, 11, 100, 7}, {0, 11, 12, 10, 11, 100, 7}}));
    his.Clear();
    EXPECT_EQ(LoadLocalHis(path, 0x11, 0, 950, now, his, nullptr), 15);
    EXPECT_EQ(his.nLocalRecCnt, 1);
    EXPECT_TRUE(dir.exists("600001.day"));
    // nothing valid at all: the file goes, with the message
    dir.write("600001.day", StockFile({{0, 10, 12, 9, 11, 100, 7}}));
    his.Clear();
    std::string msg;
    EXPECT_EQ(LoadLocalHis(path, 0x11, 0, 950, now, his, &msg), -1);
    EXPECT_FALSE(dir.exists("600001.day"));
    EXPECT_NE(msg.find("该文件已被删除"), std::string::npos);
    // shorter than one record: no cache, the file stays
    dir.write("600001.day", std::string(39, '\1'));
    EXPECT_EQ(LoadLocalHis(path, 0x11, 0, 950, now, his, nullptr), -1);
    EXPECT_TRUE(dir.exists("600001.day"));
}

// Records out of order, a day twice and dates no bar can hold: loaded in date order, one per day (the
// later record of the file), the impossible ones left out and counted.
TEST(LocalHistory, LoadSortsKeepsTheLaterOfADayAndRefusesImpossibleDates)
{
    bvtest::TempProgramDir dir;
    const std::string path = dir.file("600001.day");
    const time_t now = DateToTime(20240610) + 12 * 3600;
    dir.write("600001.day", StockFile({{20240604, 11, 13, 10, 12, 200, 8},
                                       {20990105, 9, 9, 9, 9, 9, 9},
                                       {20240603, 10, 12, 9, 1, 100, 7},
                                       {20240231, 9, 9, 9, 9, 9, 9},
                                       {20240603, 10, 12, 9, 11, 100, 7},
                                       {20240605, 12, 15, 11, 14, 300, 9}}));
    LongHis his;
    ASSERT_EQ(LoadLocalHis(path, 0x11, 0, 950, now, his, nullptr), 13); // after the newest day, 20240605
    ASSERT_EQ(his.nLongHisCnt, 3);
    EXPECT_EQ(TimeToDate(his.aBuf[0].nTime), 20240603);
    EXPECT_EQ(his.aBuf[0].nClose, 11) << "the later record of the day";
    EXPECT_EQ(TimeToDate(his.aBuf[1].nTime), 20240604);
    EXPECT_EQ(TimeToDate(his.aBuf[2].nTime), 20240605);
    EXPECT_EQ(his.nRefused, 2);
    EXPECT_EQ(his.nDropped, 1);
    EXPECT_TRUE(his.bRepaired);
    // a clean file needs no mending
    dir.write("600001.day", StockFile({{20240603, 10, 12, 9, 11, 100, 7}, {20240604, 11, 13, 10, 12, 200, 8}}));
    his.Clear();
    ASSERT_GT(LoadLocalHis(path, 0x11, 0, 950, now, his, nullptr), 0);
    EXPECT_FALSE(his.bRepaired);
}

TEST(LocalHistory, MergeAndWriteBack)
{
    bvtest::TempProgramDir dir;
    const std::string path = dir.file("600001.day");
    const time_t now = DateToTime(20240606) + 12 * 3600;
    dir.write("600001.day", StockFile({{20240603, 10, 12, 9, 11, 100, 7}, {20240604, 11, 13, 10, 12, 200, 8}}));
    LongHis his;
    ASSERT_GT(LoadLocalHis(path, 0x11, 0, 950, now, his, nullptr), 0);
    // a repeated equal last day adds nothing
    Bar same = his.aBuf[1];
    ASSERT_TRUE(MergeLongHis(his, &same, 1, 0));
    EXPECT_EQ(his.nLongHisCnt, 2);
    EXPECT_EQ(his.nLocalRecCnt, 2);
    // a changed last day replaces it, a new day follows
    Bar answer[2] = {same, {static_cast<std::int32_t>(DateToTime(20240605)), 12, 15, 11, 14, 300, 9000}};
    answer[0].nClose = 13;
    answer[0].nExtra = 777;
    ASSERT_TRUE(MergeLongHis(his, answer, 2, 0));
    EXPECT_EQ(his.nLongHisCnt, 3);
    EXPECT_EQ(his.nLocalRecCnt, 1);
    EXPECT_EQ(his.aBuf[1].nClose, 13);
    // written back through a new file: from the first replaced day on, amount at 20, volume at 24
    ASSERT_TRUE(WriteLocalHis(path, 0x11, 0, his.aBuf.data(), his.nLocalRecCnt, his.nLongHisCnt));
    std::string f = dir.read("600001.day");
    ASSERT_EQ(f.size(), 3u * 40);
    EXPECT_EQ(RecordAt(f, 0, 5), 7); // untouched first day
    EXPECT_EQ(RecordAt(f, 1, 4), 13);
    EXPECT_EQ(RecordAt(f, 1, 5), 777);
    EXPECT_EQ(RecordAt(f, 2, 0), 20240605);
    EXPECT_EQ(RecordAt(f, 2, 5), 9000);
    EXPECT_EQ(RecordAt(f, 2, 6), 300);
    EXPECT_EQ(RecordAt(f, 2, 7), 0);
    // an answer larger than the room left is refused whole
    std::vector<Bar> many(his.aBuf.size(), answer[1]);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i].nTime = static_cast<std::int32_t>(DateToTime(20240605) + 86400 * static_cast<long long>(i));
    EXPECT_FALSE(MergeLongHis(his, many.data(), static_cast<int>(many.size()), 0));
    EXPECT_EQ(his.nLongHisCnt, 3);
    // and the chart's series says so for the system messages
    CKLineSeries series;
    series.m_his = his;
    std::string msg;
    series.StoreBars(many.data(), static_cast<int>(many.size()), &msg);
    EXPECT_EQ(msg, "Error:nLocaSpace is too small!");
    EXPECT_EQ(series.m_his.nLongHisCnt, 3);
    // a file that vanished is not created again
    std::filesystem::remove(path);
    EXPECT_FALSE(WriteLocalHis(path, 0x11, 0, his.aBuf.data(), 0, 3));
    EXPECT_FALSE(dir.exists("600001.day"));
}

TEST(LocalHistory, WeeksAndMonthsFromDaysEqualTheStations)
{
    sim::CSimKLine k(77, DateToTime(20240614) + 16 * 3600);
    const auto& days = k.Days(3, 2000);
    ASSERT_GT(days.size(), 1000u);
    std::vector<Bar> bars(days.size());
    std::memcpy(bars.data(), days.data(), days.size() * sizeof(Bar));
    for (int code : {0xA0, 0xB0}) {
        std::vector<Bar> built = BuildWeekMonthBars(bars.data(), static_cast<int>(bars.size()), code, 0);
        std::vector<sim::SimBar> want = k.Series(3, 2000, code, 0);
        ASSERT_EQ(built.size(), want.size()) << code;
        for (std::size_t i = 0; i < built.size(); ++i) {
            ASSERT_EQ(std::memcmp(&built[i], &want[i], sizeof(Bar)), 0) << code << " bar " << i;
        }
    }
    EXPECT_TRUE(BuildWeekMonthBars(nullptr, 0, 0xA0, 0).empty());
    // days whose clock lies far behind still give bars: nothing is sized from "now"
    std::vector<Bar> one = {bars.back()};
    EXPECT_EQ(BuildWeekMonthBars(one.data(), 1, 0xB0, 0).size(), 1u);
}
