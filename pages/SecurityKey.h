// The 9-byte lookup key of a 7-byte security key: its cached table index unknown, so that the code
// lookups search for it and never trust a stale index.
#pragma once
#include "platform/core/WinTypes.h"

#include <array>
#include <cstring>

inline std::array<BYTE, 9> SecurityKey9(const BYTE* key7)
{
    std::array<BYTE, 9> k{};
    std::memcpy(k.data(), key7, 7);
    k[7] = k[8] = 0xFF;
    return k;
}
