/*
 * Keeps and paints the list of one security's recent deals. SetRows picks the security and the day
 * total the list starts after. OnAnswer rebuilds the rows from an answer whose serial matches the
 * request, and OnQuoteUpdate appends one deal per new push. Append formats every row and Draw
 * paints the newest that fit. The methods share m_nLastCum, the day total the rows reach (-1 when
 * unknown), and m_wStamp, the last push handled; rows are capped at kMaxRows, and the list is
 * cleared when a new trading day shows up.
 */
#include "charts/DrawTickTable.h"
#include "pages/PageServices.h"
#include "pages/SecurityKey.h"

#include "charts/core/TickCore.h"
#include "comm/BvComm.h"
#include "market/ContractLookups.h"
#include "market/Log.h"
#include "market/StockTables.h"
#include "market/Utils.h"
#include "pages/BasePageView.h"
#include "pages/SysControl.h"
#include "pages/core/Formatters.h"
#include "platform/core/Resource.h"
#include "platform/ui/DC.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string DealKindText(char side, std::int32_t v, std::int32_t d, bool longForm)
{
    // The equal and opposite cases come before the size test. With side '-', v = 8 and d = 2 the
    // result is "空开"; with d = -2 it is "多平"; with v = 2 and d = 8 it is the dashes.
    if (v == d)
        return longForm ? "双边开仓" : "双开";
    if (v == -d)
        return longForm ? "双边平仓" : "双平";
    if (v != 0 && d == 0)
        return "换手";
    if (v <= std::abs(d))
        return longForm ? "--------" : "----";
    if (side == '+')
        return d < 0 ? (longForm ? "空头平仓" : "空平") : (longForm ? "多头开仓" : "多开");
    if (side == '-')
        return d > 0 ? (longForm ? "空头开仓" : "空开") : (longForm ? "多头平仓" : "多平");
    return longForm ? "--------" : "----";
}

void CDrawTickTable::SetRows(const BYTE* keys, int count, CBasePageView* pView)
{
    // Everything from the previous security is reset before the new key, if any, is read.
    m_aRows.clear();
    m_nLastCum = -1;
    m_wStamp = 0;
    m_bHasKey = keys && count > 0;
    if (m_bHasKey) {
        std::memcpy(m_abKey, keys, 7);
        auto key = SecurityKey9(keys);
        std::int16_t dec = 2;
        BYTE flags = 0;
        // The divisor is kept at 1 or more, since prices are divided by it when formatted.
        m_nDivisor = std::max(1, GetKeyExchangeInfo(Services().Securities(), key.data(), &dec, &flags));
        m_nDecimals = dec;
        // Flags apply only when the key's first byte passes this test; otherwise the kind is 0,
        // and Append and OnAnswer treat the security as having no cumulative-volume difference to
        // skip.
        m_byKind = m_abKey[0] >= 48 ? flags : 0;
        const STOCKCODE* rec = FindStockRecord(Services().Securities(), key.data(), false);
        // Two reserved record bytes, low byte first, give the volume scale; with no record it is
        // 1.
        m_nScale = rec ? (rec->abReserved[0] | (rec->abReserved[1] << 8)) : 1;
        // the deals the list shows are those after the day total the page opened on (a record that
        // shows none yet, not yet filled or before the day's first deal, leaves the first push's deal
        // to say what it dealt)
        m_nLastCum = RecordNow().nTotal;
        // A zero total is turned into -1, so Dealt takes the first push's own deal instead of
        // differencing against zero.
        if (m_nLastCum == 0)
            m_nLastCum = -1;
    }
    InvalidateIn(pView);
}

CDrawTickTable::RecordState CDrawTickTable::RecordNow() const
{
    RecordState now;
    auto key = SecurityKey9(m_abKey);
    const SecurityTableViews& views = Services().Securities();
    const STOCKCODE* rec = FindStockRecord(views, key.data(), false);
    if (!rec)
        return now;
    if (IsStock()) {
        // The record's place in the code table is its index into the quote table; anything out of
        // range leaves the default state.
        const int idx = views.pStockCode ? static_cast<int>(rec - views.pStockCode) : -1;
        if (views.pStockHq && idx >= 0 && idx < views.nStockCount)
            now.nTotal = static_cast<std::int32_t>(views.pStockHq[idx].Slot(9));
        return now;
    }
    const int idx = views.pQhCode ? static_cast<int>(rec - views.pQhCode) : -1;
    if (!views.pQhHq || idx < 0 || idx >= views.nQhCount)
        return now;
    now.nTotal = static_cast<std::int32_t>(views.pQhHq[idx].Slot(9));
    now.nTime = static_cast<std::int32_t>(views.pQhHq[idx].Slot(1));
    now.dwDayOffset = GetContractDayOffset(views, idx);
    return now;
}

void CDrawTickTable::OnCommData(LPARAM lParam, CBasePageView* pView)
{
    const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
    // Only complete packets are parsed; partial ones are left for a later event.
    if (!ev || ev->State() != BV_PACKET_COMPLETE)
        return;
    OnAnswer(reinterpret_cast<const BYTE*>(ev->strPacket.data()), ev->strPacket.size(), pView);
}

bool CDrawTickTable::OnAnswer(const BYTE* p, std::size_t len, CBasePageView* pView)
{
    // The answer needs at least its type (bytes 0–1) and serial (bytes 8–9); an answer to any
    // other request is ignored.
    if (!m_bHasKey || !p || len < 10)
        return false;
    WORD t = 0, serial = 0;
    std::memcpy(&t, p, 2);
    std::memcpy(&serial, p + 8, 2);
    if (serial != m_wRequestSerial)
        return false;
    std::vector<TICKRECORD> ticks;
    std::int32_t answerTotal = 0; // the day total the answer's ticks end at, when it says
    std::string why;
    // Three packet types carry ticks; the last is accepted only for stocks, and every other type
    // returns false without touching the rows.
    if (t == 0x0401 || t == 0x0403) {
        MinuteAnswer a;
        if (!ParseMinuteAnswer(p, len, a, &why)) {
            WriteLog(("tick answer dropped: " + why).c_str());
            return false;
        }
        ticks = a.aTicks;
    } else if ((t & 0x0900) == 0x0900 && (t & 3) == 3 && (t & 0xFFF3) == 0x8913) {
        MinuteTickAnswer a;
        if (!ParseMinuteTickAnswer(p, len, a, &why)) {
            WriteLog(("tick answer dropped: " + why).c_str());
            return false;
        }
        ticks = a.aTicks;
        answerTotal = static_cast<std::int32_t>(a.dwCumVol);
    } else if (IsStock() && (t & 0x0F00) == 0x0900 && (t & 3) == 3) {
        if (!ParseKLineAnswerTicks(p, len, ticks, &why)) {
            WriteLog(("tick answer dropped: " + why).c_str());
            return false;
        }
    } else {
        return false;
    }
    const RecordState now = RecordNow();
    if (!IsStock()) {
        // the contract's trading day is the one its record's time lies in (a night session opens the
        // next one); a record not yet timed by a push: the answer's newest tick dates the day instead
        // of the answer being dropped (its ticks would otherwise show only after the next request)
        std::int32_t t = now.nTime;
        // With no timed record, the newest tick's time is used; if that is also missing, or the
        // record has no total, the answer is dropped.
        if (t <= 0)
            for (const TICKRECORD& r : ticks)
                t = std::max<std::int32_t>(t, std::int32_t{r.nTime});
        if (t <= 0 || now.nTotal < 0)
            return false;
        m_dwDayOffset = now.dwDayOffset;
        m_nTradingDate = ContractTradingDate(t, m_dwDayOffset);
    }
    m_aRows.clear();
    m_nLastCum = 0;
    std::size_t from = 0;
    bool differencing = false;
    // Only kind 0 with a nonzero first volume is differenced. Example, with a full answer of
    // cumulative volumes 1000, 1300, 1300, 1500: 1000 is the base, and the deals are 300 and 200,
    // with the repeat skipped.
    if (m_byKind == 0 && !ticks.empty() && ticks[0].nVolume != 0) {
        differencing = true;
        // a share's records carry the day's cumulative volume: the first one's only tells where the
        // others start, unless the records did not fill the answer, when it is the day's first deal
        const auto dealt =
            std::count_if(ticks.begin(), ticks.end(), [](const TICKRECORD& r) { return r.dwPrice != 0; });
        // A short answer starts from 0, so its first tick counts as that deal's whole volume.
        if (dealt >= kAnswerTicks) {
            m_nLastCum = ticks[0].nVolume;
            from = 1;
        }
    }
    // At most kAnswerTicks ticks are used; ticks with no price, or from an earlier trading day for
    // a contract, are skipped.
    for (std::size_t i = from; i < ticks.size() && i < static_cast<std::size_t>(kAnswerTicks); ++i) {
        TICKRECORD r = ticks[i];
        if ((!IsStock() && ContractTradingDate(r.nTime, m_dwDayOffset) < m_nTradingDate) || r.dwPrice == 0)
            continue;
        if (differencing) {
            // A zero or negative cumulative volume is skipped without moving the base.
            if (r.nVolume < 1)
                continue;
            const std::int32_t d = r.nVolume - m_nLastCum;
            m_nLastCum = r.nVolume;
            if (d < 1)
                continue;
            r.nVolume = d;
        }
        // Kind bit 0x04 clears every volume, so these rows show 0.
        if (m_byKind & 0x04)
            r.nVolume = 0;
        if (m_byKind != 0 && i == 10 && r.nTime < ticks[9].nTime)
            continue;
        Append(r);
    }
    // the pushes after the answer list the deals beyond its ticks: beyond the day total the answer
    // gives (a share's cumulative volumes, a contract's minute answer's total) or, for an answer that
    // does not say, the one the record holds now (a record not yet pushed to may lag the answer)
    if (!differencing)
        m_nLastCum = answerTotal > 0 ? answerTotal : (now.nTotal > 0 ? now.nTotal : -1);
    InvalidateIn(pView);
    return true;
}

void CDrawTickTable::OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views)
{
    if (!m_bHasKey)
        return;
    auto key = SecurityKey9(m_abKey);
    const STOCKCODE* rec = FindStockRecord(views, key.data(), false);
    if (!rec)
        return;
    TICKRECORD r{};
    if (IsStock()) {
        const int idx =
            Services().Securities().pStockCode ? static_cast<int>(rec - Services().Securities().pStockCode) : -1;
        if (!Services().Securities().pStockHq || idx < 0 || idx >= Services().Securities().nStockCount)
            return;
        const STOCKHQ& hq = Services().Securities().pStockHq[idx];
        const auto cum = static_cast<std::int32_t>(hq.Slot(9));
        // A push is taken once per stamp, only with the tick bit set, and for a stock only when
        // the total has moved.
        if (hq.wStamp == m_wStamp || !(hq.wTick & 1) || cum == m_nLastCum)
            return;
        // The stamp is kept before the deal test, so a push with no deal is not looked at again.
        m_wStamp = hq.wStamp;
        const std::int32_t d = Dealt(cum, static_cast<std::int32_t>(hq.Slot(4)));
        if (d < 1)
            return;
        // The minute bar index takes the low 13 bits and the two side bits go above it; Append
        // reads the same bits back.
        r.wIndex = static_cast<WORD>((hq.Slot(1) & 0x1FFF) | ((hq.wTick & 0x10) ? 0x2000 : 0) |
                                     ((hq.wTick & 0x20) ? 0x4000 : 0));
        r.dwPrice = hq.Slot(8);
        r.nVolume = d;
    } else {
        const int idx = Services().Securities().pQhCode ? static_cast<int>(rec - Services().Securities().pQhCode) : -1;
        if (!Services().Securities().pQhHq || idx < 0 || idx >= Services().Securities().nQhCount)
            return;
        const QHHQ& hq = Services().Securities().pQhHq[idx];
        if (hq.wStamp == m_wStamp || !(hq.wTick & 1))
            return;
        m_wStamp = hq.wStamp;
        const char side = (hq.wTick & 0x10) ? '-' : ((hq.wTick & 0x20) ? '+' : ' ');
        // A contract's side character travels in wIndex's low byte.
        r.wIndex = static_cast<WORD>(static_cast<BYTE>(side));
        r.dwPrice = hq.Slot(8);
        r.nVolume = Dealt(static_cast<std::int32_t>(hq.Slot(9)), static_cast<std::int32_t>(hq.Slot(4)));
        r.nTime = static_cast<std::int32_t>(hq.Slot(1));
        // Only kind 2 carries an open-interest change; other contracts show none.
        r.nOiChange = m_byKind == 2 ? static_cast<std::int32_t>(hq.Slot(31)) : 0;
        if (r.nVolume < 1)
            return;
        // a deal of a later trading day than the rows (a night's first after a record whose day total
        // was already the new day's 0) starts the list again as well
        m_dwDayOffset = GetContractDayOffset(views, idx);
        // The dates are compared with the freshly read day offset, so a night session's first deal
        // starts a new list.
        if (!m_aRows.empty() &&
            ContractTradingDate(r.nTime, m_dwDayOffset) > ContractTradingDate(m_aRows.back().rec.nTime, m_dwDayOffset))
            m_aRows.clear();
    }
    Append(r);
    InvalidateIn(pView);
}

std::int32_t CDrawTickTable::Dealt(std::int32_t cum, std::int32_t deal)
{
    if (m_nLastCum < 0) {
        // With no base yet, the push's own deal volume is used and its total becomes the base.
        m_nLastCum = cum;
        return deal;
    }
    bool newDay = false;
    const DWORD d = DealtSince(static_cast<DWORD>(m_nLastCum), static_cast<DWORD>(cum), &newDay);
    m_nLastCum = cum;
    // the list holds one trading day: the day before's rows go with its open
    if (newDay)
        m_aRows.clear();
    // The difference is capped at the int32 maximum before the cast, so a huge DWORD never turns
    // negative.
    return static_cast<std::int32_t>(std::min<DWORD>(d, 0x7FFFFFFF));
}

void CDrawTickTable::Append(const TICKRECORD& t)
{
    Row row;
    row.rec = t;
    char buf[48];
    if (IsStock()) {
        const int minute = BarIndexToMinute(Services().Securities(), m_abKey[0], t.wIndex & 0x1FFF);
        // The % 24 wraps a minute count past midnight into a clock hour.
        std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60 % 24, minute % 60);
    } else {
        const time_t tt = t.nTime;
        std::tm tm{};
        localtime_r(&tt, &tm);
        std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
    }
    row.strTime = buf;
    auto key = SecurityKey9(m_abKey);
    const std::int32_t ref = GetStockRefValue(Services().Securities(), key.data());
    // Kind bit 0x08 picks the signed price form; both forms lead with the mark that Draw reads.
    if (m_byKind & 0x08)
        FormatPriceVsRefSigned(static_cast<std::int32_t>(t.dwPrice), ref, m_nDivisor, m_nDecimals, buf);
    else
        FormatPriceVsRef(static_cast<std::int32_t>(t.dwPrice), ref, m_nDivisor, m_nDecimals, buf);
    row.strPrice = buf;
    // A stock's scale falls back to 100 when unset; a contract's is at least 1. For example, 1500
    // lots with side '+' and scale 100 give "+15".
    const int scale = IsStock() ? (m_nScale < 1 ? 100 : m_nScale) : std::max(1, m_nScale);
    char side = ' ';
    if (IsStock())
        side = (t.wIndex & 0x2000) ? '-' : ((t.wIndex & 0x4000) ? '+' : ' ');
    else
        side = static_cast<char>(t.wIndex & 0xFF);
    std::snprintf(buf, sizeof buf, "%c%d", side, t.nVolume / scale);
    row.strVolume = buf;
    if (m_byKind == 2) {
        std::snprintf(buf, sizeof buf, "%+d", t.nOiChange);
        row.strOi = buf;
        // The kind is judged on unscaled lots. With v = 10 and an OI change of 4, opens are
        // (10+4)/2 = 7 and closes (10-4)/2 = 3, neither below 0.
        row.strKind = DealKindText(side, t.nVolume, t.nOiChange, false);
        row.strOpen = std::to_string(std::max(0, (t.nVolume + t.nOiChange) / 2));
        row.strClose = std::to_string(std::max(0, (t.nVolume - t.nOiChange) / 2));
    }
    // When full, the oldest row is dropped so the newest always fits.
    if (static_cast<int>(m_aRows.size()) >= kMaxRows)
        m_aRows.erase(m_aRows.begin());
    m_aRows.push_back(std::move(row));
}

// Each row is 18 pixels and the header takes one, so a height of 200 gives 11 - 1 = 10 rows.
int CDrawTickTable::VisibleRows() const { return std::max(0, m_position.Height() / 18 - 1); }

int CDrawTickTable::HitTest(int x, int y, CBasePageView* pView, int flags)
{
    // Only flag 0x20 with the point inside the table acts, and every path returns 0.
    if (!(flags & 0x20) || !m_position.PtInRect(CPoint(x, y)))
        return 0;
    if (IsStock()) {
        if (CWnd* host = pView ? pView : m_pHost)
            host->PostMessage(WM_COMMAND, ID_TOGGLE_MINI_TREND, 0);
    } else {
        // A contract toggles between the single "仓" column and the "开"/"平" pair.
        m_bOiColumn = !m_bOiColumn;
        InvalidateIn(pView);
    }
    return 0;
}

void CDrawTickTable::Draw(CDC* pDC, const CRect&)
{
    if (m_position.IsRectEmpty())
        return;
    pDC->FillSolidRect(&m_position, Services().Color(1));
    CFont* old = pDC->SelectObject(SysCtrlGetFont(3));
    pDC->SetBkMode(TRANSPARENT);
    const bool futures = m_byKind == 2;
    std::vector<const char*> heads = {"时间", "价", "量"};
    if (futures && m_bOiColumn)
        heads.push_back("仓");
    else if (futures)
        heads.insert(heads.end(), {"开", "平"});
    const int cols = static_cast<int>(heads.size());
    const int w = m_position.Width();
    auto colRect = [&](int c, int top) {
        // the columns leave room at the right for the side mark behind the volume
        const int left = m_position.left + 2 + (w - 16) * c / cols;
        const int right = m_position.left + 2 + (w - 16) * (c + 1) / cols;
        return CRect(left, top, right, top + 18);
    };
    pDC->SetTextColor(Services().Color(33));
    for (int c = 0; c < cols; ++c) {
        CRect r = colRect(c, m_position.top);
        pDC->DrawText(heads[static_cast<std::size_t>(c)], -1, &r,
                      (c == 0 ? DT_LEFT : DT_RIGHT) | DT_SINGLELINE | DT_VCENTER);
    }
    CPen rule(PS_SOLID, 1, Services().Color(37));
    CPen* oldPen = pDC->SelectObject(&rule);
    pDC->MoveTo(m_position.left, m_position.top + 18);
    pDC->LineTo(m_position.right, m_position.top + 18);
    pDC->MoveTo(m_position.left, m_position.top);
    pDC->LineTo(m_position.right, m_position.top);
    pDC->MoveTo(m_position.left, m_position.top);
    pDC->LineTo(m_position.left, m_position.bottom);
    pDC->SelectObject(oldPen);
    // the newest rows that fit, the last at the bottom
    const int visible = VisibleRows();
    // When the rows outnumber what fits, the oldest are left out so the newest end at the bottom.
    const int first = std::max(0, static_cast<int>(m_aRows.size()) - visible);
    auto colourOf = [this](char mark) { return Services().Color(mark == '+' ? 16 : (mark == '-' ? 18 : 17)); };
    for (int i = first; i < static_cast<int>(m_aRows.size()); ++i) {
        const Row& row = m_aRows[static_cast<std::size_t>(i)];
        const int top = m_position.top + 18 + (i - first) * 18;
        std::vector<std::pair<std::string, COLORREF>> cells = {
            {row.strTime, Services().Color(20)},
            {row.strPrice.size() > 1 ? row.strPrice.substr(1) : row.strPrice,
             colourOf(row.strPrice.empty() ? ' ' : row.strPrice[0])},
            {row.strVolume.size() > 1 ? row.strVolume.substr(1) : row.strVolume, Services().Color(9)},
        };
        if (futures && m_bOiColumn)
            cells.emplace_back(row.strOi, Services().Color(66));
        else if (futures)
            cells.insert(cells.end(), {{row.strOpen, Services().Color(16)}, {row.strClose, Services().Color(18)}});
        for (int c = 0; c < cols && c < static_cast<int>(cells.size()); ++c) {
            CRect r = colRect(c, top);
            pDC->SetTextColor(cells[static_cast<std::size_t>(c)].second);
            const std::string& s = cells[static_cast<std::size_t>(c)].first;
            pDC->DrawText(s.c_str(), -1, &r, (c == 0 ? DT_LEFT : DT_RIGHT) | DT_SINGLELINE | DT_VCENTER);
        }
        // the deal's side beside its volume: a small up or down mark
        const char side = row.strVolume.empty() ? ' ' : row.strVolume[0];
        if (side == '+' || side == '-') {
            const CRect vr = colRect(2, top);
            pDC->SetTextColor(colourOf(side));
            // The mark sits in a 12-pixel box just right of the volume column, inside the strip
            // colRect leaves free.
            CRect mr(vr.right + 1, vr.top, vr.right + 13, vr.bottom);
            pDC->DrawText(side == '+' ? "↑" : "↓", -1, &mr, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        }
    }
    pDC->SelectObject(old);
}
