/*
 * Gives pages their windowless rules. These cover font steps, the printing scale, the choice of
 * right-button menu and the mapping of a wheel turn to arrow-key repeats.
 */
#include "pages/core/PageInfo.h"

#include <cstdlib>

int StepFontHeight(int height, bool bLarger)
{
    const int h = ClampPageFontHeight(height);
    if (bLarger)
        return h <= kPageFontLargest ? h : h - 1;
    return h >= kPageFontSmallest ? h : h + 1;
}

void PrintWindowExtent(int horzSizeMm, int vertSizeMm, int screenDpiX, int screenDpiY, int& cx, int& cy)
{
    // For example, 210 mm at 96 dpi gives 210 / 25.4 × 1.5 × 96, or about 1190.
    cx = static_cast<int>(horzSizeMm / 25.4 * 1.5 * screenDpiX);
    cy = static_cast<int>(vertSizeMm / 25.4 * 1.5 * screenDpiY);
}

UINT PopupMenuId(BYTE kind, bool bHeaderHit)
{
    if (bHeaderHit)
        return IDR_LIST_HEADER_MENU;
    switch (kind) {
    case 1:
        return IDR_PAGE_MENU_KIND1;
    case 2:
        return IDR_PAGE_MENU_KIND2;
    case 3:
    case 4:
        return IDR_LIST_ROW_MENU;
    case 5:
        return IDR_PAGE_MENU_KIND5;
    case 6:
        return IDR_PAGE_MENU_KIND6;
    case 7:
        return IDR_PAGE_MENU_KIND7;
    case 24:
        return IDR_OPTION_LIST_MENU;
    case 25:
        return IDR_COMBINATION_LIST_MENU;
    default:
        return IDR_PAGE_MENU;
    }
}

void WheelToKey(short zDelta, UINT& key, int& count)
{
    key = 0;
    count = 0;
    // Turns smaller than 120 either way give no key. For example, -240 gives down twice, and 720
    // gives up 6 times, capped at 5.
    if (zDelta < -119)
        key = 0x28; // VK_DOWN
    else if (zDelta >= 120)
        key = 0x26; // VK_UP
    else
        return;
    count = std::abs(static_cast<int>(zDelta)) / 120;
    if (count > 5)
        count = 5;
}
