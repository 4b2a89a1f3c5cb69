// A table cell's text and colour as the program's colours give them: the stored text's leading mark
// ('+' rose, '-' fell, ' ' unchanged) picks the rise, fall or unchanged colour unless the column has a
// colour of its own, and is not drawn. The bare sides of table paints colour their texts with it.
#pragma once

#include "pages/SysControl.h"

#include <QColor>

#include <string_view>

struct CellLook {
    std::string_view text;
    QRgb colour;
};

// columnColour: the column's colour id, 0xFFFFFFFF where the colour follows the mark
inline CellLook LookOfCell(std::string_view stored, DWORD columnColour)
{
    const char mark = stored.empty() ? ' ' : stored.front();
    const DWORD id = columnColour != 0xFFFFFFFF ? columnColour : mark == '+' ? 16 : mark == '-' ? 18 : 17;
    if (mark == '+' || mark == '-' || mark == ' ')
        stored.remove_prefix(1);
    const COLORREF c = SysCtrlGetColor(id);
    return {stored, qRgb(GetRValue(c), GetGValue(c), GetBValue(c))};
}
