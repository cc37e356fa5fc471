// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#ifndef _WIN32
int mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
#endif

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A settings file as a person keeps it: a comment, Windows line ends, a password with
// the characters the settings reader would take for a list or a comment.
const QByteArray kHandKept = "; shop settings\r\n"
                             "[db]\r\n"
                             "password=ab;c,d=e \"x\"\r\n"
                             "\r\n"
                             "[dl]\r\n"
                             "yh=Admin\r\n"
                             "\r\n"
                             "; reminders\r\n"
                             "[tx]\r\n"
                             "sr=1\r\n";

// The value a killed writer left: its number and a body that tells a torn write (unused on
// Windows, which has no fork).
[[maybe_unused]] QString payload(int n) {
    QString body;
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("第%1行 ,;= \"text\" \\ %1\r\n").arg(n);
    return QString::number(n) + QLatin1Char(':') + body;
}

} // namespace

class IniFileTest : public QObject {
    Q_OBJECT
private slots:
    // Saving one setting leaves every other byte alone: the hand-typed password above
    // used to come back as "ab" after the login name was saved, and the database could
    // no longer be opened.
    void writeChangesOnlyItsLine_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("replace") << u"dl"_qs << u"yh"_qs
                                 << QByteArray(kHandKept).replace("yh=Admin", "yh=V");
        QTest::newRow("add to section")
            << u"dl"_qs << u"mm"_qs
            << QByteArray(kHandKept).replace("yh=Admin\r\n", "yh=Admin\r\nmm=V\r\n");
        QTest::newRow("add section")
            << u"sms"_qs << u"ip"_qs << kHandKept + "\r\n[sms]\r\nip=V\r\n";
    }
    void writeChangesOnlyItsLine() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Config.ini"_qs);
        writeAll(path, kHandKept);
#ifndef _WIN32
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
#endif
        platform::IniFile ini(path);
        QVERIFY(ini.setValue(section, key, u"V"_qs));
        QCOMPARE(readAll(path), expected);
        QCOMPARE(ini.rawValue(u"db"_qs, u"password"_qs), u"ab;c,d=e \"x\""_qs);
        QCOMPARE(ini.value(section, key), u"V"_qs);
        // An existing file keeps its permissions; nothing else is left in the folder.
#ifndef _WIN32
        QCOMPARE(mode(path), 0640);
#endif
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"Config.ini"_qs});
    }

    // Whatever is saved reads back the same, however the reader would otherwise split,
    // trim, comment out or type it.
    void valuesReadBack_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << u"19730"_qs;
        QTest::newRow("empty") << QString();
        QTest::newRow("chinese") << u"收银员小王"_qs;
        QTest::newRow("separators") << u"a,b;c=d"_qs;
        QTest::newRow("comment mark") << u"#1"_qs;
        QTest::newRow("quotes and backslashes") << u"say \"hi\" \\ C:\\shop\\"_qs;
        QTest::newRow("blanks at both ends") << u"  padded  "_qs;
        QTest::newRow("line breaks") << u"13800000000\r\n13900000000\r\n"_qs;
        QTest::newRow("typed-value look") << u"@Variant(x)"_qs;
        QTest::newRow("control then hex digit") << QString(QChar(1)) + u"ab\tc"_qs;
        QTest::newRow("byte-order mark after a control character")
            << QString(QChar(6)) + QChar(0xFEFF) + u"x"_qs;
        QTest::newRow("outside the basic plane") << u"积分🎁"_qs;
    }
    void valuesReadBack() {
        QFETCH(QString, value);
        QTemporaryDir dir;
        platform::IniFile ini(dir.filePath(u"Config.ini"_qs));
        QVERIFY(ini.setValue(u"sms"_qs, u"nr"_qs, value));
        QCOMPARE(ini.value(u"sms"_qs, u"nr"_qs, u"fallback"_qs), value);
        QVERIFY(ini.setValue(u"sms"_qs, u"nr"_qs, value + u"!"_qs));
        QCOMPARE(ini.value(u"sms"_qs, u"nr"_qs), value + u"!"_qs);
        QSettings check(ini.path(), QSettings::IniFormat);
        QCOMPARE(check.status(), QSettings::NoError);
    }

    // A new file is its owner's alone; a switch flipped faster than the clock ticks reads
    // back its latest state, not the one the reader saw before.
    void newFileAndQuickChanges() {
        QTemporaryDir dir;
        platform::IniFile ini(dir.filePath(u"Config.ini"_qs));
        for (int i = 0; i < 50; ++i) {
            const QString state = i % 2 ? u"1"_qs : u"0"_qs;
            QVERIFY(ini.setValue(u"tx"_qs, u"kc"_qs, state));
            QCOMPARE(ini.value(u"tx"_qs, u"kc"_qs), state);
        }
#ifndef _WIN32
        QCOMPARE(mode(ini.path()), 0600);
#endif
    }

    // A write the disk cannot take reports failure and leaves the old file as it was.
    void fullDiskKeepsOldFile() {
#ifdef _WIN32
        QSKIP("the full disk is made with a file size limit (RLIMIT_FSIZE)");
#else
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Config.ini"_qs);
        writeAll(path, kHandKept);
        platform::IniFile ini(path);

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 512;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = ini.setValue(u"sms"_qs, u"nr"_qs, QString(2000, QLatin1Char('x')));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!written);
        QCOMPARE(readAll(path), kHandKept);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"Config.ini"_qs});
#endif
    }

    // A writer killed at random instants, again and again, leaves a file that reads
    // without error and holds either the value before or after its last save, with every
    // other setting intact.
    void killedWriterLeavesOldOrNew() {
#ifdef _WIN32
        QSKIP("the writer is a forked child killed with SIGKILL");
#else
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Config.ini"_qs);
        writeAll(path, kHandKept);
        QVERIFY(platform::IniFile(path).setValue(u"sms"_qs, u"nr"_qs, payload(0)));

        int last = 0;
        int torn = 0;
        for (int kill = 0; kill < 100; ++kill) {
            int ready[2];
            QCOMPARE(::pipe(ready), 0);
            QElapsedTimer clock;
            clock.start();
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::close(ready[0]);
                platform::IniFile ini(path);
                for (int n = last + 1;; ++n) {
                    ini.setValue(u"sms"_qs, u"nr"_qs, payload(n));
                    if (n == last + 1) {
                        const char saved = 1;
                        (void)!::write(ready[1], &saved, 1);
                    }
                }
            }
            ::close(ready[1]);
            char saved = 0;
            QCOMPARE(::read(ready[0], &saved, 1), 1);
            ::close(ready[0]);
            const int saveMicroseconds = int(qMax<qint64>(clock.nsecsElapsed() / 1000, 1000));
            // The child's first save is done: the kill lands anywhere in the next one or two.
            usleep(QRandomGenerator::global()->bounded(0, 2 * saveMicroseconds));
            ::kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);

            platform::IniFile ini(path);
            QSettings check(path, QSettings::IniFormat);
            QCOMPARE(check.status(), QSettings::NoError);
            QCOMPARE(ini.rawValue(u"db"_qs, u"password"_qs), u"ab;c,d=e \"x\""_qs);
            QCOMPARE(ini.value(u"tx"_qs, u"sr"_qs), u"1"_qs);
            const QString value = ini.value(u"sms"_qs, u"nr"_qs);
            const int n = value.section(QLatin1Char(':'), 0, 0).toInt();
            if (value != payload(n) || n <= last)
                ++torn;
            last = n;
        }
        QCOMPARE(torn, 0);
#endif
    }
};

HYJF_TEST(IniFileTest)
#include "IniFileTest.moc"
