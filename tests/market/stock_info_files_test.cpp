// Stock information files: a complete answer replaces both files, an update moves the texts behind
// a changed item, and every malformed answer (short, counts past the bytes, items sharing bytes, bad
// target index, wrong tag, a code that is no file name) leaves the files as they were.
#include "market/StockInfoFiles.h"

#include "comm/BvWire.h"
#include "tests/support/TestSupport.h"
#include "tests/support/market/StockInfoPackets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const BYTE kKey[7] = {0x11, '6', '0', '0', '0', '0', '0'};
const std::string kDir = "Info\\";
const std::string kIndex = "Info/shase/Base/600000.F10";
const std::string kText = "Info/shase/Base/600000.TXT";

using bvtest::Head;
using bvtest::Item;
using bvtest::Raw;

std::string Complete(const std::vector<Item>& items, const BYTE* key = kKey)
{
    return bvtest::CompleteAnswer(items, key);
}

// Builds an update: a head with the 0x0B10 tag and the item count, then all 80-byte items, then
// one two-byte target index per item in the same order, then the texts joined in that order.
std::string Update(const std::vector<std::pair<SHORT, Item>>& items)
{
    std::string body, targets, texts;
    for (const auto& [t, i] : items) {
        const InfoItem r = Raw(i, 0xABCD); // the stored offset is the client's, never the answer's
        body.append(reinterpret_cast<const char*>(&r), sizeof r);
        targets.append(reinterpret_cast<const char*>(&t), 2);
        texts += i.text;
    }
    return Head(0x0B10, kKey, static_cast<DWORD>(items.size()), 0) + body + targets + texts;
}

// The texts are 4, 3 and 2 bytes, so the text file is "AAAABBBCC" (9 bytes) with offsets 0, 4 and
// 7.
const std::vector<Item> kBase = {
    {20261201, 93000, "公司概况", "AAAA"}, {20261205, 150000, "财务分析", "BBB"}, {20261205, 91500, "股东研究", "CC"}};

StockInfoAnswer Apply(const std::string& p, WORD version = 7)
{
    return SaveStockInfoAnswer(kDir, reinterpret_cast<const BYTE*>(p.data()), p.size(), version);
}

// the items and texts as the files hold them now
std::vector<std::pair<std::string, std::string>> Stored()
{
    StockInfo info;
    // Uses EXPECT rather than ASSERT so the helper can return a value; a missing copy yields an
    // empty list and a failure.
    EXPECT_TRUE(ReadStockInfo(kDir, kKey, info));
    std::vector<std::pair<std::string, std::string>> v;
    for (const InfoItem& it : info.aItems)
        v.emplace_back(it.szTitle, ItemText(info, it));
    return v;
}

TEST(StockInfoFiles, CompleteAnswerReplacesBothFiles)
{
    bvtest::TempProgramDir dir;
    const StockInfoAnswer a = Apply(Complete(kBase), 0x0203);
    ASSERT_EQ(a.result, StockInfoAnswer::STORED) << a.strWhy;
    EXPECT_EQ(a.dwOwner, 0x1234u);
    const std::string idx = dir.read(kIndex);
    // The index is the F10 head plus one 80-byte item per item in the answer.
    ASSERT_EQ(idx.size(), F10_HEAD_SIZE + 3 * sizeof(InfoItem));
    EXPECT_EQ(bvwire::GetU16(idx.data()), 0x0203); // the server's version word
    // The rest of the head after the version word is checked against a fixed pattern up to byte
    // 48.
    for (int i = 2; i < 49; ++i)
        EXPECT_EQ(static_cast<int>(idx[static_cast<std::size_t>(i)]), i + 23) << i;
    EXPECT_EQ(dir.read(kText), "AAAABBBCC");
    const std::vector<std::pair<std::string, std::string>> want = {
        {"公司概况", "AAAA"}, {"财务分析", "BBB"}, {"股东研究", "CC"}};
    EXPECT_EQ(Stored(), want);
}

// An update of the local copy: which items, in which order, with which texts afterwards.
struct UpdateCase {
    const char* name;
    std::vector<std::pair<SHORT, Item>> items;
    std::vector<std::pair<std::string, std::string>> want;
    std::string text;
};

TEST(StockInfoFiles, UpdatesMoveTheTextsBehindAChangedItem)
{
    const std::vector<UpdateCase> cases = {
        {"longer middle text",
         {{1, {20261206, 100000, "财务分析", "bbbbbbb"}}},
         {{"公司概况", "AAAA"}, {"财务分析", "bbbbbbb"}, {"股东研究", "CC"}},
         "AAAAbbbbbbbCC"},
        {"shorter first text",
         {{0, {20261206, 100000, "公司概况", "a"}}},
         {{"公司概况", "a"}, {"财务分析", "BBB"}, {"股东研究", "CC"}},
         "aBBBCC"},
        {"a new item past the end, then a change before it",
         {{4, {20261207, 80000, "最新提示", "NEW"}}, {2, {20261207, 80000, "股东研究", "ccccc"}}},
         {{"公司概况", "AAAA"}, {"财务分析", "BBB"}, {"股东研究", "ccccc"}, {"", ""}, {"最新提示", "NEW"}},
         "AAAABBBcccccNEW"},
        {"nothing new", {}, {{"公司概况", "AAAA"}, {"财务分析", "BBB"}, {"股东研究", "CC"}}, "AAAABBBCC"},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        bvtest::TempProgramDir dir;
        ASSERT_EQ(Apply(Complete(kBase)).result, StockInfoAnswer::STORED);
        // Each case applies its update onto a fresh directory that holds the complete kBase
        // answer.
        const StockInfoAnswer a = Apply(Update(c.items));
        ASSERT_EQ(a.result, StockInfoAnswer::STORED) << a.strWhy;
        EXPECT_EQ(Stored(), c.want);
        EXPECT_EQ(dir.read(kText), c.text);
    }
}

// Answers that must change nothing on disk.
struct BadCase {
    const char* name;
    std::function<std::string()> packet;
    StockInfoAnswer::Result result;
};

TEST(StockInfoFiles, MalformedAnswersLeaveTheFilesUntouched)
{
    const BYTE badCode[7] = {0x11, '.', '.', '/', 'x', 0, 0};
    const std::vector<BadCase> cases = {
        {"target index 51",
         [] {
             // The valid change at index 1 is not applied either, since the whole update is
             // refused and both files stay byte for byte the same.
             return Update({{1, kBase[1]}, {51, kBase[0]}});
         },
         StockInfoAnswer::BAD_INDEX},
        {"target index -1",
         [] {
             return Update({{-1, kBase[0]}});
         },
         StockInfoAnswer::BAD_INDEX},
        {"shorter than its head", [] { return Complete(kBase).substr(0, 60); }, StockInfoAnswer::MALFORMED},
        {"complete: items past the bytes",
         [] {
             std::string p = Complete(kBase);
             // The item count lives at byte 17 of the answer head. Nine items would need far more
             // bytes than the packet has.
             bvwire::PutU32(&p[17], 9);
             return p;
         },
         StockInfoAnswer::MALFORMED},
        {"complete: text past the bytes", [] { return Complete(kBase).substr(0, 72 + 3 * 80 + 4); },
         StockInfoAnswer::MALFORMED},
        {"complete: a huge count",
         [] {
             std::string p = Complete(kBase);
             bvwire::PutU32(&p[17], 0xFFFFFFFF);
             return p;
         },
         StockInfoAnswer::MALFORMED},
        {"complete: an item outside its text",
         [] {
             std::string p = Complete(kBase);
             // Within an item, the text length sits at byte 72 and the text offset at byte 76.
             bvwire::PutU32(&p[72 + 80 + 76], 8); // offset 8 + length 3 > 9 bytes
             return p;
         },
         StockInfoAnswer::MALFORMED},
        {"complete: items sharing bytes",
         [] {
             std::string p = Complete(kBase);
             bvwire::PutU32(&p[72 + 80 + 76], 2); // 2..5 inside the first item's 0..4
             return p;
         },
         StockInfoAnswer::MALFORMED},
        {"complete: an empty item inside another's text",
         [] {
             std::string p = Complete(kBase);
             // A zero-length item at offset 1 still lies inside the first item's bytes 0..4, so it
             // is refused like an overlap.
             bvwire::PutU32(&p[72 + 80 + 72], 0);
             bvwire::PutU32(&p[72 + 80 + 76], 1);
             return p;
         },
         StockInfoAnswer::MALFORMED},
        {"update: texts past the bytes",
         [] {
             std::string p = Update({{0, kBase[0]}});
             return p.substr(0, p.size() - 1);
         },
         StockInfoAnswer::MALFORMED},
        {"update: index table past the bytes",
         [] {
             // Cuts the packet one byte into the two-byte target table.
             return Update({{0, kBase[0]}}).substr(0, 72 + 80 + 1);
         },
         StockInfoAnswer::MALFORMED},
        {"a code that is no file name", [&] { return Complete(kBase, badCode); }, StockInfoAnswer::MALFORMED},
        {"wrong tag",
         [] {
             std::string p = Complete({{20270101, 0, "x", "zzz"}});
             // The tag sits at byte 8. An unknown tag is IGNORED rather than MALFORMED, and
             // nothing is written.
             bvwire::PutU16(&p[8], 0x76F6);
             return p;
         },
         StockInfoAnswer::IGNORED},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        bvtest::TempProgramDir dir;
        ASSERT_EQ(Apply(Complete(kBase)).result, StockInfoAnswer::STORED);
        const std::string idx = dir.read(kIndex), txt = dir.read(kText);
        const StockInfoAnswer a = Apply(c.packet());
        EXPECT_EQ(a.result, c.result) << a.strWhy;
        if (c.result == StockInfoAnswer::BAD_INDEX) {
            EXPECT_EQ(a.strWhy, "Error in F10 CommIdxData!");
        }
        EXPECT_EQ(dir.read(kIndex), idx);
        EXPECT_EQ(dir.read(kText), txt);
        // The code's dots and slash must not lead to a file being written anywhere, whether in the
        // Base directory or the one above it.
        EXPECT_FALSE(dir.exists("Info/shase/Base/x.F10"));
        EXPECT_FALSE(dir.exists("Info/shase/x.F10"));
    }
}

TEST(StockInfoFiles, AnUpdateWithoutLocalFilesIsDropped)
{
    bvtest::TempProgramDir dir;
    EXPECT_EQ(Apply(Update({{0, kBase[0]}})).result, StockInfoAnswer::NO_LOCAL);
    EXPECT_FALSE(dir.exists(kIndex));
    // an index of its head alone holds no item either
    dir.write(kIndex, std::string(F10_HEAD_SIZE, '\0'));
    dir.write(kText, "");
    // A head-only index counts as no local copy, and the update does not write into it.
    EXPECT_EQ(Apply(Update({{0, kBase[0]}})).result, StockInfoAnswer::NO_LOCAL);
    EXPECT_EQ(dir.read(kIndex).size(), F10_HEAD_SIZE);

    // a copy whose items overlap cannot be updated: it is dropped, so the next request asks anew
    ASSERT_EQ(Apply(Complete(kBase)).result, StockInfoAnswer::STORED);
    std::string idx = dir.read(kIndex);
    // Local index items use the same 80-byte layout. Setting the second item's offset to 1 makes
    // it overlap the first item's 0..4.
    bvwire::PutU32(&idx[F10_HEAD_SIZE + 80 + 76], 1);
    dir.write(kIndex, idx);
    EXPECT_EQ(Apply(Update({{0, {20261201, 93000, "公司概况", "A"}}})).result, StockInfoAnswer::NO_LOCAL);
    // Both files are removed, so the next request asks for everything again instead of building on
    // the damaged copy.
    EXPECT_FALSE(dir.exists(kIndex));
    EXPECT_FALSE(dir.exists(kText));
}

TEST(StockInfoFiles, RequestAsksForItemsAfterTheNewest)
{
    bvtest::TempProgramDir dir;
    StockInfo info;
    EXPECT_FALSE(ReadStockInfo(kDir, kKey, info)); // no local copy
    DWORD date = 1, time = 1;
    NewestItem(info, date, time);
    // With no copy, NewestItem overwrites the 1s with zeros.
    EXPECT_EQ(date, 0u);
    EXPECT_EQ(time, 0u);

    ASSERT_EQ(Apply(Complete(kBase)).result, StockInfoAnswer::STORED);
    ASSERT_TRUE(ReadStockInfo(kDir, kKey, info));
    NewestItem(info, date, time); // two items of the newest date: the later time
    EXPECT_EQ(date, 20261205u);
    // 20261205 has two items; 150000 beats 91500.
    EXPECT_EQ(time, 150000u);
    const std::array<BYTE, 26> r = BuildStockInfoRequest(kKey, date, time);
    EXPECT_EQ(bvwire::GetU16(&r[0]), 0x0B10);
    EXPECT_EQ(bvwire::GetU16(&r[8]), 0x71F1);
    EXPECT_EQ(bvwire::GetU16(&r[10]), 1);
    EXPECT_EQ(std::memcmp(&r[12], kKey, 7), 0);
    EXPECT_EQ(bvwire::GetU32(&r[19]), 20261205u);
    // The time goes out divided by 100: 150000 becomes 1500.
    EXPECT_EQ(bvwire::GetU16(&r[23]), 1500);
    const BYTE sz[7] = {0x21, '0', '0', '0', '0', '0', '1'};
    // Market byte 0x21 selects the sznse directory.
    EXPECT_EQ(StockInfoStem("Info\\", sz), "Info\\sznse\\Base\\000001");
}

} // namespace
