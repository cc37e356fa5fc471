// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/PointsService.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"
#include "wallet/CountCards.h"
#include "wallet/StoredValue.h"

#include <QtTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using store::Money;

namespace {

// Three members: A with a history summing to 25.3, B whose history sums to 0.3 only
// through binary noise (0.1 + 0.2), C without history.
void seed(store::Database& db) {
    for (const auto& [card, points] : {std::pair{u"A"_s, 25.3}, {u"B"_s, 0.3}, {u"C"_s, 7.0}})
        QVERIFY(db.execute(u"insert into hy(hykh,hyxm,jf) values(?,'',?)"_s, {card, points}));
    const struct {
        const char16_t* card;
        double change;
        const char16_t* time;
    } history[] = {{u"A", 10.1, u"2024-03-04 23:59:59"},
                   {u"A", 20.2, u"2024-03-05 00:00:00"},
                   {u"A", -5.0, u"2024-03-06 10:00:00"},
                   {u"B", 0.1, u"2024-01-01 08:00:00"},
                   {u"B", 0.2, u"2024-02-01 08:00:00"}};
    for (const auto& h : history) {
        QVERIFY(db.execute(u"insert into lsjl(dh,hykh,zjjf,sj) values('1',?,?,?)"_s,
                           {QString::fromUtf16(h.card), h.change, QString::fromUtf16(h.time)}));
        QVERIFY(db.execute(u"insert into xfjl(dh,hykh,sj) values('1',?,?)"_s,
                           {QString::fromUtf16(h.card), QString::fromUtf16(h.time)}));
    }
    for (const QDate& day : {QDate(2024, 3, 4), QDate(2024, 3, 5)})
        QVERIFY(
            db.execute(u"insert into lpsy(dh,hykh,lpmc,sl,rq) values('1','A','杯',1,?)"_s, {day}));
}

// "A=25.3 B=0.3 C=7" in card order.
QString points(store::Database& db) {
    QStringList out;
    db.forEach(u"select hykh,jf from hy order by hykh"_s, {}, [&out](const store::Row& r) {
        out << r.value(0).toString() + u'=' + QString::number(r.value(1).toDouble());
    });
    return out.join(u' ');
}

QStringList column(store::Database& db, const QString& sql) {
    QStringList out;
    db.forEach(sql, {}, [&out](const store::Row& r) { out << r.value(0).toString(); });
    return out;
}

int count(store::Database& db, const QString& table) {
    return db.scalar(u"select count(*) from "_s + table)->toInt();
}

const QDate kToday(2024, 3, 5);
const QDateTime kNow(kToday, QTime(9, 0));

// Every row of the stored-value and count-card tables.
QString walletRows(store::Database& db) {
    QStringList out;
    for (const QString& table : maintenance::PointsService::walletTables())
        db.forEach(u"select * from "_s + table, {}, [&](const store::Row& r) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << v.toString();
            out << table + u": "_s + cells.join(u'|');
        });
    return out.join(u'\n');
}

// A recharges 100 yuan and buys a count card of two uses; B recharges 30 yuan and spends
// all of it, so that only a ledger names him.
void seedWallet(store::Database& db) {
    wallet::StoredValueService storedValue(db);
    for (const auto& [card, amount] : {std::pair{u"A"_s, u"100"_s}, {u"B"_s, u"30"_s}}) {
        const auto paid =
            storedValue.recharge({card, amount, u"现金"_s, {}, u"r-"_s + card}, u"小王"_s, kNow);
        QVERIFY2(paid.ok(), qPrintable(paid.message()));
    }
    {
        store::Transaction tx(db);
        const qint64 b = db.scalar(u"select id from hy where hykh='B'"_s)->toLongLong();
        QVERIFY(
            storedValue.pay(b, *Money::parse(u"30"_s), u"0000000001"_s, u"p-B"_s, u"小王"_s, kNow));
        QVERIFY(tx.commit());
    }
    wallet::CountCardService countCards(db);
    wallet::PlanForm plan;
    plan.name = u"洗车卡"_s;
    plan.items = {{u"洗车"_s, u"2"_s}};
    plan.price = u"50"_s;
    const store::Fetched<qint64> planId = countCards.savePlan(std::nullopt, plan);
    QVERIFY2(planId.ok(), qPrintable(planId.message()));
    QVERIFY(countCards.sell(u"A"_s, *planId, u"现金"_s, u"s-A"_s, u"小王"_s, kNow));
}

} // namespace

class PointsServiceTest : public QObject {
    Q_OBJECT
private slots:
    // Clearing writes no history, so the recalculation undoes it for members with history;
    // the sums are stored in hundredths without binary noise.
    void clearThenRecalculate() {
        TempHome home;
        store::Database& db = home.db();
        seed(db);
        maintenance::PointsService service(db);
        QCOMPARE(service.clearAll().message(), u"积分清零成功!"_s);
        QCOMPARE(points(db), u"A=0 B=0 C=0"_s);
        QCOMPARE(count(db, u"lsjl"_s), 5);
        QVERIFY(db.execute(u"update hy set jf=7 where hykh='C'"_s));
        int ticks = 0;
        const store::Result done = service.recalculate([&ticks] { ++ticks; });
        QCOMPARE(done.message(), u"现有积分校成完成！"_s);
        QCOMPARE(points(db), u"A=25.3 B=0.3 C=7"_s);
        QCOMPARE(db.scalar(u"select jf=0.3 from hy where hykh='B'"_s)->toInt(), 1); // exactly
        // The transient index is gone again: the layout is what it was.
        QCOMPARE(db.scalar(u"select count(*) from sqlite_master where name='temp_recalculation'"_s)
                     ->toInt(),
                 0);
    }

    // Past some tens of thousands of members the indexes holding the points are rebuilt
    // instead of updated row by row: the sums must come out the same and every index must
    // be back and sound.
    void manyMembers() {
        // The rebuild is the file's own: the server keeps its indexes as it writes.
        HYJF_FILE_ONLY();
        TempHome home;
        store::Database& db = home.db();
        const QString indexes = u"select group_concat(name) from (select name from sqlite_master "
                                "where type='index' and tbl_name='hy' order by name)"_s;
        const QString before = db.scalar(indexes)->toString();
        QVERIFY(db.execute(u"with recursive n(i) as (select 1 union all select i+1 from n "
                           "where i<60000) insert into hy(hykh,hyxm,srlx,sr,jf) "
                           "select 'K'||i,'',"
                           "'公历','1990-01-01',i from n"_s));
        QVERIFY(db.execute(u"insert into lsjl(dh,hykh,zjjf,sj) select '1',hykh,jf/2,'' from hy"_s));
        QVERIFY(db.execute(u"insert into lsjl(dh,hykh,zjjf,sj) select '2',hykh,jf/2,'' from hy "
                           "where id%2=0"_s));
        maintenance::PointsService service(db);
        QVERIFY(service.clearAll().ok());
        QCOMPARE(db.scalar(u"select count(*) from hy where jf<>0"_s)->toInt(), 0);
        QVERIFY(service.recalculate().ok());
        // Odd members got half their number back, even ones all of it.
        QCOMPARE(db.scalar(u"select count(*) from hy where jf<>(case when id%2=0 then id "
                           "else id/2.0 end)"_s)
                     ->toInt(),
                 0);
        QCOMPARE(db.scalar(indexes)->toString(), before);
        QCOMPARE(db.scalar(u"pragma integrity_check"_s)->toString(), u"ok"_s);
    }

    void recalculationFailure_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("unreadable");
        QTest::addColumn<QString>("message");
        QTest::newRow("01") << u"BEFORE DELETE ON temp"_s << QString()
                            << u"校正现有积分失败! 01 "_s;
        QTest::newRow("02") << QString() << u"lsjl"_s << u"校正现有积分失败! 02"_s;
        QTest::newRow("03") << u"BEFORE UPDATE ON hy"_s << QString() << u"校正现有积分失败! 03"_s;
    }
    // The failing step is named and nothing is changed, not even the scratch table.
    void recalculationFailure() {
        QFETCH(QString, trigger);
        QFETCH(QString, unreadable);
        QFETCH(QString, message);
        TempHome home;
        store::Database& db = home.db();
        seed(db);
        QVERIFY(db.execute(u"update hy set jf=1"_s));
        QVERIFY(db.execute(u"insert into temp(hykh,jf) values('old',1)"_s));
        if (!trigger.isEmpty())
            QVERIFY(db.execute(u"CREATE TEMP TRIGGER f "_s + trigger +
                               u" BEGIN SELECT RAISE(ABORT,'x'); END"_s));
        {
            std::optional<DeniedReads> denied;
            if (!unreadable.isEmpty())
                denied.emplace(db, unreadable);
            QCOMPARE(maintenance::PointsService(db).recalculate().message(), message);
        }
        QCOMPARE(points(db), u"A=1 B=1 C=1"_s);
        QCOMPARE(column(db, u"select hykh from temp"_s), QStringList{u"old"_s});
        // A failed attempt leaves nothing behind that stops the next one.
        if (!trigger.isEmpty())
            QVERIFY(db.execute(u"DROP TRIGGER f"_s));
        QVERIFY(maintenance::PointsService(db).recalculate().ok());
        QCOMPARE(points(db), u"A=25.3 B=0.3 C=1"_s);
    }

    // Strictly earlier records go, a record at the first moment of the day stays; points
    // stay as they are. The recalculation then uses the remaining history only, and a
    // member whose whole history went keeps the points.
    void cleanUpThenRecalculate() {
        TempHome home;
        store::Database& db = home.db();
        seed(db);
        maintenance::PointsService service(db);
        // The file is compacted after it; the server gives the space back by itself.
        QCOMPARE(service.cleanHistory(QDate(2024, 3, 5)).message(),
                 TempHome::onServer() ? u"清理完成!"_s : u"清理完成! 开始压缩优化数据库"_s);
        const QStringList kept{u"2024-03-05 00:00:00"_s, u"2024-03-06 10:00:00"_s};
        QCOMPARE(column(db, u"select sj from lsjl order by sj"_s), kept);
        QCOMPARE(column(db, u"select sj from xfjl order by sj"_s), kept);
        QCOMPARE(column(db, u"select rq from lpsy"_s), QStringList{u"2024-03-05"_s});
        QCOMPARE(points(db), u"A=25.3 B=0.3 C=7"_s);

        QVERIFY(service.recalculate().ok());
        QCOMPARE(points(db), u"A=15.2 B=0.3 C=7"_s);
    }

    // A failing deletion keeps every record.
    void cleanUpFailure() {
        TempHome home;
        store::Database& db = home.db();
        seed(db);
        QVERIFY(db.execute(u"CREATE TEMP TRIGGER f BEFORE DELETE ON lpsy "
                           "BEGIN SELECT RAISE(ABORT,'x'); END"_s));
        QCOMPARE(maintenance::PointsService(db).cleanHistory(QDate(2024, 3, 5)).message(),
                 u"清理失败!"_s);
        QCOMPARE(count(db, u"lsjl"_s), 5);
        QCOMPARE(count(db, u"xfjl"_s), 5);
        QCOMPARE(count(db, u"lpsy"_s), 2);
    }

    // Back to a new database's contents, keeping operators and settings; numbering starts
    // again. A failure changes nothing.
    void initialise() {
        TempHome home;
        store::Database& db = home.db();
        seed(db);
        QVERIFY(db.execute(u"insert into klb(klb,jfbl) values('金卡',1)"_s));
        QVERIFY(db.execute(u"insert into lp(lpmc,dw,sl,xyjf) values('杯','个',1,1)"_s));
        QVERIFY(db.execute(u"insert into lprk(lpmc,dw,sl,xyjf) values('杯','个',1,1)"_s));
        QVERIFY(db.execute(u"insert into ktgs(hykh) values('A')"_s));
        QVERIFY(db.execute(u"insert into zsgs(jkh,xkh) values('A','A2')"_s));
        QVERIFY(db.execute(u"insert into temp(hykh,jf) values('A',1)"_s));
        QVERIFY(db.execute(u"update zdbh set nr='0000000042'"_s));
        QVERIFY(db.execute(u"update xpsz set mc='小店'"_s));
        QVERIFY(db.execute(u"update czygl set mm='hash'"_s));
        QMap<QString, int> keptCounts;
        for (const QString& table : maintenance::PointsService::keptTables())
            keptCounts[table] = count(db, table);

        QVERIFY(db.execute(u"CREATE TEMP TRIGGER f BEFORE DELETE ON zsgs "
                           "BEGIN SELECT RAISE(ABORT,'x'); END"_s));
        maintenance::PointsService service(db);
        QCOMPARE(service.initialise(kToday).message(), u"数据初始化失败!"_s);
        QCOMPARE(count(db, u"hy"_s), 3);
        QVERIFY(db.execute(u"DROP TRIGGER f"_s));

        QCOMPARE(service.initialise(kToday).message(), u"数据初始化完成!"_s);
        for (const QString& table : maintenance::PointsService::clearedTables())
            QVERIFY2(count(db, table) == 0, qPrintable(table));
        for (const QString& table : maintenance::PointsService::keptTables())
            QCOMPARE(count(db, table), keptCounts.value(table));
        QCOMPARE(column(db, u"select distinct nr from zdbh"_s), QStringList{u"0000000000"_s});
        QCOMPARE(db.scalar(u"select mc from xpsz"_s)->toString(), u"小店"_s);
        QCOMPARE(db.scalar(u"select mm from czygl where yhm='Admin'"_s)->toString(), u"hash"_s);
        QVERIFY(db.execute(u"insert into hy(hykh) values('N1')"_s));
        QCOMPARE(db.scalar(u"select id from hy"_s)->toInt(), 1);
    }

    // Balances and count cards are the members' money: clearing and initialisation leave
    // every row of them. Initialisation is refused while money or uses are owed, naming the
    // sums, unless confirmed; and while any wallet row names a member, member and document
    // numbers go on, so a new member never inherits a deleted member's balance.
    void walletStaysThroughMaintenance() {
        TempHome home;
        store::Database& db = home.db();
        seed(db);
        seedWallet(db);
        const QString wallet = walletRows(db);
        QVERIFY(wallet.contains(u"czmx"_s) && wallet.contains(u"jcmx"_s));
        maintenance::PointsService service(db);
        QVERIFY(service.clearAll().ok());
        QCOMPARE(walletRows(db), wallet);

        const QString owed = u"储值余额 100.00 元（本金 100.00 元，赠送 0.00 元，1 位会员）；"
                             "计次卡 1 张，剩余 2 次（未用部分 50.00 元）"_s;
        const auto outstanding = service.walletOutstanding(kToday);
        QVERIFY(outstanding.ok() && outstanding->has_value());
        QCOMPARE((*outstanding)->text(), owed);
        QCOMPARE(service.initialise(kToday).message(),
                 u"尚有会员储值或计次卡未用完，不能进行数据初始化！\r\n"_s + owed);
        QCOMPARE(count(db, u"hy"_s), 3);

        const QString documents = column(db, u"select nr from zdbh order by xm"_s).join(u',');
        QCOMPARE(service.initialise(kToday, true).message(), u"数据初始化完成!"_s);
        QCOMPARE(count(db, u"hy"_s), 0);
        QCOMPARE(walletRows(db), wallet);
        QCOMPARE(column(db, u"select nr from zdbh order by xm"_s).join(u','), documents);
        QVERIFY(db.execute(u"insert into hy(hykh) values('N1')"_s));
        QCOMPARE(db.scalar(u"select id from hy"_s)->toInt(), 4);
        QCOMPARE(wallet::StoredValueService(db).balance(u"N1"_s)->total(), Money());
    }

    // Nothing owed, but a ledger still names a member: no question, and still no reuse.
    void spentWalletKeepsMemberNumbers() {
        TempHome home;
        store::Database& db = home.db();
        seed(db);
        wallet::StoredValueService storedValue(db);
        QVERIFY(storedValue.recharge({u"C"_s, u"5"_s, u"现金"_s, {}, u"k1"_s}, u"小王"_s, kNow));
        QVERIFY(storedValue.adjust(u"C"_s, wallet::Kind::Adjustment, u"-5"_s, {}, u"作废"_s,
                                   u"k2"_s, u"小王"_s, kNow));
        maintenance::PointsService service(db);
        QVERIFY(service.walletOutstanding(kToday)->has_value() == false);
        QCOMPARE(service.initialise(kToday).message(), u"数据初始化完成!"_s);
        QVERIFY(db.execute(u"insert into hy(hykh) values('N1')"_s));
        QCOMPARE(db.scalar(u"select id from hy"_s)->toInt(), 4);
    }
};

HYJF_TEST(PointsServiceTest)
#include "PointsServiceTest.moc"
