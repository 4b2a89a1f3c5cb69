/*
 * Turns a quote table's row and column into cell text. BuildFieldContext finds the row's code
 * record and its quote record: futures for a key market of 48 or above, stocks otherwise. It adds
 * the side records (info, underlying, variety, capital) and derives the divisor, decimals and
 * reference price. GetFieldValue reads 32-bit slots of the quote record or computes figures from
 * them; it returns FIELD_DOUBLE when the result is in the double out-parameter instead.
 * FormatFieldText picks a divisor and decimals from the column's attributes, formats the value,
 * and sets a leading mark byte that the drawing takes off. ShownFieldText splits that mark from
 * the text.
 */
#include "pages/core/FieldValues.h"

#include "market/StockTables.h"
#include "market/Utils.h"
#include "pages/core/Formatters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>

const COLUMNKEY* ColumnKeyAt(const ColumnDefList& defs, int column)
{
    // A column outside the list gives null.
    if (column < 0 || static_cast<std::size_t>(column) >= defs.aKeys.size())
        return nullptr;
    return &defs.aKeys[static_cast<std::size_t>(column)];
}

namespace {

constexpr const char NO_RIGHTS[] = " 无权限";

// Reads a slot's bits as a signed figure, so prices and changes below zero come out negative.
int32_t I(DWORD v) { return static_cast<int32_t>(v); }

// A figure computed from station values, which may be anything: one beyond 32 bits stops at their
// ends, the lowest of which says "double" (FIELD_DOUBLE) and is left out.
int32_t Clamped(long long v) { return static_cast<int32_t>(std::clamp<long long>(v, FIELD_DOUBLE + 1LL, INT32_MAX)); }

// the u32 slot n of a record image (slot n at offset 4n)
DWORD RawSlot(const void* rec, std::size_t size, int n)
{
    // Gives 0 for a null record, a negative slot, or a slot that reaches past size. With size 124,
    // slots 0..30 are readable (30*4+4 = 124).
    if (!rec || n < 0 || static_cast<std::size_t>(n) * 4 + 4 > size)
        return 0;
    return ReadLe<DWORD>(static_cast<const BYTE*>(rec) + 4 * n);
}

// A column whose alignment is not the wide one takes the text's first byte off as a colour mark
// before drawing: there a signed field's sign (FieldHasOwnSign) follows the mark, or a fall would read
// as a rise.
constexpr BYTE kAlignWide = 3; // the column keeps its mark in view

// a bare number ("-94.08", "94.08") given the mark of its sign, which the drawing takes off
void MarkBareNumber(std::string& text)
{
    // "-94.08" becomes "--94.08" and "94.08" becomes "+94.08", so the number keeps its own sign
    // after the drawing takes the mark off.
    if (text.empty() || text == EMPTY_MARK)
        return;
    text.insert(text.begin(), text[0] == '-' ? '-' : '+');
}

double Ratio(double num, double den, double& value)
{
    // A zero denominator or a result that is not finite gives 0. The value is both written and
    // returned.
    value = den != 0 ? num / den : 0.0;
    if (!std::isfinite(value))
        value = 0.0;
    return value;
}

// sums of the bid and ask volumes over the given levels
void BidAsk(const FieldContext& c, int levels, long long& bids, long long& asks)
{
    // The volume slots of levels 1..5 on each side. Levels above 5 would read past these tables;
    // callers pass 1, 3 or 5.
    static const int bidSlots[5] = {12, 14, 16, 24, 26};
    static const int askSlots[5] = {18, 20, 22, 28, 30};
    bids = asks = 0;
    for (int i = 0; i < levels; ++i) {
        bids += I(FieldSlot(c, bidSlots[i]));
        asks += I(FieldSlot(c, askSlots[i]));
    }
}

int32_t StockValue(const FieldContext& c, WORD id, double& value)
{
    // A market byte with a low nibble of 0 is treated as an index.
    const bool bIndex = (c.Market() & 0x0F) == 0;
    // Ids up to 30 are raw slots for shares. An index keeps only slots 0..10, takes field 12 from
    // slot 14 and field 18 from slot 15, and gives 0 for the rest.
    if (id <= 30) {
        if (!bIndex)
            return I(FieldSlot(c, id));
        if (id <= 10)
            return I(FieldSlot(c, id));
        if (id == 12)
            return I(FieldSlot(c, 14));
        if (id == 18)
            return I(FieldSlot(c, 15));
        return 0;
    }
    const int32_t prev = c.pCode ? c.pCode->nPrevClose : 0;
    const int32_t last = I(FieldSlot(c, 8));
    switch (id) {
    case 32:
        return prev;
    case 242:
        if (bIndex)
            return 0;
        // Amplitude against the previous close: high 1050, low 1000 and prev 1000 give 5.0.
        Ratio((static_cast<double>(I(FieldSlot(c, 6))) - I(FieldSlot(c, 7))) * 100.0, prev, value);
        return FIELD_DOUBLE;
    case 243:
    case 244:
    case 245: {
        if (!bIndex)
            return 0;
        // an index's advancing, declining and total counts: slots 14..19 hold the figures its trend
        // pages draw (buy and sell, ADL, lead, long and short)
        const int32_t up = I(FieldSlot(c, 20)), down = I(FieldSlot(c, 21));
        const DWORD w = FieldSlot(c, 22);
        // The total sits in the high 16 bits when they are non-zero, otherwise in the low 16.
        // Unchanged is total minus advancing minus declining.
        const long long total = (w >> 16) ? (w >> 16) : (w & 0xFFFF);
        return id == 244 ? up : (id == 245 ? down : Clamped(total - up - down));
    }
    case 246: {
        if (bIndex)
            return 0;
        const double vol = I(FieldSlot(c, 9));
        if (vol == 0)
            return 0;
        // ten thousands of yuan over hands, in price units (see Records.h)
        const double hands = vol / (c.pCode ? LotOf(*c.pCode) : 100);
        double v = static_cast<double>(c.nSessionWord) * I(FieldSlot(c, 10)) * 100.0 / hands;
        if (!std::isfinite(v))
            return 0;
        // the amount counts whole ten thousands: over a thin share's first hands it is mostly rounding,
        // while the average of the day's deals lies within the day's traded range, where it is held (the
        // nearest figure to the amount's)
        const int32_t high = I(FieldSlot(c, 6)), low = I(FieldSlot(c, 7));
        if (low > 0 && high >= low)
            v = std::clamp(v, static_cast<double>(low), static_cast<double>(high));
        return std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(v) : 0;
    }
    case 247: {
        if (bIndex)
            return 0;
        const int32_t base = c.pCode ? c.pCode->nVolBase : 0;
        // Adding 1 keeps the divisor non-zero at slot value 0. Volume 2000, base 100 and slot 19
        // give 2000*241/(100*20) = 241.0.
        const double minute = static_cast<double>(I(FieldSlot(c, 1))) + 1;
        Ratio(static_cast<double>(I(FieldSlot(c, 9))) * 241.0, static_cast<double>(base) * minute, value);
        return FIELD_DOUBLE;
    }
    case 248: {
        if (bIndex)
            return 0;
        long long b, a;
        BidAsk(c, 5, b, a);
        return Clamped(b - a);
    }
    case 249: {
        long long b, a;
        if (bIndex) {
            b = I(FieldSlot(c, 14));
            a = I(FieldSlot(c, 15));
        } else {
            BidAsk(c, 5, b, a);
        }
        // Buy-sell imbalance in percent: bids 300 and asks 100 give 200*100/400 = 50.0; no volume
        // on either side gives 0.
        Ratio(static_cast<double>(b - a) * 100.0, static_cast<double>(b + a), value);
        return FIELD_DOUBLE;
    }
    case 253:
        // no trade yet: no change, as for field 254 (not -100 %)
        Ratio(last == 0 ? 0.0 : (static_cast<double>(last) - prev) * 100.0, prev, value);
        return FIELD_DOUBLE;
    case 254:
        // No last price yet gives 0 rather than minus the previous close.
        return last == 0 ? 0 : Clamped(static_cast<long long>(last) - prev);
    default:
        return 0;
    }
}

int32_t FuturesValue(const FieldContext& c, WORD id, double& value)
{
    // For futures, ids up to 31 are raw slots, and changes are measured against nRefPrice instead
    // of the previous close.
    if (id <= 31)
        return I(FieldSlot(c, id));
    const int32_t ref = c.nRefPrice;
    const int32_t last = I(FieldSlot(c, 8));
    const long long oi = I(FieldSlot(c, 23)), prevOi = I(FieldSlot(c, 24)), vol = I(FieldSlot(c, 9));
    const long long change = oi - prevOi;
    switch (id) {
    case 32:
        return c.pCode ? c.pCode->nPrevClose : 0;
    case 197:
        return I(FieldSlot(c, 21));
    case 198:
        return I(FieldSlot(c, 19));
    case 242:
        Ratio((static_cast<double>(I(FieldSlot(c, 6))) - I(FieldSlot(c, 7))) * 100.0, ref, value);
        return FIELD_DOUBLE;
    case 246:
        return I(FieldSlot(c, 15));
    case 248:
    case 249: {
        const BYTE m = c.Market();
        long long b, a;
        // Markets 80..83 sum three levels on each side; all other futures sum only the first.
        BidAsk(c, (m >= 80 && m <= 83) ? 3 : 1, b, a);
        if (id == 248)
            return Clamped(b - a);
        Ratio(static_cast<double>(b - a) * 100.0, static_cast<double>(b + a), value);
        return FIELD_DOUBLE;
    }
    case 250:
        // Volume is split into two halves by the open-interest change: volume 100 and change 20
        // give 40 for field 250 and 60 for field 251. A change larger than the volume gives 0 for
        // both.
        return std::llabs(change) > vol ? 0 : static_cast<int32_t>((vol - change) / 2);
    case 251:
        return std::llabs(change) > vol ? 0 : static_cast<int32_t>((vol + change) / 2);
    case 252:
        return Clamped(change);
    case 253:
        Ratio(last == 0 ? 0.0 : (static_cast<double>(last) - ref) * 100.0, ref, value);
        return FIELD_DOUBLE;
    case 254:
        return last == 0 ? 0 : Clamped(static_cast<long long>(last) - ref);
    default:
        return 0;
    }
}

std::string Amount(double v, int16_t decimals)
{
    char buf[FORMAT_BUFFER];
    FormatAmountText(v, decimals, buf, false);
    return buf;
}

// big-order and financial values of a stock row (187..196, 200..209)
std::string BigOrderText(const FieldContext& c, WORD id, bool bTenThousands)
{
    // Futures rows and rows without a stock quote show the empty mark for every one of these
    // fields.
    if (c.IsFutures() || !c.pStockHq)
        return EMPTY_MARK;
    const STOCKHQ& hq = *c.pStockHq;
    const double bidVol = hq.fBidBigVolume, askVol = hq.fAskBigVolume;
    const double vol = I(FieldSlot(c, 9));
    // the volumes shown in hands; the turnovers set hands against the capital's 10000 shares (see
    // Records.h)
    const double lot = c.pCode ? LotOf(*c.pCode) : 100;
    const BYTE* f = c.pFinance;
    // Without finance data, every figure read from it is 0.
    const double f0 = f ? ReadLe<double>(f) : 0.0, f8 = f ? ReadLe<double>(f + 8) : 0.0;
    const double f16 = f ? ReadLe<float>(f + 16) : 0.0, f20 = f ? ReadLe<float>(f + 20) : 0.0;
    const BYTE quarter = f ? f[32] : 0;
    double v = 0.0;
    int16_t dec = 2;
    char buf[FORMAT_BUFFER];
    switch (id) {
    case 187:
        Ratio(bidVol * 100.0, vol, v);
        break;
    case 188:
        Ratio(askVol * 100.0, vol, v);
        break;
    case 189:
        v = (askVol - bidVol) / lot;
        dec = 0;
        break;
    case 190:
        if (!f)
            return EMPTY_MARK;
        // The big orders' total in hands, set against f8 from the finance record.
        Ratio((askVol + bidVol) / lot, f8, v);
        break;
    case 191:
        v = hq.fBidBigAmount;
        dec = 0;
        break;
    case 192:
        v = bidVol / lot;
        dec = 0;
        break;
    case 193:
        v = hq.fAskBigAmount;
        dec = 0;
        break;
    case 194:
        v = askVol / lot;
        dec = 0;
        break;
    case 195:
        v = (askVol + bidVol) / lot;
        dec = 0;
        break;
    case 196:
        // Shows ask count, bid count and their total padded to three places, as in "5/3:  8".
        std::snprintf(buf, sizeof buf, "%d/%d:%3d", hq.wAskBigCount, hq.wBidBigCount,
                      hq.wAskBigCount + hq.wBidBigCount);
        return buf;
    default: {
        if (!f)
            return EMPTY_MARK;
        if (id == 200 || id == 201) {
            FormatCellDoubleText(id == 200 ? f0 : f8, 2, bTenThousands, buf);
            return buf;
        }
        // Quarter q scales a figure by 4/q, so quarter 2 doubles it; quarter 0 leaves it as it is.
        const double scaleQ = quarter ? 4.0 / quarter : 1.0;
        double price = I(FieldSlot(c, 8));
        // Without a last price, the reference price stands in.
        if (price == 0)
            price = c.nRefPrice;
        if (c.Market() == 18)
            price *= 7.8;
        switch (id) {
        case 202: {
            FormatAmountText(f16, 3, buf, false);
            std::string s = buf;
            // Quarters 1..3 get a circled numeral after the figure.
            if (quarter >= 1 && quarter <= 3)
                s += quarter == 1 ? "㈠" : (quarter == 2 ? "㈡" : "㈢");
            return s;
        }
        case 203:
        case 204:
        case 205:
            // Fields 203..205 are the floats at bytes 20, 24 and 28 of the finance record.
            v = ReadLe<float>(f + 20 + 4 * (id - 203));
            break;
        case 206:
            if (f16 != 0 && f20 != 0)
                Ratio(f16 * scaleQ * 100.0, f20, v);
            break;
        case 207:
            if (f16 > 0 && c.nDivisor != 0)
                Ratio(price, c.nDivisor * f16 * scaleQ, v);
            break;
        case 208:
            if (f20 != 0 && c.nDivisor != 0)
                Ratio(price, c.nDivisor * f20, v);
            break;
        case 209:
            Ratio(vol / lot, f8, v);
            break;
        default:
            return EMPTY_MARK;
        }
    }
    }
    return Amount(v, dec);
}

// "hh:mm" from hours and minutes both within 0..99 (every push rewrites the time column)
std::string ClockText(int h, int m)
{
    // Each digit comes from division by 10 and the remainder, so 9 and 5 give "09:05". Values of
    // 100 or more would not give digits.
    const char t[5] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
                       static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10)};
    return std::string(t, sizeof t);
}

std::string TimeText(const FieldContext& c)
{
    if (c.IsFutures()) {
        // For futures, slot 1 holds epoch seconds shown in local time; a negative value counts as
        // 0.
        long long secs = I(FieldSlot(c, 1));
        if (secs < 0)
            secs = 0;
        std::time_t t = static_cast<std::time_t>(secs);
        std::tm tmv{};
        localtime_r(&t, &tmv);
        return ClockText(tmv.tm_hour, tmv.tm_min);
    }
    // For stocks, the bar index becomes a minute of the day: 570 gives "09:30". Hours wrap at 100
    // to keep two digits.
    int minute = c.pViews ? BarIndexToMinute(*c.pViews, c.Market(), I(FieldSlot(c, 1))) : 0;
    if (minute < 0)
        minute = 0;
    return ClockText((minute / 60) % 100, minute % 60);
}

std::string TrimRight(const char* s, std::size_t n)
{
    // Reads at most n bytes, stopping at a NUL, then drops trailing spaces and NULs.
    std::string out(s, strnlen(s, n));
    while (!out.empty() && (out.back() == ' ' || out.back() == '\0'))
        out.pop_back();
    return out;
}

std::string OptionValueText(const FieldContext& c, bool bSigned)
{
    if (!c.pVariety || !c.pUnderInfo || !c.pUnderHq || !c.pQhInfo)
        return "-";
    // The underlying's price is brought to the option's decimals. Option decimals 2 with
    // underlying decimals 1 give d 1, so the price is multiplied by 10; a difference outside 0..3
    // shows "-".
    const int d = static_cast<int>(c.pQhInfo->bDecimals) - c.pUnderInfo->bDecimals;
    if (d < 0 || d > 3)
        return "-";
    long long price = I(c.pUnderHq->Slot(8));
    // Without a last price, the underlying's slot 26 is used.
    if (price == 0)
        price = I(c.pUnderHq->Slot(26));
    if (price == 0)
        return "-";
    static const int scale[4] = {1, 10, 100, 1000};
    price *= scale[d];
    const BYTE* var = reinterpret_cast<const BYTE*>(c.pVariety);
    const long long strike = ReadLe<int32_t>(var + 4);
    // The strike is at byte 4 of the variety record and bit 0x40 of byte 12 marks a put. A put's
    // value is strike minus price, a call's is price minus strike, and a negative result is shown
    // as it is.
    const bool bPut = (var[12] & 0x40) != 0;
    long long v = bPut ? strike - price : price - strike;
    if (v > INT32_MAX || v < INT32_MIN)
        return "-";
    char buf[FORMAT_BUFFER];
    if (bSigned)
        FormatPriceVsRefSigned(static_cast<int32_t>(v), 0, c.nDivisor, c.nDecimals, buf);
    else
        FormatPriceVsRef(static_cast<int32_t>(v), 0, c.nDivisor, c.nDecimals, buf);
    return buf;
}

} // namespace

DWORD FieldSlot(const FieldContext& ctx, int n)
{
    // A futures record takes precedence. A stock record is read only up to 124 bytes, so slots 31
    // and beyond give 0.
    if (ctx.pQhHq)
        return RawSlot(ctx.pQhHq, sizeof(QHHQ), n);
    if (ctx.pStockHq)
        return RawSlot(ctx.pStockHq, 124, n); // slots end before the big-order block
    return 0;
}

bool FindFieldRecords(SecurityTableViews& views, BYTE* rowKey, FieldContext& ctx)
{
    // The context is reset first, so a failed lookup leaves no pointers from an earlier row.
    ctx = FieldContext{};
    const STOCKCODE* rec = FindStockRecord(views, rowKey, false);
    if (!rec)
        return false;
    const int idx = KeyCachedIndex(rowKey);
    ctx.pViews = &views;
    ctx.pKey = rec->abKey;
    ctx.pCode = rec;
    // A market byte of 48 or above selects the futures tables. Both branches use the key's cached
    // index into the quote arrays.
    if (rec->abKey[0] >= 48) {
        if (idx < 0 || idx >= views.nQhCount || !views.pQhHq)
            return false;
        ctx.pQhHq = &views.pQhHq[idx];
        if (views.pQhInfo) {
            const QHINFO& qi = views.pQhInfo[idx];
            ctx.pQhInfo = &qi;
            // Bit 0x02 of bKind marks a row whose nProduct indexes its underlying in the same
            // futures tables; an index out of range leaves it without an underlying.
            if ((qi.bKind & 0x02) && qi.nProduct >= 0 && qi.nProduct < views.nQhCount) {
                ctx.pUnderInfo = &views.pQhInfo[qi.nProduct];
                ctx.pUnderHq = &views.pQhHq[qi.nProduct];
            }
        }
    } else {
        if (idx < 0 || idx >= views.nStockCount || !views.pStockHq)
            return false;
        ctx.pStockHq = &views.pStockHq[idx];
    }
    return true;
}

void CompleteFieldContext(SecurityTableViews& views, FieldContext& ctx)
{
    const STOCKCODE* rec = ctx.pCode;
    if (!rec)
        return;
    const BYTE market = rec->abKey[0];
    if (ctx.pQhHq) {
        if (const QHINFO* qi = ctx.pQhInfo) {
            ctx.nDecimals = qi->bDecimals;
            ctx.nDivisor = PriceDecimalsToScale(qi->bDecimals);
            // Variety records are looked up only for markets below 54. Bit 0x40 of bKind selects
            // the second table, and an index past the chosen table's count leaves none.
            if (market < 54) {
                const bool second = (qi->bKind & 0x40) != 0;
                const int v = qi->wVariety;
                if (second && views.pQhVariety2 && v < views.nQhVariety2)
                    ctx.pVariety = &views.pQhVariety2[v];
                else if (!second && views.pQhVariety && v < views.nQhVariety)
                    ctx.pVariety = &views.pQhVariety[v];
            }
        }
        // Markets 48..63 take their reference from slot 26 and others from the previous close. Any
        // zero reference falls back below to the last price in slot 8.
        ctx.nRefPrice = (market >= 48 && market <= 63) ? I(ctx.pQhHq->Slot(26)) : rec->nPrevClose;
    } else if (ctx.pStockHq) {
        ctx.nDivisor = GetSessionWordB(views, market);
        ctx.nDecimals = static_cast<int16_t>(GetPriceDecimals(rec));
        ctx.nSessionWord = ctx.nDivisor;
        // A market byte with high nibble 1 reads the first capital table; any other reads the
        // second, indexed by the code's number.
        const bool first = (market & 0xF0) == 0x10;
        const STOCKCAPITAL* table = first ? views.aShCapital : views.aSzCapital;
        const int count = first ? views.nShCapital : views.nSzCapital;
        if (table && rec->wNumber < count)
            ctx.pFinance = reinterpret_cast<const BYTE*>(&table[rec->wNumber]);
        ctx.nRefPrice = rec->nPrevClose;
    }
    if (ctx.nRefPrice == 0)
        ctx.nRefPrice = I(FieldSlot(ctx, 8));
}

bool BuildFieldContext(SecurityTableViews& views, BYTE* rowKey, FieldContext& ctx)
{
    if (!FindFieldRecords(views, rowKey, ctx))
        return false;
    CompleteFieldContext(views, ctx);
    return true;
}

bool FieldHasOwnSign(WORD id) { return id == 189 || id == 248 || id == 249 || id == 252 || id == 253 || id == 254; }

int32_t GetFieldValue(const FieldContext& ctx, const COLUMNKEY& col, double& value)
{
    value = 0.0;
    const BYTE market = ctx.Market();
    // Stock rows show nothing in columns whose byAttr2 is 1..127.
    if (market < 48) {
        if (col.byAttr2 >= 1 && col.byAttr2 <= 127)
            return 0; // a futures-only column
        return StockValue(ctx, col.wField, value);
    }
    // For futures, access 0 shows every row. Access 1 hides markets of 64 and above, access 2
    // hides rows whose info lacks flag 0x02, and anything above 2 hides all. Bit 0x80 is ignored
    // here.
    const BYTE access = col.byAttr2 & 0x7F;
    if (access == 1 && market >= 64)
        return 0;
    if (access == 2 && ctx.pQhInfo && !(ctx.pQhInfo->bFlags & 0x02))
        return 0;
    if (access > 2)
        return 0;
    return FuturesValue(ctx, col.wField, value);
}

std::string FormatFieldText(const FieldContext& ctx, const COLUMNKEY& col, bool bSignedPrices, bool bTenThousands)
{
    const WORD id = col.wField;
    std::string text;
    // An info kind with bit 0x80 shows NO_RIGHTS in the last-price column and the empty mark
    // elsewhere.
    const bool bNoRights = ctx.IsFutures() && ctx.pQhInfo && (ctx.pQhInfo->bKind & 0x80);
    const bool bZeroRef = ctx.IsFutures() && ctx.pQhInfo && (ctx.pQhInfo->bFlags & 0x08);
    if (id == FIELD_TIME) {
        text = TimeText(ctx);
    } else if (id == FIELD_OPTION_EXPIRY) {
        const int32_t date = ctx.pVariety ? ReadLe<int32_t>(reinterpret_cast<const BYTE*>(ctx.pVariety) + 14) : 0;
        text = (date >= 20170229 && date < 20280228) ? std::to_string(date) : "-";
    } else if (id == FIELD_OPTION_VALUE) {
        text = OptionValueText(ctx, bSignedPrices);
    } else if (id == FIELD_CODE) {
        text = ctx.pCode ? TrimRight(reinterpret_cast<const char*>(ctx.pCode->abKey + 1), 6) : "";
    } else if (id == FIELD_NAME) {
        text = ctx.pViews ? TrimRight(GetStockDisplayName(*ctx.pViews, ctx.pCode), 90) : "";
    } else if ((id >= 187 && id <= 196) || (id >= 200 && id <= 209)) {
        text = BigOrderText(ctx, id, bTenThousands);
        if (FieldHasOwnSign(id) && col.byAlign != kAlignWide)
            MarkBareNumber(text);
    } else if (bNoRights) {
        text = id == FIELD_LAST ? NO_RIGHTS : EMPTY_MARK;
    } else {
        double d = 0.0;
        const int32_t v = GetFieldValue(ctx, col, d);
        int divisor = 1;
        int16_t decimals = 0;
        // The high nibble of byAttr1 picks the scale. 0x10 uses the row's price divisor and
        // decimals, 0x20 hundredths, and 0x40 share volumes in lots. Any other value shows the raw
        // figure.
        switch (col.byAttr1 & 0xF0) {
        case 0x10:
            divisor = ctx.nDivisor;
            decimals = ctx.nDecimals;
            break;
        case 0x20:
            divisor = 100;
            decimals = 2;
            break;
        case 0x40:
            if (!ctx.IsFutures() && ctx.pCode) {
                divisor = LotOf(*ctx.pCode); // a lot of 0 is 100 shares
                decimals = 0;
            }
            break;
        default:
            break;
        }
        char buf[FORMAT_BUFFER];
        const bool ownSign = FieldHasOwnSign(id) && col.byAlign != kAlignWide;
        // A column with bit 0 of byAttr1 formats the ratio against 0, so its mark tells rise or
        // fall. A signed field in any other column gets its sign as the mark. In a compared column
        // the minus is put after the mark.
        if (v == FIELD_DOUBLE) {
            // a ratio compared with the reference carries its mark like the prices beside it
            if (col.byAttr1 & 1)
                FormatDoubleVsRef(d, 0.0, decimals, buf);
            else
                FormatAmountText(d, decimals, buf, false);
            text = buf;
            if (ownSign && !(col.byAttr1 & 1))
                MarkBareNumber(text);
            else if (ownSign && d < 0 && text != EMPTY_MARK)
                text.insert(1, "-");
        } else {
            // The reference is used only in columns with bit 0 of byAttr1, and not for rows
            // flagged 0x08.
            const int32_t ref = ((col.byAttr1 & 1) && !bZeroRef) ? ctx.nRefPrice : 0;
            if (bSignedPrices)
                FormatPriceVsRefSigned(v, ref, divisor, decimals, buf);
            else
                FormatPriceVsRef(v, ref, divisor, decimals, buf);
            text = buf;
            // Unsigned formatting drops the minus, so a negative own-sign field gets '-' put back
            // after the mark.
            if (ownSign && !bSignedPrices && !bZeroRef && v < 0 && text != EMPTY_MARK)
                text.insert(1, "-");
            if (bZeroRef && !text.empty())
                text.insert(text.begin(), text[0]); // the drawing takes one mark off
        }
    }
    // the mark byte from the kind byte
    if (!text.empty()) {
        const WORD tick = ctx.Tick();
        BYTE mark = static_cast<BYTE>(text[0]);
        // With flag bit 0, the mark's top bits come from the tick word: bit 1 sets 0x80, else bit
        // 2 sets 0x40, else both are set. With flag bit 3, the mark is replaced by '-', '+' or ' '
        // from tick bits 4 and 5.
        if (col.byFlag & 0x01) {
            mark = static_cast<BYTE>(mark | ((tick & 0x02) ? 0x80 : (tick & 0x04) ? 0x40 : 0xC0));
            text[0] = static_cast<char>(mark);
        } else if (col.byFlag & 0x08) {
            text[0] = (tick & 0x10) ? '-' : (tick & 0x20) ? '+' : ' ';
        }
    }
    return text;
}

std::string ShownFieldText(const std::string& text, char* mark)
{
    // Only the low 6 bits are compared, so a mark carrying the tick bits, 0x80|'+', still reads as
    // '+'. Text without one of the three marks is returned whole, with ' ' as its mark.
    const char m = text.empty() ? ' ' : static_cast<char>(text[0] & 0x3F);
    const bool marked = !text.empty() && (m == '+' || m == '-' || m == ' ');
    *mark = marked ? m : ' ';
    return marked ? text.substr(1) : text;
}
