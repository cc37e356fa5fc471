// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-members-lookup: the member searches and the all-members list over the
// 1,000,000-member data set.
//
//   hyjf-bench-members-lookup --large HOME [--iterations N] [Google Benchmark flags]
//
// The database is opened once outside the timed part. What is timed is what the operator
// waits for: the list's first screen and its row count (the status bar), or the first page
// of the search pop-up. The "bare" benchmarks run the same reads as plain statements.

#include "Options.h"
#include "members/MemberLookup.h"
#include "platform/DataHome.h"
#include "store/Database.h"
#include "store/ListModel.h"
#include "store/ListQuery.h"
#include "store/ListSettings.h"
#include "store/NewDatabase.h"

#include <QCoreApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int screenRows = 30;
const QString members = QStringLiteral("hy");
// Cards of the data set are 8 digits from 80000001 on: about 330 of them start like this.
const QString cardStart = QStringLiteral("80012");
const QString nameText = QStringLiteral("张");

QString largeHome;

std::unique_ptr<store::Database> openHome(benchmark::State& state) {
    auto db = std::make_unique<store::Database>();
    const QString path = platform::DataHome(largeHome).databasePath();
    if (!db->open(path, store::defaultDatabasePassword())) {
        state.SkipWithError(qPrintable(QStringLiteral("cannot open ") + path));
        return nullptr;
    }
    return db;
}

void readScreen(const store::ListModel& model) {
    const int columns = model.columnCount();
    for (int r = 0; r < screenRows && r < model.rowCount(); ++r)
        for (int c = 0; c < columns; ++c) {
            QVariant v = model.data(model.index(r, c));
            benchmark::DoNotOptimize(v);
        }
}

// The list loaded with its full row count, then its first screen read.
void listWithCount(benchmark::State& state, const store::ListQuery& query) {
    auto db = openHome(state);
    if (!db)
        return;
    for (auto _ : state) {
        store::ListModel model(*db);
        model.setCounting(store::ListModel::Counting::AtOnce);
        const store::Fetched<qint64> n = model.load(query);
        if (!n) {
            state.SkipWithError(qPrintable(n.message()));
            return;
        }
        readScreen(model);
        benchmark::DoNotOptimize(model.totalRows());
    }
}

QString shownSelect(store::Database& db) {
    QStringList names;
    const auto shown = store::shownListColumns(db, members);
    if (shown)
        for (const store::ListColumn& c : *shown)
            names << c.column;
    return QStringLiteral("select id,") + names.join(QLatin1Char(',')) + QStringLiteral(" from hy");
}

void listWithCountBare(benchmark::State& state, const QString& condition,
                       const store::Values& values) {
    auto db = openHome(state);
    if (!db)
        return;
    const QString page = shownSelect(*db) + QStringLiteral(" where ") + condition +
                         QStringLiteral(" order by id limit 30");
    const QString count = QStringLiteral("select count(*) from hy where ") + condition;
    for (auto _ : state) {
        QVariant n = db->scalar(count, values).value();
        benchmark::DoNotOptimize(n);
        db->forEach(page, values, [](const store::Row& row) { benchmark::DoNotOptimize(row); });
    }
}

store::ListQuery containsQuery(const QString& column, const QString& text) {
    return store::ListQuery::filtered(members, store::containsCondition(column),
                                      {store::containsPattern(text)});
}

// The member window's quick search ("会员卡号" contains the text) through the contains
// condition this lookup builds.
void cardPrefix(benchmark::State& state) {
    listWithCount(state, containsQuery(QStringLiteral("hykh"), cardStart));
}
void cardPrefixBare(benchmark::State& state) {
    listWithCountBare(state, QStringLiteral("hykh like ?"),
                      {QLatin1Char('%') + cardStart + QLatin1Char('%')});
}

void nameSearch(benchmark::State& state) {
    listWithCount(state, containsQuery(QStringLiteral("hyxm"), nameText));
}
void nameSearchBare(benchmark::State& state) {
    listWithCountBare(state, QStringLiteral("hyxm like ?"),
                      {QLatin1Char('%') + nameText + QLatin1Char('%')});
}

// The fuzzy-search pop-up's first page (the panel reads further pages as it scrolls).
void popupName(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    members::MemberLookup lookup(*db);
    for (auto _ : state) {
        const auto hits = lookup.search(members::SearchField::Name, nameText);
        if (!hits) {
            state.SkipWithError(qPrintable(hits.message()));
            return;
        }
        benchmark::DoNotOptimize(hits->size());
    }
}

// All members with 100 to 200 points: first screen and the count in the status bar.
void pointsRange(benchmark::State& state) {
    members::MemberFilter filter;
    filter.byPoints = true;
    filter.pointsFrom = QStringLiteral("100");
    filter.pointsTo = QStringLiteral("200");
    const store::Fetched<store::ListQuery> query = members::MemberLookup::allMembersQuery(filter);
    if (!query) {
        state.SkipWithError(qPrintable(query.message()));
        return;
    }
    listWithCount(state, *query);
}
void pointsRangeBare(benchmark::State& state) {
    listWithCountBare(state, QStringLiteral("jf between ? and ?"), {100.0, 200.0});
}

void registerAll(int iterations) {
    auto add = [iterations](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations)
            ->UseRealTime();
    };
    add("card_prefix/large", cardPrefix);
    add("card_prefix_bare/large", cardPrefixBare);
    add("name_search/large", nameSearch);
    add("name_search_bare/large", nameSearchBare);
    add("popup_name/large", popupName);
    add("points_range/large", pointsRange);
    add("points_range_bare/large", pointsRangeBare);
}

} // namespace

BenchProgram benchProgram() {
    return {};
}

void registerBenchmarks(const BenchOptions& options) {
    largeHome = options.large;
    registerAll(options.iterations);
}

void finishBenchmarks() {}
