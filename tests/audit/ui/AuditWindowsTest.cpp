// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/Command.h"
#include "audit/ui/AuditLogWindow.h"
#include "audit/ui/ChainCheck.h"
#include "audit/ui/Commands.h"
#include "platform/Spreadsheet.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "store/ui/ExportWindow.h"
#include "store/ui/SettingsListView.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/Operators.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// The sessions' clock stands still here, so "this month" is March 2026 whenever the tests run, and
// the log rows of the 5th and the 19th both fall within it.
const QDateTime kNow(QDate(2026, 3, 20), QTime(10, 0, 0));

// Three rows of the log, on the 5th and the 19th of the month, by two operators; 小李 may
// read the log, 小赵 may not.
struct Fixture {
    TempHome home;
    // Stands in for the messages and file questions a user would see: tests queue a path in
    // `files` and read back what was told through `entries`, `texts()` and `lastTitle()`.
    ScriptedPrompt prompt;

    Fixture() {
        // Written directly: adding them through the operators' save would log that first.
        addOperatorRow(u"小李"_s, {auth::Right::AuditLog, auth::Right::Spreadsheets});
        addOperatorRow(u"小赵"_s, {auth::Right::AddPoints});
        // The order of these calls gives the ids 1, 2 and 3 that the tests expect, and it follows
        // the dates, so newest first is also highest id first.
        append(u"Admin"_s, u"增加积分"_s, u"A001"_s, QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        append(u"小李"_s, u"修改会员"_s, u"A001"_s, QDateTime(QDate(2026, 3, 19), QTime(9, 0)));
        append(u"小李"_s, u"增加积分"_s, u"B002"_s, QDateTime(QDate(2026, 3, 19), QTime(9, 5)));
    }
    store::Database& db() { return home.db(); }
    // The row is inserted first and then gets one update for each right. The column name is joined
    // into the SQL because a bound parameter can stand only for a value; the operator's name is
    // bound.
    void addOperatorRow(const QString& name, const QList<auth::Right>& rights) {
        QVERIFY(db().execute(u"insert into czygl(yhm,zt) values(?,'可用')"_s, {name}));
        for (const auth::Right right : rights)
            QVERIFY(db().execute(
                u"update czygl set "_s + auth::rightColumn(right) + u"=1 where yhm=?"_s, {name}));
    }
    store::Session session(const QString& who = u"小李"_s) {
        store::Session s = home.session(who);
        // Replaces the real clock, on which the window's opening date range would otherwise
        // depend.
        s.clock = [] { return kNow; };
        return s;
    }
    void append(const QString& who, const QString& action, const QString& card,
                const QDateTime& when) {
        store::Transaction tx(db());
        // The card number serves as the row text too. The jf values are strings, so they are
        // stored with quotes, as {"jf":"20"}, the exact text the list and export tests compare.
        // Designated initializers must keep the order in which the struct declares its fields.
        store::AuditEntry entry{.action = action,
                                .table = u"hy"_s,
                                .row = card,
                                .card = card,
                                .before = {{u"jf"_s, u"10"_s}},
                                .after = {{u"jf"_s, u"20"_s}},
                                .reason = {},
                                .operatorName = who};
        // The && chain stops at the first failure, so a failed append is not committed.
        QVERIFY(tx.ok() && store::appendAudit(db(), entry, when) && tx.commit());
    }
    // Changes row 2 but leaves its hx alone, so the check names row 2 for its content. Only the
    // update trigger stands in the way of that.
    void breakChain() {
        QVERIFY(db().execute(u"drop trigger czrz_no_update"_s));
        QVERIFY(db().execute(u"update czrz set hz='{\"jf\":\"2000\"}' where id=2"_s));
    }
};

// Reads the offered items, not the text in the edit field, which may hold a typed name that isn't
// among them.
QStringList comboTexts(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class AuditWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // The window opens on this month, newest first, with the readable columns; the
    // drop-downs offer what the log holds.
    void listShowsTheMonthNewestFirst() {
        Fixture f;
        // No search is started here: the window must load its list while it is being built.
        audit::AuditLogWindow w(f.session());
        QCOMPARE(w.windowTitle(), u"操作日志"_s);
        const store::ListModel& model = *w.list()->model();
        QCOMPARE(listedIds(model), (QList<qint64>{3, 2, 1}));
        // -1 means that the model has no such column. The two hashes must stay out of the list as
        // it first opens.
        QCOMPARE(columnOf(model, u"hx"_s), -1);
        QCOMPARE(columnOf(model, u"qhx"_s), -1);
        QCOMPARE(model.data(model.index(0, columnOf(model, u"sj"_s))).toString(),
                 u"2026-03-19 09:05:00"_s);
        QCOMPARE(model.data(model.index(0, columnOf(model, u"czy"_s))).toString(), u"小李"_s);
        QCOMPARE(model.data(model.index(0, columnOf(model, u"hz"_s))).toString(),
                 u"{\"jf\":\"20\"}"_s);
        QCOMPARE(w.list()->statusLabel()->text(), u"共 3 条记录"_s);
        // The names come from the log, not from the operators' table: 小赵 is an operator but has
        // written nothing, so he isn't offered. The entry for all comes first.
        QCOMPARE(comboTexts(child<QComboBox>(&w, u"操作员组合框"_s)),
                 (QStringList{u"全部"_s, u"Admin"_s, u"小李"_s}));
        QCOMPARE(comboTexts(child<QComboBox>(&w, u"操作组合框"_s)),
                 (QStringList{u"全部"_s, u"修改会员"_s, u"增加积分"_s}));
    }

    // The controls filter as the operator set them; a typed name counts as a chosen one.
    void filtersWork_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("byDate");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QList<qint64>>("ids");
        // Only the first date is set by the test; the end stays as the window chose it and must
        // still take in the 19th.
        QTest::newRow("from the 10th") << u"2026-03-10"_s << true << u"全部"_s << u"全部"_s
                                       << QString() << QList<qint64>{3, 2};
        QTest::newRow("operator") << u"2026-03-01"_s << true << u"Admin"_s << u"全部"_s << QString()
                                  << QList<qint64>{1};
        QTest::newRow("action and card") << u"2026-03-01"_s << true << u"全部"_s << u"增加积分"_s
                                         << u"B002"_s << QList<qint64>{3};
        // A name that isn't in the drop-down must give an empty list. Treating it as no condition
        // would show all three rows.
        QTest::newRow("typed operator, no such")
            << u"2026-03-01"_s << true << u"小张"_s << u"全部"_s << QString() << QList<qint64>{};
        // The 25th is later than every row, so if the unticked box were ignored the list would be
        // empty. With the days off, operator and card leave row 2.
        QTest::newRow("days off") << u"2026-03-25"_s << false << u"小李"_s << u"全部"_s << u"A001"_s
                                  << QList<qint64>{2};
    }
    void filtersWork() {
        QFETCH(QString, from);
        QFETCH(bool, byDate);
        QFETCH(QString, who);
        QFETCH(QString, action);
        QFETCH(QString, card);
        QFETCH(QList<qint64>, ids);
        Fixture f;
        audit::AuditLogWindow w(f.session());
        child<QDateEdit>(&w, u"日期框1"_s)->setDate(QDate::fromString(from, Qt::ISODate));
        child<QCheckBox>(&w, u"选择框1"_s)->setChecked(byDate);
        // setEditText takes the path of typing and selects no item. 全部 arrives as plain text as
        // well, and must still mean no condition.
        child<QComboBox>(&w, u"操作员组合框"_s)->setEditText(who);
        child<QComboBox>(&w, u"操作组合框"_s)->setEditText(action);
        QLineEdit* cardBox = child<QLineEdit>(&w, u"会员卡号编辑框"_s);
        cardBox->setText(card);
        // Return in the card box starts the search, so the other controls have to be set before
        // this.
        QTest::keyClick(cardBox, Qt::Key_Return);
        QCOMPARE(listedIds(*w.list()->model()), ids);
        QCOMPARE(w.list()->statusLabel()->text(), u"共 %1 条记录"_s.arg(ids.size()));
        // Finding nothing is an ordinary result and must not bring up a message.
        QVERIFY(f.prompt.entries.isEmpty());
    }

    // EXCEL writes the rows on screen with their shown columns.
    void exportWritesTheList() {
        Fixture f;
        audit::AuditLogWindow w(f.session());
        child<QLineEdit>(&w, u"会员卡号编辑框"_s)->setText(u"A001"_s);
        // Setting the text alone doesn't filter. The search narrows the list to rows 2 and 1, and
        // the export must follow that list, not the whole log.
        w.search();
        const QString path = f.home.path(u"log.xlsx"_s);
        // Queued before the export starts, as the answer to its question for a file name.
        f.prompt.files << path;
        // Notes what would be opened, so the test can check it without starting another program.
        RecordingDesktop desktop;
        QString caption;
        // Registered before the click, because a modal window holds up the click until it closes.
        // That also keeps the captured caption valid while the handler runs.
        onNextModal([&caption](QWidget* window) {
            caption = window->windowTitle();
            const QStringList wanted{u"时间"_s, u"操作员"_s, u"修改后"_s};
            auto* columns = child<QListWidget>(window, u"选择列表框1"_s);
            // Every box is set, ticked or not, so the result doesn't depend on which columns the
            // window ticks at first.
            for (int i = 0; i < columns->count(); ++i)
                columns->item(i)->setCheckState(
                    wanted.contains(columns->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
            qobject_cast<store::ExportWindow*>(window)->exportList();
            // Without this the click below would not return.
            window->close();
        });
        QTest::mouseClick(child<QPushButton>(&w, u"导出超级按钮"_s), Qt::LeftButton);
        QCOMPARE(caption, u"导出Excel -- 操作日志"_s);
        // A null sheet means no readable file was written; the messages collected by the prompt
        // are then printed as the likely reason.
        const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(path);
        QVERIFY2(sheet, qPrintable(f.prompt.texts().join(u" | "_s)));
        QList<QStringList> rows;
        for (int r = 0; r < sheet->rowCount(); ++r)
            rows << QStringList{sheet->text(r, 0), sheet->text(r, 1), sheet->text(r, 2)};
        // The header comes first, then the rows in list order. The chosen columns move together:
        // 修改后 lands in the third cell, although the list has other columns before it.
        QCOMPARE(rows, (QList<QStringList>{
                           {u"时间"_s, u"操作员"_s, u"修改后"_s},
                           {u"2026-03-19 09:00:00"_s, u"小李"_s, u"{\"jf\":\"20\"}"_s},
                           {u"2026-03-05 09:00:00"_s, u"Admin"_s, u"{\"jf\":\"20\"}"_s}}));
        QCOMPARE(desktop.opened, QStringList{path});
    }

    // The command stands in the system menu under the right 操作日志 and opens the window.
    void commandNeedsTheRight() {
        const auth::Commands commands = audit::commands();
        QCOMPARE(commands.size(), 1);
        const auth::Command& command = commands.first();
        QCOMPARE(command.caption, u"操作日志"_s);
        QCOMPARE(command.right, std::optional<auth::Right>(auth::Right::AuditLog));
        // The menu is tested before it is followed, so a command without one fails the test
        // instead of crashing it.
        QVERIFY(command.menu && command.menu->menu == auth::Menu::System);
        Fixture f;
        QString opened;
        // The handler has to be in place before runCommand, which waits until the window is
        // closed.
        onNextModal([&opened](QWidget* window) {
            opened = window->windowTitle();
            window->close();
        });
        QVERIFY(auth::runCommand(command, auth::contextFor(f.session(), nullptr)));
        QCOMPARE(opened, u"操作日志"_s);
    }

    // After login a broken chain is told, where it breaks, to an operator who may read the
    // log; an intact chain, or an operator without the right, hears nothing.
    void chainCheckAfterLogin_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QString>("notice");
        // Row 2 is the one breakChain alters, and the notice must carry the same text that the log
        // check gives for changed content.
        QTest::newRow("broken, with the right")
            << u"小李"_s << true << u"操作日志校验失败：第 2 条的内容与校验值不符（记录被改动）"_s;
        // The silence must come from the missing right, since the chain is broken here as well.
        QTest::newRow("broken, without the right") << u"小赵"_s << true << QString();
        QTest::newRow("intact, with the right") << u"小李"_s << false << QString();
    }
    void chainCheckAfterLogin() {
        QFETCH(QString, who);
        QFETCH(bool, broken);
        QFETCH(QString, notice);
        Fixture f;
        if (broken)
            f.breakChain();
        // Declared before the job and alive until the test ends, so it is still there when the
        // outcome is delivered.
        QObject context;
        const store::Job job = audit::checkChainAfterLogin(f.session(who), &context);
        // Without the right nothing is checked at all.
        QCOMPARE(job.valid(), who == u"小李"_s);
        // An invalid job has nothing to wait for. The limit of 60000 ms turns a check that hangs
        // into a failed test.
        if (job.valid())
            QVERIFY(job.wait(60000));
        QCoreApplication::processEvents(); // the outcome comes through the event loop
        // Comparing the whole list also catches a notice told twice, or a second message beside
        // it.
        QCOMPARE(f.prompt.texts(), notice.isEmpty() ? QStringList() : QStringList{notice});
        if (!notice.isEmpty())
            QCOMPARE(f.prompt.lastTitle(), u"操作日志"_s);
    }
};

HYJF_TEST(AuditWindowsTest)

#include "AuditWindowsTest.moc"
