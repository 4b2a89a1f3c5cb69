// Bounds of the values that the trading side does arithmetic on. Records read back from day files
// are held to them, and sums and differences of volumes are taken wide, so that a value from a
// damaged or edited file (or from the wire) never wraps into a volume that goes out in an order.
#pragma once
#include "trading/TradeRecords.h"

#include <cmath>
#include <initializer_list>

// More lots than any exchange lets one order, position or fill carry, and far below 2^31: the sum or
// difference of two values in range never wraps.
constexpr LONG kMaxLots = 100000000;
// Above any contract's price, and below 2^31: a price in range also fits an int when shown whole.
constexpr double kMaxPrice = 1e9;

inline bool LotsInRange(long long v) { return v >= -kMaxLots && v <= kMaxLots; }
inline bool PriceInRange(double p) { return std::isfinite(p) && std::fabs(p) <= kMaxPrice; }
inline bool AllFinite(std::initializer_list<double> v)
{
    for (double d : v)
        if (!std::isfinite(d))
            return false;
    return true;
}
// A wide result held to the lot range.
inline LONG ClampLots(long long v)
{
    return static_cast<LONG>(v < -kMaxLots ? -kMaxLots : v > kMaxLots ? kMaxLots : v);
}

// Lots of an order still open: volume minus filled volume. false (open 0) when either value lies
// outside the lot range, which no order can have.
inline bool OpenLots(const TRADEORDER& o, LONG& open)
{
    const LONG volume = o.nVolume, filled = o.nFilled;
    open = 0;
    if (!LotsInRange(volume) || !LotsInRange(filled))
        return false;
    open = volume - filled;
    return true;
}
