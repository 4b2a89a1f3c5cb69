#include "trading/TradeTables.h"

#include <algorithm>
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

namespace {

BYTE SidesOf(const TRADEPOSITION& p) { return BYTE((p.nLong > 0 ? 1 : 0) | (p.nShort > 0 ? 2 : 0)); }

} // namespace

void CPositionTable::TakeAccountRows(WORD accountId)
{
    std::vector<PLACE> places;
    for (std::size_t k = 0; k < m_arrPosition.GetSize(); ++k) {
        const TRADEPOSITION& p = m_arrPosition[k];
        if (p.acc.wId != accountId)
            continue;
        PLACE pl{};
        pl.cExchange = p.cExchange;
        std::memcpy(pl.szCode, p.szCode, sizeof pl.szCode);
        pl.bHedge = p.bHedge;
        pl.bSides = SidesOf(p);
        places.push_back(pl);
    }
    for (std::size_t k = m_arrPosition.GetSize(); k-- > 0;)
        if (m_arrPosition[k].acc.wId == accountId)
            m_arrPosition.RemoveAt(k);
    // an answer cut short took fewer rows than it found: the places of the rows it did not bring
    // back are kept behind the ones it did
    auto it = m_mapPlaces.find(accountId);
    if (it != m_mapPlaces.end())
        for (const PLACE& old : it->second)
            if (std::none_of(places.begin(), places.end(), [&](const PLACE& p) {
                    return p.cExchange == old.cExchange && p.bHedge == old.bHedge && p.bSides == old.bSides &&
                           std::memcmp(p.szCode, old.szCode, sizeof p.szCode) == 0;
                }))
                places.push_back(old);
    m_mapPlaces[accountId] = std::move(places);
}

std::size_t CPositionTable::InsertInPlace(const TRADEPOSITION& p)
{
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const WORD account = p.acc.wId; // a packed record's field: copied, never bound by reference
    const auto found = m_mapPlaces.find(account);
    // the row's rank among its account's last places; unknown rows rank after all of them
    const auto rank = [&](const TRADEPOSITION& r) {
        if (found == m_mapPlaces.end())
            return kNone;
        const BYTE sides = SidesOf(r);
        const std::vector<PLACE>& v = found->second;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i].cExchange == r.cExchange && v[i].bHedge == r.bHedge &&
                (sides == 0 || v[i].bSides == 0 || (sides & v[i].bSides) != 0) &&
                std::memcmp(v[i].szCode, r.szCode, sizeof r.szCode) == 0)
                return i;
        return kNone;
    };
    const std::size_t mine = rank(p);
    std::size_t at = m_arrPosition.GetSize();
    while (at > 0) {
        const TRADEPOSITION& before = m_arrPosition[at - 1];
        if (before.acc.wId == p.acc.wId ? rank(before) <= mine || mine == kNone : before.acc.wHint <= p.acc.wHint)
            break;
        --at;
    }
    if (m_arrPosition.IsEmpty())
        m_arrPosition.Reserve(800);
    m_arrPosition.Add(p);
    for (std::size_t i = m_arrPosition.GetSize() - 1; i > at; i--)
        std::swap(m_arrPosition[i], m_arrPosition[i - 1]);
    return at;
}
