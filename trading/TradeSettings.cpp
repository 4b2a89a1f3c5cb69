/*
 * Turns the settings sheet's base page into the 27-byte switch block and writes it whole. Reads
 * and writes the trade INI's [System] numbers, checking each against its range. Builds and parses
 * the keypad order's default-variety value from futures variety records. Save compares against the
 * values Load gave, so only edited entries reach the INI.
 */
#include "trading/TradeSettings.h"

#include "market/FutVariety.h"
#include "market/Utils.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "platform/core/Resource.h"

#include <cstdio>
#include <cstring>
#include <sstream>

UINT TaBaseSwitchBox(int byte)
{
    // Only bytes 0..26 other than the risk and font bytes have a box. Each skipped byte below a
    // switch lowers its box by one, so byte 22 maps to IDC_TCFG_SWITCH_FIRST + 20.
    if (byte < 0 || byte > 26 || byte == kTaBaseRisk || byte == kTaBaseFont)
        return 0;
    // the boxes run in byte order, skipping the two bytes that are no switches
    return IDC_TCFG_SWITCH_FIRST + static_cast<UINT>(byte - (byte > kTaBaseRisk) - (byte > kTaBaseFont));
}

TABASEBLOCK ApplyBasePage(const TABASEBLOCK& old, const std::array<int, 27>& page, bool& changed)
{
    TABASEBLOCK b = old;
    // A font outside 0-2 falls back to 0 rather than to the nearest bound, so 3 becomes 0.
    b[kTaBaseFont] = static_cast<BYTE>(page[kTaBaseFont] < 0 || page[kTaBaseFont] > 2 ? 0 : page[kTaBaseFont]);
    b[kTaBaseRisk] = page[kTaBaseRisk] ? 1 : 0;
    for (int i = 0; i < 27; ++i)
        if (i != kTaBaseRisk && i != kTaBaseFont)
            b[static_cast<std::size_t>(i)] = page[static_cast<std::size_t>(i)] ? 1 : 0;
    static constexpr int kHiding[] = {16, 23, 24, 25};
    // Comparing with old's minimal flag tells whether the user toggled it. Toggling it to 1 sets
    // 16, 23, 24 and 25; otherwise minimal follows those four, so clearing any one of them clears
    // it.
    if (b[kTaBaseMinimal] != (old[kTaBaseMinimal] ? 1 : 0)) {
        for (int i : kHiding)
            b[static_cast<std::size_t>(i)] = b[kTaBaseMinimal];
    } else {
        bool all = true;
        for (int i : kHiding)
            all = all && b[static_cast<std::size_t>(i)];
        b[kTaBaseMinimal] = all ? 1 : 0;
    }
    changed = b != old;
    return b;
}

bool WriteTaBaseBlock(const std::string& path, const TABASEBLOCK& block)
{
    return WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
}

TRADESYSTEMVALUES TRADESYSTEMVALUES::Load(const std::string& ini)
{
    TRADESYSTEMVALUES v;
    auto get = [&](const char* key, int def, int lo, int hi, int bad) {
        const int n = static_cast<int>(GetPrivateProfileInt("System", key, def, ini));
        return n < lo || n > hi ? bad : n;
    };
    // An out-of-range entry reads as the fallback, not the nearest bound: WtFocus=9 gives 0, and
    // OnekeyWtAutoDelSecs=0 gives 9.
    v.nPriceMaskDigits = get("PriceMaskDigtals", 2, 0, 9, 2);
    v.nOnekeyAutoDelSecs = get("OnekeyWtAutoDelSecs", 9, 1, 100, 9);
    v.nPriceMoreDots = get("PriceMoreDots", 0, 0, 100, 0);
    v.nGuajiaMoreDots = get("GuajiaMoreDots", 0, 0, 100, 0);
    v.nWtFocus = get("WtFocus", 0, 0, 7, 0);
    v.strKbdVariety = GetPrivateProfileString("System", "VaritySmlKbdDefault", "", ini);
    return v;
}

void TRADESYSTEMVALUES::Save(const std::string& ini, const TRADESYSTEMVALUES& was) const
{
    auto put = [&](const char* key, int now, int before, int lo, int hi) {
        // An unchanged or out-of-range value leaves the INI entry as it was.
        if (now != before && now >= lo && now <= hi)
            WritePrivateProfileString("System", key, std::to_string(now), ini);
    };
    put("PriceMaskDigtals", nPriceMaskDigits, was.nPriceMaskDigits, 0, 9);
    put("GuajiaMoreDots", nGuajiaMoreDots, was.nGuajiaMoreDots, 0, 100);
    put("PriceMoreDots", nPriceMoreDots, was.nPriceMoreDots, 0, 100);
    // kept as entered (1-100), whatever the value before was
    put("OnekeyWtAutoDelSecs", nOnekeyAutoDelSecs, was.nOnekeyAutoDelSecs, 1, 100);
    put("WtFocus", nWtFocus, was.nWtFocus, 0, 7);
    // An emptied variety is never written, so the previous entry stays in the INI.
    if (strKbdVariety != was.strKbdVariety && !strKbdVariety.empty())
        WritePrivateProfileString("System", "VaritySmlKbdDefault", strKbdVariety, ini);
}

// strnlen caps the code at two bytes and stops at the first NUL, so a one-letter code gives one
// character.
std::string VarietyCode(const FUTVARIETYREC& r) { return std::string(r.achShort, strnlen(r.achShort, 2)); }

int FindVarietyByCode(const std::vector<FUTVARIETYREC>& varieties, const std::string& text)
{
    if (text.empty() || text.size() > 2)
        return -1;
    for (std::size_t i = 0; i < varieties.size(); ++i)
        if (VarietyCode(varieties[i]) == text)
            return static_cast<int>(i);
    return -1;
}

std::string KbdVarietyValue(const FUTVARIETYREC& r)
{
    // The four bytes of dwKey are taken in memory order: the first is printed in hexadecimal, the
    // next three as characters. With a code of at most two characters the text fits in out.
    const auto* k = reinterpret_cast<const unsigned char*>(&r.dwKey);
    char out[32];
    std::snprintf(out, sizeof out, "%x %c%c%c %s", k[0], k[1], k[2], k[3], VarietyCode(r).c_str());
    return out;
}

std::string KbdVarietyCode(const std::string& value)
{
    // The code is the third whitespace-separated token; a value with fewer tokens gives an empty
    // string.
    std::istringstream in(value);
    std::string market, key, code;
    in >> market >> key >> code;
    return code;
}

std::string VarietyExchangeName(const FUTVARIETYREC& r)
{
    // The exchange character is the low byte of dwKey.
    const char exchange = static_cast<char>(r.dwKey & 0xFF);
    // the energy exchange sits in Shanghai
    return (exchange == '3' ? "沪" : "") + std::string(GetExchangeValue(exchange));
}
