// A benchmark figure with its goal. Every figure is a ratio to a baseline doing the same work in the
// same run; scripts/bench reads the pair ("name" and "name_goal") and prints whether the goal is met.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

// Goal: the ratio may be at most this.
inline void ReportRatio(benchmark::State& state, const std::string& name, double ratio, double goal)
{
    state.counters[name] = ratio;
    state.counters[name + "_goal"] = goal;
}

// A ratio shown without a goal (for reading only).
inline void ReportRatio(benchmark::State& state, const std::string& name, double ratio)
{
    state.counters[name] = ratio;
}

// The calling thread's CPU time, in seconds: with both sides of a ratio run on this thread, other load
// on the machine does not enter the ratio (page faults the work takes still count).
inline double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// the calling thread's CPU time of a piece of work, in seconds
template <class Fn>
double CpuSeconds(Fn&& fn)
{
    const double t0 = ThreadSeconds();
    fn();
    return ThreadSeconds() - t0;
}

// the wall time of a piece of work, in seconds
template <class Fn>
double TimedSeconds(Fn&& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
