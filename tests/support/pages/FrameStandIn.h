// A page tested alone, without the main frame: a plain frame window hosts it and a stand-in takes the
// frame's services, recording what the page asks and handing answers back to the view the request
// was stamped with, as the frame does with the station's answers.
#pragma once
#include "market/MarketLink.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/PageCommands.h"
#include "platform/ui/AppFrame.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CBvEvent;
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
    CFormulaStore* Formulas() const override { return m_pFormulas; }
    const CFormerConfig* FormulaConfig() const override { return m_pFormulaConfig; }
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
    // the page commands the frame was asked to run are kept in order; the characters typed on the
    // frame come to the plain frame window as characters
    IPageCommands* PageCommands() override { return &m_commandLog; }
    const std::vector<PageCommand>& FrameCommands() const { return m_commandLog.commands; }
    void ClearFrameCommands() { m_commandLog.commands.clear(); }
    void TypeOnFrame(UINT ch) override;

    // the way back: the view the request was stamped with takes the answer through the market-data
    // service, as from the link; false when that view is gone or takes no answers
    bool Answer(TOKEN32 view, const std::string& packet);
    bool AnswerEvent(TOKEN32 view, const CBvEvent& ev);
    // the requests of one length (one kind of request), in the order the page sent them
    std::vector<Request> RequestsOfSize(std::size_t len) const;

    std::vector<Request> m_aRequests;
    // the formulas and their catalogue a test loaded, as the frame loads them at its creation (null: none)
    CFormulaStore* m_pFormulas = nullptr;
    const CFormerConfig* m_pFormulaConfig = nullptr;

private:
    struct CCommandLog : IPageCommands {
        bool RunPageCommand(PageCommand c) override;
        std::vector<PageCommand> commands;
    };
    CFrameWnd& m_host;
    CCommandLog m_commandLog;
    FrameSettings m_settings;
    std::array<BYTE, 27> m_abTaBase{};
};

// The stand-in on the frame's link to the market-data station: it logs in to the station the profile
// names, sends the page's requests on the link and hands each answer to the view it names, as the
// frame does; the security tables come from the station's init answers.
class CLinkedServices : public CStandInServices, public ILinkHost {
public:
    CLinkedServices(CFrameWnd& host, const std::string& profile, std::string user, std::string password);
    ~CLinkedServices() override;
    // logs in; the link's events reach it through the market-data service, as the frame's do
    bool Connect();
    CMarketLink& Link() { return *m_pLink; }

    bool SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId) override;
    DWORD WindowToken() override;
    bool RunLoginDialog(LoginData& d) override;

private:
    CFrameWnd& m_rHost;
    std::string m_strProfile, m_strUser, m_strPassword;
    std::unique_ptr<CMarketLink> m_pLink;
};

// the plain frame window
class CStandInFrameWnd : public CFrameWnd {
public:
    CLinkedServices* m_pLinked = nullptr;
};

// The fixture: a program directory, the plain frame window shown and the stand-in installed as the
// frame's services for the test's life.
class FrameStandIn : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // the page as the frame's pane and its active view, laid out, shown and given its first update
    void HostPage(CView* page);
    // from here on the services are the linked stand-in's, logged in to the station of the profile in
    // the program directory; false when the security tables did not come
    bool LogIn(const std::string& user, const std::string& password);

    TempProgramDir dir;
    CStandInFrameWnd host;
    CStandInServices frame{host};
    std::unique_ptr<CLinkedServices> linked;
};

} // namespace bvtest
