// Exercise and abandon declarations of an option position, and their cancellation: a position of
// exchange '0' declares its older and its today's lots apart; each declaration is a record of the
// exercise table sent through the account's CTP session.
#pragma once
#include "trading/TradeCore.h"

#include <vector>

// One declaration of a position: its lots and whether they are today's.
struct EXECPART {
    LONG nVolume = 0;
    bool bToday = false;
};
std::vector<EXECPART> ExecParts(const TRADEPOSITION& p);

// The CTP hedge flag of a self-close request from a position's hedge bits: none '1', 0x04 '3',
// 0x20 '5', 0x10 '2'.
char SelfCloseHedgeFlag(BYTE hedgeBits);

// The self-close application's choices as CTP takes them: hedge index 0 speculation '1', 1 hedge
// '3', 2 arbitrage '2', 3 market maker '5'; type index 0 option self-close '1', 1 the exercised
// side's futures '3', 2 market maker's reserve '2'. false for lots outside 1..5000 or an index
// outside its group.
bool SelfCloseChoice(long lots, int hedgeIndex, int typeIndex, char& hedge, char& flag);
