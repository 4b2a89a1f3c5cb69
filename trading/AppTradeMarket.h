// The engine's view of the market-data side: the futures code, information and real-time tables
// and the futures-variety records of the market-data service it was made with.
#pragma once
#include "trading/TradeHost.h"

#include <vector>

class CMarketData;
struct SecurityTableViews;
struct TRADEOPTIONINFO;

class CAppTradeMarket : public ITradeMarket {
public:
    // reads the tables and varieties of the service, which outlives it
    explicit CAppTradeMarket(CMarketData& service) : m_service(service) {}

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
    bool OptionInfo(int contract, TRADEOPTIONINFO& out) override;

    static constexpr int kScratchBase = 0x100000;

private:
    CMarketData& m_service;
    std::vector<TRADEVARIETY> m_aVariety;
    // Scratch records are handed out in turn from a ring, so that the records of up to ten
    // contracts in use at once never alias each other.
    static constexpr unsigned kScratchRing = 10;
    TRADEVARIETY m_aScratch[kScratchRing];
    unsigned m_nScratch = 0;
};

// An option contract's series values from the tables of the views: put or call, strike, expiry, and
// its underlying's average and last prices. false when the contract is no option.
bool AppOptionInfo(const SecurityTableViews& views, int contract, TRADEOPTIONINFO& out);
