/*
 * Draws a stock's or futures contract's day: price with average, volume, an optional buy/sell or
 * volume-ratio sub-pane, a cursor readout and, for stocks, information marks. SetStock sets the
 * scales and sessions and empties the day. Packets then reach OnCommData, which routes them by
 * type to the stock, futures or marks reader. The minute readers set the reference to kPlaceholder
 * and the stamp to 0, then call LiveUpdate forced, which resolves the placeholders and hands the
 * series to the panes. After that, OnQuoteUpdate feeds quote pushes through the same LiveUpdate.
 * m_byFlags ties these together: bit 0 allows live updates, bit 8 asks for a whole redraw, and
 * 0x10 and 0x20 mark which sub-pane series are filled.
 */
#include "charts/TrendChartStock.h"
#include "pages/PageServices.h"
#include "platform/core/Clock.h"
#include "pages/SecurityKey.h"

#include "charts/TrendDraw.h"
#include "comm/BvComm.h"
#include "market/Log.h"
#include "market/StockTables.h"
#include "market/StockInfoFiles.h"
#include "market/Utils.h"
#include "pages/FrameServices.h"
#include "platform/core/Codec.h"
#include "platform/ui/MeasureDlg.h"
#include "pages/BasePageView.h"
#include "pages/SysControl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
// minutes that take the reference while an answer is read hold this until the first live update
constexpr std::int32_t kPlaceholder = INT32_MIN;
// Pixels left free below the lowest pane; the cursor's 17-pixel time box is drawn inside this
// strip.
constexpr int kLabelStrip = 20;

} // namespace

CTrendChartStock::CTrendChartStock(const CRect& rect, const CPageServices& services, CBasePageView* pView,
                                   const BYTE* key7)
    : CTrendComposite(rect)
{
    ServeFrom(services);
    m_pPrice = AddPane(std::make_unique<CTrendStockPricePane>(CRect(), CRect(64, 20, 45, 10), true));
    m_pVolume = AddPane(std::make_unique<CTrendVolumePane>(CRect(), CRect(64, 0, 45, 0)));
    m_pVolRatio = AddPane(std::make_unique<CTrendVolRatioPane>(CRect(), CRect(64, 0, 45, 0)));
    m_pBuySell = AddPane(std::make_unique<CTrendBuySellPane>(CRect(), CRect(64, 0, 45, 0)));
    // The buy/sell axis starts at a divisor of 100; OnStockAnswer replaces it with the lot when
    // the lot is positive.
    m_pBuySell->m_nAxisDivisor = 100;
    m_pBuySell->m_nAxisDecimals = 0;
    m_pTimeLabel = std::make_unique<CDrawFilledTitle>(CRect(), "Test", SysCtrlGetFont(20), DT_CENTER | DT_SINGLELINE);
    m_pPriceLabel = std::make_unique<CDrawFilledTitle>(CRect(), "Test", SysCtrlGetFont(20), DT_RIGHT | DT_SINGLELINE);
    m_pQuote = std::make_unique<CDrawQuoteTable>(CRect(0, 40, 0, 40));
    m_pTimeLabel->ServedBy(*this);
    m_pPriceLabel->ServedBy(*this);
    m_pQuote->ServedBy(*this);
    LayoutPanes();
    // A null key leaves the chart empty until SetStock is called.
    if (key7)
        SetStock(key7, pView);
}

CTrendChartStock::~CTrendChartStock() = default;

int CTrendChartStock::Index() const
{
    auto key = SecurityKey9(m_abKey.data());
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key.data(), false);
    if (!rec)
        return -1;
    // The record's position is found by pointer arithmetic in the futures or the stock code table.
    // A record outside that table gives -1, and every quote lookup then stops.
    if (IsFutures())
        return Services().Securities().pQhCode && rec >= Services().Securities().pQhCode &&
                       rec < Services().Securities().pQhCode + Services().Securities().nQhCount
                   ? static_cast<int>(rec - Services().Securities().pQhCode)
                   : -1;
    return Services().Securities().pStockCode && rec >= Services().Securities().pStockCode &&
                   rec < Services().Securities().pStockCode + Services().Securities().nStockCount
               ? static_cast<int>(rec - Services().Securities().pStockCode)
               : -1;
}

void CTrendChartStock::ResizeMinuteArrays()
{
    CTrendComposite::ResizeMinuteArrays();
    const auto n = m_aPrice.size();
    // The extra series always get the price series' length, because all of them are indexed by the
    // same minute.
    for (auto* a : {&m_aAverage, &m_aVolRatio, &m_aBuy, &m_aSell, &m_aOi})
        a->assign(n, 0);
}

bool CTrendChartStock::SetupFuturesSessions(time_t at)
{
    // the contract's trading-time record: a night session the evening before, the day cut by its
    // breaks; without one 09:00-11:30 and 13:30 on with 151 morning minutes. The trading day a time
    // belongs to is its date after the group's offset, so that an evening's night session opens
    // the next trading day
    const TradeTimeRec* rec = FindJyTimeRecord(Services().FrameTables(), m_abKey.data());
    const int date = TimeToDate(at + m_nTimeOffset);
    TrendSessions s;
    // The day's minute count is taken from offset 101 when it is nonzero, else from offset 9; a
    // zero count falls back to the default sessions.
    const int dayMinutes = rec ? (RecU16(*rec, 101) ? RecU16(*rec, 101) : RecU16(*rec, 9)) : 0;
    if (rec && dayMinutes > 0) {
        const bool night = (*rec)[0] == 'N';
        std::vector<std::pair<int, int>> breaks;
        // Three break pairs, each a start at the offset and an end two bytes later.
        for (int off : {13, 19, 25})
            breaks.emplace_back(RecU16(*rec, off), RecU16(*rec, off + 2));
        // The night span is read only when the record's first byte is 'N'.
        s = MakeSpanSessions(night ? RecU16(*rec, 107) : 0, night ? RecU16(*rec, 111) : 0, RecU16(*rec, 1), dayMinutes,
                             breaks, date);
    } else {
        s = MakeTrendSessions(540, 690, 810, 225, date);
    }
    // It returns false when nothing changed, so callers such as LiveUpdate clear the day only on a
    // real change.
    if (s == m_sessions && static_cast<int>(m_aPrice.size()) == s.nMinutes)
        return false;
    ApplySessions(s);
    return true;
}

int CTrendChartStock::GroupTimeOffset() const
{
    const int idx = Index();
    if (idx < 0 || !Services().Securities().pQhInfo || !Services().Securities().pQhSeries)
        return 0;
    const int series = Services().Securities().pQhInfo[idx].chSeries;
    if (series < 0 || series >= Services().Securities().nQhSeries)
        return 0;
    const auto off = static_cast<std::int32_t>(Services().Securities().pQhSeries[series].dwTimeOffset);
    // Offsets of a full day or more in either direction are treated as 0. For example, 86400 gives
    // 0 while -21600 is kept.
    return off <= -86400 || off >= 86400 ? 0 : off;
}

// Sessions and the reference are left alone; only the series and the running totals of cumulative
// volume and amount restart.
void CTrendChartStock::ClearDay()
{
    std::fill(m_aPrice.begin(), m_aPrice.end(), 0);
    std::fill(m_aVolume.begin(), m_aVolume.end(), 0);
    for (auto* a : {&m_aAverage, &m_aVolRatio, &m_aBuy, &m_aSell, &m_aOi})
        std::fill(a->begin(), a->end(), 0);
    m_nFilled = 0;
    m_nCumVolume = 0;
    m_dAmount = 0;
}

void CTrendChartStock::SetStock(const BYTE* key7, CBasePageView* pView)
{
    if (!key7)
        return;
    m_wStamp = 0;
    // Clearing the flags stops LiveUpdate until an answer sets bit 0 again.
    m_byFlags = 0;
    std::memcpy(m_abKey.data(), key7, 7);
    auto key = SecurityKey9(key7);
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key.data(), false);
    // Without a code record the new key stays but the scales, sessions and series of the previous
    // stock remain.
    if (!rec)
        return;
    if (!IsFutures()) {
        m_nPriceDivisor = std::max(1, GetSessionWordB(Services().Securities(), m_abKey[0]));
        m_nDecimals = GetPriceDecimals(rec);
        m_marks.Clear();
    } else {
        std::int16_t dec = 2;
        BYTE flags = 0;
        m_nPriceDivisor = std::max(1, GetCodeExchangeInfo(Services().Securities(), m_abKey.data(), &dec, &flags));
        m_nDecimals = dec;
        m_nTimeOffset = GroupTimeOffset();
    }
    // The lot is assembled little-endian from two reserved bytes as a signed 16-bit value;
    // OnStockAnswer uses it only when positive.
    m_nLot = static_cast<std::int16_t>(rec->abReserved[0] | (rec->abReserved[1] << 8));
    m_nRef = GetStockRefValue(Services().Securities(), key.data());
    m_pPrice->m_nAxisDivisor = m_nPriceDivisor;
    m_pPrice->m_nAxisDecimals = m_nDecimals;
    // the readout's rows: a contract that carries open interest shows it and its change
    m_pQuote->SetKey(key.data());
    if (!(m_pQuote->m_bKind & 0x02))
        m_pQuote->m_bKind = 0;
    m_pQuote->SetupRows(pView, QUOTE_TREND);
    m_pQuote->SetSourceAndRedraw(0, pView);
    // A contract's sessions follow the current time, shifted by the group offset set just above,
    // so that offset must be set first.
    if (IsFutures())
        SetupFuturesSessions(ClockNow());
    else
        SetupStockSessions();
    ClearDay();
    m_nCursorY = -1;
    ClearPanes(pView);
}

void CTrendChartStock::SetLayout(int kind, float volSplit, float subSplit)
{
    // A kind of 0 or less and negative splits keep the current values.
    if (kind > 0)
        m_nSubKind = kind;
    if (volSplit >= 0)
        m_fVolSplit = volSplit;
    if (subSplit >= 0)
        m_fSubSplit = subSplit;
    LayoutPanes();
}

void CTrendChartStock::LayoutPanes()
{
    const CRect& r = m_position;
    const int h = r.Height(), bottom = r.bottom - kLabelStrip;
    CRect sub(r.left, bottom, r.right, bottom), vol;
    // With kind '0' there is no sub-pane and the volume pane sits on the label strip. For example,
    // h 400 with volSplit 0.25 gives a 100-pixel volume pane.
    if (m_nSubKind == '0') {
        vol = CRect(r.left, bottom - static_cast<int>(std::lround(m_fVolSplit * h)), r.right, bottom);
    } else {
        // The sub-pane's height is subSplit times h, less the label strip, and never below 0.
        sub.top = bottom - std::max(0, static_cast<int>(std::lround(m_fSubSplit * h)) - kLabelStrip);
        vol = CRect(r.left, sub.top - 1 - static_cast<int>(std::lround(m_fVolSplit * h)), r.right, sub.top - 1);
    }
    // Volume is clamped to the chart top, so the price pane can shrink to nothing but never turns
    // over.
    vol.top = std::max(vol.top, r.top);
    const CRect price(r.left, r.top, r.right, std::max(static_cast<int>(r.top), static_cast<int>(vol.top) - 1 + 10));
    m_pPrice->MoveTo(price);
    m_pVolume->MoveTo(vol);
    // The hidden sub-pane gets a zero-height rectangle, which Draw and CursorBottom treat as
    // absent.
    const CRect none(r.left, bottom, r.right, bottom);
    m_pBuySell->MoveTo(m_nSubKind == '1' ? sub : none);
    m_pVolRatio->MoveTo(m_nSubKind == '2' ? sub : none);
    // the readout floats at the top left of the price plot while the cursor is shown
    const CRect& plot = m_pPrice->m_rcInner;
    // The readout is half the plot's width, at most 170 pixels.
    const int w = std::min(170, std::max(0, plot.Width() / 2));
    m_pQuote->MoveTo(CRect(plot.left + 2, plot.top + 2, plot.left + 2 + w, plot.top + 130), nullptr);
}

CTrendPane* CTrendChartStock::CursorLabelPane() const
{
    if (m_nSubKind == '1')
        return m_pBuySell;
    if (m_nSubKind == '2')
        return m_pVolRatio;
    return nullptr;
}

int CTrendChartStock::CursorBottom() const
{
    if (m_nSubKind == '0')
        return m_pVolume->m_rcInner.bottom;
    const CTrendPane* sub = CursorLabelPane();
    // The cursor reaches the bottom of the lowest pane that has a height.
    return sub && sub->m_rcPos.Height() > 0 ? sub->m_rcInner.bottom : m_pVolume->m_rcInner.bottom;
}

// ---- answers ----

void CTrendChartStock::OnCommData(LPARAM lParam, CBasePageView* pView)
{
    const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
    // Only complete packets of at least 10 bytes are looked at.
    if (!ev || ev->State() != BV_PACKET_COMPLETE || ev->strPacket.size() < 10)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(ev->strPacket.data());
    // information marks carry their own tag where other answers carry the serial
    if ((ReadLe<WORD>(p) & 0xFFF0) == 0x0B30) {
        OnMarkAnswer(p, ev->strPacket.size(), pView);
        return;
    }
    // Other answers are read only when AcceptAnswer returns a packet for them.
    if (const std::string* pkt = AcceptAnswer(lParam))
        OnAnswer(reinterpret_cast<const BYTE*>(pkt->data()), pkt->size(), pView);
}

bool CTrendChartStock::OnAnswer(const BYTE* p, std::size_t len, CBasePageView* pView)
{
    if (!p || len < 10 || !HasCodeRecord())
        return false;
    const WORD t = ReadLe<WORD>(p);
    // Each type is read only for its own kind of security. The mask 0xFFF3 ignores bits 2 and 3,
    // so 0x8913, 0x8917, 0x891B and 0x891F all go to the futures reader.
    if (t >= 0x0401 && t <= 0x0403 && !IsFutures())
        return OnStockAnswer(p, len, pView);
    if ((t & 0xFFF3) == 0x8913 && IsFutures())
        return OnFuturesAnswer(p, len, pView);
    if ((t & 0xFFF0) == 0x0B30)
        return OnMarkAnswer(p, len, pView);
    return false;
}

std::int32_t CTrendChartStock::AverageAt(int i) const
{
    (void)i;
    // Without volume the reference stands in. Otherwise the day's amount divided by its volume is
    // rounded; for example, 306000 over 300 gives 1020.
    if (m_nCumVolume <= 0)
        return m_nRef;
    return TruncToInt(m_dAmount / m_nCumVolume + 0.5);
}

bool CTrendChartStock::OnStockAnswer(const BYTE* p, std::size_t len, CBasePageView* pView)
{
    MinuteAnswer a;
    std::string why;
    if (!ParseMinuteAnswer(p, len, a, &why)) {
        WriteLog(("trend answer dropped: " + why).c_str());
        return false;
    }
    // The reference stays a placeholder until the forced LiveUpdate at the end replaces it.
    m_nRef = kPlaceholder;
    // the update after the answer is the first after loading: it fills what waited for the reference
    m_wStamp = 0;
    // Bits 0 and 8 are cleared here and set again just before LiveUpdate; the high bits keep which
    // sub-pane series earlier answers filled.
    m_byFlags &= 0xF0;
    if (m_nLot > 0) {
        m_nVolumeDivisor = m_nLot;
        m_pVolume->m_nAxisDivisor = m_nLot;
        m_pBuySell->m_nAxisDivisor = m_nLot;
    }
    auto key = SecurityKey9(m_abKey.data());
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key.data(), false);
    const std::int64_t base = rec ? rec->nVolBase : 0;
    const int cap = static_cast<int>(m_aPrice.size());
    // 0x0401 carries prices only, 0x0402 buy and sell only, and 0x0403 both. An 0x0402 answer
    // therefore keeps the day already shown and only adds the book series.
    if (a.wAskType != 0x0402) {
        // the day as the answer has it, its scales from its own prices (not widened by a day before)
        ClearDay();
        ClearPanes(pView);
        FillFromRecords(a.aPrice.data(), a.aCumVol.data(), static_cast<int>(a.aPrice.size()));
        std::int32_t cum = 0;
        for (int i = 0; i < m_nFilled; ++i) {
            const auto u = static_cast<std::size_t>(i);
            // A zero cumulative volume keeps the last known one, so the average does not fall
            // back.
            if (a.aCumVol[u] != 0)
                cum = a.aCumVol[u];
            // Placeholder minutes add nothing to the amount.
            if (m_aPrice[u] != kPlaceholder)
                m_dAmount += static_cast<double>(m_aVolume[u]) * m_aPrice[u];
            m_aAverage[u] = cum > 0 ? TruncToInt(m_dAmount / cum + 0.5) : kPlaceholder;
            m_aVolRatio[u] = VolumeRatio(cum, i, base);
        }
    }
    if (a.wAskType != 0x0401) {
        const int n = std::min(static_cast<int>(a.aBuy.size()), cap);
        for (int i = 0; i < n; ++i) {
            m_aBuy[static_cast<std::size_t>(i)] = a.aBuy[static_cast<std::size_t>(i)];
            m_aSell[static_cast<std::size_t>(i)] = a.aSell[static_cast<std::size_t>(i)];
        }
        // These placeholders are replaced by the reference in LiveUpdate's first pass.
        for (int i = m_nFilled; i < n; ++i) // buy and sell alone: the minutes wait for their prices
            m_aPrice[static_cast<std::size_t>(i)] = m_aAverage[static_cast<std::size_t>(i)] = kPlaceholder;
        m_nFilled = std::max(m_nFilled, n);
    }
    m_byFlags |= a.wAskType == 0x0401 ? 0x10 : (a.wAskType == 0x0402 ? 0x20 : 0x30);
    m_byFlags |= 9;
    // Because the stamp is 0, the forced update runs the placeholder pass before handing out the
    // series.
    LiveUpdate(pView, Services().Securities(), true);
    return true;
}

bool CTrendChartStock::OnFuturesAnswer(const BYTE* p, std::size_t len, CBasePageView* pView)
{
    MinuteTickAnswer a;
    std::string why;
    if (!ParseMinuteTickAnswer(p, len, a, &why)) {
        WriteLog(("trend answer dropped: " + why).c_str());
        return false;
    }
    if (!a.aBars.empty() && a.aBars.back().nTime < 1000000000)
        return false; // a bar time no clock shows
    m_nRef = kPlaceholder;
    m_wStamp = 0; // as for a share's answer
    m_byFlags &= 0xF0;
    ClearDay();
    // The open interest series is empty only when the day has no minutes.
    const bool hasOi = !m_aOi.empty();
    if (!a.aBars.empty()) {
        // a last bar on another day moves the sessions by whole days towards it
        const time_t last = a.aBars.back().nTime;
        const time_t end = TrendDayEnd(m_sessions);
        // With spans known, the sessions are rebuilt for the bar's trading day. Otherwise both
        // starts move by the gap rounded up to whole days; for example, a gap of 90000 seconds
        // moves them 2 days.
        if (!m_sessions.aSpans.empty() && (last < m_sessions.tStart1 - 3600 || last > end + 3600)) {
            // the spans of the bar's own trading day: a weekend lies between a night and its day
            SetupFuturesSessions(last);
            ClearDay();
        } else if (last < m_sessions.tStart1 - 3600 || last > end + 3600) {
            const time_t gap = last < m_sessions.tStart1 ? last - m_sessions.tStart1 : last - end;
            const time_t days = (std::llabs(gap) + 86399) / 86400;
            const time_t shift = (gap < 0 ? -days : days) * 86400;
            m_sessions.tStart1 += shift;
            m_sessions.tStart2 += shift;
        }
        // the newest unbroken run of bars inside the day
        int from = static_cast<int>(a.aBars.size());
        // The walk goes back from the newest bar while each bar maps into the day, so older bars
        // outside the run are skipped.
        while (from > 0 && TrendMinuteOfTime(m_sessions, a.aBars[static_cast<std::size_t>(from - 1)].nTime) >= 0)
            --from;
        int lastIdx = -1;
        const int cap = static_cast<int>(m_aPrice.size());
        for (std::size_t b = static_cast<std::size_t>(from); b < a.aBars.size(); ++b) {
            const Bar& bar = a.aBars[b];
            const int m = TrendMinuteOfTime(m_sessions, bar.nTime);
            // Bars outside the day's minutes or earlier than the last placed minute are ignored.
            if (m < 0 || m >= cap || m < lastIdx)
                continue;
            const auto u = static_cast<std::size_t>(m);
            if (m == lastIdx) {
                // A second bar in the same minute adds its volume and keeps the price set by the
                // first.
                m_aVolume[u] += bar.nVolume;
            } else {
                // Skipped minutes copy the previous minute; before the first bar they become
                // placeholders.
                for (int g = std::max(0, lastIdx + 1); g < m; ++g) { // minutes without bars
                    const auto gu = static_cast<std::size_t>(g);
                    m_aPrice[gu] = lastIdx >= 0 ? m_aPrice[gu - 1] : kPlaceholder;
                    m_aAverage[gu] = lastIdx >= 0 ? m_aAverage[gu - 1] : kPlaceholder;
                    m_aOi[gu] = lastIdx >= 0 ? m_aOi[gu - 1] : kPlaceholder;
                    m_aVolume[gu] = 0;
                }
                m_aPrice[u] = bar.nClose;
                m_aVolume[u] = bar.nVolume;
                m_aOi[u] = hasOi ? bar.nExtra : 0;
                lastIdx = m;
            }
            // Every placed bar, merged ones included, adds to the amount and the volume behind the
            // running average.
            m_dAmount += static_cast<double>(bar.nClose) * bar.nVolume;
            m_nCumVolume += bar.nVolume;
            m_aAverage[u] = m_nCumVolume > 0 ? TruncToInt(m_dAmount / m_nCumVolume + 0.5) : kPlaceholder;
        }
        m_nFilled = lastIdx + 1;
        // If no bar landed in the day, one placeholder minute is kept so that LiveUpdate has a
        // minute to resolve.
        if (m_nFilled < 1 && cap > 0) {
            m_aPrice[0] = m_aAverage[0] = kPlaceholder;
            m_nFilled = 1;
        }
    }
    // the sub-panes from the answer as well: the volume ratio of every minute from the bars, and the
    // book's bid and ask volumes for the minute in progress (no bar carries the book)
    const std::int64_t base = VolumeRatioBase();
    std::int64_t cum = 0;
    for (int i = 0; i < m_nFilled; ++i) {
        const auto u = static_cast<std::size_t>(i);
        cum += m_aVolume[u];
        m_aVolRatio[u] = VolumeRatio(cum, i, base);
    }
    if (m_nFilled > 0) {
        const auto u = static_cast<std::size_t>(m_nFilled - 1);
        // Only the last minute gets book volumes.
        BookVolumes(m_aBuy[u], m_aSell[u]);
    }
    ++m_wTickCount;
    // A futures answer always marks both sub-pane series as filled.
    m_byFlags |= 0x30 | 9;
    LiveUpdate(pView, Services().Securities(), true);
    return true;
}

bool CTrendChartStock::OnMarkAnswer(const BYTE* p, std::size_t len, CBasePageView* pView)
{
    if (IsFutures() || !m_marks.OnAnswer(p, len, m_abKey.data()))
        return false;
    // A repaint is needed only when marks and minutes are both there to draw.
    if (m_marks.Count() > 0 && m_nFilled > 0)
        InvalidateAll(pView);
    return true;
}

// ---- live ----

std::int64_t CTrendChartStock::VolumeRatioBase() const
{
    const int idx = Index();
    if (idx < 0)
        return 0;
    if (IsFutures())
        return Services().Securities().pQhCode ? Services().Securities().pQhCode[idx].nVolBase : 0;
    return Services().Securities().pStockCode ? Services().Securities().pStockCode[idx].nVolBase : 0;
}

// The result is scaled so that 100 means the day's pace equals the base. For example, 240 minutes,
// cum 5000 at minute 9 and base 120000 give 240*5000*100/(10*120000) = 100.
std::int32_t CTrendChartStock::VolumeRatio(std::int64_t cum, int minute, std::int64_t base) const
{
    if (base <= 0)
        return 0;
    return TruncToInt(static_cast<double>(MinuteCount()) * static_cast<double>(cum) * 100.0 /
                      (static_cast<double>(minute + 1) * static_cast<double>(base)));
}

void CTrendChartStock::BookVolumes(std::int32_t& buy, std::int32_t& sell) const
{
    buy = sell = 0;
    const int idx = Index();
    if (idx < 0)
        return;
    if (IsFutures()) {
        if (!Services().Securities().pQhHq)
            return;
        // the three levels of the markets that quote them, else the first
        const QHHQ& hq = Services().Securities().pQhHq[idx];
        // Markets with a first key byte of 0x50 to 0x53 sum three levels on each side; the others
        // use only the first.
        const bool three = m_abKey[0] >= 0x50 && m_abKey[0] <= 0x53;
        buy = static_cast<std::int32_t>(hq.Slot(12) + (three ? hq.Slot(14) + hq.Slot(16) : 0));
        sell = static_cast<std::int32_t>(hq.Slot(18) + (three ? hq.Slot(20) + hq.Slot(22) : 0));
        return;
    }
    if (!Services().Securities().pStockHq)
        return;
    const STOCKHQ& hq = Services().Securities().pStockHq[idx];
    // A stock sums five slots on each side.
    for (int s : {12, 14, 16, 24, 26})
        buy += static_cast<std::int32_t>(hq.Slot(s));
    for (int s : {18, 20, 22, 28, 30})
        sell += static_cast<std::int32_t>(hq.Slot(s));
}

void CTrendChartStock::OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views)
{
    LiveUpdate(pView, views, false);
}

void CTrendChartStock::LiveUpdate(CBasePageView* pView, SecurityTableViews& views, bool force)
{
    // Nothing happens until an answer has set bit 0.
    if (!(m_byFlags & 1))
        return;
    const int idx = Index();
    if (idx < 0)
        return;
    auto key = SecurityKey9(m_abKey.data());
    std::int32_t ref = GetStockRefValue(views, key.data());
    WORD stamp = 0, tick = 0;
    std::int32_t last = 0, high = 0, low = 0, cum = 0, buy = 0, sell = 0, oi = 0, avg15 = 0;
    int m = -1;
    // what stocks and contracts carry in the same slots
    auto common = [&](const auto& hq) {
        stamp = hq.wStamp;
        tick = hq.wTick;
        last = static_cast<std::int32_t>(hq.Slot(8));
        high = static_cast<std::int32_t>(hq.Slot(6));
        low = static_cast<std::int32_t>(hq.Slot(7));
        cum = static_cast<std::int32_t>(hq.Slot(9));
    };
    if (IsFutures()) {
        if (!views.pQhHq)
            return;
        const QHHQ& hq = views.pQhHq[idx];
        common(hq);
        oi = static_cast<std::int32_t>(hq.Slot(23));
        avg15 = static_cast<std::int32_t>(hq.Slot(15));
        const auto t = static_cast<std::int32_t>(hq.Slot(1));
        // A time slot of zero or less gives no minute.
        m = t > 0 ? TrendMinuteOfTime(m_sessions, t) : -1;
        // a deal past the day's end opens the next trading day when that day is today's
        if (m == -2 && TimeToDate(t + m_nTimeOffset) == TimeToDate(ClockNow() + m_nTimeOffset) &&
            SetupFuturesSessions(t)) {
            ClearDay();
            ClearPanes(pView);
            m_wStamp = 0;
            m = TrendMinuteOfTime(m_sessions, t);
        }
    } else {
        if (!views.pStockHq)
            return;
        const STOCKHQ& hq = views.pStockHq[idx];
        common(hq);
        m = static_cast<int>(hq.Slot(1));
    }
    BookVolumes(buy, sell);
    // a contract not yet pushed has neither a settlement nor a day range: its code record's close
    // and the minutes' own extremes stand in, so that the day shows before the first push
    if (ref <= 0) {
        const STOCKCODE* rec = FindStockRecord(views, key.data(), false);
        ref = rec && rec->nPrevClose > 0 ? rec->nPrevClose
                                         : (m_nFilled > 0 && m_aPrice[0] != kPlaceholder ? m_aPrice[0] : 0);
    }
    // Both zero means no day range was pushed, so the extremes of the real minutes are used,
    // skipping placeholders and zeros.
    if (high == 0 && low == 0)
        for (int i = 0; i < m_nFilled; ++i) {
            const std::int32_t p = m_aPrice[static_cast<std::size_t>(i)];
            if (p == kPlaceholder || p == 0)
                continue;
            high = std::max(high, p);
            low = low == 0 ? p : std::min(low, p);
        }
    m_nRef = ref;
    m_nDayHigh = high;
    m_nDayLow = low;
    // Only the first update after an answer resolves placeholders. Later unforced calls stop when
    // the stamp is unchanged or tick bit 0 is clear.
    if (m_wStamp == 0) {
        // the first update after loading: the minutes that waited for the reference get it
        for (int i = 0; i < m_nFilled; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (m_aPrice[u] == kPlaceholder)
                m_aPrice[u] = ref;
            if (m_aAverage[u] == kPlaceholder)
                m_aAverage[u] = ref;
            if (!m_aOi.empty() && m_aOi[u] == kPlaceholder)
                m_aOi[u] = i > 0 ? m_aOi[u - 1] : oi;
        }
    } else if (!force && (stamp == m_wStamp || !(tick & 1))) {
        return;
    }
    const bool fresh = stamp != m_wStamp && (tick & 1);
    // A zero stamp is stored as 1 so that the placeholder pass does not run again.
    m_wStamp = stamp ? stamp : 1;
    const int oldFilled = m_nFilled;
    // a push past the day's minutes (or before its first) finds no slot: the day stays as it is
    if (fresh && m >= 0 && m < MinuteCount() && cum >= m_nCumVolume) {
        const std::int32_t dv = cum - m_nCumVolume;
        int at = m;
        // A push for the current or an earlier minute updates the last filled minute.
        if (m < m_nFilled) {
            at = m_nFilled - 1;
            if (last != 0)
                m_aPrice[static_cast<std::size_t>(at)] = last;
            m_aVolume[static_cast<std::size_t>(at)] += dv;
        } else {
            // Gap minutes copy the previous minute, or the reference at minute 0, with no volume
            // and no book.
            for (int g = m_nFilled; g < m; ++g) {
                const auto gu = static_cast<std::size_t>(g);
                m_aPrice[gu] = g > 0 ? m_aPrice[gu - 1] : ref;
                m_aAverage[gu] = g > 0 ? m_aAverage[gu - 1] : ref;
                m_aVolRatio[gu] = g > 0 ? m_aVolRatio[gu - 1] : 0;
                m_aBuy[gu] = m_aSell[gu] = 0;
                m_aVolume[gu] = 0;
                if (!m_aOi.empty())
                    m_aOi[gu] = g > 0 ? m_aOi[gu - 1] : oi;
            }
            m_aPrice[static_cast<std::size_t>(m)] = last != 0 ? last : ref;
            m_aVolume[static_cast<std::size_t>(m)] = dv;
            m_nFilled = m + 1;
        }
        const auto u = static_cast<std::size_t>(at);
        m_dAmount += static_cast<double>(m_aPrice[u]) * dv;
        m_nCumVolume = cum;
        m_aBuy[u] = buy;
        m_aSell[u] = sell;
        if (!m_aOi.empty())
            m_aOi[u] = oi;
        // Contracts whose first key byte is below 0x34 take the pushed average when it is
        // positive. The amount is reset to match it, so later AverageAt calls continue from it.
        if (IsFutures() && m_abKey[0] < 0x34 && avg15 > 0) {
            m_aAverage[u] = avg15;
            m_dAmount = static_cast<double>(avg15) * cum;
        } else {
            m_aAverage[u] = AverageAt(at);
        }
        m_aVolRatio[u] = VolumeRatio(cum, at, VolumeRatioBase());
        ++m_wTickCount;
    } else if (!force) {
        return;
    }
    // A forced call or a pending bit 8 redraws from minute 0; otherwise the redraw starts two
    // minutes before the old end.
    const bool whole = force || (m_byFlags & 8);
    m_byFlags &= static_cast<BYTE>(~8);
    HandSeries(whole ? 0 : std::max(0, oldFilled - 2), high, low, pView);
    // The readout is refreshed when the cursor sits on one of the last two minutes, which this
    // update may have changed.
    if (m_bCursorMode && m_nCursor >= m_nFilled - 2)
        OnCursorReadout(m_nCursor, pView);
}

void CTrendChartStock::HandSeries(int first, std::int32_t high, std::int32_t low, CBasePageView* pView)
{
    if (m_nFilled <= 0)
        return;
    const bool oi = IsFutures() && !m_aOi.empty();
    // The open interest series is passed only for contracts.
    HandOutPriceVolume(first, high, low, m_aAverage.data(), nullptr, pView, oi ? m_aOi.data() : nullptr);
    TrendSeriesArgs a = SeriesArgs(first, high, low);
    // Each sub-pane gets data only after an answer has filled its series.
    if (m_byFlags & 0x10) {
        const std::int32_t* ratio[] = {m_aVolRatio.data()};
        a.nSeries = 1;
        a.ppSeries = ratio;
        m_pVolRatio->SetData(a, pView);
    }
    if (m_byFlags & 0x20) {
        const std::int32_t* bs[] = {m_aBuy.data(), m_aSell.data()};
        a.nSeries = 2;
        a.ppSeries = bs;
        m_pBuySell->SetData(a, pView);
    }
}

// ---- cursor and drawing ----

void CTrendChartStock::OnCursorReadout(int minute, CBasePageView* pView)
{
    // Readout fields 3 to 5 stay zero.
    m_aReadout.fill(0);
    // A minute outside the filled range hides both labels and the readout.
    if (minute < 0 || minute >= m_nFilled) {
        m_pTimeLabel->SetData(nullptr, pView);
        m_pPriceLabel->SetData(nullptr, pView);
        m_pQuote->SetSourceAndRedraw(0, pView);
        return;
    }
    const auto u = static_cast<std::size_t>(minute);
    m_aReadout[0] = MinuteStamp(minute);
    m_aReadout[1] = m_aPrice[u];
    m_aReadout[2] = m_aAverage[u];
    // Volume is shown in lots, with a divisor of at least 1.
    m_aReadout[6] = m_aVolume[u] / std::max(1, m_nVolumeDivisor);
    if (IsFutures() && !m_aOi.empty()) {
        m_aReadout[7] = m_aOi[u];
        m_aReadout[8] = m_nRef;
    }
    // the time box ends at the cursor's x on the bottom 17 pixels
    const time_t t = MinuteTime(minute);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    // The x is kept at least 90 pixels from the left edge so the 90-wide box stays inside. For
    // example, with left 0 and a cursor at x 50, the box spans 0 to 90.
    const int x = std::max(static_cast<int>(m_position.left) + 90, m_pPrice->MinuteToX(minute));
    m_pTimeLabel->InvalidateIn(pView);
    m_pTimeLabel->m_position = CRect(x - 90, m_position.bottom - 17, x, m_position.bottom);
    m_pTimeLabel->m_strText = text;
    m_pTimeLabel->SetData(this, pView);
    m_pQuote->UpdateValues(m_aReadout.data(), pView, nullptr);
    m_pQuote->SetSourceAndRedraw(1, pView);
}

int CTrendChartStock::HitTest(int x, int y, CBasePageView* pView, int flags)
{
    const int r = CTrendComposite::HitTest(x, y, pView, flags);
    // the crosshair's level and the price at it follow the mouse inside the price pane
    const int oldY = m_nCursorY;
    // The level is kept only in cursor mode and inside the price plot; elsewhere it is -1.
    m_nCursorY = m_bCursorMode && m_pPrice->m_rcInner.PtInRect(CPoint(x, y)) ? y : -1;
    if (m_nCursorY != oldY) {
        m_pPriceLabel->InvalidateIn(pView);
        if (m_nCursorY >= 0) {
            char text[32];
            // The price is scaled by the divisor and printed with the stock's decimals. For
            // example, 12340 with divisor 1000 and 2 decimals gives "12.34".
            const double v = m_pPrice->PriceAtY(y) / std::max(1, m_nPriceDivisor);
            std::snprintf(text, sizeof text, "%.*f", std::max(0, m_nDecimals), v);
            m_pPriceLabel->m_strText = text;
            // The label is 16 pixels high, centred on y, and spans the left margin.
            m_pPriceLabel->m_position =
                CRect(m_position.left, y - 8, m_position.left + m_pPrice->m_rcMargin.left - 1, y + 8);
            m_pPriceLabel->SetData(this, pView);
        } else {
            m_pPriceLabel->SetData(nullptr, pView);
        }
        InvalidateAll(pView);
    }
    return r;
}

std::string CTrendChartStock::HitTestInfoMine(int x, int y) const
{
    // Contracts have no information marks, so the tip is empty.
    return IsFutures() ? std::string() : m_marks.TipAt(*m_pPrice, Services().Securities(), m_abKey[0], x, y);
}

bool CTrendChartStock::ShowInfoMineTip(int x, int y, CWnd* pView)
{
    return !IsFutures() && m_marks.ShowTip(*m_pPrice, Services().Securities(), m_abKey[0], x, y, pView);
}

bool CTrendChartStock::ShowInfoMine(CWnd* pView) { return m_marks.ShowList(m_abKey.data(), pView); }

void CTrendChartStock::DrawOverlay(CDC* pDC, const CRect& clip)
{
    const CTrendPane* sub = CursorLabelPane();
    // The sub-pane title is drawn only when that pane has a height.
    if (sub && sub->m_rcPos.Height() > 0) {
        pDC->SetBkMode(TRANSPARENT);
        pDC->SetTextColor(Services().Color(21));
        CFont* old = pDC->SelectObject(SysCtrlGetFont(3));
        pDC->TextOut(sub->m_rcPos.left + 2, sub->m_rcPos.top + 2, m_nSubKind == '1' ? "买卖力道" : "量比指标");
        pDC->SelectObject(old);
    }
    // the day's information marks at the price plot's top
    if (m_nFilled > 0)
        m_marks.Draw(pDC, *m_pPrice, Services().Securities(), m_abKey[0]);
    // The horizontal crosshair line crosses only the price plot.
    if (m_bCursorMode && m_nCursorY >= 0) {
        CPen pen(PS_SOLID, 1, Services().Color(39));
        CPen* old = pDC->SelectObject(&pen);
        pDC->MoveTo(m_pPrice->m_rcInner.left, m_nCursorY);
        pDC->LineTo(m_pPrice->m_rcInner.right, m_nCursorY);
        pDC->SelectObject(old);
    }
    // The labels and the readout are drawn only in cursor mode, and the price label only while the
    // mouse is in the price plot.
    if (m_bCursorMode) {
        m_pTimeLabel->Draw(pDC, clip);
        if (m_nCursorY >= 0)
            m_pPriceLabel->Draw(pDC, clip);
        m_pQuote->Draw(pDC, clip);
    }
}

// Drawing is left to the composite.
void CTrendChartStock::Draw(CDC* pDC, const CRect& clip) { CTrendComposite::Draw(pDC, clip); }
