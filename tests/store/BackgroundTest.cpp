// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Background.h"
#include "store/Database.h"
#include "support/Endless.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QThread>
#include <QtTest>

#include <atomic>

using namespace testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// What a job's outcome callback saw, noted for the test to check afterwards. The call count tells
// a missing delivery from a repeated one, and -1 cannot be mistaken for a row count.
struct Delivery {
    int calls = 0;
    bool ok = false;
    QString message;
    qint64 value = -1;
    QThread* thread = nullptr;
};

} // namespace

// Each test starts a job with the session of its own temporary home. Outcomes are delivered
// through this thread's event loop, so the tests wait with QTRY_COMPARE, which keeps events
// running.
class BackgroundTest : public QObject {
    Q_OBJECT
private slots:
    void resultArrivesOnTheContextThread() {
        TempHome home;
        QObject context;
        Delivery d;
        // Atomic because the worker thread writes it and the test thread reads it.
        std::atomic<QThread*> workThread = nullptr;
        QList<qint64> progress;
        const store::Job job = store::runInBackground(
            home.session(), &context,
            [&workThread](store::JobControl& control) -> store::Fetched<qint64> {
                workThread = QThread::currentThread();
                control.progress(1, 2);
                const auto n = control.db().scalar(u"select count(*) from czygl"_s);
                if (!n)
                    return store::Fetched<qint64>::failure(n.message());
                return n->toLongLong();
            },
            [&d](const store::Fetched<qint64>& n) {
                ++d.calls;
                d.ok = n.ok();
                d.value = n ? *n : -1;
                d.thread = QThread::currentThread();
            },
            [&progress, &d](qint64 done, qint64 total) {
                QCOMPARE(d.calls, 0); // progress comes before the result
                progress << done << total;
            });
        // Waits by processing events until the callback has run or the time is up. A wait that
        // blocked this thread would hold up the delivery it is waiting for.
        QTRY_COMPARE(d.calls, 1);
        QVERIFY(d.ok);
        QCOMPARE(d.value, 1);
        QCOMPARE(d.thread, QThread::currentThread());
        QVERIFY(workThread.load() != QThread::currentThread());
        // One report of 1 out of 2 arrives as the pair 1, 2. The extra parentheses keep the macro
        // from splitting the list at its comma.
        QCOMPARE(progress, (QList<qint64>{1, 2}));
        QVERIFY(job.wait());
        QCOMPARE(job.end(), store::JobEnd::Finished);
    }

    // The job reads with its own connection: the main one may be inside a write meanwhile.
    void ownConnectionSeesCommittedData() {
        TempHome home;
        QObject context;
        // Run outside a transaction, so it is committed at once; another connection could not see
        // it otherwise.
        QVERIFY(home.db().execute(u"insert into klb(klb) values('金卡')"_s));
        Delivery d;
        // The returned handle is dropped here, so the outcome has to arrive without anyone holding
        // it.
        store::runInBackground(
            home.session(), &context,
            [](store::JobControl& control) -> store::Result {
                const auto n = control.db().scalar(u"select count(*) from klb where klb='金卡'"_s);
                return n && n->toLongLong() == 1 ? store::Result::success(u"seen"_s)
                                                 : store::Result::failure(u"unseen"_s);
            },
            [&d](const store::Result& r) {
                ++d.calls;
                d.ok = r.ok();
                d.message = r.message();
            });
        QTRY_COMPARE(d.calls, 1);
        QVERIFY(d.ok);
        QCOMPARE(d.message, u"seen"_s);
    }

    void unopenableConnectionIsAFailure() {
        HYJF_FILE_ONLY(); // the scratch server trusts its local users
        TempHome home;
        QObject context;
        store::Session session = home.session();
        // Changes this copy of the session only; the home's own connection stays open with the
        // right key.
        session.databaseKey = "not the key";
        bool ran = false;
        Delivery d;
        store::runInBackground(
            session, &context,
            [&ran](store::JobControl&) {
                ran = true;
                return store::Result::success();
            },
            [&d](const store::Result& r) {
                ++d.calls;
                d.ok = r.ok();
                d.message = r.message();
            });
        // Failure to open comes back through the same callback as a result of the work would, so a
        // caller has one place to handle both. The work itself is not started.
        QTRY_COMPARE(d.calls, 1);
        QVERIFY(!d.ok);
        QCOMPARE(d.message, store::jobOpenFailedMessage());
        QVERIFY(!ran);
    }

    // Abandoning a job stops its statement in the engine and drops its outcome, whether the
    // context goes away or the job is cancelled.
    void abandonedJobIsInterrupted_data() {
        QTest::addColumn<bool>("destroyContext");
        QTest::newRow("context destroyed") << true;
        QTest::newRow("cancelled") << false;
    }
    void abandonedJobIsInterrupted() {
        QFETCH(bool, destroyContext);
        TempHome home;
        EndlessJobs endless;
        // Held by pointer so that the test can destroy it while the job is still running.
        auto context = std::make_unique<QObject>();
        // Written by the worker and read only after wait() has returned, so the two threads do not
        // touch it at the same time.
        QString statementError;
        int delivered = 0;
        store::Job job = store::runInBackground(
            home.session(), context.get(),
            [&statementError](store::JobControl& control) {
                const auto n = control.db().scalar(EndlessJobs::statement());
                statementError = n ? QString() : n.message();
                return store::Result::failure(u"stopped"_s);
            },
            [&delivered](const store::Result&) { ++delivered; });
        // Checked before the job is abandoned, so that a running statement is interrupted rather
        // than a job that had yet to begin.
        QVERIFY(endless.reached());
        QCOMPARE(job.end(), store::JobEnd::Running);
        if (destroyContext)
            context.reset();
        else
            job.cancel();
        QVERIFY(job.wait(60000));
        QCOMPARE(job.end(), store::JobEnd::Interrupted);
        // SQLite words this as "interrupted"; the second wording is that of a database server.
        QVERIFY2(statementError.contains(u"interrupt"_s) ||
                     statementError.contains(u"canceling statement"_s),
                 qPrintable(statementError));
        // Gives an outcome that might still be queued the chance to arrive. Without this the count
        // would be zero even if one had been posted.
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0);
    }
};

HYJF_TEST(BackgroundTest)
#include "BackgroundTest.moc"
