// What the deal tables, the big-order list and the ranking pages read from the station's answers,
// without a window: the deals of a day (0x0201), an index's minutes (0x0202), the price-volume
// distribution, big deals (0x0010 / 0x0011), ranked keys (0x0801-0x0809, 0x080A), paging, and the
// date texts of the download dialogs. Every parser checks the count it is given against the bytes
// that came and refuses the packet otherwise.
#pragma once
#include "platform/core/WinTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// one deal of a 0x0201 answer
struct DealRow {
    int nMinute = 0;     // minute index of the trading day
    char chSide = ' ';   // '-' sold at the bid, '+' bought at the ask, ' ' neither
    int32_t nPrice = 0;  // a price of 0 already replaced by the one before
    uint32_t dwCum = 0;  // the day's volume after the deal
    int32_t nVolume = 0; // this deal's volume (the first one's whole cumulative)
    int32_t nBid = 0, nAsk = 0;
};
// The deals of an answer of this size; false (and nothing written) when the count is negative or
// more records than the packet holds. prevClose stands in for a first price of 0.
bool ParseDealAnswer(const BYTE* p, std::size_t len, int32_t prevClose, std::vector<DealRow>& out);

// one shown row of an index's minute table
struct IndexMinuteRow {
    int nMinute = 0;
    int32_t nValue = 0;
    uint32_t dwCumVolume = 0, dwCumAmount = 0;
    int16_t nUp = 0, nDown = 0;
    uint32_t dwAmount = 0, dwVolume = 0; // since the previous shown row
};
// rows of the 1-minute (bFive false) or 5-minute table for n records
int IndexShownRows(int n, bool bFive);
// The shown rows of a 0x0202 answer; false when the count does not fit the packet.
bool ParseIndexMinutes(const BYTE* p, std::size_t len, int32_t prevClose, bool bFive, std::vector<IndexMinuteRow>& out);

// The day's volume by price, highest price first.
class CPriceVolume {
public:
    struct Entry {
        int32_t nPrice;
        uint32_t dwVolume;
    };
    // a deal answer's volumes in place of what is there: an answer holds the day from its first deal,
    // so a second one (the frame asks every page again, at the start and at a new trading day) is the
    // same day again or the next day, never more of it
    void TakeDeals(const std::vector<DealRow>& deals);
    // a push: the volume since the last cumulative seen goes to the last price; false when nothing new
    bool AddPush(int32_t price, uint32_t cumulative);
    void Add(int32_t price, uint32_t volume);
    const std::vector<Entry>& Entries() const { return m_a; }
    uint64_t Total() const;
    uint32_t LastCumulative() const { return m_dwLastCum; }

private:
    std::vector<Entry> m_a;
    uint32_t m_dwLastCum = 0;
};

// one item of a big-deal answer
struct BigDealItem {
    WORD wNumber = 0; // security number (second exchange + 10000)
    WORD wBar = 0;    // minute index of the day
    int32_t nPrice = 0;
    float fVolume = 0;
    BYTE bFlags = 0; // 0x20 buy, 0x10 sell
};
// The items of a 0x0010 / 0x0011 answer; false when the count is below 1 or does not fit.
bool ParseBigDeals(const BYTE* p, std::size_t len, std::vector<BigDealItem>& out);
// "1234B", "56S", "78": the volume with its side; the sign character comes first
std::string BigDealVolumeText(float volume, BYTE flags);

using SecurityKey7 = std::array<BYTE, 7>;
// the keys of a ranked-list answer (0x08xx: count at 12, 130-byte items from 14); false when they do not fit
bool ParseRankedKeys(const BYTE* p, std::size_t len, std::vector<SecurityKey7>& out);
// one list of the nine-list answer (0x080A: list bit at 10, count at 16, 15-byte items from 18)
bool ParseNineList(const BYTE* p, std::size_t len, DWORD& bit, std::vector<SecurityKey7>& out);

// the request type of a ranking page's sub-kind (low byte 64..73), 0 for none
WORD RankingRequestType(DWORD subKind);
// Tab on a ranking page: the next market byte of the cycle (others stay)
BYTE NextRankingMarket(BYTE market);

// Paging over rows shown a page at a time: the page before or after (round the ends), the first or the
// last page. Returns the new first row.
enum class PageStep { Previous, Next, First, Last };
int StepPageTop(PageStep step, int top, int rows, int page);

// "yyyy/m/d" as yyyymmdd, 19800101 when the year is below 1990 or month or day out of range
int ParseSlashDate(const char* text);
// neither date after today (yyyymmdd, TimeToInt of market/Utils.h) and from not after to
bool IsDateRangeValid(const char* from, const char* to, int today);
