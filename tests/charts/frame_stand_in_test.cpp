// A page below the frame needs nothing of the main frame: the K-line page, hosted in a plain frame
// window with a stand-in for the frame's services, sends its requests through the services stamped
// with its own view, takes the answer the frame would hand it by that view, and keeps quiet (no
// request, no crash) when the services are gone.
#include "InitPackets.h"
#include "charts/TechAnalisysPageView.h"
#include "market/StockTables.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/PageDoc.h"
#include "platform/core/Message.h"
#include "platform/ui/AppFrame.h"
#include "support/KLineAnswer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace bvtest;

// records what a page asks of the frame; answers nothing by itself
class CStandInFrame : public IFrameServices {
public:
    struct Request {
        std::string packet;
        TOKEN32 view;
        WORD pageId;
    };
    explicit CStandInFrame(CFrameWnd& host) : m_host(host) {}

    CFrameWnd* FrameWnd() override { return &m_host; }
    bool SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId) override
    {
        m_aRequests.push_back(
            {std::string(reinterpret_cast<const char*>(packet), static_cast<std::size_t>(len)), view, pageId});
        return true;
    }
    BOOL SwitchPage(const PvInfo*) override { return FALSE; }
    void PostStartupStep(int, LPARAM) override {}
    void RequestBeep() override {}
    HeadRecordFile* UserFile(const std::string&) override { return nullptr; }
    CFormulaStore* Formulas() const override { return nullptr; }
    FrameSettings& Settings() override { return m_settings; }
    const std::array<BYTE, 27>& TaBase() const override { return m_abTaBase; }
    int ShowF10Info(const BYTE*, CWnd*) override { return 0; }
    CCodeInputDlg* FrameCodeInput() override { return nullptr; }
    const STOCKCODE* WizardChoiceCode() const override { return nullptr; }
    void TakeWizardChoiceCode() override {}
    void SetLinkMode(int) override {}
    void SetCtpLoggedIn(bool) override {}
    void SetInPrintPreview(bool) override {}
    CTradeCore* TradeCore() override { return nullptr; }
    void ForwardTradeHost(ITradeHost*) override {}

    // the frame's way back: the view the request was stamped with takes the answer
    bool Answer(TOKEN32 view, const std::string& packet)
    {
        auto* sink = dynamic_cast<IPageSink*>(CWnd::FromHandle(view));
        if (!sink)
            return false;
        sink->OnPageAnswer(packet);
        return true;
    }

    std::vector<Request> m_aRequests;

private:
    CFrameWnd& m_host;
    FrameSettings m_settings;
    std::array<BYTE, 27> m_abTaBase{};
};

WORD U16(const std::string& p, std::size_t off)
{
    return static_cast<WORD>(static_cast<BYTE>(p[off]) | static_cast<BYTE>(p[off + 1]) << 8);
}

class FrameStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallStockPacket(StockInitPacket({{0x11, "600000", "浦发银行", 1, 1000}}, 20, 10));
        host.m_bAutoDelete = false; // a member of the fixture
        ASSERT_TRUE(host.Create(nullptr, "K线", WS_OVERLAPPEDWINDOW, CRect(0, 0, 820, 460)));
        SetFrameServices(&frame);
        const std::string key = Key(0x11, "600000");
        page = new CTechAnalisysPageView(reinterpret_cast<const BYTE*>(key.data()), PERIOD_DAY);
        ASSERT_TRUE(page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &host, AFX_IDW_PANE_FIRST));
        host.RecalcLayout();
        host.ShowWindow(SW_SHOW);
        page->OnInitialUpdate();
        PumpWaitingMessages();
    }
    void TearDown() override
    {
        SetFrameServices(nullptr);
        host.DestroyWindow();
    }
    // the K-line requests the page sent, in order
    std::vector<CStandInFrame::Request> KLineRequests() const
    {
        std::vector<CStandInFrame::Request> r;
        for (const auto& q : frame.m_aRequests)
            if (q.packet.size() == KLINE_REQ_SIZE)
                r.push_back(q);
        return r;
    }

    TempProgramDir dir;
    CFrameWnd host;
    CStandInFrame frame{host};
    CTechAnalisysPageView* page = nullptr;
};

TEST_F(FrameStandIn, PageRequestsThroughTheServicesAndTakesTheAnswerByItsView)
{
    const auto asked = KLineRequests();
    ASSERT_EQ(asked.size(), 1u) << frame.m_aRequests.size() << " requests in all";
    const CStandInFrame::Request& q = asked[0];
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
