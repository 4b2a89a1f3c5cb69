// Security tables for the report-list tests: shares of both exchanges (Chinese names), an index,
// and futures contracts of two varieties, installed as the station's init answers would be.
#pragma once
#include "InitPackets.h"
#include "market/StockTables.h"
#include "quotes/core/ReportRows.h"

#include <string>

namespace qtest {

void InstallTables();
// the row of a code ("600000", "cu2507")
ReportRowKey Row(BYTE market, const std::string& code);
// what a push writes: last and previous close (stocks: the code record's), volume
void SetQuote(const ReportRowKey& row, int last, int volume = 100);

} // namespace qtest
