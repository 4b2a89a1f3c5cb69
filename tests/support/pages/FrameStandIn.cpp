#include "FrameStandIn.h"
#include "ProgramBundle.h"

#include "comm/BvComm.h"
#include "market/MarketData.h"
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/PageDoc.h"
#include "pages/core/PageInfo.h"
#include "platform/core/Message.h"
#include "platform/ui/AppView.h"

namespace bvtest {

// Returning true reports every command as run, so the page goes on as if the frame had handled it.
bool CStandInServices::CCommandLog::RunPageCommand(PageCommand c)
{
    commands.push_back(c);
    return true;
}

void CStandInServices::TypeOnFrame(UINT ch) { m_host.SendMessage(WM_CHAR, ch, SYNTHETIC_KEY); }

// The packet is copied byte for byte, embedded zeros included, so a test can compare it after the
// caller's buffer is reused. The return is true even though nothing is sent.
bool CStandInServices::SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId)
{
    m_aRequests.push_back(
        {std::string(reinterpret_cast<const char*>(packet), static_cast<std::size_t>(len)), view, pageId});
    return true;
}

// The packet is wrapped as one complete data event whose two sizes are both its length, so a
// 40-byte answer arrives as 40 of 40 bytes.
bool CStandInServices::Answer(TOKEN32 view, const std::string& packet)
{
    const auto size = static_cast<DWORD>(packet.size());
    return AnswerEvent(view, *CBvEvent::MakeData(0, packet, BV_PACKET_COMPLETE, size, size));
}

bool CStandInServices::AnswerEvent(TOKEN32 view, const CBvEvent& ev) { return MarketData().DeliverAnswer(view, ev); }

CLinkedServices::CLinkedServices(CFrameWnd& host, const std::string& profile, std::string user, std::string password)
    : CStandInServices(host), m_rHost(host), m_strProfile(profile), m_strUser(std::move(user)),
      m_strPassword(std::move(password))
{}

// Only a link made by a successful Connect is stopped and disconnected. If Connect failed or was
// never called, m_pLink is null.
CLinkedServices::~CLinkedServices()
{
    BVSetPoster(nullptr);
    if (m_pLink) {
        m_pLink->StopReconnecting();
        m_pLink->OnDisconnect();
    }
}

// A failed BVDllInit returns before anything is installed. The poster is installed before the link
// exists so the link's events reach the market-data service, and station relations are loaded
// before the server connection starts.
bool CLinkedServices::Connect()
{
    if (!BVDllInit(m_strProfile.c_str()))
        return false;
    MarketData().InstallPoster();
    m_pLink = std::make_unique<CMarketLink>(MarketData(), StatusBarQuotes(), this, m_strProfile);
    m_pLink->LoadStationRelations();
    m_pLink->OnConnectServer();
    return true;
}

// The request is recorded first, so RequestsOfSize sees it even when no link was made. The result
// is true whether or not a link sent it.
bool CLinkedServices::SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId)
{
    CStandInServices::SendRequest(packet, len, view, pageId);
    if (m_pLink)
        m_pLink->SendRequest(packet, len, view, pageId);
    return true;
}

DWORD CLinkedServices::WindowToken() { return m_rHost.m_hWnd; }

// No dialog is shown. The credentials given to the constructor are filled in and always accepted.
bool CLinkedServices::RunLoginDialog(LoginData& d)
{
    d.strUserId = m_strUser;
    d.strPassword = m_strPassword;
    return true;
}

// Filters by exact byte length and keeps the send order. With requests of 12, 40 and 12 bytes and
// len 12, the first and third are returned; when none match, the result is empty.
std::vector<CStandInServices::Request> CStandInServices::RequestsOfSize(std::size_t len) const
{
    std::vector<Request> r;
    for (const auto& q : m_aRequests)
        if (q.packet.size() == len)
            r.push_back(q);
    return r;
}

void FrameStandIn::SetUp()
{
    host.m_bAutoDelete = false; // a member of the fixture
    // Fails and stops SetUp when the 820 by 460 frame cannot be made, before any services are
    // installed.
    ASSERT_TRUE(host.Create(nullptr, "页面", WS_OVERLAPPEDWINDOW, CRect(0, 0, 820, 460)));
    SetFrameServices(&frame);
}

void FrameStandIn::TearDown()
{
    SetFrameServices(nullptr);
    host.DestroyWindow();
    host.m_pLinked = nullptr;
    linked.reset();
}

bool FrameStandIn::LogIn(const std::string& user, const std::string& password)
{
    linked = std::make_unique<CLinkedServices>(host, dir.file("bvterm.ini"), user, password);
    linked->m_pFormulas = frame.m_pFormulas;
    linked->m_pFormulaConfig = frame.m_pFormulaConfig;
    host.m_pLinked = linked.get();
    SetFrameServices(linked.get());
    // A failed Connect returns false without waiting. Otherwise this waits until the link is
    // connected, the security table has stocks and the init request time is cleared.
    return linked->Connect() && WaitFor([&] {
               return linked->Link().IsConnected() && Securities().nStockCount > 0 && !linked->Link().InitRequestTime();
           });
}

void FrameStandIn::HostPage(CView* page)
{
    // the program's bundle, as the frame's page area hands it to every page it places
    if (auto* given = dynamic_cast<CGivenServices*>(page); given && !given->HasServices())
        given->GiveServices(ProgramBundle());
    // The AFX_IDW_PANE_FIRST id makes RecalcLayout size the page to the frame's client area.
    ASSERT_TRUE(page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &host, AFX_IDW_PANE_FIRST));
    host.RecalcLayout();
    host.SetActiveView(page);
    host.ShowWindow(SW_SHOW);
    // The first update is called directly, and pumping then delivers whatever it posted.
    page->OnInitialUpdate();
    PumpWaitingMessages();
}

} // namespace bvtest
