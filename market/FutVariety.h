// "FutVarityCli.dat" in the program directory: the trading defaults of every futures variety, the bare
// array of 39-byte FUTVARIETYREC records (no header; a partial record at the end is ignored).
// They are the market-data service's (CMarketData::FutVarieties()): QHINFO::wFutVariety of each listed
// month contract points into them (0xFFFF none). Each function works on the service it is given.
#pragma once
#include "market/MarketData.h"
#include "market/Records.h"

#include <string>
#include <vector>

constexpr const char* kFutVarietyFile = "FutVarityCli.dat";
// Reads the file into the service's records; a missing file leaves them empty. false when the file is missing.
bool LoadFutureVarieties(CMarketData& service, const std::string& file = kFutVarietyFile);
// Writes the service's records whole (new file, then rename). false when it cannot be written.
bool WriteFutureVarieties(CMarketData& service, const std::string& file = kFutVarietyFile);
// After the futures tables were rebuilt: gives every listed month contract its record, making records
// for the varieties that have none, and writes the file when records were added. Does nothing while
// the service has no records (the file is only extended here, never created from nothing).
void SaveFutureVarieties(CMarketData& service, const std::string& file = kFutVarietyFile);
// Sets QHINFO::wFutVariety of every contract (0xFFFF when it has no record or is no listed month contract).
void IndexFutureVarieties(CMarketData& service);
