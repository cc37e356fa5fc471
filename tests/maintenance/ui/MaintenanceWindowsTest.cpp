// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/BackupService.h"
#include "maintenance/ui/Actions.h"
#include "maintenance/ui/CleanUpWindow.h"
#include "maintenance/ui/Commands.h"
#include "maintenance/ui/Entry.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/Operators.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"
#include "wallet/StoredValue.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Counts what the program would do after an exchange of its database.
struct RecordedHooks {
    // The counters already hold 0 when this body runs, because default member initialisers come
    // first. Both lambdas capture this, so the object must stay at its address for as long as its
    // hooks are installed.
    RecordedHooks() {
        previous = maintenance::installProgramHooks(
            {.relogin = [this] { ++relogins; }, .end = [this] { ++ends; }});
    }
    // Putting the former hooks back matters because the installed lambdas point into this object.
    // Left in place, they would count into a destroyed struct during a later test.
    ~RecordedHooks() { maintenance::installProgramHooks(std::move(previous)); }
    int relogins = 0;
    int ends = 0;
    // Holds what installProgramHooks returned, the hooks that were active before, until the
    // destructor moves them back.
    maintenance::ProgramHooks previous;
};

// Stands for the default operator of the home. Tests about a particular operator build their
// context from home.session(name) instead.
auth::AppContext contextOf(TempHome& home) {
    return auth::contextFor(home.session(), nullptr);
}

// Flattens each recorded prompt to "kind title | text", so that one comparison covers kind, order
// and wording. An entry without text keeps its separator, as in "open 数据恢复 | ".
QStringList titled(const ScriptedPrompt& prompt) {
    QStringList out;
    for (const PromptEntry& e : prompt.entries)
        out << e.kind + u" "_s + e.title + u" | "_s + e.text;
    return out;
}

// Counts the member rows straight in the table. An empty hy still yields one result row holding 0,
// so 0 is an ordinary answer after a restore or an initialisation.
int members(store::Database& db) {
    return db.scalar(u"select count(*) from hy"_s)->toInt();
}

} // namespace

// Each test that touches data builds its own TempHome and ScriptedPrompt, so no database or answer
// carries over between tests. Answers, file names and typed texts have to be queued before the
// call or click that asks for them, and clear() separates the prompts of one step from those of
// the next.
class MaintenanceWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // Every menu item does something after its permission check.
    void everyCommandOpens() {
        // Checks that a callable is set without calling it, so no window opens here. A failure
        // names the caption of the item concerned.
        for (const auth::Command& c : maintenance::commands())
            QVERIFY2(bool(c.open), qPrintable(c.caption));
    }

    // A backup under a name typed without extension gets ".bak"; the restore asks first,
    // brings the backup's operators back and asks for a new login.
    void backupThenRestore() {
        TempHome home;
        ScriptedPrompt prompt;
        RecordedHooks hooks;
        // The name goes in as "mine" and the file is looked for as "mine.bak", which shows that
        // the extension was added by the backup.
        prompt.files << home.path(u"mine"_s);
        maintenance::backUp(contextOf(home));
        QCOMPARE(prompt.lastText(), u"备份完成! 请保存好备份文件。"_s);
        QVERIFY(QFile::exists(home.path(u"mine.bak"_s)));

        // Both changes are made after the backup: a changed operator row and a new member. The
        // restore has to undo both, so each is checked separately further down.
        QVERIFY(home.db().execute(u"update czygl set mm='changed'"_s));
        QVERIFY(home.db().execute(u"insert into hy(hykh) values('A1')"_s));
        prompt.clear();
        prompt.answer(false); // No: nothing happens
        maintenance::restore(contextOf(home), maintenance::RestoreFrom::BackupFile);
        // A single entry means that the question was the end of it: no file chooser followed the
        // No.
        QCOMPARE(prompt.entries.size(), 1);
        prompt.clear();
        prompt.answer(true);
        prompt.files << home.path(u"mine.bak"_s);
        maintenance::restore(contextOf(home), maintenance::RestoreFrom::BackupFile);
        QCOMPARE(
            titled(prompt),
            (QStringList{u"ask 警告！ | 数据恢复将覆盖当前数据库，用户名和密码也将恢复上次备份时"
                         u"的状态！\r\n\r\n确定要进行数据恢复吗？"_s,
                         u"open 数据恢复 | "_s, u"message OK | 恢复成功!请重新登录。"_s}));
        // The hooks were installed before the refused attempt too, so a count of 1 also shows that
        // answering No asked for no login.
        QCOMPARE(hooks.relogins, 1);
        // mm was set to 'changed' after the backup. Its old value shows that the operator rows
        // came back along with the member rows.
        QCOMPARE(home.db().scalar(u"select mm from czygl"_s)->toString(), QString());
        QCOMPARE(members(home.db()), 0);

        // A file that is no backup: refused, no new login.
        prompt.clear();
        // The Yes gets past the overwrite warning, so that the refusal comes from the file itself.
        prompt.answer(true);
        prompt.files << home.path(u"Config.ini"_s);
        QFile config(home.path(u"Config.ini"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[dl]\nyh=Admin\n");
        // Closing flushes the text to disk. The restore opens the file by its path and has to find
        // the content there.
        config.close();
        // Uses the other restore source, so that both values of RestoreFrom are exercised in this
        // test.
        maintenance::restore(contextOf(home), maintenance::RestoreFrom::AutomaticBackup);
        QCOMPARE(prompt.lastText(), u"恢复失败!"_s);
        // Still the 1 from the successful restore: a failed one must not send the operator to the
        // login.
        QCOMPARE(hooks.relogins, 1);
        QCOMPARE(hooks.ends, 0);
        // The program goes on with the current database after a refusal, so the connection has to
        // be open again or still.
        QVERIFY(home.db().isOpen());
    }

    // A backup of a database whose audit log was tampered with is made all the same; an
    // operator who may read the log is told afterwards, one who may not hears only of the
    // backup. Both the menu's backup and the automatic one at the end.
    void backupTellsABrokenAuditLog_data() {
        // Crosses the two ways to back up with the two kinds of operator. Only the operator
        // decides whether the warning is expected; the way the backup is made does not.
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("told");
        QTest::newRow("menu, with the right") << u"Admin"_s << false << true;
        QTest::newRow("menu, without") << u"小赵"_s << false << false;
        QTest::newRow("automatic, with the right") << u"Admin"_s << true << true;
        QTest::newRow("automatic, without") << u"小赵"_s << true << false;
    }
    void backupTellsABrokenAuditLog() {
        QFETCH(QString, who);
        QFETCH(bool, automatic);
        QFETCH(bool, told);
        TempHome home;
        ScriptedPrompt prompt;
        // The added operator gets the backup right and no other, so his backup goes through while
        // the log stays closed to him.
        addOperator(home.db(), u"小赵"_s, {auth::Right::Backup});
        // Two entries are needed: once the first is deleted, the second is left without its
        // predecessor, which is what the expected warning about entry 2 reports. Each entry is
        // appended and committed in a transaction of its own.
        for (int i = 0; i < 2; ++i) {
            store::Transaction tx(home.db());
            QVERIFY(tx.ok() &&
                    store::appendAudit(home.db(), {.action = u"增加积分"_s,
                                                   .table = u"hy"_s,
                                                   .row = u"1"_s,
                                                   .card = {},
                                                   .before = {},
                                                   .after = {},
                                                   .reason = {},
                                                   .operatorName = u"Admin"_s}) &&
                    tx.commit());
        }
        // The trigger has to go first, as it stands in the way of the delete on the next line.
        QVERIFY(home.db().execute(u"drop trigger czrz_no_delete"_s));
        QVERIFY(home.db().execute(u"delete from czrz where id=1"_s));
        const store::Session session = home.session(who);
        QString done;
        if (automatic) {
            prompt.answer(true);
            QVERIFY(maintenance::offerAutomaticBackup(session, nullptr));
            // Nobody chose a name here, so the test looks into the Backup folder and expects
            // exactly one file.
            QCOMPARE(QDir(home.path(u"Backup"_s)).entryList(QDir::Files).size(), 1);
            // On this way the question is the only text of a successful backup. No completion
            // message follows it, so the question itself stands first in the expected list.
            done = u"是否进行数据备份 ？\r\n强烈建议每天至少做一次数据备份。"_s;
        } else {
            prompt.files << home.path(u"mine.bak"_s);
            maintenance::backUp(auth::contextFor(session, nullptr));
            // The menu's backup also leaves a .head file beside the chosen name.
            QVERIFY(QFile::exists(home.path(u"mine.bak.head"_s)));
            done = u"备份完成! 请保存好备份文件。"_s;
        }
        QStringList expected{done};
        if (told)
            expected << u"操作日志校验失败：第 2 条之前缺少记录（记录被删除）"_s;
        // Keeps messages and questions and drops other kinds, such as file choosers, so that both
        // ways can be compared with the same short list.
        QStringList said;
        for (const PromptEntry& e : prompt.entries)
            if (e.kind == u"message"_s || e.kind == u"ask"_s)
                said << e.text;
        // The lists must match exactly. A warning shown to the operator without the right would
        // fail here just as a missing one would for Admin.
        QCOMPARE(said, expected);
    }

    // The clean-up window: its look, then deletion before the chosen day and compaction,
    // each step told.
    void cleanUpWindow() {
        TempHome home;
        ScriptedPrompt prompt;
        store::Database& db = home.db();
        // The two rows lie one second apart on either side of midnight, so the test can tell
        // whether the chosen day itself is spared.
        for (const QString& time : {u"2024-03-04 23:59:59"_s, u"2024-03-05 00:00:00"_s})
            QVERIFY(db.execute(u"insert into lsjl(hykh,zjjf,sj) values('A',1,?)"_s, {time}));
        maintenance::CleanUpWindow w(contextOf(home));
        w.show();
        QCOMPARE(w.windowTitle(), u"历史数据清理"_s);
        QCOMPARE(w.size(), QSize(396, 217));
        // Child widgets are found by object name, so renaming one in the window breaks these
        // lookups.
        QCOMPARE(child<QLabel>(&w, u"标签1"_s)->text(),
                 u"历史数据删除（请谨慎操作）\n 删除前请先做数据库备份！"_s);
        QCOMPARE(child<QPushButton>(&w, u"备份超级按钮"_s)->text(), u"备份数据库"_s);
        auto* picker = child<QDateEdit>(&w, u"日期框1"_s);
        // The date field sits inside the second label, so its position is relative to that label
        // and not to the window.
        QCOMPARE(picker->parent(), child<QLabel>(&w, u"标签2"_s));
        picker->setDate(QDate(2024, 3, 5));

        // No answer is scripted for this click, and the prompt then counts as No. The question is
        // the only text: no reason is asked for and both rows stay.
        QTest::mouseClick(child<QPushButton>(&w, u"确定超级按钮"_s), Qt::LeftButton);
        QCOMPARE(prompt.texts(), QStringList{u"确定清理历史数据吗 ?"_s}); // No
        QCOMPARE(db.scalar(u"select count(*) from lsjl"_s)->toInt(), 2);

        prompt.clear();
        // Only the Yes is scripted. The reason prompt still lets the deletion go on, so a test
        // that wants a cancelled reason has to script one, as clearAndRecalculate does.
        prompt.answer(true);
        QTest::mouseClick(child<QPushButton>(&w, u"确定超级按钮"_s), Qt::LeftButton);
        // A database server gives the space back by itself: the operator is only told so.
        const QStringList compacted =
            TempHome::onServer()
                ? QStringList{u"清理完成!"_s, maintenance::serverCompactsItselfText()}
                : QStringList{u"清理完成! 开始压缩优化数据库"_s, u"数据库压缩成功!"_s};
        QCOMPARE(prompt.texts(), QStringList({u"确定清理历史数据吗 ?"_s,
                                              u"历史数据清理\r\n请输入原因（记入操作日志）："_s}) +
                                     compacted);
        // Compaction works on the database in use, so the connection must be usable again
        // afterwards.
        QVERIFY(db.isOpen());
        // With 2024-03-05 chosen, 2024-03-04 23:59:59 is deleted and 2024-03-05 00:00:00 stays:
        // the limit is the start of the day and excludes the day itself.
        QCOMPARE(db.scalar(u"select sj from lsjl"_s)->toString(), u"2024-03-05 00:00:00"_s);

        // Its backup button is the manual backup.
        prompt.clear();
        prompt.files << home.path(u"before-clean.bak"_s);
        QTest::mouseClick(child<QPushButton>(&w, u"备份超级按钮"_s), Qt::LeftButton);
        QCOMPARE(prompt.lastText(), u"备份完成! 请保存好备份文件。"_s);
    }

    // The clean-up window's backup keeps the backup's right: without it the permission
    // notice shows and nothing is asked or written.
    void cleanUpBackupNeedsItsRight() {
        TempHome home;
        ScriptedPrompt prompt;
        // Starts from all rights and takes away one, so that a refusal can come only from the
        // missing backup right.
        QList<auth::Right> rights = auth::allRights();
        rights.removeAll(auth::Right::Backup);
        addOperator(home.db(), u"小赵"_s, rights);
        // A file name is ready although none should be asked for. If the check were skipped, the
        // backup would find a name and write, and the last line would notice the file.
        prompt.files << home.path(u"before-clean.bak"_s);
        maintenance::CleanUpWindow w(auth::contextFor(home.session(u"小赵"_s), nullptr));
        w.show();
        QTest::mouseClick(child<QPushButton>(&w, u"备份超级按钮"_s), Qt::LeftButton);
        QVERIFY(prompt.entries.isEmpty());
        // The notice is a child widget of the window and does not pass through the scripted
        // prompt, which is why the entries are empty while the notice exists.
        QVERIFY(w.findChild<QWidget*>(u"权限提示"_s) != nullptr);
        QVERIFY(!QFile::exists(home.path(u"before-clean.bak"_s)));
    }

    // Clearing and recalculation, each after its question.
    void clearAndRecalculate() {
        TempHome home;
        ScriptedPrompt prompt;
        store::Database& db = home.db();
        // The balance of 9 deliberately disagrees with the 4.5 in the history, so that untouched,
        // cleared and recalculated points give three different numbers: 9, 0 and 4.5.
        QVERIFY(db.execute(u"insert into hy(hykh,jf) values('A',9)"_s));
        QVERIFY(db.execute(u"insert into lsjl(hykh,zjjf,sj) values('A',4.5,'')"_s));
        // A cancelled reason clears nothing.
        prompt.answer(true);
        // A null string stands for a cancelled reason prompt. The Yes before it gets past the
        // first question, so it is the reason that stops the clearing.
        prompt.typed = {QString()};
        maintenance::clearPoints(contextOf(home));
        QCOMPARE(db.scalar(u"select jf from hy"_s)->toDouble(), 9.0);
        prompt.clear();
        prompt.answer(true);
        prompt.typed = {u"年度清零"_s};
        maintenance::clearPoints(contextOf(home));
        QCOMPARE(prompt.texts(),
                 (QStringList{u"确定对全部会员进行积分清零吗 ?"_s,
                              u"积分清零\r\n请输入原因（记入操作日志）："_s, u"积分清零成功!"_s}));
        QCOMPARE(db.scalar(u"select jf from hy"_s)->toDouble(), 0.0);
        // The newest log row has the highest id, and its yy has to hold the reason exactly as
        // typed.
        QCOMPARE(db.scalar(u"select yy from czrz order by id desc limit 1"_s)->toString(),
                 u"年度清零"_s);
        prompt.clear();
        prompt.answer(true);
        maintenance::recalculatePoints(contextOf(home));
        QCOMPARE(prompt.texts(), (QStringList{u"确定对全部会员进行校正现有积分吗 ?"_s,
                                              u"校正现有积分\r\n请输入原因（记入操作日志）："_s,
                                              u"现有积分校成完成！"_s}));
        // The points were 0 just before, so 4.5 can come only from the member's history row.
        QCOMPARE(db.scalar(u"select jf from hy"_s)->toDouble(), 4.5);
    }

    // Initialisation backs up first and says where; No leaves everything.
    void initialiseData() {
        TempHome home;
        ScriptedPrompt prompt;
        QVERIFY(home.db().execute(u"insert into hy(hykh) values('A1')"_s));
        // Nothing is scripted, so the question counts as answered with No and the member stays.
        maintenance::initialiseData(contextOf(home));
        QCOMPARE(members(home.db()), 1);
        prompt.clear();
        prompt.answer(true);
        maintenance::initialiseData(contextOf(home));
        QCOMPARE(members(home.db()), 0);
        const QStringList archives = QDir(home.path(u"Backup"_s)).entryList(QDir::Files);
        // One archive after two calls shows that the refused first call made no backup.
        QCOMPARE(archives.size(), 1);
        QVERIFY(prompt.lastText().startsWith(u"数据初始化完成!\r\n原有数据已备份到："_s));
        // first() needs a non-empty list. The size check above leaves the test early if there is
        // none.
        QVERIFY(prompt.lastText().endsWith(archives.first()));
    }

    // While a balance is owed the second question names it: No initialises nothing, Yes
    // initialises and keeps the balance.
    void initialiseOverOwedBalance() {
        TempHome home;
        ScriptedPrompt prompt;
        QVERIFY(home.db().execute(u"insert into hy(hykh) values('A1')"_s));
        // The recharge goes through the wallet service, so the balance is booked the way the
        // program books it. The typed 20 appears as 20.00 in the question and as 2000 in czye,
        // which counts hundredths.
        QVERIFY(wallet::StoredValueService(home.db()).recharge(
            {u"A1"_s, u"20"_s, u"现金"_s, {}, u"k"_s}, u"Admin"_s, home.session().now()));
        prompt.answer(true);
        // The answers are used in order: Yes to the general question, No to the one about the
        // balance.
        prompt.answer(false);
        maintenance::initialiseData(contextOf(home));
        QCOMPARE(members(home.db()), 1);
        // The three entries are the general question, the question naming the balance and the
        // closing message, so index 1 below is the second question.
        QCOMPARE(prompt.entries.size(), 3);
        QVERIFY(prompt.entries.at(1).text.contains(u"储值余额 20.00 元"_s));
        QCOMPARE(prompt.lastText(), u"会员储值或计次卡未用完，数据未初始化。"_s);
        // The backup comes after the second question: a No there leaves no archive behind.
        QVERIFY(QDir(home.path(u"Backup"_s)).entryList(QDir::Files).isEmpty());

        prompt.clear();
        prompt.answer(true);
        prompt.answer(true);
        maintenance::initialiseData(contextOf(home));
        QCOMPARE(members(home.db()), 0);
        QVERIFY(prompt.lastText().startsWith(u"数据初始化完成!"_s));
        // The member row is gone, yet the balance is unchanged: 20.00 times 100 is 2000.
        QCOMPARE(home.db().scalar(u"select bj from czye"_s)->toInt(), 2000);
    }
};

// The class with Q_OBJECT lives in a source file, so its generated moc code has to be included
// below, after the class definition.
HYJF_TEST(MaintenanceWindowsTest)
#include "MaintenanceWindowsTest.moc"
