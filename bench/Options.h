// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The command line of a benchmark program: our own options first, the rest for Google
// Benchmark.
struct BenchOptions {
    QString large;  // --large HOME: the reference data set
    QString small;  // --small HOME: the small set, where a benchmark compares the two
    int iterations; // --iterations N: iterations per repetition of the list benchmarks
    std::vector<char*> rest;
};

// Reads the options; without --large it prints the usage of `program` and returns false.
inline bool readBenchOptions(int argc, char** argv, const char* program, BenchOptions& out,
                             int defaultIterations = 3) {
    out.iterations = defaultIterations;
    out.rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QStringLiteral("--large") && i + 1 < argc)
            out.large = QString::fromLocal8Bit(argv[++i]);
        else if (a == QStringLiteral("--small") && i + 1 < argc)
            out.small = QString::fromLocal8Bit(argv[++i]);
        else if (a == QStringLiteral("--iterations") && i + 1 < argc)
            out.iterations = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else
            out.rest.push_back(argv[i]);
    }
    if (out.large.isEmpty()) {
        std::fprintf(stderr,
                     "usage: %s --large HOME [--small HOME] [--iterations N] [benchmark flags]\n",
                     program);
        return false;
    }
    return true;
}

// Hands the remaining flags to Google Benchmark and runs every registered benchmark.
inline void runBenchmarks(BenchOptions& options) {
    int count = int(options.rest.size());
    benchmark::Initialize(&count, options.rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// Registers `fn` so that each of `counters` is in every run, at zero unless `fn` sets it:
// Google Benchmark's CSV report aborts when a counter first appears in a later run.
inline benchmark::internal::Benchmark* registerWithCounters(const char* name,
                                                            void (*fn)(benchmark::State&),
                                                            std::vector<std::string> counters) {
    return benchmark::RegisterBenchmark(name, [fn, counters](benchmark::State& state) {
        for (const std::string& counter : counters)
            state.counters[counter] = 0;
        fn(state);
    });
}

// What each benchmark program defines; the one main() of all of them (Main.cpp) reads the
// options, calls registerBenchmarks, runs what it registered and then finishBenchmarks.
// A program whose benchmarks show windows is built with HYJF_BENCH_WIDGETS.
struct BenchProgram {
    int defaultIterations = 3; // --iterations when not given
};
BenchProgram benchProgram();
void registerBenchmarks(const BenchOptions& options);
void finishBenchmarks();
