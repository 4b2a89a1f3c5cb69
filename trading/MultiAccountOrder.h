// The multi-account order ticket without its window: which accounts a typed selection lists, the
// allocation of the number typed into the lots box to lots per account by mode, and what the
// ticket remembers between openings.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

// One listed account as the ticket sees it.
struct MULTIACCOUNTROW {
    int nAccount = -1; // index in the bar's account table when the list was made
    BYTE bBroker = 0;  // with the investor id: the account, whatever its index becomes
    std::string strInvestor;
    LONG nOpenable = -1; // -1 unknown
    LONG nLong = 0, nShort = 0, nLongToday = 0, nShortToday = 0;
    double dAvailable = 0;
    double dWeight = 1;
    bool bChecked = true;
    LONG nLots = 0;
};

// A member of a multi-account group from the group-membership file.
struct MULTITEAMMEMBER {
    int nGroup = 0;
    int nServer = 0;
    std::string strInvestor;
    float fWeight = 1;
};

// The group-membership file's [Accounts] lines ("key=value", the value "group server investor
// weight"); a line that does not read so, or an investor id longer than a record holds, is left out.
std::vector<MULTITEAMMEMBER> ParseMultiTeamLines(const std::vector<std::string>& lines);

// An account the selection may list: its investor id, group and server, its own weight.
struct MULTIACCOUNTINFO {
    std::string strInvestor;
    int nGroup = 0;
    int nServer = 0;
    float fWeight = 1;
};

enum : int { MAS_ALL = 0x8000, MAS_GROUP = 0x8080, MAS_ACCOUNT = 0 };

struct MULTISELECTION {
    int nKind = MAS_ALL; // MAS_ALL, MAS_GROUP or MAS_ACCOUNT
    int nGroup = 0;      // MAS_GROUP
    int nAccount = -1;   // MAS_ACCOUNT: index into the accounts
};

// The selection typed into the account box: empty or "0" all accounts; one or two digits a group
// (1..99); a longer text with a digit at both ends the tail of an investor id; the text of the
// "全部帐户" item, of a group item ("组7") or of an account item (investor id first) that one;
// anything else all accounts.
MULTISELECTION ParseMultiSelection(const std::string& text, const std::vector<MULTIACCOUNTINFO>& accounts);
// The text a group item shows once chosen.
std::string MultiGroupItemText(int group);

// The accounts a selection lists, in table order, with the weight each orders with (the group
// file's weight when it lists the account for that group, else the account's own).
std::vector<std::pair<int, double>> MultiSelectedAccounts(const MULTISELECTION& sel,
                                                          const std::vector<MULTIACCOUNTINFO>& accounts,
                                                          const std::vector<MULTITEAMMEMBER>& team);

// Allocation modes.
constexpr int kMultiModeCount = 8;
const char* MultiModeName(int mode);
// The caption of the lots box for a mode: "手数", "金额", "%" or "倍数".
const char* MultiModeCaption(int mode);
double MultiModeDefaultNumber(int mode);

// Lots per listed row for mode and number n. offset 0 opens; direction 0 buys (closes shorts);
// closeTodayMarket: close today tells today's lots apart for this contract. Modes 4 and 5 (by
// position) while opening are not allocations: false, and the caller falls back to mode 0.
bool AllocateMultiLots(std::vector<MULTIACCOUNTROW>& rows, int mode, double n, int offset, int direction,
                       bool closeTodayMarket);

// What the ticket remembers for the rest of the run.
struct MULTIORDERMEMORY {
    int nOpenMode = 0, nCloseMode = 0;
    int nGroup = 0;
    double adNumber[kMultiModeCount];
    MULTIORDERMEMORY();
};
MULTIORDERMEMORY& MultiOrderMemory();
