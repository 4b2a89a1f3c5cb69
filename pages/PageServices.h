// The services a page is given when it is made: the market-data service, the program's stores the
// pages read (paths, display settings, colours and fonts, menus, column definitions, news, drawings,
// the frame's tables) and the frame's services. The frame hands its own bundle to every page it
// places and its controllers reach the same one; a page or a test may be given another.
//
// A page names a service through the bundle it was given (Services().Securities(), Services().Display(),
// Services().Frame(), ...), and so do its panels (CDrawObj::Services(), the bundle of the page that took
// them); the free accessors of the same stores (Securities(), PageDisplay(), FrameServices(), ...) are
// the program's and are not called below the frame (scripts/check-layers).
#pragma once
#include "market/MarketData.h"
#include "pages/core/DisplaySettings.h"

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
    // the program's own services; the frame's as FrameServices() finds them, until one is set
    CPageServices();
    // what a part that belongs to no page reads, as a page given nothing: the program's services
    static const CPageServices& Ungiven();

    CMarketData& Market() const { return *m_pMarket; }
    // read on every push and every row painted: one load from the bundle, as the accessor's
    SecurityTableViews& Securities() const { return m_pMarket->Views(); }
    // null without a frame
    IFrameServices* Frame() const;
    PageDisplaySettings& Display() const { return *m_pDisplay; }
    PROGRAMPATHS& Paths() const { return *m_pPaths; }
    CSysControl& SysControl() const { return *m_pSysControl; }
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

// What a page, a panel's host or a window below the frame keeps of the bundle it was given (the
// program's until it is given one); its code reaches each service as Services().Market(), ...
class CGivenServices {
public:
    // before the page's window is created (the frame's page area, a test)
    void GiveServices(const CPageServices& services) { m_services = services; }
    const CPageServices& Services() const { return m_services; }

private:
    CPageServices m_services;
};

// A part of a window below the frame (a chart and its mouse router, a dialog a page opens, a tip): it
// reads the bundle of the window it belongs to, as that window has it when read (the bundle of a window
// that keeps none, or of no window, is the program's).
class CServicesOfWindow {
public:
    explicit CServicesOfWindow(const CWnd* owner);
    const CPageServices& Services() const { return m_pOwner ? m_pOwner->Services() : CPageServices::Ungiven(); }

private:
    const CGivenServices* m_pOwner;
};
