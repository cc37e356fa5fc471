// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Operators.h"
#include "access/Login.h"
#include "access/OperatorService.h"
#include "access/Password.h"
#include "access/ui/OperatorsWindow.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

using namespace testing;

namespace {

// The whole czygl table as text, to prove that a refused action wrote nothing.
QString snapshot(store::Database& db) {
    // Ordering by id makes two snapshots of unchanged data equal whatever order the database would
    // otherwise pick. Each cell is closed by "|" and each row by a line feed, so a value that
    // moves to the neighbouring column still changes the text. The cells are compared as text, not
    // by type.
    QString out;
    db.forEach(QStringLiteral("select * from czygl order by id"), {}, [&out](const store::Row& r) {
        for (const QVariant& v : r)
            out += v.toString() + QLatin1Char('|');
        out += QLatin1Char('\n');
    });
    return out;
}

// The operators window, shown, with its controls at hand.
struct Window {
    // The session comes from the TempHome, so a test declares the TempHome first and the window is
    // then destroyed before it. The ScriptedPrompt is also declared before this struct, because a
    // message can already come up while the window opens, as unreadableListIsReported expects.
    explicit Window(TempHome& home, const QString& user = QStringLiteral("Admin"))
        : w(home.session(user)) {
        w.show();
    }
    // Controls are found by type and name together, so renaming a control in the window or giving
    // it another class breaks the tests that look it up.
    template <typename T> T* get(const QString& name) { return child<T>(&w, name); }
    // Clicks the toolbar button of the action, so a disabled button does nothing.
    void press(const QString& action) {
        // widgetForAction gives the button that the toolbar made for the action and null when the
        // action is not on that bar, so each pressed action has to sit on this toolbar.
        auto* bar = get<QToolBar>(QStringLiteral("操作员工具条"));
        QTest::mouseClick(bar->widgetForAction(get<QAction>(action)), Qt::LeftButton);
    }
    void select(const QString& name) {
        auto* list = get<QListWidget>(QStringLiteral("超级列表框1"));
        const auto items = list->findItems(name, Qt::MatchExactly);
        // Exactly one row must carry the name. A failing QVERIFY leaves only this helper: the
        // failure is recorded, but the calling test goes on with the selection it had before.
        QVERIFY(items.size() == 1);
        list->setCurrentItem(items.first());
    }
    QLineEdit* name() { return get<QLineEdit>(QStringLiteral("用户名编辑框")); }
    QListWidget* rights() { return get<QListWidget>(QStringLiteral("选择列表框1")); }
    auth::OperatorsWindow w;
};

} // namespace

// Drives the operators window through its toolbar and fields and then checks three results: the
// messages caught by the ScriptedPrompt, the mode of the window and the content of czygl. Every
// test starts from its own TempHome, whose table holds just Admin. Further operators are added
// before the window is built, so that the list it reads on opening already has them. Changes
// follow the order press add or change, edit, press save. failedWriteStoresNothing goes to the
// service directly, without a window.
class OperatorsTest : public QObject {
    Q_OBJECT
private slots:
    // With a single operator in the table the window selects Admin by itself, so the name field is
    // filled although the test never picks a row.
    void opensOnFirstOperator() {
        TempHome home;
        ScriptedPrompt prompt;
        Window win(home);
        QCOMPARE(win.w.windowTitle(), QStringLiteral("操作员管理"));
        QCOMPARE(win.w.width(), 591);
        QCOMPARE(win.get<QStatusBar>(QStringLiteral("状态条1"))->currentMessage(),
                 QStringLiteral(" 共有 1 个操作员。"));
        QCOMPARE(win.name()->text(), QStringLiteral("Admin"));
        QCOMPARE(win.rights()->count(), store::permissionCount);
        // The row of a right comes from rightIndex, not from a number written here. Looking up
        // these two captions fails if the order of the list and that of the enum drift apart at
        // these places.
        QCOMPARE(win.rights()->item(auth::rightIndex(auth::Right::GiftStockIn))->text(),
                 QStringLiteral("礼品入品"));
        QCOMPARE(win.rights()->item(auth::rightIndex(auth::Right::WalletRecords))->text(),
                 QStringLiteral("储值及计次卡记录"));
        QVERIFY(win.get<QCheckBox>(QStringLiteral("选择框1"))->isChecked());
        // In Showing mode nothing can be edited: the save button and the group box stay disabled
        // until add or change is pressed.
        QCOMPARE(win.w.mode(), auth::OperatorsWindow::Mode::Showing);
        QVERIFY(!win.get<QAction>(QStringLiteral("保存按钮"))->isEnabled());
        QVERIFY(!win.get<QWidget>(QStringLiteral("分组框1"))->isEnabled());
    }

    // Each of these would leave nobody who can log in and manage the operators, or pull
    // the ground from under the logged-in operator: refused with its message, nothing
    // written.
    void refusedChange_data() {
        // The action strings are keys for refusedChange, not names of controls. Whatever is not
        // "delete", "stop" or "drop a1" is carried out there as a rename, so a new kind of action
        // needs a branch of its own.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete last administrator")
            << "delete" << QStringLiteral("禁止删除最后的一个管理员!");
        QTest::newRow("stop last administrator")
            << "stop" << QStringLiteral("至少需要保留一个可用的管理员!");
        // Losing a1, the Operators right, ends like being stopped: no usable operator is left who
        // may manage operators. That is why both rows expect the same message.
        QTest::newRow("last administrator loses a1")
            << "drop a1" << QStringLiteral("至少需要保留一个可用的管理员!");
        QTest::newRow("rename logged-in operator")
            << "rename" << QStringLiteral("不能修改当前登录操作员的用户名!");
    }
    void refusedChange() {
        QFETCH(QString, action);
        QFETCH(QString, message);
        TempHome home;
        // Clerk is a second operator but does not count as an administrator. Admin is still
        // refused as the last one, so the rule has to count administrators and not rows. The
        // snapshot is taken after this insert, which therefore does not show up as a difference.
        addOperator(home.db(), QStringLiteral("Clerk"));
        const QString before = snapshot(home.db());
        ScriptedPrompt prompt;
        // Any question would be answered with yes. A delete that got as far as asking would thus
        // go through and fail both the comparison of texts and that of the table.
        prompt.answer(true);
        Window win(home);
        win.select(QStringLiteral("Admin"));
        if (action == QStringLiteral("delete")) {
            win.press(QStringLiteral("删除按钮"));
        } else {
            // Unlike delete, the other actions write only on save, so the window has to be in
            // Changing mode before a field is touched.
            win.press(QStringLiteral("修改按钮"));
            QCOMPARE(win.w.mode(), auth::OperatorsWindow::Mode::Changing);
            if (action == QStringLiteral("stop"))
                win.get<QComboBox>(QStringLiteral("状态组合框"))->setCurrentIndex(1);
            else if (action == QStringLiteral("drop a1"))
                win.rights()
                    ->item(auth::rightIndex(auth::Right::Operators))
                    ->setCheckState(Qt::Unchecked);
            else
                win.name()->setText(QStringLiteral("Boss"));
            win.press(QStringLiteral("保存按钮"));
        }
        // Comparing the whole list, not just the last text, also proves that no confirmation or
        // second message came up.
        QCOMPARE(prompt.texts(), QStringList{message});
        QCOMPARE(snapshot(home.db()), before);
    }

    void deleteAsksAndKeepsLoggedInOperator() {
        TempHome home;
        // Second also holds the Operators right, so Admin is no longer the last administrator and
        // the refusal for the logged-in operator can appear. With Admin as the only administrator,
        // refusedChange gets the other message, although Admin is logged in there too.
        addOperator(home.db(), QStringLiteral("Second"), {auth::Right::Operators});
        ScriptedPrompt prompt;
        Window win(home);
        win.select(QStringLiteral("Admin"));
        win.press(QStringLiteral("删除按钮"));
        QCOMPARE(prompt.lastText(), QStringLiteral("不能删除当前登录的操作员!"));

        // Drops the refusal recorded above, so that texts() below holds the question alone.
        prompt.clear();
        win.select(QStringLiteral("Second"));
        // The same delete is run twice. Answering no must leave both rows, and answering yes must
        // remove one and bring the status bar back to a count of 1.
        prompt.answer(false);
        win.press(QStringLiteral("删除按钮"));
        QCOMPARE(prompt.texts(), QStringList{QStringLiteral("确定删除[Second]吗？")});
        QCOMPARE(home.db().scalar(QStringLiteral("select count(*) from czygl"))->toInt(), 2);
        prompt.answer(true);
        win.press(QStringLiteral("删除按钮"));
        QCOMPARE(home.db().scalar(QStringLiteral("select count(*) from czygl"))->toInt(), 1);
        QCOMPARE(win.get<QStatusBar>(QStringLiteral("状态条1"))->currentMessage(),
                 QStringLiteral(" 共有 1 个操作员。"));
    }

    void duplicateName_data() {
        QTest::addColumn<bool>("adding");
        QTest::newRow("add") << true;
        QTest::newRow("rename") << false;
    }
    void duplicateName() {
        QFETCH(bool, adding);
        TempHome home;
        addOperator(home.db(), QStringLiteral("Clerk"));
        const QString before = snapshot(home.db());
        ScriptedPrompt prompt;
        Window win(home);
        if (adding) {
            win.press(QStringLiteral("增加按钮"));
        } else {
            win.select(QStringLiteral("Clerk"));
            win.press(QStringLiteral("修改按钮"));
            // Change mode starts with "Clerk" in the field and typed keys are added to what is
            // there, so without this the name would not become "Admin" and no duplicate would
            // arise. Add mode starts with an empty field and needs no clearing.
            win.name()->clear();
        }
        QTest::keyClicks(win.name(), QStringLiteral("Admin"));
        win.press(QStringLiteral("保存按钮"));
        QCOMPARE(prompt.texts(),
                 QStringList{QStringLiteral("用户名重复,已经存在'Admin',请重新输入!")});
        QCOMPARE(snapshot(home.db()), before);
        // After the refusal the window stays in Adding or Changing, so the name can be corrected
        // without starting again.
        QVERIFY(win.w.mode() != auth::OperatorsWindow::Mode::Showing);
    }

    void addChecks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        // Two spaces count as no name, so a plain check for an empty string would not be enough.
        QTest::newRow("no name") << QStringLiteral("  ") << QString() << QString()
                                 << QStringLiteral("用户名不能为空!");
        QTest::newRow("tab in the name")
            << QStringLiteral("Cl\terk") << QString() << QString()
            << QStringLiteral("用户名不能包含换行符、制表符等控制字符!");
        QTest::newRow("passwords differ")
            << QStringLiteral("Clerk") << QStringLiteral("a") << QStringLiteral("b")
            << QStringLiteral("两次输入的密码不同，请重新输入。");
    }
    void addChecks() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        TempHome home;
        ScriptedPrompt prompt;
        Window win(home);
        win.press(QStringLiteral("增加按钮"));
        // The name is set in one step and not typed: a tab sent as a key press would move the
        // focus to the next control instead of landing in the text.
        win.name()->setText(name);
        QTest::keyClicks(win.get<QLineEdit>(QStringLiteral("密码编辑框")), password);
        QTest::keyClicks(win.get<QLineEdit>(QStringLiteral("确认密码编辑框")), confirmation);
        win.press(QStringLiteral("保存按钮"));
        QCOMPARE(prompt.texts(), QStringList{message});
        // Admin is the only row at the start, so a count of 1 shows that nothing was inserted.
        QCOMPARE(home.db().scalar(QStringLiteral("select count(*) from czygl"))->toInt(), 1);
    }

    void selectAllStoresEveryPermission() {
        TempHome home;
        ScriptedPrompt prompt;
        Window win(home);
        win.press(QStringLiteral("增加按钮"));
        QCOMPARE(win.w.mode(), auth::OperatorsWindow::Mode::Adding);
        QTest::keyClicks(win.name(), QStringLiteral("Clerk"));
        auto* all = win.get<QCheckBox>(QStringLiteral("选择框1"));
        // The box was ticked while Admin was shown. Starting a new operator has to reset it, or
        // the click below would untick it instead of ticking it.
        QVERIFY(!all->isChecked());
        QTest::mouseClick(all, Qt::LeftButton);
        for (int i = 0; i < win.rights()->count(); ++i)
            QCOMPARE(win.rights()->item(i)->checkState(), Qt::Checked);
        win.press(QStringLiteral("保存按钮"));
        QCOMPARE(prompt.texts(), QStringList{QStringLiteral("添加成功!             ")});

        // The permission sum is an SQL expression and cannot be bound as a parameter, so it is put
        // into the text with arg, while the name is bound. With 1 in every right column the sum
        // equals permissionCount; a single right left at 0 makes it fall short.
        const auto row = home.db().query(
            QStringLiteral("select %1,qx,mm,zt from czygl where yhm=?").arg(permissionSum()),
            {QStringLiteral("Clerk")});
        QVERIFY(row && row->size() == 1);
        QCOMPARE(row->first().at(0).toInt(), store::permissionCount);
        QCOMPARE(row->first().at(1).toString(), QStringLiteral("操作员管理"));
        // No password was typed, so mm stays empty instead of receiving the hash of an empty
        // string.
        QCOMPARE(row->first().at(2).toString(), QString());
        QCOMPARE(row->first().at(3).toString(), QStringLiteral("可用"));
        // After saving, the window returns to Showing with the new operator displayed, not the one
        // that was selected before.
        QCOMPARE(win.name()->text(), QStringLiteral("Clerk"));
        QCOMPARE(win.w.mode(), auth::OperatorsWindow::Mode::Showing);
    }

    void stoppedOperatorLeavesLoginList() {
        TempHome home;
        addOperator(home.db(), QStringLiteral("Clerk"));
        ScriptedPrompt prompt;
        Window win(home);
        win.select(QStringLiteral("Clerk"));
        win.press(QStringLiteral("修改按钮"));
        // Index 1 is the stopped state; the query below finds it stored as the text 停用.
        win.get<QComboBox>(QStringLiteral("状态组合框"))->setCurrentIndex(1);
        win.press(QStringLiteral("保存按钮"));
        QCOMPARE(prompt.texts(), QStringList{QStringLiteral("修改成功!")});
        QCOMPARE(home.db()
                     .scalar(QStringLiteral("select zt from czygl where yhm=?"),
                             {QStringLiteral("Clerk")})
                     ->toString(),
                 QStringLiteral("停用"));
        // The list shows it with the other picture than a usable operator.
        auto* list = win.get<QListWidget>(QStringLiteral("超级列表框1"));
        // QIcon has no comparison of its own, so both icons are rendered at the same size and
        // their pixels compared as images.
        const QImage admin = list->findItems(QStringLiteral("Admin"), Qt::MatchExactly)
                                 .first()
                                 ->icon()
                                 .pixmap(32)
                                 .toImage();
        const QImage clerk = list->findItems(QStringLiteral("Clerk"), Qt::MatchExactly)
                                 .first()
                                 ->icon()
                                 .pixmap(32)
                                 .toImage();
        QVERIFY(admin != clerk);
        auth::Login login;
        // The names offered for login are loaded from the same database after the change. Clerk's
        // row still exists with its new state, and only the login list leaves it out.
        QVERIFY(login.load(home.db()));
        QCOMPARE(login.names(), QStringList{QStringLiteral("Admin")});
    }

    void failedWriteStoresNothing_data() {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QString>("message");
        QTest::newRow("insert") << true << QStringLiteral("添加操作员失败!");
        QTest::newRow("update") << false << QStringLiteral("修改操作员失败!");
    }
    void failedWriteStoresNothing() {
        QFETCH(bool, adding);
        QFETCH(QString, message);
        TempHome home;
        // Clerk has to be inserted before the trigger exists, since in the "insert" case the
        // trigger would stop this call too. The id says which row the "update" case changes.
        const qint64 clerk = addOperator(home.db(), QStringLiteral("Clerk"));
        const QString before = snapshot(home.db());
        // The trigger raises an error before the write takes place, so the statement fails inside
        // SQLite. Being temporary, it exists only on this connection, which is why the service
        // below gets the same home.db().
        QVERIFY(home.db().execute(
            QStringLiteral(
                "create temp trigger f before %1 on czygl begin select raise(abort,'x'); end")
                .arg(adding ? QStringLiteral("insert") : QStringLiteral("update"))));
        // The form has an unused name and the usable state. It therefore gets past the checks, and
        // the expected message is the one for the failed write, not one about the input.
        auth::OperatorForm form;
        form.name = QStringLiteral("Other");
        form.state = QStringLiteral("可用");
        auth::OperatorService service(home.db());
        const store::Result r =
            adding ? service.add(form) : service.change(clerk, form, QStringLiteral("Admin"));
        QVERIFY(!r.ok());
        QCOMPARE(r.message(), message);
        QCOMPARE(snapshot(home.db()), before);
    }

    // A list that cannot be read is reported, not shown as " 共有 0 个操作员。".
    void unreadableListIsReported() {
        TempHome home;
        // With the table renamed, a select from czygl fails, which differs from a table without
        // rows. This has to happen before the window is built, because the list is read on
        // opening.
        QVERIFY(home.db().execute(QStringLiteral("alter table czygl rename to czygl_gone")));
        ScriptedPrompt prompt;
        Window win(home);
        QCOMPARE(prompt.texts(), QStringList{QStringLiteral("读取操作员信息失败!")});
        QCOMPARE(win.get<QStatusBar>(QStringLiteral("状态条1"))->currentMessage(), QString());
        QCOMPARE(win.get<QListWidget>(QStringLiteral("超级列表框1"))->count(), 0);
    }

    void unchangedPasswordSurvivesEdit() {
        TempHome home;
        addOperator(home.db(), QStringLiteral("Clerk"), {}, QStringLiteral("s3cret"));
        // The stored value is kept for an exact comparison. Hashing the same password again would
        // give another salt and so another text, which would show that the edit had rewritten it.
        const QString stored = home.db()
                                   .scalar(QStringLiteral("select mm from czygl where yhm=?"),
                                           {QStringLiteral("Clerk")})
                                   ->toString();
        ScriptedPrompt prompt;
        Window win(home);
        win.select(QStringLiteral("Clerk"));
        auto* password = win.get<QLineEdit>(QStringLiteral("密码编辑框"));
        // The field shows a fixed placeholder, not the password. Saving while the placeholder is
        // untouched must leave mm as it is; storing it would replace the operator's password with
        // the placeholder.
        QCOMPARE(password->text(), auth::OperatorsWindow::passwordPlaceholder());
        win.press(QStringLiteral("修改按钮"));
        // The description is edited so that the save has something to write. Finding it in ms
        // below proves that the row was updated while mm kept its value.
        win.get<QPlainTextEdit>(QStringLiteral("描述编辑框"))
            ->insertPlainText(QStringLiteral("收银员"));
        win.press(QStringLiteral("保存按钮"));
        QCOMPARE(prompt.texts(), QStringList{QStringLiteral("修改成功!")});
        const auto row = home.db().query(QStringLiteral("select mm,ms from czygl where yhm=?"),
                                         {QStringLiteral("Clerk")});
        QVERIFY(row && row->size() == 1);
        QCOMPARE(row->first().at(0).toString(), stored);
        QCOMPARE(row->first().at(1).toString(), QStringLiteral("收银员"));
        QVERIFY(auth::verifyPassword(stored, QStringLiteral("s3cret")));
    }
};

HYJF_TEST(OperatorsTest)
#include "OperatorsTest.moc"
