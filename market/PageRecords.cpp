/*
 * Implements the page-record rules that need no window: normalising a record's kind from its key,
 * the bounded Esc history of list pages, wrapping PgUp/PgDn over carried rows, and what Enter or a
 * period command opens. Each decision copies the shown record and edits only the kind, sub-kind,
 * key or list selector, so every other field carries over. The key helpers read the market byte at
 * abKey[0] and the six code bytes after it.
 */
#include "market/PageRecords.h"

#include "platform/core/Message.h"
#include "platform/core/Resource.h"

#include <algorithm>
#include <cstring>

namespace {
// codes of the two exchanges' main indexes
constexpr char kShMainIndex[] = "0A0001";
constexpr char kSzMainIndex[] = "399001";

// Replaces only the low byte (the period index) and keeps the relative-contract byte and above,
// e.g. 0x0203 with low 5 becomes 0x0205.
void SetPeriodByte(PvInfo& r, DWORD low) { r.dwSubKind = (r.dwSubKind & ~0xFFu) | (low & 0xFF); }
bool FirstExchange(const BYTE* key) { return (key[0] & 0xF0) == 0x10; }
// Compares the six code bytes after the market byte, so code must hold at least six characters.
bool CodeIs(const BYTE* key, const char* code) { return std::memcmp(key + 1, code, 6) == 0; }
} // namespace

int ClampPageFontHeight(int height)
{
    // the negative form in 64 bits: the most negative int has no positive twin
    const long long h = height > 0 ? -static_cast<long long>(height) : height;
    // A positive height is negated before clamping, so 12 becomes -12, 50 becomes -50 and then
    // -41, and 0 ends at -9.
    return static_cast<int>(std::clamp<long long>(h, kPageFontLargest, kPageFontSmallest));
}

PvInfo FreshPvInfo()
{
    // Value-initialised, so wZero, dwSubKind, the key and byList start at zero.
    PvInfo r{};
    r.wKind = PAGE_FRESH;
    r.nIndex = -1;
    r.nColumnState = -1;
    return r;
}

bool IsStockPageType(WORD k)
{
    return IsExchangeOverview(k) || k == PAGE_MAIN_INDEX || k == PAGE_SH_SZ || k == PAGE_TREND || k == PAGE_KLINE ||
           k == PAGE_INDEX_KLINE || k == PAGE_TICK || k == PAGE_FUTURES_KLINE;
}

bool IsExchangeOverview(WORD k)
{
    return (k >= PAGE_SH_OVERVIEW_FIRST && k <= PAGE_SH_OVERVIEW_LAST) ||
           (k >= PAGE_SZ_OVERVIEW_FIRST && k <= PAGE_SZ_OVERVIEW_LAST);
}

bool IsListPageType(WORD k) { return k == PAGE_BIG_ORDERS || k == PAGE_REPORT; }

bool IsNonReportPage(const PvInfo& r)
{
    if (r.wKind == PAGE_REPORT)
        return false;
    if (r.wKind == PAGE_RANKING)
        return r.dwSubKind == SUBKIND_NINE_RANKINGS;
    return true;
}

// E.g. market bytes 0x10 and 0x20 are indexes, 0x11 is not, and 48 and above are never indexes.
bool IsIndexKey(const BYTE* key) { return key[0] < 48 && (key[0] & 0x0F) == 0; }
bool IsFuturesKey(const BYTE* key) { return key[0] >= 48; }

namespace {
// the overview kinds with an indicator pane of the exchange or the lead line
bool ShowsIndicator(WORD k)
{
    return k == PAGE_SH_LEAD || k == PAGE_SZ_LEAD || (k >= PAGE_SH_ADL && k <= PAGE_SH_FORCE) ||
           (k >= PAGE_SZ_ADL && k <= PAGE_SZ_FORCE);
}
} // namespace

void NormalisePageKind(PvInfo& r)
{
    // each rule looks at the kind the record came with
    const WORD k = r.wKind;
    const BYTE* key = r.abKey;
    // Low byte 0x63 matches all three K-line kinds (99, 611 = 0x263, 32867 = 0x8063); the kind is
    // chosen again from the key, with futures tested before indexes.
    if ((k & 0xFF) == 0x63) {
        r.wKind = IsFuturesKey(key) ? PAGE_FUTURES_KLINE : IsIndexKey(key) ? PAGE_INDEX_KLINE : PAGE_KLINE;
    } else if (k == PAGE_TREND) {
        if (IsIndexKey(key))
            r.wKind = FirstExchange(key) ? PAGE_SH_TREND : PAGE_SZ_TREND;
    } else if (k >= PAGE_SH_OVERVIEW_FIRST && k <= PAGE_MAIN_INDEX) {
        if (IsFuturesKey(key)) {
            r.wKind = PAGE_TREND;
            r.dwSubKind = SUBKIND_INTRADAY;
        } else if (!IsIndexKey(key)) {
            r.wKind = PAGE_TREND;
        } else if (CodeIs(key, FirstExchange(key) ? kShMainIndex : kSzMainIndex) && !ShowsIndicator(k)) {
            // the main index's overview; its indicator and lead pages keep what they show
            r.wKind = PAGE_MAIN_INDEX;
        }
    }
}

bool CPaneHistory::Push(const PvInfo& rec)
{
    // Any other kind is refused and leaves the history unchanged.
    if (rec.wKind != PAGE_REPORT && rec.wKind != PAGE_NEWS && rec.wKind != PAGE_RANKING)
        return false;
    // At ten entries the newest is replaced, so the nine older entries and the count stay fixed.
    if (static_cast<int>(m_aEntries.size()) < kMaxPaneHistory)
        m_aEntries.push_back(rec);
    else
        m_aEntries.back() = rec; // the older entries stay
    return true;
}

bool CPaneHistory::Pop(PvInfo& rec)
{
    if (m_aEntries.empty())
        return false;
    // Pop is last in, first out: Esc gets back the page pushed most recently.
    rec = m_aEntries.back();
    m_aEntries.pop_back();
    return true;
}

int StepCarriedRow(int current, int count, UINT vk)
{
    if (count <= 0)
        return 0;
    // Any key other than VK_PRIOR steps forward. With count 5, PgDn from 4 gives 0 and PgUp from 0
    // gives 4; a count of 0 always gives 0.
    const int next = vk == VK_PRIOR ? current - 1 : current + 1;
    if (next < 0)
        return count - 1;
    if (next >= count)
        return 0;
    return next;
}

bool DecideEnterPage(const PvInfo& shown, const BYTE* key9, int mode, int defaultPeriod, PvInfo& out)
{
    PvInfo r = shown;
    // key9 must hold nine bytes: seven of key, then two bytes copied raw into nIndex.
    std::memcpy(r.abKey, key9, 7);
    std::memcpy(&r.nIndex, key9 + 7, 2);
    const bool index = IsIndexKey(r.abKey);
    // Status-bar modes drop their 100 and skip the blank-page rule, so 'e' (101) continues as mode
    // 1 and 'f' (102) as mode 2.
    if (mode > 100) {
        mode -= 100;
    } else if (shown.wKind == PAGE_BLANK) {
        r.wKind = PAGE_REPORT;
        r.dwSubKind = SUBKIND_BLANK_LIST;
        // Modes 3..14 choose list 1..12; any other mode leaves byList as it was.
        if (mode >= 3 && mode <= 14)
            r.byList = static_cast<BYTE>(mode - 2);
        out = r;
        return true;
    }
    // On a stock page modes 0..3 keep the kind. Mode 0 on any other page, and negative modes, fall
    // through to false.
    if (IsStockPageType(shown.wKind) && mode >= 0 && mode <= 3) {
        out = r; // the kind stays; switching normalises it for the security
        return true;
    }
    if (mode == 1) {
        r.dwSubKind = 0;
        if (!index) {
            // For a stock defaultPeriod 0 gives tick, 1 the intraday trend, 2 and up a K-line
            // whose period byte stays 0; for an index below 2 its exchange's ADL overview, else
            // the index K-line with that period.
            r.wKind = defaultPeriod == 0 ? PAGE_TICK : defaultPeriod == 1 ? PAGE_TREND : PAGE_KLINE;
        } else if (defaultPeriod < 2) {
            r.wKind = FirstExchange(r.abKey) ? PAGE_SH_ADL : PAGE_SZ_ADL;
        } else {
            r.wKind = PAGE_INDEX_KLINE;
            SetPeriodByte(r, static_cast<DWORD>(defaultPeriod));
        }
        if (r.wKind == PAGE_TREND)
            r.dwSubKind |= SUBKIND_INTRADAY;
        out = r;
        return true;
    }
    if (mode == 2) {
        r.dwSubKind = 0;
        if (defaultPeriod == 1) {
            r.wKind = PAGE_TREND;
            r.dwSubKind = SUBKIND_INTRADAY;
        } else if (defaultPeriod == 0) {
            r.wKind = PAGE_TICK;
            r.dwSubKind = SUBKIND_INTRADAY;
        } else {
            r.wKind = PAGE_FUTURES_KLINE;
        }
        out = r;
        return true;
    }
    if (mode > 3) {
        r.wKind = PAGE_FUTURES_KLINE;
        // The futures K-line with period 12 and mode - 3 as the relative contract in the second
        // byte, e.g. mode 5 gives 12 | 2 << 8 = 524.
        r.dwSubKind = 12 | (static_cast<DWORD>(mode - 3) & 0xFF) << 8;
        out = r;
        return true;
    }
    return false;
}

bool DecidePeriodPage(const PvInfo& shown, UINT command, WORD overviewKind, PvInfo& out)
{
    PvInfo r = shown;
    const bool index = IsIndexKey(r.abKey);
    if (command == ID_PERIOD_TREND) {
        if (index) {
            // An index's trend is its overview page with the whole sub-kind replaced; a stock's
            // trend keeps the relative-contract byte.
            r.wKind = overviewKind;
            r.dwSubKind = SUBKIND_INTRADAY;
        } else {
            r.wKind = PAGE_TREND;
            SetPeriodByte(r, SUBKIND_INTRADAY);
        }
    } else if (command == ID_PERIOD_TICK) {
        // Indexes have no tick page.
        if (index)
            return false;
        r.wKind = PAGE_TICK;
        SetPeriodByte(r, SUBKIND_INTRADAY);
    } else if (command >= ID_PERIOD_CUSTOM_MINUTES && command <= ID_PERIOD_MONTH) {
        r.wKind = IsFuturesKey(r.abKey) ? PAGE_FUTURES_KLINE : index ? PAGE_INDEX_KLINE : PAGE_KLINE;
        // The period byte is the command's offset from ID_PERIOD_FIRST; the kind follows the key
        // as in NormalisePageKind.
        SetPeriodByte(r, command - ID_PERIOD_FIRST);
    } else {
        return false;
    }
    out = r;
    return true;
}
