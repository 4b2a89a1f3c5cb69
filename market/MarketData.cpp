/*
 * Holds the market-data service and the set of changed securities it hands to subscribers.
 * CQuoteChanges keeps one bit per stock and per contract in 64-bit words, plus an "all" flag.
 * CMarketData owns the tables and routes the communication library's events: they are posted to
 * its token handle, pass through WindowProc to the attached link, and come back as ApplyPush.
 * ApplyPush marks m_changes, and NotifySubscribers hands a copy to both subscriber lists.
 * Subscribers may leave mid-notice, so their slots are nulled and compacted only when the
 * outermost notice ends. Answers go to the subscriber whose token matches, or to the token that
 * claimed an answer type.
 */
#include "market/MarketData.h"

#include "market/MarketLink.h"
#include "market/PageViewRegistry.h"
#include "market/QuotePush.h"
#include "market/StockTables.h"
#include "comm/BvComm.h"
#include "platform/core/Resource.h"
#include "platform/core/Token.h"

#include <algorithm>
#include <memory>

const CQuoteChanges& CQuoteChanges::Everything()
{
    // Built once, on the first call, with only the "all" flag set.
    static const CQuoteChanges all = [] {
        CQuoteChanges c;
        c.MarkAll();
        return c;
    }();
    return all;
}

void CQuoteChanges::Clear()
{
    // the words stay allocated: the next push marks into them without growing
    std::fill(m_aStocks.begin(), m_aStocks.end(), 0);
    std::fill(m_aContracts.begin(), m_aContracts.end(), 0);
    m_bAll = m_bAny = false;
}

void CQuoteChanges::Mark(std::vector<std::uint64_t>& bits, int i)
{
    // Negative indices mark nothing and leave m_bAny unchanged.
    if (i < 0)
        return;
    // Index 130 lands in word 2 at bit 2 (130 & 63), and the vector grows to three words.
    const auto w = static_cast<std::size_t>(i) >> 6;
    if (w >= bits.size())
        bits.resize(w + 1, 0);
    bits[w] |= std::uint64_t{1} << (i & 63);
    m_bAny = true;
}

// The handle the library posts to is the token registered for this object; the message number
// comes from registering the message name.
CMarketData::CMarketData()
    : m_hTarget(TokenRegister(static_cast<CMsgTarget*>(this), TokenKind::Window)),
      m_nBvMessage(RegisterWindowMessage(BV_MESSAGE_NAME))
{}

CMarketData::~CMarketData() { TokenRelease(m_hTarget, TokenKind::Window); }

StockTableSet* CMarketData::KeepTables(std::unique_ptr<StockTableSet> set)
{
    // The unique_ptr assignment frees the set held before.
    m_pStocks = std::move(set);
    return m_pStocks.get();
}

FuturesTableSet* CMarketData::KeepTables(std::unique_ptr<FuturesTableSet> set)
{
    m_pFutures = std::move(set);
    return m_pFutures.get();
}

void CMarketData::DetachLink(CMarketLink* link)
{
    // Only the link currently attached can clear the pointer, so a stale link's detach leaves a
    // newer link in place.
    if (m_pLink == link)
        m_pLink = nullptr;
}

void CMarketData::InstallPoster()
{
    // Handle and message are captured by value, so the poster holds no pointer to the service.
    const HWND target = m_hTarget;
    const UINT msg = m_nBvMessage;
    BVSetPoster([target, msg](DWORD, WPARAM w, std::shared_ptr<CBvEvent> ev) {
        ::PostMessageWithObject(target, msg, w, std::make_unique<std::shared_ptr<CBvEvent>>(std::move(ev)));
    });
}

LRESULT CMarketData::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != m_nBvMessage)
        return 0;
    auto* ev = reinterpret_cast<std::shared_ptr<CBvEvent>*>(lParam);
    // With no link, no object, or an empty event, the message is dropped with result 0.
    return m_pLink && ev && *ev ? m_pLink->OnLinkMessage(wParam, **ev) : 0;
}

void CMarketData::Subscribe(IQuoteSubscriber* s, Turn turn)
{
    if (!s)
        return;
    // Removing first keeps each subscriber in one list once; subscribing again moves it to the end
    // of the chosen list.
    Unsubscribe(s);
    (turn == Turn::AfterOthers ? m_aLate : m_aSubscribers).push_back(s);
}

void CMarketData::Unsubscribe(IQuoteSubscriber* s)
{
    for (auto* list : {&m_aSubscribers, &m_aLate}) {
        auto it = std::find(list->begin(), list->end(), s);
        if (it == list->end())
            continue;
        // a subscriber may leave while the others are told (a page closed by a push): its slot empties
        if (m_nNotifying)
            *it = nullptr;
        else
            list->erase(it);
    }
}

bool CMarketData::ApplyPush(const BYTE* packet, std::size_t len)
{
    // On a refused push, the marks already made stay in m_changes for the next notice.
    if (!ApplyQuotePush(*this, packet, len, &m_changes))
        return false;
    NotifySubscribers();
    return true;
}

void CMarketData::NotifySubscribers()
{
    // the changes travel as they stand; new ones gathered meanwhile (a subscriber's own work) wait for
    // the next notice
    const CQuoteChanges changes = m_changes;
    m_changes.Clear();
    // A counter, not a flag: a notice started from inside a subscriber keeps slots nulled until
    // the outermost one returns.
    ++m_nNotifying;
    // those who subscribe while the others are told hear from the next push on
    for (auto* list : {&m_aSubscribers, &m_aLate})
        for (std::size_t i = 0, n = list->size(); i < n; ++i)
            if (IQuoteSubscriber* s = (*list)[i])
                s->OnQuotesChanged(changes, m_views);
    if (--m_nNotifying == 0)
        for (auto* list : {&m_aSubscribers, &m_aLate})
            list->erase(std::remove(list->begin(), list->end(), nullptr), list->end());
}

bool CMarketData::DeliverAnswer(TOKEN32 view, const CBvEvent& ev)
{
    // Token 0 means a subscriber asks for nothing, and every such subscriber would otherwise
    // match.
    if (view == 0)
        return false;
    for (auto* list : {&m_aSubscribers, &m_aLate}) {
        // The plain list is searched before the late one, and the first subscriber whose token
        // matches takes the answer.
        for (IQuoteSubscriber* s : *list) {
            if (s && s->SubscriberToken() == view) {
                s->OnMarketAnswer(ev);
                return true;
            }
        }
    }
    // a view without a window of its own, registered by its token; a closed one finds nothing
    return DeliverToPageView(view, ev);
}

void CMarketData::ClaimAnswers(WORD type, TOKEN32 token)
{
    for (auto& c : m_aClaims)
        if (c.first == type) {
            c.second = token;
            return;
        }
    m_aClaims.emplace_back(type, token);
}

TOKEN32 CMarketData::AnswerClaim(WORD type) const
{
    for (const auto& c : m_aClaims)
        if (c.first == type)
            return c.second;
    // An unclaimed type yields 0, which DeliverAnswer refuses.
    return 0;
}

void CMarketData::ReleaseClaims(TOKEN32 token)
{
    // Entries are kept with token 0, so AnswerClaim then returns 0 for their types.
    for (auto& c : m_aClaims)
        if (c.second == token)
            c.second = 0;
}

CAnswerTaker::CAnswerTaker(CMarketData& service, std::function<void(const CBvEvent&)> fn)
    : m_service(service), m_fn(std::move(fn)), m_token(TokenRegister(this, TokenKind::Tag))
{
    m_service.Subscribe(this);
}

CAnswerTaker::~CAnswerTaker()
{
    // Claims and the subscription go before the token is released, so no claim or list entry names
    // it after it is gone.
    m_service.ReleaseClaims(m_token);
    m_service.Unsubscribe(this);
    TokenRelease(m_token, TokenKind::Tag);
}

void CAnswerTaker::Claim(WORD type) { m_service.ClaimAnswers(type, m_token); }
