// Feeds arbitrary bytes to the answer parsers: the stream framing, the init answers and the push.
#include "market/InitData.h"
#include "market/QuotePush.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "comm/BvWire.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    bvwire::CFrameReader r;
    r.Feed(reinterpret_cast<const char*>(data), size);
    std::string p;
    while (r.Next(p) == bvwire::CFrameReader::Packet) {
    }
    // the first byte picks the parser, the rest is the packet
    std::string pk(reinterpret_cast<const char*>(data + 1), size - 1);
    WORD types[] = {0x0102, 0x8101, 0x8106, 0x0500};
    if (pk.size() >= 2)
        bvwire::PutU16(pk.data(), types[data[0] & 3]);
    CInitData init(MarketData());
    init.m_dwStockStamp = 1; // keeps the cache untouched: replayed packets are never written
    if (pk.size() >= 4)
        bvwire::PutU16(pk.data() + 2, 0xFFFF);
    if ((data[0] & 3) == 3)
        ApplyQuotePush(reinterpret_cast<const BYTE*>(pk.data()), pk.size());
    else
        init.ProcInitData(reinterpret_cast<const BYTE*>(pk.data()), pk.size());
    return 0;
}
