// Packets of the trading gateway above the frames: the common header, the packets the client sends,
// and checked views of every reply family. Integers little-endian, text GBK, records packed.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#pragma pack(push, 1)

struct GWHEADER {
    WORD wType;     // high byte family, low byte variant; in replies bit 0 of the low byte = success
    DWORD dwLength; // total, header included
    WORD wSerial;
    WORD w8;  // family-specific: order number, page index, slot, flags, market byte
    WORD w10; // family-specific: page count, record count
    WORD w12; // error-text length in error replies; index hint in the 16-byte requests
    WORD w14; // account id in the 16-byte requests
    WORD w16; // account id in every reply outside family 0x82
};
static_assert(sizeof(GWHEADER) == 18);

// One account of the login list: bytes 1..39 of the account record.
struct GWLOGINENTRY {
    WORD wHint;
    WORD wAccountId;
    char szInvestorId[18];
    char szPassword[17];
};
static_assert(sizeof(GWLOGINENTRY) == 39);

// Bytes 10..58 of an order record, as the order insert and cancel carry them.
struct GWORDERBODY {
    WORD wHint;
    WORD wAccountId;
    BYTE bExchange; // market byte
    char szCode[31];
    BYTE bFlags;   // bit 0 sell, 1 close, 2 hedge, 3 close today
    double dPrice; // 0 = market
    int32_t nVolume;
};
static_assert(sizeof(GWORDERBODY) == 49);

// Order record R of the order returns and query pages: bytes 14..95 of an order record.
struct GWORDERREC {
    BYTE bExchange;
    char szCode[31];
    BYTE bFlags;
    double dPrice;
    int32_t nVolume;
    DWORD dwOrderNo;     // R+45
    BYTE bStatus;        // R+49
    DWORD dwTime;        // R+50
    double dFillPrice;   // R+54
    int32_t nFilled;     // R+62
    int32_t nRemaining;  // R+66
    DWORD dwExchOrderNo; // R+70
    DWORD dwInsertTime;  // R+74
    DWORD dwCancelTime;  // R+78
};
static_assert(sizeof(GWORDERREC) == 82);

// Fill record F of the fill returns and query pages: bytes 14..79 of a fill record.
struct GWFILLREC {
    BYTE bExchange;
    char szCode[31];
    BYTE bFlags;
    double dPrice;       // F+33
    int32_t nVolume;     // F+41
    DWORD dwTime;        // F+45
    DWORD dwFillNo;      // F+49
    DWORD dwExchOrderNo; // F+53
    DWORD dwOrderNo;     // F+57
    int32_t nRemaining;  // F+61, remaining volume of the order
    BYTE bStatus;        // F+65
};
static_assert(sizeof(GWFILLREC) == 66);

// Position record P of the position pages, from packet offset 18 to 98.
struct GWPOSREC {
    BYTE bExchange;    // 18
    char szCode[31];   // 19
    DWORD dwVolume;    // 50
    DWORD dwToday;     // 54
    DWORD dwAvailable; // 58
    DWORD dwValue;     // 62
    double dOpenPrice; // 66
    double dProfit;    // 74
    double dFloating;  // 82
    double dLast;      // 90
    BYTE bBits;        // 98: bit 0 short side, bit 2 hedge
};
static_assert(sizeof(GWPOSREC) == 81);

// Funds block of 0xC000 replies: bytes 41..141 of the account record.
struct GWFUNDS {
    double dPreBalance;
    double dAvailable;
    double dCloseProfit;
    double dPositionProfit;
    double dMargin1;
    double dMargin2;
    double dFrozen1;
    double dFrozen2;
    double dPledge;
    double dDepositWithdraw;
    double dCommission;
    double dEquity;
    float fRisk;
    BYTE bFlag;
};
static_assert(sizeof(GWFUNDS) == 101);

#pragma pack(pop)

namespace gw {

// Unaligned little-endian fields of a packet image.
template <class T>
inline void Put(std::vector<uint8_t>& v, size_t off, T x)
{
    std::memcpy(&v[off], &x, sizeof x);
}

template <class T>
inline T Get(const uint8_t* p, size_t off)
{
    T x;
    std::memcpy(&x, p + off, sizeof x);
    return x;
}

// The link family's replies (whole type words).
enum : WORD {
    kLinkReport = 0x8200,         // exchange states and gateway clocks
    kLinkExchangeDown = 0x8201,   // the gateway lost its link to the exchange side
    kLinkLoginRefused = 0x8211,   // the gateway refused the login for its configuration
    kLinkExchangeStatus = 0x8280, // one exchange's state
};

// Families (high byte of the type).
enum : BYTE {
    kFamLoginList = 0x01,
    kFamOrder = 0x08,
    kFamCancel = 0x09,
    kFamMargin = 0x0D,
    kFamNotice = 0x10,
    kFamSettleConfirm = 0x11,
    kFamFundsQuery = 0x40,
    kFamPosQuery = 0x41,
    kFamOrderQuery = 0x42,
    kFamFillQuery = 0x43,
    kFamLogin = 0x81,
    kFamLink = 0x82,
    kFamTradingCode = 0x84,
    kFamOrderReturn = 0x85,
    kFamCancelReturn = 0x86,
    kFamFillReturn = 0x87,
    kFamOrderConfirm = 0x88,
    kFamCancelConfirm = 0x89,
    kFamBroadcast = 0x8C,
    kFamFigures = 0x8D,
    kFamFunds = 0xC0,
    kFamPosPage = 0xC1,
    kFamOrderPage = 0xC2,
    kFamFillPage = 0xC3,
};

// ---- packets the client sends ----

// The login list (sent enciphered); empty when there is no entry.
std::vector<uint8_t> BuildLoginList(WORD serial, const std::vector<GWLOGINENTRY>& entries);
// The 16-byte requests: keep-alive/funds query 0x4000, queries 0x4100..0x4300, settlement confirm 0x1100.
std::vector<uint8_t> BuildRequest16(WORD type, WORD serial, WORD hint, WORD accountId);
// Order insert 0x0800 (61 bytes).
std::vector<uint8_t> BuildOrderInsert(WORD serial, WORD decimalsCode, const GWORDERBODY& body);
// Cancel 0x0900 (73 bytes).
std::vector<uint8_t> BuildCancel(WORD serial, WORD decimalsCode, const GWORDERBODY& body, int32_t openVolume,
                                 DWORD orderNo, DWORD exchOrderNo);
// Margin-rate query 0x0D00 (59 bytes).
std::vector<uint8_t> BuildMarginQuery(WORD serial, WORD slot, WORD hint, WORD accountId, BYTE exchange,
                                      const char* code, BYTE hedge, double price, WORD contractIndex);
// The hello that opens every link (no packet header).
std::vector<uint8_t> BuildHello(const std::string& text1, const std::string& text2, const std::string& addrText);
// "C0A80001 001122AABBCC": the local address as 8 upper-case hex digits, a blank, the adapter's MAC;
// two blanks when the adapter is unknown.
std::string HelloAddressText(uint32_t ipv4HostOrder, const std::string& macHex);

// ---- replies ----

enum class ParseError { None, Short, BadLength, BadField };

// A checked reply. Every length, count and text comes from inside the packet; fixed text fields of
// the records are NUL-terminated on intake.
struct GwReply {
    GWHEADER hdr{};
    BYTE bFamily = 0;
    BYTE bVariant = 0;
    bool bOk = false;        // success bit of the variant (always true for family 0x82)
    std::string error;       // error replies: the text (GBK bytes, clamped to the packet)
    std::string text;        // 0x1000 notice, 0x8600 cancel text, 0x8C00 second text (GBK bytes)
    std::string text1;       // 0x8C00 first text
    bool bNoRecords = false; // query pages: page index 0xFFFE/0xFFFF with a page count of 0x8000 or more
    bool bLastPage = false;  // query pages: index + 1 == count
    bool bHasRecord = false; // a record below was filled

    // 0x8200: exchange states and gateway clocks per exchange index 0..4
    BYTE abExchState[5] = {};
    DWORD adwExchTime[5] = {};
    // 0x8280
    BYTE bExchIndex = 0, bExchState = 0;
    // 0x8100 success
    char szName[9] = {};
    DWORD dwTradingDay = 0;
    // 0x8400
    BYTE bMarket = 0, bExchangeIdx = 0;
    // 0x8800 success
    DWORD dwOrderNo = 0;
    BYTE bStatus = 0;
    DWORD dwTime = 0;
    // 0x8D00
    BYTE bSlot = 0;
    int16_t nContract = 0;
    double dAmount = 0;
    DWORD dwCount = 0;

    GWFUNDS funds{};
    GWORDERREC order{};
    GWFILLREC fill{};
    GWPOSREC pos{};
};

// Parses one delivered packet of n bytes (an opened envelope may carry zero padding behind the packet:
// the length inside the header counts). Unknown families parse their header only.
ParseError ParseReply(const uint8_t* p, size_t n, GwReply& out);

// Minimum packet length of a reply family and variant (F3 of the checks); 18 for most.
size_t MinReplyLength(WORD type);

// True when the packet carries a password in clear: such packets are never written to a log as they are.
bool CarriesSecret(const uint8_t* p, size_t n);
// A hex dump fit for a log: packets that carry a secret have those bytes masked.
std::string DumpForLog(const uint8_t* p, size_t n);

} // namespace gw
