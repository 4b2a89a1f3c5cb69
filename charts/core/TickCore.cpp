/*
 * Builds tick requests, checks and unpacks tick answers, and turns live quotes into single deal
 * bars. MakeTickAskTypes supplies the ask types that BuildTickRequest packs into a fixed-size
 * request. ParseTickAnswer reads an answer's 12-byte head and copies its 28-byte deal records.
 * PrependDeals puts an older block in front of the deals already held. MakeTickDeal keeps the last
 * stamp and total in TickLiveState across calls, and uses DealtSince to tell whether a quote
 * brought new volume.
 */
#include "charts/core/TickCore.h"

#include <algorithm>
#include <cstring>

namespace {
template <class T>
T Get(const BYTE* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
} // namespace

void MakeTickAskTypes(bool futures, WORD& plain, WORD& first, WORD& follow)
{
    plain = futures ? 0x89D0 : 0x09D0;
    // Both first and follow set bit 0, which ParseTickAnswer reads as a trailing 4-byte total in
    // the answer.
    first = static_cast<WORD>(plain | 3);
    follow = static_cast<WORD>(plain | 1);
}

std::array<BYTE, TICK_REQ_SIZE> BuildTickRequest(WORD askType, WORD serial, int count, const BYTE* key7,
                                                 LONG contractIndex)
{
    std::array<BYTE, TICK_REQ_SIZE> r{};
    std::memcpy(&r[0], &askType, 2);
    std::memcpy(&r[8], &serial, 2);
    // The count goes out negated and capped so it fits 16 bits: 40000 is sent as -32767.
    const std::int16_t neg = static_cast<std::int16_t>(-std::min(count, 32767));
    std::memcpy(&r[10], &neg, 2);
    // A stock's full 7-byte key follows; any other market sends its market byte and then the
    // contract index.
    if (key7[0] < 48) {
        std::memcpy(&r[12], key7, 7);
    } else {
        r[12] = key7[0];
        std::memcpy(&r[13], &contractIndex, 4);
    }
    return r;
}

bool ParseTickAnswer(const BYTE* p, std::size_t len, TickAnswer& out, std::string* why)
{
    auto fail = [&](const char* w) {
        if (why)
            *why = w;
        return false;
    };
    if (!p || len < 12)
        return fail("shorter than its head");
    const WORD t = Get<WORD>(p);
    // Bit 15, the futures bit from MakeTickAskTypes, may be set; bits 12 to 14 must be clear.
    if ((t & 0x0F00) != 0x0900 || (t & 0xF0) != 0xD0 || (t & 0x7000) != 0)
        return fail("not a tick answer");
    const int n = Get<std::int16_t>(p + 10);
    if (n < 0)
        return fail("negative deal count");
    const bool total = (t & 1) != 0;
    // With n = 3 and a total, the packet needs 12 + 84 + 4 = 100 bytes.
    const std::size_t need = 12 + 28 * static_cast<std::size_t>(n) + (total ? 4 : 0);
    if (need > len)
        return fail("deals past the packet's end");
    out = TickAnswer{};
    out.wAskType = t;
    out.wSerial = Get<WORD>(p + 8);
    out.aDeals.resize(static_cast<std::size_t>(n));
    if (n > 0)
        std::memcpy(out.aDeals.data(), p + 12, 28 * static_cast<std::size_t>(n));
    out.bHasTotal = total;
    if (total)
        out.dwTotal = Get<DWORD>(p + 12 + 28 * static_cast<std::size_t>(n));
    // a last record out of order is a deal still being written: left out
    if (n > 2 && out.aDeals[n - 1].nTime < out.aDeals[n - 2].nTime)
        out.aDeals.pop_back();
    return true;
}

int PrependDeals(std::vector<Bar>& held, const std::vector<Bar>& block, bool stock, int lot)
{
    if (block.empty())
        return 0;
    std::vector<Bar> in = block;
    // Stock volumes are held in lots: 12345 with the default lot of 100 becomes 123.
    if (stock) {
        const int l = lot > 0 ? lot : 100;
        for (Bar& b : in) {
            AsDeal(b).nDayVolume /= l;
            AsDeal(b).nVolume /= l;
        }
    }
    held.insert(held.begin(), in.begin(), in.end());
    return static_cast<int>(in.size());
}

DWORD DealtSince(DWORD lastTotal, DWORD total, bool* newDay)
{
    if (newDay)
        *newDay = total < lastTotal;
    // From 500 to 800 gives 300; a drop to 200 counts as a fresh day and gives 200.
    return total >= lastTotal ? total - lastTotal : total;
}

int MakeTickDeal(const TickQuote& q, BYTE flags, const Bar* newest, TickLiveState& st, Bar& deal, bool* newDay)
{
    if (newDay)
        *newDay = false;
    // A repeated non-zero stamp is the same quote seen again.
    if (q.wStamp != 0 && q.wStamp == st.wLastStamp)
        return 0;
    st.wLastStamp = q.wStamp;
    if (!(q.wTick & 1))
        return 0;
    // the first quote with a volume only tells where the day stands
    if (st.dwLastTotal == 0 && q.nTotal != 0) {
        st.dwLastTotal = static_cast<DWORD>(q.nTotal);
        return 0;
    }
    if (q.nLast < 1)
        return 0;
    const int lot = q.nLot > 0 ? q.nLot : (q.bStock ? 100 : 1);
    Bar b{};
    // Starting from the newest deal carries its unset fields over.
    if (newest)
        b = *newest;
    DEALRECORD& d = AsDeal(b);
    if (q.bStock)
        d.nTime = static_cast<std::int32_t>(q.tTradingDay + q.nMinuteOfDay * 60);
    else
        d.nTime = q.nTime < 0 ? 0 : q.nTime;
    // This mode needs both slots non-zero, and it returns before the stored total is updated.
    if (flags & 4) {
        if (q.nSlot11 == 0 || q.nSlot17 == 0)
            return 0;
    } else if (q.nLast == 0) {
        if (q.nTotal == 0)
            st.dwLastTotal = 0;
        return 0;
    }
    // Without 0x10, a deal needs volume since the last total; with it, a price unchanged from the
    // newest deal is skipped.
    if (!(flags & 0x10)) {
        // a total below the last one is a new trading day's from its start (a page left open across
        // the open), whose deals follow from there
        bool below = false;
        if (DealtSince(st.dwLastTotal, static_cast<DWORD>(q.nTotal), &below) == 0)
            return 0;
        if (newDay)
            *newDay = below;
    } else if (newest && q.nLast == AsDeal(*newest).nPrice) {
        return 0;
    }
    d.nDayVolume = q.nTotal / lot;
    d.nPrice = q.nLast;
    if (flags & 4) {
        d.nOiChange = q.nSlot11;
        d.nOpenInterest = q.nSlot17;
        deal = b;
        return 1;
    }
    d.nVolume = q.nDealVolume / lot;
    st.dwLastTotal = static_cast<DWORD>(q.nTotal);
    // Open interest is filled only when flags is exactly 2.
    if (flags == 2) {
        d.nOpenInterest = q.nOpenInterest;
        d.nOiChange = TruncToInt(static_cast<double>(q.nOpenInterest) - q.nPrevOpenInterest);
        d.nTickOi = static_cast<std::int16_t>(q.wTickOi);
    }
    d.chSide = (q.wTick & 0x10) ? 'B' : ((q.wTick & 0x20) ? 'S' : '-');
    deal = b;
    return 1;
}
