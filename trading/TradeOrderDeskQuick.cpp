// The keypad order's send: one confirmation, then the lots split against what can be closed.
#include "trading/QuickOrderEntry.h"
#include "trading/TradeOrderDesk.h"

#include <cstdio>
#include <cstring>

// Sends a keypad order for one account once the user confirms it. The lots are split into
// close-today, close and open parts against the volume held on the opposite side. It refuses an
// out-of-range account, an empty key, lots below 1, an exchange the account has no code for, and a
// dropped link on a non-CTP account. Each non-empty part goes out through PlaceOrder with shared
// order values, and the result is true if any part was placed.
bool CTradeOrderDesk::SendQuickOrder(std::size_t ai, const BYTE* key9, const std::string& code, BYTE decimals,
                                     int direction, double price, LONG lots, bool speculation)
{
    if (ai >= m_core.AccountCount() || !key9 || !key9[0] || lots < 1)
        return false;
    const TRADEACCOUNT a = m_core.AccountAt(ai);
    if (!std::memchr(a.abExch, key9[0], 5)) {
        ShowTradeMessage("该帐户无交易编码! 如帐户分组中某帐户新开通交易编码,需重新建立分组!");
        return false;
    }
    if (!a.IsCtp() && m_core.CheckLink(static_cast<WORD>(ai)) != 0) {
        ShowTradeMessage("断线, 不能委托!");
        return false;
    }
    // the confirmation names the account the order goes to
    char text[200];
    std::snprintf(text, sizeof text, "帐户: %s\r\n合约: %s   操作: %s\r\n价格: %.2f  手数:%d",
                  FieldText(a.szInvestor).c_str(), code.c_str(), direction ? "卖" : "买", price,
                  static_cast<int>(lots));
    // Any answer other than 1 leaves without sending anything.
    if (m_host.Confirm3("确认", text, "确认") != 1)
        return false;
    LONG nLong = 0, nShort = 0, nLongToday = 0, nShortToday = 0;
    m_core.GetPositionVolumes(static_cast<WORD>(ai), key9, nLong, nShort, nLongToday, nShortToday);
    // a sell closes longs first, a buy shorts; only these exchanges tell today's lots apart
    const bool todayApart = key9[0] == '0' || key9[0] == '3';
    // Only the side the order would close is passed to the split, so a sale is weighed against
    // long lots and a purchase against short lots.
    const QUICKORDERSPLIT s = direction ? SplitQuickOrder(lots, nLong, nLongToday, todayApart)
                                        : SplitQuickOrder(lots, nShort, nShortToday, todayApart);
    ORDERDLGVALUES d;
    d.nAccount = static_cast<int>(ai);
    d.account = TRADEACCOUNTKEY::Of(a);
    std::memcpy(d.key, key9, 9);
    d.strCode = code;
    d.bDecimals = decimals;
    d.nDirection = direction;
    d.nSpeculation = speculation ? 1 : 0;
    d.dPrice = price;
    bool sent = false;
    // Offsets 2, 1 and 0 mean close today, close and open, in that order, so closing lots go out
    // before any opening.
    for (auto [offset, volume] : {std::pair{2, s.nCloseToday}, std::pair{1, s.nClose}, std::pair{0, s.nOpen}}) {
        if (volume <= 0)
            continue;
        d.nOffset = offset;
        d.nVolume = volume;
        // PlaceOrder is written before `|| sent` so that it runs for every part even after an
        // earlier part succeeded.
        sent = PlaceOrder(d, ai, volume, 0) || sent;
    }
    return sent;
}
