/*
 * Holds the order ticket's state without its window. This covers contract, direction, offset,
 * price, lots, the four condition boxes and the price link mode, with most values kept both as box
 * text and as a number. ChangeContract and ApplyPreset set up the ticket; Init then fills the
 * price, lots and preset condition boxes. RefreshQuote takes each quote and, depending on the link
 * mode, moves the price and the linked stop loss. Typing, clicks and steps edit the boxes, and a
 * typed or stepped price ends linking. CollectOrder reads the boxes back into lots, price, stop
 * flags and condition prices; the free functions at the end map focus, keys and hints for the
 * window.
 */
#include "trading/OrderTicket.h"

#include "platform/core/Message.h"
#include "trading/TradeCells.h"
#include "trading/TradeCore.h"
#include "trading/TradeLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double Num(const std::string& s)
{
    // atof gives 0 for an unreadable text, and an infinite result also becomes 0, so later
    // arithmetic never sees infinity.
    const double v = std::atof(s.c_str());
    return std::isfinite(v) ? v : 0;
}

LONG Lots(const std::string& s)
{
    const long long v = std::atoll(s.c_str());
    // The value is held to ±kMaxLots before narrowing to LONG, so a huge typed number does not
    // wrap.
    return static_cast<LONG>(v > kMaxLots ? kMaxLots : v < -kMaxLots ? -kMaxLots : v);
}

double Clamp(double p, double lower, double upper)
{
    // A limit of 0 or below counts as absent, as in the one-key strip.
    if (upper > 0 && p > upper)
        p = upper;
    if (lower > 0 && p < lower)
        p = lower;
    return p;
}

} // namespace

TICKETQUOTE TicketQuoteOf(const TRADEQUOTE& q)
{
    // Takes only the first quote level. The previous settlement becomes the reference price that
    // openable lots are computed from.
    TICKETQUOTE t;
    t.dBid = q.dBid1;
    t.dAsk = q.dAsk1;
    t.dLast = q.dLast;
    t.dUpper = q.dUpper;
    t.dLower = q.dLower;
    t.dRef = q.dPreSettle;
    t.nBidVolume = q.nBidVolume1;
    t.nAskVolume = q.nAskVolume1;
    return t;
}

COrderTicket::COrderTicket(ITradeMarket& market, BYTE kind, const ORDERTICKETSETTINGS& s)
    : m_byKind(kind), m_market(market), m_set(s)
{}

bool COrderTicket::ChangeContract(const BYTE* key9, std::string& error)
{
    // Refused while modifying, or while m_nCloseTrigger holds anything other than 0xFFFF.
    if (Modifying() || m_nCloseTrigger != 0xFFFF) {
        error = "当前状态不适合更换合约!";
        return false;
    }
    STOPCONTRACT c = ResolveStopContract(m_market, key9);
    // A futures key the market cannot resolve keeps the previous contract and leaves error empty.
    // A stock key, with a first byte below 48, is taken even unresolved.
    if (key9[0] >= 48 && c.nContract < 0)
        return false; // unknown: the previous contract stays
    std::memcpy(m_Key, key9, 9);
    m_c = c;
    m_nContract = c.nContract >= 0 ? static_cast<WORD>(c.nContract) : 0xFFFF;
    // The resolved index is written into the key's last two bytes, so the key names the slot it
    // was resolved to.
    if (c.nContract >= 0)
        std::memcpy(m_Key + 7, &m_nContract, 2);
    BYTE key7[7];
    std::string code;
    if (c.nContract >= 0 && m_market.ContractByIndex(c.nContract, key7, code)) {
        m_strContract = code;
    } else {
        // Without a market code, the name comes from key bytes 1 to 6, stopping at a zero byte and
        // dropping trailing blanks.
        std::size_t n = 0;
        while (n < 6 && m_Key[1 + n])
            ++n;
        m_strContract.assign(reinterpret_cast<const char*>(m_Key + 1), n);
        while (!m_strContract.empty() && m_strContract.back() == ' ')
            m_strContract.pop_back();
    }
    // Lets the next quote set the price even with linking off.
    m_bFirstLink = true;
    BYTE key10[10] = {};
    std::memcpy(key10, m_Key, 9);
    if (m_market.AddExtraQuoteKey(key10))
        m_market.ResubscribeQuotes();
    TRADEQUOTE q;
    // A quote the market already holds is applied at once, instead of waiting for the next update.
    if (c.nContract >= 0 && m_market.GetQuote(c.nContract, q))
        RefreshQuote(TicketQuoteOf(q));
    return true;
}

bool COrderTicket::ApplyPreset(const TRADEORDER& o, int accountIndex)
{
    BYTE key9[9];
    std::memcpy(key9, o.key, 9);
    std::string error;
    // a ticket opened without a contract waits for one typed on its contract box
    if (key9[0] && !ChangeContract(key9, error))
        return false;
    if (accountIndex >= 0)
        m_nAccountSel = static_cast<SHORT>(accountIndex);
    m_byDirection = o.IsSell() ? 1 : 0;
    // Close-today (2) wins over close (1), otherwise the offset is open (0). A hedge flag clears
    // speculation, and a time condition above 2 becomes 0.
    m_nOffset = (o.bFlags & OF_CLOSETODAY) ? 2 : (o.bFlags & OF_CLOSE) ? 1 : 0;
    m_bySpeculation = (o.bFlags & OF_HEDGE) ? 0 : 1;
    m_byTimeCondition = o.bTimeCond <= 2 ? o.bTimeCond : 0;
    m_dPrice = o.dPrice;
    // Only a positive volume is taken. A volume of 0 leaves lots at 0, so Init fills in the
    // default.
    m_nLots = o.nVolume > 0 ? ClampLots(o.nVolume) : 0;
    return true;
}

void COrderTicket::Init(int savedLinkMode)
{
    // While modifying, m_bPreset makes Check only record ticks and fill no defaults into boxes the
    // preset already holds. It is cleared at the end.
    m_bPreset = Modifying();
    if (m_byKind != OK_ARB) {
        if (m_set.bHideFakFok)
            m_byTimeCondition = 0;
    }
    if (Ordinary())
        m_bSimple = m_set.bSimpleWindow && !m_bPresetStops && m_byPresetStopFlags == 0;
    // A saved link mode outside 0 to 5 becomes 1, and a modification never links. This must be set
    // before RefreshQuote below prices the box.
    m_byLinkMode = Modifying() ? 0 : static_cast<BYTE>(savedLinkMode >= 0 && savedLinkMode <= 5 ? savedLinkMode : 1);
    if (m_byKind != OK_ARB && m_set.bHideLinkage)
        m_byLinkMode = 0;
    m_strPrice = FormatBoxPrice(m_dPrice, m_c.bDecimals);
    m_bFirstLink = true;
    RefreshQuote(m_q);
    // Auto lots run only for a new ticket with no close trigger and a kind below 0x80. They run
    // before the default-lots fallback and before SetOffset, since they may change the offset.
    if (!Modifying() && m_nCloseTrigger == 0xFFFF && m_byKind < 0x80)
        ApplyAutoLots();
    if (m_nLots == 0 && m_c.variety)
        m_nLots = m_c.variety->nDefaultLots;
    m_strLots = std::to_string(m_nLots);
    SetOffset(m_nOffset);
    // A new linked opening with stop linkage starts with the stop-loss box ticked and filled.
    if (!Modifying() && m_nOffset == 0 && m_byLinkMode != 0 && m_set.bStopLinkage && m_byKind != OK_ARB)
        Check(C_STOPLOSS, true);
    if (m_byPresetStopFlags & CF_TRIGGER)
        Check(C_TRIGGER, true);
    if (m_byPresetStopFlags & CF_TRAIL)
        Check(C_TRAIL, true);
    if (m_byPresetStopFlags & CF_STOPLOSS)
        Check(C_STOPLOSS, true);
    if (m_byPresetStopFlags & CF_TAKEPROFIT)
        Check(C_TAKEPROFIT, true);
    // An arbitrage ticket without preset stops starts with its trigger box holding the price.
    if (!m_bPresetStops && m_byKind == OK_ARB) {
        m_astrCond[C_TRIGGER] = m_strPrice;
        Check(C_TRIGGER, true);
    }
    m_bPreset = false;
}

void COrderTicket::SetPrice(double p)
{
    m_dPrice = p;
    m_strPrice = FormatBoxPrice(p, m_c.bDecimals);
}

void COrderTicket::RefreshQuote(const TICKETQUOTE& q)
{
    m_q = q;
    if (Modifying())
        return;
    // With linking off, only the first quote after a contract change or Init may still set the
    // price.
    if (m_byLinkMode == 0 && !m_bFirstLink)
        return;
    if (!Ordinary()) {
        m_bFirstLink = false;
        return;
    }
    const bool buy = m_byDirection == 0;
    double p = 0;
    // Mode 3 takes the last price. Modes 2 and 5 take the own side (the bid for a buy); every
    // other mode, including 1 and 4, takes the opposite side.
    switch (m_byLinkMode) {
    case 3:
        p = q.dLast;
        break;
    case 2:
    case 5:
        p = buy ? q.dBid : q.dAsk;
        break;
    default:
        p = buy ? q.dAsk : q.dBid;
        break;
    }
    if (p == 0)
        return; // no quote on that side yet: the price typed stays, and the first quote still sets it
    m_bFirstLink = false;
    // Modes 4 and 5 move the price by 0 to 100 ticks, up for a buy and down for a sell, then clamp
    // it. For example, a buy at an ask of 100 with step 0.5 and 4 ticks gives 102, held under the
    // upper limit.
    if (m_byLinkMode == 4 || m_byLinkMode == 5) {
        const int dots = m_byLinkMode == 4 ? m_set.nPriceMoreDots : m_set.nGuajiaMoreDots;
        const int d = dots < 0 ? 0 : dots > 100 ? 100 : dots;
        p += (buy ? d : -d) * m_c.dStep;
        p = Clamp(p, q.dLower, q.dUpper);
    }
    // The text is rewritten only on a change. The linked stop follows every quote that priced the
    // box.
    if (p != m_dPrice)
        SetPrice(p);
    ApplyLinkedStop();
}

void COrderTicket::ApplyLinkedStop()
{
    // Applies only to a non-arbitrage opening with linking, stop linkage and a variety stop of at
    // least one tick. For example, a buy at 100 with 5 ticks of 0.2 puts the stop at 99, kept
    // inside the limits.
    if (m_nOffset != 0 || m_byLinkMode == 0 || !m_set.bStopLinkage || m_byKind == OK_ARB || !m_c.variety ||
        m_c.variety->nStopLossTicks < 1)
        return;
    const double d = m_c.variety->nStopLossTicks * m_c.dStep;
    const double sl = Clamp(m_byDirection == 0 ? m_dPrice - d : m_dPrice + d, m_q.dLower, m_q.dUpper);
    m_astrCond[C_STOPLOSS] = FormatBoxPrice(sl, m_c.bDecimals);
}

void COrderTicket::PriceTyped(const std::string& text)
{
    m_strPrice = text;
    m_dPrice = Num(text);
    // Typing a price ends linking, including the one-time first-quote pricing.
    m_byLinkMode = 0;
    m_bFirstLink = false;
}

void COrderTicket::ClickQuote(int which)
{
    // which 0 takes the ask, 1 the bid, 2 the upper limit and any other value the lower limit.
    const double v = which == 0 ? m_q.dAsk : which == 1 ? m_q.dBid : which == 2 ? m_q.dUpper : m_q.dLower;
    if (v == 0)
        return; // a price the quote does not carry: nothing to take
    PriceTouched();
    m_bFirstLink = false;
    if (v != m_dPrice)
        SetPrice(v);
}

void COrderTicket::SetLinkMode(int mode)
{
    // A mode outside 0 to 5 turns linking off. Turning linking on for a new opening ticks the stop
    // loss, unless trailing is already ticked.
    m_byLinkMode = static_cast<BYTE>(mode >= 0 && mode <= 5 ? mode : 0);
    if (!Modifying() && m_nOffset == 0 && m_byLinkMode != 0 && m_set.bStopLinkage && m_byKind != OK_ARB &&
        !m_abChecked[C_TRAIL])
        Check(C_STOPLOSS, true);
}

void COrderTicket::SetPositionVolumes(LONG l, LONG s, LONG lt, LONG st)
{
    m_nLong = l;
    m_nShort = s;
    m_nLongToday = lt;
    m_nShortToday = st;
}

bool COrderTicket::LoadPositions(CTradeCore& core, WORD accountIndex)
{
    // Volumes and openable lots are cleared first, so a failed read leaves zeros rather than the
    // previous account's figures.
    m_nLong = m_nShort = m_nLongToday = m_nShortToday = 0;
    m_nOpenable = -1;
    if (!HasContract())
        return false;
    LONG l, s, lt, st;
    if (!core.GetPositionVolumes(accountIndex, m_Key, l, s, lt, st))
        return false;
    SetPositionVolumes(l, s, lt, st);
    return true;
}

LONG OpenableLots(double ratio, const TICKETQUOTE& q, int scale, LONG multiplier, double available)
{
    if (!(ratio > 0))
        return -1;
    // One lot costs reference × multiplier × ratio, using the upper limit when reference × scale
    // is below 1. For example, a reference of 4000, multiplier 10 and ratio 0.1 cost 4000 per lot,
    // so 50000 available opens 12.
    double ref = q.dRef;
    if (ref * scale < 1)
        ref = q.dUpper;
    const double perLot = ref * multiplier * ratio;
    // -1 means unknown. That happens with no positive ratio, a lot costing 1 or less, a non-finite
    // value or a negative whole result.
    if (!std::isfinite(perLot) || perLot <= 1.0 || !std::isfinite(available))
        return -1;
    const double lots = std::trunc(available / perLot);
    return lots < 0 ? -1 : static_cast<LONG>(lots > kMaxLots ? kMaxLots : lots);
}

void COrderTicket::ComputeOpenable(double ratio, double available)
{
    m_nOpenable = -1;
    // Openable lots are computed only for a futures contract with a variety; otherwise they stay
    // unknown.
    if (!m_c.variety || m_Key[0] < 48)
        return;
    m_nOpenable = OpenableLots(ratio, m_q, m_c.nScale, m_c.variety->nMultiplier, available);
}

std::string COrderTicket::OpenableText() const
{
    return m_nOpenable >= 0 ? "可开手数:" + std::to_string(m_nOpenable) : std::string();
}

std::string COrderTicket::ClosableText() const
{
    const LONG c = Closable(), t = ClosableToday();
    // Shows nothing when nothing is closable. Today's count appears only where the exchange
    // separates it and some of the position is today's.
    if (c <= 0)
        return std::string();
    char buf[64];
    if (HasCloseToday(static_cast<char>(m_Key[0])) && t > 0)
        std::snprintf(buf, sizeof buf, "可平/今:%d/%d", static_cast<int>(c), static_cast<int>(t));
    else
        std::snprintf(buf, sizeof buf, "可平:%d", static_cast<int>(c));
    return buf;
}

void COrderTicket::ClickOpenable()
{
    if (m_nOpenable > 0) {
        m_nLots = m_nOpenable;
        m_strLots = std::to_string(m_nLots);
    }
}

void COrderTicket::ClickClosable()
{
    // Close (1) takes the closable lots and close-today (2) today's lots. Opening, or a count of
    // 0, leaves the lots as they are.
    const LONG v = m_nOffset == 1 ? Closable() : m_nOffset == 2 ? ClosableToday() : 0;
    if (v > 0) {
        m_nLots = v;
        m_strLots = std::to_string(v);
    }
}

void COrderTicket::AddLots(int n)
{
    // Adds to the lots the text holds, not to m_nLots. The sum is widened first, so it cannot
    // overflow before ClampLots.
    m_nLots = ClampLots(static_cast<long long>(Lots(m_strLots)) + n);
    m_strLots = std::to_string(m_nLots);
}

void COrderTicket::ApplyAutoLots()
{
    // Runs for a single ticket with a contract, an account and auto lots set. An opposite position
    // switches to a close of its size, preferring today's lots where the exchange separates them;
    // for example, selling against 4 long with 1 today gives close-today 1. Auto mode 2 zeroes the
    // lots in every case.
    if (m_byKind != OK_SINGLE || !HasContract() || m_nAccountSel < 0 || !m_nAutoLots)
        return;
    const bool sell = m_byDirection != 0;
    const LONG today = sell ? m_nLongToday : m_nShortToday;
    const LONG all = sell ? m_nLong : m_nShort;
    if (today >= 1 && HasCloseToday(static_cast<char>(m_Key[0]))) {
        m_nOffset = 2;
        m_nLots = today;
    } else if (all > 0) {
        m_nOffset = 1;
        m_nLots = all;
    }
    if (m_nAutoLots == 2)
        m_nLots = 0;
    m_strLots = std::to_string(m_nLots);
}

bool COrderTicket::WantsAccountChange(WPARAM wParam, WORD selectedAccountId, bool visible) const
{
    // The high word of wParam carries the account id.
    return visible && HasContract() && !Modifying() && static_cast<WORD>(wParam >> 16) == selectedAccountId;
}

bool COrderTicket::OnOpenableLots(WPARAM wParam, LPARAM lParam, WORD selectedAccountId)
{
    // The message is taken only when wParam's high word names the selected account and lParam's
    // low word names this contract; lParam's high word is the count.
    if (!HasContract() || Modifying() || static_cast<WORD>(wParam >> 16) != selectedAccountId ||
        static_cast<WORD>(lParam & 0xFFFF) != m_nContract)
        return false;
    m_nOpenable = static_cast<SHORT>((lParam >> 16) & 0xFFFF);
    return true;
}

void COrderTicket::SetDirection(int d)
{
    m_byDirection = d ? 1 : 0;
    // With the trigger ticked, the trigger comparison follows the direction.
    if (m_abChecked[C_TRIGGER])
        m_byCondition = m_byDirection;
}

void COrderTicket::SetOffset(int offset)
{
    m_nOffset = offset >= 0 && offset <= 2 ? offset : 0;
    // Closing clears the stop-loss, take-profit and trail ticks, unless preset stops or the simple
    // window keep them.
    if (m_nOffset != 0 && !m_bPresetStops && !m_bSimple) {
        m_abChecked[C_STOPLOSS] = m_abChecked[C_TAKEPROFIT] = m_abChecked[C_TRAIL] = false;
    }
}

void COrderTicket::Check(Cond c, bool checked)
{
    if (c < 0 || c >= C_COUNT)
        return;
    m_abChecked[c] = checked;
    // Ticking fills the box with a default. Unticking, or ticking during a preset, only records
    // the tick.
    if (!checked || m_bPreset)
        return;
    const bool buy = m_byDirection == 0;
    const bool arb = m_byKind == OK_ARB;
    switch (c) {
    case C_TRIGGER: {
        if (arb) {
            m_byCondition = m_bySavedArbComparison;
            break;
        }
        // The trigger price falls back from its own box to the order price, then to the last
        // price. A buy compares with condition 0, a sell with 1.
        double p = Num(m_astrCond[C_TRIGGER]);
        if (p == 0)
            p = Num(m_strPrice);
        if (p == 0)
            p = LastPrice();
        m_astrCond[C_TRIGGER] = FormatBoxPrice(p, m_c.bDecimals);
        m_byCondition = buy ? 0 : 1;
        break;
    }
    case C_STOPLOSS:
    case C_TAKEPROFIT: {
        double base = Num(m_strPrice);
        if (base == 0)
            base = LastPrice();
        double d = c == C_STOPLOSS ? DefaultStopLossDistance(m_c) : DefaultTakeProfitDistance(m_c);
        if (arb) {
            base = Num(m_astrCond[C_TRIGGER]);
            d = m_c.dStep;
        }
        // Stops are based on the order price, or the last price when that is 0. The box sits below
        // the base for a buy's stop loss or a sell's take profit, above it otherwise; for example,
        // a buy at 100 with a distance of 2 gives a stop of 98. Arbitrage tickets base on the
        // trigger box and use one price step.
        const bool below = (c == C_STOPLOSS) == buy;
        m_astrCond[c] = FormatBoxPrice(below ? base - d : base + d, m_c.bDecimals);
        break;
    }
    case C_TRAIL:
        if (!arb && DefaultTrailDistance(m_c) > 0)
            m_astrCond[C_TRAIL] = FormatBoxPrice(DefaultTrailDistance(m_c), m_c.bDecimals);
        break;
    default:
        break;
    }
}

void COrderTicket::Step(int field, bool up)
{
    static const int kLotSteps[] = {1, 5, 20, 50};
    // Fields 0 to 3 step the lots by 1, 5, 20 or 50. Field 4 steps the price and ends linking.
    // Fields 5 to 8 step m_astrCond in order.
    if (field >= 0 && field <= 3) {
        m_strLots = StepLotsText(m_strLots, kLotSteps[field], up);
        m_nLots = Lots(m_strLots);
        return;
    }
    if (field < 4 || field > 8)
        return;
    // Negative prices are allowed on arbitrage tickets or where the contract allows them.
    const bool negative = m_byKind == OK_ARB || m_c.bNegativeAllowed;
    if (field == 4) {
        PriceTouched();
        m_bFirstLink = false;
        m_strPrice = StepPriceText(m_strPrice, m_c, up, negative);
        m_dPrice = Num(m_strPrice);
        return;
    }
    std::string& s = m_astrCond[field - 5];
    s = StepPriceText(s, m_c, up, negative);
}

std::string COrderTicket::OrderButtonCaption() const
{
    if (Modifying())
        return "修改";
    if (m_byKind == OK_ARB)
        return "下单";
    return m_nOffset == 1 ? "平仓" : m_nOffset == 2 ? "平今仓" : "开仓";
}

bool COrderTicket::ReverseShown() const { return m_nOffset != 0 && m_byKind != OK_ARB && !m_abChecked[C_TRIGGER]; }

bool COrderTicket::StopBoxesShown() const
{
    if (m_bSimple)
        return false;
    return m_nOffset == 0 || m_bPresetStops;
}

int COrderTicket::CollectOrder(int buttonId, std::string& error, int& focus)
{
    const bool arb = m_byKind == OK_ARB;
    if (!arb && m_byTimeCondition > 2)
        m_byTimeCondition = 0;
    // Returns -1 with an error text and the box to focus, or 0 when the fields are read. Lots
    // below 1 are refused unless modifying.
    const LONG lots = Lots(m_strLots);
    if (lots < 1 && !Modifying()) {
        error = "数量不能为0!";
        focus = IDC_OT_LOTS;
        return -1;
    }
    m_nLots = lots;
    m_bReverse = 0;
    m_byStopFlags = 0;
    m_dPrice = Num(m_strPrice);
    m_nSource = buttonId == IDC_OT_PARK ? SM_PARK : SM_SEND;
    // The simple window reads no conditions, so the stop flags stay 0.
    if (!m_bSimple) {
        if (m_abChecked[C_TRIGGER] && buttonId == IDC_OT_PARK) {
            error = "触发单不能作为预埋单!";
            focus = IDC_OT_PARK;
            return -1;
        }
        m_dTriggerPrice = 0;
        if (m_abChecked[C_TRIGGER]) {
            const double p = Num(m_astrCond[C_TRIGGER]);
            // A condition counts only with a positive value, except on arbitrage tickets where any
            // value counts. The trail needs a positive distance either way.
            if (p > 0 || arb) {
                m_dTriggerPrice = p;
                m_byStopFlags |= CF_TRIGGER;
            }
        }
        m_dTrailing = m_dStopLoss = m_dTakeProfit = 0;
        const double tr = Num(m_astrCond[C_TRAIL]);
        if (m_abChecked[C_TRAIL] && tr > 0) {
            m_dTrailing = tr;
            m_byStopFlags |= CF_TRAIL;
        }
        const double sl = Num(m_astrCond[C_STOPLOSS]);
        if (m_abChecked[C_STOPLOSS] && (sl > 0 || arb)) {
            m_dStopLoss = sl;
            m_byStopFlags |= CF_STOPLOSS;
        }
        const double tp = Num(m_astrCond[C_TAKEPROFIT]);
        if (m_abChecked[C_TAKEPROFIT] && (tp > 0 || arb)) {
            m_dTakeProfit = tp;
            m_byStopFlags |= CF_TAKEPROFIT;
        }
    }
    if (buttonId == IDC_OT_REVERSE)
        m_bReverse = 1;
    return 0;
}

const char* OrderTicketHint(int id, bool trigger)
{
    switch (id) {
    case IDC_OD_DIRECTION:
        return "1.买 3.卖  或 ←→键切换";
    case IDC_OD_OFFSET:
        return "1.开仓 2.平仓 3.平今仓  或 ←→键切换";
    case IDC_OD_COMPARE:
        return "←→键切换: >= <=";
    case IDC_OD_CONTRACT:
        return "合约输入框出现时, Esc键取消该框";
    case IDC_OT_LOTS:
        return "←→键调整手数,或点击可开手数/可平";
    case IDC_OT_PRICE:
        return trigger ? "委托价为0时,取触发时买/卖价为委托价" : "←→键调整,或点击买价/卖价/涨停/跌停";
    default:
        return "";
    }
}

void EditTailRange(const std::string& text, int count, int decimals, int& start, int& end)
{
    // Selects the last count characters. When there are decimals and count exceeds them, one more
    // character is taken to span the decimal point. For example, "3520.5" with count 3 and
    // decimals 1 gives start 2.
    end = static_cast<int>(text.size());
    if (decimals != 0 && count > decimals)
        ++count;
    start = std::max(0, end - count);
}

int OrderTicketInitialFocus(int wtFocus, BYTE kind)
{
    // Arbitrage tickets always start on lots, as does any focus code not listed.
    if (kind == OK_ARB)
        return IDC_OT_LOTS;
    switch (wtFocus) {
    case 1:
        return IDC_OT_PRICE;
    case 2:
        return static_cast<int>(IDC_OD_CONTRACT);
    case 3:
        return IDC_OT_ORDER;
    case 6:
        return static_cast<int>(IDC_OD_DIRECTION);
    case 7:
        return static_cast<int>(IDC_OD_OFFSET);
    default:
        return IDC_OT_LOTS;
    }
}

int OrderTicketFieldOfBox(int id)
{
    // the lots, the price and the four condition values: field codes 0 and 4-8
    static const int kFields[] = {0, 4, 5, 6, 7, 8};
    // The ids must run lots, price, trigger and the three other condition boxes in a row, so that
    // id minus IDC_OT_LOTS indexes kFields.
    static_assert(IDC_OT_PRICE == IDC_OT_LOTS + 1 && static_cast<int>(IDC_OD_TRIGGER) == IDC_OT_PRICE + 1 &&
                  IDC_OD_TRAIL == IDC_OD_TRIGGER + 3);
    return id >= IDC_OT_LOTS && id <= static_cast<int>(IDC_OD_TRAIL) ? kFields[id - IDC_OT_LOTS] : -1;
}

TICKETKEY OrderTicketKey(int focusedId, UINT vk, bool keyDown)
{
    // Enter on an order or cancel button passes through to it. Elsewhere Enter and Down move on,
    // Up moves back, and Left and Right step a field box; on key-up a handled key is swallowed.
    const bool button = OrderTicketOkButton(focusedId) != 0 || focusedId == IDCANCEL;
    const bool box = OrderTicketFieldOfBox(focusedId) >= 0;
    auto onDown = [keyDown](TICKETKEY a) { return keyDown ? a : TICKETKEY::SWALLOW; };
    switch (vk) {
    case VK_RETURN:
        return button ? TICKETKEY::PASS : onDown(TICKETKEY::NEXT);
    case VK_LEFT:
    case VK_RIGHT:
        if (!box)
            return TICKETKEY::PASS;
        return onDown(vk == VK_LEFT ? TICKETKEY::STEP_DOWN : TICKETKEY::STEP_UP);
    case VK_UP:
        return onDown(TICKETKEY::PREVIOUS);
    case VK_DOWN:
        return onDown(TICKETKEY::NEXT);
    default:
        return TICKETKEY::PASS;
    }
}

int OrderTicketOkButton(int focusedId)
{
    return focusedId == IDC_OT_ORDER || focusedId == IDC_OT_REVERSE || focusedId == IDC_OT_PARK ? focusedId : 0;
}
