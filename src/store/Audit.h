// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace store {

class Database;

// The operator audit log, czrz: one row per save that changes points, money, balances,
// count cards, stock, members, cards, operators, rights or settings, written in the same
// transaction as the save. Rows are append-only (triggers refuse UPDATE and DELETE) and
// chained: each row keeps the previous row's hash (qhx) and its own (hx), SHA-256 of the
// previous hash and the row's canonical content, so a changed, removed or slipped-in row
// breaks the chain at its place.
struct AuditEntry {
    QString action{}; // what was done, as the operator knows it: "增加积分", "删除会员" …
    QString table{};  // the main table the save changed
    QString row{};    // that table's row: its id, card number or document number
    QString card{};   // the member's card number when the save concerns one member
    QVariantMap before{};   // the changed columns before the save (empty for a new row)
    QVariantMap after{};    // the same columns after it (empty for a removed row)
    QString reason{};       // the operator's reason, where one is asked
    QString operatorName{}; // empty: the connection's operator (Database::actor())
};

// The table and its columns, for the list window and the tests.
inline const QString kAuditTable = QStringLiteral("czrz");
// The message of a save whose audit row could not be written (the save is rolled back).
inline const QString kAuditFailed = QStringLiteral("写入操作日志失败!");

// The statements that make czrz, its indexes and the triggers that keep it append-only.
QStringList auditSchema();

// Appends one row at `when` (the connection's clock when invalid). Must run inside the
// caller's transaction; fails when the row cannot be written, and the caller then rolls
// its save back.
[[nodiscard]] bool appendAudit(Database& db, const AuditEntry& entry, const QDateTime& when = {});

// The columns of our table `table` (as store::listTable knows them) of its first row under
// `condition`, by column name; an empty map when there is none, nullopt when the read fails.
// Rows of other tables are described by their services.
std::optional<QVariantMap> snapshot(Database& db, const QString& table, const QString& condition,
                                    const QList<QVariant>& values);

// The row of `table` with that id (snapshot by id).
std::optional<QVariantMap> rowById(Database& db, const QString& table, qint64 id);

// Appends the audit row of a change to one row of our table `table`: `before` as read by
// rowById() before the save (empty for a new row), the row as it is now after it (empty
// once removed), only the columns that changed. Password hashes are never copied: a changed
// password shows as "******".
[[nodiscard]] bool auditChange(Database& db, const QString& action, const QString& table, qint64 id,
                               QVariantMap before, const QString& card = {},
                               const QString& reason = {});

// Only the columns whose values differ between `before` and `after`, in both maps.
void keepChanged(QVariantMap& before, QVariantMap& after);

// The result of walking the chain from the first row.
struct AuditChain {
    qint64 rows = 0;
    QString head;          // hash of the last row, empty when the log is empty
    qint64 headId = 0;     // id of the last row
    qint64 firstBadId = 0; // 0 when the chain holds; else the first row that breaks it
    QString problem;       // why that row breaks it, in words for the operator

    bool intact() const { return firstBadId == 0; }
};

// Walks every row in id order and checks each link. `cancelled` is polled now and then.
Fetched<AuditChain> checkAuditChain(Database& db, const std::function<bool()>& cancelled = {});

// The last row's id and hash, without walking the chain.
Fetched<AuditChain> auditHead(Database& db);

// The hash a row with these values must carry (exposed for the tests that forge rows).
QString auditHash(const QString& previousHash, qint64 id, const QString& time,
                  const QString& operatorName, const QString& action, const QString& table,
                  const QString& row, const QString& card, const QString& before,
                  const QString& after, const QString& reason);

// A map as canonical JSON: keys sorted, no spaces; money and numbers as text.
QString canonicalJson(const QVariantMap& map);

} // namespace store
