// A client of the simulated station as the station's request handlers see it; shared by the files
// that implement CSimStation.
#pragma once
#include "comm/BvWire.h"
#include "sim/station/DealAnswers.h"
#include "sim/station/Station.h"

#include <QTcpSocket>

#include <map>
#include <set>
#include <string>

namespace sim {

struct CSimStation::Session {
    QTcpSocket* sock = nullptr;
    bvwire::CFrameReader reader;
    bool bLoggedIn = false;
    bool bOperator = false;
    std::string strUser;
    // the subscription: the three status-bar entries (stock index, or futures index + 0x100000)
    // and the care list, each replaced by the request that names it
    int aStatus[3] = {-1, -1, -1};
    std::set<int> careStocks, careContracts;
    std::set<int> pageStocks, pageContracts;      // asked for by pages (bars, minutes)
    std::set<int> stocks, contracts;              // subscribed: the union of the above
    std::set<int> sentStocks, sentContracts;      // already sent a full record
    std::map<std::string, std::size_t> klineBack; // per view, page, security and period: bars answered
    BigDealFeed bigDeals;                         // the big deals the session follows (0x0010)
};

} // namespace sim
