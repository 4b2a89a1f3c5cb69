// Re-pricing orders from the order list: one order, or every order of a batch, is cancelled with a
// new price remembered, and the engine sends the replacement for the unfilled lots once the cancel
// is confirmed; orders the exchange refused are sent again at once at the new price. A batch number
// can also be given to a range of orders by their order numbers.
#pragma once
#include "trading/TradeCore.h"

#include <functional>
#include <string>

// Batch value that asks for a batch number to be assigned instead of a re-price.
constexpr DWORD kAssignBatch = 0x0FFFFFF1;

// The question the re-price dialog asks, and its answer.
struct REPRICEASK {
    std::string strCaption; // "改价下单" or "按批号改价下单"
    std::string strLabel;   // "新价格:"
    std::string strHint;
    std::string strPrice;     // the price text offered
    bool bErrorMode = false;  // the order was refused: the replacement goes out at once
    bool bShowCancel = false; // the "撤单" button is offered
};
struct REPRICEANSWER {
    std::string strPrice;
    bool bCancelOnly = false; // "撤单" pressed: cancel, send nothing new
};

class CRepricer {
public:
    explicit CRepricer(CTradeCore& core) : m_core(core) {}

    // What the dialog is to show for an order and a batch (0 this order only); false when the
    // order is no longer at its index in the table.
    bool Ask(DWORD batch, const TRADEORDER& order, std::size_t index, REPRICEASK& ask);
    // Acts on the answer. Every order is found again under the order lock and must still be the
    // one the list showed; the cancels are sent after the lock is left.
    void Apply(DWORD batch, const TRADEORDER& order, std::size_t index, const REPRICEASK& ask,
               const REPRICEANSWER& answer);
    // Gives the orders numbered first..last a fresh batch number; false when a number is below 1.
    bool AssignBatch(DWORD first, DWORD last);

    // The whole road: asks through the callbacks (the four-value input for a batch assignment,
    // the re-price dialog otherwise) and applies the answer.
    void Run(DWORD batch, const TRADEORDER& order, std::size_t index,
             const std::function<bool(DWORD& first, DWORD& last)>& askRange,
             const std::function<bool(const REPRICEASK&, REPRICEANSWER&)>& askPrice);

private:
    bool SameOrder(std::size_t index, const TRADEORDER& shown) const;
    CTradeCore& m_core;
};
