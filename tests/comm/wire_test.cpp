// Stream framing and the library against the station: login, send, drop and close-all events.
#include "comm/BvComm.h"
#include "comm/BvWire.h"
#include "platform/core/FileIO.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstring>

using bvwire::CFrameReader;

TEST(FrameReader, CutsPacketsFedInAnyPieces)
{
    // The 70000-byte payload is larger than the 64 KiB bound checked at the end, so the reader
    // must grow past that bound and later give the room back; the i*7 + i/251 pattern makes a
    // misplaced cut show up as a byte mismatch.
    std::string big(70000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 251);
    const std::string frames[] = {bvwire::Frame("ab"), bvwire::Frame(big), bvwire::Frame("xyz12345")};
    const std::string stream = frames[0] + frames[1] + frames[2];
    // pieces of one size over the whole stream, or (0) each frame on its own, as a socket read gives
    // a large answer; copied in by Feed, or read into the reader's own room
    for (bool bRoom : {false, true})
        for (std::size_t piece : {1u, 3u, 4096u, 200000u, 0u}) {
            // Piece 1 splits every 4-byte length, 3 cuts across it, 200000 is longer than the
            // whole stream, so one call completes all three frames, and 0 feeds each frame whole.
            CFrameReader r;
            std::vector<std::string> got;
            auto give = [&](const char* p, std::size_t n) {
                if (bRoom) {
                    // The reader reserves 16 bytes more than it is given, so only the committed n
                    // bytes may count as stream data.
                    std::memcpy(r.Space(n + 16), p, n); // more room than the read fills
                    r.Commit(n);
                } else {
                    r.Feed(p, n);
                }
                std::string out;
                // One piece can complete several frames, so Next is drained until it stops
                // returning Packet, not called once per piece.
                while (r.Next(out) == CFrameReader::Packet)
                    got.push_back(out);
            };
            if (piece == 0)
                for (const std::string& f : frames)
                    give(f.data(), f.size());
            else
                for (std::size_t i = 0; i < stream.size(); i += piece)
                    give(stream.data() + i, std::min(piece, stream.size() - i));
            ASSERT_EQ(got.size(), 3u) << piece << bRoom;
            EXPECT_EQ(got[0], "ab");
            EXPECT_TRUE(got[1] == big) << piece << bRoom;
            EXPECT_EQ(got[2], "xyz12345");
            // After the 70000-byte frame is handed out, the reader must shrink back to at most 64
            // KiB.
            EXPECT_LE(r.HeldBytes(), 64u * 1024u) << "the large answer's room is let go" << piece << bRoom;
        }
}

TEST(FrameReader, LengthOutsideLimitsBreaksTheStream)
{
    // Each of these lengths must be refused from the 4-byte length alone, even though payload
    // bytes follow it.
    for (DWORD len : {0u, 1u, bvwire::kMaxFrame + 1, 0xFFFFFFFFu}) {
        CFrameReader r;
        std::string s(4, '\0');
        bvwire::PutU32(s.data(), len);
        s += "payload";
        r.Feed(s.data(), s.size());
        std::string p;
        EXPECT_EQ(r.Next(p), CFrameReader::Broken) << len;
        // The broken state stays set after Next has reported it.
        EXPECT_TRUE(r.IsBroken());
    }
}

// A reader of answers refuses a length its type cannot have as soon as the type is in, and takes the
// same bytes whole where the type allows them.
TEST(FrameReader, AnswerLengthIsCheckedAgainstItsType)
{
    struct Case {
        WORD type;
        DWORD len;
        bool fits;
    };
    const Case cases[] = {
        {bvwire::kAliveAnswer, 8, true},
        {bvwire::kAliveAnswer, 100000, false},
        {bvwire::kLoginAnswer, 40, true},
        {bvwire::kLoginAnswer, 1000000, false},
        {0x0500, 2000000, true},
        {0xDFFF, 3000000, true},
        {0x9500, 12, true},
        {0x9500, bvwire::kMaxOtherAnswer + 1, false},
        {0xA000, 1000000, false},
    };
    for (const Case& c : cases) {
        CFrameReader r;
        // This switches the reader to judging a length against the answer type that follows it.
        r.CheckAnswerTypes();
        std::string s;
        bvwire::AppendU32(s, c.len);
        bvwire::AppendU16(s, c.type);
        std::string p;
        // the length alone is not enough to judge
        r.Feed(s.data(), 4);
        EXPECT_EQ(r.Next(p), CFrameReader::NeedMore) << c.type;
        r.Feed(s.data() + 4, 2);
        // The length covers the 2 type bytes plus the body. For kAliveAnswer with length 8, the
        // rest is 6 'x' bytes, and after those the packet completes.
        EXPECT_EQ(r.Next(p), c.fits ? CFrameReader::NeedMore : CFrameReader::Broken) << c.type << " " << c.len;
        // Only small lengths are fed in full, so megabyte bodies are never built.
        if (c.fits && c.len < 100) {
            const std::string rest(c.len - 2, 'x');
            r.Feed(rest.data(), rest.size());
            EXPECT_EQ(r.Next(p), CFrameReader::Packet);
        }
    }
}

namespace {

// Events keeps every event the library posts, and Has scans all of them for a code.
struct Events {
    std::vector<std::shared_ptr<CBvEvent>> all;
    bool Has(DWORD code) const
    {
        for (auto& e : all)
            if (e->Code() == code)
                return true;
        return false;
    }
};

using bvtest::WaitFor;

class LibFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::StationConfig c;
        c.nPushMs = 0;
        station = std::make_unique<sim::CSimStation>(c);
        station->AddUser("u1", "secret");
        ASSERT_TRUE(station->Start());
        // The section name matches `section`, which Connect passes, and the port is wherever the
        // station is listening.
        dir.write("t.ini", "[行情主站]\n可选站数=1\n当前站=0\nAddress0=127.0.0.1\nPort0=" +
                               std::to_string(station->Port()) + "\n");
        ASSERT_EQ(BVDllInit("t.ini"), 1);
        BVSetPoster([this](DWORD, WPARAM, std::shared_ptr<CBvEvent> ev) { events.all.push_back(ev); });
    }
    void TearDown() override
    {
        // The poster is cleared only after BVE_CLOSEALL arrives or 1000 ms pass, so the close
        // event can still be recorded.
        BVCloseAll(9);
        WaitFor([this] { return events.Has(BVE_CLOSEALL); }, 1000);
        BVSetPoster(nullptr);
    }
    int Connect(const std::string& user, const std::string& pwd)
    {
        // The user, password, section and handle are members because Connect passes only tokens to
        // their addresses. The library writes the new handle through its token, and the tokens are
        // released once BVConnect returns.
        strUser = user;
        strPwd = pwd;
        BV_CONNECT_PARAM p{};
        p.tSection = BVMakeToken(&section);
        p.tUserId = BVMakeToken(&strUser);
        p.tPassword = BVMakeToken(&strPwd);
        p.wKind = 11;
        p.hWnd = 9;
        p.tHandle = BVMakeToken(&handle);
        p.dwVersion = 415;
        int r = BVConnect(&p);
        for (auto t : {p.tSection, p.tUserId, p.tPassword, p.tHandle})
            BVReleaseToken(t);
        return r;
    }
    bvtest::TempProgramDir dir;
    std::unique_ptr<sim::CSimStation> station;
    Events events;
    std::string section = "行情主站", strUser, strPwd;
    DWORD handle = 0;
};

} // namespace

TEST_F(LibFixture, LoginThenDataThenDrop)
{
    ASSERT_NE(Connect("u1", "secret"), 0);
    EXPECT_NE(handle, 0u);
    ASSERT_TRUE(WaitFor([&] { return events.Has(BVE_CONNECTED); }));
    EXPECT_TRUE(events.Has(BVE_CONNECTING));
    // a second connect while the slot holds a handle is refused
    EXPECT_EQ(Connect("u1", "secret"), 0);

    // A 19-byte request whose first two bytes carry type 0x0101; the station's answer must come
    // back with type 0x0102.
    std::string req(19, '\0');
    bvwire::PutU16(req.data(), 0x0101);
    EXPECT_EQ(BVSendData(handle, req.data(), 19), 1);
    // Handle 0 belongs to no connection, so the send is refused with 0.
    EXPECT_EQ(BVSendData(0, req.data(), 19), 0);
    ASSERT_TRUE(WaitFor([&] {
        for (auto& e : events.all)
            if (e->Code() == BVE_DATA && e->State() == BV_PACKET_COMPLETE)
                return true;
        return false;
    }));
    for (auto& e : events.all) {
        if (e->Code() == BVE_DATA && e->State() == BV_PACKET_COMPLETE) {
            EXPECT_EQ(bvwire::GetU16(e->strPacket.data()), 0x0102);
            EXPECT_EQ(e->Total(), e->strPacket.size());
            // the packet slot resolves through its token while the event lives
            auto* viaToken = static_cast<std::string*>(BVTokenGet(bvwire::GetU32(e->rec.abData + 13)));
            EXPECT_EQ(viaToken, &e->strPacket);
        }
    }
    // The station drops the link from its side, and the library reports this as BVE_DROPPED.
    station->DropAll();
    ASSERT_TRUE(WaitFor([&] { return events.Has(BVE_DROPPED); }));
}

TEST_F(LibFixture, WrongPasswordFailsWithTheStationsText)
{
    ASSERT_NE(Connect("u1", "wrong"), 0);
    ASSERT_TRUE(WaitFor([&] { return events.Has(BVE_FAILED); }));
    EXPECT_FALSE(events.Has(BVE_CONNECTED));
    for (auto& e : events.all)
        if (e->Code() == BVE_FAILED) {
            // The failure text must be the station's own refusal message.
            EXPECT_EQ(e->strText, "用户名或密码错误!");
        }
}

TEST_F(LibFixture, RefusedPortFailsWithoutText)
{
    // Port 1 has no listener, so the connection itself fails and BVE_FAILED carries no text,
    // unlike a login the station refuses.
    dir.write("t.ini", "[行情主站]\n可选站数=1\n当前站=0\nAddress0=127.0.0.1\nPort0=1\n");
    ASSERT_NE(Connect("u1", "secret"), 0);
    ASSERT_TRUE(WaitFor([&] { return events.Has(BVE_FAILED); }));
    for (auto& e : events.all)
        if (e->Code() == BVE_FAILED) {
            EXPECT_TRUE(e->strText.empty());
        }
}
