// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Audit.h"

#include "store/Database.h"
#include "store/Schema.h"
#include "store/Text.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace store {

namespace {

// Every value as text, so the stored JSON says exactly what the operator saw: numbers
// in their shortest form (money is handed in as its text), NULL as null.
QJsonValue jsonValue(const QVariant& value) {
    // Tested before the type, so that a database NULL stays distinct from an empty text.
    if (value.isNull())
        return QJsonValue::Null;
    switch (value.metaType().id()) {
    case QMetaType::Double:
        return numberText(value.toDouble());
    // QVariant would write a bool as "true" or "false"; this gives it the same text as the numbers
    // 1 and 0.
    case QMetaType::Bool:
        return value.toBool() ? u"1"_s : u"0"_s;
    default:
        return value.toString();
    }
}

QString hexSha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The column order is relied on by position in checkAuditChain(), where 10 is the previous hash
// and 11 the row's own. The limit must equal the batch size tested there.
const QString kSelectRows =
    u"select id,sj,czy,dz,bm,jl,hykh,qz,hz,yy,qhx,hx from czrz where id>? order by id limit 2000"_s;

} // namespace

// As appendAudit() fills them, the columns after id hold time, operator, action, table, row, card,
// the values before and after, reason, previous hash and own hash. The triggers abort every UPDATE
// and DELETE, so through ordinary statements the log only grows.
QStringList auditSchema() {
    return {
        u"CREATE TABLE czrz (id INTEGER PRIMARY KEY AUTOINCREMENT, sj TEXT NOT NULL DEFAULT '', "
        "czy TEXT NOT NULL DEFAULT '', dz TEXT NOT NULL DEFAULT '', bm TEXT NOT NULL DEFAULT '', "
        "jl TEXT NOT NULL DEFAULT '', hykh TEXT NOT NULL DEFAULT '', qz TEXT NOT NULL DEFAULT '', "
        "hz TEXT NOT NULL DEFAULT '', yy TEXT NOT NULL DEFAULT '', qhx TEXT NOT NULL DEFAULT '', "
        "hx TEXT NOT NULL DEFAULT '')"_s,
        u"CREATE INDEX czrz_sj ON czrz(sj)"_s,
        u"CREATE INDEX czrz_hykh ON czrz(hykh)"_s,
        u"CREATE INDEX czrz_czy ON czrz(czy)"_s,
        u"CREATE INDEX czrz_dz ON czrz(dz)"_s,
        u"CREATE TRIGGER czrz_no_update BEFORE UPDATE ON czrz "
        "BEGIN SELECT RAISE(ABORT, '操作日志不能修改'); END"_s,
        u"CREATE TRIGGER czrz_no_delete BEFORE DELETE ON czrz "
        "BEGIN SELECT RAISE(ABORT, '操作日志不能删除'); END"_s,
    };
}

// Sorted keys and compact output give equal maps equal text, which matters because the text is
// hashed. An empty map becomes an empty string, not "{}".
QString canonicalJson(const QVariantMap& map) {
    if (map.isEmpty())
        return {};
    QJsonObject object; // keeps its keys sorted
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), jsonValue(it.value()));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Reads the first matching row as column name to value. nullopt means an unknown table or a failed
// query, whereas an empty map means that no row matched. The condition becomes part of the SQL as
// it stands, so values belong in ? placeholders.
std::optional<QVariantMap> snapshot(Database& db, const QString& table, const QString& condition,
                                    const QList<QVariant>& values) {
    const TableDef* def = listTable(table);
    if (def == nullptr)
        return std::nullopt;
    QStringList names;
    for (const ColumnDef& column : def->columns)
        names << column.name;
    const std::optional<Rows> rows = db.query(u"select "_s + names.join(u',') + u" from "_s +
                                                  table + u" where "_s + condition + u" limit 1"_s,
                                              values);
    if (!rows)
        return std::nullopt;
    QVariantMap map;
    if (!rows->isEmpty())
        for (qsizetype i = 0; i < names.size(); ++i)
            map.insert(names.at(i), rows->first().value(i));
    return map;
}

std::optional<QVariantMap> rowById(Database& db, const QString& table, qint64 id) {
    return snapshot(db, table, u"id=?"_s, {id});
}

// Call this after the change has been written, with `before` read ahead of it, since the new state
// is read here. For a deleted row `after` is empty and all old values are logged. Returns false
// when the row cannot be read or the entry cannot be written.
bool auditChange(Database& db, const QString& action, const QString& table, qint64 id,
                 QVariantMap before, const QString& card, const QString& reason) {
    std::optional<QVariantMap> after = rowById(db, table, id);
    if (!after)
        return false;
    // Has to come before the masking: two different secrets would both read "******" and be
    // dropped as unchanged.
    keepChanged(before, *after);
    for (const QString& secret : {u"mm"_s, u"qrmm"_s}) {
        if (table != u"czygl"_s)
            break;
        // Masks only fields still present, so the entry shows that a secret changed but not its
        // value.
        for (QVariantMap* map : {&before, &*after})
            if (map->contains(secret))
                map->insert(secret, u"******"_s);
    }
    return appendAudit(db, {.action = action,
                            .table = table,
                            .row = QString::number(id),
                            .card = card,
                            .before = before,
                            .after = *after,
                            .reason = reason});
}

// Removes the pairs equal on both sides. {a:1, b:2} and {a:1, b:3} become {b:2} and {b:3}; a key
// found in only one map stays.
void keepChanged(QVariantMap& before, QVariantMap& after) {
    for (auto it = before.begin(); it != before.end();) {
        const auto other = after.constFind(it.key());
        // Compares the logged form, so the integer 5 and the text "5" count as equal.
        if (other != after.cend() && jsonValue(*other) == jsonValue(*it)) {
            // Must precede the erase, which invalidates the iterator that supplies the key.
            after.remove(it.key());
            it = before.erase(it);
        } else {
            ++it;
        }
    }
}

// Hashes a row together with the hash of the row before it, which links the log into a chain. The
// field order and format are fixed by the stored rows: changing either would make existing entries
// fail checkAuditChain().
QString auditHash(const QString& previousHash, qint64 id, const QString& time,
                  const QString& operatorName, const QString& action, const QString& table,
                  const QString& row, const QString& card, const QString& before,
                  const QString& after, const QString& reason) {
    // Each field with its length in front, so no two different rows read the same.
    QByteArray bytes = previousHash.toLatin1();
    const auto add = [&bytes](const QString& field) {
        const QByteArray utf8 = field.toUtf8();
        // The length counts UTF-8 bytes: "ab" adds "\n2:ab". Without it, "ab" then "c" could read
        // like "a" then "bc".
        bytes += '\n' + QByteArray::number(utf8.size()) + ':' + utf8;
    };
    add(QString::number(id));
    for (const QString* field :
         {&time, &operatorName, &action, &table, &row, &card, &before, &after, &reason})
        add(*field);
    return hexSha256(bytes);
}

// Links a new row to the current last one. If another writer adds a row between the read and the
// insert, the id is already taken and the insert fails on the primary key.
bool appendAudit(Database& db, const AuditEntry& entry, const QDateTime& when) {
    const std::optional<Rows> head = db.query(u"select id,hx from czrz order by id desc limit 1"_s);
    if (!head)
        return false;
    // Ids run from 1 without gaps, as checkAuditChain() expects, so the id is set here and not
    // left to SQLite.
    const qint64 id = head->isEmpty() ? 1 : head->first().at(0).toLongLong() + 1;
    const QString previous = head->isEmpty() ? QString() : head->first().at(1).toString();
    // The texts are made once, so the hash covers exactly what is stored.
    const QString time = timestampText(when.isValid() ? when : db.now());
    const QString who = entry.operatorName.isEmpty() ? db.actor() : entry.operatorName;
    const QString before = canonicalJson(entry.before);
    const QString after = canonicalJson(entry.after);
    const QString hash = auditHash(previous, id, time, who, entry.action, entry.table, entry.row,
                                   entry.card, before, after, entry.reason);
    return db.execute(u"insert into czrz(id,sj,czy,dz,bm,jl,hykh,qz,hz,yy,qhx,hx) "
                      "values(?,?,?,?,?,?,?,?,?,?,?,?)"_s,
                      {id, time, who, entry.action, entry.table, entry.row, entry.card, before,
                       after, entry.reason, previous, hash}) &&
           db.changes() == 1;
}

Fetched<AuditChain> auditHead(Database& db) {
    const std::optional<Rows> rows =
        db.query(u"select id,hx,(select count(*) from czrz) from czrz order by id desc limit 1"_s);
    if (!rows)
        return Fetched<AuditChain>::failure(u"读取操作日志失败!"_s);
    AuditChain chain;
    // An empty log is no failure; it returns the chain with its initial values.
    if (!rows->isEmpty()) {
        chain.headId = rows->first().at(0).toLongLong();
        chain.head = rows->first().at(1).toString();
        chain.rows = rows->first().at(2).toLongLong();
    }
    return chain;
}

// Walks the log in id order, recomputing each hash, and reports the first row that does not fit.
// Cancelling is noticed between batches, not within one.
Fetched<AuditChain> checkAuditChain(Database& db, const std::function<bool()>& cancelled) {
    const auto failed = Fetched<AuditChain>::failure(u"读取操作日志失败!"_s);
    AuditChain chain;
    qint64 lastId = 0;
    QString previous;
    for (;;) {
        if (cancelled && cancelled())
            return Fetched<AuditChain>::failure(u"操作日志检查已取消。"_s);
        const std::optional<Rows> rows = db.query(kSelectRows, {lastId});
        if (!rows)
            return failed;
        for (const Row& r : *rows) {
            const qint64 id = r.at(0).toLongLong();
            const QString storedPrevious = r.at(10).toString();
            const QString stored = r.at(11).toString();
            QString problem;
            // The tests go from gap to link to content, and the first that fails names the
            // problem. With ids 1, 2, 4 the row 4 is reported, as 3 was expected.
            if (id != lastId + 1)
                problem = u"第 %1 条之前缺少记录（记录被删除）"_s.arg(id);
            else if (storedPrevious != previous)
                problem = u"第 %1 条与上一条接不上（上一条被改动、删除或有记录被插入）"_s.arg(id);
            else if (stored != auditHash(previous, id, r.at(1).toString(), r.at(2).toString(),
                                         r.at(3).toString(), r.at(4).toString(), r.at(5).toString(),
                                         r.at(6).toString(), r.at(7).toString(), r.at(8).toString(),
                                         r.at(9).toString()))
                problem = u"第 %1 条的内容与校验值不符（记录被改动）"_s.arg(id);
            // Only the first problem is kept, but the walk goes on so that the row count and head
            // cover the whole log.
            if (!problem.isEmpty() && chain.firstBadId == 0) {
                chain.firstBadId = id;
                chain.problem = problem;
            }
            ++chain.rows;
            lastId = id;
            // Continues from the stored hash, not the recomputed one, so a row with altered
            // content does not make the rows after it fail too.
            previous = stored;
            chain.headId = id;
            chain.head = stored;
        }
        // A short batch is the last. With exactly 2000 rows left, one more query returns none and
        // ends the loop.
        if (rows->size() < 2000)
            break;
    }
    return chain;
}

} // namespace store
