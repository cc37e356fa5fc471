// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Startup.h"
#include "app/ui/MainWindow.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "support/Fixtures.h"
#include "support/Operators.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A start-up sequence on a large screen whose login step records that it ran and logs
// in `user` (nobody when empty).
struct Run {
    // The login function keeps a pointer to this object, so a Run must stay where it was built and
    // not be copied. The size of 1280 by 1024 keeps the advice about small screens out of the
    // prompt.
    explicit Run(const platform::DataHome& home, const QString& user = u"Admin"_s) : startup(home) {
        startup.screenSize = [] { return QSize(1280, 1024); };
        // Replaces the login window, so start() runs through without anyone typing. The name is
        // captured by value and outlives the constructor's argument.
        startup.login = [this, user](const platform::DataHome&, const QByteArray&) {
            ++logins;
            return user;
        };
    }
    app::Startup startup;
    // Zero shows that start-up ended before the login, and one that it got there and asked only
    // once.
    int logins = 0;
};

// Joins title and text, for instance 提示 | 打开数据库失败。, so one comparison covers both as well as the
// number and order of the messages.
QStringList titledTexts(const testing::ScriptedPrompt& prompt) {
    QStringList out;
    for (const testing::PromptEntry& e : prompt.entries)
        out << e.title + u" | "_s + e.text;
    return out;
}

} // namespace

// Apart from versionAndHelpNeedNoDisplay, which runs the built program, the tests prepare a data
// home on disk and run Startup in this process. They judge it by what start() returns, the
// prompts, the login count and the exit code. A test that has its own connection open closes it
// before start().
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // Each way the database can fail to open ends the program before the login, with the
    // file left exactly as it was.
    void endsWhenTheDatabaseCannotBeOpened_data() {
        // The setup is a word that the test below turns into a state of the data home.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file missing")
            << u"remove"_s
            << u"错误信息 | 启动失败：指定数据库未找到，重新安装本系统可修复此错误。"_s;
        QTest::newRow("wrong password in Config.ini")
            << u"password"_s << u"提示 | 打开数据库失败。"_s;
        // An empty password is its own case: as the message says, deleting the line gives the
        // default password, while leaving it blank is an error.
        QTest::newRow("empty password in Config.ini")
            << u"empty password"_s
            << u"错误信息 | Config.ini 中 [db] 的 password 为空。请填写数据库密码，"
               u"或删除这一行以使用默认密码。"_s;
        QTest::newRow("zero-byte file") << u"zero bytes"_s << u"提示 | 打开数据库失败。"_s;
        QTest::newRow("newer program's file")
            << u"newer"_s << u"提示 | 数据库版本高于本程序，请使用新版本的会员积分管理系统。"_s;
    }
    void endsWhenTheDatabaseCannotBeOpened() {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        testing::TempHome home;
        const QString path = home.home().databasePath();
        // The version has to be written while the connection is still open. 99 stands above what
        // this program knows.
        if (setup == u"newer"_s)
            QVERIFY(home.db().execute(u"PRAGMA user_version = 99"_s));
        // The file must be closed before it is removed, cut or read, so that pending writes are in
        // it and the bytes taken below are final.
        home.db().close();
        if (setup == u"remove"_s)
            QVERIFY(QFile::remove(path));
        // SQLite takes an empty file for a new database, so without a refusal the program could go
        // on with one that holds no tables.
        if (setup == u"zero bytes"_s)
            QVERIFY(QFile(path).resize(0));
        if (setup == u"password"_s || setup == u"empty password"_s)
            platform::IniFile(home.home().configPath())
                .setValue(u"db"_s, u"password"_s,
                          setup == u"password"_s ? u"not-the-password"_s : QString());
        QFile file(path);
        // Stays empty in the row where the file was removed. There the existence check below does
        // the work.
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        testing::ScriptedPrompt prompt;
        Run run(home.home());

        QVERIFY(!run.startup.start());
        QCOMPARE(titledTexts(prompt), QStringList{expected});
        QCOMPARE(run.logins, 0);
        // A failed start ends with 1, while a login that nobody completes ends with 0, as
        // nobodyLoggedInEnds shows.
        QCOMPARE(run.startup.exitCode(), 1);
        QVERIFY(run.startup.mainWindow() == nullptr);
        // In the remove row this also shows that opening did not create a new, empty file.
        QCOMPARE(QFile::exists(path), setup != u"remove"_s);
        // The bytes must be the same as before, so neither an upgrade nor a changed version number
        // may have been written.
        if (file.open(QIODevice::ReadOnly))
            QCOMPARE(file.readAll(), before);
        // A -wal file would mean that a connection had written or was left open after the refusal.
        QVERIFY(!QFile::exists(path + u"-wal"_s));
    }

    // Only another copy's mark is "already running"; a data home that cannot hold the
    // mark is named.
    void dataHomeProblemsAreNamed_data() {
        QTest::addColumn<QString>("kind");
        // Only the start of the message. The path of the data home follows it.
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << u"missing"_s << u"数据目录不存在："_s;
        QTest::newRow("a file") << u"file"_s << u"数据目录不是文件夹："_s;
        QTest::newRow("read-only") << u"read-only"_s << u"数据目录无法写入："_s;
    }
    void dataHomeProblemsAreNamed() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The kind doubles as the name inside the temporary folder. For the row named missing
        // nothing is created there, and that is the whole setup.
        QString homeDir = dir.filePath(kind);
        if (kind == u"file"_s) {
            // Opening for writing creates an empty file where a folder is expected.
            QFile file(homeDir);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == u"read-only"_s) {
#ifdef _WIN32
            QSKIP("a folder's read-only attribute does not stop writes on Windows");
#endif
            QVERIFY(QDir().mkdir(homeDir));
            // Reading and entering stay allowed and only writing is taken away, so the folder is
            // found but cannot hold the mark.
            QVERIFY(QFile::setPermissions(homeDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // Permissions do not stop the superuser; a folder of /proc stops everyone.
            if (QFile(homeDir + u"/probe"_s).open(QIODevice::WriteOnly))
                homeDir = u"/proc/self/fdinfo"_s;
        }
        // Built only now, because homeDir may have been changed above.
        const platform::DataHome home(homeDir);
        testing::ScriptedPrompt prompt;
        Run run(home);

        QVERIFY(!run.startup.start());
        // The message shows the path with the separators of the platform, so the expected text
        // converts it in the same way.
        QCOMPARE(titledTexts(prompt),
                 QStringList{u"错误信息 | "_s + message + QDir::toNativeSeparators(home.dir())});
        QCOMPARE(run.logins, 0);
        QCOMPARE(run.startup.exitCode(), 1);
    }

    void oldDatabaseIsUpgradedOnce_data() {
        // A list of SQL statements that turns a current database into the older shape. The two
        // lists hold the prompts expected at the first and the second start.
        QTest::addColumn<QString>("oldShape");
        QTest::addColumn<QStringList>("firstStart");
        QTest::addColumn<QStringList>("secondStart");
        // Version 0 without the table temp is taken for 1.06. The upgrade is announced and
        // confirmed once, and the second start is silent because the file is now current.
        QTest::newRow("1.06 without temp")
            << u"drop table temp; PRAGMA user_version = 0"_s
            << QStringList{u"升级提示 | 当前数据库版本1.06，系统将自动升级到最新版本2.0。"_s,
                           u"成功 | 数据库升级成功！"_s}
            << QStringList{};
        // Something else named temp blocks the new table: the error, and again next time.
        QTest::newRow("temp cannot be created")
            << u"drop table temp; create view temp as select 1 as x; PRAGMA user_version = 0"_s
            << QStringList{u"升级提示 | 当前数据库版本1.06，系统将自动升级到最新版本2.0。"_s,
                           u"提示 | 创建出错，错误代码：01。"_s}
            << QStringList{u"升级提示 | 当前数据库版本1.06，系统将自动升级到最新版本2.0。"_s,
                           u"提示 | 创建出错，错误代码：01。"_s};
        // Rows that differ only in case stop that step; start-up goes on without it.
        const QString clash =
            u"提示 | 数据库升级未完成：会员卡号'AB1'与其他记录只差字母大小写。请修改后重新启动本系统。"_s;
        // The index is dropped first so that both card numbers can be stored. The message names
        // AB1, and it returns at each start until the rows are changed.
        QTest::newRow("card numbers differing in case")
            << u"PRAGMA user_version = 1; drop index hy_hykh; "
               u"insert into hy(hykh) values('ab1'),('AB1')"_s
            << QStringList{clash} << QStringList{clash};
        // Files of the build before the version was kept already have temp.
        QTest::newRow("2.0 without a version")
            << u"PRAGMA user_version = 0"_s << QStringList{} << QStringList{};
        // Nothing is altered here, so a current file must start without a word both times.
        QTest::newRow("2.0") << QString() << QStringList{} << QStringList{};
    }
    void oldDatabaseIsUpgradedOnce() {
        QFETCH(QString, oldShape);
        QFETCH(QStringList, firstStart);
        QFETCH(QStringList, secondStart);
        testing::TempHome home;
        // Splits at every semicolon, so a statement in the rows must not contain one in its text.
        // An empty shape gives no statements.
        for (const QString& sql : oldShape.split(u';', Qt::SkipEmptyParts))
            QVERIFY2(home.db().execute(sql.trimmed()), qPrintable(home.db().lastError()));
        home.db().close();

        // Both starts use the same file. Prompt and Run are new in each round, and the first Run
        // is gone before the second starts, so its running mark does not get in the way.
        for (const QStringList& expected : {firstStart, secondStart}) {
            testing::ScriptedPrompt prompt;
            Run run(home.home());
            // Start-up succeeds in every row, even where the upgrade reports an error.
            QVERIFY(run.startup.start());
            QCOMPARE(titledTexts(prompt), expected);
            QCOMPARE(run.logins, 1);
        }
    }

    void loggedInOperatorAndShopNameAppear() {
        testing::TempHome home;
        // The title is the shop name followed by the program name, and the second value becomes
        // the scrolling text.
        QVERIFY(home.db().execute(u"update xpsz set mc=?,zm=? where id=1"_s,
                                  {u"时光超市"_s, u"会员日全场双倍积分"_s}));
        home.db().close();
        testing::ScriptedPrompt prompt;
        Run run(home.home(), u"Admin"_s);

        QVERIFY(run.startup.start());
        app::MainWindow* window = run.startup.mainWindow();
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), u"时光超市会员积分管理系统"_s);
        // The leading space belongs to the label's text.
        QCOMPARE(window->findChild<QLabel*>(u"操作员面板"_s)->text(), u" 操作员：Admin"_s);
        QCOMPARE(window->findChild<QLabel*>(u"移动标签"_s)->text(), u"会员日全场双倍积分"_s);
        QVERIFY(window->isMaximized());
        QCOMPARE(window->session().operatorName, u"Admin"_s);
        QVERIFY(window->session().db->isOpen());
        QVERIFY(prompt.entries.isEmpty());
    }

    // The windows Config.ini opens at start-up open only for an operator who may open them
    // from the menu: reminders first, then the stock warning.
    void startupWindowsKeepTheirRights_data() {
        // Each row names the right that is taken away and the windows that must still open, in
        // their order.
        QTest::addColumn<QList<auth::Right>>("missing");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("every right")
            << QList<auth::Right>{}
            << QStringList{u"reports::RemindersWindow"_s, u"gifts::StockWarningWindow"_s};
        QTest::newRow("without 会员生日及客户流失提醒")
            << QList<auth::Right>{auth::Right::Reminders}
            << QStringList{u"gifts::StockWarningWindow"_s};
        QTest::newRow("without 礼品库存警戒提醒")
            << QList<auth::Right>{auth::Right::GiftStockWarning}
            << QStringList{u"reports::RemindersWindow"_s};
    }
    void startupWindowsKeepTheirRights() {
        QFETCH(QList<auth::Right>, missing);
        QFETCH(QStringList, opened);
        testing::TempHome home;
        // Starting from all rights and removing one leaves that right as the only possible reason
        // for a window to stay away.
        QList<auth::Right> rights = auth::allRights();
        for (auth::Right right : std::as_const(missing))
            rights.removeAll(right);
        testing::addOperator(home.db(), u"clerk"_s, rights);
        // Checks the setup itself: if the right were still held, the test would not show what it
        // claims.
        for (auth::Right right : std::as_const(missing))
            QVERIFY(!auth::hasPermission(home.db(), u"clerk"_s, right));
        home.db().close();
        platform::IniFile config(home.home().configPath());
        // Both switches are on in every row, so only the operator's rights decide which window
        // opens.
        QVERIFY(config.setValue(u"tx"_s, u"sr"_s, u"1"_s));
        QVERIFY(config.setValue(u"tx"_s, u"kc"_s, u"1"_s));
        testing::ScriptedPrompt prompt;
        Run run(home.home(), u"clerk"_s);
        QVERIFY(run.startup.start());
        QStringList shown;
        // Children are listed in the order they were added, which gives the order of opening.
        // isWindow() leaves out the toolbar, labels and other parts embedded in the main window.
        for (const QObject* child : run.startup.mainWindow()->children())
            if (const auto* w = qobject_cast<const QWidget*>(child); w && w->isWindow())
                shown << QString::fromLatin1(w->metaObject()->className());
        // Joined into one string so that a failure prints both lists in full.
        QCOMPARE(shown.join(u", "_s), opened.join(u", "_s));
        QVERIFY(prompt.entries.isEmpty()); // quietly
    }

    // A broken audit log is told after login, in the background, to an operator who may read
    // the log; the program is up meanwhile. Another operator hears nothing.
    void brokenAuditLogIsToldAfterLogin_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("told");
        QTest::newRow("with the right") << u"Admin"_s << true;
        QTest::newRow("without it") << u"clerk"_s << false;
    }
    void brokenAuditLogIsToldAfterLogin() {
        QFETCH(QString, user);
        QFETCH(bool, told);
        testing::TempHome home;
        store::Database& db = home.db();
        // The clerk gets a right that has nothing to do with the log, so he is a normal operator
        // who must hear nothing.
        testing::addOperator(db, u"clerk"_s, {auth::Right::AddPoints});
        // Each entry is appended in its own transaction. The three rounds write i as 0, 1 and 2,
        // and the last one becomes the entry with id 3 that is changed below.
        for (int i = 0; i < 3; ++i) {
            store::Transaction tx(db);
            QVERIFY(tx.ok() &&
                    store::appendAudit(db, {.action = u"增加积分"_s,
                                            .table = u"hy"_s,
                                            .row = QString::number(i),
                                            .card = {},
                                            .before = {},
                                            .after = {},
                                            .reason = {},
                                            .operatorName = u"Admin"_s}) &&
                    tx.commit());
        }
        // The trigger stands in the way of updates to the log, so it has to go before the entry
        // can be altered.
        QVERIFY(db.execute(u"drop trigger czrz_no_update"_s));
        // Changes the content of entry 3 but not its stored check value, so the two no longer
        // match and the message names 第 3 条.
        QVERIFY(db.execute(u"update czrz set dz='删除会员' where id=3"_s));
        db.close();
        testing::ScriptedPrompt prompt;
        Run run(home.home(), user);
        QVERIFY(run.startup.start());
        QVERIFY(run.startup.mainWindow()->isVisible());
        const store::Job& check = run.startup.auditCheck();
        // For an operator without the right the check is not even started, which shows as a job
        // that is not valid.
        QCOMPARE(check.valid(), told);
        // Waiting blocks this thread, so the outcome cannot be delivered during the wait. It needs
        // the event processing that follows.
        if (check.valid())
            QVERIFY(check.wait(60000));
        QCoreApplication::processEvents(); // the outcome comes through the event loop
        QCOMPARE(prompt.texts(),
                 told ? QStringList{u"操作日志校验失败：第 3 条的内容与校验值不符（记录被改动）"_s}
                      : QStringList());
    }

    void nobodyLoggedInEnds() {
        testing::TempHome home;
        home.db().close();
        testing::ScriptedPrompt prompt;
        // An empty name stands for a login that was given up.
        Run run(home.home(), QString());
        QVERIFY(!run.startup.start());
        QCOMPARE(run.logins, 1);
        // Leaving at the login is a normal end, so the code is 0 and not the 1 of a failed start.
        QCOMPARE(run.startup.exitCode(), 0);
        QVERIFY(run.startup.mainWindow() == nullptr);
    }

    void smallScreenIsAdvisedAndStartGoesOn() {
        testing::TempHome home;
        home.db().close();
        testing::ScriptedPrompt prompt;
        Run run(home.home());
        // Replaces the size set by Run. It has to happen before start(), and 800 by 600 lies below
        // the 1024 by 768 named in the message.
        run.startup.screenSize = [] { return QSize(800, 600); };
        QVERIFY(run.startup.start());
        QCOMPARE(prompt.texts(),
                 QStringList{u"建议：使用本系统的最佳屏幕分辨率为1024*768或更高，请重新调整。"_s});
        // The message is only advice, so the login still follows.
        QCOMPARE(run.logins, 1);
    }

    void secondCopyIsRefused() {
        testing::TempHome home;
        home.db().close();
        // Holds the mark on the same folder as another copy would, and keeps it until the end of
        // the test.
        platform::SingleInstance running(home.home().dir());
        QCOMPARE(running.acquire(), platform::SingleInstance::Outcome::Acquired);
        testing::ScriptedPrompt prompt;
        Run run(home.home());

        QVERIFY(!run.startup.start());
        // This title and text belong to this case alone. Other trouble with the folder has its own
        // messages, see dataHomeProblemsAreNamed.
        QCOMPARE(titledTexts(prompt), QStringList{u"警告 | 会员积分管理系统 已经运行了！"_s});
        QCOMPARE(run.logins, 0);
        QCOMPARE(run.startup.exitCode(), 1);
        // The running copy keeps its mark.
        QVERIFY(QFile::exists(home.path(u".hyjf.lock"_s)));
        // Asking again shows that the holder still has the mark, so the refused start neither took
        // it over nor released it.
        QCOMPARE(running.acquire(), platform::SingleInstance::Outcome::Acquired);
    }

    void crashedCopyDoesNotBlock() {
        testing::TempHome home;
        home.db().close();
        // The lock a crashed copy leaves behind: its process id, name and host.
        QProcess gone;
#ifdef _WIN32
        gone.start(u"cmd.exe"_s, {u"/c"_s, u"exit"_s});
#else
        gone.start(u"true"_s);
#endif
        QVERIFY(gone.waitForStarted());
        // Must be read while QProcess still counts the process as started, since processId()
        // returns 0 after it has finished.
        const qint64 pid = gone.processId();
        // Once this returns, the id belongs to a process that has ended, just like that of a
        // crashed copy.
        QVERIFY(gone.waitForFinished());
        // The host as Qt names it in its locks (on Windows the computer name, not the host name).
        QByteArray host;
        {
            QTemporaryDir probe;
            QLockFile own(probe.filePath(u"probe.lock"_s));
            // A timeout of 0 means one attempt without waiting, which is enough in a folder that
            // nobody else uses.
            QVERIFY(own.tryLock(0));
            QFile written(probe.filePath(u"probe.lock"_s));
            QVERIFY(written.open(QIODevice::ReadOnly));
            // QLockFile writes process id, application name and host on lines of their own, so
            // index 2 is the host. A lock from a different host could not be judged by its process
            // id.
            host = written.readAll().split('\n').value(2);
        }
        QFile lock(home.path(u".hyjf.lock"_s));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Writes the three lines in the same order. With process 4711 the file would begin with
        // 4711, then hyjf, then the host.
        lock.write(QByteArray::number(pid) + "\nhyjf\n" + host + "\n");
        // Closing puts the content on disk before start() looks at it.
        lock.close();
        testing::ScriptedPrompt prompt;
        Run run(home.home());

        QVERIFY(run.startup.start());
        QVERIFY(prompt.entries.isEmpty());
        QCOMPARE(run.logins, 1);
    }

    // The installed program's first start makes the user's data folder for its owner alone
    // and creates the database there before the login; the next start opens that database.
    void firstStartOfTheInstalledProgramMakesItsData() {
        QTemporaryDir dir;
#ifdef _WIN32
        const char* const dataFolders = "LOCALAPPDATA";
#else
        const char* const dataFolders = "XDG_DATA_HOME";
#endif
        // Kept so that later tests find the environment as it was.
        const QByteArray previous = qgetenv(dataFolders);
        // Leads the data folder into the temporary directory, so the test does not touch the real
        // data of whoever runs it.
        qputenv(dataFolders, dir.filePath(u"share"_s).toUtf8());
        // This variable names a data home directly and would take the place of the user's data
        // folder.
        qunsetenv("HYJF_HOME");
        const platform::DataHome home = platform::DataHome::resolve(
            {u"hyjf"_s}, dir.path(), platform::DataHome::Layout::Installed);
        // The home has been resolved by now, so the variable can be put back. An empty value is
        // treated as one that was not set.
        if (previous.isEmpty())
            qunsetenv(dataFolders);
        else
            qputenv(dataFolders, previous);
        QVERIFY(home.isUserDataFolder());
        testing::ScriptedPrompt prompt;
        {
            // Nobody logs in here, so the database found afterwards must have been made before the
            // login. The block ends this Run before the next start needs the folder.
            Run run(home, QString());
            QVERIFY(!run.startup.start());
            QCOMPARE(titledTexts(prompt), QStringList());
            QCOMPARE(run.logins, 1);
            QCOMPARE(run.startup.exitCode(), 0);
        }
        QCOMPARE(home.dir(), dir.filePath(u"share/hyjf"_s));
#ifndef _WIN32
        // Qt also reports what the current user may do, which repeats the owner's rights. Those
        // bits are masked out, and what remains must be the owner's three with nothing for group
        // or others.
        QCOMPARE(QFile::permissions(home.dir()) &
                     ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
        QVERIFY(QFileInfo(home.databasePath()).isFile());
        store::Database db;
        // The new database opens with the default password and has Admin as its operator, so the
        // first login is possible.
        QVERIFY(db.open(home.databasePath(), store::defaultDatabasePassword()));
        QCOMPARE(db.scalar(u"select yhm from czygl"_s)->toString(), u"Admin"_s);
        db.close();

        // The prompt is still the one from the first start, so the empty list covers both starts.
        Run again(home);
        QVERIFY(again.startup.start());
        QCOMPARE(titledTexts(prompt), QStringList());
    }

    // A data home somebody named is never filled in: its missing database is reported.
    void namedDataHomeGetsNoNewDatabase() {
        QTemporaryDir dir;
        testing::ScriptedPrompt prompt;
        // The folder exists and can be written, so the mark is no obstacle and the database is the
        // only thing that is lacking.
        Run run(platform::DataHome(dir.path()));
        QVERIFY(!run.startup.start());
        QCOMPARE(
            titledTexts(prompt),
            QStringList{u"错误信息 | 启动失败：指定数据库未找到，重新安装本系统可修复此错误。"_s});
        // The message alone would not be enough. The refused start must not have left a new file
        // behind either.
        QVERIFY(!QFile::exists(platform::DataHome(dir.path()).databasePath()));
    }

    // `--version` and `--help` answer on standard output and end, without a display and
    // without touching a data home.
    void versionAndHelpNeedNoDisplay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("expected");
        // The version comes from the build through a macro, so the test follows it without being
        // edited.
        QTest::newRow("version") << u"--version"_s
                                 << QStringList{u"hyjf "_s + QStringLiteral(HYJF_VERSION),
                                                u"GPL-3.0-or-later"_s};
        QTest::newRow("help") << u"--help"_s
                              << QStringList{u"--home DIR"_s, u"--create-database"_s,
                                             u"--version"_s, u"--help"_s, u"HYJF_HOME"_s};
    }
    void versionAndHelpNeedNoDisplay() {
        QFETCH(QString, option);
        QFETCH(QStringList, expected);
        QTemporaryDir home;
        // Starts from the full environment, since the program may need other parts of it to run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The platform setting is removed along with the displays, because a test run without a
        // screen may set it and so hide that the program needs one.
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            env.remove(name);
        // Points to an empty folder, which the last check uses to see that nothing was written
        // there.
        env.insert(u"HYJF_HOME"_s, home.path());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(HYJF_PROGRAM), {option});
        // False both when the program could not be started and when it has not ended after 60
        // seconds, for example because it opened a window.
        QVERIFY(program.waitForFinished(60000));
        // Checked first, because the exit code means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        for (const QString& text : std::as_const(expected))
            QVERIFY2(out.contains(text), qPrintable(out));
        // Hidden entries are listed too, since the running mark .hyjf.lock begins with a dot and
        // would otherwise be overlooked.
        QCOMPARE(
            QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }

    void exitAtLoginEndsOnceTheLoginWindowIsShown() {
        testing::TempHome home;
        home.db().close();
        testing::ScriptedPrompt prompt;
        // Uses Startup without Run, whose login function would take the place of the real login
        // window wanted here.
        app::Startup startup(home.home());
        startup.screenSize = [] { return QSize(1280, 1024); };
        bool shown = false;
        startup.login = [&shown](const platform::DataHome& h, const QByteArray& password) {
            // Queued before the login window starts its event loop, so it runs inside that loop
            // and finds the window as the active modal one.
            QTimer::singleShot(0, [&shown] {
                const QWidget* modal = QApplication::activeModalWidget();
                shown = modal != nullptr && modal->isVisible();
            });
            // The last argument makes the login end once its window is shown, so start() returns
            // without any input.
            return app::Startup::loginWithWindow(h, password, true);
        };
        QVERIFY(!startup.start());
        QVERIFY(shown);
        // Counts as a normal end like any login that nobody completes, so the code is 0.
        QCOMPARE(startup.exitCode(), 0);
        QVERIFY(startup.mainWindow() == nullptr);
    }
};

HYJF_TEST(StartupTest)
#include "StartupTest.moc"
