/*
 * Checks the DES ECB routines and the token helper from trading/Des.h. It covers published vectors
 * in both directions, key parity bits being ignored, and the byte counts returned for each input
 * length. It also covers zero padding of a partial block, round trips of lengths 1 to 100, and
 * eight-digit tokens that must differ when drawn back to back.
 */
#include "trading/Des.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Turns a hex string into bytes, two digits at a time. The loop stops when either digit of a pair
// is the terminator, so an odd trailing digit is dropped.
std::vector<uint8_t> Hex(const char* s)
{
    std::vector<uint8_t> v;
    for (size_t i = 0; s[i] && s[i + 1]; i += 2)
        v.push_back(uint8_t(std::stoi(std::string(s + i, 2), nullptr, 16)));
    return v;
}

// One known-answer vector: 16 hex digits each for key, plaintext and ciphertext, which Hex turns
// into 8 bytes.
struct Kat {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published known-answer vectors (textbook worked example, NBS validation-set entries, classic samples).
const Kat kVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    {"3000000000000000", "1000000000000001", "958E6E627A05557B"},
};

// Each vector must encipher to its ciphertext and decipher back to its plaintext, and both calls
// must report 8 bytes written for one whole block. out is reused, so the decipher check also shows
// that every byte was overwritten.
TEST(Des, KnownAnswerVectorsBothWays)
{
    for (const Kat& v : kVectors) {
        auto key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
        uint8_t out[8];
        ASSERT_EQ(DesEncryptEcb(plain.data(), 8, key.data(), out), 8);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), cipher) << v.key << " " << v.plain;
        ASSERT_EQ(DesDecryptEcb(cipher.data(), 8, key.data(), out), 8);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), plain) << v.key << " " << v.cipher;
    }
}

// The two keys differ only in the low bit of each byte, the DES parity bits, so both must give the
// same block.
TEST(Des, ParityBitsOfTheKeyAreIgnored)
{
    auto a = Hex("0000000000000000"), b = Hex("0101010101010101");
    uint8_t p[8] = {1, 2, 3, 4, 5, 6, 7, 8}, x[8], y[8];
    DesEncryptEcb(p, 8, a.data(), x);
    DesEncryptEcb(p, 8, b.data(), y);
    EXPECT_EQ(0, std::memcmp(x, y, 8));
}

// Each case lists the input length and the counts expected from encipher and decipher. Encipher
// rounds a positive length up to a multiple of 8 (9 gives 16). Decipher rounds down and drops a
// trailing partial block (15 gives 8). Zero or negative lengths give 0 from both. The 32-byte
// buffers cover the largest count, 16.
TEST(Des, BufferLengths)
{
    const uint8_t key[8] = {'W', 'd', '4', '%', 'H', 's', '7', 'm'};
    uint8_t in[32] = {}, out[32];
    struct {
        int len, enc, dec;
    } cases[] = {{0, 0, 0}, {-3, 0, 0}, {1, 8, 0}, {7, 8, 0}, {8, 8, 8}, {9, 16, 8}, {15, 16, 8}, {16, 16, 16}};
    for (auto c : cases) {
        EXPECT_EQ(DesEncryptEcb(in, c.len, key, out), c.enc) << c.len;
        EXPECT_EQ(DesDecryptEcb(in, c.len, key, out), c.dec) << c.len;
    }
}

// Thirteen bytes encipher as two blocks, the second completed with three zero bytes. Deciphering
// hands those zeros back rather than trimming them.
TEST(Des, PartialBlockIsZeroPaddedAndPaddingStaysOnDecipher)
{
    const uint8_t key[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    const char* msg = "thirteen byte"; // 13 bytes
    uint8_t enc[16], padded[16] = {}, encPadded[16], dec[16];
    std::memcpy(padded, msg, 13);
    ASSERT_EQ(DesEncryptEcb(reinterpret_cast<const uint8_t*>(msg), 13, key, enc), 16);
    DesEncryptEcb(padded, 16, key, encPadded);
    EXPECT_EQ(0, std::memcmp(enc, encPadded, 16)); // same as enciphering the zero-padded block
    // a trailing byte beyond the enciphered blocks must not be written
    uint8_t guard[17];
    // 0xAA fills guard so that any write to byte 16 would show.
    std::memset(guard, 0xAA, sizeof guard);
    ASSERT_EQ(DesDecryptEcb(enc, 16, key, guard), 16);
    EXPECT_EQ(0, std::memcmp(guard, padded, 16));
    EXPECT_EQ(guard[16], 0xAA);
    // A length of 15 holds one whole block, so only the first 8 bytes are deciphered and compared.
    ASSERT_EQ(DesDecryptEcb(enc, 15, key, dec), 8); // trailing partial block is ignored
    EXPECT_EQ(0, std::memcmp(dec, padded, 8));
}

// For each length the output buffers are sized (len + 7) / 8 * 8, e.g. 13 gives 16, which is also
// the count encipher returns. Decipher must return that same count and give the input followed by
// zeros up to it.
TEST(Des, RoundTripOfManyLengths)
{
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    std::vector<uint8_t> in(100);
    // i * 37 + 11 cut to a byte gives varied data, so a misplaced or swapped block would not
    // compare equal.
    for (size_t i = 0; i < in.size(); i++)
        in[i] = uint8_t(i * 37 + 11);
    for (int len = 1; len <= 100; len++) {
        std::vector<uint8_t> enc(size_t(len + 7) / 8 * 8), dec(enc.size());
        int n = DesEncryptEcb(in.data(), len, key, enc.data());
        ASSERT_EQ(DesDecryptEcb(enc.data(), n, key, dec.data()), n);
        std::vector<uint8_t> expect(in.begin(), in.begin() + len);
        expect.resize(size_t(n), 0);
        EXPECT_EQ(dec, expect) << len;
    }
}

// tok is pre-filled with 'x', so a strlen of 8 proves the terminator sits at index 8. Index 9
// still holding 'x' proves nothing further was written. Fifty draws in a tight loop must give more
// than 45 distinct tokens.
TEST(RandomToken, EightDigitsAndNotRepeated)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; i++) {
        char tok[16];
        std::memset(tok, 'x', sizeof tok);
        MakeRandomToken(tok);
        ASSERT_EQ(std::strlen(tok), 8u);
        for (int j = 0; j < 8; j++)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(tok[j]))) << tok;
        EXPECT_EQ(tok[9], 'x'); // writes exactly 9 bytes
        seen.insert(tok);
    }
    // drawn back to back (same millisecond): a predictable clock-seeded draw would repeat
    EXPECT_GT(seen.size(), 45u);
}

} // namespace
