// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DataHome.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <QTemporaryDir>
#include <QtTest>

class PlatformTest : public QObject {
    Q_OBJECT
private slots:
    // Who names the data home, for the folder build and the installed program.
    void dataHomeChoice_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("env");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("userDataFolder");
        const QStringList plain{u"hyjf"_qs};
        const QStringList option{u"hyjf"_qs, u"--home"_qs, u"/tmp/h"_qs};
        const QString none;
        QTest::newRow("folder: program folder")
            << plain << none << false << u"/xdg"_qs << u"/opt/prog"_qs << false;
        QTest::newRow("folder: environment")
            << plain << u"/srv/shop"_qs << false << none << u"/srv/shop"_qs << false;
        QTest::newRow("folder: option wins")
            << option << u"/srv/shop"_qs << false << none << u"/tmp/h"_qs << false;
        QTest::newRow("folder: --home without a folder")
            << QStringList{u"hyjf"_qs, u"--home"_qs} << none << false << none << u"/opt/prog"_qs
            << false;
        QTest::newRow("installed: XDG_DATA_HOME")
            << plain << none << true << u"/xdg/data"_qs << u"/xdg/data/hyjf"_qs << true;
        QTest::newRow("installed: XDG_DATA_HOME unset")
            << plain << none << true << none << u"/home/shop/.local/share/hyjf"_qs << true;
        QTest::newRow("installed: relative XDG_DATA_HOME ignored")
            << plain << none << true << u"data"_qs << u"/home/shop/.local/share/hyjf"_qs << true;
        QTest::newRow("installed: environment wins")
            << plain << u"/srv/shop"_qs << true << u"/xdg"_qs << u"/srv/shop"_qs << false;
        QTest::newRow("installed: option wins")
            << option << u"/srv/shop"_qs << true << u"/xdg"_qs << u"/tmp/h"_qs << false;
    }
    void dataHomeChoice() {
#ifdef _WIN32
        QSKIP("the Linux layouts and their XDG folders (dataHomeOfTheWindowsProgram for Windows)");
#endif
        QFETCH(QStringList, args);
        QFETCH(QString, env);
        QFETCH(bool, installed);
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        QFETCH(bool, userDataFolder);
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
        const auto set = [](const char* name, const QString& value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value.toUtf8());
        };
        set("HYJF_HOME", env);
        set("XDG_DATA_HOME", xdg);
        qputenv("HOME", "/home/shop");
        using Layout = platform::DataHome::Layout;
        const platform::DataHome home = platform::DataHome::resolve(
            args, u"/opt/prog"_qs, installed ? Layout::Installed : Layout::Folder);
        qunsetenv("HYJF_HOME");
        set("XDG_DATA_HOME", QString::fromUtf8(oldXdg));
        qputenv("HOME", oldHome);
        QCOMPARE(home.dir(), expected);
        QCOMPARE(home.databasePath(), expected + u"/Data/hyjf.dat"_qs);
        QCOMPARE(home.isUserDataFolder(), userDataFolder);
    }

    // The tests are the folder build: only the package build is the installed one.
    void testBuildKeepsTheFolderLayout() {
        qunsetenv("HYJF_HOME");
        QCOMPARE(platform::DataHome::builtLayout(), platform::DataHome::Layout::Folder);
        QCOMPARE(platform::DataHome::resolve({u"hyjf"_qs}, u"/opt/prog"_qs).dir(),
                 QDir(u"/opt/prog"_qs).absolutePath());
    }

    // One Windows program serves both layouts: the installer's mark beside it makes it the
    // installed one, whose data lies in %LOCALAPPDATA%\hyjf; without the mark it is a portable
    // copy with the data beside it. --home and HYJF_HOME win either way. Linux programs go by
    // how they were built and pay the mark no heed.
    void dataHomeOfTheWindowsProgram_data() {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("named"); // "", "option", "env" or "both"
        QTest::addColumn<QString>("expected");
#ifdef _WIN32
        const QString installed = u"local"_qs;
#else
        const QString installed = u"program"_qs;
#endif
        QTest::newRow("portable") << false << QString() << u"program"_qs;
        QTest::newRow("installed") << true << QString() << installed;
        QTest::newRow("portable, option") << false << u"option"_qs << u"option"_qs;
        QTest::newRow("installed, option") << true << u"option"_qs << u"option"_qs;
        QTest::newRow("installed, environment") << true << u"env"_qs << u"env"_qs;
        QTest::newRow("installed, both") << true << u"both"_qs << u"option"_qs;
    }
    void dataHomeOfTheWindowsProgram() {
        QFETCH(bool, marked);
        QFETCH(QString, named);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The variables' folders in ASCII: qputenv goes through the ANSI code page on Windows.
        const QMap<QString, QString> folders{{u"program"_qs, dir.filePath(u"程序"_qs)},
                                             {u"local"_qs, dir.filePath(u"local/hyjf"_qs)},
                                             {u"option"_qs, dir.filePath(u"选项"_qs)},
                                             {u"env"_qs, dir.filePath(u"env"_qs)}};
        QVERIFY(QDir().mkpath(folders[u"program"_qs]));
        if (marked) {
            QFile mark(
                QDir(folders[u"program"_qs]).filePath(platform::DataHome::installedMarkName()));
            QVERIFY(mark.open(QIODevice::WriteOnly));
        }
        QStringList args{u"hyjf"_qs};
        if (named == u"option"_qs || named == u"both"_qs)
            args << u"--home"_qs << folders[u"option"_qs];
        const QByteArray oldLocal = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(dir.filePath(u"local"_qs)).toUtf8());
        if (named == u"env"_qs || named == u"both"_qs)
            qputenv("HYJF_HOME", folders[u"env"_qs].toUtf8());
        const platform::DataHome home = platform::DataHome::resolve(args, folders[u"program"_qs]);
        qunsetenv("HYJF_HOME");
        if (oldLocal.isEmpty())
            qunsetenv("LOCALAPPDATA");
        else
            qputenv("LOCALAPPDATA", oldLocal);
        QCOMPARE(home.dir(), folders[expected]);
        // The installed program makes its folder on its first start.
        QCOMPARE(home.isUserDataFolder(), expected == u"local"_qs);
        if (home.isUserDataFolder())
            QVERIFY(home.makeUserDataFolder() && QFileInfo(home.dir()).isDir());
    }

    // The user's data folder is made for its owner alone, with any missing parents, and a
    // folder already there is kept as it is.
    void userDataFolderIsMadeForItsOwner() {
#ifdef _WIN32
        QSKIP("the folder in XDG_DATA_HOME and its POSIX permissions");
#endif
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", dir.filePath(u"new/share"_qs).toUtf8());
        const platform::DataHome home = platform::DataHome::resolve(
            {u"hyjf"_qs}, u"/opt/prog"_qs, platform::DataHome::Layout::Installed);
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(home.dir(), dir.filePath(u"new/share/hyjf"_qs));
        QVERIFY(home.makeUserDataFolder());
        const QFileDevice::Permissions owner =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(home.dir()) & (owner | others), owner);
        QVERIFY(home.makeUserDataFolder()); // again: already there

        const platform::DataHome file(dir.filePath(u"a file"_qs));
        QFile made(file.dir());
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        QVERIFY(!file.makeUserDataFolder());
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
#ifndef _WIN32
        QVERIFY((QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser)) ==
                (QFileDevice::ReadOwner | QFileDevice::WriteOwner));
#endif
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
