#include "FrameStandIn.h"

#include "comm/BvComm.h"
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
    CWnd* target = CWnd::FromHandle(view);
    // a page of panels takes the answer as the link's complete packet and offers it to its panels
    if (auto* page = dynamic_cast<CBasePageView*>(target)) {
        const auto size = static_cast<DWORD>(packet.size());
        auto ev = CBvEvent::MakeData(0, packet, BV_PACKET_COMPLETE, size, size);
        page->SendMessage(BvMessageId(), 0, reinterpret_cast<LPARAM>(ev.get()));
        return true;
    }
    if (auto* sink = dynamic_cast<IPageSink*>(target)) {
        sink->OnPageAnswer(packet);
        return true;
    }
    return false;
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
}

void FrameStandIn::HostPage(CView* page)
{
    ASSERT_TRUE(page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &host, AFX_IDW_PANE_FIRST));
    host.RecalcLayout();
    host.ShowWindow(SW_SHOW);
    page->OnInitialUpdate();
    PumpWaitingMessages();
}

} // namespace bvtest
