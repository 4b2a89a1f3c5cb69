// bvstation: the simulated market-data station as a program of its own.
#include "sim/station/SharedMarket.h"
#include "sim/station/ExRightsSeed.h"
#include "sim/station/Station.h"
#include "platform/core/Clock.h"
#include "platform/core/Profile.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_bQuit = 0;

// the market's clock starts at a local yyyymmddhhmm and runs on from there (BVSTATION_TIME alike)
std::time_t ShiftTo(const char* text)
{
    const std::time_t t = LocalMomentTime(std::atoll(text));
    return t ? t - ClockNow() : 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    sim::StationConfig cfg;
    cfg.nPort = 17709;
    // a market a user would look at, the one the CTP front and the gateway trade
    cfg.market = sim::SharedMarketConfig();
    cfg.market.bCapital = true; // the share capitals a user's turnover and formula figures read
    // the CTP front its launcher starts beside it trades at the prices it pushes
    cfg.strLiveShm = sim::CLiveMarket::NameFor(static_cast<long>(::getppid()));
    if (const char* t = std::getenv("BVSTATION_TIME"))
        cfg.market.tShift = ShiftTo(t);
    // the boards (B shares, 科创板, 创业板): the option, else BVSTATION_BOARDS, else [Market] "Boards"
    // of the directory's "Station.ini"; -1 none of them said
    int boards = -1;
    if (const char* b = std::getenv("BVSTATION_BOARDS"))
        boards = std::atoi(b) != 0;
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
        else if (!std::strcmp(argv[i], "--time"))
            cfg.market.tShift = ShiftTo(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--boards"))
            boards = std::atoi(argv[i + 1]) != 0;
        else if (!std::strcmp(argv[i], "--version"))
            cfg.dwServerVersion = static_cast<DWORD>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (!std::strcmp(argv[i], "--upgrade"))
            cfg.strUpgradeFile = argv[i + 1];
        else {
            std::fprintf(stderr,
                         "usage: bvstation [--port N] [--dir DIR] [--seed S] [--stocks N] [--push-ms MS] [--time "
                         "YYYYMMDDhhmm] [--boards 0|1] [--version N --upgrade FILE]\n");
            return 2;
        }
    }
    if (boards < 0 && !cfg.strDir.empty())
        boards = static_cast<int>(GetPrivateProfileInt("Market", "Boards", 0, cfg.strDir + "/Station.ini")) != 0;
    cfg.market.bBoardShares = boards > 0;
    sim::CSimStation station(cfg);
    if (!station.LiveMarket())
        std::fprintf(stderr, "bvstation: cannot share the futures' prices with a CTP front\n");
    if (!station.Start()) {
        std::fprintf(stderr, "bvstation: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(cfg.nPort));
        return 1;
    }
    std::printf("bvstation: listening on 127.0.0.1:%u\n", static_cast<unsigned>(station.Port()));
    std::fflush(stdout);
    // the program run against this station finds ex-rights files in its information directory (written
    // once the station listens, so that a program started with it logs in at once)
    if (!cfg.strDir.empty() && !sim::SeedExRightsFiles(station, cfg.strDir + "/Info/"))
        std::fprintf(stderr, "bvstation: cannot write the ex-rights files\n");
    // ended by a signal, it still removes the shared prices on the way out
    std::signal(SIGINT, [](int) { g_bQuit = 1; });
    std::signal(SIGTERM, [](int) { g_bQuit = 1; });
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, &app, [&app] {
        if (g_bQuit)
            app.quit();
    });
    quit.start(100);
    return app.exec();
}
