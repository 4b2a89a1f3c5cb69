// Fixed-size text fields of the front's records: UTF-8 in the program, GBK on the wire.
#pragma once
#include "platform/core/Codec.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace simctp {

template <std::size_t N>
void Put(char (&dst)[N], const std::string& utf8)
{
    std::string s = Utf8ToGbk(utf8);
    std::memset(dst, 0, N);
    std::memcpy(dst, s.data(), std::min(N - 1, s.size()));
}

// raw bytes of a field up to its first NUL, never past its end
template <std::size_t N>
std::string Get(const char (&src)[N])
{
    std::size_t n = 0;
    while (n < N && src[n])
        ++n;
    return std::string(src, n);
}

} // namespace simctp
