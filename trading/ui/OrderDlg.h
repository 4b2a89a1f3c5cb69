// The trade windows opened from the panel and the bar: the order ticket, the stop settings of a
// position or filled opening order, the three-button confirmation, the password dialog, the
// order-program list, and the margin-monitoring centre opened in the user's browser.
#pragma once
#include "pages/ContractEntryDlg.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "trading/MultiAccountOrder.h"
#include "trading/OrderTicket.h"
#include "trading/SmallDialogs.h"
#include "trading/StopSettings.h"
#include "trading/TradeLogin.h"
#include "trading/TradeBarModel.h"

#include <functional>
#include <string>

void RegisterOrderDialogTemplates();

// the kind word the order tickets are known by to their owner, and the wizard's filter while docked
constexpr UINT ORDER_DLG_KIND = 2288, ORDER_DLG_INPUT_MODE = 33204;

// The ticket's settings: over-price points of the trade INI, the trade-desk switches.
ORDERTICKETSETTINGS OrderTicketSettings(const std::string& tradeIni, IFrameServices* frame);

// The order ticket. Opened modal from a position row, an order row or the bar; its order buttons
// hand the collected values to the bar (the OK function) and close it, unless the keep-open switch
// keeps an ordinary ticket for the next order. Typing on the contract box picks the contract
// through the docked keyboard wizard.
class COrderDlg : public CContractEntryDlg {
public:
    COrderDlg(CTradeBarModel& model, const TRADEORDER& preset, int accountIndex,
              std::function<bool(const ORDERDLGVALUES&)> ok, CWnd* parent = nullptr, BYTE kind = OK_SINGLE,
              UINT nIDTemplate = IDD_ORDERDLG);
    // Before DoModal: the ticket changes the conditions of a live trigger record (index) instead
    // of placing an order; its contract, side, offset and lots stay as they are.
    void ModifyTrigger(std::size_t index, const TRIGGERORDER& t);
    ~COrderDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL IsContractEditFocused() override;

    // The quote of the ticket's contract, after a quote push.
    void RefreshQuote();
    // The account's margin rates arrived (the bar's notice): the openable lots again.
    virtual void OnMarginsArrived();
    // An order button: collects the values and hands them on; false when refused (message shown).
    bool Submit(int buttonId);
    COrderTicket& Ticket() { return m_t; }
    // "清除上次报单手数": the lots box back to 0, focused and selected, for the next order.
    void ClearLots();
    // A value box focused: the lots all selected, a price's last "PriceMaskDigtals" digits.
    void SelectEditTail(int id);
    // The ticket was closed (an order collected or cancelled) and its modal loop is ending.
    bool Ended() const { return m_bEnded; }
    std::string m_strLastError;

protected:
    void ShowTicket();
    void ReadBoxes();
    // The openable lots from the account's margin rate and funds; ask: query a rate not yet known.
    virtual void ShowOpenable(bool ask);
    int SavedLinkMode() const;
    // The wizard's choice (ID_WIZARD_CHOICE): the chosen security becomes the contract.
    void OnWizardChoice();
    virtual void ShowLots();
    // The order buttons in the direction's colours.
    void ColourButtons();
    // The simple window: no condition rows, the window shorter by them.
    void MakeSimple();
    virtual ORDERDLGVALUES Values() const;
    // The accounts the order goes to are chosen; otherwise the message to show.
    virtual bool AccountsReady(std::string& error) const;
    // The row of the ticket's account now (it moves when an account before it leaves); -1 once
    // that account left.
    long AccountRowNow();

    CTradeBarModel& m_model;
    COrderTicket m_t;
    TRADEORDER m_preset;
    int m_nAccount;
    std::vector<TRADEACCOUNTKEY> m_arrAccountKeys; // the account of each item of the account box
    std::function<bool(const ORDERDLGVALUES&)> m_fnOk;
    bool m_bShowing = false;
    int m_nModifyTrigger = -1;
    TRIGGERORDER m_modify{};
};

// The tickets' Tab and Shift+Tab made of another key (Enter, down, up): the key event given to the
// focused control.
void PressTab(bool back);
// A ticket's own keys (OrderTicketKey) on the focused control: moves the focus, or steps the focused
// value box through fnStep (its control id, true for up); true where the key was taken, false where
// it goes on to the dialog.
bool TicketKeyTaken(const MSG& msg, const std::function<void(int boxId, bool up)>& fnStep);

// An item of the ticket's account box: investor id, "-", the account's name, "@" and its broker
// platform's name.
std::string TicketAccountItem(const TRADEACCOUNT& a, const std::vector<std::string>& brokerNames);

// The ticket for several accounts at once: the account box chooses all accounts, a group or one
// account; the list shows what each may open and close and the lots each gets; the mode box turns
// the number typed into the lots box into those lots.
class CMultiAccountOrderDlg : public COrderDlg {
public:
    CMultiAccountOrderDlg(CTradeBarModel& model, const TRADEORDER& preset,
                          std::function<bool(const ORDERDLGVALUES&)> ok, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The account box's text taken as the selection (leaving the box, or at the start).
    void ApplySelection(bool force);
    // The lots of one row edited by hand (a double click on it).
    void EditRowLots(int row);
    const std::vector<MULTIACCOUNTROW>& Rows() const { return m_rows; }
    void OnMarginsArrived() override;

protected:
    // every listed account's closable lots, and its openable lots from its margin rate and funds
    void ShowOpenable(bool ask) override;
    void ShowLots() override;
    ORDERDLGVALUES Values() const override;
    bool AccountsReady(std::string& error) const override;

private:
    void FillList();
    // ask: query a margin rate not yet known (once per list or contract; its answer comes back as
    // OnMarginsArrived, which only looks the rates up)
    void LoadRows(bool ask);
    void ModeChanged();
    void Allocate();
    int Mode() const;
    void ShowRow(int row);

    std::vector<MULTIACCOUNTROW> m_rows;
    MULTISELECTION m_sel;
    bool m_bHaveSel = false;
    int m_nLastOffset = 0;
    std::string m_strLastNumber;
};

// The stop settings over CStopSettingsModel; OK accepts, "撤 消" removes the stops.
class CStopLossSettingDlg : public CDialog {
public:
    CStopLossSettingDlg(CStopSettingsModel& m, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CStopSettingsModel& Model() { return m_m; }

private:
    void ShowBoxes();
    void ReadBoxes();
    CStopSettingsModel& m_m;
};

// The three-button confirmation: result 1, 2, 4 or 0.
class CConfirm3Dlg : public CDialog {
public:
    CConfirm3Dlg(const std::string& title, const std::string& text, const std::string& b1, const std::string& b3,
                 const std::string& b4, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    int Run();
    int m_nResult = 0;

private:
    std::string m_strTitle, m_strText, m_b1, m_b3, m_b4;
};

// One external order program: its name and where it lies. Add mode starts with the proposed
// name; "浏览" takes an existing file only.
class COrderProgEditDlg : public CDialog {
public:
    COrderProgEditDlg(const std::string& name, const std::string& path, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    std::string m_strName, m_strPath;
};

// The order programs: names and paths changed in place.
class COrderProgDlg : public CDialog {
public:
    COrderProgDlg(std::vector<std::string>& names, std::vector<std::string>& paths, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void FillList(int select);
    COrderProgList m_list;
    std::vector<std::string>& m_names;
    std::vector<std::string>& m_paths;
};

// The margin-monitoring centre: the login form (already URL-encoded) posted to url from an
// owner-only page in dir that the user's browser opens; the page is wiped and removed after
// removeAfterMs, by which time the browser has read it. false when it could not be opened.
bool OpenMarginCenterPage(const std::string& dir, const std::string& url, const std::string& form,
                          int removeAfterMs = 30000);
// Removes every centre page still waiting for its time (the program ends).
void RemoveMarginCenterPages();
// Opens a local file in the user's browser (tests record the file instead).
using BrowserOpener = std::function<bool(const std::string& path)>;
void SetBrowserOpener(BrowserOpener opener);
