// The windowless side of a K-line chart: the period table, the K-line and information-mark
// requests, the checked reading of K-line answers, and the bar series one chart holds (repair,
// older blocks in front, intraday splice, local daily history, live bar from quotes).
#pragma once
#include "formula/BarRecord.h"
#include "formula/Builtin.h"
#include "platform/core/WinTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

using Bar = BARRECORD;

// A value computed from received figures goes into an i32 field through TruncToInt (formula/Builtin.h):
// a cast of a double beyond the range is undefined, so a value past either end stays near that end, short
// of the placeholder 0x80000000 that marks a minute without a value.

constexpr int PERIOD_TICK = 0;
constexpr int PERIOD_CUSTOM_MIN = 4;
constexpr int PERIOD_MIN1 = 5;
constexpr int PERIOD_DAY = 12;
constexpr int PERIOD_WEEK = 13;
constexpr int PERIOD_MONTH = 14;
constexpr int PERIOD_CUSTOM_DAYS = 15;
constexpr bool IsKLinePeriod(int period) { return period >= PERIOD_CUSTOM_MIN && period <= PERIOD_CUSTOM_DAYS; }

// A K-line page's opening period as its maker takes it: the period in the low byte, a futures page's
// relative-contract selector in the next, a custom period's N above them.
constexpr int PackPagePeriod(int period, int selector, int customN) { return period | selector << 8 | customN << 16; }
constexpr int PagePeriodOf(int packed) { return packed & 0xFF; }
constexpr int PageSelectorOf(int packed) { return packed >> 8 & 0xFF; }
constexpr int PageCustomNOf(int packed) { return packed >> 16 & 0xFFFF; }

// request states of a technical page
constexpr int REQ_FIRST = 1, REQ_RUNNING = 2, REQ_STOPPED = 3, REQ_FOLLOW = 4;

// local history file kinds
enum HisKind { HIS_NONE = 0, HIS_MIN, HIS_DAY, HIS_WEEK, HIS_MONTH };

struct PeriodInfo {
    const char* label; // UTF-8; "%d分钟" for the custom minutes
    int barSeconds;    // 0: none, -1: calendar (day, week, month)
    HisKind fileKind;
    BYTE askCode; // 0: not requested this way
};
// entries 0..15; anything else answers the empty entry
const PeriodInfo& GetPeriodInfo(int period);
std::string PeriodLabel(int period, int customN);
// plain = base | code, first = plain | 3, follow-up = plain | 1
void MakeAskTypes(WORD base, int period, WORD& plain, WORD& first, WORD& follow);
// week and month requests answered from the local day history go out as day requests
inline WORD DayAskType(WORD ask) { return static_cast<WORD>((ask & 0xFF9F) | 0x90); }

constexpr std::size_t KLINE_REQ_SIZE = 21;
constexpr std::size_t INFOMARK_REQ_SIZE = 26;
constexpr WORD INFOMARK_TAG = 0x72F2;
// the next request serial after g: always even (7 -> 8, 8 -> 10)
WORD NextEvenSerial(WORD g);
// fills the 21-byte K-line request (header words at 2..7 are the sender's); every byte is written
void FillKLineRequest(BYTE* pkt, WORD askType, WORD serial, int count, const BYTE* key7, WORD customN);
// futures pages name the contract by market byte, contract index and relative selector
void FillKLineRequestFutures(BYTE* pkt, WORD askType, WORD serial, int count, BYTE market, LONG contractIndex,
                             BYTE selector, WORD customN);
std::array<BYTE, INFOMARK_REQ_SIZE> BuildInfoMarkRequest(const BYTE* key7, DWORD newestDate, WORD time100);

// A K-line answer read with its lengths checked against the packet.
struct KLineAnswer {
    WORD wAskType = 0; // as sent, futures bit included
    WORD wSerial = 0;
    int nBars = 0;
    const BYTE* pBars = nullptr; // n 28-byte records, unaligned
    bool bNewest = false;        // bit 0: the block ends at the newest bar; tail words follow
    bool bComplete = false;      // bit 2: no older history
    DWORD dwCumVol = 0, dwCumAmount = 0;
};
// false (nothing read) unless the type is a K-line answer, 0 <= n, and the bars plus the tail words
// (4 bytes, 8 for stocks) lie inside len
// wTypeBits: the bits of the type word that count (an arbitrage leg's answer is a plain K-line answer
// modulo 4096)
bool ParseKLineAnswer(const BYTE* p, std::size_t len, bool bStock, KLineAnswer& out, WORD wTypeBits = 0xFFFF);

// Local calendar helpers (TZ decides, as everywhere in the program).
time_t DateToTime(int yyyymmdd); // local midnight; 0 for an impossible date
int TimeToDate(time_t t);        // yyyymmdd
time_t DayStart(time_t t);
// packed stock bar times: yyyymmdd, or mmddhhmm when the year part is below 1900 (the year of now,
// or the one before when that month lies ahead)
time_t PackedToTime(int v, time_t now);
// the same week (Monday first) or month; code 0xA0 week, 0xB0 month, else the same day
bool IsSamePeriod(time_t a, time_t b, int code);
// -1 / 0 / 1; futures compare by calendar day
int CompareBarDay(time_t t1, time_t t2, BYTE marketFlag);

// ---- drawing anchors ----
// An anchor of a drawing on a chart of days or longer names its bar by the trading date (yyyymmdd): a
// live bar's time moves with its quotes and a time in seconds reads as another day under another time
// zone. An anchor stored as a time (a drawing saved before) is read by its local date.
inline int AnchorDate(DWORD stored) { return stored <= 99991231u ? static_cast<int>(stored) : TimeToDate(stored); }
// The bar an anchor date lies on: the bar of that date, for weeks and months the bar of its week or
// month; -1 when none is held.
int FindAnchorBar(const Bar* bars, int n, int date, int period);

// ---- local history files ----
struct LongHis {
    std::string strPath;
    BYTE bFlags = 0;       // bit 0 tried, bit 1 file found, bit 2 loaded with days to ask
    std::vector<Bar> aBuf; // size() is the capacity
    int nLocalRecCnt = 0;  // leading records the file holds unchanged
    int nLongHisCnt = 0;   // records in the buffer
    // what loading had to mend: the file is then written whole on write-back
    bool bRepaired = false;
    int nRefused = 0; // records with an impossible date (not counting undated ones at the end)
    int nDropped = 0; // earlier records of a day the file holds twice
    bool Active() const { return !aBuf.empty(); }
    void Clear() { *this = LongHis{}; }
};
// Path of a history file; empty when the period has no file or a code character is not a letter or a
// digit (a code from outside never steers the path). dataDir and qhDataDir end with a separator.
std::string GetHisPath(const std::string& dataDir, const std::string& qhDataDir, const BYTE* key7, int period,
                       BYTE selector, BYTE marketFlag);
// Loads and repairs a day file: records in time order, one per day (the later in the file wins),
// records with an impossible date left out (counted in his). Returns the days to ask, or -1 (no
// cache). msg receives the text for the system-message window when there is one. A file without a
// dated record is deleted.
int LoadLocalHis(const std::string& path, BYTE market, DWORD dayOffset, LONG prevClose, time_t now, LongHis& his,
                 std::string* msg);
// One history-file record of a bar: 40 bytes for a stock (market byte below 48: yyyymmdd, open, high, low,
// close, amount, volume, three zero words), else the 28-byte bar with dayOffset taken off its time.
void AppendHisRecord(std::string& out, const Bar& b, BYTE market, DWORD dayOffset);
// Writes bars [from, to) over the file's records from 'from' on, through a new file and a rename;
// nothing when the file is gone. Futures times lose the daily offset in the file. Days the file gained
// since it was loaded (found by the time of bar from - 1 standing elsewhere) stay around the bars.
bool WriteLocalHis(const std::string& path, BYTE market, DWORD dayOffset, const Bar* bars, int from, int to);
// false ("Error:nLocaSpace is too small!") when the block does not fit
bool MergeLongHis(LongHis& his, const Bar* bars, int n, BYTE marketFlag);
// weekly (0xA0) or monthly (0xB0) bars from days; empty for no days, never a failure. A share's (market
// flag 0) amounts add up as the volumes do; another market's extra field (open interest) is the last day's.
std::vector<Bar> BuildWeekMonthBars(const Bar* days, int n, int code, BYTE marketFlag);

// ---- trading-time slots of the multi-day intraday mode ----
struct TradeBreak {
    WORD wStart = 0;   // minute offset from the day start
    SHORT nLength = 0; // minutes
    SHORT nSlot = 0;   // slot index before the break
};
struct SlotTimeRec {
    char chKind = 'S'; // 'N' night session
    SHORT nFirstMinute = 0;
    WORD wCloseMinute = 0; // 0: one slot per minute
    TradeBreak aBreak[3];
    int nBreaks = 0;
    SHORT nSlotsPerDay = 0; // the day session's slots
    // a night record: the night session's slots (they come first in the trading day), its opening minute,
    // and the hours that part the night from the day session
    SHORT nNightSlots = 0;
    WORD wNightOpen = 0;
    int nNightStartHour = 20, nNightEndHour = 4, nDayStartHour = 8, nDayEndHour = 16;
    // every slot of one trading day, the night's included
    int TradingDaySlots() const { return nSlotsPerDay + nNightSlots; }
};
// The slot record of a contract's 121-byte trading-time record (opening minute at 1, last minute at 7,
// trading minutes at 9, breaks {start, length, bar index} at 13, 19 and 25, the day's minutes at 101; a
// night record's opening minute, length and hours at 107..120). Futures bars are named by their minute's
// start.
SlotTimeRec SlotTimeFromTradeTime(const BYTE* rec121);
// The slot record of a share's two sessions (minutes of the day); share bars are named by their minute's
// end, so that 9:31 is the first slot and 15:00 the last.
SlotTimeRec SlotTimeForShares(int open1, int close1, int open2, int close2);
int SessionMinuteToBarIdx(int m, const SlotTimeRec& rec, bool* afterClose);
time_t BarIdxToTime(time_t dayStart, int slot, const SlotTimeRec& rec);
// A night record: the slot of a time within its trading day (the night's slots first, then the day
// session's). A time after the day's close counts in its last slot, one between the evening's start and
// the night's open in the first, one after the night's end in the night's last (after the close).
int NightTimeToBarIdx(time_t t, const SlotTimeRec& rec, bool* afterClose);
// a night record's slot as a time: evening is the midnight before the night session, dayStart the
// midnight of the day session
time_t NightBarIdxToTime(time_t evening, time_t dayStart, int slot, const SlotTimeRec& rec);
// the slot of a bar's time within its trading day, for either kind of record
int TradingSlotOf(time_t t, const SlotTimeRec& rec, bool* afterClose);
// slot index of the live bar: the 0-based current day's run from the base slot; -1 outside [0, capacity)
int LiveSlotIndex(int dayIndex0, int slotsPerDay, int baseSlot, int slot, int capacity);
// The gap of a day's run filled up to (not including) the slot upTo with flat bars at prev's close and
// no volume (the open interest kept for keepExtra), each at its slot's time; dayBase is where the day's
// run starts in bars. 0, or -1 without a previous bar.
int FillGapSlots(std::vector<Bar>& bars, int dayBase, int upTo, time_t dayStart, const SlotTimeRec& rec,
                 const Bar* prev, bool keepExtra);
int FillGapSlotsNight(std::vector<Bar>& bars, int dayBase, int upTo, time_t evening, time_t dayStart,
                      const SlotTimeRec& rec, const Bar* prev, bool keepExtra);
// The days shown and where they begin: dayStarts holds the first bar of each trading day held; the
// newest daysShown of them are shown. dayIndex receives the days shown (fewer when fewer are held); the
// result is the first bar of the oldest day shown (0 without bars).
int FindDayBase(const std::vector<int>& dayStarts, int daysShown, int* dayIndex);
// The held bars with the days shown laid into their time slots: bars before base stay as they are; each
// day from base on runs over slotsPerDay slots, a minute without a deal filled at the close before it, a
// second bar of a slot (a minute after the close) merged into it, every day but the newest filled to its
// end. isStock: amounts add up when bars merge; otherwise the open interest of the later one is taken.
std::vector<Bar> LayTrendSlots(const Bar* bars, int n, const std::vector<int>& dayStarts, int firstShownDay,
                               const SlotTimeRec& rec, bool isStock);

// ---- live bar ----
struct LiveQuote {
    WORD wStamp = 0;
    bool bNewDeal = true;
    LONG nOpen = 0, nHigh = 0, nLow = 0, nLast = 0;
    DWORD dwCumVol = 0, dwCumAmount = 0;
    LONG nOpenInterest = 0;
    time_t tQuote = 0;       // time of the quote (futures: its minute; stocks: trading date + minute)
    int nMinuteIndex = 0;    // stocks: minute index of the quote within the trading day (1-based)
    int nBarMinuteIndex = 0; // stocks: minute index of the newest bar
    int nLot = 0;            // 0: 1 for futures, 100 for stocks
};

// The time a futures quote of minute t dates a bar by on a chart of days or longer: moved on by the
// contract's daily offset, so that a night session counts in the trading day it opens, and on from a
// Saturday or Sunday the offset reached to the Monday after (a Friday's night opens Monday's day);
// never before 0.
time_t FuturesDayQuoteTime(time_t t, DWORD dayOffset);

// The bar series of one chart: what an answer, the local history and the quotes do to it.
class CKLineSeries {
public:
    int m_nPeriod = PERIOD_DAY;
    WORD m_nCustomN = 0;
    BYTE m_bMarket = 0x11;  // market byte of the key
    BYTE m_bMarketFlag = 0; // 0 stocks
    BYTE m_bSelector = 0;
    DWORD m_nDayOffset = 0;
    LONG m_nPrevClose = 0;
    DWORD m_nLastCumVol = 0, m_nLastCumAmount = 0;
    bool m_bLiveReady = false;
    int m_tNewest = 0;
    int m_nLastCount = 0; // bars of the last answer, until the page takes them
    int TakeLastCount()
    {
        const int n = m_nLastCount;
        m_nLastCount = 0;
        return n;
    }
    WORD m_wStamp = 0;
    // serials of the K-line requests sent for this security and period and not yet answered; an answer
    // with any other serial (an earlier security or period, or a repeat) is dropped
    std::vector<WORD> m_aSerials;
    void AddRequest(WORD serial)
    {
        if (m_aSerials.size() >= 64) // requests never answered are forgotten, oldest first
            m_aSerials.erase(m_aSerials.begin());
        m_aSerials.push_back(serial);
    }
    int m_nDays = 0; // multi-day intraday mode when non-zero
    LongHis m_his;

    bool IsStock() const { return m_bMarket < 48; }
    bool UsesLongHis() const { return m_nPeriod >= PERIOD_DAY && m_his.Active(); }
    const Bar* Bars() const;
    Bar* Bars();
    int Count() const;
    // the received bars as they stand, for a chart that keeps records of its own in them (the tick
    // chart's deals): no repair, no long history
    std::vector<Bar>& RawBars() { return m_aBars; }

    // drops every bar and the live state (a new security or period); the long history is the caller's
    void ResetBars();
    // An answer event's packet. -1: dropped (not ours, stale serial, bad lengths); else the bars taken.
    // loadState receives 3 when nothing more is to be asked; msg the text for the system-message
    // window when the answer could not be taken into the long history.
    int TakeAnswer(const BYTE* p, std::size_t len, int* loadState, time_t now, std::string* msg = nullptr,
                   WORD wTypeBits = 0xFFFF);
    // pOwned: the vector bars lies in, which a series holding no bars yet takes over instead of copying
    void StoreBars(Bar* bars, int n, std::string* msg = nullptr, std::vector<Bar>* pOwned = nullptr);
    int FindBarPos(int t, int mode) const;
    // rebuilds the shown bars from the long history (day: the buffer itself; week, month: built)
    void RebuildFromLongHis();
    // 0 nothing changed, 1 the bar at *index changed (or a new one began)
    int UpdateLive(const LiveQuote& q, int* index, std::string* msg);
    // 1 when q opens a new bar after 'bar'; updates bar in place either way
    int MakeLiveBar(Bar& bar, const LiveQuote& q) const;

private:
    std::vector<Bar> m_aBars;  // received bars (the shown ones unless the long history feeds them)
    std::vector<Bar> m_aBuilt; // weeks or months built from the long history
};

// The request gate of a page asking for bars. A new state (non-zero) replaces the page's; a stopped page
// asks nothing. checkHeld: the series' last answer decides whether more exists (fewer than asked: the
// history is exhausted). True when a request for count bars is to go out now; the count is kept and the
// pending flag cleared.
bool TakeBarRequest(int& state, int& pending, int& lastAsked, CKLineSeries* series, int count, bool checkHeld,
                    int newState);
