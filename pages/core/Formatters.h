// Number and price texts of every table and quote panel: a mark against a reference, the value
// scaled by its divisor, and the empty mark where there is nothing to show. Every function writes
// at most cap bytes (32 by default, the size callers give) and always terminates the text.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>

// " －": a blank and the full-width minus
inline constexpr const char EMPTY_MARK[] = " \xEF\xBC\x8D";
constexpr std::size_t FORMAT_BUFFER = 32;

// Decimals come from settings and column files: fixed-point digits are kept to 0..10 and zero
// padding to 1..12 digits, so that no text outgrows the buffer.
int16_t ClampDecimals(int16_t decimals);

// mark ('+' above ref, ' ' equal, '-' below), then |value| / divisor
void FormatPriceVsRef(int32_t value, int32_t ref, int32_t divisor, int16_t decimals, char* out,
                      std::size_t cap = FORMAT_BUFFER);
// mark, then the value's own sign, then |value| / divisor
void FormatPriceVsRefSigned(int32_t value, int32_t ref, int32_t divisor, int16_t decimals, char* out,
                            std::size_t cap = FORMAT_BUFFER);
// value / divisor with its own sign, no mark
void FormatScaledValue(int32_t value, int32_t divisor, int16_t decimals, char* out, std::size_t cap = FORMAT_BUFFER);
// mark, then |value|
void FormatDoubleVsRef(double value, double ref, int16_t decimals, char* out, std::size_t cap = FORMAT_BUFFER);
// mark, then the value with its sign
void FormatDoubleVsRef2(double value, double ref, int16_t decimals, char* out, std::size_t cap = FORMAT_BUFFER);
// the value with its sign, no mark
void FormatDouble(double value, int16_t decimals, char* out, std::size_t cap = FORMAT_BUFFER);
// amounts: above 1e8 divided by 1e8 with "Y"; bZeroText shows "0" instead of the empty mark
void FormatAmountText(double value, int16_t decimals, char* out, bool bZeroText, std::size_t cap = FORMAT_BUFFER);
// a table cell's double; bTenThousands: the column counts in units of 10 000 (amount columns)
void FormatCellDoubleText(double value, int16_t decimals, bool bTenThousands, char* out,
                          std::size_t cap = FORMAT_BUFFER);

// a double is shown only when 1e-7 <= |v| <= 3.4028234663852884e25 (NaN never)
bool IsShownDouble(double value);
