/*
 * Typed key comparison drives two searches over sorted tables of fixed-size records. CompareKey
 * orders two keys by a type code, KeyLess wraps it for LowerBoundRow, and the searches find each
 * record's key at base plus row times record size plus key offset. The rest are independent
 * helpers: fixed-length text copies, digit grouping, price text, date and time integers, an unused
 * numbered file name, an adapter's hardware address, and a text file shown through the frame's
 * system-message hook. The only state kept between calls is the file-name counter and that hook.
 */
#include "market/Utils.h"
#include "platform/core/Clock.h"

#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <new>
#include "platform/core/RowSearch.h"
#include <linux/if_packet.h>
#include <net/if.h>

namespace {

// Keys in packed records may sit at any alignment, so each is copied out instead of read through a
// typed pointer.
template <class T>
T Load(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
int Cmp(T a, T b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

// The row is widened to ptrdiff_t before the multiplication, so the offset of a far row is not
// computed in int.
const BYTE* RecKey(const SortTable* t, int i)
{
    return static_cast<const BYTE*>(t->pBase) + static_cast<std::ptrdiff_t>(i) * t->nRecSize + t->nKeyOffset;
}

} // namespace

// Code -9 swaps its operands, so unsigned 32-bit keys sort descending. Codes -4/-2 share the
// unsigned 32-bit comparison, and -3/-1 the signed one.
int CompareKey(const void* a, const void* b, int type)
{
    switch (type) {
    case -9:
        return Cmp(Load<DWORD>(b), Load<DWORD>(a));
    case -8:
        return Cmp(Load<double>(a), Load<double>(b));
    case -7:
        return Cmp(Load<float>(a), Load<float>(b));
    case -6:
        return Cmp(Load<WORD>(a), Load<WORD>(b));
    case -5:
        return Cmp(Load<int16_t>(a), Load<int16_t>(b));
    case -4:
    case -2:
        return Cmp(Load<DWORD>(a), Load<DWORD>(b));
    case -3:
    case -1:
        return Cmp(Load<int32_t>(a), Load<int32_t>(b));
    default:
        break;
    }
    if (type <= 0)
        return 0;
    // one pass: the first 0 byte on either side ends the shorter text, and a prefix compares equal
    const BYTE* pa = static_cast<const BYTE*>(a);
    const BYTE* pb = static_cast<const BYTE*>(b);
    // Example with type 4: "AB" ended by a 0 byte against "ABC" returns 0 at the third byte, so a
    // prefix matches. "ABD" against "ABC" returns 1.
    for (int i = 0; i < type; ++i) {
        if (!pa[i] || !pb[i])
            return 0;
        if (pa[i] != pb[i])
            return pa[i] > pb[i] ? 1 : -1;
    }
    return 0;
}

namespace {
// record keys in the table's order
struct KeyLess {
    const SortTable* t;
    // Uses the table's own key type, so the search order is the order the table must already be
    // sorted in.
    bool operator()(const void* a, const void* b) const { return CompareKey(a, b, t->nKeyType) < 0; }
};
} // namespace

int BinarySearchRecord(const SortTable* t, const void* key)
{
    // A null table or base, a record size of zero or less, or an empty or inverted range gives -1
    // without reading any record.
    if (!t || !t->pBase || t->nRecSize <= 0 || t->nLow < 0 || t->nHigh < t->nLow)
        return -1;
    // Searches rows nLow up to nHigh+1 exclusive. row comes back as nHigh+1 when every key lies
    // below key, which is why it is bounded before the compare.
    const int row = LowerBoundRow(
        static_cast<int>(t->nLow), t->nHigh + 1, key, [t](int r) -> const void* { return RecKey(t, r); }, KeyLess{t});
    return row <= t->nHigh && CompareKey(RecKey(t, row), key, t->nKeyType) == 0 ? row : -1;
}

int FindInsertPosition(const SortTable* t, const void* key, int* pFlag)
{
    // A range that is neither empty nor valid leaves the result at -1 with flag 0.
    int flag = 0;
    int result = -1;
    // An empty table (low 0, high -1) is answered before any record is read, even when its base is
    // null.
    if (t && t->nLow == 0 && t->nHigh == -1) {
        flag = 2;
        result = 0;
    } else if (t && t->pBase && t->nRecSize > 0 && t->nLow >= 0 && t->nHigh >= t->nLow) {
        const int hi = t->nHigh;
        // The last record is compared first, so appending in key order costs a single comparison.
        // Example with keys 10, 20, 30 at rows 0 to 2: key 40 gives 3 with flag 2, 30 gives 2 with
        // flag 0, and 25 gives 2 with flag 1.
        if (CompareKey(key, RecKey(t, hi), t->nKeyType) > 0) {
            flag = 2;
            result = hi + 1;
        } else {
            // first record not below key; the last one is not, so there is one
            result = LowerBoundRow(
                static_cast<int>(t->nLow), hi + 1, key, [t](int row) -> const void* { return RecKey(t, row); },
                KeyLess{t});
            flag = CompareKey(RecKey(t, result), key, t->nKeyType) == 0 ? 0 : 1;
        }
    }
    if (pFlag)
        *pFlag = flag;
    return result;
}

// The counter is one atomic for the whole run. It starts at 0 and is shared by all prefixes and
// threads, and each try takes a new number until a name is found that is not on disk. A directory
// already ending in '/' or '\' gets no separator added.
std::string MakeNumberedFileName(const std::string& dir, const std::string& prefix, const std::string& ext)
{
    static std::atomic<unsigned> s_nNext{0};
    std::string base = dir;
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    base += prefix;
    for (;;) {
        std::string name = base + std::to_string(s_nNext++);
        if (!ext.empty())
            name += "." + ext;
        if (!FileExists(name))
            return name;
    }
}

// Exactly n bytes are copied, even past a 0 byte in src, and only trailing blanks are cut.
// Example: "AB  " with n 4 gives "AB"; a negative n gives an empty string.
void CopyTrimRight(char* dst, const char* src, int n)
{
    if (n < 0)
        n = 0;
    std::memcpy(dst, src, static_cast<std::size_t>(n));
    while (n > 0 && dst[n - 1] == ' ')
        --n;
    dst[n] = 0;
}

// Example: "AB" with n 5 gives "AB   ", terminated at dst[5]. With n 0 only dst[0] is written.
void CopyPadBlanks(char* dst, const char* src, int n)
{
    int i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    for (; i < n; ++i)
        dst[i] = ' ';
    dst[n > 0 ? n : 0] = 0;
}

// Example: "ABCDE" with n 3 copies "ABC" and returns 3; "AB" with n 3 copies both bytes and
// returns 2.
int CopyMax(char* dst, const char* src, int n)
{
    int len = 0;
    while (len < n && src[len])
        ++len;
    std::memcpy(dst, src, static_cast<std::size_t>(len));
    dst[len] = 0;
    return len;
}

void InsertChar(std::string& text, char c) { text.insert(text.begin(), c); }

// Example: "-1234567.12345" with ',' becomes "-1,234,567.123,45". The integer digits are counted
// from the right, so with 7 digits a separator goes before the digits at positions 1 and 4.
void InsertThousandsSeparators(std::string& number, char sep)
{
    std::size_t start = (!number.empty() && number[0] == '-') ? 1 : 0;
    std::size_t point = number.find('.', start);
    std::string intPart = number.substr(start, point == std::string::npos ? std::string::npos : point - start);
    std::string out;
    for (std::size_t i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (intPart.size() - i) % 3 == 0)
            out += sep;
        out += intPart[i];
    }
    if (point != std::string::npos) {
        out += '.';
        std::string dec = number.substr(point + 1);
        for (std::size_t i = 0; i < dec.size(); ++i) {
            if (i > 0 && i % 3 == 0)
                out += sep;
            out += dec[i];
        }
    }
    number = number.substr(0, start) + out;
}

time_t TimeToDayStart(time_t t)
{
    // Values below this bound give 0 instead of a calendar day.
    if (t < 22118401)
        return 0;
    struct tm tmv {};
    localtime_r(&t, &tmv);
    tmv.tm_hour = tmv.tm_min = tmv.tm_sec = 0;
    // -1 lets mktime decide daylight saving for midnight itself, instead of keeping the flag that
    // t had.
    tmv.tm_isdst = -1;
    return mktime(&tmv);
}

int TimeToInt(time_t t, bool bMonthDayTime)
{
    struct tm tmv {};
    localtime_r(&t, &tmv);
    // mmddhhmm is month*1000000 + day*10000 + hour*100 + minute. Divided by 10000 it stays below
    // 1900, which is the test IntToCTimeAt uses to tell the two forms apart.
    if (bMonthDayTime)
        return (tmv.tm_mon + 1) * 1000000 + tmv.tm_mday * 10000 + tmv.tm_hour * 100 + tmv.tm_min;
    return (tmv.tm_year + 1900) * 10000 + (tmv.tm_mon + 1) * 100 + tmv.tm_mday;
}

time_t IntToCTimeAt(int value, time_t now)
{
    struct tm tmv {};
    int y = value / 10000;
    int month, day, hour = 0, minute = 0, year;
    // The year is taken from now, minus one when the value's month comes after now's month.
    // Example: with now in month 2, a value in month 11 lands in the previous year.
    if (y < 1900) {
        month = value / 1000000;
        day = value / 10000 % 100;
        hour = value / 100 % 100;
        minute = value % 100;
        struct tm nowTm {};
        localtime_r(&now, &nowTm);
        year = nowTm.tm_year + 1900;
        if (month > nowTm.tm_mon + 1)
            --year;
    } else {
        year = y;
        month = value / 100 % 100;
        day = value % 100;
    }
    // An out-of-range month or day becomes 1; hours and minutes are handed to mktime unchecked.
    if (month < 1 || month > 12)
        month = 1;
    if (day < 1 || day > 31)
        day = 1;
    tmv.tm_year = year - 1900;
    tmv.tm_mon = month - 1;
    tmv.tm_mday = day;
    tmv.tm_hour = hour;
    tmv.tm_min = minute;
    tmv.tm_isdst = -1;
    return mktime(&tmv);
}

// ClockNow is the program's clock, so pinning it also pins the year chosen for mmddhhmm values.
time_t IntToCTime(int value) { return IntToCTimeAt(value, ClockNow()); }

const char* GetExchangeValue(char exchange)
{
    switch (exchange) {
    case '0':
        return "上期";
    case '1':
        return "大连";
    case '2':
        return "郑州";
    case '3':
        return "能源";
    case '5':
        return "中金";
    default:
        return "";
    }
}

int PriceDecimalsToScale(int decimalsCode)
{
    // Only the low byte counts. Example: 0x0102 gives 2 and so a scale of 100.
    switch (decimalsCode & 0xFF) {
    case 1:
        return 10;
    case 2:
        return 100;
    case 3:
        return 1000;
    case 4:
        return 10000;
    default:
        return 1;
    }
}

std::string FormatPriceTrim(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    std::string s = buf;
    // Only texts holding a point are trimmed, so "nan" and "inf" pass unchanged. At most two zeros
    // and then the point are removed. Example: 12.50 gives "12.5", and 10.00 gives "10", because
    // the zeros before the point are never reached.
    if (s.size() >= 4 && s.find('.') != std::string::npos) {
        if (s.back() == '0')
            s.pop_back();
        if (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

void DeleteFileQuietly(const std::string& path) { RemoveFile(path); }

std::string GetMacAddress(const std::string& ip)
{
    // A single blank is returned for an unparsable ip, a failed interface list, or no adapter
    // holding the address. An adapter whose hardware address has length 0 gives an empty string.
    std::string out = " ";
    in_addr want{};
    if (inet_pton(AF_INET, ip.c_str(), &want) != 1)
        return out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    std::string adapter;
    // The first pass finds the name of the interface holding the IPv4 address. The second pass
    // finds that name's packet-family entry, which carries the hardware address; at most 8 bytes
    // of it are printed.
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == want.s_addr) {
            adapter = a->ifa_name;
            break;
        }
    }
    for (ifaddrs* a = list; a && !adapter.empty(); a = a->ifa_next) {
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_PACKET && adapter == a->ifa_name) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            std::string hex;
            for (int i = 0; i < ll->sll_halen && i < 8; ++i) {
                char b[3];
                std::snprintf(b, sizeof b, "%02X", ll->sll_addr[i]);
                hex += b;
            }
            out = hex;
            break;
        }
    }
    // Once getifaddrs has succeeded, every path frees the list here.
    freeifaddrs(list);
    return out;
}

// Null until the frame sets it. While it is null, ShowTextFile reads the file, shows nothing, and
// still returns 1.
void (*g_pfnShowSystemMessage)(const char* text, const char* title, int flag) = nullptr;

int ShowTextFile(const char* title, const std::string& path, long maxSize, int flag)
{
    // Opened at its end so that tellg gives the size.
    std::ifstream in(MapPath(path), std::ios::binary | std::ios::ate);
    if (!in) {
        AfxMessageBox("打开文件失败!");
        return 0;
    }
    std::streamoff len = in.tellg();
    if (len < 0 || len > maxSize) {
        AfxMessageBox("文件太长!");
        return 0;
    }
    std::string text;
    // A failed allocation ends in a message box instead of an exception.
    try {
        text.resize(static_cast<std::size_t>(len));
    } catch (const std::bad_alloc&) {
        AfxMessageBox("没有足够的内存!");
        return 0;
    }
    in.seekg(0);
    in.read(text.data(), len);
    // Trimmed to what read actually delivered, in case the file shrank after its size was taken.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (g_pfnShowSystemMessage)
        g_pfnShowSystemMessage(text.c_str(), title ? title : "", flag);
    return 1;
}
