// The login tables of the trading side (broker platforms, trading stations, remembered accounts),
// read once from the trade INI; the remember rules of the login dialog; the soft keypad's layouts.
// Values from the file are parsed into strings and checked against the record widths: a value
// that does not fit is left empty rather than cut into a neighbouring field.
#pragma once
#include "platform/core/Codec.h"
#include "platform/core/WinTypes.h"
#include "trading/TradeRecords.h"

#include <string>
#include <vector>

#pragma pack(push, 1)
struct TRADEBROKER {
    BYTE bType; // bit 7: CTP; clear: trading gateway
    char szBrokerId[11];
    char szAuthCode[30];
};
static_assert(sizeof(TRADEBROKER) == 42);

struct TRADESTATION {
    char szName[20];
    BYTE bBroker;
    char szAddress[40];
    DWORD dwPort;
    char szText1[20];
    char szText2[20];

    // The station's name (the key of its [TradeServers] line and of its front section), from GBK.
    std::string Name() const { return FieldToUtf8(szName, sizeof szName); }
};
static_assert(sizeof(TRADESTATION) == 105);
#pragma pack(pop)

// What the login dialog hands to the login command.
struct TRADELOGINCHOICE {
    std::string strAccount;
    std::string strPassword;
    std::string strOncePassword;
    int nGroup = 0;    // 0..99; 0 = single login
    int nRemember = 0; // 0 all, 1 one, 2 none
    int nStation = -1; // index into the stations, -1 none
    WORD wAccountNo = 0;
    bool bClearFlow = false;

    void Wipe(); // clears the passwords' bytes
};

class CTradeLoginTables {
public:
    std::vector<std::string> m_arrBrokerName;
    std::vector<TRADEBROKER> m_arrBroker;
    std::vector<TRADESTATION> m_arrStation;
    std::vector<std::string> m_arrSvrSel, m_arrAccountSel;
    std::vector<std::string> m_arrSavedId;
    std::vector<BYTE> m_arrSavedBroker;
    std::vector<WORD> m_arrSavedNo;
    WORD m_wNextAccountNo = 1;
    BYTE m_nCurBroker = 0, m_nSavedCurBroker = 0;
    int m_nLastKeypadLayout = -1;
    int m_nKeypadLayout = 0;

    // The number of broker platforms; 0 when [TradeBroke] is empty or the file is missing.
    int Load(const std::string& ini);
    WORD GetOrAddAccountNumber(BYTE broker, const std::string& investor, const std::string& ini);
    // The login button's bookkeeping: the current broker, the station and account last used and
    // the remembered accounts by remember mode; fills the choice's account number.
    void ApplyChoice(TRADELOGINCHOICE& c, bool accountsLoggedIn, const std::string& ini);
    // Stations of a broker (indices into m_arrStation), in file order.
    std::vector<int> StationsOf(BYTE broker) const;

    // The 8-character protected form of an authentication code: characters of the code and of
    // its CRC interleaved, each less 2. Empty when the field does not check out.
    static std::string DecodeProtectedCode(const std::string& field);
    static std::string EncodeProtectedCode(const std::string& code);

    // Soft keypad: the layout for a keypad opened at time now, never the previous one.
    int NextKeypadLayout(DWORD now);
    static char KeypadDigit(int layout, int position);
};

// A field taken only when it fits its record width (n - 1 characters and the terminator).
template <std::size_t N>
bool SetFieldChecked(char (&dst)[N], const std::string& s)
{
    if (s.size() + 1 > N || s.find('\0') != std::string::npos)
        return false;
    SetField(dst, s.c_str());
    return true;
}

// Investor ids name files and INI keys and go into 13-byte CTP fields: 1..12 characters of
// [0-9A-Za-z_-].
bool IsValidInvestorId(const std::string& id);
