// DES (FIPS 46) in electronic-codebook mode over buffers, and the 8-digit random token a gateway link
// takes as its connection key (the per-install value has its own maker, market/InstallKey.h).
#pragma once
#include <cstdint>

// Enciphers len bytes into out; a trailing partial block is zero-padded and enciphered as one more block.
// out must hold len rounded up to a multiple of 8. Returns the bytes written (0 for len <= 0).
int DesEncryptEcb(const uint8_t* in, int len, const uint8_t key[8], uint8_t* out);
// Deciphers the complete blocks of in into out; a trailing partial block is ignored and padding is
// not removed. Returns the bytes written (len rounded down to a multiple of 8; 0 for len < 8).
int DesDecryptEcb(const uint8_t* in, int len, const uint8_t key[8], uint8_t* out);

// One block; the key schedule is computed per call, so loops over many blocks use CDesKey.
class CDesKey {
public:
    explicit CDesKey(const uint8_t key[8]);
    void Encrypt(const uint8_t in[8], uint8_t out[8]) const;
    void Decrypt(const uint8_t in[8], uint8_t out[8]) const;

private:
    void Crypt(const uint8_t in[8], uint8_t out[8], bool decrypt) const;
    uint64_t m_qwSub[16]; // 48-bit round keys
};

// Writes 8 decimal digits and a NUL into out (at least 9 bytes). The digits come from the operating
// system's random source, so keys drawn in the same millisecond differ and cannot be predicted.
void MakeRandomToken(char* out);
