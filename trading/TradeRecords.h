// Records of the trading desk. Packed, little-endian; the order, position, fill, trigger, parked,
// arbitrage and exercise records are also the byte format of the day files, so every offset is fixed.
// Slots that once held pointers hold 32-bit tokens or indices (never a truncated pointer).
#pragma once
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstring>
#include <string>

#pragma pack(push, 1)

// Account reference: index hint into the account table and the account's key (TRADEACCOUNT::wKey),
// which is its id unless another logged-in account holds that id (accounts logged in without a
// remembered number all have id 0).
struct ACCOUNTREF {
    WORD wHint;
    WORD wId;
};
static_assert(sizeof(ACCOUNTREF) == 4);

// TRADEACCOUNT::bState, as stored with the account.
enum AccountState : BYTE {
    AS_ACTIVE = 0x04, // logged in: its session runs queries
    AS_FAILED = 0x10, // the login failed: removed at the next timer pass
};

// Why the trade bar's timer runs (it runs only once something of trading happened); the first
// reason stays until the bar resets it.
enum TradingActive : BYTE {
    TA_NONE = 0,
    TA_LOGGEDIN = 1,     // an account's tables arrived
    TA_CTPLOGIN = 4,     // a CTP session's login answer, before the bar hears of the account
    TA_LOGINFAILED = 16, // a login or its statement was refused
};

// One logged-in trading account (memory only).
struct TRADEACCOUNT {
    BYTE bBroker;             // 0   position of the broker in the saved list
    WORD wSlot;               // 1   index hint of the account reference
    WORD wId;                 // 3   account id
    char szInvestor[18];      // 5
    char szPassword[17];      // 23
    BYTE bBrokerType;         // 40  bit 7: CTP, clear: gateway; 0x22 shows broker volumes
    double dPreBalance;       // 41
    double dAvailable;        // 49
    double dCloseProfit;      // 57
    double dPositionProfit;   // 65
    double dMargin1;          // 73
    double dMargin2;          // 81
    double dFrozen1;          // 89
    double dFrozen2;          // 97
    double dPledge;           // 105
    double dDepositWithdraw;  // 113
    double dCommission;       // 121
    double dEquity;           // 129
    float fRisk;              // 137
    BYTE bUnused141;          // 141
    double dDifference;       // 142
    double dCurrencyIn;       // 150
    double adUsd[11];         // 158
    BYTE bState;              // 246 AccountState bits
    char szName[9];           // 247
    DWORD dwLastAlive;        // 256
    DWORD dwStamp;            // 260
    BYTE abExch[8];           // 264 exchange characters by exchange index
    DWORD dwLastFillNo;       // 272
    TOKEN32 tkConn;           // 276 gateway connection (token)
    DWORD dwTradingDay;       // 280
    BYTE bSettleOpen;         // 284
    TOKEN32 tkCtp;            // 285 CTP session (token)
    BYTE bLogin;              // 289 bit 0 logged in, bit 1 failed, 2 dropped
    SHORT nStation;           // 290
    SHORT nGroup;             // 292
    BYTE bExcluded;           // 294
    LONG nBatchVolume;        // 295
    float fWeight;            // 299
    WORD wKey;                // 303 the account's key inside the program (see ACCOUNTREF)
    BYTE abUnused305[6];      // 305
    LONG nOpenable;           // 311
    LONG nClosableLong;       // 315
    LONG nClosableShort;      // 319
    LONG nClosableLongToday;  // 323
    LONG nClosableShortToday; // 327
    DWORD dwPosFillNo;        // 331 newest fill stamp seen when the gateway's position pages came
    BYTE bMarginHedge;        // 335
    WORD awMarginContract[2]; // 336
    DWORD adwMarginState[2];  // 340
    BYTE abUnused348[8];      // 348
    DWORD dwPosRefreshTime;   // 356
    BYTE bPosRefresh;         // 360
    TOKEN32 tkMarginRates;    // 361 margin-rate table (token)

    bool IsCtp() const { return (bBrokerType & 0x80) != 0; }
};
// An account's 风险度 from its equity and margin: the margin in percent of the equity (999 for margin
// without equity), or with the setting's other formula the equity over the margin (10 without margin).
inline float AccountRisk(double equity, double margin, bool equityOverMargin)
{
    if (equityOverMargin)
        return static_cast<float>(margin == 0 ? 10.0 : equity / margin);
    return static_cast<float>(equity != 0 ? margin / equity * 100.0 : (margin < 2.0 ? 0.0 : 999.0));
}
static_assert(sizeof(TRADEACCOUNT) == 365);
static_assert(offsetof(TRADEACCOUNT, bBrokerType) == 40);
static_assert(offsetof(TRADEACCOUNT, fRisk) == 137);
static_assert(offsetof(TRADEACCOUNT, bState) == 246);
static_assert(offsetof(TRADEACCOUNT, abExch) == 264);
static_assert(offsetof(TRADEACCOUNT, tkCtp) == 285);
static_assert(offsetof(TRADEACCOUNT, nBatchVolume) == 295);
static_assert(offsetof(TRADEACCOUNT, nOpenable) == 311);
static_assert(offsetof(TRADEACCOUNT, bMarginHedge) == 335);
static_assert(offsetof(TRADEACCOUNT, tkMarginRates) == 361);

// Order flags (TRADEORDER offset 46, TRADEDEAL offset 46).
enum : BYTE {
    OF_SELL = 0x01,
    OF_CLOSE = 0x02,
    OF_HEDGE = 0x04,
    OF_CLOSETODAY = 0x08,
};

// Condition flags (TRADEORDER offset 106).
enum : BYTE {
    CF_TRAIL = 0x01,
    CF_STOPLOSS = 0x02,
    CF_TAKEPROFIT = 0x04,
    CF_TRIGGER = 0x08,
    CF_DISTANCE = 0x10,
    CF_TRAILSTARTED = 0x20,
};

// Link kind (TRADEORDER offset 155).
enum : BYTE {
    LK_TRIGGER = 0x01,
    LK_STOPMADE = 0x02,
    LK_ARB = 0x10,
};

// One order; also a parked order and the first 200 bytes of a trigger order.
struct TRADEORDER {
    BYTE key[7];            // 0   security key
    WORD wIndex;            // 7   contract index in its code table
    BYTE bZero9;            // 9
    ACCOUNTREF acc;         // 10
    char cExchange;         // 14
    char szCode[31];        // 15
    BYTE bFlags;            // 46  OF_*
    double dPrice;          // 47  0 = any price
    LONG nVolume;           // 55
    DWORD dwOrderNo;        // 59
    char cStatus;           // 63
    DWORD dwTime;           // 64  time of sending
    double dFillPrice;      // 68  average fill price; trailing start in trigger records
    LONG nFilled;           // 76
    LONG nWorking;          // 80
    DWORD dwExchOrderNo;    // 84
    DWORD dwInsertTime;     // 88
    LONG nCancelTime;       // 92  trigger records of mode 2: position's volume of today
    DWORD dwRef;            // 96  last gateway serial / CTP order reference; parked: mark
    BYTE bDecimals;         // 100
    char cCancelHeld;       // 101 'h' while a cancel waits for the market to open
    DWORD dwSendTime;       // 102 last send attempt; parked: store time; mode 2: position volume
    BYTE bCond;             // 106 CF_*
    double dStopLoss;       // 107
    double dTakeProfit;     // 115
    double dTrail;          // 123
    double dStopLossDist;   // 131
    double dTakeProfitDist; // 139
    double dTrailStop;      // 147
    BYTE bLinkKind;         // 155 LK_*
    BYTE bLeg;              // 156
    BYTE bLinkState;        // 157 128 reverse open waits, 192 roll
    SHORT nRelated;         // 158 replacement / reverse / stop record; -1 none
    SHORT nLinkIndex;       // 160 trigger or arbitrage record
    BYTE bBook;             // 162 0x01 freeze applied, 0x02 released, 0x04 fill applied
    double dMarginFrozen;   // 163
    LONG nFrontId;          // 171
    DWORD dwSessionId;      // 175 CTP session id; gateway system number
    LONG nSeqNo;            // 179
    BYTE bMisc;             // 183 bit 0 one-key, bit 4 re-price asked, bit 7 blank-led ref
    BYTE bDone;             // 184 bit 0 link processed, bit 1 fill handled, bit 4 replacement sent
    DWORD dwBatch;          // 185
    double dNewPrice;       // 189 price of the replacement order
    SHORT nRollTarget;      // 197 contract index of a roll target
    BYTE bTimeCond;         // 199 0 day, 1 fill and kill, 2 fill or kill

    bool IsSell() const { return (bFlags & OF_SELL) != 0; }
    bool IsClose() const { return (bFlags & (OF_CLOSE | OF_CLOSETODAY)) != 0; }
};
static_assert(sizeof(TRADEORDER) == 200);
static_assert(offsetof(TRADEORDER, acc) == 10);
static_assert(offsetof(TRADEORDER, bFlags) == 46);
static_assert(offsetof(TRADEORDER, dPrice) == 47);
static_assert(offsetof(TRADEORDER, cStatus) == 63);
static_assert(offsetof(TRADEORDER, dFillPrice) == 68);
static_assert(offsetof(TRADEORDER, dwExchOrderNo) == 84);
static_assert(offsetof(TRADEORDER, dwRef) == 96);
static_assert(offsetof(TRADEORDER, dwSendTime) == 102);
static_assert(offsetof(TRADEORDER, bCond) == 106);
static_assert(offsetof(TRADEORDER, dTrailStop) == 147);
static_assert(offsetof(TRADEORDER, nRelated) == 158);
static_assert(offsetof(TRADEORDER, bBook) == 162);
static_assert(offsetof(TRADEORDER, nFrontId) == 171);
static_assert(offsetof(TRADEORDER, bMisc) == 183);
static_assert(offsetof(TRADEORDER, dwBatch) == 185);
static_assert(offsetof(TRADEORDER, dNewPrice) == 189);
static_assert(offsetof(TRADEORDER, bTimeCond) == 199);

// Link states of an order (TRADEORDER offset 157): a trigger's order carries its trigger's state
// (TS_*), an arbitrage leg the state its record had when the leg went out (AST_OPENSENT or
// AST_CLOSESENT); otherwise what follows the order's fill.
enum : BYTE {
    LS_REVERSEWAITS = 128, // the opening of a reverse, sent when its close has filled
    LS_ROLL = 192,         // a roll: its fill stores the opening on the target contract
};

// The exchanges' trading states, as the gateway's link report and the CTP instrument status give them.
enum : BYTE {
    ES_INIT = 1,          // "初始化"
    ES_AUCTIONORDER = 4,  // "集合竞价报单开始": orders are taken again
    ES_AUCTIONCLOSED = 5, // "集合竞价报单结束": orders and cancels wait
    ES_SESSIONOPEN = 8,   // "节开盘"
    ES_SESSIONCLOSED = 9, // "节收盘": orders and cancels wait
    ES_CLOSED = 11,       // "收市"
};
// An exchange in one of these states takes no order: a new order is held until it opens again.
inline bool ExchangeHoldsOrders(BYTE state)
{
    return state == ES_INIT || state == ES_AUCTIONCLOSED || state == ES_SESSIONCLOSED;
}
// The states in which an exchange takes orders again (held orders resume).
inline bool ExchangeTakesOrders(BYTE state) { return state == ES_AUCTIONORDER || state == ES_SESSIONOPEN; }

// Arbitrage states (ARBORDER offset 165; below 2 watched for the opening), with the done bits
// TS_CANCELLED and TS_FINISHED of the trigger states.
enum : BYTE {
    AST_OPENSENT = 2,
    AST_OPENACCEPTED = 3,
    AST_OPEN = 4, // both opening legs filled: watched for the close
    AST_CLOSESENT = 5,
    AST_CLOSEACCEPTED = 6,
    AST_CLOSED = 7,
};

// Trigger states (TRIGGERORDER offset 200).
enum : BYTE {
    TS_OWNSENT = 2,
    TS_OWNACCEPTED = 3,
    TS_WATCHING = 4,
    TS_STOPSENT = 5,
    TS_STOPACCEPTED = 6,
    TS_HANDSENT = 11,
    TS_HANDACCEPTED = 12,
    TS_POSSTOP = 14,
    TS_CANCELLED = 0x40,
    TS_FINISHED = 0x80,
};

// A locally monitored order: the order to send and its condition.
struct TRIGGERORDER {
    TRADEORDER o;         // 0
    BYTE bState;          // 200
    BYTE bMode;           // 201 1 at first usable quote, 2 protect a position
    double dTrigger;      // 202
    BYTE bDirection;      // 210 0 at or below, else at or above
    DWORD dwCloseOrderNo; // 211
    BYTE abUnused215[4];  // 215
    BYTE bCloseFlags;     // 219 bit 6 closing order cancelled
    double dClosePrice;   // 220
    BYTE bReason;         // 228 1 trailing, 2 stop-loss, 4 take-profit
    DWORD dwStoreTime;    // 229
    BYTE abUnused233[3];  // 233
    BYTE bZero236;        // 236

    bool IsDone() const { return (bState & (TS_CANCELLED | TS_FINISHED)) != 0; }
    // The monitor still watches it: for its trigger price (not yet fired) or for the stops of its fill.
    bool IsWatching() const { return !IsDone() && (bState <= 1 || bState == TS_WATCHING); }
};
static_assert(sizeof(TRIGGERORDER) == 237);
static_assert(offsetof(TRIGGERORDER, bState) == 200);
static_assert(offsetof(TRIGGERORDER, dTrigger) == 202);
static_assert(offsetof(TRIGGERORDER, dwCloseOrderNo) == 211);
static_assert(offsetof(TRIGGERORDER, dClosePrice) == 220);
static_assert(offsetof(TRIGGERORDER, dwStoreTime) == 229);

// One leg of an arbitrage order. The two slots that once held pointers hold indices + 1 (0 none);
// they are refreshed before every use and mean nothing in a stored file.
struct ARBLEG {
    BYTE key[7];        // 0
    WORD wIndex;        // 7
    BYTE bZero;         // 9
    char szCode[31];    // 10
    SHORT nLots;        // 41 lots per spread unit
    BYTE bDecimals;     // 43
    LONG nDivisor;      // 44
    DWORD dwVariety;    // 48 variety record index + 1
    double dBid;        // 52
    double dAsk;        // 60
    DWORD dwQuote;      // 68 real-time record (contract index) + 1
    BYTE abUnused72[8]; // 72
};
static_assert(sizeof(ARBLEG) == 80);
static_assert(offsetof(ARBLEG, nLots) == 41);
static_assert(offsetof(ARBLEG, dwVariety) == 48);
static_assert(offsetof(ARBLEG, dwQuote) == 68);

// One arbitrage order of two legs.
struct ARBORDER {
    ACCOUNTREF acc;        // 0
    ARBLEG leg[2];         // 4, 84
    BYTE bFlags;           // 164 CF_* (bit 3: opening difference limit)
    BYTE bState;           // 165
    BYTE bDirection;       // 166 0 buy the spread
    BYTE bOffsetKind;      // 167
    LONG nUnits;           // 168
    BYTE bDecimals;        // 172
    BYTE bUnused173;       // 173
    double dLimit;         // 174
    BYTE bLimitMode;       // 182 non-zero at or above
    DWORD adwOpenNo[2];    // 183
    DWORD dwOpenTime;      // 191
    double adOpenFill[2];  // 195
    double dOpenDiff;      // 211
    double dTrail;         // 219
    double dStopLoss;      // 227
    double dTakeProfit;    // 235
    double dTrailStop;     // 243
    DWORD adwCloseNo[2];   // 251
    DWORD dwCloseTime;     // 259
    double adCloseFill[2]; // 263
    BYTE bCloseReason;     // 279
    BYTE abLegFlags[2];    // 280 bit 6 cancelled, bit 7 filled
    LONG anLegWorking[2];  // 282 working volume per leg
    DWORD dwStoreTime;     // 290
    BYTE abUnused294[4];   // 294

    bool IsDone() const { return (bState & (TS_CANCELLED | TS_FINISHED)) != 0; }
};
static_assert(sizeof(ARBORDER) == 298);
static_assert(offsetof(ARBORDER, bFlags) == 164);
static_assert(offsetof(ARBORDER, dLimit) == 174);
static_assert(offsetof(ARBORDER, adwOpenNo) == 183);
static_assert(offsetof(ARBORDER, adOpenFill) == 195);
static_assert(offsetof(ARBORDER, dTrailStop) == 243);
static_assert(offsetof(ARBORDER, adwCloseNo) == 251);
static_assert(offsetof(ARBORDER, bCloseReason) == 279);
static_assert(offsetof(ARBORDER, anLegWorking) == 282);
static_assert(offsetof(ARBORDER, dwStoreTime) == 290);

// One line per account and contract, both sides.
struct TRADEPOSITION {
    BYTE key[7];                // 0
    WORD wIndex;                // 7
    BYTE bZero9;                // 9
    ACCOUNTREF acc;             // 10
    char cExchange;             // 14
    char szCode[31];            // 15
    LONG nLong;                 // 46
    double dLongHold;           // 50  long average holding price
    double dLongOpen;           // 58  long average open price
    double dLongProfit;         // 66  long position profit
    LONG nLongToday;            // 74
    LONG nShort;                // 78
    double dShortHold;          // 82
    double dShortOpen;          // 90
    double dShortProfit;        // 98
    LONG nShortToday;           // 106
    double dLast;               // 110
    BYTE bHedge;                // 118
    double dProfit;             // 119 long + short
    DWORD dwFillNo;             // 127
    DWORD dwUpdate;             // 131
    LONG nLongFrozen;           // 135
    LONG nShortFrozen;          // 139
    LONG nLongTodayFrozen;      // 143
    LONG nShortTodayFrozen;     // 147
    double dLongYdPrice;        // 151
    double dShortYdPrice;       // 159
    double dLongTodayOpen;      // 167
    double dShortTodayOpen;     // 175
    LONG nLongAvail;            // 183
    LONG nShortAvail;           // 187
    DWORD dwLongValue;          // 191
    DWORD dwShortValue;         // 195
    double dLongYdPosCost;      // 199
    double dShortYdPosCost;     // 207
    double dLongYdOpenCost;     // 215
    double dShortYdOpenCost;    // 223
    double dLongTodayOpenCost;  // 231
    double dShortTodayOpenCost; // 239
    double dLongMargin;         // 247
    double dShortMargin;        // 255
    double dLongFloat;          // 263
    double dShortFloat;         // 271
    SHORT nLongStop;            // 279 index + 1 of the protecting trigger record
    SHORT nShortStop;           // 281
    LONG nExecFrozen;           // 283
    LONG nAbandonFrozen;        // 287
};
static_assert(sizeof(TRADEPOSITION) == 291);
static_assert(offsetof(TRADEPOSITION, nLong) == 46);
static_assert(offsetof(TRADEPOSITION, nLongToday) == 74);
static_assert(offsetof(TRADEPOSITION, nShortToday) == 106);
static_assert(offsetof(TRADEPOSITION, dLast) == 110);
static_assert(offsetof(TRADEPOSITION, dwFillNo) == 127);
static_assert(offsetof(TRADEPOSITION, nLongFrozen) == 135);
static_assert(offsetof(TRADEPOSITION, dLongYdPrice) == 151);
static_assert(offsetof(TRADEPOSITION, nLongAvail) == 183);
static_assert(offsetof(TRADEPOSITION, dLongYdPosCost) == 199);
static_assert(offsetof(TRADEPOSITION, dLongMargin) == 247);
static_assert(offsetof(TRADEPOSITION, dLongFloat) == 263);
static_assert(offsetof(TRADEPOSITION, nLongStop) == 279);
static_assert(offsetof(TRADEPOSITION, nAbandonFrozen) == 287);

// One fill.
struct TRADEDEAL {
    BYTE key[7];         // 0
    WORD wIndex;         // 7
    BYTE bZero9;         // 9
    ACCOUNTREF acc;      // 10
    char cExchange;      // 14
    char szCode[31];     // 15
    BYTE bFlags;         // 46
    double dPrice;       // 47
    LONG nVolume;        // 55
    DWORD dwTime;        // 59
    DWORD dwFillNo;      // 63
    DWORD dwExchOrderNo; // 67
    DWORD dwOrderNo;     // 71
    LONG nOrderLeft;     // 75 -1 when the order is unknown
    BYTE bZero79;        // 79
    LONG nSeqNo;         // 80
};
static_assert(sizeof(TRADEDEAL) == 84);
static_assert(offsetof(TRADEDEAL, dwFillNo) == 63);
static_assert(offsetof(TRADEDEAL, nOrderLeft) == 75);
static_assert(offsetof(TRADEDEAL, nSeqNo) == 80);

// One option exercise or abandon order.
struct EXECORDER {
    BYTE key[7];        // 0  first byte is the exchange character
    WORD wIndex;        // 7
    BYTE bZero9;        // 9
    WORD wSlot;         // 10
    WORD wId;           // 12
    char szCode[31];    // 14
    LONG nPosVolume;    // 45
    BYTE abUnused49[4]; // 49
    BYTE bFlags;        // 53 0x02 close, 0x08 close today, 0x04 hedge, 0x40 exercise
    BYTE bReserved;     // 54
    LONG nVolume;       // 55
    DWORD dwInsertTime; // 59
    DWORD dwActionTime; // 63
    DWORD dwLocalId;    // 67
    DWORD dwSysId;      // 71
    char cSendStatus;   // 75
    char cResult;       // 76
    LONG nFrontId;      // 77
    LONG nSessionId;    // 81
    LONG nRef;          // 85
    BYTE bForeign;      // 89
};
static_assert(sizeof(EXECORDER) == 90);
static_assert(offsetof(EXECORDER, nVolume) == 55);
static_assert(offsetof(EXECORDER, cSendStatus) == 75);
static_assert(offsetof(EXECORDER, bForeign) == 89);

#pragma pack(pop)

// One entry of the message ring (memory only; the ring owns its text).
struct TRADEMSG {
    BYTE bKind = 0; // 1 blue, 128 red, other black
    BYTE bSub = 0;  // non-zero: beep
    DWORD dwTime = 0;
    std::string strText; // " %H:%M:%S " + text, UTF-8
};

// Order status characters.
namespace OrderStatus {
constexpr char NotSent = 0, Sent = 'g', WaitEnter = 'n', Entering = 's', Queued = 'a', Unknown = 'l', Unconfirmed = 'U',
               Held = 'j', Partial = 'p', Filled = 'c', PartCancelled = 'b', CancelSent = 'f', SysCancelled = 'm',
               Refused = 'q', Cancelled = 'd', CancelledUnsent = 'k', NotSendable = 'C', Erroneous = 'X';
}

// Lots carried by one order, fill or position side as a peer reports them: a value outside 0 ..
// kPeerMaxLots is refused before any arithmetic uses it.
constexpr LONG kPeerMaxLots = 10000000;
inline bool PeerLotsOk(long long v) { return v >= 0 && v <= kPeerMaxLots; }
// A time a peer puts into a record's time_t field: taken only within 2000-01-01 .. 2099-12-31
// (an hhmmss number or garbage would show as a day of 1970); elsewhere the receipt time stands.
inline bool PeerTimeOk(DWORD t) { return t >= 946684800u && t < 4102444800u; }

// Statuses after which an order no longer works (re-pricing leaves them alone).
inline bool IsFinalStatus(char c) { return c != 0 && std::strchr("CXbcdfkmq", c) != nullptr; }
// Statuses for which a cancel asks before cancelling again.
inline bool IsCancelledOrCancelling(char c) { return c != 0 && std::strchr("CXbdfmq", c) != nullptr; }

// New records: all zero, the related-record index -1.
inline TRADEORDER NewTradeOrder()
{
    TRADEORDER o;
    std::memset(&o, 0, sizeof o);
    o.nRelated = -1;
    return o;
}
inline TRIGGERORDER NewTriggerOrder()
{
    TRIGGERORDER t;
    std::memset(&t, 0, sizeof t);
    t.o.nRelated = -1;
    return t;
}
template <class T>
inline T ZeroRecord()
{
    T r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// Copies into a fixed char[n] field, always terminated.
template <std::size_t N>
inline void SetField(char (&dst)[N], const char* src)
{
    std::size_t i = 0;
    for (; src && src[i] && i + 1 < N; ++i)
        dst[i] = src[i];
    for (; i < N; ++i)
        dst[i] = 0;
}
// A fixed char[n] field as text; stops at the field's end even without a terminator.
template <std::size_t N>
inline std::string FieldText(const char (&src)[N])
{
    std::size_t n = 0;
    while (n < N && src[n])
        ++n;
    return std::string(src, n);
}

// Exchange index of a market byte: '0'..'2' -> 0..2, '5' -> 3, '3' -> 4, else 255.
inline BYTE ExchangeCharToIndex(char c)
{
    switch (c) {
    case '0':
        return 0;
    case '1':
        return 1;
    case '2':
        return 2;
    case '5':
        return 3;
    case '3':
        return 4;
    default:
        return 255;
    }
}
// Only these two exchanges tell close today from close.
inline bool HasCloseToday(char exch) { return exch == '0' || exch == '3'; }
