// Day files: a restart in the middle of a trading day restores every table; damaged files load
// their sound records; a new trading day starts clean.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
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
        said = said || m.find("其余帐户的64536条记录本次略去") != std::string::npos;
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

// The day's order and trigger files with the owners file, as the program writes them: each record of
// the two files as "owner|record" (the owner the owners file names for its word, or "#word" for a word
// it names none for), the record's account word cleared.
std::multiset<std::string> OwnedRecords(const bvtest::TempProgramDir& dir)
{
    std::map<WORD, std::string> owners;
    const std::string zh = dir.exists("20231115Zh") ? dir.read("20231115Zh") : std::string();
    for (std::size_t at = 0; at + 21 <= zh.size(); at += 21) {
        WORD w;
        std::memcpy(&w, zh.data() + at, 2);
        owners.emplace(w, std::string(zh.c_str() + at + 3));
    }
    std::multiset<std::string> records;
    for (const auto& [suffix, size] : {std::pair<const char*, std::size_t>{"Wt", 200}, {"Cf", 237}}) {
        const std::string bytes =
            dir.exists(std::string("20231115") + suffix) ? dir.read(std::string("20231115") + suffix) : std::string();
        for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
            std::string rec = bytes.substr(at, size);
            WORD w;
            std::memcpy(&w, rec.data() + 12, 2); // the account reference: a hint, then the word
            std::fill_n(rec.begin() + 10, 4, '\0');
            if (size == 200)
                std::fill_n(rec.begin() + 160, 2, '\0'); // a link by index follows its record's place
            const auto o = owners.find(w);
            records.insert((o == owners.end() ? "#" + std::to_string(w) : o->second) + "|" + rec);
        }
    }
    return records;
}

bool Includes(const std::multiset<std::string>& all, const std::multiset<std::string>& part)
{
    return std::includes(all.begin(), all.end(), part.begin(), part.end());
}

// How a day's files came to be damaged.
enum class Damage {
    JunkAhead,
    JunkBehind,
    NamedJunkAhead,
    NamedJunkBehind,
    NamedJunkInOrders, // ahead of the trader's order; the trigger file is sound
    ManyTriggers,
    OwnersCut,
    OwnersEmpty,
    OwnersGarbled
};

// A trader (10001, logged in with its number 5 or without one) has an order and a waiting trigger in a
// damaged day: 1200 accounts' junk ahead of or behind its records (with owners lines or without), a
// trigger file of more than 32,767 records with its own behind them, or an owners file cut, emptied
// or garbled after the save. At the start its records are shown and the trigger watches and fires;
// the damage is told once; a trigger placed in the run is in the files after the minute's rewrite and
// the save, and back at the next start; and no record of the files goes, nor becomes another's.
TEST_F(DayFiles, ADamagedDayTakesNoneOfATradersRecords)
{
    struct Case {
        Damage damage;
        const char* name;
        const char* told; // what the note of the damage says
    };
    const Case cases[] = {
        {Damage::JunkAhead, "junk ahead", "个帐户"},
        {Damage::JunkBehind, "junk behind", "个帐户"},
        {Damage::NamedJunkAhead, "junk with owners lines ahead", "个帐户"},
        {Damage::NamedJunkBehind, "junk with owners lines behind", "个帐户"},
        {Damage::NamedJunkInOrders, "junk with owners lines in the order file", "个帐户"},
        {Damage::ManyTriggers, "over 32767 triggers", "20231115Cf超过32767条记录"},
        {Damage::OwnersCut, "owners file cut", "20231115Zh已损坏"},
        {Damage::OwnersEmpty, "owners file empty", "20231115Zh已损坏"},
        {Damage::OwnersGarbled, "owners file garbled", "20231115Zh已损坏"},
    };
    const auto record = [](const auto& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); };
    const auto owner = [](WORD word, const std::string& investor) { return OwnerLine(word, investor.c_str()); };
    for (const Case& k : cases)
        for (const WORD id : {WORD{0}, WORD{5}})
            for (const bool loggedInFirst : {true, false}) {
                SCOPED_TRACE(testing::Message() << k.name << (id ? ", with its number" : ", without a number")
                                                << (loggedInFirst ? ", logged in first" : ", files read first"));
                for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                    if (e.path().filename().string().rfind("20231115", 0) == 0)
                        std::filesystem::remove(e.path());
                std::multiset<std::string> before;
                {
                    Desk d;
                    Setup(d);
                    const int c = d.market.Add('0', "rb2405");
                    const auto order = [&](WORD word, double price) {
                        TRADEORDER o = d.Order(c, word, 0, price, 1);
                        o.dwTime = d.host.now;
                        return o;
                    };
                    const auto trigger = [&](WORD word, double price) {
                        TRIGGERORDER t = NewTriggerOrder();
                        t.o = order(word, price);
                        t.o.bCond = CF_TRIGGER; // a buy at or below its trigger price
                        t.dwStoreTime = d.host.now;
                        t.dTrigger = price + 1;
                        return t;
                    };
                    // the trader's own: the order its first trigger sent (linked to it by the trigger's
                    // index in the file) and a second trigger still waiting
                    const auto own = [&](WORD word, SHORT firedAt) {
                        TRADEORDER o = order(word, 3500);
                        o.bLinkKind = LK_TRIGGER;
                        o.nLinkIndex = firedAt;
                        TRIGGERORDER fired = trigger(word, 3500);
                        fired.bState = TS_OWNSENT;
                        return std::make_tuple(o, fired, trigger(word, 3502));
                    };
                    const bool owners = k.damage >= Damage::OwnersCut;
                    if (owners) {
                        // the files of a run of the trader's, as it saved them
                        const WORD key = KeyOf(d, d.AddAccount(id, true, "10001"));
                        const auto [o, fired, waiting] = own(key, 0);
                        d.Put(o);
                        TablesOf(d.core).LockOrders()->m_arrTrigger.Add(fired);
                        TablesOf(d.core).LockOrders()->m_arrTrigger.Add(waiting);
                        ASSERT_TRUE(d.core.SaveDayFiles());
                    } else {
                        // the trader's word: its number, or one the owners file names for it
                        const WORD word = id ? id : 0x7000;
                        const bool named = k.damage == Damage::NamedJunkAhead || k.damage == Damage::NamedJunkBehind ||
                                           k.damage == Damage::NamedJunkInOrders;
                        const bool traderBehind = k.damage != Damage::JunkBehind && k.damage != Damage::NamedJunkBehind;
                        std::string wt, cf, zh;
                        if (k.damage == Damage::ManyTriggers) {
                            for (std::size_t n = 0; n < 0x7FFF + 100; ++n)
                                cf += record(trigger(0x1000, 3000));
                        } else {
                            for (WORD w = 0x1000; w < 0x1000 + 1200; ++w) {
                                wt += record(order(w, 3000));
                                if (k.damage != Damage::NamedJunkInOrders)
                                    cf += record(trigger(w, 3000));
                                if (named)
                                    zh += owner(w, "J" + std::to_string(w));
                            }
                        }
                        // a trigger file that only damage made longer than an index names holds the
                        // one that sent the order ahead of the junk (the index names it), the waiting
                        // one behind
                        const bool many = k.damage == Damage::ManyTriggers;
                        const auto [o, fired, waiting] =
                            own(word, static_cast<SHORT>(traderBehind && !many ? cf.size() / sizeof(TRIGGERORDER) : 0));
                        wt = traderBehind ? wt + record(o) : record(o) + wt;
                        if (many)
                            cf = record(fired) + cf + record(waiting);
                        else
                            cf = traderBehind ? cf + record(fired) + record(waiting)
                                              : record(fired) + record(waiting) + cf;
                        zh = traderBehind ? zh + owner(word, "10001") : owner(word, "10001") + zh;
                        dir.write("20231115Wt", wt);
                        dir.write("20231115Cf", cf);
                        // the owners file and its copy, as the program writes them
                        dir.write("20231115Zh", zh);
                        dir.write("20231115Zh2", zh);
                    }
                    before = OwnedRecords(dir);
                    std::string zh = dir.read("20231115Zh");
                    if (k.damage == Damage::OwnersCut)
                        zh.resize(zh.size() - 10);
                    else if (k.damage == Damage::OwnersEmpty)
                        zh.clear();
                    else if (k.damage == Damage::OwnersGarbled)
                        for (std::size_t i = 0; i < zh.size(); ++i)
                            zh[i] = static_cast<char>(0xA5 ^ (i * 37));
                    dir.write("20231115Zh", zh);
                }
                for (int run = 0; run < 2; ++run) {
                    SCOPED_TRACE(run ? "the next start" : "the damaged day");
                    Desk d;
                    Setup(d);
                    const int c = d.market.Add('0', "rb2405");
                    std::size_t at = 0;
                    if (loggedInFirst || run)
                        at = d.AddAccount(id, true, "10001");
                    d.core.LoadDayFiles();
                    if (!loggedInFirst && !run)
                        at = d.AddAccount(id, true, "10001");
                    const WORD key = KeyOf(d, at);
                    std::vector<double> prices = PricesOf(d, key);
                    std::sort(prices.begin(), prices.end());
                    const std::vector<double> own =
                        run ? std::vector<double>{3500, 3501, 3503, 3601} : std::vector<double>{3500, 3501, 3503};
                    EXPECT_EQ(prices, own);
                    std::size_t watching = 0;
                    {
                        auto tOrd = TablesOf(d.core).LockOrders();
                        for (std::size_t i = 0; i < tOrd->m_arrTrigger.GetSize(); ++i)
                            if (tOrd->m_arrTrigger[i].o.acc.wId == key)
                                watching += tOrd->m_arrTrigger[i].IsWatching();
                    }
                    EXPECT_EQ(watching, run ? 2u : 1u);
                    {
                        // the sent order still names the trigger that sent it
                        auto tOrd = TablesOf(d.core).LockOrders();
                        std::size_t linked = 0;
                        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
                            const TRADEORDER& o = std::as_const(tOrd->m_arrOrder)[i];
                            if (o.acc.wId != key)
                                continue;
                            if (!tOrd->m_arrTrigger.IsValid(o.nLinkIndex))
                                continue;
                            const TRIGGERORDER& t = std::as_const(tOrd->m_arrTrigger)[std::size_t(o.nLinkIndex)];
                            linked += t.o.acc.wId == key && t.dTrigger == 3501;
                        }
                        EXPECT_EQ(linked, 1u);
                    }
                    if (run) {
                        // the price comes down through both: each fires through the trader's session
                        d.market.Quote(c, 3500, 3499, 3501, 3000, 4000);
                        d.core.OnQuotePush();
                        EXPECT_EQ(d.ctp.inserted.size(), 2u);
                        break;
                    }
                    const auto told = std::count_if(d.host.messages.begin(), d.host.messages.end(),
                                                    [&](const std::string& m) { return m.find(k.told) != m.npos; });
                    EXPECT_EQ(told, 1) << testing::PrintToString(d.host.messages);
                    for (const std::string& m : d.host.messages)
                        EXPECT_EQ(m.find("数值越界"), m.npos) << m;

                    // a trigger placed in the run: on disk after the minute's rewrite and after the save
                    TRIGGERORDER t = NewTriggerOrder();
                    t.o = d.Order(c, key, 0, 3600, 1);
                    t.o.bCond = CF_TRIGGER;
                    t.o.dwTime = d.host.now;
                    t.dwStoreTime = d.host.now;
                    t.dTrigger = 3601;
                    ASSERT_TRUE(d.core.AddTrigger(t));
                    EXPECT_LE(TablesOf(d.core).LockOrders()->m_arrTrigger.GetSize(), 0x7FFFu)
                        << "the run's trigger has a place no link can name";
                    d.core.RewriteDayFile(TT_TRIGGER);
                    std::multiset<std::string> after = OwnedRecords(dir);
                    EXPECT_TRUE(Includes(after, before)) << "the minute's rewrite lost records or their owners";
                    EXPECT_EQ(after.size(), before.size() + 1);
                    ASSERT_TRUE(d.core.SaveDayFiles());
                    after = OwnedRecords(dir);
                    EXPECT_TRUE(Includes(after, before)) << "the save lost records or their owners";
                    EXPECT_EQ(after.size(), before.size() + 1);
                }
            }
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
