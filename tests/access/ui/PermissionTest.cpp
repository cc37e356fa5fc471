// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/PermissionGuard.h"
#include "access/ui/PermissionNotice.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace testing;

namespace {

// Walks all top-level widgets of the application, since a notice is a window of its own. Hidden
// ones are skipped, so a notice that is closed but not yet deleted does not count.
QList<auth::PermissionNotice*> notices() {
    QList<auth::PermissionNotice*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* n = qobject_cast<auth::PermissionNotice*>(w); n != nullptr && n->isVisible())
            found << n;
    return found;
}

} // namespace

// Runs checkPermission against a right that is switched off and on in the database while the
// session object stays the same. A refusal has to return false and also raise one notice that goes
// away without a click.
class PermissionTest : public QObject {
    Q_OBJECT
private slots:
    void refusedShowsSelfClosingNotice() {
        TempHome home;
        QWidget owner;
        owner.show();
        const store::Session session = home.session(QStringLiteral("Admin"));
        QVERIFY(auth::checkPermission(session, auth::Right::AddPoints, &owner));
        QVERIFY(notices().isEmpty());

        // Every check reads the column again.
        QVERIFY(home.db().execute(QStringLiteral("update czygl set a15=0")));
        QVERIFY(!auth::checkPermission(session, auth::Right::AddPoints, &owner));
        QCOMPARE(notices().size(), 1);
        // QPointer turns null when its object is deleted. The wait below therefore ends only once
        // the notice has been destroyed, not merely hidden.
        QPointer<auth::PermissionNotice> notice = notices().first();
        QCOMPARE(notice->windowTitle(), QStringLiteral(" 会员积分管理系统"));
        QCOMPARE(notice->size(), QSize(319, 127));
        QVERIFY(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(notice->palette().color(QPalette::Window), QColor(236, 236, 236));
        const auto labels = notice->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel* l) {
            return l->text() == QStringLiteral("您没有此操作权限!");
        }));
        QTRY_VERIFY(notice.isNull());

        QVERIFY(home.db().execute(QStringLiteral("update czygl set a15=1")));
        QVERIFY(auth::checkPermission(session, auth::Right::AddPoints, &owner));
        // An operator who is not in the table holds nothing.
        QVERIFY(!auth::checkPermission(home.session(QStringLiteral("Ghost")),
                                       auth::Right::Operators, &owner));
        // The refusal for Ghost raised another notice. Waiting for it to go keeps it from
        // outliving owner and home, which are destroyed when the test returns.
        QTRY_VERIFY(notices().isEmpty());
    }
};

HYJF_TEST(PermissionTest)
#include "PermissionTest.moc"
