// The lookups of market/StockTables.h over the program's own tables (Securities()), without views: for
// the program's assembly (app/), the market-data service's own code (market/) and tests. A page folder
// passes the views of the bundle it was given, or those a push handed down, and includes StockTables.h
// alone (scripts/check-layers).
#pragma once
#include "market/StockTables.h"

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
