// Saves cut short by a kill: each store's save is run in a child process that is killed at every step
// of the file layer in turn (half of a file written, before and after each rename, before a commit
// file goes). The next start then finds either the old or the new whole set of files, never a mix
// (an old drawing index over new blocks brings deleted drawings back), and no file a save left behind.
// The same saves are also killed by the clock at random moments.
#include "charts/core/ExRights.h"
#include "formula/FormulaStore.h"
#include "pages/MainFrameFiles.h"
#include "market/CacheWriter.h"
#include "market/StockInfoFiles.h"
#include "pages/core/NewsStore.h"
#include "pages/core/TechDrawPool.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "platform/core/Resource.h"
#include "quotes/core/PriceAlerts.h"
#include "tests/support/TestSupport.h"
#include "tests/support/market/StockInfoPackets.h"
#include "tests/support/ui/FrameTest.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int s_nStep = 0;
int s_nKillAt = -1;

void CountOrKill(const char*, const std::string&)
{
    if (s_nStep++ == s_nKillAt)
        ::raise(SIGKILL);
}

// a save committed but not yet renamed into place: killed just before its first file's rename
std::string s_strCommittedTarget;
void KillOnceCommitted(const char* step, const std::string& path)
{
    if (std::strcmp(step, "rename") == 0 && path == s_strCommittedTarget)
        ::raise(SIGKILL);
}

// runs save in a child process that the hook kills at its step (killAt counted by CountOrKill);
// true when it was killed
bool KilledInChild(const std::function<void()>& save, FileStepHook hook, int killAt = -1)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::alarm(30); // a child that hangs ends too
        s_nStep = 0;
        s_nKillAt = killAt;
        g_pfnFileStep = hook;
        save();
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// the start's sweep as the frame runs it over a program folder with the default data and information folders
void Sweep(const bvtest::TempProgramDir& dir)
{
    RemoveInterruptedSaves(ProgramStoreFiles(dir.path().string() + "/", "", "", "Info\\"));
}

// what a store's save does and what its next load shows
struct StoreCase {
    const char* name;
    std::function<void()> before; // the files as they were
    std::function<void()> save;   // the change
    std::function<std::string()> load;
};

std::string U32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::string Segment(DWORD time)
{
    const float pitch = 7.0f;
    std::string r = U32(ID_DRAW_SEGMENT) + std::string(reinterpret_cast<const char*>(&pitch), 4) + '\x02';
    for (DWORD i = 0; i < 2; ++i)
        r += U32(time + i) + std::string(6, '\x02');
    return r;
}

DrawKey Chart(BYTE code)
{
    DrawKey k{};
    k[0] = 0x11;
    k[1] = code;
    k[18] = 12;
    return k;
}

// each chart's n segments; gen tells the versions of a chart's drawings apart
void SaveCharts(const std::vector<std::pair<BYTE, int>>& charts, DWORD gen)
{
    CTechDrawPool pool;
    pool.LoadIndex("TechDraw.idx", "TechDraw.dat");
    for (const auto& [code, n] : charts) {
        std::vector<std::string> records;
        for (int i = 0; i < n; ++i)
            records.push_back(Segment(1000u * code + 100u * gen + static_cast<DWORD>(i)));
        ASSERT_TRUE(pool.SaveDrawings(Chart(code), records));
    }
}

std::string LoadCharts()
{
    CTechDrawPool pool;
    pool.LoadIndex("TechDraw.idx", "TechDraw.dat");
    std::string seen;
    for (BYTE code : {BYTE('A'), BYTE('B')}) {
        std::vector<std::string> records;
        seen += pool.LoadDrawings(Chart(code), records) ? std::to_string(records.size()) : "refused";
        for (const std::string& r : records)
            seen += r;
        seen += '|';
    }
    return seen;
}

const BYTE kStock[7] = {0x11, '6', '0', '0', '0', '0', '0'};

void StoreInfo(const std::vector<bvtest::Item>& items)
{
    const std::string p = bvtest::CompleteAnswer(items, kStock);
    ASSERT_EQ(SaveStockInfoAnswer("Info\\", reinterpret_cast<const BYTE*>(p.data()), p.size(), 7).result,
              StockInfoAnswer::STORED);
}

std::string LoadInfo()
{
    StockInfo info;
    if (!ReadStockInfo("Info\\", kStock, info))
        return "none";
    std::string seen = StockInfoIsWhole(info) ? "whole:" : "broken:";
    for (const InfoItem& it : info.aItems)
        seen += std::string(it.szTitle) + "=" + ItemText(info, it) + ";";
    return seen;
}

const BYTE kShare[7] = {0x11, '6', '0', '0', '1', '2', '3'};
const BYTE kOther[7] = {0x11, '6', '0', '0', '0', '0', '1'};

std::string LoadExRights()
{
    std::string seen;
    for (const BYTE* key : {kShare, kOther}) {
        ExRights r;
        seen += std::to_string(static_cast<int>(LoadExRightsFiles("Info/", key, 1000, r))) + ":";
        for (const ExRightsRec& rec : r.aRecs)
            seen += std::to_string(rec.nDate) + "," + std::to_string(rec.fRatio) + ";";
        seen += '|';
    }
    return seen;
}

void SaveFormula(const char* name, const char* source)
{
    CFormulaStore store(CFormulaStore::Paths::InProgramDir(""));
    store.LoadFormulaIndex();
    FORMULAEDIT e;
    e.strName = name;
    e.strSource = source;
    InitFormulaHeader(e.header);
    ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
}

std::string LoadFormulas()
{
    CFormulaStore store(CFormulaStore::Paths::InProgramDir(""));
    if (!store.LoadFormulaIndex() || store.IsDamaged())
        return "damaged";
    std::string seen = std::to_string(store.GetCount()) + ":";
    for (const char* leaf : {"former/former.idx", "former/former.con", "former/MYMA.sr", "former/MYMB.sr"}) {
        std::string bytes;
        ReadFileBytes(leaf, bytes);
        seen += bytes + '|';
    }
    return seen;
}

void SaveNews(DWORD firstId, int n)
{
    CNewsStore store;
    store.Load("News.dat");
    std::vector<NEWSTITLE> recs;
    for (int i = 0; i < n; ++i) {
        NEWSTITLE t{};
        std::snprintf(t.szText, sizeof t.szText, "title %d", i);
        t.dwId = firstId + static_cast<DWORD>(i);
        t.dwTime = 20261214;
        recs.push_back(t);
    }
    store.Merge(recs);
    ASSERT_TRUE(store.Save("News.dat"));
}

std::string LoadNews()
{
    CNewsStore store;
    const CNewsStore::LoadReport r = store.Load("News.dat");
    std::string seen = r.bTorn || r.nRefused ? "torn:" : "";
    for (int i = 0; i < store.Count(); ++i)
        seen += std::to_string(store.At(i).dwId) + store.At(i).szText + ";";
    return seen;
}

void SaveAlerts(int n)
{
    std::vector<PriceAlertRec> list;
    for (int i = 0; i < n; ++i)
        list.push_back({{0x11, '6', '0', '0', '0', '0', static_cast<BYTE>('0' + i)}, 0, 0, 1000 + i, 900 - i, 0});
    ASSERT_TRUE(SavePriceAlerts(list, "PriceAlert.dat"));
}

std::string LoadAlerts()
{
    std::string seen;
    for (const PriceAlertRec& a : LoadPriceAlerts("PriceAlert.dat"))
        seen += std::string(reinterpret_cast<const char*>(a.abKey), 7) + std::to_string(a.nUp) + ";";
    return seen;
}

void WriteCache(const std::string& bytes)
{
    CCacheWriter writer;
    writer.Write("Tables.cache", bytes);
    writer.Flush();
}

std::string ReadWhole(const char* path)
{
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

const std::vector<StoreCase>& Cases()
{
    static const std::vector<StoreCase> cases = {
        // the user deletes two of chart A's three drawings: its block is rewritten shorter in place
        {"drawings",
         [] {
             SaveCharts({{'A', 3}, {'B', 2}}, 0);
         },
         [] {
             SaveCharts({{'A', 1}}, 1);
         },
         LoadCharts},
        // a chart's block moves to the end of the pool, over nothing else's
        {"drawings appended",
         [] {
             SaveCharts({{'A', 1}, {'B', 1}}, 0);
         },
         [] {
             SaveCharts({{'A', 4}}, 1);
         },
         LoadCharts},
        {"stock information",
         [] {
             StoreInfo({{20261201, 93000, "概况", "AAAAAAAA"}, {20261205, 150000, "财务", "BBBBBB"}});
         },
         [] {
             StoreInfo({{20261210, 93000, "概况", "A2"}, {20261210, 150000, "财务", "B2B2B2B2B2B2"}});
         },
         LoadInfo},
        {"ex-rights",
         [] {
             ASSERT_TRUE(WriteFhkgFiles("Info/", "FhkgSh",
                                        {{"600123", {{0, 20050101, {{0x20, 1.0f}}}, {0, 20060101, {{0x20, 2.0f}}}}},
                                         {"600001", {{0, 20070101, {{0x20, 3.0f}}}}}}));
         },
         [] {
             ASSERT_TRUE(WriteFhkgFiles("Info/", "FhkgSh", {{"600123", {{0, 20080101, {{0x20, 5.0f}}}}}}));
         },
         LoadExRights},
        // a formula added: the index, the content and its source file
        {"formulas", [] { SaveFormula("MYMA", "X:CLOSE;"); }, [] { SaveFormula("MYMB", "X:HIGH-LOW;\nY:CLOSE+1;"); },
         LoadFormulas},
        // files replaced on their own
        {"profile", [] { WritePrivateProfileString("System", "NewsNum", "3", "bvterm.ini"); },
         [] { WritePrivateProfileString("System", "NewsNum", "12", "bvterm.ini"); },
         [] { return ReadWhole("bvterm.ini"); }},
        {"news titles", [] { SaveNews(100, 3); }, [] { SaveNews(103, 40); }, LoadNews},
        {"alerts", [] { SaveAlerts(2); }, [] { SaveAlerts(5); }, LoadAlerts},
        {"init cache", [] { WriteCache(std::string(3000, 'a')); }, [] { WriteCache(std::string(70000, 'b')); },
         [] { return ReadWhole("Tables.cache"); }},
    };
    return cases;
}

// files a save leaves only while it runs
std::vector<std::string> Leftovers(const std::filesystem::path& root)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec)) {
        const std::string name = e.path().filename().string();
        const std::size_t tmp = name.rfind(".tmp");
        const bool temp = tmp != std::string::npos && tmp + 4 < name.size() &&
                          name.find_first_not_of("0123456789", tmp + 4) == std::string::npos;
        if (temp || name.ends_with(".new") || name.ends_with(".jnl"))
            out.push_back(name);
    }
    return out;
}

TEST(InterruptedSaves, AKillAtAnyStepLeavesTheOldOrTheNewFilesAndNoLeftovers)
{
    for (const StoreCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string oldSeen, newSeen;
        int steps = 0;
        {
            bvtest::TempProgramDir dir;
            c.before();
            oldSeen = c.load();
            s_nStep = 0;
            s_nKillAt = -1;
            g_pfnFileStep = &CountOrKill;
            c.save();
            g_pfnFileStep = nullptr;
            steps = s_nStep;
            newSeen = c.load();
        }
        ASSERT_NE(oldSeen, newSeen);
        ASSERT_GT(steps, 0);
        // the next start either settles the files before a reader comes (the frame's sweep) or the
        // reader comes first
        for (const bool sweepFirst : {true, false})
            for (int k = 0; k < steps; ++k) {
                SCOPED_TRACE("killed at step " + std::to_string(k) + (sweepFirst ? ", swept first" : ""));
                bvtest::TempProgramDir dir;
                c.before();
                ASSERT_TRUE(KilledInChild(c.save, &CountOrKill, k));
                if (sweepFirst)
                    Sweep(dir);
                const std::string seen = c.load();
                EXPECT_TRUE(seen == oldSeen || seen == newSeen) << seen;
                Sweep(dir);
                EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
                EXPECT_EQ(c.load(), seen);
            }
    }
}

// The same saves killed by the clock instead, at random moments of their run (bounded: a few kills each).
TEST(InterruptedSaves, KillsAtRandomMomentsLeaveTheOldOrTheNewFiles)
{
    std::mt19937 rng(60);
    for (const StoreCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string oldSeen, newSeen;
        std::chrono::microseconds took{};
        {
            bvtest::TempProgramDir dir;
            c.before();
            oldSeen = c.load();
            const auto t0 = std::chrono::steady_clock::now();
            c.save();
            took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
            newSeen = c.load();
        }
        // the child needs longer than the save itself to start: the moments spread over twice its time
        std::uniform_int_distribution<long> when(0, 2 * took.count() + 200);
        for (int kill = 0; kill < 12; ++kill) {
            bvtest::TempProgramDir dir;
            c.before();
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::alarm(30);
                c.save();
                ::pause(); // the kill comes in any case
                ::_exit(0);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(when(rng)));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            Sweep(dir);
            const std::string seen = c.load();
            EXPECT_TRUE(seen == oldSeen || seen == newSeen) << "kill " << kill << ": " << seen;
            EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
        }
    }
}

// The frame's start settles what kills left: a committed drawings save is finished before the pool is
// read, and the temporary files of the formula store and of the drawings are gone.
class StartAfterKills : public bvtest::FrameTest {};

TEST_F(StartAfterKills, TheFrameFinishesCommittedSavesAndRemovesWhatKillsLeft)
{
    SaveCharts({{'A', 3}, {'B', 2}}, 0);
    s_strCommittedTarget = "TechDraw.idx";
    ASSERT_TRUE(KilledInChild([] { SaveCharts({{'A', 1}}, 1); }, &KillOnceCommitted));
    ASSERT_TRUE(dir.exists("TechDraw.idx.jnl"));
    MakeDirs("former");
    ASSERT_TRUE(KilledInChild([] { SaveFormula("MYMA", "X:CLOSE;"); }, &CountOrKill, 0)); // half of a file written
    ASSERT_NE(Leftovers(dir.path()), std::vector<std::string>{});

    ASSERT_NE(MakeFrame(false), nullptr);
    std::vector<std::string> records;
    ASSERT_TRUE(TechDrawPool().LoadDrawings(Chart('A'), records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], Segment(1000u * 'A' + 100u));
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

// What others still need stays: the temporary file of a run that is still going, a download's pieces,
// and the new files a journal of another kind (the formula store's, finished when it loads) names.
TEST(InterruptedSaves, TheSweepKeepsWhatOthersStillNeed)
{
    bvtest::TempProgramDir dir;
    MakeDirs("former");
    const std::string live = "former/former.idx.tmp" + std::to_string(::getppid());
    const std::string dead = "former/former.con.tmp999999999";
    dir.write(live, "x");
    dir.write(dead, "x");
    dir.write("former/ph1.tmp", "piece"); // an after-hours piece waiting for its import
    dir.write("former/former.jnl", "journal");
    dir.write("former/former.idx.new", "index");
    dir.write("stray.new", "x");
    Sweep(dir);
    EXPECT_TRUE(dir.exists(live));
    EXPECT_FALSE(dir.exists(dead));
    EXPECT_TRUE(dir.exists("former/ph1.tmp"));
    EXPECT_TRUE(dir.exists("former/former.idx.new"));
    EXPECT_FALSE(dir.exists("stray.new"));
}

std::vector<std::string> s_aFileLog;
void KeepFileLog(const char* text) { s_aFileLog.push_back(text); }

std::string Replaced(std::string s, const std::string& from, const std::string& to)
{
    const std::size_t at = s.find(from);
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

// A commit file is applied whole or not at all, by the reader and by the start's sweep alike: a save of a
// pair is killed once committed (before its first or its second rename), then one of its entries is made
// wrong outside the program. The pair is then the new one or the old one, never one of each.
TEST(SavesTogether, ACommitIsAppliedOnlyWhenEveryFileItNamesIsReady)
{
    const std::string oldIdx = "old index", oldDat = "old data, longer";
    const std::string newIdx = "new index!", newDat = "new data";
    struct Case {
        const char* what;
        const char* killBefore; // the rename the kill comes before
        std::function<void(const bvtest::TempProgramDir&)> spoil;
        bool applied;
    } cases[] = {
        {"sound", "TechDraw.idx", [](const bvtest::TempProgramDir&) {}, true},
        {"first file already in place", "TechDraw.dat", [](const bvtest::TempProgramDir&) {}, true},
        {"first new file of another digest", "TechDraw.idx",
         [](const bvtest::TempProgramDir& d) { d.write("TechDraw.idx.new", "new indeX!"); }, false},
        {"second new file of another digest", "TechDraw.idx",
         [](const bvtest::TempProgramDir& d) { d.write("TechDraw.dat.new", "new dat@"); }, false},
        {"first new file of another size", "TechDraw.idx",
         [](const bvtest::TempProgramDir& d) { d.write("TechDraw.idx.new", "new index!!"); }, false},
        {"second new file of another size", "TechDraw.idx",
         [](const bvtest::TempProgramDir& d) { d.write("TechDraw.dat.new", "new"); }, false},
        {"second new file gone, the old one in place", "TechDraw.idx",
         [](const bvtest::TempProgramDir& d) { RemoveFile(d.file("TechDraw.dat.new")); }, false},
        {"first file in place changed since", "TechDraw.dat",
         [](const bvtest::TempProgramDir& d) { d.write("TechDraw.idx", "new index?"); }, false},
        {"a damaged commit file", "TechDraw.idx",
         [](const bvtest::TempProgramDir& d) { d.write("TechDraw.idx.jnl", "BVFILES 1\n8 zz TechDraw.idx\n"); }, false},
    };
    for (const Case& c : cases)
        for (const bool sweep : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (sweep ? ", the start's sweep" : ", the reader"));
            bvtest::TempProgramDir dir;
            dir.write("TechDraw.idx", oldIdx);
            dir.write("TechDraw.dat", oldDat);
            s_strCommittedTarget = c.killBefore;
            ASSERT_TRUE(KilledInChild(
                [&] {
                    WriteFilesTogether({{"TechDraw.idx", newIdx}, {"TechDraw.dat", newDat}});
                },
                &KillOnceCommitted));
            ASSERT_TRUE(dir.exists("TechDraw.idx.jnl"));
            c.spoil(dir);
            const std::string spoiledIdx = dir.read("TechDraw.idx");
            s_aFileLog.clear();
            g_pfnFileLog = &KeepFileLog;
            if (sweep)
                Sweep(dir);
            else
                SettleFilesTogether({"TechDraw.idx", "TechDraw.dat"});
            g_pfnFileLog = nullptr;
            if (c.applied) {
                EXPECT_EQ(dir.read("TechDraw.idx"), newIdx);
                EXPECT_EQ(dir.read("TechDraw.dat"), newDat);
                EXPECT_TRUE(s_aFileLog.empty());
            } else {
                // nothing renamed: the files are as the kill and the spoiling left them
                EXPECT_EQ(dir.read("TechDraw.idx"), spoiledIdx);
                EXPECT_EQ(dir.read("TechDraw.dat"), oldDat);
                EXPECT_EQ(s_aFileLog.size(), 1u);
                EXPECT_NE(s_aFileLog.empty() ? std::string::npos : s_aFileLog[0].find("TechDraw.idx.jnl"),
                          std::string::npos);
            }
            EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
        }
}

// A commit file names only the files of the save that wrote it: one planted beside the drawings that also
// names the settings file is refused whole, and neither the settings nor the drawings change.
TEST(SavesTogether, ACommitNamingAFileOutsideItsSaveIsRefusedWhole)
{
    for (const bool sweep : {false, true}) {
        SCOPED_TRACE(sweep ? "the start's sweep" : "the reader");
        bvtest::TempProgramDir dir;
        SaveCharts({{'A', 3}, {'B', 2}}, 0);
        WritePrivateProfileString("System", "NewsNum", "3", "bvterm.ini");
        const std::string ini = dir.read("bvterm.ini"), idx = dir.read("TechDraw.idx"), dat = dir.read("TechDraw.dat"),
                          before = LoadCharts();
        s_strCommittedTarget = "TechDraw.idx";
        ASSERT_TRUE(KilledInChild([] { SaveCharts({{'A', 1}}, 1); }, &KillOnceCommitted));
        // the data file's entry turned into one for the settings file, with a new file that matches it
        dir.write("bvterm.ini.new", dir.read("TechDraw.dat.new"));
        RemoveFile(dir.file("TechDraw.dat.new"));
        dir.write("TechDraw.idx.jnl", Replaced(dir.read("TechDraw.idx.jnl"), "TechDraw.dat", "bvterm.ini"));
        s_aFileLog.clear();
        g_pfnFileLog = &KeepFileLog;
        if (sweep)
            Sweep(dir);
        EXPECT_EQ(LoadCharts(), before);
        g_pfnFileLog = nullptr;
        EXPECT_EQ(dir.read("bvterm.ini"), ini);
        EXPECT_EQ(dir.read("TechDraw.idx"), idx);
        EXPECT_EQ(dir.read("TechDraw.dat"), dat);
        EXPECT_EQ(s_aFileLog.size(), 1u);
        EXPECT_FALSE(dir.exists("TechDraw.idx.jnl"));
    }
    // the program never writes such a set
    bvtest::TempProgramDir dir;
    EXPECT_FALSE(WriteFilesTogether({{"TechDraw.idx", "x"}, {"bvterm.ini", "y"}}));
    EXPECT_FALSE(dir.exists("bvterm.ini"));
}

// the program's own files of a folder with their contents, what saves leave only while they run aside
std::map<std::string, std::string> StoredFiles(const std::filesystem::path& root)
{
    std::map<std::string, std::string> out;
    const std::vector<std::string> passing = Leftovers(root);
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && std::find(passing.begin(), passing.end(), name) == passing.end()) {
            std::string bytes;
            ReadFileBytes(e.path().string(), bytes);
            out[std::filesystem::relative(e.path(), root).string()] = bytes;
        }
    }
    return out;
}

// Commit files the program's readers refuse or never read, written whole by a save together killed once
// committed (its new files ready) beside the drawings, the settings, the ex-rights files and a stock's
// texts: the start's sweep applies none of them, as the readers apply none, and no stored file changes.
TEST(SavesTogether, TheStartsSweepAppliesOnlyTheCommitsTheReadersWould)
{
    const std::vector<std::vector<std::string>> commits = {
        {"TechDraw.idx", "TechDraw.ini"},                             // the drawings' journal naming a file beside them
        {"TechDraw.idx"},                                             // the drawings' index without its data
        {"TechDraw.dat", "TechDraw.idx"},                             // named after the data file
        {"techdraw.idx", "techdraw.dat"},                             // names the reader does not spell so
        {"pair.idx", "pair.ini"},                                     // a pair no store writes
        {"bvterm.ini"},                                               // the settings, written alone
        {"Info/FhkgSh.Idx", "Info/FhkgSh.TXT"},                       // the ex-rights index with another file
        {"Info/shase/Base/600000.F10", "Info/shase/Base/600000.dat"}, // a stock's index with another file
    };
    for (const std::vector<std::string>& names : commits)
        for (const bool sweep : {true, false}) {
            SCOPED_TRACE(names.front() + (names.size() > 1 ? " with " + names.back() : std::string(" alone")) +
                         (sweep ? ", the start's sweep" : ", the readers"));
            bvtest::TempProgramDir dir;
            SaveCharts({{'A', 3}, {'B', 2}}, 0);
            WritePrivateProfileString("System", "NewsNum", "3", "bvterm.ini");
            dir.write("pair.idx", "old pair index");
            dir.write("pair.ini", "old pair settings");
            StoreInfo({{20261201, 93000, "概况", "AAAAAAAA"}});
            ASSERT_TRUE(WriteFhkgFiles("Info/", "FhkgSh", {{"600123", {{0, 20050101, {{0x20, 1.0f}}}}}}));
            const std::string charts = LoadCharts(), info = LoadInfo(), exRights = LoadExRights();
            const std::map<std::string, std::string> before = StoredFiles(dir.path());

            std::vector<FileImage> files;
            for (const std::string& n : names)
                files.push_back({n, "planted " + n});
            s_strCommittedTarget = names.front();
            ASSERT_TRUE(KilledInChild([&] { WriteFilesTogether(files); }, &KillOnceCommitted));
            ASSERT_TRUE(dir.exists(names.front() + ".jnl"));
            if (sweep)
                Sweep(dir);
            EXPECT_EQ(LoadCharts(), charts);
            EXPECT_EQ(LoadInfo(), info);
            EXPECT_EQ(LoadExRights(), exRights);
            EXPECT_EQ(StoredFiles(dir.path()), before);
        }
}

// A drawings index and data file of different saves, put together outside the program (an older index
// copied back over newer blocks), are refused rather than read as a pair: the chart's deleted drawings
// stay deleted. Files of a version without generations still load.
TEST(SavesTogether, DrawingFilesOfDifferentSavesAreNoPool)
{
    bvtest::TempProgramDir dir;
    SaveCharts({{'A', 3}, {'B', 2}}, 0);
    const std::string oldIdx = dir.read("TechDraw.idx");
    SaveCharts({{'A', 1}}, 1);
    const std::string fresh = LoadCharts();
    const std::string idx = dir.read("TechDraw.idx"), dat = dir.read("TechDraw.dat");
    dir.write("TechDraw.idx", oldIdx);
    EXPECT_EQ(LoadCharts(), "refused|refused|");

    // without the generations (both cut off) the pair loads as it always did
    dir.write("TechDraw.idx", idx.substr(0, idx.size() - 8));
    dir.write("TechDraw.dat", dat.substr(0, dat.size() - 12));
    EXPECT_EQ(LoadCharts(), fresh);
    // and one half with a generation, the other without, is no pair
    dir.write("TechDraw.idx", idx);
    EXPECT_EQ(LoadCharts(), "refused|refused|");
}

// The data and information folders may be anywhere (a user's documents): the sweep removes there only
// what the program's own stores left, by their names, in the folders they use.
TEST(InterruptedSaves, TheSweepLeavesOthersFilesInTheDataFolders)
{
    bvtest::TempProgramDir dir;
    QTemporaryDir elsewhere;
    const std::string docs = elsewhere.path().toStdString() + "/";
    const std::string dead = ".tmp999999999";
    const std::vector<std::string> others = {"report.doc" + dead,         "report.doc.new",
                                             "a/b/c/plan.txt.new",        "notes.new",
                                             "data/x/y/z/deeper.day.new", "data/shase/day/600000.doc.new",
                                             "shase/Base/600000.doc.new", "unknown.jnl"};
    const std::vector<std::string> ours = {"data/shase/day/600000.day" + dead, "data/QhChn/min/IF2612.nmn.new",
                                           "data/shase/base/600000.txt.new",   "sznse/info1/000001.HID" + dead,
                                           "shase/Base/600000.F10.new",        "FhkgSh.Idx.new"};
    for (const std::vector<std::string>* files : {&others, &ours})
        for (const std::string& f : *files) {
            MakeDirs(std::filesystem::path(docs + f).parent_path().string());
            ASSERT_TRUE(WriteFileAtomic(docs + f, "x"));
        }
    // the frame's sweep with the data and information folders pointed there
    RemoveInterruptedSaves(ProgramStoreFiles(dir.path().string() + "/", docs, docs, docs));
    for (const std::string& f : others)
        EXPECT_TRUE(FileExists(docs + f)) << f;
    for (const std::string& f : ours)
        EXPECT_FALSE(FileExists(docs + f)) << f;
}

} // namespace
