// Day files: a restart in the middle of a trading day restores every table; damaged files load
// their sound records; a new trading day starts clean.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace tfake;

namespace {

struct DayFiles : ::testing::Test {
    bvtest::TempProgramDir dir;
    std::string tradeDir() const { return dir.path().string() + "/"; }

    void Setup(Desk& d, DWORD day = 20231115)
    {
        d.core.m_set.strTradeDir = tradeDir();
        d.core.SetTradingDay(day);
    }

    // One record in every table, stamped now.
    void Fill(Desk& d)
    {
        int c = d.market.Add('0', "rb2405");
        TRADEORDER o = d.Order(c, 7, OF_SELL, 3500, 2);
        o.dwTime = d.host.now;
        o.dwBatch = 41;
        d.Put(o);
        auto& t = TablesOf(d.core);
        TRADEPOSITION p = ZeroRecord<TRADEPOSITION>();
        p.nLong = 3;
        SetField(p.szCode, "rb2405");
        t.LockPositions()->m_arrPosition.Add(p);
        TRADEDEAL dl = ZeroRecord<TRADEDEAL>();
        dl.dwFillNo = 99;
        t.LockFills()->m_arrDeal.Add(dl);
        auto tOrd = t.LockOrders();
        TRIGGERORDER tr = NewTriggerOrder();
        tr.dwStoreTime = d.host.now;
        tr.dTrigger = 3600;
        tOrd->m_arrTrigger.Add(tr);
        TRADEORDER pk = NewTradeOrder();
        pk.dwSendTime = d.host.now;
        pk.nVolume = 9;
        tOrd->m_arrParked.Add(pk);
        ARBORDER a = ZeroRecord<ARBORDER>();
        a.nUnits = 4;
        a.dwStoreTime = d.host.now;
        a.leg[0].dwQuote = 12345; // an index slot: meaningless once stored
        tOrd->m_arrArb.Add(a);
        EXECORDER e = ZeroRecord<EXECORDER>();
        e.nVolume = 5;
        t.LockExec()->m_arrExec.Add(e);
    }
};

TEST_F(DayFiles, RestartInTheMiddleOfTheDayRestoresEveryTable)
{
    {
        Desk d;
        Setup(d);
        Fill(d);
        d.core.SetTradeSerial(321);
        EXPECT_TRUE(d.core.SaveDayFiles());
        EXPECT_EQ(d.host.lastTa, 321);
        EXPECT_EQ(d.core.GetDayWritten(), 20231115u);
    }
    for (const char* s : {"Wt", "Cc", "Cj", "Cf", "Ymd", "Taoli", "Exec"})
        EXPECT_TRUE(dir.exists(std::string("20231115") + s)) << s;
    EXPECT_EQ(dir.read("20231115Cc").size(), 291u);
    EXPECT_EQ(dir.read("20231115Taoli").size(), 298u);

    Desk d;
    Setup(d);
    EXPECT_TRUE(d.core.LoadDayFiles().empty());
    auto& t = TablesOf(d.core);
    ASSERT_EQ(t.LockOrders()->m_arrOrder.GetSize(), 1u);
    EXPECT_EQ(+t.LockOrders()->m_arrOrder[0].nVolume, 2);
    EXPECT_EQ(FieldText(t.LockOrders()->m_arrOrder[0].szCode), "rb2405");
    ASSERT_EQ(t.LockPositions()->m_arrPosition.GetSize(), 1u);
    EXPECT_EQ(+t.LockPositions()->m_arrPosition[0].nLong, 3);
    ASSERT_EQ(t.LockFills()->m_arrDeal.GetSize(), 1u);
    EXPECT_EQ(+t.LockFills()->m_arrDeal[0].dwFillNo, 99u);
    ASSERT_EQ(t.LockOrders()->m_arrTrigger.GetSize(), 1u);
    EXPECT_EQ(+t.LockOrders()->m_arrTrigger[0].dTrigger, 3600);
    EXPECT_EQ(+t.LockOrders()->m_arrTrigger[0].o.nRelated, -1);
    ASSERT_EQ(t.LockOrders()->m_arrParked.GetSize(), 1u);
    EXPECT_EQ(+t.LockOrders()->m_arrParked[0].nVolume, 9);
    ASSERT_EQ(t.LockOrders()->m_arrArb.GetSize(), 1u);
    EXPECT_EQ(+t.LockOrders()->m_arrArb[0].nUnits, 4);
    EXPECT_EQ(+t.LockOrders()->m_arrArb[0].leg[0].dwQuote, 0u);
    ASSERT_EQ(t.LockExec()->m_arrExec.GetSize(), 1u);
    EXPECT_EQ(+t.LockExec()->m_arrExec[0].nVolume, 5);
    // batch numbers continue after the highest stored one
    EXPECT_EQ(d.core.GetBatchNo(), 42u);
}

TEST_F(DayFiles, DamagedFilesLoadTheirWholeRecordsAndSaySo)
{
    // 600 bytes of positions: two whole records and a torn third
    std::string cc(600, '\0');
    cc[46] = 5;
    cc[291 + 46] = 6;
    // the code field of the second record has no terminator
    for (int i = 0; i < 31; ++i)
        cc[291 + 15 + i] = 'x';
    dir.write("20231115Cc", cc);
    dir.write("20231115Wt", std::string(199, 'z')); // not even one order

    Desk d;
    Setup(d);
    auto damaged = d.core.LoadDayFiles();
    EXPECT_EQ(damaged.size(), 2u);
    auto& t = TablesOf(d.core);
    ASSERT_EQ(t.LockPositions()->m_arrPosition.GetSize(), 2u);
    EXPECT_EQ(+t.LockPositions()->m_arrPosition[0].nLong, 5);
    EXPECT_EQ(+t.LockPositions()->m_arrPosition[1].nLong, 6);
    EXPECT_EQ(FieldText(t.LockPositions()->m_arrPosition[1].szCode).size(), 30u);
    EXPECT_EQ(t.LockOrders()->m_arrOrder.GetSize(), 0u);
    EXPECT_EQ(d.host.messages.size(), 2u);
    // the stored file is left as it was
    EXPECT_EQ(dir.read("20231115Cc").size(), 600u);
}

TEST_F(DayFiles, NewTradingDayStartsClean)
{
    {
        Desk d;
        Setup(d);
        Fill(d);
        d.core.SaveDayFiles();
    }
    Desk d;
    Setup(d);
    d.core.LoadDayFiles();
    EXPECT_EQ(TablesOf(d.core).LockPositions()->m_arrPosition.GetSize(), 1u);
    d.core.SetTradingDay(20231116);
    d.core.LoadDayFiles();
    auto& t = TablesOf(d.core);
    auto tt = t.LockTrading();
    EXPECT_EQ(tt.orders->m_arrOrder.GetSize() + tt.pos->m_arrPosition.GetSize() + tt.fills->m_arrDeal.GetSize() +
                  tt.orders->m_arrTrigger.GetSize() + tt.orders->m_arrParked.GetSize() + tt.orders->m_arrArb.GetSize() +
                  t.LockExec()->m_arrExec.GetSize(),
              0u);
    // the old day's files stay on disk
    EXPECT_TRUE(dir.exists("20231115Wt"));
}

TEST_F(DayFiles, SaveRules)
{
    Desk d;
    // no trading day: nothing loads, nothing is written but the serial
    d.core.m_set.strTradeDir = tradeDir();
    Fill(d);
    EXPECT_TRUE(d.core.LoadDayFiles().empty());
    d.core.SaveDayFiles();
    EXPECT_FALSE(dir.exists("0Wt"));
    EXPECT_EQ(d.host.taWrites, 1);

    // records of an earlier day only: the day's files are left as they are
    d.core.SetTradingDay(20231115);
    dir.write("20231115Wt", std::string(200, '\0'));
    d.host.now += 3 * 86400;
    d.core.SaveDayFiles();
    EXPECT_EQ(dir.read("20231115Wt").size(), 200u);
    EXPECT_FALSE(dir.exists("20231115Cc"));
    EXPECT_EQ(d.host.taWrites, 2);
}

TEST_F(DayFiles, NightSessionIsSavedAfterMidnight)
{
    Desk d;
    Setup(d);
    Fill(d);
    // orders placed at 21:30, saved at 01:00 the next calendar day
    DWORD evening = TradeDayStart(d.host.now) + 21 * 3600 + 1800;
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrOrder[0].dwTime = evening;
        tOrd->m_arrTrigger[0].dwStoreTime = evening;
        tOrd->m_arrParked[0].dwSendTime = evening;
        tOrd->m_arrArb[0].dwStoreTime = evening;
    }
    d.host.now = evening + 3 * 3600 + 1800;
    d.core.SaveDayFiles();
    EXPECT_TRUE(dir.exists("20231115Wt"));
}

TEST_F(DayFiles, RewriteOfOneDirtyTable)
{
    Desk d;
    Setup(d);
    Fill(d);
    d.core.MarkDirty(TT_ORDER);
    d.core.RewriteDayFile(TT_ORDER);
    EXPECT_EQ(dir.read("20231115Wt").size(), 200u);
    EXPECT_FALSE(TablesOf(d.core).LockOrders()->m_arrOrder.m_bDirty);
    // an empty dirty table removes its file
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrOrder.RemoveAll();
    }
    d.core.MarkDirty(TT_ORDER);
    d.core.RewriteDayFile(TT_ORDER);
    EXPECT_FALSE(dir.exists("20231115Wt"));
    // a clean table is not touched
    dir.write("20231115Cf", "keep");
    d.core.RewriteDayFile(TT_TRIGGER);
    EXPECT_EQ(dir.read("20231115Cf"), "keep");
}

TEST_F(DayFiles, TableStaysDirtyUntilItsFileIsWritten)
{
    Desk d;
    Setup(d);
    // the trade directory is not there yet: the write fails
    d.core.m_set.strTradeDir = tradeDir() + "missing/";
    Fill(d);
    d.core.MarkDirty(TT_ORDER);
    EXPECT_FALSE(d.core.SaveDayFiles());
    EXPECT_TRUE(TablesOf(d.core).LockOrders()->m_arrOrder.m_bDirty);
    d.core.RewriteDayFile(TT_ORDER);
    EXPECT_TRUE(TablesOf(d.core).LockOrders()->m_arrOrder.m_bDirty);

    // once the directory is there, the next rewrite writes it
    std::filesystem::create_directory(tradeDir() + "missing");
    d.core.RewriteDayFile(TT_ORDER);
    EXPECT_FALSE(TablesOf(d.core).LockOrders()->m_arrOrder.m_bDirty);
    EXPECT_TRUE(dir.exists("missing/20231115Wt"));
}

// A restart within the day, with or without the saved serial: new orders never take a reference
// that a stored order of the day already has, so a confirmation lands on the new record only.
TEST_F(DayFiles, SerialContinuesAfterTheDaysStoredOrders)
{
    std::vector<DWORD> refs;
    WORD saved = 0;
    {
        Desk d;
        Setup(d);
        int c = d.market.Add('0', "rb2405");
        d.AddAccount(7, false);
        for (int k = 0; k < 3; ++k) {
            TRADEORDER o = d.Order(c, 7, 0, 3500, 1);
            d.core.SendOrder(d.Put(o));
        }
        for (std::size_t i = 0; i < d.Orders(); ++i)
            refs.push_back(d.At(i).dwRef);
        ASSERT_TRUE(d.core.SaveDayFiles());
        saved = d.host.lastTa;
        // "TaIndex" is the same counter the orders drew from
        EXPECT_EQ(saved, d.core.PeekPacketSerial());
    }
    for (bool withSaved : {false, true}) {
        SCOPED_TRACE(withSaved ? "TaIndex restored" : "TaIndex lost");
        Desk d;
        Setup(d);
        int c = d.market.Add('0', "rb2405");
        d.AddAccount(7, false);
        if (withSaved)
            d.core.SetTradeSerial(saved);
        d.core.LoadDayFiles();
        ASSERT_EQ(d.Orders(), 3u);
        std::size_t i = d.Put(d.Order(c, 7, 0, 3501, 1));
        ASSERT_TRUE(d.core.SendOrder(i));
        const DWORD ref = d.At(i).dwRef;
        for (DWORD old : refs)
            EXPECT_NE(ref, old);
    }
}

} // namespace

namespace {

WORD KeyOf(Desk& d, std::size_t index) { return TablesOf(d.core).LockAccounts()->m_arrAccount[index].wKey; }
// The prices of the orders and triggers that name the account's key.
std::vector<double> PricesOf(Desk& d, WORD key)
{
    std::vector<double> v;
    auto tOrd = TablesOf(d.core).LockOrders();
    for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i)
        if (tOrd->m_arrOrder[i].acc.wId == key) {
            const double price = tOrd->m_arrOrder[i].dPrice; // packed: copied
            v.push_back(price);
        }
    for (std::size_t i = 0; i < tOrd->m_arrTrigger.GetSize(); ++i)
        if (tOrd->m_arrTrigger[i].o.acc.wId == key) {
            const double price = tOrd->m_arrTrigger[i].dTrigger;
            v.push_back(price);
        }
    return v;
}

} // namespace

// Accounts logged in without a number all have id 0. After a restart on the same day each one's
// orders and triggers come back to its own investor, whoever logs in first and whether it logs in
// before or after the files are read; records a file stored under id 0 without saying whose (an
// older file) go to no account logged in without a number.
TEST_F(DayFiles, RecordsOfAccountsWithoutANumberComeBackToTheirOwnInvestor)
{
    const std::vector<std::pair<std::string, double>> owners = {{"10001", 3500}, {"10002", 3600}};
    {
        Desk d;
        Setup(d);
        const int c = d.market.Add('0', "rb2405");
        for (const auto& [investor, price] : owners) {
            const WORD key = KeyOf(d, d.AddAccount(0, true, investor.c_str()));
            TRADEORDER o = d.Order(c, key, OF_SELL, price, 1);
            o.dwTime = d.host.now;
            d.Put(o);
            TRIGGERORDER t = NewTriggerOrder();
            t.o = o;
            t.dwStoreTime = d.host.now;
            t.dTrigger = price + 1;
            TablesOf(d.core).LockOrders()->m_arrTrigger.Add(t);
        }
        // the first leaves before the save: its records stay its own
        TablesOf(d.core).LockAccounts()->m_arrAccount.RemoveAt(0);
        ASSERT_TRUE(d.core.SaveDayFiles());
    }
    for (const bool newcomerFirst : {true, false}) {
        SCOPED_TRACE(newcomerFirst ? "a newcomer logged in before the files are read" : "files read first");
        Desk d;
        Setup(d);
        d.market.Add('0', "rb2405");
        WORD newcomer = 0;
        if (newcomerFirst)
            newcomer = KeyOf(d, d.AddAccount(0, true, "10003"));
        d.core.LoadDayFiles();
        if (!newcomerFirst)
            newcomer = KeyOf(d, d.AddAccount(0, true, "10003"));
        ASSERT_EQ(d.Orders(), 2u);
        EXPECT_TRUE(PricesOf(d, newcomer).empty());
        for (std::size_t k = owners.size(); k-- > 0;) {
            const auto& [investor, price] = owners[k];
            const WORD key = KeyOf(d, d.AddAccount(0, true, investor.c_str()));
            EXPECT_EQ(PricesOf(d, key), (std::vector<double>{price, price + 1})) << investor;
        }
    }

    // the same files as an older version left them: no word of whose the id 0 records are
    ASSERT_TRUE(dir.exists("20231115Zh"));
    std::filesystem::remove(tradeDir() + "20231115Zh");
    Desk d;
    Setup(d);
    d.core.LoadDayFiles();
    ASSERT_EQ(d.Orders(), 2u);
    const WORD newcomer = KeyOf(d, d.AddAccount(0, true, "10003"));
    EXPECT_TRUE(PricesOf(d, newcomer).empty());
}

namespace {

// An investor who logged in with its number (5) and, in a later run of the same day, without one
// owns both sets of records at the next start, with or without its number and whether it logs in
// before or after the files are read.
TEST_F(DayFiles, AnInvestorsRecordsWithAndWithoutItsNumberAreAllItsOwn)
{
    const int day = 20231115;
    {
        Desk d;
        Setup(d, day);
        const int c = d.market.Add('0', "rb2405");
        TRADEORDER o = d.Order(c, KeyOf(d, d.AddAccount(5, true, "10001")), OF_SELL, 3500, 1);
        o.dwTime = d.host.now;
        d.Put(o);
        ASSERT_TRUE(d.core.SaveDayFiles());
    }
    {
        Desk d;
        Setup(d, day);
        const int c = d.market.Add('0', "rb2405");
        const WORD key = KeyOf(d, d.AddAccount(0, true, "10001"));
        d.core.LoadDayFiles();
        TRADEORDER o = d.Order(c, key, OF_SELL, 3600, 1);
        o.dwTime = d.host.now;
        d.Put(o);
        ASSERT_TRUE(d.core.SaveDayFiles());
    }
    for (const WORD id : {WORD{5}, WORD{0}})
        for (const bool first : {true, false}) {
            SCOPED_TRACE(testing::Message() << "number " << id << (first ? ", logged in first" : ", files read first"));
            Desk d;
            Setup(d, day);
            d.market.Add('0', "rb2405");
            std::size_t at = 0;
            if (first)
                at = d.AddAccount(id, true, "10001");
            d.core.LoadDayFiles();
            if (!first)
                at = d.AddAccount(id, true, "10001");
            std::vector<double> prices = PricesOf(d, KeyOf(d, at));
            std::sort(prices.begin(), prices.end());
            EXPECT_EQ(prices, (std::vector<double>{3500, 3600}));
        }
}

// A damaged order file whose records name 65536 different accounts: the load gives up the records of
// accounts past the first thousand and says so, and a login right after takes its key at once and
// none of those records.
TEST_F(DayFiles, AFileNamingEveryAccountWordLoadsAndLetsALoginThrough)
{
    {
        Desk d;
        Setup(d);
        const int c = d.market.Add('0', "rb2405");
        std::string wt;
        for (unsigned w = 0; w < 0x10000; ++w) {
            TRADEORDER o = d.Order(c, static_cast<WORD>(w), OF_SELL, 3500, 1);
            o.dwTime = d.host.now;
            wt.append(reinterpret_cast<const char*>(&o), sizeof o);
        }
        dir.write("20231115Wt", wt);
    }
    Desk d;
    Setup(d);
    d.market.Add('0', "rb2405");
    d.core.LoadDayFiles();
    EXPECT_EQ(d.Orders(), 1000u);
    bool said = false;
    for (const std::string& m : d.host.messages)
        said = said || m.find("其余帐户的64536条记录已略去") != std::string::npos;
    EXPECT_TRUE(said);
    const WORD key = KeyOf(d, d.AddAccount(0, true, "10001"));
    EXPECT_TRUE(PricesOf(d, key).empty());
}

// One line of the day's owners file: a stored word and the broker and investor whose it is.
std::string OwnerLine(WORD word, const char* investor)
{
    std::string line(21, '\0');
    std::memcpy(line.data(), &word, 2);
    std::memcpy(line.data() + 3, investor, std::strlen(investor));
    return line;
}

// A damaged day whose order and trigger files hold 1200 accounts' junk ahead of the trader's own
// records (an order and a trigger still waiting). Whoever names the trader's word (the owners file,
// or the number it logs in with, before or after the files are read), the load keeps its records,
// the trigger keeps watching, and the save and the next load keep them too.
TEST_F(DayFiles, JunkAccountsAheadOfATradersOwnTakeNoneOfItsRecords)
{
    struct Case {
        WORD id;            // the number the trader logs in with (0 none)
        WORD word;          // the word its records are stored under
        bool ownersFile;    // the owners file names the word
        bool loggedInFirst; // logged in before the files are read
        const char* name;
    };
    for (const Case& k : {Case{0, 0x7000, true, true, "owners file, logged in first"},
                          Case{0, 0x7000, true, false, "owners file, files read first"},
                          Case{5, 5, false, true, "its number, no owners file"},
                          Case{5, 5, true, false, "its number in the owners file, files read first"}}) {
        SCOPED_TRACE(k.name);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("20231115", 0) == 0)
                std::filesystem::remove(e.path());
        std::string wt, cf;
        {
            Desk d;
            Setup(d);
            const int c = d.market.Add('0', "rb2405");
            const auto add = [&](WORD word, double price) {
                TRADEORDER o = d.Order(c, word, OF_SELL, price, 1);
                o.dwTime = d.host.now;
                wt.append(reinterpret_cast<const char*>(&o), sizeof o);
                TRIGGERORDER t = NewTriggerOrder();
                t.o = o;
                t.dwStoreTime = d.host.now;
                t.dTrigger = price + 1;
                cf.append(reinterpret_cast<const char*>(&t), sizeof t);
            };
            for (WORD w = 0x1000; w < 0x1000 + 1200; ++w)
                add(w, 3000);
            add(k.word, 3500);
        }
        dir.write("20231115Wt", wt);
        dir.write("20231115Cf", cf);
        if (k.ownersFile)
            dir.write("20231115Zh", OwnerLine(k.word, "10001"));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run ? "after the save" : "the damaged files");
            Desk d;
            Setup(d);
            d.market.Add('0', "rb2405");
            std::size_t at = 0;
            if (k.loggedInFirst || run)
                at = d.AddAccount(k.id, true, "10001");
            d.core.LoadDayFiles();
            if (!k.loggedInFirst && !run)
                at = d.AddAccount(k.id, true, "10001");
            const WORD key = KeyOf(d, at);
            EXPECT_EQ(PricesOf(d, key), (std::vector<double>{3500, 3501}));
            {
                auto tOrd = TablesOf(d.core).LockOrders();
                for (std::size_t i = 0; i < tOrd->m_arrTrigger.GetSize(); ++i) {
                    if (tOrd->m_arrTrigger[i].o.acc.wId == key) {
                        EXPECT_TRUE(tOrd->m_arrTrigger[i].IsWatching());
                    }
                }
            }
            ASSERT_TRUE(d.core.SaveDayFiles());
        }
    }
}

// The damaged files left out the records of an account with a number that logs in only later (no
// owners file names it): the files that lost them are not written over while it is known, the
// others are.
TEST_F(DayFiles, AFileThatLeftOutAKnownAccountsRecordsIsNotWrittenOver)
{
    std::string wt;
    {
        Desk d;
        Setup(d);
        const int c = d.market.Add('0', "rb2405");
        for (WORD w = 0x1000; w < 0x1000 + 1200; ++w) {
            TRADEORDER o = d.Order(c, w, OF_SELL, 3000, 1);
            o.dwTime = d.host.now;
            wt.append(reinterpret_cast<const char*>(&o), sizeof o);
        }
        TRADEORDER own = d.Order(c, 7, OF_SELL, 3700, 1);
        own.dwTime = d.host.now;
        wt.append(reinterpret_cast<const char*>(&own), sizeof own);
    }
    dir.write("20231115Wt", wt);
    Desk d;
    Setup(d);
    const int c = d.market.Add('0', "rb2405");
    d.core.LoadDayFiles();
    const WORD key = KeyOf(d, d.AddAccount(7, true, "10007"));
    EXPECT_TRUE(PricesOf(d, key).empty()); // left out at the load
    TRIGGERORDER t = NewTriggerOrder();
    t.o = d.Order(c, key, OF_SELL, 3800, 1);
    t.dwStoreTime = d.host.now;
    TablesOf(d.core).LockOrders()->m_arrTrigger.Add(t);
    d.core.MarkDirty(TT_ORDER);
    d.core.SaveDayFiles();
    d.core.RewriteDayFile(TT_ORDER);
    EXPECT_TRUE(dir.read("20231115Wt") == wt); // as the damaged file had it
    EXPECT_EQ(dir.read("20231115Cf").size(), sizeof(TRIGGERORDER));
    bool said = false;
    for (const std::string& m : d.host.messages)
        said = said || m.find("20231115Wt读入时略去了已知帐户的记录") != std::string::npos;
    EXPECT_TRUE(said);
}

// The day switch's note names, per account, the trigger orders still watching (for their price or
// the stops of their fill), as the logout's note does: one whose order is at the front, or one
// finished, waits for nothing.
TEST_F(DayFiles, TheDaySwitchNoteCountsTheTriggersStillWatching)
{
    Desk d;
    Setup(d);
    const int c = d.market.Add('0', "rb2405");
    const WORD key = KeyOf(d, d.AddAccount(5, true, "10001"));
    const struct {
        BYTE state;
        bool watching;
    } states[] = {{0, true},
                  {1, true},
                  {TS_WATCHING, true},
                  {TS_OWNSENT, false},
                  {TS_OWNACCEPTED, false},
                  {TS_STOPSENT, false},
                  {TS_STOPACCEPTED, false},
                  {TS_HANDSENT, false},
                  {TS_POSSTOP, false},
                  {TS_CANCELLED, false},
                  {TS_FINISHED | TS_WATCHING, false}};
    std::size_t watching = 0;
    for (const auto& k : states) {
        TRIGGERORDER t = NewTriggerOrder();
        t.o = d.Order(c, key, OF_SELL, 3500, 1);
        t.bState = k.state;
        t.dwStoreTime = d.host.now;
        TablesOf(d.core).LockOrders()->m_arrTrigger.Add(t);
        watching += k.watching;
    }
    ASSERT_TRUE(d.core.SwitchTradingDay(20231116));
    const std::string note = d.core.TakeSetAsideNote();
    EXPECT_NE(note.find("帐户10001的" + std::to_string(watching) + "个本地委托"), std::string::npos) << note;
}

} // namespace
