// The stop settings of an opening order or a position, without their window: the contract's price
// step and decimals, the default stop-loss, take-profit and trailing values from the variety's
// ticks, stepping of the value boxes, and the check of what was entered. The dialog window holds one
// of these, shows its texts and hands the accepted values to CTradeCore::EditStops.
#pragma once
#include "trading/TradeHost.h"
#include "trading/TradeRecords.h"

#include <optional>
#include <string>

// What the order ticket and the stop settings know of a contract for prices.
struct STOPCONTRACT {
    int nContract = -1;
    BYTE bDecimals = 0;
    int nScale = 1;
    double dStep = 1;                    // the variety's price step, or one unit of the last decimal
    std::optional<TRADEVARIETY> variety; // held by value: no other contract's record can take its place
    bool bNegativeAllowed = false;       // the contract allows prices below 0
};

// Resolves a contract by its key: stock keys (market byte below 48) have decimals code 3 and no variety.
STOPCONTRACT ResolveStopContract(ITradeMarket& market, const BYTE* key9);

// A price as the value boxes show it: the decimals code's digits, whole without.
std::string FormatBoxPrice(double price, BYTE decimals);
// One step of a price box: parsed as a decimal number with a non-zero decimals code, else as a whole
// number with the step truncated; below 0 becomes 0 unless negative prices are allowed.
std::string StepPriceText(const std::string& text, const STOPCONTRACT& c, bool up, bool allowNegative);
// One step of a lots box by n; never below 1.
std::string StepLotsText(const std::string& text, int n, bool up);

// Default distances in price units: the variety's ticks x step; stop-loss and take-profit fall back
// to 20 steps without ticks, trailing to 0.
double DefaultStopLossDistance(const STOPCONTRACT& c);
double DefaultTakeProfitDistance(const STOPCONTRACT& c);
double DefaultTrailDistance(const STOPCONTRACT& c);

class CStopSettingsModel {
public:
    enum Box { BOX_LOTS = 0, BOX_TRIGGER, BOX_STOPLOSS, BOX_TAKEPROFIT, BOX_TRAIL, BOX_COUNT };

    // order: the record the settings are for (all zero when none); position: opened from a position.
    CStopSettingsModel(ITradeMarket& market, const TRADEORDER& order, bool position);

    // Opening state: without a linked trigger order the boxes checked last time are checked with
    // their defaults; otherwise the order's own stop values are shown.
    void Init();
    // The description shown above the boxes: the position side, or the order, of the account.
    void Describe(const TRADEACCOUNT& account);
    // A condition box checked or cleared; a checked box gets its default value.
    void Check(Box b, bool checked);
    // Arrow key or spin on a box.
    void Step(Box b, bool up);
    // OK: false with the message when the lots are missing; else the flags and values are taken
    // and remembered as the next setting's default choice.
    bool Accept(std::string& error);
    // "撤 消": the existing stop conditions are to be removed.
    void Remove() { m_nResult = 16; }

    // Caption of the description: "持仓信息" for a position, else "原开仓委托单".
    const char* Caption() const { return m_bPosition ? "持仓信息" : "原开仓委托单"; }
    bool RemoveShown() const { return m_bRemoveShown; }

    TRADEORDER m_order;
    STOPCONTRACT m_c;
    bool m_bPosition;
    double m_dBase;        // the order's fill price
    std::string m_strText; // description given by the caller
    bool m_abChecked[BOX_COUNT] = {};
    std::string m_astrBox[BOX_COUNT];
    BYTE m_byComparison = 0; // 0 "<=", 1 ">="
    // results
    DWORD m_nResult = 0; // 0, or 16 after "撤 消"
    LONG m_nLots = 0;
    BYTE m_byStopFlags = 0; // CF_TRIGGER, CF_TRAIL, CF_STOPLOSS, CF_TAKEPROFIT
    double m_dTrigger = 0, m_dStopLoss = 0, m_dTakeProfit = 0, m_dTrail = 0;

    // The flags of the last accepted setting, for the whole run.
    static BYTE LastAcceptedFlags();
    static void ResetLastAcceptedFlags();

private:
    ITradeMarket& m_market;
    bool m_bRemoveShown = false;
};
