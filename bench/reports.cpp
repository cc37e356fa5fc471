// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-reports: the points history totals and the reminders over the
// 1,000,000-member data set (10,000,000 history rows up to 2025-06-30).
//
//   hyjf-bench-reports --large HOME [--iterations N] [Google Benchmark flags]
//
// The connections are opened once outside the timed part (a history window opens the
// connection of its totals worker once, at its first count). The "bare" benchmarks run the
// same reads as plain statements. Totals of whole days and of everything read the day
// summaries (rjhz); the lost-customer list reads the last activity per card (hyhd): its
// count and first screen, as the window shows them; lost_customers_all reads every row.

#include "Options.h"
#include "platform/DataHome.h"
#include "reports/History.h"
#include "reports/Reminders.h"
#include "store/Database.h"
#include "store/NewDatabase.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;

const QDate today(2025, 6, 30); // the last day of the data set's history
const QString card = u"80300001"_s;
QString largeHome;

QString databasePath() {
    return platform::DataHome(largeHome).databasePath();
}

std::unique_ptr<store::Database> openHome(benchmark::State& state) {
    auto db = std::make_unique<store::Database>();
    if (!db->open(databasePath(), store::defaultDatabasePassword())) {
        state.SkipWithError(qPrintable(u"cannot open "_s + databasePath()));
        return nullptr;
    }
    return db;
}

reports::HistoryFilter lastMonth() {
    return {true, QDate(2025, 6, 1), today, 0, {}};
}

// What the status bar waits for: the totals, counted on a connection of their own.
void totals(benchmark::State& state, const store::ListQuery& query) {
    auto db = openHome(state);
    if (!db)
        return;
    if (!reports::countTotals(*db, reports::PointsHistory::forCard(card))) {
        state.SkipWithError("cannot count");
        return;
    }
    for (auto _ : state) {
        const store::Fetched<reports::Totals> t = reports::countTotals(*db, query);
        if (!t) {
            state.SkipWithError(qPrintable(t.message()));
            return;
        }
        benchmark::DoNotOptimize(t->count);
    }
}

void totalsBare(benchmark::State& state, const QString& condition, const store::Values& values,
                const QString& table = u"lsjl"_s) {
    auto db = openHome(state);
    if (!db)
        return;
    const QString sums = table == u"lsjl"_s ? u"count(*),sum(zjjf)"_s : u"sum(bs),sum(jf)"_s;
    const QString sql = u"select "_s + sums + u" from "_s + table +
                        (condition.isEmpty() ? QString() : u" where "_s + condition);
    for (auto _ : state) {
        QVariant n = db->scalar(sql, values).value();
        benchmark::DoNotOptimize(n);
    }
}

void historyMonth(benchmark::State& state) {
    totals(state, reports::PointsHistory::query(lastMonth()));
}
void historyMonthBare(benchmark::State& state) {
    totalsBare(state, u"rq between ? and ?"_s, {u"2025-06-01"_s, u"2025-06-30"_s}, u"rjhz"_s);
}
void historyCard(benchmark::State& state) {
    totals(state, reports::PointsHistory::forCard(card));
}
void historyCardBare(benchmark::State& state) {
    totalsBare(state, u"hykh=?"_s, {card});
}
void historyAll(benchmark::State& state) {
    totals(state, reports::PointsHistory::query({}));
}
void historyAllBare(benchmark::State& state) {
    totalsBare(state, {}, {}, u"rjhz"_s);
}

void birthdays(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    reports::Reminders reminders(*db);
    for (auto _ : state) {
        const auto rows = reminders.birthdays(today, 5);
        if (!rows) {
            state.SkipWithError(qPrintable(rows.message()));
            return;
        }
        benchmark::DoNotOptimize(rows->size());
    }
    state.counters["rows"] = double(reminders.birthdays(today, 5)->size());
}

// The same rows as plain statements: the month-days of 2025-06-30 to 07-05 for both kinds
// (lunar 06-06 to 06-11).
void birthdaysBare(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    const QString sql = u"select id,hykh,hyxm,srlx,sr,jf,gddh,sjhm from hy where srlx=? and "
                        "substr(sr, 6, 5) in (?,?,?,?,?,?)"_s;
    const store::Values solar{u"公历"_s,  u"06-30"_s, u"07-01"_s, u"07-02"_s,
                              u"07-03"_s, u"07-04"_s, u"07-05"_s};
    const store::Values lunar{u"农历"_s,  u"06-06"_s, u"06-07"_s, u"06-08"_s,
                              u"06-09"_s, u"06-10"_s, u"06-11"_s};
    for (auto _ : state)
        for (const store::Values& values : {solar, lunar})
            db->forEach(sql, values, [](const store::Row& row) { benchmark::DoNotOptimize(row); });
}

// The window's first screen: the count, then the first page.
void lostCustomers(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    qint64 rows = 0;
    for (auto _ : state) {
        reports::LostCustomerPages pages(*db, today, 6);
        const auto counted = pages.count();
        const auto first = pages.page(0, 0, 200);
        if (!counted || !first) {
            state.SkipWithError("cannot read the lost customers");
            return;
        }
        rows = *counted;
        benchmark::DoNotOptimize(first->size());
    }
    state.counters["rows"] = double(rows);
}
void lostCustomersBare(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    const QString since = u"2024-12-30 00:00:00"_s;
    for (auto _ : state) {
        QVariant n = db->scalar(u"select sum(rs) from hyhd where zhsj<?"_s, {since}).value();
        benchmark::DoNotOptimize(n);
        db->forEach(u"select h.id,h.hykh,h.hyxm,h.gddh,h.sjhm,d.zhsj from hy h cross join "
                    "hyhd d on d.hykh=h.hykh where d.zhsj<? order by h.id limit 200"_s,
                    {since}, [](const store::Row& row) { benchmark::DoNotOptimize(row); });
    }
}

void lostCustomersAll(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    reports::Reminders reminders(*db);
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto lost = reminders.lostCustomers(today, 6);
        if (!lost) {
            state.SkipWithError(qPrintable(lost.message()));
            return;
        }
        rows = lost->size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
void lostCustomersAllBare(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    const QString sql = u"select h.id,h.hykh,h.hyxm,h.gddh,h.sjhm,d.zhsj from hy h cross join "
                        "hyhd d on d.hykh=h.hykh where d.zhsj<? order by h.id"_s;
    for (auto _ : state)
        db->forEach(sql, {u"2024-12-30 00:00:00"_s},
                    [](const store::Row& row) { benchmark::DoNotOptimize(row); });
}

void registerAll(int iterations) {
    auto add = [iterations](const char* name, void (*fn)(benchmark::State&)) {
        registerWithCounters(name, fn, {"rows"})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations)
            ->UseRealTime();
    };
    add("history_month/large", historyMonth);
    add("history_month_bare/large", historyMonthBare);
    add("history_card/large", historyCard);
    add("history_card_bare/large", historyCardBare);
    add("history_all/large", historyAll);
    add("history_all_bare/large", historyAllBare);
    add("birthdays/large", birthdays);
    add("birthdays_bare/large", birthdaysBare);
    add("lost_customers/large", lostCustomers);
    add("lost_customers_bare/large", lostCustomersBare);
    add("lost_customers_all/large", lostCustomersAll);
    add("lost_customers_all_bare/large", lostCustomersAllBare);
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
