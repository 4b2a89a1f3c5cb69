/*
 * Turns packets into the gateway's byte stream and back. BuildFrame puts the seven-byte header in
 * front of a packet. SealEnvelope enciphers a packet into an envelope, which is then carried as a
 * frame's payload; OpenEnvelope checks that envelope's length and CRC before deciphering it.
 * CFrameDecoder takes the received stream in pieces of any size and keeps a partly read header or
 * payload between Feed calls. It skips lone heartbeat bytes and hands each complete payload to
 * onPacket, while Reset drops any half-read state.
 */
#include "trading/GatewayFrame.h"

#include "market/Crc32.h"
#include "trading/Des.h"

#include <cstring>

namespace gw {

namespace {

// Little-endian readers and writers: the length fields are stored low byte first, e.g. 300 as 2C
// 01 00 00.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

uint32_t EnvelopeCrc(const uint8_t* p, size_t n) { return Crc32(p, int(n)); }

std::vector<uint8_t> BuildFrame(const uint8_t* packet, size_t len)
{
    std::vector<uint8_t> f(kFrameHeader + len);
    f[0] = kFrameLead;
    // The complement of the length's low 16 bits lets the decoder reject a false header; len 300
    // (0x012C) gives D3 FE, so the frame starts FD D3 FE 2C 01 00 00.
    Put16(&f[1], uint16_t(~uint32_t(len) & 0xFFFF));
    Put32(&f[3], uint32_t(len));
    if (len)
        std::memcpy(&f[kFrameHeader], packet, len);
    return f;
}

std::vector<uint8_t> SealEnvelope(const uint8_t* packet, size_t len, const char connKey[8], const uint8_t kek[8])
{
    // Rejects an empty packet and any packet whose padded envelope could exceed the frame payload
    // limit.
    if (len < 1 || len > kMaxPayload - kEnvelopeHeader - 8)
        return {};
    // Room for the 18-byte header plus up to 8 bytes of cipher padding; the vector is trimmed to
    // the real size once the cipher length n is known.
    std::vector<uint8_t> e(len + 26);
    e[0] = e[1] = 0xFF;
    uint8_t key[8];
    std::memcpy(key, connKey, 8);
    int n = DesEncryptEcb(packet, int(len), key, &e[kEnvelopeHeader]);
    // The connection key, enciphered under the key-encryption key, fills bytes 10..17 just before
    // the ciphertext at 18.
    DesEncryptEcb(key, 8, kek, &e[10]);
    Put32(&e[2], uint32_t(n + kEnvelopeHeader));
    // The CRC runs from byte 10 through the end of the ciphertext, covering the enciphered key and
    // the packet, n + 8 bytes.
    Put32(&e[6], EnvelopeCrc(&e[10], size_t(n) + 8));
    e.resize(size_t(n) + kEnvelopeHeader);
    return e;
}

EnvelopeResult OpenEnvelope(std::vector<uint8_t>& payload, const uint8_t kek[8], char* senderKey)
{
    if (payload.size() < 2 || payload[0] != 0xFF || payload[1] != 0xFF)
        return EnvelopeResult::Plain;
    // the length inside must fit the payload that carried it, and hold at least one block
    if (payload.size() < kEnvelopeHeader + 8)
        return EnvelopeResult::Dropped;
    uint32_t total = Le32(&payload[2]);
    if (total < kEnvelopeHeader + 8 || total > payload.size())
        return EnvelopeResult::Dropped;
    // Same span as SealEnvelope: from byte 10 up to the stated total, so payload bytes beyond
    // total are not covered.
    if (EnvelopeCrc(&payload[10], total - 10) != Le32(&payload[6]))
        return EnvelopeResult::Dropped;
    uint8_t key[8];
    // Recovers the sender's key from bytes 10..17 with the shared key, then uses it on the
    // ciphertext.
    DesDecryptEcb(&payload[10], 8, kek, key);
    if (senderKey)
        std::memcpy(senderKey, key, 8);
    // Whole DES blocks only: a total of 34 leaves 16 ciphertext bytes and a 16-byte output; the
    // count the call returns sets the final size.
    std::vector<uint8_t> plain((total - kEnvelopeHeader) / 8 * 8);
    int n = DesDecryptEcb(&payload[kEnvelopeHeader], int(total - kEnvelopeHeader), key, plain.data());
    plain.resize(size_t(n));
    // The caller's buffer now holds the deciphered packet in place of the envelope.
    payload.swap(plain);
    return EnvelopeResult::Opened;
}

void CFrameDecoder::Reset()
{
    m_nHeld = 0;
    m_bInPayload = false;
    m_payload.clear();
    m_dwExpected = 0;
}

// Works as a two-state machine, header then payload, so a frame may arrive split at any byte
// across calls.
void CFrameDecoder::Feed(const uint8_t* data, size_t n)
{
    size_t i = 0;
    while (i < n) {
        if (!m_bInPayload) {
            // A heartbeat is recognised only between frames; a 0xFB inside a partly held header is
            // taken as header data. Each heartbeat counts as one byte and one packet but is never
            // handed on.
            if (m_nHeld == 0 && data[i] == kHeartbeat) {
                i++;
                m_dwBytes++;
                m_dwPackets++;
                continue;
            }
            // Collects up to seven header bytes; if fewer are available, the partial header waits
            // for the next call.
            size_t take = std::min<size_t>(kFrameHeader - m_nHeld, n - i);
            std::memcpy(m_abHeader + m_nHeld, data + i, take);
            m_nHeld += uint32_t(take);
            i += take;
            // slide one byte at a time until a valid header stands in the buffer
            while (m_nHeld == kFrameHeader) {
                uint32_t len = Le32(m_abHeader + 3);
                // Valid when the lead byte matches, bytes 1..2 hold the complement of the length's
                // low 16 bits, and the length stays within kMaxPayload.
                bool valid = m_abHeader[0] == kFrameLead && uint16_t(~Le16(m_abHeader + 1)) == uint16_t(len) &&
                             len <= kMaxPayload;
                if (valid) {
                    m_nHeld = 0;
                    if (len == 0) {
                        // an empty frame is traffic but carries no packet
                        m_dwPackets++;
                        break;
                    }
                    m_bInPayload = true;
                    m_dwExpected = len;
                    m_payload.clear();
                    m_payload.reserve(len);
                    break;
                }
                m_dwResyncs++;
                std::memmove(m_abHeader, m_abHeader + 1, kFrameHeader - 1);
                m_nHeld--;
                // After the first byte is dropped, one more byte from this call refills the header
                // so the next position is tested; with the input used up, the six held bytes wait
                // for the next Feed.
                if (m_nHeld < kFrameHeader && i < n) {
                    size_t more = std::min<size_t>(kFrameHeader - m_nHeld, n - i);
                    std::memcpy(m_abHeader + m_nHeld, data + i, more);
                    m_nHeld += uint32_t(more);
                    i += more;
                }
            }
        } else {
            size_t take = std::min<size_t>(m_dwExpected - m_payload.size(), n - i);
            m_payload.insert(m_payload.end(), data + i, data + i + take);
            i += take;
            if (m_payload.size() == m_dwExpected) {
                m_bInPayload = false;
                // Only payload bytes are added here, so frame header bytes are not part of
                // BytesReceived.
                m_dwBytes += m_dwExpected;
                m_dwPackets++;
                // Swapping into a local leaves m_payload empty for the next frame before the
                // callback runs, and onPacket may keep the buffer it receives.
                std::vector<uint8_t> p;
                p.swap(m_payload);
                if (onPacket)
                    onPacket(std::move(p));
            }
        }
    }
}

} // namespace gw
