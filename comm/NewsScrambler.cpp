/*
 * Scrambles and descrambles news text with a swap-based key stream seeded from three numbers.
 * CKeyStream builds its state from the decimal text of a + 6b (c zero) or a + 8c. Both directions
 * XOR each byte with the next stream byte and leave blanks and reserved bytes in place.
 * ScrambleNewsText accepts a byte only if DescrambleNewsText, run with the same key, turns it
 * back. The piece routines key each 200-byte piece with its own number.
 */
#include "comm/NewsScrambler.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The key array K and the state S lie side by side: S at +256. Indexes and sums are signed bytes
// with the signed remainder, so a negative index reaches back into K; the layout keeps that
// exact, and both ends compute the same stream.
class CKeyStream {
public:
    CKeyStream(long a, long b, long c)
    {
        // For a = 5, b = 2, c = 0 this gives 17, formatted "00000017"; with c = 3 it gives 5 + 24
        // = 29.
        const long v = c == 0 ? a + 6 * b : a + 8 * c;
        char key[32] = {};
        std::snprintf(key, sizeof key, "%.8ld", static_cast<long>(static_cast<int32_t>(v)));
        // The key cycles through key[1]..key[8] of the formatted text, zero bytes of the array
        // included, so key[0] never takes part.
        for (int i = 0; i < 256; ++i)
            m[i] = static_cast<signed char>(key[1 + i % 8]);
        for (int i = 0; i < 256; ++i)
            m[256 + i] = static_cast<signed char>(i);
        int j = 0;
        for (int i = 0; i < 256; ++i) {
            // S values and m[i] are signed and the remainder keeps the sign, so j can be negative
            // and S(j) then reads or swaps a byte of K; both ends must do exactly the same.
            j = (j + S(i) + m[i]) % 256;
            std::swap(S(i), S(j));
        }
    }
    signed char Next()
    {
        m_i = (m_i + 1) % 256;
        m_j = (m_j + S(m_i)) % 256;
        std::swap(S(m_i), S(m_j));
        // t runs from -255 to 255, so the output byte may come from K as well as from S.
        const int t = (S(m_j) + S(m_i)) % 256;
        return S(t);
    }

private:
    signed char& S(int n) { return m[256 + n]; } // n from -255 to 255
    std::array<signed char, 512> m{};
    int m_i = 0, m_j = 0;
};

bool Reserved(unsigned char x) { return x == 0 || x == 2 || x == 3 || x == 6 || (x >= 0x1C && x <= 0x20); }

} // namespace

int DescrambleNewsText(char* buffer, long a, long b, long c, int length)
{
    // A length of zero means up to the first NUL.
    if (length == 0)
        length = static_cast<int>(std::strlen(buffer));
    if (length > 200 || length < 0)
        return -1;
    CKeyStream ks(a, b, c);
    for (int n = 0; n < length; ++n) {
        const auto k = static_cast<unsigned char>(ks.Next());
        const auto byte = static_cast<unsigned char>(buffer[n]);
        const auto x = static_cast<unsigned char>(byte ^ k);
        // A blank in the input, or a result that would be reserved, keeps the input byte;
        // ScrambleNewsText only produces text for which this rule gives back the plain byte.
        if (byte != ' ' && !Reserved(x))
            buffer[n] = static_cast<char>(x);
    }
    return length;
}

bool ScrambleNewsText(char* buffer, long a, long b, long c, int length)
{
    if (length > 200 || length < 0)
        return false;
    std::string out(buffer, static_cast<std::size_t>(length));
    CKeyStream ks(a, b, c);
    for (int n = 0; n < length; ++n) {
        const auto k = static_cast<unsigned char>(ks.Next());
        const auto p = static_cast<unsigned char>(buffer[n]);
        const auto s = static_cast<unsigned char>(p ^ k);
        // what the far end keeps must be p itself, what it turns must turn back into p
        if (p == ' ')
            continue;
        // An ordinary byte travels as s, unless s is a blank, which the far end would leave as a
        // blank instead of turning it back.
        if (!Reserved(p) && s != ' ') {
            out[static_cast<std::size_t>(n)] = static_cast<char>(s);
            continue;
        }
        // A reserved byte may travel unchanged only if p ^ k is reserved too, so the far end keeps
        // it; otherwise no byte at this place descrambles to p and the caller must pick another
        // key.
        if (Reserved(p) && Reserved(static_cast<unsigned char>(p ^ k)))
            continue;
        return false;
    }
    std::memcpy(buffer, out.data(), out.size());
    return true;
}

void DescrambleNewsPieces(char* buffer, std::size_t length, long id, long type)
{
    long piece = 1;
    // Piece k uses c = k: 450 bytes give pieces of 200, 200 and 50 bytes keyed with c = 1, 2 and
    // 3.
    for (std::size_t at = 0; at < length; at += NEWS_PIECE, ++piece)
        DescrambleNewsText(buffer + at, id, type, piece,
                           static_cast<int>(std::min<std::size_t>(NEWS_PIECE, length - at)));
}

bool ScrambleNewsPieces(char* buffer, std::size_t length, long id, long type)
{
    // Scrambling a copy leaves the buffer unchanged unless every piece succeeds.
    std::string copy(buffer, length);
    long piece = 1;
    for (std::size_t at = 0; at < length; at += NEWS_PIECE, ++piece)
        if (!ScrambleNewsText(copy.data() + at, id, type, piece,
                              static_cast<int>(std::min<std::size_t>(NEWS_PIECE, length - at))))
            return false;
    std::memcpy(buffer, copy.data(), length);
    return true;
}
