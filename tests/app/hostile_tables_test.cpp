// Init answers with damaged bytes: the builders either refuse them or give tables over which every
// lookup stays inside its arrays (the sanitizers catch any stray read).
#include "market/FutVariety.h"
#include "program/ProgramLookups.h"
#include "InitPackets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace bvtest;

namespace {

// Six records over five markets; markets 0x10 and 0x21 share the code 000001, so a lookup must
// tell the markets apart.
std::string ValidStockPacket()
{
    std::vector<StockSeed> s = {
        {0x10, "000001", "上证指数", 0}, {0x10, "000300", "沪深300", 1},  {0x11, "600000", "浦发银行", 2},
        {0x13, "510050", "50ETF", 3},    {0x20, "399001", "深证成指", 0}, {0x21, "000001", "平安银行", 1},
    };
    return StockInitPacket(s, 5, 3);
}

// Two products, three varieties whose values 1, 2 and 240 come back as the selectors tried in
// ExerciseLookups, and six contracts over markets 48, 50 and 60.
std::string ValidQhPacket()
{
    QhPacketExtras x;
    x.products = {Product(48, "IFA", 0x7FF8, 15, 0, 0x10), Product(60, "CUF", 0x7FF8, 15)};
    x.varieties = {Variety(1), Variety(2), Variety(240)};
    x.variety2First = 2;
    std::vector<QhSeed> q = {
        {48, "IFA501", "a", 0x02, 0x01, 1, 10, 0}, {48, "IFA502", "b", 0x02, 0x01, 1, 20, 1},
        {48, "IOA501", "c", 0x02, 0x02, 2, 0, 2},  {60, "CUF501", "d", 0x02, 0x01, 2, 5, 0},
        {60, "CUF602", "e", 0x02, 0x01, 2, 7, 0},  {50, "SRA501", "f", 0x02, 0x45, 1, 9, 1},
    };
    return QhInitPacket(q, x);
}

// Runs 40 rounds of every lookup on whatever tables are installed. Odd rounds start from a real
// stock key and rounds divisible by 3 from a real futures key, which wins when both hold (as at n
// = 3). The rest use random bytes.
void ExerciseLookups(std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 40; ++n) {
        BYTE key[10];
        for (BYTE& b : key)
            b = static_cast<BYTE>(byte(rng));
        // sometimes a real key with a random cached index and selector
        if (n % 2 && Securities().nStockCount > 0)
            std::memcpy(key, Securities().pStockCode[byte(rng) % Securities().nStockCount].abKey, 7);
        if (n % 3 == 0 && Securities().nQhCount > 0)
            std::memcpy(key, Securities().pQhCode[byte(rng) % Securities().nQhCount].abKey, 7);
        // Each call gets a fresh copy in k2, so anything one call writes into its key buffer
        // cannot reach the next call.
        BYTE k2[10];
        std::memcpy(k2, key, 10);
        FindStockRecord(k2, n % 4 == 0);
        IsStockKeyStale(key);
        std::memcpy(k2, key, 10);
        GetStockRefValue(k2);
        std::memcpy(k2, key, 10);
        // A date 2025MMDD with month 1–12 and day 1–28; draws of 5 and 3 give 20250604.
        ResolveRelativeContract(k2, 20250000 + (byte(rng) % 12 + 1) * 100 + byte(rng) % 28 + 1);
        // Selectors 1, 2 and 240 match the varieties of ValidQhPacket; 255 matches none of them.
        for (BYTE sel : {BYTE(1), BYTE(2), BYTE(240), BYTE(255)}) {
            std::memcpy(k2, key, 10);
            k2[9] = sel;
            ResolveRelativeContract(k2, 20260115);
        }
        int16_t d;
        BYTE f;
        DWORD i;
        GetCodeExchangeInfoEx(key, &d, &f, &i);
        std::memcpy(k2, key, 10);
        GetKeyExchangeInfo(k2, &d, &f);
        const STOCKCODE* rec = FindSecurityByCode(key);
        GetSecurityPageKind(rec);
        GetStockDisplayName(rec);
        GetStockByHandle(0x10000u + static_cast<DWORD>(byte(rng)));
        GetStockByHandle(0x20000u + static_cast<DWORD>(byte(rng)));
        // Numbers from -100 to 12650 in steps of 50, so negative numbers are tried too.
        GetStockByNumber(static_cast<int16_t>(byte(rng) * 50 - 100));
        MinuteToBarIndex(key[0], byte(rng) * 6);
        BarIndexToMinute(key[0], byte(rng));
        GetIndexSecurityForBoard(byte(rng) % 50);
        GetMarketIndexRecord(key[0]);
        char code[7] = {};
        std::memcpy(code, key + 1, 6);
        FindSecurityIndex(code, key[0], 1 + n % 3);

        // The key sits at offset 10 of a zeroed 46-byte block handed to BindQuoteRefs.
        BYTE block[46] = {};
        std::memcpy(block + 10, key, 10);
        QuoteRefHolder h;
        h.pBlock = block;
        BindQuoteRefs(&h);
    }
    for (int c = 0; c < Securities().nStockCount; ++c)
        GetStockDisplayName(&Securities().pStockCode[c]);
    for (int c = 0; c < Securities().nQhCount; ++c)
        GetStockDisplayName(&Securities().pQhCode[c]);
    IndexFutureVarieties(MarketData());
}

} // namespace

TEST(HostileTables, DamagedAnswersAreRefusedOrStayInBounds)
{
    // A fixed seed makes every round repeatable when one of them fails.
    std::mt19937 rng(20250106);
    const std::string stock = ValidStockPacket();
    const std::string qh = ValidQhPacket();
    std::uniform_int_distribution<int> byte(0, 255);
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        std::string s = stock, q = qh;
        // One to six bytes are changed per round, cycling with the round number.
        int flips = 1 + round % 6;
        for (int k = 0; k < flips; ++k) {
            // aim at the heads and the session tables most of the time, where the counts live
            std::size_t sAt = round % 2 ? 14 + static_cast<std::size_t>(byte(rng)) : rng() % s.size();
            std::size_t qAt = round % 2 ? 14 + rng() % 20 : rng() % q.size();
            // Odd rounds aim at stock offsets 14–269 and futures offsets 14–33; the modulo folds
            // an offset past a short packet's end back inside it.
            s[sAt % s.size()] = static_cast<char>(byte(rng));
            q[qAt % q.size()] = static_cast<char>(byte(rng));
        }
        // Every seventh round cuts the stock packet and every fifth cuts the futures one, each to
        // a length from 0 to one byte short; round 0 cuts both.
        if (round % 7 == 0)
            s.resize(rng() % s.size());
        if (round % 5 == 0)
            q.resize(rng() % q.size());

        // A set is installed, and counted, only when its builder accepts the bytes.
        auto ss = std::make_unique<StockTableSet>();
        if (BuildStockTables(reinterpret_cast<const BYTE*>(s.data()), s.size(), *ss)) {
            InstallStockTables(std::move(ss));
            ++accepted;
        }
        auto qs = std::make_unique<FuturesTableSet>();
        if (BuildFuturesTables(reinterpret_cast<const BYTE*>(q.data()), q.size(), *qs)) {
            InstallFuturesTables(std::move(qs));
            // damaged rows and indices as a later in-place update could leave them
            if (Securities().nQhProduct > 0 && round % 3 == 0)
                for (WORD& w : Securities().pQhProductRows[0].awIndex)
                    w = static_cast<WORD>(byte(rng) % 12);
            ++accepted;
        }
        ExerciseLookups(rng);
    }
    // At least one damaged packet must pass, or no lookup would ever run over damaged tables.
    EXPECT_GT(accepted, 0);
    FreeSecurityTables();
}
