// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-cli migrate: a database copied between the encrypted file and the database server.
// The routes through a server run when HYJF_TEST_SERVER names one.
#include "store/Migrate.h"
#include "cli/Cli.h"
#include "platform/DataHome.h"
#include "platform/IniFile.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Server.h"
#include "store/Summary.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using testing::administer;
using testing::testServer;

namespace {

// What one run of the command left behind; code is -1 until cli::run has returned.
struct Ran {
    int code = -1;
    QString out;
    QString err;
};

// Runs the command in this process on the data home given. No time is passed, since the migration
// tests compare nothing that depends on the clock.
Ran runCli(const QString& home, const QStringList& args) {
    Ran ran;
    QTextStream out(&ran.out);
    QTextStream err(&ran.err);
    ran.code =
        cli::run(QStringList{u"hyjf-cli"_s, u"--home"_s, home} + args, home, {out, err, false});
    // Both streams are emptied into the strings before ran is returned.
    out.flush();
    err.flush();
    return ran;
}

// Data homes for one test: each a folder of its own, on the file or on an empty database
// of the test server (dropped again at the end).
class Homes {
public:
    ~Homes() {
        // Without a test server no database was created, so there is nothing to drop. The drop
        // uses FORCE because PostgreSQL otherwise refuses to drop a database that still has
        // connections.
        if (const std::optional<store::ServerAddress> server = testServer())
            for (const QString& name : std::as_const(databases_))
                administer(*server, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(name));
    }

    // A home whose file does not exist yet.
    platform::DataHome file() { return platform::DataHome(folder()); }

    // A home naming a new, empty database of the server.
    platform::DataHome server() {
        // The process id and a counter make the name unique, for example hyjf_t4711_mig1 and then
        // hyjf_t4711_mig2, so test programs running side by side do not meet. Callers have to make
        // sure first that testServer() names a server, because it is dereferenced without asking.
        static int made = 0;
        const QString name =
            u"hyjf_t%1_mig%2"_s.arg(QCoreApplication::applicationPid()).arg(++made);
        // An earlier process with the same id may have ended without cleaning up, so a leftover of
        // that name is removed before creating.
        administer(*testServer(), u"DROP DATABASE IF EXISTS %1"_s.arg(name));
        administer(*testServer(), u"CREATE DATABASE %1"_s.arg(name));
        // Remembered for the destructor, which drops the databases by these names.
        databases_ << name;
        const platform::DataHome home(folder());
        // These entries in the db section are what makes the home a server home; one without them,
        // as file() returns it, uses a file in its folder.
        platform::IniFile config(home.configPath());
        const store::ServerAddress a = *testServer();
        config.setValue(u"db"_s, u"server"_s, a.host);
        config.setValue(u"db"_s, u"port"_s, QString::number(a.port));
        config.setValue(u"db"_s, u"database"_s, name);
        config.setValue(u"db"_s, u"role"_s, u"hyjf"_s);
        return home;
    }

private:
    // The directory is deleted together with Homes, so a DataHome obtained here is of use only as
    // long as the Homes object lives.
    QString folder() {
        dirs_.push_back(std::make_unique<QTemporaryDir>());
        return dirs_.back()->path();
    }
    std::vector<std::unique_ptr<QTemporaryDir>> dirs_;
    QStringList databases_;
};

// Opens whatever the home's configuration names, file or server, so the tests can treat both kinds
// alike.
bool open(store::Database& db, const platform::DataHome& home) {
    return store::openHomeDatabase(db, home, store::defaultDatabasePassword()).ok();
}

// A source file with something in every kind of table: texts COPY has to escape, amounts
// that round at a half, NULL dates, balances, uses left, stock, the audit log, summaries,
// and counters beyond the last row (a member deleted).
void fillSource(const platform::DataHome& home) {
    QVERIFY(store::createHomeDatabase(home, store::defaultDatabasePassword()).ok());
    store::Database db;
    QVERIFY(open(db, home));
    // The audit entry at the end gives no operator of its own, so the actor is set on the
    // connection beforehand.
    db.setActor(u"Admin"_s);
    // Tabs, line ends and backslashes have a meaning in COPY's text format, and \N is its mark for
    // NULL. Here they are ordinary text and must arrive unchanged, next to a null QString that
    // really has no text.
    const QStringList names{u"张三"_s, u"tab\there"_s, u"two\nlines"_s, u"back\\slash"_s,
                            u"\\N"_s,  u"cr\rx"_s,     u"'quote\""_s,   QString()};
    // One value for each name. 0.125, 1.005 and -3.375 lie at half a hundredth, 0.1 + 0.2 is not
    // exactly 0.3 as a double, and 1e-7 vanishes when rounded to two places.
    const QList<double> points{0.125, 1.005, -3.375, 0.1 + 0.2, 123456789.12, 1e-7, 0, 88.88};
    QVERIFY(db.execute(u"insert into klb(klb,jfbl) values('金卡',1)"_s));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString card = u"C%1"_s.arg(i);
        // Members with an odd index get no birthday; the even ones get 1990-02-01, 03, 05 and 07.
        // The remark takes the names from the other end of the list, so each special text is tried
        // in two columns.
        QVERIFY(db.execute(u"insert into hy(hykh,klb,hyxm,jf,sr,qyrq,bz) values(?,?,?,?,?,?,?)"_s,
                           {card, u"金卡"_s, names.at(i), points.at(i),
                            i % 2 ? QVariant() : QVariant(u"1990-02-0%1"_s.arg(i + 1)),
                            u"2024-01-01"_s, names.at(names.size() - 1 - i)}));
        QVERIFY(db.execute(u"insert into lsjl(dh,hykh,hyxm,zjjf,zjyy,sj) values(?,?,?,?,?,?)"_s,
                           {u"D%1"_s.arg(i), card, names.at(i), points.at(i), u"消费积分"_s,
                            u"2024-0%1-15 10:00:00"_s.arg(i % 9 + 1)}));
        QVERIFY(db.execute(u"insert into xfjl(dh,hykh,hyxm,sp,xfjer,sj) values(?,?,?,?,?,?)"_s,
                           {u"D%1"_s.arg(i), card, names.at(i), names.at(i), 9.99 * double(i),
                            u"2024-03-0%1 09:00:00"_s.arg(i + 1)}));
    }
    // The ninth member is added and removed again. The counter then stands at 9 while the highest
    // id left is 8, a difference that a copy of the rows alone would lose.
    QVERIFY(db.execute(u"insert into hy(hykh,hyxm) values('GONE','删')"_s));
    QVERIFY(db.execute(u"delete from hy where hykh='GONE'"_s));
    QVERIFY(db.execute(u"insert into czye(hyid,bj,zs) values(1,12345,678),(2,5,0)"_s));
    // The entry carries the same amounts as the balance of member 1 above, 12345 and 678, so
    // ledger and balance agree.
    QVERIFY(
        db.execute(u"insert into czmx(hyid,hykh,lx,je,bjbd,zsbd,bjye,zsye,mjh,sj) "
                   "values(1,'C0','充值',12345,12345,678,12345,678,'m1','2024-02-01 08:00:00')"_s));
    QVERIFY(db.execute(u"insert into jck(hyid,xmid,mc) values(1,1,'十次卡')"_s));
    // One item with 7 of 10 left and one still at its full 2, so a copy that mixed up the two
    // columns would show.
    QVERIFY(
        db.execute(u"insert into jckmx(jckid,xm,zcs,sycs) values(1,'洗车',10,7),(1,'打蜡',2,2)"_s));
    QVERIFY(db.execute(
        u"insert into lp(lpmc,dw,sl,xyjf) values('杯子','个',12.5,100),('伞','把',3,50)"_s));
    // The reason holds a tab and a backslash too, so the log is copied with characters that need
    // escaping.
    QVERIFY(store::appendAudit(db, {.action = u"增加积分"_s,
                                    .table = u"hy"_s,
                                    .row = u"1"_s,
                                    .card = u"C0"_s,
                                    .before = {{u"jf"_s, 0.0}},
                                    .after = {{u"jf"_s, 0.125}},
                                    .reason = u"tab\t和\\"_s}));
}

// Every row of every table and the counters, in one comparable list.
QList<store::Rows> contents(const platform::DataHome& home) {
    QList<store::Rows> out;
    store::Database db;
    // An empty list stands for a database that could not be opened, so a caller must check for
    // that before it compares two results.
    if (!open(db, home))
        return out;
    // Names starting with sqlite are SQLite's own tables. They are left out here, and the counters
    // among them are read separately below.
    const std::optional<store::Rows> tables =
        db.query(u"select name from sqlite_master where type='table' and name not like 'sqlite%' "
                 "order by name"_s);
    if (!tables)
        return out;
    for (const store::Row& t : *tables) {
        const std::optional<store::Rows> columns =
            db.query(u"pragma table_info("_s + t.value(0).toString() + u")"_s);
        QStringList order;
        // Sorts by each column by its position, for three columns "order by 1,2,3". The comparison
        // then does not depend on the order in which the rows happen to be returned.
        for (qsizetype i = 1; columns && i <= columns->size(); ++i)
            order << QString::number(i);
        // The table's name goes in ahead of its rows, so a missing table or rows in the wrong one
        // cannot pass as equal.
        out << store::Rows{t};
        // A table that cannot be read leaves a marker in the list, so it is not mistaken for an
        // empty one.
        out << db.query(u"select * from "_s + t.value(0).toString() + u" order by "_s +
                        order.join(u','))
                   .value_or(store::Rows{{u"unreadable"_s}});
    }
    // SQLite keeps the last number given out by each AUTOINCREMENT table here, also when that row
    // has since been deleted.
    out << db.query(u"select name, seq from sqlite_sequence order by name"_s)
               .value_or(store::Rows());
    // The schema version belongs to the copy as well; refusesWhatItMustNotOverwrite lowers it to
    // make a source count as old.
    out << store::Rows{{db.scalar(u"PRAGMA user_version"_s).value()}};
    return out;
}

} // namespace

// Each test fills a source with fillSource and copies it, through the migrate command or directly
// with copyDatabase. It then looks at what the target holds: the same data after a good copy, what
// it had before after a refusal, and nothing after a copy that differs. The cases with a server
// are skipped when none is named.
class MigrateTest : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsEveryRow_data();
    void roundTripKeepsEveryRow();
    void refusesWhatItMustNotOverwrite_data();
    void refusesWhatItMustNotOverwrite();
    void differingCopyIsNotKept_data();
    void differingCopyIsNotKept();
};

void MigrateTest::roundTripKeepsEveryRow_data() {
    QTest::addColumn<bool>("viaServer");
    QTest::newRow("file to file") << false;
    QTest::newRow("file to server to file") << true;
}

void MigrateTest::roundTripKeepsEveryRow() {
    QFETCH(bool, viaServer);
    if (viaServer && !testServer())
        QSKIP("needs HYJF_TEST_SERVER");
    Homes homes;
    const platform::DataHome source = homes.file();
    fillSource(source);
    // The first target, a server database or a second file depending on the case.
    const platform::DataHome middle = viaServer ? homes.server() : homes.file();
    const platform::DataHome back = homes.file();

    // With a server the copy goes there and back again in two legs. Without one, the first leg
    // from file to file is the whole test and the loop ends after it.
    for (const auto& [from, to] : {std::pair{source, middle}, std::pair{middle, back}}) {
        const Ran ran = runCli(from.dir(), {u"migrate"_s, to.dir()});
        QVERIFY2(ran.code == cli::kOk, qPrintable(ran.err));
        // The eight amounts add up to about 123456876.055, reported as 123456876.05 for source and
        // copy alike. The columns are label, source, copy and verdict, separated by tabs.
        QVERIFY(ran.out.contains(u"会员现有积分合计\t123456876.05\t123456876.05\t相同"_s));
        QVERIFY(!ran.out.contains(u"不同"_s));
        if (!viaServer)
            break;
    }
    const platform::DataHome& last = viaServer ? back : middle;
    const QList<store::Rows> before = contents(source);
    QVERIFY(!before.isEmpty());
    // zhz keeps the points in hundredths, so the single point given to the new member below raises
    // this figure by 100.
    qint64 totalPoints = 0;
    {
        store::Database db;
        QVERIFY(open(db, source));
        totalPoints = db.scalar(u"select jf from zhz where id=1"_s)->toLongLong();
    }
    // Compares the two files at the ends of the route. A server in the middle is covered by this
    // too, since whatever it lost could not come back. It has to happen before the loop below,
    // which adds rows to the copies.
    QCOMPARE(contents(last), before);

    // Both copies are whole: summaries agree with their rows, and new rows are numbered
    // after the deleted member, as on the source.
    for (const platform::DataHome& home : viaServer ? QList{middle, back} : QList{middle}) {
        store::Database db;
        QVERIFY(open(db, home));
        // The comparison of summaries with their rows is made on file databases only.
        if (!db.isServer()) {
            const store::Fetched<QStringList> mismatches = store::summaryMismatches(db);
            QVERIFY(mismatches.ok());
            QCOMPARE(*mismatches, QStringList());
        }
        QVERIFY(db.execute(u"insert into hy(hykh,hyxm,jf) values('NEW','新',1)"_s));
        // Eight members have the ids 1 to 8 and the deleted one had 9. A 9 here would mean that
        // the counter was not carried over.
        QCOMPARE(db.lastInsertId(), qint64(10));
        // The summary triggers keep the copied totals again.
        QCOMPARE(db.scalar(u"select jf from zhz where id=1"_s)->toLongLong(), totalPoints + 100);
        // The ledgers stay append-only.
        QVERIFY(!db.execute(u"delete from czmx"_s));
    }
}

void MigrateTest::refusesWhatItMustNotOverwrite_data() {
    QTest::addColumn<QString>("target");
    // A piece of the message expected on stderr, enough to tell the refusals apart.
    QTest::addColumn<QString>("told");
    QTest::newRow("existing file") << u"file"_s << u"不会覆盖"_s;
    QTest::newRow("older source") << u"older"_s << u"版本"_s;
    QTest::newRow("the source itself") << u"self"_s << u"同一个"_s;
    QTest::newRow("server with members") << u"server"_s << u"已有数据"_s;
}

void MigrateTest::refusesWhatItMustNotOverwrite() {
    QFETCH(QString, target);
    QFETCH(QString, told);
    if (target == u"server"_s && !testServer())
        QSKIP("needs HYJF_TEST_SERVER");
    Homes homes;
    const platform::DataHome source = homes.file();
    fillSource(source);
    // For "self" the target is the source's own home. The "older" case gets a fresh home without a
    // file, so only the source can be the cause of the refusal.
    platform::DataHome to = target == u"server"_s ? homes.server()
                            : target == u"self"_s ? source
                                                  : homes.file();
    QList<store::Rows> kept;
    if (target == u"older"_s) {
        store::Database db;
        QVERIFY(open(db, source));
        // Marks the source as written with an older schema; its tables and rows stay as they were.
        QVERIFY(db.execute(u"PRAGMA user_version = 6"_s));
    } else if (target != u"self"_s) {
        // The file and server cases get a target that is already in use, with one member that must
        // still be there afterwards.
        QVERIFY(store::createHomeDatabase(to, store::defaultDatabasePassword()).ok());
        store::Database db;
        QVERIFY(open(db, to));
        QVERIFY(db.execute(u"insert into hy(hykh,hyxm) values('KEEP','留')"_s));
        // Closed first, because contents() opens the same database on a connection of its own.
        db.close();
        kept = contents(to);
    }
    const Ran ran = runCli(source.dir(), {u"migrate"_s, to.dir()});
    QCOMPARE(ran.code, int(cli::kFailed));
    QVERIFY2(ran.err.contains(told), qPrintable(ran.err));
    QVERIFY(ran.out.isEmpty());
    // kept is filled only where a target was prepared, so the "older" and "self" cases pass over
    // this comparison.
    if (!kept.isEmpty())
        QCOMPARE(contents(to), kept);
    // The refusal has to come before the target file is created, or an empty database would be
    // left behind.
    if (target == u"older"_s)
        QVERIFY(!QFileInfo::exists(to.databasePath()));
}

void MigrateTest::differingCopyIsNotKept_data() {
    QTest::addColumn<bool>("toServer");
    // An SQL statement run on the copy before it is compared with the source; differs names the
    // figure that must then stand out.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("differs");
    QTest::newRow("file, points") << false << u"update hy set jf=jf+0.01 where hykh='C0'"_s
                                  << u"会员现有积分合计"_s;
    QTest::newRow("file, a row") << false << u"delete from hy where hykh='C1'"_s << u"表 hy 行数"_s;
    QTest::newRow("server, points")
        << true << u"update hy set jf=jf+0.01 where hykh='C0'"_s << u"会员现有积分合计"_s;
    QTest::newRow("server, a row")
        << true << u"delete from hy where hykh='C1'"_s << u"表 hy 行数"_s;
}

// Shows that a copy is compared with its source and thrown away when the two disagree. It calls
// copyDatabase directly, since the change is handed in through its options.
void MigrateTest::differingCopyIsNotKept() {
    QFETCH(bool, toServer);
    QFETCH(QString, change);
    QFETCH(QString, differs);
    if (toServer && !testServer())
        QSKIP("needs HYJF_TEST_SERVER");
    Homes homes;
    const platform::DataHome source = homes.file();
    fillSource(source);
    const platform::DataHome target = toServer ? homes.server() : homes.file();
    store::CopyOptions options;
    // Spoils the copy after the rows are in and before the proof. Adding 0.01 to one member, for
    // instance, changes the total of the points but no row count.
    options.beforeProof = change;
    const store::Fetched<store::CopyOutcome> copied =
        store::copyDatabase(source, store::defaultDatabasePassword(), target,
                            store::defaultDatabasePassword(), options);
    // A copy that differs is a result and not an error: the call succeeds, and proved() tells that
    // the figures do not match.
    QVERIFY2(copied.ok(), qPrintable(copied.message()));
    QVERIFY(!copied->proved());
    QStringList different;
    for (const store::CopyFigure& f : copied->figures)
        if (!f.same())
            different << f.label;
    // Looks for the expected label among the others, because one change can move several figures:
    // deleting C1 changes the row count and takes its points out of the total.
    QVERIFY2(different.contains(differs), qPrintable(different.join(u',')));

    // Nothing of the copy stays: no file, and the server database as empty as before, so
    // that the copy can simply be made again.
    QVERIFY(!QFileInfo::exists(target.databasePath()));
    if (toServer) {
        // The same server database is used again. Had anything of the first copy stayed in it, the
        // command would refuse it as a target that already holds data.
        const Ran again = runCli(source.dir(), {u"migrate"_s, target.dir()});
        QVERIFY2(again.code == cli::kOk, qPrintable(again.err));
    }
}

HYJF_TEST(MigrateTest)

#include "MigrateTest.moc"
