#include "charts/core/ArbCore.h"

#include "platform/core/LocalZone.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {
void PutU16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

// a product truncated toward zero into the bar's field
// toward zero, held within the field's range; the conversion truncates by itself (no library call)
std::int32_t FieldBeyond(double v)
{
    if (!std::isfinite(v))
        return 0;
    return v > 0 ? INT_MAX : INT_MIN;
}

inline std::int32_t Field(double v)
{
    // one test for the usual value (a NaN fails it too)
    if (v > -2147483649.0 && v < 2147483648.0) [[likely]]
        return static_cast<std::int32_t>(v);
    return FieldBeyond(v);
}

int Sign(long long d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

long long DayOf(long long local) { return local / 86400 - (local % 86400 < 0 ? 1 : 0); }

// the local days a and b fall on, as days since 1970-01-01
bool LocalDayNumbers(int a, int b, long long& da, long long& db)
{
    const std::time_t t[2] = {a, b};
    long off[2] = {0, 0};
    if (!LocalOffsetsAt(t, off, 2))
        return false;
    da = DayOf(static_cast<long long>(a) + off[0]);
    db = DayOf(static_cast<long long>(b) + off[1]);
    return true;
}
} // namespace

int ArbPeriodSeconds(int period)
{
    switch (period) {
    case 5:
        return 60;
    case 6:
        return 180;
    case 7:
        return 300;
    case 8:
        return 900;
    case 9:
        return 1800;
    case 10:
        return 3600;
    case 11:
        return 7200;
    case PERIOD_DAY:
        return 86400;
    case PERIOD_WEEK:
        return 604800;
    case PERIOD_MONTH:
        return 2678400;
    default:
        return 10000000;
    }
}

void MakeLegAskTypes(bool futures, int period, WORD& plain, WORD& first, WORD& follow)
{
    const BYTE code = period >= 5 && period <= 14 ? GetPeriodInfo(period).askCode : 0;
    plain = static_cast<WORD>((futures ? 0xC908 : 0x4908) | code);
    first = static_cast<WORD>(plain | 3);
    follow = static_cast<WORD>(plain | 1);
}

WORD NextLegSerial(WORD g, int leg)
{
    WORD s = static_cast<WORD>(g + 1);
    if ((s & 1) != (leg & 1))
        ++s;
    if (s == 0) // 0 marks "nothing pending"
        s = static_cast<WORD>(leg & 1 ? 1 : 2);
    return s;
}

std::vector<BYTE> BuildLegRequest(WORD askType, WORD serial, int count, const ArbLegKey& leg, bool futures,
                                  LONG contractIndex, const BYTE* pairKey7)
{
    std::vector<BYTE> p(pairKey7 ? ARB_LEG_REQ_PAIR_SIZE : ARB_LEG_REQ_SIZE, 0);
    PutU16(p.data(), askType);
    PutU16(p.data() + 8, serial);
    PutU16(p.data() + 10, static_cast<WORD>(static_cast<SHORT>(std::clamp(-count, -32768, 0))));
    if (futures) {
        p[12] = leg.abKey[0];
        std::memcpy(p.data() + 13, &contractIndex, 4);
        p[17] = leg.bSelector;
    } else {
        std::memcpy(p.data() + 12, leg.abKey, 7);
    }
    if (pairKey7)
        std::memcpy(p.data() + 19, pairKey7, 7);
    return p;
}

bool IsLegAnswerType(WORD t)
{
    const WORD u = static_cast<WORD>(t & 0x0FFF);
    return (u & 0x0F00) == 0x0900 && (u & 0xF0) != 0xD0;
}

void ChooseRatioScale(double v, int& scale, int& decimals)
{
    if (v > 10000) {
        scale = 1;
        decimals = 0;
    } else if (v > 100) {
        scale = 10;
        decimals = 1;
    } else if (v > 10) {
        scale = 100;
        decimals = 2;
    } else {
        scale = 10000;
        decimals = 4;
    }
}

int CompareArbTime(int a, int b, int period, int barSeconds)
{
    const long long d = static_cast<long long>(a) - b;
    // the legs' bars mostly carry the same stamps: no calendar is needed to pair those
    if (d == 0)
        return 0;
    if (d > barSeconds)
        return 1;
    if (d < -barSeconds)
        return -1;
    if (period >= PERIOD_DAY && period <= PERIOD_MONTH) {
        long long da = 0, db = 0;
        if (!LocalDayNumbers(a, b, da, db))
            return Sign(d);
        if (period == PERIOD_DAY && da == db)
            return 0;
        // two weekly bars stand for the same week even when a holiday ended one leg's week earlier
        if (period == PERIOD_WEEK && IsSamePeriod(a, b, 0xA0))
            return 0;
        if (period == PERIOD_MONTH) {
            int ya = 0, ma = 0, xa = 0, yb = 0, mb = 0, xb = 0;
            CivilFromDays(da, ya, ma, xa);
            CivilFromDays(db, yb, mb, xb);
            if (ya == yb && ma == mb)
                return 0;
        }
        return Sign(d);
    }
    if (period == PERIOD_MIN1)
        return a / 60 == b / 60 ? 0 : Sign(d);
    if (barSeconds > 0 && barSeconds < 10000000) {
        const long long qa = a / barSeconds, qb = b / barSeconds;
        return qa == qb ? 0 : Sign(qa - qb);
    }
    return Sign(d);
}

ArbCoeffs MakeArbCoeffs(const ArbSetting& s, int divA, int decA, int divB, int decB, LONG prevA, LONG prevB)
{
    divA = std::max(divA, 1);
    divB = std::max(divB, 1);
    ArbCoeffs k;
    k.bRatio = s.bMode != 0;
    if (!k.bRatio) {
        const int S = std::max(divA, divB);
        float mult = 0, constant = 0;
        std::memcpy(&mult, reinterpret_cast<const BYTE*>(&s) + 43, 4);
        std::memcpy(&constant, reinterpret_cast<const BYTE*>(&s) + 47, 4);
        if (!std::isfinite(mult))
            mult = 0;
        if (!std::isfinite(constant))
            constant = 0;
        k.nScale = S;
        k.nDecimals = std::max(decA, decB);
        k.k0 = static_cast<double>(S) / divA * mult;
        k.k1 = static_cast<double>(S) / divB;
        k.k2 = std::trunc(static_cast<double>(S) * constant);
        return k;
    }
    k.k0 = static_cast<double>(divB) / divA;
    k.k1 = 1;
    k.k2 = 0;
    k.nScale = 0;
    k.nDecimals = 0;
    if (prevA != 0 && prevB != 0)
        ChooseRatioScale(prevA * k.k0 / prevB, k.nScale, k.nDecimals);
    return k;
}

namespace {
// every field of c written in place: a bar returned through memory and copied again stalls the copy
inline void CombineInto(const Bar& a, const Bar& b, const ArbCoeffs& k, LONG prevClose, Bar& c)
{
    c.nTime = a.nTime;
    c.nVolume = std::min(a.nVolume, b.nVolume);
    c.nExtra = 0;
    if (!k.bRatio) {
        c.nOpen = Field(a.nOpen * k.k0 - b.nOpen * k.k1 + k.k2);
        c.nClose = Field(a.nClose * k.k0 - b.nClose * k.k1 + k.k2);
        c.nHigh = Field(a.nHigh * k.k0 - b.nLow * k.k1 + k.k2);
        c.nLow = Field(a.nLow * k.k0 - b.nHigh * k.k1 + k.k2);
        return;
    }
    // a ratio over a price of 0 (a padded or broken bar) has no value: the bar stays where C stood
    if (b.nOpen <= 0 || b.nHigh <= 0 || b.nLow <= 0 || b.nClose <= 0 || k.nScale <= 0) {
        c.nOpen = c.nHigh = c.nLow = c.nClose = prevClose;
        return;
    }
    const double f = static_cast<double>(k.nScale) * k.k0;
    // the four quotients two at a time: each lane divides exactly as a lone division would
    using Pair = double __attribute__((vector_size(16)));
    const Pair oc = Pair{a.nOpen * f, a.nClose * f} / Pair{static_cast<double>(b.nOpen), static_cast<double>(b.nClose)};
    const Pair hl = Pair{a.nHigh * f, a.nLow * f} / Pair{static_cast<double>(b.nLow), static_cast<double>(b.nHigh)};
    c.nOpen = Field(oc[0]);
    c.nClose = Field(oc[1]);
    c.nHigh = Field(hl[0]);
    c.nLow = Field(hl[1]);
}
} // namespace

Bar CombineArbBar(const Bar& a, const Bar& b, const ArbCoeffs& k, LONG prevClose)
{
    Bar c{};
    CombineInto(a, b, k, prevClose, c);
    return c;
}

CArbCombo::CArbCombo() { Reset(PERIOD_DAY); }

void CArbCombo::Reset(int period)
{
    m_nPeriod = period;
    m_nBarSeconds = ArbPeriodSeconds(period);
    for (ArbLeg& l : m_legs) {
        l.series.ResetBars();
        l.series.m_nPeriod = period;
        l.nConsumed = 0;
        l.wReqSeq = 0;
    }
    m_aC.clear();
    m_aA.clear();
    m_aB.clear();
}

int CArbCombo::TakeLegAnswer(const BYTE* p, std::size_t len, int* leg, bool* complete, std::time_t now)
{
    if (!p || len < 12) {
        m_strLastDrop = "short";
        return 0;
    }
    const WORD t = static_cast<WORD>(p[0] | p[1] << 8);
    if (!IsLegAnswerType(t)) {
        m_strLastDrop = "type";
        return 0;
    }
    const WORD serial = static_cast<WORD>(p[8] | p[9] << 8);
    int k = -1;
    for (int i = 0; i < 2; ++i)
        if (m_legs[i].wReqSeq != 0 && m_legs[i].wReqSeq == serial)
            k = i;
    if (k < 0) {
        m_strLastDrop = "serial";
        return 0;
    }
    ArbLeg& l = m_legs[k];
    int state = REQ_RUNNING;
    // read as the plain K-line answer it is modulo 4096
    const int n = l.series.TakeAnswer(p, len, &state, now, nullptr, 0x0FFF);
    if (n < 0) {
        m_strLastDrop = "lengths";
        return 0;
    }
    l.wReqSeq = 0;
    if (leg)
        *leg = k;
    if (complete)
        *complete = state == REQ_STOPPED;
    return 1;
}

void CArbCombo::EnsureRatioScale()
{
    if (!m_k.bRatio || m_k.nScale > 0)
        return;
    const CKLineSeries& a = m_legs[0].series;
    const CKLineSeries& b = m_legs[1].series;
    if (a.Count() == 0 || b.Count() == 0)
        return;
    const LONG ca = a.Bars()[a.Count() - 1].nClose, cb = b.Bars()[b.Count() - 1].nClose;
    if (ca > 0 && cb > 0)
        ChooseRatioScale(ca * m_k.k0 / cb, m_k.nScale, m_k.nDecimals);
}

void CArbCombo::CombineAt(std::size_t i)
{
    const LONG prev = i > 0 ? m_aC[i - 1].nClose : 0;
    CombineInto(m_aA[i], m_aB[i], m_k, prev, m_aC[i]);
}

int CArbCombo::Merge()
{
    ArbLeg& A = m_legs[0];
    ArbLeg& B = m_legs[1];
    const int n = std::min(A.Unmerged(), B.Unmerged());
    if (n < 1)
        return 0;
    EnsureRatioScale();
    const LocalZoneScope zone; // the pairing's dates, thousands of them, under one look at TZ
    const bool first = m_aC.empty();
    const Bar* a = A.series.Bars();
    const Bar* b = B.series.Bars();
    int ia = A.series.Count() - A.nConsumed - 1, ib = B.series.Count() - B.nConsumed - 1;
    // older history goes in front of what C holds: anything not older than C's oldest bar is no pair
    long long lastA = first ? LLONG_MAX : m_aA.front().nTime, lastB = first ? LLONG_MAX : m_aB.front().nTime;
    // The pairs are found newest first as runs of places in the legs, each run a stretch of both legs
    // that pair bar by bar (-1: the flat bar of a leg that has not started yet), and written out once,
    // oldest first, a stretch of a leg at a time
    struct Run {
        int ia, ib, len; // the newest pair's places
        int FirstA() const { return ia - len + 1; }
        int FirstB() const { return ib - len + 1; }
    };
    std::vector<Run> runs;
    Run run{-1, -1, 0}; // the run being extended, not yet among runs
    int paired = 0;
    auto pick = [&](int x, int y) {
        ++paired;
        // a flat leg (-1) goes on only as a flat leg, a leg's bar only as the bar before the last
        if (run.len > 0 && (run.ia < 0) == (x < 0) && (run.ib < 0) == (y < 0) && (x < 0 || run.ia - run.len == x) &&
            (y < 0 || run.ib - run.len == y)) {
            ++run.len;
            return;
        }
        if (run.len > 0)
            runs.push_back(run);
        run = {x, y, 1};
    };
    while (paired < n && ia >= 0 && ib >= 0) {
        // mostly both legs have bars of the same times, each older than the last pair: taken as a
        // stretch without the calendar's look
        long long last = std::min(lastA, lastB);
        int k = 0;
        for (const int most = std::min(n - paired, std::min(ia, ib) + 1); k < most; ++k) {
            const int t = a[ia - k].nTime;
            if (t == 0 || t != b[ib - k].nTime || t >= last)
                break;
            last = t;
        }
        if (k > 0) {
            if (run.len > 0 && run.ia - run.len == ia && run.ib - run.len == ib) {
                run.len += k;
            } else {
                if (run.len > 0)
                    runs.push_back(run);
                run = {ia, ib, k};
            }
            paired += k;
            ia -= k;
            ib -= k;
            A.nConsumed += k;
            B.nConsumed += k;
            lastA = lastB = last;
            continue;
        }
        if (a[ia].nTime == 0 || a[ia].nTime >= lastA) {
            --ia;
            ++A.nConsumed;
            continue;
        }
        if (b[ib].nTime == 0 || b[ib].nTime >= lastB) {
            --ib;
            ++B.nConsumed;
            continue;
        }
        const int c = a[ia].nTime == b[ib].nTime ? 0 : Compare(a[ia].nTime, b[ib].nTime);
        if (c == 0) {
            pick(ia, ib);
            lastA = a[ia--].nTime;
            lastB = b[ib--].nTime;
            ++A.nConsumed;
            ++B.nConsumed;
        } else if (c > 0) { // A's bar has no B bar of its time
            lastA = a[ia--].nTime;
            ++A.nConsumed;
        } else {
            lastB = b[ib--].nTime;
            ++B.nConsumed;
        }
    }
    // the first merge keeps the leading bars of the leg that starts earlier, against the other leg's
    // oldest close held flat
    Bar flat{};
    if (first && paired > 0 && (ia < 0) != (ib < 0)) {
        const bool aLeads = ia >= 0;
        ArbLeg& lead = aLeads ? A : B;
        const Bar* lb = aLeads ? a : b;
        int& il = aLeads ? ia : ib;
        long long& last = aLeads ? lastA : lastB;
        flat = aLeads ? b[run.FirstB()] : a[run.FirstA()];
        flat.nOpen = flat.nHigh = flat.nLow = flat.nClose;
        flat.nVolume = 0;
        flat.nExtra = 0;
        for (; il >= 0; --il) {
            ++lead.nConsumed;
            if (lb[il].nTime == 0 || lb[il].nTime >= last)
                continue;
            last = lb[il].nTime;
            if (aLeads)
                pick(il, -1);
            else
                pick(-1, il);
        }
    }
    if (run.len > 0)
        runs.push_back(run);
    const std::size_t added = static_cast<std::size_t>(paired);
    if (added == 0)
        return 0;
    std::vector<Bar> na, nb, nc;
    na.reserve(added + m_aA.size());
    nb.reserve(added + m_aB.size());
    nc.reserve(added + m_aC.size());
    // a leg's stretch copied as it lies; against a leg not started yet, its flat bar at each time
    auto stretch = [&flat](std::vector<Bar>& out, const Bar* own, int from, const Bar* other, int otherFrom, int len) {
        if (from >= 0) {
            out.insert(out.end(), own + from, own + from + len);
            return;
        }
        for (int k = 0; k < len; ++k) {
            out.push_back(flat);
            out.back().nTime = other[otherFrom + k].nTime;
        }
    };
    // each combined bar leans on the close before it: the new bars are combined in order, from the
    // first, a run at a time right after its stretches are copied (while they are still in the cache);
    // every field of a combined bar is written, so none is filled first
    const ArbCoeffs k = m_k;
    LONG prev = 0;
    for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
        const std::size_t from = na.size();
        stretch(na, a, r->ia >= 0 ? r->FirstA() : -1, b, r->FirstB(), r->len);
        stretch(nb, b, r->ib >= 0 ? r->FirstB() : -1, a, r->FirstA(), r->len);
        const Bar* pa = na.data();
        const Bar* pb = nb.data();
        for (std::size_t i = from; i < na.size(); ++i) {
            Bar c;
            CombineInto(pa[i], pb[i], k, prev, c);
            prev = c.nClose;
            nc.push_back(c);
        }
    }
    na.insert(na.end(), m_aA.begin(), m_aA.end());
    nb.insert(nb.end(), m_aB.begin(), m_aB.end());
    nc.insert(nc.end(), m_aC.begin(), m_aC.end());
    m_aA.swap(na);
    m_aB.swap(nb);
    m_aC.swap(nc);
    return static_cast<int>(added);
}

void CArbCombo::Recombine()
{
    for (std::size_t i = 0; i < m_aC.size(); ++i)
        CombineAt(i);
}

bool CArbCombo::OnLegBarChanged(int leg, int countBefore)
{
    if (leg < 0 || leg > 1)
        return false;
    ArbLeg& l = m_legs[leg];
    const CKLineSeries& sa = m_legs[0].series;
    const CKLineSeries& sb = m_legs[1].series;
    // before the first merge the merge takes every bar
    if (m_aC.empty() || sa.Count() == 0 || sb.Count() == 0)
        return false;
    // a bar the live update appended is taken here, not by a later merge
    if (l.series.Count() > countBefore)
        l.nConsumed += l.series.Count() - countBefore;
    EnsureRatioScale();
    const Bar& na = sa.Bars()[sa.Count() - 1];
    const Bar& nb = sb.Bars()[sb.Count() - 1];
    const int lead = Compare(na.nTime, nb.nTime) < 0 ? 1 : 0;
    const Bar& ln = lead ? nb : na;
    const Bar& on = lead ? na : nb;
    std::vector<Bar>& al = lead ? m_aB : m_aA;
    std::vector<Bar>& ao = lead ? m_aA : m_aB;
    const int c = Compare(ln.nTime, al.back().nTime);
    if (c < 0)
        return false;
    if (c > 0) {
        m_aA.push_back(Bar{});
        m_aB.push_back(Bar{});
        m_aC.push_back(Bar{});
    }
    const std::size_t last = m_aC.size() - 1;
    al[last] = ln;
    // the other leg back to its newest bar: that slot takes it, later slots stand flat at its close
    for (std::size_t i = last + 1; i-- > 0;) {
        const int d = Compare(al[i].nTime, on.nTime);
        if (d < 0)
            break;
        if (d == 0) {
            ao[i] = on;
        } else {
            Bar f = on;
            f.nTime = al[i].nTime;
            f.nOpen = f.nHigh = f.nLow = f.nClose;
            f.nVolume = 0;
            f.nExtra = 0;
            ao[i] = f;
        }
        CombineAt(i);
        m_aC[i].nTime = al[i].nTime;
        if (d == 0)
            break;
    }
    return true;
}
