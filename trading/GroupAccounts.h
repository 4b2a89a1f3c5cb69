// Group-account files "Team%02d.txt": a 100-byte head (CRC of the plain text, account count,
// enciphered length N, plain length P) and the account lines enciphered with DES-ECB under the
// per-install key. The files carry trading passwords: their folder and the files are owner-only,
// every plain-text buffer is wiped once used, and nothing here is logged.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct GROUPLINE {
    int nBroker = 0;
    std::string strInvestor;
    std::string strPassword;
    std::string strName;
    uint64_t qwMarkets = 0;
    int nStation = 0;
    int nAccountNo = 0;
    uint32_t dwRatioBits = 0;
};

// One import entry: investor id, password, station and the optional ratio.
struct GROUPIMPORT {
    int nGroup = 0;
    struct Line {
        std::string strInvestor, strPassword;
        int nStation = 0;
        float fRatio = 0;
    };
    std::vector<Line> lines;
    void Wipe();
};

// Overwrites a string's bytes before it is released.
void WipeString(std::string& s);

std::string FormatGroupLine(const GROUPLINE& l);
// One line of the plain text; false when it does not yield all eight fields or a text field is
// longer than its record field (investor id 17, password 16, display name 16).
bool ParseGroupLine(const std::string& line, GROUPLINE& out);

// Writes the group file (owner-only, through a new file and a rename). false on any failure.
bool WriteGroupFile(const std::string& path, const std::vector<GROUPLINE>& lines, const BYTE key[8]);
// Reads and checks a group file: the head's lengths, the CRC of the deciphered text. Lines that do
// not parse end the list. false when the file is missing or damaged.
bool ReadGroupFile(const std::string& path, const BYTE key[8], std::vector<GROUPLINE>& out);

// The import text: "#word group", ";" comments, "%s%s%d%f" account lines (at most 198 characters).
GROUPIMPORT ParseGroupImport(const std::string& text);

// Creates a folder (and its parents) readable by the owner only; an existing one is made so.
bool MakeOwnerOnlyDir(const std::string& dir);
bool MakeOwnerOnlyFile(const std::string& path);
