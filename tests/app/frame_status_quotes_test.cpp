// The three watched securities of the status bar: binding to the tables, the pane text and its
// colouring, and new tables replacing the old ones underneath the entries.
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "InitPackets.h"

#include "platform/core/Codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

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

// a packed field by value (the record is packed: no references into it)
int Idx(int32_t v) { return v; }

class StatusQuotes : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallStockPacket(StockInitPacket({{0x10, "000001", "指数", 0, 3000},
                                            {0x11, "600000", "浦发银行", 10, 1000},
                                            {0x11, "600009", "上海机场", 12, 0}},
                                           20, 10));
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

} // namespace
