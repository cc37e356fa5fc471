// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace store {

// The program writes its statements once, in the file database's dialect. A connection to
// the database server runs each of them in PostgreSQL's, translated here; nothing outside
// store/ knows the difference.
//
// What changes:
//  - `?` placeholders become $1, $2, … (never inside a quoted text);
//  - ifnull() becomes coalesce(), max()/min() of two values greatest()/least(), char()
//    chr(), and LIKE the ILIKE that is as blind to case as the file's LIKE;
//  - COLLATE NOCASE names the server's case-blind collation, so that comparisons, GROUP BY
//    and unique indexes stay blind to case;
//  - `a IS b` and `a IS NOT b` become IS [NOT] DISTINCT FROM unless b is NULL;
//  - cast(… as integer) and cast(… as real) become bigint and double precision, and a
//    bare WHERE 0 or WHERE 1 a truth value;
//  - INSERT OR IGNORE becomes INSERT … ON CONFLICT DO NOTHING;
//  - the schema prefixes main. and temp. become none and pg_temp.; rowid becomes ctid;
//  - reading and writing PRAGMA user_version reads and writes the version table, and
//    sqlite_master is the server's catalogue seen through a view of the same shape;
//  - in CREATE TABLE, INTEGER, REAL and TEXT become bigint, double precision and text
//    compared byte by byte (as the file sorts), and a counter an identity column;
//  - an INSERT into one of `counterTables` returns the new id.
// The file's functions the server lacks (instr, total, round to places of a double) are
// made on the server with its schema. A CREATE TRIGGER becomes a PL/pgSQL function and
// the row trigger that calls it.
QStringList serverStatements(const QString& sql, const QSet<QString>& counterTables = {});

// The statements that make the server's own parts of the schema: the case-blind collation,
// the functions above, the version table and the catalogue view.
QStringList serverSupportStatements();

// The advisory lock every writing transaction on the server holds to its end.
inline constexpr qint64 kServerWriteLock = 0x68796a66;

// The table the version lives in on the server.
inline constexpr const char* kServerVersionTable = "sjkbb";

} // namespace store
