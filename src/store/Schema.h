// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace store {

enum class ColumnType {
    Counter,   // INTEGER PRIMARY KEY AUTOINCREMENT, assigned by the database
    Key,       // INTEGER row number of a single-row table (xpsz, zdbk)
    Text,      // TEXT NOT NULL DEFAULT ''
    Number,    // REAL NOT NULL DEFAULT 0
    YesNo,     // INTEGER NOT NULL DEFAULT 0, 0 or 1
    Switch,    // INTEGER NOT NULL DEFAULT 0, a small code (zdbk)
    Date,      // TEXT yyyy-mm-dd, NULL when unset
    Timestamp, // TEXT yyyy-mm-dd hh:mm:ss
    Fen,       // INTEGER NOT NULL DEFAULT 0, an amount in hundredths (the ledgers' money)
    Count,     // INTEGER NOT NULL DEFAULT 0, a signed whole number (uses of a count card)
};

struct ColumnDef {
    QString name;
    ColumnType type;
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;

    const ColumnDef* column(const QString& columnName) const;
    bool hasColumn(const QString& columnName) const { return column(columnName) != nullptr; }
};

// The layout version this program writes and reads, kept in PRAGMA user_version. A new
// file is made at this version; older files are brought up to it step by step.
inline constexpr int schemaVersion = 8;

// The fifteen tables of the database, in creation order.
const QList<TableDef>& tables();
// The table of that name, or nullptr for a name that is not ours.
const TableDef* table(const QString& name);

// The tables every file of this program has had, whatever its version: a file without
// one of them is not ours. (temp is missing from the oldest files.)
QStringList requiredTableNames();

// The column layouts of the stored-value and count-card ledgers (czmx, jcmx) and of the
// audit log (czrz), which the settings-based lists show. Their tables, indexes and triggers
// are made by the statements of store/WalletSchema.h and store/Audit.h, not by
// createStatements(), and they are no tables every file has.
const QList<TableDef>& ledgerTables();
// The table a settings-based list of that key shows: one of tables() or ledgerTables();
// nullptr for a name that is neither.
const TableDef* listTable(const QString& name);

// The statements that create every table (temp included) and index.
QStringList createStatements();

// A text column whose non-empty values are unique regardless of the case of ASCII
// letters ("ZHANG3" and "zhang3" are the same operator), kept by a unique NOCASE index.
struct CaseInsensitiveKey {
    QString table;
    QString column;
    QString index;
};
const QList<CaseInsensitiveKey>& caseInsensitiveKeys();
// The key for that column, or nullptr when its values compare exactly.
const CaseInsensitiveKey* caseInsensitiveKey(const QString& table, const QString& column);
QString createIndexStatement(const CaseInsensitiveKey& key);

// The index of goods names behind the counter's name drop-down, which lists the distinct
// names of millions of goods lines by stepping from one name to the next.
QString goodsNameIndexStatement();

// The scratch table of the points recalculation, as old databases lack it.
QString createTempTableStatement();
// The index behind the birthday reminders and the one behind the dead-card check (new files
// and upgrade step 4).
QString birthdayIndexStatement();
QString deadCardIndexStatement();
// One index per member column the list may sort by that has none yet, so that every header
// sort of all members pages from an index instead of sorting a million rows first.
QStringList memberSortIndexStatements();

// Operators' permission columns a1 … a39: the 29 rights of the points scheme, then those of
// stored value and count cards (a30 … a37, added to older files by upgrade step 5), then
// the audit log and the dashboard (a38, a39, upgrade step 6).
inline constexpr int firstPermissionCount = 29;
inline constexpr int walletPermissionCount = 37;
inline constexpr int permissionCount = 39;
QString permissionColumn(int number); // 1-based: "a1" … "a39"

// zdbk.jfgz: how computed points are rounded.
inline constexpr int roundHalfUp = 0;       // half up to two decimal places
inline constexpr int roundDropFraction = 1; // fraction dropped

} // namespace store
