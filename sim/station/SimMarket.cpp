#include "sim/station/SimMarket.h"

#include "comm/BvWire.h"
#include "sim/station/LiveMarket.h"
#include "sim/station/TickAnswers.h"
#include "platform/core/Codec.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace sim {

using bvwire::AppendU16;
using bvwire::AppendU32;
using bvwire::PutU16;
using bvwire::PutU32;

namespace {

void PutKey(BYTE* p, BYTE market, const std::string& code)
{
    p[0] = market;
    std::memset(p + 1, 0, 6);
    std::memcpy(p + 1, code.data(), std::min<std::size_t>(6, code.size()));
}

struct FutSpec {
    BYTE market;
    const char* variety; // name letters
    const char* keyChars;
    std::vector<const char*> months; // "2507" style year-month
    LONG price;
};

} // namespace

CSimMarket::CSimMarket(const MarketConfig& cfg) : m_cfg(cfg), m_tClock(cfg.tNow), m_tape(cfg.nSeed), m_rng(cfg.nSeed)
{
    // the client asks for changes only while the tables' stamp and date name the same day
    if (!m_cfg.dwStamp) {
        const int date = m_cfg.dwDate ? static_cast<int>(m_cfg.dwDate) : CSimTape::TradingDay(0x11, Now());
        m_cfg.dwStamp = static_cast<DWORD>(DateMidnight(date) + 8 * 3600);
        m_bStampOfDate = true;
    }
    BuildStocks();
    BuildFutures();
    OpenTape();
}

void CSimMarket::OpenTape()
{
    // how often a security trades: most every few seconds, every seventh one rarely
    auto gap = [](int i, int busy) { return i % 7 == 6 ? 60 : busy + i % 5; };
    for (std::size_t i = 0; i < m_aStocks.size(); ++i) {
        SimStock& s = m_aStocks[i];
        CSimTape::Security sec;
        sec.bMarket = s.abRec[0];
        sec.nPrevClose = s.q.nPrevClose;
        sec.nUnit = StockUnit(s);
        sec.nMeanGap = (s.abRec[0] & 0x0F) == 0 ? 2 : gap(static_cast<int>(i), 3);
        // an index moves by half points, as its members' moves add up
        if (IsIndex(s))
            sec.nTick = 50;
        sec.nLot = 100;
        m_tape.Add(StockId(static_cast<int>(i)), sec);
        // the volume-ratio base: the shares of an ordinary day (241 minutes, about 21 hands a deal)
        PutU32(s.abRec + 27, static_cast<DWORD>(241 * 60 * 2100 / sec.nMeanGap));
        FollowTape(s.q, StockId(static_cast<int>(i)), sec.nUnit);
        s.q.nDay = m_tape.DayOf(StockId(static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < m_aStocks.size(); ++i)
        FollowIndex(static_cast<int>(i));
    for (std::size_t i = 0; i < m_aContracts.size(); ++i) {
        SimContract& c = m_aContracts[i];
        CSimTape::Security sec;
        sec.bMarket = c.abRec[0];
        sec.nPrevClose = c.q.nPrevClose;
        sec.nTick = c.abRec[0] == 48 && static_cast<int>(i) < m_nCountA ? 10 : 1;
        sec.nMeanGap = static_cast<int>(i) < m_nCountA ? gap(static_cast<int>(i), 2) : 90;
        sec.nLot = 1;
        m_tape.Add(ContractId(static_cast<int>(i)), sec);
        FollowTape(c.q, ContractId(static_cast<int>(i)), 1);
        c.q.nDay = m_tape.DayOf(ContractId(static_cast<int>(i)));
    }
}

void CSimMarket::FollowTape(SimQuote& q, int id, LONG unit)
{
    const SimDaySummary d = m_tape.Summary(id, Now());
    const CSimTape::Security* sec = m_tape.Find(id);
    const LONG tick = sec ? sec->nTick : 1;
    if (d.nDeals > 0) {
        q.nOpen = d.nOpen;
        q.nHigh = d.nHigh;
        q.nLow = d.nLow;
        q.nLast = d.nLast;
        const SimDeal& last = m_tape.Deals(id, Now()).back();
        q.tLastDeal = last.tTime;
        q.nDealVolume = last.nVolume;
        q.chDealSide = last.chSide;
    }
    q.nVolume = d.nVolume;
    q.nValue = d.nValue;
    // stocks: ten thousands of yuan; futures: ten thousands of price units x lots
    q.nAmount = sec && sec->bMarket < 48 ? TenThousandYuan(d.nValue, unit) : static_cast<LONG>(d.nValue / 10000);
    q.nBid = q.nLast - tick;
    q.nAsk = q.nLast + tick;
}

namespace {
// a contract's limits: a tenth of the previous close either way, on whole price steps
void SetPriceLimits(SimQuote& q, LONG step)
{
    const LONG band = q.nPrevClose / 10 / step * step;
    q.nUpper = q.nPrevClose + band;
    q.nLower = q.nPrevClose - band;
}

// the indices of each exchange, by code: the first ones of the list as many as the market has
struct IndexName {
    const char* code;
    const char* name;
    const char* initials;
};
constexpr IndexName kShIndices[] = {{"000001", "上证指数", "SZZS"},
                                    {"000002", "A股指数", "AGZS"},
                                    {"000003", "B股指数", "BGZS"},
                                    {"000010", "上证180", "S180"},
                                    {"000016", "上证50", "SZ50"}};
constexpr IndexName kSzIndices[] = {{"399001", "深证成指", "SZCZ"},
                                    {"399002", "成份A指", "CFAZ"},
                                    {"399003", "成份B指", "CFBZ"},
                                    {"399005", "中小板指", "ZXBZ"},
                                    {"399106", "深证综指", "SZZZ"}};
} // namespace

void CSimMarket::BuildStocks()
{
    // per exchange: indices (type 0), A shares (type 1), funds (type 3); with the boards also B shares
    // (type 2) and the A shares of each exchange's growth board; blocks sorted by key
    struct TypeSpec {
        int type;
        int count;
        const char* prefix;
        int start;
        const char* namePrefix;
        WORD unit;
        const char* initials; // pinyin initials of the name's characters
        bool board = false;   // listed with the boards, priced from low + a draw below span
        LONG low = 0, span = 1;
    };
    // the boards draw from a generator of their own: every other security and the futures keep their
    // seeded prices whether the boards are listed or not
    std::mt19937 boardRng(m_cfg.nSeed ^ 0x5EEDB0A7u);
    for (int ex = 0; ex < 2; ++ex) {
        BYTE hi = ex == 0 ? 0x10 : 0x20;
        std::vector<TypeSpec> specs = {
            {0, m_cfg.nIndices, ex == 0 ? "0000" : "3990", ex == 0 ? 1 : 1, ex == 0 ? "上证指" : "深证指", 100, "SZZ"},
            {1, m_cfg.nStocksPerType, ex == 0 ? "60" : "00", ex == 0 ? 0 : 1, ex == 0 ? "沪A" : "深A", 100,
             ex == 0 ? "HA" : "SA"},
            {3, m_cfg.nStocksPerType, ex == 0 ? "51" : "15", 0, ex == 0 ? "沪基" : "深基", 1000, ex == 0 ? "HJ" : "SJ"},
        };
        if (m_cfg.bBoardShares) {
            // 科创板 (688) in Shanghai, 创业板 (300) in Shenzhen: A shares priced in yuan like the others
            specs.insert(specs.begin() + 2, {1, kBoardShares, ex == 0 ? "688" : "300", 1, ex == 0 ? "科创" : "创业",
                                             100, ex == 0 ? "KC" : "CY", true, 1000, 4000});
            // B shares in their own currency: US dollars to the tenth of a cent (unit 1000, 1.000 to
            // 2.999) in Shanghai, Hong Kong dollars to the cent (unit 100, 10.00 to 39.99) in Shenzhen; a
            // step of the tape is then as small a part of the price as an A share's
            specs.insert(specs.begin() + 3,
                         ex == 0 ? TypeSpec{2, kBoardShares, "900", 901, "沪B", 1000, "HB", true, 1000, 2000}
                                 : TypeSpec{2, kBoardShares, "200", 11, "深B", 100, "SB", true, 1000, 3000});
        }
        std::string sess(124, '\0');
        // the tables are dated by the trading day the tape runs, as its bars are
        PutU32(&sess[0], m_cfg.dwDate ? m_cfg.dwDate : static_cast<DWORD>(CSimTape::TradingDay(hi, Now())));
        int firstInEx = 0;
        int exStart = static_cast<int>(m_aStocks.size());
        for (int t = 0; t < 6; ++t) {
            BYTE* e = reinterpret_cast<BYTE*>(&sess[4 + 20 * t]);
            auto it = std::find_if(specs.begin(), specs.end(), [t](const TypeSpec& s) { return s.type == t; });
            // the type's block: the runs of its specs one after the other (a spec and a number in it)
            std::vector<std::pair<const TypeSpec*, int>> block;
            for (const TypeSpec& sp : specs)
                for (int i = 0; sp.type == t && i < sp.count; ++i)
                    block.emplace_back(&sp, i);
            const int count = static_cast<int>(block.size());
            PutU16(e + 2, static_cast<WORD>(count));
            PutU16(e + 4, static_cast<WORD>(firstInEx));
            PutU16(e + 6, it == specs.end() ? 100 : it->unit);
            PutU16(e + 8, 240);
            PutU16(e + 12, 570);
            PutU16(e + 14, 690);
            PutU16(e + 16, 780);
            PutU16(e + 18, 900);
            for (int k = 0; k < count; ++k) {
                const auto [sp, i] = block[static_cast<std::size_t>(k)];
                std::mt19937& rng = sp->board ? boardRng : m_rng;
                SimStock s;
                char code[16];
                int width = 6 - static_cast<int>(std::strlen(sp->prefix));
                std::snprintf(code, sizeof code, "%s%0*d", sp->prefix, width, sp->start + i);
                char name[32];
                std::snprintf(name, sizeof name, "%s%02d", sp->namePrefix, i);
                const IndexName* named = nullptr;
                if (t == 0 && i < 5)
                    named = &(ex == 0 ? kShIndices : kSzIndices)[i];
                if (named) {
                    std::snprintf(code, sizeof code, "%s", named->code);
                    std::snprintf(name, sizeof name, "%s", named->name);
                }
                PutKey(s.abRec, static_cast<BYTE>(hi + t), code);
                Utf8ToField(name, reinterpret_cast<char*>(s.abRec + 7), 8);
                if (named) {
                    // a name of the field's full eight bytes, as the exchange's tables carry it
                    const std::string gbk = Utf8ToGbk(named->name);
                    std::memcpy(s.abRec + 7, gbk.data(), std::min<std::size_t>(8, gbk.size()));
                }
                LONG prev = static_cast<LONG>(1000 + rng() % 4000);
                if (t == 0)
                    prev = static_cast<LONG>(300000 + rng() % 100000);
                else if (sp->board)
                    prev = sp->low + static_cast<LONG>(rng() % static_cast<std::uint32_t>(sp->span));
                PutU16(s.abRec + 15, 100); // shares a hand
                PutU32(s.abRec + 17, static_cast<DWORD>(prev));
                PutU16(s.abRec + 21, static_cast<WORD>(firstInEx + k));
                // the initials of the name, as the code-input list searches them
                char initials[16];
                std::snprintf(initials, sizeof initials, "%s%02d", sp->initials, i);
                if (named)
                    std::snprintf(initials, sizeof initials, "%s", named->initials);
                std::memcpy(s.abRec + 23, initials, 4);
                PutU32(s.abRec + 27, static_cast<DWORD>(100 + rng() % 1000));
                s.nExchange = ex;
                s.nIndexInPart = firstInEx + k;
                s.q.nPrevClose = s.q.nOpen = s.q.nHigh = s.q.nLow = s.q.nLast = prev;
                s.q.nBid = prev - 1;
                s.q.nAsk = prev + 1;
                // the book's first level differs from share to share (from the key, so that the
                // seeded draws stay as they were)
                const auto book = static_cast<LONG>(firstInEx + k + 1);
                s.q.nBidVol = 40 + book * 37 % 400;
                s.q.nAskVol = 40 + book * 53 % 400;
                m_aStocks.push_back(s);
            }
            firstInEx += count;
        }
        // blocks are sorted by key within each type
        for (int t = 0; t < 6; ++t) {
            auto b = std::find_if(m_aStocks.begin() + exStart, m_aStocks.end(),
                                  [&](const SimStock& s) { return s.abRec[0] == hi + t; });
            auto e = std::find_if(b, m_aStocks.end(), [&](const SimStock& s) { return s.abRec[0] != hi + t; });
            std::sort(b, e, [](const SimStock& a, const SimStock& c) { return std::memcmp(a.abRec, c.abRec, 7) < 0; });
        }
        for (int i = exStart; i < static_cast<int>(m_aStocks.size()); ++i) {
            m_aStocks[i].nIndexInPart = i - exStart;
            PutU16(m_aStocks[i].abRec + 21, static_cast<WORD>(i - exStart));
        }
        (ex == 0 ? m_strSessSh : m_strSessSz) = sess;
        if (ex == 0)
            m_nShCount = static_cast<int>(m_aStocks.size());
    }
}

void CSimMarket::BuildFutures()
{
    std::vector<FutSpec> specs = {
        {48, "cu", "117", {"2507", "2508", "2509", "2510"}, 72000},
        {48, "al", "317", {"2507", "2508", "2509"}, 20000},
        {49, "m", "282", {"2509", "2601"}, 3000},
        {50, "CF", "771", {"509", "601"}, 14000},
    };
    // series: one per market, with a night session offset for the metal and meal markets
    for (BYTE m = 48; m <= 50; ++m) {
        std::string s(18, '\0');
        s[0] = static_cast<char>(m);
        Utf8ToField(m == 48 ? "金属" : (m == 49 ? "农产" : "软商"), &s[1], 8);
        PutU32(&s[9], m == 50 ? 0u : 3 * 3600u); // night session: trading day starts 21:00 the evening before
        m_aSeries.push_back(s);
    }
    WORD variety = 0;
    for (auto& sp : specs) {
        std::string prod(10, '\0');
        prod[0] = static_cast<char>(sp.market);
        std::memcpy(&prod[1], sp.keyChars, 3);
        prod[5] = 15; // roll day
        WORD mask = 0;
        for (auto* mo : sp.months) {
            int month = std::atoi(mo + std::strlen(mo) - 2);
            mask |= static_cast<WORD>(0x4000 >> (month - 1));
        }
        PutU16(&prod[7], mask);
        m_aProducts.push_back(prod);
        std::string var(46, '\0');
        PutU32(&var[0], sp.market == 48 ? 10u : 1u); // price step numerator
        PutU32(&var[8], sp.market == 48 ? 5u : 10u); // contract multiplier
        PutU32(&var[26], 1);                         // divisor
        var[30] = 1; // the contracts answer to relative selectors (the main contract among them)
        m_aVarieties.push_back(var);
        int nMonth = 0;
        for (auto* mo : sp.months) {
            SimContract c;
            std::string name = std::string(sp.variety) + mo;
            std::string code = std::string(sp.keyChars) + (name.substr(name.size() - 3));
            PutKey(c.abRec, sp.market, code);
            c.abRec[7] = static_cast<BYTE>(sp.market - 48);
            std::memcpy(c.abRec + 8, name.data(), std::min<std::size_t>(14, name.size()));
            PutU16(c.abRec + 22, variety);
            std::memcpy(c.abRec + 24, name.data(), std::min<std::size_t>(8, name.size()));
            c.abRec[32] = 0x02; // a listed month of its product
            c.abRec[35] = 0x01; // futures
            c.abRec[36] = 0;
            LONG prev = sp.price + static_cast<LONG>(m_rng() % 100) * (sp.market == 48 ? 10 : 1);
            PutU32(c.abRec + 37, static_cast<DWORD>(prev));
            // the third month carries the most open interest: the main contract
            LONG oi = 10000 + static_cast<LONG>(m_rng() % 1000) + (nMonth == 2 ? 50000 : 0);
            PutU32(c.abRec + 41, static_cast<DWORD>(oi));
            PutU32(c.abRec + 45, 0);
            PutU16(c.abRec + 47, variety);
            c.q.nPrevClose = c.q.nOpen = c.q.nHigh = c.q.nLow = c.q.nLast = prev;
            SetPriceLimits(c.q, sp.market == 48 ? 10 : 1);
            c.q.nBid = prev - 1;
            c.q.nAsk = prev + 1;
            c.q.nBidVol = c.q.nAskVol = 10;
            c.q.nOpenInterest = oi;
            c.q.nPrevOpenInterest = oi;
            m_aContracts.push_back(c);
            ++nMonth;
        }
        ++variety;
    }
    m_nCountA = static_cast<int>(m_aContracts.size());
    // options and combinations form the second part
    struct Other {
        BYTE market;
        const char* code;
        const char* name;
        BYTE kind;
        LONG strike; // options: strike, put or call, expiry (yyyymmdd) in a series record of their own
        bool put;
        DWORD expiry;
    };
    std::vector<Other> others = {
        {48, "O00001", "cu2509-C-72000", 0x02, 72000, false, 20250825},
        {48, "O00002", "cu2509-P-72000", 0x02, 72000, true, 20250825},
        {49, "O00003", "m2509-C-3000", 0x02, 3000, false, 20250807},
        {48, "O00004", "cu2599-C-1", 0x02, 1, false, 20991231}, // no listed underlying
        {48, "S00001", "SP cu2508&cu2509", 0x04, 0, false, 0},
    };
    for (auto& o : others) {
        SimContract c;
        PutKey(c.abRec, o.market, o.code);
        c.abRec[7] = static_cast<BYTE>(o.market - 48);
        std::memcpy(c.abRec + 8, o.name, std::min<std::size_t>(23, std::strlen(o.name)));
        c.abRec[35] = o.kind;
        LONG prev = 500 + static_cast<LONG>(m_rng() % 100);
        PutU32(c.abRec + 37, static_cast<DWORD>(prev));
        PutU32(c.abRec + 41, 1000);
        WORD series = 0;
        if (o.kind & 0x02) {
            std::string var(46, '\0');
            PutU32(&var[0], 1);                            // price step numerator
            PutU32(&var[4], static_cast<DWORD>(o.strike)); // strike
            PutU32(&var[8], o.market == 48 ? 5u : 10u);    // contract multiplier
            var[12] = o.put ? 0x40 : 0;                    // put
            PutU32(&var[14], o.expiry);                    // expiry
            PutU32(&var[26], 1);                           // divisor
            series = static_cast<WORD>(m_aVarieties.size());
            m_aVarieties.push_back(var);
        }
        PutU16(c.abRec + 47, series);
        c.q.nPrevClose = c.q.nOpen = c.q.nHigh = c.q.nLow = c.q.nLast = prev;
        SetPriceLimits(c.q, 1);
        c.q.nBid = prev - 1;
        c.q.nAsk = prev + 1;
        m_aContracts.push_back(c);
    }
    for (int i = 0; i < static_cast<int>(m_aContracts.size()); ++i) {
        m_aContracts[i].nIndex = i;
        PutU16(m_aContracts[i].abRec + 33, static_cast<WORD>(i));
    }
}

std::string CSimMarket::BuildStockInit(WORD page, DWORD tag) const
{
    std::string p(274, '\0');
    PutU16(&p[0], 0x0102);
    PutU16(&p[2], page);
    PutU32(&p[4], tag);
    PutU32(&p[10], m_cfg.dwStamp);
    std::memcpy(&p[14], m_strSessSz.data(), 124);
    std::memcpy(&p[138], m_strSessSh.data(), 124);
    int nSz = static_cast<int>(m_aStocks.size()) - m_nShCount;
    PutU16(&p[262], static_cast<WORD>(m_nShCount));
    PutU16(&p[264], static_cast<WORD>(nSz));
    PutU32(&p[266], 1);
    PutU32(&p[270], 1);
    for (auto& s : m_aStocks)
        p.append(reinterpret_cast<const char*>(s.abRec), 31);
    // the previous day's MACD state of each number: an index's closed flat at its previous close
    for (auto& st : m_aStocks) {
        float macd[3] = {0, 0, 0};
        if (IsIndex(st))
            macd[0] = macd[1] = static_cast<float>(st.q.nPrevClose);
        p.append(reinterpret_cast<const char*>(macd), sizeof macd);
    }
    // the 33-byte capital record of each number: the total at 0, the circulating capital at 8, the
    // earnings and net assets per share at 16 and 20
    for (auto& st : m_aStocks) {
        char rec[33] = {};
        const double circulating = m_cfg.bCapital ? Capital(st) : 0, total = 2 * circulating;
        std::memcpy(rec, &total, sizeof total);
        std::memcpy(rec + 8, &circulating, sizeof circulating);
        if (circulating > 0) {
            const float perShare[2] = {EarningsPerShare(st), NetAssetsPerShare(st)};
            std::memcpy(rec + 16, perShare, sizeof perShare);
        }
        p.append(rec, sizeof rec);
    }
    return p;
}

std::string CSimMarket::BuildFuturesInit(WORD page, DWORD tag) const
{
    std::string p(22, '\0');
    PutU16(&p[0], 0x8101);
    PutU16(&p[2], page);
    PutU32(&p[4], tag);
    PutU32(&p[10], m_cfg.dwStamp);
    PutU16(&p[14], static_cast<WORD>(m_aContracts.size()));
    PutU16(&p[16], static_cast<WORD>(m_aSeries.size()));
    PutU16(&p[18], static_cast<WORD>(m_aProducts.size()));
    for (auto& c : m_aContracts)
        p.append(reinterpret_cast<const char*>(c.abRec), 49);
    for (auto& s : m_aSeries)
        p += s;
    for (auto& s : m_aProducts)
        p += s;
    AppendU16(p, static_cast<WORD>(m_aVarieties.size()));
    AppendU16(p, static_cast<WORD>(m_aVarieties.size()));
    AppendU16(p, static_cast<WORD>(m_nCountA));
    AppendU16(p, static_cast<WORD>(m_aContracts.size() - m_nCountA));
    for (auto& v : m_aVarieties)
        p += v;
    return p;
}

std::string CSimMarket::BuildAddedContracts(int count)
{
    std::string p(22, '\0');
    PutU16(&p[0], 0x8106);
    PutU32(&p[10], m_cfg.dwStamp);
    PutU16(&p[14], static_cast<WORD>(count));
    for (int i = 0; i < count; ++i) {
        SimContract c = m_aContracts[0];
        char code[8];
        std::snprintf(code, sizeof code, "N%05d", i);
        PutKey(c.abRec, 48, code);
        c.nIndex = static_cast<int>(m_aContracts.size());
        PutU16(c.abRec + 33, static_cast<WORD>(c.nIndex));
        m_aContracts.push_back(c);
        p.append(reinterpret_cast<const char*>(c.abRec), 49);
    }
    return p;
}

int CSimMarket::FindStock(const BYTE* key7) const
{
    for (std::size_t i = 0; i < m_aStocks.size(); ++i)
        if (std::memcmp(m_aStocks[i].abRec, key7, 7) == 0)
            return static_cast<int>(i);
    return -1;
}

void CSimMarket::SetContractLast(int contract, LONG last)
{
    if (contract < 0 || contract >= static_cast<int>(m_aContracts.size()))
        return;
    SimQuote& q = m_aContracts[static_cast<std::size_t>(contract)].q;
    q.nLast = last;
    q.nLow = std::min(q.nLow, last);
    q.nHigh = std::max(q.nHigh, last);
    q.nBid = last - 1;
    q.nAsk = last + 1;
    if (m_pLive)
        m_pLive->Write(contract, q);
}

void CSimMarket::Step(const std::vector<int>& stocks, const std::vector<int>& contracts)
{
    const std::time_t now = Now();
    auto deal = [&](SimQuote& q, int id, LONG unit) {
        const CSimTape::Security* sec = m_tape.Find(id);
        const LONG tick = sec ? sec->nTick : 1;
        const int move = static_cast<int>(m_rng() % 5) - 2;
        const LONG price = std::max<LONG>(tick, q.nLast + move * tick);
        // now and then a big deal, as on the seeded part of the day
        const std::uint32_t draw = m_rng();
        const LONG lots = (1 + static_cast<LONG>(draw % 30)) * ((draw >> 12) % 40 == 0 ? 40 : 1);
        const LONG volume = lots * (sec ? sec->nLot : 1);
        const char side = move > 0 ? 'B' : (move < 0 ? 'S' : (m_rng() & 1 ? 'B' : 'S'));
        m_tape.Append(id, now, price, volume, side);
        FollowTape(q, id, unit);
        // the book's first level moves by a few hands a deal, as a book does, rather than being drawn
        // afresh: the order ratio a ranking was made on still holds at the next push
        q.nBidVol = std::clamp<LONG>(q.nBidVol + static_cast<LONG>(m_rng() % 41) - 20, 1, 999);
        q.nAskVol = std::clamp<LONG>(q.nAskVol + static_cast<LONG>(m_rng() % 41) - 20, 1, 999);
        // the deal's open-interest change is the one its deal record carries in the tick answers
        const std::vector<SimDeal>& dealt = m_tape.Deals(id, now);
        q.nTickOi = dealt.empty() ? 0 : DealOiChange(dealt.back(), sec ? sec->nLot : 1);
        q.nOpenInterest += q.nTickOi;
    };
    for (int i : stocks)
        if (i >= 0 && i < static_cast<int>(m_aStocks.size()))
            deal(m_aStocks[i].q, StockId(i), StockUnit(m_aStocks[i]));
    for (int i : stocks)
        FollowIndex(i);
    for (int i : contracts)
        if (i >= 0 && i < static_cast<int>(m_aContracts.size())) {
            deal(m_aContracts[i].q, ContractId(i), 1);
            if (m_pLive)
                m_pLive->Write(i, m_aContracts[i].q);
        }
}

void CSimMarket::DealStock(int stock, LONG price, LONG volume, char side)
{
    if (stock < 0 || stock >= static_cast<int>(m_aStocks.size()))
        return;
    SimStock& s = m_aStocks[static_cast<std::size_t>(stock)];
    m_tape.Append(StockId(stock), Now(), price, volume, side);
    FollowTape(s.q, StockId(stock), StockUnit(s));
    FollowIndex(stock);
}

void CSimMarket::PreOpen(int contract)
{
    if (contract < 0 || contract >= static_cast<int>(m_aContracts.size()))
        return;
    SimQuote& q = m_aContracts[static_cast<std::size_t>(contract)].q;
    q.nPrevClose = q.nLast;
    q.nOpen = q.nHigh = q.nLow = 0;
    q.nVolume = q.nAmount = 0;
    q.nValue = 0;
    q.nDealVolume = 0;
    q.tLastDeal = Now();
}

void CSimMarket::OpenDay(SimQuote& q, BYTE* prevCloseField, int id, LONG unit)
{
    // the tape rolls its day first: the day opens from the close (a contract's settlement) of the one
    // before, which the code record and the limits take as well
    m_tape.Deals(id, Now());
    if (const CSimTape::Security* sec = m_tape.Find(id);
        sec && sec->nPrevClose > 0 && sec->nPrevClose != q.nPrevClose) {
        q.nPrevClose = sec->nPrevClose;
        PutU32(prevCloseField, static_cast<DWORD>(q.nPrevClose));
        if (q.nUpper > 0)
            SetPriceLimits(q, std::max<LONG>(1, sec->nTick));
    }
    q.nDay = m_tape.DayOf(id);
    q.nOpen = q.nHigh = q.nLow = 0;
    q.nLast = q.nPrevClose;
    q.nDealVolume = 0;
    q.chDealSide = ' ';
    q.nTickOi = 0;
    q.nPrevOpenInterest = q.nOpenInterest;
    q.tLastDeal = Now();
    FollowTape(q, id, unit);
}

bool CSimMarket::TurnDay(std::vector<int>& stocks, std::vector<int>& contracts)
{
    const std::time_t now = Now();
    // each market's trading day, worked out once a call (the push timer asks every second)
    std::map<BYTE, int> days;
    auto dayOf = [&](BYTE market) {
        auto it = days.find(market);
        return it != days.end() ? it->second : days[market] = CSimTape::TradingDay(market, now);
    };
    // a record of a trading day before the market's (a clock moved back, a test's, turns nothing)
    auto turned = [&](const SimQuote& q, BYTE market) { return q.nDay != 0 && q.nDay < dayOf(market); };
    const std::size_t firstStock = stocks.size();
    for (std::size_t i = 0; i < m_aStocks.size(); ++i) {
        SimStock& s = m_aStocks[i];
        const int id = StockId(static_cast<int>(i));
        if (!turned(s.q, s.abRec[0]))
            continue;
        OpenDay(s.q, s.abRec + 17, id, StockUnit(s));
        stocks.push_back(static_cast<int>(i));
    }
    for (std::size_t k = firstStock; k < stocks.size(); ++k)
        FollowIndex(stocks[k]);
    for (std::size_t i = 0; i < m_aContracts.size(); ++i) {
        SimContract& c = m_aContracts[i];
        const int id = ContractId(static_cast<int>(i));
        if (!turned(c.q, c.abRec[0]))
            continue;
        OpenDay(c.q, c.abRec + 37, id, 1);
        contracts.push_back(static_cast<int>(i));
        if (m_pLive)
            m_pLive->Write(static_cast<int>(i), c.q);
    }
    // the session tables name the trading day the shares' records are dated by
    if (m_cfg.dwDate)
        return false;
    bool moved = false;
    for (int ex = 0; ex < 2; ++ex) {
        std::string& sess = ex == 0 ? m_strSessSh : m_strSessSz;
        const DWORD date = static_cast<DWORD>(dayOf(ex == 0 ? 0x10 : 0x20));
        if (bvwire::GetU32(sess.data()) >= date)
            continue;
        PutU32(&sess[0], date);
        if (m_bStampOfDate)
            m_cfg.dwStamp = static_cast<DWORD>(DateMidnight(static_cast<int>(date)) + 8 * 3600);
        moved = true;
    }
    return moved;
}

void CSimMarket::DueNow(const std::vector<int>& stocks, const std::vector<int>& contracts, std::vector<int>& dueStocks,
                        std::vector<int>& dueContracts) const
{
    const std::time_t now = Now();
    for (int i : stocks)
        if (m_tape.DealDue(StockId(i), now))
            dueStocks.push_back(i);
    for (int i : contracts)
        if (m_tape.DealDue(ContractId(i), now))
            dueContracts.push_back(i);
}

std::string CSimMarket::BuildPush(const std::vector<int>& stocks, const std::vector<bool>& stockFull,
                                  const std::vector<int>& contracts, const std::vector<bool>& contractFull,
                                  DWORD time) const
{
    std::string p(6, '\0');
    PutU16(&p[0], 0x0500);
    PutU16(&p[2], static_cast<WORD>(stocks.size()));
    PutU16(&p[4], static_cast<WORD>(contracts.size()));
    auto record = [&](BYTE market, int index, const SimQuote& q, bool full, bool futures) {
        const bool isIndex = !futures && (market & 0x0F) == 0;
        // the book keeps hands; a share's record counts every volume in shares
        const LONG lot = futures ? 1 : 100;
        BYTE flags = full ? 1 : 0;
        if (q.nLast > q.nPrevClose)
            flags |= 2;
        else if (q.nLast < q.nPrevClose)
            flags |= 4;
        // where a contract's last deal dealt: at the bid (0x10) or at the ask (0x20)
        if (futures && !full)
            flags |= q.chDealSide == 'S' ? 0x10 : (q.chDealSide == 'B' ? 0x20 : 0);
        p.push_back(static_cast<char>(flags));
        p.push_back(static_cast<char>(market));
        AppendU16(p, static_cast<WORD>(index));
        // bits 1..8: open, high, low, last, volume, amount, bid 1, bid volume 1; 13/14: ask 1 and its volume
        DWORD mask = 0x1FE | (1u << 13) | (1u << 14) | (1u << 31);
        if (futures) {
            mask |= (1u << 19) | (1u << 11); // open interest, average price (slot 15)
            // the last deal's lots (slot 4), the day's first open interest (slot 24) and the change the
            // deal brought (slot 31)
            mask |= (1u << 29) | (1u << 20) | (1u << 30);
            if (full) {
                mask |= 1u | (1u << 22); // previous close and previous settlement (slot 26)
                if (q.nUpper > 0)
                    mask |= (1u << 15) | (1u << 17); // the day's upper and lower limit (slots 19, 21)
            }
        } else if (full) {
            mask |= (1u << 27) | (1u << 28) | (1u << 29);
        }
        if (isIndex)
            mask |= 0x7FC00; // slots 14..22: the exchange's figures
        AppendU32(p, mask);
        for (int bit = 0; bit < 32; ++bit) {
            if (!(mask & (1u << bit)))
                continue;
            LONG v = 0;
            if (isIndex && bit >= 10 && bit <= 18) {
                AppendU32(p, static_cast<DWORD>(q.anIndex[bit - 10]));
                continue;
            }
            switch (bit) {
            case 0:
                v = q.nPrevClose;
                break;
            case 1:
                v = q.nOpen;
                break;
            case 2:
                v = q.nHigh;
                break;
            case 3:
                v = q.nLow;
                break;
            case 4:
                v = q.nLast;
                break;
            case 5:
                v = q.nVolume;
                break;
            case 6:
                v = q.nAmount;
                break;
            case 7:
                v = q.nBid;
                break;
            case 8:
                v = q.nBidVol * lot;
                break;
            case 11:
                v = futures ? (q.nVolume > 0 ? static_cast<LONG>(q.nValue / q.nVolume) : 0) : 0;
                break;
            case 13:
                v = q.nAsk;
                break;
            case 14:
                v = q.nAskVol * lot;
                break;
            case 15:
                v = futures ? q.nUpper : 0;
                break;
            case 17:
                v = futures ? q.nLower : 0;
                break;
            case 19:
                v = q.nOpenInterest;
                break;
            case 22:
                v = q.nPrevClose;
                break;
            case 27:
                v = q.nVolume / 2;
                break;
            case 28:
                v = q.nVolume - q.nVolume / 2;
                break;
            case 29:
                v = q.nDealVolume; // the last deal's volume (现手)
                break;
            case 20:
                v = q.nPrevOpenInterest;
                break;
            case 30:
                v = q.nTickOi;
                break;
            case 31:
                // stocks: the minute index of the trading day; futures: the time of the last deal
                v = futures ? static_cast<LONG>(q.tLastDeal ? q.tLastDeal : time)
                            : CSimTape::MinuteIndex(market, static_cast<std::time_t>(time));
                break;
            default:
                break;
            }
            AppendU32(p, static_cast<DWORD>(v));
        }
    };
    for (std::size_t k = 0; k < stocks.size(); ++k) {
        const SimStock& s = m_aStocks[stocks[k]];
        // the market byte names the part: below 32 the first exchange, 32..47 the second
        record(s.abRec[0], s.nIndexInPart, s.q, k < stockFull.size() && stockFull[k], false);
    }
    for (std::size_t k = 0; k < contracts.size(); ++k) {
        const SimContract& c = m_aContracts[contracts[k]];
        record(c.abRec[0], c.nIndex, c.q, k < contractFull.size() && contractFull[k], true);
    }
    return p;
}

} // namespace sim
