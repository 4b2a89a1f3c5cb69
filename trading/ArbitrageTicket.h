// The arbitrage order ticket without its window: two legs (contract A bought and B sold for a buy
// spread, the reverse for a sell spread) in fixed lot ratios, the spreads from both legs' quotes,
// the units the funds allow, and the collection of what was entered into an arbitrage record.
#pragma once
#include "trading/TradeHost.h"
#include "trading/TradeRecords.h"

#include <cstring>
#include <string>

class CArbTicket {
public:
    enum Cond { C_TRIGGER = 0, C_STOPLOSS, C_TAKEPROFIT, C_TRAIL, C_COUNT };

    explicit CArbTicket(ITradeMarket& market);

    // A leg's contract by its 10-byte key; false when unknown (the leg stays empty).
    bool SetLeg(int k, const BYTE* key10);
    bool HasLeg(int k) const { return m_leg[k].key[0] != 0; }
    const ARBLEG& Leg(int k) const { return m_leg[k]; }
    // A typed lots ratio: 1..1000, anything else 1.
    void SetRatio(int k, long ratio);
    // The decimals of the spread: the larger of the legs'; its step: the shared variety's step,
    // else one unit of the last decimal.
    BYTE Decimals() const { return m_bDecimals; }
    double Step() const { return m_dStep; }

    // One step of a box by its field code (OrderTicketFieldOfBox): 0 the units by 1, never below 1;
    // 4 the order spread and 5-8 the condition values by the spread's step, below 0 as well.
    void StepBox(int field, bool up);

    // Both legs' bid and ask from the market; false without a quote on each leg.
    bool RefreshQuotes();
    bool HaveSpreads() const { return m_bSpreads; }
    double BuySpread() const { return m_leg[0].dAsk - m_leg[1].dBid; }  // "看涨"
    double SellSpread() const { return m_leg[0].dBid - m_leg[1].dAsk; } // "看跌"
    double OrderSpread() const { return m_byDirection ? SellSpread() : BuySpread(); }

    // Units the funds allow with both legs' margin ratios; -1 when it cannot be told.
    LONG OpenableUnits(double available, double rateA, double rateB);

    // Opens on an existing record to change it.
    void FromRecord(const ARBORDER& a);
    // Checks and collects into the record's order fields (legs, direction, offset, units, the
    // trigger on the spread and the stops on it; a condition value of any sign counts). 0 ready,
    // -1 refused with the message and the control to focus.
    int Collect(ARBORDER& out, std::string& error, int& focus) const;

    // what the boxes hold
    BYTE m_byDirection = 0;  // 0 "买 - 卖", 1 "卖 - 买"
    BYTE m_byOffsetKind = 0; // 0..6
    std::string m_strUnits = "1";
    std::string m_strSpread;
    bool m_abChecked[C_COUNT] = {};
    std::string m_astrCond[C_COUNT];
    BYTE m_byComparison = 0; // trigger: 0 "<=", 1 ">="
    int m_nModify = -1;      // the record being modified

private:
    ITradeMarket& m_market;
    ARBLEG m_leg[2];
    BYTE m_bDecimals = 0;
    double m_dStep = 1;
    bool m_bSpreads = false;
    void Resolve();
};

// A pair whose legs are one contract: its spread order would buy and sell that contract at once, so
// the ticket neither opens on it nor collects it.
constexpr const char* kArbSameLegs = "合约A与合约B是同一合约, 不能套利! 请另选合约B(通过行情报价窗口弹出菜单选定)";
inline bool ArbLegsSame(const BYTE* keyA, const BYTE* keyB) { return std::memcmp(keyA, keyB, 7) == 0; }

// The offset kinds of the two legs as the ticket lists them.
const char* ArbOffsetName(int kind);
constexpr int kArbOffsetKinds = 7;
