// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-sheets: spreadsheet export and member import over the benchmark data.
//
//   hyjf-bench-sheets --large HOME [Google Benchmark flags]
//
// export_members/large writes the first 100,000 members with all seventeen columns of the
// member list to an .xlsx file, reading the rows through the list model as the export window
// does. export_members_10k/large, run first, does the same for 10,000 members: the peak
// resident memory of both (counter peak_mb, the high-water mark of the resident set during
// the export; growth_mb its growth over the export) shows whether memory stays flat as the
// list grows.
//
// import_members/large imports 100,000 new members from an .xlsx file made beforehand
// (untimed), with every card check against the million members of the reference data; the
// counters read_ms and read_cpu_ms are the part spent reading the workbook. The import
// commits as the program does; the new members are deleted again afterwards (untimed), so
// the reference data end as they began.

#include "Options.h"
#include "members/MemberImport.h"
#include "platform/DataHome.h"
#include "platform/Spreadsheet.h"
#include "store/Database.h"
#include "store/ListModel.h"
#include "store/NewDatabase.h"
#include "store/Upgrade.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

QString largeHome;

// The CSV report needs every counter in every run: all benchmarks here name them all.
void declareCounters(benchmark::State& state) {
    for (const char* name :
         {"peak_mb", "growth_mb", "file_mb", "imported", "read_ms", "read_cpu_ms"})
        state.counters[name] = 0;
}

std::unique_ptr<store::Database> openHome(benchmark::State& state) {
    declareCounters(state);
    auto db = std::make_unique<store::Database>();
    const QString path = platform::DataHome(largeHome).databasePath();
    if (!db->open(path, store::defaultDatabasePassword())) {
        state.SkipWithError(qPrintable(QStringLiteral("cannot open ") + path));
        return nullptr;
    }
    return db;
}

// A field of /proc/self/status in MB, -1 when it cannot be read.
double statusMb(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                return parts.at(1).toDouble() / 1024.0; // kB
        }
    }
    return -1;
}

// Sets the high-water mark of the resident set back to the current size.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void exportMembers(benchmark::State& state, qint64 members) {
    auto db = openHome(state);
    if (!db)
        return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("members.xlsx"));
    double peak = 0;  // the resident set's high-water mark during the export
    double grown = 0; // and its growth over the export
    for (auto _ : state) {
        resetPeak();
        const double before = statusMb("VmRSS");
        store::ListModel model(*db);
        const store::Fetched<qint64> loaded = model.load(
            store::ListQuery::filtered(QStringLiteral("hy"), QStringLiteral("id <= ?"), {members}));
        if (!loaded || *loaded != members || model.columnCount() != 17) {
            state.SkipWithError("the member list did not load");
            return;
        }
        platform::SheetTable table;
        for (int c = 0; c < model.columnCount(); ++c)
            table.titles << model.headerData(c, Qt::Horizontal).toString();
        table.rows = model.rowCount();
        table.cell = [&model](qint64 r, int c) {
            return model.data(model.index(int(r), c)).toString();
        };
        const QString error = platform::writeSheet(path, table);
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        peak = std::max(peak, statusMb("VmHWM"));
        grown = std::max(grown, statusMb("VmHWM") - before);
    }
    state.counters["peak_mb"] = peak;
    state.counters["growth_mb"] = grown;
    state.counters["file_mb"] = double(QFile(path).size()) / (1024.0 * 1024.0);
}

void export100k(benchmark::State& state) {
    exportMembers(state, 100000);
}

void export10k(benchmark::State& state) {
    exportMembers(state, 10000);
}

void importMembers(benchmark::State& state) {
    constexpr qint64 members = 100000;
    auto db = openHome(state);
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
    members::MemberImport import(*db);
    const store::Fetched<QList<members::ImportField>> fields = import.fields();
    if (!fields) {
        state.SkipWithError("no member fields");
        return;
    }
    // A workbook as a shop fills it: every field, values of every kind.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("import.xlsx"));
    platform::SheetTable table;
    QList<int> mapping;
    for (const members::ImportField& f : *fields) {
        mapping << int(table.titles.size());
        table.titles << f.title;
    }
    table.rows = members;
    table.cell = [&fields](qint64 r, int c) -> QString {
        const QString& column = fields->at(c).column;
        const QString n = QString::number(r);
        if (column == QStringLiteral("hykh"))
            return QStringLiteral("IMP") + n;
        if (column == QStringLiteral("hyxm"))
            return QStringLiteral("导入会员") + n;
        if (column == QStringLiteral("srlx"))
            return QStringLiteral("公历");
        if (column == QStringLiteral("sr"))
            return QString::number(25000 + r % 10000); // a day serial
        if (column == QStringLiteral("qyrq"))
            return QStringLiteral("2024-03-05");
        if (column == QStringLiteral("jf"))
            return QString::number(r % 5000) + QStringLiteral(".5");
        if (column == QStringLiteral("tcbl") || column == QStringLiteral("ktgsbz"))
            return QStringLiteral("0");
        if (column == QStringLiteral("sjhm"))
            return QString::number(13900000000 + r);
        return column + n;
    };
    if (const QString error = platform::writeSheet(path, table); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // Where the reference data end: the imported members are taken out again after each
    // run (untimed), record numbering included.
    const qint64 lastId = db->scalar(QStringLiteral("select max(id) from hy"))->toLongLong();
    const QVariant sequence =
        db->scalar(QStringLiteral("select seq from sqlite_sequence where name='hy'")).value();
    qint64 imported = 0;
    for (auto _ : state) {
        // Reading the workbook is part of the import.
        QElapsedTimer readTimer;
        readTimer.start();
        const std::clock_t readCpu = std::clock();
        const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(path);
        if (!sheet) {
            state.SkipWithError("cannot read the workbook");
            return;
        }
        state.counters["read_ms"] = double(readTimer.elapsed());
        state.counters["read_cpu_ms"] = double(std::clock() - readCpu) * 1000.0 / CLOCKS_PER_SEC;
        // Committed in batches as the program does.
        const members::ImportOutcome outcome = import.run(*sheet, *fields, mapping);
        state.PauseTiming();
        imported = outcome.imported;
        store::Transaction undo(*db);
        const bool undone =
            undo.ok() && db->execute(QStringLiteral("delete from hy where id>?"), {lastId}) &&
            db->execute(QStringLiteral("update sqlite_sequence set seq=? where name='hy'"),
                        {sequence}) &&
            undo.commit();
        if (!outcome.ok() || !undone) {
            state.SkipWithError(qPrintable(undone ? outcome.reason : db->lastError()));
            return;
        }
        state.ResumeTiming();
    }
    state.counters["imported"] = double(imported);
}

} // namespace

BenchProgram benchProgram() {
    return {};
}

void registerBenchmarks(const BenchOptions& options) {
    largeHome = options.large;
    using Run = void (*)(benchmark::State&);
    const std::pair<const char*, Run> runs[] = {{"export_members_10k/large", export10k},
                                                {"export_members/large", export100k},
                                                {"import_members/large", importMembers}};
    for (const auto& [name, run] : runs)
        benchmark::RegisterBenchmark(name, run)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
}

void finishBenchmarks() {}
