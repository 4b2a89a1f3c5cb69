/*
 * Turns an option position into its exercise declarations, and a self-close request's choices into
 * the hedge and type characters CTP takes.
 */
#include "trading/ExecOrders.h"

#include <cstring>

std::vector<EXECPART> ExecParts(const TRADEPOSITION& p)
{
    std::vector<EXECPART> parts;
    if (p.cExchange == '0') {
        // Example: nLong 7 with nLongToday 3 gives {4, older} then {3, today}; other exchanges
        // give one part of all nLong lots.
        const LONG older = p.nLong - p.nLongToday;
        if (older > 0)
            parts.push_back({older, false});
        if (p.nLongToday > 0)
            parts.push_back({p.nLongToday, true});
    } else if (p.nLong > 0) {
        parts.push_back({p.nLong, false});
    }
    return parts;
}

char SelfCloseHedgeFlag(BYTE h) { return (h & 0x04) ? '3' : (h & 0x20) ? '5' : (h & 0x10) ? '2' : '1'; }

bool SelfCloseChoice(long lots, int h, int t, char& hedge, char& flag)
{
    static const char kHedge[4] = {'1', '3', '2', '5'};
    static const char kFlag[3] = {'1', '3', '2'};
    // no request is made for no lots
    if (lots < 1 || lots > 5000 || h < 0 || h > 3 || t < 0 || t > 2)
        return false;
    hedge = kHedge[h];
    flag = kFlag[t];
    return true;
}
