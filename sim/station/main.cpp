// bvstation: the simulated market-data station as a program of its own.
#include "sim/station/SharedMarket.h"
#include "sim/station/Station.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    sim::StationConfig cfg;
    cfg.nPort = 17709;
    // a market a user would look at, the one the CTP front and the gateway trade
    cfg.market = sim::SharedMarketConfig();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--port"))
            cfg.nPort = static_cast<quint16>(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--dir"))
            cfg.strDir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--seed"))
            cfg.market.nSeed = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (!std::strcmp(argv[i], "--stocks"))
            cfg.market.nStocksPerType = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--push-ms"))
            cfg.nPushMs = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: bvstation [--port N] [--dir DIR] [--seed S] [--stocks N] [--push-ms MS]\n");
            return 2;
        }
    }
    sim::CSimStation station(cfg);
    if (!station.Start()) {
        std::fprintf(stderr, "bvstation: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(cfg.nPort));
        return 1;
    }
    std::printf("bvstation: listening on 127.0.0.1:%u\n", static_cast<unsigned>(station.Port()));
    std::fflush(stdout);
    return app.exec();
}
