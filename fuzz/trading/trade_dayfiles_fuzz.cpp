// Fuzzes the trade day files as a user may receive or damage them. The input either is the day's
// seven files itself (order, position, fill, trigger, parked, arbitrage and exercise file), or is a
// list of byte edits to a sound day of every kind of record, which reaches any field of any record
// with a short input. The files are loaded, quotes are pushed through the local monitor, and every
// table is walked the way the trade bar walks it (closable volumes, cancels, confirmation and fill
// texts, order changes carried over to their records), then saved again.
#include "tests/trading/support/TradeCoreAccess.h"
#include "tests/trading/support/TradeFakes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tfake;

namespace {

constexpr DWORD kDay = 20231115;

const std::string& TradeDir()
{
    static const std::string dir = [] {
        // memory-backed where there is one: the saves sync every file they write
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                               : std::filesystem::temp_directory_path();
        auto p = base / ("bv_dayfiles_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p.string() + "/";
    }();
    // gone again when the run ends
    static const struct Remove {
        ~Remove()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } remove;
    return dir;
}

template <class T>
std::string Raw(const T& r)
{
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

struct Day {
    Desk d;
    int rb = d.market.Add('0', "rb2405", 1.0, 10);
    int ru = d.market.Add('0', "ru2405", 5.0, 10);
    int m = d.market.Add('1', "m2405");
    int ic = d.market.Add('3', "IC2405", 0.2, 200);

    Day()
    {
        d.core.m_set.strTradeDir = TradeDir();
        d.core.SetTradingDay(kDay);
        // account ids 0 and 1 trade through the gateway, 2 through a CTP session
        d.AddAccount(0, false);
        d.AddAccount(1, false);
        d.AddAccount(2, true);
    }

    TRADEORDER Order(int c, WORD acc, BYTE flags, double price, LONG volume, char status, LONG filled)
    {
        TRADEORDER o = d.Order(c, acc, flags, price, volume);
        o.cStatus = status;
        o.nFilled = filled;
        o.nWorking = volume - filled;
        o.dFillPrice = filled ? price : 0;
        o.dwOrderNo = 100 + static_cast<DWORD>(volume);
        o.dwTime = o.dwSendTime = d.host.now;
        o.dwBatch = 1;
        return o;
    }
    TRADEPOSITION Position(int c, WORD acc, LONG nLong, LONG longToday, LONG nShort)
    {
        TRADEPOSITION p = ZeroRecord<TRADEPOSITION>();
        std::memcpy(p.key, d.market.c[static_cast<std::size_t>(c)].key, 7);
        p.acc.wId = acc;
        p.cExchange = static_cast<char>(p.key[0]);
        SetField(p.szCode, d.market.c[static_cast<std::size_t>(c)].code.c_str());
        p.nLong = nLong;
        p.nLongToday = longToday;
        p.nShort = nShort;
        p.dLongOpen = p.dLongHold = p.dShortOpen = p.dShortHold = 3500;
        return p;
    }
    TRADEDEAL Fill(int c, WORD acc, BYTE flags, LONG volume, DWORD no)
    {
        TRADEDEAL x = ZeroRecord<TRADEDEAL>();
        std::memcpy(x.key, d.market.c[static_cast<std::size_t>(c)].key, 7);
        x.acc.wId = acc;
        x.cExchange = static_cast<char>(x.key[0]);
        SetField(x.szCode, d.market.c[static_cast<std::size_t>(c)].code.c_str());
        x.bFlags = flags;
        x.dPrice = 3500;
        x.nVolume = volume;
        x.dwFillNo = no;
        x.dwTime = d.host.now;
        return x;
    }
    TRIGGERORDER Trigger(int c, WORD acc, BYTE mode, BYTE state, BYTE cond)
    {
        TRIGGERORDER t = NewTriggerOrder();
        t.o = Order(c, acc, 0, 3500, 2, 0, 0);
        t.o.bCond = cond;
        t.o.dFillPrice = 3500;
        t.o.dStopLoss = 3400;
        t.o.dTakeProfit = 3600;
        t.o.dTrail = 20;
        t.bMode = mode;
        t.bState = state;
        t.dTrigger = 3500;
        t.dwStoreTime = d.host.now;
        if (mode == 2) {
            t.o.dwSendTime = 5;
            t.o.nCancelTime = 2;
        }
        return t;
    }
    ARBORDER Arb(WORD acc, BYTE state, BYTE flags, BYTE kind)
    {
        ARBORDER a = ZeroRecord<ARBORDER>();
        a.acc.wId = acc;
        const int legs[2] = {rb, ru};
        for (int k = 0; k < 2; ++k) {
            std::memcpy(a.leg[k].key, d.market.c[static_cast<std::size_t>(legs[k])].key, 7);
            SetField(a.leg[k].szCode, d.market.c[static_cast<std::size_t>(legs[k])].code.c_str());
            a.leg[k].nLots = static_cast<SHORT>(k + 1);
        }
        a.bState = state;
        a.bFlags = flags;
        a.bOffsetKind = kind;
        a.nUnits = 2;
        a.dLimit = -50;
        a.dOpenDiff = -100;
        a.dTrail = 10;
        a.dStopLoss = -150;
        a.dTakeProfit = -20;
        a.dwStoreTime = d.host.now;
        return a;
    }

    // A sound day with every kind of record and link, as the program writes it.
    std::vector<std::string> SoundFiles()
    {
        std::vector<std::string> f(TT_COUNT);
        f[TT_ORDER] += Raw(Order(rb, 0, 0, 3500, 2, 'a', 0));
        f[TT_ORDER] += Raw(Order(rb, 0, OF_SELL | OF_CLOSE, 3510, 3, 'p', 1));
        f[TT_ORDER] += Raw(Order(ic, 2, OF_SELL | OF_CLOSETODAY, 5000.2, 4, 'g', 0));
        TRADEORDER own = Order(rb, 0, 0, 3500, 2, 'c', 2);
        own.bLinkKind = LK_TRIGGER;
        own.nLinkIndex = 0;
        own.bLinkState = TS_OWNSENT;
        f[TT_ORDER] += Raw(own);
        for (int leg = 0; leg < 2; ++leg) {
            TRADEORDER o = Order(leg ? ru : rb, 0, leg ? OF_SELL : 0, 3500, 2, 'c', 2);
            o.bLinkKind = LK_ARB;
            o.nLinkIndex = 0;
            o.bLeg = static_cast<BYTE>(leg);
            o.bLinkState = 2;
            f[TT_ORDER] += Raw(o);
        }
        TRADEORDER reprice = Order(m, 1, 0, 3000, 5, 'd', 2);
        reprice.bMisc = 0x10;
        reprice.dNewPrice = 3001;
        f[TT_ORDER] += Raw(reprice);
        TRADEORDER reverse = Order(rb, 0, OF_SELL | OF_CLOSE, 3500, 1, 'c', 1);
        reverse.nWorking = 0;
        reverse.bLinkState = 128;
        f[TT_ORDER] += Raw(reverse);
        TRADEORDER roll = Order(rb, 0, OF_CLOSE, 3500, 1, 'c', 1);
        roll.bLinkState = 192;
        roll.nRollTarget = static_cast<SHORT>(ru);
        f[TT_ORDER] += Raw(roll);
        TRADEORDER stops = Order(rb, 1, 0, 3500, 2, 'c', 2);
        stops.bCond = CF_STOPLOSS | CF_TAKEPROFIT | CF_DISTANCE;
        stops.dStopLossDist = -50;
        stops.dTakeProfitDist = 80;
        f[TT_ORDER] += Raw(stops);

        f[TT_POSITION] += Raw(Position(rb, 0, 5, 2, 1));
        f[TT_POSITION] += Raw(Position(rb, 2, 3, 1, 0));
        f[TT_POSITION] += Raw(Position(ic, 1, 0, 0, 4));

        f[TT_DEAL] += Raw(Fill(rb, 0, 0, 2, 1));
        f[TT_DEAL] += Raw(Fill(rb, 0, OF_SELL | OF_CLOSE, 1, 2));
        f[TT_DEAL] += Raw(Fill(ic, 1, OF_SELL, 4, 3));

        f[TT_TRIGGER] += Raw(Trigger(rb, 0, 0, TS_OWNSENT, 0));
        f[TT_TRIGGER] += Raw(Trigger(rb, 0, 0, 0, CF_TRIGGER));
        f[TT_TRIGGER] += Raw(Trigger(rb, 1, 0, TS_WATCHING, CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT));
        f[TT_TRIGGER] += Raw(Trigger(m, 1, 1, 0, 0));
        f[TT_TRIGGER] += Raw(Trigger(ic, 0, 2, TS_WATCHING, CF_STOPLOSS));

        TRADEORDER parked = Order(rb, 0, 0, 3490, 1, 0, 0);
        parked.bDone = '1'; // checked in the list
        f[TT_PARKED] += Raw(parked);

        f[TT_ARB] += Raw(Arb(0, 2, 0, 0));
        f[TT_ARB] += Raw(Arb(0, 0, CF_TRIGGER, 5));
        f[TT_ARB] += Raw(Arb(1, 4, CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT, 1));

        EXECORDER e = ZeroRecord<EXECORDER>();
        std::memcpy(e.key, d.market.c[static_cast<std::size_t>(rb)].key, 7);
        SetField(e.szCode, "rb2405");
        e.nVolume = 1;
        e.nPosVolume = 2;
        f[TT_EXEC] += Raw(e);
        return f;
    }
};

// Takes a u16 length and that many bytes (or what is left).
std::string Take(const std::uint8_t*& data, std::size_t& size)
{
    if (size < 2) {
        size = 0;
        return {};
    }
    std::size_t n = data[0] | (static_cast<std::size_t>(data[1]) << 8);
    data += 2;
    size -= 2;
    if (n > size)
        n = size;
    std::string s(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return s;
}

// Edits of five bytes and a value: table, offset (u16) into the file, what to do, value length,
// then the value. Past the end of a file the value is appended, so records can also be torn.
void Edit(std::vector<std::string>& files, const std::uint8_t* data, std::size_t size)
{
    while (size >= 5) {
        std::string& f = files[data[0] % TT_COUNT];
        std::size_t at = data[1] | (static_cast<std::size_t>(data[2]) << 8);
        const std::uint8_t op = data[3];
        std::size_t n = data[4] % 9;
        data += 5;
        size -= 5;
        if (n > size)
            n = size;
        std::string v(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        switch (op % 4) {
        case 0: // overwrite
            if (at > f.size())
                at = f.size();
            f.replace(at, std::min(n, f.size() - at), v);
            break;
        case 1: // cut the file short
            f.resize(std::min(at, f.size()));
            break;
        case 2: // drop the file
            f.clear();
            break;
        default: // copy one record's bytes over another's
            if (!f.empty()) {
                std::size_t from = (op / 4u) * 37u % f.size();
                std::size_t len = std::min<std::size_t>(300, f.size() - from);
                std::string chunk = f.substr(from, len);
                at = std::min(at, f.size());
                f.replace(at, std::min(len, f.size() - at), chunk);
            }
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Day day;
    Desk& d = day.d;
    std::vector<std::string> files;
    const bool raw = data[0] & 1;
    ++data;
    --size;
    if (raw) {
        for (int t = 0; t < TT_COUNT; ++t)
            files.push_back(Take(data, size));
    } else {
        files = day.SoundFiles();
        Edit(files, data, size);
    }
    for (int t = 0; t < TT_COUNT; ++t) {
        const std::string path = d.core.DayFilePath(static_cast<TradeTable>(t));
        if (files[static_cast<std::size_t>(t)].empty()) {
            std::filesystem::remove(path);
            continue;
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << files[static_cast<std::size_t>(t)];
    }
    d.core.LoadDayFiles();
    d.core.WatchTableContracts(-1);

    // quotes low, then high, then low again: triggers, stops and spreads cross both ways
    for (double p : {3000.0, 4000.0, 2900.0}) {
        for (int c : {day.rb, day.ru, day.m, day.ic})
            d.market.Quote(c, p, p - 1, p + 1, p * 0.9, p * 1.1);
        d.core.OnQuotePush();
    }

    // what the trade bar does with the tables after a load
    TRADEACCOUNT acc0;
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        acc0 = tAcc->m_arrAccount[0];
    }
    for (std::size_t i = 0; i < d.Orders(); ++i) {
        TRADEORDER o = d.At(i);
        OrderQuestionText(o, nullptr, true, {{"x", 1}});
        OrderQuestionText(o, &acc0, false, {});
        d.core.FormatFillText(o, "报单失败", o.nFilled, "x");
        d.core.OnOrderRecordUpdate(i);
        d.core.OnTradeRecord(i);
    }
    for (std::size_t i = 0; i < d.Orders(); ++i)
        d.core.CancelOrder(d.KeyAt(i), true);
    std::vector<TRADEPOSITION> pos;
    {
        auto tPos = TablesOf(d.core).LockPositions();
        for (std::size_t i = 0; i < tPos->m_arrPosition.GetSize(); ++i)
            pos.push_back(tPos->m_arrPosition[i]);
    }
    TRADEVARIETY v;
    v.nMultiplier = 10;
    for (std::size_t i = 0; i < pos.size(); ++i) {
        for (WORD a = 0; a < 3; ++a) {
            LONG l, s, lt, st;
            d.core.GetPositionVolumes(a, pos[i].key, l, s, lt, st, static_cast<long>(i));
            d.core.GetPositionVolumes(a, pos[i].key, l, s, lt, st);
        }
        CTradeCore::UpdatePositionProfit(pos[i], v);
    }
    for (WORD id = 0; id < 3; ++id)
        d.core.OnTradeDataChanged(0, id, false);
    d.core.OnQuotePush();
    d.core.SaveDayFiles();
    for (int t = 0; t < TT_COUNT; ++t)
        std::filesystem::remove(d.core.DayFilePath(static_cast<TradeTable>(t)));
    return 0;
}
