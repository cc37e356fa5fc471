// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;

namespace store {

class Database;

// Calls `tick` every few thousand steps of the database engine while it lives, so that long
// work can report that it is alive during one long statement. `tick` runs inside the
// engine: it must neither use the connection nor run the event loop. Work in a background
// job passes one that reports progress (JobControl::progress), which only queues a call.
class EngineTicks {
public:
    EngineTicks(Database& db, std::function<void()> tick);
    ~EngineTicks();
    EngineTicks(const EngineTicks&) = delete;
    EngineTicks& operator=(const EngineTicks&) = delete;

private:
    static int call(void* self);

    sqlite3* handle_ = nullptr;
    std::function<void()> tick_;
};

// Runs `work` with the indexes of `table` that hold `column` dropped, then builds them
// again: one sorted build is many times faster than a random index update per row once a
// statement rewrites that column in most rows. Must run inside a transaction, so that a
// failure anywhere puts the indexes back with the rows. A unique index that `work` would
// break fails its rebuild, and the caller's transaction then rolls everything back.
// `table` and `column` are our own names, never user input.
[[nodiscard]] bool withoutIndexesOn(Database& db, const QString& table, const QString& column,
                                    const std::function<bool()>& work);

// On a server: whether the connection's role may empty the tables of `names` and start
// their counters again, which takes the rights of their owner.
Fetched<bool> ownsTables(Database& db, const QStringList& names);
// Starts the record numbers of `table` again at 1.
bool restartCounter(Database& db, const QString& table);

} // namespace store
