// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QByteArray>
#include <QString>

namespace platform {
class IniFile;
}

namespace store {

class Database;

// The database password: `[db] password` of Config.ini exactly as written there, or the
// built-in default when the key is absent. A key present with an empty value is refused
// with emptyPasswordMessage().
Fetched<QByteArray> databasePassword(const platform::IniFile& config);
QByteArray defaultDatabasePassword();
QString emptyPasswordMessage();

// Writes a new database with every table and the rows a new database needs (operator
// Admin, the settings rows, the counters, the list settings) at the current layout
// version. Refuses an existing file. On failure nothing it made is left behind: neither
// the file, nor its -wal/-shm files, nor a Data folder it made. The folder and the file
// are readable by their owner only.
Result createDatabaseFile(const QString& path, const QByteArray& password);

// Creates the tables and first rows on an open, empty connection (one transaction).
[[nodiscard]] bool initialiseDatabase(Database& db);

} // namespace store
