/*
 * Builds the bundle of store pointers a page reads, reports and aborts when a part reads a bundle
 * it was never handed, and finds a window part's bundle through its owner.
 */
#include "pages/PageServices.h"

#include "pages/FrameServices.h"
#include "pages/SysControl.h"
#include "platform/ui/Wnd.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

// Only addresses are kept, so every store must outlive each bundle and each copy of it.
CPageServices::CPageServices(CMarketData& market, PageDisplaySettings& display, PROGRAMPATHS& paths,
                             CSysControl& sysControl, CMenuSet& menus, ColumnDefList& columns, NewsState& news,
                             CTechDrawPool& drawPool, FrameFileTables& frameTables, StatusQuoteSet& statusQuotes)
    : m_pMarket(&market), m_pDisplay(&display), m_pPaths(&paths), m_pSysControl(&sysControl), m_pMenus(&menus),
      m_pColumns(&columns), m_pNews(&news), m_pDrawPool(&drawPool), m_pFrameTables(&frameTables),
      m_pStatusQuotes(&statusQuotes)
{}

COLORREF CPageServices::Color(DWORD id) const { return m_pSysControl->GetColor(id); }

std::string PartName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, freed here through std::free; on failure (status
    // not 0) the raw type name is used instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type.name();
}

void ServicesNotHandedOver(const char* part)
{
    std::fprintf(stderr,
                 "%s reads the services bundle (CPageServices) but was handed none: whoever makes it hands it the "
                 "bundle of the page or window it belongs to\n",
                 part);
    // abort skips stdio cleanup, so the message is flushed first.
    std::fflush(stderr);
    std::abort();
}

namespace {

std::string OwnerName(const CWnd* owner)
{
    if (!owner)
        return "a part made for no window";
    return "a part of " + PartName(typeid(*owner)) + ", which keeps no bundle,";
}

} // namespace

// An owner that is not a CGivenServices leaves m_pOwner null; only then is its description built,
// for the failure message.
CServicesOfWindow::CServicesOfWindow(const CWnd* owner)
    : m_pOwner(dynamic_cast<const CGivenServices*>(owner)), m_strOwner(m_pOwner ? std::string() : OwnerName(owner))
{}

// a bundle given no frame follows the one the program installed (null before and after the frame)
IFrameServices* CPageServices::Frame() const { return m_pFrame ? m_pFrame : ::FrameServices(); }
