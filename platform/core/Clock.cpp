#include "platform/core/Clock.h"

#include <atomic>

namespace {
std::atomic<long long> g_nClockOffset{0};
}

std::time_t ClockNow() { return std::time(nullptr) + static_cast<std::time_t>(g_nClockOffset.load()); }

void PinClock(std::time_t at) { g_nClockOffset.store(at ? static_cast<long long>(at - std::time(nullptr)) : 0); }

std::time_t ClockOffset() { return static_cast<std::time_t>(g_nClockOffset.load()); }
