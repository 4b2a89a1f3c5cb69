// The news store without windows: the title file loaded and written back (a torn or damaged file
// refused in part, the rest kept), the merges of title answers, the searches, the malformed
// answers, the categories, the request bytes and the news page HTML.
#include "comm/BvWire.h"
#include "comm/NewsScrambler.h"
#include "pages/core/NewsHtml.h"
#include "pages/core/NewsStore.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a zeroed record with the given id, type and text; its time rises with the id, so
// ascending ids are also in time order.
NEWSTITLE Title(DWORD id, WORD type = 1, const char* text = "t")
{
    NEWSTITLE t{};
    std::strncpy(t.szText, text, sizeof t.szText);
    t.dwId = id;
    t.wType = type;
    t.dwTime = 1765584000 + id;
    return t;
}

// Titles with evenly spaced ids, all of type 1 and text "t"; for example first 10, step 10 and n 6
// give 10, 20, 30, 40, 50, 60.
std::vector<NEWSTITLE> Ids(DWORD first, DWORD step, int n)
{
    std::vector<NEWSTITLE> v;
    for (int i = 0; i < n; ++i)
        v.push_back(Title(first + step * static_cast<DWORD>(i)));
    return v;
}

std::vector<DWORD> StoreIds(const CNewsStore& s)
{
    std::vector<DWORD> v;
    for (int i = 0; i < s.Count(); ++i) {
        const DWORD id = s.At(i).dwId; // the record is packed: copied, never referred to
        v.push_back(id);
    }
    return v;
}

// Lays the records end to end as raw bytes, the image Load reads back; the tests below count 103
// bytes a record.
std::string FileOf(const std::vector<NEWSTITLE>& v)
{
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(NEWSTITLE));
}

// a title answer as the station sends it: texts scrambled, blank-padded
std::string TitleAnswer(WORD type, const std::vector<NEWSTITLE>& v, DWORD count)
{
    // The 14-byte head is zero apart from the type at offset 0 and the record count at offset 10;
    // the count is a separate argument, so a test can claim more records than follow.
    std::string a(14, '\0');
    bvwire::PutU16(&a[0], type);
    bvwire::PutU32(&a[10], count);
    // Each record is taken by value, so scrambling and padding change only the copy.
    for (NEWSTITLE t : v) {
        const int n = static_cast<int>(strnlen(t.szText, 82));
        // Only the text up to its end, at most 82 bytes, is scrambled with the record's id and
        // type; the rest of the 82 is then filled with blanks.
        EXPECT_TRUE(ScrambleNewsText(t.szText, static_cast<long>(t.dwId), t.wType, 0, n));
        std::memset(t.szText + n, ' ', 82 - static_cast<std::size_t>(n));
        // Only the first NEWS_WIRE_SIZE bytes of each record are appended.
        a.append(reinterpret_cast<const char*>(&t), NEWS_WIRE_SIZE);
    }
    return a;
}

TEST(NewsStoreFile, LoadsTheLast3000WholeRecordsAndRefusesTheDamage)
{
    bvtest::TempProgramDir dir;
    // 3001 whole records and 50 bytes of a torn one: the last 3000, the base at the second record
    std::string bytes = FileOf(Ids(1, 1, 3001)) + std::string(50, 'x');
    // Keeping the last 3000 of 3001 skips one record, so the base is 1 × 103 = 103 bytes and the
    // first kept id is 2; the 50 trailing bytes make no whole record and set bTorn.
    dir.write("news.dat", bytes);
    CNewsStore s;
    CNewsStore::LoadReport r = s.Load(dir.file("news.dat"));
    EXPECT_EQ(s.Count(), 3000);
    EXPECT_EQ(s.FileBase(), 103u);
    EXPECT_EQ(s.FirstId(), 2u);
    EXPECT_TRUE(r.bTorn);
    EXPECT_NE(r.Message().find("已略去"), std::string::npos);

    // ids that are zero or out of order are refused, the rest kept in order
    std::vector<NEWSTITLE> v = Ids(10, 10, 6); // 10 20 30 40 50 60
    // Id 0 and id 15, which follows 40, are both refused, leaving 10, 20, 40, 60 and a refusal
    // count of two.
    v[2].dwId = 0;
    v[4].dwId = 15;
    dir.write("news.dat", FileOf(v));
    r = s.Load(dir.file("news.dat"));
    EXPECT_EQ(StoreIds(s), (std::vector<DWORD>{10, 20, 40, 60}));
    EXPECT_EQ(r.nRefused, 2);
    EXPECT_FALSE(r.Message().empty());

    // a sound file says nothing; a missing one leaves the store empty
    dir.write("news.dat", FileOf(Ids(1, 1, 5)));
    // A whole file gives an empty message; a missing file sets bMissing and empties the store,
    // even after the five just loaded.
    EXPECT_TRUE(s.Load(dir.file("news.dat")).Message().empty());
    EXPECT_TRUE(s.Load(dir.file("none.dat")).bMissing);
    EXPECT_EQ(s.Count(), 0);
}

TEST(NewsStoreFile, WritesBehindTheBaseAndDropsTheTornTail)
{
    bvtest::TempProgramDir dir;
    const std::string whole = FileOf(Ids(1, 1, 3005));
    dir.write("news.dat", whole + "torn");
    CNewsStore s;
    s.Load(dir.file("news.dat"));
    // 3005 records leave five before the last 3000, so the base is 5 × 103 bytes.
    ASSERT_EQ(s.FileBase(), 5u * 103u);
    s.Merge(Ids(4000, 1, 2));
    ASSERT_TRUE(s.Save(dir.file("news.dat")));
    const std::string out = dir.read("news.dat");
    // The bytes before the base are kept, the kept records rewritten and the two merged ones
    // appended; the four torn bytes are not written back, giving 3007 whole records whose first
    // 3005 are unchanged.
    EXPECT_EQ(out.size(), 3007u * 103u);
    EXPECT_EQ(out.substr(0, 3005 * 103), whole);
    CNewsStore again;
    again.Load(dir.file("news.dat"));
    EXPECT_EQ(again.LastId(), 4001u);
}

TEST(NewsStoreMerge, Cases)
{
    struct Case {
        const char* what;
        std::vector<DWORD> before, answer, after;
    };
    // Each case merges before into an empty store, then the answer; an id in both is replaced in
    // place, the others slot in by id, so the store stays ascending.
    const Case cases[] = {
        {"into an empty store", {}, {5, 6}, {5, 6}},
        {"above the last", {1, 2}, {3, 4}, {1, 2, 3, 4}},
        {"below the first", {10, 20}, {1, 2}, {1, 2, 10, 20}},
        {"replaced and inserted", {10, 20, 30}, {15, 20, 25, 40}, {10, 15, 20, 25, 30, 40}},
    };
    for (const Case& c : cases) {
        CNewsStore s;
        std::vector<NEWSTITLE> b, a;
        for (DWORD id : c.before)
            b.push_back(Title(id));
        for (DWORD id : c.answer)
            a.push_back(Title(id, 2, "new"));
        s.Merge(b);
        const CNewsStore::MergeResult r = s.Merge(a);
        EXPECT_EQ(StoreIds(s), c.after) << c.what;
        EXPECT_FALSE(r.bError) << c.what;
    }
    CNewsStore s;
    // Replacing id 20 keeps its position and takes the new type and text.
    s.Merge({Title(10), Title(20)});
    s.Merge({Title(20, 9, "replaced")});
    const WORD type = s.At(1).wType;
    EXPECT_EQ(type, 9);
    EXPECT_STREQ(s.At(1).szText, "replaced");
}

TEST(NewsStoreMerge, FullStoreDropsExactlyAsManyAsArriveAndNeverGrowsPast5000)
{
    CNewsStore s;
    s.Merge(Ids(1, 1, NEWS_MAX_TITLES));
    ASSERT_EQ(s.Count(), NEWS_MAX_TITLES);
    // 30 newer titles push out the 30 oldest, ids 1 to 30, reported as a range; FileBase stays 0
    // because nothing came from a file.
    CNewsStore::MergeResult r = s.Merge(Ids(6001, 1, 30));
    EXPECT_EQ(s.Count(), NEWS_MAX_TITLES);
    EXPECT_EQ(r.nDropped, 30);
    EXPECT_EQ(r.dwDroppedFrom, 1u);
    EXPECT_EQ(r.dwDroppedUpTo, 30u);
    EXPECT_EQ(s.FirstId(), 31u);
    EXPECT_EQ(s.FileBase(), 0u);
    // between stored titles of a full store: the oldest goes for each new one
    r = s.Merge({Title(5500)});
    // 5500 lies between 5000 and 6001, so id 31 goes and the first id becomes 32.
    EXPECT_EQ(s.Count(), NEWS_MAX_TITLES);
    EXPECT_EQ(s.FirstId(), 32u);
    EXPECT_GE(s.Find(5500), 0);
    // older than all with no room: ignored
    r = s.Merge({Title(2), Title(3)});
    EXPECT_TRUE(r.bIgnored);
    EXPECT_EQ(s.FirstId(), 32u);
    // more than 5000 into an empty store: the newest 5000
    CNewsStore e;
    e.Merge(Ids(1, 1, 6200));
    EXPECT_EQ(e.Count(), NEWS_MAX_TITLES);
    // 6200 − 5000 + 1 gives 1201 as the first kept id.
    EXPECT_EQ(e.FirstId(), 1201u);
}

TEST(NewsStoreSearch, FindsEveryIdAndSaysWhereOthersLie)
{
    CNewsStore s;
    std::vector<NEWSTITLE> v;
    DWORD id = 100;
    // Ids rise by gaps of 1 to 13 given by 1 + (i × 7919) mod 13, starting at 101, so the search
    // meets uneven spacing.
    for (int i = 0; i < 997; ++i)
        v.push_back(Title(id += 1 + static_cast<DWORD>((i * 7919) % 13)));
    s.Merge(v);
    for (int i = 0; i < s.Count(); ++i)
        ASSERT_EQ(SearchNewsTitles(s.Data(), DWORD{s.At(i).dwId}, 0, s.Count() - 1), i);
    // Per these cases, -2 means below the first id, -3 above the last, and -1 an empty range (low
    // 5 above high 4); Find turns every miss, including id 0, into -1.
    EXPECT_EQ(SearchNewsTitles(s.Data(), 5, 0, s.Count() - 1), -2);
    EXPECT_EQ(SearchNewsTitles(s.Data(), 0xFFFFFF, 0, s.Count() - 1), -3);
    EXPECT_EQ(SearchNewsTitles(s.Data(), 150, 5, 4), -1);
    EXPECT_EQ(s.Find(DWORD{s.At(1).dwId}), 1);
    EXPECT_EQ(s.Find(s.LastId() + 1), -1);
    EXPECT_EQ(s.Find(0), -1);
}

TEST(NewsAnswers, MalformedAnswersAreRefusedWhole)
{
    const std::vector<NEWSTITLE> ok = {Title(7, 3, "abc def"), Title(9, 3, "ok")};
    // A good answer of two records; the version 77 given to the parser is stamped into each
    // record.
    const std::string good = TitleAnswer(0x0A01, ok, 2);
    std::vector<NEWSTITLE> out;
    std::string why;
    ASSERT_TRUE(ParseNewsTitles(reinterpret_cast<const BYTE*>(good.data()), good.size(), 77, out, &why));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_STREQ(out[0].szText, "abc def") << "descrambled, the padding turned into NULs";
    const WORD version = out[1].wVersion;
    EXPECT_EQ(version, 77);

    struct Bad {
        const char* what;
        std::string packet;
    };
    std::string huge = good;
    // Offset 10 holds the count TitleAnswer wrote, so these copies differ from the good answer
    // only in the claimed count.
    bvwire::PutU32(&huge[10], 0xFFFFFFFF);
    std::string overCount = good;
    bvwire::PutU32(&overCount[10], 3);
    // Each damaged packet must fail and leave the output empty, not half filled.
    const Bad bad[] = {{"shorter than the head", good.substr(0, 12)},
                       {"count of three with two records", overCount},
                       {"count near 2^32", huge},
                       {"last record cut", good.substr(0, good.size() - 1)}};
    for (const Bad& b : bad) {
        out.clear();
        EXPECT_FALSE(ParseNewsTitles(reinterpret_cast<const BYTE*>(b.packet.data()), b.packet.size(), 0, out, &why))
            << b.what;
        EXPECT_TRUE(out.empty()) << b.what;
    }

    // texts: 1 <= L <= what arrived
    const NEWSTITLE title = Title(4242, 5);
    // 150 ASCII bytes, eight two-byte characters and 120 more bytes, scrambled in place with the
    // same id and type as the title passed to the parser.
    std::string plain = Utf8ToGbk(std::string(150, 'A') + "期货市场今日收盘" + std::string(120, 'b'));
    std::string scr = plain;
    ASSERT_TRUE(ScrambleNewsPieces(scr.data(), scr.size(), 4242, 5));
    // A text answer is a 12-byte head with type 0x0A04 and the body length as a 16-bit value at
    // offset 10, followed by the body.
    auto textAnswer = [](const std::string& body, int len) {
        std::string a(12, '\0');
        bvwire::PutU16(&a[0], 0x0A04);
        bvwire::PutU16(&a[10], static_cast<WORD>(len));
        return a + body;
    };
    std::string text;
    // The stated length counts the trailing NUL, and the parse gives back the plain text.
    const std::string withNul = textAnswer(scr + '\0', static_cast<int>(scr.size()) + 1);
    ASSERT_TRUE(ParseNewsText(reinterpret_cast<const BYTE*>(withNul.data()), withNul.size(), title, text, &why));
    EXPECT_EQ(text, plain);
    // The negative length is cast into the 16-bit field and arrives as 65531.
    const Bad badText[] = {{"length 0", textAnswer(scr, 0)},
                           {"negative length", textAnswer(scr, -5)},
                           {"longer than arrived", textAnswer(scr, static_cast<int>(scr.size()) + 1)},
                           {"no head", std::string(11, '\0')}};
    for (const Bad& b : badText)
        EXPECT_FALSE(ParseNewsText(reinterpret_cast<const BYTE*>(b.packet.data()), b.packet.size(), title, text, &why))
            << b.what;
    // pieces out of order cannot be told apart on the wire: the text comes out garbled, of its
    // length, and nothing reads or writes outside it
    std::string swapped = scr.substr(200) + scr.substr(0, 200);
    const std::string sw = textAnswer(swapped + '\0', static_cast<int>(swapped.size()) + 1);
    ASSERT_TRUE(ParseNewsText(reinterpret_cast<const BYTE*>(sw.data()), sw.size(), title, text, &why));
    EXPECT_NE(text, plain);
    EXPECT_LE(text.size(), plain.size());
}

TEST(NewsRequests, TextFillAndTimes)
{
    NEWSTITLE t = Title(0x01020304, 0x0506);
    t.dwLocator = 0x0A0B0C0D;
    t.wLocator = 0x0E0F;
    t.wVersion = 415;
    // With 415 as the version argument, equal to the title's, the type is 0x0A04, offset 8 holds
    // 9, offset 10 holds 1, and the locator fields sit at 13 and 17.
    auto r = BuildNewsTextRequest(t, 415, 9);
    EXPECT_EQ(bvwire::GetU16(&r[0]), 0x0A04);
    EXPECT_EQ(bvwire::GetU16(&r[8]), 9);
    EXPECT_EQ(bvwire::GetU16(&r[10]), 1);
    EXPECT_EQ(bvwire::GetU32(&r[13]), 0x0A0B0C0Du);
    EXPECT_EQ(bvwire::GetU16(&r[17]), 0x0E0F);
    // With 416 the type is 0x6A08, and the id and news type take the locators' places.
    r = BuildNewsTextRequest(t, 416, 9);
    EXPECT_EQ(bvwire::GetU16(&r[0]), 0x6A08);
    EXPECT_EQ(bvwire::GetU32(&r[13]), 0x01020304u);
    EXPECT_EQ(bvwire::GetU16(&r[17]), 0x0506);

    const auto f = BuildNewsFillRequest(3, 26121200, 26121223);
    const BYTE want[26] = {0x02, 0x6A, 0,    0,    0,    0,    0, 0, 0, 0,    2,    0,    0,
                           3,    0,    0xF0, 0x93, 0x8E, 0x01, 0, 0, 0, 0x07, 0x94, 0x8E, 0x01};
    // The fill request must match the expected 26 bytes exactly.
    EXPECT_EQ(std::memcmp(f.data(), want, 26), 0);
    EXPECT_TRUE(NewsFillTimesValid(26121310, 26121200, 26121223));
    EXPECT_FALSE(NewsFillTimesValid(26121310, 26121315, 26121323)) << "a start in the future";
    EXPECT_FALSE(NewsFillTimesValid(26121310, 19121200, 26121223)) << "too long ago";

    // the caption: time then title, cut at 92 bytes without halving a character
    NEWSTITLE c = Title(1);
    // 42 ASCII bytes and 20 two-byte characters make 82 bytes, all copied into the text.
    const std::string longTitle = Utf8ToGbk(std::string(42, 'x') + "中文中文中文中文中文中文中文中文中文中文");
    std::memcpy(c.szText, longTitle.data(), std::min<std::size_t>(longTitle.size(), 82));
    const std::string cap = NewsCaption(c);
    EXPECT_LE(cap.size(), 92u);
    // The caption stops at 91 rather than 92, so no two-byte character is split, and its sixth
    // byte is the space after the time.
    EXPECT_EQ(cap.size(), 91u);
    EXPECT_EQ(cap.substr(5, 1), " ");
}

TEST(NewsCategories, FileMenuAndMembership)
{
    CNewsCategories c;
    // Comment and empty lines are skipped, and four categories result; index 0 holds any type (99
    // here), and an index past the list matches nothing.
    ASSERT_TRUE(c.Parse("; comment\n#宏观 1,2\n#公司 *\n新闻 4 7\n行业\t6\n#-外汇 5\n\n"));
    ASSERT_EQ(c.Count(), 4);
    EXPECT_TRUE(c.IsNewsTypeInCategory(99, 0));
    EXPECT_TRUE(c.IsNewsTypeInCategory(2, 1));
    EXPECT_TRUE(c.IsNewsTypeInCategory(7, 2));
    EXPECT_FALSE(c.IsNewsTypeInCategory(4, 1));
    EXPECT_FALSE(c.IsNewsTypeInCategory(5, 5)) << "beyond the list";
    EXPECT_EQ(c.Title(0), "全部财经信息");
    EXPECT_EQ(c.Title(1), "宏观");
    EXPECT_EQ(c.Title(3), "公司-行业");
    const auto& m = c.Menu();
    // The menu has one entry more than there are categories, and the last of them is a top-level
    // separator.
    ASSERT_EQ(m.size(), 5u);
    EXPECT_TRUE(m[1].bSubmenu);
    EXPECT_EQ(m[2].nParent, 1);
    EXPECT_TRUE(m[4].bSeparator);
    EXPECT_EQ(m[4].nParent, -1);
    bvtest::TempProgramDir dir;
    dir.copyResource("Newsfl.cfg");
    CNewsCategories shipped;
    // The category file shipped with the program must load as well, with at least five categories.
    ASSERT_TRUE(shipped.Load(dir.file("Newsfl.cfg")));
    EXPECT_GE(shipped.Count(), 5);
}

TEST(NewsHtml, BodyTitleAndEscaping)
{
    // Two spaces become the byte pair A1 A1, a single space between words becomes &nbsp;, and each
    // line ends in <br>; in the second case the empty lines and trailing blanks are dropped.
    EXPECT_EQ(NewsBodyLines("a  b c"), "a\xA1\xA1"
                                       "b&nbsp;c<br>");
    EXPECT_EQ(NewsBodyLines(" \r\n\r\n  x  \r\ny"), "\xA1\xA1x<br>y<br>");
    const std::string cap = std::string("12-13 09:30") + Utf8ToGbk("【宏观经济】央行开展操作");
    // The body's first line repeats the caption's title, so it shows once, as the h3 heading;
    // markup in the body is escaped, and the header page becomes a frame source.
    const std::string html = BuildNewsHtml(cap, Utf8ToGbk("\r\n央行开展操作\r\n正文<script>x</script>"), 0, "h.htm",
                                           "t.htm", NewsHtmlLook{});
    EXPECT_NE(html.find("<p><h3><center>央行开展操作</center></h3></p>"), std::string::npos);
    EXPECT_EQ(html.find("央行开展操作", html.find("</h3>")), std::string::npos) << "the title shows once";
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("src=\"h.htm\""), std::string::npos);
    // Flag 0x08 puts the escaped body in a pre block at font size 1, with an h6 heading for look
    // size 6; flag 0x10 copies the body unescaped right after the heading.
    const std::string pre = BuildNewsHtml(cap, "a<b", 0x08, "h", "t", NewsLookForSize(6));
    EXPECT_NE(pre.find("<h6>"), std::string::npos);
    EXPECT_NE(pre.find("<pre><font size=1>a&lt;b</font></pre>"), std::string::npos);
    const std::string raw = BuildNewsHtml(cap, "<b>x</b>", 0x10, "h", "t", NewsHtmlLook{});
    EXPECT_NE(raw.find("</h3></p><b>x</b><hr"), std::string::npos);
}

TEST(NewsHtml, FrameSourcesRotate)
{
    CNewsAdRotation r;
    // This seed starts the counter at 7, and each Next gives the numbered pair, so four calls
    // reach 07, 08, 09, then 00.
    r.Setup("ad\\head00.htm", "ad\\tail00.htm", "", "", 0, 1765584007); // starts at 7
    std::string h, t;
    r.Next(h, t);
    EXPECT_EQ(h, "ad\\head07.htm");
    EXPECT_EQ(t, "ad\\tail07.htm");
    r.Next(h, t);
    r.Next(h, t);
    r.Next(h, t);
    EXPECT_EQ(h, "ad\\head00.htm") << "wraps after nine";
    // with a second pair the pages alternate; counters past 10 are letters
    r.Setup("a0.htm", "b0.htm", "c0.htm", "d0.htm", 13, 1765584000);
    std::vector<std::string> seen;
    for (int i = 0; i < 26; ++i) {
        r.Next(h, t);
        seen.push_back(h);
    }
    EXPECT_EQ(seen[0], "a0.htm");
    EXPECT_EQ(seen[1], "c0.htm");
    EXPECT_EQ(seen[3], "c1.htm");
    EXPECT_EQ(seen[21], "c0.htm") << "counter 10 leaves the digit";
    EXPECT_EQ(seen[23], "ca.htm");
}

} // namespace
