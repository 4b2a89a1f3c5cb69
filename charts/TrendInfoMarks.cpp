/*
 * Keeps one security's information marks as a flat byte buffer of 80-byte records: OnAnswer fills
 * it, and At, TipAt, ShowTip, ShowList and Draw read it. Each record's time at offset 4 becomes a
 * column of the price panel through MinuteToBarIndex and MinuteToX. Draw and At compute the same
 * x, so the hit test matches the drawn icons. m_nTipMark holds the mark whose tip is showing.
 * ShowTip reads it to skip showing the same tip again, and ShowList reads it to preselect that
 * mark. OnAnswer and Clear reset it because record indices change.
 */
#include "charts/TrendInfoMarks.h"

#include "pages/PageServices.h"
#include "charts/DrawChart.h"
#include "market/Log.h"
#include "market/StockInfoFiles.h"
#include "market/StockTables.h"
#include "pages/FrameServices.h"
#include "pages/SysControl.h"
#include "platform/core/Codec.h"
#include "platform/ui/MeasureDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
// Copies through memcpy so a field at any byte offset of the answer can be read without an aligned
// pointer; the bytes are taken in host order.
template <class T>
T ReadAt(const BYTE* p)
{
    T v{};
    std::memcpy(&v, p, sizeof v);
    return v;
}

// "hh:mm " of a mark and its bounded text (GBK)
std::pair<std::string, std::string> MarkTexts(const BYTE* rec)
{
    // The i32 holds hhmmss, and dividing by 100 drops the seconds: 93015 gives 930, printed as
    // "09:30 ".
    const int hhmm = ReadAt<std::int32_t>(rec + 4) / 100;
    char head[16];
    std::snprintf(head, sizeof head, "%02d:%02d ", hhmm / 100 % 100, hhmm % 100);
    // The text starts at byte 8, and strnlen stops at 72 bytes, so an unterminated text still ends
    // inside its record (8 + 72 = 80).
    const char* text = reinterpret_cast<const char*>(rec + 8);
    return {head, std::string(text, strnlen(text, 72))};
}

// The flag the frame's tip window carries while it shows a mark; ShowTip and ShowList test it so a
// tip of another kind is left alone.
constexpr BYTE kInfoTip = 16;
constexpr WORD kMarkTag = 0x73F3;
} // namespace

bool CTrendInfoMarks::OnAnswer(const BYTE* p, std::size_t len, const BYTE* key7)
{
    // Takes only markets below 48, answers at least as long as the 72-byte header, the tag at
    // offset 8, and a 7-byte key at offset 10 equal to key7.
    if (!p || !key7 || key7[0] >= 48 || len < 72 || ReadAt<WORD>(p + 8) != kMarkTag ||
        std::memcmp(p + 10, key7, 7) != 0)
        return false;
    // The record count follows the key directly (10 + 7).
    const std::int32_t n = ReadAt<std::int32_t>(p + 17);
    // The count may not exceed the whole records after the header: len 232 allows (232 - 72) / 80
    // = 2. A negative count is caught before the unsigned cast.
    if (n < 0 || static_cast<std::size_t>(n) > (len - 72) / kRecordSize) {
        WriteLog("trend marks dropped: count past the answer's end");
        return false;
    }
    const BYTE* from = p + 72;
    const BYTE* to = from + kRecordSize * static_cast<std::size_t>(n);
    if (ReadAt<WORD>(p) & 1)
        m_aMarks.assign(from, to);
    else
        m_aMarks.insert(m_aMarks.end(), from, to);
    // Replacing or appending can move records to other indices, so the remembered tip mark no
    // longer names the same one.
    m_nTipMark = -1;
    return true;
}

void CTrendInfoMarks::Clear()
{
    m_aMarks.clear();
    m_nTipMark = -1;
}

int CTrendInfoMarks::MinuteX(const CChartPanelBase& price, const SecurityTableViews& views, BYTE market,
                             std::size_t at) const
{
    // at is the record's byte offset. Its hhmm becomes minutes since midnight: 1305 gives 13 * 60
    // + 5 = 785.
    const int hhmm = ReadAt<std::int32_t>(&m_aMarks[at + 4]) / 100;
    return price.MinuteToX(MinuteToBarIndex(views, market, hhmm / 100 * 60 + hhmm % 100));
}

int CTrendInfoMarks::At(const CChartPanelBase& price, const SecurityTableViews& views, BYTE market, int x, int y) const
{
    // Icons are drawn from the inner top down, so only an 11-pixel band there can hit one.
    if (market >= 48 || m_aMarks.empty() || y < price.m_rcInner.top || y > price.m_rcInner.top + 10)
        return -1;
    // the mark whose drawn icon lies under the mouse (the nearest when icons overlap)
    int best = -1, bestDist = kHalfWidth + 1;
    for (std::size_t i = 0; i + kRecordSize <= m_aMarks.size(); i += kRecordSize) {
        // A negative x is a minute that is not on the axis, and it is skipped.
        const int mx = MinuteX(price, views, market, i);
        if (mx >= 0 && std::abs(x - mx) < bestDist) {
            bestDist = std::abs(x - mx);
            best = static_cast<int>(i / kRecordSize);
        }
    }
    return best;
}

std::string CTrendInfoMarks::TipAt(const CChartPanelBase& price, const SecurityTableViews& views, BYTE market, int x,
                                   int y) const
{
    const int i = At(price, views, market, x, y);
    if (i < 0)
        return {};
    const auto [head, text] = MarkTexts(&m_aMarks[static_cast<std::size_t>(i) * kRecordSize]);
    return head + text;
}

bool CTrendInfoMarks::ShowTip(const CChartPanelBase& price, const SecurityTableViews& views, BYTE market, int x, int y,
                              CWnd* pView)
{
    if (!FrameTip())
        return false;
    const int i = At(price, views, market, x, y);
    if (i < 0) {
        if (FrameTip()->IsShown() && FrameTip()->m_nFlag == kInfoTip)
            FrameTip()->Hide();
        m_nTipMark = -1;
        return false;
    }
    // The same mark's tip already showing is left as it is, with no new Measure.
    if (FrameTip()->IsShown() && FrameTip()->m_nFlag == kInfoTip && m_nTipMark == i)
        return true;
    const BYTE* rec = &m_aMarks[static_cast<std::size_t>(i) * kRecordSize];
    const auto [head, text] = MarkTexts(rec);
    CPoint sp(x + 5, y);
    if (pView)
        pView->ClientToScreen(&sp);
    m_nTipMark = i;
    // The caption stays GBK while the body is converted to UTF-8. The raw hhmmss and the kInfoTip
    // flag go with them.
    FrameTip()->Measure(sp.x, sp.y, head, GbkToUtf8(text), static_cast<DWORD>(ReadAt<std::int32_t>(rec + 4)), kInfoTip);
    return true;
}

bool CTrendInfoMarks::ShowList(const BYTE* key7, CWnd* pView)
{
    const int n = Count();
    // A list opens only from a showing mark tip, so a double click elsewhere does nothing.
    if (!FrameTip() || !FrameTip()->IsShown() || FrameTip()->m_nFlag != kInfoTip || n == 0)
        return false;
    IFrameServices* f = CServicesOfWindow(pView).Services().Frame();
    if (!f)
        return false;
    std::vector<InfoItem> items(static_cast<std::size_t>(n));
    // The records are copied byte for byte into the items, n of them.
    std::memcpy(items.data(), m_aMarks.data(), items.size() * sizeof(InfoItem));
    const int selected = m_nTipMark >= 0 && m_nTipMark < n ? m_nTipMark : -1;
    // The tip is hidden before the list opens.
    FrameTip()->Hide();
    f->ShowStockInfoList(key7, items, selected, pView, 32);
    return true;
}

void CTrendInfoMarks::Draw(CDC* pDC, const CChartPanelBase& price, const SecurityTableViews& views, BYTE market) const
{
    // Icons sit one pixel below the inner top, at the same x that At measures from.
    for (std::size_t i = 0; i + kRecordSize <= m_aMarks.size(); i += kRecordSize)
        if (const int x = MinuteX(price, views, market, i); x >= 0)
            DrawTriangle(pDC, x, price.m_rcInner.top + 1, kHalfWidth, false);
}
