// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-wallet: stored value over the reference data.
//
//   hyjf-bench-wallet --large HOME [--iterations N] [Google Benchmark flags]
//
// balance_payment_save: a purchase paid by balance as the purchase saves it: its
// transaction, the next document number, StoredValueService::pay for a member holding a
// balance, the counter set to the number, committed to disk. stored_value_liability: the
// liability report over every balance. The "_bare" benchmarks run the same reads and writes
// as plain statements. Everything the saves wrote is taken out again afterwards, so the data
// stay as they were.

#include "Options.h"
#include "platform/DataHome.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Text.h"
#include "store/WalletSchema.h"
#include "wallet/StoredValue.h"

#include <QDateTime>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Set by registerBenchmarks before a benchmark runs. It is a global because the registered
// functions receive nothing but the State.
QString largeHome;
const QString kOperator = u"bench"_s;
// 12.34, as a count of hundredths. The bare benchmark binds the same 1234 to its SQL, so both pay
// the same amount.
const store::Money kPaid = store::Money::fromHundredths(1234);

// Null means the error is already on the state through SkipWithError, so callers simply return.
std::unique_ptr<store::Database> openHome(benchmark::State& state) {
    auto db = std::make_unique<store::Database>();
    const QString path = platform::DataHome(largeHome).databasePath();
    if (!db->open(path, store::defaultDatabasePassword())) {
        state.SkipWithError(qPrintable(u"cannot open "_s + path));
        return nullptr;
    }
    return db;
}

// A member in the middle of the balances, card in use, no payment password.
qint64 payer(store::Database& db) {
    // The offset is half of all rows in czye, counted before the filter: with 1000 balances, the
    // first 500 matching members are skipped. Callers take 0 as no such member.
    return db
        .scalar(u"select c.hyid from czye c join hy h on h.id=c.hyid where h.ktgsbz=0 and "
                "c.zfmm='' order by c.hyid limit 1 offset (select count(*)/2 from czye)"_s)
        ->toLongLong();
}

// Puts the data back as they were: the ledger rows added since (the ledger refuses deletes,
// so its trigger steps aside meanwhile), the payer's balance, the document counters.
class Restore {
public:
    // The old values must be read before the balance is raised, or the destructor would write the
    // raised one back. At 1234 a payment, 100000000000 lasts for about 81 million payments.
    Restore(store::Database& db, qint64 member) : db_(db), member_(member) {
        // Ledger rows with a higher id count as the benchmark's own and are deleted at the end. An
        // empty ledger gives 0, so then every row goes.
        lastId_ = db_.scalar(u"select coalesce(max(id),0) from czmx"_s)->toLongLong();
        balance_ = db_.query(u"select bj,zs from czye where hyid=?"_s, {member_})
                       .value_or(store::Rows())
                       .value(0);
        counters_ = db_.query(u"select xm,nr from zdbh"_s).value_or(store::Rows());
        // Enough for every payment of the benchmark.
        (void)db_.execute(u"update czye set bj=100000000000 where hyid=?"_s, {member_});
    }
    // Runs on every way out of a benchmark, early returns included. Dropping the trigger,
    // deleting, and creating it again share one transaction with the restored values, so they are
    // committed together. The trigger's text comes from the schema list, so it is not repeated
    // here.
    ~Restore() {
        store::Transaction tx(db_);
        QString trigger;
        for (const QString& sql : store::storedValueSchema())
            if (sql.contains(u"czmx_no_delete"_s))
                trigger = sql;
        (void)db_.execute(u"drop trigger czmx_no_delete"_s);
        (void)db_.execute(u"delete from czmx where id>?"_s, {lastId_});
        (void)db_.execute(trigger);
        // Two values mean the constructor did read the row. Otherwise there is nothing to put back
        // and the balance is left alone.
        if (balance_.size() == 2)
            (void)db_.execute(u"update czye set bj=?, zs=? where hyid=?"_s,
                              {balance_[0], balance_[1], member_});
        // Writes back every counter that was read, not just the one the payments move.
        for (const store::Row& r : counters_)
            (void)db_.execute(u"update zdbh set nr=? where xm=?"_s, {r.value(1), r.value(0)});
        (void)tx.commit();
    }

private:
    // A reference, so the database must outlive this object.
    store::Database& db_;
    qint64 member_;
    qint64 lastId_ = 0;
    store::Row balance_;
    store::Rows counters_;
};

// The purchase's next number: above the last of both counter documents.
QString nextPurchaseDocument(store::Database& db) {
    qint64 last = 0;
    // Takes the larger of the two counters: with 120 and 135 stored, the next number is 136. Text
    // that is no number counts as 0.
    db.forEach(u"select nr from zdbh where xm=? or xm=?"_s, {u"消费单号"_s, u"兑换单号"_s},
               [&last](const store::Row& r) {
                   last = std::max(last, r.value(0).toString().toLongLong());
               });
    return store::documentNumber(last + 1);
}

void paymentSave(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    // Choosing the member and building Restore stand outside the loop, so they are not part of the
    // measured time.
    const qint64 member = payer(*db);
    if (member == 0) {
        state.SkipWithError("no member with a balance");
        return;
    }
    // Declared after db, so it is destroyed first, while the connection is still open.
    Restore restore(*db, member);
    wallet::StoredValueService service(*db);
    for (auto _ : state) {
        // One transaction for each iteration, so each measured payment includes its own commit.
        store::Transaction tx(*db);
        const QString document = nextPurchaseDocument(*db);
        const auto paid = service.pay(member, kPaid, document, wallet::newSaveKey(), kOperator,
                                      QDateTime::currentDateTime());
        if (!paid) {
            state.SkipWithError(qPrintable(paid.message()));
            return;
        }
        // Only this counter moves, yet the next iteration still gets a new number: from 120 and
        // 135 it becomes 136, and the next maximum gives 137. This relies on the document text
        // reading back as a number.
        if (!db->execute(u"update zdbh set nr=? where xm=?"_s, {document, u"消费单号"_s}) ||
            !tx.commit()) {
            state.SkipWithError("commit");
            return;
        }
        benchmark::DoNotOptimize(paid->principal);
    }
}

void paymentSaveBare(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    const qint64 member = payer(*db);
    if (member == 0) {
        state.SkipWithError("no member with a balance");
        return;
    }
    Restore restore(*db, member);
    // The SQL below calculates with whole hundredths, so the amount is bound as an integer.
    const qint64 fen = kPaid.hundredths();
    for (auto _ : state) {
        const QString at = store::timestampText(QDateTime::currentDateTime());
        const QString key = wallet::newSaveKey();
        store::Transaction tx(*db);
        const QString document = nextPurchaseDocument(*db);
        // The key is new, so this lookup should find nothing. It is here for its cost, and
        // DoNotOptimize keeps the result in use.
        auto earlier = db->query(u"select id from czmx where mjh=?"_s, {key});
        auto m = db->query(u"select id,hykh,hyxm,klb,sjhm,ktgsbz from hy where id=?"_s, {member});
        auto held = db->query(u"select bj,zs,zfmm,mmcw from czye where hyid=?"_s, {member});
        benchmark::DoNotOptimize(earlier);
        // The amounts are bound twice, first to subtract and then as the least that must be there,
        // so bj cannot fall below zero. The whole price comes from bj; zs gives 0.
        db->execute(u"update czye set bj=bj-?, zs=zs-? where hyid=? and bj>=? and zs>=?"_s,
                    {fen, 0, member, fen, 0});
        // Read after the update, because the ledger row stores the balances that remain after the
        // payment.
        auto after = db->query(u"select bj,zs from czye where hyid=?"_s, {member});
        // je holds the price as 1234 and bjbd the change as -1234. Card and name are copied from
        // the member row read above.
        db->execute(u"insert into czmx(hyid,hykh,hyxm,lx,je,bjbd,zsbd,bjye,zsye,zffs,dh,cxid,"
                    "mjh,bz,sj,jsr) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
                    {member, m->first().value(1), m->first().value(2), u"消费"_s, fen, -fen, 0,
                     after->first().value(0), after->first().value(1), QString(), document,
                     QVariant(), key, QString(), at, kOperator});
        db->execute(u"update zdbh set nr=? where xm=?"_s, {document, u"消费单号"_s});
        benchmark::DoNotOptimize(held);
        if (!tx.commit()) {
            state.SkipWithError("commit");
            return;
        }
    }
}

void liability(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    // The report only reads, so no Restore is needed.
    wallet::StoredValueService service(*db);
    for (auto _ : state) {
        const auto rows = service.liability();
        // An empty report counts as an error too, since its time would say nothing about the large
        // data.
        if (!rows || rows->isEmpty()) {
            state.SkipWithError(rows ? "no balances" : qPrintable(rows.message()));
            return;
        }
        benchmark::DoNotOptimize(rows->size());
    }
}

void liabilityBare(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    for (auto _ : state) {
        qint64 sum = 0;
        // The left join keeps balances without a member row; they fall in the '' group together
        // with members whose klb is null. Rows with nothing in bj or zs are left out.
        db->forEach(u"select coalesce(h.klb,''),count(*),sum(c.bj),sum(c.zs) from czye c "
                    "left join hy h on h.id=c.hyid where c.bj>0 or c.zs>0 "
                    "group by coalesce(h.klb,'')"_s,
                    {}, [&sum](const store::Row& r) { sum += r.value(2).toLongLong(); });
        benchmark::DoNotOptimize(sum);
    }
}

void registerAll(int iterations) {
    // The iteration count is fixed rather than chosen by the library. Real time is used because
    // waiting for the disk would not show in CPU time.
    auto add = [](const char* name, void (*fn)(benchmark::State&), int n) {
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(n)
            ->UseRealTime();
    };
    // Payments run twenty times as often as reports: with 5 iterations, 100 payments and 5
    // reports.
    add("balance_payment_save/large", paymentSave, iterations * 20);
    add("balance_payment_save_bare/large", paymentSaveBare, iterations * 20);
    add("stored_value_liability/large", liability, iterations);
    add("stored_value_liability_bare/large", liabilityBare, iterations);
}

} // namespace

BenchProgram benchProgram() {
    return {};
}

void registerBenchmarks(const BenchOptions& options) {
    largeHome = options.large;
    registerAll(options.iterations);
}

// Nothing to do: each Restore has already run when its benchmark returned.
void finishBenchmarks() {}
