// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/Permissions.h"

#include <QList>
#include <QString>

namespace store {
class Database;
}

namespace testing {

// Adds an operator through the operators service with the given rights, password and
// state. Answers the new row key; a refused add fails the running test and answers 0.
qint64 addOperator(store::Database& db, const QString& name, const QList<auth::Right>& rights = {},
                   const QString& password = {}, const QString& state = QStringLiteral("可用"));

} // namespace testing
