#include "FrameStandIn.h"

#include "comm/BvComm.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/PageDoc.h"
#include "platform/core/Message.h"
#include "platform/ui/AppView.h"

namespace bvtest {

bool CStandInServices::SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId)
{
    m_aRequests.push_back(
        {std::string(reinterpret_cast<const char*>(packet), static_cast<std::size_t>(len)), view, pageId});
    return true;
}

bool CStandInServices::Answer(TOKEN32 view, const std::string& packet)
{
    const auto size = static_cast<DWORD>(packet.size());
    return AnswerEvent(view, *CBvEvent::MakeData(0, packet, BV_PACKET_COMPLETE, size, size));
}

bool CStandInServices::AnswerEvent(TOKEN32 view, const CBvEvent& ev)
{
    CWnd* target = CWnd::FromHandle(view);
    // a page of panels takes the link's packet and offers it to its panels
    if (auto* page = dynamic_cast<CBasePageView*>(target)) {
        page->SendMessage(BvMessageId(), 0, reinterpret_cast<LPARAM>(&ev));
        return true;
    }
    if (auto* sink = dynamic_cast<IPageSink*>(target)) {
        sink->OnPageAnswer(ev.strPacket);
        return true;
    }
    return false;
}

CLinkedServices::CLinkedServices(CFrameWnd& host, const std::string& profile, std::string user, std::string password)
    : CStandInServices(host), m_rHost(host), m_strProfile(profile), m_strUser(std::move(user)),
      m_strPassword(std::move(password))
{}

CLinkedServices::~CLinkedServices()
{
    BVSetPoster(nullptr);
    if (m_pLink) {
        m_pLink->StopReconnecting();
        m_pLink->OnDisconnect();
    }
}

bool CLinkedServices::Connect()
{
    m_nBvMessage = RegisterWindowMessage(BV_MESSAGE_NAME);
    if (!BVDllInit(m_strProfile.c_str()))
        return false;
    // the link's events come back to the host window, as to the frame
    const HWND hHost = m_rHost.m_hWnd;
    const UINT msg = m_nBvMessage;
    BVSetPoster([hHost, msg](DWORD, WPARAM w, std::shared_ptr<CBvEvent> ev) {
        ::PostMessageWithObject(hHost, msg, w, std::make_unique<std::shared_ptr<CBvEvent>>(std::move(ev)));
    });
    m_pLink = std::make_unique<CMarketLink>(this, m_strProfile);
    m_pLink->LoadStationRelations();
    m_pLink->OnConnectServer();
    return true;
}

bool CLinkedServices::OnHostMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (!m_nBvMessage || message != m_nBvMessage)
        return false;
    auto* ev = reinterpret_cast<std::shared_ptr<CBvEvent>*>(lParam);
    result = (m_pLink && ev && *ev) ? m_pLink->OnBvMessage(wParam, **ev) : 0;
    return true;
}

bool CLinkedServices::SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId)
{
    CStandInServices::SendRequest(packet, len, view, pageId);
    if (m_pLink)
        m_pLink->SendRequest(packet, len, view, pageId);
    return true;
}

void CLinkedServices::OnQuotesPushed()
{
    CView* v = m_rHost.GetActiveView();
    if (auto* sink = dynamic_cast<IPageSink*>(v))
        sink->OnPageQuotes();
    else if (auto* page = dynamic_cast<CBasePageView*>(v))
        page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
}

DWORD CLinkedServices::WindowToken() { return m_rHost.m_hWnd; }

bool CLinkedServices::RunLoginDialog(LoginData& d)
{
    d.strUserId = m_strUser;
    d.strPassword = m_strPassword;
    return true;
}

LRESULT CStandInFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    if (m_pLinked && m_pLinked->OnHostMessage(message, wParam, lParam, r))
        return r;
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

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
    return linked->Connect() && WaitFor([&] {
               return linked->Link().IsConnected() && g_nStockCount > 0 && !linked->Link().InitRequestTime();
           });
}

void FrameStandIn::HostPage(CView* page)
{
    ASSERT_TRUE(page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &host, AFX_IDW_PANE_FIRST));
    host.RecalcLayout();
    host.SetActiveView(page);
    host.ShowWindow(SW_SHOW);
    page->OnInitialUpdate();
    PumpWaitingMessages();
}

} // namespace bvtest
