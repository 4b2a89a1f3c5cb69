// The three watched securities of the status bar: binding to the tables, the pane text and its
// colouring, new tables replacing the old ones underneath the entries, and the assembled frame's bar
// painting their pushes on the display's frame.
#include "market/MarketData.h"
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "pages/PushPacer.h"
#include "program/ProgramLookups.h"
#include "InitPackets.h"

#include "platform/core/Codec.h"
#include "tests/support/ui/FrameTest.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace bvtest;

namespace {

void SetEntry(int k, BYTE market, const char* code, const char* name)
{
    StatusQuoteEntry& e = StatusBarQuotes().aStatusQuotes[k];
    std::memset(&e, 0, sizeof e);
    e.abKey[0] = market;
    std::memcpy(&e.abKey[1], code, 6);
    Utf8ToField(name, e.szName, sizeof e.szName);
    e.nCodeIndex = e.nHqIndex = -1;
}

// an index and two shares, the airport's previous close given
void InstallTables(int airportPrevClose)
{
    InstallStockPacket(StockInitPacket({{0x10, "000001", "指数", 0, 3000},
                                        {0x11, "600000", "浦发银行", 10, 1000},
                                        {0x11, "600009", "上海机场", 12, airportPrevClose}},
                                       20, 10));
}

// a packed field by value (the record is packed: no references into it)
int Idx(int32_t v) { return v; }

class StatusQuotes : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallTables(0);
        SetEntry(0, 0x11, "600009", "机场");
        SetEntry(1, 0x11, "600000", "浦发");
        SetEntry(2, 48, "IFA501", "IF");
    }
    void TearDown() override
    {
        FreeSecurityTables();
        std::memset(StatusBarQuotes().aStatusQuotes, 0, sizeof StatusBarQuotes().aStatusQuotes);
    }
};

// the price of a slot as the pane must show it, computed from the record (price unit 100, 2 decimals)
std::string Price(int32_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v / 100.0);
    return buf;
}

TEST_F(StatusQuotes, EachFieldReadsItsOwnSlot)
{
    EXPECT_EQ(BindStatusQuotes(StatusBarQuotes(), Securities(), true), 1);
    STOCKHQ& hq = Securities().pStockHq[Idx(StatusBarQuotes().aStatusQuotes[1].nHqIndex)];
    const STOCKCODE& rec = Securities().pStockCode[Idx(StatusBarQuotes().aStatusQuotes[1].nCodeIndex)];
    // neighbouring slots all hold other values, so a field reading the wrong slot shows
    hq.Slot(7) = 900;    // low
    hq.Slot(8) = 1100;   // last
    hq.Slot(9) = 432100; // volume: shares, shown in hands
    hq.Slot(10) = 777;   // amount
    const int32_t ref = rec.nPrevClose;
    ASSERT_EQ(ref, 1000);
    const int32_t last = static_cast<int32_t>(hq.Slot(8));
    std::string text;
    ASSERT_TRUE(FormatStatusQuoteText(StatusBarQuotes(), Securities(), 1, text));
    const std::string want = std::string(1, '\x05') + "浦发;+" + Price(last) + ";" + Price(last - ref) + ";" +
                             Price((last - ref) * 10000 / ref) + "%;" + std::to_string(hq.Slot(9) / 100);
    EXPECT_EQ(text, want);

    std::vector<QuoteToken> tokens;
    ASSERT_TRUE(SplitStatusQuoteText(StatusBarQuotes(), text.c_str(), tokens));
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].strText, "浦发");
    EXPECT_EQ(tokens[0].nColorId, 32u);
    EXPECT_EQ(tokens[1].strText, Price(last)); // the mark itself is not drawn
    EXPECT_EQ(tokens[1].nColorId, 16u);        // rise
    EXPECT_EQ(tokens[4].nColorId, 8u);         // volume in the plain colour

    // below the reference: the fall colour and a negative change
    hq.Slot(8) = 950;
    ASSERT_TRUE(FormatStatusQuoteText(StatusBarQuotes(), Securities(), 1, text));
    ASSERT_TRUE(SplitStatusQuoteText(StatusBarQuotes(), text.c_str(), tokens));
    EXPECT_EQ(tokens[1].nColorId, 18u);
    EXPECT_EQ(tokens[2].strText, Price(950 - ref));
}

TEST_F(StatusQuotes, AnIndexShowsItsAmountAndAZeroReferenceDividesNothing)
{
    SetEntry(0, 0x10, "000001", "");
    ASSERT_EQ(BindStatusQuotes(StatusBarQuotes(), Securities(), true), 1);
    STOCKHQ& hq = Securities().pStockHq[Idx(StatusBarQuotes().aStatusQuotes[0].nHqIndex)];
    hq.Slot(8) = 3100;
    hq.Slot(9) = 5;
    hq.Slot(10) = 98765;
    std::string text;
    ASSERT_TRUE(FormatStatusQuoteText(StatusBarQuotes(), Securities(), 0, text));
    // the name comes from the record when the settings gave none
    EXPECT_EQ(text.substr(1, text.find(';') - 1), "指数");
    EXPECT_EQ(text.substr(text.rfind(';') + 1), "98765");

    // 上海机场 has a previous close of 0: no division by it
    SetEntry(0, 0x11, "600009", "机场");
    ASSERT_EQ(BindStatusQuotes(StatusBarQuotes(), Securities(), true), 1);
    Securities().pStockHq[Idx(StatusBarQuotes().aStatusQuotes[0].nHqIndex)].Slot(8) = 500;
    ASSERT_TRUE(FormatStatusQuoteText(StatusBarQuotes(), Securities(), 0, text));
    EXPECT_NE(text.find(";0.00%"), std::string::npos);
    // unbound and out-of-range entries show nothing
    EXPECT_FALSE(FormatStatusQuoteText(StatusBarQuotes(), Securities(), 2, text));
    EXPECT_FALSE(FormatStatusQuoteText(StatusBarQuotes(), Securities(), 3, text));
}

TEST_F(StatusQuotes, NewTablesWithoutTheSecurityLeaveItUnboundAndBindTheRest)
{
    ASSERT_EQ(BindStatusQuotes(StatusBarQuotes(), Securities(), true), 1);
    // new init data: the first watched security is gone, the second moved
    InstallStockPacket(StockInitPacket(
        {{0x10, "000001", "指数", 0, 3000}, {0x10, "000002", "指数2", 1, 3000}, {0x11, "600000", "浦发银行", 10, 1000}},
        20, 10));
    EXPECT_EQ(BindStatusQuotes(StatusBarQuotes(), Securities(), true), 0);
    std::string text;
    EXPECT_EQ(Idx(StatusBarQuotes().aStatusQuotes[0].nCodeIndex), -1);
    EXPECT_FALSE(FormatStatusQuoteText(StatusBarQuotes(), Securities(), 0, text));
    // the pass went on past the missing entry
    ASSERT_GE(Idx(StatusBarQuotes().aStatusQuotes[1].nCodeIndex), 0);
    EXPECT_EQ(std::memcmp(Securities().pStockCode[Idx(StatusBarQuotes().aStatusQuotes[1].nCodeIndex)].abKey,
                          StatusBarQuotes().aStatusQuotes[1].abKey, 7),
              0);
    EXPECT_TRUE(FormatStatusQuoteText(StatusBarQuotes(), Securities(), 1, text));
    // the futures entry is left to the futures pass
    EXPECT_EQ(Idx(StatusBarQuotes().aStatusQuotes[2].nCodeIndex), -1);
}

// The frame's status bar as the program assembles it, its watched securities pushed as the link hands
// pushes over, the clock that paces the push paints pinned: standing still unless a test moves it
std::int64_t g_paceNow = 0;
std::int64_t PaceNow() { return g_paceNow; }

// counts the paints of a widget that reach a region (the quote panes; the clock pane's own are left out)
class PaintsOver : public QObject {
public:
    PaintsOver(QWidget* w, const QRegion& over) : m_over(over) { w->installEventFilter(this); }
    int n = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->region().intersects(m_over))
            ++n;
        return false;
    }

private:
    QRegion m_over;
};

class StatusQuotesOnFrame : public bvtest::FrameTest {
protected:
    void SetUp() override
    {
        bvtest::FrameTest::SetUp();
        CPushPacer::s_fnClock = PaceNow;
    }
    void TearDown() override
    {
        bvtest::FrameTest::TearDown();
        CPushPacer::s_fnClock = m_fnSteady;
        FreeSecurityTables();
        std::memset(StatusBarQuotes().aStatusQuotes, 0, sizeof StatusBarQuotes().aStatusQuotes);
    }
    // a quote push of one share's last price and volume, as the station sends it
    static void PushQuote(int entry, DWORD last, DWORD volume)
    {
        const int index = Idx(StatusBarQuotes().aStatusQuotes[entry].nHqIndex);
        std::string p(6, '\0');
        auto put = [&p](const void* v, std::size_t n) { p.append(static_cast<const char*>(v), n); };
        const WORD type = 0x0500, records = 1, at = static_cast<WORD>(index);
        std::memcpy(&p[0], &type, 2);
        std::memcpy(&p[2], &records, 2);
        p.push_back(0x02);                                                               // a change, not a whole record
        p.push_back(static_cast<char>(StatusBarQuotes().aStatusQuotes[entry].abKey[0])); // market
        put(&at, 2);
        const DWORD mask = (1u << 4) | (1u << 5); // last, volume
        put(&mask, 4);
        put(&last, 4);
        put(&volume, 4);
        ASSERT_TRUE(MarketData().ApplyPush(reinterpret_cast<const BYTE*>(p.data()), p.size()));
    }
    std::int64_t (*const m_fnSteady)() = CPushPacer::s_fnClock;
};

TEST_F(StatusQuotesOnFrame, PushesWithinADisplayFrameOfAPaintArePaintedTogetherAtTheFramesEnd)
{
    CMainFrame* f = MakeFrame(false);
    ASSERT_NE(f, nullptr);
    InstallTables(900);
    SetEntry(0, 0x10, "000001", "指数");
    SetEntry(1, 0x11, "600000", "浦发");
    SetEntry(2, 0x11, "600009", "机场");
    g_paceNow = 1'000'000'000;
    f->BindStatusQuotes(true);
    CInfoStatusBar& sb = f->StatusBar();
    QWidget* w = sb.GetWidget();
    QRegion quotes;
    for (int i = 0; i < 3; ++i) {
        CRect rc;
        sb.GetItemRect(i, &rc);
        quotes += QRect(rc.left, rc.top, rc.Width(), rc.Height());
    }
    ASSERT_FALSE(quotes.isEmpty());
    // the quote panes' part of the screen's image
    auto shown = [&] {
        const auto* img = static_cast<const QImage*>(w->window()->backingStore()->paintDevice());
        return img->copy(quotes.boundingRect().translated(w->mapTo(w->window(), QPoint(0, 0))));
    };
    auto wholeLooksSame = [&](const char* when) {
        const QImage before = shown();
        sb.Invalidate(FALSE);
        sb.UpdateWindow();
        EXPECT_TRUE(shown() == before) << when << ": the bar shows what a whole paint shows";
    };
    auto text = [&](int i) { return std::string(sb.GetPaneText(i).c_str()); };
    const std::int64_t frame = CPushPacer(sb).FrameMicroseconds();
    ASSERT_EQ(frame, 1'000'000 / 60);
    auto at = [](std::int64_t us) { g_paceNow = 2'000'000'000 + us; };
    // a quiet frame since the binding's paint
    ASSERT_TRUE(bvtest::WaitFor([&] { return PumpWaitingMessages() >= 0 && !w->visibleRegion().isEmpty(); }, 5000));
    at(0);
    PumpWaitingMessages();
    PaintsOver paints(w, quotes);

    // the first push after a quiet frame paints at once
    const std::string bound = text(1);
    PushQuote(1, 1050, 20000);
    ASSERT_NE(text(1), bound);
    PumpWaitingMessages();
    EXPECT_EQ(paints.n, 1);
    wholeLooksSame("after the first push");
    const QImage first = shown();
    int painted = paints.n;

    // the pushes within that frame, however late in it, only change the texts: nothing of them is
    // painted while it lasts
    const std::string before[3] = {text(0), text(1), text(2)};
    at(5000);
    PushQuote(2, 950, 300);
    at(12000);
    PushQuote(0, 3100, 9000);
    at(16000);
    PushQuote(1, 1060, 21000);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(text(i), before[i]) << i;
    EXPECT_FALSE(bvtest::WaitFor([&] { return PumpWaitingMessages() >= 0 && paints.n > painted; }, 150));
    EXPECT_TRUE(shown() == first) << "the screen still shows the frame's first paint";

    // the frame's end on the pace clock: one paint shows them all
    at(frame);
    EXPECT_TRUE(bvtest::WaitFor([&] { return PumpWaitingMessages() >= 0 && paints.n > painted; }, 5000));
    PumpWaitingMessages();
    EXPECT_EQ(paints.n, painted + 1);
    EXPECT_FALSE(shown() == first);
    wholeLooksSame("after the frame's paint");
    ASSERT_TRUE(bvtest::renderToPng(f->GetWidget(), bvtest::screenFile("frame_status_quotes_paced")));
}

} // namespace
