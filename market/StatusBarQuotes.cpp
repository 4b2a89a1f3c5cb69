/*
 * Binds the three status-bar quote entries to the current security tables, turns each bound entry
 * into a pane text, and turns that text back into coloured tokens. BindStatusQuotes runs once per
 * kind (stocks or futures). It clears that kind's indices, looks every key up again, and stores
 * the table index, the key it resolved to, and four field descriptions (selector, format, divisor,
 * decimals). FormatStatusQuoteText reads the real-time slots through those indices under the
 * tables' mutex, and refuses when the record's key no longer matches the bound one.
 * SplitStatusQuoteText parses the text with the same entry's selectors and formats, so it must see
 * the entry that produced it.
 */
#include "market/StatusBarQuotes.h"

#include "market/Records.h"
#include "market/StockTables.h"
#include "market/Utils.h"
#include "platform/core/Codec.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

// One instance for the whole program, created on first call; initialisation of a function-local
// static is thread-safe in C++11.
StatusQuoteSet& StatusBarQuotes()
{
    static StatusQuoteSet s_quotes;
    return s_quotes;
}

namespace {

// Divides by the divisor (a zero divisor counts as 1) and prints with the given decimals, where a
// negative count means 0. For example, v 1234 with divisor 100 and 2 decimals gives "12.34".
std::string FormatScaled(double v, int divisor, int decimals)
{
    char buf[40];
    double x = v / (divisor ? divisor : 1);
    if (x == 0)
        x = 0; // no "-0.00" for a change that rounds to nothing
    std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals, x);
    return buf;
}

// price with its mark: '+' above the reference, '-' below, ' ' level
std::string FormatVsRef(double v, double ref, int divisor, int decimals)
{
    // A zero value gets a blank mark whatever the reference is. For example, v 1250 against ref
    // 1200, with divisor 100 and 2 decimals, gives "+12.50".
    char mark = v > ref ? '+' : v < ref ? '-' : ' ';
    if (v == 0)
        mark = ' ';
    return mark + FormatScaled(v, divisor, decimals);
}

// an entry named by its key alone shows the security's short name (both GBK, as records hold text)
void CopyShortName(StatusQuoteEntry& e, const STOCKCODE& rec)
{
    // Trailing spaces are trimmed, and the copy is cut to leave room for the terminator in szName,
    // so at most 8 bytes are copied.
    std::size_t n = strnlen(rec.szName, sizeof rec.szName);
    while (n > 0 && rec.szName[n - 1] == ' ')
        --n;
    std::memset(e.szName, 0, sizeof e.szName);
    std::memcpy(e.szName, rec.szName, std::min(n, sizeof e.szName - 1));
}

// -1 in both indices is the state FormatStatusQuoteText treats as unbound.
void Unbind(StatusQuoteEntry& e)
{
    e.nCodeIndex = -1;
    e.nHqIndex = -1;
}

// Field i says which value to read (selector), how to print it (low nibble of the format, with the
// high nibble used for colouring) and with which divisor and decimals.
void SetField(StatusQuoteEntry& e, int i, BYTE sel, BYTE fmt, int div, int dec)
{
    e.abSelector[i] = sel;
    e.abFormat[i] = fmt;
    e.anDivisor[i] = static_cast<int16_t>(div);
    e.awDecimals[i] = static_cast<WORD>(dec);
}

} // namespace

int BindStatusQuotes(StatusQuoteSet& quotes, const SecurityTableViews& views, bool bStocks)
{
    // Holding the lock keeps the views from being repointed by an install while this pass reads
    // them.
    std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
    // the old indices belong to the tables just replaced: unbind the whole pass first
    for (StatusQuoteEntry& e : quotes.aStatusQuotes)
        if ((e.abKey[0] < 48) == bStocks)
            Unbind(e);
    // Starts at 1 and drops to 0 for any entry of the pass that is not found or falls out of
    // range; entries with an empty code (abKey[1] == 0) do not count.
    int all = 1;
    for (StatusQuoteEntry& e : quotes.aStatusQuotes) {
        // Every entry is reset to four fields here, including entries of the other kind; a futures
        // contract without flag 4 but with flag 0x10 later lowers this to 3.
        e.bFieldCount = 4;
        if ((e.abKey[0] < 48) != bStocks || e.abKey[1] == 0)
            continue;
        // The lookup works on a copy because ResolveRelativeContract and FindStockRecord rewrite
        // the key they are given, while the entry keeps its own possibly relative key.
        BYTE key[10];
        std::memcpy(key, e.abKey, 10);
        if (!bStocks)
            ResolveRelativeContract(views, key);
        const STOCKCODE* rec = FindStockRecord(views, key, false);
        if (!rec) {
            all = 0;
            continue;
        }
        e.szText[0] = 0;
        e.wStamp = 0;
        if (bStocks) {
            int idx = GetStockIndex(views, rec);
            if (idx < 0 || idx >= views.nStockCount) {
                all = 0;
                continue;
            }
            e.nCodeIndex = e.nHqIndex = idx;
            const int dec = GetPriceDecimals(rec);
            // The session entry's price unit divides the prices; GetSessionWordB never returns
            // less than 1, so no field gets a zero divisor.
            const int div = GetSessionWordB(views, rec->abKey[0]);
            e.wDivisor = static_cast<WORD>(div);
            e.wDecimals = static_cast<WORD>(dec);
            e.bFlags = 0;
            SetField(e, 0, 7, 0x12, div, dec);
            SetField(e, 1, '*', 0x11, div, dec);
            // Field 2 prints the '+' selector's change in hundredths of a percent, divided by 100
            // with 2 decimals, so 125 is shown as 1.25.
            SetField(e, 2, '+', 0x11, 100, 2);
            // an index (security type 0) shows its amount in place of the volume; a share its hands
            const bool index = (rec->abKey[0] & 0x0F) == 0;
            SetField(e, 3, index ? 9 : 8, 0x48, index ? 1 : LotOf(*rec), 0);
        } else {
            // A futures record's row is its distance from pQhCode; the range check below rejects a
            // result outside the futures table.
            int idx = static_cast<int>(rec - views.pQhCode);
            if (!views.pQhCode || idx < 0 || idx >= views.nQhCount) {
                all = 0;
                continue;
            }
            e.nCodeIndex = e.nHqIndex = idx;
            const QHINFO& info = views.pQhInfo[idx];
            const int dec = info.bDecimals;
            const int div = PriceDecimalsToScale(dec);
            e.wDivisor = static_cast<WORD>(div);
            e.wDecimals = static_cast<WORD>(dec & 0xFF);
            e.bFlags = info.bFlags;
            SetField(e, 0, 7, 0x14, div, dec & 0xFF);
            SetField(e, 1, '*', 0x11, div, dec & 0xFF);
            // With flag 4, fields 2 and 3 read slots 11 and 17 (selectors 10 and 16) as prices;
            // SplitStatusQuoteText draws selector 16 right after the token before it.
            if (info.bFlags & 4) {
                SetField(e, 2, 10, 0x14, div, dec & 0xFF);
                SetField(e, 3, 16, 0x14, div, dec & 0xFF);
            } else {
                SetField(e, 2, '+', 0x11, 100, 2);
                SetField(e, 3, 8, 0x48, 1, 0);
                if (info.bFlags & 0x10)
                    e.bFieldCount = 3;
            }
        }
        // The low two bytes of the code index are copied into key bytes 7 and 8.
        std::memcpy(&e.abKey[7], &e.nCodeIndex, 2);
        // a relative key (the main contract) shows the contract it resolved to
        std::memcpy(quotes.aStatusQuoteBound[&e - quotes.aStatusQuotes], rec->abKey, 7);
        // A name already present is kept; only an empty one takes the record's short name.
        if (e.szName[0] == 0)
            CopyShortName(e, *rec);
    }
    return all;
}

bool FormatStatusQuoteText(StatusQuoteSet& quotes, const SecurityTableViews& views, int k, std::string& out)
{
    // Only entries 0 to 2 exist.
    if (k < 0 || k > 2)
        return false;
    std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
    StatusQuoteEntry& e = quotes.aStatusQuotes[k];
    // An entry with no fields, or one left unbound by BindStatusQuotes, shows nothing.
    if (e.bFieldCount == 0 || e.nCodeIndex < 0)
        return false;
    const bool stock = e.abKey[0] < 48;
    const STOCKCODE* rec = nullptr;
    const DWORD* slots = nullptr;
    if (stock) {
        if (!views.pStockCode || e.nCodeIndex >= views.nStockCount)
            return false;
        rec = &views.pStockCode[e.nCodeIndex];
        slots = views.pStockHq[e.nHqIndex].adwSlot;
    } else {
        if (!views.pQhCode || e.nCodeIndex >= views.nQhCount)
            return false;
        rec = &views.pQhCode[e.nCodeIndex];
        slots = views.pQhHq[e.nHqIndex].adwSlot;
    }
    // the record must still be the one the entry was bound to
    if (std::memcmp(rec->abKey, quotes.aStatusQuoteBound[k], 7) != 0)
        return false;
    // slot n of the real-time record (1-based); a field selector s reads slot s + 1
    auto slot = [&](int n) { return static_cast<int32_t>(slots[n - 1]); };
    // Markets 48 to 63 take the reference from slot 26 of the real-time record, and every other
    // security takes the code record's previous close, the same rule as GetStockRefValue.
    double ref = (e.abKey[0] >= 48 && e.abKey[0] <= 63) ? slot(26) : rec->nPrevClose;
    double last = slot(8);
    // The first byte, 4 + k (4, 5 or 6), is how SplitStatusQuoteText finds the entry again; the
    // 8-byte name follows as UTF-8.
    std::string text(1, static_cast<char>(4 + k));
    text += FieldToUtf8(e.szName, 8);
    for (int i = 0; i < e.bFieldCount && i < 4; ++i) {
        const BYTE sel = e.abSelector[i];
        double v;
        if (sel < 31)
            v = slot(sel + 1);
        else if (sel == 31)
            v = stock ? 0 : slot(31);
        else if (sel == '*')
            v = last == 0 ? 0 : last - ref;
        else if (sel == '+')
            v = (last == 0 || ref == 0) ? 0 : std::round((last - ref) * 10000.0 / ref);
        else
            return false;
        text += ';';
        const BYTE f = e.abFormat[i] & 0x0F;
        // Format nibble 1 or 8 prints the plain value, and 2 or 4 prints it with its mark against
        // ref; any other nibble leaves an empty field after the ';'.
        if (f == 1 || f == 8)
            text += FormatScaled(v, e.anDivisor[i], e.awDecimals[i]);
        else if (f == 2 || f == 4)
            text += FormatVsRef(v, ref, e.anDivisor[i], e.awDecimals[i]);
        if (sel == '+')
            text += '%';
    }
    // Cut to 59 bytes so that the copy into the 60-byte szText keeps a terminating zero; out
    // receives the same cut text.
    if (text.size() > 59)
        text.resize(59);
    std::memset(e.szText, 0, sizeof e.szText);
    std::memcpy(e.szText, text.data(), text.size());
    out = text;
    return true;
}

bool SplitStatusQuoteText(const StatusQuoteSet& quotes, const char* text, std::vector<QuoteToken>& out)
{
    out.clear();
    if (!text || !*text)
        return false;
    // Byte 0 carries 4 + k from FormatStatusQuoteText; any other value is not a quote text.
    const int k = static_cast<unsigned char>(text[0]) - 4;
    if (k < 0 || k > 2)
        return false;
    const StatusQuoteEntry& e = quotes.aStatusQuotes[k];
    if (e.bFieldCount == 0)
        return false;
    // Reads at most 59 bytes after the marker, which is the most FormatStatusQuoteText writes.
    std::string s(text + 1, strnlen(text + 1, 59));
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (true) {
        std::size_t semi = s.find(';', pos);
        parts.push_back(s.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
        if (semi == std::string::npos)
            break;
        pos = semi + 1;
    }
    // Token 0 is the name with colour id 32. The first field's leading mark picks the colour of
    // every field whose format has high nibble 1: 16 for '+', 18 for '-', and 17 otherwise.
    out.push_back({parts[0], 32, false});
    DWORD markColor = 17;
    if (parts.size() > 1 && !parts[1].empty()) {
        if (parts[1][0] == '+')
            markColor = 16;
        else if (parts[1][0] == '-')
            markColor = 18;
        // The first character of the first field is removed even when it is a blank mark.
        parts[1].erase(0, 1);
    }
    // Only as many parts as the entry has fields become tokens; extra parts are ignored, and
    // fields whose format's high nibble is not 1 take colour 8.
    for (std::size_t i = 1; i < parts.size() && i <= e.bFieldCount; ++i) {
        const BYTE sel = e.abSelector[i - 1];
        std::string t = parts[i];
        // Selectors 10 and 16 lose a leading sign, because their colour comes from the first
        // field's mark instead.
        if ((sel == 10 || sel == 16) && !t.empty() && (t[0] == '+' || t[0] == '-'))
            t.erase(0, 1);
        DWORD color = (e.abFormat[i - 1] & 0xF0) == 0x10 ? markColor : 8;
        out.push_back({t, color, sel == 16});
    }
    return true;
}
