// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Endless.h"

#include "store/Background.h"
#include "store/Database.h"

#include <QSemaphore>
#include <QStringList>

#include <sqlite3.h>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace testing {

namespace {

QSemaphore entered;
std::atomic<bool> enteredOnce = false;

void enteredFunction(sqlite3_context* context, int, sqlite3_value**) {
    if (!enteredOnce.exchange(true))
        entered.release();
    sqlite3_result_int(context, 1);
}

} // namespace

EndlessJobs::EndlessJobs(QString views) {
    entered.acquire(entered.available());
    enteredOnce = false;
    store::setJobConnectionHook([views](store::Database& db) {
        sqlite3_create_function(db.handle(), "entered", 0, SQLITE_UTF8, nullptr, &enteredFunction,
                                nullptr, nullptr);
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
    return u"select count(*) from ("_s + series() + u")"_s;
}

bool EndlessJobs::reached() {
    // A guard against a test that never gets there, not a measurement.
    return entered.tryAcquire(1, 120000);
}

} // namespace testing
