#include "pages/DrawListTable.h"
#include "pages/PageServices.h"
#include "pages/SecurityKey.h"

#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/SysControl.h"
#include "pages/TradeBarWindow.h"
#include "pages/core/FieldValues.h"
#include "platform/ui/DC.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
using E = CDrawListTable::Entry;
// left column then right column, as field ids of the real-time record and the computed fields (the
// report list's fields); a group ends where a rule is drawn under the line
const std::vector<E> kStocks = {
    {249, "委比", true},  {29, "  ⑤", false},   {27, "  ④", false},   {21, "  ③", false},   {19, "  ②", false},
    {17, "卖①", true},    {11, "买①", false},   {13, "  ②", false},   {15, "  ③", false},   {23, "  ④", false},
    {25, "  ⑤", true},    {8, "最新", false},   {254, "涨跌", false}, {253, "涨%", false},  {242, "震%", false},
    {9, "总量", false},   {10, "金额", false},  {247, "量比", true},  {2, "外盘", true},    {248, nullptr, true},
    {30, nullptr, false}, {28, nullptr, false}, {22, nullptr, false}, {20, nullptr, false}, {18, nullptr, true},
    {12, nullptr, false}, {14, nullptr, false}, {16, nullptr, false}, {24, nullptr, false}, {26, nullptr, true},
    {246, "均价", false}, {5, "开盘", false},   {6, "最高", false},   {7, "最低", false},   {203, "净资", false},
    {209, "换手", false}, {207, "市盈", true},  {3, "内盘", true},
};
const std::vector<E> kFutures = {
    {17, "卖①", false},   {11, "买①", true},    {249, "委比", true},  {8, "最新", false},   {9, "总量", true},
    {23, "持仓", false},  {252, "增仓", false}, {2, "外盘", false},   {3, "内盘", true},    {251, "开仓", true},
    {18, nullptr, false}, {12, nullptr, true},  {248, nullptr, true}, {254, "涨跌", false}, {253, "涨%", true},
    {246, "均价", false}, {5, "开盘", false},   {6, "最高", false},   {7, "最低", true},    {250, "平仓", true},
};
const std::vector<E> kSpread = {
    {11, "买", true}, {8, "最新", false}, {253, "涨%", false}, {254, "涨跌", true},
    {17, "卖", true}, {5, "开盘", false}, {6, "最高", false},  {7, "最低", true},
};
const std::vector<E> kOther = {
    {249, "委比", true},  {17, "卖①", false},   {11, "买①", true},   {8, "最新", false},
    {253, "涨%", false},  {9, "总量", false},   {4, "现量", true},   {2, "外盘", true},
    {248, nullptr, true}, {18, nullptr, false}, {12, nullptr, true}, {254, "涨跌", false},
    {5, "开盘", false},   {6, "最高", false},   {7, "最低", true},   {3, "内盘", true},
};
// the right-hand column set to "突出买卖价": the short sets beside the highlighted bid and ask
const std::vector<E> kShortSpread = {{8, "最新", true}, {254, "涨跌", true}};
const std::vector<E> kShortOther = {{12, "买量", false}, {246, "均价", true}, {18, "卖量", false}, {254, "涨跌", true}};

// the units of the shipped column catalogue, for a field the loaded one lacks: prices against the
// reference, percentages in hundredths, volumes in hands, plain counts
BYTE DefaultUnits(WORD field)
{
    switch (field) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 17:
        return 0x11;
    case 26:
    case 32:
    case 246:
    case 254:
        return 0x10;
    case 253:
        return 0x21;
    case 242:
    case 247:
    case 249:
        return 0x20;
    case 2:
    case 3:
    case 4:
    case 9:
    case 12:
    case 18:
    case 248:
        return 0x40; // a share's volumes in hands
    default:
        return 0;
    }
}

// the report list's column record of a field, so that a value reads as the list shows it; the deeper
// levels, which no list column shows, take the record of the first level's price or volume
COLUMNKEY KeyOfField(const ColumnDefList& defs, WORD field)
{
    auto find = [&defs](WORD f) -> const COLUMNKEY* {
        for (int c = 0; c < 1024; ++c) {
            const COLUMNKEY* k = ColumnKeyAt(defs, c);
            if (!k)
                break;
            if (k->wField == f)
                return k;
        }
        return nullptr;
    };
    if (const COLUMNKEY* k = find(field))
        return *k;
    const bool level = field >= 13 && field <= 30 && field != 23;
    const COLUMNKEY* like = level ? find(field % 2 ? 11 : 12) : nullptr;
    COLUMNKEY k = like ? *like : COLUMNKEY{field, DefaultUnits(level && field % 2 ? 11 : field), 0, 0, 0, -1};
    k.wField = field;
    return k;
}

DWORD MarkColour(char mark) { return mark == '+' ? 16 : (mark == '-' ? 18 : 17); }

int MarketClass(BYTE m)
{
    if (m < 48)
        return 0x100 | (m & 0x0F);
    if (m <= 63)
        return 0x200;
    if (m >= 80 && m <= 83)
        return 0x300;
    if (m >= 96 && m <= 100)
        return 0x400;
    return m;
}
} // namespace

const std::vector<CDrawListTable::Entry>& CDrawListTable::EntriesFor(BYTE kind, int rightSetting)
{
    if (rightSetting == 2)
        return (kind & 0x04) ? kShortSpread : kShortOther;
    if (kind == 2)
        return kFutures;
    if (kind & 0x04)
        return kSpread;
    if (kind == 0 || kind == 1)
        return kStocks;
    return kOther;
}

bool CDrawListTable::SameMarketClass(const BYTE* a, const BYTE* b) { return MarketClass(a[0]) == MarketClass(b[0]); }

int CDrawListTable::WidthFor(const BYTE* key7, const std::vector<std::string>& records, int panelWidth)
{
    for (const std::string& r : records) {
        if (r.size() < 14 || !SameMarketClass(reinterpret_cast<const BYTE*>(r.data()), key7))
            continue;
        std::int32_t w = 0;
        std::memcpy(&w, r.data() + 10, 4);
        if (w > 50 && w < 4000) // a width no window holds is not taken from the file
            return w;
    }
    const BYTE m = key7[0];
    if (m == 53)
        return 245;
    if (m >= 48 && m <= 63)
        return 240;
    if (m >= 80 && m <= 83)
        return 220;
    // a panel not placed yet takes the width a stock's quote column needs
    return panelWidth > 50 ? panelWidth : 240;
}

bool CDrawListTable::StoreWidth(const BYTE* key7, int width, std::vector<std::string>& records)
{
    for (std::string& r : records) {
        if (r.size() < 14 || !SameMarketClass(reinterpret_cast<const BYTE*>(r.data()), key7))
            continue;
        std::int32_t w = 0;
        std::memcpy(&w, r.data() + 10, 4);
        if (w == width)
            return false;
        std::memcpy(&r[10], &width, 4);
        return true;
    }
    std::string r(14, '\0');
    std::memcpy(&r[0], key7, 7);
    std::memcpy(&r[10], &width, 4);
    records.push_back(r);
    return true;
}

void CDrawListTable::SetRows(const BYTE* keys, int count, CBasePageView* pView)
{
    m_bHasKey = keys && count > 0;
    if (m_bHasKey) {
        std::memcpy(m_abKey, keys, 7);
        auto key = SecurityKey9(keys);
        std::int16_t dec = 0;
        BYTE flags = 0;
        GetKeyExchangeInfo(Services().Securities(), key.data(), &dec, &flags);
        m_byKind = m_abKey[0] >= 48 ? flags : 0;
        // a contract shows its futures set when its kind says futures
        if (m_abKey[0] >= 48 && m_abKey[0] <= 63 && !(m_byKind & 0x04))
            m_byKind = 2;
    }
    m_aEntries = EntriesFor(m_byKind, Services().Frame() ? Services().Frame()->Settings().nRightQuote : 1);
    m_aValues.assign(m_aEntries.size(), std::string());
    HeadRecordFile* f = Services().Frame() ? Services().Frame()->UserFile("FormWid.dat") : nullptr;
    static const std::vector<std::string> none;
    m_nWidth = m_bHasKey ? WidthFor(m_abKey, f ? f->records : none, m_position.Width()) : m_position.Width();
    Refresh(Services().Securities());
    InvalidateIn(pView);
}

int CDrawListTable::EntryOfField(WORD field, int from) const
{
    for (int i = std::max(0, from); i < static_cast<int>(m_aEntries.size()); ++i)
        if (m_aEntries[static_cast<std::size_t>(i)].wField == field)
            return i;
    return -1;
}

void CDrawListTable::Refresh(SecurityTableViews& views)
{
    if (!m_bHasKey)
        return;
    BYTE row[10] = {};
    std::memcpy(row, m_abKey, 7);
    row[7] = row[8] = 0xFF;
    FieldContext ctx;
    if (!BuildFieldContext(views, row, ctx))
        return;
    for (std::size_t i = 0; i < m_aEntries.size(); ++i) {
        m_aValues[i] = FormatFieldText(ctx, KeyOfField(Services().Columns(), m_aEntries[i].wField), false, false);
    }
}

std::string CDrawListTable::ShownText(int entry, char* mark) const
{
    const Entry& e = m_aEntries[static_cast<std::size_t>(entry)];
    std::string v = ShownFieldText(m_aValues[static_cast<std::size_t>(entry)], mark);
    // a change reads with its sign, as in the list: a fall is not told by its colour alone (a contract's
    // change comes signed already)
    if ((e.wField == FIELD_CHANGE || e.wField == FIELD_CHANGE_PERCENT) && *mark != ' ' && !v.empty() && v[0] != '-' &&
        v[0] != '+')
        v.insert(v.begin(), *mark);
    return v;
}

void CDrawListTable::OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views)
{
    const std::vector<std::string> before = m_aValues;
    Refresh(views);
    if (m_aValues != before)
        InvalidateIn(pView);
}

CRect CDrawListTable::LineRect(int line) const
{
    // the lines share the room up to 22 pixels each, but never less than their text needs: on a short
    // pane the lines that do not fit are left out whole rather than drawn over one another
    LOGFONT lf{};
    const CFont* font = SysCtrlGetFont(3);
    const int text = font && font->GetLogFont(&lf) ? std::abs(static_cast<int>(lf.lfHeight)) + 2 : 1;
    const int lines = std::max(1, Lines());
    const int h = std::max(std::min(m_position.Height() / lines, 22), text);
    return CRect(m_position.left, m_position.top + line * h, m_position.right, m_position.top + (line + 1) * h);
}

void CDrawListTable::Draw(CDC* pDC, const CRect&)
{
    if (m_position.IsRectEmpty())
        return;
    pDC->FillSolidRect(&m_position, Services().Color(1));
    CFont* old = pDC->SelectObject(SysCtrlGetFont(3));
    pDC->SetBkMode(TRANSPARENT);
    CPen rule(PS_SOLID, 1, Services().Color(37));
    CPen* oldPen = pDC->SelectObject(&rule);
    const int half = Lines();
    const int w = m_position.Width() / 2;
    for (int line = 0; line < half; ++line) {
        const CRect lr = LineRect(line);
        if (lr.bottom > m_position.bottom)
            break;
        for (int side = 0; side < 2; ++side) {
            const std::size_t i = static_cast<std::size_t>(line + side * half);
            const Entry& e = m_aEntries[i];
            // the label takes what its text needs, the value the rest of the half
            const int labelWidth = e.szLabel ? static_cast<int>(pDC->GetTextExtent(e.szLabel).cx) + 4 : 0;
            CRect label(lr.left + side * w + 2, lr.top, lr.left + side * w + 2 + labelWidth, lr.bottom);
            CRect value(label.right, lr.top, lr.left + (side + 1) * w - 4, lr.bottom);
            if (e.szLabel) {
                pDC->SetTextColor(Services().Color(22));
                pDC->DrawText(e.szLabel, -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            } else {
                value.left = label.left; // a value without a label takes the label's room too
            }
            char mark = ' ';
            const std::string v = ShownText(static_cast<int>(i), &mark);
            if (!v.empty()) {
                const COLUMNKEY k = KeyOfField(Services().Columns(), e.wField);
                pDC->SetTextColor(Services().Color(k.nColor > 0 ? static_cast<DWORD>(k.nColor) : MarkColour(mark)));
                pDC->DrawText(v.c_str(), -1, &value, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
            }
        }
        // a rule under a line that ends a group on the left
        if (m_aEntries[static_cast<std::size_t>(line)].bGroupEnd && line + 1 < half) {
            pDC->MoveTo(lr.left, lr.bottom - 1);
            pDC->LineTo(lr.right, lr.bottom - 1);
        }
    }
    pDC->MoveTo(m_position.left, m_position.top);
    pDC->LineTo(m_position.left, m_position.bottom);
    pDC->SelectObject(oldPen);
    pDC->SelectObject(old);
}

int CDrawListTable::HitTest(int x, int y, CBasePageView*, int)
{
    const int half = Lines();
    for (int line = 0; line < half; ++line) {
        const CRect lr = LineRect(line);
        if (lr.bottom > m_position.bottom)
            break; // left out, as in the drawing
        if (y < lr.top || y >= lr.bottom)
            continue;
        const int side = x >= m_position.left + m_position.Width() / 2 ? 1 : 0;
        const int i = line + side * half;
        const WORD f = m_aEntries[static_cast<std::size_t>(i)].wField;
        return f == 11 || f == 17 ? (i | HIT_QUICK_ORDER) : 0; // the first bid or ask price
    }
    return 0;
}

void CDrawListTable::OnCellDoubleClick(int code, CBasePageView*)
{
    if (!m_bHasKey || code < 0 || code >= static_cast<int>(m_aEntries.size()))
        return;
    const WORD f = m_aEntries[static_cast<std::size_t>(code)].wField;
    if (f != 11 && f != 17)
        return;
    // the row key without a trusted index, so that the lookup searches by the code
    BYTE key10[10] = {};
    std::memcpy(key10, SecurityKey9(m_abKey).data(), 9);
    QuickOrderFromQuote(Services().Frame(), f == 11 ? 1 : 0, key10, 0);
}

void CDrawListTable::OnViewDestroy(CBasePageView* pView)
{
    if (!pView || !m_bHasKey)
        return;
    KeepColumnWidth(pView->GetLayoutCellRect(1, 0).Width());
}

void CDrawListTable::KeepColumnWidth(int width)
{
    if (!m_bHasKey || width <= 50 || width == m_nWidth)
        return;
    if (HeadRecordFile* f = Services().Frame() ? Services().Frame()->UserFile("FormWid.dat") : nullptr)
        StoreWidth(m_abKey, width, f->records);
    m_nWidth = width;
}
