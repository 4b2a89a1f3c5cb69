// The services a page is given when it is made: the market-data service, the program's stores the
// pages read (paths, display settings, colours and fonts, menus, column definitions, news, drawings,
// the frame's tables) and the frame's services. The frame hands its own bundle to every page it
// places and its controllers reach the same one; a page or a test may be given another.
//
// A page names a service as it would name the program's accessor (Securities(), PageDisplay(),
// FrameServices(), ...): CGivenServices' members of those names answer from the bundle the page was
// given, and C++ finds them before the free functions in every member function of the page.
#pragma once
#include "market/MarketData.h"
#include "pages/core/DisplaySettings.h"

class CMenuSet;
class CSysControl;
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

// What a page keeps of the bundle it was given (the program's until it is given one). Its members
// are named as the program's accessors, so that a page's own code reaches the given service.
class CGivenServices {
public:
    // before the page's window is created (the frame's page area, a test)
    void GiveServices(const CPageServices& services) { m_services = services; }
    const CPageServices& Services() const { return m_services; }

protected:
    CMarketData& MarketData() const { return m_services.Market(); }
    SecurityTableViews& Securities() const { return m_services.Securities(); }
    IFrameServices* FrameServices() const { return m_services.Frame(); }
    PageDisplaySettings& PageDisplay() const { return m_services.Display(); }
    PROGRAMPATHS& ProgramPaths() const { return m_services.Paths(); }
    CSysControl& SysControl() const { return m_services.SysControl(); }
    CMenuSet& MenuSet() const { return m_services.Menus(); }
    ColumnDefList& ColumnDefs() const { return m_services.Columns(); }
    NewsState& NewsData() const { return m_services.News(); }
    CTechDrawPool& TechDrawPool() const { return m_services.DrawPool(); }
    FrameFileTables& FrameTables() const { return m_services.FrameTables(); }

private:
    CPageServices m_services;
};
