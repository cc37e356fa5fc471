// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"
#include "maintenance/BackupService.h"
#include "platform/SingleInstance.h"
#include "platform/Spreadsheet.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// The outcome of one run: the exit code and the text written to each stream. The -1 is a
// placeholder that runCli overwrites with the value cli::run returns.
struct Ran {
    int code = -1;
    QString out;
    QString err;
};

// A fixed clock, so that names made from the time can be predicted: 18:30:15 on 5 March 2024
// becomes 2024-03-05 and 183015 in the backup names below.
const QDateTime kNow(QDate(2024, 3, 5), QTime(18, 30, 15));

// Runs hyjf-cli in-process, as main() does, on data home `home`.
Ran runCli(const QString& home, const QStringList& args) {
    // The streams write straight into the strings of ran, so ran has to be declared before them
    // and outlive them.
    Ran ran;
    QTextStream out(&ran.out);
    QTextStream err(&ran.err);
    // The argument list is built as main() would get it: program name first, then --home, then the
    // command under test. Passing kNow in keeps the result independent of the real date.
    ran.code = cli::run(QStringList{u"hyjf-cli"_s, u"--home"_s, home} + args, home,
                        {out, err, false}, kNow);
    // Whatever a stream may still hold has to reach the strings before ran is handed back.
    out.flush();
    err.flush();
    return ran;
}

// Inserts the member row by plain SQL and writes no history row with it, so a test decides for
// itself whether points and history agree. The helper must stay void, because QVERIFY leaves it
// with a bare return.
void addMember(store::Database& db, const QString& card, double points) {
    QVERIFY(db.execute(u"insert into hy(hykh,hyxm,jf,qyrq) values(?,?,?,'2024-01-01')"_s,
                       {card, u"名"_s + card, points}));
}

// Each row gets the same number '1' and an empty name. The export test relies on this: it expects
// "1" in the first column once for each history row in the range.
void addHistory(store::Database& db, const QString& card, double change, const QString& time) {
    QVERIFY(db.execute(u"insert into lsjl(dh,hykh,hyxm,zjjf,sj) values('1',?,'',?,?)"_s,
                       {card, change, time}));
}

// Appends `count` rows to the audit log as the saves do.
void appendAudit(store::Database& db, int count) {
    for (int i = 0; i < count; ++i) {
        // One transaction per row, so each entry is committed before the next one is appended.
        // With count 3 the row texts are "0", "1" and "2", while the tests address the log rows by
        // the ids 1 to 3.
        store::Transaction tx(db);
        // The chain stops at the first step that fails, so commit is reached only when the entry
        // was appended.
        QVERIFY(tx.ok() &&
                store::appendAudit(db, {.action = u"增加积分"_s,
                                        .table = u"hy"_s,
                                        .row = QString::number(i),
                                        .card = u"A1"_s,
                                        .before = {},
                                        .after = {},
                                        .reason = {},
                                        .operatorName = u"Admin"_s}) &&
                tx.commit());
    }
}

// Overwrites bytes at `offset` of the file (a negative offset counts from its end).
void damage(const QString& path, qint64 offset, const QByteArray& bytes) {
    // ReadWrite keeps the present content; opening with WriteOnly alone would truncate the file
    // first.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // An offset of -10 in a file of 4096 bytes seeks to 4086.
    QVERIFY(file.seek(offset >= 0 ? offset : file.size() + offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Each test builds a data home of its own, prepares it through the database or with files, runs a
// command through runCli and compares exit code, stdout and stderr. Qt Test finds the tests as
// private slots and calls a slot ending in _data first, to fill the table whose rows the test of
// the same name fetches one at a time.
class CliTest : public QObject {
    Q_OBJECT
private slots:
    void exitCodes_data();
    void exitCodes();
    void backupThatVerifyAccepts();
    void damagedBackupRefused_data();
    void damagedBackupRefused();
    void verifyShowsTheAuditLog_data();
    void verifyShowsTheAuditLog();
    void backupOfABrokenLogIsMadeAndTold();
    void exportOpensWithTheListsRows_data();
    void exportOpensWithTheListsRows();
    void importMembersByTitleAndMap();
    void importStopsAtABadRow();
    void checkFindsWhatDiffers_data();
    void checkFindsWhatDiffers();
    void refusedWhileTheProgramHoldsTheHome_data();
    void refusedWhileTheProgramHoldsTheHome();
};

void CliTest::exitCodes_data() {
    // Says which folder the command is pointed at; the test turns the word into a path.
    QTest::addColumn<QString>("where"); // "home", "empty" (no database), "missing"
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // The constants are cast because the column was added as int, and Qt Test wants the type
    // streamed in to match the type of the column.
    QTest::newRow("help") << u"home"_s << QStringList{u"--help"_s} << int(cli::kOk);
    QTest::newRow("no command") << u"home"_s << QStringList{} << int(cli::kUsage);
    QTest::newRow("unknown command") << u"home"_s << QStringList{u"restore"_s} << int(cli::kUsage);
    QTest::newRow("unknown option")
        << u"home"_s << QStringList{u"stats"_s, u"--fast"_s} << int(cli::kUsage);
    QTest::newRow("verify without file")
        << u"home"_s << QStringList{u"verify"_s} << int(cli::kUsage);
    QTest::newRow("too many arguments")
        << u"home"_s << QStringList{u"check"_s, u"x"_s} << int(cli::kUsage);
    // Lists are named by their tables, such as hy or lsjl, so an English name is refused as a
    // usage error.
    QTest::newRow("unknown list") << u"home"_s
                                  << QStringList{u"export"_s, u"members"_s, u"x.xlsx"_s}
                                  << int(cli::kUsage);
    // The list does take dates, but they have to be written like 2024-03-05; the day-first form is
    // refused before anything is exported.
    QTest::newRow("bad date") << u"home"_s
                              << QStringList{u"export"_s, u"lsjl"_s, u"x.xlsx"_s, u"--from"_s,
                                             u"5.3.2024"_s}
                              << int(cli::kUsage);
    // The date itself is well formed here. It is the combination with lp that makes the call a
    // usage error.
    QTest::newRow("date range on a list without dates")
        << u"home"_s << QStringList{u"export"_s, u"lp"_s, u"x.xlsx"_s, u"--to"_s, u"2024-03-05"_s}
        << int(cli::kUsage);
    QTest::newRow("map without pair")
        << u"home"_s << QStringList{u"import-members"_s, u"x.xlsx"_s, u"--map"_s}
        << int(cli::kUsage);
    // The arguments are correct and the new home simply holds no gifts, so this counts as a failed
    // command and not as wrong usage.
    QTest::newRow("empty list") << u"home"_s << QStringList{u"export"_s, u"lp"_s, u"x.xlsx"_s}
                                << int(cli::kFailed);
    // A file that is not there gives kFailed. A file that is there but damaged gives kFaults,
    // which damagedBackupRefused checks.
    QTest::newRow("verify missing file")
        << u"home"_s << QStringList{u"verify"_s, u"none.bak"_s} << int(cli::kFailed);
    QTest::newRow("stats") << u"home"_s << QStringList{u"stats"_s} << int(cli::kOk);
    QTest::newRow("no database") << u"empty"_s << QStringList{u"stats"_s} << int(cli::kNoData);
    // A writing command must report the missing database just as a reading one does, and not go on
    // to work on a new one.
    QTest::newRow("no database, writing")
        << u"empty"_s << QStringList{u"recalculate"_s} << int(cli::kNoData);
    QTest::newRow("no data home") << u"missing"_s << QStringList{u"check"_s} << int(cli::kNoData);
    QTest::newRow("no data home, writing")
        << u"missing"_s << QStringList{u"backup"_s} << int(cli::kNoData);
}

void CliTest::exitCodes() {
    QFETCH(QString, where);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    TempHome home;
    QTemporaryDir empty;
    // "empty" is a folder that exists without a database, while "missing" is a path inside it that
    // is never created.
    const QString dir = where == u"home"_s    ? home.home().dir()
                        : where == u"empty"_s ? empty.path()
                                              : empty.filePath(u"gone"_s);
    const Ran ran = runCli(dir, args);
    // The code is compared first, so a wrong one is reported with both numbers before the streams
    // are looked at.
    QCOMPARE(ran.code, code);
    // A failure says why on stderr and nothing on stdout; help is a result.
    QCOMPARE(ran.err.isEmpty(), code == cli::kOk);
    if (code != cli::kOk)
        QVERIFY(ran.out.isEmpty());
}

// Makes backups in three ways, by default name, by chosen path and by the automatic service, and
// then has verify accept each of the four files. At the end one of them is opened to see that the
// data really is inside.
void CliTest::backupThatVerifyAccepts() {
    TempHome home;
    addMember(home.db(), u"A1"_s, 12.5);
    // The default name and folder of the automatic backup, a time added on the same day.
    const QString first = home.path(u"Backup/会员积分自动备份_2024-03-05.bak"_s);
    const QString second = home.path(u"Backup/会员积分自动备份_2024-03-05_183015.bak"_s);
    // The same command runs twice at the same kNow. The first run finds the dated name free; the
    // second finds it taken and has to add _183015 instead of overwriting the earlier backup.
    for (const QString& expected : {first, second}) {
        const Ran ran = runCli(home.home().dir(), {u"backup"_s});
        QCOMPARE(ran.code, int(cli::kOk));
        // Stdout carries the path and nothing else, so a script can take it from there.
        QCOMPARE(ran.out.trimmed(), expected);
        QVERIFY(ran.err.isEmpty());
    }
    const QString chosen = home.path(u"nightly.bak"_s);
    QCOMPARE(runCli(home.home().dir(), {u"backup"_s, chosen}).code, int(cli::kOk));
    // The automatic backup's archive is accepted too.
    maintenance::BackupService service(home.db(), store::defaultDatabasePassword());
    // On success the message of the result is the path of the archive, which the loop below hands
    // to verify.
    const store::Result archived = service.backUpAutomatically(home.home(), kNow);
    QVERIFY(archived.ok());
    for (const QString& file : {first, second, chosen, archived.message()}) {
        const Ran ran = runCli(home.home().dir(), {u"verify"_s, file});
        // The message joins the file name and stderr, since the loop would otherwise not tell
        // which of the four was refused.
        QVERIFY2(ran.code == cli::kOk, qPrintable(file + ran.err));
        QVERIFY(ran.out.contains(file));
    }
    // The backup holds the member (a server's backup holds the server's dump instead, which
    // its restore tests read back); verify wrote nothing beside the file.
    if (!TempHome::onServer()) {
        // The backup is a database in its own right and opens with the same password as the
        // source.
        store::Database copy;
        QVERIFY(copy.open(chosen, store::defaultDatabasePassword()));
        QCOMPARE(copy.scalar(u"select jf from hy where hykh='A1'"_s)->toDouble(), 12.5);
        copy.close();
    }
    // Looks into the Backup folder, where the two files with default names lie. A write-ahead log
    // left there would show that verify had opened a backup in a way that writes.
    QVERIFY(QDir(home.path(u"Backup"_s)).entryList(QDir::Files).filter(u"-wal"_s).isEmpty());
}

// Each word selects one kind of damage in the test; the last one works on the automatic backup's
// archive instead of the file written by the command.
void CliTest::damagedBackupRefused_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("a page cut off") << u"cut"_s;
    QTest::newRow("a byte changed inside") << u"byte"_s;
    QTest::newRow("empty") << u"empty"_s;
    QTest::newRow("other password") << u"password"_s;
    QTest::newRow("archive cut off") << u"archive"_s;
}

void CliTest::damagedBackupRefused() {
    QFETCH(QString, how);
    TempHome home;
    // Two hundred members give the backup enough content for the cut and the changed bytes to fall
    // inside it.
    for (int i = 0; i < 200; ++i)
        addMember(home.db(), u"C%1"_s.arg(i), i);
    const QString file = home.path(u"b.bak"_s);
    QCOMPARE(runCli(home.home().dir(), {u"backup"_s, file}).code, int(cli::kOk));
    // The file handed to verify; the archive case points it at another path further down.
    QString checked = file;
    const qint64 size = QFileInfo(file).size();
    if (how == u"cut"_s) {
        // Takes 4096 bytes off the end, so what remains still begins like a good backup.
        QVERIFY(QFile::resize(file, size - 4096));
    } else if (how == u"byte"_s) {
        // Changes two bytes at offset 4196, past the first 4096. The length stays the same, so the
        // damage can be noticed only by checking the content.
        damage(file, 4096 + 100, "\x5a\xa5");
    } else if (how == u"empty"_s) {
        QVERIFY(QFile::resize(file, 0));
    } else if (how == u"password"_s) {
        // The backup itself stays whole here. The config is replaced after it was made and now
        // gives a password that does not belong to it.
        QFile config(home.home().configPath());
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[db]\npassword=another\n");
    } else {
        maintenance::BackupService service(home.db(), store::defaultDatabasePassword());
        const store::Result archived = service.backUpAutomatically(home.home(), kNow);
        QVERIFY(archived.ok());
        checked = archived.message();
        // Half of the archive is cut away, so its beginning is still in place.
        QVERIFY(QFile::resize(checked, QFileInfo(checked).size() / 2));
    }
    const Ran ran = runCli(home.home().dir(), {u"verify"_s, checked});
    // Whatever the damage, the code is kFaults: the command did its work and found the file bad.
    QCOMPARE(ran.code, int(cli::kFaults));
    // Only the beginning is compared, up to the path, so the text after it is free to differ with
    // the kind of damage.
    QVERIFY(ran.err.startsWith(u"备份文件不能恢复："_s + checked));
    QVERIFY(ran.out.isEmpty());
}

void CliTest::verifyShowsTheAuditLog_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("lines"); // after the first; %1 stands for the last hash
    QTest::addColumn<int>("code");
    // "now" describes the log found in the file at the time of verifying, "then" the head that was
    // recorded beside the file when the backup was made. The two agree as long as nobody touches
    // the file.
    const QString now = u"操作日志：3 条，最后一条为第 3 条，校验值 %1"_s;
    const QString then = u"备份时的操作日志：3 条，最后一条为第 3 条，校验值 %1"_s;
    const QString reaches = u"文件中的操作日志仍到达备份时的最后一条"_s;
    const QString lost = u"文件中的操作日志已到达不了备份时的最后一条（记录被删除或改动）"_s;
    QTest::newRow("backup file") << u"bak"_s
                                 << QStringList{now, u"操作日志校验：完好"_s, then, reaches}
                                 << int(cli::kOk);
    QTest::newRow("automatic backup")
        << u"dll"_s << QStringList{now, u"操作日志校验：完好"_s, then, reaches} << int(cli::kOk);
    // Without a recorded head there is nothing to compare with, so the two lines about it are
    // absent and the result is still good.
    QTest::newRow("no head beside it")
        << u"no head"_s << QStringList{now, u"操作日志校验：完好"_s} << int(cli::kOk);
    // The hash stored in row 3 is left alone, so the first line reads the same as for a sound log.
    // The break shows when row 2 is checked against its own hash, and the recorded head then
    // counts as no longer reached.
    QTest::newRow("a row changed in the file")
        << u"changed"_s
        << QStringList{now, u"操作日志校验失败：第 2 条的内容与校验值不符（记录被改动）"_s, then,
                       lost}
        << int(cli::kFaults);
    // The two rows that remain agree among themselves, so the log's own check passes. Only the
    // head recorded beside the file reveals that a third row once existed, which is why the result
    // is kFaults all the same. %2 stands for the hash of row 2.
    QTest::newRow("the last row removed from the file")
        << u"removed"_s
        << QStringList{u"操作日志：2 条，最后一条为第 2 条，校验值 %2"_s, u"操作日志校验：完好"_s,
                       then, lost}
        << int(cli::kFaults);
    // An unreadable head counts as a fault, unlike an absent one, even though the log in the file
    // passes its check.
    QTest::newRow("a head that is none")
        << u"bad head"_s
        << QStringList{now, u"操作日志校验：完好"_s,
                       u"备份的操作日志头无法读取：内容不是操作日志头"_s}
        << int(cli::kFaults);
}

void CliTest::verifyShowsTheAuditLog() {
    QFETCH(QString, how);
    QFETCH(QStringList, lines);
    QFETCH(int, code);
    TempHome home;
    appendAudit(home.db(), 3);
    // Both hashes are taken from the live database before the backup is made, so the expected
    // lines do not come from the output being tested.
    const QString last = store::auditHead(home.db())->head;
    const QString second = home.db().scalar(u"select hx from czrz where id=2"_s)->toString();
    QString file = home.path(u"b.bak"_s);
    if (how == u"dll"_s) {
        maintenance::BackupService service(home.db(), store::defaultDatabasePassword());
        const store::Result archived = service.backUpAutomatically(home.home(), kNow);
        QVERIFY(archived);
        file = archived.message();
    } else {
        QCOMPARE(runCli(home.home().dir(), {u"backup"_s, file}).code, int(cli::kOk));
    }
    // The head lies beside the backup under the full file name with .head added, here b.bak.head.
    if (how == u"no head"_s)
        QVERIFY(QFile::remove(file + u".head"_s));
    if (how == u"bad head"_s) {
        QFile head(file + u".head"_s);
        // WriteOnly truncates, so the head is replaced as a whole by text that has a rows and an
        // id entry and nothing more.
        QVERIFY(head.open(QIODevice::WriteOnly));
        head.write("rows=3\nid=3\n");
    }
    if (how == u"changed"_s || how == u"removed"_s) {
        // Someone with the key and the triggers out of the way.
        store::Database backup;
        QVERIFY(backup.open(file, store::defaultDatabasePassword()));
        // These triggers refuse an update or a delete on czrz. Both are dropped whichever change
        // follows, which keeps the two cases alike.
        QVERIFY(backup.execute(u"drop trigger czrz_no_update"_s));
        QVERIFY(backup.execute(u"drop trigger czrz_no_delete"_s));
        // Row 2 lies inside the log and row 3 at its end: the first change breaks the check of a
        // row, the second shortens the log without breaking it.
        QVERIFY(backup.execute(how == u"changed"_s ? u"update czrz set czy='小王' where id=2"_s
                                                   : u"delete from czrz where id=3"_s));
        // Closed before verify runs, so the change is complete in the file and no connection of
        // the test is left on it.
        backup.close();
    }
    const Ran ran = runCli(home.home().dir(), {u"verify"_s, file});
    QCOMPARE(ran.code, code);
    // This line comes first even when the log has faults. Whether the file can be restored and
    // whether its log is intact are two separate findings.
    QStringList expected{u"备份文件完好，可以恢复："_s + file};
    // The hashes are known only at run time, so the table carries placeholders that are filled in
    // here.
    for (const QString& line : lines)
        expected << QString(line).replace(u"%1"_s, last).replace(u"%2"_s, second);
    QCOMPARE(ran.out.trimmed().split(u'\n'), expected);
    QCOMPARE(ran.err.trimmed(), code == cli::kOk ? QString() : u"操作日志校验未通过："_s + file);
}

// A damaged log must not stop a backup: the file is still made and the exit code is kOk, while
// stderr names the broken row. The verify command treats the same finding as kFaults.
void CliTest::backupOfABrokenLogIsMadeAndTold() {
    TempHome home;
    appendAudit(home.db(), 2);
    // The test changes a row and deletes none, so only the update trigger has to go.
    QVERIFY(home.db().execute(u"drop trigger czrz_no_update"_s));
    QVERIFY(home.db().execute(u"update czrz set yy='x' where id=1"_s));
    const QString file = home.path(u"b.bak"_s);
    const Ran ran = runCli(home.home().dir(), {u"backup"_s, file});
    QCOMPARE(ran.code, int(cli::kOk));
    QCOMPARE(ran.out.trimmed(), file);
    QCOMPARE(ran.err.trimmed(),
             u"操作日志校验失败：第 1 条的内容与校验值不符（记录被改动）（备份已完成）"_s);
    // The head is written for a broken log too, so that the backup can later be compared with it.
    QVERIFY(QFile::exists(file + u".head"_s));
}

void CliTest::exportOpensWithTheListsRows_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("firstColumn"); // the cells below the titles
    // Both end days belong to the range. Two of the four history rows fall in March, and each
    // shows the number '1' in the first column.
    QTest::newRow("points history, in a date range")
        << QStringList{u"lsjl"_s, u"--from"_s, u"2024-03-01"_s, u"--to"_s, u"2024-03-31"_s}
        << QStringList{u"单号"_s,     u"会员卡号"_s, u"会员姓名"_s, u"增减积分"_s, u"增减原因"_s,
                       u"兑换礼品"_s, u"返现金额"_s, u"时间"_s,     u"经手人"_s}
        << QStringList{u"1"_s, u"1"_s};
    // An empty title list means that the titles are not compared for this row of the table.
    QTest::newRow("members, every one")
        << QStringList{u"hy"_s} << QStringList{} << QStringList{u"K1"_s, u"K2"_s, u"K3"_s};
}

void CliTest::exportOpensWithTheListsRows() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, firstColumn);
    TempHome home;
    for (const QString& card : {u"K1"_s, u"K2"_s, u"K3"_s})
        addMember(home.db(), card, 0);
    // The four rows sit close around both limits: the last second before 1 March, the first second
    // of it, the last second of 31 March and the first of April. Only the middle two may be
    // exported; 2024 is a leap year, hence 29 February.
    addHistory(home.db(), u"K1"_s, 5, u"2024-02-29 23:59:59"_s);
    addHistory(home.db(), u"K1"_s, 6, u"2024-03-01 00:00:00"_s);
    addHistory(home.db(), u"K2"_s, 7, u"2024-03-31 23:59:59"_s);
    addHistory(home.db(), u"K2"_s, 8, u"2024-04-01 00:00:00"_s);
    // The name without its ending gets .xlsx, as the export window gives it.
    const QString path = home.path(u"list"_s);
    // The path goes in after the list name, which gives for example: export lsjl PATH --from
    // 2024-03-01 --to 2024-03-31.
    args.insert(1, path);
    const Ran ran = runCli(home.home().dir(), QStringList{u"export"_s} + args);
    QVERIFY2(ran.code == cli::kOk, qPrintable(ran.err));
    QCOMPARE(ran.out.trimmed(), path + u".xlsx"_s);
    QString why;
    const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(path + u".xlsx"_s, &why);
    QVERIFY2(sheet, qPrintable(why));
    // One more than the data rows, because row 0 holds the titles.
    QCOMPARE(sheet->rowCount(), firstColumn.size() + 1);
    if (!titles.isEmpty()) {
        QStringList read;
        for (int c = 0; c < sheet->columnCount(); ++c)
            read << sheet->text(0, c);
        QCOMPARE(read, titles);
    }
    QStringList column;
    // Starts at 1 to skip the title row.
    for (int r = 1; r < sheet->rowCount(); ++r)
        column << sheet->text(r, 0);
    QCOMPARE(column, firstColumn);
}

void CliTest::importMembersByTitleAndMap() {
    TempHome home;
    const QString path = home.path(u"in.xlsx"_s);
    // Column A by its title; the name under a title of its own, mapped; the points by title
    // but mapped away.
    platform::SheetTable table;
    // Only the middle title differs from the field name 会员姓名, so without a mapping the name would
    // not be found by title.
    table.titles = {u"会员卡号"_s, u"姓名"_s, u"现有积分"_s};
    const QList<QStringList> rows{{u"M1"_s, u"张三"_s, u"5"_s}, {u"M2"_s, u"李四"_s, u"6"_s}};
    table.rows = rows.size();
    // The callback refers to rows by reference, so rows has to live until writeSheet has returned.
    table.cell = [&](qint64 r, int c) { return rows.at(r).at(c); };
    QVERIFY(platform::writeSheet(path, table).isEmpty());
    // The first pair takes the name from column B, written here with a small letter. The second
    // has nothing after the equals sign, which leaves the points out although the sheet has a
    // column with that very title.
    const Ran ran = runCli(home.home().dir(), {u"import-members"_s, path, u"--map"_s,
                                               u"会员姓名=b"_s, u"现有积分="_s});
    QVERIFY2(ran.code == cli::kOk, qPrintable(ran.err));
    QVERIFY(ran.out.startsWith(u"导入完成！"_s));
    const std::optional<store::Rows> stored =
        home.db().query(u"select hykh,hyxm,jf from hy order by hykh"_s);
    QVERIFY(stored);
    QCOMPARE(stored->size(), 2);
    QCOMPARE(stored->at(0).value(1).toString(), u"张三"_s);
    QCOMPARE(stored->at(1).value(0).toString(), u"M2"_s);
    // The sheet says 6 for M2. The 0 shows that the points column was really passed over.
    QCOMPARE(stored->at(1).value(2).toDouble(), 0.0);
    // A title that is no field is a usage error, and nothing is imported.
    QCOMPARE(runCli(home.home().dir(), {u"import-members"_s, path, u"--map"_s, u"卡号=A"_s}).code,
             int(cli::kUsage));
    // Still the two members of the first import.
    QCOMPARE(home.db().scalar(u"select count(*) from hy"_s)->toInt(), 2);
}

// D2 is already a member, so the import meets a duplicate in the middle of its three cards. It
// must name that row, keep what came before it and not go on to D3.
void CliTest::importStopsAtABadRow() {
    TempHome home;
    addMember(home.db(), u"D2"_s, 0);
    const QString path = home.path(u"in.xlsx"_s);
    platform::SheetTable table;
    table.titles = {u"会员卡号"_s};
    const QStringList cards{u"D1"_s, u"D2"_s, u"D3"_s};
    table.rows = cards.size();
    table.cell = [&](qint64 r, int) { return cards.at(r); };
    QVERIFY(platform::writeSheet(path, table).isEmpty());
    const Ran ran = runCli(home.home().dir(), {u"import-members"_s, path});
    QCOMPARE(ran.code, int(cli::kFailed));
    // Rows are counted as Excel shows them, titles included: D1 stands in row 2 and D2 in row 3.
    QVERIFY(ran.err.startsWith(u"数据导入出错，错误代码：11\r\n\r\n请检查Excel表格行：3"_s));
    // The two are D2 from before and D1 from the sheet. A count of 1 would mean D1 was taken back,
    // 3 that the import had gone on after the error.
    QCOMPARE(home.db().scalar(u"select count(*) from hy"_s)->toInt(), 2);
}

void CliTest::checkFindsWhatDiffers_data() {
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QString>("finding"); // empty: none
    QTest::newRow("sound") << QString() << QString();
    QTest::newRow("points differ from the history") << u"points"_s << u"会员卡号 P1"_s;
    QTest::newRow("stock differs from stock-in less usage") << u"stock"_s << u"礼品 杯"_s;
    // Two members are added, so the summary stands at 2 and the test raises it by one; the finding
    // then quotes 3.
    QTest::newRow("a summary differs from its rows")
        << u"summary"_s << u"总汇总（zhz）行 1，汇总表为 hys=3"_s;
}

// Builds a small set of data that agrees throughout and spoils at most one figure, named by
// broken. That way check has to find exactly this one difference and stay quiet about the rest.
void CliTest::checkFindsWhatDiffers() {
    QFETCH(QString, broken);
    QFETCH(QString, finding);
    TempHome home;
    store::Database& db = home.db();
    // P1 holds the sum of his history (0.1 + 0.2 is 0.3), P2 has none and keeps his points.
    addMember(db, u"P1"_s, broken == u"points"_s ? 0.4 : 0.3);
    addMember(db, u"P2"_s, 9);
    addHistory(db, u"P1"_s, 0.1, u"2024-03-01 10:00:00"_s);
    addHistory(db, u"P1"_s, 0.2, u"2024-03-02 10:00:00"_s);
    // Ten came in and three were used, so 7 is the sound stock and 8 the broken one.
    QVERIFY(db.execute(u"insert into lp(lpmc,dw,sl,xyjf) values('杯','个',?,10)"_s,
                       {broken == u"stock"_s ? 8 : 7}));
    QVERIFY(db.execute(u"insert into lprk(lpmc,dw,sl,rq) values('杯','个',10,'2024-03-01')"_s));
    QVERIFY(
        db.execute(u"insert into lpsy(dh,lpmc,dw,sl,rq) values('1','杯','个',3,'2024-03-02')"_s));
    // Changed last, after the inserts, so the raised figure is what check reads.
    if (broken == u"summary"_s)
        QVERIFY(db.execute(u"update zhz set hys=hys+1"_s));
    const Ran ran = runCli(home.home().dir(), {u"check"_s});
    if (finding.isEmpty()) {
        QCOMPARE(ran.code, int(cli::kOk));
        QVERIFY(ran.err.isEmpty());
        return;
    }
    QCOMPARE(ran.code, int(cli::kFaults));
    // A single line of output: the spoiled figure is reported once and nothing else along with it.
    QCOMPARE(ran.out.count(u'\n'), 1);
    QVERIFY2(ran.out.contains(finding), qPrintable(ran.out));
    if (broken == u"points"_s) {
        // The recalculation mends it.
        QCOMPARE(runCli(home.home().dir(), {u"recalculate"_s}).code, int(cli::kOk));
        // A second check proves the repair, since recalculate returning kOk does not show by
        // itself that the points agree again.
        QCOMPARE(runCli(home.home().dir(), {u"check"_s}).code, int(cli::kOk));
    }
}

// Commands that write to the data are refused with kHeld while the program holds the home. Those
// that only read have to work beside it.
void CliTest::refusedWhileTheProgramHoldsTheHome_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("backup") << QStringList{u"backup"_s} << int(cli::kHeld);
    QTest::newRow("recalculate") << QStringList{u"recalculate"_s} << int(cli::kHeld);
    QTest::newRow("import") << QStringList{u"import-members"_s, u"in.xlsx"_s} << int(cli::kHeld);
    QTest::newRow("check reads") << QStringList{u"check"_s} << int(cli::kOk);
    QTest::newRow("stats reads") << QStringList{u"stats"_s} << int(cli::kOk);
    QTest::newRow("export reads") << QStringList{u"export"_s, u"hy"_s, u"m.xlsx"_s}
                                  << int(cli::kOk);
    QTest::newRow("verify reads") << QStringList{u"verify"_s, u"b.bak"_s} << int(cli::kOk);
}

void CliTest::refusedWhileTheProgramHoldsTheHome() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    TempHome home;
    addMember(home.db(), u"H1"_s, 0);
    // Made before the home is held, for the verify case. The path is given explicitly, so no
    // Backup folder appears, which the last check of this test depends on.
    QCOMPARE(runCli(home.home().dir(), {u"backup"_s, home.path(u"b.bak"_s)}).code, int(cli::kOk));
    platform::SheetTable table;
    table.titles = {u"会员卡号"_s};
    table.rows = 1;
    table.cell = [](qint64, int) { return u"H2"_s; };
    QVERIFY(platform::writeSheet(home.path(u"in.xlsx"_s), table).isEmpty());
    // An argument with a dot is a file name and is moved into the home; commands and list names
    // contain none and stay as they are.
    for (QString& a : args)
        if (a.contains(u'.'))
            a = home.path(a);

    // Plays the running program. The object stays alive to the end of the test, so the home is
    // still held while the command runs.
    platform::SingleInstance program(home.home().dir());
    QCOMPARE(program.acquire(), platform::SingleInstance::Outcome::Acquired);
    const Ran ran = runCli(home.home().dir(), args);
    QCOMPARE(ran.code, code);
    if (code == cli::kHeld) {
        QCOMPARE(ran.err.trimmed(), u"会员积分管理系统 已经运行了！"_s);
        // Still only H1: the refused import has not added H2 from the sheet.
        QCOMPARE(home.db().scalar(u"select count(*) from hy"_s)->toInt(), 1);
        // A refused backup must not even create its folder.
        QVERIFY(!QDir(home.path(u"Backup"_s)).exists());
    }
}

HYJF_TEST(CliTest)

#include "CliTest.moc"
