// The formula files the main frame loads at its creation: the categories ("former.cfg", which must
// exist), the function catalogue ("FormFun.cfg"), and the store of compiled formulas in the formula
// directory below the program directory (former\former.idx, former\former.con and the side files),
// with the built-in formula count of the profile clamped to the formulas loaded.
#pragma once

#include "formula/FormerConfig.h"
#include "formula/FormulaStore.h"

#include <memory>
#include <string>
#include <vector>

// home: the program directory with its trailing separator; profile: the program's profile, whose
// [System] "SysTechObjCnt" is the number of built-in formulas (after loading, a value below 1 or
// above the number of formulas becomes that number and is written back).
// Fills config and creates store. False when the frame must not be created; messages then holds
// what to show, in order. A missing or damaged store is no reason to stop: the store reports it
// on the message line and the program goes on with what could be loaded.
bool LoadFormulaFiles(const std::string& home, const std::string& profile, CFormerConfig& config,
                      std::unique_ptr<CFormulaStore>& store, std::vector<std::string>& messages);

// Saves the standard formulas (MA, VOL, MACD, KDJ, RSI, BOLL, WR, CCI, BIAS, OBV) into an empty store
// through its ordinary save path, as the first start does; returns how many were saved.
int SeedStandardFormulas(CFormulaStore& store);
// The tick chart's "TICK" formula saved into the store when it has none; false when it could not be.
bool EnsureTickFormula(CFormulaStore& store);
// The multi-day trend's "FenShiTu" formula (its price and average lines, the moving average's length)
// saved into the store when it has none; false when it could not be.
bool EnsureTrendFormula(CFormulaStore& store);
