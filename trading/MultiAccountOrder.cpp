/*
 * Chooses the accounts a multi-account order goes to and splits its lots among them.
 * ParseMultiTeamLines reads team members, ParseMultiSelection turns the typed selector text into a
 * MULTISELECTION, and MultiSelectedAccounts turns that selection plus the team list into account
 * indexes with weights. AllocateMultiLots fills each row's nLots under one of eight modes, whose
 * names, captions and default numbers come from tables indexed by the same mode number.
 * MultiOrderMemory keeps one number per mode, seeded from those defaults.
 */
#include "trading/MultiAccountOrder.h"

#include "trading/TradeLimits.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// The three tables are indexed by mode 0..7 in the order AllocateMultiLots switches on; reordering
// one means reordering all three and the switch.
const char* const kModeNames[kMultiModeCount] = {"相同固定手数", "相同固定金额下单",
                                                 "资金%下单",    "首帐户按以上,其他按资金比例",
                                                 "按持仓%平仓",  "首帐户按以上,其他按持仓比例平仓",
                                                 "权数下单",     "倍数下单"};
const char* const kModeCaptions[kMultiModeCount] = {"手数", "金额", "%", "手数", "%", "手数", "手数", "倍数"};
const double kModeDefaults[kMultiModeCount] = {1, 10000, 80, 1, 100, 1, 1, 1};
const char kGroupWord[] = "组";
const char kAllText[] = "全部帐户";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trim(const std::string& s)
{
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool AllDigits(const std::string& s)
{
    for (char c : s)
        if (!IsDigit(c))
            return false;
    return !s.empty();
}

// Numbers outside 1..99 yield the default selection, the same one that empty or all-accounts text
// yields.
MULTISELECTION Group(int g)
{
    MULTISELECTION s;
    if (g >= 1 && g <= 99) {
        s.nKind = MAS_GROUP;
        s.nGroup = g;
    }
    return s;
}

// A computed share of lots: finite, never negative, within the order limits.
LONG Lots(double v)
{
    if (!std::isfinite(v) || v <= 0)
        return 0;
    v = std::trunc(v);
    return v > kMaxLots ? kMaxLots : static_cast<LONG>(v);
}

} // namespace

std::vector<MULTITEAMMEMBER> ParseMultiTeamLines(const std::vector<std::string>& lines)
{
    std::vector<MULTITEAMMEMBER> out;
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        // Only the text after '=' is read when there is one: "x=2 1 8800123 1.5" gives group 2,
        // server 1, investor 8800123 and weight 1.5.
        std::istringstream in(eq == std::string::npos ? line : line.substr(eq + 1));
        MULTITEAMMEMBER m;
        if (!(in >> m.nGroup >> m.nServer >> m.strInvestor))
            continue;
        if (!(in >> m.fWeight) || !std::isfinite(m.fWeight))
            m.fWeight = 1;
        // Out-of-range lines are skipped without notice.
        if (m.nGroup < 1 || m.nGroup > 99 || m.nServer < 0 || m.nServer > 255 || m.strInvestor.size() > 17)
            continue;
        out.push_back(m);
    }
    return out;
}

std::string MultiGroupItemText(int group) { return kGroupWord + std::to_string(group); }

MULTISELECTION ParseMultiSelection(const std::string& typed, const std::vector<MULTIACCOUNTINFO>& accounts)
{
    const std::string t = Trim(typed);
    if (t.empty() || t == kAllText)
        return MULTISELECTION{};
    // Up to two characters are read as a bare group number: "7" gives group 7 and "ab" the default
    // selection.
    if (t.size() <= 2)
        return Group(AllDigits(t) ? std::atoi(t.c_str()) : 0);
    // a chosen group item reads "组" and its number
    if (t.compare(0, sizeof kGroupWord - 1, kGroupWord) == 0) {
        const std::string n = t.substr(sizeof kGroupWord - 1);
        // After the group word only one or two digits give a group; anything else gives the
        // default selection.
        return Group(AllDigits(n) && n.size() <= 2 ? std::atoi(n.c_str()) : 0);
    }
    if (IsDigit(t.front()) && IsDigit(t.back())) {
        // the tail of an investor id
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            const std::string& id = accounts[i].strInvestor;
            if (id.size() >= t.size() && id.compare(id.size() - t.size(), t.size(), t) == 0)
                return MULTISELECTION{MAS_ACCOUNT, 0, static_cast<int>(i)};
        }
        return MULTISELECTION{};
    }
    // a chosen account item: the investor id, then "-" and its names
    const std::size_t dash = t.find('-');
    if (IsDigit(t.front()) && dash != std::string::npos) {
        const std::string id = t.substr(0, dash);
        for (std::size_t i = 0; i < accounts.size(); ++i)
            if (accounts[i].strInvestor == id)
                return MULTISELECTION{MAS_ACCOUNT, 0, static_cast<int>(i)};
    }
    return MULTISELECTION{};
}

std::vector<std::pair<int, double>> MultiSelectedAccounts(const MULTISELECTION& sel,
                                                          const std::vector<MULTIACCOUNTINFO>& accounts,
                                                          const std::vector<MULTITEAMMEMBER>& team)
{
    std::vector<std::pair<int, double>> out;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const MULTIACCOUNTINFO& a = accounts[i];
        bool in = false;
        double weight = a.fWeight;
        if (sel.nKind == MAS_ACCOUNT)
            in = sel.nAccount == static_cast<int>(i);
        else if (sel.nKind == MAS_ALL)
            in = true;
        else {
            in = a.nGroup == sel.nGroup;
            // A team member of the chosen group with the same investor and server brings the
            // account in even when its own group differs, and the first such member's weight
            // replaces the account's.
            for (const MULTITEAMMEMBER& m : team)
                if (m.nGroup == sel.nGroup && m.strInvestor == a.strInvestor && m.nServer == a.nServer) {
                    in = true;
                    weight = m.fWeight;
                    break;
                }
        }
        if (in)
            out.emplace_back(static_cast<int>(i), weight);
    }
    return out;
}

const char* MultiModeName(int mode) { return mode >= 0 && mode < kMultiModeCount ? kModeNames[mode] : ""; }
const char* MultiModeCaption(int mode) { return mode >= 0 && mode < kMultiModeCount ? kModeCaptions[mode] : "手数"; }
double MultiModeDefaultNumber(int mode) { return mode >= 0 && mode < kMultiModeCount ? kModeDefaults[mode] : 1; }

bool AllocateMultiLots(std::vector<MULTIACCOUNTROW>& rows, int mode, double n, int offset, int direction,
                       bool closeTodayMarket)
{
    // Modes 4 and 5 split positions to close, so offset 0 is refused with false and the rows are
    // left untouched.
    if (offset == 0 && (mode == 4 || mode == 5))
        return false;
    const bool sell = direction != 0;
    // A sell (direction nonzero) closes longs and a buy closes shorts; offset 2 on a close-today
    // market counts today's position only.
    auto position = [&](const MULTIACCOUNTROW& r) -> double {
        if (offset == 2 && closeTodayMarket)
            return sell ? r.nLongToday : r.nShortToday;
        return sell ? r.nLong : r.nShort;
    };
    double weights = 0;
    for (MULTIACCOUNTROW& r : rows) {
        // Every row starts at zero, so a row a mode skips, or an early return, leaves zero lots.
        r.nLots = 0;
        weights += r.dWeight;
    }
    double ratio = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        MULTIACCOUNTROW& r = rows[i];
        switch (mode) {
        case 0:
            r.nLots = Lots(n);
            break;
        case 1:
            if (r.nOpenable >= 1 && r.dAvailable > 0)
                r.nLots = Lots(r.nOpenable * n / r.dAvailable + 0.51);
            break;
        case 2:
            if (r.nOpenable >= 1)
                r.nLots = Lots(r.nOpenable * n / 100);
            break;
        case 3:
            if (i == 0) {
                // The first row takes n lots and fixes the ratio n per unit of its funds; first
                // available 200000 and n 4 give a row with 100000 2.51, so 2. Under 100 in the
                // first row returns true with every row at zero.
                if (r.dAvailable < 100)
                    return true;
                ratio = n / r.dAvailable;
                r.nLots = Lots(n);
            } else {
                r.nLots = Lots(r.dAvailable * ratio + 0.51);
            }
            break;
        case 4: {
            const double p = position(r);
            // Below 100, n is a percent: position 7 at 50 gives 4.01, so 4; 100 or more closes the
            // whole position.
            r.nLots = n < 100 ? Lots(n * p * 0.01 + 0.51) : Lots(p);
            break;
        }
        case 5:
            if (i == 0) {
                // As mode 3 but by position; a first row without a whole lot returns true with
                // every row at zero.
                if (position(r) < 1)
                    return true;
                ratio = n / position(r);
                r.nLots = Lots(n);
            } else {
                r.nLots = Lots(position(r) * ratio + 0.51);
            }
            break;
        case 6:
            if (weights >= 1)
                r.nLots = Lots(r.dWeight / weights * n + 0.51);
            break;
        case 7:
            r.nLots = Lots(n * r.dWeight + 0.51);
            break;
        default:
            break;
        }
    }
    return true;
}

MULTIORDERMEMORY::MULTIORDERMEMORY()
{
    // Seeds each mode's remembered number from kModeDefaults.
    for (int m = 0; m < kMultiModeCount; ++m)
        adNumber[m] = kModeDefaults[m];
}

MULTIORDERMEMORY& MultiOrderMemory()
{
    // One shared instance, built on the first call; every later call returns the same object, so
    // changes persist.
    static MULTIORDERMEMORY memory;
    return memory;
}
