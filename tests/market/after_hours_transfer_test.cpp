// The after-hours transfer without windows: the request from the selections, the selection dates,
// and the stream whose whole pieces become numbered files, with the malformed streams a station can
// send (pieces out of order, short pieces, a total that lies) refused or bounded.
#include "market/AfterHoursTransfer.h"

#include "comm/BvComm.h"
#include "comm/BvWire.h"
#include "platform/core/FileIO.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <string>
#include <vector>

namespace {

using Entry = std::array<BYTE, 7>;

// Builds a 7-byte entry: the market byte, then up to six code characters, with the rest left zero.
// An empty code therefore gives the market byte followed by six zero bytes, which is what the
// first kline entry expects.
Entry Key(BYTE market, const char* code)
{
    Entry e{};
    e[0] = market;
    for (int i = 0; i < 6 && code[i]; ++i)
        e[1 + static_cast<std::size_t>(i)] = static_cast<BYTE>(code[i]);
    return e;
}

// Gives a zero-filled packet of len bytes. TRANSFER_ASK goes in the first word, and the second
// word holds sub with 0x8000 set. The tests overwrite one of these two words to make packets
// without the answer bit or of another type. Every caller passes a len of at least 8.
std::string Head(WORD sub, std::size_t len)
{
    std::string p(len, '\0');
    bvwire::PutU16(&p[0], TRANSFER_ASK);
    bvwire::PutU16(&p[2], static_cast<WORD>(0x8000 | sub));
    return p;
}

// Writes the count at offset 8 of a 12-byte total packet. The case with no room for its count uses
// a bare 10-byte head instead.
std::string Total(DWORD total)
{
    std::string p = Head(TRANSFER_TOTAL, 12);
    bvwire::PutU32(&p[8], total);
    return p;
}

// a content piece: its head and filler bytes
std::string Piece(WORD kind, std::size_t len, char fill = 'x')
{
    // The filler starts at byte 10, so bytes 0 to 9 keep the head. A len of 10 or less gets no
    // filler, as with the 9-byte piece that is too short.
    std::string p = Head(kind, len);
    for (std::size_t i = 10; i < len; ++i)
        p[i] = fill;
    return p;
}

TransferStep Feed(CAfterHoursTransfer& t, const std::string& p)
{
    // The frame's announced and received counts both equal the packet size, so the transfer sees a
    // whole piece that matches its frame. The test near the end passes 500 instead to break that
    // match.
    auto ev = CBvEvent::MakeData(1, p, BV_PACKET_COMPLETE, static_cast<DWORD>(p.size()), static_cast<DWORD>(p.size()));
    return t.OnEvent(*ev);
}

TransferStep FeedPartial(CAfterHoursTransfer& t, const std::string& p, DWORD total, DWORD received)
{
    // Only the first 8 bytes travel, which is enough for the kind word. The caller's counters are
    // passed through unchanged so the test can check how progress and clamping handle them.
    auto ev = CBvEvent::MakeData(1, p.substr(0, 8), BV_PACKET_PARTIAL, total, received);
    return t.OnEvent(*ev);
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> out;
    // Lists only regular files, sorted by name, in the mapped directory. On-disk piece counts are
    // taken from this list.
    for (const QString& f : QDir(QString::fromStdString(MapPath(dir))).entryList(QDir::Files, QDir::Name))
        out.push_back(f.toStdString());
    return out;
}

// A selection block is laid out as the kind word, the start date at 2, the end date at 6, the
// entry count at 10, then 7-byte entries. Two entries give 12 + 14 = 26 bytes.
TEST(TransferRequest, BlocksCarryTheirEntriesAndEmptyPagesSendNothing)
{
    DownloadSelection k;
    k.dwStart = 20240102;
    k.dwEnd = 20240628;
    k.aEntries = {Key(0x30, ""), Key(0x11, "600001")};
    const std::string kline = BuildSelectionBlock(k);
    ASSERT_EQ(kline.size(), 12u + 14u);
    EXPECT_EQ(bvwire::GetU16(&kline[0]), SELECT_KLINE);
    EXPECT_EQ(bvwire::GetU32(&kline[2]), 20240102u);
    EXPECT_EQ(bvwire::GetU32(&kline[6]), 20240628u);
    EXPECT_EQ(bvwire::GetU16(&kline[10]), 2u);
    EXPECT_EQ(kline.substr(12, 7), std::string("\x30\0\0\0\0\0\0", 7));
    EXPECT_EQ(kline.substr(19, 7), std::string("\x11"
                                               "600001",
                                               7));

    // the daily copy differs in its kind word alone
    const std::string daily = MakeDailyBlock(kline);
    EXPECT_EQ(bvwire::GetU16(&daily[0]), SELECT_DAILY);
    EXPECT_EQ(daily.substr(2), kline.substr(2));

    DownloadSelection none;
    none.wKind = SELECT_INFO;
    // A selection with no entries builds an empty block.
    EXPECT_TRUE(BuildSelectionBlock(none).empty());

    // The request has a 10-byte head: the ask word, 0x4000, a zero dword, then the count of
    // non-empty blocks. The empty block in the middle is dropped, so the count is 2 and the size
    // is 10 + daily + kline.
    const std::string r = BuildTransferRequest({daily, BuildSelectionBlock(none), kline});
    ASSERT_EQ(r.size(), 10u + daily.size() + kline.size());
    EXPECT_EQ(bvwire::GetU16(&r[0]), TRANSFER_ASK);
    EXPECT_EQ(bvwire::GetU16(&r[2]), 0x4000u);
    EXPECT_EQ(bvwire::GetU32(&r[4]), 0u);
    EXPECT_EQ(bvwire::GetU16(&r[8]), 2u);
    EXPECT_EQ(r.substr(10), daily + kline);
    EXPECT_TRUE(BuildTransferRequest({BuildSelectionBlock(none)}).empty());
}

// Dates are accepted as year/month/day with one- or two-digit month and day and turned into
// YYYYMMDD. A year before 1990, month 0 or 13, day 32, another separator or empty text all give
// 19800101. Validity needs start ≤ end ≤ the third value, and equal values pass.
TEST(TransferRequest, SelectionDates)
{
    struct Case {
        const char* text;
        DWORD date;
    } cases[] = {
        {"2024/05/06", 20240506}, {"2024/5/6", 20240506},   {"1990/1/1", 19900101},
        {"1989/12/31", 19800101}, {"2024/13/01", 19800101}, {"2024/00/10", 19800101},
        {"2024/02/32", 19800101}, {"24-05-06", 19800101},   {"", 19800101},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSelectionDate(c.text), c.date) << c.text;
    EXPECT_TRUE(SelectionDatesValid(20240101, 20240101, 20240101));
    EXPECT_FALSE(SelectionDatesValid(20240102, 20240101, 20240105)); // start after end
    EXPECT_FALSE(SelectionDatesValid(20240101, 20240106, 20240105)); // end after today
    EXPECT_FALSE(SelectionDatesValid(20240106, 20240106, 20240105));
}

// Begin("phtemp") is expected to report Directory() with a trailing backslash. The same transfer
// object is reused, and Begin is called again for each case.
class TransferStream : public ::testing::Test {
protected:
    bvtest::TempProgramDir dir;
    const std::string m_strDir = "phtemp\\";
    CAfterHoursTransfer t;
};

TEST_F(TransferStream, WholePiecesBecomeNumberedFilesAndProgressFollowsTheTotal)
{
    dir.write("phtemp/old.tmp", "left from before");
    // Begin empties the directory, so the leftover old.tmp is gone before any packet arrives.
    ASSERT_TRUE(t.Begin("phtemp"));
    EXPECT_EQ(t.Directory(), m_strDir);
    EXPECT_TRUE(FilesIn(m_strDir).empty()); // emptied before the transfer

    EXPECT_EQ(Feed(t, Head(TRANSFER_START, 8)).eKind, TransferStep::STARTED);
    const std::string a = Piece(0x0110, 30000, 'a'), b = Piece(0x0305, 100, 'b');
    TransferStep s = Feed(t, Total(static_cast<DWORD>(a.size() + b.size())));
    EXPECT_EQ(s.eKind, TransferStep::SIZED);
    EXPECT_EQ(s.dwTotal, a.size() + b.size());

    // a piece still arriving reports its kind and counters, and moves the whole-transfer bar
    s = FeedPartial(t, a, 30000, 16384);
    EXPECT_EQ(s.eKind, TransferStep::PIECE);
    EXPECT_EQ(s.wContent, 0x0110);
    EXPECT_EQ(s.dwTotal, 30000u);
    EXPECT_EQ(s.dwReceived, 16384u);
    EXPECT_TRUE(s.strFile.empty());
    // Progress is the partial piece's received count over the whole announced total: 16384 /
    // (30000 + 100).
    EXPECT_NEAR(t.Fraction(), 16384.0 / 30100, 1e-9);

    s = Feed(t, a);
    ASSERT_FALSE(s.strFile.empty());
    std::string got;
    ASSERT_TRUE(ReadFileBytes(s.strFile, got));
    EXPECT_EQ(got, a);
    const std::string first = s.strFile;
    s = Feed(t, b);
    ASSERT_FALSE(s.strFile.empty());
    EXPECT_NE(s.strFile, first);
    // Stored files are named with a "ph" prefix inside the transfer directory, and each whole
    // piece gets its own name.
    EXPECT_EQ(s.strFile.rfind(m_strDir + "ph", 0), 0u);
    EXPECT_DOUBLE_EQ(t.Fraction(), 1.0);

    EXPECT_EQ(Feed(t, Head(TRANSFER_END, 8)).eKind, TransferStep::ENDED);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(FilesIn(m_strDir).size(), 2u);
    for (const std::string& f : FilesIn(m_strDir))
        EXPECT_TRUE(f.size() > 6 && f.substr(0, 2) == "ph" && f.substr(f.size() - 4) == ".tmp") << f;
}

// Each case starts with a fresh Begin, so the stored count and the fraction are expected from
// scratch. Pieces outside start/end, shorter than a block head, without the answer bit or of
// another type are not stored. With no total, the fraction stays 0. A total of 50 against 400
// bytes is held at 1.0. A total of 4000 against one 200-byte piece gives 0.05. A second start
// keeps the earlier piece, and its total of 200 is filled by the next piece.
TEST_F(TransferStream, MalformedStreamsStoreNothingTheyShouldNot)
{
    struct Case {
        const char* what;
        std::vector<std::string> packets;
        int stored;
        double fraction; // of the whole transfer after the packets
    };
    const std::string piece = Piece(0x0110, 200);
    std::string noBit = piece;
    // Clears the 0x8000 answer bit from the second word.
    bvwire::PutU16(&noBit[2], 0x0110);
    std::string otherType = piece;
    bvwire::PutU16(&otherType[0], 0x0901);
    const std::string start = Head(TRANSFER_START, 8), end = Head(TRANSFER_END, 8);
    const Case cases[] = {
        {"a piece before the start", {piece, start}, 0, 0},
        {"a piece after the end", {start, end, piece}, 0, 0},
        {"a piece too short for a block head", {start, Piece(0x0110, 9)}, 0, 0},
        {"a piece without the answer bit", {start, noBit}, 0, 0},
        {"a packet of another type", {start, otherType}, 0, 0},
        {"a total without room for its count", {start, Head(TRANSFER_TOTAL, 10), piece}, 1, 0},
        {"a total below what comes", {start, Total(50), piece, piece}, 2, 1.0},
        {"a total above what comes", {start, Total(4000), piece}, 1, 0.05},
        {"a second start keeps the pieces before it", {start, piece, start, Total(200), piece}, 2, 1.0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(t.Begin("phtemp")) << c.what;
        for (const std::string& p : c.packets)
            Feed(t, p);
        EXPECT_EQ(static_cast<int>(FilesIn(m_strDir).size()), c.stored) << c.what;
        EXPECT_EQ(t.PiecesStored(), c.stored) << c.what;
        EXPECT_NEAR(t.Fraction(), c.fraction, 1e-9) << c.what;
    }
    // a whole piece whose length is not the one its frame announced is no block
    ASSERT_TRUE(t.Begin("phtemp"));
    Feed(t, start);
    // The frame announces 500 bytes, but the piece is 200, so the piece is refused rather than
    // stored.
    auto ev = CBvEvent::MakeData(1, piece, BV_PACKET_COMPLETE, 500, 500);
    EXPECT_TRUE(t.OnEvent(*ev).strFile.empty());
    EXPECT_EQ(t.PiecesRefused(), 1);
    // a partial count beyond its total is held to the total
    TransferStep s = FeedPartial(t, piece, 100, 900);
    EXPECT_EQ(s.dwReceived, 100u);
    // nothing is taken without a transfer the user asked for
    t.Cancel();
    EXPECT_EQ(Feed(t, start).eKind, TransferStep::NONE);
    EXPECT_TRUE(Feed(t, piece).strFile.empty());
}

// Several kinds share one text, such as 0x0110 and 0x0120. Some kinds, such as 0x0307 and 0x01A0,
// map to an empty string, and an unmatched kind such as 0x0400 gets the fallback text.
TEST(TransferTexts, ContentKinds)
{
    struct Case {
        WORD kind;
        const char* text;
    } cases[] = {
        {0x0110, "日线数据..."},
        {0x0120, "日线数据..."},
        {0x0130, "5分钟数据..."},
        {0x0190, "月线数据..."},
        {0x0212, "历史分时数据..."},
        {0x0301, "上海证交所信息..."},
        {0x0305, "个股资料..."},
        {0x0306, "其他资料..."},
        {0x0307, ""},
        {0x01A0, ""},
        {0x0801, "新程序..."},
        {0x0400, "未知"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(TransferContentText(c.kind), c.text) << std::hex << c.kind;
}

} // namespace
