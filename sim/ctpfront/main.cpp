// Runs the simulated front on a port with two demo accounts (10001 and 10002, one password) until it
// is stopped, trading at the prices of the bvstation started beside it.
#include "sim/station/SharedMarket.h"
#include "sim/station/Tape.h"
#include "sim/ctpfront/CtpFront.h"
#include "platform/core/Clock.h"

#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static volatile std::sig_atomic_t g_bQuit = 0;

int main(int argc, char** argv)
{
    int port = argc > 1 ? std::atoi(argv[1]) : 0;
    CCtpFront front;
    // two accounts, so that several logged in side by side can be tried on the desk
    for (const char* user : {"10001", "10002"}) {
        CCtpFront::Account a;
        a.broker = "9999";
        a.user = user;
        a.password = argc > 2 ? argv[2] : "111111";
        a.settlement = {"模拟结算单\r\n"};
        // the week before today has its statements too, so that a day chosen on the desk shows one
        for (int back = 1; back <= 7; ++back) {
            const std::time_t t = ClockNow() - back * 86400;
            std::tm tm{};
            localtime_r(&t, &tm);
            char day[16];
            std::strftime(day, sizeof day, "%Y%m%d", &tm);
            a.settlementByDay[day] = std::string("模拟结算单 ") + day + "\r\n";
        }
        front.AddAccount(a);
    }
    // the station's futures by the exchange's instrument ids, at the station's opening prices until
    // its live ones are found
    for (const sim::SHAREDCONTRACT& c : sim::SharedFutures(sim::CSimMarket(sim::SharedMarketConfig())))
        front.AddInstrument(c.strInstrument, {c.strExchange, c.nMultiple, 0.1, c.dPrice});
    // the trading day of the station beside it, as the fronts of one market report the same day
    front.SetTradingDay(std::to_string(sim::CSimTape::TradingDay(48, ClockNow())));
    if (front.Start(port) < 0) {
        std::fprintf(stderr, "ctpfront: cannot listen\n");
        return 1;
    }
    std::printf("%s\n", front.Address().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { g_bQuit = 1; });
    std::signal(SIGTERM, [](int) { g_bQuit = 1; });
    // the station its launcher started beside it shares its prices once it runs, and again after it
    // is started anew: orders then fill as the terminal's quotes move
    front.FollowNamedMarket(sim::CLiveMarket::NameFor(static_cast<long>(::getppid())));
    while (!g_bQuit)
        ::usleep(100000);
    front.Stop();
    return 0;
}
