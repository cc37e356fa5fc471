// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-dashboard: everything the dashboard window reads (the tiles and the twelve months
// of series, without the walk of the audit log, which runs in the background) over the
// 1,000,000-member data set (10,000,000 history rows up to 2025-06-30).
//
//   hyjf-bench-dashboard --large HOME [--iterations N] [Google Benchmark flags]
//
// The connection is opened once outside the timed part, as the window reads on the main
// connection. The "bare" benchmark runs the same reads as plain statements.

#include "Options.h"
#include "dashboard/DashboardService.h"
#include "platform/DataHome.h"
#include "store/Database.h"
#include "store/NewDatabase.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace Qt::Literals::StringLiterals;

const QDate today(2025, 6, 30); // the last day of the data set's history
QString largeHome;

std::unique_ptr<store::Database> openHome(benchmark::State& state) {
    const QString path = platform::DataHome(largeHome).databasePath();
    auto db = std::make_unique<store::Database>();
    if (!db->open(path, store::defaultDatabasePassword())) {
        state.SkipWithError(qPrintable(u"cannot open "_s + path));
        return nullptr;
    }
    return db;
}

void figures(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    dashboard::DashboardService service(*db);
    qsizetype top = 0;
    for (auto _ : state) {
        const store::Fetched<dashboard::Figures> f = service.figures(today);
        if (!f) {
            state.SkipWithError(qPrintable(f.message()));
            return;
        }
        top = f->topMembers.size();
        benchmark::DoNotOptimize(f->tiles.members);
    }
    state.counters["rows"] = double(top);
}

// The same reads as plain statements, for the day 2025-06-30: the months 2024-07 to 2025-06,
// the birthdays of 06-30 to 07-06 (lunar 06-06 to 06-12).
void figuresBare(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    const QString from = u"2024-07-01"_s;
    const QString to = u"2025-07-01"_s;
    const auto each = [&](const QString& sql, const store::Values& values) {
        db->forEach(sql, values, [](const store::Row& row) { benchmark::DoNotOptimize(row); });
    };
    for (auto _ : state) {
        each(u"select hys,jf,czbj,czzs from zhz where id=1"_s, {});
        for (const QString& since : {u"2025-05-31"_s, u"2025-04-01"_s, u"2025-01-01"_s})
            each(u"select (select coalesce(sum(rs),0) from hdrs where rq>?)+"
                 "(select coalesce(sum(rs),0) from hyhd where zhsj>=? and zhsj<?||char(1114111))"_s,
                 {since, since + u" 00:00:00"_s, since});
        const QString birthdays =
            u"select count(*) from hy where srlx=? and substr(sr, 6, 5) in (?,?,?,?,?,?,?)"_s;
        each(birthdays, {u"公历"_s, u"06-30"_s, u"07-01"_s, u"07-02"_s, u"07-03"_s, u"07-04"_s,
                         u"07-05"_s, u"07-06"_s});
        each(birthdays, {u"农历"_s, u"06-06"_s, u"06-07"_s, u"06-08"_s, u"06-09"_s, u"06-10"_s,
                         u"06-11"_s, u"06-12"_s});
        each(u"select substr(rq,1,7),sum(ff),sum(kc) from rjhz where rq>=? and rq<? "
             "group by substr(rq,1,7)"_s,
             {from, to});
        for (int month = 0; month < 12; ++month) {
            const QDate start = QDate(2024, 7, 1).addMonths(month);
            each(u"select count(*) from hy where qyrq>=? and qyrq<?"_s,
                 {start.toString(u"yyyy-MM-dd"_s), start.addMonths(1).toString(u"yyyy-MM-dd"_s)});
        }
        each(u"select yf,hthd from yhd where yf>=? and yf<?"_s, {u"2024-07"_s, u"2025-07"_s});
        each(u"select substr(rq,1,7),sum(cz),sum(xf) from czhz where rq>=? and rq<? "
             "group by substr(rq,1,7)"_s,
             {from, to});
        each(u"select klb,rs from lbrs where rs>0 order by rs desc,klb"_s, {});
        each(u"select d.hykh,(select hyxm from hy where hykh=d.hykh limit 1),d.xfje "
             "from hyhd d where d.xfje>0 order by d.xfje desc limit ?"_s,
             {20});
    }
}

} // namespace

BenchProgram benchProgram() {
    return {};
}

void registerBenchmarks(const BenchOptions& options) {
    largeHome = options.large;
    auto add = [&options](const char* name, void (*fn)(benchmark::State&)) {
        registerWithCounters(name, fn, {"rows"})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(options.iterations)
            ->UseRealTime();
    };
    add("dashboard/large", figures);
    add("dashboard_bare/large", figuresBare);
}

void finishBenchmarks() {}
