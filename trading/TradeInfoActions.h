// What the user does to a row of the trade information panel: cancel, re-price, stop settings,
// close, roll, exercise, quick self-hedge, trigger, parked and arbitrage order actions, the order
// filter, the cancel-all shortcut, the one-key hot keys and the position summary by group.
//
// A row names its record by the record's index (the row key) and by the account and number (or
// contract) cells it shows. Every action finds the record again under its table's lock and acts only
// when the record is still there and still matches what the row shows; a row that went stale (the
// table moved, the account logged out) is ignored without a message.
#pragma once
#include "trading/TradeCore.h"
#include "trading/TradeInfoRows.h"

#include <functional>
#include <string>
#include <vector>

// A contract a position can roll into.
struct ROLLCANDIDATE {
    int nContract = -1;
    std::string strName;
    bool bTradable = true;
};

// What the panel's actions ask of the trade bar and its windows. Tests answer from queues.
class ITradeInfoBar {
public:
    virtual ~ITradeInfoBar() = default;
    // ---- trade bar operations ----
    virtual void CancelOrdersBy(int group, DWORD batch) = 0;
    virtual void RepriceFailedOrders(DWORD batch, const TRADEORDER& order, std::size_t index) = 0;
    virtual void OpenOrderDialog(const TRADEORDER& preset) = 0;
    virtual void QuickClose(const TRADEORDER& order) = 0;
    virtual void ExecuteTrigger(std::size_t index, int market) = 0;
    virtual void OpenTriggerModifyDialog(std::size_t index) = 0;
    virtual void OpenArbModifyDialog(std::size_t index) = 0;
    // code '1' exercise, '2' abandon, 100 cancel the declaration
    virtual void SendExecOrder(const TRADEPOSITION& position, int code) = 0;
    virtual void OptionSelfCloseDialog(WORD account) = 0;
    virtual void QueryOptionSelfClose(WORD account) = 0;
    virtual void SendOptionSelfClose(const TRADEPOSITION& position, bool sellSide, WORD account, LONG volume) = 0;
    // The contracts of the same product, own contract included.
    virtual std::vector<ROLLCANDIDATE> ProductContracts(int contract) = 0;
    // ---- windows ----
    // The stop settings dialog; false when cancelled.
    virtual bool RunStopDialog(CStopSettingsModel& model) = 0;
    // Three-button confirmation: 1 first button, 2 second, 4 third, 0 back.
    virtual int Confirm3(const std::string& title, const std::string& text, const std::string& b1,
                         const std::string& b3 = std::string(), const std::string& b4 = std::string()) = 0;
    // A number input; false when cancelled.
    virtual bool AskNumber(const std::string& caption, const std::string& label, const std::string& text,
                           long& value) = 0;
    // A choice from a list; -1 when cancelled.
    virtual int SelectFromList(const std::string& title, const std::vector<std::string>& items) = 0;
    virtual void MessageBox(const std::string& text) = 0;
    // A message posted to the main frame.
    virtual void PostFrame(UINT msg, WPARAM w, LPARAM l) = 0;
};

struct INFOACTIONSETTINGS {
    bool bUnsentCancelConfirm = false; // confirm before cancelling an order held for the opening
    bool bParkedSendConfirm = false;   // confirm before sending a parked order
    bool bQuickClose = false;          // closing from the positions page sends at once
};

// The row an action was taken on: its key and the cells it shows.
struct INFOROWREF {
    long nKey = -1;
    std::string strAccount; // account-id cell
    std::string strNumber;  // order-number cell (orders) or contract cell (positions)
    std::string strBatch;   // batch cell (orders)
};

// Results of a position action that the window carries on with.
enum class InfoActionResult { None, Done, GroupSummary };

// One summary line of the position summary by group.
struct GROUPSUMMARYLINE {
    int nGroup = 0;
    std::string strCode;
    bool bSell = false;
    LONG nVolume = 0, nToday = 0;
    double dMarkProfit = 0, dFloatProfit = 0;
    double dHoldPrice = 0, dOpenPrice = 0, dLast = 0;
};

class CTradeInfoActions {
public:
    CTradeInfoActions(CTradeCore& core, ITradeInfoBar& bar, const INFOACTIONSETTINGS& settings = {})
        : m_core(core), m_bar(bar), m_set(settings)
    {}

    // The switches of the trade settings, taken again after the settings sheet's OK.
    void SetSettings(const INFOACTIONSETTINGS& settings) { m_set = settings; }

    // Enter (column -1, dblClick false) or a double-click on a row of a page, as the page does it:
    // positions close or act by column, orders cancel or act by column, trigger and arbitrage
    // orders ask, parked orders send; funds and fills do nothing here.
    InfoActionResult OnListAction(int page, const INFOROWREF& row, int column, bool dblClick, const INFOCONTEXT& ctx);

    // Orders: mode 0 double-click (by column), 1 cancel, 2 re-price.
    void OrderAction(const INFOROWREF& row, int column, int mode);
    // Positions: a column (-1 for Enter). accounts: number of logged-in accounts.
    InfoActionResult PositionAction(const INFOROWREF& row, int column, const INFOCONTEXT& ctx);
    // Trigger orders: mode 0 ask, 1 cancel, 2 modify, ID_TRIGGER_CLOSE_BY_HAND / ID_TRIGGER_CLOSE_AT_MARKET
    // close by hand.
    void TriggerAction(long key, int mode);
    // Parked orders: mode 1 delete, else send.
    void ParkedAction(long key, int mode);
    // Arbitrage orders: mode 0 ask, 1 cancel, 2 modify.
    void ArbAction(long key, int mode);

    // Menu commands of the orders page on the selected row.
    void CancelAll() { m_bar.CancelOrdersBy(0, 0); }
    void CancelBatch(const INFOROWREF& row);
    void CancelGroup(const INFOROWREF& row);
    void RepriceBatch(const INFOROWREF& row);
    // ID_FILTER_ALL_ORDERS..ID_FILTER_DONE: true when the filter changed.
    bool SetOrderFilter(int command, int& filter);

    // ID_ROLL_POSITION: roll the selected position into another contract of its product.
    void Roll(const INFOROWREF& row);
    // ID_QUICK_SELF_HEDGE: quick self-hedge of the selected option position.
    void QuickSelfHedge(const INFOROWREF& row, const INFOCONTEXT& ctx);
    // ID_SELF_CLOSE_REQUEST / ID_SELF_CLOSE_QUERY for the current account; nothing without a logged-in account.
    void OptionSelfClose(int command, WORD& curAccount);

    // ID_GROUP_SUMMARY: the positions merged by account group and contract.
    std::vector<GROUPSUMMARYLINE> GroupSummary();

    // The parked orders' send marks: cleared on every parked order, then 1 on those whose rows are checked.
    void MarkParkedRows(const std::vector<long>& checkedKeys);

    // Numpad minus in two-list mode: two presses less than 3 seconds apart cancel every cancellable order.
    bool MinusPressed(DWORD nowSeconds);

    // Builds the closing order of a position side (the close of the position action and the roll).
    bool PrepareClose(const TRADEPOSITION& p, bool sellRow, TRADEORDER& out);

private:
    bool FindOrder(const INFOROWREF& row, TRADEORDER& o, TRADEACCOUNT& a);
    // the row's position and account; index receives its place in the table now
    bool FindPosition(const INFOROWREF& row, TRADEPOSITION& p, TRADEACCOUNT& a, long* index = nullptr);
    bool AccountOf(ACCOUNTREF ref, TRADEACCOUNT& a, WORD* index = nullptr);

    CTradeCore& m_core;
    ITradeInfoBar& m_bar;
    INFOACTIONSETTINGS m_set;
    DWORD m_dwLastMinus = 0;
};

// Funds page: the command a double-click posts to the bar, ID_FUNDS_EDIT_WEIGHT ("修改权数") on the weight
// column and ID_FUNDS_ACCOUNT_ROW elsewhere; 0 when the row is not an account.
UINT FundsDoubleClickCommand(int column, long key, std::size_t accounts);
// Funds page: a selected row naming another valid account becomes the current account.
bool FundsSelectionChanged(long key, std::size_t accounts, WORD& cur);

// The context menu of a page: 343 on the header row; else 336 funds, 344 positions, 341 orders,
// 342 trigger orders, 335 arbitrage orders, 0 none.
int InfoContextMenu(int page, bool headerRow);
struct INFOMENUITEM {
    UINT nId; // 0: separator
    const char* pszText;
};
std::vector<INFOMENUITEM> InfoMenuItems(int menu);

// Whether a key matches one of the six one-key hot keys (default "123479"): the character itself, or
// the numpad key the same position maps to.
bool MatchOneKeyHotkey(const std::string& hotkeys, int vk);

// The summary lines of position copies whose account groups are given (group per position).
std::vector<GROUPSUMMARYLINE> SummarizePositionsByGroup(const std::vector<TRADEPOSITION>& positions,
                                                        const std::vector<int>& groups,
                                                        const std::function<double(const TRADEPOSITION&)>& last);
