// The formula files the main frame loads at its creation: the categories ("former.cfg", which must
// exist), the function catalogue ("FormFun.cfg"), and the store of compiled formulas below the
// program directory (former\former.idx, former\former.con), with the built-in formula count of
// the profile clamped to the formulas loaded.
#pragma once

#include "formula/FormerConfig.h"
#include "formula/FormulaStore.h"

#include <memory>
#include <string>
#include <vector>

class CFormulaFiles {
public:
    // home: the program directory with its trailing separator; profile: the program's profile,
    // whose [System] "SysTechObjCnt" is the number of built-in formulas (after loading, a value
    // below 1 or above the number of formulas becomes that number and is written back).
    // False when the frame must not be created; messages then holds what to show, in order.
    // A missing or damaged store is no reason to stop: it is reported on the message line.
    bool Load(const std::string& home, const std::string& profile, std::vector<std::string>& messages);

    CFormerConfig m_config;
    std::unique_ptr<CFormulaStore> m_pStore;
};

// The program's one set of formula files (the frame loads it; charts, editor and manager use it).
CFormulaFiles& TheFormulaFiles();
