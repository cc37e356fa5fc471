// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DataHome.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace store {

class Database;

// What every window needs to know about the running program: the main connection, the
// logged-in operator, the data home and the clock.
struct Session {
    Database* db = nullptr;
    // The database key, read once at start-up; background jobs open their own connections
    // with it. Never logged or shown.
    QByteArray databaseKey;
    QString operatorName;
    platform::DataHome home{QString()};
    std::function<QDateTime()> clock;

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};

} // namespace store
