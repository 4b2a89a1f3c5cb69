/*
 * Works out a contract's price decimals and step, writes and steps the text of the price and lots
 * boxes, and holds the stop dialog's state in CStopSettingsModel. The model is built from an order
 * record, then Init fills the boxes. Check and Step change the boxes, and Accept turns the checked
 * boxes into flags and values. Accept also stores its flags in a process-wide atomic, which the
 * next Init of a model without a linked order reads back to choose which boxes start checked.
 */
#include "trading/StopSettings.h"

#include "market/Utils.h"
#include "trading/TradeCells.h"
#include "trading/TradeQuestions.h"
#include "platform/core/Codec.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Written only by Accept, read by Init through LastAcceptedFlags, and zeroed by
// ResetLastAcceptedFlags.
std::atomic<BYTE> g_byLastStopFlags{0};

// atof gives 0 for text that does not start with a number ("" or "abc"), and Check relies on that
// 0 to fall back to the last quote.
double ParseNumber(const std::string& s) { return std::atof(s.c_str()); }
} // namespace

STOPCONTRACT ResolveStopContract(ITradeMarket& market, const BYTE* key9)
{
    STOPCONTRACT c;
    // A key found as a stock gets no contract lookup, so nContract stays -1 and variety stays
    // empty.
    if (key9[0] < 48) {
        c.bDecimals = 3;
    } else {
        BYTE k[9];
        std::memcpy(k, key9, 9);
        c.nContract = market.FindContract(k);
        // When the contract is not found, the decimals stay 0 and there is no variety, so the step
        // falls back below.
        if (c.nContract >= 0) {
            c.bDecimals = market.DecimalsCode(c.nContract);
            if (const TRADEVARIETY* v = market.VarietyOf(c.nContract))
                c.variety = *v;
        }
    }
    c.nScale = PriceDecimalsToScale(c.bDecimals);
    // With a variety step of 0.2 that step is used; without one, a scale of 100 gives a step of
    // 0.01.
    c.dStep = c.variety && c.variety->dPriceStep > 0 ? c.variety->dPriceStep : 1.0 / c.nScale;
    return c;
}

std::string FormatBoxPrice(double price, BYTE decimals)
{
    char buf[64];
    const int n = DecimalsDigits(decimals);
    // Non-finite or huge prices are written as 0, which keeps the long long cast and the 64-byte
    // buffer in range.
    if (!std::isfinite(price) || std::fabs(price) >= 1e15)
        price = 0;
    // With no digits the price is truncated toward zero (12.7 gives "12"); otherwise printf rounds
    // to n digits (3.14159 with 2 digits gives "3.14").
    if (n == 0)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(price));
    else
        std::snprintf(buf, sizeof buf, "%.*f", n, price);
    return buf;
}

namespace {
// a price box's largest value, stepped still below what FormatBoxPrice writes
constexpr long long kMaxBoxPrice = 99999999999999LL;

// A typed number clamped into [-limit, limit]: a box of many digits cannot overflow a step.
long long BoundedInteger(const std::string& text, long long limit)
{
    const long long v = std::strtoll(text.c_str(), nullptr, 10); // saturates, never undefined
    // For example, with a limit of 99999999, "123456789012" becomes 99999999. The clamp leaves
    // room for adding a step without overflow.
    return v > limit ? limit : v < -limit ? -limit : v;
}
} // namespace

std::string StepPriceText(const std::string& text, const STOPCONTRACT& c, bool up, bool allowNegative)
{
    double v;
    if (DecimalsDigits(c.bDecimals) != 0) {
        v = ParseNumber(text) + (up ? c.dStep : -c.dStep);
    } else {
        // The step is truncated to a whole number of at least 1: a step of 0.5 becomes 1, and a
        // step of 5 turns "10" into "15" going up.
        const long long step = static_cast<long long>(c.dStep) > 0 ? static_cast<long long>(c.dStep) : 1;
        v = static_cast<double>(BoundedInteger(text, kMaxBoxPrice) + (up ? step : -step));
    }
    // Step always passes false, so a stepped box never goes below "0".
    if (v < 0 && !allowNegative)
        v = 0;
    return FormatBoxPrice(v, c.bDecimals);
}

std::string StepLotsText(const std::string& text, int n, bool up)
{
    // "5" down gives 4, while "1" down and "" down both give 1 after the clamp.
    long long v = BoundedInteger(text, 99999999) + (up ? n : -n);
    if (v < 1)
        v = 1;
    if (v > 99999999)
        v = 99999999;
    return std::to_string(v);
}

double DefaultStopLossDistance(const STOPCONTRACT& c)
{
    // Without ticks, a step of 0.2 gives a distance of 20 × 0.2 = 4.
    const int ticks = c.variety && c.variety->nStopLossTicks > 0 ? c.variety->nStopLossTicks : 20;
    return ticks * c.dStep;
}

double DefaultTakeProfitDistance(const STOPCONTRACT& c)
{
    const int ticks = c.variety && c.variety->nTakeProfitTicks > 0 ? c.variety->nTakeProfitTicks : 20;
    return ticks * c.dStep;
}

double DefaultTrailDistance(const STOPCONTRACT& c)
{
    // Without trail ticks the box shows 0, and Accept then leaves the trail flag unset.
    return c.variety && c.variety->nTrailTicks > 0 ? c.variety->nTrailTicks * c.dStep : 0;
}

BYTE CStopSettingsModel::LastAcceptedFlags() { return g_byLastStopFlags.load(); }
void CStopSettingsModel::ResetLastAcceptedFlags() { g_byLastStopFlags = 0; }

CStopSettingsModel::CStopSettingsModel(ITradeMarket& market, const TRADEORDER& order, bool position)
    : m_order(order), m_bPosition(position), m_dBase(order.dFillPrice), m_market(market)
{
    BYTE key9[9];
    // The order record's first 9 bytes are used as the contract key.
    std::memcpy(key9, &m_order, 9);
    m_c = ResolveStopContract(market, key9);
    m_nLots = order.nVolume;
    m_astrBox[BOX_LOTS] = std::to_string(order.nVolume);
}

void CStopSettingsModel::Init()
{
    // This path checks through Check so the defaults are computed. It returns before
    // m_bRemoveShown is set, so the remove button stays hidden.
    if (m_order.nRelated == -1) {
        const BYTE last = LastAcceptedFlags();
        if (last & CF_TRAIL)
            Check(BOX_TRAIL, true);
        if (last & CF_STOPLOSS)
            Check(BOX_STOPLOSS, true);
        if (last & CF_TAKEPROFIT)
            Check(BOX_TAKEPROFIT, true);
        return;
    }
    // A linked order's own values are shown as they are, without computing defaults.
    const BYTE f = m_order.bCond;
    if (f & CF_TRAIL) {
        m_abChecked[BOX_TRAIL] = true;
        m_astrBox[BOX_TRAIL] = FormatBoxPrice(m_order.dTrail, m_c.bDecimals);
    }
    if (f & CF_STOPLOSS) {
        m_abChecked[BOX_STOPLOSS] = true;
        m_astrBox[BOX_STOPLOSS] = FormatBoxPrice(m_order.dStopLoss, m_c.bDecimals);
    }
    if (f & CF_TAKEPROFIT) {
        m_abChecked[BOX_TAKEPROFIT] = true;
        m_astrBox[BOX_TAKEPROFIT] = FormatBoxPrice(m_order.dTakeProfit, m_c.bDecimals);
    }
    m_bRemoveShown = m_bPosition;
}

void CStopSettingsModel::Check(Box b, bool checked)
{
    if (b <= BOX_LOTS || b >= BOX_COUNT)
        return;
    m_abChecked[b] = checked;
    // Clearing a box keeps its text, and Accept ignores it.
    if (!checked)
        return;
    const bool sell = m_order.IsSell();
    switch (b) {
    case BOX_TRIGGER: {
        double p = ParseNumber(m_astrBox[BOX_TRIGGER]);
        // A trigger already typed is kept and reformatted; otherwise the last quote is used, or 0
        // when there is none.
        if (p == 0) {
            TRADEQUOTE q;
            if (m_c.nContract >= 0 && m_market.GetQuote(m_c.nContract, q))
                p = q.dLast;
        }
        m_astrBox[BOX_TRIGGER] = FormatBoxPrice(p, m_c.bDecimals);
        break;
    }
    case BOX_STOPLOSS: {
        const double d = DefaultStopLossDistance(m_c);
        // For a buy filled at 3500 with d = 20 this gives 3480; for a sell it gives 3520.
        // Take-profit mirrors this.
        m_astrBox[BOX_STOPLOSS] = FormatBoxPrice(sell ? m_dBase + d : m_dBase - d, m_c.bDecimals);
        break;
    }
    case BOX_TAKEPROFIT: {
        const double d = DefaultTakeProfitDistance(m_c);
        m_astrBox[BOX_TAKEPROFIT] = FormatBoxPrice(sell ? m_dBase - d : m_dBase + d, m_c.bDecimals);
        break;
    }
    case BOX_TRAIL:
        m_astrBox[BOX_TRAIL] = FormatBoxPrice(DefaultTrailDistance(m_c), m_c.bDecimals);
        break;
    default:
        break;
    }
}

void CStopSettingsModel::Step(Box b, bool up)
{
    if (b == BOX_LOTS)
        m_astrBox[b] = StepLotsText(m_astrBox[b], 1, up);
    else if (b > BOX_LOTS && b < BOX_COUNT)
        m_astrBox[b] = StepPriceText(m_astrBox[b], m_c, up, false);
}

bool CStopSettingsModel::Accept(std::string& error)
{
    // An all-zero record means there is no order, so the lots come from the box: "abc" reads as 0
    // and is refused. With an order, the volume set by the constructor stays.
    if (m_order.key[0] == 0) {
        const long long lots = std::atoll(m_astrBox[BOX_LOTS].c_str());
        if (lots < 1) {
            error = "数量不能为0!";
            return false;
        }
        m_nLots = static_cast<LONG>(lots > 99999999 ? 99999999 : lots);
    }
    // The flags are rebuilt from scratch. A box that is unchecked, non-positive or not finite
    // gives 0 and no flag.
    m_byStopFlags = 0;
    m_dTrigger = m_dTrail = m_dStopLoss = m_dTakeProfit = 0;
    auto value = [this](Box b) {
        const double v = m_abChecked[b] ? ParseNumber(m_astrBox[b]) : 0;
        return std::isfinite(v) && v > 0 ? v : 0.0;
    };
    if ((m_dTrigger = value(BOX_TRIGGER)) > 0)
        m_byStopFlags |= CF_TRIGGER;
    if ((m_dTrail = value(BOX_TRAIL)) > 0)
        m_byStopFlags |= CF_TRAIL;
    if ((m_dStopLoss = value(BOX_STOPLOSS)) > 0)
        m_byStopFlags |= CF_STOPLOSS;
    if ((m_dTakeProfit = value(BOX_TAKEPROFIT)) > 0)
        m_byStopFlags |= CF_TAKEPROFIT;
    // The flags are remembered even when they are 0, so the next Init checks no boxes.
    g_byLastStopFlags = m_byStopFlags;
    return true;
}

void CStopSettingsModel::Describe(const TRADEACCOUNT& a)
{
    if (!m_bPosition) {
        m_strText = OrderQuestionText(m_order, &a, false, {});
        return;
    }
    const TRADEORDER& r = m_order;
    char buf[512];
    char today[64] = "";
    // A non-zero nCancelTime is printed as the position's today-lots part; when it is 0 that part
    // is left out.
    if (r.nCancelTime != 0)
        std::snprintf(today, sizeof today, " 其中今仓:%d手", static_cast<int>(r.nCancelTime));
    std::snprintf(buf, sizeof buf, "客户: %s %s\r\n合约: %s\r\n持仓: %s、%d手%s\r\n", FieldText(a.szInvestor).c_str(),
                  FieldToUtf8(a.szName, sizeof a.szName).c_str(), FieldText(r.szCode).c_str(), r.IsSell() ? "卖" : "买",
                  static_cast<int>(r.nVolume), today);
    m_strText = buf;
}
