// One-minute bars of a random walk, the same on every run: the history the chart benchmarks draw.
#pragma once
#include "charts/core/KLineCore.h"

#include <algorithm>
#include <vector>

// n bars a minute apart from firstTime (seconds)
inline std::vector<Bar> RandomWalkBars(int n, int firstTime = 0)
{
    std::vector<Bar> v(static_cast<std::size_t>(n));
    unsigned s = 11;
    int close = 10000;
    for (int i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        const int o = close;
        close = std::max(100, close + static_cast<int>((s >> 16) % 201) - 100);
        v[static_cast<std::size_t>(i)] = Bar{firstTime + 60 * i,
                                             o,
                                             std::max(o, close) + 20,
                                             std::min(o, close) - 20,
                                             close,
                                             1000 + static_cast<int>((s >> 8) % 5000),
                                             0};
    }
    return v;
}
