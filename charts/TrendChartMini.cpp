/*
 * Keeps one stock's minute prices, volumes and running averages in the composite's arrays and
 * hands them to a price pane above a volume pane. SetStock resets the scales and series for a key.
 * OnAnswer replaces the whole day from a packet and recomputes every average from minute 0.
 * OnQuote updates the last minute or opens a new one from the quote table and recomputes only the
 * tail. Both paths end in Feed, which finds the price range around the reference and repaints the
 * host. m_wStamp and m_nShownDate decide whether a push is taken at all.
 */
#include "charts/TrendChartMini.h"

#include "pages/PageServices.h"
#include "market/StockTables.h"
#include "pages/SysControl.h"
#include "platform/core/Resource.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

CTrendChartMini::CTrendChartMini(const CRect& rect, const CPageServices& services, const BYTE* key7)
    : CTrendComposite(rect)
{
    ServeFrom(services);
    // The price pane gets a 10-pixel bottom margin; LayoutPanes lets its rectangle reach 10 pixels
    // into the volume pane so its plot ends at the volume pane's top.
    m_pPrice = AddPane(std::make_unique<CTrendStockPricePane>(CRect(), CRect(45, 16, 1, 10), false));
    m_pVolume = AddPane(std::make_unique<CTrendVolumePane>(CRect(), CRect(45, 0, 1, 0)));
    LayoutPanes();
    SetStock(key7);
}

void CTrendChartMini::ResizeMinuteArrays()
{
    CTrendComposite::ResizeMinuteArrays();
    // The average series must match the price series in length, because Averages and Feed index it
    // by the same minute.
    m_aAverage.assign(m_aPrice.size(), 0);
}

void CTrendChartMini::SetStock(const BYTE* key7)
{
    std::memcpy(m_abKey.data(), key7, 7);
    // A zero stamp makes the next OnQuote accept any stamp; the date reset makes OnQuote refuse
    // pushes until a session table or an answer sets the day again.
    m_wStamp = 0;
    m_bLoaded = false;
    m_nShownDate = 0;
    m_fAmount = 0;
    BYTE key[9];
    std::memcpy(key, key7, 7);
    // Lookups take a 9-byte key: the 7 given bytes followed by two 0xFF bytes.
    key[7] = key[8] = 0xFF;
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false);
    // When the record is missing or the first key byte is 48 or more, only the flags above are
    // reset; the scales, sessions and series from the previous stock stay.
    if (!rec || key7[0] >= 48)
        return;
    // A divisor of at least 1 keeps axis labels from dividing by zero.
    m_nPriceDivisor = std::max(1, GetSessionWordB(Services().Securities(), key7[0]));
    SHORT lot = 0;
    // The lot is read as a 16-bit value at byte 15 of the code record; zero or negative falls back
    // to 100.
    std::memcpy(&lot, reinterpret_cast<const BYTE*>(rec) + 15, sizeof lot);
    m_nLot = lot > 0 ? lot : 100;
    m_nRef = rec->nPrevClose;
    // Every pane gets the price scale first; the volume pane is overwritten just below, so this
    // order must be kept.
    for (CTrendPane* p : m_apPanes) {
        p->m_nAxisDivisor = m_nPriceDivisor;
        p->m_nAxisDecimals = GetPriceDecimals(rec);
    }
    m_pVolume->m_nAxisDivisor = m_nLot;
    m_pVolume->m_nAxisDecimals = 0;
    SetupStockSessions();
    if (const SESSIONTABLE* t = GetMarketSessionTable(Services().Securities(), key7[0]))
        m_nShownDate = static_cast<int>(t->dwDate);
    // The arrays keep the size the sessions gave them and only their contents are zeroed.
    std::fill(m_aPrice.begin(), m_aPrice.end(), 0);
    std::fill(m_aVolume.begin(), m_aVolume.end(), 0);
    std::fill(m_aAverage.begin(), m_aAverage.end(), 0);
    m_nFilled = 0;
    ClearPanes(nullptr);
}

void CTrendChartMini::Averages(int from)
{
    // the amount and the volume from the day's first minute: the average is their quotient
    std::int64_t cum = 0;
    double amount = 0;
    // The sums always start at minute 0, so the averages before `from` are not rewritten but still
    // feed the running totals. For example, volumes 100 and 200 at prices 1000 and 1030 give cum
    // 300 and amount 306000, so the average is 1020.
    for (int i = 0; i < m_nFilled; ++i) {
        cum += m_aVolume[static_cast<std::size_t>(i)];
        amount += static_cast<double>(m_aVolume[static_cast<std::size_t>(i)]) * m_aPrice[static_cast<std::size_t>(i)];
        if (i >= from)
            m_aAverage[static_cast<std::size_t>(i)] =
                cum > 0 ? TruncToInt(amount / static_cast<double>(cum) + 0.5) : m_nRef;
    }
    m_fAmount = amount;
}

void CTrendChartMini::Feed(int firstChanged)
{
    // The range starts at the reference, so it always includes it even when every minute trades
    // above or below it.
    std::int32_t hi = m_nRef, lo = m_nRef;
    for (int i = 0; i < m_nFilled; ++i) {
        hi = std::max(hi, m_aPrice[static_cast<std::size_t>(i)]);
        lo = std::min(lo, m_aPrice[static_cast<std::size_t>(i)]);
    }
    // The range is passed along with the average series.
    HandOutPriceVolume(firstChanged, hi, lo, m_aAverage.data(), nullptr, nullptr);
    if (m_pHost)
        m_pHost->Invalidate(FALSE);
}

bool CTrendChartMini::OnAnswer(const std::string& packet)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(packet.data());
    const std::size_t len = packet.size();
    // Packets shorter than 12 bytes, keys with a first byte of 48 or more, and stocks without a
    // code record are refused before the type is read.
    if (len < 12 || m_abKey[0] >= 48 || !HasCodeRecord())
        return false;
    const WORD t = ReadLe<WORD>(p);
    const int cap = static_cast<int>(m_aPrice.size());
    std::vector<std::int32_t> price, cum;
    if (t == 0x0F00) {
        // one past day: date, its reference, the count and 20-byte records
        if (len < 20 || ReadLe<WORD>(p + 8) != m_wRequestSerial)
            return false;
        const int n = ReadLe<SHORT>(p + 18);
        if (n < 0)
            return false;
        // The count is capped by the day's minutes and by the whole records the packet holds. For
        // example, with len 120 and n 9, (120-20)/20 gives 5 records.
        const int k = std::min({n, cap, static_cast<int>((len - 20) / 20)});
        for (int i = 0; i < k; ++i) {
            price.push_back(ReadLe<std::int32_t>(p + 20 + 20 * i));
            cum.push_back(ReadLe<std::int32_t>(p + 24 + 20 * i));
        }
        m_nShownDate = ReadLe<std::int32_t>(p + 10);
        m_nRef = ReadLe<std::int32_t>(p + 14);
        m_bLoaded = true;
    } else {
        // the first K-line answer of a stock: after the bars and the day's volume and amount, the minute
        // count at bar end + 8 and the minutes at bar end + 208
        if ((t & 0x0F00) != 0x0900 || (t & 3) != 3 || (t & 0xF0) == 0xD0)
            return false;
        const int bars = ReadLe<SHORT>(p + 10);
        if (bars < 0)
            return false;
        const std::size_t end = 12 + 28 * static_cast<std::size_t>(bars);
        if (end + 10 > len)
            return false;
        const int n = ReadLe<SHORT>(p + end + 8);
        if (n < 0 || end + 208 > len)
            return false;
        // Each minute takes 8 bytes from end + 208. For example, with 2 bars end is 68, and a
        // 300-byte packet holds (300-68-208)/8 = 3 minutes.
        const int k = std::min({n, cap, static_cast<int>((len - end - 208) / 8)});
        for (int i = 0; i < k; ++i) {
            price.push_back(ReadLe<std::int32_t>(p + end + 208 + 8 * i));
            cum.push_back(ReadLe<std::int32_t>(p + end + 212 + 8 * i));
        }
        BYTE key[9];
        std::memcpy(key, m_abKey.data(), 7);
        key[7] = key[8] = 0xFF;
        // A K-line answer takes its reference and date from the tables instead of the packet.
        m_nRef = GetStockRefValue(Services().Securities(), key);
        if (const SESSIONTABLE* st = GetMarketSessionTable(Services().Securities(), m_abKey[0]))
            m_nShownDate = static_cast<int>(st->dwDate);
        m_bLoaded = true;
    }
    std::fill(m_aPrice.begin(), m_aPrice.end(), 0);
    std::fill(m_aVolume.begin(), m_aVolume.end(), 0);
    // Both series are zeroed first, so minutes beyond the new count read as empty.
    FillFromRecords(price.data(), cum.data(), static_cast<int>(price.size()));
    Averages(0);
    // The stamp is cleared so the next push is taken whatever its stamp.
    m_wStamp = 0;
    Feed(0);
    return true;
}

bool CTrendChartMini::OnQuote()
{
    // only the session's own day follows the pushes
    const SESSIONTABLE* st = GetMarketSessionTable(Services().Securities(), m_abKey[0]);
    // The push is read only after an answer, while the shown day is the session's day, and while
    // the quote table exists.
    if (!m_bLoaded || !st || m_nShownDate != static_cast<int>(st->dwDate) || !Services().Securities().pStockHq)
        return false;
    BYTE key[9];
    std::memcpy(key, m_abKey.data(), 7);
    key[7] = key[8] = 0xFF;
    if (!FindStockRecord(Services().Securities(), key, false))
        return false;
    const int idx = KeyCachedIndex(key);
    if (idx < 0)
        return false;
    const STOCKHQ& hq = Services().Securities().pStockHq[idx];
    // An unchanged nonzero stamp means nothing new since the last push.
    if (m_wStamp != 0 && hq.wStamp == m_wStamp)
        return false;
    m_wStamp = hq.wStamp;
    // Only a push whose tick bit 0 is set carries a minute update.
    if (!(hq.wTick & 1))
        return false;
    const int m = static_cast<int>(hq.Slot(1));
    if (m < 0 || m >= static_cast<int>(m_aPrice.size()))
        return false;
    const std::int32_t total = static_cast<std::int32_t>(hq.Slot(9));
    const std::int32_t last = static_cast<std::int32_t>(hq.Slot(8));
    const int before = m_nFilled;
    // A push for an earlier or the current minute updates the last filled minute.
    if (m < m_nFilled && m_nFilled > 0) {
        const auto i = static_cast<std::size_t>(m_nFilled - 1);
        if (last != 0)
            m_aPrice[i] = last;
        // The cumulative volume's growth since the last push is added.
        m_aVolume[i] += total - m_nCumVolume;
    } else {
        // A later minute fills the gap first and becomes the new end.
        FillGapTo(m);
        const auto i = static_cast<std::size_t>(m);
        m_aPrice[i] = last != 0 ? last : m_nRef;
        m_aVolume[i] = total - m_nCumVolume;
        m_nFilled = m + 1;
    }
    m_nCumVolume = total;
    // The last minute may have changed, so averages are redone from the one before the old end,
    // and the panes are redrawn from one minute earlier still.
    Averages(std::max(0, before - 1));
    Feed(std::max(0, before - 2));
    return true;
}

void CTrendChartMini::LayoutPanes()
{
    const CRect r = m_position;
    const int h = r.Height();
    // The volume pane takes the lower 40 percent of the height. For example, h 200 gives 80
    // pixels.
    const int volTop = r.bottom - static_cast<int>(std::lround(0.4 * h));
    m_pVolume->MoveTo(CRect(r.left, volTop, r.right, r.bottom - 1));
    m_pPrice->MoveTo(CRect(r.left, r.top, r.right, volTop - 1 + 10));
}

void CTrendChartMini::Draw(CDC* pDC, const CRect& clip)
{
    for (CTrendPane* p : m_apPanes) {
        CRect meet;
        if (!p->m_rcPos.IsRectEmpty() && meet.IntersectRect(&p->m_rcPos, &clip))
            p->Draw(pDC, clip);
    }
    // The date is drawn only when one is known and the chart has a size.
    if (m_nShownDate == 0 || m_position.IsRectEmpty())
        return;
    // the day shown, at the top right
    char buf[16];
    // The date is zero-padded to eight digits.
    std::snprintf(buf, sizeof buf, "%08ld", static_cast<long>(m_nShownDate));
    CFont* old = pDC->SelectObject(SysCtrlGetFont(22));
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(Services().Color(20));
    TEXTMETRIC tm{};
    pDC->GetTextMetrics(&tm);
    CRect tr(m_position.left, m_position.top, m_position.right - 5,
             m_position.top + std::max(16, static_cast<int>(tm.tmHeight)));
    pDC->DrawText(buf, -1, &tr, DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    pDC->SelectObject(old);
}

int CTrendChartMini::HitTest(int x, int y, CBasePageView*, int flags)
{
    // A click counts only inside the chart and only when the flags share a bit with 0xA1.
    if (!m_position.PtInRect(CPoint(x, y)) || !(flags & 0xA1))
        return 0;
    if (m_pHost)
        m_pHost->PostMessage(WM_COMMAND, ID_TOGGLE_MINI_TREND, 0);
    return 1;
}
