// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace store {

class Database;

// Document numbers: ten digits from one sequence over every counter of zdbh (消费单号,
// 兑换单号, 储值单号, 计次单号). The next number lies above the last number of any counter,
// so no two documents of the shop share a number whatever their kind: a purchase paid by
// balance never shares its number with a recharge or a count-card save. Read and written
// inside the save's transaction.

// The next number, or nullopt when the counters cannot be read or are used up.
std::optional<QString> nextDocument(Database& db);

// Sets `counter` to `number`, the number a save just used; a counter row that went missing
// is made again.
bool recordDocument(Database& db, const QString& counter, const QString& number);

} // namespace store
