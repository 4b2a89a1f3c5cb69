/*
 * Exercises the market utility helpers through gtest tables. It covers typed key comparison,
 * binary search and insert positions over a packed record table, fixed-width string copies,
 * thousands grouping, time and integer conversions, price scales and texts, numbered file names,
 * adapter address lookup and the text viewer. The viewer and file-name tests work inside a
 * temporary program folder. The viewer test swaps the system message hook for a capture and
 * restores it afterwards.
 */
#include "market/Utils.h"
#include "platform/core/MsgBox.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

// Copies both values into locals so CompareKey receives pointers to typed keys; the type code
// picks how the pointed-to bytes are read.
template <class T>
int Cmp(T a, T b, int type)
{
    return CompareKey(&a, &b, type);
}

} // namespace

// Per the table, -9 orders unsigned values descending, -6 and -4 compare unsigned, and -5 and -3
// compare signed; codes 0 and -10 report equal whatever the keys. Positive codes compare up to
// that many bytes as unsigned; a shorter string equals any string it prefixes, so the empty string
// equals anything.
TEST(CompareKey, EveryTypeCode)
{
    struct Case {
        const char* what;
        int got;
        int want;
    } cases[] = {
        {"u32 desc: smaller sorts after", Cmp<DWORD>(1, 2, -9), 1},
        {"u32 desc equal", Cmp<DWORD>(7, 7, -9), 0},
        {"u32 desc high bit", Cmp<DWORD>(0x80000000u, 1, -9), -1},
        {"double", Cmp<double>(1.5, 2.5, -8), -1},
        {"double neg", Cmp<double>(-1.0, -2.0, -8), 1},
        {"float", Cmp<float>(2.5f, 2.5f, -7), 0},
        {"float neg", Cmp<float>(-3.0f, 1.0f, -7), -1},
        {"u16 high bit", Cmp<WORD>(0x8000, 1, -6), 1},
        {"i16 negative", Cmp<int16_t>(-1, 1, -5), -1},
        {"u32 -4 high bit", Cmp<DWORD>(0x80000000u, 1, -4), 1},
        {"u32 -2", Cmp<DWORD>(3, 4, -2), -1},
        {"i32 -3 negative", Cmp<int32_t>(-5, 1, -3), -1},
        {"i32 -1", Cmp<int32_t>(9, 1, -1), 1},
        {"code 0 always equal", Cmp<int32_t>(9, 1, 0), 0},
        {"code -10 always equal", Cmp<int32_t>(9, 1, -10), 0},
        {"bytes unsigned", CompareKey("\x80", "\x7f", 1), 1},
        {"bytes within n", CompareKey("abcx", "abcy", 3), 0},
        {"bytes differ", CompareKey("abd", "abc", 3), 1},
        {"prefix equal", CompareKey("abc", "abcdef", 6), 0},
        {"prefix equal reversed", CompareKey("abcdef", "abc", 6), 0},
        {"empty equals anything", CompareKey("", "zzz", 3), 0},
    };
    // Each failure prints the case text, since the results were all computed while the array was
    // built.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

namespace {

#pragma pack(push, 1)
// Packing with one pad byte puts the key at offset 1, unaligned, so the comparison must read keys
// at nKeyOffset without assuming alignment.
struct Rec {
    char pad;
    union {
        DWORD u32;
        int32_t i32;
        WORD u16;
        int16_t i16;
        float f;
        double d;
        char s[6];
    } k;
};
#pragma pack(pop)

// One table per type code, its four records already in that code's order.
struct TypeCase {
    int type;
    std::vector<Rec> sorted; // ascending in the order of the type code
    Rec between;             // a key that sorts between sorted[1] and sorted[2]
};

// Value-initialising zeroes the pad byte and every union byte the fill leaves alone, so no stray
// bytes enter a comparison.
template <class F>
Rec Make(F fill)
{
    Rec r{};
    fill(r);
    return r;
}

std::vector<TypeCase> TypeCases()
{
    std::vector<TypeCase> v;
    auto u32 = [](DWORD x) { return Make([=](Rec& r) { r.k.u32 = x; }); };
    auto i32 = [](int32_t x) { return Make([=](Rec& r) { r.k.i32 = x; }); };
    auto u16 = [](WORD x) { return Make([=](Rec& r) { r.k.u16 = x; }); };
    auto i16 = [](int16_t x) { return Make([=](Rec& r) { r.k.i16 = x; }); };
    auto f = [](float x) { return Make([=](Rec& r) { r.k.f = x; }); };
    auto d = [](double x) { return Make([=](Rec& r) { r.k.d = x; }); };
    // strncpy writes no terminator for a six-character code; with code 6 only those six bytes are
    // compared.
    auto s = [](const char* x) { return Make([=](Rec& r) { std::strncpy(r.k.s, x, 6); }); };
    // Under -9 the order is descending, so 45 falls between 50 and 40, at index 2.
    v.push_back({-9, {u32(0x90000000u), u32(50), u32(40), u32(1)}, u32(45)});
    v.push_back({-8, {d(-2.5), d(0.0), d(1.25), d(1e9)}, d(0.5)});
    v.push_back({-7, {f(-2.5f), f(0.0f), f(1.25f), f(1e9f)}, f(0.5f)});
    // 0x8000 and 0xFFFF follow 100 only because -6 compares unsigned; 0x7FFF sits between 100 and
    // 0x8000.
    v.push_back({-6, {u16(1), u16(100), u16(0x8000), u16(0xFFFF)}, u16(0x7FFF)});
    v.push_back({-5, {i16(-300), i16(-1), i16(5), i16(300)}, i16(0)});
    // -4 and -2 share the same records, as do -3 and -1, so each pair must give the same order.
    v.push_back({-4, {u32(1), u32(100), u32(0x80000000u), u32(0xFFFFFFFFu)}, u32(200)});
    v.push_back({-2, {u32(1), u32(100), u32(0x80000000u), u32(0xFFFFFFFFu)}, u32(200)});
    v.push_back({-3, {i32(-70000), i32(-1), i32(5), i32(70000)}, i32(0)});
    v.push_back({-1, {i32(-70000), i32(-1), i32(5), i32(70000)}, i32(0)});
    v.push_back({6, {s("000001"), s("600000"), s("600009"), s("\xb0\xa1")}, s("600004")});
    return v;
}

} // namespace

// Each record must be found at its own index with flag 0, and a key between the middle records
// must be missing from the search, with insert position 2 and flag 1.
TEST(SortedTable, SearchAndInsertPositionForEveryTypeCode)
{
    for (const TypeCase& tc : TypeCases()) {
        SortTable t;
        t.pBase = tc.sorted.data();
        t.nRecSize = sizeof(Rec);
        t.nKeyOffset = 1;
        t.nKeyType = static_cast<int16_t>(tc.type);
        t.nLow = 0;
        t.nHigh = static_cast<int16_t>(tc.sorted.size() - 1);
        for (int i = 0; i < static_cast<int>(tc.sorted.size()); ++i) {
            EXPECT_EQ(BinarySearchRecord(&t, &tc.sorted[i].k), i) << tc.type;
            int flag = -1;
            EXPECT_EQ(FindInsertPosition(&t, &tc.sorted[i].k, &flag), i) << tc.type;
            EXPECT_EQ(flag, 0) << tc.type;
        }
        EXPECT_EQ(BinarySearchRecord(&t, &tc.between.k), -1) << tc.type;
        int flag = -1;
        EXPECT_EQ(FindInsertPosition(&t, &tc.between.k, &flag), 2) << tc.type;
        EXPECT_EQ(flag, 1) << tc.type;
        // before the first and after the last
        t.nLow = 1;
        // Narrowing the range to records 1 and 2: a key before it inserts at 1 with flag 1, and a
        // key after it inserts at 3 with flag 2.
        t.nHigh = 2;
        EXPECT_EQ(FindInsertPosition(&t, &tc.sorted[0].k, &flag), 1) << tc.type;
        EXPECT_EQ(flag, 1) << tc.type;
        EXPECT_EQ(FindInsertPosition(&t, &tc.sorted[3].k, &flag), 3) << tc.type;
        EXPECT_EQ(flag, 2) << tc.type;
        // a search outside the range finds nothing
        EXPECT_EQ(BinarySearchRecord(&t, &tc.sorted[3].k), -1) << tc.type;
    }
}

// Only pBase, nRecSize and nKeyType are set here, so the rest comes from SortTable's defaults,
// which make an empty range: insert at 0 with flag 2. An inverted range or a null table gives -1.
TEST(SortedTable, EmptyNullAndInvalidRanges)
{
    Rec r{};
    SortTable empty;
    empty.pBase = &r;
    empty.nRecSize = sizeof r;
    empty.nKeyType = -4;
    int flag = -1;
    EXPECT_EQ(FindInsertPosition(&empty, &r.k, &flag), 0);
    EXPECT_EQ(flag, 2);
    EXPECT_EQ(BinarySearchRecord(&empty, &r.k), -1);
    EXPECT_EQ(BinarySearchRecord(nullptr, &r.k), -1);
    SortTable bad = empty;
    bad.nLow = 3;
    bad.nHigh = 1;
    EXPECT_EQ(FindInsertPosition(&bad, &r.k, &flag), -1);
    EXPECT_EQ(FindInsertPosition(nullptr, &r.k, &flag), -1);
}

TEST(FixedStrings, CopiesPadAndTrim)
{
    char buf[16];
    // Filling with 'x' makes a missing pad or a missing terminator show up in the string checks.
    std::memset(buf, 'x', sizeof buf);
    // Copying stops at the embedded zero and blanks fill up to 5; a longer source is cut at 5.
    CopyPadBlanks(buf, "ab\0zz", 5);
    EXPECT_STREQ(buf, "ab   ");
    CopyPadBlanks(buf, "abcdefgh", 5);
    EXPECT_STREQ(buf, "abcde");

    // Only trailing blanks go; inner ones stay, and an all-blank source leaves an empty string.
    CopyTrimRight(buf, "ab  c   ", 8);
    EXPECT_STREQ(buf, "ab  c");
    CopyTrimRight(buf, "     ", 5);
    EXPECT_STREQ(buf, "");

    // The return value is the count copied, capped at the limit: 3 for a short source, 6 for a
    // long one.
    EXPECT_EQ(CopyMax(buf, "abc", 6), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(CopyMax(buf, "abcdefgh", 6), 6);
    EXPECT_STREQ(buf, "abcdef");

    std::string t = "bc";
    InsertChar(t, 'a');
    EXPECT_EQ(t, "abc");
    EXPECT_EQ(ClampNonNegative(-3), 0);
    EXPECT_EQ(ClampNonNegative(3), 3);
}

// Digits after the point are grouped from the point rightward, so .8912 becomes .891,2; the sign
// and a trailing point pass through untouched.
TEST(ThousandsSeparators, GroupsIntegerAndDecimalDigits)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1234567.8912", "1,234,567.891,2"},
        {"-1234567.8912", "-1,234,567.891,2"},
        {"123", "123"},
        {"1234", "1,234"},
        {"123456", "123,456"},
        {"-12", "-12"},
        {"0.5", "0.5"},
        {"1000.", "1,000."},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        InsertThousandsSeparators(s, ',');
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(DateTime, ConversionsBetweenTimeValuesAndIntegers)
{
    // TZ is Asia/Shanghai in the tests: 2025-01-06 09:30:15 local
    const time_t t = 1736127015;
    EXPECT_EQ(TimeToInt(t), 20250106);
    // The second argument switches to month-day-hour-minute form; the month has no leading zero,
    // so the result has seven digits.
    EXPECT_EQ(TimeToInt(t, true), 1060930);
    EXPECT_EQ(TimeToDayStart(t), 1736092800);
    EXPECT_EQ(TimeToDayStart(22118400), 0);
    EXPECT_EQ(IntToCTime(20250106), 1736092800);

    const time_t now = 1736127015; // January 2025
    struct Case {
        int value;
        int yyyymmdd;
        int hhmm;
    } cases[] = {
        {20251301, 20250101, 0},                              // month 13 becomes 1
        {20250232, 20250201, 0},                              // day 32 becomes 1
        {20250000, 20250101, 0},    {1060930, 20250106, 930}, // mmddhhmm of this year
        {12311500, 20241231, 1500},                           // a month ahead of today: last year
        {20400101, 20400101, 0},                              // beyond 2038
    };
    for (const auto& c : cases) {
        // Month 13 and day 32 fall back to 1, values under eight digits are month-day-hour-minute
        // in now's year, and a later one than now moves to the year before.
        time_t v = IntToCTimeAt(c.value, now);
        struct tm tmv {};
        localtime_r(&v, &tmv);
        EXPECT_EQ(TimeToInt(v), c.yyyymmdd) << c.value;
        EXPECT_EQ(tmv.tm_hour * 100 + tmv.tm_min, c.hhmm) << c.value;
    }
}

TEST(SmallHelpers, ScalesExchangeNamesAndPriceTexts)
{
    struct SCase {
        int code;
        int scale;
    } scales[] = {{0, 1}, {1, 10}, {2, 100}, {3, 1000}, {4, 10000}, {5, 1}, {-1, 1}, {0x102, 100}};
    // Codes 0 to 4 give powers of ten and out-of-range codes give 1; 0x102 maps as 2 does.
    for (const auto& c : scales)
        EXPECT_EQ(PriceDecimalsToScale(c.code), c.scale) << c.code;

    EXPECT_STREQ(GetExchangeValue('0'), "上期");
    EXPECT_STREQ(GetExchangeValue('1'), "大连");
    EXPECT_STREQ(GetExchangeValue('2'), "郑州");
    EXPECT_STREQ(GetExchangeValue('3'), "能源");
    EXPECT_STREQ(GetExchangeValue('5'), "中金");
    EXPECT_STREQ(GetExchangeValue('9'), "");

    struct PCase {
        float v;
        const char* text;
    } prices[] = {{12.5f, "12.5"}, {12.0f, "12"}, {12.25f, "12.25"}, {0.0f, "0"}, {-3.1f, "-3.1"}, {1.0f, "1"}};
    // Trailing zeros and a bare point are dropped, so 12.0 prints as 12.
    for (const auto& c : prices)
        EXPECT_EQ(FormatPriceTrim(c.v), c.text) << c.v;
}

TEST(NumberedFileNames, NeverReuseANumberAndSkipExistingFiles)
{
    bvtest::TempProgramDir dir;
    std::set<std::string> seen;
    std::string first = MakeNumberedFileName("phtemp", "day", "tmp");
    EXPECT_EQ(first.rfind("phtemp\\day", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
    seen.insert(first);
    // the next number is taken even though the first file was never created
    std::string second = MakeNumberedFileName("phtemp\\", "day", "tmp");
    // The counter moves on even though no file was created, so the second name must differ from
    // the first.
    EXPECT_TRUE(seen.insert(second).second);
    // an existing file is skipped
    std::string third = MakeNumberedFileName("", "f", "");
    // The number follows the one-letter prefix; creating the file for n+1 makes the next call skip
    // to n+2.
    int n = std::stoi(third.substr(1));
    dir.write("f" + std::to_string(n + 1), "x");
    std::string fourth = MakeNumberedFileName("", "f", "");
    EXPECT_EQ(fourth, "f" + std::to_string(n + 2));
}

TEST(MacAddress, AdapterOfTheAddressOrABlank)
{
    EXPECT_EQ(GetMacAddress("192.0.2.123"), " "); // documentation range: held by no adapter
    EXPECT_EQ(GetMacAddress("not an address"), " ");
    // The loopback may list no hardware address, so only a non-blank answer is checked.
    std::string lo = GetMacAddress("127.0.0.1");
    // loopback has an all-zero hardware address where the system lists one
    if (lo != " ") {
        EXPECT_EQ(lo, "000000000000");
    }
}

TEST(TextFileViewer, ShowsSmallFilesAndRefusesOthersWithAMessage)
{
    bvtest::TempProgramDir dir;
    dir.write("readme.txt", "第一行\r\nline 2");
    static std::string s_text, s_title;
    // The hook captures text and title instead of showing a window; statics are used because the
    // lambda converts to a plain function pointer and cannot capture.
    g_pfnShowSystemMessage = [](const char* text, const char* title, int) {
        s_text = text;
        s_title = title;
    };
    // Emptying the log first means only this test's prompts are counted.
    ClearPrompts();
    EXPECT_EQ(ShowTextFile("说明", "readme.txt", 100, 0), 1);
    EXPECT_EQ(s_text, "第一行\r\nline 2");
    EXPECT_EQ(s_title, "说明");
    EXPECT_TRUE(GetPromptLog().empty());

    // A limit of 5 is below the file's byte length, so it is refused; the missing file is refused
    // too, each adding one prompt in order.
    EXPECT_EQ(ShowTextFile("说明", "readme.txt", 5, 0), 0);
    EXPECT_EQ(ShowTextFile("说明", "missing.txt", 100, 0), 0);
    ASSERT_EQ(GetPromptLog().size(), 2u);
    EXPECT_EQ(std::string(GetPromptLog()[0].text), "文件太长!");
    EXPECT_EQ(std::string(GetPromptLog()[1].text), "打开文件失败!");
    ClearPrompts();
    // Resetting the hook keeps later tests from writing into these statics.
    g_pfnShowSystemMessage = nullptr;
}
