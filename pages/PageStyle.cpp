/*
 * Forwards the pages' font, caption, display-setting and print-preview queries to hooks installed
 * by SetPageStyleSource, each falling back to a fixed default when its hook is absent.
 */
#include "pages/PageStyle.h"

#include "platform/ui/Gdi.h"

#include <map>
#include <memory>

namespace {

PageStyleSource s_source;

// fonts set while no table is there, owned here
std::map<DWORD, std::unique_ptr<CFont>>& OwnFonts()
{
    static std::map<DWORD, std::unique_ptr<CFont>> s_fonts;
    return s_fonts;
}

} // namespace

void SetPageStyleSource(const PageStyleSource& source) { s_source = source; }

CFont* PageFont(DWORD id)
{
    // An installed font hook takes over entirely: fonts stored in the own map before it was set
    // are no longer returned.
    if (s_source.pfnFont)
        return s_source.pfnFont(id);
    auto it = OwnFonts().find(id);
    return it == OwnFonts().end() ? nullptr : it->second.get();
}

void SetPageFont(DWORD id, CFont* pFont)
{
    if (s_source.pfnSetFont) {
        s_source.pfnSetFont(id, pFont);
        return;
    }
    // reset takes ownership and deletes any font stored earlier under the same id.
    OwnFonts()[id].reset(pFont);
}

const char* PageCaption() { return s_source.pfnCaption ? s_source.pfnCaption() : ""; }
BYTE PageLinkWindows() { return s_source.pbLinkWindows ? *s_source.pbLinkWindows : 0; }
BYTE PageGridStyle() { return s_source.pbGridStyle ? *s_source.pbGridStyle : 0; }
// Values above 2 fall back to 0, highlighted text.
int HighlightMode() { return s_source.pbRefreshWay && *s_source.pbRefreshWay <= 2 ? *s_source.pbRefreshWay : 0; }
BYTE AltRowColour() { return s_source.pbOddEvenRows ? *s_source.pbOddEvenRows : 0; }
BYTE PlainTableColour() { return s_source.pbPlainStyle ? *s_source.pbPlainStyle : 0; }
// A missing or non-positive resolution reads as 96.
int ScreenDpiX() { return s_source.pnDpiX && *s_source.pnDpiX > 0 ? *s_source.pnDpiX : 96; }
int ScreenDpiY() { return s_source.pnDpiY && *s_source.pnDpiY > 0 ? *s_source.pnDpiY : 96; }

void PagePrintPreview(bool bStart)
{
    if (s_source.pfnPrintPreview)
        s_source.pfnPrintPreview(bStart);
}
