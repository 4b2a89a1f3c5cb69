// The services a page is given when it is made: the market-data service, the program's stores the
// pages read (paths, display settings, colours and fonts, menus, column definitions, news, drawings,
// the frame's tables) and the frame's services. The program's assembly builds the one bundle of the
// program's stores (app/) and the frame hands it to every page it places and its controllers reach the
// same one; a page or a test may be given another. A bundle names every store: there is none by default,
// and a page, panel or window that was handed none fails loudly when it reads one.
//
// A page names a service through the bundle it was given (Services().Securities(), Services().Display(),
// Services().Frame(), ...), and so do its panels (CDrawObj::Services(), the bundle of the page that took
// them); the free accessors of the same stores (Securities(), PageDisplay(), FrameServices(), ...) are
// the program's and are not called below the frame (scripts/check-layers).
#pragma once
#include "market/MarketData.h"
#include "pages/core/DisplaySettings.h"
#include "platform/core/WinTypes.h"

#include <optional>
#include <string>
#include <typeinfo>

class CMenuSet;
class CSysControl;
class CWnd;
class CTechDrawPool;
class IFrameServices;
struct ColumnDefList;
struct FrameFileTables;
struct NewsState;
struct PROGRAMPATHS;
struct StatusQuoteSet;

class CPageServices {
public:
    // the frame's services as FrameServices() finds them, until one is set
    CPageServices(CMarketData& market, PageDisplaySettings& display, PROGRAMPATHS& paths, CSysControl& sysControl,
                  CMenuSet& menus, ColumnDefList& columns, NewsState& news, CTechDrawPool& drawPool,
                  FrameFileTables& frameTables, StatusQuoteSet& statusQuotes);

    CMarketData& Market() const { return *m_pMarket; }
    // read on every push and every row painted: one load from the bundle, as the accessor's
    SecurityTableViews& Securities() const { return m_pMarket->Views(); }
    // null without a frame
    IFrameServices* Frame() const;
    PageDisplaySettings& Display() const { return *m_pDisplay; }
    PROGRAMPATHS& Paths() const { return *m_pPaths; }
    CSysControl& SysControl() const { return *m_pSysControl; }
    // a colour of the bundle's table by its id (the table's fallback colour for an id it lacks)
    COLORREF Color(DWORD id) const;
    CMenuSet& Menus() const { return *m_pMenus; }
    ColumnDefList& Columns() const { return *m_pColumns; }
    NewsState& News() const { return *m_pNews; }
    CTechDrawPool& DrawPool() const { return *m_pDrawPool; }
    FrameFileTables& FrameTables() const { return *m_pFrameTables; }
    StatusQuoteSet& StatusQuotes() const { return *m_pStatusQuotes; }

    void SetFrame(IFrameServices* pFrame) { m_pFrame = pFrame; }
    void SetMarket(CMarketData& market) { m_pMarket = &market; }
    void SetDisplay(PageDisplaySettings& display) { m_pDisplay = &display; }
    void SetPaths(PROGRAMPATHS& paths) { m_pPaths = &paths; }

private:
    CMarketData* m_pMarket;
    IFrameServices* m_pFrame = nullptr;
    PageDisplaySettings* m_pDisplay;
    PROGRAMPATHS* m_pPaths;
    CSysControl* m_pSysControl;
    CMenuSet* m_pMenus;
    ColumnDefList* m_pColumns;
    NewsState* m_pNews;
    CTechDrawPool* m_pDrawPool;
    FrameFileTables* m_pFrameTables;
    StatusQuoteSet* m_pStatusQuotes;
};

// Stops the program with a message naming the part that read its services but was handed none: a part
// made without its bundle is a fault of whoever made it, never a reason to read the program's stores.
[[noreturn]] void ServicesNotHandedOver(const char* part);
// the part's type as its message names it
std::string PartName(const std::type_info& type);

// What a page, a panel's host or a window below the frame keeps of the bundle it was given; its code
// reaches each service as Services().Market(), ... and reading them before it was given one fails.
class CGivenServices {
public:
    CGivenServices() = default;
    // a part that reads its bundle while it is made
    explicit CGivenServices(const CPageServices& services) : m_services(services) {}
    virtual ~CGivenServices() = default;
    // before the page's window is created (the frame's page area, a test)
    void GiveServices(const CPageServices& services) { m_services = services; }
    bool HasServices() const { return m_services.has_value(); }
    const CPageServices& Services() const
    {
        if (!m_services)
            ServicesNotHandedOver(PartName(typeid(*this)).c_str());
        return *m_services;
    }

private:
    std::optional<CPageServices> m_services;
};

// A part of a window below the frame (a chart and its mouse router, a dialog a page opens, a tip): it
// reads the bundle of the window it belongs to, as that window has it when read. Made for no window, or
// for one that keeps no bundle, it fails when it reads one.
class CServicesOfWindow {
public:
    explicit CServicesOfWindow(const CWnd* owner);
    // a part made for no window (a chart drawn into a picture) reads the bundle its maker hands it
    explicit CServicesOfWindow(const CPageServices& services) : m_pOwner(nullptr), m_pServed(&services) {}
    const CPageServices& Services() const
    {
        if (m_pServed)
            return *m_pServed;
        if (!m_pOwner)
            ServicesNotHandedOver(m_strOwner.c_str());
        return m_pOwner->Services();
    }

private:
    const CGivenServices* m_pOwner;
    const CPageServices* m_pServed = nullptr;
    std::string m_strOwner; // what it was made for, for the message
};
