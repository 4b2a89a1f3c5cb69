// The trade settings the settings sheet edits: the 27 switches of "TaBaseCfg.dat" with the rules
// of its base page, the [System] numbers of the trade INI, and the futures varieties' order
// defaults.
#pragma once
#include "market/Records.h"
#include "platform/core/WinTypes.h"

#include <array>
#include <string>
#include <vector>

using TABASEBLOCK = std::array<BYTE, 27>;

// Byte 15 is the risk formula (0 margin / equity, 1 equity / margin), byte 21 the trade lists' font
// size (0-2); every other byte is a switch shown by a box.
constexpr int kTaBaseRisk = 15, kTaBaseFont = 21, kTaBaseMinimal = 26;
// The box of a switch byte (1131..1155), 0 for the risk and font bytes.
UINT TaBaseSwitchBox(int byte);

// The block after the base page's OK from what its controls hold (page[15] the risk radio,
// page[21] the font, the others 0 or 1). "最简洁" (26) changed by itself sets or clears the four
// hiding switches 16, 23, 24, 25; otherwise it stays set only while all four are. changed: the
// block differs from old.
TABASEBLOCK ApplyBasePage(const TABASEBLOCK& old, const std::array<int, 27>& page, bool& changed);
// The block written whole into a new file, then renamed over the old one.
bool WriteTaBaseBlock(const std::string& path, const TABASEBLOCK& block);

// The [System] numbers of the trade INI that the base page edits, as the program reads them.
struct TRADESYSTEMVALUES {
    int nPriceMaskDigits = 2;   // "PriceMaskDigtals" 0-9
    int nOnekeyAutoDelSecs = 9; // "OnekeyWtAutoDelSecs" 1-100
    int nPriceMoreDots = 0;     // "PriceMoreDots" 0-100
    int nGuajiaMoreDots = 0;    // "GuajiaMoreDots" 0-100
    int nWtFocus = 0;           // "WtFocus" 0-7
    std::string strKbdVariety;  // "VaritySmlKbdDefault": "%x %s %s", empty when none
    static TRADESYSTEMVALUES Load(const std::string& ini);
    // Each value that differs from was is written (in range; a variety code is written only when
    // a variety of that code exists).
    void Save(const std::string& ini, const TRADESYSTEMVALUES& was) const;
};

// The two characters of a variety's code (the second may be empty).
std::string VarietyCode(const FUTVARIETYREC& r);
// The first of the varieties (a market-data service's futures varieties) whose code is the text (1 or 2
// characters); -1 when none.
int FindVarietyByCode(const std::vector<FUTVARIETYREC>& varieties, const std::string& text);
// The INI value of the keypad order's default variety: the market byte in hexadecimal, the three
// key characters and the code.
std::string KbdVarietyValue(const FUTVARIETYREC& r);
// The code of a "VaritySmlKbdDefault" value ("" when none).
std::string KbdVarietyCode(const std::string& value);
// The exchange's short name of a variety record ("上期", "大连", "郑州", "沪能源", "中金", or "").
std::string VarietyExchangeName(const FUTVARIETYREC& r);
