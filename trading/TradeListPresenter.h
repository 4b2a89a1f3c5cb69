// The trade lists' presenter: it alone keeps the page the bar shows and the orders list's filter,
// takes the engine's table changes (the engine, the CTP rows and the gateway always post them) and
// refills the lists it was given when they show the changed table. GUI thread only.
#pragma once
#include "trading/TradeInfoRows.h"

#include <functional>

class CTradeCore;
class ITradeMarket;

// A list of the bar the presenter refills (the window's positions, orders and other pages' list).
class ITradeListView {
public:
    virtual ~ITradeListView() = default;
    // Whether the list takes a refill now: a list refills at most so often unless forced.
    virtual bool AllowRefill(DWORD now, bool forced) = 0;
    // Builds the page's rows from the engine's tables and shows them.
    virtual void Refill(CTradeCore& core, ITradeMarket& market, int page, const INFOCONTEXT& ctx) = 0;
};

class CTradeListPresenter {
public:
    // context: what the rows are built with (the brokers and the current account); the presenter
    // adds its orders filter.
    CTradeListPresenter(CTradeCore& core, std::function<INFOCONTEXT()> context);
    CTradeListPresenter(const CTradeListPresenter&) = delete;
    CTradeListPresenter& operator=(const CTradeListPresenter&) = delete;

    // The lists from the window that shows them (nullptr: none any more).
    void Attach(ITradeListView* list, ITradeListView* orderList);
    bool Attached() const { return m_pList && m_pOrderList; }

    // The page the bar shows (IP_*; -1 none yet).
    int ShownPage() const { return m_nPage; }
    void SetShownPage(int page) { m_nPage = page; }
    // The shown page shows the table of page (the combined page shows positions and orders).
    bool Shows(int page) const;
    // The orders list's filter: 0 all, 1 cancellable, 2 not cancellable.
    int OrderFilter() const { return m_nOrderFilter; }
    void SetOrderFilter(int filter) { m_nOrderFilter = filter; }
    INFOCONTEXT Context() const;

    // The lists of the page refilled (forced: even within a list's refill interval).
    void Refill(int page, bool forced = true);
    // A table of page changed: the lists refill when they show it.
    void RefillPage(int page);
    // The engine's change of a table (code < 8) with its counter: the lists refill when they show
    // the table and the counter is newer than the one they were last refilled for.
    void OnTableChange(int code, LONG counter);

private:
    CTradeCore& m_core;
    std::function<INFOCONTEXT()> m_fnContext;
    ITradeListView* m_pList = nullptr;
    ITradeListView* m_pOrderList = nullptr;
    int m_nPage = -1;
    int m_nOrderFilter = 0;
    LONG m_anShown[8] = {};
};
