// Quote push (0x0500): records written in place into the real-time tables, tick flags,
// inner/outer volume split and big-order sums; and the subscription request (0x0340).
#pragma once
#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

// u16 counter copied into every real-time record a push changes; never 0.
extern WORD g_wPushStamp;
// 0..4 amount thresholds 50/100/200/300/500 (ten-thousands), 5 volume rule, 6 and above off.
extern BYTE g_nBigDealLevel;

// Applies one push packet. Records before a bad one (market, index, or a record that does not fit
// the bytes left) stay applied; true only when the whole packet was applied, so that the caller
// notifies the pages. The push stamp advances after a whole packet.
bool ApplyQuotePush(const BYTE* packet, std::size_t len);

// One subscription entry: a stock by its 7-byte key, a futures contract by its market byte and table index.
struct CareEntry {
    BYTE abKey[7]{};
    LONG nIndex = -1; // futures: table index
};
// The 0x0340 request (zeroed, 12 + 7 x entries bytes); empty when there is no entry.
std::string BuildSubscription(BYTE changedMask, BYTE careCount, const std::vector<CareEntry>& entries);
