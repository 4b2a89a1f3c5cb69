// Option self-close requests of a CTP account as the front lists them: the record the session
// keeps per answer row, and the texts of the self-close list.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct SELFCLOSE {
    BYTE key[10];        // security key, its u16 index, a 0 byte
    WORD wAccountIndex;  // the session's account index
    WORD wAccountId;     // the session's account id
    char szCode[31];     // InstrumentID
    int32_t nVolume;     // Volume
    char cHedge;         // HedgeFlag
    char cSelfClose;     // OptSelfCloseFlag
    char cSubmitStatus;  // OrderSubmitStatus
    char cResult;        // ExecResult
    int32_t nSequenceNo; // SequenceNo
    int32_t nFrontID;    // FrontID
    int32_t nSessionID;  // SessionID
    char szRef[13];      // OptionSelfCloseRef
    char szInsertTime[9];
    char szCancelTime[9];
};
#pragma pack(pop)
static_assert(sizeof(SELFCLOSE) == 96, "self-close record layout");

const char* HedgeFlagText(char c);
const char* SelfCloseFlagText(char c);
const char* SubmitStatusText(char c);
// the short text of an exercise or self-close result, as lists show it
const char* ExecResultShortText(char c);

// The list's columns: contract, lots, hedge, self-close type, submit status, result, insert and
// cancel time.
std::vector<std::string> SelfCloseRowTexts(const SELFCLOSE& s);
