/*
 * Lays out and paints a small grid of a header line and two lines of three level cells, beside a
 * label column. SetupColumns measures the line height and label width from the table font, and
 * SetLevelValues stores six formatted prices, each led by a mark character. Draw then paints the
 * frame and texts at the rectangles CellRect gives, colouring each price by its mark. SetDealKinds
 * is a standalone classifier of a deal from its side, lots and open-interest change.
 */
#include "charts/DrawLevelTable.h"

#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "pages/core/Formatters.h"

#include <algorithm>

namespace {
constexpr DWORD kFontLevels = 18;
constexpr DWORD kColorLabel = 22;
constexpr DWORD kColorHeader = 33;
constexpr DWORD kColorFrame = 37;
constexpr DWORD kColorBack = 1;
constexpr DWORD kColorUp = 16, kColorEqual = 17, kColorDown = 18;

const char* const kLevels[3] = {"初 级", "中 级", "强 力"};
const char* const kLines[2] = {"压力", "支撑"};

DWORD ColorOfMark(char mark) { return mark == '+' ? kColorUp : (mark == '-' ? kColorDown : kColorEqual); }
} // namespace

void CDrawLevelTable::SetupColumns(CDC* dc)
{
    if (!dc)
        return;
    // The font is selected only for measuring and is put back before returning, so the caller's DC
    // keeps its font.
    CFont* old = dc->SelectObject(SysCtrlGetFont(kFontLevels));
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    // Four pixels of padding on top of the font's own spacing; Draw gives each of its three lines
    // this height.
    m_nLineHeight = tm.tmHeight + tm.tmExternalLeading + 4;
    m_nLabelWidth = static_cast<int>(dc->GetTextExtent("项目", 6).cx) + 12;
    dc->SelectObject(old);
}

void CDrawLevelTable::SetLevelValues(const std::int32_t values[6], std::int32_t reference, int divisor, int decimals)
{
    char buf[FORMAT_BUFFER];
    // Runs over all six cells, so values must hold six entries; a divisor of zero or less is
    // passed on as 1.
    for (std::size_t i = 0; i < m_aText.size(); ++i) {
        FormatPriceVsRef(values[i], reference, divisor > 0 ? divisor : 1, static_cast<int16_t>(decimals), buf);
        m_aText[i] = buf;
    }
}

CRect CDrawLevelTable::CellRect(int line, int level) const
{
    const int top = m_rcPos.top + (line + 1) * m_nLineHeight;
    if (level < 0)
        return CRect(m_rcPos.left, top, m_rcPos.left + m_nLabelWidth, top + m_nLineHeight);
    // the three levels share what the label column leaves
    const int w = std::max(0, m_rcPos.Width() - m_nLabelWidth);
    // The integer splits at w*level/3 make each cell start where the previous one ends, so with w
    // = 100 the levels span 0–33, 33–66 and 66–100.
    const int left = m_rcPos.left + m_nLabelWidth + w * level / 3;
    const int right = m_rcPos.left + m_nLabelWidth + w * (level + 1) / 3;
    return CRect(left, top, right, top + m_nLineHeight);
}

void CDrawLevelTable::Draw(CDC* dc, const CRect& clip, const CPageServices& services) const
{
    // The box never grows beyond three lines (header, resistance, support), even when the position
    // is taller.
    CRect box(m_rcPos.left, m_rcPos.top, m_rcPos.right,
              std::min<LONG>(m_rcPos.bottom, m_rcPos.top + 3 * m_nLineHeight));
    CRect vis;
    // Nothing is drawn without a DC, when no width remains for the levels beyond the label column,
    // or when the box lies outside the clip.
    if (!dc || box.Width() <= m_nLabelWidth || !vis.IntersectRect(&box, &clip))
        return;
    dc->FillSolidRect(&box, services.Color(kColorBack));
    CPen pen(PS_SOLID, 1, services.Color(kColorFrame));
    CPen* oldPen = dc->SelectObject(&pen);
    // the frame, the line rules and the column rules
    for (int l = 0; l <= 3; ++l) {
        // The last rule is pulled up to box.bottom - 1 so it stays inside the box.
        const int y = std::min<int>(box.top + l * m_nLineHeight, box.bottom - 1);
        dc->MoveTo(box.left, y);
        dc->LineTo(box.right, y);
    }
    for (int c = -1; c <= 3; ++c) {
        const int x = c < 0 ? box.left : (c == 3 ? box.right - 1 : CellRect(0, c).left);
        dc->MoveTo(x, box.top);
        dc->LineTo(x, box.bottom);
    }
    dc->SelectObject(oldPen);
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(kFontLevels));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const UINT fmt = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    auto text = [&](const std::string& s, CRect r, DWORD color) {
        // A cell that would reach below a shortened box is skipped rather than clipped.
        if (r.bottom > box.bottom)
            return;
        dc->SetTextColor(services.Color(color));
        dc->DrawText(s.c_str(), static_cast<int>(s.size()), &r, fmt);
    };
    text("项目", CellRect(-1, -1), kColorLabel);
    for (int c = 0; c < 3; ++c)
        text(kLevels[c], CellRect(-1, c), kColorHeader);
    for (int l = 0; l < 2; ++l) {
        text(kLines[l], CellRect(l, -1), kColorLabel);
        for (int c = 0; c < 3; ++c) {
            const std::string& s = CellText(l, c);
            if (s.empty())
                continue;
            // the mark chooses the colour and is not shown
            text(s.substr(1), CellRect(l, c), ColorOfMark(s[0]));
        }
    }
    dc->SetBkMode(oldMode);
    dc->SelectObject(oldFont);
}

std::string CDrawLevelTable::SetDealKinds(char side, int v, int d, bool longForm)
{
    const std::string none = longForm ? "--------" : "----";
    // The equal and opposite cases are tested before the size test. With side '+', v = 10 and d =
    // 4 the tests fall through to "多开", with d = -4 to "空平", and with v = 3 and d = 5 to the
    // dashes.
    if (v == d)
        return longForm ? "双边开仓" : "双开";
    if (v == -d)
        return longForm ? "双边平仓" : "双平";
    if (v != 0 && d == 0)
        return "换手";
    if (v <= (d < 0 ? -d : d))
        return none;
    if (side == '+')
        return d < 0 ? (longForm ? "空头平仓" : "空平") : (longForm ? "多头开仓" : "多开");
    if (side == '-')
        return d > 0 ? (longForm ? "空头开仓" : "空开") : (longForm ? "多头平仓" : "多平");
    return none;
}
