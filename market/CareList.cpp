/*
 * Keeps the process-wide list of extra quote keys and turns it, with the status bar's three
 * watched entries, into the subscription request. Keys enter through AddExtraQuoteKey, either
 * directly or from sources registered with AddExtraQuoteKeySource; RebuildExtraQuoteKeys clears
 * the list and replays those sources. Readers take a copy under the recursive mutex. LoadCarePz
 * and SaveCarePzIfChanged move the watched entries between the settings file and StatusQuoteSet,
 * keeping aCareSaved as the copy last loaded or written. CCareList::Build resolves each entry
 * against the security tables and sends a watched entry only when its code changed since the last
 * send.
 */
#include "market/CareList.h"

#include "market/MarketData.h"
#include "market/QuotePush.h"
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"

#include <cstdio>
#include <cstring>

std::vector<QuoteKey10>& ExtraQuoteKeys()
{
    // A function-local static is built on first use, so callers in other files can reach it
    // whatever their initialization order.
    static std::vector<QuoteKey10> s_keys;
    return s_keys;
}

namespace {

std::vector<std::function<void()>>& Sources()
{
    // Sources stay registered for the life of the process; each rebuild replays all of them in
    // registration order.
    static std::vector<std::function<void()>> s;
    return s;
}

std::mutex g_resubscribeMutex;
std::function<void()> g_fnResubscribe;

// Only the first 7 bytes, the security key, decide emptiness; the index and selector bytes are
// ignored.
bool Empty(const BYTE* key10)
{
    for (int i = 0; i < 7; ++i)
        if (key10[i])
            return false;
    return true;
}

// Duplicates compare all 10 bytes, so the same security with another selector is a separate key;
// the recursive lock lets a thread that already holds it add keys.
int AddLocked(const QuoteKey10& k)
{
    std::lock_guard<std::recursive_mutex> lock(ExtraQuoteKeysMutex());
    for (const QuoteKey10& e : ExtraQuoteKeys())
        if (e == k)
            return 0;
    ExtraQuoteKeys().push_back(k);
    return 1;
}

// A subscription item of a 10-byte key: resolved, found, and laid out as the request wants it.
bool ItemOf(const SecurityTableViews& views, const BYTE* key10, CareEntry& out)
{
    BYTE key[10];
    std::memcpy(key, key10, 10);
    // The key is copied first, so resolving a relative contract for markets 48 and up only changes
    // the local copy, never the caller's key.
    if (key[0] >= 48 && !ResolveRelativeContract(views, key))
        return false;
    const STOCKCODE* rec = FindStockRecord(views, key, false);
    if (!rec)
        return false;
    std::memcpy(out.abKey, rec->abKey, 7);
    // For these markets the entry also carries the record's position in pQhCode, and a record
    // outside that table is refused.
    if (rec->abKey[0] >= 48) {
        if (!views.pQhCode || rec < views.pQhCode || rec >= views.pQhCode + views.nQhCount)
            return false;
        out.nIndex = static_cast<LONG>(rec - views.pQhCode);
    }
    return true;
}

} // namespace

std::recursive_mutex& ExtraQuoteKeysMutex()
{
    static std::recursive_mutex m;
    return m;
}

int AddExtraQuoteKey(const SecurityTableViews& views, const BYTE* key10)
{
    // A null or all-zero key is ignored and returns 0.
    if (!key10 || Empty(key10))
        return 0;
    // the tables first, then the list: the same order as every reader
    std::lock_guard<std::recursive_mutex> tables(SecurityTablesMutex());
    QuoteKey10 k;
    std::memcpy(k.data(), key10, 10);
    int added = AddLocked(k);
    // A key already present returns 0 without looking further; only a new key of markets 48..53
    // goes on to the underlying lookup.
    if (!added || key10[0] < 48 || key10[0] > 53)
        return added;
    // an option needs the quotes of its underlying contract as well
    BYTE probe[10];
    std::memcpy(probe, key10, 10);
    const STOCKCODE* rec = FindStockRecord(views, probe, false);
    if (!rec || !views.pQhCode || rec < views.pQhCode || rec >= views.pQhCode + views.nQhCount || !views.pQhInfo)
        return added;
    const QHINFO& info = views.pQhInfo[rec - views.pQhCode];
    const int under = info.nProduct;
    // The record must carry flag 2 of bKind, and its nProduct must index an in-range record
    // without that flag; otherwise only the key itself was added.
    if (!(info.bKind & 2) || under < 0 || under >= views.nQhCount || (views.pQhInfo[under].bKind & 2))
        return added;
    QuoteKey10 u{};
    std::memcpy(u.data(), views.pQhCode[under].abKey, 7);
    // The underlying's table index goes low byte first into bytes 7 and 8: index 300 gives 0x2C
    // then 0x01, while selector byte 9 stays 0.
    u[7] = static_cast<BYTE>(under & 0xFF);
    u[8] = static_cast<BYTE>((under >> 8) & 0xFF);
    // Its result is ignored: the return value reports only the key the caller asked for.
    AddLocked(u);
    return added;
}

void AddExtraQuoteKeySource(std::function<void()> addKeys) { Sources().push_back(std::move(addKeys)); }

void RebuildExtraQuoteKeys()
{
    {
        std::lock_guard<std::recursive_mutex> lock(ExtraQuoteKeysMutex());
        ExtraQuoteKeys().clear();
    }
    for (const auto& fn : Sources())
        fn();
}

std::vector<QuoteKey10> CopyExtraQuoteKeys()
{
    std::lock_guard<std::recursive_mutex> lock(ExtraQuoteKeysMutex());
    // Returns a copy so callers can iterate without holding the lock.
    return ExtraQuoteKeys();
}

void SetQuoteResubscribeHandler(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(g_resubscribeMutex);
    g_fnResubscribe = std::move(fn);
}

void RequestQuoteResubscribe()
{
    std::lock_guard<std::mutex> lock(g_resubscribeMutex);
    // The handler runs while the plain mutex is held, so it must not call
    // SetQuoteResubscribeHandler or RequestQuoteResubscribe; with no handler installed nothing
    // happens.
    if (g_fnResubscribe)
        g_fnResubscribe();
}

int LoadCarePz(StatusQuoteSet& quotes, const std::string& cfg)
{
    if (!FileExists(cfg))
        return 0;
    // [InitCarePz] serves only when [CarePz] is missing or empty.
    std::vector<std::string> lines = GetPrivateProfileSection("CarePz", cfg);
    if (lines.empty())
        lines = GetPrivateProfileSection("InitCarePz", cfg);
    int n = 0;
    for (const std::string& line : lines) {
        // At most three entries are filled; lines that fail to parse do not use up a slot.
        if (n >= 3)
            break;
        std::size_t eq = line.find('=');
        std::string v = eq == std::string::npos ? line : line.substr(eq + 1);
        unsigned market = 0;
        char code[64] = {};
        int selector = 0;
        // A market of 0 or above 0xFF skips the line, and a missing selector leaves 0: "1f ABC 2"
        // gives market 0x1F, code ABC and selector 2.
        if (std::sscanf(v.c_str(), "%x%63s%d", &market, code, &selector) < 2 || market == 0 || market > 0xFF)
            continue;
        StatusQuoteEntry& e = quotes.aStatusQuotes[n];
        std::memset(&e, 0, sizeof e);
        e.nCodeIndex = e.nHqIndex = -1;
        e.abKey[0] = static_cast<BYTE>(market);
        std::string gbk = Utf8ToGbk(code);
        // The code is converted to GBK and cut to 6 bytes; shorter codes keep the zero padding
        // from the memset.
        std::memcpy(&e.abKey[1], gbk.data(), std::min<std::size_t>(gbk.size(), 6));
        e.abKey[7] = e.abKey[8] = 0xFF;
        // A selector outside 0..255 is stored as 0.
        e.abKey[9] = static_cast<BYTE>(selector < 0 || selector > 255 ? 0 : selector);
        // aCareSaved records what was loaded, so a save happens only after an entry differs from
        // it.
        std::memcpy(quotes.aCareSaved[n], e.abKey, 10);
        ++n;
    }
    return n;
}

bool SaveCarePzIfChanged(StatusQuoteSet& quotes, const std::string& cfg)
{
    bool changed = false;
    // A change means a different 7-byte key or selector byte; bytes 7 and 8 are not compared.
    for (int k = 0; k < 3; ++k)
        changed = changed || std::memcmp(quotes.aCareSaved[k], quotes.aStatusQuotes[k].abKey, 7) != 0 ||
                  quotes.aCareSaved[k][9] != quotes.aStatusQuotes[k].abKey[9];
    // No file is created: without an existing settings file nothing is saved.
    if (!changed || !FileExists(cfg))
        return false;
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        const BYTE* key = quotes.aStatusQuotes[k].abKey;
        // Empty slots are neither written nor removed, so an earlier line for that slot stays in
        // the file.
        if (key[0] == 0)
            continue;
        char line[64];
        std::string code = GbkToUtf8(std::string_view(reinterpret_cast<const char*>(key + 1),
                                                      strnlen(reinterpret_cast<const char*>(key + 1), 6)));
        // %2x pads a one-digit market with a space, which the %x of LoadCarePz reads back.
        std::snprintf(line, sizeof line, "%2x %s %2d", key[0], code.c_str(), key[9]);
        // Every slot is attempted even after a failed write, and the saved copy is updated
        // regardless; the result is false if any write failed.
        ok = WritePrivateProfileString("CarePz", std::to_string(k), line, cfg) && ok;
        std::memcpy(quotes.aCareSaved[k], key, 10);
    }
    return ok;
}

void CCareList::Reset() { std::memset(m_abLastSent, 0, sizeof m_abLastSent); }

std::string CCareList::Build(int mode)
{
    // Taking the tables' mutex first keeps the order that AddExtraQuoteKey uses while ItemOf and
    // CopyExtraQuoteKeys run.
    std::lock_guard<std::recursive_mutex> tables(SecurityTablesMutex());
    if (mode == 1) {
        BindStatusQuotes(m_quotes, m_service.Views(), true);
        BindStatusQuotes(m_quotes, m_service.Views(), false);
    }
    std::vector<CareEntry> items;
    BYTE mask = 0;
    // Mode 2 sends only the extra keys and leaves m_abLastSent as it was.
    if (mode != 2) {
        for (int k = 0; k < 3; ++k) {
            CareEntry item;
            if (m_quotes.aStatusQuotes[k].abKey[0] == 0 ||
                !ItemOf(m_service.Views(), m_quotes.aStatusQuotes[k].abKey, item))
                continue;
            // An entry whose resolved key equals the last one sent on this connection is left out
            // with its bit clear; after Reset every bound entry differs from the zeroed copy.
            if (std::memcmp(item.abKey, m_abLastSent[k], 7) == 0)
                continue;
            std::memcpy(m_abLastSent[k], item.abKey, 7);
            // Bit k marks status-bar entry k: if entries 0 and 2 changed, the mask is 0b101 and
            // two items come before the extras.
            mask |= static_cast<BYTE>(1u << k);
            items.push_back(item);
        }
    }
    std::vector<QuoteKey10> extra = CopyExtraQuoteKeys();
    std::size_t care = 0;
    for (const QuoteKey10& k : extra) {
        CareEntry item;
        if (care >= 250 || !ItemOf(m_service.Views(), k.data(), item))
            continue; // the count travels in one byte beside the 3 entries
        items.push_back(item);
        ++care;
    }
    // The watched items come first, then the extras, with the mask and the extra count passed
    // alongside.
    return BuildSubscription(mask, static_cast<BYTE>(care), items);
}
