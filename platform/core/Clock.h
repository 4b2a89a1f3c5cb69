// The wall clock the whole program reads: the system's, or the same clock moved to another moment.
// Session rules (the trading day, the day and night sessions, the live tape) follow this clock, so a
// test states the moment it runs at by moving it, and the program and the peers in the same process
// agree on the hour.
#pragma once
#include <ctime>

// Seconds since the epoch: the system clock plus the offset a pin set.
std::time_t ClockNow();

// Moves the clock to the moment at and lets it run on from there (0: the system clock again).
// Any thread may read the clock while it is moved.
void PinClock(std::time_t at);

// The seconds the clock runs ahead of the system clock (0 when not moved).
std::time_t ClockOffset();

// A local yyyymmddhhmm as a time value (0 when it is no such moment): how a moment is written where
// the clock is moved by hand (the simulated station's --time, the tests' moments).
std::time_t LocalMomentTime(long long yyyymmddhhmm);
