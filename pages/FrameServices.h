// What only the main frame can do, as the pages, dialogs and bars below it reach it: requests on
// the market-data link, page switching, the user files and settings the frame loaded, the keyboard
// wizard, the information viewer, the trading engine the trade bar works on. The frame implements
// it and hands itself over as the program assembles; without a frame every caller does nothing.
#pragma once
#include "platform/core/Resource.h"
#include "platform/core/Token.h"
#include "platform/core/WinTypes.h"

#include <array>
#include <string>
#include <vector>

class CCodeInputDlg;
class CFormerConfig;
class CFormulaStore;
class CFrameWnd;
class CMeasureDlg;
class CTradeCore;
class CWnd;
class ITradeHost;
class ITradeBarWindow;
class IPageCommands;
struct FrameSettings;
struct HeadRecordFile;
struct InfoItem;
struct PvInfo;
struct STOCKCODE;

class IFrameServices {
public:
    virtual ~IFrameServices() = default;
    // the frame window itself (owner of dialogs, parent of bars)
    virtual CFrameWnd* FrameWnd() = 0;
    // sends a page's request on the market-data link; the answer comes back to the view token
    virtual bool SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId) = 0;
    // shows the page of a record in the active pane (null: the page area's current record)
    virtual BOOL SwitchPage(const PvInfo* rec = nullptr) = 0;
    // posts a start-up step to the frame (STEP_BLOCK_CHANGED, STEP_COMPOUND_ASSOC, STEP_EXTRA_QUOTES)
    virtual void PostStartupStep(int step, LPARAM arg) = 0;
    // the frame's beep (a refused key in a dialog)
    virtual void RequestBeep() = 0;
    // a record file the frame loads and saves ("FmFld.dat", ...); null when it is none of them
    virtual HeadRecordFile* UserFile(const std::string& name) = 0;
    virtual CFormulaStore* Formulas() const = 0;
    // the formula categories and the function catalogue the frame read (null without them)
    virtual const CFormerConfig* FormulaConfig() const { return nullptr; }
    // the [Setup] settings the frame read at its creation
    virtual FrameSettings& Settings() = 0;
    // the 27 trade-desk flags of "TaBaseCfg.dat"
    virtual const std::array<BYTE, 27>& TaBase() const = 0;
    // the trade settings sheet changed them (the file is written already)
    virtual void SetTaBase(const std::array<BYTE, 27>& block) {}
    // the information key on a stock; 0 when nothing was shown
    virtual int ShowF10Info(const BYTE* key7, CWnd* pOwner) = 0;
    // the station's version word (0 before a login)
    virtual DWORD ServerVersion() const { return 0; }
    // a stock's information items listed in the information viewer (kind 16 history, 32 real time)
    virtual void ShowStockInfoList(const BYTE* /*key7*/, const std::vector<InfoItem>& /*items*/, int /*selected*/,
                                   CWnd* /*pOwner*/, int /*kind*/)
    {}
    // a news page asks for a title's text, shown in the information viewer with the page as owner;
    // false when the title is unknown (said in a box) or nothing went out
    virtual bool RequestNewsText(DWORD /*id*/, CWnd* /*pView*/) { return false; }
    // the keyboard wizard: its one code-input dialog, the security it chose last (null when none or
    // taken), and the kind of the linked security that Enter and F1/F2 act on
    virtual CCodeInputDlg* FrameCodeInput() = 0;
    virtual const STOCKCODE* WizardChoiceCode() const = 0;
    virtual void TakeWizardChoiceCode() = 0;
    virtual void SetLinkMode(int type) = 0;
    // the status bar's trading icon: a CTP account is logged in
    virtual void SetCtpLoggedIn(bool bLoggedIn) = 0;
    // print preview shows: the frame leaves its keys to the preview
    virtual void SetInPrintPreview(bool bInPreview) = 0;
    // the frame's trading engine (null without one) and who takes its notices (null: the frame)
    virtual CTradeCore* TradeCore() = 0;
    virtual void ForwardTradeHost(ITradeHost* host) = 0;
    // the trade bar once the first trading command made it (null before)
    virtual ITradeBarWindow* TradeBarWindow() { return nullptr; }
    // the one tip window the chart pages show their marks in, made with the frame (null: none)
    virtual CMeasureDlg* TipWindow() { return nullptr; }
    // the commands that move the pages of the page area (null: the frame takes them as its keys)
    virtual IPageCommands* PageCommands() { return nullptr; }
    // a character typed on a page that the page does not use: the frame's code entry takes it
    virtual void TypeOnFrame(UINT ch) {}
};

// the frame that assembled the program; null before and after it
IFrameServices* FrameServices();
void SetFrameServices(IFrameServices* pServices);
// the frame's tip window; null without a frame or a tip
inline CMeasureDlg* FrameTip()
{
    IFrameServices* f = FrameServices();
    return f ? f->TipWindow() : nullptr;
}
