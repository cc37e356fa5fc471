// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/BackupService.h"
#include "platform/Zip.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

const QByteArray password = store::defaultDatabasePassword();
const QDateTime kNow(QDate(2026, 3, 5), QTime(18, 0, 0));

// Appends `count` rows to the log as the saves do, each in its own transaction.
void appendRows(store::Database& db, int count) {
    for (int i = 0; i < count; ++i) {
        store::Transaction tx(db);
        store::AuditEntry entry{.action = u"增加积分"_s,
                                .table = u"hy"_s,
                                .row = QString::number(i),
                                .card = u"A001"_s,
                                .before = {},
                                .after = {{u"jf"_s, i}},
                                .reason = {},
                                .operatorName = u"Admin"_s};
        QVERIFY(tx.ok() && store::appendAudit(db, entry, kNow.addSecs(i)) && tx.commit());
    }
}

store::AuditChain headOf(store::Database& db) {
    return *store::auditHead(db);
}

// Gives row `id` the hash its present contents carry, as a forger would.
void rehash(store::Database& db, qint64 id) {
    const store::Row r =
        db.query(u"select qhx,sj,czy,dz,bm,jl,hykh,qz,hz,yy from czrz where id=?"_s, {id})->first();
    const QString hash = store::auditHash(
        r[0].toString(), id, r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(),
        r[5].toString(), r[6].toString(), r[7].toString(), r[8].toString(), r[9].toString());
    QVERIFY(db.execute(u"update czrz set hx=? where id=?"_s, {hash, id}));
}

void dropTriggers(store::Database& db) {
    QVERIFY(db.execute(u"drop trigger czrz_no_update"_s));
    QVERIFY(db.execute(u"drop trigger czrz_no_delete"_s));
}

} // namespace

class BackupHeadTest : public QObject {
    Q_OBJECT
private slots:
    // A backup file gets the head of its log beside it, replacing one an earlier backup of
    // that name left; an automatic backup keeps it in the archive, which a restore (this
    // program's or an older one's, which unpacks only the database) still takes.
    void theHeadTravelsWithTheBackup() {
        TempHome home;
        appendRows(home.db(), 3);
        maintenance::BackupService service(home.db(), password);
        const QString file = home.path(u"b.bak"_s);
        QVERIFY(service.backUp(file));
        QCOMPARE(service.auditWarning(), QString());
        const store::AuditChain head = headOf(home.db());
        const auto beside = maintenance::storedHead(file, false);
        QVERIFY(beside && *beside);
        QCOMPARE((*beside)->rows, 3);
        QCOMPARE((*beside)->headId, 3);
        QCOMPARE((*beside)->head, head.head);

        appendRows(home.db(), 2);
        QVERIFY(service.backUp(file));
        QCOMPARE((*maintenance::storedHead(file, false))->headId, 5);

        const store::Result archived = service.backUpAutomatically(home.home(), kNow);
        QVERIFY2(archived, qPrintable(service.lastError()));
        const auto inside = maintenance::storedHead(archived.message(), true);
        QVERIFY(inside && *inside);
        QCOMPARE((*inside)->headId, 5);
        QCOMPARE((*inside)->head, headOf(home.db()).head);
        // Only the archive itself stays in Backup/.
        QCOMPARE(QDir(home.path(u"Backup"_s)).entryList(QDir::Files).size(), 1);
        appendRows(home.db(), 1);
        QVERIFY(service.restoreArchive(archived.message()));
        QCOMPARE(headOf(home.db()).headId, 5);
    }

    // Beside a backup only a small plain file is read as its head; a link (which may lead to
    // a device that never ends) or a large file is refused without reading it through.
    void onlyASmallPlainFileIsAHead() {
        TempHome home;
        appendRows(home.db(), 1);
        const QString file = home.path(u"b.bak"_s);
        QVERIFY(maintenance::BackupService(home.db(), password).backUp(file));
        const QString head = maintenance::headFilePath(file);
        QVERIFY(QFile::remove(head));
        QVERIFY(!*maintenance::storedHead(file, false)); // none
        QFile large(head);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.write(QByteArray(5000, 'a')) == 5000);
        large.close();
        QVERIFY(!maintenance::storedHead(file, false));
#ifndef _WIN32
        QVERIFY(QFile::remove(head));
        QVERIFY(QFile::link(u"/dev/zero"_s, head));
        QVERIFY(!maintenance::storedHead(file, false));
#endif
    }

    // A broken chain does not stop a backup; it is told, and the head kept is the copy's.
    void aBrokenChainIsToldAndBackedUp() {
        TempHome home;
        appendRows(home.db(), 4);
        dropTriggers(home.db());
        QVERIFY(home.db().execute(u"update czrz set czy='小王' where id=2"_s));
        maintenance::BackupService service(home.db(), password);
        const QString file = home.path(u"b.bak"_s);
        QVERIFY(service.backUp(file));
        QCOMPARE(service.auditWarning(),
                 u"操作日志校验失败：第 2 条的内容与校验值不符（记录被改动）"_s);
        QCOMPARE((*maintenance::storedHead(file, false))->headId, 4);
        const store::Result archived = service.backUpAutomatically(home.home(), kNow);
        QVERIFY(archived);
        QCOMPARE(service.auditWarning(),
                 u"操作日志校验失败：第 2 条的内容与校验值不符（记录被改动）"_s);
    }

    // A file's log reaches the head kept with it unless a row up to the head was removed or
    // changed; rows written after it do not matter.
    void reachingTheStoredHead_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("as it was") << u"none"_s << true;
        QTest::newRow("rows added since") << u"add"_s << true;
        QTest::newRow("the last row removed") << u"remove last"_s << false;
        QTest::newRow("every row removed") << u"remove all"_s << false;
        QTest::newRow("the head row changed, its hash made again") << u"rehash"_s << false;
        QTest::newRow("an earlier row changed") << u"change"_s << false;
    }
    void reachingTheStoredHead() {
        QFETCH(QString, change);
        QFETCH(bool, reaches);
        TempHome home;
        store::Database& db = home.db();
        appendRows(db, 3);
        const store::AuditChain stored = headOf(db);
        if (change == u"add"_s) {
            appendRows(db, 2);
        } else if (change != u"none"_s) {
            dropTriggers(db);
            const QString sql = change == u"remove last"_s  ? u"delete from czrz where id=3"_s
                                : change == u"remove all"_s ? u"delete from czrz"_s
                                : change == u"change"_s     ? u"update czrz set yy='x' where id=1"_s
                                                        : u"update czrz set yy='x' where id=3"_s;
            QVERIFY(db.execute(sql));
            if (change == u"rehash"_s)
                rehash(db, 3);
        }
        const store::Fetched<std::optional<store::AuditChain>> chain =
            maintenance::checkAuditLog(db);
        QVERIFY(chain && *chain);
        const store::Fetched<bool> reached = maintenance::reachesHead(db, **chain, stored);
        QVERIFY(reached);
        QCOMPARE(*reached, reaches);
    }

    // What is kept as a head reads back as it was; anything else is no head.
    void headText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        const QByteArray hash(64, 'a');
        QTest::newRow("empty log") << QByteArray("rows=0\nid=0\nhash=\n") << true;
        QTest::newRow("a head") << QByteArray("rows=3\nid=3\nhash=" + hash + "\n") << true;
        QTest::newRow("Windows line ends")
            << QByteArray("rows=3\r\nid=3\r\nhash=" + hash + "\r\n") << true;
        QTest::newRow("no hash") << QByteArray("rows=3\nid=3\n") << false;
        QTest::newRow("short hash") << QByteArray("rows=3\nid=3\nhash=abc\n") << false;
        QTest::newRow("hash of no row") << QByteArray("rows=0\nid=0\nhash=" + hash) << false;
        QTest::newRow("id not a number") << QByteArray("rows=3\nid=x\nhash=" + hash) << false;
        QTest::newRow("not key=value") << QByteArray("SQLite format 3") << false;
    }
    void headText() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        const std::optional<store::AuditChain> head = maintenance::parseHead(text);
        QCOMPARE(head.has_value(), valid);
        if (head)
            QCOMPARE(maintenance::parseHead(maintenance::headText(*head))->head, head->head);
    }
};

HYJF_TEST(BackupHeadTest)

#include "BackupHeadTest.moc"
