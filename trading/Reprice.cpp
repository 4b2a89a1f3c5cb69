/*
 * Re-prices one order or a whole batch from the order list, or gives a range of orders a batch
 * number. Run dispatches the kAssignBatch value to the range callback and AssignBatch. Any other
 * batch value goes through Ask, then the price callback, then Apply. Ask builds the dialog texts
 * from a copy of the order taken under the order read lock. Apply checks the typed price and lets
 * the core pick the orders to cancel, then cancels them outside the lock. SameOrder makes every
 * step fail when the table no longer holds the shown order at its index.
 */
#include "trading/Reprice.h"

#include "trading/TradeCells.h"
#include "trading/TradeLimits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

bool CRepricer::SameOrder(std::size_t index, const TRADEORDER& shown) const
{
    // the caller holds the order lock, so that the index stays good after the check
    auto tOrd = m_core.ReadOrders();
    // True only while the index is in range and the order there is still the one the list showed;
    // a table that has shifted since makes it false.
    return index < tOrd->m_arrOrder.GetSize() && CTradeCore::IsShownOrder(tOrd->m_arrOrder[index], shown);
}

bool CRepricer::Ask(DWORD batch, const TRADEORDER& shown, std::size_t index, REPRICEASK& ask)
{
    TRADEORDER o;
    LONG ordered = 0, filled = 0;
    {
        auto tOrd = m_core.ReadOrders();
        if (!SameOrder(index, shown))
            return false;
        o = tOrd->m_arrOrder[index];
        // ordered sums the volumes of the batch's original orders, and filled sums the fills of
        // every order in the batch. If the first batch order's nRelated is 0 or below, only orders
        // with that same nRelated count. Otherwise, link drops to the smallest positive nRelated
        // met so far, and only orders whose index lies below it count. Example: orders at 3 and 4
        // with nRelated 0, plus one at 9 with nRelated 3, give ordered as the volumes at 3 and 4,
        // and filled over all three.
        if (batch != 0) {
            // the batch's lots: replacements (orders after the first re-sent one) are not ordered again
            long link = 0;
            bool first = true;
            for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
                const TRADEORDER& b = tOrd->m_arrOrder[i];
                if (b.dwBatch != batch)
                    continue;
                filled += b.nFilled;
                if (first) {
                    link = b.nRelated;
                    first = false;
                }
                if (link <= 0) {
                    if (b.nRelated == link)
                        ordered += b.nVolume;
                } else {
                    if (b.nRelated > 0 && b.nRelated < link)
                        link = b.nRelated;
                    if (static_cast<long>(i) < link)
                        ordered += b.nVolume;
                }
            }
        }
    }
    ask = REPRICEASK{};
    ask.strCaption = batch ? "按批号改价下单" : "改价下单";
    ask.strLabel = "新价格:";
    ask.strPrice = FormatCellPrice(o.dPrice, o.bDecimals);
    // A refused order gets the error mode and no cancel button. Any other order gets the cancel
    // button and a hint that is either the unfilled-lots rule (single order) or the batch totals.
    if (o.cStatus == OrderStatus::Erroneous) {
        ask.bErrorMode = true;
        ask.strHint = batch ? "本批号的错误单改价下单" : "错误单改价下单";
    } else {
        ask.bShowCancel = true;
        if (batch == 0) {
            ask.strHint = "原委托单未成交手数作为新单手数";
        } else {
            char t[80];
            std::snprintf(t, sizeof t, "本批 共委托:%d手  成交:%d手", static_cast<int>(ordered),
                          static_cast<int>(filled));
            ask.strHint = t;
        }
    }
    return true;
}

void CRepricer::Apply(DWORD batch, const TRADEORDER& shown, std::size_t index, const REPRICEASK& ask,
                      const REPRICEANSWER& answer)
{
    double price = 0;
    // A cancel-only answer leaves the price at 0 and skips the check.
    if (!answer.bCancelOnly) {
        const char* text = answer.strPrice.c_str();
        char* end = nullptr;
        price = std::strtod(text, &end);
        // strtod skips leading blanks and this loop skips trailing spaces. Anything else after the
        // number, no number at all, or a price of 0 or below refuses the answer: "12.5 " passes,
        // "12,5" and "0" do not.
        while (end && *end == ' ')
            ++end;
        // a price that is not a number would send an order at any price
        if (!end || end == text || *end != 0 || !std::isfinite(price) || price <= 0) {
            m_core.Host().PostTextMessage("改价下单: 价格错误!");
            return;
        }
    }
    std::vector<ORDERKEY> cancels; // each cancel may ask: the orders are named by key across it
    if (!m_core.RepriceOrders(batch, index, shown, ask.bErrorMode, answer.bCancelOnly, price, cancels))
        return;
    for (const ORDERKEY& k : cancels)
        m_core.CancelOrder(k, false);
    // The order table change is posted only when at least one cancel went out.
    if (!cancels.empty())
        m_core.PostTableChange(TN_ORDERS);
}

bool CRepricer::AssignBatch(DWORD first, DWORD last)
{
    // The range is passed on as given; first is not checked against last.
    if (first < 1 || last < 1)
        return false;
    m_core.AssignBatch(first, last);
    m_core.PostTableChange(TN_ORDERS);
    return true;
}

void CRepricer::Run(DWORD batch, const TRADEORDER& order, std::size_t index,
                    const std::function<bool(DWORD& first, DWORD& last)>& askRange,
                    const std::function<bool(const REPRICEASK&, REPRICEANSWER&)>& askPrice)
{
    if (batch == kAssignBatch) {
        // The range input starts with the clicked order's number as first and 0 as last; the
        // callback may change both.
        DWORD first = order.dwOrderNo, last = 0;
        if (askRange(first, last))
            AssignBatch(first, last);
        return;
    }
    REPRICEASK ask;
    if (!Ask(batch, order, index, ask))
        return;
    REPRICEANSWER answer;
    // The price box starts with the order's current price, and Apply runs only when the dialog
    // returns true.
    answer.strPrice = ask.strPrice;
    if (!askPrice(ask, answer))
        return;
    Apply(batch, order, index, ask, answer);
}
