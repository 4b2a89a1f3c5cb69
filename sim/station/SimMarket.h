// The station's market: a seeded, deterministic set of stock and futures securities, the init
// answers built from it, and a random walk that moves prices for the pushes.
#pragma once
#include "platform/core/Clock.h"
#include "platform/core/WinTypes.h"
#include "sim/station/Tape.h"

#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace sim {

class CLiveMarket;

struct MarketConfig {
    std::uint32_t nSeed = 20240601;
    int nStocksPerType = 6; // stocks and funds per exchange
    int nIndices = 2;       // per exchange
    DWORD dwDate = 0;       // date of the session tables (yyyymmdd); 0: the tape's trading day
    DWORD dwStamp = 0;      // stamp of the code tables; 0: 08:00 of the tables' date
    std::time_t tNow = 0;   // the market's clock; 0: the system clock
    std::time_t tShift = 0; // with the system clock: seconds added to it (a session replayed at night)
    bool bCapital = false;  // the init answer carries each share's capital (off: zeros)
    // the boards beside the A shares and funds: B shares on both exchanges (Shanghai 900xxx, Shenzhen
    // 200xxx) and the growth boards' A shares (科创板 688xxx in Shanghai, 创业板 300xxx in Shenzhen),
    // CSimMarket::kBoardShares of each; off, the tables hold what they held without them
    bool bBoardShares = false;
};

struct SimQuote {
    LONG nOpen = 0, nHigh = 0, nLow = 0, nLast = 0, nVolume = 0, nAmount = 0;
    LONG nBid = 0, nBidVol = 0, nAsk = 0, nAskVol = 0, nOpenInterest = 0;
    LONG nPrevClose = 0;
    LONG nUpper = 0, nLower = 0; // a contract's price limits for the day (slots 19 and 21), 0 none
    std::int64_t nValue = 0;     // price x volume of the day's deals (the amount before its unit)
    std::int64_t tLastDeal = 0;
    LONG nDealVolume = 0; // the last deal's volume and side ('B' a buyer took the ask, 'S' a seller hit the bid)
    char chDealSide = ' ';
    LONG nPrevOpenInterest = 0; // the day's open interest at its start
    LONG nTickOi = 0;           // the open-interest change the last deal brought
    int nDay = 0;               // the trading day (yyyymmdd) the record is of
    // an index's exchange figures (slots 14..22): buy and sell hands, advancing less declining, the
    // lead change, above and below their average, advancing, declining and all members
    LONG anIndex[9] = {};
};

struct SimStock {
    BYTE abRec[31]{};     // STOCKCODE image
    int nExchange = 0;    // 0 first, 1 second
    int nIndexInPart = 0; // index within its exchange's part of the table
    SimQuote q;
};

struct SimContract {
    BYTE abRec[49]{}; // contract record image
    int nIndex = 0;
    SimQuote q;
};

class CSimMarket {
public:
    static constexpr int kBoardShares = 4; // securities of each board and exchange, with bBoardShares
    explicit CSimMarket(const MarketConfig& cfg = {});

    std::string BuildStockInit(WORD page = 0, DWORD tag = 0) const;   // 0x0102
    std::string BuildFuturesInit(WORD page = 0, DWORD tag = 0) const; // 0x8101
    std::string BuildAddedContracts(int count);                       // 0x8106 (appends contracts)

    // Puts a contract's last price (and its best prices one step either side) at a value.
    void SetContractLast(int contract, LONG last);
    // where the listed futures' prices go as they move, for the trading peers (nullptr: nowhere)
    void SetLive(CLiveMarket* live) { m_pLive = live; }
    // A deal for each of the given securities at the market's clock: the tape records it, the quote
    // follows it.
    void Step(const std::vector<int>& stocks, const std::vector<int>& contracts);
    // one deal of a stock at the market's clock, at the price and volume (shares) given: the tape records
    // it, the quote follows it
    void DealStock(int stock, LONG price, LONG volume, char side = 'B');
    // the contract's record as the exchange sends it before a new day's first deal: the day's
    // prices and volume cleared, the last price the close before, dated now
    void PreOpen(int contract);
    // The start of a trading day: every security whose market has opened a new trading day since its
    // record was made starts the day afresh (no deal yet, no volume, the last price the previous close,
    // dated now; or the new day's deals when some are due already), its previous close (code record,
    // limits) rolled to the day before's close, a contract's to its settlement; and the session tables
    // take the new date. The securities that turned are added to the lists; true when the tables' date moved.
    bool TurnDay(std::vector<int>& stocks, std::vector<int>& contracts);
    // the securities (of those given) whose next deal falls in the current second: the market's rhythm
    void DueNow(const std::vector<int>& stocks, const std::vector<int>& contracts, std::vector<int>& dueStocks,
                std::vector<int>& dueContracts) const;
    // A 0x0500 push for the given stocks and contracts; full records where asked.
    std::string BuildPush(const std::vector<int>& stocks, const std::vector<bool>& stockFull,
                          const std::vector<int>& contracts, const std::vector<bool>& contractFull, DWORD time) const;

    const std::vector<SimStock>& Stocks() const { return m_aStocks; }
    const std::vector<SimContract>& Contracts() const { return m_aContracts; }
    int FindStock(const BYTE* key7) const;
    int ShCount() const { return m_nShCount; }
    int FuturesCountA() const { return m_nCountA; }
    const std::vector<std::string>& Varieties() const { return m_aVarieties; } // 46-byte variety records
    DWORD Stamp() const { return m_cfg.dwStamp; }
    std::time_t Now() const { return m_tClock ? m_tClock : ClockNow() + m_cfg.tShift; }
    // a fixed clock (0: the system clock again)
    void SetNow(std::time_t t) { m_tClock = t; }
    CSimTape& Tape() { return m_tape; }
    // tape ids: stocks by table index, futures 100000 + contract index
    static int StockId(int i) { return i; }
    static int ContractId(int i) { return 100000 + i; }
    // the securities an index is made of: every other security of its exchange (empty for a non-index)
    std::vector<int> IndexMembers(int stock) const;
    // an index's exchange figures after its members' deals (nothing for a non-index)
    void FollowIndex(int stock);
    // a share's capital in 10000 shares as the init answer carries it with bCapital: circulating,
    // the total twice that; an index has none
    static double Capital(const SimStock& s)
    {
        return IsIndex(s) ? 0 : 1500000.0 + 25000.0 * s.nIndexInPart + 500000.0 * s.nExchange;
    }
    // a share's earnings and net assets per share in yuan, with its capital
    static float EarningsPerShare(const SimStock& s) { return 0.25f + 0.5f * static_cast<float>(s.nIndexInPart % 4); }
    static float NetAssetsPerShare(const SimStock& s) { return 3.5f + static_cast<float>(s.nIndexInPart % 7); }
    static bool IsIndex(const SimStock& s) { return s.abRec[0] < 48 && (s.abRec[0] & 0x0F) == 0; }
    // price units per yuan of a stock (its session-table word): funds and Shanghai's B shares (in US
    // dollars) quote to the thousandth
    static LONG StockUnit(const SimStock& s) { return (s.abRec[0] & 0x0F) == 3 || s.abRec[0] == 0x12 ? 1000 : 100; }

private:
    void BuildStocks();
    void BuildFutures();
    void OpenTape();
    // the quote after the tape's deals of the day
    void FollowTape(SimQuote& q, int id, LONG unit);
    // a record at the start of its security's new trading day; prevCloseField: the previous close in
    // its code record, which rolls with it
    void OpenDay(SimQuote& q, BYTE* prevCloseField, int id, LONG unit);
    MarketConfig m_cfg;
    CLiveMarket* m_pLive = nullptr;
    std::time_t m_tClock = 0;
    bool m_bStampOfDate = false; // the tables' stamp is 08:00 of their date, and moves with it
    CSimTape m_tape;
    std::mt19937 m_rng;
    std::vector<SimStock> m_aStocks;
    std::vector<SimContract> m_aContracts;
    std::string m_strSessSh, m_strSessSz; // 124-byte session tables
    int m_nShCount = 0;
    int m_nCountA = 0; // futures contracts (the first part), options and combinations follow
    std::vector<std::string> m_aProducts, m_aSeries, m_aVarieties;
};

} // namespace sim
