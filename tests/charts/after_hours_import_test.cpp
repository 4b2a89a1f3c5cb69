// The after-hours import: downloaded blocks stored as numbered .tmp files become the local day, week and
// month files and the information texts. The station's own bars are the reference; the files are read
// back here with a reader of the test's own.
#include "charts/core/AfterHoursImport.h"
#include "charts/core/DataFiles.h"
#include "platform/core/FileIO.h"
#include "platform/core/Resource.h"
#include "platform/core/Token.h"
#include "sim/station/SimKLine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::set<std::string>& Listed()
{
    static std::set<std::string> s;
    return s;
}
bool KnownKey(const BYTE* key7) { return Listed().count(std::string(reinterpret_cast<const char*>(key7), 7)) > 0; }
constexpr DWORD kFuturesOffset = 6 * 3600;
bool DayOffset(BYTE market, DWORD& off)
{
    off = kFuturesOffset;
    return market == 0x31;
}

// Kill points of a forked import: the step counted before each item and between an item's day file and
// its week and month files (the two questions the import asks there); the process dies at the chosen one.
int s_nKillAt = -1;
int s_nSteps = 0;
void StepOrDie()
{
    if (s_nSteps++ == s_nKillAt)
        ::raise(SIGKILL);
}
bool KnownKeyOrDie(const BYTE* key7)
{
    StepOrDie();
    return KnownKey(key7);
}
bool DayOffsetOrDie(BYTE market, DWORD& off)
{
    StepOrDie();
    return DayOffset(market, off);
}

struct Key {
    BYTE b[7];
    std::string Str() const { return std::string(reinterpret_cast<const char*>(b), 7); }
};
Key MakeKey(BYTE market, const char* code)
{
    Key k{};
    k.b[0] = market;
    std::memcpy(k.b + 1, code, std::min<std::size_t>(6, std::strlen(code)));
    return k;
}

int LocalDate(std::int32_t t)
{
    time_t tt = t;
    std::tm tm{};
    localtime_r(&tt, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

std::vector<std::int32_t> Words(const std::string& bytes)
{
    std::vector<std::int32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), w.size() * 4);
    return w;
}

// The day file of a stock read as the station's bars should look: date, open, high, low, close,
// amount at 20, volume at 24, three zero words.
void ExpectStockFileEquals(const std::string& file, const std::vector<sim::SimBar>& days, const std::string& what)
{
    ASSERT_EQ(file.size(), days.size() * 40) << what;
    const std::vector<std::int32_t> w = Words(file);
    for (std::size_t i = 0; i < days.size(); ++i) {
        const sim::SimBar& d = days[i];
        const std::int32_t* r = w.data() + i * 10;
        const std::int32_t want[10] = {LocalDate(d.nTime), d.nOpen,   d.nHigh, d.nLow, d.nClose,
                                       d.nExtra,           d.nVolume, 0,       0,      0};
        ASSERT_EQ(std::memcmp(r, want, sizeof want), 0) << what << " record " << i;
    }
}

// a block of one kind holding whole items
std::string KLineBlock(WORD kind, const Key& k, const std::vector<sim::SimBar>& bars, std::size_t from, std::size_t to)
{
    CDownloadBlockWriter w(kind);
    EXPECT_TRUE(w.AddKLineItem(k.b, reinterpret_cast<const Bar*>(bars.data()) + from, static_cast<int>(to - from)));
    return w.Take();
}

// The progress window: counts the messages and goes away (as a closed window) after a number of items.
class CProgressStandIn : public CMsgTarget {
public:
    explicit CProgressStandIn(int closeAfterItems = -1) : m_nCloseAfter(closeAfterItems)
    {
        m_hWnd = TokenRegister(static_cast<CMsgTarget*>(this), TokenKind::Window);
    }
    ~CProgressStandIn() override { Close(); }
    void Close()
    {
        if (m_hWnd)
            TokenRelease(m_hWnd);
        m_hWnd = 0;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_IMPORT_PROGRESS)
            return 0;
        const auto* p = reinterpret_cast<const DLPROGRESS*>(lParam);
        EXPECT_LE(p->nDone, p->nTotal);
        last = *p;
        if (wParam != 0) {
            kinds.push_back(static_cast<WORD>(wParam));
        } else if (p->nDone > doneSeen && p->nDone < p->nTotal) {
            // an item's bytes counted (the block's closing message brings done up to the total)
            if (++items == m_nCloseAfter)
                Close();
        }
        doneSeen = p->nDone;
        return 0;
    }
    HWND m_hWnd = 0;
    std::vector<WORD> kinds;
    DLPROGRESS last;
    int items = 0;

private:
    int m_nCloseAfter;
    std::int32_t doneSeen = 0;
};

class AfterHoursImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDataPaths(m_dir.path().string() + "\\", m_dir.path().string() + "\\qh\\");
        SetDataFileHooks(&KnownKey, &DayOffset);
        Listed().clear();
        MakeDirs(Tmp(""));
    }
    void TearDown() override { SetDataFileHooks(nullptr, nullptr); }
    std::string Tmp(const std::string& name) const { return m_dir.path().string() + "\\phtemp\\" + name; }
    std::string Pattern() const { return Tmp("*.tmp"); }
    void Store(const std::string& name, const std::string& block) const
    {
        ASSERT_TRUE(WriteWholeFile(block.data(), block.size(), Tmp(name)));
    }
    std::string Read(const std::string& path) const
    {
        std::string s;
        ReadFileBytes(path, s);
        return s;
    }
    Key Listing(BYTE market, const char* code)
    {
        Key k = MakeKey(market, code);
        Listed().insert(k.Str());
        return k;
    }
    bool TmpLeft() const { return fs::exists(MapPath(Tmp(""))) && !fs::is_empty(MapPath(Tmp(""))); }

    bvtest::TempProgramDir m_dir;
    sim::CSimKLine m_station{91, DateToTime(20240614) + 16 * 3600};
};

} // namespace

// Pieces stored out of order, each security split over two pieces of two kinds that name the day:
// the day files equal the station's days, and the week and month files its weeks and months.
TEST_F(AfterHoursImport, PiecesBecomeDayFilesEqualToTheStationsBars)
{
    const Key sh = Listing(0x11, "600000"), sz = Listing(0x21, "000001"), fut = Listing(0x31, "CU2407");
    struct Sec {
        Key key;
        int id;
        LONG base;
        LONG oi;
    } secs[] = {{sh, 1, 1500, 0}, {sz, 2, 900, 0}, {fut, 100001, 68000, 50000}};
    int n = 0;
    // newest pieces first: the file order must not matter
    for (const Sec& s : secs) {
        const auto days = m_station.Days(s.id, s.base, s.oi);
        std::vector<sim::SimBar> file = days;
        if (s.key.b[0] >= 0x30)
            for (sim::SimBar& b : file)
                b.nTime -= kFuturesOffset; // bar files hold times less the group's offset
        const std::size_t half = file.size() / 2;
        Store("ph" + std::to_string(++n) + ".tmp", KLineBlock(DLKIND_DAY2, s.key, file, half, file.size()));
        Store("ph" + std::to_string(++n) + ".tmp", KLineBlock(DLKIND_DAY, s.key, file, 0, half));
    }
    CProgressStandIn progress;
    const IMPORTRESULT r = ImportAfterHoursFiles(Pattern(), progress.m_hWnd);
    EXPECT_EQ(r.nFiles, 6);
    EXPECT_EQ(r.nDeleted, 6);
    EXPECT_EQ(r.nItems, 6);
    EXPECT_FALSE(r.bStopped);
    EXPECT_FALSE(TmpLeft());
    EXPECT_EQ(progress.kinds,
              (std::vector<WORD>{DLKIND_DAY2, DLKIND_DAY, DLKIND_DAY2, DLKIND_DAY, DLKIND_DAY2, DLKIND_DAY}));
    EXPECT_STREQ(progress.last.szCode, "CU2407");

    const std::string root = m_dir.path().string();
    ExpectStockFileEquals(Read(root + "\\data\\shase\\day\\600000.day"), m_station.Days(1, 1500), "600000");
    ExpectStockFileEquals(Read(root + "\\data\\sznse\\day\\000001.day"), m_station.Days(2, 900), "000001");
    const std::string futFile = Read(root + "\\qh\\data\\QhChn\\day\\CU2407.day");
    const auto futDays = m_station.Days(100001, 68000, 50000);
    ASSERT_EQ(futFile.size(), futDays.size() * 28);
    for (std::size_t i = 0; i < futDays.size(); ++i) {
        sim::SimBar b = futDays[i];
        b.nTime -= kFuturesOffset;
        ASSERT_EQ(std::memcmp(futFile.data() + i * 28, &b, 28), 0) << "record " << i;
    }

    // weeks and months: the station's own aggregation (a share's amount the sum of its days')
    for (int code : {0xA0, 0xB0}) {
        const auto want = m_station.Series(1, 1500, code, 0);
        const std::string f =
            Read(root + (code == 0xA0 ? "\\data\\shase\\week\\600000.wek" : "\\data\\shase\\month\\600000.mnt"));
        ASSERT_EQ(f.size(), want.size() * 40) << code;
        const auto w = Words(f);
        for (std::size_t i = 0; i < want.size(); ++i) {
            const std::int32_t* r = w.data() + i * 10;
            ASSERT_EQ(r[0], LocalDate(want[i].nTime)) << code << " " << i;
            ASSERT_EQ(r[1], want[i].nOpen) << code << " " << i;
            ASSERT_EQ(r[2], want[i].nHigh) << code << " " << i;
            ASSERT_EQ(r[3], want[i].nLow) << code << " " << i;
            ASSERT_EQ(r[4], want[i].nClose) << code << " " << i;
            ASSERT_EQ(r[5], want[i].nExtra) << code << " " << i;
            ASSERT_EQ(r[6], want[i].nVolume) << code << " " << i;
        }
        const auto fwant = m_station.Series(100001, 68000, code, 0, 50000);
        const std::string ff = Read(
            root + (code == 0xA0 ? "\\qh\\data\\QhChn\\week\\CU2407.wek" : "\\qh\\data\\QhChn\\month\\CU2407.mnt"));
        ASSERT_EQ(ff.size(), fwant.size() * 28) << code;
        for (std::size_t i = 0; i < fwant.size(); ++i) {
            sim::SimBar b = fwant[i];
            b.nTime -= kFuturesOffset;
            ASSERT_EQ(std::memcmp(ff.data() + i * 28, &b, 28), 0) << code << " futures " << i;
        }
    }
}

// A second import of overlapping days replaces them: no day twice, corrected values win, the days on
// either side stay, and importing the same block again changes nothing.
TEST_F(AfterHoursImport, SecondImportMergesWithoutDuplicateDays)
{
    const Key k = Listing(0x11, "600010");
    const auto days = m_station.Days(3, 2000);
    const std::size_t n = days.size();
    Store("ph1.tmp", KLineBlock(DLKIND_DAY, k, days, 0, n - 10));
    ASSERT_EQ(ImportAfterHoursFiles(Pattern(), 0).nItems, 1);
    const std::string path = m_dir.path().string() + "\\data\\shase\\day\\600010.day";
    ExpectStockFileEquals(Read(path), std::vector<sim::SimBar>(days.begin(), days.end() - 10), "first");

    std::vector<sim::SimBar> corrected = days;
    corrected[n - 12].nClose += 7; // a day the first download had, corrected by the second
    Store("ph1.tmp", KLineBlock(DLKIND_DAY, k, corrected, n - 30, n));
    ASSERT_EQ(ImportAfterHoursFiles(Pattern(), 0).nItems, 1);
    ExpectStockFileEquals(Read(path), corrected, "second");

    const auto before = fs::last_write_time(MapPath(path));
    Store("ph1.tmp", KLineBlock(DLKIND_DAY, k, corrected, n - 30, n));
    ASSERT_EQ(ImportAfterHoursFiles(Pattern(), 0).nDeleted, 1);
    ExpectStockFileEquals(Read(path), corrected, "again");
    EXPECT_EQ(fs::last_write_time(MapPath(path)), before);
}

// Where the new records go, and that the file ends where the merged records end.
TEST_F(AfterHoursImport, MergePlacesRecordsAndEndsTheFileThere)
{
    auto file = [](std::vector<int> dates) {
        std::string s;
        for (int d : dates) {
            const std::int32_t r[10] = {d, d % 100, 0, 0, 0, 0, 0, 0, 0, 0};
            s.append(reinterpret_cast<const char*>(r), 40);
        }
        return s;
    };
    auto dates = [](const std::string& f) {
        std::vector<int> v;
        for (std::size_t i = 0; i + 40 <= f.size(); i += 40) {
            std::int32_t d;
            std::memcpy(&d, f.data() + i, 4);
            v.push_back(d);
        }
        return std::make_pair(v, f.size() % 40);
    };
    struct Case {
        const char* what;
        std::vector<int> old; // empty: no file
        std::vector<int> add;
        std::vector<int> want;
    } cases[] = {
        {"missing file", {}, {20240603, 20240604}, {20240603, 20240604}},
        {"after the end", {20240603, 20240604}, {20240605, 20240606}, {20240603, 20240604, 20240605, 20240606}},
        {"before the start", {20240605, 20240606}, {20240603, 20240604}, {20240603, 20240604, 20240605, 20240606}},
        {"over the head", {20240603, 20240604, 20240605}, {20240601, 20240604}, {20240601, 20240604, 20240605}},
        {"inside, fewer days",
         {20240603, 20240604, 20240605, 20240606, 20240607},
         {20240604, 20240606},
         {20240603, 20240604, 20240606, 20240607}},
        {"out of order and twice", {20240603}, {20240607, 20240605, 20240607}, {20240603, 20240605, 20240607}},
        {"nothing new", {20240603}, {}, {20240603}},
    };
    const std::string path = m_dir.path().string() + "\\data\\shase\\day\\merge.day";
    for (const Case& c : cases) {
        RemoveFile(path);
        if (!c.old.empty()) {
            MakeDirs(m_dir.path().string() + "\\data\\shase\\day\\");
            ASSERT_TRUE(WriteFileAtomic(path, file(c.old)));
        }
        const std::string add = file(c.add);
        EXPECT_TRUE(MergeHisFile(path, 0x11, reinterpret_cast<const BYTE*>(add.data()), static_cast<int>(c.add.size())))
            << c.what;
        const auto got = dates(Read(path));
        EXPECT_EQ(got.first, c.want) << c.what;
        EXPECT_EQ(got.second, 0u) << c.what;
    }
}

// Closing the progress window stops the import after the current item: every file is whole (the ones
// done hold the new days, the others their earlier days), the piece it stopped in stays with the pieces
// after it, and the next import finishes the job.
TEST_F(AfterHoursImport, CancelledImportLeavesEveryFileWholeAndItsPieceInPlace)
{
    std::vector<Key> keys;
    std::vector<std::vector<sim::SimBar>> days;
    const std::string root = m_dir.path().string();
    for (int i = 0; i < 6; ++i) {
        char code[7];
        std::snprintf(code, sizeof code, "6000%02d", i);
        keys.push_back(Listing(0x11, code));
        days.push_back(m_station.Days(10 + i, 1000 + 100 * i));
    }
    // an earlier download holds all but the last 20 days
    CDownloadBlockWriter earlier(DLKIND_DAY);
    for (std::size_t i = 0; i < keys.size(); ++i)
        earlier.AddKLineItem(keys[i].b, reinterpret_cast<const Bar*>(days[i].data()),
                             static_cast<int>(days[i].size() - 20));
    Store("ph1.tmp", earlier.Take());
    ASSERT_EQ(ImportAfterHoursFiles(Pattern(), 0).nItems, 6);
    auto dayFile = [&](std::size_t i) {
        return root + "\\data\\shase\\day\\" + std::string(reinterpret_cast<const char*>(keys[i].b) + 1, 6) + ".day";
    };

    // the new download: two pieces of three securities each; the window closes after the fourth item
    for (int piece = 0; piece < 2; ++piece) {
        CDownloadBlockWriter w(DLKIND_DAY);
        for (std::size_t i = piece * 3; i < piece * 3 + 3u; ++i)
            w.AddKLineItem(keys[i].b, reinterpret_cast<const Bar*>(days[i].data()), static_cast<int>(days[i].size()));
        Store("ph" + std::to_string(piece + 1) + ".tmp", w.Take());
    }
    CProgressStandIn closing(4);
    const IMPORTRESULT r = ImportAfterHoursFiles(Pattern(), closing.m_hWnd);
    EXPECT_TRUE(r.bStopped);
    EXPECT_EQ(r.nItems, 4);
    EXPECT_EQ(r.nDeleted, 1);
    EXPECT_EQ(r.nKept, 1);
    EXPECT_FALSE(fs::exists(MapPath(Tmp("ph1.tmp"))));
    EXPECT_TRUE(fs::exists(MapPath(Tmp("ph2.tmp"))));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::vector<sim::SimBar> want =
            i < 4 ? days[i] : std::vector<sim::SimBar>(days[i].begin(), days[i].end() - 20);
        ExpectStockFileEquals(Read(dayFile(i)), want, "after the stop " + std::to_string(i));
    }

    const IMPORTRESULT again = ImportAfterHoursFiles(Pattern(), 0);
    EXPECT_EQ(again.nDeleted, 1);
    EXPECT_FALSE(TmpLeft());
    for (std::size_t i = 0; i < keys.size(); ++i)
        ExpectStockFileEquals(Read(dayFile(i)), days[i], "after the rest " + std::to_string(i));
}

// Malformed pieces never read past their end, never write outside the data folders, and are deleted
// once what they hold whole has been taken.
TEST_F(AfterHoursImport, MalformedPiecesTable)
{
    const Key good = Listing(0x11, "600100");
    const auto days = m_station.Days(20, 1200);
    const std::vector<sim::SimBar> some(days.end() - 5, days.end());
    auto withCount = [](std::string b, int count) {
        b[8] = static_cast<char>(count & 0xFF);
        b[9] = static_cast<char>((count >> 8) & 0xFF);
        return b;
    };
    auto twoItems = [&](const Key& second) {
        CDownloadBlockWriter w(DLKIND_DAY);
        w.AddKLineItem(good.b, reinterpret_cast<const Bar*>(some.data()), 5);
        w.AddKLineItem(second.b, reinterpret_cast<const Bar*>(some.data()), 5);
        return w.Take();
    };
    const std::string whole = KLineBlock(DLKIND_DAY, good, some, 0, 5);
    const Key listedTraversal = Listing(0x11, "../../");
    const Key listedSlash = Listing(0x21, "00\\001");
    const Key unlisted = MakeKey(0x11, "600999");
    std::string lyingRecords = whole;
    lyingRecords[DL_BLOCK_HEAD + 7] = 6; // six records announced, five there
    std::string lyingText = [&] {
        CDownloadBlockWriter w(DLKIND_NEWS_SH);
        w.AddInfoItem(good.b, "text");
        std::string b = w.Take();
        b[DL_BLOCK_HEAD + 13] = 100;
        return b;
    }();
    std::string noFlag = whole;
    noFlag[3] = 0x01; // the day kind without bit 15

    struct Case {
        const char* what;
        std::string block;
        int items;   // written
        int refused; // skipped
        bool cut;
    } cases[] = {
        {"a short piece", whole.substr(0, whole.size() - 7), 0, 0, true},
        {"a short second item", twoItems(good).substr(0, whole.size() + 20), 1, 0, true},
        {"a count that claims more items", withCount(whole, 3), 1, 0, true},
        {"a negative count", withCount(whole, -1), 0, 0, true},
        {"a count that claims fewer items", withCount(twoItems(good), 1), 1, 0, false},
        {"a record count past the end", lyingRecords, 0, 0, true},
        {"a text length past the end", lyingText, 0, 0, true},
        {"a code with ../", twoItems(listedTraversal), 1, 1, false},
        {"a code with a backslash", twoItems(listedSlash), 1, 1, false},
        {"a security the tables do not list", twoItems(unlisted), 1, 1, false},
        {"no importable flag", noFlag, 0, 0, false},
        {"a head cut short", whole.substr(0, 9), 0, 0, false},
        {"an empty file", std::string(), 0, 0, false},
    };
    const std::string root = m_dir.path().string();
    for (const Case& c : cases) {
        fs::remove_all(MapPath(root + "\\data"));
        Store("ph1.tmp", c.block);
        const IMPORTRESULT r = ImportAfterHoursFiles(Pattern(), 0);
        EXPECT_EQ(r.nItems, c.items) << c.what;
        EXPECT_EQ(r.nRefused, c.refused) << c.what;
        EXPECT_EQ(r.nCutBlocks, c.cut ? 1 : 0) << c.what;
        EXPECT_EQ(r.nDeleted, 1) << c.what;
        EXPECT_FALSE(TmpLeft()) << c.what;
        // nothing lands outside the exchange folders
        for (const auto& e : fs::recursive_directory_iterator(m_dir.path())) {
            const std::string rel = fs::relative(e.path(), m_dir.path()).generic_string();
            EXPECT_TRUE(rel.rfind("data", 0) == 0 || rel.rfind("phtemp", 0) == 0) << c.what << ": " << rel;
            EXPECT_EQ(rel.find("600999"), std::string::npos) << c.what;
        }
        if (c.items > 0 && c.block.compare(2, 2, "\x10\x81", 2) == 0)
            ExpectStockFileEquals(Read(root + "\\data\\shase\\day\\600100.day"), some, c.what);
    }
}

// The information texts: each kind's file, whole texts replaced, stock texts only for listed stocks.
TEST_F(AfterHoursImport, InformationTextsGoToTheirFiles)
{
    const std::string root = m_dir.path().string();
    const Key sh = Listing(0x11, "600000"), sz = Listing(0x21, "000002"), fut = Listing(0x31, "CU2407");
    const Key none{};
    struct Case {
        WORD kind;
        Key key;
        const char* rel; // "": no file
    } cases[] = {
        {DLKIND_NEWS_SH, none, "\\dat\\shnews.txt"},
        {DLKIND_NEWS_SZ, none, "\\dat\\sznews.txt"},
        {DLKIND_BROKER2, none, "\\data\\qsinfo\\qsxx2.txt"},
        {DLKIND_BROKER, none, "\\data\\qsinfo\\qsxx.txt"},
        {DLKIND_STOCK_BASE, sh, "\\data\\shase\\base\\600000.txt"},
        {DLKIND_STOCK_BASE, sz, "\\data\\sznse\\base\\000002.txt"},
        {DLKIND_STOCK_BASE, fut, ""},
        {0x0306, none, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetInfoFilePath(c.key.b, c.kind), *c.rel ? root + c.rel : std::string()) << std::hex << c.kind;

    // an older, longer text is replaced whole
    MakeDirs(root + "\\dat\\");
    WriteFileAtomic(root + "\\dat\\shnews.txt", std::string(500, 'x'));
    const std::string gbk = "\xc9\xcf\xba\xa3 news";
    CDownloadBlockWriter news(DLKIND_NEWS_SH);
    news.AddInfoItem(none.b, gbk);
    Store("ph1.tmp", news.Take());
    CDownloadBlockWriter base(DLKIND_STOCK_BASE);
    base.AddInfoItem(sh.b, "base 600000");
    base.AddInfoItem(MakeKey(0x11, "600777").b, "not listed");
    Store("ph2.tmp", base.Take());
    const IMPORTRESULT r = ImportAfterHoursFiles(Pattern(), 0);
    EXPECT_EQ(r.nItems, 2);
    EXPECT_EQ(r.nRefused, 1);
    EXPECT_EQ(Read(root + "\\dat\\shnews.txt"), gbk);
    EXPECT_EQ(Read(root + "\\data\\shase\\base\\600000.txt"), "base 600000");
    EXPECT_FALSE(fs::exists(MapPath(root + "\\data\\shase\\base\\600777.txt")));
}

// The week and month rules of the rebuild: weeks start Sunday 00:00, so Saturday 23:00 belongs to the
// next week; a week across a month end is one week and two months.
TEST_F(AfterHoursImport, WeekAndMonthRules)
{
    const time_t sat = DateToTime(20240601); // a Saturday
    struct Case {
        time_t t1, t2;
        int code;
        bool same;
    } cases[] = {
        {sat + 12 * 3600, sat - 5 * 86400, 0xA0, true},  // Monday and Saturday noon of one week
        {sat - 5 * 86400, sat + 23 * 3600, 0xA0, false}, // Saturday 23:00 is the next week
        {sat + 86400, sat - 86400, 0xA0, false},         // Sunday starts a week
        {DateToTime(20240531), DateToTime(20240603), 0xB0, false},
        {DateToTime(20240603), DateToTime(20240628), 0xB0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComparePeriod(c.t1, c.t2, c.code) == 0, c.same) << c.t1 << " " << c.t2 << " " << c.code;

    // Wednesday 29 May to Friday 7 June: two weeks, two months
    const Key k = Listing(0x11, "600200");
    std::vector<sim::SimBar> days;
    for (int d : {20240529, 20240530, 20240531, 20240603, 20240604, 20240605, 20240606, 20240607})
        days.push_back({static_cast<std::int32_t>(DateToTime(d)), 10, 12 + d % 7, 9 - d % 3, 11, 100, 5000 + d % 10});
    Store("ph1.tmp", KLineBlock(DLKIND_DAY, k, days, 0, days.size()));
    ImportAfterHoursFiles(Pattern(), 0);
    const std::string root = m_dir.path().string();
    const auto weeks = Words(Read(root + "\\data\\shase\\week\\600200.wek"));
    const auto months = Words(Read(root + "\\data\\shase\\month\\600200.mnt"));
    ASSERT_EQ(weeks.size(), 20u);
    ASSERT_EQ(months.size(), 20u);
    EXPECT_EQ(weeks[0], 20240531);
    EXPECT_EQ(weeks[10], 20240607);
    EXPECT_EQ(weeks[6], 300); // volume summed over Wednesday to Friday
    EXPECT_EQ(weeks[16], 500);
    EXPECT_EQ(months[0], 20240531);
    EXPECT_EQ(months[10], 20240607);
    EXPECT_EQ(months[16], 500); // June's five days
    // a share's amount adds up over its days as the volume does
    EXPECT_EQ(weeks[5], 5009 + 5000 + 5001);
    EXPECT_EQ(weeks[15], 5003 + 5004 + 5005 + 5006 + 5007);
    EXPECT_EQ(months[5], 5009 + 5000 + 5001);
    EXPECT_EQ(months[15], 5003 + 5004 + 5005 + 5006 + 5007);
}

// A daily chart open during the download writes its new days back into the file as the import left it:
// the older history the import put in front stays.
TEST_F(AfterHoursImport, ChartWriteBackKeepsTheHistoryImportedMeanwhile)
{
    const Key k = Listing(0x11, "600400");
    const auto days = m_station.Days(40, 1500);
    const std::size_t n = days.size();
    const std::string path = m_dir.path().string() + "\\data\\shase\\day\\600400.day";
    // the chart's file held the last 120 days but 10; it loads them and takes the 10 from an answer
    Store("ph1.tmp", KLineBlock(DLKIND_DAY, k, days, n - 120, n - 10));
    ImportAfterHoursFiles(Pattern(), 0);
    LongHis his;
    ASSERT_GT(LoadLocalHis(path, 0x11, 0, 1000, days.back().nTime + 3600, his, nullptr), 0);
    ASSERT_TRUE(MergeLongHis(his, reinterpret_cast<const Bar*>(days.data()) + n - 10, 10, 0));
    ASSERT_EQ(his.nLongHisCnt, 120);
    // meanwhile the download brings the whole history
    Store("ph1.tmp", KLineBlock(DLKIND_DAY, k, days, 0, n - 10));
    ImportAfterHoursFiles(Pattern(), 0);
    ASSERT_TRUE(WriteLocalHis(path, 0x11, 0, his.aBuf.data(), his.nLocalRecCnt, his.nLongHisCnt));
    ExpectStockFileEquals(Read(path), days, "after the write-back");
}

// An import asked for again from a message handled between the items (a second end of transfer) does
// nothing: the running import takes every file once.
TEST_F(AfterHoursImport, ImportAskedAgainWhileRunningDoesNothing)
{
    const Key a = Listing(0x11, "600500"), b = Listing(0x11, "600501");
    const auto days = m_station.Days(50, 1000);
    Store("ph1.tmp", KLineBlock(DLKIND_DAY, a, days, 0, days.size()));
    Store("ph2.tmp", KLineBlock(DLKIND_DAY, b, days, 0, days.size()));
    class CReentering : public CProgressStandIn {
    public:
        explicit CReentering(std::string pattern) : m_strPattern(std::move(pattern)) {}
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_IMPORT_PROGRESS && wParam == 0)
                nested.push_back(ImportAfterHoursFiles(m_strPattern, 0));
            return CProgressStandIn::WindowProc(message, wParam, lParam);
        }
        std::vector<IMPORTRESULT> nested;
        std::string m_strPattern;
    } progress(Pattern());
    const IMPORTRESULT r = ImportAfterHoursFiles(Pattern(), progress.m_hWnd);
    EXPECT_EQ(r.nDeleted, 2);
    EXPECT_EQ(r.nItems, 2);
    ASSERT_FALSE(progress.nested.empty());
    for (const IMPORTRESULT& n : progress.nested)
        EXPECT_EQ(n.nFiles, 0);
    ExpectStockFileEquals(Read(m_dir.path().string() + "\\data\\shase\\day\\600501.day"), days, "600501");
}

// An import killed at each of its steps, then the next download as the frame runs it: the pieces the kill
// left are imported before the new transfer's, and every data file, the week and month files included,
// ends as an import nobody killed leaves it.
TEST_F(AfterHoursImport, AnImportKilledAtAnyStepIsFinishedByTheNextDownload)
{
    const Key keys[2] = {Listing(0x31, "CU2407"), Listing(0x31, "AL2407")};
    std::vector<sim::SimBar> days[2];
    for (int i = 0; i < 2; ++i) {
        days[i] = m_station.Days(100001 + i, 68000 - 50000 * i, 50000);
        for (sim::SimBar& b : days[i])
            b.nTime -= kFuturesOffset;
    }
    const std::size_t n = days[0].size(), a = n / 2, b = n * 3 / 4;
    ASSERT_GT(n - b, 40u); // the new days run over weeks and months
    auto dataFiles = [](const std::string& root) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(MapPath(root))) {
            const std::string rel = fs::relative(e.path(), MapPath(root)).string();
            std::string bytes;
            if (e.is_regular_file() && rel.rfind("phtemp", 0) != 0 && ReadFileBytes(e.path().string(), bytes))
                out[rel] = bytes;
        }
        return out;
    };
    // one round in its own folder: an earlier download, then a transfer of three pieces whose import runs
    // in a child killed at step killAt (-1: not killed), then the next download
    auto round = [&](int killAt, bool& killed) {
        const std::string root = m_dir.path().string() + "\\k" + std::to_string(killAt) + "\\";
        const std::string tmp = root + "phtemp\\";
        InitDataPaths(root, root + "qh\\");
        EXPECT_TRUE(MakeDirs(tmp));
        auto store = [&](const std::string& name, WORD kind, int k, std::size_t from, std::size_t to) {
            const std::string block = KLineBlock(kind, keys[k], days[k], from, to);
            EXPECT_TRUE(WriteWholeFile(block.data(), block.size(), tmp + name));
        };
        for (int k = 0; k < 2; ++k)
            store("ph" + std::to_string(k + 1) + ".tmp", DLKIND_DAY, k, 0, a);
        EXPECT_EQ(ImportTransferPieces(tmp, 0).nItems, 2);
        store("ph1.tmp", DLKIND_DAY, 0, a, b);
        store("ph2.tmp", DLKIND_DAY, 1, a, n);
        store("ph3.tmp", DLKIND_DAY2, 0, b, n);
        killed = false;
        if (killAt >= 0) {
            const pid_t pid = ::fork();
            EXPECT_GE(pid, 0);
            if (pid == 0) {
                s_nSteps = 0;
                s_nKillAt = killAt;
                SetDataFileHooks(&KnownKeyOrDie, &DayOffsetOrDie);
                ImportTransferPieces(tmp, 0);
                ::_exit(0);
            }
            int status = 0;
            EXPECT_EQ(::waitpid(pid, &status, 0), pid);
            killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "step " << killAt;
        } else {
            EXPECT_EQ(ImportTransferPieces(tmp, 0).nItems, 3);
        }
        // the next download: what the kill left first, then the new transfer (its last days again)
        EXPECT_TRUE(ImportLeftPieces(tmp));
        EXPECT_FALSE(fs::exists(MapPath(tmp)) && !fs::is_empty(MapPath(tmp))) << "step " << killAt;
        store("ph1.tmp", DLKIND_DAY, 0, n - 3, n);
        EXPECT_EQ(ImportTransferPieces(tmp, 0).nItems, 1);
        return dataFiles(root);
    };
    bool killed = false;
    const std::map<std::string, std::string> whole = round(-1, killed);
    ASSERT_EQ(whole.size(), 6u); // day, week and month files of both
    int kills = 0;
    for (int step = 0; step < 20; ++step) {
        const std::map<std::string, std::string> after = round(step, killed);
        if (!killed)
            break;
        ++kills;
        ASSERT_EQ(after.size(), whole.size()) << "killed at step " << step;
        for (const auto& [rel, bytes] : whole)
            EXPECT_TRUE(after.count(rel) && after.at(rel) == bytes) << rel << " killed at step " << step;
    }
    EXPECT_EQ(kills, 6); // before each of the three items and between its day file and the others
}

// A quit request stops the import after the current item and stays posted, so the program still ends.
// (Last in the file: the request cannot be taken back in this process.)
TEST_F(AfterHoursImport, QuitRequestStopsTheImportAndStaysPosted)
{
    const Key a = Listing(0x11, "600300"), b = Listing(0x11, "600301");
    const auto days = m_station.Days(30, 1000);
    CDownloadBlockWriter w(DLKIND_DAY);
    w.AddKLineItem(a.b, reinterpret_cast<const Bar*>(days.data()), 10);
    w.AddKLineItem(b.b, reinterpret_cast<const Bar*>(days.data()), 10);
    Store("ph1.tmp", w.Take());
    SetQuitPosted(0);
    const IMPORTRESULT r = ImportAfterHoursFiles(Pattern(), 0);
    EXPECT_TRUE(r.bStopped);
    EXPECT_EQ(r.nItems, 1);
    EXPECT_EQ(r.nKept, 1);
    EXPECT_FALSE(PumpWaitingMessages());
}
