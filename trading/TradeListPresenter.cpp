/*
 * Routes table changes to refills of the bar's lists. OnTableChange keeps the newest counter per
 * table, and RefillPage refills the shown page unforced, so each list's refresh limit applies.
 * Nothing refills until Attach has given both lists.
 */
#include "trading/TradeListPresenter.h"

#include "platform/core/Tick.h"
#include "trading/TradeCore.h"

CTradeListPresenter::CTradeListPresenter(CTradeCore& core, std::function<INFOCONTEXT()> context)
    : m_core(core), m_fnContext(std::move(context))
{}

void CTradeListPresenter::Attach(ITradeListView* list, ITradeListView* orderList)
{
    m_pList = list;
    m_pOrderList = orderList;
}

bool CTradeListPresenter::Shows(int page) const
{
    return m_nPage == page || (m_nPage == IP_TWOLIST && (page == IP_POSITIONS || page == IP_ORDERS));
}

INFOCONTEXT CTradeListPresenter::Context() const
{
    INFOCONTEXT ctx = m_fnContext ? m_fnContext() : INFOCONTEXT{};
    ctx.nOrderFilter = m_nOrderFilter;
    return ctx;
}

void CTradeListPresenter::Refill(int page, bool forced)
{
    if (!Attached())
        return;
    const INFOCONTEXT ctx = Context();
    const DWORD now = GetTickCount();
    // One context and one tick serve both lists of the combined page, and each list may still
    // decline an unforced refill.
    auto fill = [&](ITradeListView& l, int p) {
        if (l.AllowRefill(now, forced))
            l.Refill(m_core, m_core.Market(), p, ctx);
    };
    if (page == IP_TWOLIST) {
        fill(*m_pList, IP_POSITIONS);
        fill(*m_pOrderList, IP_ORDERS);
    } else if (page == IP_ORDERS) {
        fill(*m_pOrderList, IP_ORDERS);
    } else if (page >= 0) {
        fill(*m_pList, page);
    }
}

void CTradeListPresenter::RefillPage(int page)
{
    if (Shows(page))
        Refill(m_nPage, false);
}

void CTradeListPresenter::OnTableChange(int code, LONG counter)
{
    if (code < 0 || code >= 8 || !Shows(code) || counter <= m_anShown[code])
        return;
    // The counter is recorded before the refill, so an equal or older counter is dropped even when
    // the list skipped this refill within its interval.
    m_anShown[code] = counter;
    RefillPage(code);
}
