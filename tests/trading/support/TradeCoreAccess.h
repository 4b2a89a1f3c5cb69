// The engine's tables as a test lays them out: rows a peer's answers would have written, placed
// directly so a test starts from the state it examines.
#pragma once
#include "trading/TradeCore.h"

struct CTradeCoreTestAccess {
    static CTradeTables& Tables(CTradeCore& core) { return core.m_t; }
};

inline CTradeTables& TablesOf(CTradeCore& core) { return CTradeCoreTestAccess::Tables(core); }
