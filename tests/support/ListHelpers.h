// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Database.h"
#include "store/ListModel.h"

#include <QList>
#include <QString>

#include <sqlite3.h>

namespace testing {

// The position of a shown column in a list model, -1 when it is not shown.
inline int columnOf(const store::ListModel& model, const QString& zdm) {
    for (int i = 0; i < model.columns().size(); ++i)
        if (model.columns().at(i).column == zdm)
            return i;
    return -1;
}

// The ids a plain statement gives, in its order.
inline QList<qint64> idsOf(store::Database& db, const QString& sql,
                           const store::Values& values = {}) {
    QList<qint64> out;
    db.forEach(sql, values, [&out](const store::Row& r) { out << r.at(0).toLongLong(); });
    return out;
}

// The ids of every row of a list model, in list order.
inline QList<qint64> listedIds(const store::ListModel& model) {
    QList<qint64> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.idAt(r);
    return out;
}

// Makes every statement of the connection that reads `table` fail while it lives; statements
// prepared before are prepared again and fail as well. On the server the table is out of
// reach under another name meanwhile, which fails every statement that names it.
class DeniedReads {
public:
    DeniedReads(store::Database& db, const QString& table) : db_(db), table_(table.toUtf8()) {
        if (db_.isServer())
            rename(table, hidden());
        else
            sqlite3_set_authorizer(db_.handle(), &DeniedReads::decide, this);
    }
    ~DeniedReads() {
        if (db_.isServer())
            rename(hidden(), QString::fromUtf8(table_));
        else
            sqlite3_set_authorizer(db_.handle(), nullptr, nullptr);
    }
    DeniedReads(const DeniedReads&) = delete;
    DeniedReads& operator=(const DeniedReads&) = delete;

private:
    QString hidden() const { return QString::fromUtf8(table_) + QStringLiteral("_denied"); }
    void rename(const QString& from, const QString& to) {
        if (!db_.execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to)))
            qFatal("cannot rename %s: %s", qPrintable(from), qPrintable(db_.lastError()));
    }
    static int decide(void* context, int action, const char* first, const char*, const char*,
                      const char*) {
        const auto* self = static_cast<const DeniedReads*>(context);
        return action == SQLITE_READ && first != nullptr &&
                       qstrcmp(self->table_.constData(), first) == 0
                   ? SQLITE_DENY
                   : SQLITE_OK;
    }

    store::Database& db_;
    QByteArray table_;
};

} // namespace testing
