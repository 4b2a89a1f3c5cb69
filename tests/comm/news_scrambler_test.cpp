// The news stream routine: what the station scrambles comes back whole, blanks and the reserved
// bytes are never produced where they were not, lengths above 200 are refused, and texts go in
// 200-byte pieces keyed by their number.
#include "comm/NewsScrambler.h"
#include "sim/station/News.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

bool Reserved(unsigned char x) { return x == 0 || x == 2 || x == 3 || x == 6 || (x >= 0x1C && x <= 0x20); }

TEST(NewsScrambler, StationCorpusComesBackWhole)
{
    sim::CSimNews news(11, 1765584000, 120, 0);
    ASSERT_EQ(news.Items().size(), 120u);
    int nLong = 0;
    for (const auto& it : news.Items()) {
        std::string t = it.strTitle;
        ASSERT_TRUE(ScrambleNewsText(t.data(), static_cast<long>(it.dwId), it.wType, 0, static_cast<int>(t.size())));
        EXPECT_NE(t, it.strTitle);
        DescrambleNewsText(t.data(), static_cast<long>(it.dwId), it.wType, 0, static_cast<int>(t.size()));
        EXPECT_EQ(t, it.strTitle);
        std::string x = it.strText;
        nLong += x.size() > 2 * NEWS_PIECE ? 1 : 0;
        ASSERT_TRUE(ScrambleNewsPieces(x.data(), x.size(), static_cast<long>(it.dwId), it.wType));
        DescrambleNewsPieces(x.data(), x.size(), static_cast<long>(it.dwId), it.wType);
        EXPECT_EQ(x, it.strText);
    }
    EXPECT_GT(nLong, 30) << "many texts span several pieces";
}

TEST(NewsScrambler, BlanksStayAndReservedBytesAreNeverMade)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        std::string in(200, '\0');
        for (char& c : in)
            c = static_cast<char>(rng() % 4 == 0 ? ' ' : rng() & 0xFF);
        std::string out = in;
        ASSERT_EQ(DescrambleNewsText(out.data(), static_cast<long>(rng() % 100000), static_cast<long>(rng() % 50),
                                     static_cast<long>(round % 3), 200),
                  200);
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i] == ' ') {
                EXPECT_EQ(out[i], ' ');
            }
            if (out[i] != in[i]) {
                EXPECT_FALSE(Reserved(static_cast<unsigned char>(out[i])));
            }
        }
    }
}

TEST(NewsScrambler, LengthRulesAndPieces)
{
    // above 200: refused, nothing changed; 0: up to the NUL
    std::string big(201, 'x');
    EXPECT_EQ(DescrambleNewsText(big.data(), 1, 2, 0, 201), -1);
    EXPECT_EQ(big, std::string(201, 'x'));
    char z[] = "abc";
    EXPECT_EQ(DescrambleNewsText(z, 1, 2, 0, 0), 3);
    std::string s(201, 'q');
    EXPECT_FALSE(ScrambleNewsText(s.data(), 1, 2, 0, 201));

    // 200 bytes are one piece keyed 1; 201 are that and a second piece of one byte keyed 2
    std::string a(201, 'm'), b = a;
    DescrambleNewsPieces(a.data(), 200, 7, 3);
    DescrambleNewsText(b.data(), 7, 3, 1, 200);
    EXPECT_EQ(a.substr(0, 200), b.substr(0, 200));
    std::string c(201, 'm'), d = c;
    DescrambleNewsPieces(c.data(), 201, 7, 3);
    DescrambleNewsText(d.data(), 7, 3, 1, 200);
    DescrambleNewsText(d.data() + 200, 7, 3, 2, 1);
    EXPECT_EQ(c, d);
    // the title key (c = 0) is not the first piece's key
    std::string t1(40, 'k'), t2 = t1;
    DescrambleNewsText(t1.data(), 7, 3, 0, 40);
    DescrambleNewsText(t2.data(), 7, 3, 1, 40);
    EXPECT_NE(t1, t2);
}

} // namespace
