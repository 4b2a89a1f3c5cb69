// Where the pages take the program's fonts, its caption, the screen's resolution and a few display
// settings from. The page services fill the hook when a bundle is shared (pages/SysControl.cpp: the
// font table of CSysControl and the bundle's display settings); until then fonts are the DC's own.
// Colours do not come through here: a colour has one door, the bundle a page or panel was given
// (Services().Color(id)).
#pragma once
#include "platform/core/WinTypes.h"

class CFont;

// font ids above this are the pages' own fonts (page id + this)
constexpr DWORD PAGE_FONT_ID_BASE = 0x10000;

struct PageStyleSource {
    CFont* (*pfnFont)(DWORD id) = nullptr;
    // stores a font under an id; the table owns it afterwards
    int (*pfnSetFont)(DWORD id, CFont* pFont) = nullptr;
    // the program's title, the first part of the frame caption
    const char* (*pfnCaption)() = nullptr;
    const BYTE* pbLinkWindows = nullptr; // window linkage on
    const BYTE* pbGridStyle = nullptr;   // table lines: bit 0 rows, bit 1 columns
    const BYTE* pbRefreshWay = nullptr;  // changed cells: 0 highlighted text, 1 highlighted background, 2 as they are
    const BYTE* pbOddEvenRows = nullptr; // every other row of a report table on background 82
    const BYTE* pbPlainStyle = nullptr;  // report tables in one colour (86)
    const int* pnDpiX = nullptr;         // the screen's pixels per inch, taken at start
    const int* pnDpiY = nullptr;
    // a print preview starts (true) or ends (false)
    void (*pfnPrintPreview)(bool bStart) = nullptr;
};

void SetPageStyleSource(const PageStyleSource& source);
CFont* PageFont(DWORD id);
void SetPageFont(DWORD id, CFont* pFont);
const char* PageCaption();
BYTE PageLinkWindows();
BYTE PageGridStyle();
int HighlightMode();
BYTE AltRowColour();
BYTE PlainTableColour();
int ScreenDpiX();
int ScreenDpiY();
void PagePrintPreview(bool bStart);
