// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-maintenance: backup, restore and recalculation over the benchmark data.
//
//   hyjf-bench-maintenance --large HOME [Google Benchmark flags]
//
// backup/large      the manual backup of the reference database (a copy of the file itself,
//                   its log written back first, into a new file beside the target, flushed,
//                   proved by opening it and renamed into place), written into a scratch
//                   folder of HOME and removed afterwards;
// backup_bare/large a plain copy of the database file, the yardstick: the least any
//                   backup must do;
// restore/large     the restore of such a backup (the copy and, at the same time on the other
//                   core, the check of every page of the backup; the flush, the exchange of
//                   the file and the reopening) into a scratch data home holding
//                   a copy of the reference database, so the reference file is never
//                   exchanged;
// restore_bare/large a plain copy of the backup file;
// recalculate/large the recalculation of all points from the history, committed as the
//                   program does. In the reference data every member's points already
//                   equal the history, so nothing but the scratch table changes; it is
//                   emptied again afterwards (untimed);
// recalculate_after_clearing/large the same after all points were cleared and committed
//                   (untimed), so every member with history is rewritten and the commit
//                   carries a million changed rows. The recalculation brings back the
//                   reference points, so the data end as they began;
// summary_rebuild/large the full recount of the summary tables (what clean-up and data
//                   initialisation do before they commit, and upgrade step 6 once), inside
//                   a transaction that is rolled back, so the data stay as they were.

#include "Options.h"
#include "maintenance/BackupService.h"
#include "maintenance/PointsService.h"
#include "platform/DataHome.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Summary.h"
#include "store/Upgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

QString largeHome;

QString scratchDir() {
    return QDir(largeHome).filePath(QStringLiteral("maintenance-scratch"));
}

std::unique_ptr<store::Database> openAt(const QString& path, benchmark::State& state) {
    auto db = std::make_unique<store::Database>();
    if (!db->open(path, store::defaultDatabasePassword())) {
        state.SkipWithError(qPrintable(QStringLiteral("cannot open ") + path));
        return nullptr;
    }
    return db;
}

bool copyOver(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

// The files a setup wrote go to the disk before the clock starts, so that neither an
// operation nor its yardstick pays for the write-back of what came before it.
void settle() {
    ::sync();
}

void backup(benchmark::State& state) {
    auto db = openAt(platform::DataHome(largeHome).databasePath(), state);
    if (!db)
        return;
    QDir().mkpath(scratchDir());
    const QString target = QDir(scratchDir()).filePath(QStringLiteral("b.bak"));
    maintenance::BackupService service(*db, store::defaultDatabasePassword());
    settle();
    for (auto _ : state) {
        if (!service.backUp(target)) {
            state.SkipWithError(qPrintable(service.lastError()));
            return;
        }
    }
    state.counters["MB"] = double(QFileInfo(target).size()) / (1 << 20);
}

void backupBare(benchmark::State& state) {
    QDir().mkpath(scratchDir());
    settle();
    const QString target = QDir(scratchDir()).filePath(QStringLiteral("copy.dat"));
    for (auto _ : state) {
        if (!copyOver(platform::DataHome(largeHome).databasePath(), target)) {
            state.SkipWithError("copy failed");
            return;
        }
    }
    QFile::remove(target);
}

// A scratch data home with a copy of the reference database and a backup of it.
bool prepareRestore(benchmark::State& state, QString* bak) {
    const platform::DataHome scratch(QDir(scratchDir()).filePath(QStringLiteral("home")));
    QDir().mkpath(QDir(scratch.dir()).filePath(QStringLiteral("Data")));
    *bak = QDir(scratchDir()).filePath(QStringLiteral("b.bak"));
    if (QFileInfo::exists(*bak)) {
        if (!copyOver(*bak, scratch.databasePath())) {
            state.SkipWithError("copy");
            return false;
        }
        settle();
        return true;
    }
    auto db = openAt(platform::DataHome(largeHome).databasePath(), state);
    if (!db || !maintenance::BackupService(*db, store::defaultDatabasePassword()).backUp(*bak)) {
        state.SkipWithError("cannot make the backup");
        return false;
    }
    if (!copyOver(*bak, scratch.databasePath())) {
        state.SkipWithError("copy");
        return false;
    }
    settle();
    return true;
}

void restore(benchmark::State& state) {
    QString bak;
    if (!prepareRestore(state, &bak))
        return;
    auto db = openAt(
        platform::DataHome(QDir(scratchDir()).filePath(QStringLiteral("home"))).databasePath(),
        state);
    if (!db)
        return;
    maintenance::BackupService service(*db, store::defaultDatabasePassword());
    for (auto _ : state) {
        if (!service.restore(bak)) {
            state.SkipWithError(qPrintable(service.lastError()));
            return;
        }
    }
}

void restoreBare(benchmark::State& state) {
    settle();
    const QString bak = QDir(scratchDir()).filePath(QStringLiteral("b.bak"));
    const QString target = QDir(scratchDir()).filePath(QStringLiteral("copy.dat"));
    for (auto _ : state) {
        if (!copyOver(bak, target)) {
            state.SkipWithError("copy failed (no backup made)");
            return;
        }
    }
    QFile::remove(target);
}

// With `cleared`, every member's points are set to zero first (untimed, committed), so
// that the recalculation rewrites every member that has history.
void recalculateWith(benchmark::State& state, bool cleared) {
    auto db = openAt(platform::DataHome(largeHome).databasePath(), state);
    if (!db)
        return;
    if (const store::Result upgraded = store::upgradeDatabase(*db); !upgraded) {
        state.SkipWithError(qPrintable(upgraded.message()));
        return;
    }
    maintenance::PointsService points(*db);
    qint64 ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cleared && !points.clearAll()) {
            state.SkipWithError("cannot clear");
            return;
        }
        state.ResumeTiming();
        const store::Result done = points.recalculate([&ticks] { ++ticks; });
        state.PauseTiming();
        if (!done) {
            state.SkipWithError(qPrintable(done.message()));
            return;
        }
        if (!db->execute(QStringLiteral("delete from temp"))) {
            state.SkipWithError("cannot empty the scratch table");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["ticks"] = double(ticks);
}

void recalculate(benchmark::State& state) {
    recalculateWith(state, false);
}

void recalculateAfterClearing(benchmark::State& state) {
    recalculateWith(state, true);
}

void summaryRebuild(benchmark::State& state) {
    auto db = openAt(platform::DataHome(largeHome).databasePath(), state);
    if (!db)
        return;
    const store::LargeWriteCache cache(*db, 256);
    for (auto _ : state) {
        store::Transaction tx(*db);
        if (!tx.ok() || !store::rebuildSummaries(*db)) {
            state.SkipWithError(qPrintable(db->lastError()));
            return;
        }
        state.PauseTiming();
        tx.rollback();
        state.ResumeTiming();
    }
}

} // namespace

BenchProgram benchProgram() {
    return {};
}

void registerBenchmarks(const BenchOptions& options) {
    largeHome = options.large;
    const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        registerWithCounters(name, fn, {"MB", "ticks"})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    };
    add("backup/large", backup);
    add("backup_bare/large", backupBare);
    add("restore/large", restore);
    add("restore_bare/large", restoreBare);
    add("recalculate/large", recalculate);
    add("recalculate_after_clearing/large", recalculateAfterClearing);
    add("summary_rebuild/large", summaryRebuild);
}

void finishBenchmarks() {
    QDir(scratchDir()).removeRecursively();
}
