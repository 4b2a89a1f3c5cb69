// The arbitrage legs' requests (0x49x8 for a stock leg, 0xC9x8 for a futures leg, period code in the
// low byte) answered with the bars of the plain K-line request they stand for, under the leg's type.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>

namespace sim {
bool IsArbLegRequest(WORD t);
// the 21-byte K-line request of a leg request (19 bytes, or 26 with leg B's key); empty when too short
std::string LegAsKLineRequest(const std::string& leg);
} // namespace sim
