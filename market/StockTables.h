// The security tables and every lookup over them.
//
// Ownership: the stock tables (code records, real-time records, session tables, number maps and the
// per-number records) and the futures tables (contracts, information and real-time records, series,
// products with their rows, varieties) are two owned sets, kept by the market-data service
// (market/MarketData.h). The init-data handler builds a new set from the station's answer and installs
// it as a whole:
//
//     auto set = std::make_unique<StockTableSet>();
//     std::string err;
//     if (BuildStockTables(packet, len, *set, &err))      // 0x0102 answer, byte for byte
//         InstallStockTables(service, std::move(set));    // the old set is freed, the views follow
//
//     auto qh = std::make_unique<FuturesTableSet>();
//     if (BuildFuturesTables(packet, len, *qh, &err))     // 0x8101 answer
//         InstallFuturesTables(service, std::move(qh));
//
// A packet whose counts do not fit its length is refused and the old tables stay. The pointers and
// counts of the service's views (CMarketData::Views(), market/MarketData.h) are views of the installed
// sets, for reading (and for the push to write the real-time records in place); nobody else frees or
// reallocates them. Handles and cached indices from an older
// set are checked against the counts before use, so a stale one finds nothing (or another security).
//
// The station simulator builds answers with the record structs of market/Records.h and can check them
// with the same builders. The tables are written on the GUI thread only (init data and push arrive as
// posted messages); a worker that reads them takes SecurityTablesMutex().
#pragma once
#include "market/MarketData.h"
#include "market/Records.h"
#include "platform/core/ZeroPages.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

class CReadFile;

// ---- owned sets ----

// Storage of the real-time records, which start as zeros: a large table takes pages straight from the
// system, which are zero without being written (calloc may hand out a block it kept, which it must clear),
// so records that nothing ever shows or updates cost neither a write nor a page. A value-initialised
// element is therefore left as the storage has it: zero in fresh storage; whoever grows such a vector
// where it had shrunk zeroes the new elements.
template <class T>
struct ZeroedRecords {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
    using value_type = T;
    static constexpr std::size_t kPagesFrom = 64 * 1024; // bytes; smaller tables come from calloc
    ZeroedRecords() = default;
    template <class U>
    ZeroedRecords(const ZeroedRecords<U>&) noexcept
    {}
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* p = n * sizeof(T) >= kPagesFrom ? AllocZeroPages(n * sizeof(T)) : std::calloc(n, sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) >= kPagesFrom)
            FreeZeroPages(p, n * sizeof(T));
        else
            std::free(p);
    }
    template <class U>
    void construct(U*) noexcept
    {}
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    friend bool operator==(const ZeroedRecords&, const ZeroedRecords<U>&) noexcept
    {
        return true;
    }
};

struct StockTableSet {
    DWORD dwStamp = 0; // time value of the answer
    DWORD dwVersionA = 0, dwVersionB = 0;
    SESSIONTABLE sessionSh{}; // first exchange (market 0x1x)
    SESSIONTABLE sessionSz{}; // second exchange (every other stock market); first indices absolute
    int16_t nShCount = 0, nSzCount = 0;
    std::vector<STOCKCODE> codes;                    // first exchange, then second
    std::vector<STOCKHQ, ZeroedRecords<STOCKHQ>> hq; // parallel to codes, zeroed; built whole
    std::vector<WORD> shNumToIndex, szNumToIndex;    // 0xFFFF where no security has the number
    std::vector<INDEXMACD> indexMacd;                // one per number of both exchanges (first exchange first)
    std::vector<STOCKCAPITAL> shCapital, szCapital;
};

struct FuturesTableSet {
    DWORD dwStamp = 0;
    std::vector<STOCKCODE> codes;
    std::vector<QHINFO> info;
    std::vector<QHHQ> hq;
    std::vector<QHSERIES> series;
    std::vector<QHPRODUCT> products;       // sorted by their 4 code bytes
    std::vector<QHPRODUCTROW> productRows; // parallel to products
    std::vector<QHVARIETY> varieties;      // both parts; the second part starts at nVariety2First
    int nVariety2First = 0;
    bool bVarietiesTaken = false;
    int16_t nPartA = 0, nPartB = 0; // the variety header's contract counts
};

// Builds a set from the 0x0102 answer (stock tables). false, with a reason, when the packet is short or
// its counts are inconsistent; the set is then unspecified and must not be installed.
bool BuildStockTables(const BYTE* packet, std::size_t len, StockTableSet& out, std::string* err = nullptr);
// The head of that answer: sessions, number-map sizes, versions.
constexpr std::size_t kStockTablesHead = 274;
// The same from a file holding that answer (the init cache), its records read straight into the set's
// tables: head holds the file's first kStockTablesHead bytes, already read (when the file has them), and
// the file stands after them. A file shorter than its counts, or that shrinks meanwhile, is refused.
bool BuildStockTables(const BYTE* head, CReadFile& file, StockTableSet& out, std::string* err = nullptr);
// Builds a set from the 0x8101 answer (futures tables): splits every contract record (SplitQhContract),
// sorts the products and fills their rows. Option linking and the sort orders are left to the caller.
bool BuildFuturesTables(const BYTE* packet, std::size_t len, FuturesTableSet& out, std::string* err = nullptr);
// Puts one 49-byte contract record into the set at the index it carries (+33); false when the index
// lies outside the set. The product row is extended for listed month contracts.
bool SplitQhContract(FuturesTableSet& set, const QHCONTRACTREC& rec);

// into a service's tables and views (the installed sets are CMarketData::StockTables() and FuturesTables())
void InstallStockTables(CMarketData& service, std::unique_ptr<StockTableSet> set);
void InstallFuturesTables(CMarketData& service, std::unique_ptr<FuturesTableSet> set);
// both sets of a service freed, its views empty
void FreeSecurityTables(CMarketData& service);
std::recursive_mutex& SecurityTablesMutex();

// ---- views of the installed sets ----
// Kept by the market-data service: CMarketData::Views() (market/MarketData.h), the struct SecurityTableViews.

// ---- lookups; every one gives null / -1 / 0 before the stock table is built ----
// Each reads the tables of the views it is given (a page's Services().Securities(), the views a push
// hands down, the views of the service a part of market/ was made with). The same lookups over the
// program's own tables, without views, are declared in program/ProgramLookups.h, for the program's
// assembly and tests.

const STOCKCODE* GetStockByHandle(const SecurityTableViews& views, DWORD handle);
// number: first exchange as is, second exchange + 10000.
const STOCKCODE* GetStockByNumber(const SecurityTableViews& views, int16_t number);
// key9: cached index repaired (or, with bFollow, the key takes the code of the record at the index).
const STOCKCODE* FindStockRecord(const SecurityTableViews& views, BYTE* key9, bool bFollow);
// Table index of a 7-byte key or -1; *ppRec receives the record.
int SearchStockKey(const SecurityTableViews& views, const BYTE* key7, const STOCKCODE** ppRec = nullptr);
int GetStockIndex(const SecurityTableViews& views, const STOCKCODE* rec);
int GetStockIndex(const SecurityTableViews& views, const BYTE* key7);
bool IsStockKeyStale(const SecurityTableViews& views, const BYTE* key9);
int32_t GetStockRefValue(const SecurityTableViews& views, BYTE* key9);
const QHPRODUCT* FindQhProduct(const SecurityTableViews& views, const BYTE* key);
// Resolves the relative selector of a 10-byte key into a real contract (key and index written back).
// 1 resolved or nothing to resolve, 0 failed. nToday (yyyymmdd) pins the date; 0 takes today.
int ResolveRelativeContract(const SecurityTableViews& views, BYTE* key10, int nToday = 0);
// n 10-byte keys kept across a rebuild of the tables: each relative contract resolved to its current
// contract, each cached index looked up again; keys without a code are left as they are.
void RefreshStockKeys(const SecurityTableViews& views, BYTE* keys, int n);
const STOCKCODE* FindSecurityByCode(const SecurityTableViews& views, const BYTE* key7, int* pIndex = nullptr);
// code: text as the records hold it (GBK); mode 1 by code, 2 by short name.
int FindSecurityIndex(const SecurityTableViews& views, const char* code, BYTE market, int mode);
const STOCKCODE* FindSecurityRecord(const SecurityTableViews& views, const char* code, BYTE market, int mode);

int GetTypeFirstIndex(const SecurityTableViews& views, BYTE market);
int GetSessionWordA(const SecurityTableViews& views, BYTE market); // count of the type's block
int GetSessionWordB(const SecurityTableViews& views, BYTE market); // price unit of the type, 1 when there is none
const SESSIONTABLE* GetMarketSessionTable(const SecurityTableViews& views, BYTE market);
const STOCKCODE* GetMarketIndexRecord(const SecurityTableViews& views, BYTE market);
int GetTypeDecimals(BYTE type);
int GetPriceDecimals(const STOCKCODE* rec);

// Price divisor of a key; out decimals, flags (QHINFO +31 for futures, 0 for stocks), index.
int GetCodeExchangeInfoEx(const SecurityTableViews& views, const BYTE* key7, int16_t* pDecimals, BYTE* pFlags,
                          DWORD* pIndex);
int GetCodeExchangeInfo(const SecurityTableViews& views, const BYTE* key7, int16_t* pDecimals, BYTE* pFlags);
int GetKeyExchangeInfo(const SecurityTableViews& views, const BYTE* key9, int16_t* pDecimals, BYTE* pFlags);
int GetContractExchangeInfo(const SecurityTableViews& views, int index, int16_t* pDecimals);

int MinuteToBarIndex(const SecurityTableViews& views, BYTE market, int minute);
int BarIndexToMinute(const SecurityTableViews& views, BYTE market, int index);

int GetSecurityPageKind(const SecurityTableViews& views, const STOCKCODE* rec);
int GetSecurityPageKindByCode(const SecurityTableViews& views, const BYTE* key7);
const STOCKCODE* GetIndexSecurityForBoard(const SecurityTableViews& views, int kind);
// Display name (UTF-8) in a shared buffer that the next call overwrites.
const char* GetStockDisplayName(SecurityTableViews& views, const STOCKCODE* rec);
// the same name, read only
std::string StockDisplayName(const SecurityTableViews& views, const STOCKCODE* rec);

// Up to three component keys of a compound field and what they are bound to.
struct QuoteRefHolder {
    BYTE* pBlock = nullptr; // keys (10 bytes) at +10, +20, +30; u16 stamps at +40, +42, +44
    const STOCKCODE* apRecord[3] = {};
    const void* apHq[3] = {}; // STOCKHQ or QHHQ
    int anScale[3] = {};
    BYTE abFlags[3] = {};
    bool abUnchanged[3] = {};
};
void BindQuoteRefs(const SecurityTableViews& views, QuoteRefHolder* holder);
