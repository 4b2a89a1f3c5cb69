// The station's tick-detail and one-past-day answers, and the minutes a stock's first K-line answer
// carries behind its bars: all read from the intraday tape.
#pragma once
#include "sim/station/SimMarket.h"

#include <string>

namespace sim {

// whether a request type is a tick request (0x09Dx / 0x89Dx) or a past day's minutes (0x0F00)
bool IsTickOrPastDayRequest(WORD type);
// the answer to a tick request (0x09Dx / 0x89Dx) or to a past day's minutes (0x0F00); empty when the
// packet is neither (or names no security the station knows)
std::string AnswerTickOrPastDay(CSimMarket& market, const std::string& request);
// after a stock's first K-line answer's day volume and amount: the minute count, 11 ticks and the day's
// {price, cumulative volume} minutes (at bar end + 8 and + 208)
void AppendFirstAnswerMinutes(CSimMarket& market, int stockIndex, std::string& answer);
// the open-interest change a contract's deal brings (its lots at most): the live pushes and the deal
// records tell the same figure for the same deal
LONG DealOiChange(const SimDeal& deal, LONG lot);
// the deal records of a security's day as the tick answers carry them (28 bytes each, oldest first)
std::string DealRecords(CSimMarket& market, bool futures, int index);

} // namespace sim
