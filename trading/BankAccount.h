// A bank account of a CTP account as its front lists it, with the bank it is kept at.
#pragma once
#include "ctpapi/CtpFields.h"
#include "platform/core/WinTypes.h"

#pragma pack(push, 1)
struct BANKACCOUNT {
    CThostFtdcContractBankField bank;
    char szBankAccount[41];
    BYTE bDollar;
};
static_assert(sizeof(BANKACCOUNT) == 163);
#pragma pack(pop)
