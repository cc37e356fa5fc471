// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maintenance/DatabaseFile.h"
#include "store/Result.h"
#include "store/Server.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace store {
class Database;
}

namespace maintenance {

// A backup of a database on the shop's server is PostgreSQL's own dump (pg_dump, custom
// format) kept inside a database file of ours, keyed with the shop's password as a backup of
// the file is: nothing of the dump reaches the disk unencrypted. Beside the dump the file
// holds the server's audit log as it was in the dump, in the tables every database file has
// (the others stay empty), so that the head kept with the backup, `verify` and the audit
// log's check read it as they read a backup of the file. The file names stay those of the
// file's backups (.bak, and hyjf.dat inside the automatic backup's archive).
//
// The container's own tables: the dump in pieces, and what is known of it.
inline constexpr const char* kDumpTable = "fwqbf";       // xh (order), nr (bytes)
inline constexpr const char* kDumpInfoTable = "fwqbfxx"; // xm (key), nr (value)

// Whether the opened database file is a backup of a server database.
store::Fetched<bool> isServerBackup(store::Database& file);

// Checks the dump inside the opened backup of a server database: its pieces are all there,
// in order, of the size and SHA-256 noted when it was written, and it starts as a dump of
// pg_dump does. The failure text is technical.
store::Result checkServerDump(store::Database& file, const Tick& tick = {});

// Writes a backup of the server database `db` is connected to into the new file `target`
// (a file of that name is replaced only once the new one is whole and proved). `password`
// keys the file and, where the role needs it, logs pg_dump in. The dump and the copy of the
// audit log are one moment of the database: pg_dump works in a snapshot that this
// connection exported. The failure text is technical; `told` gets what the operator is to
// read of it (the tool's message, the server's refusal), and stays as it is otherwise.
store::Result writeServerBackup(store::Database& db, const QByteArray& password,
                                const QString& target, const Tick& tick = {},
                                QString* told = nullptr);

// Puts the server backup `backup` (a database file proved by checkCandidate) in place of the
// server database `db` is connected to, all or nothing: pg_restore replaces the database's
// objects in one transaction, so a failure at any step leaves the database as it was. The
// dump is written for pg_restore into a private file of a private scratch folder, removed
// again afterwards. `db` is connected anew afterwards (closed when it cannot be). The failure
// text is technical; `told` gets what the operator is to read of it, as above.
store::Result restoreServerBackup(store::Database& db, const QByteArray& password,
                                  const QString& backup, const Tick& tick = {},
                                  QString* told = nullptr);

// Where PostgreSQL's tool `name` ("pg_dump", "pg_restore") is: beside the program first,
// then on the PATH; empty when nowhere.
QString serverToolPath(const QString& name);

// The environment of a PostgreSQL tool reaching `address` as the program's connection does:
// host, port, role, TLS settings; the role's password `rolePassword` only when there is one
// (never on a command line). The database goes in as toolDatabaseArgument().
QProcessEnvironment serverToolEnvironment(const store::ServerAddress& address,
                                          const QByteArray& rolePassword);
// "--dbname=dbname='…'": the database's name as a quoted value of a connection string, so
// that no name written in Config.ini can add a setting of its own.
QString toolDatabaseArgument(const store::ServerAddress& address);

} // namespace maintenance
