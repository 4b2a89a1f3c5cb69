// The forms over the program's own market-data service (MarketData(), its views Securities()) of what
// market/ does over the service or the views it is handed: the table lookups of market/StockTables.h
// without views, the tables installed, freed and read whole, and a quote push applied. They are for the
// program's assembly (app/), tests and benchmarks. market/ itself and the page folders reach the tables
// they were made with or handed, and include market/StockTables.h alone (scripts/check-layers).
#pragma once
#include "market/StockTables.h"

#include <cstddef>
#include <memory>

class CQuoteChanges;

// the program's tables installed (the old set freed, the views following), both freed, the sets as installed
void InstallStockTables(std::unique_ptr<StockTableSet> set);
void InstallFuturesTables(std::unique_ptr<FuturesTableSet> set);
void FreeSecurityTables();
StockTableSet* CurrentStockTables();
FuturesTableSet* CurrentFuturesTables();
// one quote push applied into the program's tables (market/QuotePush.h)
bool ApplyQuotePush(const BYTE* packet, std::size_t len, CQuoteChanges* changed = nullptr);

// the lookups

const STOCKCODE* GetStockByHandle(DWORD handle);
const STOCKCODE* GetStockByNumber(int16_t number);
const STOCKCODE* FindStockRecord(BYTE* key9, bool bFollow);
int SearchStockKey(const BYTE* key7, const STOCKCODE** ppRec = nullptr);
int GetStockIndex(const STOCKCODE* rec);
int GetStockIndex(const BYTE* key7);
bool IsStockKeyStale(const BYTE* key9);
int32_t GetStockRefValue(BYTE* key9);
const QHPRODUCT* FindQhProduct(const BYTE* key);
int ResolveRelativeContract(BYTE* key10, int nToday = 0);
void RefreshStockKeys(BYTE* keys, int n);
const STOCKCODE* FindSecurityByCode(const BYTE* key7, int* pIndex = nullptr);
int FindSecurityIndex(const char* code, BYTE market, int mode);
const STOCKCODE* FindSecurityRecord(const char* code, BYTE market, int mode);
int GetTypeFirstIndex(BYTE market);
int GetSessionWordA(BYTE market);
int GetSessionWordB(BYTE market);
const SESSIONTABLE* GetMarketSessionTable(BYTE market);
const STOCKCODE* GetMarketIndexRecord(BYTE market);
int GetCodeExchangeInfoEx(const BYTE* key7, int16_t* pDecimals, BYTE* pFlags, DWORD* pIndex);
int GetCodeExchangeInfo(const BYTE* key7, int16_t* pDecimals, BYTE* pFlags);
int GetKeyExchangeInfo(const BYTE* key9, int16_t* pDecimals, BYTE* pFlags);
int GetContractExchangeInfo(int index, int16_t* pDecimals);
int MinuteToBarIndex(BYTE market, int minute);
int BarIndexToMinute(BYTE market, int index);
int GetSecurityPageKind(const STOCKCODE* rec);
int GetSecurityPageKindByCode(const BYTE* key7);
const STOCKCODE* GetIndexSecurityForBoard(int kind);
const char* GetStockDisplayName(const STOCKCODE* rec);
void BindQuoteRefs(QuoteRefHolder* holder);
