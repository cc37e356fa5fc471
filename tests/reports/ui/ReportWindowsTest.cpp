// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"
#include "reports/ui/Commands.h"
#include "reports/ui/GiftHistoryWindow.h"
#include "reports/ui/HistoryWindows.h"
#include "reports/ui/RemindersWindow.h"
#include "store/Database.h"
#include "store/ListModel.h"
#include "store/ui/SettingsListView.h"
#include "support/Endless.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Drives the report windows through their own widgets, found by object name, and checks the status
// bar, the lists, the messages shown and the database behind them. Each test that opens windows
// builds its own Fixture, with a new home, a scripted prompt that records messages and a clock
// fixed at 2026-12-15. The totals of the history windows are counted in the background, so their
// figures are read through status(), which waits for the count to end.
void click(QWidget* window, const QString& name) {
    QTest::mouseClick(child<QPushButton>(window, name), Qt::LeftButton);
}

// Two members with a purchase of A001 (two goods lines) and a redemption of B002.
struct Fixture {
    // Declared first because the session is made from it; members are destroyed in reverse order,
    // so the home also outlives the session.
    TempHome home;
    // Records the text and title of each message. A question for which no answer(true) was given
    // counts as No, which the deletion test relies on.
    ScriptedPrompt prompt;
    store::Session session = home.session();

    Fixture() {
        // The fixed day keeps the birthday distances and the months of the lost-customer list the
        // same whenever the test runs.
        session.clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)); };
        // The points are set directly; the history rows below do not add to them, so A001 starts
        // at 100 and not at 130.
        exec(
            u"insert into hy(hykh,hyxm,jf,srlx,sr,sjhm) values"
            "('A001','张三',100,'农历','1990-11-09','139'),('B002','李四',20,'公历','1991-12-20','')"_s);
        // The changes sum to 30 − 10 = 20, the total expected wherever the whole history is
        // listed.
        exec(u"insert into lsjl(dh,hykh,hyxm,zjjf,zjyy,sj) values"
             "('D1','A001','张三',30,'购物消费','2026-12-01 09:00:00'),"
             "('D2','B002','李四',-10,'兑换积分','2026-12-02 09:00:00')"_s);
        // Both goods lines carry the document number of the purchase, D1, which ties them to its
        // history row; together they make 300.
        exec(u"insert into xfjl(dh,hykh,hyxm,sp,xfjer,sj) values"
             "('D1','A001','张三','茶叶',200,'2026-12-01 09:00:00'),"
             "('D1','A001','张三','茶具',100,'2026-12-01 09:00:00')"_s);
    }
    void exec(const QString& sql) { QVERIFY2(home.db().execute(sql), qPrintable(sql)); }
};

// Waits for the background count before reading the status bar. If the count does not end in time,
// the returned text matches no expected figure, so the comparison fails and shows why.
QString status(reports::HistoryWindow& w) {
    if (!QTest::qWaitFor([&w] { return !w.countingTotals(); }))
        return u"still counting"_s;
    QCoreApplication::processEvents(); // the figures arrive through the event loop
    return w.statusBar()->currentMessage();
}

} // namespace

class ReportWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void pointsHistoryListAndDeletion() {
        Fixture f;
        // Without a card the window lists the history of all members.
        reports::PointsHistoryWindow w(f.session, std::nullopt);
        w.show();
        QCOMPARE(w.windowTitle(), u"会员积分增减历史记录"_s);
        QCOMPARE(w.size(), QSize(932, 512));
        QCOMPARE(status(w), u" 合计次数：2 合计积分：20"_s);

        // With nothing selected the button only shows a hint; no question is asked and nothing is
        // deleted.
        click(&w, u"删除超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"没有选中记录，不能进行删除操作。\r\n\r\n提示：Ctrl+左击可多"
                                      "选；Shift+光标键可连续多选。"_s);
        QCOMPARE(f.prompt.lastTitle(), u"提示信息"_s);

        // The purchase is listed second (newest first); No keeps it.
        const qint64 purchase =
            f.home.db().scalar(u"select id from lsjl where dh='D1'"_s)->toLongLong();
        // Selected by row id, so the test does not depend on where the sorting puts the row.
        w.list()->selectIds({purchase});
        click(&w, u"删除超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"当前选中记录数:1\r\n\r\n确实要删除选中的历史记录吗 ? "
                                      "该操作不可恢复!"_s);
        // The question was answered with No, so both history rows are still there.
        QCOMPARE(f.home.db().scalar(u"select count(*) from lsjl"_s)->toInt(), 2);
        // The answer has to be set before the click, because the question is asked and answered
        // while the click is being handled.
        f.prompt.answer(true);
        click(&w, u"删除超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"删除成功 ! 如果是错误录入 , 请重新录入 !"_s);
        // Deleting the purchase takes back its 30 points: 100 − 30 = 70.
        QCOMPARE(f.home.db().scalar(u"select jf from hy where hykh='A001'"_s)->toDouble(), 70.0);
        QCOMPARE(w.list()->model()->rowCount(), 1);
        // The totals are counted again after a deletion, leaving the redemption's −10 alone.
        QCOMPARE(status(w), u" 合计次数：1 合计积分：-10"_s);

        // A failing step is shown as an error and the row stays.
        f.exec(
            u"create temp trigger fail before delete on lsjl begin select raise(abort,'x'); end"_s);
        // The purchase is gone, so this selects the redemption of B002, the one row left.
        w.list()->selectIds(listedIds(*w.list()->model()));
        f.prompt.answer(true);
        click(&w, u"删除超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"删除记录出错 04"_s);
        QCOMPARE(f.prompt.lastTitle(), u"错误信息"_s);
        // The history row is deleted after the points are changed, so by then the 10 points had
        // been given back. Still reading 20, not 30, shows that the whole deletion was rolled
        // back.
        QCOMPARE(f.home.db().scalar(u"select jf from hy where hykh='B002'"_s)->toDouble(), 20.0);
    }

    void pointsHistoryConditionsAndOneMember() {
        Fixture f;
        reports::PointsHistoryWindow w(f.session, std::nullopt);
        // Entry 1 searches by member name; the text must match the whole name.
        child<QComboBox>(&w, u"组合框1"_s)->setCurrentIndex(1);
        child<QLineEdit>(&w, u"编辑框1"_s)->setText(u"李四"_s);
        click(&w, u"查询超级按钮"_s);
        QCOMPARE(status(w), u" 合计次数：1 合计积分：-10"_s);
        // The date range alone, on the day of the purchase.
        child<QLineEdit>(&w, u"编辑框1"_s)->clear();
        child<QCheckBox>(&w, u"选择框1"_s)->setChecked(true);
        // The same day at both ends selects that whole day, so the purchase at 09:00 is found.
        child<QDateEdit>(&w, u"日期框1"_s)->setDate(QDate(2026, 12, 1));
        child<QDateEdit>(&w, u"日期框2"_s)->setDate(QDate(2026, 12, 1));
        click(&w, u"查询超级按钮"_s);
        QCOMPARE(status(w), u" 合计次数：1 合计积分：30"_s);

        // The pop-up menu: the current row's member, then everything again.
        w.list()->view()->setCurrentIndex(w.list()->model()->index(0, 0));
        // The menu entry works on the current row, set just before. After the date query row 0 is
        // the purchase, so the member is 张三.
        w.list()->contextMenu()->findChild<QAction*>(u"仅显示当前会员"_s)->trigger();
        QCOMPARE(status(w), u"仅显示【张三】 合计次数：1 合计积分：30"_s);
        // Showing everything also drops the date range that is still ticked: both rows are back.
        w.list()->contextMenu()->findChild<QAction*>(u"显示全部"_s)->trigger();
        QCOMPARE(status(w), u" 合计次数：2 合计积分：20"_s);

        // A window opened for a card shows the same name prefix and totals as the menu entry does.
        reports::PointsHistoryWindow one(f.session, u"B002"_s);
        QCOMPARE(status(one), u"仅显示【李四】 合计次数：1 合计积分：-10"_s);
    }

    // A double click on a history row shows the goods lines of that transaction.
    void consumptionRecords() {
        Fixture f;
        reports::PointsHistoryWindow history(f.session, std::nullopt);
        bool shown = false;
        // Has to be set up before the signal is sent: the goods window is modal, so the emit below
        // does not return until this handler has closed it.
        onNextModal([&shown](QWidget* modal) {
            auto* goods = qobject_cast<reports::ConsumptionRecordsWindow*>(modal);
            QVERIFY(goods != nullptr);
            QCOMPARE(goods->size(), QSize(861, 512));
            QCOMPARE(goods->windowTitle(), u"会员消费记录"_s);
            QCOMPARE(status(*goods),
                     u"仅显示【张三】 单号：D1 合计次数：2 合计金额：300 购物金额：300 "
                     "退货金额：0 净销售额：300"_s);
            // Set after the checks, since a failed one returns from the handler early; the flag
            // also proves that a window opened at all.
            shown = true;
            // Ends the modal window; without it the emit would never return.
            goods->reject();
        });
        const qint64 purchase =
            f.home.db().scalar(u"select id from lsjl where dh='D1'"_s)->toLongLong();
        // The signal is sent directly with the id of the history row, in place of a real double
        // click.
        emit history.list()->rowActivated(purchase);
        QVERIFY(shown);

        reports::ConsumptionRecordsWindow all(f.session, std::nullopt);
        // Entry 2 searches by goods name, so of the two lines only the one for 100 is left.
        child<QComboBox>(&all, u"组合框1"_s)->setCurrentIndex(2);
        child<QLineEdit>(&all, u"编辑框1"_s)->setText(u"茶具"_s);
        click(&all, u"查询超级按钮"_s);
        QCOMPARE(status(all),
                 u" 合计次数：1 合计金额：100 购物金额：100 退货金额：0 净销售额：100"_s);
    }

    // A list longer than a page gets its full row count from the totals, counted once in the
    // background: the window's own connection counts no further than the first page.
    void longListCountedOnce() {
        Fixture f;
        // 450 rows of 1 point join the fixture's two rows: 452 rows and 450 + 20 = 470 points.
        f.exec(u"with recursive r(n) as (select 1 union all select n+1 from r where n<450) "
               "insert into lsjl(dh,hykh,hyxm,zjjf,zjyy,sj) select 'L'||n,'A001','张三',1,"
               "'购物消费','2026-11-01 09:00:00' from r"_s);
        QStringList statements;
        // SQLite takes a plain function pointer, so the lambda captures nothing and gets the list
        // through the context argument. For a statement event the last argument is the SQL text.
        const auto record = [](unsigned, void* to, void*, void* sql) {
            static_cast<QStringList*>(to)->append(QString::fromUtf8(static_cast<const char*>(sql)));
            return 0;
        };
        // Attached before the window is made, so its first load is recorded. The trace sees this
        // connection only, not the one the background count uses.
        sqlite3_trace_v2(f.home.db().handle(), SQLITE_TRACE_STMT, record, &statements);
        reports::PointsHistoryWindow w(f.session, std::nullopt);
        QCOMPARE(status(w), u" 合计次数：452 合计积分：470"_s);
        // The list learns its full length from the totals, so the row count may follow a little
        // later.
        QTRY_COMPARE(w.list()->model()->rowCount(), 452);
        // Detached before the list of statements goes out of scope, as the callback writes into
        // it.
        sqlite3_trace_v2(f.home.db().handle(), 0, nullptr, nullptr);
        // Without this check the loop would also pass if the trace had recorded nothing.
        QVERIFY(!statements.isEmpty());
        for (const QString& sql : std::as_const(statements))
            QVERIFY2(!sql.contains(u"count(*) from lsjl"_s), qPrintable(sql));
    }

    // Closing the window while its totals are counted returns at once: the count's statement
    // is interrupted, not waited for, and its figures are dropped.
    void closingStopsTheCount() {
        Fixture f;
        // All of the history is counted from its day summaries.
        EndlessJobs endless(u"create temp view rjhz as select n as rq, 1 as bs, 1 as jf, 1 as ff, "
                            "0 as kc from ("_s +
                            EndlessJobs::series() + u")"_s);
        auto w = std::make_unique<reports::PointsHistoryWindow>(f.session, std::nullopt);
        // The window must be closed during the count, so the test goes on only once the endless
        // view is being read.
        QVERIFY(endless.reached());
        // The job is kept here because the window it is asked from is about to be destroyed.
        const store::Job count = w->totalsJob();
        QVERIFY(w->countingTotals());
        w.reset(); // a window that waited for the count would never get past this
        QVERIFY(count.wait(120000));
        // The series cannot run out, so the job can only have ended by being interrupted.
        QCOMPARE(count.end(), store::JobEnd::Interrupted);
    }

    void reminders() {
        Fixture f;
        reports::RemindersWindow w(f.session);
        w.show();
        QCOMPARE(w.windowTitle(), u"会员生日/流失客户提醒"_s);
        QCOMPARE(w.size(), QSize(655, 512));
        // 2026-12-15 is lunar 11-7.
        QCOMPARE(child<QLabel>(&w, u"公历标签"_s)->text(), u"12-15"_s);
        QCOMPARE(child<QLabel>(&w, u"农历标签"_s)->text(), u"11-7"_s);
        // A001's lunar 11-09 is two days away; B002's solar 12-20 five.
        QCOMPARE(w.birthdayList()->topLevelItemCount(), 1);
        QCOMPARE(w.birthdayList()->topLevelItem(0)->text(0), u"A001"_s);
        // The five-day button widens the window and fills the list again, which brings in B002.
        click(&w, u"五日超级按钮"_s);
        QCOMPARE(w.birthdayList()->topLevelItemCount(), 2);

        // The start-up setting is written at once.
        auto* atStartup = child<QCheckBox>(&w, u"选择框1"_s);
        QVERIFY(!atStartup->isChecked());
        atStartup->setChecked(true);
        QVERIFY(reports::remindersAtStartup(f.home.home()));
        atStartup->setChecked(false);
        // Read from the file after the box was cleared, so it shows that switching off is stored
        // as well, as "0".
        const platform::IniFile config(f.home.home().configPath());
        QCOMPARE(config.value(u"tx"_s, u"sr"_s), u"0"_s);
        {
            // A choice that cannot be stored is told, and the box shows the stored one.
            ScriptedPrompt prompt;
            // A directory is put in the place of the settings file, so writing the file has to
            // fail.
            QVERIFY(QFile::remove(config.path()));
            QVERIFY(QDir().mkpath(config.path()));
            atStartup->setChecked(true);
            QCOMPARE(prompt.texts(), QStringList{config.notSavedMessage()});
            QVERIFY(!atStartup->isChecked());
            // Clears the way again, so the settings path is no longer blocked for the rest of the
            // test.
            QVERIFY(QDir().rmdir(config.path()));
        }

        // The lost-customer page: its buttons come with it.
        auto* selectAll = child<QPushButton>(&w, u"全选超级按钮1"_s);
        QVERIFY(!selectAll->isVisible());
        child<QTabWidget>(&w, u"选择夹1"_s)->setCurrentIndex(1);
        QVERIFY(selectAll->isVisible());
        QCOMPARE(w.lostList()->model()->rowCount(), 0);         // both active within 6 months
        // The last changes are of 1 and 2 December, after 15 November, so even the shortest period
        // leaves the list empty.
        child<QComboBox>(&w, u"组合框1"_s)->setCurrentIndex(0); // 1 month: since 11-15
        QCOMPARE(w.lostList()->model()->rowCount(), 0);
        f.exec(u"insert into hy(hykh,hyxm) values('C003','王五')"_s);
        // Changing the period reads the list again, and that is how the member just inserted gets
        // into it. C003 has no history and is lost under any period.
        child<QComboBox>(&w, u"组合框1"_s)->setCurrentIndex(1);
        QCOMPARE(w.lostList()->model()->rowCount(), 1);
        QCOMPARE(w.lostList()->model()->index(0, 2).data().toString(), u"从未消费"_s);

        click(&w, u"提取手机号超级按钮1"_s); // Admin holds the right; nothing selected
        click(&w, u"全选超级按钮1"_s);
        QCOMPARE(w.lostList()->selectionModel()->selectedRows().size(), 1);
        // Inverting with the only row selected clears the selection; inverting once more selects
        // it again.
        click(&w, u"反选超级按钮1"_s);
        QCOMPARE(w.lostList()->selectionModel()->selectedRows().size(), 0);
        click(&w, u"反选超级按钮1"_s);
        QCOMPARE(w.lostList()->selectionModel()->selectedRows().size(), 1);

        // A longer list is read a page at a time: the last row first, then one page before.
        for (int i = 1; i <= 450; ++i)
            f.exec(u"insert into hy(hykh,hyxm) values('L%1','某')"_s.arg(i, 3, 10, QChar(u'0')));
        // Another change of period makes the window read the new members.
        child<QComboBox>(&w, u"组合框1"_s)->setCurrentIndex(2);
        QAbstractItemModel* lost = w.lostList()->model();
        // C003 plus 450 new members. C003 was inserted first and takes row 0, so member number n
        // stands in row n: L199 in row 199, L450 in row 450.
        QCOMPARE(lost->rowCount(), 451);
        // Asking for the last row first makes the model jump to the end without having read the
        // rows between.
        QCOMPARE(lost->index(450, 0).data().toString(), u"L450"_s);
        QCOMPARE(lost->index(199, 0).data().toString(), u"L199"_s);
        QCOMPARE(lost->index(0, 0).data().toString(), u"C003"_s);
    }

    void giftHistories() {
        Fixture f;
        f.exec(u"insert into lprk(lpmc,dw,sl,rq) values('毛巾','条',5,'2026-12-01'),"
               "('围巾','条',2,'2026-12-02')"_s);
        reports::GiftHistoryWindow in(f.session, reports::GiftHistoryKind::StockIn);
        QCOMPARE(in.windowTitle(), u"礼品入库历史记录"_s);
        QCOMPARE(in.size(), QSize(659, 512));
        QCOMPARE(child<QCheckBox>(&in, u"选择框1"_s)->text(), u"选择入库日期"_s);
        QCOMPARE(in.list()->model()->rowCount(), 2);
        child<QCheckBox>(&in, u"选择框1"_s)->setChecked(true);
        // Both ends on 2 December leave only the second stock-in row, 围巾.
        child<QDateEdit>(&in, u"日期框1"_s)->setDate(QDate(2026, 12, 2));
        child<QDateEdit>(&in, u"日期框2"_s)->setDate(QDate(2026, 12, 2));
        click(&in, u"查询超级按钮"_s);
        QCOMPARE(in.list()->model()->rowCount(), 1);
        // Shows both rows although the date box is still ticked.
        click(&in, u"显示全部超级按钮"_s);
        QCOMPARE(in.list()->model()->rowCount(), 2);

        // The same window class serves both histories; the kind decides the title and the caption
        // of the date box.
        reports::GiftHistoryWindow usage(f.session, reports::GiftHistoryKind::Usage);
        QCOMPARE(usage.windowTitle(), u"礼品使用历史记录"_s);
        QCOMPARE(child<QCheckBox>(&usage, u"选择框1"_s)->text(), u"选择使用日期"_s);
    }

    // Every report opens a window, the gift histories included.
    void commands() {
        QStringList captions;
        for (const auth::Command& c : reports::commands()) {
            // Only checks that each command has something to call; no window is opened here.
            QVERIFY2(bool(c.open), qPrintable(c.caption));
            captions << c.caption;
        }
        QVERIFY(captions.contains(u"礼品入库历史记录"_s));
        QVERIFY(captions.contains(u"礼品使用历史记录"_s));
    }
};

HYJF_TEST(ReportWindowsTest)
#include "ReportWindowsTest.moc"
