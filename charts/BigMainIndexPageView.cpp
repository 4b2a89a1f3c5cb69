/*
 * Shows the intraday trends of two market reference indices in two stacked layout rows, each with
 * a title, a price pane and a volume pane. OnInitialUpdate builds both Index entries once, sets
 * the layout and then calls ResetSeries, RecalcLayout and RequestData, which sends one 0x0D00
 * request naming both keys. Completed packets come in through WindowProc, and OnIndexAnswer fills
 * one index's minute arrays from each of them. OnQuotesShown then updates or extends the current
 * minute from pushed quotes. Both paths end in HandOut, and every method does nothing until
 * m_bReady is set.
 */
#include "charts/BigMainIndexPageView.h"

#include "pages/PageServices.h"
#include "charts/TrendPanes.h"
#include "charts/core/TrendCore.h"
#include "comm/BvComm.h"
#include "market/MarketData.h"
#include "market/StockTables.h"
#include "pages/FrameServices.h"
#include "pages/PageStyle.h"
#include "platform/core/Codec.h"
#include "platform/ui/DC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr RECT kPriceMargins{64, 6, 45, 10};
constexpr RECT kVolumeMargins{64, 0, 45, 2};
constexpr int kTitleBand = 30;

// Reads the value with memcpy, so a packet offset needs no alignment; the bytes are taken in host
// order.
std::int32_t I32(const BYTE* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::int16_t I16(const BYTE* p)
{
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

CView* CreateBigMainIndexPage(const PvInfo& rec) { return new CBigMainIndexPageView(rec); }

CBigMainIndexPageView::CBigMainIndexPageView(const PvInfo& rec)
{
    SetPageInfo(rec);
    SetTitle("上证深证走势");
}

CBigMainIndexPageView::~CBigMainIndexPageView() = default;

// Row 0's index is the page's current stock; before the page is ready this returns null.
const STOCKCODE* CBigMainIndexPageView::GetCurrentStock()
{
    BYTE key[9];
    std::memcpy(key, m_aIndex[0].key.data(), 9);
    return m_bReady ? FindStockRecord(Services().Securities(), key, false) : nullptr;
}

void CBigMainIndexPageView::OnInitialUpdate()
{
    CBasePageView::OnInitialUpdate();
    // A second initial update must not build the panes twice, and once the records are missing the
    // page stays failed.
    if (m_bReady || m_bFailed)
        return;
    // the reference indices of the two exchanges
    const STOCKCODE* recs[2] = {GetMarketIndexRecord(Services().Securities(), 0x10),
                                GetMarketIndexRecord(Services().Securities(), 0x20)};
    // With either record absent, m_bReady stays false, so every other method returns early and the
    // page stays empty.
    if (!recs[0] || !recs[1]) {
        m_bFailed = true;
        return;
    }
    for (int i = 0; i < 2; ++i) {
        Index& x = m_aIndex[static_cast<std::size_t>(i)];
        // The 9-byte key is the record's first 7 key bytes followed by the 16-bit table position
        // from GetStockIndex; later lookups and the request use this key.
        std::memcpy(x.key.data(), recs[i]->abKey, 7);
        const auto idx = static_cast<int16_t>(GetStockIndex(Services().Securities(), recs[i]));
        std::memcpy(x.key.data() + 7, &idx, 2);
        // The panes and the title start with empty rectangles; RecalcLayout gives them their
        // places.
        const CRect none(0, 0, 0, 0);
        x.pPrice = std::make_unique<CTrendPricePane>(none, kPriceMargins, true);
        x.pVolume = std::make_unique<CTrendVolumePane>(none, kVolumeMargins);
        x.pPrice->ServedBy(this);
        x.pVolume->ServedBy(this);
        // The title text is the record's 8-byte name field followed by the 6 code bytes that come
        // after the key's first byte.
        const std::string code(reinterpret_cast<const char*>(recs[i]->abKey + 1), 6);
        x.pTitle = new CDrawTitle(none, (FieldToUtf8(recs[i]->szName, 8) + "  " + code).c_str(), PageFont(7),
                                  DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        AddDrawObject(x.pTitle);
    }
    // One column fills the width, and there are two rows: the first takes 50 percent and the
    // second the rest. RecalcLayout reads them back as cells (0, 0) and (0, 1).
    const LayoutSpec col{LAYOUT_REST, 0, 0, 0.0f};
    const LayoutSpec rows[2] = {{LAYOUT_PERCENT | 50, 0, 0, 0.0f}, {LAYOUT_REST, 0, 0, 0.0f}};
    const LayoutCell cells[2] = {{1, 1, 0, 0, 1, 1}, {2, 1, 0, 1, 1, 1}};
    SetLayout(1, 2, &col, rows, cells);
    // The flag must be set before the next four calls, because each of them returns at once while
    // the page is not ready.
    m_bReady = true;
    ResetSeries();
    RecalcCellRects();
    RecalcLayout();
    RequestData();
}

void CBigMainIndexPageView::ResetSeries()
{
    if (!m_bReady)
        return;
    for (Index& x : m_aIndex) {
        BYTE key[9];
        std::memcpy(key, x.key.data(), 9);
        const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false);
        x.nPrevClose = rec ? rec->nPrevClose : 0;
        // When the record is not found, the previous close becomes 0 and the lot size falls back
        // to 100 shares.
        x.nLot = rec ? LotOf(*rec) : 100;
        x.pPrice->m_nAxisDivisor = GetSessionWordB(Services().Securities(), key[0]);
        x.pPrice->m_nAxisDecimals = GetTypeDecimals(key[0]);
        x.pVolume->m_nAxisDivisor = 1;
        x.pVolume->m_nAxisDecimals = 0;
        const SESSIONTABLE* t = GetMarketSessionTable(Services().Securities(), key[0]);
        // The session table entry is picked by the low nibble of key[0], and any nibble above 5
        // uses entry 0. The minute count is that entry's wTotalBars plus one, or 241 without a
        // table, clamped to 1..kMaxDayMinutes; e.g. nibble 2 with wTotalBars 240 gives 241
        // minutes.
        const int minutes = std::clamp(t ? t->aEntry[(key[0] & 0x0F) > 5 ? 0 : (key[0] & 0x0F)].wTotalBars + 1 : 241, 1,
                                       kMaxDayMinutes);
        x.pPrice->SetMinuteCount(minutes);
        x.pVolume->SetMinuteCount(minutes);
        // The arrays are reallocated only when their size changes; old values may remain, but
        // nCount is reset to 0, so the panes receive none of them.
        if (static_cast<int>(x.aPrice.size()) != minutes) {
            x.aPrice.assign(static_cast<std::size_t>(minutes), 0);
            x.aVolume.assign(static_cast<std::size_t>(minutes), 0);
        }
        x.nCount = 0;
        x.nLastCum = 0;
        x.wStamp = 0;
        // Default arguments clear both panes until an answer arrives.
        const TrendSeriesArgs none;
        x.pPrice->SetData(none, this);
        x.pVolume->SetData(none, this);
    }
    Invalidate(FALSE);
}

void CBigMainIndexPageView::RequestData()
{
    if (!m_bReady)
        return;
    // Layout of the 26 bytes: type at 0-1, serial at 8-9, key count 2 at byte 10, and the two
    // 7-byte key heads at 12-18 and 19-25. All other bytes stay zero.
    BYTE p[26] = {};
    const WORD type = 0x0D00;
    std::memcpy(p, &type, 2);
    // Each request takes a fresh serial, so OnIndexAnswer ignores answers to an earlier request.
    m_wSerial = Services().Market().NextRequestSerial();
    std::memcpy(p + 8, &m_wSerial, 2);
    p[10] = 2;
    std::memcpy(p + 12, m_aIndex[0].key.data(), 7);
    std::memcpy(p + 19, m_aIndex[1].key.data(), 7);
    if (IFrameServices* f = Services().Frame())
        f->SendRequest(p, sizeof p, ViewToken(), m_pvInfo.wKind);
}

BOOL CBigMainIndexPageView::RecalcLayout()
{
    if (!m_bReady)
        return TRUE;
    for (int i = 0; i < 2; ++i) {
        Index& x = m_aIndex[static_cast<std::size_t>(i)];
        const CRect cell = GetLayoutCellRect(0, i);
        // A cell with no height stops the pass with FALSE and no repaint; index 0 may already have
        // been moved by then.
        if (cell.Height() <= 0)
            return FALSE;
        // The title sits in the top 30-pixel band, inset 70 pixels at each side and 5 from the
        // top.
        x.pTitle->MoveTo(CRect(cell.left + 70, cell.top + 5, cell.right - 70, cell.top + kTitleBand), this);
        const CRect rest(cell.left, cell.top + kTitleBand, cell.right - 5, cell.bottom - 5);
        const int h = rest.Height();
        // Below 10 pixels the panes get empty rectangles, and OnDraw's clip test then skips them.
        if (h < 10) {
            x.pPrice->MoveTo(CRect(0, 0, 0, 0));
            x.pVolume->MoveTo(CRect(0, 0, 0, 0));
            continue;
        }
        // Example: with h = 210, split = lround(0.6 × 200) = 120. The price pane ends at top + 140
        // and the volume pane starts at top + 130, so the two share 10 pixels.
        const int split = static_cast<int>(std::lround(0.6 * (h - 10)));
        x.pPrice->MoveTo(CRect(rest.left, rest.top, rest.right, rest.top + 20 + split));
        x.pVolume->MoveTo(CRect(rest.left, rest.top + 10 + split, rest.right, rest.bottom));
    }
    Invalidate(FALSE);
    return TRUE;
}

// The price pane gets one series (prices). The volume pane gets two series (volumes, then the same
// prices), with the same count, reference, high and low.
void CBigMainIndexPageView::HandOut(int i, std::int32_t high, std::int32_t low)
{
    Index& x = m_aIndex[static_cast<std::size_t>(i)];
    TrendSeriesArgs a;
    a.nCount = x.nCount;
    a.nRef = x.nPrevClose;
    a.nHigh = high;
    a.nLow = low;
    const std::int32_t* price[1] = {x.aPrice.data()};
    a.nSeries = 1;
    a.ppSeries = price;
    x.pPrice->SetData(a, this);
    const std::int32_t* vol[2] = {x.aVolume.data(), x.aPrice.data()};
    a.nSeries = 2;
    a.ppSeries = vol;
    x.pVolume->SetData(a, this);
}

void CBigMainIndexPageView::OnIndexAnswer(const std::string& packet)
{
    // Fourteen bytes is the header: type at 0, serial at 8, index slot at 10 and point count at
    // 12.
    if (!m_bReady || packet.size() < 14)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(packet.data());
    WORD type, serial;
    std::memcpy(&type, p, 2);
    std::memcpy(&serial, p + 8, 2);
    if (type != 0x0D00 || serial != m_wSerial)
        return;
    // Next come n 8-byte points, each a 32-bit price followed by a 32-bit cumulative volume. The
    // check rejects a slot outside 0..1, a negative count, or points that run past the packet;
    // e.g. n = 241 needs 14 + 1928 bytes.
    const int i = I16(p + 10);
    const int n = I16(p + 12);
    if (i < 0 || i > 1 || n < 0 || 14 + static_cast<std::size_t>(n) * 8 > packet.size())
        return;
    Index& x = m_aIndex[static_cast<std::size_t>(i)];
    BYTE key[9];
    std::memcpy(key, x.key.data(), 9);
    // A positive 16-bit value at byte 15 of the found record replaces the price axis divisor and
    // sets zero decimals.
    if (const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false)) {
        int16_t unit;
        std::memcpy(&unit, reinterpret_cast<const BYTE*>(rec) + 15, 2);
        if (unit > 0) {
            x.pPrice->m_nAxisDivisor = unit;
            x.pPrice->m_nAxisDecimals = 0;
        }
    }
    // the arrays hold the day's minutes: points beyond them are not taken
    const int take = std::min(n, static_cast<int>(x.aPrice.size()));
    std::vector<std::int32_t> price(static_cast<std::size_t>(take)), cum(static_cast<std::size_t>(take));
    for (int k = 0; k < take; ++k) {
        price[static_cast<std::size_t>(k)] = I32(p + 14 + 8 * k);
        // Cumulative volumes are turned into hands by the lot size; e.g. 250000 shares with nLot
        // 100 give 2500.
        cum[static_cast<std::size_t>(k)] = I32(p + 18 + 8 * k) / x.nLot;
    }
    // The answer rebuilds the day from scratch: FillMinuteSeries gets a zero cumulative start, and
    // its return value becomes the count of filled minutes.
    x.nLastCum = 0;
    x.nCount = FillMinuteSeries(price.data(), cum.data(), take, x.nPrevClose, x.aPrice.data(), x.aVolume.data(),
                                static_cast<int>(x.aPrice.size()), x.nLastCum);
    // High and low are taken over the filled minutes only; both stay 0 when nothing was filled.
    std::int32_t high = 0, low = 0;
    for (int k = 0; k < x.nCount; ++k) {
        const std::int32_t v = x.aPrice[static_cast<std::size_t>(k)];
        high = k == 0 ? v : std::max(high, v);
        low = k == 0 ? v : std::min(low, v);
    }
    HandOut(i, high, low);
    Invalidate(FALSE);
}

void CBigMainIndexPageView::OnQuotesShown(SecurityTableViews& views)
{
    if (!m_bReady || !views.pStockHq)
        return;
    for (int i = 0; i < 2; ++i) {
        Index& x = m_aIndex[static_cast<std::size_t>(i)];
        const int idx = GetStockIndex(views, x.key.data());
        // Keys whose first byte is 48 or more are not updated from pushes.
        if (idx < 0 || x.key[0] >= 48)
            continue;
        const STOCKHQ& hq = views.pStockHq[idx];
        // A push is skipped when its stamp was already applied, when its tick word has bit 0
        // clear, or before any answer has filled the series (nCount 0).
        if (hq.wStamp == x.wStamp || !(hq.wTick & 1) || x.nCount <= 0)
            continue;
        x.wStamp = hq.wStamp;
        // In the quote record, slot 1 is used as the minute index, slot 8 as the price, slot 9 as
        // the cumulative volume, and slots 6 and 7 as high and low.
        const int m = static_cast<int>(hq.Slot(1));
        // a minute beyond the day's arrays is dropped
        if (m < 0 || m >= static_cast<int>(x.aPrice.size()))
            continue;
        const auto cum = static_cast<std::int32_t>(hq.Slot(9) / static_cast<DWORD>(x.nLot));
        const auto k = static_cast<std::size_t>(m);
        // A minute already filled gets the new price and adds the volume since the last push. A
        // later minute first fills each gap minute with the previous price and zero volume; e.g.
        // nCount 10 and m 12 copy minute 9's price into minutes 10 and 11, then set minute 12, and
        // nCount becomes 13.
        if (m < x.nCount) {
            x.aPrice[k] = static_cast<std::int32_t>(hq.Slot(8));
            x.aVolume[k] += cum - x.nLastCum;
        } else {
            for (int g = x.nCount; g < m; ++g) {
                x.aPrice[static_cast<std::size_t>(g)] = x.aPrice[static_cast<std::size_t>(g - 1)];
                x.aVolume[static_cast<std::size_t>(g)] = 0;
            }
            x.aPrice[k] = static_cast<std::int32_t>(hq.Slot(8));
            x.aVolume[k] = cum - x.nLastCum;
            x.nCount = m + 1;
        }
        // Keeping the cumulative total means the next push adds only the difference.
        x.nLastCum = cum;
        BYTE key[9];
        std::memcpy(key, x.key.data(), 9);
        if (const STOCKCODE* rec = FindStockRecord(views, key, false))
            x.nPrevClose = rec->nPrevClose;
        // The range comes from the quote's own high and low, not from a scan of the arrays.
        HandOut(i, static_cast<std::int32_t>(hq.Slot(6)), static_cast<std::int32_t>(hq.Slot(7)));
    }
}

LRESULT CBigMainIndexPageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only completed packets reach OnIndexAnswer, and every message still goes on to the base
    // class.
    if (message == BvMessageId()) {
        const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
        if (ev && ev->State() == BV_PACKET_COMPLETE)
            OnIndexAnswer(ev->strPacket);
    }
    return CBasePageView::WindowProc(message, wParam, lParam);
}

void CBigMainIndexPageView::OnDraw(CDC* pDC)
{
    CBasePageView::OnDraw(pDC);
    CRect clip;
    pDC->GetClipBox(&clip);
    for (Index& x : m_aIndex) {
        // Before initialisation there are no panes to draw; afterwards each pane is drawn only
        // where its rectangle meets the clip box.
        if (!x.pPrice)
            continue;
        CRect meet;
        if (meet.IntersectRect(&x.pPrice->m_rcPos, &clip))
            x.pPrice->Draw(pDC, clip);
        if (meet.IntersectRect(&x.pVolume->m_rcPos, &clip))
            x.pVolume->Draw(pDC, clip);
    }
}
