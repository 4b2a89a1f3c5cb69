#include "trading/Des.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/random.h>

namespace {

// Tables of the standard; positions are 1-based, bit 1 being the most significant bit of byte 0.
const uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
                         14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                         27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
const uint8_t kFP[64] = {40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
                         62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
                         51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};
const uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
const uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                          35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                          46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2, 8, 4, 6,  15, 11, 1, 10, 9,  3,  14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7,  4,  12, 5, 6, 11, 0, 14, 9, 2, 7,
     11, 4, 1, 9, 12, 14, 2,  0, 6,  10, 13, 15, 3, 5, 8,  2, 1, 14, 7,  4, 10, 8, 13, 15, 12, 9, 0, 3,  5, 6,  11}};

// Permutes the top inBits bits of v (bit 1 = most significant) into an outBits-wide value.
uint64_t Permute(uint64_t v, int inBits, const uint8_t* table, int outBits)
{
    uint64_t r = 0;
    for (int i = 0; i < outBits; i++)
        r = (r << 1) | ((v >> (inBits - table[i])) & 1);
    return r;
}

struct Tables {
    uint64_t ip[8][256]; // per input byte, its contribution to the permuted block
    uint64_t fp[8][256];
    uint32_t sp[8][64]; // S-box i then P, indexed by the 6-bit chunk
    Tables()
    {
        for (int b = 0; b < 8; b++)
            for (int x = 0; x < 256; x++) {
                uint64_t v = uint64_t(x) << (56 - 8 * b);
                ip[b][x] = Permute(v, 64, kIP, 64);
                fp[b][x] = Permute(v, 64, kFP, 64);
            }
        for (int i = 0; i < 8; i++)
            for (int c = 0; c < 64; c++) {
                int row = ((c >> 4) & 2) | (c & 1);
                int col = (c >> 1) & 15;
                uint64_t s = uint64_t(kS[i][row * 16 + col]) << (28 - 4 * i);
                sp[i][c] = uint32_t(Permute(s, 32, kP, 32));
            }
    }
};

const Tables& T()
{
    static const Tables t;
    return t;
}

uint64_t Load(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
        v = (v << 8) | p[i];
    return v;
}

void Store(uint64_t v, uint8_t* p)
{
    for (int i = 7; i >= 0; i--) {
        p[i] = uint8_t(v);
        v >>= 8;
    }
}

uint32_t Rotl(uint32_t v, int n)
{
    n &= 31;
    return n ? (v << n) | (v >> (32 - n)) : v;
}

} // namespace

CDesKey::CDesKey(const uint8_t key[8])
{
    uint64_t cd = Permute(Load(key), 64, kPC1, 56);
    uint32_t c = uint32_t(cd >> 28) & 0x0FFFFFFF;
    uint32_t d = uint32_t(cd) & 0x0FFFFFFF;
    for (int r = 0; r < 16; r++) {
        for (int s = 0; s < kShifts[r]; s++) {
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
        }
        m_qwSub[r] = Permute((uint64_t(c) << 28) | d, 56, kPC2, 48);
    }
}

void CDesKey::Crypt(const uint8_t in[8], uint8_t out[8], bool decrypt) const
{
    const Tables& t = T();
    uint64_t v = 0;
    for (int b = 0; b < 8; b++)
        v |= t.ip[b][in[b]];
    uint32_t l = uint32_t(v >> 32), r = uint32_t(v);
    for (int round = 0; round < 16; round++) {
        uint64_t k = m_qwSub[decrypt ? 15 - round : round];
        uint32_t f = 0;
        for (int i = 0; i < 8; i++) {
            // expansion: chunk i is bits 4i .. 4i+5 of r with wrap-around
            uint32_t chunk = (Rotl(r, 4 * i + 5) & 0x3F) ^ uint32_t((k >> (42 - 6 * i)) & 0x3F);
            f |= t.sp[i][chunk];
        }
        uint32_t nl = r;
        r = l ^ f;
        l = nl;
    }
    uint64_t pre = (uint64_t(r) << 32) | l; // the last round is not swapped
    uint8_t bytes[8];
    Store(pre, bytes);
    uint64_t o = 0;
    for (int b = 0; b < 8; b++)
        o |= t.fp[b][bytes[b]];
    Store(o, out);
}

void CDesKey::Encrypt(const uint8_t in[8], uint8_t out[8]) const { Crypt(in, out, false); }
void CDesKey::Decrypt(const uint8_t in[8], uint8_t out[8]) const { Crypt(in, out, true); }

int DesEncryptEcb(const uint8_t* in, int len, const uint8_t key[8], uint8_t* out)
{
    if (len <= 0)
        return 0;
    CDesKey k(key);
    int full = len / 8, rest = len % 8;
    for (int i = 0; i < full; i++)
        k.Encrypt(in + 8 * i, out + 8 * i);
    if (rest) {
        uint8_t block[8] = {};
        std::memcpy(block, in + 8 * full, size_t(rest));
        k.Encrypt(block, out + 8 * full);
        full++;
    }
    return full * 8;
}

int DesDecryptEcb(const uint8_t* in, int len, const uint8_t key[8], uint8_t* out)
{
    if (len < 8)
        return 0;
    CDesKey k(key);
    int full = len / 8;
    for (int i = 0; i < full; i++)
        k.Decrypt(in + 8 * i, out + 8 * i);
    return full * 8;
}

void MakeRandomToken(char* out)
{
    // rejection sampling keeps the eight digits uniform: 4e9 is a multiple of 1e8
    uint32_t v = 0;
    for (;;) {
        ssize_t n = getrandom(&v, sizeof v, 0);
        if (n == ssize_t(sizeof v) && v < 4000000000u)
            break;
        if (n < 0 && errno != EINTR) {
            // no getrandom: the library's non-deterministic source
            static std::random_device rd;
            v = uint32_t(rd());
            if (v < 4000000000u)
                break;
        }
    }
    std::snprintf(out, 9, "%08u", unsigned(v % 100000000u));
}
