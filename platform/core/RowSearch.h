// Binary search over rows reached by index: records whose size is known only at run time, or keys
// read through a table. std::lower_bound does the search over a counting iterator; the ranges
// algorithms would say it shorter but not every compiler the project builds with takes them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>

class CRowIter {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    using pointer = const int*;
    using reference = int;

    explicit CRowIter(int row) : m_nRow(row) {}
    int operator*() const { return m_nRow; }
    CRowIter& operator++()
    {
        ++m_nRow;
        return *this;
    }
    CRowIter operator++(int)
    {
        CRowIter old = *this;
        ++m_nRow;
        return old;
    }
    CRowIter& operator--()
    {
        --m_nRow;
        return *this;
    }
    CRowIter& operator+=(difference_type n)
    {
        m_nRow += static_cast<int>(n);
        return *this;
    }
    difference_type operator-(const CRowIter& o) const { return m_nRow - o.m_nRow; }
    bool operator==(const CRowIter& o) const { return m_nRow == o.m_nRow; }

private:
    int m_nRow;
};

// The first row of [lo, hi) whose key (keyOf(row)) is not before `key` in `less` order, hi when
// there is none; the rows' keys are sorted in that order.
template <class Key, class KeyOf, class Less = std::less<>>
int LowerBoundRow(int lo, int hi, const Key& key, KeyOf keyOf, Less less = {})
{
    const CRowIter it = std::lower_bound(CRowIter(lo), CRowIter(std::max(lo, hi)), key,
                                         [&](int row, const Key& k) { return less(keyOf(row), k); });
    return *it;
}
