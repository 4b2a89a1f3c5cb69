/*
 * Implements the arbitrage ticket over an ITradeMarket. SetLeg looks up a contract and fills its
 * leg, and each leg change, like each loaded record, runs Resolve to recompute the spread's
 * decimals and price step. RefreshQuotes copies both legs' bid and ask, from which the header's
 * spread accessors work. OpenableUnits prices both legs' margin from their varieties and quotes.
 * FromRecord and Collect move the box contents to and from an ARBORDER.
 */
#include "trading/ArbitrageTicket.h"

#include "platform/core/Resource.h"
#include "trading/StopSettings.h"
#include "trading/TradeLimits.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kOffsets[kArbOffsetKinds] = {"开 - 开",   "平 - 平", "平今 - 平今", "平 - 平今",
                                               "平今 - 平", "平 - 开", "平今 - 开"};

// The whole string must parse to a finite number. "1.5x", "" and "inf" all fail.
bool Number(const std::string& s, double& v)
{
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == 0 && std::isfinite(v);
}

// For example, 3 gives 1000, and 0 or a negative count gives 1.
int Pow10(int d)
{
    int p = 1;
    while (d-- > 0)
        p *= 10;
    return p;
}

} // namespace

const char* ArbOffsetName(int kind) { return kind >= 0 && kind < kArbOffsetKinds ? kOffsets[kind] : ""; }

CArbTicket::CArbTicket(ITradeMarket& market) : m_market(market)
{
    // Lots and divisor start at 1 so an empty leg never divides by zero in OpenableUnits.
    std::memset(m_leg, 0, sizeof m_leg);
    for (ARBLEG& l : m_leg) {
        l.nLots = 1;
        l.nDivisor = 1;
    }
}

bool CArbTicket::SetLeg(int k, const BYTE* key10)
{
    if (k < 0 || k > 1)
        return false;
    BYTE key9[9];
    std::memcpy(key9, key10, 9);
    const int c = key9[0] ? m_market.FindContract(key9) : -1;
    if (c < 0)
        return false;
    ARBLEG& l = m_leg[k];
    // The typed ratio survives a change of contract. A zero or negative ratio becomes 1.
    const SHORT lots = l.nLots;
    std::memset(&l, 0, sizeof l);
    std::memcpy(l.key, key9, 9);
    l.nLots = lots > 0 ? lots : 1;
    l.bDecimals = key9[0] < 48 ? 3 : m_market.DecimalsCode(c);
    l.nDivisor = Pow10(l.bDecimals);
    BYTE k7[7];
    std::string code;
    if (m_market.ContractByIndex(c, k7, code) && !code.empty())
        std::strncpy(l.szCode, code.c_str(), sizeof l.szCode - 1);
    else
        std::memcpy(l.szCode, key9 + 1, 6);
    const int vi = m_market.VarietyIndex(c);
    // Both indices are stored plus one so that 0, the zeroed state, means none.
    l.dwVariety = vi < 0 ? 0 : static_cast<DWORD>(vi) + 1;
    l.dwQuote = static_cast<DWORD>(c) + 1;
    Resolve();
    return true;
}

void CArbTicket::Resolve()
{
    m_bDecimals = std::max(m_leg[0].bDecimals, m_leg[1].bDecimals);
    const DWORD va = m_leg[0].dwVariety, vb = m_leg[1].dwVariety;
    const TRADEVARIETY* v = nullptr;
    // A variety's step is used only when both legs name the same nonzero record. Scratch indices
    // differ per contract, so two legs without real records always fall back.
    if (va && va == vb)
        v = m_market.VarietyAt(static_cast<int>(va) - 1);
    // For example, legs with 1 and 2 decimals give 2 decimals and a step of 0.01.
    m_dStep = v && v->dPriceStep > 0 ? v->dPriceStep : 1.0 / Pow10(m_bDecimals);
}

void CArbTicket::StepBox(int field, bool up)
{
    // Field codes other than 0, 4 and 5 to 8 are ignored.
    if (field == 0) {
        m_strUnits = StepLotsText(m_strUnits, 1, up);
        return;
    }
    STOPCONTRACT c;
    c.bDecimals = m_bDecimals;
    c.dStep = m_dStep;
    if (field == 4)
        m_strSpread = StepPriceText(m_strSpread, c, up, true);
    else if (field >= 5 && field <= 8)
        m_astrCond[field - 5] = StepPriceText(m_astrCond[field - 5], c, up, true);
}

void CArbTicket::SetRatio(int k, long ratio)
{
    if (k >= 0 && k <= 1)
        m_leg[k].nLots = static_cast<SHORT>(ratio >= 1 && ratio <= 1000 ? ratio : 1);
}

bool CArbTicket::RefreshQuotes()
{
    m_bSpreads = false;
    bool both = true;
    for (ARBLEG& l : m_leg) {
        TRADEQUOTE q;
        // A quote stamped 0 counts as absent. That leg keeps its previous bid and ask, but the
        // spreads are reported unavailable.
        if (!l.key[0] || !l.dwQuote || !m_market.GetQuote(static_cast<int>(l.dwQuote) - 1, q) || q.wStamp == 0) {
            both = false;
            continue;
        }
        l.dBid = q.dBid1;
        l.dAsk = q.dAsk1;
    }
    m_bSpreads = both;
    return both;
}

LONG CArbTicket::OpenableUnits(double available, double rateA, double rateB)
{
    if (!HasLeg(0) || !HasLeg(1) || !(rateA > 0) || !(rateB > 0) || !std::isfinite(available))
        return -1;
    double margin = 0;
    const double rates[2] = {rateA, rateB};
    for (int k = 0; k < 2; ++k) {
        const ARBLEG& l = m_leg[k];
        const TRADEVARIETY* v = l.dwVariety ? m_market.VarietyAt(static_cast<int>(l.dwVariety) - 1) : nullptr;
        TRADEQUOTE q;
        if (!v || !l.dwQuote || !m_market.GetQuote(static_cast<int>(l.dwQuote) - 1, q))
            return -1;
        // The upper limit is used when the last price is below one price unit, that is, when it is
        // 1/nDivisor.
        const double price = q.dLast >= 1.0 / l.nDivisor ? q.dLast : q.dUpper;
        // For example, a multiplier of 10, 1 lot, a rate of 0.1 and a price of 3500 give 3500. Two
        // such legs total 7000, so 50000 available gives trunc(7.14) = 7 units.
        margin += v->nMultiplier * l.nLots * rates[k] * price;
    }
    // Under one unit of margin the quotient is treated as unknown rather than huge.
    if (!std::isfinite(margin) || margin < 1.0)
        return -1;
    const double units = std::trunc(available / margin);
    return units < 0 ? 0 : units > kMaxLots ? kMaxLots : static_cast<LONG>(units);
}

void CArbTicket::FromRecord(const ARBORDER& a)
{
    std::memcpy(m_leg, a.leg, sizeof m_leg);
    // Legs are copied raw, so decimals and step are recomputed from them.
    Resolve();
    m_byDirection = a.bDirection ? 1 : 0;
    // An offset kind out of range falls back to 0.
    m_byOffsetKind = a.bOffsetKind < kArbOffsetKinds ? a.bOffsetKind : 0;
    m_strUnits = std::to_string(a.nUnits);
    const int d = a.bDecimals;
    auto text = [d](double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%.*f", d, v);
        return std::string(b);
    };
    m_abChecked[C_TRIGGER] = (a.bFlags & CF_TRIGGER) != 0;
    m_byComparison = a.bLimitMode ? 1 : 0;
    m_astrCond[C_TRIGGER] = m_abChecked[C_TRIGGER] ? text(a.dLimit) : std::string();
    m_abChecked[C_STOPLOSS] = (a.bFlags & CF_STOPLOSS) != 0;
    m_astrCond[C_STOPLOSS] = m_abChecked[C_STOPLOSS] ? text(a.dStopLoss) : std::string();
    m_abChecked[C_TAKEPROFIT] = (a.bFlags & CF_TAKEPROFIT) != 0;
    m_astrCond[C_TAKEPROFIT] = m_abChecked[C_TAKEPROFIT] ? text(a.dTakeProfit) : std::string();
    m_abChecked[C_TRAIL] = (a.bFlags & CF_TRAIL) != 0;
    m_astrCond[C_TRAIL] = m_abChecked[C_TRAIL] ? text(a.dTrail) : std::string();
    // The spread box mirrors the trigger value, and stays empty when the trigger is unchecked.
    m_strSpread = m_astrCond[C_TRIGGER];
}

int CArbTicket::Collect(ARBORDER& out, std::string& error, int& focus) const
{
    if (!HasLeg(0) || !HasLeg(1)) {
        error = "请先指定套利合约(通过行情报价窗口弹出菜单选定)";
        focus = 0;
        return -1;
    }
    if (ArbLegsSame(m_leg[0].key, m_leg[1].key)) {
        error = kArbSameLegs;
        focus = 0;
        return -1;
    }
    char* end = nullptr;
    const long units = std::strtol(m_strUnits.c_str(), &end, 10);
    if (m_strUnits.empty() || *end != 0 || units < 1 || units > kMaxLots) {
        error = "数量不能为0!";
        focus = static_cast<int>(IDC_AO_UNITS);
        return -1;
    }
    // out is partly written before the conditions are checked, even when -1 is returned later.
    std::memcpy(out.leg, m_leg, sizeof m_leg);
    out.bDirection = m_byDirection;
    out.bOffsetKind = m_byOffsetKind;
    out.nUnits = units;
    out.bDecimals = m_bDecimals;
    out.bFlags = 0;
    out.dLimit = out.dStopLoss = out.dTakeProfit = out.dTrail = 0;
    out.bLimitMode = m_byComparison;
    double v[C_COUNT] = {};
    for (int c = 0; c < C_COUNT; ++c) {
        // Unchecked conditions are not parsed; their flags stay clear and their values stay 0.
        if (!m_abChecked[c])
            continue;
        if (!Number(m_astrCond[c], v[c]) || (c == C_TRAIL && v[c] <= 0)) {
            error = "价差输入有误!";
            // The box to focus is found by offsetting IDC_AO_BOX_FIRST by the condition's index.
            focus = static_cast<int>(IDC_AO_BOX_FIRST) + c;
            return -1;
        }
    }
    if (m_abChecked[C_TRIGGER]) {
        out.bFlags |= CF_TRIGGER;
        out.dLimit = v[C_TRIGGER];
    }
    if (m_abChecked[C_STOPLOSS]) {
        out.bFlags |= CF_STOPLOSS;
        out.dStopLoss = v[C_STOPLOSS];
    }
    if (m_abChecked[C_TAKEPROFIT]) {
        out.bFlags |= CF_TAKEPROFIT;
        out.dTakeProfit = v[C_TAKEPROFIT];
    }
    if (m_abChecked[C_TRAIL]) {
        out.bFlags |= CF_TRAIL;
        out.dTrail = v[C_TRAIL];
    }
    return 0;
}
