// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Spreadsheet.h"
#include "store/ListModel.h"
#include "store/ui/ExportWindow.h"
#include "store/ui/SettingsListView.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QDate>
#include <QHeaderView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// A low-stock list as the warning window shows it: a tree of four columns.
void fillGifts(QTreeWidget* tree, int rows) {
    // Row r has r as its quantity and r * 10 as its points, so row 3 reads 3 and 30 and a swapped
    // column would show in the sheet. With 0 rows the tree has titles but no items.
    tree->setHeaderLabels({u"礼品名称"_s, u"单位"_s, u"数量"_s, u"需要积分"_s});
    for (int r = 1; r <= rows; ++r)
        tree->addTopLevelItem(new QTreeWidgetItem(
            {u"礼品%1"_s.arg(r), u"个"_s, QString::number(r), QString::number(r * 10)}));
}

QListWidget* columnList(QWidget* window) {
    return child<QListWidget>(window, u"选择列表框1"_s);
}

// Sets the state of every column, so a call replaces the earlier choice: columns not in titles are
// unticked, and a title the list lacks is passed over.
void tick(QWidget* window, const QStringList& titles) {
    QListWidget* list = columnList(window);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(titles.contains(list->item(i)->text()) ? Qt::Checked
                                                                            : Qt::Unchecked);
}

QStringList ticked(QWidget* window) {
    QStringList out;
    QListWidget* list = columnList(window);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

void startExport(QWidget* window) {
    QTest::mouseClick(child<QPushButton>(window, u"按钮1"_s), Qt::LeftButton);
}

// The texts of the first worksheet, row by row.
QList<QStringList> sheetRows(const QString& path) {
    QList<QStringList> rows;
    const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(path);
    // A file that cannot be opened gives no rows, so the comparison in the test fails instead of a
    // null sheet being read.
    if (!sheet)
        return rows;
    for (int r = 0; r < sheet->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < sheet->columnCount(); ++c)
            row << sheet->text(r, c);
        rows << row;
    }
    return rows;
}

} // namespace

// Drives store::ExportWindow mostly through its widgets and reads the written workbook back. Each
// test sets up a ScriptedPrompt and a RecordingDesktop before its windows: prompt.files queues the
// answers for the save dialog, prompt.entries keeps what was shown, and desktop.opened lists the
// files handed over for opening. The tree lists are exported by the time startExport returns,
// while a list whose count is pending needs the event loop to run.
class ExportTest : public QObject {
    Q_OBJECT
private slots:
    // Two ticked columns of a three-row list: titles in A1:B1, the rows in 2 to 4, in the
    // order the list shows its columns; the workbook opens with the desktop.
    void tickedColumnsOfEveryRow() {
        TempHome home;
        ScriptedPrompt prompt;
        RecordingDesktop desktop;
        QTreeWidget tree;
        fillGifts(&tree, 3);
        // Moving a section changes the order on screen but not the column numbers in the items, so
        // the columns now show as 3, 0, 1, 2, and the titles below are compared in that order.
        tree.header()->moveSection(3, 0); // 需要积分 now shown first
        store::ExportWindow window(home.home(), &tree, u"礼品库存警戒"_s, u"lpkcjj"_s);
        QCOMPARE(window.windowTitle(), u"导出Excel -- 礼品库存警戒"_s);
        QCOMPARE(window.size(), QSize(431, 355));
        QCOMPARE(window.suggestedName(),
                 u"礼品库存警戒"_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u".xlsx"_s);
        QStringList titles;
        for (int i = 0; i < columnList(&window)->count(); ++i)
            titles << columnList(&window)->item(i)->text();
        QCOMPARE(titles, (QStringList{u"需要积分"_s, u"礼品名称"_s, u"单位"_s, u"数量"_s}));
        QCOMPARE(ticked(&window), QStringList());

        tick(&window, {u"需要积分"_s, u"数量"_s});
        const QString path = home.path(u"gifts"_s); // the extension is added
        prompt.files << path;
        startExport(&window);
        QCOMPARE(desktop.opened, QStringList{path + u".xlsx"_s});
        // Points come before quantity, as shown on screen, although tick does not look at the
        // order of its titles. The first gift gives 10 and 1.
        QCOMPARE(sheetRows(path + u".xlsx"_s), (QList<QStringList>{{u"需要积分"_s, u"数量"_s},
                                                                   {u"10"_s, u"1"_s},
                                                                   {u"20"_s, u"2"_s},
                                                                   {u"30"_s, u"3"_s}}));
        QCOMPARE(child<QProgressBar>(&window, u"进度条2"_s)->value(),
                 child<QProgressBar>(&window, u"进度条2"_s)->maximum());
        QCOMPARE(prompt.texts(), QStringList{QString()}); // only the save dialog
        // Without a list title the dash is left out as well.
        QCOMPARE(store::ExportWindow(home.home(), &tree, {}, {}).windowTitle(), u"导出Excel"_s);
    }

    // What stops an export before a file is chosen or written, each with its message.
    void refusals() {
        TempHome home;
        ScriptedPrompt prompt;
        RecordingDesktop desktop;
        QTreeWidget empty;
        fillGifts(&empty, 0);
        store::ExportWindow emptyWindow(home.home(), &empty, u"礼品库存警戒"_s, {});
        // A column is ticked so that the empty list is the one reason left to refuse.
        tick(&emptyWindow, {u"单位"_s});
        startExport(&emptyWindow);
        QCOMPARE(prompt.lastText(), store::ExportWindow::emptyListMessage());

        QTreeWidget tree;
        fillGifts(&tree, 2);
        store::ExportWindow window(home.home(), &tree, u"礼品库存"_s, {});
        startExport(&window);
        QCOMPARE(prompt.lastText(), store::ExportWindow::noColumnMessage());

        tick(&window, {u"单位"_s});
        // Clearing drops the earlier messages, so the single entry belongs to this attempt. With
        // no name queued in prompt.files, the dialog counts as cancelled.
        prompt.clear();
        startExport(&window); // the save dialog cancelled
        QCOMPARE(prompt.entries.size(), 1);
        QCOMPARE(prompt.entries.first().kind, u"save"_s);

        // The folder does not exist, so the failure comes after a name was chosen, when the file
        // is written.
        prompt.files << home.path(u"no such folder/x.xlsx"_s);
        startExport(&window);
        QCOMPARE(prompt.lastText(), store::ExportWindow::failedMessage());
        QVERIFY(desktop.opened.isEmpty());
    }

    // "保存配置" remembers the ticked columns for the list key; another key keeps its own;
    // "全部选中" ticks and unticks every column.
    void rememberedPerListKey() {
        TempHome home;
        ScriptedPrompt prompt;
        RecordingDesktop desktop;
        QTreeWidget tree;
        fillGifts(&tree, 1);
        {
            // The block destroys this window before the next one is made, so the ticks in the next
            // one can come only from what was stored under the key.
            store::ExportWindow window(home.home(), &tree, u"礼品库存"_s, u"lpkc"_s);
            tick(&window, {u"礼品名称"_s, u"数量"_s});
            child<QCheckBox>(&window, u"选择框2"_s)->setChecked(true);
            prompt.files << home.path(u"a.xlsx"_s);
            startExport(&window);
            QCOMPARE(desktop.opened.size(), 1);
        }
        store::ExportWindow again(home.home(), &tree, u"礼品库存"_s, u"lpkc"_s);
        QCOMPARE(ticked(&again), (QStringList{u"礼品名称"_s, u"数量"_s}));
        // The tree is the same one, so its columns cannot be the reason why nothing is ticked; the
        // key is.
        store::ExportWindow other(home.home(), &tree, u"礼品入库记录"_s, u"lprk"_s);
        QCOMPARE(ticked(&other), QStringList());

        auto* all = child<QCheckBox>(&other, u"选择框1"_s);
        QCOMPARE(all->text(), u"全部选中"_s);
        QTest::mouseClick(all, Qt::LeftButton);
        QCOMPARE(ticked(&other).size(), 4);
        QTest::mouseClick(all, Qt::LeftButton);
        QCOMPARE(ticked(&other), QStringList());
    }

    // A long settings-based list that counts its rows after the first screen is exported to
    // its last row, with the columns the list shows.
    void lazyListReadToItsEnd() {
        TempHome home;
        ScriptedPrompt prompt;
        RecordingDesktop desktop;
        auto& db = home.db();
        // Several pages, so the end of the list lies well past the first one. The last row
        // expected below, K0450, fits a page size of 200: 2 * 200 + 50 = 450.
        const int members = store::ListModel::pageSize * 2 + 50;
        for (int i = 1; i <= members; ++i)
            QVERIFY(db.execute(u"insert into hy(hykh,hyxm) values(?,?)"_s,
                               {u"K%1"_s.arg(i, 4, 10, QLatin1Char('0')), u"会员%1"_s.arg(i)}));
        store::SettingsListView list(db);
        // Set before load, so that the count is still open afterwards and the export has to start
        // without it.
        list.model()->setCounting(store::ListModel::Counting::AfterFirstScreen);
        QVERIFY(list.load(store::ListQuery::all(u"hy"_s)).ok());
        QVERIFY(list.model()->countPending());

        store::ExportWindow window(home.home(), list.view(), u"会员档案"_s, u"hy"_s);
        tick(&window, {u"会员卡号"_s, u"会员姓名"_s});
        const QString path = home.path(u"members.xlsx"_s);
        prompt.files << path;
        startExport(&window);
        // The click may return before the file is written. QTRY_VERIFY runs the event loop until
        // the window has stopped waiting, and the sheet is read after that.
        QTRY_VERIFY(!window.waitingForCount());
        const QList<QStringList> rows = sheetRows(path);
        QCOMPARE(rows.size(), members + 1);
        QCOMPARE(rows.first(), (QStringList{u"会员卡号"_s, u"会员姓名"_s}));
        QCOMPARE(rows.last(), (QStringList{u"K0450"_s, u"会员450"_s}));
    }

    // A list whose owner supplies the row count: the export waits for it without blocking the
    // window, goes on when it arrives, and stops with the list's message when it fails.
    void exportWaitsForTheRowCount_data() {
        QTest::addColumn<bool>("counted");
        QTest::newRow("count arrives") << true;
        QTest::newRow("count fails") << false;
    }
    void exportWaitsForTheRowCount() {
        QFETCH(bool, counted);
        TempHome home;
        ScriptedPrompt prompt;
        RecordingDesktop desktop;
        const int members = store::ListModel::pageSize + 20;
        // The recursive select starts at 1 and goes on while n is below the bound value, so it
        // gives the numbers 1 to members in one statement.
        QVERIFY(home.db().execute(
            u"with recursive r(n) as (select 1 union all select n+1 from r where n<?) "
            "insert into hy(hykh,hyxm) select 'K'||n,'会员'||n from r"_s,
            {members}));
        store::SettingsListView list(home.db());
        // The count now stays pending until supplyRowCount is called, so the test decides when it
        // arrives and whether it fails.
        list.model()->setCounting(store::ListModel::Counting::Supplied);
        QVERIFY(list.load(store::ListQuery::all(u"hy"_s)).ok());
        QVERIFY(list.model()->countPending());

        store::ExportWindow window(home.home(), list.view(), u"会员档案"_s, u"hy"_s);
        tick(&window, {u"会员卡号"_s});
        const QString path = home.path(u"members.xlsx"_s);
        prompt.files << path;
        // False means here that nothing has been exported yet; the window keeps the request and
        // takes it up when the count comes.
        QVERIFY(!window.exportList()); // returns at once, nothing asked yet
        QVERIFY(window.waitingForCount());
        QVERIFY(prompt.entries.isEmpty());
        // The button is off while the window waits, so it cannot start a second export, and it
        // comes on again after either outcome.
        QVERIFY(!child<QPushButton>(&window, u"按钮1"_s)->isEnabled());

        if (counted) {
            list.model()->supplyRowCount(qint64(members));
            // There is no second click: the arriving count makes the window go on by itself, take
            // the queued name and write the file.
            QTRY_VERIFY(!window.waitingForCount());
            QCOMPARE(sheetRows(path).size(), members + 1);
        } else {
            list.model()->supplyRowCount(
                store::Fetched<qint64>::failure(store::listReadFailedMessage()));
            QTRY_VERIFY(!window.waitingForCount());
            QVERIFY(!QFile::exists(path));
            // A single text means that the message was shown alone: the save dialog was not
            // reached and the queued name stays unused.
            QCOMPARE(prompt.texts(), QStringList{store::listReadFailedMessage()});
        }
        QVERIFY(child<QPushButton>(&window, u"按钮1"_s)->isEnabled());
    }
};

HYJF_TEST(ExportTest)
#include "ExportTest.moc"
