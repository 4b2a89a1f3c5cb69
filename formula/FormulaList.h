// The rows the formula manager lists for a category: the formulas of the store whose kind is the
// category's (or maps to it), then the special formulas of the configuration, with their icons.
#pragma once

#include "formula/FormerConfig.h"
#include "formula/FormulaStore.h"

#include <string>
#include <vector>

struct FORMULALISTROW {
    int nIcon = 0; // 0/1 built-in (1: with attributes), 2/3 user formula (3: with attributes)
    std::string strName, strType, strDesc;
    DWORD dwData = 0; // index in the store, or the special formula's id
    bool bSpecial = false;
    BYTE byKind = 0;
};

// true when a formula of kind belongs to the list of category (a category number or a type code)
bool FormulaInCategory(int kind, int category);
std::vector<FORMULALISTROW> BuildFormulaListRows(const CFormulaStore& store, const CFormerConfig& config, int category);
// column 1 sorts by name (byte-wise), column 2 by kind; a negative column sorts descending; others
// keep the order
void SortFormulaListRows(std::vector<FORMULALISTROW>& rows, int column);
