// The drawing pool on disk: the index ring and the data blocks, read back after a restart, in place or
// appended, wrapped at 10000 bytes without handing a chart another's records, and a damaged pool
// refused whole with its files left as they were.
#include "pages/core/TechDrawPool.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

std::string U32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

DrawKey Key(BYTE code, BYTE period = 12)
{
    DrawKey k{};
    k[0] = 0x11;
    k[1] = code;
    k[18] = period;
    return k;
}

// a record of a tool with its anchors at the times given (text notes: the text)
std::string Record(UINT tool, DWORD time, const std::string& text = std::string())
{
    const float pitch = 7.0f;
    std::string r = U32(tool) + std::string(reinterpret_cast<const char*>(&pitch), 4);
    if (tool == ID_DRAW_TEXT) {
        r += static_cast<char>(text.size());
        r += U32(time) + std::string(6, '\x01') + U32(12) + U32(0x00FFFF) + U32(0) + U32(0) + text + '\0';
        return r;
    }
    const int n = GetToolPointCount(tool);
    r += static_cast<char>(n);
    for (int i = 0; i < n; ++i)
        r += U32(time + static_cast<DWORD>(i)) + std::string(6, '\x02');
    return r;
}

class DrawPool : public ::testing::Test {
protected:
    void SetUp() override { ClearPrompts(); }
    CTechDrawPool Fresh()
    {
        CTechDrawPool p;
        p.LoadIndex(dir.file("TechDraw.idx"), dir.file("TechDraw.dat"));
        return p;
    }
    std::vector<std::string> Load(CTechDrawPool& p, const DrawKey& k)
    {
        std::vector<std::string> out;
        EXPECT_TRUE(p.LoadDrawings(k, out));
        return out;
    }
    bvtest::TempProgramDir dir;
};

TEST_F(DrawPool, BlocksComeBackByteForByteAfterARestart)
{
    CTechDrawPool p = Fresh();
    const std::vector<std::string> a = {Record(ID_DRAW_SEGMENT, 100), Record(ID_DRAW_CHANNEL, 200),
                                        Record(ID_DRAW_TEXT, 300, std::string(255, 'x'))};
    const std::vector<std::string> b = {Record(ID_DRAW_RISE_MARK, 400)};
    ASSERT_TRUE(p.SaveDrawings(Key(1), a));
    ASSERT_TRUE(p.SaveDrawings(Key(2), b));
    // the same security on another period has nothing
    EXPECT_TRUE(Load(p, Key(1, 7)).empty());

    CTechDrawPool q = Fresh();
    EXPECT_EQ(Load(q, Key(1)), a);
    EXPECT_EQ(Load(q, Key(2)), b);

    // shrunk: rewritten in place; grown: appended, the old bytes left unused
    const DWORD append = q.m_nAppend;
    ASSERT_TRUE(q.SaveDrawings(Key(1), {a[0]}));
    EXPECT_EQ(CTechDrawPool::EntryOffset(q.m_aRing[static_cast<std::size_t>(q.FindEntry(Key(1)))]), 0u);
    EXPECT_EQ(q.m_nAppend, append);
    ASSERT_TRUE(q.SaveDrawings(Key(1), a));
    EXPECT_EQ(CTechDrawPool::EntryOffset(q.m_aRing[static_cast<std::size_t>(q.FindEntry(Key(1)))]), append);
    // everything deleted: the entry stays with length 0 and loads nothing
    ASSERT_TRUE(q.SaveDrawings(Key(2), {}));
    const int slot = q.FindEntry(Key(2));
    ASSERT_GE(slot, 0);
    EXPECT_EQ(CTechDrawPool::EntryLength(q.m_aRing[static_cast<std::size_t>(slot)]), 0);
    CTechDrawPool r = Fresh();
    EXPECT_TRUE(Load(r, Key(2)).empty());
    EXPECT_EQ(Load(r, Key(1)), a);
}

TEST_F(DrawPool, TheTwentyFirstChartTakesTheOldestSlotAndAFullRingIsKept)
{
    CTechDrawPool p = Fresh();
    for (int i = 1; i <= 21; ++i)
        ASSERT_TRUE(p.SaveDrawings(Key(static_cast<BYTE>(i)), {Record(ID_DRAW_SEGMENT, static_cast<DWORD>(i))}));
    EXPECT_LT(p.FindEntry(Key(1)), 0);
    // the index holds a full ring, oldest first: read back, every entry is there and the next new chart
    // replaces the oldest (chart 2)
    const std::string idx = dir.read("TechDraw.idx");
    ASSERT_EQ(idx.size(), 16u + 20 * 29 + 8); // and the save's generation behind the entries
    EXPECT_EQ(idx.substr(8, 4), U32(20));
    CTechDrawPool q = Fresh();
    for (int i = 2; i <= 21; ++i)
        EXPECT_EQ(Load(q, Key(static_cast<BYTE>(i))).size(), 1u) << i;
    ASSERT_TRUE(q.SaveDrawings(Key(30), {Record(ID_DRAW_SEGMENT, 30)}));
    EXPECT_LT(q.FindEntry(Key(2)), 0);
    EXPECT_GE(q.FindEntry(Key(3)), 0);
}

TEST_F(DrawPool, TheWrapNeverGivesAChartAnotherChartsRecords)
{
    CTechDrawPool p = Fresh();
    const std::vector<std::string> first = {Record(ID_DRAW_GOLDEN, 1), Record(ID_DRAW_GOLDEN, 2)};
    ASSERT_TRUE(p.SaveDrawings(Key(1), first)); // at 0
    // a 29-byte block at 9990 reaches past 10000: the next block starts again at 0
    p.m_nAppend = 9990;
    ASSERT_TRUE(p.SaveDrawings(Key(2), {Record(ID_DRAW_SEGMENT, 5)}));
    EXPECT_EQ(CTechDrawPool::EntryOffset(p.m_aRing[static_cast<std::size_t>(p.FindEntry(Key(2)))]), 9990u);
    EXPECT_EQ(p.m_nAppend, 0u);
    ASSERT_TRUE(p.SaveDrawings(Key(3), {Record(ID_DRAW_HLINE, 9)}));
    EXPECT_EQ(CTechDrawPool::EntryOffset(p.m_aRing[static_cast<std::size_t>(p.FindEntry(Key(3)))]), 0u);
    // chart 1's block was overwritten: it has no drawings now, never chart 3's cut in the middle
    CTechDrawPool q = Fresh();
    EXPECT_TRUE(Load(q, Key(1)).empty());
    EXPECT_EQ(Load(q, Key(3)).size(), 1u);
    EXPECT_EQ(Load(q, Key(2)).size(), 1u);
    EXPECT_TRUE(GetPromptLog().empty());
}

TEST_F(DrawPool, AWrappedPoolKeepsItsChartsThroughManySavesDeletesAndRestarts)
{
    // Ordinary use over many runs: more charts than the ring holds, each chart's drawings growing by one
    // until the user deletes them all, so that every save appends, the data area wraps again and again,
    // and the blocks of older charts are overwritten.
    std::map<int, std::vector<std::string>> saved; // what each chart was last given
    const UINT tools[] = {ID_DRAW_SEGMENT, ID_DRAW_CHANNEL, ID_DRAW_HLINE, ID_DRAW_TEXT};
    unsigned seed = 7;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // the charts given a slot, oldest first: a new one takes the oldest's slot
    std::deque<int> order;
    std::vector<int> lastRun; // the charts changed in the run before, whose slot and block nothing took since
    for (int run = 0; run < 60; ++run) {
        CTechDrawPool p = Fresh();
        for (const auto& [k, recs] : saved) {
            const std::vector<std::string> got = Load(p, Key(static_cast<BYTE>(k)));
            if (std::find(lastRun.begin(), lastRun.end(), k) != lastRun.end())
                EXPECT_EQ(got, recs) << "run " << run << " chart " << k;
            else // an older chart's block may have been overwritten or its slot taken: none, never others'
                EXPECT_TRUE(got.empty() || got == recs) << "run " << run << " chart " << k;
        }
        lastRun.clear();
        for (int op = 0; op < 5; ++op) {
            const int k = 1 + static_cast<int>(next(24));
            std::vector<std::string> recs = saved[k];
            std::size_t bytes = 0;
            for (const std::string& r : recs)
                bytes += r.size();
            if (bytes > 900)
                recs.clear(); // all deleted
            else
                recs.push_back(
                    Record(tools[next(4)], static_cast<DWORD>(run * 100 + op), std::string(1 + next(60), 'a')));
            if (p.FindEntry(Key(static_cast<BYTE>(k))) < 0 && !recs.empty()) {
                std::replace(order.begin(), order.end(), k, 0); // its old slot was emptied
                order.push_back(k);
                if (order.size() > TECHDRAW_DEFAULT_CAPACITY) {
                    lastRun.erase(std::remove(lastRun.begin(), lastRun.end(), order.front()), lastRun.end());
                    order.pop_front();
                }
            }
            ASSERT_TRUE(p.SaveDrawings(Key(static_cast<BYTE>(k)), recs)) << run;
            saved[k] = recs;
            lastRun.erase(std::remove(lastRun.begin(), lastRun.end(), k), lastRun.end());
            lastRun.push_back(k);
        }
        ASSERT_TRUE(p.SaveIndex());
    }
}

TEST_F(DrawPool, ABlockTooLongForItsLengthFieldKeepsTheStoredOne)
{
    CTechDrawPool p = Fresh();
    const std::vector<std::string> a = {Record(ID_DRAW_SEGMENT, 1)};
    ASSERT_TRUE(p.SaveDrawings(Key(1), a));
    std::vector<std::string> many(1200, Record(ID_DRAW_SEGMENT, 7)); // 34800 bytes
    EXPECT_FALSE(p.SaveDrawings(Key(1), many));
    ASSERT_EQ(GetPromptLog().size(), 1u);
    CTechDrawPool q = Fresh();
    EXPECT_EQ(Load(q, Key(1)), a);
}

TEST_F(DrawPool, ADamagedPoolIsRefusedWholeAndLeftAsItWas)
{
    // a sound pool of two charts to damage
    {
        CTechDrawPool p = Fresh();
        ASSERT_TRUE(p.SaveDrawings(Key(1), {Record(ID_DRAW_SEGMENT, 1), Record(ID_DRAW_TEXT, 2, "abc")}));
        ASSERT_TRUE(p.SaveDrawings(Key(2), {Record(ID_DRAW_RAY, 3)}));
    }
    const std::string idx = dir.read("TechDraw.idx"), dat = dir.read("TechDraw.dat");
    const std::string entries = idx.substr(16);
    auto header = [](DWORD magic, DWORD cap, DWORD count, DWORD append) {
        return U32(magic) + U32(cap) + U32(count) + U32(append);
    };
    std::string negative = entries;
    negative[27] = '\x00';
    negative[28] = '\x80'; // a block length below 0
    std::string textNoZero = dat;
    textNoZero[29 + 35 + 3] = 'z'; // the note's text runs into its terminator
    std::string unknownTool = dat;
    unknownTool[29] = '\x77';
    struct Case {
        const char* what;
        std::string idx, dat;
    } cases[] = {
        {"a short header", idx.substr(0, 10), dat},
        {"a wrong magic", header(414, 20, 2, 0) + entries, dat},
        {"capacity 0", header(415, 0, 0, 0) + entries, dat},
        {"capacity 201", header(415, 201, 2, 0) + entries, dat},
        {"more entries than capacity", header(415, 1, 2, 0) + entries, dat},
        {"an append offset past the wrap", header(415, 20, 2, 10001) + entries, dat},
        {"fewer entries than counted", header(415, 20, 3, 0) + entries, dat},
        {"a negative block length", idx.substr(0, 16) + negative, dat},
        {"a data file shorter than a block", idx, dat.substr(0, 40)},
        {"a note without its terminator", idx, textNoZero},
        {"a record of no tool", idx, unknownTool},
    };
    for (const Case& c : cases) {
        ClearPrompts();
        dir.write("TechDraw.idx", c.idx);
        dir.write("TechDraw.dat", c.dat);
        CTechDrawPool p;
        p.LoadIndex(dir.file("TechDraw.idx"), dir.file("TechDraw.dat"));
        std::vector<std::string> got;
        p.LoadDrawings(Key(1), got);
        p.LoadDrawings(Key(2), got);
        EXPECT_TRUE(p.m_bRefused) << c.what;
        EXPECT_TRUE(got.empty()) << c.what;
        ASSERT_EQ(GetPromptLog().size(), 1u) << c.what;
        EXPECT_EQ(GetPromptLog()[0].text, "画线数据文件有误！") << c.what;
        // new drawings and the exit writer leave the user's files alone
        EXPECT_FALSE(p.SaveDrawings(Key(3), {Record(ID_DRAW_SEGMENT, 9)})) << c.what;
        EXPECT_TRUE(p.SaveIndex()) << c.what;
        EXPECT_EQ(dir.read("TechDraw.idx"), c.idx) << c.what;
        EXPECT_EQ(dir.read("TechDraw.dat"), c.dat) << c.what;
    }
}

} // namespace
