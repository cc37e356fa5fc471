#include "platform/DataHome.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "support/TestMain.h"

#include <QFile>

#include <QTemporaryDir>
#include <QtTest>

class PlatformTest : public QObject {
    Q_OBJECT
private slots:
    void dataHomeChoice_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("expected");
        QTest::newRow("program folder") << QStringList{u"hyjf"_qs} << QString() << u"/opt/prog"_qs;
        QTest::newRow("environment")
            << QStringList{u"hyjf"_qs} << u"/srv/shop"_qs << u"/srv/shop"_qs;
        QTest::newRow("option wins") << QStringList{u"hyjf"_qs, u"--home"_qs, u"/tmp/h"_qs}
                                     << u"/srv/shop"_qs << u"/tmp/h"_qs;
    }
    void dataHomeChoice() {
        QFETCH(QStringList, args);
        QFETCH(QString, env);
        QFETCH(QString, expected);
        if (env.isEmpty())
            qunsetenv("HYJF_HOME");
        else
            qputenv("HYJF_HOME", env.toUtf8());
        const platform::DataHome home = platform::DataHome::resolve(args, u"/opt/prog"_qs);
        qunsetenv("HYJF_HOME");
        QCOMPARE(home.dir(), expected);
        QCOMPARE(home.databasePath(), expected + u"/Data/hyjf.dat"_qs);
    }

    // Chinese names and values survive a write and a fresh read of the file.
    void iniFileRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Config.ini"_qs);
        platform::IniFile(path).setValue(u"dl"_qs, u"yh"_qs, u"收银员小王"_qs);
        platform::IniFile ini(path);
        QCOMPARE(ini.value(u"dl"_qs, u"yh"_qs, u"Admin"_qs), u"收银员小王"_qs);
        QCOMPARE(ini.value(u"tx"_qs, u"sr"_qs, u"0"_qs), u"0"_qs);
        QVERIFY(!ini.contains(u"db"_qs, u"password"_qs));
        // The settings file may hold the database password: its owner's alone.
        QVERIFY((QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser)) ==
                (QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // The running mark tells a missing, mistaken or read-only data home from another copy.
    void runningMarkNeedsAWritableFolder() {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"file"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        using Outcome = platform::SingleInstance::Outcome;
        QCOMPARE(platform::SingleInstance(dir.filePath(u"missing"_qs)).acquire(),
                 Outcome::HomeMissing);
        QCOMPARE(platform::SingleInstance(file.fileName()).acquire(), Outcome::HomeNotFolder);

        platform::SingleInstance first(dir.path());
        QCOMPARE(first.acquire(), Outcome::Acquired);
        QCOMPARE(platform::SingleInstance(dir.path()).acquire(), Outcome::HeldByOther);
    }
};

HYJF_TEST(PlatformTest)
#include "PlatformTest.moc"
