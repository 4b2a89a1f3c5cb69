// The keypad order's engine: the contract a short code names, and the order's split into
// close-today, close and open parts against the closable lots of the other side.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>

class CMarketData;

// The futures contract (index of the service's code table) a short code names, -1 when none: 2 characters
// are the month of the default variety, 3 a year digit and the month; 4 to 6 start with a two-digit
// variety number (one-based into the service's futures varieties) and end with the month, 5 with the
// year digit before it, 6 with the year digit fourth (the third character is ignored). defaultVariety
// is the variety's market byte and three key characters (market 0: none).
int FindQuickOrderContract(CMarketData& service, const std::string& text, const BYTE defaultVariety[4]);

struct QUICKORDERSPLIT {
    LONG nCloseToday = 0, nClose = 0, nOpen = 0;
};
// Lots against the other side's closable lots (closable, of them today's): today's first where the
// exchange tells them apart, then the older ones, the rest opens.
QUICKORDERSPLIT SplitQuickOrder(LONG lots, LONG closable, LONG closableToday, bool todayApart);
