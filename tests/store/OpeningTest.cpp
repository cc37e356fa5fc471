// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Schema.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// An unreadable file gives a marker instead of empty bytes, which would look the same as the
// zero-byte file one test sets up.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces the whole file. The folder must exist, as QFile does not create it. A failed check
// returns from this helper only: the test is marked as failed, but its caller carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Names of everything in a folder, hidden entries included, in QDir's default name order, so two
// listings can be compared directly. A folder that does not exist gives an empty list.
QStringList leftovers(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Any of these bits set on a path means someone other than the owner has access to it.
constexpr QFileDevice::Permissions groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

// Checks how a database file is created, recognised and opened, and where its password comes from.
// The tests compare what is on disk as well as the returned result, because a refused open must
// leave a foreign file as it was and a failed create must not block the next one. Tests with a
// TempHome start from a finished database, while those with a bare QTemporaryDir start from an
// empty folder and build the files themselves.
class OpeningTest : public QObject {
    Q_OBJECT
private slots:
    // Files that are not a database of ours are refused before anything is written to
    // them: no header, no -wal or -shm beside them.
    void foreignFilesRefusedUntouched_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("zero bytes") << u"empty"_s;
        QTest::newRow("encrypted, without our tables") << u"bare"_s;
        QTest::newRow("newer than the program") << u"newer"_s;
    }
    void foreignFilesRefusedUntouched() {
        HYJF_FILE_ONLY();
        QFETCH(QString, shape);
        TempHome home;
        const QString path = home.home().databasePath();
        if (shape == u"newer"_s) {
            // user_version is an integer SQLite keeps in the file header for the application. One
            // above the current schema is the smallest version the program has to refuse.
            QVERIFY(home.db().execute(u"PRAGMA user_version = %1"_s.arg(store::schemaVersion + 1)));
            // Closing the last connection folds the -wal file into the database and removes it, so
            // the bytes captured below are complete.
            home.db().close();
        } else {
            home.db().close();
            // Truncates the finished database to zero bytes. The "empty" shape stops here; "bare"
            // goes on to replace the file.
            writeFile(path, QByteArray());
            if (shape == u"bare"_s) {
                // A valid file with the password, written by someone else.
                QVERIFY(QFile::remove(path));
                store::Database other;
                // The password is the right one, so the refusal can only come from the missing
                // tables and not from a failed decryption.
                QVERIFY(other.create(path, store::defaultDatabasePassword()));
                QVERIFY(other.execute(u"create table notes(x)"_s));
                other.close();
            }
        }
        // Both records are taken after the setup connections have closed and before the open under
        // test, so a difference later can only come from that open.
        const QByteArray before = contents(path);
        const QStringList files = leftovers(home.path(u"Data"_s));

        store::Database db;
        const store::Result opened = db.open(path, store::defaultDatabasePassword());
        QVERIFY(!opened.ok());
        // Only the newer file tells the user what to do; the other two shapes share the general
        // message.
        QCOMPARE(opened.message(), shape == u"newer"_s
                                       ? u"数据库版本高于本程序，请使用新版本的会员积分管理系统。"_s
                                       : u"打开数据库失败。"_s);
        QVERIFY(!db.isOpen());
        QCOMPARE(contents(path), before);
        // A -wal or -shm file left by the refused open would appear as an extra name.
        QCOMPARE(leftovers(home.path(u"Data"_s)), files);
    }

    void passwordIsTheRawLine_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("password");
        const QString fallback = QString::fromUtf8(store::defaultDatabasePassword());
        // Empty content stands for a missing file: the test then writes none.
        QTest::newRow("no file") << QByteArray() << true << fallback;
        QTest::newRow("key absent") << QByteArray("[dl]\nyh=Admin\n[db]\n") << true << fallback;
        // The key counts only inside [db], so the same name under [dl] neither supplies a password
        // nor causes an error.
        QTest::newRow("key of another section")
            << QByteArray("[dl]\npassword=x\n[db]\nuser=y\n") << true << fallback;
        // QSettings would split this value into a list at the commas, and would take the semicolon
        // in the next row for the start of a comment.
        QTest::newRow("comma") << QByteArray("[db]\npassword=a,b,c\n") << true << u"a,b,c"_s;
        QTest::newRow("semicolon") << QByteArray("[db]\npassword=ab;cd\n") << true << u"ab;cd"_s;
        // Only the first equals sign separates key and value; the later ones belong to the
        // password.
        QTest::newRow("equals signs")
            << QByteArray("[db]\npassword = x=y==\n") << true << u"x=y=="_s;
        // Blanks and the carriage return are trimmed at both ends, but the spaces between the
        // words stay.
        QTest::newRow("inner spaces, blanks around")
            << QByteArray("[db]\r\n  password\t=  my shop 42 \t\r\n") << true << u"my shop 42"_s;
        QTest::newRow("Chinese, quotes kept")
            << QByteArray("[dl]\nyh=Admin\n\n[db]\npassword=\"时光超市\"#1\n[tx]\nsr=1\n") << true
            << u"\"时光超市\"#1"_s;
        // A key that is present but empty is an error and does not fall back to the default,
        // unlike a key that is absent.
        QTest::newRow("empty is refused") << QByteArray("[db]\npassword=\n") << false << QString();
        QTest::newRow("blank is refused")
            << QByteArray("[db]\npassword=   \n") << false << QString();
    }
    void passwordIsTheRawLine() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, ok);
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Config.ini"_s);
        if (!ini.isEmpty())
            writeFile(path, ini);
        const store::Fetched<QByteArray> read = store::databasePassword(platform::IniFile(path));
        QCOMPARE(read.ok(), ok);
        if (ok)
            QCOMPARE(QString::fromUtf8(*read), password);
        else
            QCOMPARE(read.message(), u"Config.ini 中 [db] 的 password 为空。请填写数据库密码，"
                                     u"或删除这一行以使用默认密码。"_s);
    }

    // A password with every awkward character opens the file it created.
    void awkwardPasswordRoundTrip() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"Config.ini"_s);
        writeFile(ini, u"[db]\npassword=店,a;b=c d\n"_s.toUtf8());
        const store::Fetched<QByteArray> password = store::databasePassword(platform::IniFile(ini));
        QVERIFY(password);
        // The Data folder does not exist yet, so creating the database has to make it too.
        const QString path = dir.filePath(u"Data/hyjf.dat"_s);
        QVERIFY(store::createDatabaseFile(path, *password));
        store::Database db;
        // The part before the comma must not open the file. If it did, the password would have
        // been cut there on creation, and the full-password check alone might not show it.
        QVERIFY(!db.open(path, "店"));
        QVERIFY(db.open(path, u"店,a;b=c d"_s.toUtf8()));
    }

    // A create that is refused or fails leaves nothing behind, so the next try can work.
    void failedCreateLeavesNothing_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty password")
            << QByteArray()
            << u"Config.ini 中 [db] 的 password 为空。请填写数据库密码，"
               u"或删除这一行以使用默认密码。"_s;
        // A folder where SQLite's shared-memory file belongs makes the first write fail.
        QTest::newRow("write fails") << store::defaultDatabasePassword() << u"无法"_s;
    }
    void failedCreateLeavesNothing() {
        QFETCH(QByteArray, password);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString data = dir.filePath(u"Data"_s);
        const QString path = data + u"/hyjf.dat"_s;
        // The empty password is refused for itself; the row with a valid password needs an
        // obstacle on disk to fail.
        const bool blockShm = !password.isEmpty();
        // mkpath also creates the Data folder above the obstacle, so in this case the folder
        // exists before the call.
        if (blockShm)
            QVERIFY(QDir().mkpath(path + u"-shm"_s));

        const store::Result made = store::createDatabaseFile(path, password);
        QVERIFY(!made.ok());
        // The expected text is only a beginning: the write-failure row gives just its first word.
        QVERIFY2(made.message().startsWith(message), qPrintable(made.message()));
        if (blockShm) {
            // The database file is gone again, but the folder the test put there stays: the
            // cleanup removes only what the call made.
            QCOMPARE(leftovers(data), QStringList{u"hyjf.dat-shm"_s});
            QVERIFY(QDir(path + u"-shm"_s).removeRecursively());
            // Trying again at the same path succeeds only if the first attempt left no partial
            // file in the way.
            QVERIFY(store::createDatabaseFile(path, password));
        } else {
            // The password is checked before anything is created, so not even the folder appears.
            QVERIFY(!QFileInfo::exists(data));
        }
    }

    // The data folder, the database and its -wal/-shm files are the owner's alone.
    void newFilesAreOwnerOnly() {
#ifdef _WIN32
        QSKIP("POSIX permissions; on Windows the files take the user's folder's access list");
#endif
        HYJF_FILE_ONLY();
        TempHome home;
        // A write makes sure the -wal and -shm files exist; the connection stays open because
        // closing it would remove them.
        QVERIFY(home.db().execute(u"insert into klb(klb) values('金卡')"_s));
        const QString path = home.home().databasePath();
        // The owner's execute bit is left out of this check because a folder needs it to be
        // entered.
        QVERIFY(!(QFileInfo(home.path(u"Data"_s)).permissions() & groupOrOther));
        for (const QString& name : {path, path + u"-wal"_s, path + u"-shm"_s}) {
            QVERIFY2(QFileInfo::exists(name), qPrintable(name));
            QVERIFY(!(QFileInfo(name).permissions() & (groupOrOther | QFileDevice::ExeOwner)));
            // Comparing with the full mask requires both read and write; a plain non-zero test
            // would pass with only one of them.
            QVERIFY((QFileInfo(name).permissions() & ownerOnly) == ownerOnly);
        }
    }

    // Every setting the connection depends on is in force after open.
    void connectionSettings() {
        HYJF_FILE_ONLY();
        TempHome home;
        auto& db = home.db();
        // WAL mode is recorded in the file, but the two settings below belong to the connection
        // and have to be set again on each open.
        QCOMPARE(db.scalar(u"PRAGMA journal_mode"_s)->toString(), u"wal"_s);
        QCOMPARE(db.scalar(u"PRAGMA synchronous"_s)->toInt(), 2); // FULL
        QCOMPARE(db.scalar(u"PRAGMA temp_store"_s)->toInt(), 2);  // MEMORY
    }
};

HYJF_TEST(OpeningTest)
#include "OpeningTest.moc"
