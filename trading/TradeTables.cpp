#include "trading/TradeTables.h"

#include <cstdio>
#include <cstdlib>

namespace {

// How many times this thread holds a lock of each rank (any table set).
thread_local int t_anHeld[static_cast<int>(TableRank::Count)] = {};

} // namespace

void CTableLock::lock()
{
#ifndef NDEBUG
    const int r = static_cast<int>(m_rank);
    if (t_anHeld[r] == 0)
        for (int k = r + 1; k < static_cast<int>(TableRank::Count); ++k)
            if (t_anHeld[k] > 0) {
                std::fprintf(stderr, "trade table lock of rank %d taken while holding rank %d\n", r, k);
                std::abort();
            }
#endif
    m_mtx.lock();
    ++t_anHeld[static_cast<int>(m_rank)];
}

void CTableLock::unlock()
{
    --t_anHeld[static_cast<int>(m_rank)];
    m_mtx.unlock();
}
