// Ex-rights files and the adjustment of a stock's day bars, and the .HID information store: what is
// read from the files and the station's answers, and that damaged ones load nothing rather than
// reading past their ends.
#include "charts/core/ExRights.h"
#include "charts/core/HidFile.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

constexpr double kDiv = 1000; // price divisor of the shares
const BYTE kKey[7] = {0x11, '6', '0', '0', '1', '2', '3'};

// what one event does to the prices, written from the items as a user reads them ("10股送5股派3元")
struct Terms {
    double bonus = 0, dividend = 0, rights = 0, rightsPrice = 0;
};
Terms TermsOf(const FhkgEventSpec& e)
{
    Terms t;
    for (const FhkgItemSpec& i : e.aItems) {
        if (i.bKind & 0x10)
            ((i.bKind & 1) ? t.rights : t.rightsPrice) = (i.bKind & 1) ? i.fValue / 10.0 : i.fValue * kDiv;
        else if (i.bKind & 1)
            t.bonus += i.fValue / 10.0;
        else
            t.dividend = i.fValue / 10.0 * kDiv;
    }
    return t;
}
LONG Forward(LONG p, const Terms& t)
{
    const double cut = static_cast<double>(static_cast<float>(t.dividend)),
                 r = static_cast<double>(static_cast<float>(t.rights)),
                 pr = static_cast<double>(static_cast<float>(t.rightsPrice)),
                 b = static_cast<double>(static_cast<float>(t.bonus));
    return static_cast<LONG>((p - cut + r * pr) / (1 + r + b) + 0.5);
}
LONG Backward(LONG p, const Terms& t)
{
    const double cut = static_cast<double>(static_cast<float>(t.dividend)),
                 r = static_cast<double>(static_cast<float>(t.rights)),
                 pr = static_cast<double>(static_cast<float>(t.rightsPrice)),
                 b = static_cast<double>(static_cast<float>(t.bonus));
    double v = p * (1 + b);
    v += (v - pr) * r;
    return static_cast<LONG>(v + cut + 0.5);
}

// four events over 2005..2008: a dividend; bonus and capitalisation shares; a rights issue with a
// dividend on the same day (10送3配2 era); a bonus whose day already trades ex-rights (bit 7)
std::vector<FhkgEventSpec> Events()
{
    return {
        {0x00, 20050610, {{0x20, 3.0f}}},
        {0x00, 20060315, {{0x03, 5.0f}, {0x05, 2.0f}}},
        {0x00, 20070509, {{0x11, 3.0f}, {0x30, 8.5f}, {0x20, 1.2f}}},
        {0x80, 20081103, {{0x03, 1.0f}}},
    };
}

std::vector<Bar> DayBars()
{
    std::vector<Bar> bars;
    for (std::time_t t = DateToTime(20050103); t < DateToTime(20090101); t += 86400) {
        const int d = TimeToDate(t);
        Bar b{static_cast<std::int32_t>(DayStart(t)),
              20000 + d % 997,
              21000 + d % 997,
              19000 + d % 991,
              20500 + d % 983,
              1000,
              2000};
        bars.push_back(b);
    }
    return bars;
}

class ExRightsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = tmp.file("info") + "/";
        MakeDirs(dir);
    }
    bvtest::TempProgramDir tmp;
    std::string dir;
};

} // namespace

TEST_F(ExRightsFiles, AdjustedBarsEqualTheEventsAppliedByHandInEveryMode)
{
    std::vector<FhkgStockSpec> stocks = {{"600123", Events()}, {"600001", {{0, 20060101, {{0x20, 1.0f}}}}}};
    ASSERT_TRUE(WriteFhkgFiles(dir, "FhkgSh", stocks));
    ExRights exr;
    ASSERT_EQ(LoadExRightsFiles(dir, kKey, kDiv, exr), FhkgLoad::Loaded);
    ASSERT_EQ(exr.aRecs.size(), 4u);
    const std::vector<Bar> src = DayBars();
    const auto events = Events();
    struct Case {
        int mode;
        const char* name;
    } cases[] = {{ADJUST_NONE, "none"},
                 {ADJUST_FORWARD, "forward"},
                 {ADJUST_BACKWARD, "backward"},
                 {ADJUST_FIXED, "fixed date"}};
    for (const Case& c : cases) {
        std::vector<Bar> got(src.size());
        AdjustBars(src.data(), static_cast<int>(src.size()), got.data(), exr.aRecs, c.mode);
        for (std::size_t i = 0; i < src.size(); ++i) {
            const int date = TimeToDate(src[i].nTime);
            LONG want[4] = {src[i].nOpen, src[i].nHigh, src[i].nLow, src[i].nClose};
            if (c.mode == ADJUST_FORWARD || c.mode == ADJUST_FIXED) {
                for (const auto& e : events) { // oldest first
                    const int d = static_cast<int>(e.dwDate);
                    if (c.mode == ADJUST_FIXED && d >= 20060727)
                        continue;
                    if (d > date || (d == date && (e.bFlags & 0x80)))
                        for (LONG& p : want)
                            p = Forward(p, TermsOf(e));
                }
            } else if (c.mode == ADJUST_BACKWARD) {
                for (auto e = events.rbegin(); e != events.rend(); ++e) { // newest first
                    const int d = static_cast<int>(e->dwDate);
                    if (d < date || (d == date && !(e->bFlags & 0x80)))
                        for (LONG& p : want)
                            p = Backward(p, TermsOf(*e));
                }
            }
            ASSERT_EQ(got[i].nOpen, want[0]) << c.name << " " << date;
            ASSERT_EQ(got[i].nHigh, want[1]) << c.name << " " << date;
            ASSERT_EQ(got[i].nLow, want[2]) << c.name << " " << date;
            ASSERT_EQ(got[i].nClose, want[3]) << c.name << " " << date;
            ASSERT_EQ(got[i].nVolume, src[i].nVolume);
            ASSERT_EQ(got[i].nTime, src[i].nTime);
        }
    }
    // the newest bars stay as traded going forward, the oldest going backward
    std::vector<Bar> fwd(src.size()), back(src.size());
    AdjustBars(src.data(), static_cast<int>(src.size()), fwd.data(), exr.aRecs, ADJUST_FORWARD);
    AdjustBars(src.data(), static_cast<int>(src.size()), back.data(), exr.aRecs, ADJUST_BACKWARD);
    EXPECT_EQ(fwd.back().nClose, src.back().nClose);
    EXPECT_EQ(back.front().nClose, src.front().nClose);
    EXPECT_LT(fwd.front().nClose, src.front().nClose / 2); // 10送5转2 and more halve the old prices
}

TEST_F(ExRightsFiles, EventsOfExtremeTermsKeepAdjustedPricesDefined)
{
    // sound files whose terms make no sense as prices: the adjusted price stays a defined figure
    const Bar bar{static_cast<std::int32_t>(DateToTime(20050103)), 20000, 21000, 19000, 20500, 1000, 2000};
    struct Case {
        const char* name;
        FhkgEventSpec event;
        int mode;
        LONG close; // the adjusted close
    } cases[] = {
        // ten rights shares back per ten: divided by 1 - 1 = 0, the price stays as it was
        {"rights ratio of -1 forward", {0, 20060101, {{0x11, -10.0f}}}, ADJUST_FORWARD, 20500},
        // a bonus of 3.4e37 per share multiplies the price past every i32
        {"bonus past the range backward", {0, 20040101, {{0x01, FLT_MAX}}}, ADJUST_BACKWARD, 2000000000},
        {"dividend past the range backward", {0, 20040101, {{0x00, -3e30f}}}, ADJUST_BACKWARD, -2000000000},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFhkgFiles(dir, "FhkgSh", {{"600123", {c.event}}})) << c.name;
        ExRights exr;
        ASSERT_EQ(LoadExRightsFiles(dir, kKey, kDiv, exr), FhkgLoad::Loaded) << c.name;
        Bar got{};
        AdjustBars(&bar, 1, &got, exr.aRecs, c.mode);
        EXPECT_EQ(got.nClose, c.close) << c.name;
    }
}

TEST_F(ExRightsFiles, DamagedFilesLoadNothing)
{
    std::string dat, idx;
    BuildFhkgFiles({{"600123", Events()}}, dat, idx);
    ASSERT_EQ(idx.size(), 14u);
    auto entry = [&](auto mend) {
        std::string i = idx, d = dat;
        mend(i, d);
        return std::make_pair(i, d);
    };
    auto put32 = [](std::string& s, std::size_t at, std::int32_t v) { std::memcpy(&s[at], &v, 4); };
    auto put16 = [](std::string& s, std::size_t at, std::int16_t v) { std::memcpy(&s[at], &v, 2); };
    struct Case {
        const char* name;
        std::pair<std::string, std::string> files;
        FhkgLoad want;
    } cases[] = {
        {"offset past the end", entry([&](std::string& i, std::string&) { put32(i, 6, 1 << 30); }), FhkgLoad::Damaged},
        {"negative offset", entry([&](std::string& i, std::string&) { put32(i, 6, -5); }), FhkgLoad::Damaged},
        {"more events than the file", entry([&](std::string& i, std::string&) { put16(i, 10, 30000); }),
         FhkgLoad::Damaged},
        {"no events", entry([&](std::string& i, std::string&) { put16(i, 10, 0); }), FhkgLoad::Damaged},
        {"negative items", entry([&](std::string& i, std::string&) { put16(i, 12, -1); }), FhkgLoad::Damaged},
        {"more items than the file", entry([&](std::string& i, std::string&) { put16(i, 12, 2000); }),
         FhkgLoad::Damaged},
        // the third event's first item past the block's items
        {"event past its items", entry([&](std::string&, std::string& d) { put16(d, 1 + 2 * 9 + 5, 60); }),
         FhkgLoad::Damaged},
        {"event count negative", entry([&](std::string&, std::string& d) { put16(d, 1 + 9 + 7, -3); }),
         FhkgLoad::Damaged},
        {"data file cut", entry([&](std::string&, std::string& d) { d.resize(d.size() - 1); }), FhkgLoad::Damaged},
        // the third event's rights price (its second item, the fifth of the block) times the price divisor
        // is past what its float field holds
        {"rights price past a float", entry([&](std::string&, std::string& d) {
             const float huge = FLT_MAX;
             std::memcpy(&d[1 + 4 * 9 + 4 * 5 + 1], &huge, 4);
         }),
         FhkgLoad::Damaged},
        {"index entry cut", entry([&](std::string& i, std::string&) { i.resize(13); }), FhkgLoad::NotFound},
        {"empty files", std::make_pair(std::string(), std::string()), FhkgLoad::NotFound},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileAtomic(dir + "FhkgSh.Idx", c.files.first));
        ASSERT_TRUE(WriteFileAtomic(dir + "FhkgSh.dat", c.files.second));
        ExRights exr;
        EXPECT_EQ(LoadExRightsFiles(dir, kKey, kDiv, exr), c.want) << c.name;
        EXPECT_TRUE(exr.aRecs.empty()) << c.name;
    }
    // a second-exchange key looks in the other file, which is missing; futures have none
    ExRights exr;
    const BYTE sz[7] = {0x21, '0', '0', '0', '0', '0', '2'}, fut[7] = {0x40, 'I', 'F', '0', '1', ' ', ' '};
    EXPECT_EQ(LoadExRightsFiles(dir, sz, kDiv, exr), FhkgLoad::NoFile);
    EXPECT_EQ(LoadExRightsFiles(dir, fut, kDiv, exr), FhkgLoad::NotStock);
}

TEST(ExRightsTip, TextsFromTheItems)
{
    ExRights exr;
    std::string dat, idx;
    BuildFhkgFiles({{"600123",
                     {{0x00, 20240105, {{0x03, 3.0f}, {0x20, 1.5f}}},
                      {0x00, 20240610, {{0x11, 3.0f}, {0x30, 8.5f}}},
                      {0x00, 20241111, {{0x05, 10.0f}}},
                      {0x00, 20250303, {{0x40, 0.25f}}}}}},
                   dat, idx);
    ASSERT_TRUE(ParseExRightsBlock(reinterpret_cast<const BYTE*>(dat.data()), dat.size(), 4, 6, kDiv, exr));
    struct Case {
        int i;
        const char* caption;
        const char* text;
    } cases[] = {
        {0, "除权除息:2024-01-05 ", "分红:10股送3股 1.5元 "},
        {1, "除权除息:2024-06-10 ", "配股:10股配3股  配股价8.5元 "},
        {2, "除权除息:2024-11-11 ", "股改:10股转增10股 "},
        {3, "除权除息:2025-03-03 ", "分红:10股0.25港币 "},
    };
    for (const Case& c : cases) {
        std::string caption, text;
        ASSERT_TRUE(BuildExRightsTip(exr, c.i, caption, text));
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(text, c.text);
    }
    std::string caption, text;
    EXPECT_FALSE(BuildExRightsTip(exr, 4, caption, text));
}

TEST(ExRightsTip, NeighbourSearchOnlyForNarrowBars)
{
    auto at50 = [](int b) { return b == 50; };
    EXPECT_EQ(SearchNearBar(50, 7.0f, 100, at50), 50);
    EXPECT_EQ(SearchNearBar(51, 7.0f, 100, at50), -1); // a bar wide enough is hit exactly
    EXPECT_EQ(SearchNearBar(55, 0.5f, 100, at50), 50); // within 3 units: 6 bars of half a unit
    EXPECT_EQ(SearchNearBar(57, 0.5f, 100, at50), -1);
    // several marks near: the lowest bar first
    EXPECT_EQ(SearchNearBar(50, 0.5f, 100, [](int b) { return b == 47 || b == 53; }), 47);
    EXPECT_EQ(SearchNearBar(2, 0.25f, 3, [](int b) { return b == 0 || b == 4; }), -1); // never past the bars
}

namespace {
// a 0x0B2x answer with records (date, time, title)
std::string HidAnswer(WORD ask, const std::vector<std::tuple<int, int, std::string>>& recs, const BYTE* key = kKey,
                      WORD tag = HID_ANSWER_TAG)
{
    std::string a(HID_ANSWER_HEAD, '\0');
    std::memcpy(&a[0], &ask, 2);
    std::memcpy(&a[8], &tag, 2);
    std::memcpy(&a[10], key, 7);
    const DWORD n = static_cast<DWORD>(recs.size());
    std::memcpy(&a[17], &n, 4);
    for (int i = 25; i < 72; ++i)
        a[static_cast<std::size_t>(i)] = static_cast<char>(i);
    for (const auto& [d, t, text] : recs) {
        HidRecord r{};
        r.nDate = d;
        r.nTime = t;
        std::memcpy(r.szText, text.data(), std::min(text.size(), sizeof r.szText));
        a.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return a;
}
int Merge(HidStore& s, const std::string& a)
{
    return MergeHidAnswer(s, reinterpret_cast<const BYTE*>(a.data()), a.size(), kKey, 0x0305);
}
} // namespace

TEST_F(ExRightsFiles, HidStoreMergesAnswersAndReadsItsFile)
{
    const std::string path = HidPath(tmp.file("data") + "/", kKey);
    EXPECT_NE(path.find("shase\\info1\\600123.HID"), std::string::npos);
    HidStore s;
    // an increment without held records means nothing
    EXPECT_EQ(Merge(s, HidAnswer(0x0B20, {{20240105, 93000, "a"}})), 0);
    EXPECT_EQ(Merge(s, HidAnswer(0x0B21, {{20240105, 93000, "a"}, {20240110, 100000, "b"}, {20240110, 143000, "c"}})),
              3);
    EXPECT_EQ(s.nNewestDate, 20240110);
    EXPECT_EQ(s.nNewestTime, 143000);
    // an increment from the second record on replaces it and what follows
    EXPECT_EQ(Merge(s, HidAnswer(0x0B20, {{20240110, 100000, "B"}, {20240201, 90000, "d"}})), 3);
    EXPECT_EQ(HidRecordText(s.aRecs[1]), "B");
    EXPECT_EQ(HidRecordText(s.aRecs[2]), "d");
    // one older than everything held replaces it all
    EXPECT_EQ(Merge(s, HidAnswer(0x0B20, {{20231201, 90000, "x"}})), 1);
    // not ours: another key, another tag, a count the packet does not hold
    const BYTE other[7] = {0x11, '6', '0', '0', '0', '0', '1'};
    EXPECT_EQ(Merge(s, HidAnswer(0x0B21, {{20240105, 1, "y"}}, other)), -1);
    EXPECT_EQ(Merge(s, HidAnswer(0x0B21, {{20240105, 1, "y"}}, kKey, 0x76F6)), -1);
    std::string lying = HidAnswer(0x0B21, {{20240105, 1, "y"}});
    const DWORD many = 0x40000000;
    std::memcpy(&lying[17], &many, 4);
    EXPECT_EQ(Merge(s, lying), -1);
    ASSERT_EQ(s.aRecs.size(), 1u);
    EXPECT_EQ(HidRecordText(s.aRecs[0]), "x");

    // stored and read back, head included; 128 bytes hold nothing, 129 one record
    ASSERT_EQ(Merge(s, HidAnswer(0x0B21, {{20240105, 93000, std::string(72, 'T')}, {20240301, 93000, "e"}})), 2);
    ASSERT_TRUE(SaveHidFile(path, s));
    HidStore back;
    ASSERT_TRUE(LoadHidFile(path, back));
    ASSERT_EQ(back.aRecs.size(), 2u);
    EXPECT_EQ(back.strHead, s.strHead);
    EXPECT_EQ(static_cast<BYTE>(back.strHead[0]), 0x05);
    EXPECT_EQ(back.strHead[2], 25);
    EXPECT_EQ(HidRecordText(back.aRecs[0]), std::string(72, 'T')); // unterminated: bounded by its field
    EXPECT_EQ(FindHidRecord(back, 20240301), 1);
    EXPECT_EQ(FindHidRecord(back, 20240302), -1);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    ASSERT_TRUE(WriteFileAtomic(path, bytes.substr(0, 128)));
    EXPECT_FALSE(LoadHidFile(path, back));
    EXPECT_TRUE(back.aRecs.empty());
    EXPECT_EQ(back.nNewestDate, 0);
    ASSERT_TRUE(WriteFileAtomic(path, bytes.substr(0, 129 + 40)));
    ASSERT_TRUE(LoadHidFile(path, back));
    EXPECT_EQ(back.aRecs.size(), 1u);
    // a code with path characters never becomes a path
    const BYTE bad[7] = {0x11, '.', '.', '/', 'x', 'y', 'z'};
    EXPECT_TRUE(HidPath("d/", bad).empty());
}
