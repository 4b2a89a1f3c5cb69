// Number and price texts over every format kind, extreme values and decimals out of range.
#include "pages/core/Formatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Held as a std::string so table rows can name the empty mark in their expected text; it is what a
// formatter writes when it shows nothing, such as for a zero value, a divisor of zero or less, or
// NaN.
const std::string E = EMPTY_MARK;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// One row of the integer table; the loop below picks the formatter from kind.
struct IntCase {
    const char* what;
    // ref is read only by kinds 0 and 1; FormatScaledValue takes no reference.
    int kind; // 0 vs ref, 1 vs ref signed, 2 scaled
    int32_t value, ref, divisor;
    // Held as int16_t so rows can pass INT16_MIN and counts like 300 that the formatters must
    // clamp.
    int16_t decimals;
    std::string want;
};

TEST(Formatters, IntegerFormattersTable)
{
    // Worked rows: 1234/100 with 2 decimals is 12.34, and 1234 > 1200 gives "+12.34". A ref equal
    // to the value gives a leading space. Negative decimals zero-pad the truncated quotient: 5/100
    // = 0 padded to 3 digits gives "+000". The clamp rows show 300 decimals cut to 10 and -300 to
    // 12 padded digits.
    const IntCase cases[] = {
        {"above ref", 0, 1234, 1200, 100, 2, "+12.34"},
        {"equal ref", 0, 1200, 1200, 100, 2, " 12.00"},
        {"below ref, integer", 0, 1100, 1200, 100, 0, "-11"},
        {"zero padded quotient", 0, 5, 0, 100, -3, "+000"},
        {"value 0 with ref", 0, 0, 1200, 100, 2, E},
        {"divisor 0", 0, 1234, 0, 0, 2, E},
        {"negative divisor", 0, 1234, 0, -5, 2, E},
        {"signed below zero", 1, -250, 0, 100, 2, "--2.50"},
        {"signed above zero", 1, 250, 0, 100, 2, "++2.50"},
        {"scaled padded negative", 2, -12, 0, 1, -5, "-0012"},
        {"scaled plain", 2, 123456, 0, 1000, 3, "123.456"},
        {"INT32_MIN does not overflow", 0, INT32_MIN, 0, 1, 0, "-2147483648"},
        {"INT32_MAX", 2, INT32_MAX, 0, 1, 0, "2147483647"},
        {"decimals far out of range clamp", 0, 1234, 0, 100, 300, "+12.3400000000"},
        {"negative decimals out of range clamp", 0, 1234, 0, 1, -300, "+000000001234"},
        {"i16 min decimals", 2, 7, 0, 1, INT16_MIN, "000000000007"},
    };
    for (const IntCase& c : cases) {
        char buf[FORMAT_BUFFER];
        // Filling with 'x' makes any byte the formatter leaves unwritten show up in the compared
        // string.
        std::memset(buf, 'x', sizeof buf);
        // kind 0 prints against ref, kind 1 is the signed form (a second sign before the value's
        // own, as in "--2.50"), and any other kind is the plain scaled value.
        if (c.kind == 0)
            FormatPriceVsRef(c.value, c.ref, c.divisor, c.decimals, buf);
        else if (c.kind == 1)
            FormatPriceVsRefSigned(c.value, c.ref, c.divisor, c.decimals, buf);
        else
            FormatScaledValue(c.value, c.divisor, c.decimals, buf);
        EXPECT_EQ(std::string(buf), c.want) << c.what;
    }
}

// The reference text is printf's: "%.*f" on the double quotient for positive decimals, integer
// division for none, and a zero-padded width for negative counts.
TEST(Formatters, ScaledAndWholeNumbersReadAsPrintfWritesThem)
{
    // the texts must stay those of printf on the quotient's double: exact halves both ways, a
    // negative quotient rounding to zero, the largest values, every decimal count, odd divisors
    std::vector<int32_t> values = {1,  -1, 5,   -5,   1115,   1125,   -1125, 2675,      1005,      15,
                                   25, 35, 995, 9995, 999999, 100000, 12345, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    // A fixed seed keeps the generated values the same on every run.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined.
        seed = seed * 1103515245u + 12345u;
        // The cast yields negatives as well, and the shift of 0 to 23 bits spreads magnitudes from
        // the full int32 range down to a few units.
        values.push_back(static_cast<int32_t>(seed) >> (seed % 24));
    }
    // Odd divisors give quotients that are not exact in binary, and INT32_MAX pushes most
    // quotients toward zero.
    const int32_t divisors[] = {1, 2, 3, 7, 8, 10, 100, 1000, 10000, 65536, 1000000, INT32_MAX};
    for (const int32_t v : values)
        for (const int32_t d : divisors)
            for (int16_t dec = -3; dec <= 11; ++dec) {
                // Zero is left out of the comparison with printf.
                if (v == 0)
                    continue;
                char got[FORMAT_BUFFER], want[FORMAT_BUFFER];
                FormatScaledValue(v, d, dec, got);
                // The expected text uses the same clamped count as the formatter, so decimals 11
                // is compared at the clamped width.
                const int16_t c = ClampDecimals(dec);
                if (c > 0)
                    std::snprintf(want, sizeof want, "%.*f", c, static_cast<double>(v) / d);
                else if (c == 0)
                    std::snprintf(want, sizeof want, "%lld", static_cast<long long>(v) / d);
                else
                    std::snprintf(want, sizeof want, "%0*lld", -c, static_cast<long long>(v) / d);
                // ASSERT stops at the first mismatch instead of reporting every failing one of the
                // roughly half a million combinations.
                ASSERT_STREQ(got, want) << v << " / " << d << " with " << dec;
            }
    // a buffer too small for the decimals takes fewer, as before
    char small[6];
    // The overload with an explicit size gets 6 bytes, room for 5 characters. "123.456" needs 7,
    // so one decimal is kept and 123.456 rounds to "123.5".
    FormatScaledValue(123456, 1000, 3, small, sizeof small);
    EXPECT_STREQ(small, "123.5");
    // whole numbers kept in doubles (volumes), and what is not whole
    const double wholes[] = {1,  7,    100000,  123456789, 9007199254740991.0, 9007199254740992.0, 1e20, 0.5, 2.5, 3.5,
                             -3, 1e-3, 123.456, -2.5};
    for (const double w : wholes) {
        char got[FORMAT_BUFFER], want[FORMAT_BUFFER];
        // The cell text with no decimals rounds as "%.0f" does, halves to even: 2.5 gives "2" and
        // -2.5 gives "-2".
        FormatCellDoubleText(w, 0, false, got);
        std::snprintf(want, sizeof want, "%.0f", w);
        EXPECT_STREQ(got, IsShownDouble(w) ? want : EMPTY_MARK) << w;
        FormatDouble(w, 0, got);
        // FormatDouble with no decimals truncates toward zero. Adding 0.0 turns a -0.0 from trunc
        // into +0.0, so printf writes "0" rather than "-0".
        std::snprintf(want, sizeof want, "%.0f", std::trunc(w) + 0.0);
        EXPECT_STREQ(got, IsShownDouble(w) ? want : EMPTY_MARK) << w;
    }
}

TEST(Formatters, DoublesWithDecimalsReadAsPrintfWritesThem)
{
    // ratios and amounts: every decimal count over values of every size, exact halves (which printf
    // rounds to even), values a unit in the last place off a half, negatives rounding to zero
    std::vector<double> values = {0.125,         0.375,     2.5,    1.5,      0.5,
                                  1.005,         2.675,     1.115,  0.045,    1e-7,
                                  -1e-7,         0.001,     -0.004, 99.995,   -99.995,
                                  123456789.125, 4503599.5, 1e15,   1.25e8,   1e25,
                                  3e25,          1e-300,    0.4999, 999999.5, 4503599627370495.5};
    for (int k = 0; k < 2000; ++k) {
        // Example: k = 4 gives 0.0045. The two neighbours one unit in the last place below and
        // above check rounding where the stored double is not exactly the half.
        const double h = (k + 0.5) / 1000.0; // near halves of three decimals
        values.push_back(h);
        values.push_back(std::nextafter(h, 0.0));
        values.push_back(std::nextafter(h, 1e9));
    }
    std::uint64_t seed = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        // Xorshift steps with shifts 13, 7 and 17 over 64 bits.
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // The top 53 bits over 2^53 give a mantissa in [0, 1).
        const double mantissa = static_cast<double>(seed >> 11) / 9007199254740992.0;
        // Exponents from -8 to 25 span values from tiny up to the edge of the shown range near
        // 3.4e25.
        const int exponent = static_cast<int>(seed % 34) - 8;
        values.push_back((seed & 1 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
    }
    for (const double v : values)
        for (int16_t dec = 1; dec <= 11; ++dec) {
            const int c = ClampDecimals(dec);
            // want has 16 spare bytes so printf never cuts it. Cases whose full text would not fit
            // FORMAT_BUFFER, or that IsShownDouble rejects, are skipped rather than compared.
            char got[FORMAT_BUFFER], want[FORMAT_BUFFER + 16];
            FormatDouble(v, dec, got);
            std::snprintf(want, sizeof want, "%.*f", c, v);
            if (IsShownDouble(v) && std::strlen(want) < FORMAT_BUFFER) {
                ASSERT_STREQ(got, want) << v << " with " << dec;
            }
            FormatDoubleVsRef(v, 0, dec, got);
            // Against a reference of 0, a positive value takes '+' and any other takes '-',
            // followed by the magnitude.
            std::snprintf(want, sizeof want, "%c%.*f", v > 0 ? '+' : '-', c, std::fabs(v));
            if (IsShownDouble(v) && std::strlen(want) < FORMAT_BUFFER) {
                ASSERT_STREQ(got, want) << v << " against 0 with " << dec;
            }
            FormatAmountText(v, dec, got, false);
            // Amounts strictly above 1e8 are written as v * 1e-8 with a "Y" suffix; the table
            // shows 1e8 itself is not divided.
            std::snprintf(want, sizeof want, "%.*f%s", c, v > 1e8 ? v * 1e-8 : v, v > 1e8 ? "Y" : "");
            if (IsShownDouble(v) && std::strlen(want) < FORMAT_BUFFER) {
                ASSERT_STREQ(got, want) << v << " as an amount with " << dec;
            }
        }
    // whole numbers of a double, rounded as printf rounds them
    for (const double v : values) {
        char got[FORMAT_BUFFER], want[FORMAT_BUFFER + 16];
        FormatAmountText(v, 0, got, false);
        // Whole amounts above 1e8 still get three decimals of the scaled value: 2.5e8 gives
        // "2.500Y".
        std::snprintf(want, sizeof want, v > 1e8 ? "%.3fY" : "%.0f", v > 1e8 ? v * 1e-8 : v);
        if (IsShownDouble(v) && std::strlen(want) < FORMAT_BUFFER) {
            ASSERT_STREQ(got, want) << v << " as a whole amount";
        }
    }
}

struct DoubleCase {
    const char* what;
    int kind; // 0 vs ref, 1 vs ref 2, 2 plain, 3 amount, 4 amount zero text, 5 cell, 6 cell ten-thousands
    double value, ref;
    int16_t decimals;
    std::string want;
};

TEST(Formatters, DoubleFormattersTable)
{
    // The widest shown value asks for 10 decimals, but its 26 integer digits leave room for only
    // 4. The zero-text kind writes "0" for both zero and NaN. The ten-thousands cell divides
    // 250000 into "25.00Y" but leaves 99999 whole.
    const DoubleCase cases[] = {
        {"vs ref above", 0, 12.5, 10, 2, "+12.50"},
        {"vs ref below keeps magnitude", 0, -3.25, 0, 2, "-3.25"},
        {"vs ref2 keeps sign", 1, -3.25, 0, 2, "--3.25"},
        {"vs ref negative decimals count as 0", 0, 7.9, 1, -4, "+7"},
        {"plain below 1 decimal is integer", 2, -7.9, 0, 0, "-7"},
        {"tiny value", 2, 0.00000005, 0, 2, E},
        {"zero", 2, 0, 0, 2, E},
        {"NaN", 2, NaN, 0, 2, E},
        {"NaN vs ref", 0, NaN, 0, 2, E},
        {"infinity", 1, Inf, 0, 2, E},
        {"float max is beyond the shown range", 2, 3.4e38, 0, 2, E},
        {"largest shown value fits the buffer with fewer decimals", 2, 3.4e25, 0, 10,
         "33999999999999998355832832.0000"},
        {"negative largest", 0, -3.4e25, 0, 0, "-33999999999999998355832832"},
        {"amount at 1e8 is not divided", 3, 1e8, 0, 2, "100000000.00"},
        {"amount above 1e8 in Y", 3, 2.5e8, 0, 0, "2.500Y"},
        {"amount with zero text", 4, 0, 0, 2, "0"},
        {"amount negative decimals", 3, 55, 0, -1, E},
        {"amount NaN zero text", 4, NaN, 0, 2, "0"},
        {"amount huge decimals clamp", 3, 1.5, 0, 200, "1.5000000000"},
        {"cell integer", 5, 1234.6, 0, 0, "1235"},
        {"cell decimals", 5, 12.345, 0, 2, "12.35"},
        {"cell ten-thousands large", 6, 250000, 0, 2, "25.00Y"},
        {"cell ten-thousands small", 6, 99999, 0, 2, "99999"},
        {"cell negative decimals", 5, 3, 0, -1, E},
    };
    for (const DoubleCase& c : cases) {
        char buf[FORMAT_BUFFER];
        std::memset(buf, 'x', sizeof buf);
        switch (c.kind) {
        case 0:
            FormatDoubleVsRef(c.value, c.ref, c.decimals, buf);
            break;
        case 1:
            FormatDoubleVsRef2(c.value, c.ref, c.decimals, buf);
            break;
        case 2:
            FormatDouble(c.value, c.decimals, buf);
            break;
        case 3:
            FormatAmountText(c.value, c.decimals, buf, false);
            break;
        case 4:
            FormatAmountText(c.value, c.decimals, buf, true);
            break;
        case 5:
            FormatCellDoubleText(c.value, c.decimals, false, buf);
            break;
        default:
            FormatCellDoubleText(c.value, c.decimals, true, buf);
            break;
        }
        EXPECT_EQ(std::string(buf), c.want) << c.what;
    }
}

// Every formatter stays inside the buffer it is given, whatever the value and decimals.
TEST(Formatters, NeverWritePastTheBuffer)
{
    // Values at the edge of the shown range, tiny, fractional, negative and NaN, each paired below
    // with every decimal count.
    const double values[] = {3.4028234663852884e25, -3.4e25, 1e-7, 123456789.123, -0.5, NaN};
    // Decimals at both int16 extremes and around the clamp limits.
    const int16_t decimals[] = {INT16_MIN, -13, -1, 0, 1, 10, 11, INT16_MAX};
    for (double v : values) {
        for (int16_t d : decimals) {
            // Eight guard bytes past FORMAT_BUFFER are filled with 'Z'. Every formatter writes
            // into the same buffer in turn, and the guard must survive them all.
            char buf[FORMAT_BUFFER + 8];
            std::memset(buf, 'Z', sizeof buf);
            FormatDouble(v, d, buf);
            FormatDoubleVsRef(v, 1, d, buf);
            FormatDoubleVsRef2(v, 1, d, buf);
            FormatAmountText(v, d, buf, true);
            FormatCellDoubleText(v, d, true, buf);
            FormatPriceVsRefSigned(INT32_MIN, 0, 1, d, buf);
            FormatScaledValue(INT32_MAX, 1, d, buf);
            for (std::size_t i = FORMAT_BUFFER; i < sizeof buf; ++i)
                ASSERT_EQ(buf[i], 'Z') << v << " " << d;
            // The last text ends inside the buffer, so its terminator falls within FORMAT_BUFFER.
            EXPECT_LT(std::strlen(buf), FORMAT_BUFFER);
        }
    }
    char small[6];
    // With 6 bytes, "+123456789" is cut to its first five characters as snprintf would cut it.
    FormatPriceVsRef(123456789, 0, 1, 0, small, sizeof small);
    EXPECT_EQ(std::string(small), "+1234");
    // the empty mark cut to a short buffer as printf cuts it, even inside its full-width minus
    for (std::size_t cap = 1; cap <= 6; ++cap) {
        char got[8], want[8];
        std::memset(got, 'Z', sizeof got);
        // A value of 0 gives the empty mark, here written into only cap bytes.
        FormatPriceVsRef(0, 0, 1, 2, got, cap);
        std::snprintf(want, cap, "%s", EMPTY_MARK);
        EXPECT_STREQ(got, want) << cap;
        // The byte at cap keeps its 'Z', so nothing is written past the size the formatter was
        // given.
        EXPECT_EQ(got[cap], 'Z') << cap;
    }
}

} // namespace
