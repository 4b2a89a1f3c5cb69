// CString: the program's text type. UTF-8 bytes inside (lengths and indices are byte counts);
// case folding touches ASCII letters only, so GBK or UTF-8 Chinese bytes are kept as they are.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

using LPCSTR = const char*;
using LPCTSTR = const char*;
using LPSTR = char*;
using LPTSTR = char*;

#if defined(__GNUC__)
// Lets GCC and Clang check the arguments against the format. The positions count from 1, and in a
// member function the implicit this is argument 1, so Format declares (2, 3).
#define BV_PRINTF_FMT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
// Other compilers get no checking.
#define BV_PRINTF_FMT(fmtIndex, firstArg)
#endif

class CString {
public:
    CString() = default;
    // A null pointer gives empty text.
    CString(const char* s) : m_str(s ? s : "") {}
    // Takes exactly n bytes, embedded NULs included, so s must hold n bytes. A null s or an n of
    // zero or less gives empty text.
    CString(const char* s, int n) : m_str(s ? std::string(s, n > 0 ? static_cast<std::size_t>(n) : 0) : std::string())
    {}
    CString(const std::string& s) : m_str(s) {}
    CString(std::string&& s) : m_str(std::move(s)) {}
    explicit CString(std::string_view s) : m_str(s) {}
    // A repeat of zero or less gives empty text. It is explicit, so a char never turns into a
    // CString by accident.
    explicit CString(char ch, int repeat = 1) : m_str(repeat > 0 ? static_cast<std::size_t>(repeat) : 0, ch) {}

    CString& operator=(const char* s)
    {
        m_str = s ? s : "";
        return *this;
    }
    CString& operator=(const std::string& s)
    {
        m_str = s;
        return *this;
    }
    CString& operator=(char ch)
    {
        m_str.assign(1, ch);
        return *this;
    }

    // length in bytes
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    const char* c_str() const { return m_str.c_str(); }
    // The pointer stays valid only until the text next changes. C functions that take it stop at
    // the first embedded NUL.
    operator const char*() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }
    // Writable access to the underlying string, used by FormatText to move the buffer out.
    std::string& str() { return m_str; }
    std::string_view view() const { return m_str; }

    // out-of-range reads give '\0'
    char GetAt(int i) const { return i >= 0 && i < GetLength() ? m_str[static_cast<std::size_t>(i)] : '\0'; }
    // Read only, by value: it cannot be assigned through, and out-of-range indexes read '\0' as
    // GetAt does.
    char operator[](int i) const { return GetAt(i); }

    CString& operator+=(const CString& s)
    {
        m_str += s.m_str;
        return *this;
    }
    CString& operator+=(const char* s)
    {
        if (s)
            m_str += s;
        return *this;
    }
    CString& operator+=(const std::string& s)
    {
        m_str += s;
        return *this;
    }
    CString& operator+=(char ch)
    {
        m_str += ch;
        return *this;
    }
    void Append(const char* s, int n)
    {
        if (s && n > 0)
            m_str.append(s, static_cast<std::size_t>(n));
    }

    // A null s compares as empty. The strcmp result is folded to -1, 0 or 1.
    int Compare(const char* s) const { return sign(std::strcmp(m_str.c_str(), s ? s : "")); }

    CString Left(int n) const;
    CString Right(int n) const;

    // -1 when absent; start is a byte index
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;

    // number of replacements / removals
    int Replace(char oldCh, char newCh);
    int Replace(const char* oldStr, const char* newStr);
    int Remove(char ch);
    // new length
    int Insert(int index, char ch);
    int Insert(int index, const char* s);

    CString& Trim();
    CString& Trim(char ch);
    CString& Trim(const char* set);
    CString& TrimLeft();
    CString& TrimLeft(char ch);
    CString& TrimLeft(const char* set);
    CString& TrimRight();
    CString& TrimRight(char ch);
    CString& TrimRight(const char* set);

    CString& MakeUpper();

    void Format(const char* fmt, ...) BV_PRINTF_FMT(2, 3);
    void FormatV(const char* fmt, va_list args);
    void AppendFormatV(const char* fmt, va_list args);

private:
    // Turns any strcmp result into exactly -1, 0 or 1.
    static int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
    std::string m_str;
};

// printf into a std::string, as long as the text is
std::string FormatText(const char* fmt, ...) BV_PRINTF_FMT(1, 2);

inline CString operator+(const CString& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(const CString& a, const char* b)
{
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(const char* a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(const CString& a, char b)
{
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(char a, const CString& b)
{
    // Direct initialisation picks the explicit (char, repeat) constructor, so the char adds one
    // byte.
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(const CString& a, const std::string& b)
{
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(const std::string& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

inline bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
// A null pointer compares equal to empty text.
inline bool operator==(const CString& a, const char* b) { return a.str() == (b ? b : ""); }
inline bool operator==(const char* a, const CString& b) { return b == a; }
inline bool operator==(const CString& a, const std::string& b) { return a.str() == b; }
inline bool operator==(const std::string& a, const CString& b) { return b.str() == a; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(b == a); }
inline bool operator!=(const CString& a, const std::string& b) { return !(a == b); }
inline bool operator!=(const std::string& a, const CString& b) { return !(b == a); }
// byte order, as strcmp
inline bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }
inline bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
// b.Compare(a) > 0 means b sorts after a, that is a < b.
inline bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const CString& a, const CString& b) { return b < a; }
inline bool operator<=(const CString& a, const CString& b) { return !(b < a); }
inline bool operator>=(const CString& a, const CString& b) { return !(a < b); }

// Hashes the wrapped std::string, so texts that compare equal hash alike and CString works as a
// key in unordered containers.
template <>
struct std::hash<CString> {
    std::size_t operator()(const CString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};
