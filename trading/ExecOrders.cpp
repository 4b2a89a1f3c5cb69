#include "trading/ExecOrders.h"

#include <cstring>

std::vector<EXECPART> ExecParts(const TRADEPOSITION& p)
{
    std::vector<EXECPART> parts;
    if (p.cExchange == '0') {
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

int CExecOrders::Send(const TRADEPOSITION& p, int code)
{
    ACCOUNTREF ref = p.acc;
    TRADEACCOUNT a{};
    const WORD ai = m_core.m_t.CopyAccount(ref, a);
    if (ai == 0xFFFF)
        return 0;
    if (!a.IsCtp())
        return 0; // the gateway has no option declarations
    const BYTE hedge = (p.bHedge & 0x04) ? 0x04 : 0;
    int sent = 0;
    for (const EXECPART& part : ExecParts(p)) {
        const BYTE today = part.bToday ? 0x08 : 0;
        // the session's request is made under the table's lock, so that its return, which the
        // session's thread matches by reference, always finds the record with its reference set
        auto tExec = m_core.m_t.LockExec();
        auto& t = tExec->m_arrExec;
        if (code == 100) {
            for (std::size_t i = t.GetSize(); i-- > 0;) {
                EXECORDER& e = t[i];
                if (e.wId == a.wKey && std::strncmp(e.szCode, p.szCode, sizeof e.szCode) == 0 &&
                    e.nVolume == part.nVolume && (e.bFlags & 0x08) == today && (e.bFlags & 0x04) == hedge &&
                    (p.nExecFrozen < 1 || (e.bFlags & 0x40))) {
                    if (m_action(ai, e) == 0)
                        ++sent;
                    m_core.MarkDirty(TT_EXEC);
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
        e.dwInsertTime = m_core.Host().Now();
        const std::size_t i = t.Add(e);
        if (m_insert(ai, t[i]) == 0)
            ++sent;
        m_core.MarkDirty(TT_EXEC);
    }
    return sent;
}
