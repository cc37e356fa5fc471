// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace store {

// The tables, indexes and triggers of stored value (member balances, their ledger, the
// bonus rules and the stored-value settings) and of count cards (plans, cards sold, their
// ledger). A new file gets them with the rest; older files get them in upgrade step 5.
// The ledgers are append-only: their triggers refuse UPDATE and DELETE.
QStringList storedValueSchema();
QStringList countCardSchema();

// The document counters of zdbh the two ledgers number their documents with.
inline const QString kStoredValueCounter = QStringLiteral("储值单号");
inline const QString kCountCardCounter = QStringLiteral("计次单号");

} // namespace store
