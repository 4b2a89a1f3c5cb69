#include "formula/FunctionTable.h"

#include <cstring>

namespace {

const FORMULAFUNCTION g_aFunctions[] = {
    {"MA", 2100, 2, 2},        {"EMA", 2101, 2, 2},        {"EXPMEMA", 2103, 2, 2},
    {"SMA", 2104, 3, 3},       {"MEMA", 2105, 2, 2},       {"REF", 2106, 2, 2},
    {"EXPMA", 2107, 2, 2},     {"SUM", 2120, 2, 2},        {"COUNT", 2121, 2, 2},
    {"HHV", 2122, 2, 2},       {"LLV", 2123, 2, 2},        {"HHVBARS", 2124, 2, 2},
    {"LLVBARS", 2125, 2, 2},   {"SAR", 2126, 3, 3},        {"BACKSET", 2128, 2, 2},
    {"AVEDEV", 2161, 2, 2},    {"DEVSQ", 2162, 2, 2},      {"VARP", 2163, 2, 2},
    {"VAR", 2164, 2, 2},       {"STDP", 2165, 2, 2},       {"STD", 2166, 2, 2},
    {"FORCAST", 2167, 2, 2},   {"SLOPE", 2168, 2, 2},      {"DMA", 2171, 2, 2},
    {"WINNER", 2172, 1, 1},    {"COST", 2173, 1, 1},       {"BARSCOUNT", 2181, 1, 1},
    {"SUMBARS", 2182, 2, 2},   {"FILTER", 2183, 2, 2},     {"REFDATE", 2184, 2, 2},
    {"BARSLAST", 2185, 1, 1},  {"BARSSINCE", 2186, 1, 1},  {"BARSLASTCOUNT", 2187, 1, 1},
    {"ZIG", 2188, 2, 2},       {"PEAK", 2189, 3, 3},       {"PEAKBARS", 2190, 3, 3},
    {"TROUGH", 2191, 3, 3},    {"TROUGHBARS", 2192, 3, 3}, {"CROSS", 2200, 2, 2},
    {"LONGCROSS", 2201, 3, 3}, {"EXIST", 2202, 2, 2},      {"EVERY", 2203, 2, 2},
    {"LAST", 2204, 3, 3},      {"UPNDAY", 2206, 2, 2},     {"DOWNNDAY", 2207, 2, 2},
    {"RETRUN", 2208, 1, 1},    {"IF", 2300, 3, 3},         {"IFF", 2300, 3, 3},
    {"IFN", 2301, 3, 3},       {"MAX", 2302, 2, 2},        {"MIN", 2303, 2, 2},
    {"SIN", 2401, 1, 1},       {"COS", 2402, 1, 1},        {"TAN", 2403, 1, 1},
    {"ASIN", 2404, 1, 1},      {"ACOS", 2405, 1, 1},       {"ATAN", 2406, 1, 1},
    {"EXP", 2407, 1, 1},       {"LN", 2408, 1, 1},         {"LOG", 2409, 1, 1},
    {"ABS", 2410, 1, 1},       {"SQRT", 2411, 1, 1},       {"POW", 2412, 2, 2},
    {"DRAWTEXT", 2500, 3, 3},  {"DRAWICON", 2501, 3, 3},   {"STICKLINE", 2502, 3, 5},
    {"PARTLINE", 2503, 3, 15},
};

} // namespace

const FORMULAFUNCTION* GetFormulaFunctions(int* pnCount)
{
    if (pnCount)
        *pnCount = static_cast<int>(sizeof g_aFunctions / sizeof g_aFunctions[0]);
    return g_aFunctions;
}

const FORMULAFUNCTION* FindFormulaFunction(std::string_view name)
{
    for (const auto& f : g_aFunctions)
        if (name == f.pszName)
            return &f;
    return nullptr;
}

const char* FormulaFunctionName(WORD wId)
{
    for (const auto& f : g_aFunctions)
        if (f.wId == wId)
            return f.pszName;
    return nullptr;
}
