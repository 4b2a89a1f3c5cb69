// A benchmark figure with its goal. Every figure is a ratio to a baseline doing the same work in the
// same run; scripts/bench reads the pair ("name" and "name_goal") and prints whether the goal is met.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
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

// the wall time of a piece of work, in seconds
template <class Fn>
double TimedSeconds(Fn&& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
