/*
 * Implements the CString members that are longer than one line, plus FormatText, all on the
 * std::string it wraps. Index arguments go through clampIndex, so a negative or too large index is
 * pulled into range and never throws. Find and GetAt return -1 or '\0' when out of range. The
 * Replace, Remove and Insert members change the text in place and return a count or the new
 * length. The formatting calls all end in AppendFormatV, and Format and FormatText first clear the
 * text.
 */
#include "platform/core/String.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The c != '\0' test is needed because strchr also finds the set's terminating NUL, so without it
// a NUL byte would count as a member of every set; a null set matches nothing, so Trim(nullptr)
// trims nothing.
bool inSet(char c, const char* set) { return set && c != '\0' && std::strchr(set, c) != nullptr; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Negative gives 0 and anything past the end gives len, so Left(-3) is empty and Left(100) on
// "abc" is the whole "abc".
std::size_t clampIndex(int i, std::size_t len)
{
    if (i < 0)
        return 0;
    return std::min(static_cast<std::size_t>(i), len);
}

} // namespace

CString CString::Left(int n) const { return CString(m_str.substr(0, clampIndex(n, m_str.size()))); }

CString CString::Right(int n) const
{
    // For "abcde" and n = 2, k is 2 and substr(3) gives "de"; with n larger than the length, k
    // equals the size and the whole text comes back.
    std::size_t k = clampIndex(n, m_str.size());
    return CString(m_str.substr(m_str.size() - k));
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    std::size_t p = m_str.find(ch, static_cast<std::size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* sub, int start) const
{
    // Unlike the char overload, start may equal the length, so Find("", GetLength()) returns
    // GetLength().
    if (!sub || start < 0 || start > GetLength())
        return -1;
    std::size_t p = m_str.find(sub, static_cast<std::size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Replace(char oldCh, char newCh)
{
    int n = 0;
    for (char& c : m_str)
        if (c == oldCh) {
            c = newCh;
            ++n;
        }
    return n;
}

int CString::Replace(const char* oldStr, const char* newStr)
{
    // An empty pattern must be refused: find would match at pos every time and pos would never
    // move on, so the loop would never end.
    if (!oldStr || !*oldStr)
        return 0;
    std::string_view from(oldStr);
    // A null replacement counts as empty, so every match is deleted.
    std::string_view to(newStr ? newStr : "");
    std::string out;
    int n = 0;
    std::size_t pos = 0;
    // Matches are taken left to right and do not overlap. For "aaa" with "aa" → "b", the match at
    // 0 moves pos to 2, nothing more is found, and the result is "ba" with n = 1.
    for (;;) {
        std::size_t hit = m_str.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(m_str, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
        ++n;
    }
    // The text is rebuilt only when something matched, so a call that finds nothing leaves m_str
    // as it was.
    if (n) {
        out.append(m_str, pos, std::string::npos);
        m_str.swap(out);
    }
    return n;
}

int CString::Remove(char ch)
{
    std::size_t before = m_str.size();
    // Erase-remove in one pass; the size difference is the number of bytes taken out.
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int index, char ch)
{
    m_str.insert(clampIndex(index, m_str.size()), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* s)
{
    if (s)
        m_str.insert(clampIndex(index, m_str.size()), s);
    return GetLength();
}

CString& CString::TrimLeft()
{
    // Counts the leading blanks first so that one erase moves the rest of the text only once.
    std::size_t i = 0;
    while (i < m_str.size() && isSpace(m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(char ch)
{
    std::size_t i = 0;
    while (i < m_str.size() && m_str[i] == ch)
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(const char* set)
{
    std::size_t i = 0;
    while (i < m_str.size() && inSet(m_str[i], set))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_str.empty() && isSpace(m_str.back()))
        m_str.pop_back();
    return *this;
}

CString& CString::TrimRight(char ch)
{
    while (!m_str.empty() && m_str.back() == ch)
        m_str.pop_back();
    return *this;
}

CString& CString::TrimRight(const char* set)
{
    while (!m_str.empty() && inSet(m_str.back(), set))
        m_str.pop_back();
    return *this;
}

// Either order gives the same result; each side stops at the first byte that does not match.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::MakeUpper()
{
    // Only a to z change, so bytes of multibyte UTF-8 or GBK characters pass through as they are.
    for (char& c : m_str)
        c = asciiUpper(c);
    return *this;
}

void CString::FormatV(const char* fmt, va_list args)
{
    // Clearing first makes Format replace the text, while AppendFormatV on its own adds to it.
    m_str.clear();
    AppendFormatV(fmt, args);
}

void CString::AppendFormatV(const char* fmt, va_list args)
{
    if (!fmt)
        return;
    // Most results fit this stack buffer, so only long text costs a heap allocation and a second
    // formatting pass.
    char small[256];
    va_list copy;
    // A va_list is used up by one vsnprintf, so each pass formats from its own copy and args stays
    // untouched for the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    // A negative result is a formatting error, and the text is left unchanged.
    if (n < 0)
        return;
    // vsnprintf returns the full length without the NUL. A 300-byte result returns 300, which is
    // not below 256, so it is formatted again into 301 bytes.
    if (static_cast<std::size_t>(n) < sizeof small) {
        m_str.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    va_copy(copy, args);
    std::vsnprintf(big.data(), big.size(), fmt, copy);
    va_end(copy);
    m_str.append(big.data(), static_cast<std::size_t>(n));
}

void CString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

std::string FormatText(const char* fmt, ...)
{
    CString s;
    va_list args;
    va_start(args, fmt);
    s.FormatV(fmt, args);
    va_end(args);
    // Moves the buffer out of the local CString, which is about to go away, instead of copying it.
    return std::move(s.str());
}
