// The packet layer above the gateway link: every reply the gateway sends an account, read and booked
// into the engine's tables through its booking commands (CTradeBook), and the two packets the layer
// sends itself (login list, keep-alive).
// The bar model hands it every packet the gateway link delivers (IGatewayOwner::OnGatewayPacket). GUI thread.
#pragma once
#include "trading/GatewayConn.h"
#include "trading/GatewayPackets.h"
#include "trading/TradeCore.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>

class CGatewayDispatch {
public:
    explicit CGatewayDispatch(CTradeCore& core) : m_core(core) {}

    // a packet of the link: true when it was kept (deferred until its order is confirmed)
    bool OnTradePacket(DWORD key, GWHOLDER& holder);
    // delivers again the deferred packets of this order; drops those 20 seconds old or more
    void OnReplayPacket(WORD accountId, BYTE market, DWORD orderNo);

    void SendAccountList(CGatewayConn& conn);
    void SendKeepAlive(CGatewayConn& conn, const TRADEACCOUNT& account);

    // called with (account id, market byte, order number) when an order is confirmed while packets
    // wait; the bar model sets it to OnReplayPacket, which replays them at once
    std::function<void(WORD, BYTE, DWORD)> m_fnPostReplay;
    // "风险度算法": on = equity / margin, off = margin / equity × 100%.
    bool m_bRiskFormula = false;
    // Gateway clock minus local clock, seconds, per exchange index.
    int m_anClockOffset[5] = {};

    // The account's link closed, or its first login in this run found the day's records: the
    // orders it holds without a confirmation are checked against the gateway's order pages after
    // the login. Those the gateway lists are taken up, those it never saw are marked not sent; none
    // stays "sent" for ever, none is listed twice.
    void OnLinkClosed(WORD accountId);
    bool ReconcilePending(WORD accountId) const;

    size_t PendingCount() const
    {
        std::lock_guard<std::mutex> lk(m_mtxPending);
        return m_pending.size();
    }

private:
    void LinkFamily(const gw::GwReply& r, CGatewayConn& conn, WORD accountIndex);
    void LoginReply(const gw::GwReply& r, CGatewayConn& conn, WORD accountIndex);
    void Funds(const gw::GwReply& r, WORD accountIndex);
    void OrderConfirm(const gw::GwReply& r, WORD accountId);
    void CancelConfirm(const gw::GwReply& r, WORD accountId);
    bool OrderReturn(const gw::GwReply& r, WORD accountIndex, WORD accountId, DWORD key, GWHOLDER& holder);
    bool FillReturn(const gw::GwReply& r, WORD accountIndex, WORD accountId, DWORD key, GWHOLDER& holder);
    void Positions(const gw::GwReply& r, WORD accountIndex, WORD accountId);
    bool Defer(DWORD key, GWHOLDER& holder, BYTE market, DWORD orderNo);
    static long AdoptUnconfirmed(const CRecordArray<TRADEORDER>& orders, WORD accountId, const GWORDERREC& rec,
                                 const std::vector<std::pair<DWORD, DWORD>>& unseen);
    void ReconcileClosedLink(WORD accountId);
    void Message(const std::string& utf8);

    CTradeCore& m_core;
    mutable std::mutex m_mtxPending; // deferred packets: kept on the socket's thread, replayed by the bar
    std::deque<GWHOLDER> m_pending;
    // Orders unconfirmed when their link closed, by account id: (serial, sending time).
    std::map<WORD, std::vector<std::pair<DWORD, DWORD>>> m_unseen;
};
