// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-cli: the command line's backup over the benchmark data.
//
//   hyjf-bench-cli --large HOME [Google Benchmark flags]
//
// cli_backup/large      `hyjf-cli --home HOME backup FILE`, run in-process through the same
//                       function as the executable's main(): the single-copy mark taken, the
//                       password read from Config.ini, the database opened and the program's
//                       backup made (the log written back, writers held off, the file copied,
//                       flushed, proved by opening it and renamed into place) into a scratch
//                       folder of HOME, removed afterwards;
// cli_backup_bare/large a plain copy of the database file, the yardstick.

#include "cli/Cli.h"
#include "Options.h"
#include "platform/DataHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

QString largeHome;

QString scratchDir() {
    return QDir(largeHome).filePath(QStringLiteral("cli-scratch"));
}

// The files a setup wrote go to the disk before the clock starts (see the maintenance
// benchmark): neither the backup nor its yardstick pays for earlier write-back.
void settle() {
    ::sync();
}

void cliBackup(benchmark::State& state) {
    QDir().mkpath(scratchDir());
    const QString target = QDir(scratchDir()).filePath(QStringLiteral("b.bak"));
    const QStringList args{QStringLiteral("hyjf-cli"), QStringLiteral("--home"), largeHome,
                           QStringLiteral("backup"), target};
    settle();
    for (auto _ : state) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const int code = cli::run(args, largeHome, {outStream, errStream, false});
        if (code != cli::kOk) {
            errStream.flush();
            state.SkipWithError(qPrintable(err));
            return;
        }
        state.PauseTiming();
        QFile::remove(target);
        settle();
        state.ResumeTiming();
    }
    state.counters["MB"] =
        double(QFileInfo(platform::DataHome(largeHome).databasePath()).size()) / (1 << 20);
}

void cliBackupBare(benchmark::State& state) {
    QDir().mkpath(scratchDir());
    const QString target = QDir(scratchDir()).filePath(QStringLiteral("copy.dat"));
    settle();
    for (auto _ : state) {
        if (!QFile::copy(platform::DataHome(largeHome).databasePath(), target)) {
            state.SkipWithError("copy failed");
            return;
        }
        state.PauseTiming();
        QFile::remove(target);
        settle();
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
        registerWithCounters(name, fn, {"MB"})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    };
    add("cli_backup/large", cliBackup);
    add("cli_backup_bare/large", cliBackupBare);
}

void finishBenchmarks() {
    QDir(scratchDir()).removeRecursively();
}
