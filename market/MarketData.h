// The market-data service: what the link receives comes here and goes down to the pages, never up
// through the frame. It owns the security tables the init data installs (market/StockTables.h; readers
// take them through Views()), keeps the link's clock and its request serials, applies the
// quote pushes to the tables, hands answers to the subscriber that asked (a page, or the frame's news,
// information viewer and after-hours transfer, CAnswerTaker), and tells every subscriber which
// securities a push changed.
//
// A quote push makes these calls: the communication library posts "BV Message" to the service's own
// handle -> CMarketData::WindowProc -> CMarketLink::OnLinkMessage -> CMarketData::ApplyPush (the records
// written, the changed securities marked) -> IQuoteSubscriber::OnQuotesChanged of each subscriber (the
// pages, the frame's status bar and alerts), handed the changes and this service's table views.
//
// Everything here runs on the GUI thread.
#pragma once
#include "market/Records.h"
#include "platform/core/Clock.h"
#include "platform/core/Message.h"
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CBvEvent;
class CMarketLink;
class CMarketData;
struct SecurityTableViews;
struct StockTableSet;
struct FuturesTableSet;

// The securities a push changed: one bit per stock (its index in the stock table, first exchange
// first) and one per futures contract; "all" when the tables were replaced or a page asks for all.
class CQuoteChanges {
public:
    static const CQuoteChanges& Everything();

    bool All() const { return m_bAll; }
    bool Empty() const { return !m_bAll && !m_bAny; }
    bool Stock(int index) const { return m_bAll || Test(m_aStocks, index); }
    bool Contract(int index) const { return m_bAll || Test(m_aContracts, index); }

    void MarkStock(int index) { Mark(m_aStocks, index); }
    void MarkContract(int index) { Mark(m_aContracts, index); }
    void MarkAll() { m_bAll = true; }
    void Clear();

private:
    static bool Test(const std::vector<std::uint64_t>& bits, int i)
    {
        const auto w = static_cast<std::size_t>(i) >> 6;
        return i >= 0 && w < bits.size() && (bits[w] >> (i & 63) & 1u);
    }
    void Mark(std::vector<std::uint64_t>& bits, int i);

    std::vector<std::uint64_t> m_aStocks, m_aContracts;
    bool m_bAll = false, m_bAny = false;
};

// What a page (or anything else showing market data) implements to be told of pushes and handed the
// answers to its requests. A subscriber subscribes itself and unsubscribes before it goes away.
// (CQuoteCallback below is one made of a function, for an owner with several turns.)
class IQuoteSubscriber {
public:
    virtual ~IQuoteSubscriber() = default;
    // a push: the securities it changed and the table views of the service that applied it, which
    // are what the subscriber reads the changed records from
    virtual void OnQuotesChanged(const CQuoteChanges& changes, SecurityTableViews& views) = 0;
    // the token its requests carry (+4 of their header); 0: it asks for nothing
    virtual TOKEN32 SubscriberToken() const { return 0; }
    virtual void OnMarketAnswer(const CBvEvent&) {}
};

class CQuoteCallback : public IQuoteSubscriber {
public:
    explicit CQuoteCallback(std::function<void(const CQuoteChanges&)> fn) : m_fn(std::move(fn)) {}
    void OnQuotesChanged(const CQuoteChanges& changes, SecurityTableViews&) override { m_fn(changes); }

private:
    std::function<void(const CQuoteChanges&)> m_fn;
};

// A subscriber that only takes answers, each to one function: the frame's news, information viewer and
// after-hours transfer, which ask the station for what no page shows. It has a token of its own while it
// lives (its requests carry it at +4, or it claims a type no request names) and is subscribed to the
// service it was given for that time.
class CAnswerTaker : public IQuoteSubscriber {
public:
    CAnswerTaker(CMarketData& service, std::function<void(const CBvEvent&)> fn);
    ~CAnswerTaker() override;
    CAnswerTaker(const CAnswerTaker&) = delete;
    CAnswerTaker& operator=(const CAnswerTaker&) = delete;

    void OnQuotesChanged(const CQuoteChanges&, SecurityTableViews&) override {}
    TOKEN32 SubscriberToken() const override { return m_token; }
    void OnMarketAnswer(const CBvEvent& ev) override { m_fn(ev); }
    // takes the answers of a type no request names
    void Claim(WORD type);

private:
    CMarketData& m_service;
    std::function<void(const CBvEvent&)> m_fn;
    TOKEN32 m_token;
};

// Views of the installed security tables (pointers into the service's two sets and their counts), set
// by InstallStockTables / InstallFuturesTables; the push writes the real-time records in place. Read on
// the GUI thread; another thread reads them under SecurityTablesMutex().
struct SecurityTableViews {
    STOCKCODE* pStockCode = nullptr;
    int nStockCount = 0;
    int16_t nShCount = 0, nSzCount = 0;
    STOCKHQ* pStockHq = nullptr;
    STOCKHQ* pSzHq = nullptr; // first second-exchange real-time record
    STOCKCODE* pQhCode = nullptr;
    int nQhCount = 0;
    QHINFO* pQhInfo = nullptr;
    QHHQ* pQhHq = nullptr;
    QHSERIES* pQhSeries = nullptr;
    int nQhSeries = 0;
    QHPRODUCT* pQhProduct = nullptr;
    int16_t nQhProduct = 0;
    QHPRODUCTROW* pQhProductRows = nullptr;
    QHVARIETY* pQhVariety = nullptr;
    int nQhVariety = 0;
    QHVARIETY* pQhVariety2 = nullptr;
    int nQhVariety2 = 0;
    // contracts in the first part of the futures table (the variety header's count); the options and
    // combinations follow them
    int16_t nQhPartA = 0;
    WORD* aShNumToIndex = nullptr;
    int nShNumCount = 0;
    WORD* aSzNumToIndex = nullptr;
    int nSzNumCount = 0;
    INDEXMACD* pIndexMacd = nullptr;
    int16_t nIndexMacd = 0;
    STOCKCAPITAL* aShCapital = nullptr;
    int nShCapital = 0;
    STOCKCAPITAL* aSzCapital = nullptr;
    int nSzCapital = 0;
    SESSIONTABLE SessionTableSh{};
    SESSIONTABLE SessionTableSz{};
    // offsets within the type-0 block of each exchange's reference index
    int16_t nShIndexOffset = 0, nSzIndexOffset = 0;
    // the security linked between windows; tried first by the code lookups; reset by every install
    const STOCKCODE* pLinkStock = nullptr;
    // period setting (0 intraday, 1 tick, 2.. charts) that decides the page kind of a security
    int nDefaultPeriod = 0;
    // the QHINFO used by the last GetStockDisplayName (null for stocks)
    const QHINFO* pDisplayQhInfo = nullptr;
};

// What the push applies by (market/QuotePush.h).
struct QuotePushState {
    WORD wPushStamp = 1;    // copied into every real-time record a push changes; never 0
    BYTE nBigDealLevel = 0; // 0..4 amount thresholds 50/100/200/300/500 (ten-thousands), 5 volume rule, 6 and above off
    bool bTradeStateWatch = false; // the trading-state watch, on while the trade bar exists
};

class CMarketData : public CMsgTarget {
public:
    CMarketData();
    ~CMarketData() override;
    CMarketData(const CMarketData&) = delete;
    CMarketData& operator=(const CMarketData&) = delete;

    // ---- the link's events ----
    // where the communication library's events are posted; they go to the attached link
    HWND Handle() const { return m_hTarget; }
    // the link whose events arrive here (null: none); a link attaches itself while it lives
    void AttachLink(CMarketLink* link) { m_pLink = link; }
    void DetachLink(CMarketLink* link);
    // routes the communication library's events to this service's handle
    void InstallPoster();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ---- the security tables (installed through InstallStockTables / InstallFuturesTables) ----
    StockTableSet* StockTables() const { return m_pStocks.get(); }
    FuturesTableSet* FuturesTables() const { return m_pFutures.get(); }
    // takes the set in place of the one before (which is freed); the set as it is kept
    StockTableSet* KeepTables(std::unique_ptr<StockTableSet> set);
    FuturesTableSet* KeepTables(std::unique_ptr<FuturesTableSet> set);
    SecurityTableViews& Views() { return m_views; }
    QuotePushState& Push() { return m_push; }
    // the futures varieties' trading defaults (market/FutVariety): QHINFO::wFutVariety of each listed
    // month contract points into them
    std::vector<FUTVARIETYREC>& FutVarieties() { return m_aFutVariety; }

    // ---- the link's clock: the one-second timer's time, the wall clock before the first tick ----
    std::time_t Now() const { return m_tmNow ? m_tmNow : ClockNow(); }
    void SetNow(std::time_t t) { m_tmNow = t; }
    // the clock holds still from the start: the first connection may come before the first tick
    void StartClock()
    {
        if (!m_tmNow)
            m_tmNow = ClockNow();
    }

    // ---- request serials (+8 of a request) ----
    WORD NextRequestSerial() { return ++m_wReqSerial; }
    // the next serial by a page's own rule over the last one (even serials, a leg's parity)
    template <class Rule>
    WORD NextRequestSerial(Rule rule)
    {
        m_wReqSerial = rule(m_wReqSerial);
        return m_wReqSerial;
    }
    WORD LastRequestSerial() const { return m_wReqSerial; }

    // ---- pushes and answers ----
    // subscribers are told in the order they came; a late one after all the others (the frame's price
    // alerts and trade bar follow the pages)
    enum class Turn { InOrder, AfterOthers };
    void Subscribe(IQuoteSubscriber* s, Turn turn = Turn::InOrder);
    void Unsubscribe(IQuoteSubscriber* s);
    // Applies one push (0x0500); a whole packet tells the subscribers what changed since the last
    // notice (a packet refused halfway keeps its changes for the next).
    bool ApplyPush(const BYTE* packet, std::size_t len);
    // the tables were replaced or rebuilt: the next notice names every security
    void MarkAllChanged() { m_changes.MarkAll(); }
    // tells every subscriber, with the changes gathered so far
    void NotifySubscribers();
    // hands an answer to the subscriber (or registered view) whose token it carries; false: none
    bool DeliverAnswer(TOKEN32 view, const CBvEvent& ev);
    // Answers of a type no request names (the news titles the station pushes, the after-hours
    // transfer's stream) go to the token that claimed the type, the last claim kept; 0: none.
    void ClaimAnswers(WORD type, TOKEN32 token);
    TOKEN32 AnswerClaim(WORD type) const;
    // the claims of a token that goes away
    void ReleaseClaims(TOKEN32 token);

private:
    std::unique_ptr<StockTableSet> m_pStocks;
    std::unique_ptr<FuturesTableSet> m_pFutures;
    SecurityTableViews m_views;
    QuotePushState m_push;
    std::vector<FUTVARIETYREC> m_aFutVariety;
    HWND m_hTarget = 0;
    UINT m_nBvMessage = 0;
    CMarketLink* m_pLink = nullptr;
    std::time_t m_tmNow = 0;
    WORD m_wReqSerial = 0;
    CQuoteChanges m_changes;
    std::vector<IQuoteSubscriber*> m_aSubscribers, m_aLate; // null: left while being told
    std::vector<std::pair<WORD, TOKEN32>> m_aClaims;
    int m_nNotifying = 0;
};

// The program's one market-data service, which the program's assembly hands to the link, the pages' bundle
// and the rest of market/ (none of which names it here), and which tests read.
// inline: the tables' views are read through it on every push and every row painted
inline CMarketData& MarketData()
{
    static CMarketData s_service;
    return s_service;
}
// the views of its security tables
inline SecurityTableViews& Securities() { return MarketData().Views(); }
