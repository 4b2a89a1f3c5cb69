// Batch import of formulas from a text file of "#Former{" ... "#Former}" blocks into the store
// (the formula manager's "批量导入").
#pragma once

#include "formula/FormulaStore.h"

#include <string>
#include <string_view>
#include <vector>

struct FORMULAIMPORTRESULT {
    int nOk = 0;
    int nErr = 0;
    std::vector<std::string> aMessages; // what the manager shows, in order
    std::vector<std::string> aImported; // names saved
};

// Imports every block of the text (UTF-8). Stops at the first block that cannot be read
// ("Error!") or saved ("Translate Error!"); ends with "Translate Finish, Ok:%d Err:%d".
// The saved names are announced once, after the last block.
FORMULAIMPORTRESULT ImportFormulaText(CFormulaStore& store, std::string_view text, CFormulaCompileOwner* pOwner);
// Reads the file (UTF-8, or GBK when it is not valid UTF-8) and imports it; false when unreadable.
bool ImportFormulaFile(CFormulaStore& store, const std::string& path, FORMULAIMPORTRESULT& result,
                       CFormulaCompileOwner* pOwner);
