// Growable arrays with the growth rule the program's record tables were tuned for: without an explicit
// grow-by, each reallocation adds size/8 elements, at least 4 and at most 1024.
#pragma once
#include "platform/core/String.h"
#include "platform/core/WinTypes.h"

#include <algorithm>
#include <cassert>
#include <vector>

// m_nMaxSize follows this class's own growth rule. The vector's real capacity may be larger after
// reserve.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
public:
    CArray() = default;
    CArray(const CArray&) = default;
    CArray& operator=(const CArray&) = default;
    CArray(CArray&&) noexcept = default;
    CArray& operator=(CArray&&) noexcept = default;
    virtual ~CArray() = default;

    int GetSize() const { return static_cast<int>(m_data.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_data.empty(); }
    // elements the current allocation holds
    int GetCapacity() const { return m_nMaxSize; }

    // growBy < 0 keeps the current rule; 0 restores the default size/8 rule
    void SetSize(int newSize, int growBy = -1)
    {
        // A negative grow-by leaves m_nGrowBy as it is, and any other value is stored before
        // sizing.
        if (growBy >= 0)
            m_nGrowBy = growBy;
        if (newSize <= 0) {
            // Swapping with an empty vector frees the storage, unlike clear.
            std::vector<TYPE>().swap(m_data);
            m_nMaxSize = 0;
            return;
        }
        if (newSize > m_nMaxSize) {
            int newMax;
            // With the default grow-by of 0, the first allocation is exactly newSize.
            if (m_nMaxSize == 0) {
                newMax = std::max(newSize, m_nGrowBy);
            } else {
                int step = m_nGrowBy;
                if (step == 0)
                    step = std::clamp(GetSize() / 8, 4, 1024);
                // A large request wins over the step. At size 40 with capacity 40, SetSize(100)
                // reserves 100 rather than 45.
                newMax = std::max(newSize, m_nMaxSize + step);
            }
            m_data.reserve(static_cast<std::size_t>(newMax));
            m_nMaxSize = newMax;
        }
        // Shrinking keeps m_nMaxSize. Growing value-initializes the new elements.
        m_data.resize(static_cast<std::size_t>(newSize));
    }

    void RemoveAll() { SetSize(0); }

    // Callers must keep 0 <= i < GetSize(). check() enforces this only through assert, which does
    // nothing under NDEBUG.
    const TYPE& GetAt(int i) const { return m_data[check(i)]; }
    TYPE& GetAt(int i) { return m_data[check(i)]; }
    void SetAt(int i, ARG_TYPE v) { m_data[check(i)] = v; }
    TYPE& ElementAt(int i) { return m_data[check(i)]; }
    const TYPE& ElementAt(int i) const { return m_data[check(i)]; }
    TYPE& operator[](int i) { return m_data[check(i)]; }
    const TYPE& operator[](int i) const { return m_data[check(i)]; }
    // An empty array gives nullptr, not a dangling data pointer.
    TYPE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }
    const TYPE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }

    void SetAtGrow(int i, ARG_TYPE v)
    {
        // Negative indexes are ignored silently.
        if (i < 0)
            return;
        // Writing past the end fills the gap with default values. SetAtGrow(5, x) on 2 elements
        // leaves 2 to 4 default and 5 equal to x.
        if (i >= GetSize()) {
            TYPE copy(v); // v may live inside the array that is about to move
            SetSize(i + 1);
            m_data[static_cast<std::size_t>(i)] = std::move(copy);
            return;
        }
        m_data[static_cast<std::size_t>(i)] = v;
    }
    // index of the new element
    int Add(ARG_TYPE v)
    {
        // Growth follows the SetSize rule, so repeated Adds reallocate in steps rather than per
        // element.
        int i = GetSize();
        SetAtGrow(i, v);
        return i;
    }
    // old size (the index of the first appended element)
    int Append(const CArray& src)
    {
        int old = GetSize();
        // Appending to itself works on a copy, because SetSize may reallocate the storage that
        // src's iterators point into.
        if (&src == this) {
            CArray copy(src);
            return Append(copy);
        }
        SetSize(old + src.GetSize());
        std::copy(src.m_data.begin(), src.m_data.end(), m_data.begin() + old);
        return old;
    }
    void Copy(const CArray& src)
    {
        // Copying onto itself is a no-op. Copying a shorter array keeps the larger m_nMaxSize.
        if (&src == this)
            return;
        SetSize(src.GetSize());
        std::copy(src.m_data.begin(), src.m_data.end(), m_data.begin());
    }

    void InsertAt(int i, ARG_TYPE v, int count = 1)
    {
        if (i < 0 || count <= 0)
            return;
        // v is copied before SetSize, since v may refer to an element that moves.
        TYPE copy(v);
        int old = GetSize();
        // An index at or past the end pads with defaults up to i and then fills count copies.
        if (i >= old) {
            SetSize(i + count);
        } else {
            SetSize(old + count);
            // The tail is shifted right by count. [a,b,c] with InsertAt(1,x,2) becomes
            // [a,x,x,b,c].
            std::move_backward(m_data.begin() + i, m_data.begin() + old, m_data.begin() + old + count);
        }
        std::fill(m_data.begin() + i, m_data.begin() + i + count, copy);
    }
    void InsertAt(int start, const CArray* src)
    {
        if (!src || src->IsEmpty() || start < 0)
            return;
        // Works on a copy so an array can be inserted into itself. The first element opens the
        // gap, and then the whole copy is written over it.
        CArray copy(*src);
        InsertAt(start, copy.m_data[0], copy.GetSize());
        std::copy(copy.m_data.begin(), copy.m_data.end(), m_data.begin() + start);
    }
    // out-of-range parts of the span are ignored
    void RemoveAt(int i, int count = 1)
    {
        if (i < 0 || count <= 0 || i >= GetSize())
            return;
        // With size 5, RemoveAt(3,10) stops at 5 and removes only 3 and 4. Capacity is not
        // reduced.
        int end = std::min(GetSize(), i + count);
        m_data.erase(m_data.begin() + i, m_data.begin() + end);
    }

    typename std::vector<TYPE>::iterator begin() { return m_data.begin(); }
    typename std::vector<TYPE>::iterator end() { return m_data.end(); }
    typename std::vector<TYPE>::const_iterator begin() const { return m_data.begin(); }
    typename std::vector<TYPE>::const_iterator end() const { return m_data.end(); }

private:
    std::size_t check(int i) const
    {
        assert(i >= 0 && i < GetSize() && "array index out of range");
        return static_cast<std::size_t>(i);
    }

    std::vector<TYPE> m_data;
    // The allocation size under this class's rule, reported by GetCapacity.
    int m_nMaxSize = 0;
    // 0 means the size/8 rule, and a positive value is a fixed step.
    int m_nGrowBy = 0;
};

using CStringArray = CArray<CString, const CString&>;
using CDWordArray = CArray<DWORD, DWORD>;
using CWordArray = CArray<WORD, WORD>;
using CByteArray = CArray<BYTE, BYTE>;
using CUIntArray = CArray<UINT, UINT>;
using CPtrArray = CArray<void*, void*>;
