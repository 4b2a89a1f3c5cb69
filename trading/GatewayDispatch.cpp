#include "trading/GatewayDispatch.h"

#include "platform/core/Codec.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kLowestTradingDay = 20170308;
constexpr size_t kRecordOffset = 18;

bool IsFinal(char c) { return IsFinalStatus(c); }

// The 7-byte key of a contract named on the wire: market byte and the first six code characters.
int ResolveContract(ITradeMarket& market, BYTE* key7, WORD& index, BYTE exch, const char* code)
{
    // by the contract's name (the exchange's instrument id) first, then as a key's code
    BYTE key10[10] = {};
    char name[32] = {};
    std::memcpy(name, code, strnlen(code, 31));
    int c = market.FindContractByName(name, key10);
    if (c >= 0 && key10[0] == exch) {
        std::memcpy(key7, key10, 7);
        index = WORD(c);
        return c;
    }
    BYTE key9[9] = {};
    key9[0] = exch;
    std::memcpy(key9 + 1, code, strnlen(code, 6));
    key9[7] = key9[8] = 0xFF;
    int i = market.FindContract(key9);
    std::memcpy(key7, key9, 7);
    index = i < 0 ? 0xFFFF : WORD(i);
    return i;
}

uint32_t U32(const uint8_t* p, size_t off)
{
    uint32_t v;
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

bool CGatewayDispatch::OnTradePacket(DWORD key, GWHOLDER& h)
{
    ACCOUNTREF ref{WORD(key & 0xFFFF), WORD(key >> 16)};
    WORD idx = m_core.FindAccountById(ref);
    if (idx == kNoAccount)
        return false;
    auto* conn = dynamic_cast<CGatewayConn*>(m_core.m_t.LockAccounts()->m_arrAccount.Session(idx));
    if (!conn)
        return false;
    conn->m_wHint = idx;

    gw::GwReply r;
    if (gw::ParseReply(h.packet.data(), h.packet.size(), r) != gw::ParseError::None)
        return false;
    if (r.bFamily == gw::kFamLink) {
        LinkFamily(r, *conn, idx);
        return false;
    }
    WORD id, wireId;
    {
        auto tAcc = m_core.m_t.LockAccounts();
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
        m_core.m_t.LockAccounts()->m_arrAccount[idx].abExch[r.bExchangeIdx] = r.bMarket;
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
        for (BYTE i = 0; i < 5; i++) {
            if (r.abExchState[i])
                m_core.SetExchangeState(i, r.abExchState[i]);
            DWORD t = r.adwExchTime[i];
            long long diff = (long long)t - (long long)now;
            if (t && diff < 300 && diff > -300)
                m_anClockOffset[i] = int(diff);
        }
        conn.SetState2(5);
        SendAccountList(conn);
        break;
    }
    case gw::kLinkExchangeDown:
        conn.SetState2(1);
        break;
    case gw::kLinkLoginRefused: {
        std::string inv;
        {
            auto tAcc = m_core.m_t.LockAccounts();
            inv = FieldToUtf8(tAcc->m_arrAccount[idx].szInvestor, 18);
            tAcc->m_arrAccount[idx].bLogin |= 0x02;
        }
        Message(inv + "登录失败:通讯配置错!");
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
        auto tAcc = m_core.m_t.LockAccounts();
        auto& accounts = tAcc->m_arrAccount;
        for (size_t i = 0; i < accounts.GetSize(); i++) {
            const TRADEACCOUNT& a = accounts[i];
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
    std::memset(l.data(), 0, l.size()); // the list carries passwords
}

void CGatewayDispatch::SendKeepAlive(CGatewayConn& conn, TRADEACCOUNT& a)
{
    auto k = gw::BuildRequest16(0x4000, m_core.NextPacketSerial(), a.wSlot, a.wId);
    conn.Send(k.data(), int(k.size()));
}

void CGatewayDispatch::LoginReply(const gw::GwReply& r, CGatewayConn& conn, WORD idx)
{
    DWORD day = 0;
    {
        auto tAcc = m_core.m_t.LockAccounts();
        TRADEACCOUNT& a = tAcc->m_arrAccount[idx];
        if (!r.bOk) {
            a.bLogin |= 0x02;
            std::string text = FieldToUtf8(a.szInvestor, 18) + "登录失败:" + GbkToUtf8(r.error);
            tAcc.Unlock();
            Message(text);
            return;
        }
        const DWORD now = m_core.Host().Now();
        if (a.dwLastAlive > now)
            a.dwLastAlive = now;
        if (now - a.dwLastAlive > 600) {
            SendKeepAlive(conn, a);
            a.dwLastAlive = now;
        }
        std::memcpy(a.szName, r.szName, 8);
        a.szName[8] = 0;
        a.dwTradingDay = r.dwTradingDay < kLowestTradingDay ? kLowestTradingDay : r.dwTradingDay;
        a.bLogin |= 0x01;
        day = a.dwTradingDay;
    }
    // orders placed while the login was on its way go out behind it
    conn.OnLoggedIn();
    // the day files follow the trading day the gateway names
    m_core.SwitchTradingDay(day);
}

void CGatewayDispatch::Funds(const gw::GwReply& r, WORD idx)
{
    auto tAcc = m_core.m_t.LockAccounts();
    TRADEACCOUNT& a = tAcc->m_arrAccount[idx];
    std::memcpy(reinterpret_cast<BYTE*>(&a) + offsetof(TRADEACCOUNT, dPreBalance), &r.funds, sizeof r.funds);
    a.dwLastAlive = m_core.Host().Now(); // the funds time
    const double margin = a.dMargin1 + a.dMargin2, equity = a.dEquity;
    if (m_bRiskFormula)
        a.fRisk = float(margin == 0 ? 10.0 : equity / margin);
    else
        a.fRisk = float(equity != 0 ? margin / equity * 100.0 : (margin < 2.0 ? 0.0 : 999.0));
    const WORD key = a.wKey;
    tAcc.Unlock();
    m_core.PostTableChange(TN_FUNDS, key);
}

void CGatewayDispatch::OrderConfirm(const gw::GwReply& r, WORD id)
{
    std::size_t found = SIZE_MAX;
    TRADEORDER copy{};
    {
        auto tOrd = m_core.m_t.LockOrders();
        auto& orders = tOrd->m_arrOrder;
        for (size_t i = 0; i < orders.GetSize(); i++) {
            const TRADEORDER& o = orders[i];
            if (o.dwRef == r.hdr.wSerial && o.dwOrderNo == 0 && o.acc.wId == id &&
                (o.cStatus == OrderStatus::Sent || o.cStatus == OrderStatus::Unconfirmed)) {
                found = i;
                break;
            }
        }
        if (found == SIZE_MAX) {
            Message("Error:委托回报找不到原委托单!");
            return;
        }
        TRADEORDER& o = orders[found];
        if (!r.bOk) {
            m_core.SetOrderStatus(o, OrderStatus::Erroneous, "OrderConfirm");
            m_core.MarkDirty(TT_ORDER);
            copy = o;
        } else {
            // the gateway took the order: its number holds even when the status it gives cannot be taken
            o.dwOrderNo = r.dwOrderNo;
            m_core.SetOrderStatus(o, char(r.bStatus), "OrderConfirm");
            o.dwTime = PeerTimeOk(r.dwTime) ? r.dwTime : m_core.Host().Now();
            const BYTE f = BYTE(r.hdr.w8);
            if ((f & (OF_CLOSE | OF_CLOSETODAY)) && f != o.bFlags && (f & OF_SELL) == (o.bFlags & OF_SELL))
                o.bFlags = f;
            if (IsFinal(o.cStatus) && o.cCancelHeld == 'h')
                o.cCancelHeld = 0;
            copy = o;
            // still under the order lock: the index names this record only while it is held
            m_core.OnOrderRecordUpdate(found);
        }
    }
    if (!r.bOk) {
        Message(GbkToUtf8(r.error));
        m_core.PostTableChange(TN_ORDERS);
        return;
    }
    if (!m_pending.empty() && m_fnPostReplay)
        m_fnPostReplay(id, BYTE(copy.cExchange), copy.dwOrderNo);
    Message(m_core.FormatFillText(copy, "委托单已确认", copy.nFilled, ""));
}

void CGatewayDispatch::CancelConfirm(const gw::GwReply& r, WORD id)
{
    TRADEORDER copy{};
    bool matched = false, refused = false;
    {
        auto tOrd = m_core.m_t.LockOrders();
        auto& orders = tOrd->m_arrOrder;
        size_t i = 0;
        for (; i < orders.GetSize(); i++)
            if (orders[i].dwRef == r.hdr.wSerial && orders[i].acc.wId == id)
                break;
        if (i == orders.GetSize()) {
            m_core.MarkDirty(TT_ORDER);
            return;
        }
        TRADEORDER& o = orders[i];
        if (!r.bOk) {
            // the order still works: it is no longer shown as being cancelled
            if (o.cStatus == OrderStatus::CancelSent) {
                m_core.SetOrderStatus(o, o.nFilled > 0 ? OrderStatus::Partial : OrderStatus::Queued, "CancelConfirm");
                m_core.MarkDirty(TT_ORDER);
            }
            refused = true;
            copy = o;
        } else if (WORD(o.dwOrderNo) == r.hdr.w8) {
            // the reply carries only the low 16 bits of the order number
            o.nCancelTime = LONG(m_core.Host().Now());
            if (o.cCancelHeld == 'h')
                o.cCancelHeld = 0;
            matched = true;
            copy = o;
        }
    }
    if (refused)
        Message(m_core.FormatFillText(copy, "撤单被拒绝", copy.nFilled, GbkToUtf8(r.error)));
    else if (matched)
        Message(m_core.FormatFillText(copy, "撤单已确认", copy.nFilled, ""));
    m_core.PostTableChange(TN_ORDERS);
}

bool CGatewayDispatch::Defer(DWORD key, GWHOLDER& h, BYTE market, DWORD orderNo)
{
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
    if (fam == gw::kFamOrderPage && r.bNoRecords) {
        ReconcileClosedLink(id);
        m_core.PostTableChange(TN_ORDERS);
        return false;
    }
    const uint8_t* R = h.packet.data() + kRecordOffset;
    const GWORDERREC& rec = r.order;
    if (!PeerLotsOk(rec.nVolume) || !PeerLotsOk(rec.nFilled) || !PeerLotsOk(rec.nRemaining)) {
        char t[128];
        std::snprintf(t, sizeof t, "出错: 委托号=%u, 委托回报的手数不合理 (%d/%d/%d), 已丢弃", unsigned(rec.dwOrderNo),
                      int(rec.nVolume), int(rec.nFilled), int(rec.nRemaining));
        Message(t);
        return false;
    }
    const DWORD now = m_core.Host().Now();
    bool unconfirmed = false, updated = false;
    long match = -1;
    std::string mismatch;
    auto apply = [&](TRADEORDER& o) {
        // a return that would move the order back in its life is stale: it changes nothing
        if (!m_core.SetOrderStatus(o, char(rec.bStatus), "OrderReturn"))
            return;
        o.dwOrderNo = rec.dwOrderNo;
        if (PeerTimeOk(rec.dwTime))
            o.dwTime = rec.dwTime;
        if (rec.dFillPrice > 0)
            o.dFillPrice = rec.dFillPrice;
        o.nFilled = rec.nFilled;
        o.nWorking = rec.nRemaining;
        o.dwExchOrderNo = rec.dwExchOrderNo;
        if (PeerTimeOk(rec.dwInsertTime))
            o.dwInsertTime = rec.dwInsertTime;
        if (PeerTimeOk(rec.dwCancelTime))
            o.nCancelTime = LONG(rec.dwCancelTime);
        if (IsFinal(o.cStatus) && o.cCancelHeld == 'h')
            o.cCancelHeld = 0;
        updated = true;
    };
    {
        auto tOrd = m_core.m_t.LockOrders();
        auto& orders = tOrd->m_arrOrder;
        for (size_t i = 0; i < orders.GetSize(); i++) {
            TRADEORDER& o = orders[i];
            if (o.acc.wId != id)
                continue;
            if (fam == gw::kFamOrderReturn && o.dwOrderNo == 0 && o.cStatus == OrderStatus::Sent)
                unconfirmed = true;
            if (o.dwOrderNo != rec.dwOrderNo || match >= 0)
                continue;
            if (std::memcmp(reinterpret_cast<const BYTE*>(&o) + 14, R, 33) != 0) {
                char t[96];
                std::snprintf(t, sizeof t, "出错: 委托号=%u, 委托回报与原委托不一致!", unsigned(rec.dwOrderNo));
                mismatch = t;
                continue;
            }
            match = long(i);
            if (fam == gw::kFamOrderReturn &&
                (o.cStatus == 'c' || o.cStatus == 'p' || rec.bStatus == 'c' || rec.bStatus == 'p'))
                continue;
            apply(o);
        }
        // an order whose confirmation the closed link lost: the page names it by the gateway's number
        if (match < 0 && mismatch.empty() && fam == gw::kFamOrderPage) {
            std::lock_guard<std::mutex> lk(m_mtxPending);
            auto it = m_unseen.find(id);
            if (it != m_unseen.end()) {
                match = AdoptUnconfirmed(orders, id, rec, it->second);
                if (match >= 0)
                    apply(orders[size_t(match)]);
            }
        }
        if (updated)
            m_core.OnOrderRecordUpdate(size_t(match));
        if (match < 0 && mismatch.empty()) {
            if (unconfirmed && h.dwDeferTime == 0)
                return Defer(key, h, rec.bExchange, rec.dwOrderNo);
            TRADEORDER o = NewTradeOrder();
            o.acc.wHint = idx;
            o.acc.wId = id;
            std::memcpy(reinterpret_cast<BYTE*>(&o) + 14, R, sizeof(GWORDERREC));
            o.szCode[30] = 0;
            if (!PeerTimeOk(o.dwTime))
                o.dwTime = now;
            if (!PeerTimeOk(o.dwInsertTime))
                o.dwInsertTime = 0;
            if (!PeerTimeOk(static_cast<DWORD>(o.nCancelTime)))
                o.nCancelTime = 0;
            WORD wIndex = 0xFFFF;
            if (ResolveContract(m_core.Market(), o.key, wIndex, BYTE(o.cExchange), o.szCode) < 0)
                mismatch = std::string("出错: 委托回报, 合约") + FieldToUtf8(o.szCode, 31) + "找不到对应的Velmar代码!";
            o.wIndex = wIndex;
            orders.Add(o);
            m_core.MarkDirty(TT_ORDER);
        }
    }
    if (!mismatch.empty())
        Message(mismatch);
    if (fam == gw::kFamOrderReturn || fam == gw::kFamCancelReturn) {
        auto tAcc = m_core.m_t.LockAccounts();
        TRADEACCOUNT& a = tAcc->m_arrAccount[idx];
        a.bPosRefresh |= fam == gw::kFamOrderReturn ? 0x02 : 0x04;
        a.dwPosRefreshTime = now;
    }
    if (fam == gw::kFamCancelReturn && !r.text.empty())
        Message("系统撤单 " + GbkToUtf8(r.text));
    if (fam == gw::kFamOrderPage)
        m_core.MarkDirty(TT_ORDER);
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
        auto tOrd = m_core.m_t.LockOrders();
        const auto& orders = tOrd->m_arrOrder;
        for (size_t i = 0; i < orders.GetSize(); i++)
            if (orders[i].acc.wId == accountId && Unconfirmed(orders[i]))
                taken.emplace_back(orders[i].dwRef, orders[i].dwTime);
    }
    if (taken.empty())
        return;
    std::lock_guard<std::mutex> lk(m_mtxPending);
    auto& unseen = m_unseen[accountId];
    unseen.insert(unseen.end(), taken.begin(), taken.end());
}

bool CGatewayDispatch::ReconcilePending(WORD accountId) const
{
    std::lock_guard<std::mutex> lk(m_mtxPending);
    return m_unseen.count(accountId) != 0;
}

long CGatewayDispatch::AdoptUnconfirmed(CRecordArray<TRADEORDER>& orders, WORD accountId, const GWORDERREC& rec,
                                        const std::vector<std::pair<DWORD, DWORD>>& unseen)
{
    // the first of the orders sent alike (the gateway numbers them in the order they came)
    for (size_t i = 0; i < orders.GetSize(); i++) {
        const TRADEORDER& o = orders[i];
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
    if (!PeerLotsOk(f.nVolume) || f.nRemaining < -kPeerMaxLots || f.nRemaining > kPeerMaxLots) {
        char t[128];
        std::snprintf(t, sizeof t, "出错: 成交号=%u, 成交回报的手数不合理 (%d/%d), 已丢弃", unsigned(f.dwFillNo),
                      int(f.nVolume), int(f.nRemaining));
        Message(t);
        return false;
    }
    const uint8_t* F = h.packet.data() + kRecordOffset;
    {
        auto tAcc = m_core.m_t.LockAccounts();
        TRADEACCOUNT& a = tAcc->m_arrAccount[idx];
        if (f.dwFillNo > a.dwLastFillNo)
            a.dwLastFillNo = f.dwFillNo;
    }

    // the fill's order, by what names it; an index is only good while the order lock is held
    auto sameOrder = [&](const TRADEORDER& o) {
        return o.acc.wId == id && o.dwOrderNo == f.dwOrderNo && BYTE(o.cExchange) == f.bExchange;
    };
    bool found = false, unconfirmed = false, applied = false;
    LONG orderLeft = -1;
    TRADEORDER filled{};
    {
        auto tOrd = m_core.m_t.LockOrders();
        auto& orders = tOrd->m_arrOrder;
        long orderIdx = -1;
        for (size_t i = 0; i < orders.GetSize(); i++) {
            TRADEORDER& o = orders[i];
            if (o.acc.wId != id)
                continue;
            if (fam == gw::kFamFillReturn && o.dwOrderNo == 0 && o.cStatus == OrderStatus::Sent)
                unconfirmed = true;
            if (orderIdx < 0 && sameOrder(o))
                orderIdx = long(i);
        }
        if (orderIdx < 0 && fam == gw::kFamFillReturn && unconfirmed && h.dwDeferTime == 0)
            return Defer(key, h, f.bExchange, f.dwOrderNo);
        if (orderIdx >= 0) {
            found = true;
            TRADEORDER& o = orders[size_t(orderIdx)];
            bool complete = fam == gw::kFamFillReturn && o.nVolume == o.nFilled;
            if (!complete) {
                const LONG rem = f.nRemaining, v = f.nVolume;
                if (rem >= 0) {
                    if (rem <= o.nVolume) {
                        o.nWorking = rem;
                        o.nFilled = o.nVolume - rem;
                        applied = true;
                    }
                } else if (v != o.nVolume) {
                    // both operands are within the lot bounds: no overflow
                    LONG left = o.dFillPrice == 0 ? o.nVolume - v : o.nWorking - v;
                    if (left >= 0) {
                        o.nWorking = left;
                        o.nFilled = o.nVolume - left;
                        applied = true;
                    }
                }
                if (applied) {
                    o.dFillPrice = f.dPrice;
                    o.dwExchOrderNo = f.dwExchOrderNo;
                    if (fam == gw::kFamFillReturn)
                        m_core.SetOrderStatus(o, char(f.bStatus), "FillReturn");
                    m_core.MarkDirty(TT_ORDER);
                }
            }
            orderLeft = o.nWorking;
            filled = o;
        }
    }
    TRADEDEAL d{};
    {
        auto tFill = m_core.m_t.LockFills();
        auto& deals = tFill->m_arrDeal;
        long at = -1;
        for (long i = long(deals.GetSize()) - 1; i >= 0; i--) {
            const TRADEDEAL& x = deals[size_t(i)];
            if (x.acc.wId == id && x.dwFillNo == f.dwFillNo && BYTE(x.cExchange) == f.bExchange) {
                at = i;
                break;
            }
        }
        d.acc.wHint = idx;
        d.acc.wId = id;
        std::memcpy(reinterpret_cast<BYTE*>(&d) + 14, F, sizeof(GWFILLREC));
        d.szCode[30] = 0;
        if (!PeerTimeOk(d.dwTime))
            d.dwTime = m_core.Host().Now();
        WORD wIndex = 0xFFFF;
        if (ResolveContract(m_core.Market(), d.key, wIndex, BYTE(d.cExchange), d.szCode) < 0)
            Message(std::string("查询成交明细有误: 合约") + FieldToUtf8(d.szCode, 31) + "找不到对应的Velmar代码!");
        d.wIndex = wIndex;
        if (at >= 0)
            deals[size_t(at)] = d;
        else
            deals.Add(d);
        m_core.MarkDirty(TT_DEAL);
    }
    if (found && orderLeft == 0) {
        // found again under the lock: the table may have changed since
        auto tOrd = m_core.m_t.LockOrders();
        auto& orders = tOrd->m_arrOrder;
        for (size_t i = 0; i < orders.GetSize(); i++)
            if (sameOrder(orders[i])) {
                m_core.OnTradeRecord(i);
                break;
            }
    }
    if (fam == gw::kFamFillReturn) {
        if (found && applied)
            Message(m_core.FormatFillText(filled, "成交回报", f.nVolume, ""));
        if (f.nRemaining != 0) {
            auto tAcc = m_core.m_t.LockAccounts();
            TRADEACCOUNT& a = tAcc->m_arrAccount[idx];
            a.bPosRefresh |= 0x01;
            a.dwPosRefreshTime = m_core.Host().Now();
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
    if (!(r.bVariant & 4))
        return;
    std::string unknown;
    {
        auto tPos = m_core.m_t.LockPositions();
        auto& pos = tPos->m_arrPosition;
        // the gateway's rows hold every fill it sent before them
        DWORD fillStamp = 0;
        {
            auto tAcc = m_core.m_t.LockAccounts();
            TRADEACCOUNT& a = tAcc->m_arrAccount[idx];
            fillStamp = a.dwLastFillNo;
            if (r.hdr.w8 == 0 || r.hdr.w8 == 0xFFFF)
                a.dwPosFillNo = fillStamp;
        }
        if (r.hdr.w8 == 0 || r.hdr.w8 == 0xFFFF) {
            for (size_t i = pos.GetSize(); i-- > 0;)
                if (pos[i].acc.wId == id)
                    pos.RemoveAt(i);
        }
        if (r.bHasRecord) {
            // the record as it lies in the packet (offsets are packet offsets)
            uint8_t p[18 + sizeof(GWPOSREC)];
            std::memcpy(p, &r.hdr, 18);
            std::memcpy(p + 18, &r.pos, sizeof r.pos);
            if (!PeerLotsOk(U32(p, 50)) || !PeerLotsOk(U32(p, 54)) || !PeerLotsOk(U32(p, 58)) ||
                U32(p, 58) > U32(p, 50)) {
                unknown = std::string("查询持仓有误: 合约") + FieldToUtf8(r.pos.szCode, 31) + "的手数不合理, 已丢弃";
            } else {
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
                const double avg = vol > 0 ? (shortSide ? last + profit / mult / vol : last - profit / mult / vol) : 0;
                if (!shortSide) {
                    n.nLong = vol;
                    n.nLongToday = LONG(U32(p, 54));
                    n.dLongOpen = F64(p, 66);
                    n.dLongProfit = profit;
                    n.dLongFloat = F64(p, 82);
                    n.nLongAvail = LONG(U32(p, 58));
                    n.dwLongValue = U32(p, 62);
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
                n.dwFillNo = fillStamp;
                n.dProfit = n.dLongProfit + n.dShortProfit;
                n.dwUpdate = m_core.Host().Now();
                // after the last record whose account index is not greater
                size_t at = pos.GetSize();
                while (at > 0 && pos[at - 1].acc.wHint > idx)
                    at--;
                if (pos.IsEmpty())
                    pos.Reserve(800);
                pos.Add(n);
                for (size_t i = pos.GetSize() - 1; i > at; i--)
                    std::swap(pos[i], pos[i - 1]);
                if (c < 0)
                    unknown = std::string("查询持仓有误: 合约") + FieldToUtf8(n.szCode, 31) + "找不到对应的Velmar代码!";
                else if (m_core.Market().AddExtraQuoteKey(n.key))
                    m_core.Market().ResubscribeQuotes();
            }
        }
    }
    if (!unknown.empty())
        Message(unknown);
    m_core.PostTableChange(TN_POSITIONS);
}
