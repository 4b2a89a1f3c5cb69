// The order entry of the trade bar: an order ticket's values checked against the account they name
// now, asked about when the settings say so, and placed, parked or kept as a trigger; the arbitrage
// ticket's records; the keypad order's lots split against what can be closed; a trigger order
// closed by hand; the cancel of a batch's or a group's orders. The bar model owns it; the windows
// reach it through CTradeBarModel::Orders().
//
// Threads: GUI thread only.
#pragma once
#include "trading/OrderTicket.h"
#include "trading/TradeCore.h"
#include "trading/TradeQuestions.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// What names an account while the account table changes under an open ticket: its broker and
// investor id (the account-state key). A row index does not: accounts before it may leave.
struct TRADEACCOUNTKEY {
    BYTE bBroker = 0;
    std::string strInvestor; // empty: none given
    bool IsSet() const { return !strInvestor.empty(); }
    static TRADEACCOUNTKEY Of(const TRADEACCOUNT& a) { return {a.bBroker, FieldText(a.szInvestor)}; }
};

// The order dialog's values the bar reads (the dialogs fill them).
struct ORDERDLGVALUES {
    int nKind = OK_SINGLE;   // OK_SINGLE one account, OK_MULTI several accounts, OK_ARB arbitrage
    int nSendMode = SM_SEND; // SM_NONE nothing, SM_SEND send now, SM_PARK park
    int nAccount = 0;        // the account's row when the ticket showed it (a hint only)
    TRADEACCOUNTKEY account; // the ticket's account; the order goes to it or nowhere
    BYTE key[9] = {};
    std::string strCode;
    BYTE bDecimals = 2;
    int nDirection = 0;   // 0 buy
    int nOffset = 0;      // 0 open, 1 close, 2 close today
    int nSpeculation = 1; // 0 hedge
    double dPrice = 0;
    LONG nVolume = 0;
    BYTE bCond = 0; // CF_*
    double dTrail = 0, dStopLoss = 0, dTakeProfit = 0;
    double dTrigger = 0;
    int nTriggerDirection = 0;
    BYTE bTimeCond = 0;
    BYTE bLinkKind = 0, bLinkState = 0;
    SHORT nLinkIndex = -1;
    bool bReverse = false;
    bool bOneKey = false;  // the simple ticket: an opening takes the one-key default stops (no stop boxes)
    int nModifyIndex = -1; // the trigger or arbitrage record being modified, -1 for a new order
    ARBORDER arb{};        // arbitrage: the record's order fields as entered
    // several accounts: each included account's index and lots
    std::vector<std::pair<int, LONG>> arrAccountLots;
    std::vector<TRADEACCOUNTKEY> arrAccountKeys; // the account of each entry above, when given
};

// The trade bar's settings, most of them the order entry's.
struct TRADEBARSETTINGS {
    bool bShowBarOnMessages = true;
    bool bSendReverseTogether = false;
    bool bDefaultStops = false;
    bool bStopTrail = false, bStopLoss = false, bStopProfit = false;
    int nOnekeyAutoDelSecs = 9;
    bool bOnekeyAutoDel = false;
    bool bNoOrderQueries = false;
    int nPosRemainDays = 30; // positions this close to expiry are listed after a login (0 off)
    int nWtFocus = 0;        // "WtFocus" of the trade settings: the control a new order ticket focuses
};

// What the order desk asks of the bar it sits in.
class ITradeOrderDeskHost {
public:
    // The message line and the error log.
    virtual void ShowTradeMessage(const std::string& text) = 0;
    // A confirmation with its words: 1 yes, 0 no.
    virtual int Confirm3(const std::string& title, const std::string& text, const std::string& button) = 0;
    // The bar's clock.
    virtual DWORD Now() = 0;

protected:
    ~ITradeOrderDeskHost() = default;
};

class CTradeOrderDesk {
public:
    // The settings are the bar's (they change under the desk).
    CTradeOrderDesk(CTradeCore& core, ITradeMarket& market, const TRADEBARSETTINGS& set, ITradeOrderDeskHost& host)
        : m_core(core), m_market(market), m_set(set), m_host(host)
    {}
    CTradeOrderDesk(const CTradeOrderDesk&) = delete;
    CTradeOrderDesk& operator=(const CTradeOrderDesk&) = delete;

    // The order dialog's OK; false when nothing was placed.
    bool OnOrderDialogOk(const ORDERDLGVALUES& d);
    // "普通下单和快速平仓需确认": the ticket's order asked before it is placed (kind 0 one account,
    // 2 several: account null); true when sent without asking or confirmed.
    bool ConfirmTicketOrder(const ORDERDLGVALUES& d, const TRADEACCOUNT* account, TradeQuestion kind);
    // The order dialog's values written into the live trigger record being modified; false with
    // the message when it is gone, finished or cancelled.
    bool ModifyTrigger(const ORDERDLGVALUES& d);
    // A new arbitrage record for the account, watched at once; false with the message when the
    // account cannot trade a leg's exchange.
    bool PlaceArbOrder(std::size_t accountIndex, const ARBORDER& entered);
    // The entered fields written into the live arbitrage record being modified.
    bool ModifyArb(const ORDERDLGVALUES& d);
    // The closing order's split on the exchanges that tell today's lots apart: what older lots
    // cannot cover is closed as today. false when that part exceeds today's closable lots (the
    // whole volume then goes as one close).
    static bool SplitClose(LONG volume, LONG closable, LONG closableToday, LONG& today, LONG& older);
    // flags: the ticket's condition flags (CF_*), with PF_TODAYPART for the close-today part of a
    // split close (it goes with the batch before).
    static constexpr BYTE PF_TODAYPART = 0x40;
    bool PlaceOrder(const ORDERDLGVALUES& d, std::size_t accountIndex, LONG volume, BYTE flags);
    void FillOrderFromDialog(const ORDERDLGVALUES& d, LONG volume, TRADEORDER& o);
    // A trigger order closed at once; false when it cannot run. With sendNow false the order is
    // only prepared (out) for the order dialog.
    bool ExecuteTrigger(std::size_t index, bool sendNow, TRADEORDER* out = nullptr);
    // Price of an executed trigger's close order, or false when none can be made.
    bool TriggerClosePrice(const TRADEORDER& o, double& price);
    void CancelAllOrders(DWORD batch, int group);

    // The keypad order (the quick-order dialog's send).
    // After the user's confirmation, the lots go to the account as close-today, close and open
    // orders against the other side's closable lots; false (with the reason shown) when nothing
    // was sent.
    bool SendQuickOrder(std::size_t account, const BYTE* key9, const std::string& code, BYTE decimals, int direction,
                        double price, LONG lots, bool speculation);

private:
    // The row of a ticket's account now: by its identity when the ticket gave one (-1 when that
    // account left: the order is refused with a message), else the row the ticket showed.
    long TicketAccount(const TRADEACCOUNTKEY& key, int row);
    void ShowTradeMessage(const std::string& text) { m_host.ShowTradeMessage(text); }
    DWORD Now() { return m_host.Now(); }

    CTradeCore& m_core;
    ITradeMarket& m_market;
    const TRADEBARSETTINGS& m_set;
    ITradeOrderDeskHost& m_host;
};
