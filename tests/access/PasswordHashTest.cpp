// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Password.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

// Tests hashing and checking directly: a table of stored and typed values for verifyPassword(),
// and a separate look at what hashPassword() produces. The hash of "abc" is computed once and
// shared, so the rows and the salt test work on the same value.
QString storedHash() {
    static const QString hash = auth::hashPassword(QStringLiteral("abc")).value_or(QString());
    return hash;
}

} // namespace

// Password hashing and checking, without any window.
class PasswordHashTest : public QObject {
    Q_OBJECT
private slots:
    void verify_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("fits");
        QTest::newRow("empty, empty") << QString() << QString() << true;
        QTest::newRow("empty, typed") << QString() << QStringLiteral("abc") << false;
        QTest::newRow("hash, right") << storedHash() << QStringLiteral("abc") << true;
        QTest::newRow("hash, wrong") << storedHash() << QStringLiteral("abd") << false;
        QTest::newRow("hash, empty") << storedHash() << QString() << false;
        // A stored hash must not be accepted as its own password, which comparing it as plain text
        // would do.
        QTest::newRow("hash text typed") << storedHash() << storedHash() << false;
        QTest::newRow("old plain, right") << QStringLiteral("abc") << QStringLiteral("abc") << true;
        QTest::newRow("old plain, prefix")
            << QStringLiteral("abc") << QStringLiteral("ab") << false;
    }
    void verify() {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, fits);
        QCOMPARE(auth::verifyPassword(stored, typed), fits);
    }

    void hashIsSaltedArgon2id() {
        QVERIFY(storedHash().startsWith(QStringLiteral("$argon2id$")));
        // Hashing the same text again must differ because of the salt. An empty password stays
        // empty, which the first table row relies on.
        QVERIFY(auth::hashPassword(QStringLiteral("abc")) != storedHash());
        QCOMPARE(auth::hashPassword(QString()), QString());
    }
};

HYJF_TEST(PasswordHashTest)
#include "PasswordHashTest.moc"
