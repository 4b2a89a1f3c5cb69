#include "market/Crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bit by bit, straight from the definition: reflected, polynomial 0xEDB08320, start 0, no final XOR.
DWORD BitwiseCrc(const std::string& s)
{
    DWORD crc = 0;
    for (unsigned char b : s) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB08320u : crc >> 1;
    }
    return crc;
}

} // namespace

TEST(Crc32, MatchesTheBitwiseDefinition)
{
    Crc32_InitTable();
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    const std::string inputs[] = {"a", "abc", "123456789", all, std::string(1000, '\xff')};
    for (const std::string& s : inputs)
        EXPECT_EQ(Crc32(s.data(), static_cast<int>(s.size())), BitwiseCrc(s)) << s.size();
    // the table is the one the bitwise loop implies
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(g_aCrc32Table[i], BitwiseCrc(std::string(1, static_cast<char>(i)))) << i;
}

TEST(Crc32, EdgeLengthsAndNotTheCommonCrc)
{
    EXPECT_EQ(Crc32("abc", 0), 0u);
    EXPECT_EQ(Crc32("abc", -5), 0u);
    EXPECT_EQ(Crc32(nullptr, 3), 0u);
    // the common CRC-32 of "abc" is 0x352441C2; this variant must differ
    EXPECT_NE(Crc32("abc", 3), 0x352441C2u);
    // prefixes give different values: the length is honoured
    EXPECT_NE(Crc32("abcd", 3), Crc32("abcd", 4));
}
