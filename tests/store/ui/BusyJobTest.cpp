// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ui/BusyJob.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QProgressDialog>
#include <QWidget>
#include <QtTest>

using namespace testing;
using namespace Qt::Literals::StringLiterals;

// Runs one job through store::runWhileBusy on a new database. The call returns when the job has
// ended, so the result can be checked on the next lines without waiting.
class BusyJobTest : public QObject {
    Q_OBJECT
private slots:
    // The work runs in the background while the notice shows; its outcome comes back to the
    // caller and the notice is gone.
    void outcomeComesBack() {
        TempHome home;
        QWidget parent;
        bool noticeShown = false;
        const store::Fetched<qint64> n =
            store::runWhileBusy(&parent, u"正在统计，请稍候……"_s, home.session(),
                                [](store::JobControl& control) -> store::Fetched<qint64> {
                                    control.progress(1, 2);
                                    const auto count =
                                        control.db().scalar(u"select count(*) from czygl"_s);
                                    // A failed read ends the job as a failure with its message and
                                    // is not turned into a count of zero.
                                    if (!count)
                                        return store::Fetched<qint64>::failure(count.message());
                                    return count->toLongLong();
                                });
        // Looked up after the call has returned, so it must find no dialog left under the parent.
        noticeShown = parent.findChild<QProgressDialog*>() != nullptr;
        QVERIFY(n.ok());
        QCOMPARE(*n, 1);
        QVERIFY(!noticeShown);
    }
};

HYJF_TEST(BusyJobTest)
#include "BusyJobTest.moc"
