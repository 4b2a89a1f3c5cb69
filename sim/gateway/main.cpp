// Stand-alone trading-gateway peer on loopback: gatewaysim [port]
#include "sim/station/SharedMarket.h"
#include "sim/gateway/GatewaySim.h"
#include "sim/station/Tape.h"
#include "platform/core/Clock.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    uint16_t port = argc > 1 ? uint16_t(std::atoi(argv[1])) : 0;
    CGatewaySim sim;
    // the trading day of the station beside it, as the fronts of one market report the same day
    const DWORD day = static_cast<DWORD>(sim::CSimTape::TradingDay(48, ClockNow()));
    sim.AddAccount("10001", "111111", "模拟一", day, 1000000.0);
    sim.AddAccount("10002", "222222", "模拟二", day, 500000.0);
    // the station's futures at the station's prices, by the exchange's instrument ids
    for (const sim::SHAREDCONTRACT& c : sim::SharedFutures(sim::CSimMarket(sim::SharedMarketConfig())))
        sim.SetPrice(c.strInstrument, c.dPrice);
    sim.SetHeartbeatMs(30000);
    if (!sim.Listen(port)) {
        std::fprintf(stderr, "gatewaysim: cannot listen on port %u\n", unsigned(port));
        return 1;
    }
    std::printf("gatewaysim listening on 127.0.0.1:%u\n", unsigned(sim.Port()));
    std::fflush(stdout);
    return app.exec();
}
