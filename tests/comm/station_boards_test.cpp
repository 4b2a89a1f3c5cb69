// The station's boards (B shares, 科创板, 创业板): each exchange's session table counts, places and prices
// every type's block as its records stand, the boards' securities are named, priced and traded like
// the others, and listing them moves no other security's seeded price nor any future's, which the
// CTP front and the gateway read from a market of their own.
#include "platform/core/Clock.h"
#include "platform/core/Codec.h"
#include "platform/core/WinTypes.h"
#include "sim/station/SimMarket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {

// a Wednesday at 14:30, market time: the day's deals so far
std::time_t MidSession() { return LocalMomentTime(202612091430); }

sim::MarketConfig Config(bool boards)
{
    sim::MarketConfig c;
    c.nStocksPerType = 5;
    c.nIndices = 3;
    c.tNow = MidSession();
    c.bBoardShares = boards;
    return c;
}

WORD U16(const std::string& s, std::size_t at)
{
    return static_cast<WORD>(static_cast<BYTE>(s[at]) | static_cast<BYTE>(s[at + 1]) << 8);
}

std::string Code(const sim::SimStock& s) { return std::string(reinterpret_cast<const char*>(s.abRec + 1), 6); }

} // namespace

TEST(StationBoards, SessionTablesCountPlaceAndPriceEveryBlock)
{
    for (bool boards : {false, true}) {
        sim::CSimMarket m(Config(boards));
        const std::string init = m.BuildStockInit();
        const auto& stocks = m.Stocks();
        // the first exchange's table at 138, the second's at 14; first indices count within the exchange
        const struct {
            BYTE hi;
            std::size_t table;
            int start;
            int count;
        } kExchanges[] = {{0x10, 138, 0, m.ShCount()},
                          {0x20, 14, m.ShCount(), static_cast<int>(stocks.size()) - m.ShCount()}};
        for (const auto& ex : kExchanges) {
            int next = 0;
            for (int t = 0; t < 6; ++t) {
                const std::size_t e = ex.table + 4 + 20 * static_cast<std::size_t>(t);
                const int count = U16(init, e + 2), first = U16(init, e + 4), unit = U16(init, e + 6);
                EXPECT_EQ(first, next) << boards << " type " << ex.hi + t;
                for (int i = first; i < first + count; ++i) {
                    const sim::SimStock& s = stocks[static_cast<std::size_t>(ex.start + i)];
                    EXPECT_EQ(s.abRec[0], ex.hi + t) << boards << " " << Code(s);
                    EXPECT_EQ(s.nIndexInPart, i) << Code(s);
                    EXPECT_EQ(sim::CSimMarket::StockUnit(s), unit) << Code(s);
                    if (i > first) {
                        EXPECT_LT(std::memcmp(stocks[static_cast<std::size_t>(ex.start + i - 1)].abRec, s.abRec, 7), 0);
                    }
                }
                // the B shares: dollars to the tenth of a cent in Shanghai, Hong Kong dollars to the cent
                if (t == 2 && boards) {
                    EXPECT_EQ(unit, ex.hi == 0x10 ? 1000 : 100);
                }
                next += count;
            }
            EXPECT_EQ(next, ex.count) << boards;
        }
    }
}

TEST(StationBoards, BoardSharesAreNamedPricedAndTradedLikeTheOthers)
{
    sim::CSimMarket m(Config(true));
    const struct {
        BYTE market;
        const char* prefix;
        const char* name;
        const char* initials;
        LONG low, high; // previous close in the type's units
    } kBoards[] = {{0x12, "900", "沪B", "HB", 1000, 2999},
                   {0x22, "200", "深B", "SB", 1000, 3999},
                   {0x11, "688", "科创", "KC", 1000, 4999},
                   {0x21, "300", "创业", "CY", 1000, 4999}};
    for (const auto& b : kBoards) {
        int n = 0;
        for (std::size_t i = 0; i < m.Stocks().size(); ++i) {
            const sim::SimStock& s = m.Stocks()[i];
            if (s.abRec[0] != b.market || Code(s).compare(0, 3, b.prefix) != 0)
                continue;
            char want[16];
            std::snprintf(want, sizeof want, "%s%02d", b.name, n);
            EXPECT_EQ(FieldToUtf8(reinterpret_cast<const char*>(s.abRec + 7), 8), want) << Code(s);
            std::snprintf(want, sizeof want, "%s%02d", b.initials, n);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.abRec + 23), 4), want) << Code(s);
            EXPECT_GE(s.q.nPrevClose, b.low) << Code(s);
            EXPECT_LE(s.q.nPrevClose, b.high) << Code(s);
            EXPECT_GT(sim::CSimMarket::Capital(s), 0) << Code(s);
            EXPECT_GT(m.Tape().Summary(sim::CSimMarket::StockId(static_cast<int>(i)), m.Now()).nDeals, 0) << Code(s);
            ++n;
        }
        EXPECT_EQ(n, sim::CSimMarket::kBoardShares) << b.prefix;
    }
}

TEST(StationBoards, ListingTheBoardsMovesNoOtherPrice)
{
    const sim::CSimMarket without(Config(false)), with(Config(true));
    std::map<std::string, LONG> prices;
    for (const sim::SimStock& s : with.Stocks())
        prices[std::string(reinterpret_cast<const char*>(s.abRec), 7)] = s.q.nPrevClose;
    for (const sim::SimStock& s : without.Stocks()) {
        const auto it = prices.find(std::string(reinterpret_cast<const char*>(s.abRec), 7));
        ASSERT_NE(it, prices.end()) << Code(s);
        EXPECT_EQ(it->second, s.q.nPrevClose) << Code(s);
    }
    EXPECT_EQ(with.Stocks().size(), without.Stocks().size() + 4 * sim::CSimMarket::kBoardShares);
    ASSERT_EQ(with.Contracts().size(), without.Contracts().size());
    for (std::size_t i = 0; i < with.Contracts().size(); ++i)
        EXPECT_EQ(with.Contracts()[i].q.nPrevClose, without.Contracts()[i].q.nPrevClose) << i;
}
