/*
 * Checks each alert against the live quote tables and turns prices that were just reached into
 * display rows. It also carries the list to and from a flat file of packed 22-byte records. The
 * fired bits in dwState make each side edge-triggered: a side fires when the last price first
 * reaches its level, and it re-arms only after the price moves back past that level. These bits
 * live only in memory: loading and saving both clear them, and MergeAlertEdits carries them across
 * a settings edit for each price left unchanged.
 */
#include "quotes/core/PriceAlerts.h"

#include "market/StockTables.h"
#include "market/Utils.h"
#include "pages/core/Formatters.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

PriceAlertList& PriceAlerts()
{
    static PriceAlertList s_list;
    return s_list;
}

std::vector<AlertRow> CheckPriceAlerts(const SecurityTableViews& views, std::vector<PriceAlertRec>& list)
{
    std::vector<AlertRow> rows;
    for (PriceAlertRec& a : list) {
        BYTE key9[9];
        std::memcpy(key9, a.abKey, 7);
        std::memcpy(key9 + 7, &a.nIndex, 2);
        // The 9-byte key joins the code to the cached index. Whatever index the lookup leaves in
        // key9 is copied back into the record just below, so later checks start from it.
        const STOCKCODE* rec = FindStockRecord(views, key9, false);
        if (!rec)
            continue;
        std::memcpy(&a.nIndex, key9 + 7, 2);
        // Market bytes below 48 are shares, read from the stock tables with the session divisor.
        // The rest are contracts, read from the futures tables, whose divisor comes from their
        // decimals.
        const bool stock = a.abKey[0] < 48;
        const int index = a.nIndex;
        const DWORD* slots = nullptr;
        WORD stamp = 0;
        int32_t divisor = 1;
        int16_t decimals = 0;
        if (stock) {
            if (!views.pStockHq || index < 0 || index >= views.nStockCount)
                continue;
            stamp = views.pStockHq[index].wStamp;
            slots = views.pStockHq[index].adwSlot;
            divisor = GetSessionWordB(views, a.abKey[0]);
            decimals = static_cast<int16_t>(GetPriceDecimals(rec));
        } else {
            if (!views.pQhHq || !views.pQhInfo || index < 0 || index >= views.nQhCount)
                continue;
            stamp = views.pQhHq[index].wStamp;
            slots = views.pQhHq[index].adwSlot;
            decimals = static_cast<int16_t>(views.pQhInfo[index].bDecimals);
            divisor = PriceDecimalsToScale(decimals);
        }
        if (stamp == 0)
            continue;
        // Slots are counted from 1 here: slot 8 is the last price, slot 1 the time and slot 4 the
        // last deal's volume. Quotes with a zero stamp are skipped before the slots are read.
        const int32_t last = static_cast<int32_t>(slots[8 - 1]);
        // no deal yet: a price of 0 crosses nothing
        if (last == 0)
            continue;
        int fired = 0;
        // Each side is tested only when its price is set. For example, with nUp 1000 and last
        // prices 990, 1005, 1010, 995, 1001, the up side fires on 1005, stays quiet on 1010,
        // re-arms on 995 and fires again on 1001.
        if (a.nUp != 0) {
            if (last >= a.nUp) {
                if (!(a.dwState & ALERT_UP_FIRED)) {
                    a.dwState |= ALERT_UP_FIRED;
                    fired |= 1;
                }
            } else {
                a.dwState &= ~ALERT_UP_FIRED;
            }
        }
        if (a.nDown != 0) {
            if (last <= a.nDown) {
                if (!(a.dwState & ALERT_DOWN_FIRED)) {
                    a.dwState |= ALERT_DOWN_FIRED;
                    fired |= 2;
                }
            } else {
                a.dwState &= ~ALERT_DOWN_FIRED;
            }
        }
        if (!fired)
            continue;
        AlertRow row;
        // The kind is 3 only when both sides fire on one push, which needs nUp at or below the
        // last price and nDown at or above it. The kind text is then empty.
        row.nKind = fired;
        row.dwItem = stock ? static_cast<DWORD>(index) + 10000 : static_cast<DWORD>(index);
        // the name the lists show: an option's or a combination's lies in its contract information
        row.astrText[0] = StockDisplayName(views, rec);
        row.astrText[1] = fired == 1 ? "价位上破" : fired == 2 ? "价位下破" : "";
        int hh = 0, mm = 0;
        if (stock) {
            // For shares, slot 1 is a bar index that the market's session turns into a minute of
            // the day. For contracts, slot 1 is read as seconds since the epoch, shown in local
            // time, with negative values clamped to 0.
            const int minute = BarIndexToMinute(views, a.abKey[0], static_cast<int>(slots[1 - 1]));
            hh = minute / 60;
            mm = minute % 60;
        } else {
            const std::time_t t = std::max<std::int64_t>(0, static_cast<int32_t>(slots[1 - 1]));
            std::tm tm{};
            localtime_r(&t, &tm);
            hh = tm.tm_hour;
            mm = tm.tm_min;
        }
        char buf[FORMAT_BUFFER];
        std::snprintf(buf, sizeof buf, "%02d:%02d", hh, mm);
        row.astrText[2] = buf;
        FormatScaledValue(last, divisor, decimals, buf);
        row.astrText[3] = buf;
        // 现手 in hands, as the lists show it: a share's record counts the last deal in shares
        const int32_t dealt = static_cast<int32_t>(slots[4 - 1]);
        // Integer division: a last deal of 550 shares with a lot of 100 shows as 5. Contract
        // volumes are shown unscaled.
        FormatScaledValue(stock ? dealt / LotOf(*rec) : dealt, 1, 0, buf);
        row.astrText[4] = buf;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<PriceAlertRec> MergeAlertEdits(const std::vector<PriceAlertRec>& edited, const std::vector<int>& origin,
                                           const std::vector<PriceAlertRec>& live, bool* unchanged)
{
    // An edited record keeps a fired bit only when its origin is a valid live index and that
    // side's price equals the live one. For example, moving the up price from 1000 to 1100 re-arms
    // the up side but keeps a fired down side.
    std::vector<PriceAlertRec> out = edited;
    bool same = edited.size() == live.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
        PriceAlertRec& a = out[i];
        const int from = i < origin.size() ? origin[i] : -1;
        if (from < 0 || static_cast<std::size_t>(from) >= live.size()) {
            a.dwState = 0;
            same = false;
            continue;
        }
        const PriceAlertRec& was = live[static_cast<std::size_t>(from)];
        DWORD state = 0;
        if (a.nUp == was.nUp)
            state |= was.dwState & ALERT_UP_FIRED;
        if (a.nDown == was.nDown)
            state |= was.dwState & ALERT_DOWN_FIRED;
        a.dwState = state;
        // unchanged needs equal sizes, every record at its own origin position and byte-identical
        // records after the state merge. Any reorder or new record makes it false.
        same = same && static_cast<std::size_t>(from) == i && std::memcmp(&a, &was, sizeof a) == 0;
    }
    if (unchanged)
        *unchanged = same;
    return out;
}

std::vector<PriceAlertRec> LoadPriceAlerts(const std::string& path)
{
    std::vector<PriceAlertRec> list;
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return list;
    // Only whole records are read, and a trailing partial record is dropped: 50 bytes give two
    // records.
    list.resize(bytes.size() / sizeof(PriceAlertRec));
    if (!list.empty())
        std::memcpy(list.data(), bytes.data(), list.size() * sizeof(PriceAlertRec));
    // the edge memory starts clear
    for (PriceAlertRec& a : list)
        a.dwState = 0;
    return list;
}

bool SavePriceAlerts(const std::vector<PriceAlertRec>& list, const std::string& path)
{
    // States are cleared in a copy, so the live list keeps its edge memory while the file holds
    // none.
    std::string bytes(list.size() * sizeof(PriceAlertRec), '\0');
    for (std::size_t i = 0; i < list.size(); ++i) {
        PriceAlertRec a = list[i];
        a.dwState = 0;
        std::memcpy(&bytes[i * sizeof a], &a, sizeof a);
    }
    return WriteFileAtomic(path, bytes);
}

int32_t ParseAlertPrice(const std::string& text, int32_t divisor)
{
    // At most 38 characters are parsed. Text that starts with no number, or a value that is not
    // finite, gives 0, which means "no price".
    const std::string t = text.substr(0, 38);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || !std::isfinite(v))
        return 0;
    // "12.345" with divisor 100 gives 1234.5, truncated to 1234. A result outside the int32 range
    // also gives 0.
    const double scaled = std::trunc(v * divisor);
    if (scaled > 2147483647.0 || scaled < -2147483648.0)
        return 0;
    return static_cast<int32_t>(scaled);
}
