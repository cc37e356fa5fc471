// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Password.h"
#include "access/Account.h"
#include "access/Login.h"
#include "access/ui/LockWindow.h"
#include "access/ui/LoginWindow.h"
#include "access/ui/OperatorsWindow.h"
#include "access/ui/PasswordWindow.h"
#include "store/NewDatabase.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace testing;

// Covers the operator's own password from change to use: the change window and the function
// changePassword, the lock window that asks for it, and the masking of the boxes where it is
// typed. Each TempHome starts with Admin alone and with an empty password, so tests that need a
// real one set it first. Results are read from the mm and qrmm columns or tried out through Login.
class PasswordTest : public QObject {
    Q_OBJECT
private slots:
    void changeWindow_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        // The two entries differ only in the case of one letter, so the comparison has to be
        // case-sensitive to refuse them.
        QTest::newRow("different") << QStringLiteral("n3w") << QStringLiteral("n3W")
                                   << QStringLiteral("两次输入的密码不同，请重新输入。");
        QTest::newRow("equal") << QStringLiteral("n3w") << QStringLiteral("n3w")
                               << QStringLiteral("修改成功，下次登录时生效！");
        // Two empty entries are equal and therefore accepted: an empty password is allowed here.
        QTest::newRow("both empty")
            << QString() << QString() << QStringLiteral("修改成功，下次登录时生效！");
    }
    void changeWindow() {
        QFETCH(QString, entry);
        QFETCH(QString, again);
        QFETCH(QString, message);
        TempHome home;
        ScriptedPrompt prompt;
        auth::PasswordWindow window(home.session(QStringLiteral("Admin")));
        window.show();
        QCOMPARE(child<QLineEdit>(&window, QStringLiteral("编辑框1"))->text(),
                 QStringLiteral("Admin"));
        QTest::keyClicks(child<QLineEdit>(&window, QStringLiteral("编辑框2")), entry);
        QTest::keyClicks(child<QLineEdit>(&window, QStringLiteral("编辑框3")), again);
        QTest::mouseClick(child<QPushButton>(&window, QStringLiteral("确定超级按钮")),
                          Qt::LeftButton);
        QCOMPARE(prompt.texts(), QStringList{message});
        const bool saved = entry == again;
        // The window closes only after a successful change. After a mismatch it stays open for
        // another try.
        QCOMPARE(window.isVisible(), !saved);

        const auto row = home.db().query(QStringLiteral("select mm,qrmm from czygl"));
        QVERIFY(row && row->size() == 1);
        const QString mm = row->first().at(0).toString();
        const QString qrmm = row->first().at(1).toString();
        // Both columns stay empty in two cases: a mismatch writes nothing, and an empty password
        // is stored as empty text and not as a hash. The checks for hashes below would fail for
        // either.
        if (!saved || entry.isEmpty()) {
            QCOMPARE(mm, QString());
            QCOMPARE(qrmm, QString());
            return;
        }
        // Nothing stored is readable: two different salted hashes of the same password.
        QVERIFY(mm.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(qrmm.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(mm != qrmm);
        QVERIFY(!mm.contains(entry) && !qrmm.contains(entry));

        auth::Login login;
        // Login is loaded after the change, so it works with the new hash. The empty password that
        // was valid before must now be refused, and only the new one lets Admin in.
        QVERIFY(login.load(home.db()));
        QVERIFY(!login.adminHasEmptyPassword());
        QCOMPARE(login.attempt(QStringLiteral("Admin"), QString()),
                 auth::Login::Outcome::WrongPassword);
        QCOMPARE(login.attempt(QStringLiteral("Admin"), entry), auth::Login::Outcome::Success);
    }

    void changeFailureStoresNothing() {
        TempHome home;
        // The temporary trigger makes every update of czygl on this connection fail. The two
        // passwords passed below are equal, so the call gets past the comparison and reaches the
        // failing write.
        QVERIFY(home.db().execute(QStringLiteral(
            "create temp trigger f before update on czygl begin select raise(abort,'x'); end")));
        const store::Result r = auth::changePassword(home.db(), QStringLiteral("Admin"),
                                                     QStringLiteral("n3w"), QStringLiteral("n3w"));
        QVERIFY(!r.ok());
        QCOMPARE(r.message(), QStringLiteral("修改失败!"));
        QCOMPARE(home.db().scalar(QStringLiteral("select mm from czygl"))->toString(), QString());
    }

    void lockOpensOnlyWithCurrentPassword() {
        TempHome home;
        // Admin has no password at first. One is set here so that the lock has something to tell a
        // wrong entry from.
        QVERIFY(auth::changePassword(home.db(), QStringLiteral("Admin"), QStringLiteral("k3y"),
                                     QStringLiteral("k3y"))
                    .ok());
        ScriptedPrompt prompt;
        auth::LockWindow lock(home.session(QStringLiteral("Admin")));
        lock.show();
        QVERIFY(lock.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(lock.windowModality(), Qt::ApplicationModal);
        QCOMPARE(lock.size(), QSize(335, 150));

        // Escape and close() normally end a dialog. The lock has to ignore both, or it could be
        // left without the password.
        QTest::keyClick(&lock, Qt::Key_Escape);
        lock.close();
        QVERIFY(lock.isVisible());

        auto* password = child<QLineEdit>(&lock, QStringLiteral("编辑框1"));
        QTest::keyClicks(password, QStringLiteral("nope"));
        QTest::mouseClick(child<QPushButton>(&lock, QStringLiteral("按钮1")), Qt::LeftButton);
        QCOMPARE(prompt.texts(), QStringList{QStringLiteral("口令错误，请检查后重新输入。")});
        QVERIFY(lock.isVisible());

        // The field is not cleared here, so the lock itself must have emptied it after the wrong
        // entry; otherwise it would now hold "nopek3y" and be refused again. Return has to work
        // like the button.
        QTest::keyClicks(password, QStringLiteral("k3y"));
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(!lock.isVisible());
        QCOMPARE(lock.result(), int(QDialog::Accepted));
        // Still the one message from the wrong entry: the right password opens the lock without
        // any message.
        QCOMPARE(prompt.entries.size(), 1);
    }

    // Every password box masks each typed character with "*".
    void passwordBoxesShowStars() {
        TempHome home;
        ScriptedPrompt prompt;
        auth::LoginWindow login(home.home(), store::defaultDatabasePassword());
        auth::LockWindow lock(home.session());
        auth::PasswordWindow change(home.session());
        auth::OperatorsWindow operators(home.session());
        const QList<QLineEdit*> boxes{
            child<QLineEdit>(&login, QStringLiteral("密码编辑框")),
            child<QLineEdit>(&lock, QStringLiteral("编辑框1")),
            child<QLineEdit>(&change, QStringLiteral("编辑框2")),
            child<QLineEdit>(&change, QStringLiteral("编辑框3")),
            child<QLineEdit>(&operators, QStringLiteral("密码编辑框")),
            child<QLineEdit>(&operators, QStringLiteral("确认密码编辑框")),
        };
        for (QLineEdit* box : boxes) {
            box->setText(QStringLiteral("s3cr"));
            QCOMPARE(box->echoMode(), QLineEdit::Password);
            // The mask character comes from the widget style, so the echo mode alone does not
            // settle what is drawn. Four typed characters must show as exactly four stars.
            QCOMPARE(box->displayText(), QStringLiteral("****"));
        }
    }
};

HYJF_TEST(PasswordTest)
#include "PasswordTest.moc"
