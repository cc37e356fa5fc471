// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-members-register: the member register over the benchmark data.
//
//   hyjf-bench-members-register --large HOME [Google Benchmark flags]
//
// The conversion of mobile numbers into card numbers writes every member. Each iteration
// runs it inside an outer transaction that is rolled back afterwards (untimed), so the
// reference data stays as it was; what is timed is the whole conversion up to the point
// where it would commit. A reference file of an older layout is first brought up to date as
// the program does at start-up (its card-number indexes), inside one more transaction that
// is rolled back at the end. The "bare" benchmark is one plain "update hy set hykh=sjhm" under
// the same conditions, the yardstick for the checks the conversion adds.

#include "Options.h"
#include "members/MemberService.h"
#include "platform/DataHome.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Upgrade.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

QString largeHome;

std::unique_ptr<store::Database> openHome(const QString& home, benchmark::State& state) {
    auto db = std::make_unique<store::Database>();
    const QString path = platform::DataHome(home).databasePath();
    if (!db->open(path, store::defaultDatabasePassword())) {
        state.SkipWithError(qPrintable(QStringLiteral("cannot open ") + path));
        return nullptr;
    }
    return db;
}

// Runs `write` once per iteration inside a transaction that is rolled back untimed.
template <typename F> void rolledBack(benchmark::State& state, F&& write) {
    auto db = openHome(largeHome, state);
    if (!db)
        return;
    store::Transaction outer(*db); // never committed: the file stays as it was
    if (!outer.ok()) {
        state.SkipWithError("cannot begin a transaction");
        return;
    }
    if (const store::Result upgraded = store::upgradeDatabase(*db); !upgraded) {
        state.SkipWithError(qPrintable(upgraded.message()));
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto tx = std::make_unique<store::Transaction>(*db);
        if (!tx->ok()) {
            state.SkipWithError("cannot begin a transaction");
            return;
        }
        state.ResumeTiming();
        if (!write(*db)) {
            state.SkipWithError("the write failed");
            return;
        }
        state.PauseTiming();
        tx.reset(); // rolls back
        state.ResumeTiming();
    }
}

void convertAll(benchmark::State& state) {
    qint64 converted = 0;
    rolledBack(state, [&converted](store::Database& db) {
        const store::Fetched<members::Conversion> done = members::MemberService(db).convertAll();
        if (done)
            converted = done->converted;
        return done.ok();
    });
    state.counters["converted"] = double(converted);
}

void convertAllBare(benchmark::State& state) {
    rolledBack(state, [](store::Database& db) {
        // With the page cache the conversion sets for itself.
        return db.execute(QStringLiteral("PRAGMA cache_size = -262144")) &&
               db.execute(QStringLiteral("update hy set hykh=sjhm")) &&
               db.execute(QStringLiteral("PRAGMA cache_size = -2000"));
    });
}

} // namespace

BenchProgram benchProgram() {
    return {};
}

void registerBenchmarks(const BenchOptions& options) {
    largeHome = options.large;
    benchmark::RegisterBenchmark("convert_all/large", convertAll)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("convert_all_bare/large", convertAllBare)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
}

void finishBenchmarks() {}
