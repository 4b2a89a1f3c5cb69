/*
 * Turns a short all-digit code into an index of the service's futures code table, and splits an
 * order's lots into close-today, close and open parts. The variety comes from the caller's default
 * or from a one-based variety number, the month from the last two characters, and an optional year
 * character from a fixed place. The table is then scanned in order, and the first key whose
 * variety, month and (if given) year bytes match wins.
 */
#include "trading/QuickOrderEntry.h"

#include "market/FutVariety.h"
#include "market/MarketData.h"

#include <algorithm>
#include <cctype>
#include <cstring>

int FindQuickOrderContract(CMarketData& service, const std::string& text, const BYTE defaultVariety[4])
{
    const std::size_t n = text.size();
    // Only 2 to 6 characters, all of them digits, are accepted. For example, "1205" is variety 12
    // with month "05" and no year, while "7" or "1234567" is refused on length alone.
    if (n < 2 || n > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return -1;
    BYTE variety[4] = {};
    char year = 0;
    std::string month = text.substr(n - 2);
    if (n <= 3) {
        if (!defaultVariety || defaultVariety[0] == 0)
            return -1;
        std::memcpy(variety, defaultVariety, 4);
        if (n == 3)
            year = text[0];
    } else {
        const int number = std::stoi(text.substr(0, 2));
        if (number < 1 || number > static_cast<int>(service.FutVarieties().size()))
            return -1;
        std::memcpy(variety, &service.FutVarieties()[static_cast<std::size_t>(number - 1)].dwKey, 4);
        if (n == 5)
            year = text[2];
        else if (n == 6)
            year = text[3];
    }
    const SecurityTableViews& views = service.Views();
    if (!views.pQhCode)
        return -1;
    for (int i = 0; i < views.nQhCount; ++i) {
        const BYTE* k = views.pQhCode[i].abKey;
        if (std::memcmp(k, variety, 4) != 0 || k[5] != month[0] || k[6] != month[1])
            continue;
        // Without a year character, the first contract of that variety and month in table order is
        // taken.
        if (year && k[4] != static_cast<BYTE>(year))
            continue;
        return i;
    }
    return -1;
}

QUICKORDERSPLIT SplitQuickOrder(LONG lots, LONG closable, LONG closableToday, bool todayApart)
{
    QUICKORDERSPLIT s;
    closable = std::max<LONG>(closable, 0);
    closableToday = todayApart ? std::clamp<LONG>(closableToday, 0, closable) : 0;
    // Example: 10 lots against 6 closable, 4 of them today, with todayApart: 4 close today, min(6,
    // 2) = 2 close and 4 open. Without todayApart, today's count is 0, so 6 close and 4 open.
    s.nCloseToday = std::min(lots, closableToday);
    s.nClose = std::min(lots - s.nCloseToday, closable - closableToday);
    s.nOpen = lots - s.nCloseToday - s.nClose;
    return s;
}
