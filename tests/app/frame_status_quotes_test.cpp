// The three watched securities of the status bar: binding to the tables, the pane text and its
// colouring, and new tables replacing the old ones underneath the entries.
#include "app/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "support/InitPackets.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bvtest;

namespace {

void SetEntry(int k, BYTE market, const char* code, const char* name)
{
    StatusQuoteEntry& e = g_aStatusQuotes[k];
    std::memset(&e, 0, sizeof e);
    e.abKey[0] = market;
    std::memcpy(&e.abKey[1], code, 6);
    std::strncpy(e.szName, name, 8);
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
        std::memset(g_aStatusQuotes, 0, sizeof g_aStatusQuotes);
    }
};

TEST_F(StatusQuotes, BoundEntryFormatsAndColoursByTheMark)
{
    EXPECT_EQ(BindStatusQuotes(true), 1);
    ASSERT_GE(Idx(g_aStatusQuotes[1].nCodeIndex), 0);
    g_pStockHq[Idx(g_aStatusQuotes[1].nHqIndex)].Slot(7) = 1100;
    std::string text;
    ASSERT_TRUE(FormatStatusQuoteText(1, text));
    EXPECT_EQ(text[0], 5);
    EXPECT_EQ(text.substr(1, 8), "浦发;+");
    EXPECT_NE(text.find(";10.00%"), std::string::npos);
    std::vector<QuoteToken> tokens;
    ASSERT_TRUE(SplitStatusQuoteText(text.c_str(), tokens));
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].strText, "浦发");
    EXPECT_EQ(tokens[0].nColorId, 32u);
    EXPECT_EQ(tokens[1].nColorId, 16u); // rise
    EXPECT_NE(tokens[1].strText[0], '+'); // the mark itself is not drawn
    EXPECT_EQ(tokens[4].nColorId, 8u);  // volume in the plain colour

    // a zero reference gives no division
    ASSERT_TRUE(FormatStatusQuoteText(0, text));
    g_pStockHq[Idx(g_aStatusQuotes[0].nHqIndex)].Slot(7) = 500;
    ASSERT_TRUE(FormatStatusQuoteText(0, text));
    EXPECT_NE(text.find(";0.00%"), std::string::npos);
    // unbound and futures-less entries show nothing
    EXPECT_FALSE(FormatStatusQuoteText(2, text));
    EXPECT_FALSE(FormatStatusQuoteText(3, text));
}

TEST_F(StatusQuotes, NewTablesWithoutTheSecurityLeaveItUnboundAndBindTheRest)
{
    ASSERT_EQ(BindStatusQuotes(true), 1);
    // new init data: the first watched security is gone, the second moved
    InstallStockPacket(StockInitPacket({{0x10, "000001", "指数", 0, 3000},
                                        {0x10, "000002", "指数2", 1, 3000},
                                        {0x11, "600000", "浦发银行", 10, 1000}},
                                       20, 10));
    EXPECT_EQ(BindStatusQuotes(true), 0);
    std::string text;
    EXPECT_EQ(Idx(g_aStatusQuotes[0].nCodeIndex), -1);
    EXPECT_FALSE(FormatStatusQuoteText(0, text));
    // the pass went on past the missing entry
    ASSERT_GE(Idx(g_aStatusQuotes[1].nCodeIndex), 0);
    EXPECT_EQ(std::memcmp(g_pStockCode[Idx(g_aStatusQuotes[1].nCodeIndex)].abKey, g_aStatusQuotes[1].abKey, 7), 0);
    EXPECT_TRUE(FormatStatusQuoteText(1, text));
    // the futures entry is left to the futures pass
    EXPECT_EQ(Idx(g_aStatusQuotes[2].nCodeIndex), -1);
}

} // namespace
