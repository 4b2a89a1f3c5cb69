// A page tested alone, without the main frame: a plain frame window hosts it and a stand-in takes the
// frame's services, recording what the page asks and handing answers back to the view the request
// was stamped with, as the frame does with the station's answers.
#pragma once
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "platform/ui/AppFrame.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

class CView;

namespace bvtest {

// records what a page asks of the frame; answers nothing by itself
class CStandInServices : public IFrameServices {
public:
    struct Request {
        std::string packet;
        TOKEN32 view;
        WORD pageId;
    };
    explicit CStandInServices(CFrameWnd& host) : m_host(host) {}

    CFrameWnd* FrameWnd() override { return &m_host; }
    bool SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId) override;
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

    // the frame's way back: the view the request was stamped with takes the answer (a page of panels
    // as the link's complete packet, a page of its own as its answer); false when that view is gone or
    // takes no answers
    bool Answer(TOKEN32 view, const std::string& packet);
    // the requests of one length (one kind of request), in the order the page sent them
    std::vector<Request> RequestsOfSize(std::size_t len) const;

    std::vector<Request> m_aRequests;

private:
    CFrameWnd& m_host;
    FrameSettings m_settings;
    std::array<BYTE, 27> m_abTaBase{};
};

// The fixture: a program directory, the plain frame window shown and the stand-in installed as the
// frame's services for the test's life.
class FrameStandIn : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // the page as the frame's pane, laid out, shown and given its first update
    void HostPage(CView* page);

    TempProgramDir dir;
    CFrameWnd host;
    CStandInServices frame{host};
};

} // namespace bvtest
