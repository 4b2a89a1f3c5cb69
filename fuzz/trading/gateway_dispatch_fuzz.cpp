// Fuzzes the gateway reply dispatch into the trade tables: a sequence of packets (length-led, the
// account id often set to the account's so that the families are reached), deferred returns
// replayed, with orders placed and cancelled between them.
#include "tests/trading/support/TradeCoreAccess.h"
#include "tests/trading/support/TradeFakes.h"
#include "trading/GatewayDispatch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tfake::Market market;
    tfake::Host host;
    CTradeCore core(market, host);
    market.Add('0', "rb2605", 1.0, 10);
    market.Quote(0, 3500, 3499, 3501);
    CGatewayConn conn;
    conn.m_wAccountId = 9;
    TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
    a.wId = 9;
    SetField(a.szInvestor, "10001");
    TablesOf(core).LockAccounts()->m_arrAccount.Add(a, &conn);
    CGatewayDispatch disp(core);
    std::vector<std::tuple<WORD, BYTE, DWORD>> replays;
    disp.m_fnPostReplay = [&replays](WORD id, BYTE m, DWORD n) { replays.emplace_back(id, m, n); };

    size_t at = 0;
    for (int steps = 0; steps < 64 && at + 3 <= size; ++steps) {
        const uint8_t how = data[at];
        size_t len = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (len > size - at)
            len = size - at;
        GWHOLDER h;
        h.packet.assign(data + at, data + at + len);
        at += len;
        if ((how & 1) && h.packet.size() >= 18) {
            h.packet[16] = 9; // this account's replies
            h.packet[17] = 0;
        }
        if ((how & 2) && h.packet.size() >= 6) {
            const DWORD l = DWORD(h.packet.size());
            std::memcpy(&h.packet[2], &l, 4); // a length that agrees with the bytes
        }
        disp.OnTradePacket(DWORD(9) << 16, h);
        if (how & 4) {
            // an order of the account, sent (its packet goes nowhere: the link is down)
            TRADEORDER o = NewTradeOrder();
            std::memcpy(o.key, market.c[0].key, 7);
            o.acc.wId = 9;
            o.cExchange = '0';
            SetField(o.szCode, "rb2605");
            o.nVolume = 1 + (how >> 5);
            o.dPrice = 3500;
            o.cStatus = OrderStatus::Sent;
            o.dwRef = how;
            TablesOf(core).LockOrders()->m_arrOrder.Add(o);
        }
        if (how & 8) {
            const auto orders = TablesOf(core).LockOrders()->m_arrOrder.GetSize();
            if (orders)
                core.CancelOrder(CTradeCore::OrderKey(TablesOf(core).LockOrders()->m_arrOrder[how % orders]), true);
        }
        for (auto [id, m, n] : replays)
            disp.OnReplayPacket(id, m, n);
        replays.clear();
        host.now += how >> 4;
    }
    LONG nl, ns, nlt, nst;
    core.GetPositionVolumes(0, market.c[0].key, nl, ns, nlt, nst);
    return 0;
}
