// The engine's view of the market-data side: the futures code, information and real-time tables
// and the futures-variety records that the application keeps.
#pragma once
#include "trading/TradeHost.h"

#include <vector>

class CAppTradeMarket : public ITradeMarket {
public:
    int FindContract(BYTE* key9) override;
    bool GetQuote(int contract, TRADEQUOTE& q) override;
    // Variety records of "FutVarityCli.dat" by their index; a contract without one gets a scratch
    // record from its exchange variety (price step numerator / divisor, multiplier), index
    // kScratchBase + contract.
    int VarietyIndex(int contract) override;
    const TRADEVARIETY* VarietyAt(int index) override;
    BYTE DecimalsCode(int contract) override;
    bool ContractByIndex(int contract, BYTE* key7, std::string& code) override;
    int FindContractByName(const char* name, BYTE* key10) override;
    DWORD ExpiryDate(int contract) override;
    // the market-data side's extra quote keys and its subscription; safe from any thread
    bool AddExtraQuoteKey(const BYTE* key10) override;
    void ResubscribeQuotes() override;

    static constexpr int kScratchBase = 0x100000;

private:
    std::vector<TRADEVARIETY> m_aVariety;
    // Scratch records are handed out in turn from a ring, so that the records of up to ten
    // contracts in use at once never alias each other.
    static constexpr unsigned kScratchRing = 10;
    TRADEVARIETY m_aScratch[kScratchRing];
    unsigned m_nScratch = 0;
};

struct TRADEOPTIONINFO;
// An option contract's series values from the application's tables: put or call, strike, expiry,
// and its underlying's average and last prices. false when the contract is no option.
bool AppOptionInfo(int contract, TRADEOPTIONINFO& out);
