// The three status-bar quote entries (the watched securities) and their binding to the security
// tables. An entry keeps table indices, never pointers: the tables are replaced whenever new init
// data arrive, and every use looks the record up again and checks its key.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct StatusQuoteEntry {
    char szName[9];     // display name (GBK)
    BYTE abKey[10];     // 7-byte key, i16 table index at 16, one spare byte
    char szText[60];    // pane text: byte 0 holds 4 + k, then the text
    int32_t nCodeIndex; // index of the code record in its table, -1 unbound
    int32_t nHqIndex;   // index of the real-time record, -1 unbound
    WORD wDivisor;
    WORD wDecimals;
    WORD wStamp;
    BYTE bFlags;      // QHINFO flag byte of a futures contract, 0 for a stock
    BYTE bFieldCount; // 0..4
    BYTE abSelector[4];
    BYTE abFormat[4];
    int16_t anDivisor[4];
    WORD awDecimals[4];
};
#pragma pack(pop)
static_assert(sizeof(StatusQuoteEntry) == 119);

struct SecurityTableViews;

// The status bar's three quotes (GUI thread).
struct StatusQuoteSet {
    StatusQuoteEntry aStatusQuotes[3]{};
    // the 7-byte key each entry was bound to (a relative key's resolved contract)
    BYTE aStatusQuoteBound[3][7]{};
    // the 10-byte keys of the entries as the settings file last had them (market/CareList.h)
    BYTE aCareSaved[3][10]{};
};
// the program's, which its assembly hands to the link, the status bar and the pages' bundle
StatusQuoteSet& StatusBarQuotes();

// One pass over the entries of one kind (stocks: market byte below 48; futures: 48 and above), bound to
// the tables of the views given. Every entry of the pass is unbound first; one that is not found stays
// unbound and the pass goes on with the next. Returns 1 when every entry of the pass was found.
int BindStatusQuotes(StatusQuoteSet& quotes, const SecurityTableViews& views, bool bStocks);
// "4+k" byte, name, then ";"-separated fields, read from the tables the entry was bound to; false when
// the entry shows nothing
bool FormatStatusQuoteText(StatusQuoteSet& quotes, const SecurityTableViews& views, int k, std::string& out);

struct QuoteToken {
    std::string strText;
    DWORD nColorId;
    bool bSlashBefore; // drawn right behind the previous token with a "/" in between
};
// tokens of a quote pane text with their colour ids; false for a text that is not a quote text
bool SplitStatusQuoteText(const StatusQuoteSet& quotes, const char* text, std::vector<QuoteToken>& out);
