// The rows of a menu category of the report list: main contracts, contract patterns, option chains
// and combinations from the futures tables, stock name and price filters, lists made of other
// lists' definitions, night-session main contracts; and the option and combination menus that a
// user picks from an option list (kept in "BlkAttr.cfg", where the menu lists read them).
#pragma once
#include "market/MarketData.h"
#include "quotes/core/ReportRows.h"

#include <array>
#include <ctime>
#include <string>
#include <vector>

using MemberKey = std::array<BYTE, 7>;

// category ids of the option list and the combination list
constexpr DWORD CATEGORY_OPTIONS = 88;
constexpr DWORD CATEGORY_COMBINATIONS = 94;

struct CategoryOptions {
    std::time_t now = 0;         // the clock deciding which delivery months are still live (0: now)
    bool bOptionTLayout = false; // option chains calls and puts side by side
};

// Whether a futures-table contract is still traded: below market 0x36 by its kind flag or its
// variety's relative selector, from 0x36 by its delivery month against the current one (a series
// whose trading day starts the evening before counts one day later).
bool IsLiveContract(const SecurityTableViews& views, int index, std::time_t now);
// The sorted contract index of one market: futures-table indexes by code (markets 80..83 by code
// characters 1..4).
std::vector<int> SortedContracts(const SecurityTableViews& views, BYTE market);

// Appends the rows of one category letter (A D B P J K L M b c d e f; others add none) for its
// parameter text; with addMembers the letters the server can sort by record their member keys.
void LoadCategoryRows(const SecurityTableViews& views, char letter, const std::string& parameter, bool addMembers,
                      const CategoryOptions& options, std::vector<ReportRowKey>& rows, std::vector<MemberKey>& members);

// 'F' and 'G' lists: each value of the section is "letter parameter"; the rows of each in file
// order, member keys recorded. Values shorter than three characters add nothing.
void LoadListOfLists(const SecurityTableViews& views, const std::vector<std::string>& values,
                     const CategoryOptions& options, std::vector<ReportRowKey>& rows, std::vector<MemberKey>& members);

// 'N' list: one row per night-session variety (market byte and three code characters), the
// variety's main contract; varieties without one are skipped, as is a map of 0 or 200+ entries.
std::vector<ReportRowKey> NightMainContractRows(const SecurityTableViews& views,
                                                const std::vector<std::array<BYTE, 4>>& varieties);

// The section of "BlkAttr.cfg" that holds the option (or combination) menu of a market: "_ShOpt",
// "_DceOpt", "_ZzOpt", "_IneOpt", "_CffexOpt" for markets 0x30, 0x31, 0x32, 0x33, 0x35; "" for others.
std::string OptionMenuSection(BYTE market, bool combinations);
// Records the list's parameter as the market's option menu ("L <parameter>" under "Opt") or
// combination menu ("M <parameter>" under "Comb"). Only the option list (88) makes an option menu
// and only the combination list (94) a combination menu; false, with the reason, otherwise or when
// the parameter names no market that has such a menu.
bool WriteOptionMenu(const std::string& blkAttrFile, DWORD categoryId, const std::string& parameter, bool combinations,
                     std::string* why = nullptr);
