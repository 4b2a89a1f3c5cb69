// The trade bar: the docked trading window under the main frame's view. Eight pages of trade
// lists, the message line, the page buttons and the one-key strip; thin over CTradeBarModel.
#pragma once
#include "pages/PageServices.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "trading/OneKeyOrder.h"
#include "trading/TradeBarModel.h"
#include "trading/ui/SizingDialogBar.h"
#include "trading/ui/TradeInfoDlg.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

class QWidget;
class CTradeLoginWaitDlg;
class COrderDlg;
class CArbitrageOrderDlg;
class CSelfCloseListDlg;
class CQuickTradeMenuDlg;
class CListPickDlg;
class CTradeTextDlg;
class CBankTransferDlg;
class CQuickOrderDlg;

class CTradeBar : public CSizingDialogBar, public ITradeBarView, public ITradeInfoBar, public CGivenServices {
public:
    CTradeBar(ITradeMarket& market, const CPageServices& services);
    // Over the program's engine (its host must hand its calls to Model().Host()).
    CTradeBar(CTradeCore& core, const CPageServices& services);
    ~CTradeBar() override;

    // Creates the bar docked at the bottom of the frame, hidden.
    BOOL Create(CFrameWnd* pFrame);
    CTradeBarModel& Model() { return *m_pModel; }

    void SetPage(int page);
    int Page() const { return m_pModel->Lists().ShownPage(); }
    void LayoutControls();
    // Fills the page's lists from the tables; an unforced fill within 200 ms of the last is left
    // to the timer.
    void FillPage(int page, bool forced = true);
    // The quote push: the engine's monitors, then the open order dialog's quote.
    void OnQuotePush();
    // The one-key strip: follows the active page's contract and keeps its price fields at the market.
    void RefreshOneKeyStrip();
    COneKeyOrders& OneKey() { return *m_pOneKey; }
    bool OneKeyOn() const;
    // the one-key switch set from outside the bar (the frame's menu): the check box follows
    void SetOneKey(bool on);
    // A one-key order: 1 / 2 the strip's buttons, '1'..'6' the hot keys.
    int OneKeyOrder(int keyCode);
    // A key pressed on a list: the one-key hot keys (with the switch and the keyboard setting on),
    // Esc and "/" (taken and ignored), numpad minus twice. True when the key was the panel's.
    bool OnListKey(UINT message, UINT vk);
    // The one-key hot-key string (the frame's setting, default "123479").
    std::string m_strOnekeyHot = "123479";
    // The order dialog over a preset (a position's closing order, an order, or an empty one).
    void OpenOrderDialog(const TRADEORDER& preset) override;
    // An empty ticket for the current account on the active page's contract (none: the contract
    // is typed on the ticket); direction 0 buy, 1 sell. The menu and the quick keys open it.
    void OpenOrderTicket(int direction = 0);
    // The quick-order bar's button (1007-1012) with its lots and boxes (QO_*): the ticket preset with them.
    void QuickOrderEntry(UINT button, int lots, BYTE options);
    // A quote table's price double click on a futures row (side 1 the bid: a sell at it, 0 the ask:
    // a buy): the ticket for the current account at that price; an option's row asks for a quote
    // instead unless flag is set.
    void QuickOrderFromQuote(int side, const BYTE* rowKey10, int flag);
    // The quote request of an option through the current CTP account, after the user's yes.
    void ForQuote(const std::string& code);
    // The trade settings sheet (the frame's "Velmar交易师设置", the bar's "下单设置"); afterwards the
    // bar takes what changed: the switches, the one-key numbers, the quick mode.
    void OpenSettings(const std::string& caption);
    // The trade-desk switches the bar and its one-key orders follow.
    void ApplyTaBase(const std::array<BYTE, 27>& block);
    // The keypad mode on (the quick menu in place of the tabs and lists) or off.
    void SetQuickMode(bool on);
    CQuickOrderDlg* QuickOrder() { return m_pQuickOrder.get(); }
    // 3 the quick-order dialog is shown (keypad mode)
    void ShowQuickOrder(int direction);
    // A click into the quick-order form: the keypad is the form's again (state 3), the focus the page's.
    void QuickFormClicked()
    {
        m_nViewMode = 3;
        FocusVisiblePage();
    }
    // The quick-order dialog's Enter on its price: its order split into close-today, close and open
    // after the confirmation; false when nothing was sent.
    bool ConfirmAndSendOrder();
    // The account menu of the funds list (ID_ACCOUNT_MENU_FIRST..ID_ACCOUNT_MENU_LAST) on the current
    // account; false for other ids.
    bool OnAccountMenu(UINT id);
    // The open bank-futures transfer dialog (null when none).
    CBankTransferDlg* BankDialog() { return m_pBankDlg; }
    // The active page's security as a 9-byte key (null when none).
    const BYTE* ActiveSecurity(BYTE* key9) const { return ActiveKey(key9); }
    // The quick keys (WM_QUICK_KEY): '1' buy and '2' sell on a new ticket, '3'-'8' the pages.
    void OnQuickKey(UINT vk);
    COrderDlg* OrderDialog() { return m_pOrderDlg; }
    // The arbitrage ticket on two contracts (10-byte keys: the quote list's chosen pair); without
    // both, the message asks the user to choose them first.
    void OpenArbitrageDialog(const BYTE* keyA, const BYTE* keyB);
    CArbitrageOrderDlg* ArbDialog() { return m_pArbDlg; }
    // The quote list's arbitrage pair (contract A k = 0, B k = 1), each a 10-byte key.
    void SetArbitragePair(int k, const BYTE* key10)
    {
        if (k == 0 || k == 1)
            std::memcpy(m_abArbPair[k], key10, 10);
    }
    CTradeInfoActions& Actions() { return *m_pActions; }
    INFOCONTEXT InfoContext() const;
    // A row action as Enter (column -1) or a double click gives it.
    void RowAction(CTradeInfoDlg* list, int row, int column, bool dblClick);
    // A context-menu command on the selected row of the shown page.
    bool MenuCommand(UINT id);
    // The trade login: the dialog, then the account's link.
    void GroupLogin();
    // The group import: a text file chosen by the user becomes a group file.
    void ImportGroupAccounts();
    // The external order programs of the menu file's [交易] section (name = command line) in
    // their dialog; the section is written anew when anything changed.
    bool EditOrderPrograms(const std::string& menuFile);
    // The order dialog's OK: the ticket's callback hands its values here.
    bool OnOrderDialogOk(const ORDERDLGVALUES& d);
    // The message digest of a double click on the message area.
    void ShowMessageDigest();
    // Hit test of the splitter (1) and of the top edge (10).
    int HitTestSplitter(int x, int y) const;
    int SplitterPos() const { return m_nSplitter; }
    // The line that follows the mouse while the splitter is dragged (null before the first drag).
    const QWidget* TrackingLine() const { return m_pTrackLine; }
    // The combined page's split ("Cof2ListsTrade"), written at shutdown when it was dragged.
    void SaveListRatio();
    CTradeInfoDlg* List() { return m_pList.get(); }
    CTradeInfoDlg* OrderList() { return m_pOrderList.get(); }
    CTradeTextDlg* TextWindow() { return m_pText.get(); }
    CTradeLoginWaitDlg* LoginWait() { return m_pWait.get(); }
    std::string MessageLine() const;
    bool m_bOwnTimer = true;   // tests drive the timer themselves
    bool m_bQuickMode = false; // "4.启用小键盘下单模式" when the bar is made: the quick menu
    CQuickTradeMenuDlg* QuickMenu() { return m_pQuickMenu.get(); }
    // 1 the lists are shown, 2 the quick menu
    int ViewMode() const { return m_nViewMode; }
    bool m_bMultiAccountOrders = false; // "1.启用多帐户批量下单": the ticket for several accounts

    // ITradeBarView
    void ShowMessageLine(const std::string& text, COLORREF color) override;
    void Beep() override;
    void AccountDataChanged(WPARAM code, WORD accountKey) override;
    bool IsBarVisible() override;
    void ShowBar() override;
    void ShowFrameText(const std::string& text) override;
    void ShowSystemMessage(const std::string& text, const std::string& title, int style) override;
    int AskSettlement(const std::string& statement) override;
    void PostFrameStep(int step, int arg) override;
    void OpenLoginWait(const std::string& caption, const std::string& text) override;
    void CloseLoginWait() override;
    bool LoginWaitOpen() override;
    void SetLoginWaitText(const std::string& text) override;
    void ShowCurrentAccount(const std::string& name) override;
    void FocusVisiblePage() override;
    void Relayout() override { LayoutControls(); }
    void RepaintFrame() override { Invalidate(); }
    void OrderDialogMarginsArrived() override;
    void CloseMainFrame() override;
    int Confirm3(const std::string& title, const std::string& text, const std::string& button) override;
    int Ask(const TRADEQUESTION& question) override;
    void OpenMarginCenter(const std::string& form) override;
    void AccountCommand(UINT id, std::size_t account) override;
    void ShowOptionSelfCloseList(WORD accountId) override;
    // A listed self-close request cancelled after the confirmation (index in the session's list).
    void CancelOptionSelfClose(std::size_t index);
    CSelfCloseListDlg* SelfCloseList() { return m_pSelfCloseList.get(); }
    // the positions summed by group (a window that lives until the program ends)
    CListPickDlg* GroupSummaryWindow() { return m_pGroupSummary.get(); }
    static inline int s_nMarginPageLifeMs = 30000; // how long the centre's page stays for the browser

    // ITradeInfoBar
    void CancelOrdersBy(int group, DWORD batch) override;
    void RepriceFailedOrders(DWORD batch, const TRADEORDER& order, std::size_t index) override;
    void QuickClose(const TRADEORDER& order) override;
    void ExecuteTrigger(std::size_t index, int market) override;
    void OpenTriggerModifyDialog(std::size_t index) override;
    void OpenArbModifyDialog(std::size_t index) override;
    void SendExecOrder(const TRADEPOSITION& position, int code) override;
    void OptionSelfCloseDialog(WORD account) override;
    void QueryOptionSelfClose(WORD account) override;
    void SendOptionSelfClose(const TRADEPOSITION& position, bool sellSide, WORD account, LONG volume) override;
    std::vector<ROLLCANDIDATE> ProductContracts(int contract) override;
    bool RunStopDialog(CStopSettingsModel& model) override;
    int Confirm3(const std::string& title, const std::string& text, const std::string& b1, const std::string& b3,
                 const std::string& b4) override;
    bool AskNumber(const std::string& caption, const std::string& label, const std::string& text, long& value) override;
    int SelectFromList(const std::string& title, const std::vector<std::string>& items) override;
    void MessageBox(const std::string& text) override;
    void PostFrame(UINT msg, WPARAM w, LPARAM l) override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;

private:
    // the bar's buttons and one-key strip, by control id (page: the page shown)
    void OnAction1(UINT id, int page);
    void OnAction2(UINT id, int page);
    void OnAction3Or4(UINT id, int page);
    void OnOneKeyToggle(UINT id, int page);
    void OnOneKeyPrice(UINT id, int page);
    void OnOneKeyModeButton(UINT id, int page);
    void OnOneKeyOver(UINT id, int page);
    void OnOrderFilterButton(UINT id, int page);
    void OnSetupButton(UINT id, int page);
    void OnNextAccount(UINT id, int page);
    // the lists' context-menu commands on list l and its selected row (ref, key)
    void OnCancelAll(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnCancelBatch(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnCancelGroup(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnRepriceBatch(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnOrderFilter(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnRollPosition(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnSelfClose(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnQuickSelfHedge(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnGroupSummary(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnTriggerClose(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnRowCancelOrModify(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnHideColumn(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    void OnShowAllColumns(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key);
    // the account menu's commands on the current account (cur)
    void OnLogoutCommand(UINT id, std::size_t cur);
    void OnSettlementCommand(UINT id, std::size_t cur);
    void OnCfmmcCommand(UINT id, std::size_t cur);
    void OnPasswordCommand(UINT id, std::size_t cur);
    void OnAccountsSaveCommand(UINT id, std::size_t cur);
    void OnWeightCommand(UINT id, std::size_t cur);
    void OnBankTransferCommand(UINT id, std::size_t cur);
    void OnUsdCommand(UINT id, std::size_t cur);
    void Relabel(int page);
    const BYTE* ActiveKey(BYTE* key9) const;
    // A ticket's preset: the active page's contract and the current account; false (said on the
    // message line) without accounts.
    bool TicketPreset(TRADEORDER& o);
    void OnOneKeyMode();
    bool Shown(int id) const;
    CRect ListArea() const;

    std::unique_ptr<CTradeBarModel> m_pModel;
    CInfoColumnMemory m_columnMemory;
    std::unique_ptr<CTradeInfoDlg> m_pList, m_pOrderList;
    // the list and column a header click last sorted, and which way: a second click turns it round
    const CTradeInfoDlg* m_pSortedList = nullptr;
    int m_nSortedColumn = -1;
    bool m_bSortedAscending = true;
    std::unique_ptr<CTradeInfoActions> m_pActions;
    std::unique_ptr<COneKeyOrders> m_pOneKey;
    COrderDlg* m_pOrderDlg = nullptr;
    CBankTransferDlg* m_pBankDlg = nullptr;
    CArbitrageOrderDlg* m_pArbDlg = nullptr;
    BYTE m_abArbPair[2][10] = {};
    CTradeInfoDlg* m_pMenuList = nullptr; // the list whose context menu is open
    int m_nMenuColumn = -1;               // the column it was opened on
    std::unique_ptr<CTradeLoginWaitDlg> m_pWait;
    std::unique_ptr<CTradeTextDlg> m_pText;
    std::unique_ptr<CSelfCloseListDlg> m_pSelfCloseList;
    std::unique_ptr<CQuickTradeMenuDlg> m_pQuickMenu;
    std::unique_ptr<CQuickOrderDlg> m_pQuickOrder;
    std::unique_ptr<CListPickDlg> m_pGroupSummary;
    int m_nViewMode = 1;
    void ShowQuickMenu();
    WORD m_wSelfCloseAccount = 0xFFFF; // the account whose list is shown
    std::string m_strSelfCloseInvestor;
    double m_dListRatio = 0.5, m_dListRatioSaved = 0.5;
    int m_nSplitter = 0;
    int m_nTracking = 0;
    void MoveTrackingLine(int x);
    QWidget* m_pTrackLine = nullptr; // a child of the bar's widget, which deletes it
    std::atomic<bool> m_bVisible{false};
};

// The dialog templates of the trading windows.
void RegisterTradeTemplates();

class ITradeBarWindow;
// The bar of a window made by CreateTradeBarWindow (nullptr otherwise).
CTradeBar* TradeBarOf(ITradeBarWindow* w);
