// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using testing::TempHome;

namespace {

// Another counter on the same file, saving one short transaction after another on a
// thread of its own until told to stop.
class BusyCounter {
public:
    explicit BusyCounter(store::Database& db)
        : thread_([this, &db] {
              while (!stop_) {
                  store::Transaction tx(db);
                  if (tx.ok() && db.execute(u"insert into wl(n) values(1)"_s) && tx.commit())
                      ++saved_;
                  else
                      ++failed_;
              }
          }) {}
    ~BusyCounter() { stop(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int saved() const { return saved_; }
    int failed() const { return failed_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> saved_{0};
    std::atomic<int> failed_{0};
    std::thread thread_;
};

} // namespace

// Two connections to one database file that both want to write.
class WriteLockTest : public QObject {
    Q_OBJECT

private slots:
    // A connection waiting for the write lock gets it between two transactions of another
    // one that writes without a pause, instead of waiting out its timeout and failing with
    // "database is locked".
    void aWaitingWriterGetsItsTurn() {
        HYJF_FILE_ONLY();
        TempHome home;
        auto& db = home.db();
        QVERIFY(db.execute(u"create table wl(n integer not null)"_s));
        store::Database other;
        QVERIFY(home.openAgain(other));

        BusyCounter busy(other);
        QElapsedTimer started;
        started.start();
        while (busy.saved() < 20 && busy.failed() == 0 && started.elapsed() < 30000)
            QThread::msleep(5);
        QVERIFY(busy.saved() >= 20);

        int saved = 0;
        QString error;
        for (int i = 0; i < 100 && error.isEmpty(); ++i) {
            store::Transaction tx(db);
            if (tx.ok() && db.execute(u"insert into wl(n) values(2)"_s) && tx.commit())
                ++saved;
            else
                error = db.lastError();
        }
        const int busySaved = busy.saved();
        busy.stop();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(saved, 100);
        QCOMPARE(busy.failed(), 0);
        // The other connection kept writing all the while, and every save is whole.
        QVERIFY(busySaved > 20);
        QCOMPARE(db.scalar(u"select count(*) from wl where n=2"_s)->toInt(), 100);
        QCOMPARE(db.scalar(u"select count(*) from wl where n=1"_s)->toInt(), busy.saved());
    }

    // A write on a snapshot that another connection's commit made stale fails at once,
    // and the error names the kind of "database is locked" (SQLITE_BUSY_SNAPSHOT).
    void staleSnapshotNamedInTheError() {
        HYJF_FILE_ONLY();
        TempHome home;
        auto& db = home.db();
        QVERIFY(db.execute(u"create table wl(n integer not null)"_s));
        store::Database other;
        QVERIFY(home.openAgain(other));

        QVERIFY(db.execute(u"BEGIN"_s));
        QCOMPARE(db.scalar(u"select count(*) from wl"_s)->toInt(), 0);
        QVERIFY(other.execute(u"insert into wl(n) values(1)"_s));
        QElapsedTimer took;
        took.start();
        QVERIFY(!db.execute(u"insert into wl(n) values(2)"_s));
        QVERIFY2(db.lastError().contains(u"(517)"_s), qPrintable(db.lastError()));
        QVERIFY(took.elapsed() < 4000); // no use waiting: the snapshot stays stale
        QVERIFY(db.execute(u"ROLLBACK"_s));
        QCOMPARE(db.scalar(u"select count(*) from wl"_s)->toInt(), 1);
    }
};

HYJF_TEST(WriteLockTest)
#include "WriteLockTest.moc"
