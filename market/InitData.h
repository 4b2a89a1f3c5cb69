// Init data: the code-table answers (0x0102 stock tables, 0x8101 futures tables, 0x8106 added
// contracts) turned into the security tables, their cache files, and the init request.
#pragma once
#include "market/CacheWriter.h"
#include "platform/core/WinTypes.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CMarketData;
struct StockTableSet;

// the code tables' asks and answers on the wire
constexpr WORD INIT_STOCK_ASK = 0x0101;         // every stock table
constexpr WORD INIT_STOCK_CHANGED_ASK = 0x0111; // the stock tables changed since a stamp
constexpr WORD INIT_STOCK_TABLES = 0x0102;
constexpr WORD INIT_FUTURES_TABLES = 0x8101; // the ask and its answer
constexpr WORD INIT_FUTURES_ADDED = 0x8106;
inline bool IsInitAnswer(WORD t)
{
    return t == INIT_STOCK_TABLES || t == INIT_FUTURES_TABLES || t == INIT_FUTURES_ADDED;
}

// Installs the tables it builds into the market-data service it was made with.
class CInitData {
public:
    explicit CInitData(CMarketData& service) : m_service(service) {}

    // what the handler asks of the frame
    std::function<void(int step)> postStep = [](int) {};

    // State kept across connections.
    DWORD m_dwStockStamp = 0;   // stamp of the last 0x0102 (0 none)
    DWORD m_dwFuturesStamp = 0; // of the last 0x8101 / 0x8106
    DWORD m_dwVersionA = 0, m_dwVersionB = 0;
    bool m_bWantStock = false, m_bWantFutures = false;
    bool m_bFullRequest = false; // next connection asks for the full tables
    bool m_bCacheFlag = false;   // tables came from the cache: next connection asks for changes only
    bool m_bFuturesMode = true;
    bool m_bFuturesInitDone = false;

    // The requests for a new connection (each 19 bytes); sets the wanted flags.
    // full: out parameter telling whether the stock request is the full one.
    std::string BuildStockRequest(bool& full);
    std::string BuildFuturesRequest();
    static std::string MakeRequest(WORD type, DWORD stamp);

    // Handles an answer; other AskTypes are ignored. replayed: taken from the cache file (u16 at 2 = 0xFFFF).
    // false when the packet was refused (logged; the tables are unchanged).
    bool ProcInitData(const BYTE* packet, std::size_t len);
    // Replays a cache file; -1 when it is missing, -2 when it is refused, 0 when taken.
    int LoadInitDataFile(const char* name);

    // the cache files are written on a thread of their own; this waits until they are on disk
    void FlushCacheWrites() { m_cacheWriter.Flush(); }

    static constexpr const char* kStockCache = "VidaVozo0.dat";
    static constexpr const char* kFuturesCache = "VidaVozo1.dat";

private:
    CMarketData& m_service;
    CCacheWriter m_cacheWriter;

    bool ProcStock(const BYTE* p, std::size_t len, bool replayed);
    // Installs a built stock set; packet is the answer it came from, cached unless replayed.
    bool TakeStock(std::unique_ptr<StockTableSet> set, std::string_view packet, bool replayed);
    bool ProcFutures(const BYTE* p, std::size_t len, bool replayed);
    bool ProcAdded(const BYTE* p, std::size_t len);
};

// Links each option of the service's futures tables to its underlying contract (QHINFO +36).
void LinkOptionsToUnderlying(CMarketData& service);
// Builds the code characters of a futures key from a contract code text ("cu2509" -> "117509");
// false (key untouched) when the text cannot name a variety.
bool BuildFuturesKeyCode(BYTE* key7, const char* text);
