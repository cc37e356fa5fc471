// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QByteArray>
#include <QString>

namespace platform {
class DataHome;
class IniFile;
} // namespace platform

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

struct ServerAddress;
// Opens the database of a data home: the server `[db] server` of its Config.ini names, or
// else its file. On a server `password` is the role's password when `[db] password` is
// written there; without it libpq looks in its password file.
Result openHomeDatabase(Database& db, const platform::DataHome& home, const QByteArray& password);
// Whether the data home's database is on a server.
bool homeUsesServer(const platform::DataHome& home);
// What the login window shows of the data home's database: the file or the server.
QString homeDatabaseName(const platform::DataHome& home);
// Creates the data home's database: a new file, or the tables on an empty server database.
Result createHomeDatabase(const platform::DataHome& home, const QByteArray& password);

// The same on an empty database of the server: its tables, functions and first rows in one
// transaction. Refuses a server database that has them already.
Result createServerDatabase(const ServerAddress& address, const QByteArray& password);

// Creates the tables and first rows on an open, empty connection (one transaction).
[[nodiscard]] bool initialiseDatabase(Database& db);

} // namespace store
