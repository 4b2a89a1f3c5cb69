/*
 * Turns each gateway packet into changes of the trade book. OnTradePacket finds the account by the
 * link key, parses the reply, handles link-family packets at once and drops other replies whose
 * account id does not match, then dispatches by family. Order and fill returns the book defers
 * wait once in m_pending and are replayed when OnReplayPacket is called for their order, which
 * OrderConfirm asks for through m_fnPostReplay; entries 20 seconds old are dropped. When a link
 * closes, OnLinkClosed snapshots the account's unconfirmed orders in m_unseen, and order pages
 * after the re-login adopt them or mark the rest not sent.
 */
#include "trading/GatewayDispatch.h"

#include "platform/core/Codec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Trading days the gateway reports below this value are raised to it: a login reply with day 0
// records 20170308.
constexpr DWORD kLowestTradingDay = 20170308;
// Records start here in a packet, right after the 18-byte header that Positions copies from r.hdr.
constexpr size_t kRecordOffset = 18;

// The 7-byte key of a contract named on the wire: market byte and the first six code characters.
int ResolveContract(ITradeMarket& market, BYTE* key7, WORD& index, BYTE exch, const char* code)
{
    // by the contract's name (the exchange's instrument id) first, then as a key's code
    BYTE key10[10] = {};
    char name[32] = {};
    std::memcpy(name, code, strnlen(code, 31));
    // A name match is accepted only when the found key's market byte equals exch; key7 then takes
    // the key's first 7 bytes.
    int c = market.FindContractByName(name, key10);
    if (c >= 0 && key10[0] == exch) {
        std::memcpy(key7, key10, 7);
        index = WORD(c);
        return c;
    }
    BYTE key9[9] = {};
    key9[0] = exch;
    std::memcpy(key9 + 1, code, strnlen(code, 6));
    // Otherwise the code is looked up as a key: exch 2 with code "ab1234x" gives bytes
    // 2,'a','b','1','2','3','4',0xFF,0xFF, and the seventh character is dropped. When nothing is
    // found, index is 0xFFFF and the return is negative, but key7 is still filled.
    key9[7] = key9[8] = 0xFF;
    int i = market.FindContract(key9);
    std::memcpy(key7, key9, 7);
    index = i < 0 ? 0xFFFF : WORD(i);
    return i;
}

uint32_t U32(const uint8_t* p, size_t off)
{
    uint32_t v;
    // memcpy reads the field at any alignment.
    std::memcpy(&v, p + off, 4);
    return v;
}

double F64(const uint8_t* p, size_t off)
{
    double v;
    std::memcpy(&v, p + off, 8);
    return v;
}

} // namespace

void CGatewayDispatch::Message(const std::string& utf8) { m_core.Host().ShowTradeMessage(utf8); }

// Returns true only when a return was deferred and its packet moved out of the holder; every other
// path leaves the packet with the caller.
bool CGatewayDispatch::OnTradePacket(DWORD key, GWHOLDER& h)
{
    // The key's low word is the account's row hint and its high word the account id, as
    // CGatewayConn::Key builds it.
    ACCOUNTREF ref{WORD(key & 0xFFFF), WORD(key >> 16)};
    WORD idx = m_core.FindAccountById(ref);
    if (idx == kNoAccount)
        return false;
    auto* conn = dynamic_cast<CGatewayConn*>(m_core.ReadAccounts()->m_arrAccount.Session(idx));
    if (!conn)
        return false;
    // The hint is brought up to date, so the link's later keys carry the account's current row.
    conn->m_wHint = idx;

    gw::GwReply r;
    if (gw::ParseReply(h.packet.data(), h.packet.size(), r) != gw::ParseError::None)
        return false;
    if (r.bFamily == gw::kFamLink) {
        LinkFamily(r, *conn, idx);
        // Link-family packets are handled before the account-id check and are never kept.
        return false;
    }
    WORD id, wireId;
    {
        auto tAcc = m_core.ReadAccounts();
        if (idx >= tAcc->m_arrAccount.GetSize())
            return false;
        // the wire names the account by its id; records name it by its key
        id = tAcc->m_arrAccount[idx].wKey;
        wireId = tAcc->m_arrAccount[idx].wId;
    }
    if (r.hdr.w16 != wireId)
        return false; // a reply for another account: dropped without a word

    switch (r.bFamily) {
    case gw::kFamLogin:
        LoginReply(r, *conn, idx);
        break;
    case gw::kFamTradingCode:
        m_core.Book().SetExchangeCode(CTradeBook::ACCOUNTAT::Row(idx), r.bExchangeIdx, r.bMarket);
        break;
    case gw::kFamFunds:
        if (r.bOk)
            Funds(r, idx);
        else
            Message(GbkToUtf8(r.error));
        break;
    case gw::kFamOrderConfirm:
        OrderConfirm(r, id);
        break;
    case gw::kFamCancelConfirm:
        CancelConfirm(r, id);
        break;
    case gw::kFamOrderReturn:
    case gw::kFamCancelReturn:
    case gw::kFamOrderPage:
        return OrderReturn(r, idx, id, key, h);
    case gw::kFamFillReturn:
    case gw::kFamFillPage:
        return FillReturn(r, idx, id, key, h);
    case gw::kFamPosPage:
        Positions(r, idx, id);
        break;
    case gw::kFamBroadcast:
        if (!r.text.empty())
            m_core.Host().PostTextMessage(GbkToUtf8(r.text));
        break;
    default:
        break;
    }
    return false;
}

void CGatewayDispatch::LinkFamily(const gw::GwReply& r, CGatewayConn& conn, WORD idx)
{
    switch (r.hdr.wType) {
    case gw::kLinkReport: {
        const DWORD now = m_core.Host().Now();
        // For each of the five exchanges, a nonzero state is applied. A clock offset is kept only
        // within 300 seconds either way: exchange time 1005 against now 1000 stores 5, and one 400
        // away is ignored.
        for (BYTE i = 0; i < 5; i++) {
            if (r.abExchState[i])
                m_core.SetExchangeState(i, r.abExchState[i]);
            DWORD t = r.adwExchTime[i];
            long long diff = (long long)t - (long long)now;
            if (t && diff < 300 && diff > -300)
                m_anClockOffset[i] = int(diff);
        }
        // m_nState2 5 lets CheckLink report the link ready; the account list with its logins goes
        // out next.
        conn.SetState2(5);
        SendAccountList(conn);
        break;
    }
    case gw::kLinkExchangeDown:
        // m_nState2 1 makes CheckLink return -10 until the next link report.
        conn.SetState2(1);
        break;
    case gw::kLinkLoginRefused: {
        const CTradeBook::ACCOUNTDONE done =
            m_core.Book().MarkAccount(CTradeBook::ACCOUNTAT::Row(idx), CTradeBook::AccountMark::LoginRefused);
        Message((done.Found() ? FieldToUtf8(done.after.szInvestor, 18) : std::string()) + "登录失败:通讯配置错!");
        break;
    }
    case gw::kLinkExchangeStatus:
        m_core.ShowExchangeStatus(r.bExchIndex, r.bExchState, CTradeCore::ESS_TRADING);
        break;
    default:
        break;
    }
}

void CGatewayDispatch::SendAccountList(CGatewayConn& conn)
{
    std::vector<GWLOGINENTRY> entries;
    {
        auto tAcc = m_core.ReadAccounts();
        auto& accounts = tAcc->m_arrAccount;
        for (size_t i = 0; i < accounts.GetSize(); i++) {
            const TRADEACCOUNT& a = accounts[i];
            // Every account whose key equals the link's account id contributes an entry, copied
            // from its record starting one byte in.
            if (a.wKey != conn.m_wAccountId)
                continue;
            GWLOGINENTRY e;
            std::memcpy(&e, reinterpret_cast<const BYTE*>(&a) + 1, sizeof e);
            entries.push_back(e);
        }
    }
    if (entries.empty())
        return;
    auto l = gw::BuildLoginList(m_core.NextPacketSerial(), entries);
    conn.SendEncrypted(l.data(), int(l.size()));
    // Zeroed once sent: SendEncrypted has already framed its own copy into the queue.
    std::memset(l.data(), 0, l.size()); // the list carries passwords
}

void CGatewayDispatch::SendKeepAlive(CGatewayConn& conn, const TRADEACCOUNT& a)
{
    auto k = gw::BuildRequest16(0x4000, m_core.NextPacketSerial(), a.wSlot, a.wId);
    conn.Send(k.data(), int(k.size()));
}

void CGatewayDispatch::LoginReply(const gw::GwReply& r, CGatewayConn& conn, WORD idx)
{
    const DWORD now = m_core.Host().Now();
    const DWORD tradingDay = r.dwTradingDay < kLowestTradingDay ? kLowestTradingDay : r.dwTradingDay;
    const CTradeBook::ACCOUNTDONE done = m_core.Book().RecordGatewayLogin(idx, r.bOk, r.szName, tradingDay, now);
    if (!done.Found())
        return;
    if (!r.bOk) {
        Message(FieldToUtf8(done.after.szInvestor, 18) + "登录失败:" + GbkToUtf8(r.error));
        return;
    }
    // The keep-alive goes out only when the book reports that the login changed the account.
    if (done.bChanged)
        SendKeepAlive(conn, done.after);
    const DWORD day = done.after.dwTradingDay;
    // orders placed while the login was on its way go out behind it
    conn.OnLoggedIn();
    // the day files follow the trading day the gateway names
    m_core.SwitchTradingDay(day);
}

void CGatewayDispatch::Funds(const gw::GwReply& r, WORD idx)
{
    const DWORD now = m_core.Host().Now();
    const CTradeBook::ACCOUNTDONE done =
        m_core.Book().SetGatewayFunds(idx, &r.funds, sizeof r.funds, now, m_bRiskFormula);
    if (!done.Found())
        return;
    m_core.PostTableChange(TN_FUNDS, done.after.wKey);
}

void CGatewayDispatch::OrderConfirm(const gw::GwReply& r, WORD id)
{
    TRADEORDER copy{};
    switch (m_core.Book().BookOrderConfirm(id, r.hdr.wSerial, r.bOk, r.dwOrderNo, char(r.bStatus), r.dwTime,
                                           BYTE(r.hdr.w8), copy)) {
    case CTradeBook::Confirm::NotFound:
        Message("Error:委托回报找不到原委托单!");
        return;
    case CTradeBook::Confirm::Refused:
        Message(GbkToUtf8(r.error));
        m_core.PostTableChange(TN_ORDERS);
        return;
    case CTradeBook::Confirm::Taken:
        break;
    }
    // Once an order is confirmed, deferred returns for it can be placed. The replay is asked for
    // by account, market and order number, and only while something is deferred.
    if (!m_pending.empty() && m_fnPostReplay)
        m_fnPostReplay(id, BYTE(copy.cExchange), copy.dwOrderNo);
    Message(m_core.FormatFillText(copy, "委托单已确认", copy.nFilled, ""));
}

void CGatewayDispatch::CancelConfirm(const gw::GwReply& r, WORD id)
{
    TRADEORDER copy{};
    switch (m_core.Book().BookCancelConfirm(id, r.hdr.wSerial, r.bOk, r.hdr.w8, copy)) {
    case CTradeBook::Cancel::NotFound:
        return;
    case CTradeBook::Cancel::Refused:
        Message(m_core.FormatFillText(copy, "撤单被拒绝", copy.nFilled, GbkToUtf8(r.error)));
        break;
    case CTradeBook::Cancel::Confirmed:
        Message(m_core.FormatFillText(copy, "撤单已确认", copy.nFilled, ""));
        break;
    case CTradeBook::Cancel::Other:
        break;
    }
    // Every result except NotFound refreshes the orders table.
    m_core.PostTableChange(TN_ORDERS);
}

bool CGatewayDispatch::Defer(DWORD key, GWHOLDER& h, BYTE market, DWORD orderNo)
{
    // A replayed holder already carries its defer time, so a packet is deferred at most once; the
    // packet is moved out, and its defer time comes from the host clock.
    if (h.dwDeferTime != 0)
        return false; // already replayed once
    GWHOLDER kept;
    kept.packet = std::move(h.packet);
    kept.dwDeferTime = m_core.Host().Now();
    kept.dwKey = key;
    kept.bMarket = market;
    kept.dwOrderNo = orderNo;
    std::lock_guard<std::mutex> lk(m_mtxPending);
    m_pending.push_back(std::move(kept));
    return true;
}

void CGatewayDispatch::OnReplayPacket(WORD accountId, BYTE market, DWORD orderNo)
{
    std::vector<GWHOLDER> due;
    {
        std::lock_guard<std::mutex> lk(m_mtxPending);
        const DWORD now = m_core.Host().Now();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            // Every call sweeps out entries 20 seconds old or more: an entry deferred at 100 is
            // dropped by a call at 120, while at 119 a match is replayed.
            if (it->dwDeferTime + 20 <= now) {
                it = m_pending.erase(it);
            } else if (WORD(it->dwKey >> 16) == accountId && it->bMarket == market && it->dwOrderNo == orderNo) {
                due.push_back(std::move(*it));
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Replay runs outside the lock, and a replayed return cannot be deferred again.
    for (GWHOLDER& h : due)
        OnTradePacket(h.dwKey, h);
}

bool CGatewayDispatch::OrderReturn(const gw::GwReply& r, WORD idx, WORD id, DWORD key, GWHOLDER& h)
{
    if (!r.bOk) {
        Message(GbkToUtf8(r.error));
        return false;
    }
    const BYTE fam = r.bFamily;
    // An empty order page means the gateway holds no order of this account, so every snapshot
    // order still unconfirmed is marked not sent.
    if (fam == gw::kFamOrderPage && r.bNoRecords) {
        ReconcileClosedLink(id);
        m_core.PostTableChange(TN_ORDERS);
        return false;
    }
    // an order record holds 30 bytes of code and its terminator: a code that fills the field is
    // named, matched and compared as the record holds it
    GWORDERREC rec = r.order;
    rec.szCode[sizeof rec.szCode - 1] = 0;
    // A lot count that fails the peer check drops the whole return with a message.
    if (!PeerLotsOk(rec.nVolume) || !PeerLotsOk(rec.nFilled) || !PeerLotsOk(rec.nRemaining)) {
        char t[128];
        std::snprintf(t, sizeof t, "出错: 委托号=%u, 委托回报的手数不合理 (%d/%d/%d), 已丢弃", unsigned(rec.dwOrderNo),
                      int(rec.nVolume), int(rec.nFilled), int(rec.nRemaining));
        Message(t);
        return false;
    }
    const DWORD now = m_core.Host().Now();
    // the record laid into an order as the packet carries it, its contract resolved
    TRADEORDER o = NewTradeOrder();
    std::memcpy(reinterpret_cast<BYTE*>(&o) + 14, h.packet.data() + kRecordOffset, sizeof(GWORDERREC));
    o.szCode[sizeof o.szCode - 1] = 0;
    const char* code = o.szCode;
    WORD wIndex = 0xFFFF;
    const bool known = ResolveContract(m_core.Market(), o.key, wIndex, BYTE(o.cExchange), code) >= 0;
    o.wIndex = wIndex;
    const CTradeBook::ReturnKind kind = fam == gw::kFamOrderReturn    ? CTradeBook::ReturnKind::Order
                                        : fam == gw::kFamCancelReturn ? CTradeBook::ReturnKind::Cancel
                                                                      : CTradeBook::ReturnKind::Page;
    // The first callback offers an unconfirmed order to adopt, only for an account with a
    // closed-link snapshot (-1 otherwise). The second defers the packet when the book asks, and
    // only on its first delivery.
    const CTradeBook::ORDERRETURN booked = m_core.Book().BookOrderReturn(
        idx, id, o, known, kind,
        [&](const CRecordArray<TRADEORDER>& orders) {
            std::lock_guard<std::mutex> lk(m_mtxPending);
            auto it = m_unseen.find(id);
            return it == m_unseen.end() ? -1L : AdoptUnconfirmed(orders, id, rec, it->second);
        },
        [&] { return h.dwDeferTime == 0 && Defer(key, h, rec.bExchange, rec.dwOrderNo); });
    // A deferred return's packet now sits in m_pending; true tells the caller it was taken.
    if (booked.bDeferred)
        return true;
    if (booked.bMismatch) {
        char t[96];
        std::snprintf(t, sizeof t, "出错: 委托号=%u, 委托回报与原委托不一致!", unsigned(rec.dwOrderNo));
        Message(t);
    } else if (booked.bAddedUnknown) {
        Message(std::string("出错: 委托回报, 合约") + FieldToUtf8(code, 31) + "找不到对应的Velmar代码!");
    }
    if (fam == gw::kFamOrderReturn || fam == gw::kFamCancelReturn)
        m_core.Book().NotePositionRefresh(idx, fam == gw::kFamOrderReturn ? 0x02 : 0x04, now);
    if (fam == gw::kFamCancelReturn && !r.text.empty())
        Message("系统撤单 " + GbkToUtf8(r.text));
    if (fam == gw::kFamOrderPage)
        m_core.MarkDirty(TT_ORDER);
    // The last order page ends the closed-link reconciliation: snapshot orders the pages did not
    // adopt are marked not sent.
    if (fam == gw::kFamOrderPage && r.bLastPage)
        ReconcileClosedLink(id);
    m_core.PostTableChange(TN_ORDERS);
    return false;
}

namespace {

bool Unconfirmed(const TRADEORDER& o)
{
    return o.dwOrderNo == 0 && (o.cStatus == OrderStatus::Sent || o.cStatus == OrderStatus::Unconfirmed);
}

bool InSnapshot(const std::vector<std::pair<DWORD, DWORD>>& unseen, const TRADEORDER& o)
{
    // A snapshot entry matches by the pair of serial dwRef and send time dwTime.
    for (const auto& [serial, sent] : unseen)
        if (o.dwRef == serial && o.dwTime == sent)
            return true;
    return false;
}

} // namespace

void CGatewayDispatch::OnLinkClosed(WORD accountId)
{
    std::vector<std::pair<DWORD, DWORD>> taken;
    {
        auto tOrd = m_core.ReadOrders();
        const auto& orders = tOrd->m_arrOrder;
        // Only orders of this account that are still unconfirmed are taken. A link closing again
        // adds new ones without duplicates, and nothing is recorded when there are none, so
        // ReconcilePending stays false.
        for (size_t i = 0; i < orders.GetSize(); i++)
            if (orders[i].acc.wId == accountId && Unconfirmed(orders[i]))
                taken.emplace_back(orders[i].dwRef, orders[i].dwTime);
    }
    if (taken.empty())
        return;
    std::lock_guard<std::mutex> lk(m_mtxPending);
    auto& unseen = m_unseen[accountId];
    for (const auto& t : taken)
        if (std::find(unseen.begin(), unseen.end(), t) == unseen.end())
            unseen.push_back(t);
}

bool CGatewayDispatch::ReconcilePending(WORD accountId) const
{
    std::lock_guard<std::mutex> lk(m_mtxPending);
    return m_unseen.count(accountId) != 0;
}

long CGatewayDispatch::AdoptUnconfirmed(const CRecordArray<TRADEORDER>& orders, WORD accountId, const GWORDERREC& rec,
                                        const std::vector<std::pair<DWORD, DWORD>>& unseen)
{
    // the first of the orders sent alike (the gateway numbers them in the order they came)
    for (size_t i = 0; i < orders.GetSize(); i++) {
        const TRADEORDER& o = orders[i];
        // Market, the whole code field, side, exact price and volume must all agree, and the order
        // must be in the snapshot; the lowest index wins.
        if (o.acc.wId == accountId && Unconfirmed(o) && BYTE(o.cExchange) == rec.bExchange &&
            std::memcmp(o.szCode, rec.szCode, sizeof rec.szCode) == 0 &&
            (o.bFlags & OF_SELL) == (rec.bFlags & OF_SELL) && o.dPrice == rec.dPrice && o.nVolume == rec.nVolume &&
            InSnapshot(unseen, o))
            return long(i);
    }
    return -1;
}

void CGatewayDispatch::ReconcileClosedLink(WORD accountId)
{
    std::vector<std::pair<DWORD, DWORD>> unseen;
    {
        std::lock_guard<std::mutex> lk(m_mtxPending);
        auto it = m_unseen.find(accountId);
        if (it == m_unseen.end())
            return;
        // The snapshot is taken out under the lock, so reconciliation runs once per closed link,
        // and the marking runs after the lock is released.
        unseen = std::move(it->second);
        m_unseen.erase(it);
    }
    // the gateway's pages after the re-login list every order it took: the rest never reached it
    m_core.MarkOrdersNotSent(
        [&](const TRADEORDER& o) { return o.acc.wId == accountId && Unconfirmed(o) && InSnapshot(unseen, o); },
        "交易网关未收到(断线)");
}

bool CGatewayDispatch::FillReturn(const gw::GwReply& r, WORD idx, WORD id, DWORD key, GWHOLDER& h)
{
    if (!r.bOk) {
        Message(GbkToUtf8(r.error));
        return false;
    }
    const BYTE fam = r.bFamily;
    if (fam == gw::kFamFillPage && r.bNoRecords) {
        m_core.PostTableChange(TN_FILLS);
        m_core.PostTableChange(TN_ORDERS);
        return false;
    }
    const GWFILLREC& f = r.fill;
    // Fill lots must pass the peer check; the remaining count may be negative, within kPeerMaxLots
    // either way.
    if (!PeerLotsOk(f.nVolume) || f.nRemaining < -kPeerMaxLots || f.nRemaining > kPeerMaxLots) {
        char t[128];
        std::snprintf(t, sizeof t, "出错: 成交号=%u, 成交回报的手数不合理 (%d/%d), 已丢弃", unsigned(f.dwFillNo),
                      int(f.nVolume), int(f.nRemaining));
        Message(t);
        return false;
    }
    // The fill number is noted before booking, so it counts even for a return that is deferred.
    m_core.Book().NoteFillNumber(idx, f.dwFillNo);

    // the fill record as the packet carries it
    TRADEDEAL d{};
    d.acc.wHint = idx;
    d.acc.wId = id;
    std::memcpy(reinterpret_cast<BYTE*>(&d) + 14, h.packet.data() + kRecordOffset, sizeof(GWFILLREC));
    const bool isReturn = fam == gw::kFamFillReturn;
    const CTradeBook::FILLORDER booked = m_core.Book().BookFillOnOrder(id, d, char(f.bStatus), isReturn, [&] {
        return h.dwDeferTime == 0 && Defer(key, h, f.bExchange, f.dwOrderNo);
    });
    if (booked.bDeferred)
        return true;
    // The code is terminated, and a time that fails the peer check is replaced with the host's
    // clock, only after booking on the order.
    d.szCode[30] = 0;
    if (!PeerTimeOk(d.dwTime))
        d.dwTime = m_core.Host().Now();
    WORD wIndex = 0xFFFF;
    if (ResolveContract(m_core.Market(), d.key, wIndex, BYTE(d.cExchange), d.szCode) < 0)
        Message(std::string("查询成交明细有误: 合约") + FieldToUtf8(d.szCode, 31) + "找不到对应的Velmar代码!");
    d.wIndex = wIndex;
    m_core.Book().BookFillRecord(d);
    // An order with nothing left after this fill is finished, matched by account, order number and
    // market.
    if (booked.bFound && booked.nOrderLeft == 0)
        m_core.Book().FinishFilledOrder([&](const TRADEORDER& o) {
            return o.acc.wId == id && o.dwOrderNo == f.dwOrderNo && BYTE(o.cExchange) == f.bExchange;
        });
    // Only live fill returns show a message, add the contract's quotes and, when lots remain,
    // refresh the position with bit 0x01; fill pages only refresh the tables.
    if (isReturn) {
        if (booked.bFound && booked.bApplied)
            Message(m_core.FormatFillText(booked.order, "成交回报", f.nVolume, ""));
        if (f.nRemaining != 0) {
            const DWORD now = m_core.Host().Now();
            m_core.Book().NotePositionRefresh(idx, 0x01, now);
        }
        // the fill reaches the position at once; the gateway's position pages confirm it later
        LONG nl, ns, nlt, nst;
        m_core.GetPositionVolumes(idx, d.key, nl, ns, nlt, nst);
        m_core.OnTradeDataChanged(0, id, false);
        if (m_core.Market().AddExtraQuoteKey(d.key))
            m_core.Market().ResubscribeQuotes();
    }
    m_core.PostTableChange(TN_FILLS);
    m_core.PostTableChange(TN_ORDERS);
    return false;
}

void CGatewayDispatch::Positions(const gw::GwReply& r, WORD idx, WORD id)
{
    if (!r.bOk) {
        Message(GbkToUtf8(r.error));
        return;
    }
    // Only replies with variant bit 4 set are booked.
    if (!(r.bVariant & 4))
        return;
    // A page number of 0 or 0xFFFF marks the first page of an answer.
    const bool first = r.hdr.w8 == 0 || r.hdr.w8 == 0xFFFF;
    // the answer's last page: the rows are the gateway's word, and the stops are tied to them
    const auto answered = [&] {
        // The answer ends on its last page or when it has no records; only then does the book
        // close the answer and the trade data change.
        if (!r.bLastPage && !r.bNoRecords)
            return;
        m_core.Book().EndPositionsAnswer(id);
        m_core.OnTradeDataChanged(0, id, false);
    };
    if (!r.bHasRecord) {
        // A page without a record still counts as a page of the answer.
        m_core.Book().BookPositionPage(idx, id, first, nullptr);
        answered();
        m_core.PostTableChange(TN_POSITIONS);
        return;
    }
    std::string unknown;
    // the record as it lies in the packet (offsets are packet offsets)
    uint8_t p[18 + sizeof(GWPOSREC)];
    std::memcpy(p, &r.hdr, 18);
    std::memcpy(p + 18, &r.pos, sizeof r.pos);
    // Volume at 50, today's lots at 54 and available lots at 58 must pass the peer check, and
    // available may not exceed volume; otherwise the page is booked without its record.
    if (!PeerLotsOk(U32(p, 50)) || !PeerLotsOk(U32(p, 54)) || !PeerLotsOk(U32(p, 58)) || U32(p, 58) > U32(p, 50)) {
        m_core.Book().BookPositionPage(idx, id, first, nullptr);
        Message(std::string("查询持仓有误: 合约") + FieldToUtf8(r.pos.szCode, 31) + "的手数不合理, 已丢弃");
        answered();
        m_core.PostTableChange(TN_POSITIONS);
        return;
    }
    TRADEPOSITION n{};
    n.acc.wHint = idx;
    n.acc.wId = id;
    n.cExchange = char(p[18]);
    std::memcpy(n.szCode, p + 19, 31);
    n.szCode[30] = 0;
    WORD wIndex = 0xFFFF;
    int c = ResolveContract(m_core.Market(), n.key, wIndex, p[18], n.szCode);
    n.wIndex = wIndex;
    LONG mult = 1;
    if (c >= 0)
        if (const TRADEVARIETY* v = m_core.Market().VarietyOf(c))
            mult = v->nMultiplier > 1 ? v->nMultiplier : 1;
    const bool shortSide = p[98] & 1;
    const LONG vol = LONG(U32(p, 50));
    const double last = F64(p, 90), profit = F64(p, 74);
    // Average price from last price and profit: a long of 2 lots, last 3500, profit 200 and
    // multiplier 10 gives 3500 - 200/10/2 = 3490. A short adds instead, and no volume gives 0.
    const double avg = vol > 0 ? (shortSide ? last + profit / mult / vol : last - profit / mult / vol) : 0;
    if (!shortSide) {
        n.nLong = vol;
        n.nLongToday = LONG(U32(p, 54));
        n.dLongOpen = F64(p, 66);
        n.dLongProfit = profit;
        n.dLongFloat = F64(p, 82);
        n.nLongAvail = LONG(U32(p, 58));
        n.dwLongValue = U32(p, 62);
        // Frozen lots are volume minus available, never negative after the check above.
        n.nLongFrozen = LONG(U32(p, 50) - U32(p, 58));
        n.dLongHold = avg;
    } else {
        n.nShort = vol;
        n.nShortToday = LONG(U32(p, 54));
        n.dShortOpen = F64(p, 66);
        n.dShortProfit = profit;
        n.dShortFloat = F64(p, 82);
        n.nShortAvail = LONG(U32(p, 58));
        n.dwShortValue = U32(p, 62);
        n.nShortFrozen = LONG(U32(p, 50) - U32(p, 58));
        n.dShortHold = avg;
    }
    n.dLast = last;
    n.bHedge = p[98] & OF_HEDGE; // the position's hedge byte takes the order flag's bit
    n.dProfit = n.dLongProfit + n.dShortProfit;
    m_core.Book().BookPositionPage(idx, id, first, &n);
    // An unknown contract is reported after booking; a known one resubscribes quotes when
    // AddExtraQuoteKey reports its key as added.
    if (c < 0)
        unknown = std::string("查询持仓有误: 合约") + FieldToUtf8(n.szCode, 31) + "找不到对应的Velmar代码!";
    else if (m_core.Market().AddExtraQuoteKey(n.key))
        m_core.Market().ResubscribeQuotes();
    if (!unknown.empty())
        Message(unknown);
    answered();
    m_core.PostTableChange(TN_POSITIONS);
}
