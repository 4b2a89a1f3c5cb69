#include "charts/core/KLineCore.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>

namespace {
// the live bar's running sums stay within their i32 fields however long the session
std::int32_t AddWithinField(std::int32_t a, std::int64_t b)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + b, INT32_MIN, INT32_MAX));
}

const PeriodInfo kPeriods[16] = {
    {"Tick", 0, HIS_NONE, 0},
    {"", 0, HIS_MIN, 0},
    {"", 0, HIS_MIN, 0},
    {"", 0, HIS_MIN, 0},
    {"%d分钟", 0, HIS_MIN, 0x30},
    {"1分钟", 60, HIS_MIN, 0x10},
    {"3分钟", 180, HIS_MIN, 0x20},
    {"5分钟", 300, HIS_MIN, 0x40},
    {"15分钟", 900, HIS_MIN, 0x50},
    {"30分钟", 1800, HIS_MIN, 0x60},
    {"60分钟", 3600, HIS_MIN, 0x70},
    {"120分钟", 7200, HIS_MIN, 0x80},
    {"日线", -1, HIS_DAY, 0x90},
    {"周线", -1, HIS_WEEK, 0xA0},
    {"月线", -1, HIS_MONTH, 0xB0},
    {"", 0, HIS_NONE, 0x90},
};
const PeriodInfo kNoPeriod = {"", 0, HIS_NONE, 0};

template <class T>
T Get(const BYTE* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void Put(BYTE* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

bool LocalTm(time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

} // namespace

const PeriodInfo& GetPeriodInfo(int period) { return period >= 0 && period < 16 ? kPeriods[period] : kNoPeriod; }

std::string PeriodLabel(int period, int customN)
{
    if (period == PERIOD_CUSTOM_MIN)
        return std::to_string(customN) + "分钟";
    return GetPeriodInfo(period).label;
}

void MakeAskTypes(WORD base, int period, WORD& plain, WORD& first, WORD& follow)
{
    plain = static_cast<WORD>(base | GetPeriodInfo(period).askCode);
    first = static_cast<WORD>(plain | 3);
    follow = static_cast<WORD>(plain | 1);
}

WORD NextEvenSerial(WORD g)
{
    WORD s = static_cast<WORD>(g + 1);
    if (s & 1)
        ++s;
    if (s == 0) // 0 stands for "no request"
        s = 2;
    return s;
}

void FillKLineRequest(BYTE* pkt, WORD askType, WORD serial, int count, const BYTE* key7, WORD customN)
{
    std::memset(pkt, 0, KLINE_REQ_SIZE);
    Put<WORD>(pkt, askType);
    Put<WORD>(pkt + 8, serial);
    int c = std::clamp(count, 0, 32767);
    Put<SHORT>(pkt + 10, static_cast<SHORT>(-c));
    std::memcpy(pkt + 12, key7, 7);
    Put<WORD>(pkt + 19, customN);
}

void FillKLineRequestFutures(BYTE* pkt, WORD askType, WORD serial, int count, BYTE market, LONG contractIndex,
                             BYTE selector, WORD customN)
{
    BYTE key[7] = {market};
    FillKLineRequest(pkt, askType, serial, count, key, customN);
    Put<LONG>(pkt + 13, contractIndex);
    pkt[17] = selector;
}

std::array<BYTE, INFOMARK_REQ_SIZE> BuildInfoMarkRequest(const BYTE* key7, DWORD newestDate, WORD time100)
{
    std::array<BYTE, INFOMARK_REQ_SIZE> a{};
    Put<WORD>(a.data(), 0x0B20);
    Put<WORD>(a.data() + 8, INFOMARK_TAG);
    Put<WORD>(a.data() + 10, 1);
    std::memcpy(a.data() + 12, key7, 7);
    Put<DWORD>(a.data() + 19, newestDate);
    Put<WORD>(a.data() + 23, time100);
    return a;
}

bool ParseKLineAnswer(const BYTE* p, std::size_t len, bool bStock, KLineAnswer& out, WORD wTypeBits)
{
    if (!p || len < 12)
        return false;
    WORD t = Get<WORD>(p) & wTypeBits;
    // 0x09Dx are tick answers, laid out otherwise
    if (((t & 0x0FFF) & 0x0F00) != 0x0900 || (t & 0x7000) != 0 || (t & 0xF0) == 0xD0)
        return false;
    int n = Get<SHORT>(p + 10);
    if (n < 0)
        return false;
    bool newest = (t & 1) != 0;
    std::size_t need = 12 + 28 * static_cast<std::size_t>(n) + (newest ? (bStock ? 8 : 4) : 0);
    if (need > len)
        return false;
    out.wAskType = t;
    out.wSerial = Get<WORD>(p + 8);
    out.nBars = n;
    out.pBars = p + 12;
    out.bNewest = newest;
    out.bComplete = (t & 4) != 0;
    out.dwCumVol = newest ? Get<DWORD>(p + 12 + 28 * n) : 0;
    out.dwCumAmount = newest && bStock ? Get<DWORD>(p + 16 + 28 * n) : 0;
    return true;
}

time_t DateToTime(int d)
{
    int y = d / 10000, m = d / 100 % 100, day = d % 100;
    if (y < 1970 || y > 2100 || m < 1 || m > 12 || day < 1 || day > 31)
        return 0;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    return t < 0 ? 0 : t;
}

int TimeToDate(time_t t)
{
    std::tm tm{};
    if (!LocalTm(t, tm))
        return 0;
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

time_t DayStart(time_t t)
{
    std::tm tm{};
    if (!LocalTm(t, tm))
        return 0;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

time_t PackedToTime(int v, time_t now)
{
    if (v / 10000 >= 1900)
        return DateToTime(v);
    int mo = v / 1000000, day = v / 10000 % 100, hh = v / 100 % 100, mi = v % 100;
    if (mo < 1 || mo > 12)
        mo = 1;
    if (day < 1 || day > 31)
        day = 1;
    std::tm nt{};
    LocalTm(now, nt);
    std::tm tm{};
    tm.tm_year = nt.tm_year - (mo - 1 > nt.tm_mon ? 1 : 0);
    tm.tm_mon = mo - 1;
    tm.tm_mday = day;
    tm.tm_hour = hh;
    tm.tm_min = mi;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    return t < 0 ? 0 : t;
}

bool IsSamePeriod(time_t a, time_t b, int code)
{
    std::tm ta{}, tb{};
    LocalTm(a, ta);
    LocalTm(b, tb);
    if (code == 0xB0)
        return ta.tm_year == tb.tm_year && ta.tm_mon == tb.tm_mon;
    if (code == 0xA0) {
        // Monday of each week
        auto monday = [](time_t t, const std::tm& tm) { return DayStart(t) - ((tm.tm_wday + 6) % 7) * 86400LL; };
        long long d = static_cast<long long>(monday(a, ta)) - static_cast<long long>(monday(b, tb));
        return d > -7200 && d < 7200; // a daylight-saving hour either way is the same Monday
    }
    return ta.tm_year == tb.tm_year && ta.tm_yday == tb.tm_yday;
}

int CompareBarDay(time_t t1, time_t t2, BYTE marketFlag)
{
    if (marketFlag == 0)
        return t1 < t2 ? -1 : (t1 > t2 ? 1 : 0);
    long long d = static_cast<long long>(t1) - t2;
    if (d > 86400)
        return 1;
    if (d < -86400)
        return -1;
    std::tm a{}, b{};
    LocalTm(t1, a);
    LocalTm(t2, b);
    if (a.tm_mday == b.tm_mday)
        return 0;
    return d < 0 ? -1 : 1;
}

// ---- trading-time slots ----

namespace {
WORD U16At(const BYTE* p, int off) { return static_cast<WORD>(p[off] | (p[off + 1] << 8)); }
int MinuteOfDay(time_t t)
{
    std::tm tm{};
    if (!LocalTm(t, tm))
        return 0;
    return tm.tm_hour * 60 + tm.tm_min;
}
} // namespace

SlotTimeRec SlotTimeFromTradeTime(const BYTE* r)
{
    SlotTimeRec rec;
    if (!r)
        return rec;
    rec.chKind = static_cast<char>(r[0]);
    rec.nFirstMinute = static_cast<SHORT>(U16At(r, 1));
    rec.wCloseMinute = U16At(r, 7);
    const int total = U16At(r, 9), day = U16At(r, 101);
    for (int b = 0; b < 3; ++b) {
        const int at = 13 + 6 * b;
        const WORD start = U16At(r, at);
        if (start == 0)
            continue;
        TradeBreak& br = rec.aBreak[rec.nBreaks++];
        br.wStart = start;
        br.nLength = static_cast<SHORT>(U16At(r, at + 2));
        br.nSlot = static_cast<SHORT>(U16At(r, at + 4));
    }
    if (rec.chKind == 'N') {
        rec.wNightOpen = U16At(r, 107);
        rec.nNightSlots = static_cast<SHORT>(U16At(r, 111));
        rec.nSlotsPerDay = static_cast<SHORT>(day > 0 ? day : std::max(0, total - rec.nNightSlots));
        const int hours[4] = {U16At(r, 113), U16At(r, 115), U16At(r, 117), U16At(r, 119)};
        if (hours[0] > 0 && hours[2] > 0) {
            rec.nNightStartHour = hours[0];
            rec.nNightEndHour = hours[1];
            rec.nDayStartHour = hours[2];
            rec.nDayEndHour = hours[3];
        }
    } else {
        rec.nSlotsPerDay = static_cast<SHORT>(total);
    }
    return rec;
}

SlotTimeRec SlotTimeForShares(int open1, int close1, int open2, int close2)
{
    SlotTimeRec rec;
    rec.nFirstMinute = static_cast<SHORT>(open1 + 1);
    rec.wCloseMinute = static_cast<WORD>(close2);
    rec.nSlotsPerDay = static_cast<SHORT>((close1 - open1) + (close2 - open2));
    if (open2 > close1) {
        TradeBreak& br = rec.aBreak[rec.nBreaks++];
        br.wStart = static_cast<WORD>(close1 + 1);
        br.nLength = static_cast<SHORT>(open2 - close1);
        br.nSlot = static_cast<SHORT>(close1 - open1 - 1);
    }
    return rec;
}

int SessionMinuteToBarIdx(int m, const SlotTimeRec& rec, bool* afterClose)
{
    if (afterClose)
        *afterClose = false;
    if (rec.wCloseMinute == 0)
        return m;
    int lastSlot = std::max(0, rec.nSlotsPerDay - 1);
    if (m >= rec.wCloseMinute) {
        if (afterClose)
            *afterClose = true;
        return lastSlot;
    }
    for (int b = rec.nBreaks - 1; b >= 0; --b) {
        const TradeBreak& br = rec.aBreak[b];
        int end = br.wStart + br.nLength;
        if (m >= end) {
            int skipped = 0;
            for (int k = 0; k <= b; ++k)
                skipped += rec.aBreak[k].nLength;
            return m - skipped - rec.nFirstMinute;
        }
        if (m >= br.wStart) {
            if (afterClose)
                *afterClose = true;
            return m - br.wStart > 5 ? br.nSlot + 1 : br.nSlot;
        }
    }
    return std::max(0, m - rec.nFirstMinute);
}

time_t BarIdxToTime(time_t dayStart, int slot, const SlotTimeRec& rec)
{
    if (rec.wCloseMinute == 0)
        return dayStart + slot * 60;
    if (slot >= rec.nSlotsPerDay - 1)
        return dayStart + rec.wCloseMinute * 60;
    for (int b = rec.nBreaks - 1; b >= 0; --b) {
        const TradeBreak& br = rec.aBreak[b];
        if (br.nSlot < slot)
            return dayStart + (br.wStart + br.nLength + (slot - br.nSlot) - 1) * 60;
    }
    return dayStart + (rec.nFirstMinute + slot) * 60;
}

int NightTimeToBarIdx(time_t t, const SlotTimeRec& rec, bool* afterClose)
{
    if (afterClose)
        *afterClose = false;
    const int mod = MinuteOfDay(t);
    // the day session, up to the evening's start: its own slots after the night's (after its close its
    // last slot)
    if (mod >= rec.nDayStartHour * 60 && mod < rec.nNightStartHour * 60)
        return rec.nNightSlots + SessionMinuteToBarIdx(mod, rec, afterClose);
    // the night runs from its start hour over midnight to its end hour; from its end to the day
    // session's start the night's last slot holds what comes
    const bool evening = mod >= rec.nNightStartHour * 60;
    if (!evening && mod >= rec.nNightEndHour * 60) {
        if (afterClose)
            *afterClose = true;
        return std::max(0, rec.nNightSlots - 1);
    }
    const int m = evening ? mod - rec.wNightOpen : mod + 1440 - rec.wNightOpen;
    if (m < 0)
        return 0;
    if (m >= rec.nNightSlots) {
        if (afterClose)
            *afterClose = true;
        return std::max(0, rec.nNightSlots - 1);
    }
    return m;
}

time_t NightBarIdxToTime(time_t evening, time_t dayStart, int slot, const SlotTimeRec& rec)
{
    if (slot < rec.nNightSlots)
        return evening + (rec.wNightOpen + slot) * 60;
    return BarIdxToTime(dayStart, slot - rec.nNightSlots, rec);
}

int TradingSlotOf(time_t t, const SlotTimeRec& rec, bool* afterClose)
{
    if (rec.chKind == 'N' && rec.nNightSlots > 0)
        return NightTimeToBarIdx(t, rec, afterClose);
    return SessionMinuteToBarIdx(MinuteOfDay(t), rec, afterClose);
}

namespace {
Bar FlatBar(time_t t, const Bar& prev, bool keepExtra)
{
    Bar b{};
    b.nTime = static_cast<std::int32_t>(t);
    b.nOpen = b.nHigh = b.nLow = b.nClose = prev.nClose;
    b.nExtra = keepExtra ? prev.nExtra : 0;
    return b;
}
} // namespace

int FillGapSlots(std::vector<Bar>& bars, int dayBase, int upTo, time_t dayStart, const SlotTimeRec& rec,
                 const Bar* prev, bool keepExtra)
{
    if (!prev)
        return -1;
    const Bar from = *prev;
    for (int pos = static_cast<int>(bars.size()); pos < dayBase + upTo; ++pos)
        bars.push_back(FlatBar(BarIdxToTime(dayStart, pos - dayBase, rec), from, keepExtra));
    return 0;
}

int FillGapSlotsNight(std::vector<Bar>& bars, int dayBase, int upTo, time_t evening, time_t dayStart,
                      const SlotTimeRec& rec, const Bar* prev, bool keepExtra)
{
    if (!prev)
        return -1;
    const Bar from = *prev;
    for (int pos = static_cast<int>(bars.size()); pos < dayBase + upTo; ++pos)
        bars.push_back(FlatBar(NightBarIdxToTime(evening, dayStart, pos - dayBase, rec), from, keepExtra));
    return 0;
}

int FindDayBase(const std::vector<int>& dayStarts, int daysShown, int* dayIndex)
{
    const int held = static_cast<int>(dayStarts.size());
    const int shown = std::clamp(daysShown, 0, held);
    if (dayIndex)
        *dayIndex = shown;
    return shown > 0 ? dayStarts[static_cast<std::size_t>(held - shown)] : 0;
}

std::vector<Bar> LayTrendSlots(const Bar* bars, int n, const std::vector<int>& dayStarts, int firstShownDay,
                               const SlotTimeRec& rec, bool isStock)
{
    const int days = static_cast<int>(dayStarts.size());
    const int base =
        firstShownDay >= 0 && firstShownDay < days ? dayStarts[static_cast<std::size_t>(firstShownDay)] : n;
    std::vector<Bar> out(bars, bars + std::min(base, n));
    const int perDay = rec.TradingDaySlots();
    if (perDay < 1 || base >= n)
        return std::vector<Bar>(bars, bars + n);
    const bool night = rec.chKind == 'N' && rec.nNightSlots > 0;
    const bool keepExtra = !isStock;
    const int shown = days - firstShownDay;
    const int capacity = base + shown * perDay;
    time_t lastDayStart = 0;
    for (int k = 0; k < shown; ++k) {
        const int from = dayStarts[static_cast<std::size_t>(firstShownDay + k)];
        const int to = firstShownDay + k + 1 < days ? dayStarts[static_cast<std::size_t>(firstShownDay + k + 1)] : n;
        const int dayBase = base + k * perDay;
        if (from >= to)
            continue; // a day opened without a deal yet: its slots stay free
        // the day's midnights: the day session's from its last bar (a share's 15:00 is still its day), the
        // night's the evening before it
        time_t dayStart = DayStart(bars[to - 1].nTime - (isStock ? 60 : 0));
        if (night && MinuteOfDay(bars[to - 1].nTime) >= rec.nNightStartHour * 60)
            dayStart += 86400; // only the night has traded yet: the day session is tomorrow's
        time_t evening = lastDayStart ? lastDayStart : dayStart - 86400;
        for (int i = from; i < to; ++i)
            if (night && MinuteOfDay(bars[i].nTime) >= rec.nNightStartHour * 60) {
                evening = DayStart(bars[i].nTime);
                break;
            }
        // flat bars up to a slot of the day at the close before (with nothing before: the first deal's open)
        auto fill = [&](int upTo, const Bar& first) {
            Bar before = first;
            before.nClose = first.nOpen;
            const Bar* prev = out.empty() ? &before : &out.back();
            if (night)
                FillGapSlotsNight(out, dayBase, upTo, evening, dayStart, rec, prev, keepExtra);
            else
                FillGapSlots(out, dayBase, upTo, dayStart, rec, prev, keepExtra);
        };
        for (int i = from; i < to; ++i) {
            const Bar& b = bars[i];
            const int slot = TradingSlotOf(b.nTime, rec, nullptr);
            const int pos = LiveSlotIndex(k, perDay, base, std::clamp(slot, 0, perDay - 1), capacity);
            if (slot < 0 || pos < 0)
                continue; // outside the sessions
            if (pos < static_cast<int>(out.size())) {
                // a minute after the close (or inside a break) counts in its slot's bar, when that is the last
                if (pos != static_cast<int>(out.size()) - 1 || pos < dayBase)
                    continue;
                Bar& last = out.back();
                last.nClose = b.nClose;
                last.nHigh = std::max(last.nHigh, b.nHigh);
                last.nLow = std::min(last.nLow, b.nLow);
                last.nVolume += b.nVolume;
                if (isStock)
                    last.nExtra += b.nExtra;
                else
                    last.nExtra = b.nExtra;
                continue;
            }
            if (pos > static_cast<int>(out.size()))
                fill(pos - dayBase, b);
            out.push_back(b);
        }
        // a day before the newest is whole: its last minutes without a deal stand at its close
        if (k + 1 < shown && !out.empty())
            fill(perDay, out.back());
        lastDayStart = dayStart;
    }
    return out;
}

int LiveSlotIndex(int dayIndex0, int slotsPerDay, int baseSlot, int slot, int capacity)
{
    if (dayIndex0 < 0 || slotsPerDay < 1 || slot < 0 || slot >= slotsPerDay || baseSlot < 0)
        return -1;
    long long i = static_cast<long long>(dayIndex0) * slotsPerDay + baseSlot + slot;
    return i < capacity ? static_cast<int>(i) : -1;
}

namespace {
// What a received bar is repaired by, read once: a bar's stores could otherwise stand for the
// series' byte-wide flags
struct BarRepair {
    bool shiftDay, fillPrices, stock;
    std::int64_t dayOffset;
};

BarRepair RepairOf(const CKLineSeries& s)
{
    return {s.m_bMarketFlag != 0 && s.m_nPeriod >= PERIOD_DAY, !(s.m_bMarketFlag & 0x08), s.IsStock(),
            static_cast<std::int64_t>(s.m_nDayOffset)};
}

// whether RepairBar changes a bar's prices, volume or amount
inline bool NeedsRepair(const Bar& b, const BarRepair& r)
{
    const bool price = (b.nOpen <= 0) | (b.nHigh <= 0) | (b.nLow <= 0) | (b.nClose <= 0);
    return (r.fillPrices & price) | (b.nVolume < 0) | (r.stock & (b.nExtra < 0));
}

// The first of n bars the look must stop at: one RepairBar changes or, with the day shift, one whose
// time the shift changes (a time before 1970 held at 0); n when there is none. Only for a shift of no
// days: any other shift changes every bar. Four bars (28 words) are looked at together, each word
// against the least value its field may hold untouched.
int FirstToFix(const Bar* bars, int n, const BarRepair& r)
{
    using Words = std::int32_t __attribute__((vector_size(16)));
    const std::int32_t price = r.fillPrices ? 1 : INT_MIN;
    const std::int32_t least[7] = {r.shiftDay ? 0 : INT_MIN, price, price, price, price, 0, r.stock ? 0 : INT_MIN};
    Words least4[7]; // the same for four bars in a row
    for (int w = 0; w < 28; ++w)
        least4[w / 4][w % 4] = least[w % 7];
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const char* p = reinterpret_cast<const char*>(bars + i);
        Words below{};
        for (int j = 0; j < 7; ++j) {
            Words v;
            std::memcpy(&v, p + 16 * j, 16);
            below |= v < least4[j];
        }
        if (below[0] | below[1] | below[2] | below[3])
            break;
    }
    for (; i < n; ++i)
        if (NeedsRepair(bars[i], r) || (r.shiftDay && bars[i].nTime < 0))
            return i;
    return n;
}

// a missing price takes the one before it; no negative volume (nor amount of a stock); the day shift
// of futures day bars is made apart
inline void RepairBar(Bar& b, const Bar* prev, const BarRepair& r)
{
    if (r.fillPrices) {
        if (b.nOpen <= 0)
            b.nOpen = prev ? prev->nClose : b.nHigh;
        if (b.nHigh <= 0)
            b.nHigh = b.nOpen;
        if (b.nLow <= 0)
            b.nLow = b.nHigh;
        if (b.nClose <= 0)
            b.nClose = b.nOpen;
    }
    if (b.nVolume < 0)
        b.nVolume = 0;
    if (r.stock && b.nExtra < 0)
        b.nExtra = 0;
}
} // namespace

// ---- the series ----

const Bar* CKLineSeries::Bars() const
{
    if (UsesLongHis())
        return m_nPeriod == PERIOD_DAY ? m_his.aBuf.data() : m_aBuilt.data();
    return m_aBars.data();
}

Bar* CKLineSeries::Bars() { return const_cast<Bar*>(static_cast<const CKLineSeries*>(this)->Bars()); }

int CKLineSeries::Count() const
{
    if (UsesLongHis())
        return m_nPeriod == PERIOD_DAY ? m_his.nLongHisCnt : static_cast<int>(m_aBuilt.size());
    return static_cast<int>(m_aBars.size());
}

void CKLineSeries::ResetBars()
{
    m_aBars.clear();
    m_aBuilt.clear();
    m_nLastCumVol = m_nLastCumAmount = 0;
    m_bLiveReady = false;
    m_tNewest = 0;
    m_nLastCount = 0;
    m_wStamp = 0;
    m_aSerials.clear();
}

int CKLineSeries::TakeAnswer(const BYTE* p, std::size_t len, int* loadState, time_t now, std::string* msg,
                             WORD wTypeBits)
{
    KLineAnswer a;
    if (!ParseKLineAnswer(p, len, IsStock(), a, wTypeBits))
        return -1;
    // an answer to an earlier request (another security or period) must never reach these bars
    auto it = std::find(m_aSerials.begin(), m_aSerials.end(), a.wSerial);
    if (it == m_aSerials.end())
        return -1;
    m_aSerials.erase(it);
    // the bars copied out whole (a bar is packed: the answer's bytes are bars as they lie), then dated
    const Bar* from = reinterpret_cast<const Bar*>(a.pBars);
    std::vector<Bar> bars(from, from + a.nBars);
    if (IsStock())
        for (Bar& b : bars)
            b.nTime = static_cast<std::int32_t>(PackedToTime(b.nTime, now));
    const std::int32_t newest = bars.empty() ? 0 : bars.back().nTime; // before the repair shifts a day
    if (a.bNewest) {
        m_bLiveReady = true;
        m_nLastCumVol = a.dwCumVol;
        if (IsStock())
            m_nLastCumAmount = a.dwCumAmount;
        if (m_nPeriod == PERIOD_MIN1 && !bars.empty()) {
            m_tNewest = std::max(m_tNewest, newest);
            if (m_tNewest < 0 || m_tNewest > now + 600)
                m_tNewest = 0;
        }
    }
    if (!bars.empty())
        StoreBars(bars.data(), a.nBars, msg, &bars);
    if (UsesLongHis()) {
        m_nLastCount = 0;
        if (loadState)
            *loadState = REQ_STOPPED;
    } else {
        m_nLastCount = a.nBars;
        if (a.bComplete && loadState)
            *loadState = REQ_STOPPED;
    }
    return a.nBars;
}

void CKLineSeries::StoreBars(Bar* bars, int n, std::string* msg, std::vector<Bar>* pOwned)
{
    if (n <= 0)
        return;
    const BarRepair fix = RepairOf(*this);
    // mostly nothing is missing: a pass that only looks (and shifts the day) finds the first bar to
    // repair, and the bars from there are repaired in order, each after the one before it
    auto shift = [&fix](Bar& b) {
        if (fix.shiftDay)
            b.nTime = std::max<std::int32_t>(0, static_cast<std::int32_t>(b.nTime + fix.dayOffset));
    };
    // a shift of no days changes only a time before 1970: the bars before the first such time or the
    // first bar to repair stay as they are
    int i = fix.shiftDay && fix.dayOffset != 0 ? 0 : FirstToFix(bars, n, fix);
    for (; i < n; ++i) {
        shift(bars[i]);
        if (NeedsRepair(bars[i], fix))
            break;
    }
    for (int k = i; k < n; ++k) {
        if (k > i)
            shift(bars[k]);
        RepairBar(bars[k], k > 0 ? &bars[k - 1] : nullptr, fix);
    }
    if (m_nPeriod >= PERIOD_DAY && m_his.Active()) {
        if (!MergeLongHis(m_his, bars, n, m_bMarketFlag) && msg)
            *msg = "Error:nLocaSpace is too small!";
        RebuildFromLongHis();
        return;
    }
    if (m_aBars.empty()) {
        if (pOwned && pOwned->data() == bars && pOwned->size() == static_cast<std::size_t>(n))
            m_aBars.swap(*pOwned);
        else
            m_aBars.assign(bars, bars + n);
        return;
    }
    if (m_nDays == 0) {
        // each later answer is older history
        m_aBars.insert(m_aBars.begin(), bars, bars + n);
        return;
    }
    // intraday slots: drop empty slots first, then splice the block where its times belong
    if (std::int64_t{bars[n - 1].nTime} >= std::int64_t{m_aBars.front().nTime} + 60) {
        std::vector<Bar> kept;
        kept.reserve(m_aBars.size());
        for (const Bar& b : m_aBars) {
            bool empty = b.nVolume == 0 && b.nHigh == b.nLow && b.nLow == b.nClose;
            if (!empty)
                kept.push_back(b);
        }
        m_aBars.swap(kept);
        if (m_aBars.empty()) {
            m_aBars.assign(bars, bars + n);
            return;
        }
    }
    int p1 = FindBarPos(bars[0].nTime, 1), p2 = FindBarPos(bars[n - 1].nTime, 2);
    if (p1 == -3) {
        m_aBars.insert(m_aBars.end(), bars, bars + n);
    } else if (p2 == -2) {
        m_aBars.insert(m_aBars.begin(), bars, bars + n);
    } else if (p1 >= 0 && p2 >= 0 && p2 >= p1 - 1) {
        std::vector<Bar> out(m_aBars.begin(), m_aBars.begin() + p1);
        out.insert(out.end(), bars, bars + n);
        if (p2 + 1 < static_cast<int>(m_aBars.size()))
            out.insert(out.end(), m_aBars.begin() + p2 + 1, m_aBars.end());
        m_aBars.swap(out);
    }
}

int CKLineSeries::FindBarPos(int t, int mode) const
{
    int n = Count();
    const Bar* b = Bars();
    if (n <= 0)
        return -1;
    auto minute = [](int v) { return v - v % 60; };
    int tm = minute(t);
    if (tm == minute(b[0].nTime))
        return 0;
    if (t < b[0].nTime)
        return (mode & 1) ? 0 : -2;
    if (t == b[n - 1].nTime)
        return n - 1;
    if (t > b[n - 1].nTime)
        return ((mode & 2) || tm == minute(b[n - 1].nTime)) ? n - 1 : -3;
    int k = static_cast<int>(std::lower_bound(b, b + n, t, [](const Bar& x, int v) { return x.nTime < v; }) - b);
    if (mode & 1)
        return tm == minute(b[k - 1].nTime) ? k - 1 : k;
    if (mode & 2)
        return tm != minute(b[k].nTime) ? k - 1 : k;
    return -1;
}

void CKLineSeries::RebuildFromLongHis()
{
    if (!m_his.Active())
        return;
    if (m_nPeriod == PERIOD_WEEK || m_nPeriod == PERIOD_MONTH)
        m_aBuilt = BuildWeekMonthBars(m_his.aBuf.data(), m_his.nLongHisCnt, m_nPeriod == PERIOD_WEEK ? 0xA0 : 0xB0,
                                      m_bMarketFlag);
}

int FindAnchorBar(const Bar* bars, int n, int date, int period)
{
    if (!bars || n <= 0 || date <= 0)
        return -1;
    // the bars' dates rise with their times
    const Bar* end = bars + n;
    const Bar* it = std::lower_bound(bars, end, date, [](const Bar& b, int d) { return TimeToDate(b.nTime) < d; });
    if (it == end)
        return -1;
    const bool hit = period == PERIOD_WEEK || period == PERIOD_MONTH
                         ? IsSamePeriod(it->nTime, DateToTime(date), period == PERIOD_WEEK ? 0xA0 : 0xB0)
                         : TimeToDate(it->nTime) == date;
    return hit ? static_cast<int>(it - bars) : -1;
}

time_t FuturesDayQuoteTime(time_t t, DWORD dayOffset)
{
    if (t < 0)
        return 0;
    const time_t at = t + static_cast<time_t>(dayOffset);
    std::tm before{}, after{};
    LocalTm(t, before);
    LocalTm(at, after);
    if (before.tm_mday == after.tm_mday || (after.tm_wday != 0 && after.tm_wday != 6))
        return at;
    return at + (after.tm_wday == 6 ? 2 : 1) * 86400;
}

int CKLineSeries::MakeLiveBar(Bar& bar, const LiveQuote& q) const
{
    int lot = q.nLot > 0 ? q.nLot : (m_bMarketFlag ? 1 : 100);
    bool stock = IsStock();
    time_t qt = q.tQuote < 0 ? 0 : q.tQuote;
    int step = m_nPeriod == PERIOD_CUSTOM_MIN ? m_nCustomN * 60 : GetPeriodInfo(m_nPeriod).barSeconds;
    if (step < 0)
        step = 0;
    bool update = false;
    if (bar.nTime != 0) {
        std::tm tb{}, tq{};
        LocalTm(bar.nTime, tb);
        LocalTm(qt, tq);
        if (m_nPeriod < PERIOD_DAY) {
            if (tb.tm_mday == tq.tm_mday && step > 0) {
                if (!stock) {
                    update = qt < static_cast<time_t>(bar.nTime) + step;
                } else {
                    int per = step / 60;
                    int m = q.nBarMinuteIndex < 1 ? 1 : q.nBarMinuteIndex;
                    int boundary = (per + m - 1) / per * per;
                    update = boundary >= q.nMinuteIndex;
                }
            }
        } else if (m_nPeriod == PERIOD_DAY || m_nPeriod == PERIOD_CUSTOM_DAYS) {
            // the quotes of the bar's own date add to it (a bar of several days ends on its newest day);
            // the next day opens a bar, and so does the same date a year on (a security back from a
            // long suspension)
            update = tb.tm_mday == tq.tm_mday && tb.tm_mon == tq.tm_mon && tb.tm_year == tq.tm_year;
        } else if (m_nPeriod == PERIOD_WEEK) {
            update = tq.tm_wday >= tb.tm_wday && qt - bar.nTime < 7 * 86400;
        } else if (m_nPeriod == PERIOD_MONTH) {
            update = tb.tm_mon == tq.tm_mon && tb.tm_year == tq.tm_year;
        }
    }
    bar.nClose = q.nLast;
    if (m_bMarketFlag & 0x02)
        bar.nExtra = q.nOpenInterest;
    // a cumulative figure below the last one counts a new trading day from its start: all of it is new,
    // never a difference taken against the day before's total
    const DWORD dv = q.dwCumVol >= m_nLastCumVol ? q.dwCumVol - m_nLastCumVol : q.dwCumVol;
    const DWORD da = q.dwCumAmount >= m_nLastCumAmount ? q.dwCumAmount - m_nLastCumAmount : q.dwCumAmount;
    if (!update) {
        bar.nTime = static_cast<std::int32_t>(!stock && step > 0 ? qt - qt % step : qt);
        if (m_nPeriod < PERIOD_DAY) {
            bar.nOpen = bar.nHigh = bar.nLow = q.nLast;
        } else {
            bar.nOpen = q.nOpen;
            bar.nHigh = q.nHigh;
            bar.nLow = q.nLow;
        }
        bar.nVolume = static_cast<std::int32_t>((m_nPeriod == PERIOD_DAY ? q.dwCumVol : dv) / lot);
        if (stock)
            bar.nExtra = static_cast<std::int32_t>(m_nPeriod == PERIOD_DAY ? q.dwCumAmount : da);
        return 1;
    }
    if (stock || step == 0)
        bar.nTime = static_cast<std::int32_t>(qt);
    bar.nHigh = std::max(bar.nHigh, bar.nClose);
    bar.nLow = std::min(bar.nLow, bar.nClose);
    if (m_nPeriod >= PERIOD_DAY) {
        bar.nHigh = std::max<std::int32_t>(bar.nHigh, q.nHigh);
        bar.nLow = std::min<std::int32_t>(bar.nLow, q.nLow);
    }
    // the totals the bars hold are the live answer's (0 before the day's first deal, and a thin share's
    // amount stays 0 over its first hands): what the quote adds to them counts from there
    if (m_nPeriod == PERIOD_DAY)
        bar.nVolume = static_cast<std::int32_t>(q.dwCumVol / lot);
    else
        bar.nVolume = AddWithinField(bar.nVolume, static_cast<std::int32_t>(dv / lot));
    if (stock) {
        if (m_nPeriod == PERIOD_DAY)
            bar.nExtra = static_cast<std::int32_t>(q.dwCumAmount);
        else
            bar.nExtra = AddWithinField(bar.nExtra, static_cast<std::int32_t>(da));
    }
    return 0;
}

int CKLineSeries::UpdateLive(const LiveQuote& q, int* index, std::string* msg)
{
    if (m_bSelector == 8 || !m_bLiveReady)
        return 0;
    if (q.wStamp != 0 && q.wStamp == m_wStamp)
        return 0;
    m_wStamp = q.wStamp;
    if ((m_bMarketFlag & 0x10) && !q.bNewDeal)
        return 0;
    if (q.nOpen < 1 || q.nHigh < 1 || q.nLow < 1 || q.nLast < 1)
        return 0;
    int n = Count();
    Bar bar = n > 0 ? Bars()[n - 1] : Bar{};
    int fresh = MakeLiveBar(bar, q);
    // a quote dated before the newest bar (a trading date that lags the history) opens no bar behind
    // it: the bars, and the day file written from them, stay in time order
    if (fresh && n > 0 && bar.nTime < Bars()[n - 1].nTime)
        return 0;
    if (UsesLongHis() && (m_nPeriod == PERIOD_WEEK || m_nPeriod == PERIOD_MONTH) && m_his.nLongHisCnt > 0) {
        // the weeks and months are built again from the days (another answer, a switch of period, the
        // write-back): the day the quote belongs to takes it as a daily chart would
        const int period = m_nPeriod;
        m_nPeriod = PERIOD_DAY;
        Bar day = m_his.aBuf[static_cast<std::size_t>(m_his.nLongHisCnt - 1)];
        if (!MakeLiveBar(day, q))
            m_his.aBuf[static_cast<std::size_t>(m_his.nLongHisCnt - 1)] = day;
        else if (day.nTime > m_his.aBuf[static_cast<std::size_t>(m_his.nLongHisCnt - 1)].nTime &&
                 static_cast<int>(m_his.aBuf.size()) - m_his.nLongHisCnt >= 1)
            m_his.aBuf[static_cast<std::size_t>(m_his.nLongHisCnt++)] = day;
        m_nPeriod = period;
    }
    m_nLastCumVol = q.dwCumVol;
    if (IsStock())
        m_nLastCumAmount = q.dwCumAmount;
    int at = n - 1;
    if (fresh || n == 0) {
        if (m_nPeriod == PERIOD_DAY && m_his.Active()) {
            if (static_cast<int>(m_his.aBuf.size()) - m_his.nLongHisCnt < 1) {
                if (msg)
                    *msg = "Error: LongHis, _nLocaSpace-_nLongHisCnt<1";
                return 0;
            }
            at = m_his.nLongHisCnt++;
        } else if (UsesLongHis()) {
            m_aBuilt.push_back(bar);
            at = static_cast<int>(m_aBuilt.size()) - 1;
        } else {
            m_aBars.push_back(bar);
            at = static_cast<int>(m_aBars.size()) - 1;
        }
    }
    Bars()[at] = bar;
    if (index)
        *index = at;
    return 1;
}

bool TakeBarRequest(int& state, int& pending, int& lastAsked, CKLineSeries* series, int count, bool checkHeld,
                    int newState)
{
    if (newState != 0)
        state = newState;
    else if (state == REQ_STOPPED)
        return false;
    if (checkHeld && series) {
        const int last = series->TakeLastCount();
        if (last < 1 || last < lastAsked)
            return false;
    }
    if (count < 1)
        return false;
    lastAsked = count;
    pending = 0;
    return true;
}
