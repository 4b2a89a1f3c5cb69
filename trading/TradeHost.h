// What the trading engine needs of its surroundings: the clock, the market's contract tables and
// quotes, and a sink for notifications, messages and questions. The trade bar's model (its CBarHost)
// and the frame (CFrameTradeHost) implement these; tests use fakes.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>

struct TRADEOPTIONINFO;
struct TRADEQUESTION;

// A contract's quote as the engine reads it: prices already divided by the contract's divisor.
struct TRADEQUOTE {
    WORD wStamp = 0; // 0: no quote yet
    double dLast = 0;
    double dBid1 = 0;
    double dAsk1 = 0;
    double dUpper = 0; // upper limit price
    double dLower = 0; // lower limit price
    double dPreSettle = 0;
    LONG nBidVolume1 = 0, nAskVolume1 = 0;
};

// The futures-variety values the engine uses.
struct TRADEVARIETY {
    double dPriceStep = 0;
    LONG nMultiplier = 0;
    LONG nDefaultLots = 1;
    SHORT nStopLossTicks = 0;
    SHORT nTrailTicks = 0;
    SHORT nTakeProfitTicks = 0;
};

class ITradeMarket {
public:
    virtual ~ITradeMarket() = default;
    // Contract index of a 9-byte key (7-byte security key + cached u16 index); the cached index is
    // tried first and rewritten when stale. -1 when the contract is unknown.
    virtual int FindContract(BYTE* key9) = 0;
    // The contract's real-time values; false when there is no real-time record.
    virtual bool GetQuote(int contract, TRADEQUOTE& q) = 0;
    // Index of the contract's variety record, -1 none; and the record of an index (nullptr none).
    virtual int VarietyIndex(int contract) = 0;
    virtual const TRADEVARIETY* VarietyAt(int index) = 0;
    // Price decimals code of the contract (0 when unknown).
    virtual BYTE DecimalsCode(int contract) = 0;
    // The 7-byte key and the exchange's instrument id of a futures contract (its name in the tables,
    // else its key's code) by its table index; false when none. Orders carry this code.
    virtual bool ContractByIndex(int contract, BYTE* key7, std::string& code) { return false; }
    // Contract index by its full name (a CTP instrument id, options included): an exact match of the
    // whole name, or of its first 30 characters for a 30-character text. Fills the 10-byte key
    // (7-byte security key, u16 index, 0); -1 when no name matches.
    virtual int FindContractByName(const char* name, BYTE* key10) { return -1; }
    // Adds a contract to the extra quote keys; true when it was added.
    virtual bool AddExtraQuoteKey(const BYTE* key10) { return false; }
    // Asks the market-data side to send its quote subscription again.
    virtual void ResubscribeQuotes() {}
    // Expiry date (yyyymmdd) of the contract's exchange variety; 0 when none is known.
    virtual DWORD ExpiryDate(int contract) { return 0; }
    // An option contract's series values (put or call, strike, expiry, its underlying's prices); false
    // when the contract is no option or is unknown.
    virtual bool OptionInfo(int contract, TRADEOPTIONINFO& out) { return false; }

    const TRADEVARIETY* VarietyOf(int contract)
    {
        int i = contract < 0 ? -1 : VarietyIndex(contract);
        return i < 0 ? nullptr : VarietyAt(i);
    }
};

// Trade notification codes (wParam of the bar's notification, WM_USER + 200), all of them here. Codes
// below 8 name the table that changed; the arg is the change counter.
enum : WPARAM {
    TN_FUNDS = 0,
    TN_POSITIONS = 1,
    TN_ORDERS = 2,
    TN_FILLS = 3,
    TN_TRIGGERS = 5,
    TN_PARKED = 6,
    TN_ARBS = 7,
    TN_LATESTMESSAGE = 0xFE01,
    // the CTP sessions' notices
    TN_BANKBALANCE = 0xFE04,
    TN_TRANSFERLIST = 0xFE05,
    TN_BANKTOFUTURE = 0xFE06,
    TN_FUTURETOBANK = 0xFE07,
    TN_SETTLEMENT = 0xFF01,
    TN_DISCONNECTED = 0xFF03,
    TN_POSITIONSDONE = 0xFF04,
    TN_MARGINDONE = 0xFF05,
    TN_PASSWORDCHANGED = 0xFF06,
    TN_NOTICE = 0xFF07,
    TN_LOGINFAILED = 0xFF08,
    TN_INITDONE = 0xFF09,
    TN_TRADINGNOTICE = 0xFFA0,
    TN_FUNDSPASSWORDCHANGED = 0xFFA1,
    TN_SELFCLOSELIST = 0xFFA3, // arg: the token of the session that holds the list
    TN_MARGINCENTRE = 0xFE10,  // text: the margin-monitoring centre's form (URL-encoded, never logged)
    TN_LOGINREFUSED = 0xFE11,  // text: the front's reason for refusing a login
    TN_CHANGEPASSWORD = 35375, // the command the bar receives when the front demands a new password
    // the bar's own
    TN_BANKCOMMAND = 0xFE03,
    TN_LOGINWAITENDED = 0xFF02,
    TN_GWSETTLEMENT = 0xFF0A,
    TN_RELAYOUT = 0xFF0B,
    TN_REPAINTFRAME = 0xFF0C,
};

// One notice to the trade bar, posted with its data: its kind (TN_*), the engine's change counter
// (a table change; 0 else), the token of the session it comes from (a CTP session's notice, never a
// pointer; 0 else) and its text (a settlement statement, a notice, a bank answer).
struct TRADENOTICE {
    WPARAM kind = 0;
    LONG counter = 0;
    DWORD account = 0;
    std::string text;
    // the argument the bar's handlers take: the session's token, else the counter
    LPARAM Arg() const { return account ? static_cast<LPARAM>(account) : static_cast<LPARAM>(counter); }
};

class ITradeHost {
public:
    virtual ~ITradeHost() = default;
    // Current local time in seconds.
    virtual DWORD Now() = 0;
    // A notice to the trade bar with its data; may be called from any thread. true when the bar took
    // it; false when no bar takes notices now (the caller keeps it).
    virtual bool PostNotice(const TRADENOTICE& notice)
    {
        PostNotify(notice.kind, notice.Arg());
        return false;
    }
    // What a host without the bar records of a notice: its kind and argument.
    virtual void PostNotify(WPARAM code, LPARAM arg) {}
    // The message line and the error log.
    virtual void ShowTradeMessage(const std::string& text) {}
    // A line for the error log only: what the program refused of its own accord, shown to nobody.
    virtual void LogError(const std::string& line) {}
    // A text shown by the frame as a trade message.
    virtual void PostTextMessage(const std::string& text) {}
    // A question to the user (trading/TradeQuestions.h), worded and shown by the trading windows; 1 = the
    // confirm button.
    virtual int Ask(const TRADEQUESTION& question) { return 1; }
    // One line of the daily trigger log.
    virtual void AppendTriggerLog(const std::string& line) {}
    // The INI write of the last gateway serial; false when it failed.
    virtual bool WriteTaIndex(WORD serial) { return true; }
};
