// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifts/ui/StockInWindow.h"
#include "gifts/ui/StockQueryWindow.h"
#include "gifts/ui/StockWarningWindow.h"
#include "platform/IniFile.h"
#include "store/Database.h"
#include "store/ListModel.h"
#include "store/ui/SettingsListView.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Drives the gift windows through their own widgets, found by name, and checks what the user sees
// against what reaches the database or the settings file. Each test sets up a temporary home and a
// ScriptedPrompt before it opens a window, because the prompt records the messages and supplies
// the answers to confirmations. A question without a prepared answer counts as No, so a test calls
// answer(true) just before the click that should go through.
void click(QWidget* window, const QString& name) {
    QTest::mouseClick(child<QPushButton>(window, name), Qt::LeftButton);
}

// Points can be chosen here because the sorting test needs values whose numeric and text orders
// differ.
void addGift(store::Database& db, const QString& name, const QString& unit, double quantity,
             double points = 100) {
    db.execute(u"insert into lp(lpmc,dw,sl,xyjf) values(?,?,?,?)"_s,
               {name, unit, quantity, points});
}

// Reads rows from top to bottom as the tree holds them, so a comparison checks the order after
// sorting as well as the content.
QStringList column(QTreeWidget* tree, int c) {
    QStringList out;
    for (int r = 0; r < tree->topLevelItemCount(); ++r)
        out << tree->topLevelItem(r)->text(c);
    return out;
}

} // namespace

class GiftWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void stockIn() {
        TempHome home;
        ScriptedPrompt prompt;
        gifts::StockInWindow w(home.session(u"小王"_s));
        w.show();
        QCOMPARE(w.windowTitle(), u"礼品入库"_s);
        QCOMPARE(w.size(), QSize(525, 279));
        // The database has no gifts yet, so there is no entry to pick and the name is set as free
        // text.
        child<QComboBox>(&w, u"礼品名称组合框"_s)->setEditText(u"保温杯"_s);
        child<QComboBox>(&w, u"包装单位组合框"_s)->setEditText(u"个"_s);
        QTest::keyClicks(child<QLineEdit>(&w, u"入库数量编辑框"_s), u"12"_s);
        QTest::keyClicks(child<QLineEdit>(&w, u"需要积分编辑框"_s), u"150"_s);

        click(&w, u"保存超级按钮"_s); // answered No: nothing written
        QCOMPARE(prompt.lastText(), u"请您认真检查核对数据! 检查无误了吗 ? 该操作不可恢复 !"_s);
        QCOMPARE(home.db().scalar(u"select count(*) from lprk"_s)->toInt(), 0);

        prompt.answer(true);
        click(&w, u"保存超级按钮"_s);
        QCOMPARE(prompt.lastText(), u"礼品入库成功!"_s);
        // The name comes from the session the window was opened with; nothing in the form supplies
        // it.
        QCOMPARE(home.db().scalar(u"select jsr from lprk"_s)->toString(), u"小王"_s);
        QCOMPARE(
            home.db().scalar(u"select sl from lp where lpmc='保温杯' and dw='个'"_s)->toDouble(),
            12.0);
        // Ready for the next delivery, with the new gift in the drop-down.
        QVERIFY(child<QLineEdit>(&w, u"入库数量编辑框"_s)->text().isEmpty());
        // findText gives -1 for a missing entry, and setEditText adds none, so index 0 means that
        // the list was filled again after saving.
        QCOMPARE(child<QComboBox>(&w, u"礼品名称组合框"_s)->findText(u"保温杯"_s), 0);
    }

    void stockQuerySearchAndDelete() {
        TempHome home;
        ScriptedPrompt prompt;
        addGift(home.db(), u"保温杯"_s, u"个"_s, 5);
        addGift(home.db(), u"水杯"_s, u"箱"_s, 5);
        addGift(home.db(), u"毛巾"_s, u"条"_s, 5);
        gifts::StockQueryWindow w(home.session());
        w.show();
        QCOMPARE(w.size(), QSize(490, 480));
        auto* list = child<store::SettingsListView>(&w, u"超级列表框1"_s);
        QCOMPARE(list->model()->rowCount(), 3);

        child<QComboBox>(&w, u"礼品名称组合框"_s)->setEditText(u"杯"_s);
        click(&w, u"查询超级按钮"_s);
        QCOMPARE(list->model()->rowCount(), 2);
        // The name box still holds 杯, so both conditions apply: of 保温杯 and 水杯 only the latter is
        // packed in 箱.
        child<QComboBox>(&w, u"包装单位组合框"_s)->setEditText(u"箱"_s);
        click(&w, u"查询超级按钮"_s);
        QCOMPARE(list->model()->rowCount(), 1);
        // Besides checking the reset, this brings back all rows, which the selection by id further
        // down relies on.
        click(&w, u"显示全部超级按钮"_s);
        QCOMPARE(list->model()->rowCount(), 3);

        click(&w, u"删除超级按钮"_s);
        QCOMPARE(prompt.lastText(),
                 u"请先选择要删除的礼品!\r\n\r\n提示：Ctrl+左击可多选；Shift+光标键可连续多选。"_s);

        list->selectIds(idsOfGifts(home.db(), u"select id from lp where lpmc<>'毛巾'"_s));
        prompt.answer(true);
        click(&w, u"删除超级按钮"_s);
        // The first text is the request to select something, from the earlier click without a
        // selection. mid(1) skips it and leaves the question, with its count of 2, and the result.
        QCOMPARE(
            prompt.texts().mid(1),
            (QStringList{u"当前选中记录数：2\r\n\r\n确实要删除选中的礼品吗 ? 此项操作不可恢复!"_s,
                         u"删除礼品成功!"_s}));
        QCOMPARE(list->model()->rowCount(), 1);
    }

    // Threshold 10 at opening, refilled as it changes; numbers sort by value.
    void warningList() {
        TempHome home;
        ScriptedPrompt prompt;
        addGift(home.db(), u"甲"_s, u"个"_s, 9, 1000);
        addGift(home.db(), u"乙"_s, u"个"_s, 10, 20);
        addGift(home.db(), u"丙"_s, u"个"_s, -2, 300);
        gifts::StockWarningWindow w(home.session());
        w.show();
        QCOMPARE(w.windowTitle(), u"礼品库存警戒提醒"_s);
        QCOMPARE(w.size(), QSize(432, 512));
        auto* tree = child<QTreeWidget>(&w, u"超级列表框1"_s);
        QCOMPARE(child<QLineEdit>(&w, u"编辑框1"_s)->text(), u"10"_s);
        QCOMPARE(column(tree, 0), (QStringList{u"甲"_s, u"丙"_s}));
        QCOMPARE(tree->header()->sectionSize(0), 200);

        QLineEdit* threshold = child<QLineEdit>(&w, u"编辑框1"_s);
        // Selecting the old text makes the typing replace it; otherwise the digits would be added
        // to the "10" already there.
        threshold->selectAll();
        QTest::keyClicks(threshold, u"11"_s);
        QCOMPARE(column(tree, 0), (QStringList{u"甲"_s, u"乙"_s, u"丙"_s}));

        // As text the order would be 1000, 20, 300, so this fails if the cells are compared as
        // strings.
        tree->sortByColumn(3, Qt::AscendingOrder); // 需要积分: 20 < 300 < 1000
        QCOMPARE(column(tree, 3), (QStringList{u"20"_s, u"300"_s, u"1000"_s}));
        // Text order would put 10 before 9.
        tree->sortByColumn(2, Qt::AscendingOrder);
        QCOMPARE(column(tree, 2), (QStringList{u"-2"_s, u"9"_s, u"10"_s}));
    }

    // The check box shows and stores whether the window opens at start-up.
    void startupChoice() {
        TempHome home;
        ScriptedPrompt prompt;
        const platform::IniFile config(home.home().configPath());
        {
            // The inner block destroys this window before the next one opens, so the second check
            // box can get its state only from what was stored.
            gifts::StockWarningWindow w(home.session());
            auto* box = child<QCheckBox>(&w, u"选择框1"_s);
            QVERIFY(!box->isChecked()); // no key: the start-up does not open it
            box->click();
            // Read while the window is still open: the click itself stores the choice, not the
            // closing.
            QCOMPARE(config.value(u"tx"_s, u"kc"_s), u"1"_s);
            QVERIFY(gifts::stockWarningAtStartup(home.home()));
        }
        gifts::StockWarningWindow again(home.session());
        auto* box = child<QCheckBox>(&again, u"选择框1"_s);
        QVERIFY(box->isChecked());
        box->click();
        QCOMPARE(config.value(u"tx"_s, u"kc"_s), u"0"_s);
        QVERIFY(!gifts::stockWarningAtStartup(home.home()));
        QVERIFY(prompt.entries.isEmpty());

        // A choice that cannot be stored is told, and the box shows the stored one.
        QVERIFY(QFile::remove(home.home().configPath()));
        // A directory now stands where the settings file should be, so writing must fail. The file
        // has to be removed first, as mkpath cannot create a directory over it.
        QVERIFY(QDir().mkpath(home.home().configPath()));
        box->click();
        QCOMPARE(prompt.texts(), QStringList{config.notSavedMessage()});
        // The box was off, the click turned it on, and the failed save must turn it off again.
        QVERIFY(!box->isChecked());
    }

private:
    // The SQL must select the id as its first column, since only column 0 is read.
    static QList<qint64> idsOfGifts(store::Database& db, const QString& sql) {
        QList<qint64> out;
        db.forEach(sql, {}, [&out](const store::Row& r) { out << r.at(0).toLongLong(); });
        return out;
    }
};

HYJF_TEST(GiftWindowsTest)
#include "GiftWindowsTest.moc"
