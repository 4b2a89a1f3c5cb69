/*
 * Prices the one-key strip and places one-key and quick-close futures orders through the trade
 * core. Refresh keeps the strip's 9-byte key in step with the active page and writes the buy and
 * sell field texts with OneKeyStripPrices and OneKeyFieldText. Spin and OneKeyOrder read those
 * texts back with OneKeyFieldPrice. OneKeyOrder resolves the account, contract, variety and quote,
 * picks a side and price from the button or hot key, and parses the lots. It then makes the order
 * a close of the opposite position or an opening with default stops, before any confirmation and
 * sending. QuickClose reuses a prepared closing order and only sets its price from the opposite
 * best quote.
 */
#include "trading/OneKeyOrder.h"
#include "trading/TradeQuestions.h"

#include "trading/TradeCells.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Pulls a price into the day's limits. A limit of 0 or below counts as absent, so with no limits
// the price comes back unchanged. For example, an upper limit of 105 and a price of 107 give 105.
double Clamp(double p, const TRADEQUOTE& q)
{
    if (q.dUpper > 0 && p > q.dUpper)
        p = q.dUpper;
    if (q.dLower > 0 && p < q.dLower)
        p = q.dLower;
    return p;
}

// Accepts only a whole number from 1 to 1000, with blanks allowed around it. "12" gives 12; "12a",
// "0", an empty text or "1001" give false and leave lots untouched.
bool ParseLots(const std::string& text, LONG& lots)
{
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos)
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str() + b, &end, 10);
    // Trailing blanks are skipped, so "5 " still reads as 5. Any other character left at end
    // refuses the text.
    while (end && *end == ' ')
        ++end;
    if (!end || *end != 0 || v < 1 || v > 1000)
        return false;
    lots = static_cast<LONG>(v);
    return true;
}

} // namespace

const char* OneKeyModeLabel(int mode)
{
    static const char* const kLabels[kOneKeyPriceModes] = {"指定", "最新", "对价", "挂价"};
    // An out-of-range mode gets an empty label instead of an index past the table.
    return mode >= 0 && mode < kOneKeyPriceModes ? kLabels[mode] : "";
}

void OneKeyStripPrices(int mode, bool overPrice, const ONEKEYSETTINGS& s, const TRADEQUOTE& q, double step, double& buy,
                       double& sell)
{
    // ticks stays 0 for modes 0 and 1, so only opposite prices (2) and queue prices (3) can move.
    // For example, mode 2 with ask 100, step 0.5 and 2 ticks gives a buy of 101, unless the upper
    // limit is lower.
    int ticks = 0;
    switch (mode) {
    case 1:
        buy = sell = q.dLast;
        break;
    case 2:
        buy = q.dAsk1;
        sell = q.dBid1;
        ticks = s.nPriceMoreDots;
        break;
    case 3:
        buy = q.dBid1;
        sell = q.dAsk1;
        ticks = s.nGuajiaMoreDots;
        break;
    default:
        buy = q.dBid1;
        sell = q.dAsk1;
        break;
    }
    if (!overPrice || ticks == 0)
        return;
    // A side that is 0 stays 0, so the field never shows a price made of ticks alone.
    if (buy > 0)
        buy = Clamp(buy + ticks * step, q);
    if (sell > 0)
        sell = Clamp(sell - ticks * step, q);
}

std::string OneKeyFieldText(double price, BYTE decimals, bool sell)
{
    return FormatCellPrice(price, decimals) + (sell ? " 卖" : " 买");
}

double OneKeyFieldPrice(const std::string& text)
{
    // Only the text before the first blank counts. It must be a whole finite number, so "3520 买"
    // gives 3520, while "35x 买" or an empty text give 0.
    const std::string head = text.substr(0, text.find(' '));
    if (head.empty())
        return 0;
    char* end = nullptr;
    const double v = std::strtod(head.c_str(), &end);
    return end && *end == 0 && std::isfinite(v) ? v : 0;
}

ONEKEYSTRIPVIEW COneKeyOrders::Refresh(const BYTE* active)
{
    ONEKEYSTRIPVIEW v;
    ITradeMarket& m = m_core.Market();
    const bool hasActive = active && active[0] != 0;
    // The contract changes when an active key differs from the held one in its first 7 bytes, or
    // when no key is active but one is held. Either way the fields must be priced again.
    if ((hasActive ? std::memcmp(active, m_abKey, 7) != 0 : m_abKey[0] != 0)) {
        v.bContractChanged = true;
        m_bPriced = false;
        // only a futures key becomes the strip's contract; anything else clears it
        if (hasActive && active[0] >= 48)
            std::memcpy(m_abKey, active, 9);
        else
            std::memset(m_abKey, 0, sizeof m_abKey);
    }
    v.bHasContract = HasContract();
    // Without a contract, or when the market no longer finds it, the view carries only the change
    // flag.
    if (!v.bHasContract)
        return v;
    BYTE key9[9];
    std::memcpy(key9, m_abKey, 9);
    const int c = m.FindContract(key9);
    if (c < 0)
        return v;
    BYTE key7[7];
    m.ContractByIndex(c, key7, v.strCode);
    const TRADEVARIETY* var = m.VarietyOf(c);
    if (var)
        v.nDefaultLots = std::max<LONG>(1, var->nDefaultLots);
    // With keyboard one-key orders the fields are never priced. In mode 0 they are priced once
    // after a contract change and then left to the user.
    if (m_set.bKeyboard || (m_bPriced && m_nMode == 0))
        return v;
    TRADEQUOTE q;
    if (!m.GetQuote(c, q))
        return v;
    double buy = 0, sell = 0;
    OneKeyStripPrices(m_nMode, m_bOverPrice, m_set, q, var ? var->dPriceStep : 0, buy, sell);
    const BYTE dec = m.DecimalsCode(c);
    v.bPrices = true;
    v.strBuy = OneKeyFieldText(buy, dec, false);
    v.strSell = OneKeyFieldText(sell, dec, true);
    // Records the pricing so that mode 0 stops following the market until the next contract
    // change.
    m_bPriced = true;
    return v;
}

bool COneKeyOrders::Spin(bool sellField, int delta, std::string& text)
{
    // Stepping needs a futures contract on the strip and a nonzero delta.
    if (!HasContract() || m_abKey[0] < 48 || delta == 0)
        return false;
    ITradeMarket& m = m_core.Market();
    BYTE key9[9];
    std::memcpy(key9, m_abKey, 9);
    const int c = m.FindContract(key9);
    const TRADEVARIETY* var = c < 0 ? nullptr : m.VarietyOf(c);
    if (!var || !(var->dPriceStep > 0))
        return false;
    // Steps from the price the text holds, one step against the delta's sign; an unreadable text
    // counts as 0. For example, "3520 买" with step 1 and delta -1 becomes "3521 买".
    const double p = OneKeyFieldPrice(text) + (delta < 0 ? var->dPriceStep : -var->dPriceStep);
    text = OneKeyFieldText(p, m.DecimalsCode(c), sellField);
    return true;
}

int COneKeyOrders::OneKeyOrder(int keyCode, const BYTE* active, std::size_t cur, const std::string& lotsText,
                               const std::string& buyText, const std::string& sellText)
{
    ITradeHost& host = m_core.Host();
    ITradeMarket& m = m_core.Market();
    if (!active || active[0] == 0) {
        // the strip's buttons on a page that names no contract: say why nothing goes
        if (keyCode == 1 || keyCode == 2)
            host.PostTextMessage("忽略一键下单: 当前页面没有可下单的合约!");
        return 0;
    }
    TRADEACCOUNT a;
    {
        // The account is copied out of the table. An index past the end falls back to the first
        // account, and an empty table places nothing.
        auto tAcc = m_core.ReadAccounts();
        const std::size_t n = tAcc->m_arrAccount.GetSize();
        if (n == 0)
            return 0;
        if (cur >= n)
            cur = 0;
        a = tAcc->m_arrAccount[cur];
    }
    if (active[0] < 48)
        return 0; // a stock key: no futures order
    // The account needs a trading code on the contract's exchange: the key's first byte must
    // appear among its five exchange bytes.
    if (!std::memchr(a.abExch, active[0], 5)) {
        host.ShowTradeMessage("该帐户无交易编码! 如帐户分组中某帐户新开通交易编码,需重新建立分组!");
        return 0;
    }
    BYTE key9[9];
    std::memcpy(key9, active, 9);
    const int c = m.FindContract(key9);
    const TRADEVARIETY* var = c < 0 ? nullptr : m.VarietyOf(c);
    if (!var) {
        host.PostTextMessage("一键下单错误: pFutVarity==NULL!");
        return 0;
    }
    const TRADEVARIETY v = *var; // the market may hand the slot to another contract later
    TRADEQUOTE q;
    const bool quote = m.GetQuote(c, q);
    bool sell = false;
    double price = 0;
    const char* const kNoPrice = "忽略一键下单: 当前行情不适合一键下单!";
    // Strip buttons take the price from their field text and refuse one outside the limits. Hot
    // keys build the price from the quote instead.
    if (keyCode == 1 || keyCode == 2) {
        sell = keyCode == 2;
        price = OneKeyFieldPrice(sell ? sellText : buyText);
        // a typed price outside the day's limits would only be refused by the exchange
        if (!quote || price <= 0 || (q.dLower > 0 && price < q.dLower) || (q.dUpper > 0 && price > q.dUpper)) {
            host.PostTextMessage(kNoPrice);
            return 0;
        }
    } else if (keyCode >= '1' && keyCode <= '6') {
        if (!quote) {
            host.PostTextMessage(kNoPrice);
            return 0;
        }
        // Hot keys map as follows. '1' buys at the ask plus the over-price ticks. '2' buys at the
        // bid plus the queue ticks. '3' sells at the bid minus the over-price ticks. '4' sells at
        // the ask minus the queue ticks. '5' and '6' buy and sell at the last price. Ticks apply
        // only with the over-price box set.
        const double step = v.dPriceStep;
        const int more = m_bOverPrice ? m_set.nPriceMoreDots : 0;
        const int queue = m_bOverPrice ? m_set.nGuajiaMoreDots : 0;
        switch (keyCode) {
        case '1':
            price = q.dAsk1 > 0 ? q.dAsk1 + more * step : 0;
            break;
        case '2':
            price = q.dBid1 > 0 ? q.dBid1 + queue * step : 0;
            break;
        case '3':
            sell = true;
            price = q.dBid1 > 0 ? q.dBid1 - more * step : 0;
            break;
        case '4':
            sell = true;
            price = q.dAsk1 > 0 ? q.dAsk1 - queue * step : 0;
            break;
        case '5':
            price = q.dLast;
            break;
        default:
            sell = true;
            price = q.dLast;
            break;
        }
        // A missing quote side gives 0 and refuses the order. Otherwise the price is clamped; for
        // example, an ask of 100 plus 3 ticks of 2 with an upper limit of 104 goes out at 104.
        if (price <= 0) {
            host.PostTextMessage(kNoPrice);
            return 0;
        }
        price = Clamp(price, q);
    } else {
        return 0;
    }
    LONG lots = 0;
    if (!ParseLots(lotsText, lots)) {
        host.PostTextMessage("一键下单下单手数错误!");
        return 0;
    }
    m_core.MarkDirty(TT_ORDER);
    ACCOUNTREF ref{a.wSlot, a.wKey};
    // The core's index is looked up again by slot and key. A missing index or a failing link check
    // places nothing.
    const WORD ai = m_core.FindAccountById(ref);
    if (ai == kNoAccount || m_core.CheckLink(ai) != 0)
        return 0;

    TRADEORDER o = NewTradeOrder();
    std::memcpy(o.key, key9, 9);
    o.acc = ref;
    o.cExchange = static_cast<char>(key9[0]);
    {
        BYTE k7[7];
        std::string code;
        m.ContractByIndex(c, k7, code);
        std::strncpy(o.szCode, code.c_str(), sizeof o.szCode - 1);
    }
    o.dPrice = price;
    o.nVolume = lots;
    o.bDecimals = m.DecimalsCode(c);
    o.nRelated = -1;
    o.bFlags = sell ? OF_SELL : 0;
    // the opposite position is closed first, and only closed: the rest of the lots is not sent
    LONG nLong = 0, nShort = 0, nLongToday = 0, nShortToday = 0;
    m_core.GetPositionVolumes(ai, key9, nLong, nShort, nLongToday, nShortToday);
    const LONG opposite = sell ? nLong : nShort;
    const LONG oppositeToday = sell ? nLongToday : nShortToday;
    if (opposite > 0) {
        // Today's lots use close-today where the exchange tells them apart. For example, buying 5
        // against 3 short, of which 2 are today's, sends a close-today of 2; the other lots are
        // not sent.
        if (oppositeToday > 0 && HasCloseToday(o.cExchange)) {
            o.bFlags |= OF_CLOSETODAY;
            o.nVolume = std::min(lots, oppositeToday);
        } else {
            o.bFlags |= OF_CLOSE;
            o.nVolume = std::min(lots, opposite);
        }
    } else {
        // an opening order carries the variety's default stops until it fills
        if (m_set.bDefaultTrail && v.nTrailTicks > 0) {
            // Distances are ticks times the price step. The stop loss sits below a buy and above a
            // sell, and the take profit the other way round. The trail assigns bCond, and the
            // stops add their flags to it.
            o.dTrail = v.nTrailTicks * v.dPriceStep;
            o.bCond = CF_TRAIL;
        }
        if (m_set.bDefaultStopLoss && v.nStopLossTicks > 0) {
            o.dStopLossDist = (sell ? 1 : -1) * v.nStopLossTicks * v.dPriceStep;
            o.bCond |= CF_STOPLOSS | CF_DISTANCE;
        }
        if (m_set.bDefaultTakeProfit && v.nTakeProfitTicks > 0) {
            o.dTakeProfitDist = (sell ? -1 : 1) * v.nTakeProfitTicks * v.dPriceStep;
            o.bCond |= CF_TAKEPROFIT | CF_DISTANCE;
        }
    }
    // With confirmation on, only an answer of 1 sends the order.
    if (m_set.bConfirm && m_core.Host().Ask(OrderQuestion(TradeQuestion::SendOneKeyOrder, o, &a)) != 1)
        return 0;
    o.bMisc |= 1;
    m_core.AppendAndSendOrder(o);
    // The contract key, padded to 10 bytes, joins the extra quote keys. Quotes are resubscribed
    // only when the key was newly added.
    BYTE key10[10] = {};
    std::memcpy(key10, key9, 9);
    if (m.AddExtraQuoteKey(key10))
        m.ResubscribeQuotes();
    return 1;
}

int COneKeyOrders::QuickClose(const TRADEORDER& prepared)
{
    ITradeHost& host = m_core.Host();
    ITradeMarket& m = m_core.Market();
    if (prepared.key[0] == 0)
        return 0;
    ACCOUNTREF ref = prepared.acc;
    TRADEACCOUNT a{};
    // The account is looked up by the prepared order's reference, and that reference stays on the
    // order.
    const WORD ai = m_core.CopyAccount(ref, a);
    if (ai == kNoAccount)
        return 0;
    if (!std::memchr(a.abExch, prepared.key[0], 5)) {
        host.ShowTradeMessage("该帐户无交易编码! 如帐户分组中某帐户新开通交易编码,需重新建立分组!");
        return 0;
    }
    if (prepared.key[0] < 48)
        return 0; // a stock key: no futures order
    BYTE key9[9];
    std::memcpy(key9, prepared.key, 9);
    const int c = m.FindContract(key9);
    if (c < 0 || !m.VarietyOf(c)) {
        host.PostTextMessage("快速平仓错误: pFutVarity==NULL!");
        return 0;
    }
    // at the opposite best price: a price of 0 would go out as an order at any price
    TRADEQUOTE q;
    // A sell closes at the bid, a buy at the ask.
    const double price = !m.GetQuote(c, q) ? 0 : prepared.IsSell() ? q.dBid1 : q.dAsk1;
    if (!(price > 0)) {
        host.PostTextMessage("忽略快速平仓: 当前行情不适合快速平仓!");
        return 0;
    }
    if (m_core.CheckLink(ai) != 0)
        return 0;
    TRADEORDER o = prepared;
    o.acc = ref;
    o.dPrice = price;
    o.bDecimals = m.DecimalsCode(c);
    // Quick close asks under the core's order-confirmation setting, not the one-key setting.
    if (m_core.m_set.bOrderConfirm && m_core.Host().Ask(OrderQuestion(TradeQuestion::SendOneKeyOrder, o, &a)) != 1)
        return 0;
    m_core.MarkDirty(TT_ORDER);
    // The order counts as sent only when the core returns 0 or more.
    return m_core.AppendAndSendOrder(o) >= 0 ? 1 : 0;
}

int OneKeyHotkeyNumber(const std::string& keys, int vk)
{
    static const int kNumpadShift[] = {48, 48, 48, 48, 47, 46};
    // Only the first six characters of the hot key string count. Position n matches when the key
    // equals that character or lies that position's table shift above it; the first match wins.
    for (std::size_t n = 0; n < keys.size() && n < 6; ++n) {
        const int c = static_cast<unsigned char>(keys[n]);
        if (vk == c || vk - c == kNumpadShift[n])
            return static_cast<int>(n) + 1;
    }
    return 0;
}
