#pragma once

#include "store/Schema.h"

#include <QString>
#include <QStringList>

namespace store {
class Database;
}

namespace auth {

// The 29 permissions, in the order of the operators window's permission list: entry N is
// column aN of czygl.
const QStringList& permissionNames();

// True when operator `user` holds permission `number` (1 … 29). Reads the database every
// time, so a change made in the operators window counts at once.
bool hasPermission(store::Database& db, const QString& user, int number);

} // namespace auth
