// A page below the frame needs nothing of the main frame: the K-line page, hosted in a plain frame
// window with a stand-in for the frame's services, sends its requests through the services stamped
// with its own view, takes the answer the frame would hand it by that view, and keeps quiet (no
// request, no crash) when the services are gone.
#include "InitPackets.h"
#include "charts/TechAnalisysPageView.h"
#include "market/StockTables.h"
#include "platform/core/Message.h"
#include "support/KLineAnswer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/pages/FrameStandIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace bvtest;

WORD U16(const std::string& p, std::size_t off)
{
    return static_cast<WORD>(static_cast<BYTE>(p[off]) | static_cast<BYTE>(p[off + 1]) << 8);
}

// the K-line page of one stock, hosted alone
class FrameStandIn : public bvtest::FrameStandIn {
protected:
    void SetUp() override
    {
        bvtest::FrameStandIn::SetUp();
        InstallStockPacket(StockInitPacket({{0x11, "600000", "浦发银行", 1, 1000}}, 20, 10));
        const std::string key = Key(0x11, "600000");
        page = new CTechAnalisysPageView(reinterpret_cast<const BYTE*>(key.data()), PERIOD_DAY);
        HostPage(page);
    }
    // the K-line requests the page sent, in order
    std::vector<CStandInServices::Request> KLineRequests() const { return frame.RequestsOfSize(KLINE_REQ_SIZE); }

    CTechAnalisysPageView* page = nullptr;
};

TEST_F(FrameStandIn, PageRequestsThroughTheServicesAndTakesTheAnswerByItsView)
{
    const auto asked = KLineRequests();
    ASSERT_EQ(asked.size(), 1u) << frame.m_aRequests.size() << " requests in all";
    const CStandInServices::Request& q = asked[0];
    EXPECT_EQ(q.view, page->m_hWnd);
    EXPECT_EQ(q.pageId, CTechAnalisysPageView::PAGE_KIND);
    EXPECT_EQ(0, std::memcmp(q.packet.data() + 12, Key(0x11, "600000").data(), 7)) << "the page's security";
    const WORD serial = U16(q.packet, 8);
    EXPECT_EQ(serial, page->m_wReqSeq);
    const int count = -static_cast<SHORT>(U16(q.packet, 10));
    ASSERT_GT(count, 0);

    // an answer to another serial is not this page's; the one to its request fills the chart
    const std::vector<sim::SimBar> bars = {{20240102, 1000, 1050, 990, 1020, 500, 0},
                                           {20240103, 1020, 1080, 1010, 1070, 600, 0},
                                           {20240104, 1070, 1090, 1030, 1040, 700, 0}};
    ASSERT_TRUE(frame.Answer(q.view, KLinePacket(U16(q.packet, 0), static_cast<WORD>(serial + 2), q.view, bars)));
    EXPECT_EQ(page->m_pChart->BarCount(), 0);
    ASSERT_TRUE(frame.Answer(q.view, KLinePacket(U16(q.packet, 0), serial, q.view, bars)));
    ASSERT_EQ(page->m_pChart->BarCount(), 3);
    EXPECT_EQ(page->m_pChart->Bars()[2].nClose, 1040);
    EXPECT_EQ(page->m_pChart->Bars()[0].nHigh, 1050);
}

TEST_F(FrameStandIn, WithoutServicesThePageSendsNothing)
{
    SetFrameServices(nullptr);
    frame.m_aRequests.clear();
    page->SetPeriod(PERIOD_WEEK);
    PumpWaitingMessages();
    EXPECT_TRUE(frame.m_aRequests.empty());
    SetFrameServices(&frame);
    page->SetPeriod(PERIOD_DAY);
    PumpWaitingMessages();
    EXPECT_FALSE(KLineRequests().empty()) << "the services back, the page asks again";
}

} // namespace
