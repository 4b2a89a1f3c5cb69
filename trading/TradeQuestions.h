// The questions the trading side asks the user before it acts, by kind with what they are about,
// and their words. The engine and the bar model ask (ITradeHost::Ask); the trading windows word a
// question with WordQuestion and show it.
#pragma once
#include "trading/TradeRecords.h"

#include <string>
#include <utility>
#include <vector>

enum class TradeQuestion : int {
    SendOrder,       // a ticket's order is sent
    SendOneKeyOrder, // a one-key order is sent
    SendBatchOrder,  // an order goes to several accounts
    CancelUnsent,    // a held order that never went out is cancelled
    SendParked,      // a parked order is sent
    CancelAgain,     // an order already cancelled or being cancelled is cancelled again
    Cancel,          // an order is cancelled
};

struct TRADEQUESTION {
    TradeQuestion kind = TradeQuestion::SendOrder;
    TRADEORDER order{};
    bool bAccount = false; // account holds the order's account
    TRADEACCOUNT account{};
    bool bReverse = false; // a closing order is followed by an opening of the same lots
    // an order for several accounts: each account's investor and lots
    std::vector<std::pair<std::string, LONG>> batch;
};

// A question's words: the window's title, its text and the confirm button's caption.
struct QUESTIONWORDS {
    std::string title, text, button;
};
QUESTIONWORDS WordQuestion(const TRADEQUESTION& q);

// An order as a question describes it (also the stop settings' description of an order).
std::string OrderQuestionText(const TRADEORDER& order, const TRADEACCOUNT* account, bool reverse,
                              const std::vector<std::pair<std::string, LONG>>& batch);
// A price with the order's decimals code as the trading texts show it.
std::string TradePriceText(double price, BYTE decimals);

// The question of a kind about an order (and its account, or none for a batch).
inline TRADEQUESTION OrderQuestion(TradeQuestion kind, const TRADEORDER& order, const TRADEACCOUNT* account,
                                   bool reverse = false)
{
    TRADEQUESTION q;
    q.kind = kind;
    q.order = order;
    q.bAccount = account != nullptr;
    if (account)
        q.account = *account;
    q.bReverse = reverse;
    return q;
}
