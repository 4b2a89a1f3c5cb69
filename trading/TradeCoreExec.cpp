// The engine's exercise command: option declarations of a position, stored in the exercise table
// and sent through the account's session as orders are.
#include "trading/ExecOrders.h"
#include "trading/TradeCore.h"

#include <cstring>

int CTradeCore::SendExecOrder(const TRADEPOSITION& p, int code)
{
    ACCOUNTREF ref = p.acc;
    TRADEACCOUNT a{};
    const WORD ai = m_t.CopyAccount(ref, a);
    if (ai == kNoAccount)
        return 0;
    if (!a.IsCtp())
        return 0; // the gateway has no option declarations
    const BYTE hedge = (p.bHedge & 0x04) ? 0x04 : 0;
    int sent = 0;
    for (const EXECPART& part : ExecParts(p)) {
        const BYTE today = part.bToday ? 0x08 : 0;
        // the session's request is made under the table's lock, so that its return, which the
        // session's thread matches by reference, always finds the record with its reference set
        auto tExec = m_t.LockExec();
        auto& t = tExec->m_arrExec;
        if (code == 100) {
            for (std::size_t i = t.GetSize(); i-- > 0;) {
                EXECORDER& e = t[i];
                if (e.wId == a.wKey && std::strncmp(e.szCode, p.szCode, sizeof e.szCode) == 0 &&
                    e.nVolume == part.nVolume && (e.bFlags & 0x08) == today && (e.bFlags & 0x04) == hedge &&
                    (p.nExecFrozen < 1 || (e.bFlags & 0x40))) {
                    if (ITradeSession* s = SessionOf(ai); s && s->CancelExecOrder(e) == 0)
                        ++sent;
                    MarkDirty(TT_EXEC);
                    break;
                }
            }
            continue;
        }
        EXECORDER e;
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.key, p.key, 7);
        e.wIndex = p.wIndex;
        e.wSlot = a.wSlot;
        e.wId = a.wKey;
        std::memcpy(e.szCode, p.szCode, sizeof e.szCode);
        e.szCode[sizeof e.szCode - 1] = 0;
        e.nPosVolume = p.nLongToday;
        e.bFlags = static_cast<BYTE>((code == '1' ? 0x40 : 0) | hedge | today);
        e.nVolume = part.nVolume;
        e.dwInsertTime = m_host.Now();
        const std::size_t i = t.Add(e);
        if (ITradeSession* s = SessionOf(ai); s && s->InsertExecOrder(t[i]) == 0)
            ++sent;
        MarkDirty(TT_EXEC);
    }
    return sent;
}
