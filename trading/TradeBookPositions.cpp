// The booking of positions: the CTP position rows and the local bookkeeping of an order's changes
// between queries, and the gateway's position pages.
#include "trading/TradeBook.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// The account's index by its key; the caller holds the account lock to keep it. -1 when it is gone.
long AccountIndexOf(const CTradeAccountTable& a, WORD key)
{
    const WORD i = a.FindAccountByKey(key);
    return i == kNoAccount ? -1 : static_cast<long>(i);
}
} // namespace

// Books one change of an order between the front's queries. With n == 0 it is a status change: on
// the first working status it freezes margin or the closing volume, and on the first cancel status
// it gives back the unfilled part. With n > 0 it books a fill of n lots into the position row and
// the account's money. The rates callback fills in the multiple and the margin rate. The result
// asks for a funds query when the money could not be worked out, and for an announcement when the
// books moved.
CTradeBook::ORDERCHANGE CTradeBook::BookCtpOrderChange(
    WORD wId, LONG ref, int frontId, int sessionId, LONG n, bool equityOverMargin,
    const std::function<bool(std::size_t accountIndex, const TRADEORDER& order, double& multiplier, double& rate)>&
        rates)
{
    ORDERCHANGE out;
    // n is the lots filled by this change, and 0 means no fill. A count out of range, like a
    // missing account, order or needed row below, leaves both result flags false.
    if (n < 0 || n > kPeerMaxLots)
        return out; // refused where the row came in
    {
        // Positions are locked before orders and accounts, and the other methods here also take
        // positions before accounts.
        auto tPos = m_t.LockPositions();
        auto tOrd = m_t.LockOrders();
        // the account by its id under its lock: an index from before may name another account now
        auto tAcc = m_t.LockAccounts();
        const long cur = AccountIndexOf(tAcc->m_arrAccount, wId);
        if (cur < 0)
            return out;
        const std::size_t ai = static_cast<std::size_t>(cur);
        auto& orders = tOrd->m_arrOrder;
        long oi = -1;
        const auto& ro = std::as_const(orders); // the search only reads
        // An order matches only when its account id, reference, front and session all agree.
        for (std::size_t k = 0; k < ro.GetSize(); ++k)
            if (ro[k].acc.wId == wId && static_cast<LONG>(ro[k].dwRef) == ref && ro[k].nFrontId == frontId &&
                static_cast<int>(ro[k].dwSessionId) == sessionId) {
                oi = static_cast<long>(k);
                break;
            }
        if (oi < 0)
            return out;
        TRADEORDER& o = orders[static_cast<std::size_t>(oi)];
        const bool close = o.IsClose();
        const bool sell = o.IsSell();
        const bool closeToday = (o.bFlags & OF_CLOSETODAY) != 0;
        // For exchange codes '0' and '3', the today part of a close is decided only by
        // OF_CLOSETODAY. For other codes every close freezes today's volume too, and a fill takes
        // today's lots first.
        const bool shfeLike = o.cExchange == '0' || o.cExchange == '3';
        auto& pos = tPos->m_arrPosition;
        long pi = -1;
        // Rows match by account and the first 7 key bytes. pi stays -1 when the account holds no
        // row for the contract.
        for (std::size_t k = 0; k < pos.GetSize(); ++k)
            if (pos[k].acc.wId == wId && std::memcmp(pos[k].key, o.key, 7) == 0) {
                pi = static_cast<long>(k);
                break;
            }
        double r = 0, m = 0;
        // Without the contract's margin rate (or volume multiple) the money waits for the front's
        // funds answer. A close's volumes still follow it at once, every amount below coming to 0,
        // so that a stop closes what is held after a fill; an opening waits whole for the answers
        // (the fill's price may not be known yet, and the row's holding price would read nothing).
        const bool known = (pi >= 0 || !close) && rates(ai, o, m, r);
        // A close with no row never calls rates, because the && stops first. Zeroing m and r makes
        // every money amount below 0, while the volumes still move.
        if (!known) {
            m = r = 0;
            out.bQueryFunds = true;
        }
        // a close moves the row it closes; an opening without the rates waits for the answers
        const bool moves = close ? pi >= 0 : known;
        // This branch books nothing and leaves bBook unset, so a later report of the same order
        // can still book its freeze or release.
        if (moves && n == 0 && o.dPrice == 0) {
            // an any-price order has no price to freeze by: the front's funds tell
            out.bQueryFunds = out.bAnnounce = true;
        } else if (moves) {
            // Only a fill of an opening can lack a row here, since a close needs pi >= 0 to move
            // at all. The zeroed row takes the order's key, account, exchange and code, and pi
            // becomes the index InsertInPlace returns.
            if (pi < 0 && n > 0) {
                TRADEPOSITION np = ZeroRecord<TRADEPOSITION>();
                std::memcpy(np.key, o.key, 10);
                np.acc = o.acc;
                np.cExchange = o.cExchange;
                std::memcpy(np.szCode, o.szCode, sizeof np.szCode);
                pi = static_cast<long>(tPos->InsertInPlace(np));
            }
            const LONG vol = o.nVolume;
            bool clamped = false;
            // Subtracts and floors at 0, setting clamped. Any floored count keeps bAnnounce false
            // at the end.
            auto fall = [&clamped](LONG& x, LONG by) {
                x -= by;
                if (x < 0) {
                    x = 0;
                    clamped = true;
                }
            };
            auto tAcc = m_t.LockAccounts();
            TRADEACCOUNT& a = tAcc->m_arrAccount[ai];
            if (n == 0) {
                // remaining is the unfilled volume. It is the amount a cancel gives back, and it
                // becomes the order's working count.
                const LONG remaining = o.nVolume - o.nFilled;
                o.nWorking = remaining;
                const char st = o.cStatus;
                // Only these two sets of status characters book anything. Any other status leaves
                // the books as they are.
                const bool working = st == 'a' || st == 'l' || st == 's';
                const bool cancelled = st == 'b' || st == 'd' || st == 'm' || st == 'q';
                // Bit 0x01 marks the freeze as booked, so repeated working reports freeze only
                // once.
                if (working && !(o.bBook & 0x01)) {
                    o.bBook |= 0x01;
                    if (!close) {
                        // Example: multiple 10, 5 lots, rate 0.1 and price 3000 freeze
                        // 10*5*0.1*3000 = 15000. That amount moves from available to frozen.
                        const double f = m * vol * r * o.dPrice;
                        o.dMarginFrozen = f;
                        a.dAvailable = a.dAvailable - f;
                        a.dFrozen1 = a.dFrozen1 + f;
                    } else {
                        TRADEPOSITION& p = pos[static_cast<std::size_t>(pi)];
                        const bool today = !shfeLike || closeToday;
                        // a buy closes the short side, a sell the long side
                        if (sell) {
                            p.nLongFrozen = p.nLongFrozen + vol;
                            if (today)
                                p.nLongTodayFrozen = p.nLongTodayFrozen + vol;
                        } else {
                            p.nShortFrozen = p.nShortFrozen + vol;
                            if (today)
                                p.nShortTodayFrozen = p.nShortTodayFrozen + vol;
                        }
                    }
                } else if (cancelled && !(o.bBook & 0x02)) {
                    // Bit 0x02 marks the release as booked. For a close it gives back volumes only
                    // when bit 0x01 shows they were frozen.
                    o.bBook |= 0x02;
                    if (!close) {
                        // The release is the unfilled share of the frozen margin. With 15000
                        // frozen over 5 lots and 2 filled, it is 3*15000/5 = 9000. A volume of 0
                        // releases nothing.
                        const double released = vol > 0 ? remaining * o.dMarginFrozen / vol : 0;
                        a.dAvailable = a.dAvailable + released;
                        a.dFrozen1 = a.dFrozen1 - released;
                    } else if (o.bBook & 0x01) {
                        // only volumes this order froze are given back
                        TRADEPOSITION& p = pos[static_cast<std::size_t>(pi)];
                        // Both frozen counts are floored at 0 by fall, which also sets clamped.
                        const bool today = !shfeLike || closeToday;
                        LONG fz = sell ? p.nLongFrozen : p.nShortFrozen;
                        LONG tfz = sell ? p.nLongTodayFrozen : p.nShortTodayFrozen;
                        fall(fz, remaining);
                        if (today)
                            fall(tfz, remaining);
                        if (sell) {
                            p.nLongFrozen = fz;
                            p.nLongTodayFrozen = tfz;
                        } else {
                            p.nShortFrozen = fz;
                            p.nShortTodayFrozen = tfz;
                        }
                    }
                }
            } else {
                // Bit 0x04 marks that this order has had a fill booked.
                o.bBook |= 0x04;
                const double price = o.dFillPrice;
                TRADEPOSITION& p = pos[static_cast<std::size_t>(pi)];
                if (!close) {
                    // Each filled lot moves its share of the frozen margin into used margin. For
                    // example, 2 of 5 lots with 15000 frozen move 6000.
                    const double released = vol > 0 ? n * o.dMarginFrozen / vol : 0;
                    a.dMargin1 = a.dMargin1 + released;
                    a.dFrozen1 = a.dFrozen1 - released;
                    const bool lng = !sell;
                    LONG side = lng ? p.nLong : p.nShort;
                    LONG today = lng ? p.nLongToday : p.nShortToday;
                    double hold = lng ? p.dLongHold : p.dShortHold;
                    double open = lng ? p.dLongOpen : p.dShortOpen;
                    double todayOpen = lng ? p.dLongTodayOpen : p.dShortTodayOpen;
                    const LONG nv = side + n, nt = today + n;
                    // These are weighted averages. 3 lots at 3000 plus a fill of 2 at 3100 give
                    // (3*3000 + 2*3100)/5 = 3040. nv and nt are at least n > 0, so neither divisor
                    // is zero.
                    hold = (side * hold + n * price) / nv;
                    open = (side * open + n * price) / nv;
                    todayOpen = (today * todayOpen + n * price) / nt;
                    if (lng) {
                        p.nLong = nv;
                        p.nLongToday = nt;
                        p.dLongHold = hold;
                        p.dLongOpen = open;
                        p.dLongTodayOpen = todayOpen;
                    } else {
                        p.nShort = nv;
                        p.nShortToday = nt;
                        p.dShortHold = hold;
                        p.dShortOpen = open;
                        p.dShortTodayOpen = todayOpen;
                    }
                } else {
                    const bool lng = sell; // the side this order closes
                    LONG side = lng ? p.nLong : p.nShort;
                    LONG today = lng ? p.nLongToday : p.nShortToday;
                    LONG fz = lng ? p.nLongFrozen : p.nShortFrozen;
                    LONG tfz = lng ? p.nLongTodayFrozen : p.nShortTodayFrozen;
                    const double hold = lng ? p.dLongHold : p.dShortHold;
                    const double todayOpen = lng ? p.dLongTodayOpen : p.dShortTodayOpen;
                    const double ydPrice = lng ? p.dLongYdPrice : p.dShortYdPrice;
                    // The released margin uses the row's holding price, not the order's frozen
                    // share. Multiple 10, 2 lots, hold 3040 and rate 0.1 release 10*2*3040*0.1 =
                    // 6080.
                    const double released = m * n * hold * r;
                    fall(fz, n);
                    fall(side, n);
                    LONG t = 0;
                    if (shfeLike) {
                        if (closeToday) {
                            t = n;
                            fall(today, n);
                            fall(tfz, n);
                        }
                    } else {
                        // This takes today's lots first, up to what is held today. With today 1
                        // and n 3, t is 1 and two lots count as older, while the today freeze
                        // falls by all n.
                        t = today > 0 ? std::min(n, today) : 0;
                        // the today part taken is at most what was opened today
                        today -= t;
                        fall(tfz, n);
                    }
                    // Today's lots gain against today's open price and older lots against
                    // yesterday's price. For a long side with multiple 10, t 1 at 3000, 2 older at
                    // 2950 and a fill at 3010, the profit is 10*10 + 2*10*60 = 1300. A short side
                    // takes the negative.
                    double profit = t * m * (price - todayOpen) + (n - t) * m * (price - ydPrice);
                    if (!lng)
                        profit = -profit;
                    if (lng) {
                        p.nLong = side;
                        p.nLongToday = today;
                        p.nLongFrozen = fz;
                        p.nLongTodayFrozen = tfz;
                    } else {
                        p.nShort = side;
                        p.nShortToday = today;
                        p.nShortFrozen = fz;
                        p.nShortTodayFrozen = tfz;
                    }
                    // Available gets back the released margin plus the profit, while equity and
                    // close profit take the profit alone.
                    a.dAvailable = a.dAvailable + profit + released;
                    a.dMargin1 = a.dMargin1 - released;
                    a.dEquity = a.dEquity + profit;
                    a.dCloseProfit = a.dCloseProfit + profit;
                }
                // Risk is recomputed after every fill, for openings and closes alike, from both
                // margins.
                a.fRisk = AccountRisk(a.dEquity, a.dMargin1 + a.dMargin2, equityOverMargin);
            }
            // The change is announced only when the books moved and no count had to be floored.
            out.bAnnounce = !clamped;
        }
    }
    return out;
}

// The account counts as unanswered again until EndPositionsAnswer runs for it.
void CTradeBook::ClearAccountPositions(WORD accountId)
{
    auto tPos = m_t.LockPositions();
    tPos->TakeAccountRows(accountId);
    tPos->m_setAnswered.erase(accountId);
}

// m_setAnswered is a set, so repeated calls keep one entry.
void CTradeBook::EndPositionsAnswer(WORD accountId) { m_t.LockPositions()->m_setAnswered.insert(accountId); }

// Adds one side of a CTP position row (long or short, today or yesterday part) into the account's
// row for the code and hedge flag. Volumes, costs, profit and frozen counts accumulate, and prices
// are derived again from the summed costs. The last price, profit, update time and fill numbers
// are then refreshed. It returns false when the summed volume or frozen count would pass
// kPeerMaxLots.
bool CTradeBook::BookCtpPositionSide(const TRADEPOSITION& shape, std::size_t accountIndex, int contract,
                                     const TRADEVARIETY& v, const POSITIONSIDE& p, bool merge)
{
    const WORD wId = shape.acc.wId;
    auto tPos = m_t.LockPositions();
    auto& pos = tPos->m_arrPosition;
    long at = -1;
    // Without merge, every call inserts a new row.
    if (merge)
        for (std::size_t k = 0; k < pos.GetSize(); ++k)
            if (pos[k].acc.wId == wId && pos[k].bHedge == shape.bHedge &&
                std::strncmp(pos[k].szCode, shape.szCode, sizeof pos[k].szCode) == 0) {
                at = static_cast<long>(k);
                break;
            }
    if (at < 0) {
        at = static_cast<long>(tPos->InsertInPlace(shape));
        // Quotes are resubscribed only when AddExtraQuoteKey reports the row's key as newly added.
        if (m_core.Market().AddExtraQuoteKey(shape.key))
            m_core.Market().ResubscribeQuotes();
    }
    TRADEPOSITION& r = pos[static_cast<std::size_t>(at)];
    const double m = v.nMultiplier;
    const bool lng = p.bLong;
    // packed fields: work on plain copies of the side's values, then store them back
    LONG vol = lng ? r.nLong : r.nShort;
    LONG today = lng ? r.nLongToday : r.nShortToday;
    double profit = lng ? r.dLongProfit : r.dShortProfit;
    double todayCost = lng ? r.dLongTodayOpenCost : r.dShortTodayOpenCost;
    double todayOpen = lng ? r.dLongTodayOpen : r.dShortTodayOpen;
    double ydPosCost = lng ? r.dLongYdPosCost : r.dShortYdPosCost;
    double ydOpenCost = lng ? r.dLongYdOpenCost : r.dShortYdOpenCost;
    double ydPrice = lng ? r.dLongYdPrice : r.dShortYdPrice;
    LONG frozen = lng ? r.nLongFrozen : r.nShortFrozen;
    LONG todayFrozen = lng ? r.nLongTodayFrozen : r.nShortTodayFrozen;
    // The sums are taken in long long so the test itself cannot overflow LONG.
    if (static_cast<long long>(vol) + p.nPosition > kPeerMaxLots ||
        static_cast<long long>(frozen) + p.nFrozen > kPeerMaxLots)
        return false;
    profit += p.dProfit;
    vol += p.nPosition;
    // A part with no yesterday volume is the today part. Its count is set, not added, and today's
    // open price is today's cost over today's lots times the multiple: 60000 over 2 lots at
    // multiple 10 gives 3000.
    bool todayPart = p.nYesterday == 0;
    if (todayPart) {
        today = p.nToday;
        todayCost += p.dOpenCost;
        double d = p.nToday * m;
        todayOpen = d > 0 ? todayCost / d : 0; // no division by a zero volume
    } else {
        ydPosCost += p.dPositionCost;
        ydOpenCost += p.dOpenCost;
        double d = (vol - today) * m;
        // Yesterday's price spreads yesterday's cost over the older lots. With 5 lots, 2 of them
        // today, multiple 10 and cost 88500, it is 88500/30 = 2950.
        ydPrice = d > 0 ? ydPosCost / d : 0;
    }
    double d = vol * m;
    // The hold and open prices average both parts' costs over the whole side. An empty side gives
    // 0 rather than dividing by zero.
    double hold = d > 0 ? (ydPosCost + todayCost) / d : 0;
    double open = d > 0 ? (ydOpenCost + todayCost) / d : 0;
    LONG fz = p.nFrozen;
    if (fz > 0) {
        // A negative frozen count is floored at 0 before the part's frozen lots are added.
        if (frozen < 0)
            frozen = 0;
        frozen += fz;
        if (todayPart)
            todayFrozen += fz;
    }
    if (lng) {
        r.nLong = vol;
        r.nLongToday = today;
        r.dLongProfit = profit;
        r.dLongTodayOpenCost = todayCost;
        r.dLongTodayOpen = todayOpen;
        r.dLongYdPosCost = ydPosCost;
        r.dLongYdOpenCost = ydOpenCost;
        r.dLongYdPrice = ydPrice;
        r.dLongHold = hold;
        r.dLongOpen = open;
        r.nLongFrozen = frozen;
        r.nLongTodayFrozen = todayFrozen;
        // Margin and the exec and abandon frozen counts are replaced, not added. The exec and
        // abandon counts are set only when a long side is booked.
        r.dLongMargin = p.dMargin;
        r.nExecFrozen = p.nExecFrozen;
        r.nAbandonFrozen = p.nAbandonFrozen;
    } else {
        r.nShort = vol;
        r.nShortToday = today;
        r.dShortProfit = profit;
        r.dShortTodayOpenCost = todayCost;
        r.dShortTodayOpen = todayOpen;
        r.dShortYdPosCost = ydPosCost;
        r.dShortYdOpenCost = ydOpenCost;
        r.dShortYdPrice = ydPrice;
        r.dShortHold = hold;
        r.dShortOpen = open;
        r.nShortFrozen = frozen;
        r.nShortTodayFrozen = todayFrozen;
        r.dShortMargin = p.dMargin;
    }
    r.dProfit = r.dLongProfit + r.dShortProfit;
    TRADEQUOTE q;
    if (m_core.Market().GetQuote(contract, q))
        r.dLast = q.dLast > 0 ? q.dLast : q.dPreSettle;
    m_core.PositionProfit(r, v);
    r.dwUpdate = m_core.Host().Now();
    // All fills are scanned. The last fill of the account gives the account's number, and the last
    // one with the same 7-byte key gives the row's. With no fills both stay 0.
    auto tFill = m_t.LockFills();
    DWORD lastFill = 0, lastContractFill = 0;
    auto& deals = tFill->m_arrDeal;
    for (std::size_t k = 0; k < deals.GetSize(); ++k)
        if (deals[k].acc.wId == wId) {
            lastFill = deals[k].dwFillNo;
            if (std::memcmp(deals[k].key, r.key, 7) == 0)
                lastContractFill = deals[k].dwFillNo;
        }
    r.dwFillNo = lastContractFill;
    auto tAcc = m_t.LockAccounts();
    // An index past the account table leaves the account untouched.
    if (accountIndex < tAcc->m_arrAccount.GetSize())
        tAcc->m_arrAccount[accountIndex].dwLastFillNo = lastFill;
    return true;
}

// Books one row of a gateway position page. The first call of an answer drops the account's rows
// and answered mark and saves the account's last fill number in dwPosFillNo. A null row does only
// this bookkeeping. Each stored row is stamped with that fill number and the host's time.
void CTradeBook::BookPositionPage(WORD accountIndex, WORD accountId, bool first, const TRADEPOSITION* row)
{
    auto tPos = m_t.LockPositions();
    // the gateway's rows hold every fill it sent before them
    DWORD fillStamp = 0;
    {
        auto tAcc = m_t.LockAccounts();
        // An index past the table leaves fillStamp at 0 and dwPosFillNo unset.
        if (accountIndex < tAcc->m_arrAccount.GetSize()) {
            TRADEACCOUNT& a = tAcc->m_arrAccount[accountIndex];
            fillStamp = a.dwLastFillNo;
            if (first)
                a.dwPosFillNo = fillStamp;
        }
    }
    if (first) {
        tPos->TakeAccountRows(accountId);
        tPos->m_setAnswered.erase(accountId);
    }
    if (!row)
        return;
    TRADEPOSITION n = *row;
    n.dwFillNo = fillStamp;
    n.dwUpdate = m_core.Host().Now();
    tPos->InsertInPlace(n);
}
