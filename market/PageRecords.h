// Page records and the decisions of page switching that need no window: which kind of page a
// record becomes for its security, the per-pane history that Esc walks back, stepping through the
// quote list's rows, and what Enter and the period commands open.
#pragma once
#include "platform/core/WinTypes.h"

#include <vector>

#pragma pack(push, 1)
// the page record of a pane's view; stored byte for byte in screen files
struct PvInfo {
    WORD wKind; // page kind
    WORD wZero;
    DWORD dwSubKind;    // chart pages: period index (low byte), relative contract (second byte)
    BYTE abKey[7];      // security key
    SHORT nIndex;       // cached table index, -1 not looked up
    BYTE byList;        // list selector of report pages
    SHORT nColumnState; // chart pages: right-hand quote column; report pages: column-header set
};
static_assert(sizeof(PvInfo) == 20);
#pragma pack(pop)

enum : WORD {
    PAGE_FRESH = 1,
    PAGE_BLANK = 2,
    // the market overviews of one index, a run per exchange; F7 swaps a kind with the one at the same
    // place of the other exchange's run
    PAGE_SH_OVERVIEW_FIRST = 16,
    PAGE_SH_30 = 16,
    PAGE_SH_A = 17,
    PAGE_SH_B = 18,
    PAGE_SH_LEAD = 19,
    PAGE_SH_TREND = 20,
    PAGE_SH_ADL = 21,
    PAGE_SH_BULL_BEAR = 22,
    PAGE_SH_FORCE = 23,
    PAGE_SH_OVERVIEW_LAST = 23,
    PAGE_SZ_OVERVIEW_FIRST = 29,
    PAGE_SZ_COMPOSITE = 29,
    PAGE_SZ_A = 30,
    PAGE_SZ_B = 31,
    PAGE_SZ_LEAD = 32,
    PAGE_SZ_TREND = 33,
    PAGE_SZ_ADL = 34,
    PAGE_SZ_BULL_BEAR = 35,
    PAGE_SZ_FORCE = 36,
    PAGE_SZ_OVERVIEW_LAST = 36,
    PAGE_MAIN_INDEX = 39,
    PAGE_SH_SZ = 47,             // the first exchange's reference index
    PAGE_MARKET_DEALS = 48,      // market-wide deal statistics
    PAGE_MARKET_DEALS_5MIN = 49, // the same by five minutes
    PAGE_BIG_ORDERS = 64,
    PAGE_TREND = 96,
    PAGE_DEALS = 97,  // deal list of one security
    PAGE_PRICES = 98, // its price-volume distribution
    PAGE_KLINE = 99,
    PAGE_REPORT = 114,
    PAGE_NEWS = 144,
    PAGE_RANKING = 272,
    PAGE_INDEX_KLINE = 611,
    PAGE_TICK = 32864,
    PAGE_FUTURES_KLINE = 32867,
    PAGE_MULTI_CHART = 32869,
};
constexpr DWORD SUBKIND_INTRADAY = 48;       // trend and tick pages
constexpr DWORD SUBKIND_NINE_RANKINGS = 330; // the nine-table ranking page
constexpr DWORD SUBKIND_BLANK_LIST = 34048;  // the list the blank page opens
constexpr int kMaxPaneHistory = 10;

// a page font's height (a LOGFONT height in its negative form) stays within these
constexpr int kPageFontLargest = -41;
constexpr int kPageFontSmallest = -9;
// a stored page font height, in its negative form and within the page-font range
int ClampPageFontHeight(int height);

// kind 1, everything else 0, index and column state -1
PvInfo FreshPvInfo();
bool IsStockPageType(WORD kind);
// one of the two exchanges' runs of overview kinds (the main index's own page not among them)
bool IsExchangeOverview(WORD kind);
bool IsListPageType(WORD kind);
// the kinds whose bits 4-6 are all set (112-127, the report list among them) are drawn and linked as lists
constexpr WORD PAGE_LIST_FAMILY_BITS = 0x70;
constexpr bool IsListFamilyKind(WORD kind) { return (kind & PAGE_LIST_FAMILY_BITS) == PAGE_LIST_FAMILY_BITS; }
bool IsNonReportPage(const PvInfo& rec);
// the key's market byte: below 48 a stock exchange, low nibble 0 an index, high nibble 0x10 the first exchange
bool IsIndexKey(const BYTE* key7);
bool IsFuturesKey(const BYTE* key7);

// The page kind a record takes for its security (a K-line of an index is the index K-line, an
// overview of a futures contract its trend page, ...).
void NormalisePageKind(PvInfo& rec);

// The list pages a pane returns to with Esc: ten at most; when full the newest is overwritten.
class CPaneHistory {
public:
    // only report, news and ranking pages are remembered; false for any other kind
    bool Push(const PvInfo& rec);
    // the newest entry, removed; false when empty
    bool Pop(PvInfo& rec);
    int Count() const { return static_cast<int>(m_aEntries.size()); }

private:
    std::vector<PvInfo> m_aEntries;
};

// PgUp (33) goes to the previous carried row, PgDn (34) to the next, wrapping at both ends.
int StepCarriedRow(int current, int count, UINT vk);

// Link modes above 100 name a security chosen outside the page shown (a watched quote of the status
// bar): Enter opens it as mode - 100 opens a stock's or a contract's, on every page kind.
constexpr int LINK_STATUS_STOCK = 'e';
constexpr int LINK_STATUS_CONTRACT = 'f';

// What Enter opens for the linked security (key9: 7-byte key and cached index) from the page
// shown; false when it opens nothing. linkMode as the keyboard wizard left it.
bool DecideEnterPage(const PvInfo& shown, const BYTE* key9, int linkMode, int defaultPeriod, PvInfo& out);

// The record a period command (ID_PERIOD_TICK, ID_PERIOD_TREND, the K-line periods
// ID_PERIOD_CUSTOM_MINUTES..ID_PERIOD_LAST) makes of the page shown; overviewKind is the overview page
// of the security when it is an index. False when the command does not apply.
bool DecidePeriodPage(const PvInfo& shown, UINT command, WORD overviewKind, PvInfo& out);
