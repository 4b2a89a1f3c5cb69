// Fuzzes the CTP session's callbacks as a front may deliver them: a sequence of answer and return
// rows (raw records, fields unterminated, any values) into CSfitTraderSpi and the trade tables,
// with the engine's own steps (send, cancel, quote push, position volumes) between them.
#include "tests/trading/support/TradeCoreAccess.h"
#include "tests/trading/support/TradeFakes.h"
#include "trading/CtpTrader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>
#include <memory>

namespace {

// An API that takes every request and delivers nothing by itself.
class QuietApi : public CThostFtdcTraderApi {
public:
    void Release() override {}
    void Init() override {}
    int Join() override { return 0; }
    // A fixed trading day, so every run sees the same day whatever the clock says.
    const char* GetTradingDay() override { return "20231115"; }
    void RegisterFront(char*) override {}
    void RegisterNameServer(char*) override {}
    void RegisterFensUserInfo(CThostFtdcFensUserInfoField*) override {}
    void RegisterSpi(CThostFtdcTraderSpi*) override {}
    void SubscribePrivateTopic(THOST_TE_RESUME_TYPE) override {}
    void SubscribePublicTopic(THOST_TE_RESUME_TYPE) override {}
// Every request that CTP_REQUESTS lists is overridden to return 0. A request the session sends is
// therefore taken as accepted and never answered, so each callback in a run comes from the loop
// below.
#define BV_REQ(name, field, kind)                                                                                      \
    int name(field*, int) override { return 0; }
    CTP_REQUESTS(BV_REQ)
#undef BV_REQ
};

// Reads the input front to back and never past its end. Byte gives 0 once the input is used up.
class Input {
public:
    Input(const uint8_t* d, size_t n) : m_p(d), m_n(n) {}
    bool Empty() const { return m_n == 0; }
    uint8_t Byte()
    {
        if (!m_n)
            return 0;
        --m_n;
        return *m_p++;
    }
    // A record from the input: its bytes as they come, then often the fields that let a row reach
    // the tables (the account, a known contract and exchange).
    template <class T>
    T Row()
    {
        T r;
        // Zeroing first means that when the input runs out mid-record, the record's tail is zeros
        // rather than stack bytes. A record that gets no bytes at all is all zeros.
        std::memset(&r, 0, sizeof r);
        size_t k = m_n < sizeof r ? m_n : sizeof r;
        std::memcpy(&r, m_p, k);
        m_p += k;
        m_n -= k;
        return r;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
};

// Bits of how: 1 sets the investor to the account's "10001", 2 sets the contract, 4 sets the
// exchange, and 8 switches the contract and exchange to the second pair. Each copy length includes
// the terminating zero ("m2405-C-3000" is 12 chars, so 13). For how = 0x0B the investor and
// "m2405-C-3000" are set and the exchange is left as the input gave it.
template <class T>
void Aim(T& r, uint8_t how)
{
    // The requires-expression keeps a copy only for record types that have that field, so one Aim
    // serves every row type.
    if constexpr (requires { r.InvestorID; })
        if (how & 1)
            std::memcpy(r.InvestorID, "10001", 6);
    if constexpr (requires { r.InstrumentID; })
        if (how & 2)
            std::memcpy(r.InstrumentID, (how & 8) ? "m2405-C-3000" : "rb2405", (how & 8) ? 13 : 7);
    if constexpr (requires { r.ExchangeID; })
        if (how & 4)
            std::memcpy(r.ExchangeID, (how & 8) ? "DCE" : "SHFE", (how & 8) ? 4 : 5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tfake::Desk d;
    // These two contracts carry the names that Aim writes, so an aimed row names a contract the
    // market knows. Only contract 0 gets a quote.
    d.market.Add('0', "rb2405", 1.0, 10);
    d.market.Add('1', "m2405-C-3000", 0.5, 10);
    d.market.Quote(0, 3500, 3499, 3501, 3000, 4000);
    // The account's id 7 and investor "10001" match what Aim and the engine steps below use, so
    // rows can find this account.
    TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
    a.wId = 7;
    a.bBrokerType = 0x80;
    SetField(a.szInvestor, "10001");
    TablesOf(d.core).LockAccounts()->m_arrAccount.Add(a, &d.ctp);
    CCtpRows rows(d.core);
    // a settlement confirmation writes the trade INI: one scratch file, removed when the run ends
    static const std::string ini = "/tmp/bv_ctp_rows_fuzz_" + std::to_string(::getpid()) + ".ini";
    // The static initialiser runs once per process, so the removal is registered with atexit once,
    // however many inputs run.
    static const bool cleanup = [] { return std::atexit([] { std::remove(ini.c_str()); }) == 0; }();
    (void)cleanup;
    rows.m_strTradeIni = ini;
    QuietApi api;
    CTPLOGIN l;
    l.strBrokerID = "9999";
    auto spi = std::make_unique<CSfitTraderSpi>(&api, l, a, rows);
    // An empty wait, so the retry path never holds up a run.
    spi->m_fnRetryWait = [] {};

    Input in(data, size);
    // At most 64 steps. Each step takes op and how, an optional response info record, then the row
    // for the chosen callback.
    for (int steps = 0; steps < 64 && !in.Empty(); ++steps) {
        const uint8_t op = in.Byte();
        const uint8_t how = in.Byte();
        const bool last = how & 0x10;
        CThostFtdcRspInfoField info{};
        // With bit 0x20 clear the callback gets a null info, the form a reply without an error
        // carries.
        CThostFtdcRspInfoField* pinfo = (how & 0x20) ? &info : nullptr;
        if (pinfo)
            info = in.Row<CThostFtdcRspInfoField>();
        // Values 0 to 14 each drive one callback; 15 runs the engine's own steps.
        switch (op % 16) {
        case 0: {
            auto r = in.Row<CThostFtdcOrderField>();
            Aim(r, how);
            spi->OnRtnOrder(&r);
            break;
        }
        case 1: {
            auto r = in.Row<CThostFtdcTradeField>();
            Aim(r, how);
            spi->OnRtnTrade(&r);
            break;
        }
        case 2: {
            auto r = in.Row<CThostFtdcOrderField>();
            Aim(r, how);
            spi->OnRspQryOrder(&r, pinfo, 1, last);
            break;
        }
        case 3: {
            auto r = in.Row<CThostFtdcTradeField>();
            Aim(r, how);
            spi->OnRspQryTrade(&r, pinfo, 1, last);
            break;
        }
        case 4: {
            auto r = in.Row<CThostFtdcInvestorPositionField>();
            Aim(r, how);
            // Bit 0x40 passes a null position, which lets the query end with no row.
            spi->OnRspQryInvestorPosition((how & 0x40) ? nullptr : &r, pinfo, 1, last);
            break;
        }
        case 5: {
            auto r = in.Row<CThostFtdcInstrumentStatusField>();
            Aim(r, how);
            spi->OnRtnInstrumentStatus(&r);
            break;
        }
        case 6: {
            auto r = in.Row<CThostFtdcRspUserLoginField>();
            // The login reply is always marked last and is not aimed.
            spi->OnRspUserLogin(&r, pinfo, 1, true);
            break;
        }
        case 7: {
            auto r = in.Row<CThostFtdcTradingAccountField>();
            Aim(r, how);
            spi->OnRspQryTradingAccount(&r, pinfo, 1, last);
            break;
        }
        case 8: {
            auto r = in.Row<CThostFtdcInstrumentMarginRateField>();
            Aim(r, how);
            spi->OnRspQryInstrumentMarginRate(&r, pinfo, 1, last);
            break;
        }
        case 9: {
            auto r = in.Row<CThostFtdcTradingCodeField>();
            Aim(r, how);
            spi->OnRspQryTradingCode(&r, pinfo, 1, last);
            break;
        }
        case 10: {
            auto r = in.Row<CThostFtdcInvestorField>();
            Aim(r, how);
            spi->OnRspQryInvestor(&r, pinfo, 1, last);
            break;
        }
        case 11: {
            auto r = in.Row<CThostFtdcTradingNoticeInfoField>();
            Aim(r, how);
            spi->OnRtnTradingNotice(&r);
            break;
        }
        case 12: {
            auto r = in.Row<CThostFtdcCFMMCTradingAccountTokenField>();
            // The token query is stamped with the current time before the token arrives.
            spi->m_tTokenQuery = d.host.now;
            spi->OnRtnCFMMCTradingAccountToken(&r);
            break;
        }
        case 13: {
            auto r = in.Row<CThostFtdcInputOrderField>();
            Aim(r, how);
            spi->OnRspOrderInsert(&r, pinfo, 1, last);
            break;
        }
        case 14: {
            auto r = in.Row<CThostFtdcExecOrderField>();
            Aim(r, how);
            spi->OnRtnExecOrder(&r);
            break;
        }
        default: {
            // the engine's own steps between rows
            TRADEORDER o = d.Order(0, 7, how & 0x0B, 3500, 1 + (how & 3));
            long i = d.core.AppendAndSendOrder(o);
            // The cancel is attempted only when the append returned an index.
            if (i >= 0 && (how & 0x40))
                d.core.CancelOrder(d.KeyAt(static_cast<std::size_t>(i)), true);
            d.core.OnQuotePush();
            LONG nl, ns, nlt, nst;
            d.core.GetPositionVolumes(0, d.market.c[0].key, nl, ns, nlt, nst);
            break;
        }
        }
        // Time moves 0 to 7 units per step, and notices are drained after each step so none carry
        // over unhandled.
        d.host.now += how & 7;
        rows.DrainNotices();
    }
    return 0;
}
