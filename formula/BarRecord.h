// The bar every chart array holds and every indicator computes over: seven little-endian i32.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct BARRECORD {
    std::int32_t nTime; // seconds since 1970 (local calendar); the day for daily and longer bars
    std::int32_t nOpen; // scaled prices (the security's divisor)
    std::int32_t nHigh;
    std::int32_t nLow;
    std::int32_t nClose;
    std::int32_t nVolume;
    std::int32_t nExtra; // amount for stocks, open interest for contracts that carry it
};
#pragma pack(pop)
static_assert(sizeof(BARRECORD) == 28);
