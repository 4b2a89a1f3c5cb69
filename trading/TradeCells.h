// Cell texts of the trade lists: the words for directions, offsets, hedge flags, order statuses and
// trigger and arbitrage states, prices by decimals code, and the bound of a list cell.
//
// A list cell holds 50 bytes in the record code page (GBK): a colour-coded cell gives its first byte
// to the colour. Texts are kept in UTF-8 inside the program and cut to what such a cell holds, on a
// character boundary, so a long contract code or a Chinese name never spills into the next cell
// nor leaves half a character behind.
#pragma once
#include "trading/TradeRecords.h"

#include <string>
#include <string_view>

constexpr std::size_t kTradeCellBytes = 50;

// Colour codes of colour-coded cells: 1 red, 2 blue, 3 normal text, 4 black, 5..7 the grid's extra colours.
enum : BYTE {
    CC_RED = 1,
    CC_BLUE = 2,
    CC_NORMAL = 3,
    CC_BLACK = 4,
    CC_SKY = 5,
    CC_NAVY = 6,
    CC_OLIVE = 7,
};

// Bytes the text takes in the record code page: one per ASCII character, two per other character.
std::size_t GbkWidth(std::string_view utf8);
// The longest head of the text that takes at most maxBytes in the record code page, never ending
// inside a character. Bytes that are not UTF-8 become '?'.
std::string CutToGbkWidth(std::string_view utf8, std::size_t maxBytes);
// Whether a text is well-formed UTF-8 whose record code page form takes at most maxBytes.
bool FitsGbkWidth(std::string_view utf8, std::size_t maxBytes);
// The text as a list cell holds it: 49 bytes, or 48 behind a colour code.
std::string BoundCellText(std::string_view utf8, bool colourCoded);

// Sign code of a value: 3 for 0, 1 above, 2 below.
BYTE SignCode(double v);

// "投  ", "  保" (bit 2), "套利" (bit 4), else "做市".
const char* HedgeFlagShortText(BYTE hedge);
// "投机", "套保", "套利", "做市" under the same tests.
const char* HedgeFlagLongText(BYTE hedge);
// "买" or "　卖" by bit 0 of the order flags.
const char* DirectionWord(BYTE flags);
// "　平" (bit 1), "平今" (bit 3), else "开".
const char* OffsetWord(BYTE flags);
// Hedge column of orders, fills and parked orders: "  保" or "投".
const char* OrderHedgeWord(BYTE flags);
// "FOK" for 2, "FAK" for 1, else "".
const char* ConditionWord(BYTE timeCond);

struct ORDERSTATUSWORD {
    const char* pszWord;
    BYTE bColor;
    bool bCancellable;
};
// The orders page's word, colour and cancellable flag of a status character.
ORDERSTATUSWORD OrderStatusWord(char status);

// State word of a trigger record (kind byte 1 roll, 2 position, else conditional).
std::string TriggerStateWord(const TRIGGERORDER& t);
// State word of an arbitrage record.
std::string ArbStateWord(const ARBORDER& a);

// Digits of a decimals code: 1..4, else 0.
int DecimalsDigits(BYTE decimals);
// A price with the digits of its decimals code, whole when the code gives none.
std::string FormatCellPrice(double price, BYTE decimals);
// "%H:%M:%S" of a local time; empty for 0.
std::string FormatCellTime(DWORD t);
// The same two written into a buffer, their lengths returned: a list's cells are made in place.
constexpr std::size_t kCellPriceChars = 64; // what a price takes at most
std::size_t FormatCellPrice(double price, BYTE decimals, char* out);
std::size_t FormatCellTime(DWORD t, char (&out)[8]);
