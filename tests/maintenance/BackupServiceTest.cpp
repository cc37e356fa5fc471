// SPDX-License-Identifier: GPL-3.0-or-later
#define SQLITE_HAS_CODEC 1
#include "maintenance/BackupService.h"
#include "platform/Spreadsheet.h"
#include "platform/Zip.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <sqlite3.h>
#include <zip.h>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

const QByteArray password = store::defaultDatabasePassword();

void addMember(store::Database& db, const QString& card) {
    QVERIFY(db.execute(u"insert into hy(hykh,hyxm,jf) values(?,?,12.5)"_s, {card, u"张三"_s}));
}

QStringList cards(store::Database& db) {
    QStringList out;
    db.forEach(u"select hykh from hy order by hykh"_s, {},
               [&out](const store::Row& r) { out << r.value(0).toString(); });
    return out;
}

QString adminPassword(store::Database& db) {
    return db.scalar(u"select mm from czygl where yhm='Admin'"_s)->toString();
}

// Nobody but the owner may read the file (POSIX permissions; on Windows the file takes the
// access list of the user's folder, which Qt does not read).
bool ownerOnly([[maybe_unused]] const QString& path) {
#ifdef _WIN32
    return true;
#else
    return !(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
#endif
}

QByteArray head(const QString& path, int n = 16) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// The Data folder holds nothing but the database and its log files.
QStringList strayFiles(const TempHome& home) {
    QStringList out;
    const QStringList names = QDir(home.path(u"Data"_s)).entryList(QDir::Files);
    for (const QString& name : names)
        if (name != u"hyjf.dat"_s && name != u"hyjf.dat-wal"_s && name != u"hyjf.dat-shm"_s)
            out << name;
    return out;
}

// Every row of every table, in one digest.
QByteArray digest(store::Database& db) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList tables;
    db.forEach(u"select name from sqlite_master where type='table' order by name"_s, {},
               [&](const store::Row& r) { tables << r.value(0).toString(); });
    for (const QString& table : std::as_const(tables)) {
        hash.addData(table.toUtf8());
        db.forEach(u"select * from \"%1\" order by rowid"_s.arg(table), {},
                   [&](const store::Row& r) {
                       for (const QVariant& v : r)
                           hash.addData(v.toString().toUtf8() + '\x1f');
                       hash.addData("\x1e");
                   });
    }
    return hash.result();
}

// Every file and link under `folder` with its size and time: what was written there.
QStringList contents(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        out << u"%1 %2 %3"_s.arg(info.filePath())
                   .arg(info.isSymLink() ? -1 : info.size())
                   .arg(info.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// A ZIP archive of one entry; `mode`, when given, is its unix mode (file type included).
bool zipOne(const QString& archive, const QString& name, const QByteArray& content,
            quint32 mode = 0) {
    zipFile zf = zipOpen64(QFile::encodeName(archive).constData(), APPEND_STATUS_CREATE);
    if (zf == nullptr)
        return false;
    zip_fileinfo info{};
    info.external_fa = uLong(mode) << 16;
    const uLong madeOnUnix = (3u << 8) | 20;
    bool ok = zipOpenNewFileInZip4_64(zf, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0,
                                      nullptr, Z_DEFLATED, 9, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, madeOnUnix, 0,
                                      content.size() >= 0xffffffffLL) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zf, content.constData(), unsigned(content.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class BackupServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The restored file brings back the operators as they were: the password changed after
    // the backup is the old one again, and the member added since is gone. The backup
    // is encrypted and private, and the database goes on working after the restore.
    void backupChangeRestore() {
        TempHome home;
        addMember(home.db(), u"A001"_s);
        maintenance::BackupService service(home.db(), password);
        const QString bak = home.path(u"hyjf_2024-03-05.bak"_s);
        const store::Result saved = service.backUp(bak);
        QVERIFY2(saved.ok(), qPrintable(service.lastError()));
        QCOMPARE(saved.message(), u"备份完成! 请保存好备份文件。"_s);
        QVERIFY(head(bak) != QByteArray("SQLite format 3", 16));
        QVERIFY(ownerOnly(bak));

        QVERIFY(home.db().execute(u"update czygl set mm='new-hash' where yhm='Admin'"_s));
        addMember(home.db(), u"A002"_s);
        const QByteArray backup = readAll(bak);
        const store::Result restored = service.restore(bak);
        QVERIFY2(restored.ok(), qPrintable(service.lastError()));
        QCOMPARE(restored.message(), u"恢复成功!请重新登录。"_s);
        QVERIFY(home.db().isOpen());
        QCOMPARE(adminPassword(home.db()), QString());
        QCOMPARE(cards(home.db()), QStringList{u"A001"_s});
        addMember(home.db(), u"A003"_s);
        QCOMPARE(cards(home.db()), (QStringList{u"A001"_s, u"A003"_s}));
        QCOMPARE(strayFiles(home), QStringList());
        QCOMPARE(readAll(bak), backup); // the backup itself is kept as it was
    }

    // The manual backup is the database file's own pages: with the log written back it is
    // byte for byte the database file, so it costs no more than a copy of that file. A
    // reader on another connection that keeps the log from being emptied still gets a
    // whole backup of every committed change, without waiting for the reader.
    void backupCopiesTheFile_data() {
        QTest::addColumn<bool>("reader");
        QTest::newRow("alone") << false;
        QTest::newRow("another connection reading") << true;
    }
    void backupCopiesTheFile() {
        HYJF_FILE_ONLY();
        QFETCH(bool, reader);
        TempHome home;
        addMember(home.db(), u"A001"_s); // in the log only
        maintenance::BackupService service(home.db(), password);
        store::Database second;
        QVERIFY(second.open(home.db().path(), password).ok());
        if (reader) {
            QVERIFY(second.execute(u"BEGIN"_s));
            QVERIFY(second.scalar(u"select count(*) from hy"_s).ok());
            addMember(home.db(), u"A002"_s); // after the reader's snapshot
        }
        const QString bak = home.path(u"copy.bak"_s);
        const store::Result saved = service.backUp(bak);
        QVERIFY2(saved.ok(), qPrintable(service.lastError()));
        (void)second.execute(u"ROLLBACK"_s);
        second.close();
        if (!reader)
            QCOMPARE(readAll(bak), readAll(home.db().path()));
        QCOMPARE(strayFiles(home), QStringList());
        QVERIFY(!QFile::exists(bak + u".part"_s));
        QVERIFY(ownerOnly(bak));
        store::Database copy;
        QVERIFY(copy.open(bak, password).ok());
        QCOMPARE(cards(copy),
                 reader ? (QStringList{u"A001"_s, u"A002"_s}) : QStringList{u"A001"_s});
        addMember(home.db(), u"A003"_s); // the database goes on taking changes
    }

    void refusedRestore_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"wrong key", "cut at a page", "cut mid-page", "plain SQLite",
                                 "foreign file", "newer program", "missing", "the file in use"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    // A file that is not a whole database of ours with our password is refused; the
    // current database stays open and unchanged.
    void refusedRestore() {
        QFETCH(QString, kind);
        TempHome home;
        addMember(home.db(), u"A001"_s);
        maintenance::BackupService service(home.db(), password);
        const QString bad = kind == u"the file in use" ? home.db().path() : home.path(u"bad.bak"_s);
        if (kind == u"wrong key") {
            QVERIFY(store::createDatabaseFile(bad, "another password").ok());
        } else if (kind.startsWith(u"cut")) {
            store::Transaction tx(home.db());
            for (int i = 0; i < 3000; ++i)
                addMember(home.db(), u"B%1"_s.arg(i, 5, 10, QLatin1Char('0')));
            QVERIFY(tx.commit());
            QVERIFY(service.backUp(bad).ok());
            QFile f(bad);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 pages = f.size() / 4096;
            QVERIFY(pages > 6);
            QVERIFY(f.resize(kind == u"cut at a page" ? (pages / 2) * 4096 : f.size() - 1000));
        } else if (kind == u"plain SQLite") {
            sqlite3* plain = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(bad).constData(), &plain), SQLITE_OK);
            QCOMPARE(sqlite3_exec(plain, "create table hy(hykh text)", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(plain);
            QCOMPARE(head(bad), QByteArray("SQLite format 3", 16));
        } else if (kind == u"foreign file") {
            writeFile(bad, QByteArray(8192, 'x'));
        } else if (kind == u"newer program") {
            QVERIFY(service.backUp(bad).ok());
            store::Database other;
            QVERIFY(other.open(bad, password).ok());
            QVERIFY(other.execute(u"PRAGMA user_version = 999"_s));
            other.close();
        }
        QVERIFY(home.db().execute(u"delete from hy where hykh like 'B%'"_s));
        const bool file = !TempHome::onServer();
        const QByteArray before = file ? head(home.db().path(), 4096) : QByteArray();

        const store::Result restored = service.restore(bad);
        QVERIFY(!restored.ok());
        QCOMPARE(restored.message(), u"恢复失败!"_s);
        QVERIFY(home.db().isOpen());
        QCOMPARE(cards(home.db()), QStringList{u"A001"_s});
        addMember(home.db(), u"A002"_s); // still writable
        if (file)
            QCOMPARE(head(home.db().path(), 4096), before);
        QCOMPARE(strayFiles(home), QStringList());
    }

    // The automatic backup is a ZIP archive holding hyjf.dat under the day's name; a second
    // one the same day is kept beside it with the time. Restoring an archive brings its
    // data back; an archive with a name climbing out of its folder is refused.
    void automaticBackupAndArchiveRestore() {
        TempHome home;
        addMember(home.db(), u"A001"_s);
        maintenance::BackupService service(home.db(), password);
        const QDateTime morning(QDate(2024, 3, 5), QTime(9, 15, 0));
        const store::Result first = service.backUpAutomatically(home.home(), morning);
        QVERIFY2(first.ok(), qPrintable(service.lastError()));
        QCOMPARE(first.message(), home.path(u"Backup/会员积分自动备份_2024-03-05.dll"_s));
        addMember(home.db(), u"A002"_s);
        const store::Result second =
            service.backUpAutomatically(home.home(), morning.addSecs(3600 * 9));
        QCOMPARE(second.message(), home.path(u"Backup/会员积分自动备份_2024-03-05_181500.dll"_s));
        QCOMPARE(QDir(home.path(u"Backup"_s)).entryList(QDir::Files).size(), 2);

        addMember(home.db(), u"A003"_s);
        const store::Result restored = service.restoreArchive(first.message());
        QVERIFY2(restored.ok(), qPrintable(service.lastError()));
        QCOMPARE(restored.message(), u"恢复成功!请重新登录。"_s);
        QCOMPARE(cards(home.db()), QStringList{u"A001"_s});

        // The same database under a name that leaves the Data folder.
        const QString unpacked = home.path(u"unpacked.dat"_s);
        QVERIFY(platform::unzipEntry(second.message(), u"hyjf.dat"_s, unpacked,
                                     {.maxBytes = 1 << 30, .maxRatio = 100}));
        const QString evil = home.path(u"Backup/evil.dll"_s);
        QVERIFY(platform::zipSingleFile(unpacked, u"../hyjf.dat"_s, evil));
        QCOMPARE(service.restoreArchive(evil).message(), u"恢复失败!"_s);
        QCOMPARE(cards(home.db()), QStringList{u"A001"_s});
        QVERIFY(!QFile::exists(home.path(u"hyjf.dat"_s)));
    }

    void hostileFileRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // what the operator is told
        const QString restore = u"恢复失败!"_s;
        const QString import = u"打开Excel文件失败"_s; // the import window's, on no sheet
        for (const char* kind :
             {"bak cut", "bak wrong key", "bak plain SQLite", "bak link to a backup",
              "bak link outside", "bak dangling link", "dll cut", "dll ../hyjf.dat",
              "dll absolute name", "dll link entry", "dll bomb", "dll link to an archive"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << restore;
        for (const char* kind : {"xlsx cut", "xlsx bomb", "xlsx link", "xls cut", "xls link"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << import;
    }
    // A restore or import file made to harm is refused with its message: the data stays
    // as it was and whole, and nothing is written outside the data home, neither where the
    // file lies nor where a link in it would lead.
    void hostileFileRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
#ifdef _WIN32
        // QFile::link makes a shell shortcut there, no link the file system follows.
        if (kind.contains(u" link"_s) && kind != u"dll link entry"_s)
            QSKIP("symbolic links are made with QFile::link");
#endif
        TempHome home;
        addMember(home.db(), u"A001"_s);
        maintenance::BackupService service(home.db(), password);
        QTemporaryDir scratch; // outside the data home; the hostile file lies in files/
        QVERIFY(QDir(scratch.path()).mkpath(u"files"_s));
        const QString bad = scratch.filePath(
            u"files/"_s + QString(kind).replace(QRegularExpression(u"[^a-zA-Z]+"_s), u"-"_s));
        const QString outside = scratch.filePath(u"outside.txt"_s);
        writeFile(outside, "not a backup");
        // Sound files to make the hostile ones from, holding other data than the current.
        const QString bak = scratch.filePath(u"sound.bak"_s);
        QVERIFY(service.backUp(bak).ok());
        const store::Result automatic =
            service.backUpAutomatically(home.home(), QDateTime::currentDateTime());
        QVERIFY(automatic.ok());
        const QString dll = scratch.filePath(u"sound.dll"_s);
        QVERIFY(QFile::copy(automatic.message(), dll));
        const QString xlsx = scratch.filePath(u"sound.xlsx"_s);
        platform::SheetTable table;
        table.titles = {u"会员卡号"_s, u"会员姓名"_s};
        table.rows = 1;
        table.cell = [](qint64, int c) { return c == 0 ? u"B001"_s : u"李四"_s; };
        QCOMPARE(platform::writeSheet(xlsx, table), QString());
        const QString xls = scratch.filePath(u"sound.xls"_s);
        QVERIFY(QFile::copy(QFINDTESTDATA("../data/members-libreoffice.xls"), xls));
        QVERIFY(platform::openSheet(xlsx) && platform::openSheet(xls));
        addMember(home.db(), u"A002"_s);
        const auto cut = [&](const QString& from) {
            const QByteArray whole = readAll(from);
            writeFile(bad, whole.left(whole.size() / 2));
        };

        if (kind.endsWith(u" cut"_s)) {
            cut(kind.startsWith(u"bak"_s)    ? bak
                : kind.startsWith(u"dll"_s)  ? dll
                : kind.startsWith(u"xlsx"_s) ? xlsx
                                             : xls);
        } else if (kind == u"bak wrong key"_s) {
            QVERIFY(store::createDatabaseFile(bad, "another password").ok());
        } else if (kind == u"bak plain SQLite"_s) {
            sqlite3* plain = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(bad).constData(), &plain), SQLITE_OK);
            QCOMPARE(sqlite3_exec(plain, "create table hy(hykh text)", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(plain);
        } else if (kind == u"bak link to a backup"_s) {
            QVERIFY(QFile::link(bak, bad));
        } else if (kind == u"bak link outside"_s || kind == u"xls link"_s) {
            QVERIFY(QFile::link(kind.startsWith(u"xls"_s) ? xls : outside, bad));
        } else if (kind == u"bak dangling link"_s) {
            QVERIFY(QFile::link(scratch.filePath(u"nothing.bak"_s), bad));
        } else if (kind == u"dll link to an archive"_s) {
            QVERIFY(QFile::link(dll, bad));
        } else if (kind == u"xlsx link"_s) {
            QVERIFY(QFile::link(xlsx, bad));
        } else if (kind.startsWith(u"dll"_s)) {
            // The sound database under a hostile entry.
            const QString unpacked = scratch.filePath(u"unpacked.dat"_s);
            QVERIFY(platform::unzipEntry(dll, u"hyjf.dat"_s, unpacked,
                                         {.maxBytes = 1 << 30, .maxRatio = 100}));
            const QByteArray database = readAll(unpacked);
            if (kind == u"dll ../hyjf.dat"_s)
                QVERIFY(zipOne(bad, u"../hyjf.dat"_s, database));
            else if (kind == u"dll absolute name"_s)
                QVERIFY(zipOne(bad, scratch.filePath(u"hyjf.dat"_s), database));
            else if (kind == u"dll link entry"_s)
                QVERIFY(zipOne(bad, u"hyjf.dat"_s, database, 0120777));
            else // a bomb: 64 MB of zeros packed into some 64 KB
                QVERIFY(zipOne(bad, u"hyjf.dat"_s, QByteArray(64 << 20, '\0')));
        } else if (kind == u"xlsx bomb"_s) {
            // A workbook whose sheet is 64 MB of blanks around one cell.
            zipFile zf = zipOpen64(QFile::encodeName(bad).constData(), APPEND_STATUS_CREATE);
            QVERIFY(zf != nullptr);
            const QList<std::pair<QByteArray, QByteArray>> parts{
                {"xl/workbook.xml", "<workbook><sheets><sheet name=\"a\"/></sheets></workbook>"},
                {"xl/worksheets/sheet1.xml",
                 "<worksheet><sheetData>" + QByteArray(64 << 20, ' ') +
                     "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>"}};
            for (const auto& [name, content] : parts) {
                QCOMPARE(zipOpenNewFileInZip(zf, name.constData(), nullptr, nullptr, 0, nullptr, 0,
                                             nullptr, Z_DEFLATED, 9),
                         ZIP_OK);
                QCOMPARE(zipWriteInFileInZip(zf, content.constData(), unsigned(content.size())),
                         ZIP_OK);
                QCOMPARE(zipCloseFileInZip(zf), ZIP_OK);
            }
            QCOMPARE(zipClose(zf, nullptr), ZIP_OK);
        }
        QVERIFY(QFileInfo(bad).isSymLink() || QFileInfo::exists(bad));

        const QByteArray before = digest(home.db());
        const QStringList written = contents(scratch.path());
        const QStringList backups = contents(home.path(u"Backup"_s));
        if (kind.startsWith(u"bak"_s) || kind.startsWith(u"dll"_s)) {
            const store::Result restored =
                kind.startsWith(u"bak"_s) ? service.restore(bad) : service.restoreArchive(bad);
            QVERIFY2(!restored.ok(), qPrintable(kind));
            QCOMPARE(restored.message(), message);
        } else {
            QString why;
            QVERIFY(!platform::openSheet(bad, &why)); // the window then says `message`
            QVERIFY(!why.isEmpty());
        }
        QVERIFY(home.db().isOpen());
        QCOMPARE(digest(home.db()), before);
        if (!TempHome::onServer())
            QCOMPARE(home.db().scalar(u"PRAGMA integrity_check"_s)->toString(), u"ok"_s);
        addMember(home.db(), u"A003"_s); // still writable
        QCOMPARE(strayFiles(home), QStringList());
        QCOMPARE(contents(scratch.path()), written);
        QCOMPARE(contents(home.path(u"Backup"_s)), backups);
    }

    // A backup that cannot be written says so, and leaves no partial file.
    void backupFailure() {
        TempHome home;
        maintenance::BackupService service(home.db(), password);
        const QString target = home.path(u"no-such-folder/x.bak"_s);
        QCOMPARE(service.backUp(target).message(), u"备份失败!"_s);
        QCOMPARE(service.backUp(QString()).message(), u"备份失败!"_s);
        if (!TempHome::onServer()) {
            // Not over the database in use.
            addMember(home.db(), u"A001"_s);
            QCOMPARE(service.backUp(home.db().path()).message(), u"备份失败!"_s);
            QCOMPARE(service.backUp(home.path(u"Data/../Data/hyjf.dat"_s)).message(),
                     u"备份失败!"_s);
            addMember(home.db(), u"A002"_s); // lands in the file that is reopened
            const QString path = home.db().path();
            home.db().close();
            QVERIFY(home.db().open(path, password).ok());
            QCOMPARE(cards(home.db()), (QStringList{u"A001"_s, u"A002"_s}));
        }
        writeFile(home.path(u"Backup"_s), "a file where the folder should be");
        QCOMPARE(service.backUpAutomatically(home.home(), QDateTime::currentDateTime()).message(),
                 u"备份失败！"_s);
        QVERIFY(!QFile::exists(target + u".part"_s));
    }

    // Compaction keeps the data, the layout version and the password and gives back the
    // space of deleted rows.
    void compaction() {
        HYJF_FILE_ONLY();
        TempHome home;
        store::Database& db = home.db();
        addMember(db, u"A001"_s);
        {
            store::Transaction tx(db);
            const QString filler(400, u'积');
            for (int i = 0; i < 4000; ++i)
                QVERIFY(db.execute(u"insert into lsjl(hykh,zjyy,sj) values('X',?,'')"_s, {filler}));
            QVERIFY(tx.commit());
        }
        QVERIFY(db.execute(u"delete from lsjl"_s));
        QVERIFY(db.query(u"PRAGMA wal_checkpoint(TRUNCATE)"_s));
        const qint64 before = QFileInfo(db.path()).size();
        const QVariant version = db.scalar(u"PRAGMA user_version"_s).value();
        const QString schema = u"select group_concat(name) from (select name from sqlite_master "
                               "order by name)"_s;
        const QVariant names = db.scalar(schema).value();

        maintenance::BackupService service(db, password);
        const store::Result compacted = service.compact();
        QVERIFY2(compacted.ok(), qPrintable(service.lastError()));
        QCOMPARE(compacted.message(), u"数据库压缩成功!"_s);
        QVERIFY(db.isOpen());
        QVERIFY(QFileInfo(db.path()).size() < before / 4);
        QCOMPARE(cards(db), QStringList{u"A001"_s});
        QCOMPARE(db.scalar(u"PRAGMA user_version"_s).value(), version);
        QCOMPARE(db.scalar(schema).value(), names); // tables and indexes
        addMember(db, u"A002"_s);
        QCOMPARE(db.scalar(u"select max(id) from hy"_s)->toInt(), 2); // counters go on
        QCOMPARE(strayFiles(home), QStringList());
        const QString path = db.path();
        db.close();
        store::Database again;
        QVERIFY(!again.open(path, "another password").ok());
        QVERIFY(again.open(path, password).ok());
        QCOMPARE(cards(again), (QStringList{u"A001"_s, u"A002"_s}));
    }
};

HYJF_TEST(BackupServiceTest)
#include "BackupServiceTest.moc"
