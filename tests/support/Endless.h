// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace testing {

// Catches background jobs in the middle of a statement. While it lives, every job connection
// gets the function entered(), which tells the test that a statement is running, and, if
// given, temporary views (`create temp view …`) that shadow tables of the same name, so that
// a job's own statements read an endless series through them. Only an interrupt ends them.
class EndlessJobs {
public:
    explicit EndlessJobs(QString views = {});
    ~EndlessJobs();
    EndlessJobs(const EndlessJobs&) = delete;
    EndlessJobs& operator=(const EndlessJobs&) = delete;

    // A statement that never ends by itself.
    static QString statement();
    // The rows of an endless series as the body of a view: `n` counts up, entered() is
    // called for each.
    static QString series();
    // A job is inside an endless statement (waits for it; false only if none came).
    bool reached();
};

} // namespace testing
