// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ui/ColumnChooser.h"
#include "store/ui/SettingsListView.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace testing;

namespace {

// Drives the column chooser and the settings list with simulated clicks, and checks the outcome in
// the widgets, in the list model and in the tables hy and lbsz. Widgets are found by object name
// and list entries by title. Where the list itself opens the chooser, the steps inside the dialog
// are handed to onNextModal first, because the call that opens it does not come back until the
// dialog is closed. Messages and questions go to a ScriptedPrompt, which has to exist before the
// step that raises them.
void addMembers(store::Database& db, const QStringList& names) {
    // Card numbers count from K1 by position, so the names 乙, 甲 get K1 and K2. A failed QVERIFY
    // leaves only this helper; the calling test is marked as failed but runs on.
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(db.execute(QStringLiteral("insert into hy(hykh, hyxm) values(?, ?)"),
                           {QStringLiteral("K%1").arg(i + 1), names.at(i)}));
}

// Reads the model's columns and not the header widget, so it gives what the last load produced,
// from left to right.
QStringList headerTitles(const store::SettingsListView& list) {
    QStringList titles;
    for (const store::ListColumn& c : list.model()->columns())
        titles << c.title;
    return titles;
}

// Gives the titles in the chooser's current order, hidden columns included, so moves show here
// before anything is stored.
QStringList entryTitles(const store::ColumnChooser& chooser) {
    QStringList titles;
    for (const store::ColumnChoice& c : chooser.choices())
        titles << c.title;
    return titles;
}

// Searches the whole widget tree, so it also takes the plain QWidget that onNextModal passes in.
QListWidget* entries(QWidget* chooser) {
    return chooser->findChild<QListWidget*>(QStringLiteral("选择列表框1"));
}

// The match is on the full title, so part of a title finds nothing; the result is null then.
QListWidgetItem* entry(QWidget* chooser, const QString& title) {
    const auto found = entries(chooser)->findItems(title, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Looks for QAbstractButton, which covers push buttons and check boxes alike: 选择框1 is a QCheckBox,
// 确定按钮 a QPushButton. A name without a button is recorded as a failure with that name.
void click(QWidget* window, const QString& name) {
    auto* button = window->findChild<QAbstractButton*>(name);
    QVERIFY2(button != nullptr, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// The same text serves as the list key in queries, as the table name for DeniedReads and as the
// value of bm in lbsz.
const QString hy = QStringLiteral("hy");

// The 17 columns of a new database in their stored order. Tests rely on the positions: 会员姓名 is at
// index 2, 手机号码 at 10 and 积分提成比例 at 16.
const QStringList memberTitles{
    QStringLiteral("会员卡号"),   QStringLiteral("卡类别"),      QStringLiteral("会员姓名"),
    QStringLiteral("会员性别"),   QStringLiteral("身份证号"),    QStringLiteral("生日类型"),
    QStringLiteral("会员生日"),   QStringLiteral("现有积分"),    QStringLiteral("地址"),
    QStringLiteral("固定电话"),   QStringLiteral("手机号码"),    QStringLiteral("起用日期"),
    QStringLiteral("口头挂失"),   QStringLiteral("备注"),        QStringLiteral("推荐人卡号"),
    QStringLiteral("推荐人姓名"), QStringLiteral("积分提成比例")};

} // namespace

// Test functions share no data: each one builds its own TempHome, so they can run singly and in
// any order. A slot ending in _data supplies the rows which the slot of the same name fetches with
// QFETCH.
class ListViewTest : public QObject {
    Q_OBJECT
private slots:
    void chooserShowsEveryControl() {
        TempHome home;
        store::ColumnChooser chooser(home.db(), QStringLiteral("hy"));
        QCOMPARE(chooser.windowTitle(), QStringLiteral("选择显示列"));
        QCOMPARE(chooser.size(), QSize(462, 447));
        QVERIFY(chooser.windowFlags() & Qt::WindowMaximizeButtonHint);
        QCOMPARE(chooser.findChild<QLabel*>(QStringLiteral("标签1"))->text(),
                 QStringLiteral("\r\n   减少显示列数目，可提高数据刷新速度。"));
        // Pairs of object name and caption. text() returns the & of a shortcut letter as well, so
        // it belongs in the expected caption.
        const QList<QPair<QString, QString>> captions{
            {QStringLiteral("确定按钮"), QStringLiteral("确定(&O)")},
            {QStringLiteral("取消按钮"), QStringLiteral("取消(&C)")},
            {QStringLiteral("向上移动按钮"), QStringLiteral("↑ 向上移动")},
            {QStringLiteral("向下移动按钮"), QStringLiteral("↓ 向下移动")},
            {QStringLiteral("全部复位按钮"), QStringLiteral("⊙ 全部复位")},
            {QStringLiteral("多行显示选择框"), QStringLiteral("多行显示")},
            {QStringLiteral("选择框1"), QStringLiteral("全部选中")}};
        // The buttons are searched below the group box, so a button elsewhere in the dialog does
        // not count.
        auto* group = chooser.findChild<QWidget*>(QStringLiteral("分组框1"));
        QVERIFY(group != nullptr);
        for (const auto& [name, caption] : captions) {
            auto* control = group->findChild<QAbstractButton*>(name);
            QVERIFY2(control != nullptr, qPrintable(name));
            QCOMPARE(control->text(), caption);
        }
        QCOMPARE(entryTitles(chooser), memberTitles);
    }

    // Unticking a column removes it after the reload; its row stays with xs 0.
    void untickedColumnLeavesTheList() {
        TempHome home;
        ScriptedPrompt prompt;
        addMembers(home.db(), {QStringLiteral("张三")});
        store::SettingsListView list(home.db());
        list.show();
        QVERIFY(list.load(store::ListQuery::all(hy)).ok());
        // Registered before the trigger: the dialog is open only while trigger() runs, and the
        // checks after it need the reloaded list.
        onNextModal([](QWidget* chooser) {
            entry(chooser, QStringLiteral("会员姓名"))->setCheckState(Qt::Unchecked);
            click(chooser, QStringLiteral("确定按钮"));
        });
        list.chooseColumnsAction()->trigger();
        QVERIFY(!headerTitles(list).contains(QStringLiteral("会员姓名")));
        // 17 columns less the one unticked.
        QCOMPARE(list.model()->columnCount(), 16);
        // Asks the table directly, which shows that the choice was stored and not just applied to
        // this view.
        QCOMPARE(
            home.db()
                .scalar(QStringLiteral("select xs from lbsz where bm = 'hy' and btm = '会员姓名'"))
                ->toInt(),
            0);
    }

    // An entry moved to the top becomes the first column; moving past an end does nothing;
    // the reopened chooser lists the entries in their fixed order again.
    void movedEntryBecomesFirstColumn() {
        TempHome home;
        store::SettingsListView list(home.db());
        list.show();
        QVERIFY(list.load(store::ListQuery::all(hy)).ok());
        onNextModal([](QWidget* chooser) {
            entries(chooser)->setCurrentItem(entry(chooser, QStringLiteral("手机号码")));
            // 手机号码 starts at row 10, so ten clicks bring it to row 0 and the last two must leave
            // it there. The current row has to follow the entry, or later clicks would move
            // another one.
            for (int i = 0; i < 12; ++i)
                click(chooser, QStringLiteral("向上移动按钮"));
            QCOMPARE(entries(chooser)->currentRow(), 0);
            // The last entry is at row 16; one more step down must change nothing.
            entries(chooser)->setCurrentRow(entries(chooser)->count() - 1);
            click(chooser, QStringLiteral("向下移动按钮"));
            QCOMPARE(entries(chooser)->item(16)->text(), QStringLiteral("积分提成比例"));
            click(chooser, QStringLiteral("确定按钮"));
        });
        QVERIFY(list.chooseColumns());
        QCOMPARE(headerTitles(list).first(), QStringLiteral("手机号码"));
        // The former first column has moved down by one place and was not swapped to the old place
        // of 手机号码.
        QCOMPARE(headerTitles(list).at(1), QStringLiteral("会员卡号"));

        store::ColumnChooser again(home.db(), QStringLiteral("hy"));
        QCOMPARE(entryTitles(again), memberTitles);
    }

    void cancelStoresNothing() {
        TempHome home;
        store::ColumnChooser chooser(home.db(), QStringLiteral("hy"));
        chooser.show();
        // Row 3 is 会员性别. The click moves it to row 2, so had the move been stored, 会员姓名 would be
        // at index 3 in the check below.
        entries(&chooser)->setCurrentRow(3);
        click(&chooser, QStringLiteral("向上移动按钮"));
        entry(&chooser, QStringLiteral("地址"))->setCheckState(Qt::Unchecked);
        click(&chooser, QStringLiteral("取消按钮"));
        QCOMPARE(chooser.result(), int(QDialog::Rejected));
        // A fresh model reads the settings from the database, so nothing held by the chooser can
        // influence the result.
        store::ListModel model(home.db());
        QVERIFY(model.load(store::ListQuery::all(hy)).ok());
        QCOMPARE(model.columnCount(), 17);
        QCOMPARE(model.columns().at(3).title, QStringLiteral("会员性别"));
    }

    void selectAllAsksFirst_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void selectAllAsksFirst() {
        QFETCH(bool, yes);
        TempHome home;
        ScriptedPrompt prompt;
        // Three columns are hidden before the chooser reads its settings. With all of them shown,
        // the answers yes and no would leave the same entries.
        QVERIFY(home.db().execute(
            QStringLiteral("update lbsz set xs = 0 where bm = 'hy' and bh in (2, 5, 9)")));
        store::ColumnChooser chooser(home.db(), QStringLiteral("hy"));
        chooser.show();
        // A copy taken before the click, to compare with afterwards.
        const QList<store::ColumnChoice> before = chooser.choices();
        // The answer has to be waiting before the click; without one, ScriptedPrompt::ask returns
        // false.
        prompt.answer(yes);
        click(&chooser, QStringLiteral("选择框1"));
        QCOMPARE(prompt.lastTitle(), QStringLiteral("提醒"));
        QCOMPARE(prompt.lastText(),
                 QStringLiteral("您好：过多的显示列会影响数据刷新速度。\r\n\r\n确认全部选中吗？"));
        auto* box = chooser.findChild<QCheckBox*>(QStringLiteral("选择框1"));
        // The click alone would tick the box, so after a no it has to be unticked again.
        QCOMPARE(box->isChecked(), yes);
        // After yes every entry is shown. After no each one is as it was: the entry hidden through
        // bh 2 stays hidden, its neighbours stay shown.
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(chooser.choices().at(i).shown, yes || before.at(i).shown);
    }

    void resetRestoresStoredOrder() {
        TempHome home;
        store::ColumnChooser chooser(home.db(), QStringLiteral("hy"));
        chooser.show();
        // Changes both things a reset has to undo: row 5 goes down to row 6, and 备注 loses its
        // tick.
        entries(&chooser)->setCurrentRow(5);
        click(&chooser, QStringLiteral("向下移动按钮"));
        entry(&chooser, QStringLiteral("备注"))->setCheckState(Qt::Unchecked);
        click(&chooser, QStringLiteral("全部复位按钮"));
        QCOMPARE(entryTitles(chooser), memberTitles);
        // A new database shows all its columns, so the reset must bring back every tick.
        for (const store::ColumnChoice& c : chooser.choices())
            QVERIFY(c.shown);
    }

    void choiceWithoutColumnsRefused() {
        TempHome home;
        ScriptedPrompt prompt;
        store::ColumnChooser chooser(home.db(), QStringLiteral("hy"));
        chooser.show();
        for (int i = 0; i < entries(&chooser)->count(); ++i)
            entries(&chooser)->item(i)->setCheckState(Qt::Unchecked);
        click(&chooser, QStringLiteral("确定按钮"));
        QCOMPARE(prompt.lastText(), QStringLiteral("请至少选择一列显示!"));
        // The refused dialog stays open for another choice.
        QVERIFY(chooser.isVisible());
        // The count of 17 shows that the unticked entries were not written before the refusal.
        QCOMPARE(home.db()
                     .scalar(QStringLiteral("select count(*) from lbsz where bm = 'hy' and xs = 1"))
                     ->toInt(),
                 17);
    }

    // Widths saved in one list appear in every list of the same key.
    void savedWidthsShowInAnotherList() {
        TempHome home;
        ScriptedPrompt prompt;
        store::SettingsListView members(home.db());
        QVERIFY(members.load(store::ListQuery::all(hy)).ok());
        // The width before anything was saved, which makes 222 and 55 recognisable as saved
        // values.
        QCOMPARE(members.view()->columnWidth(0), 100);
        members.view()->setColumnWidth(0, 222);
        members.view()->setColumnWidth(2, 55);
        members.saveWidthsAction()->trigger();
        QCOMPARE(prompt.lastText(), QStringLiteral("保存列宽成功!"));
        // Created after the save, so it can know the widths only from the database.
        store::SettingsListView all(home.db());
        QVERIFY(all.load(store::ListQuery::all(hy)).ok());
        QCOMPARE(all.view()->columnWidth(0), 222);
        QCOMPARE(all.view()->columnWidth(2), 55);
    }

    void saveWidthsFailureShown() {
        TempHome home;
        ScriptedPrompt prompt;
        store::SettingsListView list(home.db());
        QVERIFY(list.load(store::ListQuery::all(hy)).ok());
        // Differs from the stored 100, so a write that got through would show in the last check.
        list.view()->setColumnWidth(0, 222);
        // The trigger aborts updates of lbsz. It is temporary and so tied to one connection, which
        // works because the list saves over the same home.db().
        QVERIFY(home.db().execute(QStringLiteral(
            "CREATE TEMP TRIGGER f BEFORE UPDATE ON lbsz BEGIN SELECT RAISE(ABORT,'x'); END")));
        list.saveWidthsAction()->trigger();
        QCOMPARE(prompt.lastText(), QStringLiteral("保存列宽失败!请退出重试"));
        QCOMPARE(home.db()
                     .scalar(QStringLiteral("select lk from lbsz where bm = 'hy' and bh = 1"))
                     ->toInt(),
                 100);
    }

    // A header click sorts in the database, by an indexed column or not; a second click
    // turns the order round.
    void headerClickSorts_data() {
        QTest::addColumn<QString>("column");
        QTest::newRow("name") << QStringLiteral("hyxm");
        QTest::newRow("address") << QStringLiteral("dz");
    }
    void headerClickSorts() {
        QFETCH(QString, column);
        TempHome home;
        // 甲 occurs twice, as the second and fourth member, to test the tie-break by id: ascending
        // gives 2 before 4, descending 4 before 2.
        addMembers(home.db(), {QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("丙"),
                               QStringLiteral("甲")});
        // With equal contents in dz and hyxm, the same expected order serves both data rows.
        QVERIFY(home.db().execute(QStringLiteral("update hy set dz = hyxm")));
        store::SettingsListView list(home.db());
        // Wide enough for 17 columns of 100 pixels, so the clicked section is in view without
        // scrolling.
        list.resize(2000, 300);
        list.show();
        QVERIFY(list.load(store::ListQuery::all(hy)).ok());
        QHeaderView* header = list.view()->horizontalHeader();
        const int section = columnOf(*list.model(), column);
        // Ten pixels in from the left edge of the section, clear of the border where a press would
        // start a resize.
        const QPoint sectionCentre(header->sectionViewportPosition(section) + 10,
                                   header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre);
        // The expected order comes from the database too, so both sides use the same collation.
        QCOMPARE(listedIds(*list.model()),
                 idsOf(home.db(), QStringLiteral("select id from hy order by hyxm, id")));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre);
        QCOMPARE(listedIds(*list.model()),
                 idsOf(home.db(), QStringLiteral("select id from hy order by hyxm desc, id desc")));
        QCOMPARE(header->sortIndicatorSection(), section);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    // Every failed read reaches the operator as a message: the load, a sort (the rows and
    // the header keep their order) and a page read while scrolling.
    void failedReadsShown() {
        TempHome home;
        ScriptedPrompt prompt;
        QStringList names;
        for (int i = 0; i < 450; ++i)
            names << QStringLiteral("会员%1").arg(i % 17);
        addMembers(home.db(), names);
        store::SettingsListView list(home.db());
        list.resize(2000, 300);
        list.show();
        {
            // Reads of hy fail only while this object lives; the load after the block must succeed
            // again.
            DeniedReads deny(home.db(), hy);
            QVERIFY(!list.load(store::ListQuery::all(hy)).ok());
            QCOMPARE(prompt.texts(), QStringList{QStringLiteral("读取列表失败!请退出重试")});
            QCOMPARE(list.model()->rowCount(), 0);
        }
        // Emptied so that the next comparison sees only messages from the sort.
        prompt.clear();
        QVERIFY(list.load(store::ListQuery::all(hy)).ok());
        // Waits for the full count before reads are denied, so that the sort is what fails and not
        // the first filling of the list.
        QTRY_COMPARE(list.model()->rowCount(), 450);
        QHeaderView* header = list.view()->horizontalHeader();
        const int address = columnOf(*list.model(), QStringLiteral("dz"));
        {
            DeniedReads deny(home.db(), hy);
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(address) + 10, header->height() / 2));
            QCOMPARE(prompt.texts(), QStringList{QStringLiteral("读取列表失败!请退出重试")});
        }
        // The list was unsorted before the click, so no indicator may remain and the sort column
        // is still -1.
        QVERIFY(!header->isSortIndicatorShown());
        QCOMPARE(list.model()->sortColumn(), -1);
        QCOMPARE(listedIds(*list.model()),
                 idsOf(home.db(), QStringLiteral("select id from hy order by id")));
        // Lets queued events run first; a second message for the same failure would arrive here
        // and be counted.
        QCoreApplication::processEvents();
        QCOMPARE(prompt.texts().size(), 1); // one failure, one message
        prompt.clear();
        QVERIFY(list.reload().ok());
        QTRY_COMPARE(list.model()->rowCount(), 450);
        // The model already counts 450 rows, but those at the bottom are still to be read, so
        // scrolling there meets the denial. Being declared last, the object goes away before the
        // list and the database.
        DeniedReads deny(home.db(), hy);
        list.view()->scrollToBottom();
        QTRY_COMPARE(prompt.texts(), QStringList{QStringLiteral("读取列表失败!请退出重试")});
    }

    // Column settings that cannot be read: the chooser says so and offers nothing to store.
    void chooserWithUnreadableSettings() {
        TempHome home;
        ScriptedPrompt prompt;
        // Set up before the chooser, because the constructor already reads the settings.
        DeniedReads deny(home.db(), QStringLiteral("lbsz"));
        store::ColumnChooser chooser(home.db(), hy);
        QVERIFY(!chooser.ready());
        QCOMPARE(prompt.texts(), QStringList{QStringLiteral("读取显示列失败!请退出重试")});
        QVERIFY(!chooser.findChild<QPushButton*>(QStringLiteral("确定按钮"))->isEnabled());
        QVERIFY(chooser.choices().isEmpty());
    }

    // The selection is kept by id across a sort and a reload, as far as the rows remain.
    void selectionKeptAsIds() {
        TempHome home;
        addMembers(home.db(), {QStringLiteral("丁"), QStringLiteral("丙"), QStringLiteral("乙"),
                               QStringLiteral("甲")});
        store::SettingsListView list(home.db());
        list.show();
        QVERIFY(list.load(store::ListQuery::all(hy)).ok());
        QTableView* view = list.view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(list.model()->index(0, 0)).center());
        // Control adds to the selection; a plain click would replace row 0 by row 2.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          view->visualRect(list.model()->index(2, 0)).center());
        QCOMPARE(list.selectedIds(), (QList<qint64>{1, 3}));
        QVERIFY(list.model()->sortBy(0, Qt::DescendingOrder).ok());
        // Given as 1, 3 but returned as 3, 1: after the descending sort by card number K3 stands
        // above K1, and selectedIds() follows the order of the rows.
        list.selectIds({1, 3});
        QCOMPARE(list.selectedIds(), (QList<qint64>{3, 1}));
        QVERIFY(home.db().execute(QStringLiteral("delete from hy where id = 3")));
        // Attached after the first load, so the first signal it holds comes from the reload.
        QSignalSpy counted(&list, &store::SettingsListView::rowCountChanged);
        // The reload returns the new row count: four members less the deleted one. Id 3 drops out
        // of the selection with its row, id 1 stays.
        QCOMPARE(*list.reload(), 3);
        QCOMPARE(list.selectedIds(), (QList<qint64>{1}));
        QCOMPARE(counted.takeFirst().at(0).toLongLong(), 3);
    }
};

// The class with Q_OBJECT is in a source file, so its moc output has to be included after it.
HYJF_TEST(ListViewTest)
#include "ListViewTest.moc"
