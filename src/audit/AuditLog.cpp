// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit/AuditLog.h"

#include "store/Database.h"
#include "store/Text.h"

#include <QTime>

using namespace Qt::Literals::StringLiterals;

namespace audit {

namespace {

// The distinct values of one indexed column of czrz, smallest first: each step asks the
// index for the next value above the last one. `column` is one of our own column names.
store::Fetched<QStringList> distinctValues(store::Database& db, const QString& column) {
    const QString sql =
        u"with recursive v(x) as (select min(%1) from czrz union all "
        "select (select min(%1) from czrz where %1>v.x) from v where v.x is not null) "
        "select x from v where x is not null"_s.arg(column);
    QStringList values;
    if (!db.forEach(sql, {}, [&values](const store::Row& r) { values << r.at(0).toString(); }))
        return store::Fetched<QStringList>::failure(u"读取操作日志失败!"_s);
    values.removeAll(QString());
    return values;
}

} // namespace

store::ListQuery auditQuery(const AuditFilter& filter) {
    // Whole days as time-stamp text: every stored time of those days lies between the bounds,
    // and the index on sj serves the range.
    QStringList conditions;
    store::Values values;
    if (filter.byDate) {
        conditions << u"sj>=?"_s << u"sj<=?"_s;
        values << store::timestampText(filter.from, QTime(0, 0, 0))
               << store::timestampText(filter.to, QTime(23, 59, 59));
    }
    const std::pair<QString, QString> exact[] = {
        {u"czy"_s, filter.operatorName.trimmed()},
        {u"dz"_s, filter.action.trimmed()},
        {u"hykh"_s, filter.card.trimmed()},
    };
    for (const auto& [column, value] : exact) {
        if (value.isEmpty())
            continue;
        conditions << column + u"=?"_s;
        values << value;
    }
    // Newest first. Within a day range by time, which the index on sj gives page by page
    // without sorting the range first; otherwise by id, the chain's order, which the table
    // and the indexes of the exact conditions give.
    return store::ListQuery::filtered(store::kAuditTable, conditions.join(u" and "_s), values,
                                      filter.byDate ? u"sj desc"_s : u"id desc"_s);
}

store::Fetched<QStringList> loggedOperators(store::Database& db) {
    return distinctValues(db, u"czy"_s);
}

store::Fetched<QStringList> loggedActions(store::Database& db) {
    return distinctValues(db, u"dz"_s);
}

QString brokenChainText(const store::AuditChain& chain) {
    return chain.intact() ? QString() : u"操作日志校验失败："_s + chain.problem;
}

store::Fetched<QString> chainNotice(store::Database& db, const std::function<bool()>& cancelled) {
    const store::Fetched<store::AuditChain> chain = store::checkAuditChain(db, cancelled);
    if (!chain)
        return store::Fetched<QString>::failure(chain.message());
    return brokenChainText(*chain);
}

} // namespace audit
