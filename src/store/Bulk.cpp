// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Bulk.h"

#include "store/Database.h"

#include <sqlite3.h>

#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace store {

namespace {

// Engine steps between two ticks: a few milliseconds of work.
constexpr int kStepsPerTick = 20000;

QString quotedName(const QString& name) {
    return u"\""_s + QString(name).replace(u"\""_s, u"\"\""_s) + u"\""_s;
}

} // namespace

EngineTicks::EngineTicks(Database& db, std::function<void()> tick)
    : handle_(db.handle()), tick_(std::move(tick)) {
    if (handle_ != nullptr && tick_)
        sqlite3_progress_handler(handle_, kStepsPerTick, &EngineTicks::call, this);
}

EngineTicks::~EngineTicks() {
    if (handle_ != nullptr && tick_)
        sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
}

int EngineTicks::call(void* self) {
    static_cast<EngineTicks*>(self)->tick_();
    return 0; // never interrupts the statement
}

bool withoutIndexesOn(Database& db, const QString& table, const QString& column,
                      const std::function<bool()>& work) {
    if (!db.inTransaction())
        return false;
    // The server keeps its indexes up to date in bulk well enough on its own.
    if (db.isServer())
        return work();
    // Indexes made by a statement of ours (not those behind a table constraint: those
    // have no text and cannot be dropped).
    const auto indexes = db.query(
        u"select name, sql from sqlite_master where type='index' and tbl_name=? and sql is not null"_s,
        {table});
    if (!indexes)
        return false;
    QList<QString> rebuild;
    for (const Row& index : *indexes) {
        const QString name = index.at(0).toString();
        const auto columns = db.query(u"pragma index_info("_s + quotedName(name) + u")"_s);
        if (!columns)
            return false;
        bool holds = false;
        for (const Row& c : *columns)
            holds = holds || c.at(2).toString().compare(column, Qt::CaseInsensitive) == 0;
        if (!holds)
            continue;
        if (!db.execute(u"drop index "_s + quotedName(name)))
            return false;
        rebuild.append(index.at(1).toString());
    }
    if (!work())
        return false;
    for (const QString& sql : rebuild)
        if (!db.execute(sql))
            return false;
    return true;
}

// On a server: whether the connection's role may do what the initialisation does to the
// tables of `names`, deleting every row and starting their counters again, which takes
// the rights of their owner (the owner itself, a role it is a member of, or a superuser).
Fetched<bool> ownsTables(Database& db, const QStringList& names) {
    QStringList marks;
    Values values;
    for (const QString& name : names) {
        marks << u"?"_s;
        values << name;
    }
    const Fetched<QVariant> foreign =
        db.scalar(u"select count(*) from pg_tables where schemaname=current_schema() and "
                  "tablename in ("_s +
                      marks.join(u',') + u") and not pg_has_role(tableowner,'USAGE')"_s,
                  values);
    if (!foreign)
        return Fetched<bool>::failure(db.lastError());
    return foreign->toLongLong() == 0;
}

// Starts the record numbers of `table` again at 1.
bool restartCounter(Database& db, const QString& table) {
    if (!db.isServer())
        return db.execute(u"delete from sqlite_sequence where name=?"_s, {table});
    // The counter of a table on the server is its identity column's sequence; a table
    // without one has none to start again.
    return db
        .query(u"select setval(pg_get_serial_sequence(?,'id'),1,false) from "
               "information_schema.columns where table_schema=current_schema() and "
               "table_name=? and column_name='id'"_s,
               {table, table})
        .has_value();
}

} // namespace store
