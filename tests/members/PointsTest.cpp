// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/Points.h"
#include "members/Cards.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using store::Money;

namespace {

// Members R2 (the holder of R1's replacement, 10 points) and M1 (0.3 points, stored with
// binary noise as a sum of 0.1 and 0.2 would be); R1 was replaced by R2, which nobody
// replaced further. X1 → X2 → X1 is a circle of damaged data.
struct Fixture {
    TempHome home;
    members::PointsOwner owner{home.db()};
    qint64 r2 = 0;
    qint64 m1 = 0;

    Fixture() {
        exec(u"insert into hy(hykh,hyxm,jf) values('R2','甲',10)"_s);
        r2 = db().lastInsertId();
        exec(u"insert into hy(hykh,hyxm,jf,tjrkh,tjrxm) values('M1','乙',0.1+0.2,'R1','甲')"_s);
        m1 = db().lastInsertId();
        exec(u"insert into zsgs(jkh,xkh,hyxm,yyjf,sj,jsr) values"
             "('R1','R2','甲',10,'2024-01-01 08:00:00','Admin'),"
             "('X1','X2','丙',0,'2024-01-01 08:00:00','Admin'),"
             "('x2','X1','丙',0,'2024-01-02 08:00:00','Admin')"_s);
    }
    store::Database& db() { return home.db(); }
    void exec(const QString& sql) {
        if (!db().execute(sql))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    QVariant stored(qint64 id) {
        return db().scalar(u"select jf from hy where id=?"_s, {id}).value();
    }
};

Money money(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

} // namespace

class PointsTest : public QObject {
    Q_OBJECT

private slots:
    // A posting adds to what is stored, whatever total the caller saw; totals beyond a number
    // column and members gone are refused without a write.
    void post_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("total"); // empty: refused
        QTest::addColumn<QString>("message");
        QTest::newRow("add") << u"2.5"_s << u"12.5"_s << QString();
        QTest::newRow("take below zero") << u"-12.25"_s << u"-2.25"_s << QString();
        QTest::newRow("nothing") << u"0"_s << u"10"_s << QString();
        QTest::newRow("largest stored")
            << u"9999999999989.99"_s << u"9999999999999.99"_s << QString();
        QTest::newRow("beyond stored")
            << u"9999999999990"_s << QString() << members::kPointsTooLarge;
    }
    void post() {
        QFETCH(QString, change);
        QFETCH(QString, total);
        QFETCH(QString, message);
        Fixture f;
        const store::Fetched<Money> posted = f.owner.post(f.r2, *Money::parse(change));
        if (total.isEmpty()) {
            QVERIFY(!posted);
            QCOMPARE(posted.message(), message);
            QCOMPARE(f.stored(f.r2).toDouble(), 10.0);
            return;
        }
        QVERIFY2(posted, qPrintable(posted.message()));
        QCOMPARE(*posted, *Money::parse(total));
        QCOMPARE(*Money::fromStored(f.stored(f.r2)), *Money::parse(total));
    }

    void postRefusesMissingMember() {
        Fixture f;
        const store::Fetched<Money> posted = f.owner.post(999, money("1"));
        QVERIFY(!posted);
        QCOMPARE(posted.message(), members::kPointsMemberGone);
        const store::Fetched<Money> debited = f.owner.debit(999, money("1"));
        QCOMPARE(debited.message(), members::kPointsMemberGone);
    }

    // A write that does not take (here a trigger refuses it) is a failure, never a total.
    void postReportsFailedWrite() {
        Fixture f;
        f.exec(
            u"CREATE TEMP TRIGGER f BEFORE UPDATE OF jf ON hy BEGIN SELECT RAISE(IGNORE); END"_s);
        const store::Fetched<Money> posted = f.owner.post(f.r2, money("1"));
        QVERIFY(!posted);
        QCOMPARE(posted.message(), members::kPointsFailed);
        QCOMPARE(f.stored(f.r2).toDouble(), 10.0);
    }

    // A debit takes points only from a member who holds that many; the stored value counts
    // to the hundredth, binary noise left aside.
    void debit_data() {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("total"); // empty: refused
        QTest::newRow("part") << u"0.1"_s << u"0.2"_s;
        QTest::newRow("all of a noisy value") << u"0.3"_s << u"0"_s;
        QTest::newRow("one hundredth too many") << u"0.31"_s << QString();
    }
    void debit() {
        QFETCH(QString, taken);
        QFETCH(QString, total);
        Fixture f;
        const QVariant before = f.stored(f.m1);
        const store::Fetched<Money> debited = f.owner.debit(f.m1, *Money::parse(taken));
        if (total.isEmpty()) {
            QVERIFY(!debited);
            QCOMPARE(debited.message(), members::kPointsNotEnough);
            QCOMPARE(f.stored(f.m1), before);
            return;
        }
        QVERIFY2(debited, qPrintable(debited.message()));
        QCOMPARE(*debited, *Money::parse(total));
        QCOMPARE(*Money::fromStored(f.stored(f.m1)), *Money::parse(total));
    }

    // The current number of a card follows its replacements; a circle ends.
    void currentCard_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("current");
        QTest::newRow("never replaced") << u"M1"_s << u"M1"_s;
        QTest::newRow("replaced") << u"R1"_s << u"R2"_s;
        QTest::newRow("replaced, other case") << u"r1"_s << u"R2"_s;
        QTest::newRow("unknown") << u"NONE"_s << u"NONE"_s;
        QTest::newRow("circle") << u"X1"_s << u"X2"_s;
    }
    void currentCard() {
        QFETCH(QString, card);
        QFETCH(QString, current);
        Fixture f;
        const store::Fetched<QString> found = members::currentCard(f.db(), card);
        QVERIFY(found);
        QCOMPARE(*found, current);
    }

    // A commission to a replaced referrer card reaches the member who holds its successor;
    // a card nobody holds books nothing.
    void postToCard() {
        Fixture f;
        const auto posted = f.owner.postToCard(u"R1"_s, money("1.5"));
        QVERIFY(posted && posted->has_value());
        QCOMPARE((*posted)->memberId, f.r2);
        QCOMPARE((*posted)->card, u"R2"_s);
        QCOMPARE((*posted)->name, u"甲"_s);
        QCOMPARE((*posted)->total, money("11.5"));
        QCOMPARE(f.stored(f.r2).toDouble(), 11.5);

        const auto nobody = f.owner.postToCard(u"X1"_s, money("1.5"));
        QVERIFY(nobody && !nobody->has_value());
    }

    // The undo of a history row takes its change back from the member of its card; a row of
    // a card nobody holds changes nothing and is no failure.
    void reverseHistory() {
        Fixture f;
        f.exec(u"insert into lsjl(dh,hykh,hyxm,zjjf,zjyy,sj,jsr) values"
               "('1','R2','甲',-4.25,'兑换积分','2024-01-01 10:00:00','Admin'),"
               "('2','GONE','丁',7,'购物消费','2024-01-01 10:00:00','Admin')"_s);
        const auto id = [&f](const char* dh) {
            return f.db()
                .scalar(u"select id from lsjl where dh=?"_s, {QString::fromLatin1(dh)})
                ->toLongLong();
        };
        QVERIFY(f.owner.reverseHistory(id("1")).ok());
        QCOMPARE(f.stored(f.r2).toDouble(), 14.25);
        QVERIFY(f.owner.reverseHistory(id("2")).ok());
        QCOMPARE(f.stored(f.r2).toDouble(), 14.25);
    }
};

HYJF_TEST(PointsTest)
#include "PointsTest.moc"
