/*
 * Builds and draws the chart data window as label cells and value cells. SetupRows picks the cell
 * list from the layout and the security's kind byte, then numbers the cells into lines and places
 * and measures the line height and the label width. QuoteCellRect derives every rectangle from
 * those numbers. UpdateValues and UpdateFromChart format the chart's numbers into value text
 * through Put, each value led by a mark that Draw strips and turns into a colour. SetKey and
 * SetupRows must run first, because the fixed cell indices assume the layout that was built, and
 * nothing is drawn while m_wSource is 0.
 */
#include "pages/DrawQuoteTable.h"

#include "market/StockTables.h"
#include "pages/PageServices.h"
#include "pages/BasePageView.h"
#include "pages/PageStyle.h"
#include "pages/core/Formatters.h"
#include "platform/ui/DC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr DWORD kFontQuote = 23;
// A column colour meaning the colour is picked at draw time from the value's leading mark rather
// than fixed.
constexpr DWORD kByMark = 0xFFFFFFFF;
constexpr DWORD kColorUp = 16, kColorEqual = 17, kColorDown = 18;
constexpr WORD kLabelWord = 0x800;

// A '+' gives the up colour, a '-' the down colour, and anything else, such as a blank, the equal
// colour.
DWORD ColorOfMark(char mark) { return mark == '+' ? kColorUp : (mark == '-' ? kColorDown : kColorEqual); }

std::string Text(const char* s) { return s; }

// a whole number after its mark against 0 (the empty mark for 0)
std::string Count(int32_t v)
{
    char buf[FORMAT_BUFFER];
    FormatPriceVsRef(v, 0, 1, 0, buf);
    return buf;
}

// x in percent of the reference, after its mark; nothing to show without a reference
std::string Percent(double x, double ref, const char* suffix = "")
{
    // A zero x also gives the empty mark, so an unchanged value shows nothing rather than a signed
    // zero. For example, x 50 against ref 1000 gives v 5.0, formatted with two decimals and led by
    // '+'.
    if (ref == 0 || x == 0)
        return EMPTY_MARK;
    char buf[FORMAT_BUFFER];
    const double v = x * 100.0 / ref;
    FormatAmountText(std::fabs(v), 2, buf, false);
    // When the magnitude itself formats to the empty mark, it is returned bare, without a sign or
    // suffix.
    if (std::strcmp(buf, EMPTY_MARK) == 0)
        return buf;
    return std::string(1, v > 0 ? '+' : '-') + buf + suffix;
}

// a value without a mark, stored behind a blank (every stored value leads with its mark)
std::string Plain(int32_t v, int32_t divisor, int16_t decimals)
{
    char buf[FORMAT_BUFFER];
    // A zero divisor is passed on as 1.
    FormatScaledValue(v, divisor != 0 ? divisor : 1, decimals, buf);
    return std::string(" ") + buf;
}

} // namespace

CDrawQuoteTable::CDrawQuoteTable(const CRect& rect) : CDrawTable(rect)
{
    m_wFlags |= 0x9F42;
    m_nColumnGroups = 1;
}

// Only the first 9 bytes are copied and the rest stay zero, so a tenth key byte is dropped.
void CDrawQuoteTable::SetKey(const BYTE* key)
{
    m_bHasKey = key != nullptr;
    m_key.fill(0);
    if (key)
        std::memcpy(m_key.data(), key, 9);
    // The kind byte comes from exchange information only for a key whose first byte is at least
    // 48; a null key or a lower first byte gets kind 0.
    if (m_bHasKey && m_key[0] >= 48)
        GetCodeExchangeInfo(Services().Securities(), m_key.data(), nullptr, &m_bKind);
    else
        m_bKind = 0;
}

void CDrawQuoteTable::SetRows(const BYTE* keys, int count, CBasePageView* pView)
{
    // Only the first key is used, and a count of 0 or less clears the key.
    SetKey(count > 0 ? keys : nullptr);
    InvalidateIn(pView);
}

void CDrawQuoteTable::AddLabel(const char* text)
{
    Cell c;
    c.col.Init(0, text, kLabelWord, 2, kByMark, 33);
    c.bLabel = true;
    c.text = text;
    m_aCells.push_back(c);
}

void CDrawQuoteTable::AddValue(WORD layout, DWORD color)
{
    Cell c;
    c.col.Init(0, "", layout, 2, color, 33);
    m_aCells.push_back(c);
}

void CDrawQuoteTable::AddPair(const char* label, WORD layout, DWORD color)
{
    AddLabel(label);
    AddValue(layout, color);
}

// Every layout starts with the time pair in cells 0 and 1, and each pair puts its label before its
// value. In the trend layout this places the values at 3, 5, 7 and 9, with 11 and 12 on the
// open-interest line, which are the indices UpdateValues writes to.
void CDrawQuoteTable::SetupRows(CBasePageView* pView, int layout)
{
    if (layout == 0)
        layout = QUOTE_TREND;
    m_nLayout = layout;
    m_aCells.clear();
    const bool oi = (m_bKind & 0x02) != 0;
    AddPair("时　　间 ", 0x8A00, 20);
    switch (layout) {
    case QUOTE_TREND:
        AddPair("最 新 价", 0x4A00, kByMark);
        AddPair("涨　　跌", 0x6A00, kByMark);
        AddPair("均　　价", 0x4A00, kByMark);
        AddPair("成 交 量", 0xA00, 9);
        if (oi) {
            AddPair("持 仓 量", 0x4A00, 66);
            // A second value cell on the open-interest line splits that line's width with the
            // first.
            AddValue(0xCA00, kByMark);
        }
        break;
    case QUOTE_KLINE:
        for (const char* l : {"开　　盘", "最　　高", "最　　低", "收　　盘"})
            AddPair(l, 0x4A00, kByMark);
        AddPair("成 交 量", 0xA00, 9);
        if (oi) {
            AddPair("持 仓 量", 0x4A00, 66);
            AddValue(0xCA00, kByMark);
        } else if (m_bKind == 0) {
            AddPair("成交金额", 0xA00, 9);
            AddPair("换 手 ％", 0xA00, 9);
        }
        AddPair("涨 幅 ％", 0xCA00, kByMark);
        AddPair("震 幅 ％", 0xCA00, 9);
        break;
    case QUOTE_TICK:
        // Kind bit 0x04 leaves only the three quote-price lines after the time.
        if (m_bKind & 0x04) {
            AddPair("叫 卖 价", 0x4A00, 50);
            AddPair("中 间 价", 0x4A00, 51);
            AddPair("叫 买 价", 0x4A00, 49);
            break;
        }
        AddPair("最 新 价", 0x4A00, 49);
        // This tests for kind exactly 2, while `oi` tests only the bit.
        if (m_bKind == 2) {
            AddPair("增    仓", 0xCA00, kByMark);
            AddPair("单笔增仓", 0xCA00, kByMark);
        }
        AddPair("总 成 交", 0x4A00, 8);
        AddPair("成 交 量", 0x1A00, 9);
        if (m_bKind == 2) {
            AddPair("持 仓 量", 0x4A00, 66);
        }
        break;
    case QUOTE_THREE:
        // Each label takes three value cells, so row r's values sit at 3+4r..5+4r, and the volume
        // line ends with cells 19 and 20.
        for (const char* l : {"开　　盘", "最　　高", "最　　低", "收　　盘"}) {
            AddLabel(l);
            for (int s = 0; s < 3; ++s)
                AddValue(0xCA00, 9);
        }
        AddPair("成 交 量", 0x8A00, 9);
        AddValue(0x8A00, 9);
        break;
    case QUOTE_LEAD:
        AddPair("领    先", 0x4A00, kByMark);
        AddPair("指　　数", 0x4A00, kByMark);
        AddPair("涨　　跌", 0x6A00, kByMark);
        AddPair("成 交 量", 0xA00, 9);
        break;
    case QUOTE_LEVEL:
        // This places the values at 3, 4, 5 (price line), 7, 9, and 11 and 12, which are the
        // indices UpdateFromChart writes.
        AddPair("价　　位", 0x4A00, kByMark);
        AddValue(0x6A00, kByMark);
        AddValue(0xCA00, kByMark);
        AddPair("均　　价", 0x4A00, kByMark);
        AddPair("成 交 量", 0xA00, 67);
        if (oi) {
            AddPair("持 仓 量", 0x4A00, 66);
            AddValue(0xCA00, kByMark);
        }
        break;
    default:
        break;
    }
    // the lines: a label starts one, its values share what the label column leaves
    int line = -1, place = 0;
    for (Cell& c : m_aCells) {
        if (c.bLabel) {
            ++line;
            place = 0;
        }
        c.nLine = line;
        c.nPlace = place++;
    }
    // nPlaces counts the value cells on the cell's line and is at least 1. For example, the level
    // layout's price line holds 3 values.
    for (Cell& c : m_aCells) {
        int n = 0;
        for (const Cell& d : m_aCells)
            n += d.nLine == c.nLine && !d.bLabel;
        c.nPlaces = std::max(n, 1);
    }
    CFont* font = PageFont(kFontQuote);
    CDC* dc = MeasureDC();
    dc->SelectObject(font);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    // Line height is the font height plus its external leading plus 2 pixels.
    m_nLineHeight = tm.tmHeight + tm.tmExternalLeading + 2;
    m_nLabelWidth = 0;
    for (const Cell& c : m_aCells)
        if (c.bLabel)
            m_nLabelWidth = std::max<int>(m_nLabelWidth, dc->GetTextExtent(c.text.c_str(), -1).cx + 6);
    InvalidateIn(pView);
}

const std::string& CDrawQuoteTable::QuoteCellText(int cell) const
{
    // A static empty string lets an out-of-range index still return a reference.
    static const std::string s_empty;
    return cell >= 0 && cell < QuoteCellCount() ? m_aCells[static_cast<std::size_t>(cell)].text : s_empty;
}

CRect CDrawQuoteTable::QuoteCellRect(int cell) const
{
    if (cell < 0 || cell >= QuoteCellCount())
        return CRect(0, 0, 0, 0);
    const Cell& c = m_aCells[static_cast<std::size_t>(cell)];
    // Lines stack down from a 2-pixel inset at the top, one line height each.
    const int top = m_position.top + 2 + c.nLine * m_nLineHeight;
    const int left = m_position.left + 4;
    if (c.bLabel)
        return CRect(left, top, left + m_nLabelWidth, top + m_nLineHeight);
    // w is the room right of the label column inside 4-pixel margins, clamped at 0.
    const int w = std::max(0, static_cast<int>(m_position.right) - 4 - (left + m_nLabelWidth));
    const int k = c.nPlace - 1;
    // Value at place p covers w*(p-1)/nPlaces to w*p/nPlaces, so neighbours share an edge. For
    // example, w 300, nPlaces 3 and place 2 give 100 to 200 after the label column.
    const int x0 = left + m_nLabelWidth + w * k / c.nPlaces;
    const int x1 = left + m_nLabelWidth + w * (k + 1) / c.nPlaces;
    return CRect(x0, top, x1, top + m_nLineHeight);
}

BOOL CDrawQuoteTable::MoveTo(const CRect& rect, CBasePageView* pView)
{
    // The old area is invalidated before the move so it is repainted too.
    m_rcRedraw = m_position;
    if (pView)
        pView->InvalidateObject(this);
    m_position = m_rcSaved = rect;
    InvalidateIn(pView);
    return TRUE;
}

void CDrawQuoteTable::Put(int cell, const std::string& text)
{
    // Labels and out-of-range indices are ignored, so a failed lookup returning -1 writes nothing.
    if (cell >= 0 && cell < QuoteCellCount() && !m_aCells[static_cast<std::size_t>(cell)].bLabel)
        m_aCells[static_cast<std::size_t>(cell)].text = text;
}

void CDrawQuoteTable::PriceScale(int& divisor, int16_t& decimals)
{
    divisor = 1;
    decimals = 2;
    // A key whose first byte is below 48 is scaled by its type; otherwise exchange information
    // supplies the scale and also refreshes m_bKind.
    if (m_key[0] < 48) {
        divisor = GetSessionWordB(Services().Securities(), m_key[0]);
        decimals = static_cast<int16_t>(GetTypeDecimals(m_key[0]));
    } else {
        divisor = GetCodeExchangeInfo(Services().Securities(), m_key.data(), &decimals, &m_bKind);
    }
    // The divisor is cut to 16 bits before the zero check replaces 0 with 1.
    divisor = static_cast<int16_t>(divisor);
    if (divisor == 0)
        divisor = 1;
}

void CDrawQuoteTable::Finish(CBasePageView* pView, CDC* pDC)
{
    // With a DC the panel draws itself at once; without one it only invalidates.
    m_rcRedraw = m_position;
    if (pDC)
        Draw(pDC, m_position);
    else
        InvalidateIn(pView);
}

void CDrawQuoteTable::UpdateValues(const int32_t* a, CBasePageView* pView, CDC* pDC)
{
    // Nothing is done without a key or a values array.
    if (!m_bHasKey || !a)
        return;
    int div = 1;
    int16_t dec = 2;
    // The three-series layout scales each series by m_anDivisor and m_anDecimals instead of the
    // key's price scale.
    if (m_nLayout != QUOTE_THREE)
        PriceScale(div, dec);
    int32_t ref = 0;
    // K-line bars and futures trends carry their reference in a[8]; any other layout reads it from
    // the securities tables with a 10-byte copy of the key.
    if (m_nLayout == QUOTE_KLINE || (m_nLayout == QUOTE_TREND && (m_bKind & 0x02)))
        ref = a[8];
    else {
        BYTE key[10];
        std::memcpy(key, m_key.data(), sizeof key);
        ref = GetStockRefValue(Services().Securities(), key);
    }
    char buf[FORMAT_BUFFER];
    auto price = [&](int32_t v) {
        FormatPrice(v, ref, div, dec, buf);
        return std::string(buf);
    };
    auto priceVsRef = [&](int32_t v) {
        FormatPriceVsRef(v, ref, div, dec, buf);
        return std::string(buf);
    };
    auto change = [&] {
        // A missing last price (a[1] of 0 or less) shows the empty mark. Otherwise the difference
        // is formatted against 0 so its sign sets the mark; for example, 1050 against ref 1000
        // formats as 50.
        if (a[1] <= 0)
            return Text(EMPTY_MARK);
        FormatPriceVsRef(a[1] - ref, 0, div, dec, buf);
        return std::string(buf);
    };
    // the value cell n places after the label of the given text
    auto after = [&](const char* label, int n = 1) {
        for (int i = 0; i < QuoteCellCount(); ++i)
            if (m_aCells[static_cast<std::size_t>(i)].bLabel && m_aCells[static_cast<std::size_t>(i)].text == label)
                return i + n;
        // -1 means the label is absent, which is why callers test the result against 0.
        return -1;
    };
    // Cell 1 takes the time from a[0] in every layout.
    Put(1, Plain(a[0], 1, -8));
    switch (m_nLayout) {
    case QUOTE_TREND:
        Put(3, price(a[1]));
        Put(5, change());
        Put(7, a[2] != 0 ? priceVsRef(a[2]) : Text(EMPTY_MARK)); // an index has no average
        Put(9, Count(a[6]));
        // Cells 11 and 12 exist only under the same kind bit that SetupRows tested.
        if (m_bKind & 0x02) {
            Put(11, Count(a[7]));
            Put(12, Count(a[9]));
        }
        break;
    case QUOTE_KLINE:
        Put(3, price(a[1]));
        Put(5, price(a[2]));
        Put(7, price(a[3]));
        Put(9, price(a[4]));
        Put(11, Count(a[6]));
        // The optional lines shift later cells, so their places are found by label rather than by
        // fixed index.
        if (after("持 仓 量") > 0) {
            Put(after("持 仓 量"), Count(a[7]));
            Put(after("持 仓 量", 2), Count(a[9]));
        }
        if (after("成交金额") > 0)
            Put(after("成交金额"), Count(a[5]));
        if (after("换 手 ％") > 0) {
            // A turnover of -1 leaves the cell blank; otherwise it is shown with divisor 100 and
            // two decimals.
            if (a[9] == -1) {
                Put(after("换 手 ％"), "");
            } else {
                FormatPriceVsRef(a[9], 0, 100, 2, buf);
                Put(after("换 手 ％"), buf);
            }
        }
        // Close against reference in percent: a close of 1100 against 1000 gives 10.00 with '+'.
        Put(after("涨 幅 ％"), Percent(static_cast<double>(a[4]) - ref, ref));
        // The range is high minus low as a percent of the reference.
        Put(after("震 幅 ％"), Percent(static_cast<double>(a[2]) - a[3], ref));
        break;
    case QUOTE_TICK:
        // The three-price form shows a[7], a[1] and a[3], each formatted against 0.
        if (after("叫 卖 价") > 0) {
            auto signedPrice = [&](int32_t v) {
                FormatPriceVsRefSigned(v, 0, div, dec, buf);
                return std::string(buf);
            };
            Put(3, signedPrice(a[7]));
            Put(5, signedPrice(a[1]));
            Put(7, signedPrice(a[3]));
            break;
        }
        Put(3, priceVsRef(a[1]));
        if (after("增    仓") > 0) {
            Put(after("增    仓"), Count(a[3]));
            Put(after("单笔增仓"), Count(a[4]));
        }
        Put(after("总 成 交"), Count(a[6]));
        {
            // the deal's side takes the place of the mark
            std::string v = Count(a[2]);
            // The low byte of a[5] gives the side: 'B' becomes '-', 'S' becomes '+', and anything
            // else a blank, so Draw colours the volume by side.
            const char side = static_cast<char>(a[5] & 0xFF);
            if (!v.empty())
                v[0] = side == 'B' ? '-' : (side == 'S' ? '+' : ' ');
            Put(after("成 交 量"), v);
        }
        if (after("持 仓 量") > 0)
            Put(after("持 仓 量"), Count(a[7]));
        break;
    case QUOTE_THREE:
        // Series s of row r comes from a[1+3r+s] and goes to cell 3+4r+s. For example, row 2,
        // series 1 reads a[8] into cell 12.
        for (int row = 0; row < 4; ++row)
            for (int s = 0; s < 3; ++s)
                Put(3 + 4 * row + s, Plain(a[1 + 3 * row + s], m_anDivisor[static_cast<std::size_t>(s)],
                                           static_cast<int16_t>(m_anDecimals[static_cast<std::size_t>(s)])));
        Put(19, Plain(a[13], 1, 0));
        Put(20, Plain(a[14], 1, 0));
        break;
    case QUOTE_LEAD:
        Put(3, priceVsRef(a[3]));
        Put(5, price(a[1]));
        Put(7, change());
        Put(9, Count(a[6]));
        break;
    default:
        break;
    }
    Finish(pView, pDC);
}

void CDrawQuoteTable::UpdateFromChart(const QuoteChartBar& bar, CBasePageView* pView, CDC* pDC, bool bShowChange)
{
    if (m_nLayout != QUOTE_LEVEL)
        return;
    // All values use the decimals of the first series.
    const int16_t dec = static_cast<int16_t>(m_anDecimals[0]);
    char buf[FORMAT_BUFFER];
    Put(1, Plain(bar.nTime, 1, -8));
    FormatDoubleVsRef2(bar.dPrice, bar.dReference, dec, buf);
    Put(3, buf);
    // The change is formatted against 0, so its sign becomes the mark of cell 4.
    FormatDoubleVsRef(bar.dPrice - bar.dReference, 0.0, dec, buf);
    Put(4, buf);
    Put(5, Percent(bar.dPrice - bar.dReference, bar.dReference, "%"));
    FormatDoubleVsRef2(bar.dAverage, bar.dReference, dec, buf);
    Put(7, buf);
    Put(9, Count(bar.nVolume));
    if (m_bKind & 0x02) {
        Put(11, Count(bar.nOpenInterest));
        // Without bShowChange the cell holds a lone blank, which Draw strips as a mark, leaving no
        // text.
        Put(12, bShowChange ? Count(bar.nOpenInterest - m_nOiBase) : Text(" "));
    }
    // Unlike Finish, nothing is invalidated when no DC is given.
    m_rcRedraw = m_position;
    if (pDC)
        Draw(pDC, m_position);
}

void CDrawQuoteTable::SetSourceAndRedraw(WORD source, CBasePageView* pView)
{
    m_wSource = source;
    InvalidateIn(pView);
}

void CDrawQuoteTable::Draw(CDC* pDC, const CRect& clip)
{
    // Nothing is drawn without a source, a DC or cells.
    if (!m_wSource || !pDC || m_aCells.empty())
        return;
    CRect vis;
    if (!vis.IntersectRect(&m_position, &clip))
        return;
    pDC->FillSolidRect(&m_position, Services().Color(1));
    CFont* old = pDC->SelectObject(PageFont(kFontQuote));
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    for (int i = 0; i < QuoteCellCount(); ++i) {
        const Cell& c = m_aCells[static_cast<std::size_t>(i)];
        CRect r = QuoteCellRect(i);
        // Cells come in line order, so the first cell that overflows the panel means the rest do
        // too.
        if (r.bottom > m_position.bottom)
            break;
        std::string s = c.text;
        char mark = ' ';
        // Only value cells lose their leading mark; labels are drawn as stored.
        if (!c.bLabel && !s.empty() && (s[0] == '+' || s[0] == '-' || s[0] == ' ')) {
            mark = s[0];
            s.erase(0, 1);
        }
        const DWORD color = c.col.dwColor == kByMark ? ColorOfMark(mark) : c.col.dwColor;
        pDC->SetTextColor(Services().Color(color));
        const UINT fmt = (c.bLabel ? DT_LEFT : DT_RIGHT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
        pDC->DrawText(s.c_str(), static_cast<int>(s.size()), &r, fmt);
    }
    pDC->SetBkMode(oldMode);
    pDC->SelectObject(old);
}
