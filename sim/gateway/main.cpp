// Stand-alone trading-gateway peer on loopback: gatewaysim [port]
#include "sim/station/SharedMarket.h"
#include "sim/gateway/GatewaySim.h"
#include "sim/station/LiveMarket.h"
#include "sim/station/Tape.h"
#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    uint16_t port = argc > 1 ? uint16_t(std::atoi(argv[1])) : 0;
    CGatewaySim sim;
    // the trading day of the station beside it, as the fronts of one market report the same day
    const DWORD day = static_cast<DWORD>(sim::CSimTape::TradingDay(48, ClockNow()));
    sim.AddAccount("10001", "111111", "模拟一", day, 1000000.0);
    sim.AddAccount("10002", "222222", "模拟二", day, 500000.0);
    // the station's futures at the station's prices, by the exchange's instrument ids, each with its
    // units a lot (the position pages' profits count them)
    std::vector<std::string> codes;
    for (const sim::SHAREDCONTRACT& c : sim::SharedFutures(sim::CSimMarket(sim::SharedMarketConfig()))) {
        sim.SetPrice(c.strInstrument, c.dPrice);
        sim.SetMultiplier(c.strInstrument, c.nMultiple);
        codes.push_back(c.strInstrument);
    }
    // the station its launcher started beside it moves the prices, as it moves the CTP front's: fills
    // and position pages follow the market's last price
    const std::string shm = sim::CLiveMarket::NameFor(static_cast<long>(::getppid()));
    std::shared_ptr<const sim::CLiveMarket> live;
    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, [&] {
        if (!live || !live->IsCurrent())
            live = sim::CLiveMarket::Open(shm);
        if (!live)
            return;
        for (const std::string& code : codes) {
            sim::LIVEQUOTE q;
            if (live->Read(code, q) && q.dLast > 0)
                sim.SetPrice(code, q.dLast);
        }
    });
    follow.start(500);
    sim.SetHeartbeatMs(30000);
    if (!sim.Listen(port)) {
        std::fprintf(stderr, "gatewaysim: cannot listen on port %u\n", unsigned(port));
        return 1;
    }
    std::printf("gatewaysim listening on 127.0.0.1:%u\n", unsigned(sim.Port()));
    std::fflush(stdout);
    return app.exec();
}
