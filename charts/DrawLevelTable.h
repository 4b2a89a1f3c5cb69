// The table the MIKE indicator shows its levels in: a label column and the three levels 初 级,
// 中 级, 强 力 by the lines 压力 (resistance) and 支撑 (support), each price with its mark against
// the bar's close.
#pragma once
#include "platform/ui/DC.h"

#include <array>
#include <cstdint>
#include <string>

class CPageServices;

class CDrawLevelTable {
public:
    explicit CDrawLevelTable(const RECT& rect) : m_rcPos(rect) {}

    void MoveTo(const RECT& rect) { m_rcPos = rect; }
    // the table font (font 18) and the line height it gives
    void SetupColumns(CDC* dc);
    // prices 1..3 are the resistance line, 4..6 the support line, from the weakest level up
    void SetLevelValues(const std::int32_t values[6], std::int32_t reference, int divisor, int decimals);
    void Draw(CDC* dc, const CRect& clip, const CPageServices& services) const;

    // the text of a cell with its mark ('+', ' ' or '-'): line 0 resistance, 1 support; level 0..2
    const std::string& CellText(int line, int level) const
    {
        return m_aText[static_cast<std::size_t>(line * 3 + level)];
    }
    // The kind of a futures deal from its side ('+' at the ask, '-' at the bid), its lots v and the
    // open-interest change d it brought: "多开", "空平", "双开", "换手" ... ("----" when it cannot be
    // told); the long form spells it out ("多头开仓").
    static std::string SetDealKinds(char side, int v, int d, bool longForm = false);
    // the rectangle of a cell (line -1 is the header line, level -1 the label column)
    CRect CellRect(int line, int level) const;

    CRect m_rcPos;
    int m_nLineHeight = 20;
    int m_nLabelWidth = 40;

private:
    std::array<std::string, 6> m_aText{};
};
