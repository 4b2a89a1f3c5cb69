// GBK (code page 936) <-> UTF-8 at the boundary: records, wire text, binary files and CTP fields are GBK;
// text inside the program is UTF-8.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Converts GBK bytes to UTF-8; a byte sequence that is not GBK becomes U+FFFD. Stops at the first NUL.
std::string GbkToUtf8(std::string_view gbk);
// Converts UTF-8 to GBK; characters GBK cannot hold become '?'.
std::string Utf8ToGbk(std::string_view utf8);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view s);
// Length of the UTF-8 sequence that starts at s[i] (a lead byte and its continuation bytes, none
// missing), or 0 when none starts there; the one way the program steps through UTF-8 bytes.
std::size_t Utf8SeqLen(std::string_view s, std::size_t i);
// Reads a fixed-size, NUL-padded GBK field of a record as UTF-8 (never reads past n bytes).
std::string FieldToUtf8(const char* field, std::size_t n);
// Writes UTF-8 text into a fixed-size GBK field, NUL-padded, truncated on a character boundary, always NUL-terminated when n > 0.
void Utf8ToField(std::string_view utf8, char* field, std::size_t n);
// Cuts UTF-8 text so that its GBK form holds at most n bytes, on a character boundary (byte limits
// of stored settings and records count GBK bytes).
std::string CutUtf8AtGbkBytes(std::string_view utf8, std::size_t n);
