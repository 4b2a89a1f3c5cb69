// The windowless side of the tick-detail chart: the deal record (the bar layout reused), the tick
// request, the checked reading of tick answers, older blocks placed in front of the deals held, and
// a new deal made from a real-time record.
#pragma once
#include "charts/core/KLineCore.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#pragma pack(push, 1)
// One deal as the tick chart holds it, in the 28 bytes of a bar: the indicators read the price as the
// bar's close and the deal's lots as its volume.
struct DEALRECORD {
    std::int32_t nTime;
    std::int32_t nOiChange;  // the day's open-interest change (flags bit 2: real-time slot 11)
    std::int32_t nDayVolume; // total volume of the day in lots
    std::int16_t nTickOi;    // the open-interest change of this deal (a word of the real-time record)
    BYTE bSpare;             // not written
    char chSide;             // 'B' at the bid, 'S' at the ask, '-' otherwise
    std::int32_t nPrice;
    std::int32_t nVolume;       // lots of this deal
    std::int32_t nOpenInterest; // flags bit 2: real-time slot 17
};
#pragma pack(pop)
static_assert(sizeof(DEALRECORD) == 28);
static_assert(sizeof(DEALRECORD) == sizeof(Bar));

inline DEALRECORD& AsDeal(Bar& b) { return reinterpret_cast<DEALRECORD&>(b); }
inline const DEALRECORD& AsDeal(const Bar& b) { return reinterpret_cast<const DEALRECORD&>(b); }

constexpr std::size_t TICK_REQ_SIZE = 21;
// plain = base, first = base | 3, follow-up = base | 1; base 0x09D0 for stocks, 0x89D0 otherwise
void MakeTickAskTypes(bool futures, WORD& plain, WORD& first, WORD& follow);
// The 21-byte tick request, every byte written (nothing of an earlier request goes out): serial, minus
// the deals asked, then the stock key or the contract's market byte and index.
std::array<BYTE, TICK_REQ_SIZE> BuildTickRequest(WORD askType, WORD serial, int count, const BYTE* key7,
                                                 LONG contractIndex);

struct TickAnswer {
    WORD wAskType = 0;
    WORD wSerial = 0;
    std::vector<Bar> aDeals;
    bool bHasTotal = false; // bit 0: the block ends at the newest deal; the day's total volume follows
    DWORD dwTotal = 0;
};
// false, with the reason in why, unless the packet is a whole tick answer: the type's high byte 0x09
// (futures bit aside) and low byte 0xDx, a count not below 0, the records and the total inside the
// packet. A last record earlier than the one before it (more than two records) is left out.
bool ParseTickAnswer(const BYTE* p, std::size_t len, TickAnswer& out, std::string* why);

// The deals of one chart, oldest first. An older block goes in front; stock volumes are divided by the
// lot (0 counts as 100). Returns the block's size.
int PrependDeals(std::vector<Bar>& held, const std::vector<Bar>& block, bool stock, int lot);

// What a new deal is made from: the real-time record's fields as the tick chart reads them.
struct TickQuote {
    bool bStock = false;
    WORD wStamp = 0;
    WORD wTick = 0;         // bit 0 new deal, bit 4 at the bid, bit 5 at the ask
    LONG nTime = 0;         // futures: slot 1 (the deal's time)
    time_t tTradingDay = 0; // stocks: the trading date's midnight
    int nMinuteOfDay = 0;   // stocks: the minute of the day of slot 1
    LONG nDealVolume = 0;   // slot 4
    LONG nLast = 0;         // slot 8
    LONG nTotal = 0;        // slot 9
    LONG nSlot11 = 0, nSlot17 = 0;
    LONG nOpenInterest = 0, nPrevOpenInterest = 0; // slots 23, 24
    WORD wTickOi = 0;                              // the word at bytes 124..125
    int nLot = 0;
};

// What a quote's day total says against the last one seen: the volume dealt since, 0 for the same
// total (no new deal). A total below the last one is a new trading day's (a page left open across the
// open): the whole of it was dealt since that day's start, and *newDay (when given) says so.
DWORD DealtSince(DWORD lastTotal, DWORD total, bool* newDay = nullptr);

// The tick chart's state between quotes.
struct TickLiveState {
    DWORD dwLastTotal = 0; // 0: none seen yet
    WORD wLastStamp = 0;
};

// A new deal from a quote, made from a copy of the newest one: 1 when it was made (deal filled), 0 when
// the quote brings none. flags: the contract flags byte (0 stocks). *newDay (when given) says the deal's
// day total lies below the last one seen: the deal is a new trading day's.
int MakeTickDeal(const TickQuote& q, BYTE flags, const Bar* newest, TickLiveState& st, Bar& deal,
                 bool* newDay = nullptr);
