/*
 * Decodes little-endian server answers (deal ticks, index minutes, big deals and ranked or ranking
 * key lists) into row vectors. Each parser first checks the header length and that count times
 * item size fits the packet, and it logs and returns false otherwise. CPriceVolume keeps volume by
 * price in descending price order. TakeDeals fills it from a deal list, and AddPush extends it
 * from pushed cumulative volumes, with m_dwLastCum shared so that pushes add only the volume
 * beyond the deals. The rest are small helpers for ranking requests, market cycling, page stepping
 * and slash dates.
 */
#include "quotes/core/DealTables.h"

#include "market/Log.h"
#include "market/Records.h"
#include "platform/core/Message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// a count that must be at least min and whose items must lie within the packet
bool CountFits(int count, int min, std::size_t head, std::size_t item, std::size_t len, const char* what)
{
    // A count below min fails before the multiplication is used, so negative counts never pass.
    // For example, three deals need 12 + 3×18 = 66 bytes.
    if (count >= min && head + static_cast<std::size_t>(count) * item <= len)
        return true;
    char line[96];
    std::snprintf(line, sizeof line, "%s: count %d does not fit %zu bytes, dropped", what, count, len);
    WriteLog(line);
    return false;
}

} // namespace

bool ParseDealAnswer(const BYTE* p, std::size_t len, int32_t prevClose, std::vector<DealRow>& out)
{
    if (len < 12)
        return false;
    const int n = ReadLe<int16_t>(p + 10);
    if (!CountFits(n, 0, 12, 18, len, "deal answer"))
        return false;
    out.clear();
    out.reserve(static_cast<std::size_t>(n));
    int32_t price = prevClose;
    uint32_t cum = 0;
    for (int i = 0; i < n; ++i) {
        const BYTE* r = p + 12 + 18 * static_cast<std::size_t>(i);
        const WORD w = ReadLe<WORD>(r);
        DealRow d;
        // The minute keeps every bit except 0x2000 and 0x4000, which give the side character;
        // 0x2000 wins when both are set.
        d.nMinute = static_cast<int16_t>(w & 0x9FFF);
        d.chSide = (w & 0x2000) ? '-' : ((w & 0x4000) ? '+' : ' ');
        const int32_t pr = ReadLe<int32_t>(r + 2);
        // A zero price repeats the previous one, starting from prevClose.
        if (pr != 0)
            price = pr;
        d.nPrice = price;
        d.dwCum = ReadLe<uint32_t>(r + 6);
        // Volume is the rise in the cumulative total, and the first row is measured against 0.
        d.nVolume = static_cast<int32_t>(d.dwCum - cum);
        cum = d.dwCum;
        d.nBid = ReadLe<int32_t>(r + 10);
        d.nAsk = ReadLe<int32_t>(r + 14);
        out.push_back(d);
    }
    return true;
}

int IndexShownRows(int n, bool bFive)
{
    if (n <= 0)
        return 0;
    // With bFive, the first row, every fifth row and the last row are shown. For example, n = 242
    // gives 240/5 + 2 = 50, matching ParseIndexMinutes.
    return !bFive ? n : (n > 1 ? (n - 2) / 5 + 2 : 1);
}

bool ParseIndexMinutes(const BYTE* p, std::size_t len, int32_t prevClose, bool bFive, std::vector<IndexMinuteRow>& out)
{
    if (len < 12)
        return false;
    const int n = ReadLe<int16_t>(p + 10);
    if (!CountFits(n, 0, 12, 16, len, "index minute answer"))
        return false;
    out.clear();
    int32_t value = prevClose;
    uint32_t lastVol = 0, lastAmount = 0;
    for (int i = 0; i < n; ++i) {
        const BYTE* r = p + 12 + 16 * static_cast<std::size_t>(i);
        if (const int32_t v = ReadLe<int32_t>(r))
            value = v;
        // Skipped minutes still update the carried value, and their volume and amount fold into
        // the next shown row's differences.
        if (bFive && i % 5 != 0 && i != n - 1)
            continue;
        IndexMinuteRow m;
        m.nMinute = i;
        m.nValue = value;
        m.dwCumVolume = ReadLe<uint32_t>(r + 4);
        m.dwCumAmount = ReadLe<uint32_t>(r + 8);
        m.nUp = ReadLe<int16_t>(r + 12);
        m.nDown = ReadLe<int16_t>(r + 14);
        m.dwVolume = m.dwCumVolume - lastVol;
        m.dwAmount = m.dwCumAmount - lastAmount;
        lastVol = m.dwCumVolume;
        lastAmount = m.dwCumAmount;
        out.push_back(m);
    }
    return true;
}

void CPriceVolume::Add(int32_t price, uint32_t volume)
{
    // descending prices: the first entry not above the price
    auto it = std::lower_bound(m_a.begin(), m_a.end(), price, [](const Entry& e, int32_t v) { return e.nPrice > v; });
    if (it != m_a.end() && it->nPrice == price) {
        it->dwVolume += volume;
        return;
    }
    // grown a hundred prices at a time; the place is kept as an index across the growth
    const std::size_t at = static_cast<std::size_t>(it - m_a.begin());
    if (m_a.capacity() == m_a.size())
        m_a.reserve(m_a.size() + 100);
    m_a.insert(m_a.begin() + static_cast<std::ptrdiff_t>(at), Entry{price, volume});
}

void CPriceVolume::TakeDeals(const std::vector<DealRow>& deals)
{
    m_a.clear();
    uint32_t last = 0;
    for (const DealRow& d : deals) {
        // Each deal adds the rise in its cumulative total at its own price.
        Add(d.nPrice, d.dwCum - last);
        last = d.dwCum;
    }
    m_dwLastCum = last;
}

bool CPriceVolume::AddPush(int32_t price, uint32_t cumulative)
{
    // a cumulative below the last one seen is a new day's or a stale push: nothing to add
    if (cumulative <= m_dwLastCum || price == 0)
        return false;
    Add(price, cumulative - m_dwLastCum);
    m_dwLastCum = cumulative;
    return true;
}

uint64_t CPriceVolume::Total() const
{
    // The sum is 64-bit, so totals of many 32-bit volumes do not wrap.
    uint64_t s = 0;
    for (const Entry& e : m_a)
        s += e.dwVolume;
    return s;
}

bool ParseBigDeals(const BYTE* p, std::size_t len, std::vector<BigDealItem>& out)
{
    if (len < 12)
        return false;
    const int n = ReadLe<int16_t>(p + 10);
    // An empty list returns false without a log line.
    if (n < 1)
        return false;
    if (!CountFits(n, 1, 12, 13, len, "big-deal answer"))
        return false;
    out.clear();
    for (int i = 0; i < n; ++i) {
        const BYTE* r = p + 12 + 13 * static_cast<std::size_t>(i);
        BigDealItem d;
        d.wNumber = ReadLe<WORD>(r);
        d.wBar = ReadLe<WORD>(r + 2);
        d.nPrice = ReadLe<int32_t>(r + 4);
        // The float is copied bytewise from its position in the packet.
        std::memcpy(&d.fVolume, r + 8, 4);
        d.bFlags = r[12];
        out.push_back(d);
    }
    return true;
}

std::string BigDealVolumeText(float volume, BYTE flags)
{
    char buf[48];
    // Non-finite volumes print as 0, and clamping to ±1e15 keeps the text within the buffer. Flag
    // 0x20 wins over 0x10.
    const double v = std::isfinite(volume) ? std::clamp(static_cast<double>(volume), -1e15, 1e15) : 0.0;
    if (flags & 0x20)
        std::snprintf(buf, sizeof buf, "+%.0lfB", v);
    else if (flags & 0x10)
        std::snprintf(buf, sizeof buf, "-%.0lfS", v);
    else
        std::snprintf(buf, sizeof buf, " %.0lf", v);
    return buf;
}

bool ParseRankedKeys(const BYTE* p, std::size_t len, std::vector<SecurityKey7>& out)
{
    if (len < 14)
        return false;
    // The count sits at offset 12; of each 130-byte item only the first seven key bytes are kept.
    const int n = ReadLe<int16_t>(p + 12);
    if (!CountFits(n, 0, 14, 130, len, "ranked list"))
        return false;
    out.assign(static_cast<std::size_t>(n), SecurityKey7{});
    for (int i = 0; i < n; ++i)
        std::memcpy(out[static_cast<std::size_t>(i)].data(), p + 14 + 130 * static_cast<std::size_t>(i), 7);
    return true;
}

bool ParseNineList(const BYTE* p, std::size_t len, DWORD& bit, std::vector<SecurityKey7>& out)
{
    if (len < 18)
        return false;
    const int n = ReadLe<int16_t>(p + 16);
    if (!CountFits(n, 0, 18, 15, len, "ranking list"))
        return false;
    // The bit is read only after the count fits; items are 15 bytes with the key first.
    bit = ReadLe<DWORD>(p + 10);
    out.assign(static_cast<std::size_t>(n), SecurityKey7{});
    for (int i = 0; i < n; ++i)
        std::memcpy(out[static_cast<std::size_t>(i)].data(), p + 18 + 15 * static_cast<std::size_t>(i), 7);
    return true;
}

WORD RankingRequestType(DWORD subKind)
{
    // Only the low byte of subKind is used, and unlisted values give 0.
    switch (subKind & 0xFF) {
    case 64:
        return 0x0801;
    case 65:
        return 0x0802;
    case 66:
        return 0x0804;
    case 67:
        return 0x0803;
    case 72:
        return 0x0808;
    case 73:
        return 0x0809;
    default:
        return 0;
    }
}

BYTE NextRankingMarket(BYTE market)
{
    // The cycle wraps from 0x24 back to 0x11, and a market not in it is returned unchanged.
    static constexpr BYTE kCycle[] = {0x11, 0x12, 0x21, 0x22, 0x14, 0x24};
    const int n = static_cast<int>(sizeof kCycle);
    for (int i = 0; i < n; ++i)
        if (kCycle[i] == market)
            return kCycle[(i + 1) % n];
    return market;
}

int StepPageTop(PageStep step, int top, int rows, int page)
{
    if (rows <= 0 || page <= 0)
        return 0;
    // The last page's top is a multiple of page. For example, 25 rows with 10 per page give 20.
    // Previous from 0 goes to 20, and Next from 20 goes to 0.
    const int last = (rows - 1) / page * page;
    switch (step) {
    case PageStep::Previous:
        return top - page < 0 ? last : top - page;
    case PageStep::Next:
        return top + page >= rows ? 0 : top + page;
    case PageStep::Last:
        return last;
    case PageStep::First:
        break;
    }
    return 0;
}

int ParseSlashDate(const char* text)
{
    int y = 0, m = 0, d = 0;
    // Days are checked only against 1..31, not against the month. Anything unreadable becomes
    // 19800101.
    if (!text || std::sscanf(text, "%d/%d/%d", &y, &m, &d) != 3 || y < 1990 || y > 9999 || m < 1 || m > 12 || d < 1 ||
        d > 31)
        return 19800101;
    return y * 10000 + m * 100 + d;
}

bool IsDateRangeValid(const char* from, const char* to, int today)
{
    // An unreadable date counts as 19800101 in both comparisons.
    const int a = ParseSlashDate(from), b = ParseSlashDate(to);
    return a <= today && b <= today && a <= b;
}
