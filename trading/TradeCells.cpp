/*
 * Builds the texts of trade-list cells: UTF-8 text measured and cut to its GBK byte width, words
 * for flags, statuses and trigger or arbitrage states, and prices and times. Width is worked out
 * from UTF-8 sequence lengths without converting: one byte for a single-byte sequence, two for a
 * longer one. CutToGbkWidth tries the quick FitsGbkWidth first and walks character by character
 * only when the text is too wide or malformed. The buffer forms of FormatCellPrice and
 * FormatCellTime do the work, and the string forms wrap them.
 */
#include "trading/TradeCells.h"

#include "platform/core/Codec.h"
#include "platform/core/LocalZone.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

std::size_t GbkWidth(std::string_view s)
{
    std::size_t w = 0;
    for (std::size_t i = 0; i < s.size();) {
        // A malformed byte, where Utf8SeqLen returns 0, counts as width 1 and steps one byte.
        std::size_t n = Utf8SeqLen(s, i);
        w += n > 1 ? 2 : 1;
        i += n ? n : 1;
    }
    return w;
}

bool FitsGbkWidth(std::string_view s, std::size_t maxBytes)
{
    // Width is at least half the UTF-8 length, because an ASCII byte counts 1 and a sequence of 2
    // to 4 bytes counts 2. So a text longer than twice maxBytes cannot fit.
    if (s.size() > 2 * maxBytes)
        return false;
    std::size_t w = 0, i = 0;
    while (i < s.size()) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        // ASCII bytes skip the sequence check. A malformed sequence makes the text count as not
        // fitting, which sends CutToGbkWidth to its slow path.
        const std::size_t n = ch < 0x80 ? 1 : Utf8SeqLen(s, i);
        if (n == 0)
            return false;
        w += n > 1 ? 2 : 1;
        i += n;
    }
    return w <= maxBytes;
}

std::string CutToGbkWidth(std::string_view s, std::size_t maxBytes)
{
    // a well-formed text that fits, as most cells are, is taken whole
    if (FitsGbkWidth(s, maxBytes))
        return std::string(s);
    std::string out;
    std::size_t w = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = Utf8SeqLen(s, i);
        const std::size_t cw = n > 1 ? 2 : 1;
        // A character that would pass the width ends the cut, so no character is split. With
        // maxBytes 5 and "ab" followed by two Chinese characters, a and b take 2 and the first
        // Chinese character reaches 4. The second would make 6 and is dropped.
        if (w + cw > maxBytes)
            break;
        if (n == 0) {
            out += '?';
            i += 1;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
        w += cw;
    }
    return out;
}

std::string BoundCellText(std::string_view s, bool colourCoded)
{
    // From the 50-byte cell this gives 49, or 48 when a colour byte leads.
    return CutToGbkWidth(s, kTradeCellBytes - 1 - (colourCoded ? 1 : 0));
}

// -0.0 equals 0 and reads normal. NaN fails both tests and comes out blue.
BYTE SignCode(double v) { return v == 0 ? CC_NORMAL : v > 0 ? CC_RED : CC_BLUE; }

const char* HedgeFlagShortText(BYTE h)
{
    // The tests run in order: 0, then bit 2, then bit 4. A flag with both bits takes bit 2's word,
    // and any other nonzero flag takes the last word.
    if (h == 0)
        return "投  ";
    if (h & 0x04)
        return "  保";
    if (h & 0x10)
        return "套利";
    return "做市";
}

const char* HedgeFlagLongText(BYTE h)
{
    if (h == 0)
        return "投机";
    if (h & 0x04)
        return "套保";
    if (h & 0x10)
        return "套利";
    return "做市";
}

const char* DirectionWord(BYTE flags) { return (flags & OF_SELL) ? "　卖" : "买"; }

// OF_CLOSE is tested before OF_CLOSETODAY, so an order with both shows the first word.
const char* OffsetWord(BYTE flags)
{
    if (flags & OF_CLOSE)
        return "　平";
    if (flags & OF_CLOSETODAY)
        return "平今";
    return "开";
}

const char* OrderHedgeWord(BYTE flags) { return (flags & OF_HEDGE) ? "  保" : "投"; }

const char* ConditionWord(BYTE t) { return t == 2 ? "FOK" : t == 1 ? "FAK" : ""; }

ORDERSTATUSWORD OrderStatusWord(char c)
{
    // The cancellable flag is true for the first nine statuses and for any unlisted character, and
    // false for the rest.
    switch (c) {
    case OrderStatus::NotSent:
        return {"未发送", CC_BLACK, true};
    case OrderStatus::Sent:
        return {"已经发送", CC_BLACK, true};
    case OrderStatus::WaitEnter:
        return {"等待报入", CC_BLACK, true};
    case OrderStatus::Entering:
        return {"正在申报", CC_BLACK, true};
    case OrderStatus::Queued:
        return {"在队列中", CC_BLACK, true};
    case OrderStatus::Unknown:
        return {"报入未知", CC_BLACK, true};
    case OrderStatus::Unconfirmed:
        return {"未确认", CC_BLACK, true};
    case OrderStatus::Held:
        return {"等待开盘", CC_SKY, true};
    case OrderStatus::Partial:
        return {"部分成交", CC_NAVY, true};
    case OrderStatus::Filled:
        return {"全部成交", CC_BLUE, false};
    case OrderStatus::PartCancelled:
        return {"部成部撤", CC_OLIVE, false};
    case OrderStatus::CancelSent:
        return {"等待撤除", CC_RED, false};
    case OrderStatus::SysCancelled:
        return {"系统撤销", CC_RED, false};
    case OrderStatus::Refused:
        return {"场内拒绝", CC_RED, false};
    case OrderStatus::Cancelled:
        return {"已经撤消", CC_RED, false};
    case OrderStatus::CancelledUnsent:
        return {"撤待报单", CC_RED, false};
    case OrderStatus::NotSendable:
        return {"错单未报", CC_RED, false};
    case OrderStatus::Erroneous:
        return {"错误单!", CC_RED, false};
    default:
        return {"未知", CC_RED, true};
    }
}

namespace {

// The word of the first fired condition: bit 0 trailing, bit 1 stop-loss, bit 2 take-profit.
const char* FiredWord(BYTE reason, const char* trail, const char* stop, const char* profit)
{
    if (reason & 0x01)
        return trail;
    if (reason & 0x02)
        return stop;
    if (reason & 0x04)
        return profit;
    return "";
}

// 0x40 is tested before 0x80, so a state with both bits takes the first suffix.
std::string DoneSuffix(BYTE state)
{
    if (state & 0x40)
        return " 撤单";
    if (state & 0x80)
        return " 成交";
    return "";
}

} // namespace

std::string TriggerStateWord(const TRIGGERORDER& t)
{
    // Mode 1 records show their word and suffix whatever their stage bits hold.
    if (t.bMode == 1)
        return "移仓" + DoneSuffix(t.bState);
    // The low five bits hold the stage, and bits 0x40 and 0x80 pick the suffix.
    const int s = t.bState & 0x1F;
    std::string w;
    switch (s) {
    case 0:
    case 1:
        w = "触发监测";
        break;
    case 2:
        w = "触发发送";
        break;
    case 3:
        w = "触发报入";
        break;
    case 4:
        // CF_TRIGGER wins over the profit and loss flags. With none of them set, the word stays
        // empty and only the suffix shows.
        if (t.o.bCond & CF_TRIGGER)
            w = "触发成交";
        else if (t.o.bCond & (CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT))
            w = "盈损监测";
        break;
    case 5:
        w = FiredWord(t.bReason, "追止发送", "止损发送", "止盈发送");
        break;
    case 6:
        w = FiredWord(t.bReason, "追止报入", "止损报入", "止盈报入");
        break;
    case 7:
    case 14:
        w = FiredWord(t.bReason, "追止", "止损", "止盈");
        break;
    case 11:
        w = "手平发送";
        break;
    case 12:
        w = "手平报入";
        break;
    case 13:
        w = "手动平仓";
        break;
    default:
        break;
    }
    // Stage 14 never gets a suffix. Stages not listed show only the suffix.
    if (s != 14)
        w += DoneSuffix(t.bState);
    return w;
}

std::string ArbStateWord(const ARBORDER& a)
{
    const int s = a.bState & 0x1F;
    std::string w;
    switch (s) {
    case 0:
    case 1:
        w = "触发监测";
        break;
    case AST_OPENSENT:
        w = "触发发送";
        break;
    case AST_OPENACCEPTED:
        w = "触发报入";
        break;
    case AST_OPEN:
        w = "触发成交";
        break;
    case AST_CLOSESENT:
        w = FiredWord(a.bCloseReason, "追止发送", "止损发送", "止盈发送");
        break;
    case AST_CLOSEACCEPTED:
        w = FiredWord(a.bCloseReason, "追止报入", "止损报入", "止盈报入");
        break;
    case AST_CLOSED:
        w = FiredWord(a.bCloseReason, "追止成交", "止损成交", "止盈成交");
        break;
    default:
        // An unlisted stage shows its number: stage 20 reads "20" plus any suffix.
        w = std::to_string(s);
        break;
    }
    return w + DoneSuffix(a.bState);
}

int DecimalsDigits(BYTE decimals)
{
    // Codes 1 to 4 give that many digits, and every other code gives none.
    const int n = decimals & 0xFF;
    return n >= 1 && n <= 4 ? n : 0;
}

std::size_t FormatCellPrice(double price, BYTE decimals, char* out)
{
    // NaN and infinities print a single '-'.
    if (!std::isfinite(price)) {
        out[0] = '-';
        return 1;
    }
    // a value too wide for a cell is shown in hundred millions
    const int n = DecimalsDigits(decimals);
    // For example, 2.5e12 prints "25000.00Y". When snprintf reports more than fits, the length is
    // capped at the buffer's last index.
    if (std::fabs(price) >= 1e12) {
        const int len = std::snprintf(out, kCellPriceChars, "%.2fY", price / 1e8);
        return len < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(len), kCellPriceChars - 1);
    }
    // A price scaled to units of its last digit that lies less than half a unit from a whole number,
    // by more than the product's rounding error, is that number to printf's "%.*f" as well: written
    // with integer arithmetic. Within 2^40 units the product is off by less than 2^-12.
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    // n is 0 to 4, so kScale[n] stays in range.
    const double scaled = std::fabs(price * kScale[n]);
    char* const end = out + kCellPriceChars;
    // Adding 0.5 and truncating rounds to the nearest unit. Values from 2^40 up give 0 and fail
    // the test below.
    const auto units = static_cast<unsigned long long>(scaled < 0x1p40 ? scaled + 0.5 : 0);
    if (scaled < 0x1p40 && std::fabs(scaled - static_cast<double>(units)) < 0.499) {
        char* p = out;
        if (std::signbit(price))
            *p++ = '-'; // "-0.00" for a small or zero negative, as printf has it
        // the units' digits, the point put before the last n of them
        char digits[24];
        // Example: 3040.25 with 2 decimals scales to 304025. That gives nd 6 and whole 4, so
        // "3040" is followed by ".25".
        const int nd = static_cast<int>(std::to_chars(digits, digits + sizeof digits, units).ptr - digits);
        // With fewer digits than decimals, the whole part is "0" and the fraction is padded with
        // leading zeros: 5 units with 2 decimals gives "0.05".
        const int whole = nd > n ? nd - n : 0;
        std::memcpy(p, digits, static_cast<std::size_t>(whole));
        p += whole;
        if (n > 0) {
            if (whole == 0)
                *p++ = '0';
            *p++ = '.';
            for (int i = 0; i < n; ++i)
                p[i] = i + nd >= n ? digits[nd - n + i] : '0';
            p += n;
        }
        return static_cast<std::size_t>(p - out);
    }
    // as printf's "%.*f" prints it, without the format parsing: a list formats thousands of prices
    const auto r = std::to_chars(out, end, price, std::chars_format::fixed, n);
    // A buffer too short for the digits gives length 0.
    return r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - out) : 0;
}

std::string FormatCellPrice(double price, BYTE decimals)
{
    char buf[kCellPriceChars];
    return std::string(buf, FormatCellPrice(price, decimals, buf));
}

std::size_t FormatCellTime(DWORD t, char (&out)[8])
{
    // A time of 0 gives an empty cell.
    if (!t)
        return 0;
    // a list shows thousands of times: the zone's offset comes from the per-thread cache
    const std::time_t tt = static_cast<std::time_t>(t);
    long offset = 0;
    if (!LocalOffsetAt(tt, offset))
        offset = 0;
    const long long day = 86400;
    // The double modulo keeps the second of the day in 0..86399 even when the time plus offset is
    // negative. For example, t 3600 with offset 28800 gives 32400, which prints "09:00:00".
    const long s = static_cast<long>(((static_cast<long long>(tt) + offset) % day + day) % day);
    const long h = s / 3600, m = s / 60 % 60, sec = s % 60;
    const char text[8] = {static_cast<char>('0' + h / 10),   static_cast<char>('0' + h % 10),  ':',
                          static_cast<char>('0' + m / 10),   static_cast<char>('0' + m % 10),  ':',
                          static_cast<char>('0' + sec / 10), static_cast<char>('0' + sec % 10)};
    std::memcpy(out, text, sizeof text);
    return sizeof text;
}

std::string FormatCellTime(DWORD t)
{
    char buf[8];
    return std::string(buf, FormatCellTime(t, buf));
}
