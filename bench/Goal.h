// A benchmark figure with its goal. Every figure is a ratio to a baseline doing the same work in the
// same run; scripts/bench reads the pair ("name" and "name_goal") and prints whether the goal is met.
#pragma once

#include <benchmark/benchmark.h>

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
