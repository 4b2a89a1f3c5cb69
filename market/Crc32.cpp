/*
 * Builds the CRC table at compile time and folds a buffer byte by byte into a reflected CRC.
 * g_aCrc32Table is a copy of that table for code that reads the global. Crc32 itself reads only
 * the compile-time table, so writes to the global never change its result.
 */
#include "market/Crc32.h"

#include <array>

namespace {

constexpr DWORD kPoly = 0xEDB08320;

constexpr std::array<DWORD, 256> MakeTable()
{
    std::array<DWORD, 256> t{};
    for (DWORD i = 0; i < 256; ++i) {
        DWORD c = 0, d = i;
        for (int k = 0; k < 8; ++k) {
            // One bit of i per step, lowest first, is taken from d; this yields the reflected
            // table entry for i.
            c = ((c ^ d) & 1) ? (c >> 1) ^ kPoly : c >> 1;
            d >>= 1;
        }
        t[i] = c;
    }
    return t;
}

constexpr std::array<DWORD, 256> kTable = MakeTable();

} // namespace

DWORD g_aCrc32Table[256] = {
#define E(i) kTable[i], kTable[i + 1], kTable[i + 2], kTable[i + 3]
#define E16(i) E(i), E(i + 4), E(i + 8), E(i + 12)
    E16(0),   E16(16),  E16(32),  E16(48),  E16(64),  E16(80),  E16(96),  E16(112),
    E16(128), E16(144), E16(160), E16(176), E16(192), E16(208), E16(224), E16(240),
#undef E16
#undef E
};

void Crc32_InitTable()
{
    for (int i = 0; i < 256; ++i)
        g_aCrc32Table[i] = kTable[i];
}

DWORD Crc32(const void* buf, int len)
{
    if (!buf || len < 1)
        return 0;
    const BYTE* p = static_cast<const BYTE*>(buf);
    DWORD crc = 0;
    for (int i = 0; i < len; ++i)
        crc = (crc >> 8) ^ kTable[(p[i] ^ crc) & 0xFF];
    return crc;
}
