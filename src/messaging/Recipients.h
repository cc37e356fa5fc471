// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace store {
class Database;
}

namespace messaging {

// The mobile numbers (`hy`.`sjhm`) of the members with these ids, in the order of `ids`,
// without the empty ones. Ids of members that no longer exist are passed over.
store::Fetched<QStringList> mobilesOf(store::Database& db, const QList<qint64>& ids);

// The non-empty lines of a recipient list, without surrounding blanks, in order.
QStringList recipientLines(const QString& list);

} // namespace messaging
