// Builds the station's init answers (0x0102 stock tables, 0x8101 futures tables) as byte images,
// the way the station lays them out, and installs them through the table builders.
#pragma once
#include "market/Records.h"

#include <string>
#include <vector>

namespace bvtest {

struct StockSeed {
    BYTE market;      // 0x10..0x15 first exchange, 0x20..0x25 second
    std::string code; // up to 6 characters
    std::string name; // UTF-8, stored GBK
    WORD number;
    int32_t prevClose = 1000;
};

struct SessionTimes {
    WORD open1 = 570, close1 = 690, open2 = 780, close2 = 900, bars = 240;
};

// Records are grouped by type and sorted by key inside each exchange, as the station sends them.
std::string StockInitPacket(std::vector<StockSeed> seeds, int map1, int map2, SessionTimes times = {});

struct QhSeed {
    BYTE market;
    std::string code;  // 6 characters, e.g. "IF2501"
    std::string name;  // UTF-8, stored GBK
    BYTE flags = 0x02; // QHINFO +31
    BYTE kind = 0x01;  // QHINFO +32
    BYTE decimals = 1;
    DWORD openInterest = 0;
    WORD variety = 0;
    int32_t prevClose = 0;
    std::string shortName; // UTF-8
};

struct QhPacketExtras {
    std::vector<QHPRODUCT> products;
    std::vector<QHVARIETY> varieties;
    int variety2First = -1; // -1: all in the first table
    int partA = -1;         // contracts of the first part (futures); -1: all of them
    std::vector<QHSERIES> series;
};

// The contract at position i carries index i.
std::string QhInitPacket(const std::vector<QhSeed>& seeds, const QhPacketExtras& extras);

QHPRODUCT Product(BYTE market, const char code3[4], int16_t monthMask, int8_t rollDay = 31, int8_t yearOffset = 0,
                  BYTE flags = 0);
QHVARIETY Variety(BYTE kind, int32_t unit = 2, int32_t divisor = 10, DWORD multiplier = 300);

// Builds and installs; fails the test when the builder refuses the packet.
void InstallStockPacket(const std::string& packet);
void InstallQhPacket(const std::string& packet);

// 7/9/10-byte keys
std::string Key(BYTE market, const std::string& code, int16_t cached = -1, BYTE selector = 0);

} // namespace bvtest
