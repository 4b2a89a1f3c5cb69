// The trade bar without its window: the notification dispatcher, the timer's steps with a fake
// clock, account queries, trigger execution prices, the message ring with its log and digest.
#include "tests/trading/support/TradeCoreAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Codec.h"
#include "tests/support/TestSupport.h"
#include "tests/trading/support/TradeFakes.h"
#include "trading/TradeBarModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Records everything the model sends to its view, so a test can check lines, colours, titles,
// frame steps and dialog counts without a window. Each call only appends or counts; nothing is
// ever cleared, so tests read the latest entry with back() or compare sizes before and after a
// step.
struct View : ITradeBarView {
    std::vector<std::string> lines, current, sysTexts, sysTitles, frameTexts;
    std::vector<COLORREF> colors;
    std::vector<std::pair<int, int>> steps;
    // settlementAnswer is what every AskSettlement call returns; at 1, the gateway test sees the
    // model send its confirmation packet after the statement arrives.
    int beeps = 0, settlementAnswer = 1, settlementsAsked = 0, waitsOpened = 0, waitsClosed = 0, marginsArrived = 0;
    void OpenLoginWait(const std::string&, const std::string&) override { ++waitsOpened; }
    void CloseLoginWait() override { ++waitsClosed; }
    // Reported by IsBarVisible; it starts true and no test here changes it.
    bool visible = true;
    void ShowMessageLine(const std::string& t, COLORREF c) override
    {
        lines.push_back(t);
        colors.push_back(c);
    }
    void Beep() override { ++beeps; }
    bool IsBarVisible() override { return visible; }
    void ShowFrameText(const std::string& t) override { frameTexts.push_back(t); }
    void ShowSystemMessage(const std::string& t, const std::string& title, int) override
    {
        sysTexts.push_back(t);
        sysTitles.push_back(title);
    }
    int AskSettlement(const std::string&) override
    {
        ++settlementsAsked;
        return settlementAnswer;
    }
    void PostFrameStep(int s, int a) override { steps.emplace_back(s, a); }
    void ShowCurrentAccount(const std::string& n) override { current.push_back(n); }
    void OrderDialogMarginsArrived() override { ++marginsArrived; }
};

// A list of the bar: the pages the model refilled it with.
struct List : ITradeListView {
    // The pages passed to Refill, in call order; tests clear it before each notification and
    // compare the whole vector.
    std::vector<int> refills;
    // Always allows the refill, so each refill the model decides on reaches Refill and is
    // recorded.
    bool AllowRefill(DWORD, bool) override { return true; }
    void Refill(CTradeCore&, ITradeMarket&, int page, const INFOCONTEXT&) override { refills.push_back(page); }
};

// A model on a temporary program directory with a fake market, a recording view and a clock the
// test moves. Accounts added through AddAccount sit on the gateway fake, so the packets the model
// sends can be counted by type.
class TradeBarModel : public ::testing::Test {
protected:
    bvtest::TempProgramDir dir;
    tfake::Market market;
    View view;
    // The model reads this through m_fnNow; Second() and individual tests move it forward or back.
    DWORD now = 1700000000;
    std::unique_ptr<CTradeBarModel> m;
    tfake::Session gateway{ITradeSession::Kind::Gateway};

    void SetUp() override
    {
        // The ini gives the model one broker entry and one server entry. The login test relies on
        // that station's link never coming up.
        dir.write("VuZoved.ini", "[TradeBroke]\nsim=0 9999\n[TradeServers]\ns1=0 127.0.0.1 9 a b\n");
        m = Make();
        // With the flag at 1 the timer does its per-second work.
        // TimerDoesNothingWhileNoAccountTrades clears it to show the opposite.
        m->m_bTradingActive = 1;
    }
    std::unique_ptr<CTradeBarModel> Make()
    {
        auto p = std::make_unique<CTradeBarModel>(market, view, dir.path().string() + "/");
        // The lambda reads the fixture's now on every call, so the model follows each change a
        // test makes, including models made later by Make().
        p->m_fnNow = [this] { return now; };
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(p->Init());
        return p;
    }
    // Places an account row straight into the table. State 4 is the default; the tests pass 16
    // with a current stamp to mark an account the next timer second removes. The result is the
    // row's index, which tests use as the account's slot.
    std::size_t AddAccount(WORD id, const char* name, BYTE state = 4)
    {
        TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
        a.wId = id;
        SetField(a.szInvestor, name);
        SetField(a.szName, name);
        a.bState = state;
        a.bLogin = 1;
        // The account's exchange list holds '0' and '1'. Contracts the tests add on '0' can be
        // ordered, and the arbitrage leg on '9' is refused.
        a.abExch[0] = '0';
        a.abExch[1] = '1';
        auto tAcc = TablesOf(m->Core()).LockAccounts();
        // Binding the row to the gateway fake means any query or order for it lands in
        // gateway.packets.
        return tAcc->m_arrAccount.Add(a, &gateway);
    }
    // Places an order row directly. The first call adds contract rb2405; later calls use contract
    // 0, whatever code it has. misc 1 is the one-key mark in
    // OneKeyOrdersAreCancelledOnceAfterTheirSeconds, and orderNo 0 stands for an order the gateway
    // has not yet numbered.
    std::size_t PutOrder(char status, DWORD orderNo, DWORD time, BYTE misc = 0)
    {
        int c = market.c.empty() ? market.Add('0', "rb2405") : 0;
        TRADEORDER o = NewTradeOrder();
        std::memcpy(o.key, market.c[static_cast<std::size_t>(c)].key, 7);
        o.cExchange = '0';
        // The same account reference the trigger in
        // ExecuteTriggerSendsTheOppositeCloseAndMarksTheTrigger uses. The tests that call this add
        // account 11 first, so it sits at index 0.
        o.acc = ACCOUNTREF{0, 11};
        SetField(o.szCode, "rb2405");
        o.nVolume = 1;
        o.cStatus = status;
        o.dwOrderNo = orderNo;
        o.dwTime = time;
        o.dwSendTime = time;
        o.bMisc = misc;
        auto tOrd = TablesOf(m->Core()).LockOrders();
        // NewOrderRecord runs while the order lock is held, so the new row is filled in under the
        // same hold that created it.
        std::size_t i = m->Core().NewOrderRecord();
        tOrd->m_arrOrder[i] = o;
        return i;
    }
    char Status(std::size_t i)
    {
        auto tOrd = TablesOf(m->Core()).LockOrders();
        return tOrd->m_arrOrder[i].cStatus;
    }
    // One second of the 200 ms timer.
    void Second()
    {
        // The clock moves first, so all five 200 ms ticks of this second see the same new time.
        // After n calls, now is the start plus n.
        ++now;
        for (int i = 0; i < 5; ++i)
            m->OnTimer(now);
    }
    // Reads each packet's type from its first two bytes, low byte first. For example, bytes 0x00,
    // 0x40 give 0x4000.
    std::vector<WORD> PacketTypes()
    {
        std::vector<WORD> v;
        for (auto& p : gateway.packets)
            v.push_back(static_cast<WORD>(static_cast<BYTE>(p[0]) | static_cast<BYTE>(p[1]) << 8));
        return v;
    }
    long Count(WORD type)
    {
        auto v = PacketTypes();
        return std::count(v.begin(), v.end(), type);
    }
    // Counts ring entries whose text contains part, oldest first. An entry that holds part twice
    // still counts once.
    long Messages(const std::string& part)
    {
        long n = 0;
        auto tMsg = TablesOf(m->Core()).LockMessages();
        for (std::size_t i = 0; i < tMsg->m_arrMessage.GetSize(); ++i)
            n += tMsg->m_arrMessage.Oldest(i).strText.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(TradeBarModel, PageNotificationsRefreshOnlyTheShownPageAndOnlyNewerCounters)
{
    // the model refills the lists it was given: the list of the page, or both lists of the combined page
    List list, orders;
    // The first list takes the page's own list and the second the orders list. Page 2 refills the
    // second list, and page 0 refills the first.
    m->AttachLists(&list, &orders);
    // Each case is applied on top of the one before. Counters are compared with what was seen
    // earlier, so the order of the cases matters.
    struct Case {
        int page;
        WPARAM code;
        LPARAM counter;
        std::vector<int> list, orders; // the pages each list was refilled with
    } cases[] = {
        {2, 2, 6, {}, {2}},  // newer counter of the shown page
        {2, 2, 5, {}, {}},   // stale: arrived after 6
        {2, 2, 6, {}, {}},   // the same counter again
        {2, 1, 9, {}, {}},   // another page
        {4, 1, 7, {1}, {2}}, // the combined page shows positions
        {4, 2, 7, {1}, {2}}, // and orders
        {4, 3, 8, {}, {}},   // but not fills
        {0, 0, 1, {0}, {}},
    };
    for (const Case& c : cases) {
        m->Lists().SetShownPage(c.page);
        list.refills.clear();
        orders.refills.clear();
        m->OnTradeNotify(c.code, c.counter);
        EXPECT_EQ(list.refills, c.list) << "page " << c.page << " code " << c.code << " counter " << c.counter;
        EXPECT_EQ(orders.refills, c.orders) << "page " << c.page << " code " << c.code << " counter " << c.counter;
    }
    // Detaches before the local lists go out of scope, since the fixture's model outlives this
    // test body.
    m->AttachLists(nullptr, nullptr);
}

// An order's change on its way back: the engine's post (from another thread, as the CTP thread
// posts) reaches the model's own receiver, and the model refills the orders list it was given; no
// window takes part. A model without lists takes no notifications.
TEST_F(TradeBarModel, TheEnginesPostsReachTheModelWhichRefillsItsLists)
{
    List list, orders;
    m->Lists().SetShownPage(IP_ORDERS);
    // a post taken while the model has no lists is not kept for the lists given later
    std::thread([&] { m->Core().PostTableChange(TN_ORDERS); }).join();
    bvtest::Settle();
    m->AttachLists(&list, &orders);
    bvtest::Settle();
    EXPECT_TRUE(orders.refills.empty());

    std::thread([&] { m->Core().PostTableChange(TN_ORDERS); }).join();
    // WaitFor polls until the refill shows up or it gives up. Only the orders list is refilled,
    // with the orders page.
    EXPECT_TRUE(bvtest::WaitFor([&] { return orders.refills == std::vector<int>{IP_ORDERS}; }));
    EXPECT_TRUE(list.refills.empty());

    // the lists gone, later posts do not reach them (the post is taken before the settle's marker)
    m->AttachLists(nullptr, nullptr);
    std::thread([&] { m->Core().PostTableChange(TN_ORDERS); }).join();
    bvtest::Settle();
    EXPECT_EQ(orders.refills.size(), 1u);

    // a notice posted while the bar still showed, still queued when its window went, shows nothing
    m->AttachLists(&list, &orders);
    // The message is queued from another thread while the lists exist and is handled only after
    // they are detached. The model drops it: no line and no beep.
    std::thread([&] { m->ShowTradeMessage("报单被拒绝"); }).join();
    m->AttachLists(nullptr, nullptr);
    bvtest::Settle();
    EXPECT_TRUE(view.lines.empty());
    EXPECT_EQ(view.beeps, 0);
}

TEST_F(TradeBarModel, NoticesAreShownAsPlainTextAndTextCodesGoToTheirWindows)
{
    // The notice arrives as markup. Line breaks become CRLF, the non-breaking space becomes a
    // plain space, and tags and the image source vanish. The checks look only for the absence of
    // '<' and of the link text, and for the converted opening.
    m->OnTradeNotify(TN_NOTICE, 0, "结算<br>通知&nbsp;一<script>alert(1)</script><img src=\"http://x/y.png\">");
    ASSERT_EQ(view.sysTexts.size(), 1u);
    EXPECT_EQ(view.sysTitles[0], "通知");
    EXPECT_EQ(view.sysTexts[0].find('<'), std::string::npos);
    EXPECT_EQ(view.sysTexts[0].find("http"), std::string::npos);
    EXPECT_NE(view.sysTexts[0].find("结算\r\n通知 一"), std::string::npos);

    // bank texts only while the bank dialog is open; trading notices always
    m->OnTradeNotify(TN_BANKBALANCE, 0, "余额 100");
    EXPECT_EQ(view.sysTexts.size(), 1u);
    m->BankDialogOpened(0);
    m->OnTradeNotify(TN_BANKBALANCE, 0, "余额 100");
    m->OnTradeNotify(TN_TRADINGNOTICE, 0, "交易通知内容");
    ASSERT_EQ(view.sysTitles.size(), 3u);
    EXPECT_EQ(view.sysTitles[1], "银行帐户余额");
    EXPECT_EQ(view.sysTitles[2], "交易通知");

    // a dropped link tells the user and clears the logged-in mark
    m->m_bLoggedIn = 1;
    // The disconnect argument is not checked. The message goes to the ring, not the view, and the
    // login flag is cleared.
    m->OnTradeNotify(TN_DISCONNECTED, 77);
    EXPECT_EQ(Messages("交易断线, 正在重连....."), 1);
    EXPECT_EQ(m->m_bLoggedIn, 0);

    // unknown codes do nothing
    m->OnTradeNotify(0xABCD, 1, "x");
    EXPECT_EQ(view.sysTexts.size(), 3u);
}

TEST_F(TradeBarModel, UnconfirmedAfterTenSecondsOnce)
{
    AddAccount(11, "a1");
    // Order number 0 is an order still waiting for its answer. The row with 4711 has been answered
    // and must stay Sent.
    std::size_t i = PutOrder(OrderStatus::Sent, 0, now);
    std::size_t answered = PutOrder(OrderStatus::Sent, 4711, now);
    for (int s = 0; s < 10; ++s)
        Second();
    EXPECT_EQ(Status(i), OrderStatus::Sent);
    // After ten seconds the order is still Sent; at the eleventh it is marked. The mark needs more
    // than ten elapsed seconds, not exactly ten.
    Second();
    EXPECT_EQ(Status(i), OrderStatus::Unconfirmed);
    EXPECT_EQ(Status(answered), OrderStatus::Sent);
    // Five more seconds add no second warning: the order is no longer Sent, so it is not marked
    // again.
    for (int s = 0; s < 5; ++s)
        Second();
    EXPECT_EQ(Messages("委托超过10秒未确认"), 1);
}

TEST_F(TradeBarModel, OneKeyOrdersAreCancelledOnceAfterTheirSeconds)
{
    AddAccount(11, "a1");
    TRADEBARSETTINGS set = m->Settings();
    set.bOnekeyAutoDel = true;
    set.nOnekeyAutoDelSecs = 9;
    m->SetSettings(set);
    // With nOnekeyAutoDelSecs at 9, the one-key row is cancelled at the tenth second, when more
    // than 9 seconds have passed since its time.
    std::size_t oneKey = PutOrder(OrderStatus::Queued, 501, now, 1);
    PutOrder(OrderStatus::Filled, 502, now, 1); // final: left alone
    PutOrder(OrderStatus::Queued, 503, now, 0); // not a one-key order
    for (int s = 0; s < 9; ++s)
        Second();
    EXPECT_EQ(Count(0x0900), 0);
    Second();
    EXPECT_EQ(Count(0x0900), 1);
    EXPECT_EQ(Status(oneKey), OrderStatus::CancelSent);
    for (int s = 0; s < 5; ++s)
        Second();
    // CancelSent rows are not cancelled again, so the count stays at one while time runs on.
    EXPECT_EQ(Count(0x0900), 1);
    // an order the exchange took 5 seconds after it was sent gets its full seconds from then
    const std::size_t late = PutOrder(OrderStatus::Queued, 504, now, 1);
    {
        auto tOrd = TablesOf(m->Core()).LockOrders();
        // The exchange's acceptance time is 5 seconds after the send time. Counting from it, 14
        // seconds later only 9 have passed; the 15th second makes 10, which is more than 9, and
        // the cancel goes out.
        tOrd->m_arrOrder[late].dwInsertTime = now + 5;
    }
    for (int s = 0; s < 14; ++s)
        Second();
    EXPECT_EQ(Status(late), OrderStatus::Queued);
    Second();
    EXPECT_EQ(Status(late), OrderStatus::CancelSent);
}

TEST_F(TradeBarModel, DueQueriesRotateOneKindASecondEachAtMostEveryThreeSeconds)
{
    AddAccount(11, "a1");
    for (int k = 0; k < 4; ++k)
        m->QueryAccounts(k, false, 0xFFFF);
    ASSERT_EQ(PacketTypes(), (std::vector<WORD>{0x4000, 0x4100, 0x4200, 0x4300}));
    // asked again at once: only marked due
    for (int k = 0; k < 4; ++k)
        m->QueryAccounts(k, false, 0xFFFF);
    EXPECT_EQ(gateway.packets.size(), 4u);
    const DWORD start = now;
    std::map<WORD, std::vector<DWORD>> sentAt;
    std::vector<DWORD> seconds;
    // Over 16 seconds, the four kinds marked due go out at most one per second and each only once.
    // None goes earlier than three seconds after the first round.
    for (int s = 0; s < 16; ++s) {
        std::size_t before = gateway.packets.size();
        Second();
        auto types = PacketTypes();
        EXPECT_LE(types.size() - before, 1u) << "second " << s;
        for (std::size_t k = before; k < types.size(); ++k)
            sentAt[types[k]].push_back(now);
    }
    for (WORD t : {0x4000, 0x4100, 0x4200, 0x4300}) {
        ASSERT_EQ(sentAt[t].size(), 1u) << std::hex << t;
        EXPECT_GE(sentAt[t][0] - start, 3u);
    }
    // the query packet: type, length 16, serial, 0, 1, slot, account id
    const std::string& p = gateway.packets[0];
    ASSERT_EQ(p.size(), 16u);
    DWORD len;
    std::memcpy(&len, p.data() + 2, 4);
    EXPECT_EQ(len, 16u);
    WORD id;
    std::memcpy(&id, p.data() + 14, 2);
    EXPECT_EQ(id, 11);
}

TEST_F(TradeBarModel, RemovingAnAccountKeepsTheCurrentAccount)
{
    AddAccount(11, "first");
    std::size_t failed = AddAccount(12, "second", 16);
    AddAccount(13, "third");
    {
        auto tAcc = TablesOf(m->Core()).LockAccounts();
        // A failed state together with a stamp of the current second makes the next timer second
        // remove the row.
        tAcc->m_arrAccount[failed].dwStamp = now;
    }
    m->SelectAccount(2);
    ASSERT_EQ(m->CurrentAccount(), 2u);
    // Removing the row at index 1 shifts the third account from index 2 to 1. The model moves the
    // current index with it, so the selection still names the same account.
    Second();
    ASSERT_EQ(m->AccountCount(), 2u);
    EXPECT_EQ(m->CurrentAccount(), 1u);
    EXPECT_EQ(+(m->AccountAt(m->CurrentAccount()).wId), 13);
    EXPECT_EQ(view.current.back(), "third");

    // the current account itself removed: the first one takes over
    {
        auto tAcc = TablesOf(m->Core()).LockAccounts();
        // This time the removed row is the current one, so the selection falls back to index 0.
        tAcc->m_arrAccount[1].bState = 16;
        tAcc->m_arrAccount[1].dwStamp = now;
    }
    Second();
    ASSERT_EQ(m->AccountCount(), 1u);
    EXPECT_EQ(m->CurrentAccount(), 0u);
    EXPECT_EQ(view.current.back(), "first");
}

TEST_F(TradeBarModel, TimerDoesNothingWhileNoAccountTrades)
{
    AddAccount(11, "a1");
    m->m_bTradingActive = 0;
    std::size_t i = PutOrder(OrderStatus::Sent, 0, now);
    for (int s = 0; s < 15; ++s)
        Second();
    EXPECT_EQ(Status(i), OrderStatus::Sent);
}

TEST_F(TradeBarModel, TriggerClosePrices)
{
    int shfe = market.Add('0', "rb2405", 1.0);
    // A step of 0 makes Add skip the variety, so the contract has none. That drives the limit-only
    // cases below.
    int noStep = market.Add('3', "sc2405", 0);
    int dce = market.Add('1', "m2405", 1.0);
    int unknown = -1;
    // Closing orders on exchange '0' go ten price steps beyond the best price. For example, a sell
    // gives 3499 − 10 × 1 = 3489 and a buy gives 3501 + 10 = 3511; the price limits then clamp the
    // result (3489 rises to 3495, and 3511 falls to 3505).
    m->Core().m_set.nShfeDots = 10;
    // With no bid, the last price 3500 less ten steps gives 3490. With no price at all, the sell
    // takes its lower limit 3300. Without any price or limit, no order is made.
    struct Case {
        const char* name;
        int contract;
        bool sell;
        double last, bid, ask, lower, upper;
        bool ok;
        double price;
    } cases[] = {
        {"sell at the bid less ticks", shfe, true, 3500, 3499, 3501, 0, 0, true, 3489},
        {"buy at the ask plus ticks", shfe, false, 3500, 3499, 3501, 0, 0, true, 3511},
        {"sell kept at the lower limit", shfe, true, 3500, 3499, 3501, 3495, 3600, true, 3495},
        {"buy kept at the upper limit", shfe, false, 3500, 3499, 3501, 3400, 3505, true, 3505},
        {"no bid: the last price", shfe, true, 3500, 0, 3501, 0, 0, true, 3490},
        {"no price at all: the limit", shfe, true, 0, 0, 0, 3300, 3700, true, 3300},
        {"no price and no limits: no order", shfe, false, 0, 0, 0, 0, 0, false, 0},
        {"no price step: the lower limit for a sell", noStep, true, 500, 499, 501, 450, 550, true, 450},
        {"no price step: the upper limit for a buy", noStep, false, 500, 499, 501, 450, 550, true, 550},
        {"other exchanges send price 0", dce, true, 3000, 2999, 3001, 2800, 3200, true, 0},
        {"unknown contract", unknown, true, 0, 0, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        TRADEORDER o = NewTradeOrder();
        if (c.contract >= 0) {
            market.Quote(c.contract, c.last, c.bid, c.ask, c.lower, c.upper);
            std::memcpy(o.key, market.c[static_cast<std::size_t>(c.contract)].key, 7);
            o.cExchange = static_cast<char>(o.key[0]);
        } else {
            o.key[0] = '0';
            std::memcpy(o.key + 1, "zz9999", 6);
            o.cExchange = '0';
        }
        o.bFlags = static_cast<BYTE>(OF_CLOSETODAY | (c.sell ? OF_SELL : 0));
        // Starts at −1, so a case that returns false cannot pass by leaving a plausible price
        // behind; its price is not checked.
        double price = -1;
        bool ok = m->Orders().TriggerClosePrice(o, price);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (ok) {
            EXPECT_DOUBLE_EQ(price, c.price) << c.name;
        }
    }
}

TEST_F(TradeBarModel, ExecuteTriggerSendsTheOppositeCloseAndMarksTheTrigger)
{
    int c = market.Add('0', "rb2405", 1.0);
    market.Quote(c, 3500, 3499, 3501, 3300, 3700);
    AddAccount(11, "a1");
    TRIGGERORDER t = NewTriggerOrder();
    std::memcpy(t.o.key, market.c[0].key, 7);
    t.o.cExchange = '0';
    t.o.acc = ACCOUNTREF{0, 11};
    SetField(t.o.szCode, "rb2405");
    // With no sell flag on the trigger, the execution closes the opposite side: a sell
    // close-today. Its price 3489 is the bid 3499 less ten steps of 1, as in TriggerClosePrices.
    t.o.nVolume = 3;
    t.o.bDecimals = 2;
    t.bState = TS_WATCHING;
    {
        auto tOrd = TablesOf(m->Core()).LockOrders();
        tOrd->m_arrTrigger.Add(t);
    }
    TRADEORDER o;
    // The execution sends one insert packet (0x0800) to the gateway and marks the trigger sent.
    ASSERT_TRUE(m->Orders().ExecuteTrigger(0, true, &o));
    EXPECT_EQ(+(o.bFlags), OF_CLOSETODAY | OF_SELL);
    EXPECT_DOUBLE_EQ(+(o.dPrice), 3489);
    EXPECT_EQ(+(o.nLinkIndex), 0);
    EXPECT_EQ(Count(0x0800), 1);
    auto tOrd = TablesOf(m->Core()).LockOrders();
    EXPECT_EQ(+(tOrd->m_arrTrigger[0].bState), TS_HANDSENT);
}

TEST_F(TradeBarModel, MessageRingLogRoundTripAndAgeRules)
{
    // 101 messages alternate between kind 1 (odd n) and kind 128 (even n), then one 250-character
    // message is added. The ring keeps 100 entries, so messages 1 and 2 are overwritten.
    for (int n = 1; n <= 101; ++n)
        m->AppendMessage("消息" + std::to_string(n), n % 2 ? 1 : 128, 0);
    m->AppendMessage(std::string(250, 'x'), 0, 0); // too long for a log record: stored empty
    ASSERT_TRUE(m->SaveMessageLog());
    const std::string file = dir.file("VuZoved2/TradeMsg.Log");
    // The log holds 100 fixed records of 206 bytes each. The 250-character text does not fit a
    // record and is written empty.
    ASSERT_EQ(std::filesystem::file_size(file), 100u * 206u);

    // A second model reads the log back at Init. The oldest entry is message 3, of kind 1 since 3
    // is odd, stamped with the current time.
    auto other = Make();
    auto tMsg = TablesOf(other->Core()).LockMessages();
    auto& ring = tMsg->m_arrMessage;
    ASSERT_EQ(ring.GetSize(), 100u);
    EXPECT_NE(ring.Oldest(0).strText.find("消息3"), std::string::npos); // 1 and 2 were overwritten
    EXPECT_NE(ring.Oldest(98).strText.find("消息101"), std::string::npos);
    EXPECT_EQ(ring.Oldest(99).strText, "");
    EXPECT_EQ(+(ring.Oldest(0).bKind), 1);
    EXPECT_EQ(+(ring.Oldest(0).dwTime), now);

    // an empty ring deletes the log
    {
        auto tMsg = TablesOf(m->Core()).LockMessages();
        tMsg->m_arrMessage.RemoveAll();
    }
    // With the ring emptied, saving removes the file instead of writing an empty one.
    ASSERT_TRUE(m->SaveMessageLog());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(TradeBarModel, LatestMessageShownOnlyWhileFreshInItsColour)
{
    m->AppendMessage("蓝色", 1, 0);
    m->ShowLatestMessage();
    m->AppendMessage("红色", 128, 1);
    m->ShowLatestMessage();
    ASSERT_EQ(view.lines.size(), 2u);
    // COLORREF stores red in the low byte, so kind 1 is shown as 0xFF0000 (blue) and kind 128 as
    // 0x0000FF (red). Only the second message beeps.
    EXPECT_EQ(view.colors[0], 0xFF0000u);
    EXPECT_EQ(view.colors[1], 0x0000FFu);
    EXPECT_EQ(view.beeps, 1);
    m->AppendMessage("过时", 0, 0);
    // Six seconds later the newest message is no longer fresh, and ShowLatestMessage adds no line.
    now += 6;
    m->ShowLatestMessage();
    EXPECT_EQ(view.lines.size(), 2u);
}

TEST_F(TradeBarModel, DigestNewestFirstWithinSixteenHours)
{
    const DWORD t0 = now;
    // The first message is stamped 17 hours back, outside the digest's 16 hours. The 300-character
    // one is left out as well, and the digest lists the newest entry before the one from an hour
    // ago.
    now = t0 - 17 * 3600;
    m->AppendMessage("十七小时前", 0, 0);
    now = t0 - 3600;
    m->AppendMessage("一小时前", 0, 0);
    m->AppendMessage(std::string(300, 'y'), 0, 0);
    now = t0;
    m->AppendMessage("刚才", 0, 0);
    std::string d = m->MessageDigest(now);
    EXPECT_EQ(d.find("十七小时前"), std::string::npos);
    EXPECT_EQ(d.find("yyyy"), std::string::npos);
    ASSERT_NE(d.find("刚才"), std::string::npos);
    EXPECT_LT(d.find("刚才"), d.find("一小时前"));

    // a full ring of long messages does not overrun the digest
    for (int n = 0; n < 100; ++n)
        m->AppendMessage(std::string(180, static_cast<char>('a' + n % 26)), 0, 0);
    d = m->MessageDigest(now);
    EXPECT_GT(d.size(), 18000u);
}

TEST_F(TradeBarModel, TradeMessagesReachTheErrorLogButPasswordPacketsNeverTheLog)
{
    // A login packet: type 0x0100 from its first two bytes and length 32 at offset 2, with the
    // password text at offset 20. The log may hold a byte dump of the query packet but neither the
    // password nor the login packet's opening bytes.
    BYTE loginList[32] = {0x00, 0x01, 32, 0, 0, 0};
    std::memcpy(loginList + 20, "secret1", 7);
    m->ShowTradeMessage("登录失败", loginList, sizeof loginList);
    BYTE query[16] = {0x00, 0x40, 16};
    m->ShowTradeMessage("查询失败", query, sizeof query);
    std::string err = dir.read("TradeErrlog.txt");
    EXPECT_NE(err.find("登录失败"), std::string::npos);
    std::string log = dir.exists("log.txt") ? dir.read("log.txt") : "";
    EXPECT_NE(log.find("BinCode"), std::string::npos);
    EXPECT_EQ(log.find("secret1"), std::string::npos);
    EXPECT_EQ(log.find("00 01 20"), std::string::npos);
}

} // namespace

namespace {

// A gateway packet has an 18-byte header: the type at offset 0, the total length as a DWORD at
// offset 2, w8 at offset 8 and the account id at offset 16, followed by the body. For example, a
// 15-byte body gives a length of 33.
std::vector<uint8_t> GwPacket(WORD type, WORD w8, WORD accountId, const std::string& body)
{
    std::vector<uint8_t> p(18 + body.size(), 0);
    DWORD len = static_cast<DWORD>(p.size());
    std::memcpy(&p[0], &type, 2);
    std::memcpy(&p[2], &len, 4);
    std::memcpy(&p[8], &w8, 2);
    std::memcpy(&p[16], &accountId, 2);
    std::memcpy(p.data() + 18, body.data(), body.size());
    return p;
}

// a gateway's margin figures of one contract: its amount and count
std::string GwMarginFigures(int contract, double amount, DWORD count)
{
    // A 15-byte body: exchange '0' at offset 0, the contract index as int16 at 1, the amount as a
    // double at 3 and the count as a DWORD at 11.
    std::string body(15, '\0');
    body[0] = '0';
    const int16_t c = static_cast<int16_t>(contract);
    std::memcpy(&body[1], &c, 2);
    std::memcpy(&body[3], &amount, 8);
    std::memcpy(&body[11], &count, 4);
    return body;
}

TEST_F(TradeBarModel, GatewayStatementIsConfirmedAndFiguresKeepTwoSlots)
{
    int c = market.Add('0', "cu2507", 10.0, 5);
    std::size_t ai = AddAccount(11, "g1");
    {
        auto tAcc = TablesOf(m->Core()).LockAccounts();
        tAcc->m_arrAccount[ai].dAvailable = 100000;
    }
    // The window key packs the account index in the low word and the id in the high word. For
    // example, index 0 and id 11 give 0x000B0000.
    const DWORD key = DWORD(ai) | DWORD(11) << 16;
    // A statement for account 11 is put to the view once. With the answer 1, one confirmation
    // packet (0x1100) goes back.
    m->GatewayWindowPacket(key, GwPacket(0x1001, 0, 11, Utf8ToGbk("结算单内容")));
    EXPECT_EQ(view.settlementsAsked, 1);
    ASSERT_EQ(Count(0x1100), 1);
    // another account's statement is not this account's
    m->GatewayWindowPacket(key, GwPacket(0x1001, 0, 12, "x"));
    EXPECT_EQ(view.settlementsAsked, 1);

    const std::string body = GwMarginFigures(c, 2, 5);
    // w8 selects the margin slot. Slot 7 is outside the account's slots and changes nothing; slot
    // 1 takes the contract and the count 5.
    m->GatewayWindowPacket(key, GwPacket(0x8D00, 7, 11, body)); // a slot the account does not have
    m->GatewayWindowPacket(key, GwPacket(0x8D00, 1, 11, body));
    TRADEACCOUNT a = m->AccountAt(ai);
    EXPECT_EQ(+(a.awMarginContract[1]), c);
    EXPECT_EQ(+(a.adwMarginState[1]), 5u);
    double rate = 0;
    EXPECT_EQ(m->Margins().RequestMarginRate(ai, c, rate), 1);
    // The expected rate is 100000 / 2 / 5 / 5 = 2000: the available funds divided by the amount 2,
    // then by the two 5s, the count and the contract multiplier.
    EXPECT_DOUBLE_EQ(rate, 100000.0 / 2 / 5 / 5);
}

// The open order dialogs hear of new margin figures: a gateway account's figures for one of its
// slots and a CTP session's rates that came in; refused figures tell them nothing.
TEST_F(TradeBarModel, MarginFiguresThatArriveReachTheOrderDialogs)
{
    int c = market.Add('0', "cu2507", 10.0, 5);
    std::size_t ai = AddAccount(11, "g1");
    const DWORD key = DWORD(ai) | DWORD(11) << 16;
    const std::string body = GwMarginFigures(c, 2, 5);
    // Neither the missing slot nor the other account's packet reaches the dialogs. Only the
    // accepted figures do, and TN_MARGINDONE from the CTP side adds one more.
    m->GatewayWindowPacket(key, GwPacket(0x8D00, 7, 11, body)); // no such slot
    m->GatewayWindowPacket(key, GwPacket(0x8D00, 0, 12, body)); // another account's
    EXPECT_EQ(view.marginsArrived, 0);
    m->GatewayWindowPacket(key, GwPacket(0x8D00, 0, 11, body));
    EXPECT_EQ(view.marginsArrived, 1);
    m->OnTradeNotify(TN_MARGINDONE, 0);
    EXPECT_EQ(view.marginsArrived, 2);
}

} // namespace

namespace {

TEST_F(TradeBarModel, MarginRatesComeFromTheDaysCacheAndGoBackToIt)
{
    const std::time_t t = ClockNow();
    std::tm tm{};
    localtime_r(&t, &tm);
    // The cache is keyed by the trading day in the form year × 10000 + month × 100 + day. The
    // account's trading day is set to the same value.
    const DWORD today = static_cast<DWORD>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
    const std::size_t ai = AddAccount(11, "c1");
    {
        auto tAcc = TablesOf(m->Core()).LockAccounts();
        tAcc->m_arrAccount[ai].bBrokerType = 0x80; // a CTP account
        tAcc->m_arrAccount[ai].dwTradingDay = today;
    }
    MARGINRATE r{};
    std::memcpy(r.key,
                "\x31"
                "cu2507",
                7);
    r.dLongByMoney = 0.12;
    // A cache file holds the 4-byte day followed by one MARGINRATE record.
    auto cache = [&](DWORD day) {
        std::string b(4 + sizeof r, '\0');
        std::memcpy(b.data(), &day, 4);
        std::memcpy(b.data() + 4, &r, sizeof r);
        return b;
    };
    const std::string file = m->Margins().RatioCacheFile(ai);
    ASSERT_FALSE(file.empty());

    // another day's cache is not taken
    dir.write("VuZoved2/VmRatioc1_0.dat", cache(today - 1));
    m->OnAccountLoggedIn(ai);
    double rate = 0;
    EXPECT_FALSE(m->Rows().FindMarginRate(11, r.key, rate));

    // the day's cache is read once a run, at the first login, and written back when the bar goes
    m.reset();
    m = Make();
    ASSERT_EQ(AddAccount(11, "c1"), ai);
    {
        auto tAcc = TablesOf(m->Core()).LockAccounts();
        tAcc->m_arrAccount[ai].bBrokerType = 0x80;
        tAcc->m_arrAccount[ai].dwTradingDay = today;
    }
    dir.write("VuZoved2/VmRatioc1_0.dat", cache(today));
    m->OnAccountLoggedIn(ai);
    ASSERT_TRUE(m->Rows().FindMarginRate(11, r.key, rate));
    EXPECT_DOUBLE_EQ(rate, 0.12);
    // The file is emptied after loading, so the content checked after the reset can only come from
    // the model writing its rates back when it is destroyed.
    dir.write("VuZoved2/VmRatioc1_0.dat", "");
    m.reset();
    EXPECT_EQ(dir.read("VuZoved2/VmRatioc1_0.dat"), cache(today));
}

TEST_F(TradeBarModel, CancelledLoginWaitFailsTheAccountQuietlyAndTheBarGoes)
{
    TRADELOGINCHOICE c;
    c.strAccount = "30001";
    c.strPassword = "pw";
    c.nStation = 0; // a gateway station on a closed port: the link never comes up
    // An empty result means no error. The wait opens, one account is added and the dialog's
    // password copy is cleared.
    ASSERT_EQ(m->GroupLogin(c), "");
    ASSERT_EQ(view.waitsOpened, 1);
    ASSERT_EQ(m->AccountCount(), 1u);
    EXPECT_TRUE(c.strPassword.empty()); // the dialog's copy is wiped once the account holds it

    // Ending the wait fails the account with state 16 and adds no failure message. The frame step
    // (120, 0) is posted, and the next second removes the row.
    m->OnTradeNotify(TN_LOGINWAITENDED, 0);
    EXPECT_EQ(view.waitsClosed, 1);
    EXPECT_EQ(+(m->AccountAt(0).bState), 16);
    EXPECT_EQ(Messages("交易登录失败"), 0); // quiet
    ASSERT_EQ(view.steps.size(), 1u);
    EXPECT_EQ(view.steps[0], std::make_pair(120, 0));
    Second();
    EXPECT_EQ(m->AccountCount(), 0u);

    // a second login of the same id is no duplicate once the first is gone
    c.strAccount = "30001";
    c.strPassword = "pw";
    c.nStation = 0;
    EXPECT_EQ(m->GroupLogin(c), "");
}

} // namespace

namespace {

// Gives every contract the same expiry value, which tests set before each summary.
struct ExpiringMarket : tfake::Market {
    DWORD expiry = 0;
    DWORD ExpiryDate(int) override { return expiry; }
};

TEST(TradeBarExpiry, LongAndShortLinesShareTheColumns)
{
    // Both lines are compared in GBK, where the side character takes the two bytes at 31–32. Lots,
    // closable lots, expiry and days follow from byte 36 in right-aligned columns of 9, 10, 11 and
    // 7.
    const std::string l = Utf8ToGbk(CTradeBarModel::ExpiryLine("cu2507", false, 12, 10, 20250715, 3));
    const std::string s = Utf8ToGbk(CTradeBarModel::ExpiryLine("cu2507", true, 5, 5, 20250715, 3));
    ASSERT_EQ(l.size(), s.size());
    EXPECT_EQ(l.substr(31, 2), Utf8ToGbk("买"));
    EXPECT_EQ(s.substr(31, 2), Utf8ToGbk("卖"));
    EXPECT_EQ(l.substr(36), "       12        10   20250715      3\r\n");
    EXPECT_EQ(s.substr(36), "        5         5   20250715      3\r\n");
    const std::string h = CTradeBarModel::ExpiryHeader();
    EXPECT_EQ(h.substr(h.size() - 78), std::string(76, '-') + "\r\n");
}

TEST(TradeBarExpiry, OnlyPositionsWithinTheSetDaysAreListed)
{
    bvtest::TempProgramDir dir;
    ExpiringMarket market;
    int c = market.Add('0', "cu2507");
    View view;
    CTradeBarModel m(market, view, dir.path().string() + "/");
    TRADEPOSITION p = ZeroRecord<TRADEPOSITION>();
    std::memcpy(p.key, market.c[0].key, 7);
    p.wIndex = static_cast<WORD>(c);
    p.acc.wId = 11;
    SetField(p.szCode, "cu2507");
    // The long side shows 4 lots with 3 closable (one is frozen); the short side shows 2 and 2.
    p.nLong = 4;
    p.nLongFrozen = 1;
    p.nShort = 2;
    {
        auto tPos = TablesOf(m.Core()).LockPositions();
        tPos->m_arrPosition.Add(p);
    }
    TRADEBARSETTINGS set = m.Settings();
    set.nPosRemainDays = 10;
    m.SetSettings(set);
    // With nPosRemainDays at 10, an expiry ten days after the asked day is listed with 10. An
    // expiry eleven days away leaves the summary empty.
    market.expiry = 20240115;
    const std::string sum = m.ExpirySummary(11, 20240105);
    EXPECT_NE(sum.find("        4         3   20240115     10"), std::string::npos);
    EXPECT_NE(sum.find("        2         2   20240115     10"), std::string::npos);
    market.expiry = 20240116;
    EXPECT_EQ(m.ExpirySummary(11, 20240105), "");
    EXPECT_EQ(m.ExpirySummary(12, 20240105), ""); // another account's positions
}

} // namespace

TEST(TradeBarSplitClose, OlderLotsCloseFirstAndTheRestAsToday)
{
    struct Case {
        LONG volume, closable, today;
        bool split;
        LONG todayPart, olderPart;
    };
    // The older lots are closable − today. They close first, up to the volume, and the rest closes
    // as today's lots. For example, for 5 lots with 6 closable and 4 of today there are 2 older
    // lots, leaving 3 of today. The last case would need 3 of today where only 2 exist, so it
    // fails.
    const Case cases[] = {
        {5, 6, 4, true, 3, 2},  // 2 older lots, 4 of today
        {2, 6, 4, true, 0, 2},  // the older lots cover it
        {3, 3, 3, true, 3, 0},  // all of today
        {5, 4, 2, false, 0, 0}, // more than today's lots can take
    };
    for (const Case& c : cases) {
        LONG t = -1, o = -1;
        EXPECT_EQ(CTradeOrderDesk::SplitClose(c.volume, c.closable, c.today, t, o), c.split) << c.volume;
        if (c.split) {
            EXPECT_EQ(t, c.todayPart) << c.volume;
            EXPECT_EQ(o, c.olderPart) << c.volume;
        }
    }
}

TEST_F(TradeBarModel, ATriggerTakesNewConditionsOnlyWhileLive)
{
    int c = market.Add('0', "rb2405", 1.0);
    market.Quote(c, 3500, 3499, 3501, 3300, 3700);
    AddAccount(11, "a1");
    // the trigger order as the order dialog places it
    ORDERDLGVALUES d;
    d.nAccount = 0;
    std::memcpy(d.key, market.c[0].key, 9);
    d.strCode = "rb2405";
    d.nVolume = 2;
    d.dPrice = 3501;
    d.bCond = CF_TRIGGER | CF_TRAIL;
    d.dTrigger = 3520;
    d.dTrail = 5;
    // The dialog stores a trailing trigger at 3520 with a distance of 5. The test then marks its
    // trail as started, as the monitor would.
    ASSERT_TRUE(m->Orders().OnOrderDialogOk(d));
    auto trigger = [&] {
        auto tOrd = TablesOf(m->Core()).LockOrders();
        return tOrd->m_arrTrigger[0];
    };
    ASSERT_EQ(+trigger().dTrigger, 3520);
    {
        // the monitor has started following the trailing stop
        auto tOrd = TablesOf(m->Core()).LockOrders();
        tOrd->m_arrTrigger[0].o.bCond |= CF_TRAILSTARTED;
    }
    struct Step {
        BYTE cond;
        double trigger, trail, stopLoss, price;
        BYTE condAfter;
        double limitAfter;
    };
    // A modification keeps the started trail only when the distance stays the same. Volume 0 keeps
    // the 2 lots, and a stop-loss left unset keeps its stored 3400.
    const Step steps[] = {
        // same trailing distance: the started watch goes on; a stop-loss is added
        {CF_TRIGGER | CF_TRAIL | CF_STOPLOSS, 3530, 5, 3400, 3502,
         CF_TRIGGER | CF_TRAIL | CF_STOPLOSS | CF_TRAILSTARTED, 3502},
        // a new distance starts it again
        {CF_TRIGGER | CF_TRAIL, 3540, 6, 0, 3503, CF_TRIGGER | CF_TRAIL, 3503},
    };
    for (const Step& s : steps) {
        ORDERDLGVALUES md = d;
        md.nModifyIndex = 0;
        md.bCond = s.cond;
        md.dTrigger = s.trigger;
        md.nTriggerDirection = 1;
        md.dTrail = s.trail;
        md.dStopLoss = s.stopLoss;
        md.dPrice = s.price;
        md.nVolume = 0; // the ticket leaves lots alone while modifying
        ASSERT_TRUE(m->Orders().OnOrderDialogOk(md));
        const TRIGGERORDER t = trigger();
        EXPECT_EQ(+t.o.bCond, s.condAfter) << s.trigger;
        EXPECT_EQ(+t.dTrigger, s.trigger);
        EXPECT_EQ(+t.bDirection, 1);
        EXPECT_EQ(+t.o.dTrail, s.trail);
        EXPECT_EQ(+t.o.dPrice, s.limitAfter);
        EXPECT_EQ(+t.o.nVolume, 2);
    }
    EXPECT_EQ(+trigger().o.dStopLoss, 3400) << "a condition left unset keeps its stored price";
    // cancelled from the panel: a late modification changes nothing and says so
    {
        auto tOrd = TablesOf(m->Core()).LockOrders();
        // Once the trigger is cancelled, modifying it fails and adds the refusal message. So does
        // an index with no trigger, and the message count rises to two.
        tOrd->m_arrTrigger[0].bState |= TS_CANCELLED;
    }
    ORDERDLGVALUES late = d;
    late.nModifyIndex = 0;
    late.dTrigger = 3600;
    EXPECT_FALSE(m->Orders().OnOrderDialogOk(late));
    EXPECT_EQ(+trigger().dTrigger, 3540);
    EXPECT_EQ(Messages("触发单已经撤单或完成, 不能再修改!"), 1);
    late.nModifyIndex = 7; // gone
    EXPECT_FALSE(m->Orders().OnOrderDialogOk(late));
    EXPECT_EQ(Messages("触发单已经撤单或完成, 不能再修改!"), 2);
}

TEST_F(TradeBarModel, SeveralAccountsOrderUnderOneBatchWithTheirOwnLots)
{
    market.Add('0', "rb2405", 1.0);
    AddAccount(11, "a1");
    AddAccount(12, "a2");
    AddAccount(13, "a3");
    ORDERDLGVALUES d;
    // With nAccount at −1, each pair gives an account index and its lots. Index 1 has 0 lots and
    // gets no order, so two orders share one nonzero batch number.
    d.nKind = 0x81;
    d.nAccount = -1;
    std::memcpy(d.key, market.c[0].key, 9);
    d.strCode = "rb2405";
    d.dPrice = 3501;
    d.arrAccountLots = {{0, 2}, {2, 3}, {1, 0}};
    ASSERT_TRUE(m->Orders().OnOrderDialogOk(d));
    auto tOrd = TablesOf(m->Core()).LockOrders();
    auto& orders = tOrd->m_arrOrder;
    ASSERT_EQ(orders.GetSize(), 2u);
    const TRADEORDER a = orders[0], b = orders[1];
    EXPECT_EQ(+a.acc.wId, 11);
    EXPECT_EQ(+a.nVolume, 2);
    EXPECT_EQ(+b.acc.wId, 13);
    EXPECT_EQ(+b.nVolume, 3);
    EXPECT_NE(+a.dwBatch, 0u);
    EXPECT_EQ(+a.dwBatch, +b.dwBatch);
}

TEST_F(TradeBarModel, ArbitrageOrdersArePlacedForTheirAccountAndChangedOnlyWhileLive)
{
    const int a = market.Add('0', "rb2405", 1.0), b = market.Add('0', "rb2410", 1.0), other = market.Add('9', "xx01");
    market.Quote(a, 3500, 3499, 3501, 3300, 3700);
    market.Quote(b, 3450, 3448, 3452, 3200, 3600);
    AddAccount(11, "a1");
    ORDERDLGVALUES d;
    d.nKind = 0x40;
    d.nAccount = 0;
    std::memcpy(d.arb.leg[0].key, market.c[static_cast<std::size_t>(a)].key, 7);
    std::memcpy(d.arb.leg[1].key, market.c[static_cast<std::size_t>(other)].key, 7);
    d.arb.leg[0].nLots = d.arb.leg[1].nLots = 1;
    d.arb.nUnits = 2;
    d.arb.bFlags = CF_TRIGGER;
    // The buy spread is leg a's ask 3501 less leg b's bid 3448, which is 53. It is above the −100
    // limit, so the trigger waits and no insert packet goes out.
    d.arb.dLimit = -100; // the buy spread is 53: it waits
    // a leg on an exchange the account cannot trade: nothing is stored
    EXPECT_FALSE(m->Orders().OnOrderDialogOk(d));
    EXPECT_EQ(Messages("该帐户无交易编码"), 1);
    std::memcpy(d.arb.leg[1].key, market.c[static_cast<std::size_t>(b)].key, 7);
    ASSERT_TRUE(m->Orders().OnOrderDialogOk(d));
    auto rec = [&] {
        auto tOrd = TablesOf(m->Core()).LockOrders();
        EXPECT_EQ(tOrd->m_arrArb.GetSize(), 1u);
        return tOrd->m_arrArb[0];
    };
    EXPECT_EQ(+rec().acc.wId, 11);
    EXPECT_EQ(+rec().nUnits, 2);
    EXPECT_EQ(+rec().bState, 0) << "the trigger on the spread is not reached";
    EXPECT_EQ(Count(0x0800), 0);
    ORDERDLGVALUES md = d;
    md.nModifyIndex = 0;
    md.arb.nUnits = 5;
    md.arb.dLimit = -90;
    md.arb.bFlags = CF_TRIGGER | CF_STOPLOSS;
    md.arb.dStopLoss = -150;
    ASSERT_TRUE(m->Orders().OnOrderDialogOk(md));
    EXPECT_EQ(+rec().nUnits, 5);
    EXPECT_DOUBLE_EQ(+rec().dLimit, -90);
    EXPECT_EQ(+rec().bFlags, CF_TRIGGER | CF_STOPLOSS);
    {
        auto tOrd = TablesOf(m->Core()).LockOrders();
        // Setting 0x40 marks the arbitrage cancelled. The next modification fails, the units stay
        // at 5, and the refusal message appears once.
        tOrd->m_arrArb[0].bState |= 0x40; // cancelled from the panel
    }
    md.arb.nUnits = 9;
    EXPECT_FALSE(m->Orders().OnOrderDialogOk(md));
    EXPECT_EQ(+rec().nUnits, 5);
    EXPECT_EQ(Messages("套利单已经撤单或完成, 不能再修改!"), 1);
}
