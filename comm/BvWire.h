// Wire basics shared by the communication library, its peers and the answer parsers:
// little-endian field access that never reads outside the bytes given, and the stream framing
// (u32 length, then exactly one AskHeader-led packet).
#pragma once
#include "platform/core/WinTypes.h"

#include <cstring>
#include <string>
#include <string_view>

namespace bvwire {

// Library-level packet types ride in the same framing; they lie above 0xFF00 so that the
// answer dispatch (which drops everything above 0x9000) never sees them.
constexpr WORD kLogin = 0xFF01; // C->S: header, u32 client version, u16 word, char[32] user, char[32] password
constexpr WORD kLoginAnswer =
    0xFF02; // S->C: header, u32 result (0 ok), u16 word, u32 server version, u32 min version, u16 n, n bytes text,
            // then, when a newer version is offered, its installer's SHA-256 (32 bytes) and u32 length
constexpr WORD kAlive = 0xFF03;       // C->S: header only
constexpr WORD kAliveAnswer = 0xFF04; // S->C: header only, the answer to kAlive
constexpr std::size_t kLoginSize = 8 + 4 + 2 + 32 + 32;
constexpr std::size_t kLoginAnswerHead = 8 + 4 + 2 + 4 + 4 + 2;

// A frame longer than this is taken for a corrupt stream: the link is dropped, nothing is allocated for it.
constexpr DWORD kMaxFrame = 64u * 1024u * 1024u;
// The smallest packet carries its AskType.
constexpr DWORD kMinFrame = 2;

inline WORD GetU16(const void* p)
{
    WORD v;
    std::memcpy(&v, p, 2);
    return v;
}
inline DWORD GetU32(const void* p)
{
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void PutU16(void* p, WORD v) { std::memcpy(p, &v, 2); }
inline void PutU32(void* p, DWORD v) { std::memcpy(p, &v, 4); }

inline void AppendU16(std::string& s, WORD v) { s.append(reinterpret_cast<const char*>(&v), 2); }
inline void AppendU32(std::string& s, DWORD v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// The longest packet of a type that the station sends a client. The library's own answers are short
// and of known shape; the answer dispatch takes page answers up to 0x9000 and the after-hours transfer;
// a packet of any other type is passed over, and a station has no reason to send a long one: a long
// length before such a type is a stream out of step, refused at once instead of being read on into.
constexpr DWORD kMaxOtherAnswer = 64u * 1024u;
inline DWORD MaxAnswerSize(WORD type)
{
    if (type == kLoginAnswer)
        return static_cast<DWORD>(kLoginAnswerHead) + 0xFFFF + 1024; // the text, then the upgrade's digest
    if (type == kAliveAnswer)
        return 64;
    if (type <= 0x9000 || type == 0xDFFF)
        return kMaxFrame;
    return kMaxOtherAnswer;
}

// Wraps one packet for the stream.
inline std::string Frame(std::string_view packet)
{
    std::string out;
    out.reserve(packet.size() + 4);
    AppendU32(out, static_cast<DWORD>(packet.size()));
    out.append(packet);
    return out;
}

// Accumulates stream bytes and cuts them into packets. A length outside kMinFrame..kMaxFrame
// marks the stream as broken: the reader keeps nothing more and says so.
class CFrameReader {
public:
    enum Result { NeedMore, Packet, Broken };

    // A reader of the station's answers: a frame whose length cannot be true for its type breaks the
    // stream as soon as the type is in (MaxAnswerSize).
    void CheckAnswerTypes() { m_bAnswers = true; }

    void Feed(const char* p, std::size_t n)
    {
        Reserve();
        m_strBuf.append(p, n);
    }
    // Room for n more bytes at the end, to be filled by the caller (a socket read); Commit(k) keeps
    // the first k of them. A frame whose length is known is laid out once, not grown as it arrives.
    char* Space(std::size_t n)
    {
        Reserve();
        m_nFill = m_strBuf.size();
        m_strBuf.resize(m_nFill + n);
        return m_strBuf.data() + m_nFill;
    }
    void Commit(std::size_t k) { m_strBuf.resize(m_nFill + k); }

    // Takes the next complete packet out of the buffer.
    Result Next(std::string& packet)
    {
        if (m_bBroken)
            return Broken;
        if (m_strBuf.size() - m_nPos < 4) {
            Compact();
            return NeedMore;
        }
        DWORD len = GetU32(m_strBuf.data() + m_nPos);
        if (len < kMinFrame || len > kMaxFrame || !TypeFits()) {
            m_bBroken = true;
            m_strBuf.clear();
            m_nPos = 0;
            return Broken;
        }
        if (m_strBuf.size() - m_nPos - 4 < len) {
            Compact();
            return NeedMore;
        }
        if (m_nPos == 0 && m_strBuf.size() == 4 + static_cast<std::size_t>(len)) {
            // the buffer is this one packet (a large answer, as a rule): handed over, not copied
            m_strBuf.erase(0, 4);
            packet.swap(m_strBuf);
            m_strBuf.clear();
            return Packet;
        }
        packet.assign(m_strBuf, m_nPos + 4, len);
        m_nPos += 4 + len;
        if (m_nPos == m_strBuf.size()) {
            m_strBuf.clear();
            m_nPos = 0;
            // the room a large answer took goes with it: pushes need a few kilobytes, and the init
            // answers come once
            if (m_strBuf.capacity() > kKeptRoom)
                std::string().swap(m_strBuf);
        }
        return Packet;
    }
    // the bytes the reader holds room for (its buffer's capacity)
    std::size_t HeldBytes() const { return m_strBuf.capacity(); }

    // Of the packet now arriving: its announced length and the bytes of it that are here (0, 0 when none).
    DWORD PendingTotal() const
    {
        if (m_bBroken || m_strBuf.size() - m_nPos < 4)
            return 0;
        return GetU32(m_strBuf.data() + m_nPos);
    }
    std::string_view PendingBytes() const
    {
        if (m_bBroken || m_strBuf.size() - m_nPos < 4)
            return {};
        return std::string_view(m_strBuf).substr(m_nPos + 4);
    }
    bool IsBroken() const { return m_bBroken; }
    void Reset()
    {
        m_strBuf.clear();
        m_nPos = 0;
        m_bBroken = false;
    }

private:
    static constexpr std::size_t kKeptRoom = 64 * 1024;
    // the pending frame's length against its type, once the type is in (true before that)
    bool TypeFits() const
    {
        if (!m_bAnswers || m_strBuf.size() - m_nPos < 6)
            return true;
        return GetU32(m_strBuf.data() + m_nPos) <= MaxAnswerSize(GetU16(m_strBuf.data() + m_nPos + 4));
    }
    // the whole of a frame whose length is in: one allocation for it (the length, and for answers the
    // type, checked first)
    void Reserve()
    {
        if (m_bBroken || m_strBuf.size() - m_nPos < (m_bAnswers ? 6u : 4u))
            return;
        const DWORD len = GetU32(m_strBuf.data() + m_nPos);
        if (len >= kMinFrame && len <= kMaxFrame && TypeFits() && m_strBuf.capacity() < m_nPos + 4 + len)
            m_strBuf.reserve(m_nPos + 4 + len);
    }
    void Compact()
    {
        if (m_nPos) {
            m_strBuf.erase(0, m_nPos);
            m_nPos = 0;
        }
    }
    std::string m_strBuf;
    std::size_t m_nPos = 0;
    std::size_t m_nFill = 0;
    bool m_bBroken = false;
    bool m_bAnswers = false;
};

} // namespace bvwire
