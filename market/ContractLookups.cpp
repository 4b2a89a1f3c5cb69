/*
 * Answers small questions about futures contracts from the SecurityTableViews a caller passes: a
 * contract's trimmed name, its group's time offset, the code bytes of a key built from typed text,
 * and the main contract among a product's months. ResolvePageContract chains these steps. It
 * resolves a page's relative selector through ResolveRelativeContract, may replace the key with
 * the main contract, and then looks the record up with FindStockRecord. The lookups that take an
 * index check it against the table counts and return 0 or false instead of reading outside them.
 */
#include "market/ContractLookups.h"

#include "market/StockTables.h"

#include <cctype>
#include <cstring>

int GetContractName(const SecurityTableViews& views, int index, std::string& out)
{
    out.clear();
    if (!views.pQhInfo || index < 0 || index >= views.nQhCount)
        return 0;
    const char* n = views.pQhInfo[index].szName;
    std::size_t len = 0;
    // The name field need not end with a NUL, so the length is capped at the field's size.
    while (len < sizeof views.pQhInfo[index].szName && n[len] != '\0')
        ++len;
    out.assign(n, len);
    // A name of only blanks gives npos, and npos + 1 wraps to 0, so the whole string is erased.
    out.erase(out.find_last_not_of(' ') + 1);
    return 1;
}

DWORD GetContractDayOffset(const SecurityTableViews& views, int index)
{
    if (!views.pQhInfo || !views.pQhSeries || index < 0 || index >= views.nQhCount)
        return 0;
    const int group = views.pQhInfo[index].chSeries;
    // The group byte indexes the series table; a value outside 0..nQhSeries-1 gives 0 rather than
    // a read past the table.
    return group >= 0 && group < views.nQhSeries ? views.pQhSeries[group].dwTimeOffset : 0;
}

bool MakeFuturesKey(BYTE* key, const char* code)
{
    if (!key || !code)
        return false;
    const std::size_t len = std::strlen(code);
    std::size_t letters = 0;
    while (letters < len && letters < 3 && !std::isdigit(static_cast<unsigned char>(code[letters])))
        ++letters;
    // Refused: no leading letters ("605"), three letters ("abc605"), or fewer than three
    // characters after the letters ("cu65").
    if (letters == 0 || letters > 2 || len < 3 || len - letters < 3)
        return false;
    struct Variety {
        char market;
        const char* name;
        const char* chars;
    };
    static const Variety kTable[] = {{'0', "cu", "117"}, {'0', "ru", "217"}, {'0', "al", "317"}, {'0', "fu", "517"},
                                     {'0', "zn", "ZN0"}, {'1', "a", "322"},  {'1', "m", "282"},  {'2', "CF", "771"}};
    const std::string variety(code, letters);
    char three[3] = {'0', '0', '0'};
    bool found = false;
    for (const Variety& v : kTable)
        if (v.market == static_cast<char>(key[0]) && variety == v.name) {
            std::memcpy(three, v.chars, 3);
            found = true;
        }
    // A variety not in the table puts its own letters in, and an unused third character stays '0',
    // so "ag605" gives "ag0605".
    if (!found)
        std::memcpy(three, variety.data(), letters);
    std::memcpy(key + 1, three, 3);
    // The last three characters always fill bytes 4..6, so "cu2605" also gives "117605"; byte 0
    // and bytes from 7 on are not written.
    std::memcpy(key + 4, code + len - 3, 3);
    return true;
}

bool ChooseMainContract(const SecurityTableViews& views, BYTE* key9, int yyyymm)
{
    if (!key9 || !views.pQhCode || !views.pQhHq || key9[0] < 48)
        return false;
    const int year = yyyymm / 100, month = yyyymm % 100;
    // Months are counted within one decade: 202509 gives 5*12+9 = 69; contract "601" gives
    // 6*12+0+1 = 73 and qualifies, while "508" gives 68 and is skipped.
    const int now = (year % 10) * 12 + month;
    int best = -1;
    for (int i = 0; i < views.nQhCount; ++i) {
        const BYTE* k = views.pQhCode[i].abKey;
        if (std::memcmp(k, key9, 4) != 0)
            continue;
        if (!std::isdigit(k[4]) || !std::isdigit(k[5]) || !std::isdigit(k[6]))
            continue;
        const int digit = k[4] - '0';
        int m = digit * 12 + (k[5] - '0') * 10 + (k[6] - '0');
        // a year digit below 3 late in a decade is the next decade's
        if (digit < 3 && now >= 109)
            m += 120;
        // Example of the wrap: from 202911 (now 119), "001" counts as 1+120 = 121 and stays a
        // candidate.
        if (m < now)
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        // A later candidate replaces the current one only with a larger slot 23, or, while both
        // are 0 there, a larger slot 9; ties keep the earlier index.
        const DWORD oi = views.pQhHq[i].Slot(23), bestOi = views.pQhHq[best].Slot(23);
        if (oi > bestOi || (bestOi == 0 && oi == 0 && views.pQhHq[i].Slot(9) > views.pQhHq[best].Slot(9)))
            best = i;
    }
    if (best < 0)
        return false;
    std::memcpy(key9, views.pQhCode[best].abKey, 7);
    key9[7] = key9[8] = 0xFF; // the lookup finds the index again
    return true;
}

BYTE ResolvePageContract(const SecurityTableViews& views, BYTE* key10, int yyyymm)
{
    // Selectors above 8, and keys whose market byte is below 48, are treated as 0.
    BYTE sel = key10[9] <= 8 ? key10[9] : 0;
    if (key10[0] < 48)
        sel = 0;
    // Only 1..6 go to the relative resolver; 7 and 8 resolve as selector 0 and are handled below.
    key10[9] = sel < 7 ? sel : 0;
    if (!ResolveRelativeContract(views, key10))
        sel = 0;
    key10[9] = 0;
    // The main contract is chosen only for products whose info has the bFlags value 2 set; if
    // ChooseMainContract finds no candidate, the key stays as resolved.
    const int idx = KeyCachedIndex(key10);
    const bool relative = views.pQhInfo && idx >= 0 && idx < views.nQhCount && (views.pQhInfo[idx].bFlags & 2);
    if ((sel == 7 || sel == 8) && relative)
        ChooseMainContract(views, key10, yyyymm);
    // Runs for every selector, so the key's record is looked up again after any replacement.
    FindStockRecord(views, key10, false);
    return sel;
}
