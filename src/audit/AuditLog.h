// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Audit.h"
#include "store/ListQuery.h"
#include "store/Result.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace store {
class Database;
}

namespace audit {

// The conditions of the audit log list as the operator set them. Empty texts set no
// condition; the others match exactly.
struct AuditFilter {
    bool byDate = false; // the date range applies
    QDate from;          // first day, whole
    QDate to;            // last day, whole
    QString operatorName;
    QString action;
    QString card;
};

// The list of czrz under the filter, newest first: by time within a day range, else by id.
store::ListQuery auditQuery(const AuditFilter& filter);

// The different operators and actions the log names, in text order, for the window's
// drop-downs. Read by stepping through their indexes from one value to the next, so a log
// of millions of rows costs a lookup per value.
store::Fetched<QStringList> loggedOperators(store::Database& db);
store::Fetched<QStringList> loggedActions(store::Database& db);

// "操作日志校验失败：<the problem>" for a broken chain; empty for one that holds.
QString brokenChainText(const store::AuditChain& chain);

// The check after login: the chain walked on `db`; the text to show, empty when the chain
// holds. A log that cannot be read says so.
store::Fetched<QString> chainNotice(store::Database& db,
                                    const std::function<bool()>& cancelled = {});

} // namespace audit
