// The trade bar's orders from the quote side: a bid or ask price double-clicked in a quote table
// opens the ticket at that price; an option's row asks the exchange for a quote instead.
#include "market/MarketData.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "trading/CtpTrader.h"
#include "trading/ui/TradeBar.h"

#include <cstdio>
#include <cstring>

void CTradeBar::QuickOrderFromQuote(int side, const BYTE* rowKey10, int flag)
{
    if (!GetSafeHwnd() || !rowKey10 || rowKey10[0] < 0x30 || rowKey10[0] > 0x3F)
        return;
    BYTE key9[9];
    std::memcpy(key9, rowKey10, 9);
    ITradeMarket& market = m_pModel->Core().Market();
    const int c = market.FindContract(key9);
    if (c < 0 || !Services().Securities().pQhInfo || c >= Services().Securities().nQhCount)
        return;
    const QHINFO& qi = Services().Securities().pQhInfo[c];
    if (!qi.szName[0])
        return;
    BYTE key7[7];
    std::string code;
    if (!market.ContractByIndex(c, key7, code) || code.empty())
        return;
    // an option is asked for a quote first: its book is often empty
    if (!flag && (qi.bKind & 0x02)) {
        ForQuote(code);
        return;
    }
    if (m_pModel->AccountCount() == 0) {
        ShowMessageLine("没有登录的交易帐户!", 0x0000FF);
        return;
    }
    TRADEQUOTE q;
    market.GetQuote(c, q);
    // the price clicked; an empty side takes the other one
    double price = side ? q.dBid1 : q.dAsk1;
    if (price <= 0)
        price = side ? q.dAsk1 : q.dBid1;
    TRADEORDER o{};
    std::memcpy(&o, key9, 9);
    if (side)
        o.bFlags |= OF_SELL;
    o.dPrice = price;
    const std::size_t cur = m_pModel->CurrentAccount();
    if (cur < m_pModel->AccountCount())
        o.acc = ACCOUNTREF{static_cast<WORD>(cur), m_pModel->AccountAt(cur).wKey};
    OpenOrderDialog(o);
}

void CTradeBar::ForQuote(const std::string& code)
{
    const std::size_t n = m_pModel->AccountCount();
    if (n == 0)
        return;
    std::size_t cur = m_pModel->CurrentAccount();
    if (cur >= n)
        cur = 0;
    ITradeSession* session = m_pModel->CtpSessionOf(cur);
    if (!session)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "您确定要对合约 %s 询价吗？", code.c_str());
    if (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES)
        session->RequestForQuote(code);
}
