/*
 * Builds and draws the right-hand column beside a technical chart: a two-line name header, a quote
 * pane of label and value pairs, and a rolling list of the latest deals. EntriesFor picks one of
 * three static pair sets per security, Layout stacks the three rectangles from the line height and
 * that set's size, and Draw paints them inside a clip. SetSecurity resets the deal state.
 * OnQuoteUpdate then appends deals from pushes by comparing each record's stamp and volume with
 * the last ones seen, while TakeTicks replaces the whole list from an answer's tick records. Every
 * reading builds a fresh field context from the stored key, so only the deals and the last stamp
 * and volume persist between calls.
 */
#include "charts/TechRightPanes.h"

#include "market/ColumnDefs.h"
#include "market/StockTables.h"
#include "pages/SysControl.h"
#include "pages/core/FieldValues.h"
#include "pages/core/Formatters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// unit flags: a price compared with the reference, a percentage (compared), a plain number
constexpr BYTE P = 0x11, PCT = 0x21, N = 0x00;

// Draw puts entry i beside entry i + 19, so each volume in the right half must sit at the same
// position as its price in the left half (19 entries each, 38 in all).
const std::vector<CTechRightPanes::Entry> kStock = {
    // left: the book's ask and bid prices, then the day's figures
    {249, "委比", PCT},
    {29, "  ⑤", P},
    {27, "  ④", P},
    {21, "  ③", P},
    {19, "  ②", P},
    {17, "卖①", P},
    {11, "买①", P},
    {13, "  ②", P},
    {15, "  ③", P},
    {23, "  ④", P},
    {25, "  ⑤", P},
    {8, "最新", P},
    {254, "涨跌", P},
    {253, "涨%", PCT},
    {242, "震%", 0x20},
    {9, "总量", N},
    {10, "金额", N},
    {247, "量比", 0x20},
    {2, "外盘", N},
    // right: the volumes at those prices, then the rest
    {248, "委差", N},
    {30, "", N},
    {28, "", N},
    {22, "", N},
    {20, "", N},
    {18, "", N},
    {12, "", N},
    {14, "", N},
    {16, "", N},
    {24, "", N},
    {26, "", N},
    {246, "均价", P},
    {5, "开盘", P},
    {6, "最高", P},
    {7, "最低", P},
    {203, "净资", N},
    {209, "换手", 0x20},
    {207, "市盈", N},
    {3, "内盘", N}};

// These 22 entries draw as 11 lines, entry i beside entry i + 11, so 卖① (17) pairs with 18 and 买①
// (11) with 12.
const std::vector<CTechRightPanes::Entry> kContract = {
    {17, "卖①", P},   {11, "买①", P},   {249, "委比", PCT}, {8, "最新", P},    {9, "总量", N},   {23, "持仓", N},
    {252, "增仓", N}, {2, "外盘", N},   {3, "内盘", N},     {251, "开仓", N},  {250, "平仓", N}, {18, "", N},
    {12, "", N},      {248, "委差", N}, {254, "涨跌", P},   {253, "涨%", PCT}, {246, "均价", P}, {5, "开盘", P},
    {6, "最高", P},   {7, "最低", P},   {26, "昨结", P},    {1, "时间", N}};

// Four lines: 买 beside 卖, 最新 beside 开盘, 涨% beside 最高, 涨跌 beside 最低.
const std::vector<CTechRightPanes::Entry> kNoBook = {{11, "买", P}, {8, "最新", P}, {253, "涨%", PCT}, {254, "涨跌", P},
                                                     {17, "卖", P}, {5, "开盘", P}, {6, "最高", P},    {7, "最低", P}};

// the catalogue's column of a field gives its units; a field without one takes the entry's
COLUMNKEY KeyOf(const CTechRightPanes::Entry& e)
{
    // The first catalogue column with the same field wins; field 0 never matches and always takes
    // the fallback.
    for (const COLUMNKEY& k : g_ColumnDefs.aKeys)
        if (k.wField == e.wField && k.wField != 0)
            return k;
    return COLUMNKEY{e.wField, e.byAttr, 0, 1, 0, -1};
}

// the mark without the arrow bits a tick column may carry
COLORREF MarkColour(char mark)
{
    // Only the low six bits are compared, so a mark carrying arrow bits still colours as its sign;
    // 0x6B & 0x3F gives 0x2B, which is '+'. Any other byte, including 0 and ' ', takes the third
    // colour.
    const char m = static_cast<char>(mark & 0x3F);
    return SysCtrlGetColor(m == '+' ? 16 : m == '-' ? 18 : 17);
}

// a cell's text without its mark byte, and the mark
std::string Unmarked(const std::string& text, char* mark) { return ShownFieldText(text, mark); }

} // namespace

const std::vector<CTechRightPanes::Entry>& CTechRightPanes::EntriesFor(const BYTE* key7)
{
    // A null key or a first byte below 48 takes the stock set without any lookup.
    if (!key7 || key7[0] < 48)
        return kStock;
    // The lookup needs a 9-byte key, so the two bytes after the seven given are filled with 0xFF.
    BYTE key[9];
    std::memcpy(key, key7, 7);
    key[7] = key[8] = 0xFF;
    // An unfound record gives -1, and the index is bounds-checked before g_pQhInfo is read; any
    // failure falls through to the full contract set.
    const int idx = FindStockRecord(key, false) ? KeyCachedIndex(key) : -1;
    // a contract whose information says it has no book shows the short set
    if (idx >= 0 && idx < g_nQhCount && g_pQhInfo && (g_pQhInfo[idx].bFlags & 0x04))
        return kNoBook;
    return kContract;
}

int CTechRightPanes::ColumnWidth(const BYTE* key7)
{
    // Example: first byte 53 gives 245, 50 gives 240, and 70 or a null key gives 220.
    const BYTE m = key7 ? key7[0] : 0;
    if (m == 53)
        return 245;
    if (m >= 48 && m <= 63)
        return 240;
    return 220;
}

void CTechRightPanes::SetSecurity(const BYTE* key9, const std::string& relativeMark)
{
    // The caller must pass nine bytes; the tenth is zeroed because QuoteCells and the update
    // methods read all ten as a row.
    std::memcpy(m_key.data(), key9, 9);
    m_key[9] = 0;
    m_strMark = relativeMark;
    m_aDeals.clear();
    // With m_bSeen cleared, the next push only sets the baseline and adds no deal.
    m_bSeen = false;
    m_wLastStamp = 0;
    m_dwLastVolume = 0;
}

void CTechRightPanes::Layout(const CRect& rc, CDC* dc)
{
    m_rcAll = rc;
    if (dc) {
        CFont* old = dc->SelectObject(SysCtrlGetFont(3));
        TEXTMETRIC tm{};
        dc->GetTextMetrics(&tm);
        dc->SelectObject(old);
        // Without a DC, the previous line height (18 at start) stays; with one, it is never below
        // 12.
        m_nLine = std::max(12, static_cast<int>(tm.tmHeight + tm.tmExternalLeading + 3));
    }
    // The number of lines is half the entries rounded up: 38 gives 19, 22 gives 11, 8 gives 4. At
    // 18 px per line, a stock's quote pane is 19 * 18 + 8 = 350 high below a 44-high header. Both
    // are cut at rc.bottom, so a short column leaves the deals pane empty.
    const int lines = static_cast<int>(EntriesFor(m_key.data()).size() + 1) / 2;
    m_rcName = CRect(rc.left, rc.top, rc.right, std::min(rc.bottom, rc.top + 2 * m_nLine + 8));
    m_rcQuote = CRect(rc.left, m_rcName.bottom, rc.right, std::min(rc.bottom, m_rcName.bottom + lines * m_nLine + 8));
    m_rcDeals = CRect(rc.left, m_rcQuote.bottom, rc.right, rc.bottom);
}

std::array<std::string, 2> CTechRightPanes::NameLines() const
{
    BYTE key[9];
    std::memcpy(key, m_key.data(), 9);
    const STOCKCODE* rec = FindStockRecord(key, false);
    // An unknown security shows two empty lines.
    if (!rec)
        return {};
    std::string code(reinterpret_cast<const char*>(rec->abKey + 1), 6);
    // find_last_not_of returns npos when every byte is NUL or a space, and npos + 1 is 0, so an
    // all-blank code becomes empty.
    code.erase(code.find_last_not_of(std::string("\0 ", 2)) + 1);
    return {GetStockDisplayName(rec), code + m_strMark};
}

std::vector<CTechRightPanes::Cell> CTechRightPanes::QuoteCells() const
{
    std::vector<Cell> out;
    BYTE row[10];
    std::memcpy(row, m_key.data(), 10);
    FieldContext ctx;
    // Without a context every cell keeps its label but has an empty value and mark 0.
    const bool have = BuildFieldContext(row, ctx);
    for (const Entry& e : EntriesFor(m_key.data())) {
        Cell c;
        c.strLabel = e.szLabel;
        // the time of day is the one text without a mark byte
        if (have && e.wField == FIELD_TIME)
            c.strValue = FormatFieldText(ctx, KeyOf(e), false, true);
        else if (have)
            c.strValue = Unmarked(FormatFieldText(ctx, KeyOf(e), false, true), &c.chMark);
        out.push_back(std::move(c));
    }
    return out;
}

void CTechRightPanes::AddDeal(Deal d)
{
    // Keeps at most kMaxDeals (40); the 41st deal drops the oldest.
    if (m_aDeals.size() >= kMaxDeals)
        m_aDeals.pop_front();
    m_aDeals.push_back(std::move(d));
}

bool CTechRightPanes::OnQuoteUpdate()
{
    BYTE row[10];
    std::memcpy(row, m_key.data(), 10);
    FieldContext ctx;
    if (!BuildFieldContext(row, ctx))
        return false;
    const WORD stamp = ctx.Stamp();
    const DWORD volume = FieldSlot(ctx, 9);
    // An unchanged stamp means nothing new, and the call returns false without touching the deals.
    if (m_bSeen && stamp == m_wLastStamp)
        return false;
    // the first record seen only sets where the deals start; a later one with a new deal adds it
    const bool deal = m_bSeen && (ctx.Tick() & 1) && volume != m_dwLastVolume;
    m_bSeen = true;
    m_wLastStamp = stamp;
    m_dwLastVolume = volume;
    if (deal) {
        Deal d;
        d.strTime = FormatFieldText(ctx, COLUMNKEY{FIELD_TIME, 0, 0, 1, 0, -1}, false, false); // no mark
        d.strPrice = Unmarked(FormatFieldText(ctx, COLUMNKEY{FIELD_LAST, P, 0, 1, 0, -1}, false, false), &d.chMark);
        char unused = 0;
        d.strVolume = Unmarked(FormatFieldText(ctx, COLUMNKEY{4, N, 0, 1, 0, -1}, false, false), &unused);
        const WORD tick = ctx.Tick();
        // Bit 0x20 wins when both side bits are set.
        d.chSide = (tick & 0x20) ? '+' : (tick & 0x10) ? '-' : ' ';
        AddDeal(std::move(d));
    }
    return true;
}

void CTechRightPanes::TakeTicks(const std::vector<TICKRECORD>& ticks)
{
    BYTE row[10];
    std::memcpy(row, m_key.data(), 10);
    FieldContext ctx;
    // A failed context returns before the clear, so the old deals stay.
    if (!BuildFieldContext(row, ctx))
        return;
    m_aDeals.clear();
    for (const TICKRECORD& t : ticks) {
        // a record without a price or a time is an empty slot of the answer
        if (t.dwPrice == 0 || t.nTime <= 0)
            continue;
        Deal d;
        // localtime_r turns the record's seconds into local hours and minutes.
        std::time_t when = t.nTime;
        std::tm tm{};
        localtime_r(&when, &tm);
        char buf[FORMAT_BUFFER];
        std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
        d.strTime = buf;
        // The price is formatted against the reference with the context's divisor and decimals,
        // and its mark byte is then split off.
        FormatPriceVsRef(static_cast<int32_t>(t.dwPrice), ctx.nRefPrice, ctx.nDivisor, ctx.nDecimals, buf);
        d.strPrice = Unmarked(buf, &d.chMark);
        d.strVolume = std::to_string(t.nVolume);
        // Any low byte of wIndex other than '+' or '-' becomes a blank side.
        const char side = static_cast<char>(t.wIndex & 0xFF);
        d.chSide = side == '+' || side == '-' ? side : ' ';
        AddDeal(std::move(d));
    }
}

void CTechRightPanes::Draw(CDC* dc, const CRect& clip)
{
    CRect part;
    // Nothing is drawn when the clip misses the column.
    if (!part.IntersectRect(&m_rcAll, &clip))
        return;
    dc->FillSolidRect(&part, SysCtrlGetColor(1));
    CPen border(PS_SOLID, 1, SysCtrlGetColor(96));
    CPen* oldPen = dc->SelectObject(&border);
    dc->MoveTo(m_rcAll.left, m_rcAll.top);
    dc->LineTo(m_rcAll.left, m_rcAll.bottom);
    for (int y : {m_rcName.bottom - 1, m_rcQuote.bottom - 1}) {
        dc->MoveTo(m_rcAll.left, y);
        dc->LineTo(m_rcAll.right, y);
    }
    dc->SelectObject(oldPen);
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(3));
    const int left = m_rcAll.left + 6, right = m_rcAll.right - 4;
    const UINT single = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    // the name header
    const auto name = NameLines();
    for (int i = 0; i < 2; ++i) {
        CRect r(left, m_rcName.top + 3 + i * m_nLine, right, m_rcName.top + 3 + (i + 1) * m_nLine);
        dc->SetTextColor(SysCtrlGetColor(i == 0 ? 6 : 21));
        dc->DrawText(name[static_cast<std::size_t>(i)].c_str(), -1, &r, DT_CENTER | single);
    }
    // the quote pairs: entry i on the left of line i, entry i + half on its right
    const std::vector<Cell> cells = QuoteCells();
    const int half = static_cast<int>(cells.size() + 1) / 2;
    const int mid = (left + right) / 2;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int line = static_cast<int>(i) % half;
        const bool second = static_cast<int>(i) >= half;
        const int top = m_rcQuote.top + 4 + line * m_nLine;
        if (top + m_nLine > m_rcQuote.bottom)
            continue;
        const int x0 = second ? mid + 4 : left, x1 = second ? right : mid - 4;
        CRect lr(x0, top, x1, top + m_nLine);
        dc->SetTextColor(SysCtrlGetColor(5));
        dc->DrawText(cells[i].strLabel.c_str(), -1, &lr, DT_LEFT | single);
        dc->SetTextColor(MarkColour(cells[i].chMark));
        dc->DrawText(cells[i].strValue.c_str(), -1, &lr, DT_RIGHT | single);
    }
    // the deals, the newest at the bottom
    const int rows = std::max(0, (m_rcDeals.Height() - 6) / m_nLine);
    const int shown = std::min(rows, static_cast<int>(m_aDeals.size()));
    for (int k = 0; k < shown; ++k) {
        const Deal& d = m_aDeals[m_aDeals.size() - static_cast<std::size_t>(shown - k)];
        const int top = m_rcDeals.top + 4 + k * m_nLine;
        // Time and price take a third of the width each; the volume takes the rest.
        CRect tr(left, top, left + (right - left) / 3, top + m_nLine);
        CRect pr(tr.right, top, tr.right + (right - left) / 3, top + m_nLine);
        CRect vr(pr.right, top, right, top + m_nLine);
        dc->SetTextColor(SysCtrlGetColor(5));
        dc->DrawText(d.strTime.c_str(), -1, &tr, DT_LEFT | single);
        dc->SetTextColor(MarkColour(d.chMark));
        dc->DrawText(d.strPrice.c_str(), -1, &pr, DT_RIGHT | single);
        // the side before the volume: '+' a deal at the ask, '-' at the bid
        dc->SetTextColor(MarkColour(d.chSide));
        // A blank side still prefixes a space, which keeps the volumes right-aligned evenly.
        const std::string v = std::string(1, d.chSide) + d.strVolume;
        dc->DrawText(v.c_str(), -1, &vr, DT_RIGHT | single);
    }
    dc->SelectObject(oldFont);
}
