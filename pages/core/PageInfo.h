// Small rules every page shares, apart from its window: the mark of a passed-on key, the font's steps,
// the printing scale, the right-button menus and the wheel's steps (the page record is market/PageRecords.h).
#pragma once
#include "market/PageRecords.h"
#include "pages/core/DisplaySettings.h"
#include "platform/core/Resource.h"
#include "platform/core/WinTypes.h"

#include <cstdint>

// synthetic key messages that pages pass on carry this lParam
constexpr LPARAM SYNTHETIC_KEY = static_cast<LPARAM>(0xFFFF0000u);

// the page font's height one step larger (-1) or smaller (+1), kept within -41..-9; the same
// height when it is already at the end
int StepFontHeight(int height, bool bLarger);
// the printing scale: window extents for the printer's size in millimetres and the screen's
// pixels per inch, so that a paper inch holds 1.5 screen inches
void PrintWindowExtent(int horzSizeMm, int vertSizeMm, int screenDpiX, int screenDpiY, int& cx, int& cy);
// the right-button menu for a popup-menu kind; the header menu for a header hit
UINT PopupMenuId(BYTE kind, bool bHeaderHit);
// the key and repeat count a wheel step stands for; key 0 when the step is too small
void WheelToKey(short zDelta, UINT& key, int& count);
