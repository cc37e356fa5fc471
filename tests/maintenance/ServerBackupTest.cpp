// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/ServerBackup.h"
#include "maintenance/BackupService.h"
#include "maintenance/PointsService.h"
#include "platform/Zip.h"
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

// Backups of a database on the server: PostgreSQL's dump inside a file keyed with the
// shop's password, put back by pg_restore all or nothing.

namespace {

const QByteArray password = store::defaultDatabasePassword();
// A name that must never stand in a backup file as it is.
const QString kName = u"欧阳秀英"_s;

#define SERVER_ONLY()                                                                              \
    do {                                                                                           \
        if (!TempHome::onServer())                                                                 \
            QSKIP("a backup of the database server");                                              \
    } while (false)

void addMember(store::Database& db, const QString& card, const QString& name, double points) {
    QVERIFY2(db.execute(u"insert into hy(hykh,hyxm,jf) values(?,?,?)"_s, {card, name, points}),
             qPrintable(db.lastError()));
}

// "card name points" of every member, in card order.
QStringList members(store::Database& db) {
    QStringList out;
    const bool read =
        db.forEach(u"select hykh,hyxm,jf from hy order by hykh"_s, {}, [&out](const store::Row& r) {
            out << r.value(0).toString() + u' ' + r.value(1).toString() + u' ' +
                       QString::number(r.value(2).toDouble());
        });
    if (!read)
        out << u"unreadable: "_s + db.lastError();
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The system's scratch folder of this test alone: what a restore leaves there shows.
class PrivateTemp {
public:
    PrivateTemp() : previous_(qgetenv("TMPDIR")) { qputenv("TMPDIR", dir_.path().toUtf8()); }
    ~PrivateTemp() { qputenv("TMPDIR", previous_); }
    QStringList left() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// Runs one statement as the test server's administrator.
bool administer(const TempHome& home, const QString& sql) {
    store::ServerConnection admin;
    store::Rows none;
    return admin.open(home.server(), {}) && admin.run(sql, {}, &none);
}

} // namespace

class ServerBackupTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data() {
        QTest::addColumn<bool>("archive");
        QTest::newRow("backup file") << false;
        QTest::newRow("automatic backup") << true;
    }
    // A member changed, one added and the operator's password changed after the backup are
    // as they were again after the restore; the backup holds no member's name in the clear,
    // and the dump's scratch file is gone afterwards.
    void roundTrip() {
        SERVER_ONLY();
        QFETCH(bool, archive);
        TempHome home;
        store::Database& db = home.db();
        addMember(db, u"A001"_s, kName, 12.5);
        maintenance::BackupService service(db, password);
        const QString bak = home.path(u"hyjf_2024-03-05.bak"_s);
        const store::Result saved =
            archive ? service.backUpAutomatically(home.home(), QDateTime::currentDateTime())
                    : service.backUp(bak);
        QVERIFY2(saved.ok(), qPrintable(service.lastError()));
        const QString file = archive ? saved.message() : bak;
        QVERIFY(QFile::exists(file));
        QVERIFY(!readAll(file).contains(kName.toUtf8()));
        QVERIFY(!readAll(file).contains("PGDMP"));
        const std::optional<store::AuditChain> head =
            maintenance::storedHead(file, archive).value();
        QVERIFY(head.has_value());

        QVERIFY(db.execute(u"update hy set hyxm='李四',jf=99 where hykh='A001'"_s));
        addMember(db, u"A002"_s, u"王五"_s, 1);
        QVERIFY(db.execute(u"update czygl set mm='new-hash' where yhm='Admin'"_s));

        PrivateTemp temp;
        const store::Result restored =
            archive ? service.restoreArchive(file) : service.restore(file);
        QVERIFY2(restored.ok(), qPrintable(restored.message() + u" / "_s + service.lastError()));
        QCOMPARE(restored.message(), u"恢复成功!请重新登录。"_s);
        QVERIFY(db.isOpen());
        QCOMPARE(members(db), QStringList{u"A001 "_s + kName + u" 12.5"_s});
        QCOMPARE(db.scalar(u"select mm from czygl where yhm='Admin'"_s)->toString(), QString());
        QCOMPARE(temp.left(), QStringList());
        // The audit log came back with the data and still reaches the kept head.
        const store::Fetched<std::optional<store::AuditChain>> log = maintenance::checkAuditLog(db);
        QVERIFY(log && log->has_value());
        QVERIFY((*log)->intact());
        QCOMPARE(maintenance::reachesHead(db, **log, *head).value(), true);
        // The database takes changes again: the counters were put back with the rows.
        addMember(db, u"A003"_s, u"赵六"_s, 2);
    }

    void failedRestore_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told"); // a part of what the operator reads
        QTest::newRow("the drop is refused") << u"dependent view"_s << u"pg_restore"_s;
        QTest::newRow("no pg_restore") << u"no tool"_s << u"找不到 PostgreSQL 的 pg_restore"_s;
        QTest::newRow("a piece of the dump missing") << u"piece missing"_s << QString();
        QTest::newRow("a piece of the dump changed") << u"piece changed"_s << QString();
        QTest::newRow("a backup of the file")
            << u"file backup"_s << u"这是数据库文件的备份，不能恢复到数据库服务器。"_s;
    }
    // A restore that fails at any step tells why and leaves the data as it was: the tool
    // undoes the half-done restore, and a damaged backup never reaches it.
    void failedRestore() {
        SERVER_ONLY();
        QFETCH(QString, kind);
        QFETCH(QString, told);
        TempHome home;
        store::Database& db = home.db();
        addMember(db, u"A001"_s, kName, 12.5);
        maintenance::BackupService service(db, password);
        const QString bak = home.path(u"sound.bak"_s);
        QVERIFY2(service.backUp(bak).ok(), qPrintable(service.lastError()));
        QVERIFY(db.execute(u"update hy set jf=99 where hykh='A001'"_s));
        addMember(db, u"A002"_s, u"王五"_s, 1);
        const QStringList before = members(db);

        QByteArray path = qgetenv("PATH");
        QString source = bak;
        if (kind == u"dependent view"_s) {
            QVERIFY(db.execute(u"create view hy_names as select hyxm from hy"_s));
        } else if (kind == u"no tool"_s) {
            qputenv("PATH", QByteArray());
        } else if (kind.startsWith(u"piece"_s)) {
            store::Database file;
            QVERIFY(file.open(bak, password).ok());
            QVERIFY(kind == u"piece missing"_s
                        ? file.execute(u"delete from fwqbf where xh=(select max(xh) from fwqbf)"_s)
                        : file.execute(u"update fwqbf set nr=x'00' || nr where xh=1"_s));
            file.close();
            QVERIFY(!maintenance::checkChosenFile(bak, password).ok());
        } else if (kind == u"file backup"_s) {
            source = home.path(u"file.bak"_s);
            QVERIFY(store::createDatabaseFile(source, password).ok());
        }

        PrivateTemp temp;
        const store::Result restored = service.restore(source);
        qputenv("PATH", path);
        QVERIFY(!restored.ok());
        QVERIFY2(restored.message().startsWith(u"恢复失败!"_s), qPrintable(restored.message()));
        QVERIFY2(restored.message().contains(told), qPrintable(restored.message()));
        QVERIFY(db.isOpen());
        QCOMPARE(members(db), before);
        QCOMPARE(temp.left(), QStringList());
        addMember(db, u"A003"_s, u"赵六"_s, 2); // still writable

        if (kind == u"dependent view"_s) {
            // The reason gone, the same backup restores.
            QVERIFY(db.execute(u"drop view hy_names"_s));
            QVERIFY2(service.restore(bak).ok(), qPrintable(service.lastError()));
            QCOMPARE(members(db), QStringList{u"A001 "_s + kName + u" 12.5"_s});
        }
    }

    // The server's backup is refused by a database file, which could not hold it.
    void serverBackupIntoAFile() {
        SERVER_ONLY();
        TempHome home;
        addMember(home.db(), u"A001"_s, kName, 12.5);
        const QString bak = home.path(u"server.bak"_s);
        QVERIFY(maintenance::BackupService(home.db(), password).backUp(bak).ok());
        QVERIFY(maintenance::checkChosenFile(bak, password).ok()); // a sound backup

        const QString path = home.path(u"Data/file.dat"_s);
        QVERIFY(store::createDatabaseFile(path, password).ok());
        store::Database file;
        QVERIFY(file.open(path, password).ok());
        maintenance::BackupService service(file, password);
        const store::Result restored = service.restore(bak);
        QCOMPARE(restored.message(),
                 u"恢复失败!\r\n这是数据库服务器的备份，不能恢复到数据库文件。"_s);
        QVERIFY(file.isOpen());
        QCOMPARE(members(file), QStringList());
    }

    // The file's failures of pg_dump are told, and no partial file is left.
    void failedBackup() {
        SERVER_ONLY();
        TempHome home;
        maintenance::BackupService service(home.db(), password);
        const QString bak = home.path(u"x.bak"_s);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray());
        const store::Result saved = service.backUp(bak);
        qputenv("PATH", path);
        QVERIFY(!saved.ok());
        QVERIFY2(saved.message().startsWith(u"备份失败!\r\n找不到 PostgreSQL 的 pg_dump"_s),
                 qPrintable(saved.message()));
        QCOMPARE(QDir(home.path({})).entryList({u"x.bak*"_s}, QDir::Files), QStringList());
    }

    // The server gives the space back by itself: compaction only says so.
    void compactionIsLeftToTheServer() {
        SERVER_ONLY();
        TempHome home;
        addMember(home.db(), u"A001"_s, kName, 12.5);
        maintenance::BackupService service(home.db(), password);
        QCOMPARE(service.compact().message(), maintenance::serverCompactsItselfText());
        QCOMPARE(service.prepareCompaction().message(), maintenance::serverCompactsItselfText());
        QVERIFY(home.db().isOpen());
        QCOMPARE(members(home.db()), QStringList{u"A001 "_s + kName + u" 12.5"_s});
    }

    // A role that may read and write the tables but does not own them cannot initialise:
    // it is refused before anything changes.
    void initialisationNeedsOwnerRights() {
        SERVER_ONLY();
        TempHome home;
        addMember(home.db(), u"A001"_s, kName, 12.5);
        const QString role = u"hyjf_tclerk_%1"_s.arg(QCoreApplication::applicationPid());
        const QString database = home.serverDatabase();
        QVERIFY(administer(home, u"DROP ROLE IF EXISTS "_s + role));
        QVERIFY(administer(home, u"CREATE ROLE "_s + role + u" LOGIN"_s));
        const auto dropRole = qScopeGuard([&] {
            store::ServerAddress owner = home.server();
            owner.database = database;
            store::ServerConnection admin;
            store::Rows none;
            if (admin.open(owner, {}))
                (void)admin.run(u"DROP OWNED BY "_s + role, {}, &none);
            (void)administer(home, u"DROP ROLE IF EXISTS "_s + role);
        });
        QVERIFY(home.db().execute(u"GRANT ALL ON ALL TABLES IN SCHEMA public TO "_s + role));
        QVERIFY(home.db().execute(u"GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO "_s + role));

        store::ServerAddress clerk = *home.db().serverAddress();
        clerk.role = role;
        store::Database db;
        QVERIFY2(db.openServer(clerk, {}).ok(), qPrintable(db.lastError()));
        const store::Result done =
            maintenance::PointsService(db).initialise(QDate(2024, 3, 5), true);
        QVERIFY(!done.ok());
        QVERIFY2(done.message().contains(u"所有者权限"_s), qPrintable(done.message()));
        QCOMPARE(members(db), QStringList{u"A001 "_s + kName + u" 12.5"_s});
        QVERIFY(!db.inTransaction());
        db.close();
        // The owner may.
        QCOMPARE(maintenance::PointsService(home.db()).initialise(QDate(2024, 3, 5)).message(),
                 u"数据初始化完成!"_s);
        QCOMPARE(members(home.db()), QStringList());
    }
};

HYJF_TEST(ServerBackupTest)
#include "ServerBackupTest.moc"
