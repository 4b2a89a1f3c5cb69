// Id -> handler tables: a window's command, control or message dispatcher looks the id up in a table of
// {first id, last id, handler} instead of switching over numbers. The first entry whose range holds the
// id wins, so an entry that must take an id out of a wider range comes before it.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <utility>

template <class Fn>
struct IdHandler {
    UINT nFirst;
    UINT nLast;
    Fn pfn;
    constexpr IdHandler(UINT id, Fn fn) : nFirst(id), nLast(id), pfn(fn) {}
    constexpr IdHandler(UINT first, UINT last, Fn fn) : nFirst(first), nLast(last), pfn(fn) {}
};

// the handler of id, nullptr when the table has none
template <class Fn, std::size_t N>
constexpr Fn FindIdHandler(const IdHandler<Fn> (&table)[N], UINT id)
{
    for (const IdHandler<Fn>& e : table)
        if (id >= e.nFirst && id <= e.nLast)
            return e.pfn;
    return nullptr;
}

// calls obj's handler of id with args; false when the table has none
template <class T, class Fn, std::size_t N, class... Args>
bool CallIdHandler(const IdHandler<Fn> (&table)[N], T* obj, UINT id, Args&&... args)
{
    const Fn fn = FindIdHandler(table, id);
    if (!fn)
        return false;
    (obj->*fn)(std::forward<Args>(args)...);
    return true;
}
