// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Database.h"
#include "support/Fixtures.h"
#include "wallet/CountCards.h"

#include <QStringList>
#include <QtTest>

namespace testing {

// Gives a count-card test a fresh database with categories, members and one plan, and short calls
// to the service under test. The constructor writes categories and members by SQL, then saves the
// plan through the service. Selling, using, reversing and refunding hand back the service's own
// answer, so a test can check a refusal, while exec, addPlan and sold end the program on failure.
// The remaining helpers read the tables directly to check what was stored. This fixed time is the
// default of the postings, so they share one moment unless a test gives another.
inline const QDateTime kSaleTime(QDate(2024, 3, 5), QTime(9, 30, 0));

// Categories 普通 and 金卡; members A001 (普通, 张三), B002 (金卡, 李四) and L003 (普通,
// 王五, card reported lost); plan 理发卡: 剪发 × 8 and 洗头 × 2 for 300 yuan, 30 days.
struct CountCardFixture {
    // Must stay declared before service, which is initialized from its database; members are built
    // in declaration order and destroyed in reverse.
    TempHome home;
    wallet::CountCardService service{home.db()};
    qint64 haircut = 0;
    int keys = 0;

    CountCardFixture() {
        exec(QStringLiteral("insert into klb(klb,jfbl) values('普通',10),('金卡',5)"));
        // ktgsbz is 1 only for L003, the card reported lost.
        exec(QStringLiteral("insert into hy(hykh,klb,hyxm,sjhm,ktgsbz) values"
                            "('A001','普通','张三','13800000000',0),"
                            "('B002','金卡','李四','13900000000',0),"
                            "('L003','普通','王五','',1)"));
        // Kept as the plan id that tests sell, change and remove.
        haircut = addPlan(QStringLiteral("理发卡"),
                          {{QStringLiteral("剪发"), QStringLiteral("8")},
                           {QStringLiteral("洗头"), QStringLiteral("2")}},
                          QStringLiteral("300"), QStringLiteral("30"));
    }

    store::Database& db() { return home.db(); }
    void exec(const QString& sql, const store::Values& values = {}) {
        if (!db().execute(sql, values))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    // Reads the value as an integer, so money comes back in hundredths: the sale at 300 yuan reads
    // 30000.
    qint64 number(const QString& sql, const store::Values& values = {}) {
        return db().scalar(sql, values)->toLongLong();
    }

    // Only fills the form and saves nothing, so a test can alter the result or submit it where a
    // refusal is expected. Uses, price and days stay text, since judging what was typed is the
    // service's work.
    static wallet::PlanForm form(const QString& name, const QList<wallet::PlanForm::Item>& items,
                                 const QString& price, const QString& days = {},
                                 const QString& category = {},
                                 std::optional<QDate> endDate = std::nullopt) {
        wallet::PlanForm f;
        f.name = name;
        f.items = items;
        f.price = price;
        f.validDays = days;
        f.category = category;
        f.endDate = endDate;
        return f;
    }
    qint64 addPlan(const QString& name, const QList<wallet::PlanForm::Item>& items,
                   const QString& price, const QString& days = {}, const QString& category = {},
                   std::optional<QDate> endDate = std::nullopt) {
        // No id as first argument means a new plan; an id would change that plan.
        const store::Fetched<qint64> id =
            service.savePlan(std::nullopt, form(name, items, price, days, category, endDate));
        if (!id)
            qFatal("fixture plan: %s", qPrintable(id.message()));
        return *id;
    }

    // Counts up to key-1, key-2 and so on, so no two postings made through these helpers share a
    // key. A test that needs the same key twice must call the service itself.
    QString key() { return QStringLiteral("key-") + QString::number(++keys); }
    store::Fetched<wallet::CountPosting> sell(const QString& card, qint64 plan,
                                              const QDateTime& at = kSaleTime) {
        return service.sell(card, plan, QStringLiteral("现金"), key(), QStringLiteral("小王"), at);
    }
    store::Fetched<wallet::CountPosting> use(qint64 card, const QString& item,
                                             const QDateTime& at = kSaleTime) {
        return service.use(card, item, key(), QStringLiteral("小王"), at);
    }
    // Takes the id of the use to undo, whereas use() and refund() take the count card's id.
    store::Fetched<wallet::CountPosting> reverse(qint64 useId, const QDateTime& at = kSaleTime) {
        return service.reverse(useId, key(), QStringLiteral("小王"), at);
    }
    store::Fetched<wallet::CountPosting> refund(qint64 card, const QDateTime& at = kSaleTime) {
        return service.refund(card, QStringLiteral("现金"), key(), QStringLiteral("小王"), at);
    }
    // A sale of `plan` to `card` that must pass; its count-card id.
    qint64 sold(const QString& card, qint64 plan, const QDateTime& at = kSaleTime) {
        const store::Fetched<wallet::CountPosting> p = sell(card, plan, at);
        if (!p)
            qFatal("fixture sale: %s", qPrintable(p.message()));
        return p->countCardId;
    }

    // Uses left of every item of count card `card`, "剪发 8, 洗头 2".
    QString left(qint64 card) {
        QStringList items;
        // Ordering by id keeps the text stable, so tests can compare it as a whole.
        db().forEach(QStringLiteral("select xm,sycs from jckmx where jckid=? order by id"), {card},
                     [&items](const store::Row& r) {
                         items << r.value(0).toString() + u' ' + r.value(1).toString();
                     });
        return items.join(QStringLiteral(", "));
    }

    // Every row of every table a count-card save writes.
    QString snapshot() {
        QStringList parts;
        for (const char* table : {"jcxm", "jcxmmx", "jck", "jckmx", "jcmx", "zdbh"}) {
            db().forEach(QStringLiteral("select * from ") + QLatin1String(table), {},
                         [&](const store::Row& r) {
                             QStringList cells;
                             // Null gets a sign of its own, so a change between null and empty
                             // text shows in the comparison.
                             for (const QVariant& v : r)
                                 cells << (v.isNull() ? QStringLiteral("∅") : v.toString());
                             parts
                                 << QLatin1String(table) + QStringLiteral(": ") + cells.join(u'|');
                         });
        }
        return parts.join(u'\n');
    }

    // The items whose uses left differ from sold − used + reversed − refunded by the ledger,
    // and ledger rows whose uses left after do not follow from the rows before them.
    QStringList ledgerMismatches() {
        QStringList wrong;
        // Columns 3 to 6 are the uses sold, the number of uses, the number of reversals and the
        // uses refunded. Uses and reversals count as one per row, whatever their csbd; a refund's
        // csbd is negative and is negated here. A sum over no rows is null, hence ifnull.
        db().forEach(
            QStringLiteral(
                "select m.jckid,m.xm,m.sycs,"
                "ifnull((select sum(csbd) from jcmx j where j.jckid=m.jckid and j.xm=m.xm "
                "and j.lx='售卡'),0),"
                "(select count(*) from jcmx j where j.jckid=m.jckid and j.xm=m.xm "
                "and j.lx='消费'),"
                "(select count(*) from jcmx j where j.jckid=m.jckid and j.xm=m.xm "
                "and j.lx='冲正'),"
                "ifnull((select -sum(csbd) from jcmx j where j.jckid=m.jckid and j.xm=m.xm "
                "and j.lx='退卡'),0) from jckmx m"),
            {}, [&wrong](const store::Row& r) {
                // With 8 sold, 2 used and 1 reversed, 8 - 2 + 1 - 0 = 7 must be left; refunding
                // those 7 makes it 0.
                const qint64 expected = r.value(3).toLongLong() - r.value(4).toLongLong() +
                                        r.value(5).toLongLong() - r.value(6).toLongLong();
                if (r.value(2).toLongLong() != expected)
                    wrong << r.value(0).toString() + u' ' + r.value(1).toString();
            });
        // Within the ledger, sycs must equal the running sum of csbd for the same card and item up
        // to that id: changes of 8, -1 and -1 need 8, 7 and 6. This relies on ids rising in
        // posting order.
        db().forEach(QStringLiteral("select j.id from jcmx j where j.sycs<>(select sum(csbd) "
                                    "from jcmx p where p.jckid=j.jckid and p.xm=j.xm and "
                                    "p.id<=j.id)"),
                     {}, [&wrong](const store::Row& r) {
                         wrong << QStringLiteral("row ") + r.value(0).toString();
                     });
        // Empty when the items and the ledger agree.
        return wrong;
    }
};

} // namespace testing
