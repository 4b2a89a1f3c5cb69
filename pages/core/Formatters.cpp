#include "pages/core/Formatters.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

constexpr int MAX_FIXED = 10;
constexpr int MAX_PAD = 12;

void Put(char* out, std::size_t cap, const char* text)
{
    if (!out || cap == 0)
        return;
    std::snprintf(out, cap, "%s", text);
}

// %.<n>f of the value between prefix and suffix; when the text would not fit, fewer decimals
// rather than a cut number
void PutFixed(char* out, std::size_t cap, const char* prefix, double value, int decimals, const char* suffix)
{
    for (int d = decimals; d >= 0; --d) {
        const int n = std::snprintf(out, cap, "%s%.*f%s", prefix, d, value, suffix);
        if (n >= 0 && static_cast<std::size_t>(n) < cap)
            return;
    }
}

char MarkOf(long long value, long long ref) { return value > ref ? '+' : (value < ref ? '-' : ' '); }
char MarkOf(double value, double ref) { return value > ref ? '+' : (value < ref ? '-' : ' '); }

// the number part of the integer formatters, after prefix
void PutScaled(char* out, std::size_t cap, const char* prefix, long long value, int32_t divisor, int16_t decimals)
{
    decimals = ClampDecimals(decimals);
    if (decimals > 0)
        PutFixed(out, cap, prefix, static_cast<double>(value) / divisor, decimals, "");
    else if (decimals == 0)
        std::snprintf(out, cap, "%s%lld", prefix, value / divisor);
    else
        std::snprintf(out, cap, "%s%0*lld", prefix, -decimals, value / divisor);
}

void PutDouble(char* out, std::size_t cap, const char* prefix, double value, int16_t decimals)
{
    decimals = ClampDecimals(decimals);
    if (decimals > 0)
        PutFixed(out, cap, prefix, value, decimals, "");
    else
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
    if (decimals == 0)
        std::snprintf(out, cap, "%.0f", value);
    else if (bTenThousands && value > 100000)
        PutFixed(out, cap, "", value * 0.0001, decimals, "Y");
    else if (bTenThousands)
        std::snprintf(out, cap, "%.0f", value);
    else
        PutFixed(out, cap, "", value, decimals, "");
}
