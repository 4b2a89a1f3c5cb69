#include "pages/PageServices.h"

#include "market/ColumnDefs.h"
#include "market/StatusBarQuotes.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/Menus.h"
#include "pages/SysControl.h"
#include "pages/core/NewsStore.h"
#include "pages/core/ProgramPaths.h"
#include "pages/core/TechDrawPool.h"
#include "platform/ui/Wnd.h"

CPageServices::CPageServices()
    : m_pMarket(&::MarketData()), m_pDisplay(&::PageDisplay()), m_pPaths(&::ProgramPaths()),
      m_pSysControl(&::SysControl()), m_pMenus(&::MenuSet()), m_pColumns(&::ColumnDefs()), m_pNews(&::NewsData()),
      m_pDrawPool(&::TechDrawPool()), m_pFrameTables(&::FrameTables()), m_pStatusQuotes(&::StatusBarQuotes())
{}

const CPageServices& CPageServices::Ungiven()
{
    static const CPageServices s_program;
    return s_program;
}

CServicesOfWindow::CServicesOfWindow(const CWnd* owner) : m_pOwner(dynamic_cast<const CGivenServices*>(owner)) {}

// a bundle given no frame follows the one the program installed (null before and after the frame)
IFrameServices* CPageServices::Frame() const { return m_pFrame ? m_pFrame : ::FrameServices(); }
