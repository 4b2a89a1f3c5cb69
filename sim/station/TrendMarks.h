// The marks of a stock's intraday trend (0x0B30-0x0B3F): the day's largest deals on the tape, each a
// note at its minute.
#pragma once
#include <string>

namespace sim {
class CSimMarket;
// the answer to a mark request ({type, tag 0x73F3 at 8, the 7-byte key at 12}); empty for a request
// that is not one or names no stock
std::string BuildTrendMarkAnswer(const std::string& request, CSimMarket& market);
} // namespace sim
