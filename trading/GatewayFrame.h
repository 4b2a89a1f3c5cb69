// Trading-gateway stream: plain frames (0xFD lead), 0xFB heartbeats, and the enciphered envelope
// (0xFFFF lead) that travels as a frame's payload.
//
// The envelope carries its own DES key enciphered under a key-encryption key both sides know; it is
// obfuscation, not protection: anyone who knows that key reads every enciphered packet.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gw {

constexpr uint8_t kFrameLead = 0xFD;
constexpr uint8_t kHeartbeat = 0xFB;
constexpr int kFrameHeader = 7;
constexpr int kEnvelopeHeader = 18;
// No packet of the protocol comes near this; a larger length is a garbled header, not a frame.
constexpr uint32_t kMaxPayload = 1u << 20;

// The CRC of the envelope: reflected table CRC, polynomial constant 0xEDB08320, initial 0, no final XOR.
uint32_t EnvelopeCrc(const uint8_t* p, size_t n);

// 0xFD, ~len (u16), len (u32), packet.
std::vector<uint8_t> BuildFrame(const uint8_t* packet, size_t len);

// The enciphered packet: FF FF, N + 18, CRC over bytes 10.., E_kek(connKey), E_connKey(packet).
// Empty when len < 1.
std::vector<uint8_t> SealEnvelope(const uint8_t* packet, size_t len, const char connKey[8], const uint8_t kek[8]);

enum class EnvelopeResult { Plain, Opened, Dropped };
// A payload that begins with 0xFFFF is checked (length inside the payload, CRC) and replaced by the
// deciphered packet (zero padding kept); senderKey receives the sender's key when given.
// Plain payloads are left alone.
EnvelopeResult OpenEnvelope(std::vector<uint8_t>& payload, const uint8_t kek[8], char* senderKey = nullptr);

// Reassembles frames from arbitrary pieces of the stream, sliding one byte past anything that is
// not a valid frame header.
class CFrameDecoder {
public:
    // payload of every complete frame (never for zero-length frames)
    std::function<void(std::vector<uint8_t>&&)> onPacket;

    void Feed(const uint8_t* data, size_t n);
    void Reset();

    uint32_t BytesReceived() const { return m_dwBytes; }
    uint32_t PacketsReceived() const { return m_dwPackets; }
    uint32_t Resyncs() const { return m_dwResyncs; }

private:
    uint8_t m_abHeader[kFrameHeader] = {};
    uint32_t m_nHeld = 0;
    bool m_bInPayload = false;
    std::vector<uint8_t> m_payload;
    uint32_t m_dwExpected = 0;
    uint32_t m_dwBytes = 0;
    uint32_t m_dwPackets = 0;
    uint32_t m_dwResyncs = 0;
};

} // namespace gw
