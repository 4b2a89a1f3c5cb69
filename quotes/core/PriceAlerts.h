// Price alerts without windows: the list of "PredictAlert.dat", the check run after every quote
// push (a row per security whose last price reached or crossed one of its prices, once per
// crossing), and the file read and written whole.
#pragma once
#include "market/MarketData.h"
#include "platform/core/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct PriceAlertRec {
    BYTE abKey[7];  // market byte + 6 code characters
    int16_t nIndex; // cached table index (the 9-byte key form)
    BYTE bRelative; // relative-contract selector; 0 from the settings dialog
    int32_t nUp;    // break-up price in the security's price unit, 0 none
    int32_t nDown;  // break-down price, 0 none
    DWORD dwState;  // bit 0: up fired and still at or above; bit 1: down fired and still at or below
};
#pragma pack(pop)
static_assert(sizeof(PriceAlertRec) == 22);

constexpr DWORD ALERT_UP_FIRED = 1;
constexpr DWORD ALERT_DOWN_FIRED = 2;

// One row of the alert list: the security's table item (stock index + 10000, futures index), the
// five column texts (name, kind, time "hh:mm", last price, current volume) and the kind fired
// (1 up, 2 down, 3 both on one push).
struct AlertRow {
    DWORD dwItem = 0;
    std::string astrText[5];
    int nKind = 0;
};

// The program's alert list, which the frame loads and saves and checks after each push (GUI thread).
struct PriceAlertList {
    std::vector<PriceAlertRec> aAlerts;
    BYTE bDirty = 0; // the settings dialog changed the list: it is saved at exit
};
PriceAlertList& PriceAlerts();

// the check over the list after a push; the rows of the alerts that fired on it (states updated)
std::vector<AlertRow> CheckPriceAlerts(const SecurityTableViews& views, std::vector<PriceAlertRec>& list);
// The list the settings dialog's confirmation puts in place of the live one: the edited records, each
// keeping the live edge state of the record it was copied from (origin[i], -1 for a new one) for
// every price left as it was, so that an alert fired while the dialog was open does not fire again.
// unchanged: the edit changed nothing but states (the live list then stays as it is).
std::vector<PriceAlertRec> MergeAlertEdits(const std::vector<PriceAlertRec>& edited, const std::vector<int>& origin,
                                           const std::vector<PriceAlertRec>& live, bool* unchanged);
// whole records of the file; missing or unreadable: empty
std::vector<PriceAlertRec> LoadPriceAlerts(const std::string& path);
// the records with their states cleared, into a new file that then replaces the old one
bool SavePriceAlerts(const std::vector<PriceAlertRec>& list, const std::string& path);
// a typed price ("12.34") in the security's unit, truncated toward zero; empty or no number: 0
int32_t ParseAlertPrice(const std::string& text, int32_t divisor);
