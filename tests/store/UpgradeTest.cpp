// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Upgrade.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Schema.h"
#include "store/Summary.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QtTest>

#include <thread>

using namespace testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Turns a new file into one written by the build before the version was kept: version
// 0, the unique indexes comparing exactly, no exact-lookup index, no stored value or count
// cards; `withTemp` false makes it a version 1.06 file.
void makeOld(store::Database& db, bool withTemp) {
    // The drops come before the creates because hy_hykh, klb_klb and czygl_yhm are made again
    // under the same names in their old form. The plain unique index on hykh lets 'ab1' and 'AB1'
    // both be stored, which collidingRowsStopTheStep relies on. Version 0 makes the upgrade begin
    // at its first step.
    const QStringList sql{
        u"drop table if exists czye"_s,
        u"drop table if exists czmx"_s,
        u"drop table if exists czgz"_s,
        u"drop table if exists czsz"_s,
        u"drop table if exists jcxm"_s,
        u"drop table if exists jcxmmx"_s,
        u"drop table if exists jck"_s,
        u"drop table if exists jckmx"_s,
        u"drop table if exists jcmx"_s,
        u"drop table if exists bcjl"_s,
        u"delete from zdbh where xm in ('储值单号','计次单号')"_s,
        u"drop index hy_hykh"_s,
        u"drop index klb_klb"_s,
        u"drop index czygl_yhm"_s,
        u"drop index hy_hykh_exact"_s,
        u"drop index xfjl_sp"_s,
        u"drop index hy_birthday"_s,
        u"drop index zsgs_jkh_nocase"_s,
        u"create index hy_sr_md on hy(substr(sr, 6, 5))"_s,
        u"create unique index hy_hykh on hy(hykh) where hykh <> ''"_s,
        u"create index klb_klb on klb(klb)"_s,
        u"create unique index czygl_yhm on czygl(yhm)"_s,
        u"PRAGMA user_version = 0"_s,
    };
    // Nor the audit log and the summaries with their triggers.
    QStringList dropped;
    // The names are gathered first and dropped after the read, because SQLite refuses to drop a
    // table while a select on the same connection is open. 'trigger' sorts after 'table', so the
    // descending order puts triggers first; dropping a table takes its own triggers with it, and
    // dropping one of those again would fail.
    QVERIFY(db.forEach(
        u"select type, name from sqlite_master where type='trigger' and name "
        "like 'hz!_%' escape '!' or type='table' and name in ('czrz','hyhd','hdrs','rjhz',"
        "'xfhz','yhd','lbrs','czhz','zhz','hzkg') order by type desc"_s,
        {}, [&](const store::Row& r) {
            dropped << u"drop %1 %2"_s.arg(r.value(0).toString(), r.value(1).toString());
        }));
    // The query names ten tables, so 28 leaves eighteen triggers that begin with hz_. Adding or
    // removing one in the schema changes this number.
    QCOMPARE(dropped.size(), 28);
    for (const QString& s : dropped + sql)
        QVERIFY2(db.execute(s), qPrintable(s + u": "_s + db.lastError()));
    // planUpgrade reports from106 for a file that lacks this table.
    if (!withTemp)
        QVERIFY(db.execute(u"drop table temp"_s));
}

// Gives the create statement SQLite keeps for an index, so that its collation or uniqueness can be
// looked for. The tests take an empty string to mean that there is no such index.
QString indexSql(store::Database& db, const QString& name) {
    return db.scalar(u"select sql from sqlite_master where type='index' and name=?"_s, {name})
        ->toString();
}

} // namespace

// Old files are made from new ones, by makeOld or by dropping what a later step adds and lowering
// user_version, the number the upgrade goes by. Each test opens its own TempHome, and a slot
// ending in _data supplies the runs of the slot it is named after.
class UpgradeTest : public QObject {
    Q_OBJECT
private slots:
    void oldFilesReachTheCurrentVersion_data() {
        QTest::addColumn<bool>("withTemp");
        QTest::newRow("1.06, without temp") << false;
        QTest::newRow("previous build, with temp") << true;
    }
    void oldFilesReachTheCurrentVersion() {
        QFETCH(bool, withTemp);
        TempHome home;
        auto& db = home.db();
        makeOld(db, withTemp);
        // makeOld has already removed the summaries and their triggers, so the hyhd row checked
        // further down can come only from the upgrade's own fill.
        QVERIFY(db.execute(u"insert into hy(hykh) values('AB1')"_s));
        QVERIFY(
            db.execute(u"insert into lsjl(hykh,zjjf,sj) values('AB1',2,'2024-03-01 10:00:00')"_s));

        const store::Fetched<store::UpgradePlan> plan = store::planUpgrade(db);
        QVERIFY(plan);
        QVERIFY(plan->needed());
        QCOMPARE(plan->fromVersion, 0);
        QCOMPARE(plan->from106, !withTemp);
        const store::Result done = store::upgradeDatabase(db);
        QVERIFY2(done.ok(), qPrintable(done.message()));

        QCOMPARE(db.scalar(u"PRAGMA user_version"_s)->toInt(), store::schemaVersion);
        QVERIFY(db.execute(u"insert into temp(hykh,jf) values('AB1',1.5)"_s));
        QVERIFY(indexSql(db, u"hy_hykh"_s).contains(u"COLLATE NOCASE"_s));
        QVERIFY(indexSql(db, u"klb_klb"_s).startsWith(u"CREATE UNIQUE INDEX"_s));
        QVERIFY(!indexSql(db, u"xfjl_sp"_s).isEmpty());
        QVERIFY(indexSql(db, u"hy_sr_md"_s).isEmpty());
        QVERIFY(indexSql(db, u"hy_birthday"_s).contains(u"sjhm"_s));
        QVERIFY(indexSql(db, u"zsgs_jkh_nocase"_s).contains(u"NOCASE"_s));
        // 'AB1' is stored, so the NOCASE index has to refuse 'ab1', which the old exact index
        // would take. The count of 1 below shows that no second row was left.
        QVERIFY(!db.execute(u"insert into hy(hykh) values('ab1')"_s));
        QVERIFY(!db.execute(u"insert into czygl(yhm) values('ADMIN')"_s));
        QCOMPARE(db.scalar(u"select count(*) from hy"_s)->toInt(), 1);
        QCOMPARE(db.scalar(u"select mmxe from czsz where id=1"_s)->toInt(), 0);
        // A row is stored first so that the delete has something to refuse.
        QVERIFY(db.execute(u"insert into czmx(hyid,lx,mjh) values(1,'调整','k')"_s));
        QVERIFY(!db.execute(u"delete from czmx"_s));
        QCOMPARE(
            db.scalar(u"select count(*) from zdbh where xm in ('储值单号','计次单号')"_s)->toInt(),
            2);
        QVERIFY(!store::planUpgrade(db)->needed());
        // The summaries count what was there, and the triggers keep them from then on.
        QCOMPARE(db.scalar(u"select zhsj from hyhd where hykh='AB1'"_s)->toString(),
                 u"2024-03-01 10:00:00"_s);
        QVERIFY(
            db.execute(u"insert into lsjl(hykh,zjjf,sj) values('AB1',1,'2024-04-01 10:00:00')"_s));
        QCOMPARE(*store::summaryMismatches(db), QStringList());
        QVERIFY(!indexSql(db, u"hy_qyrq"_s).isEmpty());
        QVERIFY(db.execute(u"insert into bcjl(mjh,dh,lx,sj) values('k','0000000001','x','')"_s));
    }

    // A file of the build before the day counts of last activity gets them filled from its
    // card rows, and they follow every history row from then on.
    void activityDaysAreAdded() {
        TempHome home;
        auto& db = home.db();
        QVERIFY(db.execute(u"insert into hy(hykh) values('A1'),('A2'),('A3')"_s));
        QVERIFY(db.execute(u"insert into lsjl(hykh,zjjf,sj) values('A1',2,'2024-03-01 10:00:00'),"
                           "('A2',1,'2024-03-01 11:00:00')"_s));
        for (const QString& sql :
             {u"drop trigger hz_hyhd_ai"_s, u"drop trigger hz_hyhd_ad"_s,
              u"drop trigger hz_hyhd_au"_s, u"drop table hdrs"_s, u"PRAGMA user_version = 6"_s})
            QVERIFY(db.execute(sql));
        QVERIFY(store::upgradeDatabase(db));
        QCOMPARE(db.scalar(u"PRAGMA user_version"_s)->toInt(), store::schemaVersion);
        // A3 has no history and counts under an empty day, so '' and 1 joined by a space give '
        // 1', which sorts before the date. A1 and A2 share 2024-03-01 and give 2. A null day would
        // be missing here, because group_concat leaves nulls out.
        QCOMPARE(db.scalar(u"select group_concat(rq||' '||rs,', ') from "
                           "(select * from hdrs order by rq)"_s)
                     ->toString(),
                 u" 1, 2024-03-01 2"_s);
        QVERIFY(
            db.execute(u"insert into lsjl(hykh,zjjf,sj) values('A3',1,'2024-03-05 09:00:00')"_s));
        // A1 and A2 were last active before the day asked for; A3 has just moved from the empty
        // day to 2024-03-05, which gives 1.
        QCOMPARE(store::membersActiveSince(db, QDate(2024, 3, 2)).value(), 1);
        QCOMPARE(*store::summaryMismatches(db), QStringList());
    }

    // A file of the build before the counter's save keys gets their table (step 8), which
    // holds each key once; a new file marked older keeps the table and its rows.
    void saveKeysAreAdded_data() {
        QTest::addColumn<bool>("hadTable");
        QTest::newRow("version 7") << false;
        QTest::newRow("new file marked older") << true;
    }
    void saveKeysAreAdded() {
        QFETCH(bool, hadTable);
        TempHome home;
        auto& db = home.db();
        // Step 8 has to accept a table it finds in place and leave the row 'a' in it, which the
        // count of 1 below checks.
        if (hadTable)
            QVERIFY(
                db.execute(u"insert into bcjl(mjh,dh,lx,sj) values('a','0000000001','x','')"_s));
        else
            QVERIFY(db.execute(u"drop table bcjl"_s));
        QVERIFY(db.execute(u"PRAGMA user_version = 7"_s));
        QVERIFY(store::planUpgrade(db)->needed());
        QVERIFY(store::upgradeDatabase(db));
        // The version is written out as 8, so this check and the one in
        // secondCounterFindsTheStepsDone have to change together with store::schemaVersion.
        QCOMPARE(db.scalar(u"PRAGMA user_version"_s)->toInt(), 8);
        QCOMPARE(db.scalar(u"select count(*) from bcjl"_s)->toInt(), hadTable ? 1 : 0);
        QVERIFY(db.execute(
            u"insert into bcjl(mjh,dh,lx,sj,jsr) values('b','0000000002','x','','y')"_s));
        // The key 'b' is taken, so another dh does not help. The insert after this one fails
        // because it gives no dh, while jsr may be left out.
        QVERIFY(!db.execute(u"insert into bcjl(mjh,dh,lx,sj) values('b','0000000003','x','')"_s));
        QVERIFY(!db.execute(u"insert into bcjl(mjh,lx,sj) values('c','x','')"_s));
    }

    // Two counters find the database behind at once: the second waits for the first one's
    // steps and then finds them done.
    void secondCounterFindsTheStepsDone() {
        TempHome home;
        auto& db = home.db();
        QVERIFY(db.execute(u"drop table bcjl"_s));
        QVERIFY(db.execute(u"PRAGMA user_version = 7"_s));
        store::Database other;
        QVERIFY(home.openAgain(other));
        // Starts as a failure, so the check after the block passes only if the thread has stored a
        // result of its own.
        store::Result second = store::Result::failure(u"not run"_s);
        {
            // Opened before the thread starts, so that this connection already holds the write
            // lock when the other one asks for it. The upgrade below runs inside this transaction,
            // and the other connection sees its steps only after the commit.
            store::Transaction first(db);
            QVERIFY(first.ok());
            std::thread counter([&] { second = store::upgradeDatabase(other); });
            QTest::qWait(300); // the second has read version 7 and waits for the lock
            const store::Result done = store::upgradeDatabase(db);
            QVERIFY(first.commit());
            // The join has to follow the commit; before it, the thread would be waiting for a lock
            // that is still held here.
            counter.join();
            QVERIFY2(done, qPrintable(done.message()));
        }
        QVERIFY2(second, qPrintable(second.message()));
        QCOMPARE(other.scalar(u"PRAGMA user_version"_s)->toInt(), 8);
        QCOMPARE(other.scalar(u"select count(*) from bcjl"_s)->toInt(), 0);
    }

    // Rows that already differ only in case stop the step, which then writes nothing; the
    // steps before it stay done, and once the rows are mended the upgrade completes.
    void collidingRowsStopTheStep_data() {
        // The value named in each message is the one of the pair that sorts first by bytes,
        // capitals before small letters: 'AB1' before 'ab1', 'GOLD' before 'Gold', 'Admin' before
        // 'admin'.
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("mend");
        QTest::newRow("card numbers")
            << u"insert into hy(hykh) values('ab1'),('AB1')"_s
            << u"数据库升级未完成：会员卡号'AB1'与其他记录只差字母大小写。请修改后重新启动本系统。"_s
            << u"update hy set hykh='ab2' where hykh='ab1'"_s;
        QTest::newRow("categories")
            << u"insert into klb(klb) values('Gold'),('GOLD')"_s
            << u"数据库升级未完成：卡类别名称'GOLD'与其他记录只差字母大小写。请修改后重新启动本系统。"_s
            << u"delete from klb where klb='Gold'"_s;
        // One insert is enough, because a new file already holds the operator 'Admin'.
        QTest::newRow("operators")
            << u"insert into czygl(yhm) values('admin')"_s
            << u"数据库升级未完成：登录名称'Admin'与其他记录只差字母大小写。请修改后重新启动本系统。"_s
            << u"update czygl set yhm='admin2' where yhm='admin'"_s;
    }
    void collidingRowsStopTheStep() {
        QFETCH(QString, insert);
        QFETCH(QString, message);
        QFETCH(QString, mend);
        TempHome home;
        auto& db = home.db();
        makeOld(db, false);
        QVERIFY2(db.execute(insert), qPrintable(db.lastError()));
        const QString hyIndex = indexSql(db, u"hy_hykh"_s);

        const store::Result done = store::upgradeDatabase(db);
        QVERIFY(!done.ok());
        QCOMPARE(done.message(), message);
        // The step that adds the temp table is done and stays. The next one changes the indexes as
        // a whole, so a clash in one table, even klb or czygl, leaves hy_hykh as it was and
        // hy_hykh_exact not created.
        QCOMPARE(db.scalar(u"PRAGMA user_version"_s)->toInt(), 1);
        QVERIFY(store::hasTempTable(db).value());
        QCOMPARE(indexSql(db, u"hy_hykh"_s), hyIndex);
        QVERIFY(indexSql(db, u"hy_hykh_exact"_s).isEmpty());
        QVERIFY(!db.inTransaction());

        QVERIFY(db.execute(mend));
        QVERIFY(store::upgradeDatabase(db));
        QCOMPARE(db.scalar(u"PRAGMA user_version"_s)->toInt(), store::schemaVersion);
    }

    // A failed read of the table list is not a missing table.
    void failedReadIsNotMissingTable() {
        TempHome home;
        auto& db = home.db();
        // With the connection closed the read cannot succeed. An answer of false would make the
        // file look like version 1.06, so the failure itself has to come through all three calls.
        db.close();
        const store::Fetched<bool> temp = store::hasTempTable(db);
        QVERIFY(!temp.ok());
        QVERIFY(!store::planUpgrade(db).ok());
        QVERIFY(!store::upgradeDatabase(db).ok());
    }
};

HYJF_TEST(UpgradeTest)
#include "UpgradeTest.moc"
