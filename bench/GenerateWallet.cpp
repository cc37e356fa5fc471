// SPDX-License-Identifier: GPL-3.0-or-later
// The data generator's share of stored value and count cards (see GenerateWallet.h).

#include "GenerateWallet.h"

#include "platform/Rng.h"
#include "store/Database.h"
#include "store/Text.h"
#include "store/WalletSchema.h"

#include <QDate>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using platform::Rng;

// Fills the wallet tables for a spread of existing members, in amounts of fen. addWalletShare
// counts what is there and calls addBalances and addCountCards only where nothing is held yet.
// Both pick members through holders, draw from a generator seeded with the member's id, and write
// through a Batch, which holds the open transaction. Document numbers continue from the counters
// in zdbh, read at the start and written back once all rows are in. The running balance is kept in
// local variables, so a ledger row and the final balance row come from the same figures.
const QString kAdmin = u"Admin"_s;
const QDate kFirstDay(2024, 1, 1);
constexpr int kDays = 540; // up to the end of the history

// Statements in transactions of 50,000 rows; the first failure ends the program's work.
class Batch {
public:
    // Opens the first transaction at once, so rows run before the first commit already belong to
    // one.
    explicit Batch(store::Database& db) : db_(db) { tx_.emplace(db_); }
    bool run(const QString& sql, const store::Values& values) {
        if (!db_.execute(sql, values)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(db_.lastError()));
            return false;
        }
        // The 50,000th statement commits and a new transaction follows; when that commit fails
        // none is opened and the caller has to stop.
        if (++pending_ >= 50'000) {
            if (!commit())
                return false;
            tx_.emplace(db_);
        }
        return true;
    }
    bool commit() {
        // An empty tx_ counts as failure. The transaction object is dropped whether or not the
        // commit worked, so run() can put a new one in its place. After the final commit() no
        // transaction is open, which is why it comes after the last run().
        const bool ok = tx_ && tx_->commit();
        tx_.reset();
        pending_ = 0;
        if (!ok)
            std::fprintf(stderr, "commit: %s\n", qPrintable(db_.lastError()));
        return ok;
    }

private:
    store::Database& db_;
    std::optional<store::Transaction> tx_;
    qint64 pending_ = 0;
};

struct Holder {
    qint64 id;
    QString card;
    QString name;
};

// Gives -1 when the query fails, so that a caller can tell failure from an empty table, which
// gives 0.
qint64 count(store::Database& db, const QString& sql) {
    const store::Fetched<QVariant> n = db.scalar(sql);
    return n ? n->toLongLong() : -1;
}

// Every `stride`-th member in use, from `offset` on, at most `limit` of them.
QList<Holder> holders(store::Database& db, qint64 stride, qint64 offset, qint64 limit) {
    // The members are collected in full before the caller writes its first row. Offset must be
    // below stride, or no id leaves that remainder: stride 10 and offset 3 pick ids 3, 13, 23 and
    // so on. Ids that are missing or not in use are not replaced, so fewer than limit may come
    // back.
    QList<Holder> out;
    db.forEach(
        u"select id,hykh,hyxm from hy where ktgsbz=0 and id % ? = ? order by id limit ?"_s,
        {stride, offset, limit}, [&out](const store::Row& r) {
            out.append({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString()});
        });
    return out;
}

// The counter is kept as text; text that is no number reads as 0, and numbering then starts at 1.
qint64 counterValue(store::Database& db, const QString& name) {
    return db.scalar(u"select nr from zdbh where xm=?"_s, {name})->toString().toLongLong();
}

// Day 0 is kFirstDay, so day 31 is 2024-02-01. The time is drawn anew on each call, so two rows of
// one day can differ in time.
QString stamp(int day, Rng& r) {
    return store::timestampText(kFirstDay.addDays(day),
                                QTime(int(r.between(8, 21)), int(r.below(60)), int(r.below(60))));
}

bool addBalances(store::Database& db, qint64 wanted, qint64 members) {
    // The inner max avoids a division by zero when none are wanted, the outer one keeps the stride
    // at 1 or more when more are wanted than exist. With 1000 members and 100 wanted the stride is
    // 10. The offset is reduced by the stride to stay a possible remainder.
    const qint64 stride = std::max<qint64>(1, members / std::max<qint64>(1, wanted));
    const QList<Holder> chosen = holders(db, stride, 3 % stride, wanted);
    qint64 rechargeNo = counterValue(db, store::kStoredValueCounter);
    qint64 purchaseNo = counterValue(db, u"消费单号"_s);
    const QString ledger =
        u"insert into czmx(hyid,hykh,hyxm,lx,je,bjbd,zsbd,bjye,zsye,zffs,dh,cxid,mjh,bz,sj,jsr) "
        "values(?,?,?,?,?,?,?,?,?,?,?,NULL,?,'',?,?)"_s;
    const QString ways[] = {u"现金"_s, u"微信"_s, u"支付宝"_s, u"银行卡"_s};
    Batch batch(db);
    qint64 rows = 0;
    for (const Holder& h : chosen) {
        // Seeding by id makes a member's draws independent of how many others were chosen.
        Rng r(0xca5e0000ull + quint64(h.id));
        qint64 bj = 0, zs = 0;
        // Starting in the first half leaves room for the steps added below: at most 269, plus two
        // rounds of 50 days, plus 20 for the last payments, gives day 389, inside kDays.
        int day = int(r.below(kDays / 2));
        const int recharges = int(r.between(1, 3));
        for (int k = 0; k < recharges; ++k) {
            // A recharge (5 % bonus), then up to two payments, principal first.
            const qint64 amount = r.between(2, 40) * 5000;
            // Exact in whole fen, as amounts are multiples of 5000: 10000 gives 500.
            const qint64 bonus = amount * 50 / 1000;
            bj += amount;
            zs += bonus;
            if (!batch.run(ledger, {h.id, h.card, h.name, u"充值"_s, amount, amount, bonus, bj, zs,
                                    ways[r.below(4)], store::documentNumber(++rechargeNo),
                                    u"gen-%1"_s.arg(++rows), stamp(day, r), kAdmin}))
                return false;
            const int payments = int(r.below(3));
            for (int p = 0; p < payments && bj + zs > 0; ++p) {
                day += int(r.between(1, 10));
                // A payment is capped at what is left, so neither part goes below zero. With
                // principal 10000, bonus 500 and 10200 to pay, 10000 comes from principal and 200
                // from the bonus, leaving 0 and 300.
                const qint64 paid = std::min(bj + zs, r.between(500, 30000));
                const qint64 fromPrincipal = std::min(bj, paid);
                bj -= fromPrincipal;
                zs -= paid - fromPrincipal;
                if (!batch.run(ledger, {h.id, h.card, h.name, u"消费"_s, paid, -fromPrincipal,
                                        -(paid - fromPrincipal), bj, zs, QString(),
                                        store::documentNumber(++purchaseNo),
                                        u"gen-%1"_s.arg(++rows), stamp(day, r), kAdmin}))
                    return false;
            }
            day += int(r.between(1, 30));
        }
        // Written after the member's last ledger row, with the same bj and zs that row carries.
        if (!batch.run(u"insert into czye(hyid,bj,zs) values(?,?,?)"_s, {h.id, bj, zs}))
            return false;
    }
    // The counters get the last number issued, as the loops raise them before use.
    if (!batch.run(u"update zdbh set nr=? where xm=?"_s,
                   {store::documentNumber(rechargeNo), store::kStoredValueCounter}) ||
        !batch.run(u"update zdbh set nr=? where xm=?"_s,
                   {store::documentNumber(purchaseNo), u"消费单号"_s}) ||
        !batch.run(u"insert into czgz(klb,lx,mje,zsje,zsbl,ksrq,jsrq) values"
                   "('普通卡',1,0,0,50,NULL,NULL),('金卡',0,100000,15000,0,'2024-01-01',NULL)"_s,
                   {}))
        return false;
    if (!batch.commit())
        return false;
    std::printf("stored value: %lld balances, %lld ledger rows\n", qint64(chosen.size()), rows);
    return true;
}

// A plan runs for a number of days from the sale, or to a fixed date when days is 0. An item with
// a null name is an unused slot, which the loops skip.
struct PlanSpec {
    const char16_t* name;
    qint64 priceFen;
    int days;
    const char16_t* endDate; // nullptr: none
    struct Item {
        const char16_t* name;
        int uses;
    } items[2];
};
const PlanSpec kPlans[] = {
    {u"洗车十次卡", 30000, 365, nullptr, {{u"洗车", 10}, {nullptr, 0}}},
    {u"理发套餐卡", 50000, 180, nullptr, {{u"理发", 10}, {u"洗头", 5}}},
    {u"按摩六次卡", 60000, 0, u"2026-12-31", {{u"按摩", 6}, {nullptr, 0}}},
};

bool addCountCards(store::Database& db, qint64 wanted, qint64 members) {
    Batch batch(db);
    QList<qint64> planIds;
    for (const PlanSpec& p : kPlans) {
        if (!batch.run(u"insert into jcxm(mc,jg,yxts,jsrq,klb,qy,bz) values(?,?,?,?,'',1,'')"_s,
                       {QString::fromUtf16(p.name), p.priceFen, p.days,
                        p.endDate ? QVariant(QString::fromUtf16(p.endDate)) : QVariant()}))
            return false;
        // Taken before the item rows are inserted, which would replace the last id. planIds keeps
        // the order of kPlans, so one index serves both.
        planIds << db.lastInsertId();
        for (const PlanSpec::Item& item : p.items)
            if (item.name != nullptr &&
                !batch.run(u"insert into jcxmmx(xmid,xm,cs) values(?,?,?)"_s,
                           {planIds.last(), QString::fromUtf16(item.name), item.uses}))
                return false;
    }

    const qint64 stride = std::max<qint64>(1, members / std::max<qint64>(1, wanted));
    // Offset 7 instead of 3 picks other members than the balances when the strides are 10 and 20.
    const QList<Holder> chosen = holders(db, stride, 7 % stride, wanted);
    qint64 documentNo = counterValue(db, store::kCountCardCounter);
    const QString ledger =
        u"insert into jcmx(jckid,hyid,hykh,hyxm,lx,mc,xm,csbd,sycs,je,zffs,dh,cxid,mjh,bz,sj,jsr) "
        "values(?,?,?,?,?,?,?,?,?,?,?,?,NULL,?,'',?,?)"_s;
    qint64 rows = 0;
    for (const Holder& h : chosen) {
        Rng r(0xc0de0000ull + quint64(h.id));
        const qsizetype which = qsizetype(r.below(qsizetype(std::size(kPlans))));
        const PlanSpec& plan = kPlans[which];
        const QString name = QString::fromUtf16(plan.name);
        int day = int(r.below(kDays / 2));
        const QDate sold = kFirstDay.addDays(day);
        QVariant expiry;
        if (plan.days > 0)
            expiry = sold.addDays(plan.days).toString(u"yyyy-MM-dd"_s);
        else if (plan.endDate != nullptr)
            expiry = QString::fromUtf16(plan.endDate);
        const QString dh = store::documentNumber(++documentNo);
        // Drawn once, so the card and its sale rows carry the same time.
        const QString soldAt = stamp(day, r);
        if (!batch.run(
                u"insert into jck(hyid,xmid,mc,sfje,gmsj,yxq,tk,dh) values(?,?,?,?,?,?,0,?)"_s,
                {h.id, planIds[which], name, plan.priceFen, soldAt, expiry, dh}))
            return false;
        // Must be read before the item and ledger rows go in, since they refer to the card by it.
        const qint64 card = db.lastInsertId();
        bool first = true;
        for (const PlanSpec::Item& item : plan.items) {
            if (item.name == nullptr)
                continue;
            const QString itemName = QString::fromUtf16(item.name);
            const int used = int(r.between(0, std::min(3, item.uses)));
            // The item row holds the end state and the ledger leads to it: 10 uses with 3 used
            // store 7 left, the sale row adds 10, and three rows of -1 leave 9, 8 and 7. The price
            // stands on the first item's sale row only, so a card with two items is not counted as
            // paid twice.
            if (!batch.run(u"insert into jckmx(jckid,xm,zcs,sycs) values(?,?,?,?)"_s,
                           {card, itemName, item.uses, item.uses - used}) ||
                !batch.run(ledger, {card, h.id, h.card, h.name, u"售卡"_s, name, itemName,
                                    item.uses, item.uses, first ? plan.priceFen : 0, u"现金"_s, dh,
                                    u"gen-%1"_s.arg(++rows), soldAt, kAdmin}))
                return false;
            first = false;
            for (int u = 1; u <= used; ++u) {
                // The day runs on across the items of a card, so the uses of the second item
                // follow those of the first.
                day += int(r.between(1, 20));
                if (!batch.run(ledger,
                               {card, h.id, h.card, h.name, u"消费"_s, name, itemName, -1,
                                item.uses - u, 0, QString(), store::documentNumber(++documentNo),
                                u"gen-%1"_s.arg(++rows), stamp(day, r), kAdmin}))
                    return false;
            }
        }
    }
    if (!batch.run(u"update zdbh set nr=? where xm=?"_s,
                   {store::documentNumber(documentNo), store::kCountCardCounter}))
        return false;
    if (!batch.commit())
        return false;
    std::printf("count cards: %lld cards, %lld ledger rows\n", qint64(chosen.size()), rows);
    return true;
}

} // namespace

bool addWalletShare(store::Database& db, qint64 balances, qint64 cards) {
    QElapsedTimer timer;
    timer.start();
    const qint64 members = count(db, u"select count(*) from hy"_s);
    const qint64 held = count(db, u"select count(*) from czye"_s);
    // Without this check a failed count would pass as a negative number of members.
    if (members < 0 || held < 0) {
        std::fprintf(stderr, "stored value: %s\n", qPrintable(db.lastError()));
        return false;
    }
    if (held > 0)
        std::printf("stored value: %lld balances already there\n", held);
    else if (!addBalances(db, balances < 0 ? members / 10 : balances, members))
        return false;

    // A data file lacking the table is no failure: the function says so and still returns true.
    if (count(db, u"select count(*) from sqlite_master where type='table' and name='jck'"_s) <= 0) {
        std::printf("count cards: no tables in this file, none made\n");
    } else {
        const qint64 sold = count(db, u"select count(*) from jck"_s);
        if (sold > 0)
            std::printf("count cards: %lld cards already there\n", sold);
        else if (!addCountCards(db, cards < 0 ? members / 20 : cards, members))
            return false;
    }
    std::printf("stored value and count cards: %.1f s\n", double(timer.elapsed()) / 1000.0);
    return true;
}
