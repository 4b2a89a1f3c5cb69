// Packed records of the security tables, as the station sends them and as they sit in memory.
//
// Every record is a byte image: little-endian, packed to 1 byte, text fields GBK and NUL-padded.
// The station simulator builds the same records from these structs; the init-data handler copies them
// from the 0x0102 / 0x8101 answers (see StockTables.h for the builders).
//
// Security key: 7 bytes (market byte + 6 code characters), 9 bytes (+ i16 cached table index),
// 10 bytes (+ u8 relative-contract selector: 0 plain, 1..239 n-th listed, 240 main contract, 255 = 1).
// Security handle: 0x10000 + i stock table entry i, 0x20000 + i futures table entry i, 0xFFFFFFFF none.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstring>

#pragma pack(push, 1)

// Units of the volume figures, the one rule every record, answer, page and formula follows:
// - A share's (or an index's) real-time record counts shares in every volume: slots 2 and 3 (outer and
//   inner), 4 (the last deal), 9 (the day), the book's volumes (12, 14, ... 30) and the big-order
//   volumes. The code record's lot (`LotOf`: shares a hand, 100 when 0) turns them into hands, which
//   is what a page shows under "手" and "量" (the column unit 0x40) and what REAL_VOL reads.
// - A contract's real-time record counts lots (its lot is 1).
// - Bars (K-line answers, the local day files, the live bar) count hands (lots for a contract); a
//   K-line answer's trailing cumulative volume is in the real-time record's unit, since the live bar
//   divides the record's growth by the lot. Deal lists show hands as well.
// - The capital record's circulating capital (`STOCKCAPITAL::dCapital`) counts 10000 shares, so that
//   hands / capital is the turnover in percent: the list's 换手 (volume / lot / capital), the
//   cursor's (bar hands x 100 / capital, in hundredths of a percent) and the interval statistics'
//   (summed hands / capital) are one figure.
//
// Units of the amounts, beside them:
// - A share's (or an index's) amount counts ten thousands of yuan, rounded: the real-time record's slot
//   10, a K-line answer's trailing cumulative amount, a bar's amount (the extra field of a share's
//   bars, the local day files, the live bar, which adds the slot's growth), the index minute table's
//   cumulative amounts and the big-order amounts (`fBidBigAmount`, `fAskBigAmount`). So the list's 金额
//   shows ten thousands; the average price is w x amount x 100 / hands (w the price unit); AMOUNT and
//   REAL_AMOUNT are amount x 10000 yuan; the interval statistics sum amount x 10000 and divide by hands
//   x 100 for the average.
// - A deal counts as a big order when it is above 100 hands (500 under the volume rule) and, under an
//   amount rule, its amount (last / w x shares / 10000) lies above the rule's ten thousands.
// - A contract's slot 10 counts ten thousands of price units x lots.

// 31-byte code record of the stock table and of the futures table.
struct STOCKCODE {
    BYTE abKey[7];  // market byte, 6 code characters
    char szName[8]; // short name, not always terminated
    BYTE abReserved[2];
    int32_t nPrevClose; // scaled integer
    WORD wNumber;       // stocks: number within the exchange; futures: own index in the futures table
    char achTag[4];     // stocks: shown beside code and name; futures: carried from the contract record
    int32_t nVolBase;   // stocks: volume-ratio base
};
static_assert(sizeof(STOCKCODE) == 31);

// the lot of a code record's security: shares a hand for a share (the i16 at +15; 0 means 100), 1 for
// a contract
inline int LotOf(const STOCKCODE& r)
{
    const auto n = static_cast<int16_t>(r.abReserved[0] | (r.abReserved[1] << 8));
    return n > 0 ? n : (r.abKey[0] < 48 ? 100 : 1);
}

// 144-byte real-time record of a stock; slot n (1..30) lies at offset 4n.
struct STOCKHQ {
    WORD wStamp;       // push stamp of the last change
    WORD wTick;        // bit 0 new deal, 1 up, 2 down, 4 at bid, 5 at ask
    DWORD adwSlot[30]; // slots 1..30
    WORD wBidBigCount;
    float fBidBigAmount; // ten thousands of yuan, as every amount (see above)
    float fBidBigVolume;
    WORD wAskBigCount;
    float fAskBigAmount;
    float fAskBigVolume;

    DWORD& Slot(int n) { return adwSlot[n - 1]; }
    DWORD Slot(int n) const { return adwSlot[n - 1]; }
};
static_assert(sizeof(STOCKHQ) == 144);

// 40-byte information record, parallel to the futures code table.
struct QHINFO {
    int8_t chSeries;  // index into Securities().pQhSeries
    char szName[30];  // contract name (GBK)
    BYTE bFlags;      // bit 1 listed month contract of a product, bit 4 push volume rule
    BYTE bKind;       // bit 0 futures, 1 option, 2 combination, 4 EFP, 6 variety in the second table
    BYTE bDecimals;   // price decimals code
    WORD wVariety;    // index into Securities().pQhVariety / Securities().pQhVariety2
    int16_t nProduct; // product index (-1 none); options: index of the underlying contract
    WORD wFutVariety; // index into MarketData().FutVarieties(), 0xFFFF none
};
static_assert(sizeof(QHINFO) == 40);

// 128-byte real-time record of a futures contract; slot n (1..31) at offset 4n.
// Slot 23 open interest, 24 previous open interest, 26 previous settlement (markets 48..63).
struct QHHQ {
    WORD wStamp;
    WORD wTick;
    DWORD adwSlot[31];

    DWORD& Slot(int n) { return adwSlot[n - 1]; }
    DWORD Slot(int n) const { return adwSlot[n - 1]; }
};
static_assert(sizeof(QHHQ) == 128);

// 18-byte futures series record.
struct QHSERIES {
    BYTE bMarket;
    BYTE ab1[8];
    DWORD dwTimeOffset; // seconds, used for week and month grouping
    BYTE ab13[5];
};
static_assert(sizeof(QHSERIES) == 18);

// 10-byte futures product.
struct QHPRODUCT {
    BYTE abCode[4]; // market byte + first three code characters of its contracts
    BYTE b4;
    int8_t chRollDay;    // after this day of the month the current month's contract no longer counts
    int8_t chYearOffset; // months
    int16_t nMonthMask;  // bit 0x4000 >> m for month index m (January = 0x4000)
    BYTE bFlags;         // bit 4: a contract range follows the row
};
static_assert(sizeof(QHPRODUCT) == 10);

// 49-byte row of a product's contracts (futures-table indices in table order).
struct QHPRODUCTROW {
    WORD awIndex[24];
    BYTE bCount;
};
static_assert(sizeof(QHPRODUCTROW) == 49);

// 46-byte variety record.
struct QHVARIETY {
    int32_t nPriceUnit; // price step numerator
    BYTE ab4[4];
    DWORD dwMultiplier; // contract multiplier
    BYTE ab12[14];
    int32_t nDivisor; // price step divisor
    BYTE bKind;       // relative-contract selector the variety's contracts answer to; 0 none
    BYTE ab31[15];
};
static_assert(sizeof(QHVARIETY) == 46);

// One security type of a session table.
struct SESSIONENTRY {
    WORD wReserved0;
    WORD wCount;     // records of the type
    WORD wFirst;     // first index of the type's block (absolute in the stock table once built)
    WORD wPriceUnit; // divisor turning a stored price into yuan
    WORD wTotalBars; // bars of the trading day
    WORD wReserved10;
    WORD wOpen1; // minutes of the day
    WORD wClose1;
    WORD wOpen2;
    WORD wClose2;
};
static_assert(sizeof(SESSIONENTRY) == 20);

// 124-byte session table of one stock exchange.
struct SESSIONTABLE {
    DWORD dwDate; // yyyymmdd
    SESSIONENTRY aEntry[6];
};
static_assert(sizeof(SESSIONTABLE) == 124);

// 12-byte per-number record of the 0x0102 answer: the previous day's MACD state of an index.
struct INDEXMACD {
    float fEma12;
    float fEma26;
    float fDea;
};
static_assert(sizeof(INDEXMACD) == 12);

// 33-byte per-number record of the 0x0102 answer: share capital of a stock.
struct STOCKCAPITAL {
    BYTE ab0[8];
    double dCapital; // circulating capital in 10000 shares: the turnover base
    BYTE ab16[17];
};
static_assert(sizeof(STOCKCAPITAL) == 33);

// 49-byte contract record of the 0x8101 / 0x8106 answers. Fields overlap (the variety index of
// futures lies inside the name data), so it is read through the offset accessors below.
struct QHCONTRACTREC {
    BYTE ab[49];
};
static_assert(sizeof(QHCONTRACTREC) == 49);

// 39-byte record of "FutVarityCli.dat": trading defaults of one futures variety.
struct FUTVARIETYREC {
    DWORD dwKey;      // market byte + first three code characters, matched as one u32
    char achShort[2]; // byte 1 of the contract's QHINFO, and byte 2 when above '9'
    BYTE ab6[9];
    double dPriceStep;
    int32_t nMultiplier;
    int32_t nDefaultLots;
    int16_t nStopLoss; // bytes 31..38 belong to the trade settings; created as 0
    int16_t nTrailing;
    int16_t nTakeProfit;
    BYTE b37;
    BYTE b38;
};
static_assert(sizeof(FUTVARIETYREC) == 39);

#pragma pack(pop)

// Little-endian field access of byte images.
template <class T>
inline T ReadLe(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void WriteLe(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Cached index of a 9-byte key.
inline int16_t KeyCachedIndex(const BYTE* key9) { return ReadLe<int16_t>(key9 + 7); }
inline void SetKeyCachedIndex(BYTE* key9, int16_t i) { WriteLe<int16_t>(key9 + 7, i); }

constexpr DWORD HANDLE_NONE = 0xFFFFFFFF;
constexpr DWORD HANDLE_STOCK_BASE = 0x10000;
constexpr DWORD HANDLE_QH_BASE = 0x20000;
constexpr BYTE RELATIVE_MAIN = 240;
