// What the station pushes beyond its own choice: the three watched securities of the status bar
// (settings [CarePz] of "duZezera.cfg") and the extra quote keys that compound fields, alerts and
// the trading side add, sent together as the subscription request 0x0340.
// The extra keys are shared with the trading side's own thread: every read, copy or change holds
// their mutex, always taken after the security tables' mutex.
#pragma once
#include "platform/core/WinTypes.h"

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using QuoteKey10 = std::array<BYTE, 10>;

// the extra keys of the list above, kept by the list's owner; copies are taken under ExtraQuoteKeysMutex()
std::vector<QuoteKey10>& ExtraQuoteKeys();
std::recursive_mutex& ExtraQuoteKeysMutex();

struct SecurityTableViews;
struct StatusQuoteSet;

// Adds a 10-byte key (7-byte key, i16 cached index, relative selector); 1 added, 0 empty or present.
// An option of markets 48..53 brings its underlying contract along, looked up in the tables of the views.
int AddExtraQuoteKey(const SecurityTableViews& views, const BYTE* key10);
// Empties the list and fills it again from the registered sources (compound fields, alerts).
void RebuildExtraQuoteKeys();
void AddExtraQuoteKeySource(std::function<void()> addKeys);
std::vector<QuoteKey10> CopyExtraQuoteKeys();

// Any thread may ask for the subscription to be sent again; the frame installs what does it
// (a posted start-up step), so the request reaches the GUI thread.
void SetQuoteResubscribeHandler(std::function<void()> fn);
void RequestQuoteResubscribe();

// [CarePz] (else [InitCarePz]) of the settings file: up to three lines "%x%s%d" (market byte in hex,
// code, relative selector) into the keys of the status-bar quote entries. Returns the entries read.
int LoadCarePz(StatusQuoteSet& quotes, const std::string& cfg);
// Rewrites [CarePz] with lines "%2x %s %2d" when a key differs from the copy last loaded or saved.
bool SaveCarePzIfChanged(StatusQuoteSet& quotes, const std::string& cfg);

class CMarketData;

// The subscription of one connection: which status-bar entry codes were sent last. The entries are
// those of the status-bar quotes it was made with, looked up in the tables of the service it was made with.
class CCareList {
public:
    CCareList(CMarketData& service, StatusQuoteSet& quotes) : m_service(service), m_quotes(quotes) {}

    // a new connection knows nothing of the last one
    void Reset();
    // The 0x0340 request, empty when there is no entry. Mode 1 binds the status-bar entries to the
    // tables first; every mode but 2 adds each status-bar entry whose code changed since the last
    // send, with its bit; then every extra key.
    std::string Build(int mode);

private:
    CMarketData& m_service;
    StatusQuoteSet& m_quotes;
    BYTE m_abLastSent[3][7]{};
};
