// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-counter: the counter's card check and its two saves over the reference data.
//
//   hyjf-bench-counter --large HOME [--iterations N] [Google Benchmark flags]
//
// A HOME whose Config.ini names a database server is measured there.
//
// card_check: every read behind one swipe (member with category, replaced cards, history
// summary, rules) for a hundred cards in turn. purchase_save: a purchase with three goods
// lines for a member with a referrer, committed to disk. redemption_save: two gift lines,
// committed. goods_names: the first page of the goods-name drop-down for an empty cell;
// goods_names_next: the page after the 10,000th name, as the list is scrolled on. The
// "_bare" benchmarks run the same reads and writes as plain statements.
// Everything the saves wrote is taken out again afterwards, so the data stay as they were.

#include "Options.h"
#include "counter/CounterService.h"
#include "platform/DataHome.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Text.h"
#include "wallet/StoredValue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Times the counter's reads and saves through CounterService and, for the card check and the two
// saves, beside the same work in plain SQL. registerBenchmarks stores the home path here before
// the library calls the benchmark functions, and each of them opens its own connection, picks its
// cards or gifts from the data and then enters the timed loop. A save benchmark creates a Restore
// before its first write; its destructor undoes the changes when the function ends, on an early
// return too. The database is declared before the Restore, so it is still open at that point.
QString largeHome;
const QString kOperator = u"bench"_s;

// The home's database as the program opens it: its file, or the server its Config.ini names.
std::unique_ptr<store::Database> openHome(benchmark::State& state) {
    // On failure the benchmark is marked as skipped with the home's name in the message, and the
    // null pointer tells the caller to return at once.
    auto db = std::make_unique<store::Database>();
    const platform::DataHome home(largeHome);
    if (const store::Result opened =
            store::openHomeDatabase(*db, home, store::defaultDatabasePassword());
        !opened) {
        state.SkipWithError(qPrintable(store::homeDatabaseName(home) + u": "_s + opened.message()));
        return nullptr;
    }
    return db;
}

// Returns the first column of each row as text, in the order of the query.
QStringList column(store::Database& db, const QString& sql) {
    QStringList out;
    db.forEach(sql, {}, [&out](const store::Row& r) { out << r.value(0).toString(); });
    return out;
}

// Puts the data back as they were before a save benchmark: rows added since, points of the
// members and stock of the gifts it touched, the two counters.
class Restore {
public:
    // Takes the snapshot, so it has to be built before the benchmark changes anything. For an
    // empty table the highest id is taken as 0, which makes every later row count as added. Points
    // and stock are stored at the same positions as their cards and gifts.
    Restore(store::Database& db, QStringList cards, QList<QStringList> gifts = {})
        : db_(db), cards_(std::move(cards)), gifts_(std::move(gifts)) {
        for (const QString& t : {u"lsjl"_s, u"xfjl"_s, u"lpsy"_s})
            lastIds_ << db_.scalar(u"select coalesce(max(id),0) from "_s + t)->toLongLong();
        for (const QString& card : cards_)
            points_ << db_.scalar(u"select jf from hy where hykh=?"_s, {card}).value();
        for (const QStringList& g : gifts_)
            stock_
                << db_.scalar(u"select sl from lp where lpmc=? and dw=?"_s, {g[0], g[1]}).value();
        // Keeps every row of zdbh. If the query fails the list is empty and the destructor leaves
        // the counters alone.
        counters_ = db_.query(u"select xm,nr from zdbh"_s).value_or(store::Rows());
    }
    ~Restore() {
        // One transaction holds the whole undo, so the history rows, points, stock and counters go
        // back together.
        store::Transaction tx(db_);
        // Same order as in the constructor, since lastIds_ is matched by position. The bcjl rows
        // must go first: they are found through the new lsjl rows, which the loop then deletes.
        // Rows are told apart by id alone, so nothing else should write to these tables while a
        // save benchmark runs.
        const QStringList tables{u"lsjl"_s, u"xfjl"_s, u"lpsy"_s};
        // The key rows of the saves measured go with their history rows.
        db_.execute(u"delete from bcjl where dh in (select dh from lsjl where id>?)"_s,
                    {lastIds_[0]});
        for (qsizetype i = 0; i < tables.size(); ++i)
            db_.execute(u"delete from "_s + tables[i] + u" where id>?"_s, {lastIds_[i]});
        // Writes back the stored values rather than subtracting what was added, so the number of
        // saves done does not matter.
        for (qsizetype i = 0; i < cards_.size(); ++i)
            db_.execute(u"update hy set jf=? where hykh=?"_s, {points_[i], cards_[i]});
        for (qsizetype i = 0; i < gifts_.size(); ++i)
            db_.execute(u"update lp set sl=? where lpmc=? and dw=?"_s,
                        {stock_[i], gifts_[i][0], gifts_[i][1]});
        for (const store::Row& r : counters_)
            db_.execute(u"update zdbh set nr=? where xm=?"_s, {r.value(1), r.value(0)});
        (void)tx.commit();
    }

private:
    store::Database& db_;
    QStringList cards_;
    QList<QStringList> gifts_;
    QList<qint64> lastIds_;
    store::Values points_;
    store::Values stock_;
    store::Rows counters_;
};

// A hundred cards from the middle of the register.
QStringList sampleCards(store::Database& db) {
    // The offset is half of all members, while the rows skipped are only those in use with a card
    // number. With 10,000 members it skips 5,000 matching rows and takes the next hundred; if
    // fewer match, the list is empty and the callers skip.
    return column(db, u"select hykh from hy where ktgsbz=0 and hykh<>'' order by id "
                      "limit 100 offset (select count(*)/2 from hy)"_s);
}

void cardCheck(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    // Read before the loop, so choosing the cards is not timed.
    const QStringList cards = sampleCards(*db);
    if (cards.isEmpty()) {
        state.SkipWithError("no members");
        return;
    }
    counter::CounterService service(*db);
    qsizetype i = 0;
    for (auto _ : state) {
        // Takes the cards in turn and starts over after the last. At the default of 300 iterations
        // a list of a hundred cards is gone through three times.
        const auto check = service.checkCard(cards[i++ % cards.size()]);
        if (!check) {
            state.SkipWithError(qPrintable(check.message()));
            return;
        }
        // Using a field of the result keeps the compiler from treating the check as dead work.
        benchmark::DoNotOptimize(check->visits);
    }
}

void cardCheckBare(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    const QStringList cards = sampleCards(*db);
    if (cards.isEmpty()) {
        state.SkipWithError("no members");
        return;
    }
    qsizetype i = 0;
    for (auto _ : state) {
        // Same order of cards as in cardCheck, so the two timings cover the same members.
        const QString card = cards[i++ % cards.size()];
        auto member = db->query(
            u"select h.id,h.hykh,h.klb,h.hyxm,h.xb,h.sfzh,h.sr,h.jf,h.dz,h.gddh,h.sjhm,h.qyrq,"
            "h.ktgsbz,h.tjrkh,h.tjrxm,h.tcbl,k.id,k.jfbl,k.lp,k.xj from hy h left join klb k "
            "on k.klb=h.klb and h.klb<>'' where h.hykh=? order by h.id limit 1"_s,
            {card});
        QVariant replaced = db->scalar(u"select count(*) from zsgs where jkh=?"_s, {card}).value();
        // The history is added up here row by row, so the time includes fetching each row and not
        // just a sum made by the database. Redemption rows are left out by their reason text.
        double sum = 0;
        db->forEach(u"select zjjf from lsjl where hykh=? and zjyy<>?"_s, {card, u"兑换积分"_s},
                    [&sum](const store::Row& r) { sum += r.value(0).toDouble(); });
        auto rules = db->query(u"select zdbk,jfgz from zdbk where id=1"_s);
        benchmark::DoNotOptimize(member);
        benchmark::DoNotOptimize(replaced);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(rules);
    }
}

// A member with a referrer and a category that earns points.
QString purchaser(store::Database& db) {
    // The exists clause makes sure that the referrer's card is itself in hy. purchaseSaveBare
    // depends on it, as it takes the first row of the referrer query without a check. The rates
    // above zero pick a member whose purchase can earn points and a commission.
    return db
        .scalar(u"select h.hykh from hy h join klb k on k.klb=h.klb where k.jfbl>0 and "
                "h.ktgsbz=0 and h.tjrkh<>'' and h.tcbl>0 and "
                "exists(select 1 from hy r where r.hykh=h.tjrkh) order by h.id limit 1"_s)
        ->toString();
}

void purchaseSave(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    const QString card = purchaser(*db);
    if (card.isEmpty()) {
        state.SkipWithError("no member with a referrer");
        return;
    }
    const QString referrer = db->scalar(u"select tjrkh from hy where hykh=?"_s, {card})->toString();
    // Both cards are listed because a purchase changes the points of the member and of the
    // referrer.
    Restore restore(*db, {card, referrer});
    counter::CounterService service(*db);
    // The third field is the total of the lines: 35.5 + 12 + 8.8 = 56.3. A change to a line has to
    // be carried over to it, and to the amounts in purchaseSaveBare.
    counter::GoodsForm form{card,
                            {{u"茶叶"_s, u"35.5"_s}, {u"毛巾"_s, u"12"_s}, {u"牙膏"_s, u"8.8"_s}},
                            u"56.3"_s,
                            QDate::currentDate()};
    for (auto _ : state) {
        form.key = wallet::newSaveKey(); // every save under a key of its own, as at the counter
        // The form is built once and only its key changes, so the loop times the save and the
        // making of a key, not the filling of the form.
        const auto saved = service.purchase(form, kOperator, QDateTime::currentDateTime());
        if (!saved) {
            state.SkipWithError(qPrintable(saved.message()));
            return;
        }
        benchmark::DoNotOptimize(saved->document);
    }
}

void purchaseSaveBare(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    const QString card = purchaser(*db);
    if (card.isEmpty()) {
        state.SkipWithError("no member with a referrer");
        return;
    }
    const QString referrer = db->scalar(u"select tjrkh from hy where hykh=?"_s, {card})->toString();
    Restore restore(*db, {card, referrer});
    // The same goods and amounts as in purchaseSave, paired by index.
    const QStringList goods{u"茶叶"_s, u"毛巾"_s, u"牙膏"_s};
    const double amounts[] = {35.5, 12, 8.8};
    for (auto _ : state) {
        const QString at = store::timestampText(QDateTime::currentDateTime());
        auto member = db->query(
            u"select h.id,h.hykh,h.klb,h.hyxm,h.xb,h.sfzh,h.sr,h.jf,h.dz,h.gddh,h.sjhm,h.qyrq,"
            "h.ktgsbz,h.tjrkh,h.tjrxm,h.tcbl,k.id,k.jfbl,k.lp,k.xj from hy h left join klb k "
            "on k.klb=h.klb and h.klb<>'' where h.hykh=? order by h.id limit 1"_s,
            {card});
        auto rules = db->query(u"select zdbk,jfgz from zdbk where id=1"_s);
        benchmark::DoNotOptimize(rules);
        // Fields are read by position in the select list above: 0 is the id, 3 the name, 7 the
        // points and 14 the referrer's name. A column added in the middle would shift them.
        const store::Row& m = member->first();
        // A fixed figure, a tenth of 56.3, and not worked out from the member's category. The
        // referrer's 0.56 below is a tenth of this, rounded to two places.
        const double points = 5.63;
        // Opened after the reads of member and rules, so it covers the number, the inserts and the
        // updates, which are committed as one.
        store::Transaction tx(*db);
        // The next number follows the higher of the two counters: 120 and 135 give 136. Only one
        // counter is written back, which is enough, as the next round again takes the higher one.
        qint64 last = 0;
        db->forEach(u"select nr from zdbh where xm=? or xm=?"_s, {u"消费单号"_s, u"兑换单号"_s},
                    [&last](const store::Row& r) {
                        last = std::max(last, r.value(0).toString().toLongLong());
                    });
        const QString dh = store::documentNumber(last + 1);
        db->execute(u"insert into lsjl(dh,hykh,hyxm,dhlp,fxj,zjjf,zjyy,sj,jsr) "
                    "values(?,?,?,?,?,?,?,?,?)"_s,
                    {dh, card, m.value(3), QString(), 0.0, points, u"购物消费"_s, at, kOperator});
        for (int i = 0; i < 3; ++i)
            db->execute(u"insert into xfjl(dh,hykh,hyxm,sp,xfjer,zjyy,sj,jsr) "
                        "values(?,?,?,?,?,?,?,?)"_s,
                        {dh, card, m.value(3), goods[i], amounts[i], u"购物消费"_s, at, kOperator});
        // Adds to the points read in this round, so repeated rounds build up on the member until
        // the Restore puts the first value back.
        db->execute(u"update hy set jf=? where id=?"_s,
                    {m.value(7).toDouble() + points, m.value(0)});
        db->execute(u"update zdbh set nr=? where xm=?"_s, {dh, u"消费单号"_s});
        // The referrer is read after the member's row was updated, inside the same transaction.
        auto ref =
            db->query(u"select id,jf from hy where hykh=? order by id limit 1"_s, {referrer});
        db->execute(u"update hy set jf=? where id=?"_s,
                    {ref->first().value(1).toDouble() + 0.56, ref->first().value(0)});
        db->execute(u"insert into lsjl(dh,hykh,hyxm,dhlp,fxj,zjjf,zjyy,sj,jsr) "
                    "values(?,?,?,?,?,?,?,?,?)"_s,
                    {dh, referrer, m.value(14), QString(), 0.0, 0.56,
                     u"消费提成,来源卡号:"_s + card, at, kOperator});
        // The commit is part of the timed work, as it is in a save at the counter.
        if (!tx.commit()) {
            state.SkipWithError("commit");
            return;
        }
    }
}

// What a redemption benchmark works on: one card and the gifts it takes. The first two texts of a
// gift also identify its row in lp, for the save and for the Restore.
struct Redeemer {
    QString card;
    QList<QStringList> gifts; // name, unit, points each
};

// A member whose category may take gifts, and the two cheapest gifts in stock.
Redeemer redeemer(store::Database& db) {
    Redeemer r;
    r.card = db.scalar(u"select h.hykh from hy h join klb k on k.klb=h.klb where k.lp=1 and "
                       "h.ktgsbz=0 order by h.id limit 1"_s)
                 ->toString();
    // Returns fewer than two gifts when stock is short; the callers check the size before they use
    // the list.
    db.forEach(u"select lpmc,dw,xyjf from lp where sl>0 order by xyjf limit 2"_s, {},
               [&r](const store::Row& row) {
                   r.gifts << QStringList{row.value(0).toString(), row.value(1).toString(),
                                          row.value(2).toString()};
               });
    return r;
}

void redemptionSave(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    // Choosing the member and the gifts happens outside the timed loop.
    const Redeemer r = redeemer(*db);
    if (r.gifts.size() < 2) {
        state.SkipWithError("no gifts in stock");
        return;
    }
    Restore restore(*db, {r.card}, r.gifts);
    // Gives the member points enough for all rounds, as each one takes some away. It has to stand
    // after the Restore, which would otherwise keep this figure as the original one.
    db->execute(u"update hy set jf=100000000 where hykh=?"_s, {r.card});
    counter::CounterService service(*db);
    QList<counter::GiftLine> lines;
    // One piece of each gift per save, so the default 60 saves take 60 off each stock before the
    // Restore puts it back.
    for (const QStringList& g : r.gifts)
        lines.append({g[0], g[1], u"1"_s, *store::Money::fromStored(g[2])});
    counter::RedemptionForm form{r.card, false, lines, {}, {}, QDate::currentDate()};
    for (auto _ : state) {
        // A new key for each round, so that no save repeats the key of the one before.
        form.key = wallet::newSaveKey();
        const auto saved = service.redeem(form, kOperator, QDateTime::currentDateTime());
        if (!saved) {
            state.SkipWithError(qPrintable(saved.message()));
            return;
        }
        benchmark::DoNotOptimize(saved->document);
    }
}

void redemptionSaveBare(benchmark::State& state) {
    auto db = openHome(state);
    if (!db)
        return;
    const Redeemer r = redeemer(*db);
    if (r.gifts.size() < 2) {
        state.SkipWithError("no gifts in stock");
        return;
    }
    Restore restore(*db, {r.card}, r.gifts);
    // As in redemptionSave, set only after the Restore has read the real points.
    db->execute(u"update hy set jf=100000000 where hykh=?"_s, {r.card});
    for (auto _ : state) {
        const QString at = store::timestampText(QDateTime::currentDateTime());
        auto member = db->query(
            u"select h.id,h.hykh,h.klb,h.hyxm,h.xb,h.sfzh,h.sr,h.jf,h.dz,h.gddh,h.sjhm,h.qyrq,"
            "h.ktgsbz,h.tjrkh,h.tjrxm,h.tcbl,k.id,k.jfbl,k.lp,k.xj from hy h left join klb k "
            "on k.klb=h.klb and h.klb<>'' where h.hykh=? order by h.id limit 1"_s,
            {r.card});
        const store::Row& m = member->first();
        // One piece of each of the two gifts, so gifts of 50 and 80 points cost 130. The history
        // row stores it as -130, and the member's points drop by the same amount.
        const double points = r.gifts[0][2].toDouble() + r.gifts[1][2].toDouble();
        store::Transaction tx(*db);
        // Numbers continue from the higher of the same two counters that purchaseSaveBare reads.
        qint64 last = 0;
        db->forEach(u"select nr from zdbh where xm=? or xm=?"_s, {u"消费单号"_s, u"兑换单号"_s},
                    [&last](const store::Row& row) {
                        last = std::max(last, row.value(0).toString().toLongLong());
                    });
        const QString dh = store::documentNumber(last + 1);
        db->execute(
            u"insert into lsjl(dh,hykh,hyxm,dhlp,fxj,zjjf,zjyy,sj,jsr) "
            "values(?,?,?,?,?,?,?,?,?)"_s,
            {dh, r.card, m.value(3), u"礼品"_s, 0.0, -points, u"兑换积分"_s, at, kOperator});
        db->execute(u"update hy set jf=? where id=?"_s,
                    {m.value(7).toDouble() - points, m.value(0)});
        db->execute(u"update zdbh set nr=? where xm=?"_s, {dh, u"消费单号"_s});
        // Each gift gets a row of its own under the shared number, and its stock goes down in the
        // same transaction. Rounding to two places keeps binary fractions from building up in sl
        // over many rounds.
        for (const QStringList& g : r.gifts) {
            db->execute(u"insert into lpsy(dh,hykh,hyxm,lpmc,dw,sl,rq,jsr) "
                        "values(?,?,?,?,?,?,?,?)"_s,
                        {dh, r.card, m.value(3), g[0], g[1], 1.0, QDate::currentDate(), kOperator});
            db->execute(u"update lp set sl=round(sl-?,2) where lpmc=? and dw=?"_s,
                        {1.0, g[0], g[1]});
        }
        if (!tx.commit()) {
            state.SkipWithError("commit");
            return;
        }
    }
}

// Times one page of names, from the start of the list or from further down. The page begins after
// a given name, so the pages before it have to be walked once to learn that name; this is done
// ahead of the loop and is not timed.
void goodsNames(benchmark::State& state, bool deep) {
    auto db = openHome(state);
    if (!db)
        return;
    counter::CounterService service(*db);
    QString after;
    if (deep) {
        // The last name of the twentieth page.
        for (int page = 0; page < 20; ++page) {
            // An empty page means the list ended before the twentieth page, so there is no deep
            // position to measure.
            const auto names = service.goodsNames({}, after);
            if (!names || names->isEmpty()) {
                state.SkipWithError("too few goods names");
                return;
            }
            // The last name of this page is where the next one starts.
            after = names->last();
        }
    }
    for (auto _ : state) {
        // The starting name does not change inside the loop, so each round fetches the same page.
        const auto names = service.goodsNames({}, after);
        if (!names || names->isEmpty()) {
            // An empty page has no error message of its own, so a fixed text is given; a failed
            // call reports its message.
            state.SkipWithError(names ? "no goods names" : qPrintable(names.message()));
            return;
        }
        benchmark::DoNotOptimize(names->size());
    }
}

// Registration takes a function with the state as its only argument, so each starting position has
// its own small wrapper.
void goodsNamesFirst(benchmark::State& state) {
    goodsNames(state, false);
}

void goodsNamesNext(benchmark::State& state) {
    goodsNames(state, true);
}

// Scales the option to the cost of the work: with the default of 3, a card check runs 300 times
// and a save or a page of names 60 times.
void registerAll(int iterations) {
    // The iteration count is fixed, so the library does not choose one itself. Real time is
    // measured because waiting for the disk or a server uses no processor time and would otherwise
    // be missed.
    auto add = [](const char* name, void (*fn)(benchmark::State&), int n) {
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(n)
            ->UseRealTime();
    };
    // The reads take well under a millisecond: many of them make one measurement.
    add("card_check/large", cardCheck, iterations * 100);
    add("card_check_bare/large", cardCheckBare, iterations * 100);
    // Saves run fewer times than the card checks, as each one ends in a commit.
    add("purchase_save/large", purchaseSave, iterations * 20);
    add("purchase_save_bare/large", purchaseSaveBare, iterations * 20);
    add("redemption_save/large", redemptionSave, iterations * 20);
    add("redemption_save_bare/large", redemptionSaveBare, iterations * 20);
    add("goods_names/large", goodsNamesFirst, iterations * 20);
    add("goods_names_next/large", goodsNamesNext, iterations * 20);
}

} // namespace

// Keeps the default number of iterations from BenchProgram.
BenchProgram benchProgram() {
    return {};
}

void registerBenchmarks(const BenchOptions& options) {
    // Has to be set before the benchmarks run, since openHome reads it; the functions registered
    // here take no path of their own.
    largeHome = options.large;
    registerAll(options.iterations);
}

// Nothing is left to do at the end: each save benchmark has undone its own writes by the time its
// function returned.
void finishBenchmarks() {}
