// What the pages' dialogs remember between openings for this run: where the code-picking dialogs were
// last closed, the current arbitrage setting, the trading side's keep-open switch, the selection list's
// shared index and the Hong Kong markets of the code filter. One object, DialogChoices(), used on the
// GUI thread.
#pragma once
#include "platform/core/WinTypes.h"

#include <vector>

// where a dialog was last closed, for the dialogs that remember their place (three slots)
struct CONTRACTENTRYPOS {
    UINT nIDTemplate = 0;
    int nLeft = 0;
    int nTop = 0;
};

constexpr int kCompSettingSize = 1317;
// the selection list's index a caller sets before opening it, to start at the first line
constexpr int SELECT_LIST_FIRST = -1000;

struct CDialogChoices {
    CONTRACTENTRYPOS aContractEntryPos[3];
    // The current arbitrage setting (1317 bytes) the multi-contract dialog edits and a fresh arbitrage
    // page starts from, laid out as its record in the user files.
    BYTE abCompSetting[kCompSettingSize] = {};
    // the setting's first 40 bytes: the arbitrage contracts A..D chosen from quote lists and the status
    // bar (10-byte keys, zero when none), which the arbitrage order dialogs read as A and B
    BYTE (&ArbContracts())[4][10] { return *reinterpret_cast<BYTE(*)[4][10]>(abCompSetting); }
    // the trading side's "keep the order window open after an order" switch: non-zero keeps a dialog
    // whose option bit 0 is set open after OK
    BYTE bKeepOrderDlgOpen = 0;
    // the selection list's chosen line: a caller sets it to SELECT_LIST_FIRST before and back to 0 after;
    // an index out of the list's range starts at the first line (and is reset to 0)
    int nSelectListIndex = 0;
    std::vector<BYTE> aHongKongMarkets = {80, 81, 82, 83}; // the market bytes of the "香港股票" filter
};

inline CDialogChoices& DialogChoices()
{
    static CDialogChoices s_choices;
    return s_choices;
}
