// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-lists: the member list over the benchmark data sets.
//
//   hyjf-bench-lists --large HOME [--small HOME] [Google Benchmark flags]
//
// A HOME whose Config.ini names a database server is measured there.
//
// Each benchmark opens its database once, outside the timed part (the program keeps its
// connection open from start-up). What is timed is what the user waits for: loading the
// list and showing its first screen. The "bare" benchmarks run the same reads as plain
// statements, as the yardstick for the model.

#include "Options.h"
#include "platform/DataHome.h"
#include "store/Database.h"
#include "store/ListModel.h"
#include "store/ListQuery.h"
#include "store/ListSettings.h"
#include "store/NewDatabase.h"

#include "store/ui/SettingsListView.h"

#include <QApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int screenRows = 30; // rows of one screen of the member window
const QString members = QStringLiteral("hy");

QString largeHome;
QString smallHome;

// The home's database as the program opens it: its file, or the server its Config.ini names.
std::unique_ptr<store::Database> openHome(const QString& home, benchmark::State& state) {
    auto db = std::make_unique<store::Database>();
    const platform::DataHome dataHome(home);
    if (const store::Result opened =
            store::openHomeDatabase(*db, dataHome, store::defaultDatabasePassword());
        !opened) {
        state.SkipWithError(qPrintable(store::homeDatabaseName(dataHome) + QStringLiteral(": ") +
                                       opened.message()));
        return nullptr;
    }
    return db;
}

// Reads every shown cell of `count` rows from `first` on, as a view painting them would.
void readScreen(const store::ListModel& model, int first, int count) {
    const int columns = model.columnCount();
    for (int r = first; r < first + count && r < model.rowCount(); ++r)
        for (int c = 0; c < columns; ++c) {
            QVariant v = model.data(model.index(r, c));
            benchmark::DoNotOptimize(v);
        }
}

int columnOf(const store::ListModel& model, const QString& name) {
    for (int i = 0; i < model.columns().size(); ++i)
        if (model.columns().at(i).column == name)
            return i;
    return -1;
}

// The shown columns of the member list, each with `prefix` before it.
QStringList shownColumns(store::Database& db, const QString& prefix = {}) {
    QStringList names;
    const store::Fetched<QList<store::ListColumn>> shown = store::shownListColumns(db, members);
    if (shown)
        for (const store::ListColumn& c : *shown)
            names << prefix + c.column;
    return names;
}

// The select list of the member list as the model builds it: id and the shown columns.
QString memberSelect(store::Database& db) {
    return QStringLiteral("select id,") + shownColumns(db).join(QLatin1Char(',')) +
           QStringLiteral(" from hy");
}

void load(benchmark::State& state, store::ListModel& model, const store::ListQuery& query) {
    const store::Fetched<qint64> n = model.load(query);
    if (!n)
        state.SkipWithError(qPrintable(n.message()));
}

void sortBy(benchmark::State& state, store::ListModel& model, const QString& column,
            Qt::SortOrder order = Qt::AscendingOrder) {
    const store::Result sorted = model.sortBy(columnOf(model, column), order);
    if (!sorted)
        state.SkipWithError(qPrintable(sorted.message()));
}

void readRows(store::Database& db, const QString& sql, const store::Values& values = {}) {
    db.forEach(sql, values, [](const store::Row& row) { benchmark::DoNotOptimize(row); });
}

// The member window's first screen as the user sees it: the list view loads the list and
// paints the rows on screen. A long list gets its full row count from the event loop right
// after; that is timed separately below.
void firstScreen(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    store::SettingsListView view(*db);
    view.resize(1000, screenRows * 24);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const store::Fetched<qint64> n = view.load(store::ListQuery::all(members));
        view.repaint();
        benchmark::DoNotOptimize(n.ok());
        state.PauseTiming();
        while (view.model()->countPending())
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The same reads as plain statements: whether there is more than one page, and the page.
void firstScreenBare(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    const QString select = memberSelect(*db) + QStringLiteral(" order by id limit 200");
    for (auto _ : state) {
        QVariant n =
            db->scalar(QStringLiteral("select count(*) from (select 1 from hy limit 201)")).value();
        benchmark::DoNotOptimize(n);
        readRows(*db, select);
    }
}

// From loading the list until its full row count is known (status bar, scroll bar).
void rowCount(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    for (auto _ : state) {
        store::ListModel model(*db);
        model.setCounting(store::ListModel::Counting::AfterFirstScreen);
        load(state, model, store::ListQuery::all(members));
        while (model.countPending())
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(model.totalRows());
    }
}

void rowCountBare(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    for (auto _ : state) {
        QVariant n = db->scalar(QStringLiteral("select count(*) from hy")).value();
        benchmark::DoNotOptimize(n);
    }
}

// Times `step` on a member list that was loaded and showed its first screen outside the
// timed part.
template <typename Step>
void onLoadedList(benchmark::State& state, store::Database& db, Step step) {
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<store::ListModel>(db);
        load(state, *model, store::ListQuery::all(members));
        readScreen(*model, 0, screenRows);
        state.ResumeTiming();
        step(*model);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

void sortedByName(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    onLoadedList(state, *db, [&state](store::ListModel& model) {
        sortBy(state, model, QStringLiteral("hyxm"));
        readScreen(model, 0, screenRows);
    });
}

void sortedByNameBare(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    const QString select = memberSelect(*db) + QStringLiteral(" order by hyxm, id limit 30");
    for (auto _ : state)
        readRows(*db, select);
}

const QString nameCondition = QStringLiteral("hyxm like ?");
const store::Values nameValues{QStringLiteral("%张%")};

void searchByName(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    for (auto _ : state) {
        store::ListModel model(*db);
        load(state, model, store::ListQuery::filtered(members, nameCondition, nameValues));
        readScreen(model, 0, screenRows);
    }
}

void searchByNameBare(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    const QString select =
        memberSelect(*db) + QStringLiteral(" where hyxm like ? order by id limit 30");
    for (auto _ : state) {
        QVariant n =
            db->scalar(QStringLiteral("select count(*) from hy where hyxm like ?"), nameValues)
                .value();
        benchmark::DoNotOptimize(n);
        readRows(*db, select, nameValues);
    }
}

void lastScreen(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    onLoadedList(state, *db, [](store::ListModel& model) {
        readScreen(model, model.rowCount() - screenRows, screenRows);
    });
}

void lastScreenBare(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    const QString select = memberSelect(*db) + QStringLiteral(" order by id desc limit 30");
    for (auto _ : state)
        readRows(*db, select);
}

// A header click on the address and the first screen after it: the index on dz gives the
// order, so the first page is read from it (before it, every id was sorted first: 1.5 s).
void sortedByAddress(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    onLoadedList(state, *db, [&state](store::ListModel& model) {
        sortBy(state, model, QStringLiteral("dz"));
        readScreen(model, 0, screenRows);
    });
}

// The reads of that sort as plain statements: one page of members in the order of the
// index on the address.
void sortedByAddressBare(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    const QString page =
        memberSelect(*db) + QStringLiteral(" order by dz, id limit %1").arg(screenRows);
    for (auto _ : state)
        readRows(*db, page);
}

// Places further down the address-sorted list, each one not read before.
qint64 furtherDown(int iteration, qint64 rows) {
    return std::max<qint64>(0, (qint64(iteration) * 104729 + rows / 3) % rows - screenRows);
}

// A screen further down a list already sorted by address (the sort is not timed).
void sortedByAddressFurther(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    store::ListModel model(*db);
    load(state, model, store::ListQuery::all(members));
    sortBy(state, model, QStringLiteral("dz"));
    readScreen(model, 0, screenRows);
    int iteration = 0;
    for (auto _ : state)
        readScreen(model, int(furtherDown(++iteration, model.rowCount())), screenRows);
}

void sortedByAddressFurtherBare(benchmark::State& state, const QString* home) {
    auto db = openHome(*home, state);
    if (!db)
        return;
    const qint64 rows = db->scalar(QStringLiteral("select count(*) from hy"))->toLongLong();
    const QString page = memberSelect(*db) + QStringLiteral(" order by dz, id limit ? offset ?");
    int iteration = 0;
    for (auto _ : state) {
        // The pages the screen touches, each one counted off the index from the start.
        const qint64 first = furtherDown(++iteration, rows);
        const qint64 size = store::ListModel::pageSize;
        for (qint64 p = first / size; p <= (first + screenRows - 1) / size; ++p)
            readRows(*db, page, {size, p * size});
    }
}

void registerAll(int iterations) {
    auto add = [iterations](const char* name, void (*fn)(benchmark::State&, const QString*),
                            const QString& home) {
        benchmark::RegisterBenchmark(name, fn, &home)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations)
            ->UseRealTime();
    };
    add("first_screen/large", firstScreen, largeHome);
    add("first_screen_bare/large", firstScreenBare, largeHome);
    if (!smallHome.isEmpty()) {
        add("first_screen/small", firstScreen, smallHome);
        add("first_screen_bare/small", firstScreenBare, smallHome);
    }
    add("row_count/large", rowCount, largeHome);
    add("row_count_bare/large", rowCountBare, largeHome);
    add("sorted_by_name/large", sortedByName, largeHome);
    add("sorted_by_name_bare/large", sortedByNameBare, largeHome);
    add("sorted_by_address/large", sortedByAddress, largeHome);
    add("sorted_by_address_bare/large", sortedByAddressBare, largeHome);
    add("sorted_by_address_further/large", sortedByAddressFurther, largeHome);
    add("sorted_by_address_further_bare/large", sortedByAddressFurtherBare, largeHome);
    add("search_name/large", searchByName, largeHome);
    add("search_name_bare/large", searchByNameBare, largeHome);
    add("last_screen/large", lastScreen, largeHome);
    add("last_screen_bare/large", lastScreenBare, largeHome);
}

} // namespace

BenchProgram benchProgram() {
    return {.defaultIterations = 5};
}

void registerBenchmarks(const BenchOptions& options) {
    largeHome = options.large;
    smallHome = options.small;
    registerAll(options.iterations);
}

void finishBenchmarks() {}
