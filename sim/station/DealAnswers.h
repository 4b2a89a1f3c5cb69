// The station's deal tables, big deals and rankings, all read from its own market and tape: a
// security's deals of the day (0x0201), an index's minutes with the exchange's advancing and
// declining counts (0x0202), the big deals at a level (0x0010, then pushed as 0x0011 while the
// session follows them), and the ranked lists 0x0801-0x0809 and the nine lists 0x080A.
#pragma once
#include "sim/station/SimMarket.h"

#include <map>
#include <string>
#include <vector>

namespace sim {

// what a session asked of the big deals: its requester's header and level, and per stock how many of
// its deals of the day were looked at already
struct BigDealFeed {
    bool bOn = false;
    WORD wPage = 0;
    DWORD dwTag = 0;
    int nLevel = 0; // 0..4 amount thresholds, 5 the volume rule, 6 and above none
    std::map<int, std::size_t> seen;
};

// the rankings a request type asks for (0x0801..0x0809) and the nine lists' bits
enum RankKind {
    RANK_RISE,
    RANK_FALL,
    RANK_RISE5,
    RANK_FALL5,
    RANK_ORDER_TOP,
    RANK_ORDER_BOTTOM,
    RANK_AMPLITUDE,
    RANK_VOLUME_RATIO,
    RANK_AMOUNT,
    RANK_VOLUME,
};

class CDealAnswers {
public:
    explicit CDealAnswers(CSimMarket& market) : m_market(market) {}

    static bool Handles(WORD type)
    {
        return type == 0x0201 || type == 0x0202 || type == 0x0010 || (type >= 0x0801 && type <= 0x080A);
    }
    // the answers to one request (empty when it names nothing); the stocks a ranking names go to
    // ranked, for the session to push their quotes
    std::vector<std::string> Answer(const std::string& request, BigDealFeed& feed, std::vector<int>* ranked = nullptr);
    // the big deals the feed's stocks made since it last looked, as one 0x0011 packet (empty when none)
    std::string PushNew(BigDealFeed& feed);

    // whether a deal of a stock counts at a level (amount in yuan against 50/100/200/300/500 ten
    // thousand; level 5: 500 hands or more)
    static bool IsBig(int level, const SimDeal& deal, LONG unit);
    // the ranked table indexes of the stocks of a market byte (below 0x10: that type on both exchanges)
    std::vector<int> Ranking(RankKind kind, BYTE market);
    // the request type of a single ranking (0x0801..0x0809)
    static RankKind KindOfRequest(WORD type);

private:
    std::string DealAnswer(const std::string& p);
    std::string IndexMinuteAnswer(const std::string& p);
    std::string BigDealAnswer(const std::string& p, BigDealFeed& feed);
    std::vector<std::string> RankingAnswers(const std::string& p, std::vector<int>* ranked);
    // 13-byte items of the big deals of stock i from deal k on
    void AppendBigDeals(std::string& a, int stock, std::size_t from, int level, int& count);
    double RankValue(RankKind kind, int stock);
    CSimMarket& m_market;
};

} // namespace sim
