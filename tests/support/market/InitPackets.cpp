/*
 * Builds byte images of the station's init answers and passes them to the table builders.
 * StockInitPacket groups seeds by exchange and type, fills each exchange's session table with the
 * first index and count of each block, then appends a 274-byte head, the records of the 0x1x
 * exchange and then the 0x2x exchange, and map1+map2 filler INDEXMACD and STOCKCAPITAL records.
 * QhInitPacket writes a 22-byte head, one contract record per seed, the series and products, and a
 * variety header followed by the varieties. Structs are appended by copying their memory, so the
 * layout is that of the Records.h types on the host.
 */
#include "InitPackets.h"

#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "platform/core/Codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace bvtest {

namespace {

// Grows the string with zero bytes when the write runs past its end: for example, size 22 with off
// 22 and n 2 becomes 24.
void Put(std::string& s, std::size_t off, const void* p, std::size_t n)
{
    if (s.size() < off + n)
        s.resize(off + n);
    std::memcpy(&s[off], p, n);
}

template <class T>
void PutLe(std::string& s, std::size_t off, T v)
{
    Put(s, off, &v, sizeof v);
}

// The key is the market byte followed by up to 6 code bytes; longer codes are cut and shorter ones
// leave zero bytes. The GBK name is cut to 8 bytes.
STOCKCODE MakeCode(const StockSeed& seed)
{
    STOCKCODE c{};
    c.abKey[0] = seed.market;
    std::memcpy(c.abKey + 1, seed.code.data(), std::min<std::size_t>(6, seed.code.size()));
    std::string gbk = Utf8ToGbk(seed.name);
    std::memcpy(c.szName, gbk.data(), std::min<std::size_t>(8, gbk.size()));
    c.nPrevClose = seed.prevClose;
    c.wNumber = seed.number;
    std::memcpy(c.achTag, "ABCD", 4);
    return c;
}

} // namespace

std::string StockInitPacket(std::vector<StockSeed> seeds, int map1, int map2, SessionTimes times)
{
    std::vector<STOCKCODE> recs[2];
    SESSIONTABLE tables[2]{};
    for (int ex = 0; ex < 2; ++ex) {
        BYTE high = ex == 0 ? 0x10 : 0x20;
        int first = 0;
        tables[ex].dwDate = 20250106;
        for (int type = 0; type < 6; ++type) {
            std::vector<STOCKCODE> block;
            for (const StockSeed& s : seeds) {
                // Exchange 0 takes markets 0x10 to 0x15 and exchange 1 takes 0x20 to 0x25, with
                // the low nibble as the type; seeds with any other market byte are left out.
                if ((s.market & 0xF0) == high && (s.market & 0x0F) == type)
                    block.push_back(MakeCode(s));
            }
            // Sorting by the 7-byte key makes the order of the seeds irrelevant.
            std::sort(block.begin(), block.end(),
                      [](const STOCKCODE& a, const STOCKCODE& b) { return std::memcmp(a.abKey, b.abKey, 7) < 0; });
            SESSIONENTRY& e = tables[ex].aEntry[type];
            // wFirst is the running index within the exchange: with 2 type-0 and 3 type-1 records,
            // type 1 gets first 2 and count 3, and type 2 gets first 5.
            e.wFirst = static_cast<WORD>(first);
            e.wCount = static_cast<WORD>(block.size());
            e.wPriceUnit = type == 3 ? 1000 : 100;
            e.wTotalBars = times.bars;
            e.wOpen1 = times.open1;
            e.wClose1 = times.close1;
            e.wOpen2 = times.open2;
            e.wClose2 = times.close2;
            first += static_cast<int>(block.size());
            recs[ex].insert(recs[ex].end(), block.begin(), block.end());
        }
    }
    // The second exchange's table sits at offset 14 and the first exchange's at 138, with the map
    // counts at 262; each table therefore has 124 bytes (138-14 and 262-138).
    std::string p(274, '\0');
    PutLe<WORD>(p, 0, 0x0102);
    PutLe<DWORD>(p, 10, 1736121600);
    Put(p, 14, &tables[1], sizeof(SESSIONTABLE));
    Put(p, 138, &tables[0], sizeof(SESSIONTABLE));
    PutLe<int16_t>(p, 262, static_cast<int16_t>(map1));
    PutLe<int16_t>(p, 264, static_cast<int16_t>(map2));
    PutLe<DWORD>(p, 266, 7);
    PutLe<DWORD>(p, 270, 9);
    // The 0x1x exchange's records come first, although its table sits second in the head.
    for (int ex = 0; ex < 2; ++ex)
        p.append(reinterpret_cast<const char*>(recs[ex].data()), recs[ex].size() * sizeof(STOCKCODE));
    // One INDEXMACD and one STOCKCAPITAL per map entry: map1=2 and map2=1 give three of each, with
    // capitals 1000, 1001 and 1002.
    for (int i = 0; i < map1 + map2; ++i) {
        INDEXMACD m{static_cast<float>(i), 2.0f, 3.0f};
        p.append(reinterpret_cast<const char*>(&m), sizeof m);
    }
    for (int i = 0; i < map1 + map2; ++i) {
        STOCKCAPITAL c{};
        c.dCapital = 1000.0 + i;
        p.append(reinterpret_cast<const char*>(&c), sizeof c);
    }
    return p;
}

std::string QhInitPacket(const std::vector<QhSeed>& seeds, const QhPacketExtras& x)
{
    // The counts of contracts, series and products follow at offsets 14, 16 and 18.
    std::string p(22, '\0');
    PutLe<WORD>(p, 0, 0x8101);
    PutLe<DWORD>(p, 10, 1736121600);
    PutLe<int16_t>(p, 14, static_cast<int16_t>(seeds.size()));
    PutLe<int16_t>(p, 16, static_cast<int16_t>(x.series.size()));
    PutLe<int16_t>(p, 18, static_cast<int16_t>(x.products.size()));
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const QhSeed& s = seeds[i];
        QHCONTRACTREC r{};
        r.ab[0] = s.market;
        std::memcpy(r.ab + 1, s.code.data(), std::min<std::size_t>(6, s.code.size()));
        std::string name = Utf8ToGbk(s.name);
        std::string shortName = Utf8ToGbk(s.shortName);
        // In the futures layout the name gets 14 bytes (8 to 22) and the short name sits at 24;
        // otherwise the name gets 24 bytes, from 8 to 32.
        bool futuresLayout = s.market >= 54 || (s.kind & 0x01);
        std::memcpy(r.ab + 8, name.data(), std::min<std::size_t>(futuresLayout ? 14 : 24, name.size()));
        if (futuresLayout)
            std::memcpy(r.ab + 24, shortName.data(), std::min<std::size_t>(8, shortName.size()));
        r.ab[32] = s.flags;
        WriteLe<int16_t>(r.ab + 33, static_cast<int16_t>(i));
        r.ab[35] = s.kind;
        r.ab[36] = s.decimals;
        WriteLe<int32_t>(r.ab + 37, s.prevClose);
        WriteLe<DWORD>(r.ab + 41, s.openInterest);
        // Markets below 54 with kind bit 0 set put the variety at 22, just after their 14-byte
        // name; all other contracts put it at 47.
        if (s.market < 54 && (s.kind & 0x01))
            WriteLe<WORD>(r.ab + 22, s.variety);
        else
            WriteLe<WORD>(r.ab + 47, s.variety);
        p.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    p.append(reinterpret_cast<const char*>(x.series.data()), x.series.size() * sizeof(QHSERIES));
    p.append(reinterpret_cast<const char*>(x.products.data()), x.products.size() * sizeof(QHPRODUCT));
    // A trailer follows the products: the variety count, the first index of the second variety
    // table, and the contract counts of part A and of the rest; for example, 5 seeds with partA 3
    // give 3 and 2.
    std::size_t off = p.size();
    int nv = static_cast<int>(x.varieties.size());
    PutLe<int16_t>(p, off, static_cast<int16_t>(nv));
    PutLe<int16_t>(p, off + 2, static_cast<int16_t>(x.variety2First < 0 ? nv : x.variety2First));
    const int partA = x.partA < 0 ? static_cast<int>(seeds.size()) : x.partA;
    PutLe<int16_t>(p, off + 4, static_cast<int16_t>(partA));
    PutLe<int16_t>(p, off + 6, static_cast<int16_t>(static_cast<int>(seeds.size()) - partA));
    p.append(reinterpret_cast<const char*>(x.varieties.data()), x.varieties.size() * sizeof(QHVARIETY));
    return p;
}

QHPRODUCT Product(BYTE market, const char code3[4], int16_t monthMask, int8_t rollDay, int8_t yearOffset, BYTE flags)
{
    QHPRODUCT pr{};
    pr.abCode[0] = market;
    // Exactly 3 code bytes are copied after the market byte.
    std::memcpy(pr.abCode + 1, code3, 3);
    pr.chRollDay = rollDay;
    pr.chYearOffset = yearOffset;
    pr.nMonthMask = monthMask;
    pr.bFlags = flags;
    return pr;
}

QHVARIETY Variety(BYTE kind, int32_t unit, int32_t divisor, DWORD multiplier)
{
    QHVARIETY v{};
    v.bKind = kind;
    v.nPriceUnit = unit;
    v.nDivisor = divisor;
    v.dwMultiplier = multiplier;
    return v;
}

void InstallStockPacket(const std::string& packet)
{
    auto set = std::make_unique<StockTableSet>();
    std::string err;
    // On failure the ASSERT returns only from this helper, leaving the tables uninstalled; the
    // test is marked failed but the caller keeps running.
    ASSERT_TRUE(BuildStockTables(reinterpret_cast<const BYTE*>(packet.data()), packet.size(), *set, &err)) << err;
    InstallStockTables(std::move(set));
}

void InstallQhPacket(const std::string& packet)
{
    auto set = std::make_unique<FuturesTableSet>();
    std::string err;
    ASSERT_TRUE(BuildFuturesTables(reinterpret_cast<const BYTE*>(packet.data()), packet.size(), *set, &err)) << err;
    InstallFuturesTables(std::move(set));
}

std::string Key(BYTE market, const std::string& code, int16_t cached, BYTE selector)
{
    // The key has 10 bytes: the market, 6 code bytes padded with zeros, cached in host byte order
    // at offset 7, and the selector at offset 9.
    std::string k(10, '\0');
    k[0] = static_cast<char>(market);
    std::memcpy(&k[1], code.data(), std::min<std::size_t>(6, code.size()));
    std::memcpy(&k[7], &cached, 2);
    k[9] = static_cast<char>(selector);
    return k;
}

} // namespace bvtest
