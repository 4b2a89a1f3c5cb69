// An ex-rights block as a user's file may hold it: read into records, then day bars adjusted by them in
// every mode; any bytes give defined prices (no cast of a price past the range) and no read past the block.
#include "charts/core/ExRights.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    // the first two bytes are the index entry's event and item counts, the rest the block
    const int events = data[0] % 16, items = data[1] % 32;
    const double divisor = (data[2] & 1) ? 1000 : 100;
    ExRights exr;
    if (!ParseExRightsBlock(data + 3, size - 3, events, items, divisor, exr))
        return 0;
    if (exr.aRecs.size() != static_cast<std::size_t>(events))
        std::abort();
    std::vector<Bar> bars;
    for (int d = 0; d < 8; ++d) // one bar a year, each side of the events' dates
        bars.push_back(
            Bar{static_cast<std::int32_t>(1'000'000'000 + d * 31'536'000), 20000, 21000, 19000, 20500, 100, 5});
    std::vector<Bar> out(bars.size());
    for (int mode : {ADJUST_FORWARD, ADJUST_BACKWARD, ADJUST_FIXED})
        AdjustBars(bars.data(), static_cast<int>(bars.size()), out.data(), exr.aRecs, mode);
    return 0;
}
