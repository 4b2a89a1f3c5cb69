/*
 * Applies a quote push to the service's real-time tables and builds the subscription packet. A
 * push has a 6-byte header with signed stock and contract record counts at +2 and +4, then the
 * stock records and then the contract records; each record is flags, market, a 16-bit index and a
 * 32-bit field mask, then four bytes per set mask bit, and a full stock record may add two 10-byte
 * big-order blocks. Writing fields also recomputes the tick flags, the inside/outside volume split
 * and big-order counts. Contract ticks mark a file-level byte of exchanges seen trading, which
 * TakeTradingExchanges reads and clears.
 */
#include "market/QuotePush.h"
#include "platform/core/Clock.h"

#include "market/Log.h"
#include "market/MarketData.h"
#include "market/StockTables.h"
#include "comm/BvWire.h"

#include <cstring>

namespace {

// One bit per watched exchange, as numbered by WatchedExchange.
BYTE s_byTradingSeen = 0;

struct BreakWindow {
    int nFrom, nTo; // seconds of the day
};
// E.g. Hms(8, 56, 30) = 28800 + 3360 + 30 = 32190.
constexpr int Hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }
// before the opening call, the morning break, lunch and before the night session; the financial
// exchange has its own
constexpr BreakWindow kBreaks[] = {{Hms(8, 56, 30), Hms(8, 59, 30)},
                                   {Hms(10, 13, 0), Hms(10, 29, 0)},
                                   {Hms(11, 28, 0), Hms(13, 29, 0)},
                                   {Hms(20, 56, 30), Hms(20, 59, 30)}};
constexpr BreakWindow kFinancialBreaks[] = {{Hms(9, 11, 30), Hms(9, 14, 30)}, {Hms(11, 28, 0), Hms(12, 59, 0)}};

using bvwire::GetU16;
using bvwire::GetU32;

// The amount thresholds of big-order levels 0..4, in ten thousands of yuan; level 5 counts by
// hands and level 6 and above counts nothing.
constexpr double kBigAmount[5] = {50, 100, 200, 300, 500};

// a loop over the set bits: the build targets no popcount instruction, and the library call it
// would take instead costs more than the few bits of a mask
int PopCount(DWORD m)
{
    int n = 0;
    for (; m; m &= m - 1)
        ++n;
    return n;
}

// slot of a stock mask bit (0 none); full-only bits 27..29
int StockSlot(int bit, bool full)
{
    // Bits 1..26 go to slots 5..30, bits 27..29 of a full record to slots 2..4, bit 31 to slot 1.
    // Bit 0, bit 30 and bits 27..29 of a partial record give 0: the caller reads their value and
    // drops it.
    if (bit >= 1 && bit <= 26)
        return bit + 4;
    if (full && bit >= 27 && bit <= 29)
        return bit - 25;
    if (bit == 31)
        return 1;
    return 0;
}

int FuturesSlot(int bit)
{
    if (bit >= 1 && bit <= 26)
        return bit + 4; // 1..18 -> 5..22, 19..26 -> 23..30
    // Bits 27 and 28 go to slots 2 and 3, bit 29 to 4, bit 30 to 31; bit 0 is handled by the
    // caller as the previous close.
    if (bit == 27 || bit == 28)
        return bit - 25;
    if (bit == 29)
        return 4;
    if (bit == 30)
        return 31;
    if (bit == 31)
        return 1;
    return 0;
}

void LogBad(const char* what)
{
    // A fixed prefix with the reason appended.
    std::string s = std::string("行情推送数据错误: ") + what;
    WriteLog(s.c_str());
}

} // namespace

int WatchedExchange(BYTE market)
{
    // Markets 48..53 give bits 0, 1, 2, 4, 4, 3, so markets 51 and 52 share bit 4; any other
    // market gives -1.
    static constexpr int kExchange[] = {0, 1, 2, 4, 4, 3};
    return market >= 48 && market <= 53 ? kExchange[market - 48] : -1;
}

bool InExchangeBreak(BYTE market, std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    // Local time as seconds of the day; windows include both ends, e.g. 10:20:00 = 37200 lies
    // inside 36780..37740.
    const int sec = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    auto inside = [sec](const auto& windows) {
        for (const BreakWindow& w : windows)
            if (sec >= w.nFrom && sec <= w.nTo)
                return true;
        return false;
    };
    return market == 53 ? inside(kFinancialBreaks) : inside(kBreaks);
}

void WatchContractTick(const QuotePushState& push, BYTE market, DWORD oldVolume, DWORD newVolume, DWORD tickTime,
                       std::time_t now)
{
    // A change from or to zero volume counts as no trade, so a contract's first fill of the day
    // marks nothing.
    if (!push.bTradeStateWatch || oldVolume == 0 || newVolume == 0 || oldVolume == newVolume)
        return;
    const int x = WatchedExchange(market);
    if (x < 0)
        return;
    const std::time_t tick = static_cast<std::time_t>(tickTime);
    // Tick times more than 120 seconds from now, or inside a break, are ignored.
    if (tick > now + 120 || tick < now - 120 || InExchangeBreak(market, tick))
        return;
    s_byTradingSeen = static_cast<BYTE>(s_byTradingSeen | 1u << x);
}

BYTE TakeTradingExchanges()
{
    const BYTE seen = s_byTradingSeen;
    s_byTradingSeen = 0;
    return seen;
}

bool ApplyQuotePush(CMarketData& service, const BYTE* p, std::size_t len, CQuoteChanges* changed)
{
    if (!p || len < 6) {
        LogBad("short packet");
        return false;
    }
    // Read as signed 16-bit, so counts above 0x7FFF come out negative and reject the packet.
    int nStock = static_cast<SHORT>(GetU16(p + 2));
    int nFut = static_cast<SHORT>(GetU16(p + 4));
    if (nStock < 0 || nFut < 0) {
        LogBad("negative count");
        return false;
    }
    // The recursive lock covers both passes, so no other thread sees the tables half written.
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    // The records of a push lie scattered over the whole table: their lines are asked for all at
    // once, so the memory fetches overlap instead of each record waiting for its own.
    std::size_t at = 6;
    // This pass only warms the cache; it stops quietly at the first bad index or cut record and
    // leaves the reporting to the writing pass.
    for (int r = 0; r < nStock && len - at >= 8; ++r) {
        const BYTE flags = p[at];
        const BYTE market = p[at + 1];
        const int index = static_cast<SHORT>(GetU16(p + at + 2));
        const STOCKHQ* part = market < 32 ? service.Views().pStockHq : (market < 48 ? service.Views().pSzHq : nullptr);
        const int count = market < 32 ? service.Views().nShCount : service.Views().nSzCount;
        if (!part || index < 0 || index >= count)
            break; // the pass below says what is wrong
        const char* rec = reinterpret_cast<const char*>(part + index);
        // Touches each 64-byte line of the record and its last byte, with write intent.
        for (std::size_t k = 0; k < sizeof(STOCKHQ); k += 64)
            __builtin_prefetch(rec + k, 1);
        __builtin_prefetch(rec + sizeof(STOCKHQ) - 1, 1);
        std::size_t need = 8 + 4u * static_cast<std::size_t>(PopCount(GetU32(p + at + 4)));
        if (flags & 1)
            need += ((flags & 0x40) ? 10 : 0) + ((flags & 0x80) ? 10 : 0);
        if (len - at < need)
            break;
        at += need;
    }
    std::size_t pos = 6;
    for (int r = 0; r < nStock + nFut; ++r) {
        bool isStock = r < nStock;
        // A cut or bad record stops the packet, while the records before it stay written and the
        // push stamp does not advance.
        if (len - pos < 8) {
            LogBad("record cut");
            return false;
        }
        BYTE flags = p[pos];
        BYTE market = p[pos + 1];
        int index = static_cast<SHORT>(GetU16(p + pos + 2));
        DWORD mask = GetU32(p + pos + 4);
        bool full = flags & 1;
        std::size_t need = 8 + 4u * static_cast<std::size_t>(PopCount(mask));
        if (isStock && full)
            need += ((flags & 0x40) ? 10 : 0) + ((flags & 0x80) ? 10 : 0);
        if (len - pos < need) {
            LogBad("record cut");
            return false;
        }
        const BYTE* v = p + pos + 8;
        if (isStock) {
            STOCKHQ* part = nullptr;
            int count = 0;
            if (market < 32) {
                part = service.Views().pStockHq;
                count = service.Views().nShCount;
            } else if (market < 48) {
                part = service.Views().pSzHq;
                count = service.Views().nSzCount;
            }
            if (!part || index < 0 || index >= count) {
                LogBad("stock index");
                return false;
            }
            STOCKHQ& hq = part[index];
            // the code record beside the real-time one (the tables run parallel)
            const int codeIndex = market < 32 ? index : service.Views().nShCount + index;
            const STOCKCODE* code = service.Views().pStockCode && codeIndex < service.Views().nStockCount
                                        ? &service.Views().pStockCode[codeIndex]
                                        : nullptr;
            // Kept for the tick direction, the volume split and the big-order amount after the
            // fields are overwritten.
            DWORD oldTime = hq.Slot(1), oldVol = hq.Slot(9), oldAmount = hq.Slot(10);
            DWORD oldBid = hq.Slot(11), oldAsk = hq.Slot(17), oldLast = hq.Slot(8);
            if (full) {
                // Slot 1, the time, survives; every other slot absent from the mask reads 0.
                for (int s = 2; s <= 30; ++s)
                    hq.Slot(s) = 0;
            }
            bool any = false;
            // the values follow in the order of the mask's set bits, lowest first
            for (DWORD m = mask; m; m &= m - 1) {
                const int bit = __builtin_ctz(m);
                DWORD val = GetU32(v);
                v += 4;
                int slot = StockSlot(bit, full);
                if (slot) {
                    hq.Slot(slot) = val;
                    any = true;
                }
            }
            if (full) {
                if (flags & 0x40) {
                    std::memcpy(&hq.wBidBigCount, v, 10);
                    v += 10;
                }
                if (flags & 0x80) {
                    std::memcpy(&hq.wAskBigCount, v, 10);
                    v += 10;
                }
            }
            if (changed)
                changed->MarkStock(market < 32 ? index : service.Views().nShCount + index);
            // Tick flags are recomputed once per push for a record, unless a later record of the
            // same push moves its time.
            if (any && (hq.wStamp != service.Push().wPushStamp || hq.Slot(1) != oldTime)) {
                hq.wStamp = service.Push().wPushStamp;
                DWORD newVol = hq.Slot(9);
                // Bit 0 marks a volume change; bits 1 and 2 say up or down against the previous
                // last price, both clear when either price is 0, and an equal price keeps the old
                // direction.
                if (!full) {
                    hq.wTick &= ~1u;
                    LONG dv = static_cast<LONG>(newVol - oldVol);
                    if (dv != 0) {
                        hq.wTick |= 1;
                        DWORD last = hq.Slot(8);
                        if (last == 0 || oldLast == 0)
                            hq.wTick &= ~6u;
                        else if (last < oldLast)
                            hq.wTick = static_cast<WORD>((hq.wTick & ~2u) | 4);
                        else if (last > oldLast)
                            hq.wTick = static_cast<WORD>((hq.wTick & ~4u) | 2);
                        hq.wTick &= ~0x30u;
                        hq.Slot(4) = static_cast<DWORD>(dv);
                        // With the old bid equal to the old ask the delta is split, the odd share
                        // going to slot 2: 7 gives 3 to slot 3 and 4 to slot 2.
                        if (oldBid == oldAsk) {
                            hq.Slot(3) += static_cast<DWORD>(dv / 2);
                            hq.Slot(2) += static_cast<DWORD>(dv - dv / 2);
                        } else if (last < oldAsk || oldAsk == 0) {
                            if (last > oldBid) {
                                hq.Slot(3) += static_cast<DWORD>(dv / 2);
                                hq.Slot(2) += static_cast<DWORD>(dv - dv / 2);
                            } else {
                                hq.Slot(3) += static_cast<DWORD>(dv);
                                hq.wTick |= 0x10;
                            }
                        } else {
                            hq.Slot(2) += static_cast<DWORD>(dv);
                            hq.wTick |= 0x20;
                        }
                        // big orders: only ticks at the bid or the ask above 100 hands; the amounts in
                        // ten thousands of yuan (see Records.h)
                        const int sharesPerHand = code ? LotOf(*code) : 100;
                        // Hands use the code record's lot, or 100 without one; e.g. a delta of
                        // 50000 shares is 500 hands.
                        const LONG hands = dv / sharesPerHand;
                        if (service.Push().nBigDealLevel < 6 && hands > 100 && (hq.wTick & 0x30)) {
                            double amount = 0;
                            bool count = false;
                            if (service.Push().nBigDealLevel == 5) {
                                count = hands >= 500;
                                amount = static_cast<double>(static_cast<LONG>(hq.Slot(10) - oldAmount));
                            } else {
                                const int unit = GetSessionWordB(service.Views(), market);
                                // E.g. last 12000, unit 1000 and delta 50000 give 12 * 50000 /
                                // 10000 = 60, above level 0's 50.
                                amount = static_cast<double>(last) / unit * dv / 10000.0;
                                count = amount > kBigAmount[service.Push().nBigDealLevel];
                            }
                            if (count) {
                                // Only ticks flagged 0x10 or 0x20 get here, so no 0x20 means the
                                // bid side.
                                if (hq.wTick & 0x20) {
                                    ++hq.wAskBigCount;
                                    hq.fAskBigAmount += static_cast<float>(amount);
                                    hq.fAskBigVolume += static_cast<float>(dv);
                                } else {
                                    ++hq.wBidBigCount;
                                    hq.fBidBigAmount += static_cast<float>(amount);
                                    hq.fBidBigVolume += static_cast<float>(dv);
                                }
                            }
                        }
                    }
                } else {
                    // A full record takes direction and side from its flags bits 1, 2, 4 and 5
                    // rather than from price comparison.
                    hq.wTick = (flags & 2) ? 2 : ((flags & 4) ? 4 : 0);
                    if (newVol != oldVol)
                        hq.wTick |= 1;
                    hq.wTick |= flags & 0x30;
                }
            }
        } else {
            if (market < 48 || index < 0 || index >= service.Views().nQhCount || !service.Views().pQhHq ||
                !service.Views().pQhCode) {
                LogBad("futures index");
                return false;
            }
            QHHQ& hq = service.Views().pQhHq[index];
            // With info flag 0x10 slot 8 is the volume compared, only bit 0 of the tick flags is
            // kept up, and the trading watch is skipped.
            bool volRule = service.Views().pQhInfo && (service.Views().pQhInfo[index].bFlags & 0x10);
            int volSlot = volRule ? 8 : 9;
            DWORD oldTime = hq.Slot(1), oldVol = hq.Slot(volSlot), oldLast = hq.Slot(8);
            if (full) {
                for (int s = 2; s <= 31; ++s)
                    hq.Slot(s) = 0;
                service.Views().pQhCode[index].nPrevClose = 0;
            } else {
                // A partial record clears slots 4 and 31 unless bits 29 and 30 carry them anew.
                hq.Slot(4) = (mask & (1u << 29)) ? hq.Slot(4) : 0;
                hq.Slot(31) = (mask & (1u << 30)) ? hq.Slot(31) : 0;
            }
            bool any = false;
            for (DWORD m = mask; m; m &= m - 1) {
                const int bit = __builtin_ctz(m);
                DWORD val = GetU32(v);
                v += 4;
                any = true;
                // Bit 0 is the previous close, kept in the code record rather than a slot.
                if (bit == 0)
                    service.Views().pQhCode[index].nPrevClose = static_cast<int32_t>(val);
                else
                    hq.Slot(FuturesSlot(bit)) = val;
            }
            if (changed)
                changed->MarkContract(index);
            if (any && (hq.wStamp != service.Push().wPushStamp || hq.Slot(1) != oldTime)) {
                hq.wStamp = service.Push().wPushStamp;
                DWORD newVol = hq.Slot(volSlot);
                if (volRule) {
                    hq.wTick = static_cast<WORD>((hq.wTick & ~1u) | (newVol != oldVol ? 1 : 0));
                } else if (!full) {
                    hq.wTick &= ~1u;
                    if (newVol != oldVol) {
                        hq.wTick |= 1;
                        DWORD last = hq.Slot(8);
                        if (last == 0 || oldLast == 0)
                            hq.wTick &= ~6u;
                        else if (last < oldLast)
                            hq.wTick = static_cast<WORD>((hq.wTick & ~2u) | 4);
                        else if (last > oldLast)
                            hq.wTick = static_cast<WORD>((hq.wTick & ~4u) | 2);
                        hq.wTick = static_cast<WORD>((hq.wTick & ~0x30u) | (flags & 0x30));
                    }
                } else {
                    hq.wTick = (flags & 2) ? 2 : ((flags & 4) ? 4 : 0);
                    if (newVol != oldVol)
                        hq.wTick |= 1;
                    hq.wTick |= flags & 0x30;
                }
                if (!volRule)
                    WatchContractTick(service.Push(), market, oldVol, newVol, hq.Slot(1), ClockNow());
            }
        }
        pos += need;
    }
    // The stamp advances once per applied push and skips 0 on wrapping: 0xFFFF is followed by 1.
    if (++service.Push().wPushStamp == 0)
        service.Push().wPushStamp = 1;
    return true;
}

std::string BuildSubscription(BYTE changedMask, BYTE careCount, const std::vector<CareEntry>& entries)
{
    // No entries give an empty packet rather than a header alone.
    if (entries.empty())
        return {};
    // 12 header bytes and 7 per entry, e.g. three entries give 33 bytes; bytes 2..7 stay zero.
    std::string p(12 + 7 * entries.size(), '\0');
    bvwire::PutU16(&p[0], 0x0340);
    p[8] = static_cast<char>(changedMask);
    p[9] = static_cast<char>(careCount + 3);
    bvwire::PutU16(&p[10], static_cast<WORD>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        char* e = &p[12 + 7 * i];
        // Stock keys are copied whole; a contract sends its market byte and 32-bit table index,
        // and the last two bytes stay zero.
        if (entries[i].abKey[0] < 48) {
            std::memcpy(e, entries[i].abKey, 7);
        } else {
            e[0] = static_cast<char>(entries[i].abKey[0]);
            bvwire::PutU32(e + 1, static_cast<DWORD>(entries[i].nIndex));
        }
    }
    return p;
}
