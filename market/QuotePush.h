// Quote push (0x0500): records written in place into the real-time tables, tick flags,
// inner/outer volume split and big-order sums; and the subscription request (0x0340).
#pragma once
#include "platform/core/WinTypes.h"

#include <ctime>
#include <string>
#include <vector>

class CMarketData;
class CQuoteChanges;
struct QuotePushState;

// Applies one push packet into the tables of a service. Records before a bad one (market, index, or a
// record that does not fit the bytes left) stay applied; true only when the whole packet was applied, so
// that the caller notifies the pages. The push stamp advances after a whole packet. changed (when given)
// gets a mark for every security the packet carries.
bool ApplyQuotePush(CMarketData& service, const BYTE* packet, std::size_t len, CQuoteChanges* changed = nullptr);

// The trading-state watch (the service's Push().bTradeStateWatch), on while the trade bar exists: a
// contract's tick with a new volume (old and new volume non-zero) whose time lies within 120 s of now
// but outside every break window of its exchange notes the exchange as trading; the trade bar takes the
// notes after the push.
// The exchange index of a futures market byte (48 0, 49 1, 50 2, 51 and 52 4, 53 3), -1 for others.
int WatchedExchange(BYTE market);
// Whether local time t lies in a break window of the market's exchange (the trade bar's session
// windows: one table for market 53, one for the others).
bool InExchangeBreak(BYTE market, std::time_t t);
// One tick of a contract seen by the watch of a service's push: notes its exchange when the rule above holds.
void WatchContractTick(const QuotePushState& push, BYTE market, DWORD oldVolume, DWORD newVolume, DWORD tickTime,
                       std::time_t now);
// The exchanges noted since the last call (bit i = exchange i); the notes are cleared.
BYTE TakeTradingExchanges();

// One subscription entry: a stock by its 7-byte key, a futures contract by its market byte and table index.
struct CareEntry {
    BYTE abKey[7]{};
    LONG nIndex = -1; // futures: table index
};
// The 0x0340 request (zeroed, 12 + 7 x entries bytes); empty when there is no entry.
std::string BuildSubscription(BYTE changedMask, BYTE careCount, const std::vector<CareEntry>& entries);
