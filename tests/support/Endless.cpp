// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Endless.h"

#include "store/Background.h"
#include "store/Database.h"
#include "store/Server.h"
#include "support/Fixtures.h"

#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace testing {

namespace {

// Lets a test wait until a background job is inside a statement that does not end. The constructor
// installs a hook that gives job connections the SQL function entered(); in SQLite its first call
// releases this semaphore, while for a server reached() polls the list of running statements. The
// state is shared by the whole file, so only one EndlessJobs can be in use at a time.
QSemaphore entered;
std::optional<store::ServerAddress> server;

// On the server: whether a statement of the series runs on another connection.
bool runningOnServer() {
    if (!server)
        return false;
    store::ServerConnection conn;
    if (!conn.open(*server, {}))
        return false;
    store::Rows rows;
    // The pattern must match the text written by series(). This query contains the pattern too,
    // hence the exclusion of its own pid.
    return conn.run(u"select count(*) from pg_stat_activity where state='active' and "
                    "query like '%recursive r(n)%' and pid<>pg_backend_pid()"_s,
                    {}, &rows) &&
           !rows.isEmpty() && rows.first().value(0).toLongLong() > 0;
}
std::atomic<bool> enteredOnce = false;

void enteredFunction(sqlite3_context* context, int, sqlite3_value**) {
    // Called for row after row; only the first call releases, so one permit stands for the whole
    // run.
    if (!enteredOnce.exchange(true))
        entered.release();
    sqlite3_result_int(context, 1);
}

} // namespace

EndlessJobs::EndlessJobs(QString views) {
    // Drops a permit left by an earlier object, which would let reached() succeed too early.
    entered.acquire(entered.available());
    server.reset();
    enteredOnce = false;
    store::setJobConnectionHook([views](store::Database& db) {
        if (db.isServer()) {
            // The server cannot call back into the test: reached() watches its activity.
            if (!db.execute(u"create or replace function entered() returns boolean "
                            "language sql as 'select true'"_s))
                qWarning("endless function: %s", qPrintable(db.lastError()));
            server = db.serverAddress();
        } else {
            sqlite3_create_function(db.handle(), "entered", 0, SQLITE_UTF8, nullptr,
                                    &enteredFunction, nullptr, nullptr);
        }
        // Views come after the function, since PostgreSQL resolves entered() when it creates a
        // view.
        if (!views.isEmpty() && !db.execute(views))
            qWarning("endless views: %s", qPrintable(db.lastError()));
    });
}

EndlessJobs::~EndlessJobs() {
    store::setJobConnectionHook({});
}

QString EndlessJobs::series() {
    return u"with recursive r(n) as (select 1 union all select n+1 from r) "
           "select n from r where entered()"_s;
}

QString EndlessJobs::statement() {
    // count(*) has to read the whole series first, so no row ever comes out.
    return u"select count(*) from ("_s + series() + u")"_s;
}

bool EndlessJobs::reached() {
    // A guard against a test that never gets there, not a measurement.
    if (TempHome::onServer()) {
        // 1200 pauses of 100 ms make the same 120 seconds as the semaphore wait below.
        for (int i = 0; i < 1200; ++i) {
            if (runningOnServer())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    return entered.tryAcquire(1, 120000);
}

} // namespace testing
