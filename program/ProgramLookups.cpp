/*
 * Forwards each program-level table install, quote push and security lookup to the market/
 * overload of the same name, adding the program's own service MarketData() or its view
 * Securities() as the first argument. Nothing is computed here: every result, null and failure
 * comes straight from the market/ form. These wrappers exist so app/, tests and benchmarks need
 * not pass the service or view themselves.
 */
#include "program/ProgramLookups.h"

#include "market/MarketData.h"
#include "market/QuotePush.h"

// Ownership of the set passes on by move, so the caller's pointer is empty after the call.
void InstallStockTables(std::unique_ptr<StockTableSet> set) { InstallStockTables(MarketData(), std::move(set)); }
void InstallFuturesTables(std::unique_ptr<FuturesTableSet> set) { InstallFuturesTables(MarketData(), std::move(set)); }
void FreeSecurityTables() { FreeSecurityTables(MarketData()); }
// Returns the sets as the service holds them now; a later install or FreeSecurityTables replaces
// them.
StockTableSet* CurrentStockTables() { return MarketData().StockTables(); }
FuturesTableSet* CurrentFuturesTables() { return MarketData().FuturesTables(); }

// The changed argument may be null, which is the header's default.
bool ApplyQuotePush(const BYTE* p, std::size_t len, CQuoteChanges* changed)
{
    // The extra MarketData() argument is what selects the market/ overload; a call without it
    // would resolve to this function again and recurse.
    return ApplyQuotePush(MarketData(), p, len, changed);
}

// Each lookup below forwards in the same way; leaving out Securities() in any of them would make
// it call itself.
const STOCKCODE* GetStockByHandle(DWORD handle) { return GetStockByHandle(Securities(), handle); }
const STOCKCODE* GetStockByNumber(int16_t number) { return GetStockByNumber(Securities(), number); }
int SearchStockKey(const BYTE* key7, const STOCKCODE** ppRec) { return SearchStockKey(Securities(), key7, ppRec); }
const STOCKCODE* FindStockRecord(BYTE* key9, bool bFollow) { return FindStockRecord(Securities(), key9, bFollow); }
int GetStockIndex(const STOCKCODE* rec) { return GetStockIndex(Securities(), rec); }
int GetStockIndex(const BYTE* key7) { return GetStockIndex(Securities(), key7); }
bool IsStockKeyStale(const BYTE* key9) { return IsStockKeyStale(Securities(), key9); }
int32_t GetStockRefValue(BYTE* key9) { return GetStockRefValue(Securities(), key9); }
const QHPRODUCT* FindQhProduct(const BYTE* key) { return FindQhProduct(Securities(), key); }
// nToday defaults to 0 in the header and is passed on unchanged; key10 is handed on as a writable
// buffer.
int ResolveRelativeContract(BYTE* key10, int nToday) { return ResolveRelativeContract(Securities(), key10, nToday); }
// The keys buffer is passed as is with its count n.
void RefreshStockKeys(BYTE* keys, int n) { RefreshStockKeys(Securities(), keys, n); }
const STOCKCODE* FindSecurityByCode(const BYTE* key7, int* pIndex)
{
    return FindSecurityByCode(Securities(), key7, pIndex);
}
int FindSecurityIndex(const char* code, BYTE market, int mode)
{
    return FindSecurityIndex(Securities(), code, market, mode);
}
const STOCKCODE* FindSecurityRecord(const char* code, BYTE market, int mode)
{
    return FindSecurityRecord(Securities(), code, market, mode);
}
int GetTypeFirstIndex(BYTE market) { return GetTypeFirstIndex(Securities(), market); }
int GetSessionWordA(BYTE market) { return GetSessionWordA(Securities(), market); }
int GetSessionWordB(BYTE market) { return GetSessionWordB(Securities(), market); }
const SESSIONTABLE* GetMarketSessionTable(BYTE market) { return GetMarketSessionTable(Securities(), market); }
const STOCKCODE* GetMarketIndexRecord(BYTE market) { return GetMarketIndexRecord(Securities(), market); }
int GetCodeExchangeInfoEx(const BYTE* key7, int16_t* pDecimals, BYTE* pFlags, DWORD* pIndex)
{
    return GetCodeExchangeInfoEx(Securities(), key7, pDecimals, pFlags, pIndex);
}
int GetCodeExchangeInfo(const BYTE* key7, int16_t* pDecimals, BYTE* pFlags)
{
    return GetCodeExchangeInfo(Securities(), key7, pDecimals, pFlags);
}
int GetKeyExchangeInfo(const BYTE* key9, int16_t* pDecimals, BYTE* pFlags)
{
    return GetKeyExchangeInfo(Securities(), key9, pDecimals, pFlags);
}
int GetContractExchangeInfo(int index, int16_t* pDecimals)
{
    return GetContractExchangeInfo(Securities(), index, pDecimals);
}
int MinuteToBarIndex(BYTE market, int minute) { return MinuteToBarIndex(Securities(), market, minute); }
int BarIndexToMinute(BYTE market, int index) { return BarIndexToMinute(Securities(), market, index); }
int GetSecurityPageKind(const STOCKCODE* rec) { return GetSecurityPageKind(Securities(), rec); }
int GetSecurityPageKindByCode(const BYTE* key7) { return GetSecurityPageKindByCode(Securities(), key7); }
const STOCKCODE* GetIndexSecurityForBoard(int kind) { return GetIndexSecurityForBoard(Securities(), kind); }
const char* GetStockDisplayName(const STOCKCODE* rec) { return GetStockDisplayName(Securities(), rec); }
void BindQuoteRefs(QuoteRefHolder* h) { BindQuoteRefs(Securities(), h); }
