// The order ticket without its window: contract resolution, the price linked to the live quote,
// default stop values, openable and closable lots, stepping of the value boxes, and the check and
// collection of what was entered into the order fields the trade bar reads. The order dialog keeps
// one of these, shows its texts and forwards its controls' events; it never sends anything itself.
#pragma once
#include "platform/core/Resource.h"
#include "trading/StopSettings.h"
#include "trading/TradeHost.h"
#include "trading/TradeRecords.h"

#include <string>

class CTradeCore;

// The ticket's kinds.
enum : BYTE {
    OK_SINGLE = 1,
    OK_MULTI = 0x81,
    OK_ARB = 0x40,
};

// How a ticket's order goes (the ticket's source, the bar's send mode): nothing, sent now, or
// parked to be sent later by hand.
enum : int {
    SM_NONE = 0,
    SM_SEND = 1,
    SM_PARK = 100,
};

// The quote the ticket shows and links its price to, in currency units.
struct TICKETQUOTE {
    double dBid = 0, dAsk = 0, dLast = 0;
    LONG nBidVolume = 0, nAskVolume = 0;
    double dUpper = 0, dLower = 0;
    double dRef = 0; // reference price of the margin estimate
};
TICKETQUOTE TicketQuoteOf(const TRADEQUOTE& q);
// The lots the available funds open: one lot's margin is the reference price (the upper limit when
// the reference is below one price unit of 1 / scale) × multiplier × the margin ratio; -1 when
// that margin is not above 1.0.
LONG OpenableLots(double ratio, const TICKETQUOTE& q, int scale, LONG multiplier, double available);

struct ORDERTICKETSETTINGS {
    int nPriceMoreDots = 0;       // "PriceMoreDots": ticks beyond the opposite price (mode 4)
    int nGuajiaMoreDots = 0;      // "GuajiaMoreDots": ticks beyond the same-side price (mode 5)
    bool bStopLinkage = false;    // "如果开仓下单启用了与行情联动" with its default stop-loss points
    bool bSimpleWindow = false;   // "2.选用简易下单窗口"
    bool bHideFakFok = false;     // "隐藏FAK FOK交易指令选择"
    bool bHideLinkage = false;    // "隐藏价格联动选择"
    bool bHideQuote = false;      // "隐藏下单窗口行情显示"
    bool bHideLotButtons = false; // "隐藏手数快捷输入按钮"
    bool bLotsFirst = false;      // "委托价格排在委托手数后": the window with the lots box first
    bool bClearLots = false;      // "清除上次报单手数": a ticket kept open starts the next order at 0 lots
    int nPriceMaskDigits = 2;     // "PriceMaskDigtals": the price box's digits selected on focus
};

class COrderTicket {
public:
    // Condition boxes.
    enum Cond { C_TRIGGER = 0, C_STOPLOSS, C_TAKEPROFIT, C_TRAIL, C_COUNT };

    COrderTicket(ITradeMarket& market, BYTE kind, const ORDERTICKETSETTINGS& settings = {});

    // ---- contract ----
    // Makes the key's contract current; false with the message when a trigger order is being
    // modified or closed by hand. An unknown contract leaves the previous one in force (false, no message).
    bool ChangeContract(const BYTE* key9, std::string& error);
    bool HasContract() const { return m_Key[0] != 0; }
    const STOPCONTRACT& Contract() const { return m_c; }

    // ---- opening ----
    // The order or position the ticket is opened from: contract, side, offset, price, lots, hedge
    // flag and time condition; accountIndex is the preset's account in the bar's table (-1 none).
    // false when its contract is unknown.
    bool ApplyPreset(const TRADEORDER& preset, int accountIndex);
    // What the dialog's initialisation decides: the forced settings, the linkage mode, auto lots,
    // default lots and default stops. savedLinkMode: the saved linkage mode (0..3).
    void Init(int savedLinkMode);

    // ---- quote and price ----
    void RefreshQuote(const TICKETQUOTE& q);
    // Focus on the price box, a typed step, or a click on a quote price: linkage off.
    void PriceTouched() { m_byLinkMode = 0; }
    // A price the user typed: it is the order's price until the user changes it or the contract;
    // neither the first quote nor a linkage replaces it.
    void PriceTyped(const std::string& text);
    // A quote price clicked: 0 ask, 1 bid, 2 limit-up, 3 limit-down.
    void ClickQuote(int which);
    void SetLinkMode(int mode);

    // ---- lots ----
    void SetPositionVolumes(LONG nLong, LONG nShort, LONG nLongToday, LONG nShortToday);
    // The position volumes of the selected account from the engine; false without account or contract.
    bool LoadPositions(CTradeCore& core, WORD accountIndex);
    // Openable lots: available funds over the margin of one lot (-1 unknown).
    void ComputeOpenable(double marginRatio, double availableFunds);
    void SetOpenable(LONG n) { m_nOpenable = n; }
    std::string OpenableText() const;
    std::string ClosableText() const;
    LONG Closable() const { return m_byDirection ? m_nLong : m_nShort; }
    LONG ClosableToday() const { return m_byDirection ? m_nLongToday : m_nShortToday; }
    void ClickOpenable();
    void ClickClosable();
    void AddLots(int n);
    // Auto lots: the closing offset and volume preset from the position (1), then lots cleared (2).
    void ApplyAutoLots();

    // ---- messages from the trade bar ----
    // Positions (WM_OD_POSITIONS) or funds (WM_OD_FUNDS) changed for an account: whether the ticket reloads. Only a
    // visible ticket with a contract that modifies nothing, for its selected account.
    bool WantsAccountChange(WPARAM wParam, WORD selectedAccountId, bool visible) const;
    // Openable lots known (WM_OD_OPENABLE): taken for the selected account and the current contract only.
    bool OnOpenableLots(WPARAM wParam, LPARAM lParam, WORD selectedAccountId);

    // ---- selections ----
    // A direction change re-selects the trigger's comparison from the side while the trigger is on.
    void SetDirection(int d);
    void SetOffset(int offset);
    // The trigger's comparison the user chose: 0 "<=", 1 ">=".
    void SetCondition(int c) { m_byCondition = c ? 1 : 0; }
    void Check(Cond c, bool checked);

    // ---- stepping: field codes 0-3 lots by 1, 5, 20, 50; 4-8 price, trigger, stop-loss, take-profit, trailing
    void Step(int field, bool up);

    // ---- what the window shows ----
    std::string OrderButtonCaption() const;
    bool ReverseShown() const;
    bool StopBoxesShown() const;
    bool IsArbTemplate() const { return m_byKind == OK_ARB; }
    const ORDERTICKETSETTINGS& Settings() const { return m_set; }

    // The linkage mode stored back when the ticket closes; -1 while a trigger order is modified
    // (nothing is stored then).
    int LinkModeToSave() const { return Modifying() ? -1 : m_byLinkMode; }

    // Checks and collects the entered values into the order fields. 0 ready, -1 refused with the
    // message and the control to focus.
    int CollectOrder(int buttonId, std::string& error, int& focus);

    // ---- box texts (what the edits hold) ----
    std::string m_strPrice, m_strLots;
    std::string m_astrCond[C_COUNT]; // trigger, stop-loss, take-profit, trailing
    bool m_abChecked[C_COUNT] = {};

    // ---- order fields the trade bar reads ----
    BYTE m_byKind;
    BYTE m_Key[9] = {};
    WORD m_nContract = 0xFFFF;
    std::string m_strContract;
    SHORT m_nAccountSel = -1;
    BYTE m_byDirection = 0;
    LONG m_nOffset = 0;
    BYTE m_bySpeculation = 1;
    BYTE m_byTimeCondition = 0;
    double m_dPrice = 0;
    LONG m_nLots = 0;
    BYTE m_byStopFlags = 0;
    BYTE m_byCondition = 0;
    double m_dTriggerPrice = 0, m_dStopLoss = 0, m_dTakeProfit = 0, m_dTrailing = 0;
    DWORD m_nSource = 1;
    BYTE m_bReverse = 0;
    BYTE m_byLinkMode = 0;

    // set by the caller before Init
    WORD m_nModifyTrigger = 0xFFFF;
    WORD m_nCloseTrigger = 0xFFFF;
    BYTE m_nAutoLots = 0;
    BYTE m_byPresetStopFlags = 0;
    bool m_bPresetStops = false; // stop fields given by the caller
    BYTE m_bySavedArbComparison = 0;

    LONG m_nLong = 0, m_nShort = 0, m_nLongToday = 0, m_nShortToday = 0;
    LONG m_nOpenable = -1;
    bool m_bSimple = false;

private:
    double LastPrice() const { return m_q.dLast; }
    bool Modifying() const { return m_nModifyTrigger != 0xFFFF; }
    bool Ordinary() const { return (m_byKind & 1) != 0; }
    void SetPrice(double p);
    void ApplyLinkedStop();

    ITradeMarket& m_market;
    ORDERTICKETSETTINGS m_set;
    STOPCONTRACT m_c;
    TICKETQUOTE m_q;
    bool m_bFirstLink = false;
    bool m_bPreset = false; // while the opening state is applied
};

// The hint line for the focused control.
const char* OrderTicketHint(int controlId, bool triggerChecked);
// The control focused at opening by the "WtFocus" setting (0-7); the lots box for the spread ticket.
int OrderTicketInitialFocus(int wtFocus, BYTE kind);
// The characters [start, end) of a box's text selected on focus: the last count characters, one more
// when the price has decimals and count exceeds them (the decimal point goes with them); a count of
// 240 or more selects all.
void EditTailRange(const std::string& text, int count, int decimals, int& start, int& end);
// Field code of a value box for the arrow keys (1037 lots, 1038-1042 prices), -1 for other controls.
int OrderTicketFieldOfBox(int controlId);

// What a key does on the tickets (one account, several accounts, the spread), by the focused
// control: Enter on an order button or Cancel goes to the dialog (which acts as that button),
// elsewhere it moves on as Tab does, so no Enter typed into a box sends anything; left and right on
// a value box step it down and up; up moves back as Shift+Tab, down on as Tab. The moves and steps
// happen on the key going down; the key coming up is swallowed with them.
enum class TICKETKEY { PASS, NEXT, PREVIOUS, STEP_DOWN, STEP_UP, SWALLOW };
TICKETKEY OrderTicketKey(int focusedId, UINT vk, bool keyDown);
// The button the dialog's OK (Enter) acts as: the focused order button ("下单", "反手", "预埋"); 0
// with the focus elsewhere, which cancels.
int OrderTicketOkButton(int focusedId);
