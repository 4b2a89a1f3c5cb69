#include "pages/core/Formatters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

constexpr int MAX_FIXED = 10;
constexpr int MAX_PAD = 12;

// the text, cut to the buffer as printf's "%s" cuts it (the empty mark of most cells)
void Put(char* out, std::size_t cap, const char* text)
{
    if (!out || cap == 0)
        return;
    const std::size_t n = std::min(std::strlen(text), cap - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

bool PutFixedDigits(char* out, std::size_t cap, const char* prefix, double value, int decimals, const char* suffix);

// %.<n>f of the value between prefix and suffix; when the text would not fit, fewer decimals
// rather than a cut number
void PutFixed(char* out, std::size_t cap, const char* prefix, double value, int decimals, const char* suffix)
{
    if (PutFixedDigits(out, cap, prefix, value, decimals, suffix))
        return;
    for (int d = decimals; d >= 0; --d) {
        const int n = std::snprintf(out, cap, "%s%.*f%s", prefix, d, value, suffix);
        if (n >= 0 && static_cast<std::size_t>(n) < cap)
            return;
    }
}

// Numbers are formatted for every changed cell of every push: whole numbers and scaled prices are
// written from integers, exactly as printf would write them; the rest is left to printf.

// q / 10^decimals as %.<decimals>f writes it, from p (room for 20 digits, a point and the decimals);
// returns the end
char* PutFixed(char* p, unsigned long long q, int decimals)
{
    unsigned long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    p = std::to_chars(p, p + 20, q / scale).ptr;
    if (decimals <= 0)
        return p;
    *p++ = '.';
    // the fraction with its leading zeros: written after them, right-aligned in its field
    std::fill(p, p + decimals, '0');
    char frac[20];
    char* e = std::to_chars(frac, frac + sizeof frac, q % scale).ptr;
    std::copy(frac, e, p + decimals - (e - frac));
    return p + decimals;
}

// prefix, sign, q / 10^decimals as %.<decimals>f writes it, and suffix into out; false when they do
// not fit
bool PutNumber(char* out, std::size_t cap, const char* prefix, bool neg, unsigned long long q, int decimals,
               const char* suffix = "")
{
    char buf[48]; // a sign, 20 digits, a point and 10 decimals at most
    char* s = buf;
    char* end = PutFixed(buf + (neg ? 1 : 0), q, decimals);
    if (neg)
        *s = '-';
    const std::size_t lead = std::strlen(prefix), n = static_cast<std::size_t>(end - s), tail = std::strlen(suffix);
    if (lead + n + tail + 1 > cap)
        return false;
    std::memcpy(out, prefix, lead);
    std::memcpy(out + lead, s, n);
    std::memcpy(out + lead + n, suffix, tail + 1);
    return true;
}

// %.<decimals>f of value / divisor computed in doubles, from integers: the quotient is rounded to
// nearest here; with fewer than 2^52 units of the last place, the double's error cannot carry it
// over a rounding boundary. An exact half leaves it to printf (the double decides which way).
bool PutQuotient(char* out, std::size_t cap, const char* prefix, long long value, int32_t divisor, int decimals)
{
    if (divisor <= 0 || decimals < 0 || decimals > MAX_FIXED)
        return false;
    const unsigned long long mag =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    unsigned long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    if (mag > (1ULL << 51) / scale)
        return false;
    const unsigned long long num = mag * scale, div = static_cast<unsigned long long>(divisor);
    unsigned long long q = num / div;
    const unsigned long long twice = 2 * (num % div);
    if (twice == div)
        return false;
    if (twice > div)
        ++q;
    // printf keeps the sign of a negative quotient that rounds to zero
    return PutNumber(out, cap, prefix, value < 0, q, decimals);
}

// %lld of value / divisor (the quotient truncated toward zero)
bool PutWhole(char* out, std::size_t cap, const char* prefix, long long value, int32_t divisor)
{
    if (divisor <= 0)
        return false;
    const long long q = value / divisor;
    const unsigned long long mag =
        q < 0 ? 0ULL - static_cast<unsigned long long>(q) : static_cast<unsigned long long>(q);
    return PutNumber(out, cap, prefix, q < 0, mag, 0);
}

// %.0f of a double that holds a whole number printf writes exactly; false for any other
bool PutWholeDouble(char* out, std::size_t cap, const char* prefix, double value)
{
    if (!(std::fabs(value) < 9007199254740992.0) || value != std::trunc(value))
        return false;
    const long long v = static_cast<long long>(value);
    const unsigned long long mag =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // "-0" as printf writes a negative zero
    return PutNumber(out, cap, prefix, std::signbit(value), mag, 0);
}

// %.<decimals>f of a double written digit by digit. printf rounds the double's exact value times
// 10^decimals to the nearest whole number; the product computed here is off from it by at most half
// a unit in its last place, so the two round alike unless the product lies that close to a half:
// those, and values too large for whole units below 2^52, are left to printf. False also when the
// text does not fit.
bool PutFixedDigits(char* out, std::size_t cap, const char* prefix, double value, int decimals, const char* suffix)
{
    static const double s_scale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    if (decimals < 0 || decimals > MAX_FIXED || !std::isfinite(value))
        return false;
    const double x = std::fabs(value) * s_scale[decimals];
    if (!(x < 4503599627370496.0)) // 2^52
        return false;
    const double whole = std::floor(x);
    const double rest = x - whole; // exact below 2^52
    if (std::fabs(rest - 0.5) <= x * 0x1p-51)
        return false;
    unsigned long long q = static_cast<unsigned long long>(whole) + (rest > 0.5 ? 1 : 0);
    // printf keeps the sign of a negative value that rounds to zero
    return PutNumber(out, cap, prefix, std::signbit(value), q, decimals, suffix);
}

char MarkOf(long long value, long long ref) { return value > ref ? '+' : (value < ref ? '-' : ' '); }
char MarkOf(double value, double ref) { return value > ref ? '+' : (value < ref ? '-' : ' '); }

// the number part of the integer formatters, after prefix
void PutScaled(char* out, std::size_t cap, const char* prefix, long long value, int32_t divisor, int16_t decimals)
{
    decimals = ClampDecimals(decimals);
    if (decimals > 0) {
        if (!PutQuotient(out, cap, prefix, value, divisor, decimals))
            PutFixed(out, cap, prefix, static_cast<double>(value) / divisor, decimals, "");
    } else if (decimals == 0) {
        if (!PutWhole(out, cap, prefix, value, divisor))
            std::snprintf(out, cap, "%s%lld", prefix, value / divisor);
    } else
        std::snprintf(out, cap, "%s%0*lld", prefix, -decimals, value / divisor);
}

void PutDouble(char* out, std::size_t cap, const char* prefix, double value, int16_t decimals)
{
    decimals = ClampDecimals(decimals);
    if (decimals > 0)
        PutFixed(out, cap, prefix, value, decimals, "");
    else if (!PutWholeDouble(out, cap, prefix, std::trunc(value) + 0.0))
        std::snprintf(out, cap, "%s%.0f", prefix,
                      std::trunc(value) + 0.0); // toward zero; beyond the range of long long too
}

} // namespace

int16_t ClampDecimals(int16_t decimals)
{
    if (decimals > MAX_FIXED)
        return MAX_FIXED;
    if (decimals < -MAX_PAD)
        return -MAX_PAD;
    return decimals;
}

bool IsShownDouble(double value)
{
    const double a = std::fabs(value);
    return a >= 1e-7 && a <= 3.4028234663852884e25;
}

void FormatPriceVsRef(int32_t value, int32_t ref, int32_t divisor, int16_t decimals, char* out, std::size_t cap)
{
    if (!out || cap == 0)
        return;
    if (value == 0 || divisor <= 0)
        return Put(out, cap, EMPTY_MARK);
    const char prefix[2] = {MarkOf(static_cast<long long>(value), ref), 0};
    PutScaled(out, cap, prefix, std::llabs(static_cast<long long>(value)), divisor, decimals);
}

void FormatPriceVsRefSigned(int32_t value, int32_t ref, int32_t divisor, int16_t decimals, char* out, std::size_t cap)
{
    if (!out || cap == 0)
        return;
    if (value == 0 || divisor <= 0)
        return Put(out, cap, EMPTY_MARK);
    const char prefix[3] = {MarkOf(static_cast<long long>(value), ref), value > 0 ? '+' : '-', 0};
    PutScaled(out, cap, prefix, std::llabs(static_cast<long long>(value)), divisor, decimals);
}

void FormatScaledValue(int32_t value, int32_t divisor, int16_t decimals, char* out, std::size_t cap)
{
    if (!out || cap == 0)
        return;
    if (value == 0 || divisor <= 0)
        return Put(out, cap, EMPTY_MARK);
    PutScaled(out, cap, "", value, divisor, decimals);
}

void FormatDoubleVsRef(double value, double ref, int16_t decimals, char* out, std::size_t cap)
{
    if (!out || cap == 0)
        return;
    if (!IsShownDouble(value))
        return Put(out, cap, EMPTY_MARK);
    const char prefix[2] = {MarkOf(value, ref), 0};
    PutDouble(out, cap, prefix, std::fabs(value), decimals < 0 ? 0 : decimals);
}

void FormatDoubleVsRef2(double value, double ref, int16_t decimals, char* out, std::size_t cap)
{
    if (!out || cap == 0)
        return;
    if (!IsShownDouble(value))
        return Put(out, cap, EMPTY_MARK);
    const char prefix[2] = {MarkOf(value, ref), 0};
    PutDouble(out, cap, prefix, value, decimals < 0 ? 0 : decimals);
}

void FormatDouble(double value, int16_t decimals, char* out, std::size_t cap)
{
    if (!out || cap == 0)
        return;
    if (!IsShownDouble(value))
        return Put(out, cap, EMPTY_MARK);
    PutDouble(out, cap, "", value, decimals < 1 ? 0 : decimals);
}

void FormatAmountText(double value, int16_t decimals, char* out, bool bZeroText, std::size_t cap)
{
    if (!out || cap == 0)
        return;
    const char* empty = bZeroText ? "0" : EMPTY_MARK;
    if (value == 0 || decimals < 0 || !IsShownDouble(value))
        return Put(out, cap, empty);
    decimals = ClampDecimals(decimals);
    const char* unit = "";
    if (value > 1e8) {
        if (decimals < 1)
            decimals = 3;
        value *= 1e-8;
        unit = "Y";
    }
    PutFixed(out, cap, "", value, decimals, unit);
}

void FormatCellDoubleText(double value, int16_t decimals, bool bTenThousands, char* out, std::size_t cap)
{
    if (!out || cap == 0)
        return;
    if (value == 0 || decimals < 0 || !IsShownDouble(value))
        return Put(out, cap, EMPTY_MARK);
    decimals = ClampDecimals(decimals);
    if (decimals == 0 || (bTenThousands && value <= 100000)) {
        if (!PutWholeDouble(out, cap, "", value))
            std::snprintf(out, cap, "%.0f", value);
    } else if (bTenThousands) {
        PutFixed(out, cap, "", value * 0.0001, decimals, "Y");
    } else {
        PutFixed(out, cap, "", value, decimals, "");
    }
}
