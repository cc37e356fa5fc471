// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/CategoryWindow.h"
#include "members/ui/CategoryEditWindow.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// A data home with two categories ("普通卡" may buy gifts, "金卡" may not) and a member of
// "金卡", plus the window under test.
struct Fixture {
    TempHome home;
    // Records the messages the windows show and answers their questions. It has to be in place
    // before a window is built, because a window can report a read failure from its constructor.
    ScriptedPrompt prompt;

    Fixture() {
        // The values after the name are the amount, the gift and cash flags, and the lower and
        // upper points limit, in the order of the list columns.
        db().execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values"
                     "('普通卡',1,1,1,0,1000),('金卡',0.5,0,1,1000,5000)"_s);
        db().execute(u"insert into hy(hykh,klb,hyxm) values('001','金卡','张三')"_s);
    }
    store::Database& db() { return home.db(); }
    int count() { return db().scalar(u"select count(*) from klb"_s)->toInt(); }
};

// Finds a control by type and object name at any depth. A missing one ends the run with its name
// in the message, where a null pointer would crash later without a hint. The object names are thus
// part of what the tests rely on.
template <typename T> T* child(QWidget* window, const QString& name) {
    T* w = window->findChild<T*>(name);
    if (w == nullptr)
        qFatal("no control %s", qPrintable(name));
    return w;
}

QLineEdit* edit(QWidget* w, const QString& name) {
    return child<QLineEdit>(w, name);
}
QPushButton* button(QWidget* w, const QString& name) {
    return child<QPushButton>(w, name);
}
QTreeWidget* list(QWidget* w) {
    return child<QTreeWidget>(w, u"超级列表框1"_s);
}

// The row has to exist, as topLevelItem gives null for one out of range.
QStringList rowTexts(QTreeWidget* tree, int row) {
    QStringList out;
    for (int c = 0; c < tree->columnCount(); ++c)
        out << tree->topLevelItem(row)->text(c);
    return out;
}

// The item's rectangle is in viewport coordinates, so the click has to go to the viewport and not
// to the tree itself.
void clickRow(QTreeWidget* tree, int row) {
    const QRect r = tree->visualItemRect(tree->topLevelItem(row));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
}

// Types like a keyboard (or an input method for Chinese), one key event per character.
void typeText(QWidget* target, const QString& text) {
    // Key events pass through the box's input checks, which setText would bypass;
    // amountBoxTakesDecimalsOnly depends on that.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The old text is cleared first, so an empty text simply leaves the box empty.
void typeInto(QWidget* window, const QString& name, const QString& text) {
    QLineEdit* e = edit(window, name);
    e->clear();
    typeText(e, text);
}

} // namespace

// Covers the category list with its entry form, and the window that edits one category. The tests
// work the controls with mouse and keyboard, then compare three things: what the controls show,
// which messages came up, and what the tables hold. In each test the fixture is declared before
// the window, so the window is destroyed while its database still exists.
class CategoryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithListAndBlankForm() {
        Fixture f;
        members::CategoryWindow w(f.home.session());
        w.show();
        QCOMPARE(w.windowTitle(), u"会员卡类别设置"_s);
        QCOMPARE(w.size(), QSize(861, 419));

        QTreeWidget* tree = list(&w);
        QCOMPARE(tree->headerItem()->text(0), u"  卡类别"_s);
        QCOMPARE(tree->header()->sectionSize(2), 85);
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(rowTexts(tree, 1),
                 (QStringList{u"金卡"_s, u"0.5"_s, u"否"_s, u"是"_s, u"1000"_s, u"5000"_s}));

        // These are the defaults of the blank form: amount 1, both boxes ticked, no limits. A
        // successful add has to return to them.
        QCOMPARE(edit(&w, u"消费编辑框"_s)->text(), u"1"_s);
        QVERIFY(child<QCheckBox>(&w, u"兑换礼品选择框"_s)->isChecked());
        QVERIFY(child<QCheckBox>(&w, u"兑换现金选择框"_s)->isChecked());
        QVERIFY(edit(&w, u"积分上限编辑框"_s)->text().isEmpty());
    }

    // The buttons wait for a row; a click on a row enables them and leaves the entry
    // form for new categories alone.
    void rowClickEnablesButtonsOnly() {
        Fixture f;
        members::CategoryWindow w(f.home.session());
        w.show();
        QVERIFY(!button(&w, u"修改卡类别超级按钮"_s)->isEnabled());
        QVERIFY(!button(&w, u"删除卡类别超级按钮"_s)->isEnabled());

        clickRow(list(&w), 1);
        QVERIFY(button(&w, u"修改卡类别超级按钮"_s)->isEnabled());
        QVERIFY(button(&w, u"删除卡类别超级按钮"_s)->isEnabled());
        QVERIFY(edit(&w, u"卡类别名称编辑框"_s)->text().isEmpty());
    }

    void addResetsFormAndReloads() {
        Fixture f;
        members::CategoryWindow w(f.home.session());
        w.show();
        typeInto(&w, u"卡类别名称编辑框"_s, u"银卡"_s);
        typeInto(&w, u"消费编辑框"_s, u"2.5"_s);
        QCheckBox* cash = child<QCheckBox>(&w, u"兑换现金选择框"_s);
        // The click goes near the left edge, where the tick mark is, because the middle of a wide
        // check box can lie beyond its label, where a click does nothing.
        QTest::mouseClick(cash, Qt::LeftButton, {}, QPoint(8, cash->height() / 2));
        typeInto(&w, u"积分下限编辑框"_s, u"100"_s);
        QTest::mouseClick(button(&w, u"保存超级按钮"_s), Qt::LeftButton);

        // A successful add shows no message; if one came up, its text is printed with the failure.
        QVERIFY2(f.prompt.entries.isEmpty(), qPrintable(f.prompt.lastText()));
        // The upper limit was left empty and is stored as 0, and the one click on the ticked cash
        // box turned it to 否.
        QCOMPARE(rowTexts(list(&w), 2),
                 (QStringList{u"银卡"_s, u"2.5"_s, u"是"_s, u"否"_s, u"100"_s, u"0"_s}));
        QVERIFY(edit(&w, u"卡类别名称编辑框"_s)->text().isEmpty());
        QCOMPARE(edit(&w, u"消费编辑框"_s)->text(), u"1"_s);
        QVERIFY(child<QCheckBox>(&w, u"兑换现金选择框"_s)->isChecked());
        QVERIFY(edit(&w, u"积分下限编辑框"_s)->text().isEmpty());
    }

    // Only numbers with two places reach the amount box.
    void amountBoxTakesDecimalsOnly() {
        Fixture f;
        members::CategoryWindow w(f.home.session());
        // Letter by letter: a is dropped, 1.25 is taken, the second 5 would be a third decimal and
        // is dropped, and so is x. The result is cut off at 1.25, not rounded.
        typeInto(&w, u"消费编辑框"_s, u"a1.255x"_s);
        QCOMPARE(edit(&w, u"消费编辑框"_s)->text(), u"1.25"_s);
    }

    void addRefusalShownAndNothingWritten_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("failingInsert");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << u""_s << false << u"卡类别名不能为空!"_s;
        QTest::newRow("duplicate")
            << u"金卡"_s << false << u"卡类别名称重复,已经存在'金卡',请重新输入!"_s;
        // The name is valid and new, so the checks pass and the failure comes from the database.
        QTest::newRow("insert fails") << u"银卡"_s << true << u"增加失败!"_s;
    }
    void addRefusalShownAndNothingWritten() {
        QFETCH(QString, name);
        QFETCH(bool, failingInsert);
        QFETCH(QString, message);
        Fixture f;
        if (failingInsert)
            QVERIFY(f.db().execute(u"CREATE TEMP TRIGGER f BEFORE INSERT ON klb "
                                   "BEGIN SELECT RAISE(ABORT,'x'); END"_s));
        members::CategoryWindow w(f.home.session());
        w.show();
        typeInto(&w, u"卡类别名称编辑框"_s, name);
        QTest::mouseClick(button(&w, u"保存超级按钮"_s), Qt::LeftButton);

        QCOMPARE(f.prompt.texts(), QStringList{message});
        QCOMPARE(f.prompt.lastTitle(), u"提示"_s);
        QCOMPARE(f.count(), 2);
        QCOMPARE(list(&w)->topLevelItemCount(), 2);
        // After a refusal the typed name stays in the box, so the operator can correct it.
        QCOMPARE(edit(&w, u"卡类别名称编辑框"_s)->text(), name);
    }

    // Enter in the form moves on like Tab and never saves; Enter on the save button does.
    void enterMovesThroughFormAndSavesOnButton() {
        Fixture f;
        members::CategoryWindow w(f.home.session());
        w.show();
        // Focus moves only in an active window; without this wait focusWidget() could be null
        // below.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QLineEdit* name = edit(&w, u"卡类别名称编辑框"_s);
        name->setFocus();
        typeText(name, u"银卡"_s);
        QTest::keyClick(name, Qt::Key_Return);
        // The name was valid, so a form that saved on Enter would already hold three categories
        // here.
        QCOMPARE(f.count(), 2);
        QCOMPARE(QApplication::focusWidget(), edit(&w, u"消费编辑框"_s));

        // Starting from the amount box. The upper limit comes before the lower one here, the other
        // way round than in the list columns.
        const QStringList order{u"兑换礼品选择框"_s, u"兑换现金选择框"_s, u"积分上限编辑框"_s,
                                u"积分下限编辑框"_s, u"保存超级按钮"_s};
        for (const QString& next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), next);
        }
        QCOMPARE(f.count(), 2);
        // The focus has reached the save button, so this Enter saves 银卡 with the default values as
        // the third category.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY2(f.prompt.entries.isEmpty(), qPrintable(f.prompt.lastText()));
        QCOMPARE(f.count(), 3);
    }

    void deleteAsksAndKeepsMembers_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("left");
        QTest::newRow("yes") << true << 1;
        QTest::newRow("no") << false << 2;
    }
    void deleteAsksAndKeepsMembers() {
        QFETCH(bool, yes);
        QFETCH(int, left);
        Fixture f;
        members::CategoryWindow w(f.home.session());
        w.show();
        clickRow(list(&w), 1);
        // The answer has to be set before the click, as the question is asked and answered while
        // the click is being handled.
        f.prompt.answer(yes);
        QTest::mouseClick(button(&w, u"删除卡类别超级按钮"_s), Qt::LeftButton);

        QCOMPARE(f.prompt.texts(), QStringList{u"确定删除当前会员卡类别吗 ? 此操作不可恢复!"_s});
        QCOMPARE(f.count(), left);
        QCOMPARE(list(&w)->topLevelItemCount(), left);
        // The member stores the category as a name, which outlives the deleted category row.
        QCOMPARE(f.db().scalar(u"select klb from hy where hykh='001'"_s)->toString(), u"金卡"_s);
    }

    // Double-click or Enter on a row opens "修改卡类别" for it; the list shows the change
    // afterwards.
    void rowActivationEditsAndReloads_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("double-click") << false;
        QTest::newRow("Enter") << true;
    }
    void rowActivationEditsAndReloads() {
        QFETCH(bool, byEnter);
        Fixture f;
        members::CategoryWindow w(f.home.session());
        w.show();
        QString title;
        QString shownName;
        // Has to be registered before the row is activated, because the modal editor holds up the
        // test until it closes. The callback just collects the texts; they are compared outside
        // it, since a failing QCOMPARE would leave only the lambda and not the test.
        onNextModal([&](QWidget* editor) {
            title = editor->windowTitle();
            shownName = edit(editor, u"卡类别名称编辑框"_s)->text();
            typeInto(editor, u"卡类别名称编辑框"_s, u"钻石卡"_s);
            typeInto(editor, u"积分上限编辑框"_s, u""_s);
            QTest::mouseClick(button(editor, u"保存超级按钮"_s), Qt::LeftButton);
            // Leaves the editor, so that the activation below can return and the list be checked.
            QTest::mouseClick(button(editor, u"退出超级按钮"_s), Qt::LeftButton);
        });
        QTreeWidget* tree = list(&w);
        const QPoint at = tree->visualItemRect(tree->topLevelItem(1)).center();
        // The row is clicked first, as a real double-click or the keyboard user does.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        if (byEnter)
            QTest::keyClick(tree, Qt::Key_Return);
        else
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);

        QCOMPARE(title, u"修改卡类别"_s);
        QCOMPARE(shownName, u"金卡"_s);
        QCOMPARE(f.prompt.texts(), QStringList{u"修改完成!"_s});
        // The emptied upper limit shows as 0; the fields left alone keep their values.
        QCOMPARE(rowTexts(tree, 1),
                 (QStringList{u"钻石卡"_s, u"0.5"_s, u"否"_s, u"是"_s, u"1000"_s, u"0"_s}));
        // Renaming a category does not rename it in its members: the member still says 金卡.
        QCOMPARE(f.db().scalar(u"select klb from hy where hykh='001'"_s)->toString(), u"金卡"_s);
    }

    // Unreadable categories are reported, not shown as an empty list or a blank form.
    void readFailureShown() {
        Fixture f;
        // SQLite takes text in a number column too, so the damaged value is stored and trips the
        // reader.
        QVERIFY(f.db().execute(u"update klb set sx='abc' where klb='金卡'"_s));
        members::CategoryWindow w(f.home.session());
        QCOMPARE(f.prompt.texts(), QStringList{u"读取卡类别列表失败!"_s});
        // One bad row holds back the whole list, including 普通卡, which could be read.
        QCOMPARE(list(&w)->topLevelItemCount(), 0);

        f.prompt.clear();
        const qint64 gold = f.db().scalar(u"select id from klb where klb='金卡'"_s)->toLongLong();
        members::CategoryEditWindow editor(f.home.session(), gold);
        QCOMPARE(f.prompt.texts(), QStringList{u"读取卡类别失败!"_s});
        // Saving is blocked, or the blank form could overwrite the category that could not be
        // read.
        QVERIFY(!button(&editor, u"保存超级按钮"_s)->isEnabled());
    }

    // The edit window refuses another category's name but saves its own unchanged one.
    void editChecksNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::newRow("own name") << u"金卡"_s << u"修改完成!"_s << u"金卡"_s;
        QTest::newRow("other's name")
            << u"普通卡"_s << u"卡类别名称重复,已经存在'普通卡',请重新输入!"_s << u"金卡"_s;
        QTest::newRow("empty") << u""_s << u"卡类别名不能为空!"_s << u"金卡"_s;
    }
    void editChecksNames() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        Fixture f;
        const qint64 gold = f.db().scalar(u"select id from klb where klb='金卡'"_s)->toLongLong();
        members::CategoryEditWindow w(f.home.session(), gold);
        w.show();
        QCOMPARE(w.size(), QSize(367, 388));
        // The form opens with the stored values of 金卡, not with the defaults for a new category.
        QCOMPARE(edit(&w, u"消费编辑框"_s)->text(), u"0.5"_s);
        QVERIFY(!child<QCheckBox>(&w, u"兑换礼品选择框"_s)->isChecked());
        QCOMPARE(edit(&w, u"积分下限编辑框"_s)->text(), u"1000"_s);

        typeInto(&w, u"卡类别名称编辑框"_s, name);
        QTest::mouseClick(button(&w, u"保存超级按钮"_s), Qt::LeftButton);
        // Unlike an add in the list window, a successful edit is confirmed by a message.
        QCOMPARE(f.prompt.texts(), QStringList{message});
        // Read by id, because the name is what the edit may have changed.
        QCOMPARE(f.db().scalar(u"select klb from klb where id=?"_s, {gold})->toString(), stored);
        QCOMPARE(f.count(), 2);
    }
};

HYJF_TEST(CategoryWindowTest)
#include "CategoryWindowTest.moc"
