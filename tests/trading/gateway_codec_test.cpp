// Frame reassembly, envelope, packets and proxy dialogues of the gateway link, without sockets.
#include "market/Crc32.h"
#include "trading/Des.h"
#include "trading/GatewayFrame.h"
#include "trading/GatewayPackets.h"
#include "platform/core/ProxyHandshake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using gw::GwReply;
// Key-encryption key for SealEnvelope and OpenEnvelope. SealLayoutAndOpen shows that the session
// key is stored enciphered with it.
const uint8_t kKek[8] = {'W', 'd', '4', '%', 'H', 's', '7', 'm'};

// Builds bytes from int literals, each cut to uint8_t, so hex bytes can be written inline.
Bytes B(std::initializer_list<int> l)
{
    Bytes v;
    for (int x : l)
        v.push_back(uint8_t(x));
    return v;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes v;
    for (auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Wraps a payload in a gateway frame header so that streams can be built for the decoder.
Bytes Frame(const Bytes& p) { return gw::BuildFrame(p.data(), p.size()); }

// A frame decoder whose onPacket callback moves each finished payload into got, in arrival order.
// Feed hands the whole buffer to the decoder at once.
struct Collector {
    gw::CFrameDecoder dec;
    std::vector<Bytes> got;
    Collector()
    {
        dec.onPacket = [this](Bytes&& p) { got.push_back(std::move(p)); };
    }
    void Feed(const Bytes& b) { dec.Feed(b.data(), b.size()); }
};

TEST(GatewayFrame, HeaderLayout)
{
    // A frame is the lead byte FD, then FC FF, which HeaderLayout and the oversized test show to
    // be the complement of the length's low two bytes. Then come the length as 4 little-endian
    // bytes and the payload: 3 bytes give 10 in all.
    Bytes f = Frame(B({1, 2, 3}));
    EXPECT_EQ(f, B({0xFD, 0xFC, 0xFF, 3, 0, 0, 0, 1, 2, 3}));
}

TEST(GatewayFrame, GarbageHeartbeatAndTwoFramesInOneRead)
{
    Collector c;
    Bytes a = B({0x01, 0x00, 0x10}), b = B({0x02, 0x00, 0x20, 0x30});
    // garbage including a false lead byte, then a frame, a heartbeat, another frame
    c.Feed(Cat({B({0x11, 0xFD, 0x00, 0x22}), Frame(a), B({0xFB}), Frame(b)}));
    ASSERT_EQ(c.got.size(), 2u);
    EXPECT_EQ(c.got[0], a);
    EXPECT_EQ(c.got[1], b);
    // PacketsReceived counts the heartbeat, but onPacket never sees it. BytesReceived counts only
    // payload bytes and the heartbeat byte: 3 + 4 + 1 = 8. Skipping the garbage raises Resyncs.
    EXPECT_EQ(c.dec.PacketsReceived(), 3u); // the heartbeat counts as traffic
    EXPECT_EQ(c.dec.BytesReceived(), 3u + 4u + 1u);
    EXPECT_GT(c.dec.Resyncs(), 0u);
}

TEST(GatewayFrame, RandomSplitsDeliverEachFrameOnceAndWhole)
{
    // A fixed seed makes the payloads and split points the same on every run.
    std::mt19937 rng(7);
    Bytes stream;
    std::vector<Bytes> sent;
    for (int i = 0; i < 40; i++) {
        Bytes p(size_t(rng() % 3000 + 1));
        for (auto& x : p)
            x = uint8_t(rng());
        sent.push_back(p);
        Bytes f = Frame(p);
        stream.insert(stream.end(), f.begin(), f.end());
        // i % 5 == 0 adds a heartbeat after frames 0, 5, 10 and so on, so splits can fall between
        // a frame and a heartbeat.
        if (i % 5 == 0)
            stream.push_back(0xFB);
    }
    for (int splitMax : {1, 7, 1024}) {
        Collector c;
        size_t i = 0;
        while (i < stream.size()) {
            // Each chunk is 1 to splitMax bytes, capped at what is left. splitMax 1 feeds single
            // bytes, so every header and payload is split at every position.
            size_t n = std::min<size_t>(stream.size() - i, rng() % size_t(splitMax) + 1);
            c.dec.Feed(stream.data() + i, n);
            i += n;
        }
        EXPECT_EQ(c.got, sent) << splitMax;
    }
}

TEST(GatewayFrame, OversizedAndEmptyFramesDoNotStallTheStream)
{
    Collector c;
    // a "valid looking" header claiming 16 MiB: treated as garbage, not allocated
    uint32_t huge = 16u << 20;
    // This header mirrors the frame layout: FD, the complement of the length's low two bytes, then
    // the length of 16 MiB. The decoder must drop it as garbage rather than wait for that many
    // bytes. The empty frame after it yields no packet and must not stop the good frame that
    // follows.
    Bytes bad = {0xFD,
                 uint8_t(~huge),
                 uint8_t(~huge >> 8),
                 uint8_t(huge),
                 uint8_t(huge >> 8),
                 uint8_t(huge >> 16),
                 uint8_t(huge >> 24)};
    Bytes good = B({0x42, 0x43});
    c.Feed(Cat({bad, Frame({}), Frame(good)}));
    ASSERT_EQ(c.got.size(), 1u);
    EXPECT_EQ(c.got[0], good);
}

TEST(GatewayEnvelope, SealLayoutAndOpen)
{
    const char key[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    Bytes one = B({0x5A});
    // Sealing one byte pads the packet with zeros to N = 8. The envelope is FF FF, the 4-byte
    // total, a CRC32 of everything from byte 10, the session key enciphered with kKek, then 8
    // packet bytes: 10 + 8 + 8 = 26.
    Bytes e = gw::SealEnvelope(one.data(), 1, key, kKek);
    ASSERT_EQ(e.size(), 26u); // N = 8, total 26
    EXPECT_EQ(e[0], 0xFF);
    EXPECT_EQ(e[1], 0xFF);
    uint32_t total, crc;
    std::memcpy(&total, &e[2], 4);
    std::memcpy(&crc, &e[6], 4);
    EXPECT_EQ(total, 26u);
    EXPECT_EQ(crc, Crc32(&e[10], 16));
    uint8_t encKey[8];
    DesEncryptEcb(reinterpret_cast<const uint8_t*>(key), 8, kKek, encKey);
    EXPECT_EQ(0, std::memcmp(&e[10], encKey, 8));

    char sender[8];
    // Opening replaces e with the padded packet and writes the deciphered session key to sender.
    ASSERT_EQ(gw::OpenEnvelope(e, kKek, sender), gw::EnvelopeResult::Opened);
    EXPECT_EQ(e, B({0x5A, 0, 0, 0, 0, 0, 0, 0})); // the packet and seven zero bytes
    EXPECT_EQ(0, std::memcmp(sender, key, 8));
}

TEST(GatewayEnvelope, DamagedEnvelopesAreDropped)
{
    const char key[8] = {'8', '7', '6', '5', '4', '3', '2', '1'};
    Bytes pkt(40, 0x33);
    // Every case damages its own copy of one sealed 40-byte packet.
    const Bytes good = gw::SealEnvelope(pkt.data(), pkt.size(), key, kKek);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        gw::EnvelopeResult expect;
    } cases[] = {
        {"flipped bit in cipher", [](Bytes& e) { e[30] ^= 0x01; }, gw::EnvelopeResult::Dropped},
        {"flipped bit in key", [](Bytes& e) { e[12] ^= 0x80; }, gw::EnvelopeResult::Dropped},
        {"length beyond payload", [](Bytes& e) { e[2] = 0xFF; }, gw::EnvelopeResult::Dropped},
        {"length below header",
         [](Bytes& e) {
             e[2] = 5;
             e[3] = e[4] = e[5] = 0;
         },
         gw::EnvelopeResult::Dropped},
        {"payload shorter than header", [](Bytes& e) { e.resize(12); }, gw::EnvelopeResult::Dropped},
        // the plain header is outside the CRC: a changed CRC field itself still fails
        {"crc field changed", [](Bytes& e) { e[6] ^= 1; }, gw::EnvelopeResult::Dropped},
        {"plain packet", [](Bytes& e) { e[0] = 0x81; }, gw::EnvelopeResult::Plain},
    };
    for (auto& c : cases) {
        Bytes e = good;
        c.damage(e);
        Bytes before = e;
        EXPECT_EQ(gw::OpenEnvelope(e, kKek), c.expect) << c.what;
        if (c.expect == gw::EnvelopeResult::Plain) {
            EXPECT_EQ(e, before);
        }
    }
    // a trailing byte after the declared length is not part of the packet: still opens
    Bytes e = good;
    // The declared total stays 58, so the extra byte is not read. The opened packet is the 40
    // bytes, already a multiple of 8, so no padding appears.
    e.push_back(0x99);
    EXPECT_EQ(gw::OpenEnvelope(e, kKek), gw::EnvelopeResult::Opened);
    EXPECT_EQ(e.size(), 40u);
}

// ---- packets ----

TEST(GatewayPackets, RequestsHaveTheirWireLayout)
{
    // A 16-byte request: the type and then the length 16, both little-endian. The word at 6 holds
    // 0x1234, the word at 10 holds 1 set by the builder, and the words at 12 and 14 hold 3 and 77.
    EXPECT_EQ(gw::BuildRequest16(0x4000, 0x1234, 3, 77),
              B({0x00, 0x40, 16, 0, 0, 0, 0x34, 0x12, 0, 0, 1, 0, 3, 0, 77, 0}));

    GWLOGINENTRY e{};
    e.wHint = 1;
    e.wAccountId = 9;
    std::strcpy(e.szInvestorId, "10001");
    std::strcpy(e.szPassword, "secret");
    // Two login entries take a 12-byte header plus 39 bytes each. Byte 10 holds the entry count.
    // Within an entry the account id is at offset 2 (checked in the second entry at 12 + 39 + 2),
    // and the password starts at offset 22. An empty list builds nothing.
    Bytes l = gw::BuildLoginList(5, {e, e});
    ASSERT_EQ(l.size(), 12u + 78u);
    EXPECT_EQ(l[0], 0x00);
    EXPECT_EQ(l[1], 0x01);
    EXPECT_EQ(l[10], 2);
    EXPECT_EQ(l[12 + 39 + 2], 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&l[12 + 22])), "secret");
    EXPECT_TRUE(gw::BuildLoginList(5, {}).empty());

    GWORDERBODY b{};
    b.wAccountId = 9;
    b.bExchange = '0';
    std::strcpy(b.szCode, "rb2605");
    b.dPrice = 3500.5;
    b.nVolume = 3;
    // The order insert is 61 bytes with the second argument at byte 8, 1 at byte 10, the exchange
    // byte at 16 and the code from 17 on.
    Bytes o = gw::BuildOrderInsert(7, 2, b);
    ASSERT_EQ(o.size(), 61u);
    EXPECT_EQ(o[8], 2);
    EXPECT_EQ(o[10], 1);
    EXPECT_EQ(o[16], '0');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&o[17])), "rb2605");
    // The cancel is 73 bytes and carries the order number 1001 as 4 bytes at offset 65. The margin
    // query is 59 bytes, with 4 at byte 48 and 17 at byte 57.
    Bytes c = gw::BuildCancel(8, 2, b, 3, 1001, 901001);
    ASSERT_EQ(c.size(), 73u);
    uint32_t no;
    std::memcpy(&no, &c[65], 4);
    EXPECT_EQ(no, 1001u);
    Bytes m = gw::BuildMarginQuery(1, 1, 2, 9, '0', "rb2605", 4, 3500.0, 17);
    ASSERT_EQ(m.size(), 59u);
    EXPECT_EQ(m[48], 4);
    EXPECT_EQ(m[57], 17);
}

TEST(GatewayPackets, HelloLayout)
{
    // HelloAddressText gives the address as 8 upper-case hex digits, a space and the second
    // argument in upper case. "AB" and "xyz" take 5 bytes after the 11-byte head, and the text
    // ends with a terminator, giving 11 + 5 + 21 + 1 bytes.
    Bytes h = gw::BuildHello("AB", "xyz", gw::HelloAddressText(0x7F000001, "00163e0a0b0c"));
    std::string tail = "7F000001 00163E0A0B0C";
    ASSERT_EQ(h.size(), 11u + 5 + tail.size() + 1);
    EXPECT_EQ(h[0], 10);
    EXPECT_EQ(h[1], 2);
    EXPECT_EQ(h[5], 3);
    EXPECT_EQ(h[10], 27);
    EXPECT_EQ(h[14] & 1, 1);
    EXPECT_EQ(h[15], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&h[16])), tail);
    // An empty second argument gives just two spaces, without the address.
    EXPECT_EQ(gw::HelloAddressText(0x7F000001, ""), "  ");
}

// Builds a zero-filled reply with the type and length at the front. At 18 bytes or more it also
// gets the words at 8 and 10 and the id word at 16, which defaults to 9.
Bytes Reply(uint16_t type, size_t len, uint16_t w8 = 0, uint16_t w10 = 0, uint16_t id = 9)
{
    Bytes v(len, 0);
    std::memcpy(&v[0], &type, 2);
    uint32_t l = uint32_t(len);
    std::memcpy(&v[2], &l, 4);
    if (len >= 18) {
        std::memcpy(&v[8], &w8, 2);
        std::memcpy(&v[10], &w10, 2);
        std::memcpy(&v[16], &id, 2);
    }
    return v;
}

TEST(GatewayPackets, ShortOrLyingPacketsAreRefused)
{
    struct Case {
        uint16_t type;
        size_t len;
    } minimum[] = {{0x8200, 31},  {0x8101, 43}, {0xC001, 119}, {0x8801, 27}, {0x8501, 100}, {0x8601, 100},
                   {0xC201, 100}, {0x8701, 84}, {0xC301, 84},  {0xC105, 99}, {0x8D00, 33},  {0x8C00, 31}};
    // Each listed length is the smallest accepted for its type, and one byte less must give Short.
    // Type 0x8D00 also needs '0' at byte 18, which RecordsAndFieldsFromTheWire shows is checked.
    for (auto c : minimum) {
        GwReply r;
        Bytes ok = Reply(c.type, c.len);
        if (c.type == 0x8D00)
            ok[18] = '0';
        EXPECT_EQ(gw::ParseReply(ok.data(), ok.size(), r), gw::ParseError::None) << std::hex << c.type;
        Bytes shortP = Reply(c.type, c.len - 1);
        EXPECT_EQ(gw::ParseReply(shortP.data(), shortP.size(), r), gw::ParseError::Short) << std::hex << c.type;
    }
    // a length field beyond the delivered bytes
    Bytes lie = Reply(0xC001, 119);
    GwReply r;
    // The length field says 119 while only 60 bytes are passed, which gives BadLength rather than
    // Short.
    EXPECT_EQ(gw::ParseReply(lie.data(), 60, r), gw::ParseError::BadLength);
}

TEST(GatewayPackets, TextsAreClampedToThePacket)
{
    GwReply r;
    Bytes err = Reply(0x8800, 22);
    // Error text is clamped: a claimed 200 bytes yields only the 4 bytes that follow offset 18.
    err[12] = 200; // claims 200 bytes of text, only 4 follow
    std::memcpy(&err[18], "oops", 4);
    ASSERT_EQ(gw::ParseReply(err.data(), err.size(), r), gw::ParseError::None);
    EXPECT_FALSE(r.bOk);
    EXPECT_EQ(r.error, "oops");

    Bytes bc = Reply(0x8C00, 36);
    // In 0x8C00 two signed 16-bit lengths at 27 and 29 describe texts packed from 31. 2 + 3 ends
    // exactly at byte 36. Unlike the error text, a length of 4 (one past the end) or -1 is
    // BadField rather than clamped.
    int16_t l1 = 2, l2 = 3;
    std::memcpy(&bc[27], &l1, 2);
    std::memcpy(&bc[29], &l2, 2);
    std::memcpy(&bc[31], "ABxyz", 5);
    ASSERT_EQ(gw::ParseReply(bc.data(), bc.size(), r), gw::ParseError::None);
    EXPECT_EQ(r.text1, "AB");
    EXPECT_EQ(r.text, "xyz");
    l2 = 4; // one past the end
    std::memcpy(&bc[29], &l2, 2);
    EXPECT_EQ(gw::ParseReply(bc.data(), bc.size(), r), gw::ParseError::BadField);
    l2 = -1;
    std::memcpy(&bc[29], &l2, 2);
    EXPECT_EQ(gw::ParseReply(bc.data(), bc.size(), r), gw::ParseError::BadField);
}

TEST(GatewayPackets, RecordsAndFieldsFromTheWire)
{
    GwReply r;
    // order return: the 31-byte code arrives without a terminator
    Bytes o = Reply(0x8501, 100);
    o[18] = '0';
    // 31 bytes of 'x' with no terminator come out as 30 characters, leaving the last byte of
    // szCode for the terminator.
    std::memset(&o[19], 'x', 31);
    uint32_t no = 1001;
    std::memcpy(&o[18 + 45], &no, 4);
    o[18 + 49] = 'a';
    ASSERT_EQ(gw::ParseReply(o.data(), o.size(), r), gw::ParseError::None);
    EXPECT_EQ(+r.order.dwOrderNo, 1001u);
    EXPECT_EQ(+r.order.bStatus, 'a');
    EXPECT_EQ(std::strlen(r.order.szCode), 30u);

    // figures: only the two slots of the account and the futures markets are taken
    Bytes f = Reply(0x8D00, 33, 2);
    f[18] = '0';
    EXPECT_EQ(gw::ParseReply(f.data(), f.size(), r), gw::ParseError::BadField);
    f[8] = 1;
    EXPECT_EQ(gw::ParseReply(f.data(), f.size(), r), gw::ParseError::None);
    f[18] = 'A';
    EXPECT_EQ(gw::ParseReply(f.data(), f.size(), r), gw::ParseError::BadField);

    // query page without records needs no record bytes
    Bytes none = Reply(0xC201, 18, 0xFFFF, 0x8000);
    ASSERT_EQ(gw::ParseReply(none.data(), none.size(), r), gw::ParseError::None);
    EXPECT_TRUE(r.bNoRecords);
    EXPECT_FALSE(r.bHasRecord);
    // position page markers 0xFFFE and 0xFFFF carry no record
    Bytes pos = Reply(0xC105, 18, 0xFFFF, 0x8000);
    ASSERT_EQ(gw::ParseReply(pos.data(), pos.size(), r), gw::ParseError::None);
    EXPECT_FALSE(r.bHasRecord);
    // last page
    Bytes last = Reply(0xC301, 84, 2, 3);
    ASSERT_EQ(gw::ParseReply(last.data(), last.size(), r), gw::ParseError::None);
    EXPECT_TRUE(r.bLastPage);
    // link report read from bytes 6..30; an opened envelope's zero padding behind the length is fine
    Bytes link = Reply(0x8200, 31);
    link[6] = 8;
    link[10] = 4;
    uint32_t t = 1700000000;
    std::memcpy(&link[11 + 16], &t, 4);
    link.resize(32, 0);
    ASSERT_EQ(gw::ParseReply(link.data(), link.size(), r), gw::ParseError::None);
    EXPECT_EQ(r.abExchState[0], 8);
    EXPECT_EQ(r.abExchState[4], 4);
    EXPECT_EQ(r.adwExchTime[4], t);
}

TEST(GatewayPackets, LogDumpMasksPasswords)
{
    GWLOGINENTRY e{};
    std::strcpy(e.szInvestorId, "10001");
    std::strcpy(e.szPassword, "AB");
    Bytes l = gw::BuildLoginList(1, {e});
    // CarriesSecret flags the login list and not a plain request. DumpForLog must hide the
    // password bytes while the investor id's hex stays readable.
    EXPECT_TRUE(gw::CarriesSecret(l.data(), l.size()));
    std::string d = gw::DumpForLog(l.data(), l.size());
    EXPECT_EQ(d.find("4142"), std::string::npos);       // "AB"
    EXPECT_NE(d.find("3130303031"), std::string::npos); // the investor id stays readable
    Bytes q = gw::BuildRequest16(0x4000, 1, 0, 9);
    EXPECT_FALSE(gw::CarriesSecret(q.data(), q.size()));
}

// ---- proxy dialogues ----

gw::ProxySettings Proxy(int type, std::string user = {}, std::string pwd = {})
{
    // Settings for a proxy on the local host at port 1080. type selects the dialogue, and user and
    // password stay empty unless given.
    gw::ProxySettings p;
    p.nType = type;
    p.strHost = "127.0.0.1";
    p.nPort = 1080;
    p.strUser = std::move(user);
    p.strPassword = std::move(pwd);
    return p;
}

TEST(GatewayProxy, Socks4AndSocks4a)
{
    // A SOCKS4 request with an IP address: version 4, command 1, port 0x1F90 big-endian, the four
    // address bytes and an empty user id ending in 0. Second byte 0x5A in the 8-byte reply
    // completes it.
    gw::CProxyHandshake ip(Proxy(gw::kProxySocks4), "10.1.2.3", 0x1F90);
    EXPECT_EQ(ip.Start(), B({4, 1, 0x1F, 0x90, 10, 1, 2, 3, 0}));
    Bytes send;
    EXPECT_EQ(ip.OnReply(B({0, 0x5A, 0, 0, 0, 0, 0, 0}).data(), 8, send), gw::CProxyHandshake::Result::Done);

    gw::CProxyHandshake name(Proxy(gw::kProxySocks4), "gw.example", 80);
    Bytes s = name.Start();
    EXPECT_EQ(s.size(), 10u + 10u);
    EXPECT_EQ(Bytes(s.begin() + 4, s.begin() + 9), B({0, 0, 0, 1, 0}));
    EXPECT_EQ(name.OnReply(B({0, 0x5B}).data(), 2, send), gw::CProxyHandshake::Result::Failed);
    EXPECT_EQ(name.OnReply(B({0}).data(), 1, send), gw::CProxyHandshake::Result::Failed);
}

TEST(GatewayProxy, Socks5Dialogues)
{
    Bytes send;
    // Without credentials only method 0 is offered. After the 5 0 reply, the connect request uses
    // the IPv4 form (type 1) with port 9000 as 23 28, and a ten-byte success reply finishes.
    gw::CProxyHandshake plain(Proxy(gw::kProxySocks5), "127.0.0.1", 9000);
    EXPECT_EQ(plain.Start(), B({5, 1, 0}));
    EXPECT_EQ(plain.OnReply(B({5, 0}).data(), 2, send), gw::CProxyHandshake::Result::Continue);
    EXPECT_EQ(send, B({5, 1, 0, 1, 127, 0, 0, 1, 0x23, 0x28}));
    EXPECT_EQ(plain.OnReply(B({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}).data(), 10, send), gw::CProxyHandshake::Result::Done);

    // method 2 while no user name is configured ends the attempt
    gw::CProxyHandshake noUser(Proxy(gw::kProxySocks5), "127.0.0.1", 9000);
    noUser.Start();
    EXPECT_EQ(noUser.OnReply(B({5, 2}).data(), 2, send), gw::CProxyHandshake::Result::Failed);

    // With credentials methods 0 and 2 are offered. Method 2 brings version 1 with the
    // length-prefixed user and password. Status 1 fails, sets AuthRefused and leaves the password
    // out of FailReason.
    gw::CProxyHandshake auth(Proxy(gw::kProxySocks5, "bob", "pw1"), "gw.local", 9000);
    EXPECT_EQ(auth.Start(), B({5, 2, 2, 0}));
    EXPECT_EQ(auth.OnReply(B({5, 2}).data(), 2, send), gw::CProxyHandshake::Result::Continue);
    EXPECT_EQ(send, B({1, 3, 'b', 'o', 'b', 3, 'p', 'w', '1'}));
    EXPECT_EQ(auth.OnReply(B({1, 1}).data(), 2, send), gw::CProxyHandshake::Result::Failed);
    EXPECT_TRUE(auth.AuthRefused());
    EXPECT_EQ(auth.FailReason().find("pw1"), std::string::npos);

    gw::CProxyHandshake ok(Proxy(gw::kProxySocks5, "bob", "pw1"), "gw.local", 9000);
    ok.Start();
    ok.OnReply(B({5, 2}).data(), 2, send);
    // After status 0 the connect request gives the host name in domain form: type 3, one length
    // byte (8), the name and the port.
    EXPECT_EQ(ok.OnReply(B({1, 0}).data(), 2, send), gw::CProxyHandshake::Result::Continue);
    EXPECT_EQ(send, Cat({B({5, 1, 0, 3, 8}), Bytes{'g', 'w', '.', 'l', 'o', 'c', 'a', 'l'}, B({0x23, 0x28})}));

    // lengths are single bytes on the wire: longer values are refused, not cut
    gw::CProxyHandshake longPwd(Proxy(gw::kProxySocks5, "bob", std::string(256, 'p')), "gw.local", 9000);
    // 256 bytes cannot be written in a one-byte length, so Start sends nothing and the handshake
    // is already failed.
    EXPECT_TRUE(longPwd.Start().empty());
    EXPECT_TRUE(longPwd.Failed());
}

TEST(GatewayProxy, HttpConnect)
{
    gw::CProxyHandshake h(Proxy(gw::kProxyHttp), "gw.local", 9000);
    Bytes s = h.Start();
    // The CONNECT request names host:port, adds a Host header and ends with a blank line. An
    // HTTP/1.0 200 reply completes, while an HTTP/1.1 200 reply is reported as failed.
    EXPECT_EQ(std::string(s.begin(), s.end()), "CONNECT gw.local:9000 HTTP/1.0\r\nHost:gw.local\r\n\r\n");
    Bytes send;
    std::string ok = "HTTP/1.0 200 Connection established\r\nProxy-agent: x\r\n\r\n";
    EXPECT_EQ(h.OnReply(reinterpret_cast<const uint8_t*>(ok.data()), ok.size(), send),
              gw::CProxyHandshake::Result::Done);
    gw::CProxyHandshake h11(Proxy(gw::kProxyHttp), "gw.local", 9000);
    h11.Start();
    std::string v11 = "HTTP/1.1 200 Connection established\r\n\r\n";
    EXPECT_EQ(h11.OnReply(reinterpret_cast<const uint8_t*>(v11.data()), v11.size(), send),
              gw::CProxyHandshake::Result::Failed);
}

} // namespace
