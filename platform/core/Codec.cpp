/*
 * Converts between GBK and UTF-8 through two iconv converters, one per direction, each created on
 * first use and guarded by its own mutex. run drives every conversion: it grows the output when it
 * overflows, and writes a replacement for each bad sequence before stepping past it. The public
 * functions choose the replacement and the step size. The field helpers bound reads and writes of
 * fixed-size, NUL-padded GBK fields. The cutting loops keep double-byte characters whole by
 * treating a byte of 0x81 or more that has a byte after it as a lead.
 */
#include "platform/core/Codec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

// One converter per direction; iconv descriptors are not thread-safe, so each use is serialised.
struct Converter {
    // iconv_open yields (iconv_t)-1 on failure; that value is kept and checked both before each
    // use and when closing.
    iconv_t cd;
    std::mutex lock;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
};

Converter& gbkToUtf8()
{
    static Converter c("UTF-8", "GBK");
    return c;
}

Converter& utf8ToGbk()
{
    static Converter c("GBK", "UTF-8");
    return c;
}

std::string run(Converter& c, std::string_view in, const char* replacement, std::size_t skipOnError)
{
    std::string out;
    if (in.empty())
        return out;
    std::lock_guard<std::mutex> g(c.lock);
    if (c.cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);
    // Resets the shift state, so leftovers from an earlier call never affect this one.
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    // Starts at four output bytes per input byte plus slack; on E2BIG the buffer doubles and keeps
    // the bytes already written.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    while (srcLeft > 0) {
        std::size_t r = iconv(c.cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            std::size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // invalid or truncated sequence: put the replacement and step over the bad input
        std::size_t rl = std::strlen(replacement);
        if (dstLeft < rl) {
            std::size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2 + rl);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        std::memcpy(dst, replacement, rl);
        dst += rl;
        dstLeft -= rl;
        std::size_t step = skipOnError;
        if (errno == EILSEQ && skipOnError == 0) {
            // UTF-8 input: skip one whole character, or the one byte that starts none
            step = std::max<std::size_t>(1, Utf8SeqLen(std::string_view(src, srcLeft), 0));
        }
        // Clamps the step: 0 becomes 1, and a step past the end takes the rest. Each pass consumes
        // at least one byte, so the loop ends.
        if (step == 0 || step > srcLeft)
            step = srcLeft < 1 ? 0 : (step > srcLeft ? srcLeft : 1);
        src += step;
        srcLeft -= step;
        iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(out.size() - dstLeft);
    return out;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    // Cuts at the first NUL, as a NUL-padded field would end.
    auto nul = gbk.find('\0');
    if (nul != std::string_view::npos)
        gbk = gbk.substr(0, nul);
    // plain ASCII reads the same in both: codes and numbers in records need no converter
    if (std::all_of(gbk.begin(), gbk.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return std::string(gbk);
    // Bad GBK is skipped one byte at a time, each skipped byte marked with U+FFFD.
    return run(gbkToUtf8(), gbk, "\xEF\xBF\xBD", 1);
}

// A skip of 0 lets run step over a whole malformed UTF-8 character instead of one byte.
std::string Utf8ToGbk(std::string_view utf8) { return run(utf8ToGbk(), utf8, "?", 0); }

std::size_t Utf8SeqLen(std::string_view s, std::size_t i)
{
    if (i >= s.size())
        return 0;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Leads 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give 1 to 4; a continuation byte or 0xF8 and
    // above gives 0. For example, 0xE4 gives 3.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

bool IsValidUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = Utf8SeqLen(s, i);
        // overlong two-byte leads and leads past U+10FFFF are not UTF-8 either
        if (n == 0 || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4))
            return false;
        i += n;
    }
    return true;
}

std::string FieldToUtf8(const char* field, std::size_t n)
{
    std::size_t len = 0;
    while (len < n && field[len] != '\0')
        ++len;
    return GbkToUtf8(std::string_view(field, len));
}

void Utf8ToField(std::string_view utf8, char* field, std::size_t n)
{
    if (n == 0)
        return;
    std::memset(field, 0, n);
    std::string g = Utf8ToGbk(utf8);
    std::size_t len = 0;
    // keep double-byte characters whole
    while (len < g.size()) {
        // A lead byte at the very end counts as one byte. Stopping at n - 1 leaves room for the
        // NUL: with n = 4 and two double-byte characters, only the first is kept.
        std::size_t step = (static_cast<unsigned char>(g[len]) >= 0x81 && len + 1 < g.size()) ? 2 : 1;
        if (len + step > n - 1)
            break;
        len += step;
    }
    std::memcpy(field, g.data(), len);
}

std::string CutUtf8AtGbkBytes(std::string_view utf8, std::size_t n)
{
    std::string gbk = Utf8ToGbk(utf8);
    // Text whose GBK form already fits is returned as given, with no round trip.
    if (gbk.size() <= n)
        return std::string(utf8);
    // walk GBK characters: a lead byte of 0x81..0xFE takes the next byte with it
    std::size_t i = 0;
    while (i < n) {
        std::size_t w = (static_cast<unsigned char>(gbk[i]) >= 0x81 && i + 1 < gbk.size()) ? 2 : 1;
        if (i + w > n)
            break;
        i += w;
    }
    return GbkToUtf8(std::string_view(gbk).substr(0, i));
}
