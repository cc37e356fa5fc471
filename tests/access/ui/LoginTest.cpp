// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Login.h"
#include "access/Account.h"
#include "access/OperatorService.h"
#include "access/Password.h"
#include "access/ui/LoginWindow.h"
#include "platform/IniFile.h"
#include "store/NewDatabase.h"
#include "store/Schema.h"
#include "support/Fixtures.h"
#include "support/Operators.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace testing;

namespace {

// A login window on the fixture's data home, shown as the program shows it.
struct LoginFixture {
    // Showing belongs to the set-up, because the window reads its operators only when shown;
    // before that the user list is empty.
    explicit LoginFixture(TempHome& home) : window(home.home(), store::defaultDatabasePassword()) {
        window.show();
    }
    QComboBox* users() { return child<QComboBox>(&window, QStringLiteral("组合框1")); }
    QLineEdit* password() { return child<QLineEdit>(&window, QStringLiteral("密码编辑框")); }
    QLabel* hint() { return child<QLabel>(&window, QStringLiteral("标签1")); }
    // The name is put into the edit field instead of being picked from the list, so the tests can
    // also try names the list does not offer. The click then takes the same path as an operator's.
    void logIn(const QString& name, const QString& typed) {
        users()->setEditText(name);
        password()->setText(typed);
        QTest::mouseClick(child<QPushButton>(&window, QStringLiteral("登录超级按钮")),
                          Qt::LeftButton);
    }
    auth::LoginWindow window;
};

} // namespace

// Drives the real login window against a temporary home and database that each case creates for
// itself. The scripted prompt is set up before the window, so messages raised while it is being
// shown are recorded too. Cases then compare the recorded texts, the dialog result and the stored
// data.
class LoginTest : public QObject {
    Q_OBJECT
private slots:
    void newDatabaseLogsInAdmin() {
        TempHome home;
        ScriptedPrompt prompt;
        LoginFixture login(home);
        QCOMPARE(login.window.windowTitle(), QStringLiteral("系统登录"));
        QCOMPARE(login.window.size(), QSize(414, 252));
        QCOMPARE(login.users()->currentText(), QStringLiteral("Admin"));
        QVERIFY(login.hint()->isVisible());
        QCOMPARE(login.hint()->text(), QStringLiteral("系统管理员Admin 密码为空"));

        // A QDialog normally closes on Escape; this one has to stay open.
        QTest::keyClick(&login.window, Qt::Key_Escape);
        QVERIFY(login.window.isVisible());

        // Enter after the user name goes on to the password instead of logging in.
        QVERIFY(QTest::qWaitForWindowActive(&login.window));
        login.users()->setFocus();
        QTest::keyClick(login.users(), Qt::Key_Return);
        QVERIFY(login.password()->hasFocus());
        QVERIFY(login.window.isVisible());

        // Enter in the empty password box logs in.
        QTest::keyClick(login.password(), Qt::Key_Return);
        QCOMPARE(login.window.result(), int(QDialog::Accepted));
        QCOMPARE(login.window.loggedInUser(), QStringLiteral("Admin"));
        QVERIFY(prompt.entries.isEmpty());
        // The login leaves the user name in the settings file under dl/yh. The preselection at the
        // next start depends on this entry.
        QCOMPARE(platform::IniFile(home.home().configPath())
                     .value(QStringLiteral("dl"), QStringLiteral("yh")),
                 QStringLiteral("Admin"));
    }

    // The login stands when the name cannot be kept for next time; the operator is told.
    void lastUserNotSavedIsTold() {
        TempHome home;
        ScriptedPrompt prompt;
        QVERIFY(QDir().mkpath(home.home().configPath())); // a folder where the file goes
        LoginFixture login(home);
        login.logIn(QStringLiteral("Admin"), QString());
        QCOMPARE(login.window.result(), int(QDialog::Accepted));
        QCOMPARE(login.window.loggedInUser(), QStringLiteral("Admin"));
        // Comparing the whole list also shows that this was the only message.
        QCOMPARE(prompt.texts(),
                 QStringList{platform::IniFile(home.home().configPath()).notSavedMessage()});
    }

    void refusedAttempt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Unknown and stopped names share one text, so a stopped operator is answered just like a
        // mistyped name.
        const QString unknown = QStringLiteral("输入有误！系统初始用户名：Admin  密码为空");
        QTest::newRow("no name") << QString() << QString()
                                 << QStringLiteral("请选择用户名进行登录。");
        QTest::newRow("unknown name") << QStringLiteral("Nobody") << QString() << unknown;
        QTest::newRow("stopped operator") << QStringLiteral("Stopped") << QString() << unknown;
        QTest::newRow("wrong password") << QStringLiteral("Admin") << QStringLiteral("guess")
                                        << QStringLiteral("密码错误，请检查后重新输入。");
    }
    void refusedAttempt() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TempHome home;
        addOperator(home.db(), QStringLiteral("Stopped"), auth::allRights(), QString(),
                    QStringLiteral("停用"));
        ScriptedPrompt prompt;
        LoginFixture login(home);
        // The stopped operator exists in the database but is not offered in the list, so the name
        // has to be typed to reach the refusal.
        QCOMPARE(login.users()->findText(QStringLiteral("Stopped")), -1);
        login.logIn(name, typed);
        QCOMPARE(prompt.texts(), QStringList{message});
        QVERIFY(login.window.isVisible());
        QVERIFY(login.window.loggedInUser().isEmpty());
        // A refused attempt must not be remembered as the last user.
        QVERIFY(!platform::IniFile(home.home().configPath())
                     .contains(QStringLiteral("dl"), QStringLiteral("yh")));
    }

    void wrongPasswordLimitEndsLogin() {
        TempHome home;
        ScriptedPrompt prompt;
        LoginFixture login(home);
        // Wrong user names do not count towards the limit.
        for (int i = 0; i < auth::maxPasswordFailures; ++i)
            login.logIn(QStringLiteral("Nobody"), QStringLiteral("x"));
        // Runs one time fewer than the limit, and the window must survive each of these failures.
        // With a limit of 3, for example, i takes the values 1 and 2, and the attempt after the
        // loop is the third, which ends the login.
        for (int i = 1; i < auth::maxPasswordFailures; ++i) {
            login.logIn(QStringLiteral("Admin"), QStringLiteral("x"));
            QVERIFY(login.window.isVisible());
            QVERIFY(!login.window.tooManyFailures());
        }
        login.logIn(QStringLiteral("Admin"), QStringLiteral("x"));
        // Only the last message is compared, because the earlier attempts left messages of their
        // own.
        QCOMPARE(prompt.lastText(), QStringLiteral("密码错误次数太多，程序将停止运行。"));
        QVERIFY(!login.window.isVisible());
        QCOMPARE(login.window.result(), int(QDialog::Rejected));
        QVERIFY(login.window.tooManyFailures());
        QVERIFY(login.window.loggedInUser().isEmpty());
    }

    void lastUserIsPreselectedNextTime() {
        TempHome home;
        addOperator(home.db(), QStringLiteral("Bob"), auth::allRights(), QStringLiteral("b0b!"));
        ScriptedPrompt prompt;
        {
            // The inner block destroys the first window before the second is built, so the name
            // can reach the second only through what was saved.
            LoginFixture login(home);
            QCOMPARE(login.users()->currentText(), QStringLiteral("Admin"));
            login.logIn(QStringLiteral("Bob"), QStringLiteral("b0b!"));
            QCOMPARE(login.window.result(), int(QDialog::Accepted));
            QCOMPARE(login.window.loggedInUser(), QStringLiteral("Bob"));
        }
        LoginFixture again(home);
        QCOMPARE(again.users()->currentText(), QStringLiteral("Bob"));
        // Admin from the new database, and Bob.
        QCOMPARE(again.users()->count(), 2);
        QVERIFY(prompt.entries.isEmpty());
    }

    void hintGoneAfterAdminPasswordChange() {
        TempHome home;
        // The hint says that Admin's password is empty, so it has to disappear once a password is
        // set.
        QVERIFY(auth::changePassword(home.db(), QStringLiteral("Admin"), QStringLiteral("n3w"),
                                     QStringLiteral("n3w"))
                    .ok());
        ScriptedPrompt prompt;
        LoginFixture login(home);
        QVERIFY(!login.hint()->isVisible());
        // The empty password that worked before is now refused, and this single failure must not
        // prevent the correct login that follows.
        login.logIn(QStringLiteral("Admin"), QString());
        QCOMPARE(prompt.lastText(), QStringLiteral("密码错误，请检查后重新输入。"));
        login.logIn(QStringLiteral("Admin"), QStringLiteral("n3w"));
        QCOMPARE(login.window.result(), int(QDialog::Accepted));
    }

    // The window reads the operators over its own connection once it is shown, not while
    // it is being built; a connection that cannot be opened is reported, not taken for an
    // empty list.
    void operatorsAreReadWhenShown_data() {
        QTest::addColumn<bool>("rightKey");
        QTest::newRow("database opens") << true;
        QTest::newRow("database does not open") << false;
    }
    void operatorsAreReadWhenShown() {
        QFETCH(bool, rightKey);
        TempHome home;
        ScriptedPrompt prompt;
        // Built directly and not through LoginFixture, which would show the window at once and
        // leave no moment to check that nothing has been read yet.
        auth::LoginWindow window(home.home(), rightKey ? store::defaultDatabasePassword()
                                                       : QByteArray("not the key"));
        auto* users = child<QComboBox>(&window, QStringLiteral("组合框1"));
        QCOMPARE(users->count(), 0);
        QVERIFY(prompt.entries.isEmpty());
        window.show();
        if (rightKey) {
            // A new database holds just one operator.
            QCOMPARE(users->count(), 1);
            QVERIFY(prompt.entries.isEmpty());
        } else {
            QCOMPARE(users->count(), 0);
            // The list is empty in this case too, so only the message tells a failed connection
            // from a database without operators.
            QCOMPARE(prompt.texts(), QStringList{QStringLiteral("读取操作员信息失败!")});
        }
    }

    // A database of an older version keeps passwords as typed: the first successful login
    // stores them hashed; a wrong password changes nothing.
    void passwordStoredAsTextIsHashedAtLogin() {
        TempHome home;
        // Puts the row in by SQL, so that the password lies in both columns as plain text.
        QVERIFY(home.db().execute(
            QStringLiteral("insert into czygl(yhm,mm,qrmm,zt) values('Old','pw1','pw1','可用')")));
        ScriptedPrompt prompt;
        LoginFixture login(home);
        // Queries the database afresh on each call, so it sees what the login wrote. If the query
        // fails or does not find exactly one row it returns an empty list, which fails the
        // comparisons below instead of reading a missing row.
        const auto stored = [&home] {
            const auto row = home.db().query(
                QStringLiteral("select mm,qrmm from czygl where yhm=?"), {QStringLiteral("Old")});
            return row && row->size() == 1
                       ? QStringList{row->first().at(0).toString(), row->first().at(1).toString()}
                       : QStringList();
        };
        // "pw" is only the beginning of the stored "pw1", so this also shows that plain passwords
        // are compared whole. Both columns must be untouched afterwards.
        login.logIn(QStringLiteral("Old"), QStringLiteral("pw"));
        QCOMPARE(stored(), (QStringList{QStringLiteral("pw1"), QStringLiteral("pw1")}));

        login.logIn(QStringLiteral("Old"), QStringLiteral("pw1"));
        QCOMPARE(login.window.result(), int(QDialog::Accepted));
        const QStringList after = stored();
        QCOMPARE(after.size(), 2);
        // Each column is checked separately and not against the other, since salted hashes of the
        // same password may differ.
        for (const QString& hash : after) {
            QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
            QVERIFY(auth::verifyPassword(hash, QStringLiteral("pw1")));
        }
        // A new Login loaded from the database shows that the stored hash itself accepts the
        // password, independent of anything the window still holds.
        auth::Login again;
        QVERIFY(again.load(home.db()));
        QCOMPARE(again.attempt(QStringLiteral("Old"), QStringLiteral("pw1")),
                 auth::Login::Outcome::Success);
    }
};

HYJF_TEST(LoginTest)
#include "LoginTest.moc"
