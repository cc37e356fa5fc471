#pragma once

#include "store/Result.h"

#include <QByteArray>
#include <QString>

namespace platform {
class IniFile;
}

namespace store {

class Database;

// The database password: `[db] password` of Config.ini, or the built-in default.
QByteArray databasePassword(const platform::IniFile& config);
QByteArray defaultDatabasePassword();

// Writes a new database with every table and the rows a new database needs (operator
// Admin, the settings rows, the counters, the list settings). Refuses an existing file.
Result createDatabaseFile(const QString& path, const QByteArray& password);

// Creates the tables and first rows on an open, empty connection (one transaction).
bool initialiseDatabase(Database& db);

// The version check: true when the table `temp` exists.
bool hasTempTable(Database& db);
bool createTempTable(Database& db);

} // namespace store
