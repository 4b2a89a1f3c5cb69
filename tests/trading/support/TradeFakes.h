// Fakes of the trading engine's surroundings: contract tables with quotes, the host, and links.
#pragma once
#include "tests/trading/support/TradeCoreAccess.h"
#include "trading/TradeCore.h"
#include "trading/TradeQuestions.h"

#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tfake {

struct Contract {
    BYTE key[7] = {};
    std::string code;
    TRADEQUOTE q;
    int variety = -1;
    BYTE decimals = 2;
};

class Market : public ITradeMarket {
public:
    std::vector<Contract> c;
    std::vector<TRADEVARIETY> v;
    std::vector<std::string> extraKeys;
    int resubscribed = 0;

    // Adds a futures contract on an exchange; with a variety of the given step and multiplier.
    int Add(char exch, const char* code, double step = 1.0, LONG mult = 10)
    {
        Contract k;
        k.key[0] = static_cast<BYTE>(exch);
        std::memcpy(k.key + 1, code, std::min<std::size_t>(6, std::strlen(code)));
        k.code = code;
        if (step > 0) {
            TRADEVARIETY tv;
            tv.dPriceStep = step;
            tv.nMultiplier = mult;
            v.push_back(tv);
            k.variety = static_cast<int>(v.size()) - 1;
        }
        c.push_back(k);
        return static_cast<int>(c.size()) - 1;
    }
    void Quote(int i, double last, double bid, double ask, double lower = 0, double upper = 0)
    {
        TRADEQUOTE& q = c[static_cast<std::size_t>(i)].q;
        q.wStamp = 1;
        q.dLast = last;
        q.dBid1 = bid;
        q.dAsk1 = ask;
        q.dLower = lower;
        q.dUpper = upper;
    }
    int FindContract(BYTE* key9) override
    {
        WORD hint;
        std::memcpy(&hint, key9 + 7, 2);
        if (hint < c.size() && std::memcmp(c[hint].key, key9, 7) == 0)
            return hint;
        for (std::size_t i = 0; i < c.size(); ++i)
            if (std::memcmp(c[i].key, key9, 7) == 0) {
                WORD w = static_cast<WORD>(i);
                std::memcpy(key9 + 7, &w, 2);
                return static_cast<int>(i);
            }
        return -1;
    }
    bool GetQuote(int i, TRADEQUOTE& q) override
    {
        if (i < 0 || static_cast<std::size_t>(i) >= c.size())
            return false;
        q = c[static_cast<std::size_t>(i)].q;
        return true;
    }
    int VarietyIndex(int i) override { return c[static_cast<std::size_t>(i)].variety; }
    const TRADEVARIETY* VarietyAt(int i) override { return &v[static_cast<std::size_t>(i)]; }
    BYTE DecimalsCode(int i) override { return c[static_cast<std::size_t>(i)].decimals; }
    bool ContractByIndex(int i, BYTE* key7, std::string& code) override
    {
        if (i < 0 || static_cast<std::size_t>(i) >= c.size())
            return false;
        std::memcpy(key7, c[static_cast<std::size_t>(i)].key, 7);
        code = c[static_cast<std::size_t>(i)].code;
        return true;
    }
    bool AddExtraQuoteKey(const BYTE* key10) override
    {
        extraKeys.emplace_back(reinterpret_cast<const char*>(key10), 7);
        return true;
    }
    void ResubscribeQuotes() override { ++resubscribed; }
};

class Host : public ITradeHost {
public:
    DWORD now = 1700000000;             // 2023-11-15 06:13:20 in Shanghai
    std::vector<std::string> messages;  // message line
    std::vector<std::string> texts;     // posted texts
    std::vector<std::string> log;       // trigger log
    std::vector<std::string> errors;    // error log lines
    std::vector<std::string> questions; // confirmation texts asked
    std::deque<int> answers;            // answers to questions; 1 when empty
    std::vector<std::pair<WPARAM, LPARAM>> notes;
    int taWrites = 0;
    WORD lastTa = 0;
    std::mutex mtx;

    DWORD Now() override { return now; }
    void PostNotify(WPARAM code, LPARAM arg) override
    {
        std::lock_guard<std::mutex> lk(mtx);
        notes.emplace_back(code, arg);
    }
    void ShowTradeMessage(const std::string& t) override
    {
        std::lock_guard<std::mutex> lk(mtx);
        messages.push_back(t);
    }
    void PostTextMessage(const std::string& t) override
    {
        std::lock_guard<std::mutex> lk(mtx);
        texts.push_back(t);
    }
    void LogError(const std::string& line) override
    {
        std::lock_guard<std::mutex> lk(mtx);
        errors.push_back(line);
    }
    std::function<void()> whileAsked; // what happens while a question is open
    int Ask(const TRADEQUESTION& q) override
    {
        const QUESTIONWORDS w = WordQuestion(q);
        questions.push_back(w.title + "|" + w.text + "|" + w.button);
        if (whileAsked)
            whileAsked();
        if (answers.empty())
            return 1;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void AppendTriggerLog(const std::string& line) override { log.push_back(line); }
    bool WriteTaIndex(WORD serial) override
    {
        ++taWrites;
        lastTa = serial;
        return true;
    }
};

class Session : public ITradeSession {
public:
    explicit Session(Kind k) : kind(k) {}
    Kind kind;
    int link = 0;
    int insertResult = 0;
    LONG refuseVolume = -1;  // an insert of this volume is refused
    bool refuseSend = false; // the link takes no packet (gone, queue full)
    int cancelResult = 0;    // what a CTP cancel request gives
    std::vector<std::string> packets;
    std::vector<TRADEORDER> inserted;
    std::vector<TRADEORDER> cancelled;
    std::mutex mtx;

    Kind GetKind() const override { return kind; }
    int CheckLink() const override { return link; }
    bool SendPacket(std::string_view p) override
    {
        std::lock_guard<std::mutex> lk(mtx);
        if (refuseSend)
            return false;
        packets.emplace_back(p);
        return true;
    }
    int InsertOrder(TRADEORDER& o, const TRADEACCOUNT&) override
    {
        inserted.push_back(o);
        return o.nVolume == refuseVolume ? -3 : insertResult;
    }
    int CancelOrder(TRADEORDER& o, const TRADEACCOUNT&, char) override
    {
        std::lock_guard<std::mutex> lk(mtx);
        cancelled.push_back(o);
        return cancelResult;
    }
    // exercise declarations: each insert stamps the next reference, as a CTP session does
    std::vector<EXECORDER> execInserted, execCancelled;
    int InsertExecOrder(EXECORDER& e) override
    {
        e.nRef = static_cast<LONG>(execInserted.size() + 1);
        execInserted.push_back(e);
        return 0;
    }
    int CancelExecOrder(EXECORDER& e) override
    {
        execCancelled.push_back(e);
        return 0;
    }
};

// An engine with its fakes and helpers to make accounts and orders.
struct Desk {
    Market market;
    Host host;
    Session gateway{ITradeSession::Kind::Gateway};
    Session ctp{ITradeSession::Kind::Ctp};
    CTradeCore core{market, host};

    WORD AddAccount(WORD id, bool isCtp, const char* investor = "10001")
    {
        TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
        a.wId = id;
        a.bBrokerType = isCtp ? 0x80 : 0;
        SetField(a.szInvestor, investor);
        SetField(a.szName, "acc");
        return static_cast<WORD>(core.AddAccount(a, isCtp ? static_cast<ITradeSession*>(&ctp) : &gateway));
    }

    // the contract's key, index, exchange and code and the account in an order or position record
    template <class R>
    void SetContract(R& r, int contract, WORD accountId)
    {
        const Contract& k = market.c[static_cast<std::size_t>(contract)];
        std::memcpy(r.key, k.key, 7);
        r.wIndex = static_cast<WORD>(contract);
        r.acc.wId = accountId;
        r.cExchange = static_cast<char>(k.key[0]);
        SetField(r.szCode, k.code.c_str());
    }

    TRADEORDER Order(int contract, WORD accountId, BYTE flags, double price, LONG volume)
    {
        TRADEORDER o = NewTradeOrder();
        SetContract(o, contract, accountId);
        o.bFlags = flags;
        o.dPrice = price;
        o.nVolume = volume;
        o.bDecimals = market.c[static_cast<std::size_t>(contract)].decimals;
        return o;
    }

    // a position record of the account in the contract, its long and short lots
    TRADEPOSITION PositionRecord(int contract, WORD accountId, LONG longLots, LONG shortLots)
    {
        TRADEPOSITION p = ZeroRecord<TRADEPOSITION>();
        SetContract(p, contract, accountId);
        p.nLong = longLots;
        p.nShort = shortLots;
        return p;
    }
    // appends a record to the position table and gives its index
    std::size_t AddPosition(const TRADEPOSITION& p)
    {
        auto tPos = TablesOf(core).LockPositions();
        return tPos->m_arrPosition.Add(p);
    }

    // n stop-loss triggers of the order at price 1, watching and never firing: the monitor walks them
    void AddIdleStops(const TRADEORDER& proto, int n)
    {
        auto tOrd = TablesOf(core).LockOrders();
        for (int k = 0; k < n; ++k) {
            TRIGGERORDER t = NewTriggerOrder();
            t.o = proto;
            t.o.bCond = CF_STOPLOSS;
            t.o.dStopLoss = 1;
            t.bState = TS_WATCHING;
            tOrd->m_arrTrigger.Add(t);
        }
    }

    // As the CTP thread appends its k-th order: a copy of proto numbered k + 1 under the order lock, then
    // change(order, orders) for what that thread changes with it under the same hold.
    template <class Fn>
    void AppendNumbered(const TRADEORDER& proto, int k, Fn&& change)
    {
        auto tOrd = TablesOf(core).LockOrders();
        TRADEORDER& o = tOrd->m_arrOrder[core.NewOrderRecord()];
        o = proto;
        o.dwOrderNo = static_cast<DWORD>(k + 1);
        change(o, tOrd->m_arrOrder);
    }

    // Appends a record to the order table and gives its index.
    std::size_t Put(const TRADEORDER& o)
    {
        auto tOrd = TablesOf(core).LockOrders();
        std::size_t i = core.NewOrderRecord();
        tOrd->m_arrOrder[i] = o;
        return i;
    }
    TRADEORDER At(std::size_t i)
    {
        auto tOrd = TablesOf(core).LockOrders();
        return std::as_const(tOrd->m_arrOrder)[i]; // a read: noted in no change log
    }
    // the key of the order at an index (no other thread changes the table meanwhile)
    ORDERKEY KeyAt(std::size_t i) { return CTradeCore::OrderKey(At(i)); }
    std::size_t Orders()
    {
        auto tOrd = TablesOf(core).LockOrders();
        return tOrd->m_arrOrder.GetSize();
    }
};

} // namespace tfake
